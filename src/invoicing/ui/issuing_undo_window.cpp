#include "issuing_undo_window.h"

#include <QComboBox>
#include <QHash>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "invoicing/issuing_undo.h"
#include "parties/ui/company_window.h"
#include "platform/database.h"
#include "platform/dates.h"
#include "platform/guarded.h"
#include "platform/number_text.h"
#include "platform/session.h"
#include "platform/ui/heading.h"
#include "platform/ui/utility_runner.h"
#include "platform/ui/window_registry.h"

namespace ravelmon::invoicing {

TFDeshacerEmision::TFDeshacerEmision(Session &s, QWidget *parent) : QDialog(parent), s_(s)
{
    setObjectName(QStringLiteral("FDeshacerEmision"));
    setWindowTitle(QStringLiteral("Deshacer una emisión"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto *lay = new QVBoxLayout(this);
    auto *title = headingLabel(QStringLiteral("DESHACER UNA EMISIÓN DE FACTURAS"), this);
    title->setAlignment(Qt::AlignCenter);
    lay->addWidget(title);
    auto *form = new QFormLayout;
    EditEmision = new QComboBox(this);
    EditEmision->setObjectName(QStringLiteral("EditEmision"));
    form->addRow(QStringLiteral("Emisión "), EditEmision);
    lay->addLayout(form);
    LabelMotivo = new QLabel(this);
    LabelMotivo->setWordWrap(true);
    lay->addWidget(LabelMotivo);
    lay->addStretch();
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    BotonDeshacer = new QPushButton(QStringLiteral("Deshacer"), this);
    BotonCerrar = new QPushButton(QStringLiteral("Cerrar"), this);
    buttons->addWidget(BotonDeshacer);
    buttons->addWidget(BotonCerrar);
    lay->addLayout(buttons);
    connect(BotonCerrar, &QPushButton::clicked, this, &QDialog::reject);
    connect(BotonDeshacer, &QPushButton::clicked, this, &TFDeshacerEmision::undo);
    connect(EditEmision, &QComboBox::currentIndexChanged, this, [this] { guarded(s_.msg(), [this] { showReason(); }); });
    resize(560, 220);
    guarded(s_.msg(), [this] { fill(); });
}

void TFDeshacerEmision::fill()
{
    EditEmision->clear();
    // The company shown by its name, as every window shows it (its code when it has none).
    QHash<QString, QString> names;
    SqlQuery q(s_.db(), QStringLiteral("SELECT Control, Empresa FROM Empresa"));
    q.exec(QStringLiteral("leyendo las empresas"));
    while (q.next())
        names.insert(q.value(0).toString(), q.value(1).toString().trimmed());
    for (const IssuingUndo::Issuing &i : IssuingUndo(s_).issuings()) {
        const QString name = names.value(i.empresa);
        EditEmision->addItem(QStringLiteral("%1   %2   (%3)").arg(formatDate(i.fecha), name.isEmpty() ? i.empresa : name,
                                                                countOf(i.facturas, QStringLiteral("factura"), QStringLiteral("facturas"))),
                             QVariantList{i.fecha, i.empresa});
    }
    showReason();
}

void TFDeshacerEmision::showReason()
{
    const QVariantList key = EditEmision->currentData().toList();
    if (key.size() != 2) {
        LabelMotivo->setText(QStringLiteral("No hay emisiones de facturas."));
        BotonDeshacer->setEnabled(false);
        return;
    }
    const QString why = IssuingUndo(s_).refusal(key[0].toDate(), key[1].toString());
    LabelMotivo->setText(why.isEmpty() ? QStringLiteral("Esta emisión se puede deshacer.") : why);
    BotonDeshacer->setEnabled(why.isEmpty());
}

void TFDeshacerEmision::undo()
{
    const QVariantList key = EditEmision->currentData().toList();
    if (key.size() != 2)
        return;
    runUtility(s_.msg(), this, QStringLiteral("Deshaciendo la emisión..."),
               [&](const Progress &) { return IssuingUndo(s_).undo(key[0].toDate(), key[1].toString()); });
    guarded(s_.msg(), [this] { fill(); });
}

void TFDeshacerEmision::open(const OpenRequest &)
{
    showModal(*this);
}

void registerIssuingUndo(WindowRegistry &windows, Session &s)
{
    windows.add(QStringLiteral("TFDeshacerEmision"), freshOpener<TFDeshacerEmision>([&s](const OpenRequest &r) {
                    return new TFDeshacerEmision(s, r.parent);
                }));
    windows.addPlug(QStringLiteral("TFEmpresa"), [&s, &windows](QWidget &w) {
        auto *empresa = qobject_cast<parties::TFEmpresa *>(&w);
        if (!empresa)
            return;
        empresa->addUtility({QStringLiteral("Facturación"), QStringLiteral("Deshacer una emisión"),
                             QStringLiteral("Borra las facturas de una emisión (fecha y empresa) que no se han enviado ni "
                                            "tienen números posteriores, deja sus recaudaciones pendientes de facturar y "
                                            "devuelve la numeración."),
                             IssuingUndo::Process, true, [&windows, empresa] {
                                 OpenRequest r;
                                 r.parent = empresa;
                                 windows.open(QStringLiteral("TFDeshacerEmision"), r);
                             }});
    });
}

} // namespace ravelmon::invoicing
