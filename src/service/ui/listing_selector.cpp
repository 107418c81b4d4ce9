#include "listing_selector.h"

#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include "platform/dates.h"
#include "platform/open_request.h"
#include "platform/ui/window_registry.h"

namespace ravelmon::service {

QLineEdit *filterDateEdit(QWidget *parent, const char *name)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setInputMask(QStringLiteral("99/99/9999; "));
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

QHBoxLayout *selectorButtons(QDialog &dialog, const QString &printCaption, SelectorButtons &out,
                             std::function<void(int)> run)
{
    auto *row = new QHBoxLayout;
    out.pantalla = new QPushButton(QStringLiteral("&Pantalla"), &dialog);
    out.pantalla->setObjectName(QStringLiteral("Pantalla"));
    out.pantalla->setToolTip(QStringLiteral("Visualizar o Exportar el Listado"));
    out.imprimir = new QPushButton(printCaption, &dialog);
    out.imprimir->setObjectName(QStringLiteral("BImpresora"));
    out.imprimir->setToolTip(QStringLiteral("Imprimir el Listado"));
    out.cerrar = new QPushButton(QStringLiteral("&Cerrar"), &dialog);
    out.cerrar->setObjectName(QStringLiteral("BotonNo"));
    row->addWidget(out.pantalla);
    row->addWidget(out.imprimir);
    row->addStretch();
    row->addWidget(out.cerrar);
    QObject::connect(out.pantalla, &QPushButton::clicked, &dialog, [run] { run(0); });
    QObject::connect(out.imprimir, &QPushButton::clicked, &dialog, [run] { run(1); });
    QObject::connect(out.cerrar, &QPushButton::clicked, &dialog, &QDialog::reject);
    return row;
}

} // namespace ravelmon::service
