/*
 * Builders for the filter controls of listing selectors. They cover date edits based on the
 * parties listing date edit, a pair of "from" and "to" period rows, reading a typed date, and a
 * code edit paired with a "..." button. The button opens a search window whose pick fills the
 * edit.
 */
#include "listing_selector.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

#include "parties/ui/listing_controls.h"
#include "platform/guarded.h"
#include "platform/open_request.h"
#include "platform/ui/window_registry.h"

namespace ravelmon::service {

DateEdit *filterDateEdit(MessageBox &msg, QWidget *parent, const char *name)
{
    DateEdit *e = parties::listingDateEdit(msg, parent, name);
    // The wider minimum keeps a full dd/mm/yyyy date visible in a form row.
    e->setMinimumWidth(90);
    return e;
}

void addPeriodRows(MessageBox &msg, QFormLayout *form, QWidget *parent, DateEdit *&desde, DateEdit *&hasta)
{
    desde = filterDateEdit(msg, parent, "DesdeFecha");
    hasta = filterDateEdit(msg, parent, "HastaFecha");
    form->addRow(QStringLiteral("Desde fecha "), desde);
    form->addRow(QStringLiteral("Hasta fecha "), hasta);
}

// An empty or untaken edit gives an invalid QDate, which callers can test with isValid().
QDate typedDate(const DateEdit *edit) { return edit->date().value_or(QDate()); }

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
    // f is captured by value so the window name and mode outlive the caller's CodeFilter. The
    // session is captured by reference, so it must outlive the button.
    bindOpener(lupa, windows, f.window, [parent, &s, windows, f, edit] {
        OpenRequest r;
        r.mode = f.mode;
        r.parent = parent;
        // The picked code replaces whatever was typed in the edit.
        r.onPick = [edit](const QVariantMap &p) { edit->setText(p.value(QString::fromUtf8(pick::Code)).toString()); };
        guarded(s.msg(), [&] { windows->open(f.window, r); });
    });
    return row;
}

} // namespace ravelmon::service
