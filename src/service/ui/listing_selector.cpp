#include "listing_selector.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

#include "parties/ui/listing_controls.h"
#include "platform/dates.h"
#include "platform/guarded.h"
#include "platform/message_box.h"
#include "platform/open_request.h"
#include "platform/ui/window_registry.h"

namespace ravelmon::service {

QLineEdit *filterDateEdit(QWidget *parent, const char *name)
{
    QLineEdit *e = parties::listingDateEdit(parent, name);
    e->setMinimumWidth(90);
    return e;
}

void addPeriodRows(QFormLayout *form, QWidget *parent, QLineEdit *&desde, QLineEdit *&hasta)
{
    desde = filterDateEdit(parent, "DesdeFecha");
    hasta = filterDateEdit(parent, "HastaFecha");
    form->addRow(QStringLiteral("Desde fecha "), desde);
    form->addRow(QStringLiteral("Hasta fecha "), hasta);
}

QDate typedDate(const QLineEdit *edit)
{
    const auto d = parseDate(edit->text());
    return d ? *d : QDate();
}

bool datesTyped(MessageBox &msg, std::initializer_list<QLineEdit *> edits)
{
    for (QLineEdit *e : edits) {
        const QString t = e->text();
        if (isEmptyDateText(t))
            continue;
        // The mask leaves blanks out of text(): a half-typed date has fewer than eight digits.
        QString digits = t;
        digits.remove(QLatin1Char('/'));
        if (digits.trimmed().size() != 8 || !parseDate(t)) {
            msg.warning(notADate(t));
            e->setFocus();
            return false;
        }
    }
    return true;
}

QHBoxLayout *codeFilter(QWidget *parent, Session &s, const WindowRegistry *windows, const CodeFilter &f, QLineEdit *&edit,
                        QToolButton *&lupa)
{
    edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(f.name));
    edit->setMaxLength(f.length);
    edit->setMinimumWidth(60);
    lupa = new QToolButton(parent);
    lupa->setText(QStringLiteral("..."));
    auto *row = new QHBoxLayout;
    row->addWidget(edit);
    row->addWidget(lupa);
    bindOpener(lupa, windows, f.window, [parent, &s, windows, f, edit] {
        OpenRequest r;
        r.mode = f.mode;
        r.parent = parent;
        r.onPick = [edit](const QVariantMap &p) { edit->setText(p.value(QString::fromUtf8(pick::Code)).toString()); };
        guarded(s.msg(), [&] { windows->open(f.window, r); });
    });
    return row;
}

} // namespace ravelmon::service
