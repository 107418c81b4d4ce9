#include "listing_selector.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

#include "platform/dates.h"

namespace ravelmon::service {

QLineEdit *filterDateEdit(QWidget *parent, const char *name)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setInputMask(QStringLiteral("99/99/9999; "));
    e->setMinimumWidth(90);
    return e;
}

QDate typedDate(const QLineEdit *edit)
{
    const auto d = parseDate(edit->text());
    return d ? *d : QDate();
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
