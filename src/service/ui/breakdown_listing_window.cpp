#include "breakdown_listing_window.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/database.h"
#include "platform/guarded.h"
#include "platform/open_request.h"
#include "platform/session.h"
#include "platform/ui/input_edits.h"
#include "platform/ui/window_registry.h"
#include "service/breakdown_listing.h"
#include "service/breakdowns.h"
#include "parties/ui/listing_controls.h"
#include "service/ui/listing_selector.h"

namespace ravelmon::service {

TFSelAverias::TFSelAverias(Session &s, const WindowRegistry *windows, QWidget *parent)
    : QDialog(parent), s_(s), windows_(windows)
{
    setObjectName(QStringLiteral("FSelAverias"));
    setWindowTitle(QStringLiteral("Listados de Averías"));
    auto *lay = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    addPeriodRows(s_.msg(), form, this, DesdeFecha, HastaFecha);
    form->addRow(QStringLiteral("Cliente "),
                 codeFilter(this, s_, windows_, {"EditLocal", 5, QStringLiteral("TFBuscaClientes"), 3}, EditLocal, LupaLocal));
    form->addRow(QStringLiteral("Máquina "),
                 codeFilter(this, s_, windows_, {"EditMaquina", 4, QStringLiteral("TFBuscaMaquinas"), 5}, EditMaquina, LupaMaquina));
    EditEstado = new QComboBox(this);
    EditEstado->setObjectName(QStringLiteral("EditEstado"));
    EditEstado->addItem(QString());
    EditEstado->addItems(breakdownStates());
    form->addRow(QStringLiteral("Estado "), EditEstado);
    EditTipo = new QComboBox(this);
    EditTipo->setObjectName(QStringLiteral("EditTipo"));
    EditTipo->addItem(QString());
    EditTipo->addItems(faultKinds());
    form->addRow(QStringLiteral("Tipo de Avería"), EditTipo);
    EditTecnico = new QComboBox(this);
    EditTecnico->setObjectName(QStringLiteral("EditTecnico"));
    EditTecnico->addItem(QString());
    form->addRow(QStringLiteral("Técnico"), EditTecnico);
    lay->addLayout(form);

    lay->addLayout(parties::listingButtons(this, Pantalla, BImpresora, BotonNo));
    Pantalla->setObjectName(QStringLiteral("Pantalla"));
    BImpresora->setObjectName(QStringLiteral("BImpresora"));
    BotonNo->setObjectName(QStringLiteral("BotonNo"));
    connect(Pantalla, &QPushButton::clicked, this, [this] { run(0); });
    connect(BImpresora, &QPushButton::clicked, this, [this] { run(1); });
    BImpresora->setText(QStringLiteral("&Impresora"));

    guarded(s_.msg(), [this] {
        EditTecnico->addItems(activeEmployeeCodes(s_));
    });
    inicializar();
}

void TFSelAverias::open(const OpenRequest &)
{
    showModal(*this);
    deleteLater();
}

BreakdownFilter TFSelAverias::filter() const
{
    BreakdownFilter f;
    f.desde = typedDate(DesdeFecha);
    f.hasta = typedDate(HastaFecha);
    f.cliente = EditLocal->text().trimmed();
    f.maquina = EditMaquina->text().trimmed();
    f.estado = EditEstado->currentText();
    f.tipo = EditTipo->currentText();
    f.tecnico = EditTecnico->currentText();
    return f;
}

void TFSelAverias::inicializar()
{
    for (QLineEdit *e : std::initializer_list<QLineEdit *>{DesdeFecha, HastaFecha, EditLocal, EditMaquina})
        e->clear();
    EditEstado->setCurrentIndex(0);
    EditTipo->setCurrentIndex(0);
    DesdeFecha->setFocus();
}

void TFSelAverias::run(int tag)
{
    if (!datesTaken(s_.msg(), {DesdeFecha, HastaFecha}))
        return;
    guarded(s_.msg(), [&] {
        if (parties::runListing(s_, tag, this, [this] { return std::make_unique<TFLisAverias>(s_, filter()); }))
            inicializar();
    });
}

} // namespace ravelmon::service
