#include "hopper_window.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "machines/hopper_ledger.h"
#include "machines/hopper_listings.h"
#include "machines/hopper_movements.h"
#include "machines/ui/ledger_pages.h"
#include "platform/dataset.h"
#include "platform/pending_edit.h"
#include "platform/session.h"
#include "platform/ui/data_binder.h"
#include "platform/ui/dataset_model.h"
#include "platform/ui/heading.h"
#include "platform/ui/db_navigator.h"
#include "platform/guarded.h"
#include "platform/ui/window_registry.h"
#include "platform/ui/skins.h"
#include "platform/ui/mi_previo.h"

namespace ravelmon::machines {

TFHopper::TFHopper(Session &s, Dataset &maquinas, QWidget *parent)
    : QDialog(parent), s_(s), maquinas_(maquinas), movements_(std::make_unique<HopperMovements>(s, maquinas))
{
    setObjectName(QStringLiteral("TFHopper"));
    setWindowTitle(QStringLiteral("Control de movimientos de Hopper "));
    // The concept box depends on the automatic closing, which showing reads.
    guarded(s_.msg(), [this] { movements_->show(); });
    build();
    connect(movements_.get(), &HopperMovements::stateChanged, this, &TFHopper::updateState);
    connect(movements_.get(), &HopperMovements::totalsChanged, this, &TFHopper::showTotals);
    connect(&movements_->ledger(), &Dataset::scrolled, this, &TFHopper::showRowDetail);
    connect(&movements_->ledger(), &Dataset::rowsChanged, this, &TFHopper::showRowDetail);
    connect(&movements_->ledger(), &Dataset::fieldChanged, this, [this](const QString &f) {
        if (f == QLatin1String("Local"))
            showRowDetail();
    });
    updateState();
    showTotals();
    showRowDetail();
}

TFHopper::~TFHopper() = default;

QColor TFHopper::rowColour(const QString &concepto)
{
    if (concepto == hopper::CierreDiferencia)
        return QColor(Qt::red);
    if (concepto == hopper::RegularizacionVersion)
        return QColor(Qt::darkGreen);
    if (concepto == hopper::RegularizacionHopper)
        return QColor(Qt::blue);
    return {};
}

void TFHopper::build()
{
    Dataset &h = movements_->ledger();
    auto *outer = new QVBoxLayout(this);
    auto *title = headingLabel(QStringLiteral("CONTROL DE HOPPER"), this);
    title->setObjectName(QStringLiteral("LabelTitulo"));
    outer->addWidget(title);
    auto *main = new QHBoxLayout;
    outer->addLayout(main, 1);

    // Ledger, navigator, total and buttons.
    auto *left = new QVBoxLayout;
    grid_ = new DbGrid(this);
    grid_->setObjectName(QStringLiteral("GridHopper"));
    grid_->setDataset(h, {{QStringLiteral("Fecha"), QStringLiteral("Fecha"), 80},
                          {QStringLiteral("Concepto"), QStringLiteral("Concepto"), 200},
                          {QStringLiteral("Importe"), QStringLiteral("Importe"), 100},
                          {QStringLiteral("Saldo"), QStringLiteral("Arrastre"), 100}});
    const int conceptCol = h.def().columnIndex(QStringLiteral("Concepto"));
    const int amountCols[] = {h.def().columnIndex(QStringLiteral("Importe")), h.def().columnIndex(QStringLiteral("Saldo"))};
    grid_->setItemDelegate(new RowLookDelegate(
        [&h, conceptCol, amountCols](QStyleOptionViewItem *o, const QModelIndex &i) {
            const QVector<QVariant> row = h.state() == DsState::Insert && i.row() == h.recordCount() ? h.currentValues()
                                                                                                    : h.rowValues(i.row());
            const QColor c = rowColour(row.value(conceptCol).toString());
            if (!c.isValid())
                return;
            o->palette.setColor(QPalette::Text, c);
            o->palette.setColor(QPalette::HighlightedText, c);
            if (i.column() >= 2) {
                const QVariant v = row.value(amountCols[i.column() - 2]);
                o->text = v.isNull() ? QString() : QStringLiteral("%1").arg(Money::fromDb(v).toEditText(2) + QStringLiteral(" €"), 15);
                o->displayAlignment = Qt::AlignRight | Qt::AlignVCenter;
            }
        },
        grid_));
    left->addWidget(grid_, 1);

    nav_ = new DbNavigator(s_.msg(), this);
    nav_->setDataset(&h);
    nav_->setVisibleButtons(nav::First | nav::Prior | nav::Next | nav::Last | nav::Delete);
    nav_->setConfirmDelete(false);   // the ledger asks its own question
    nav_->setSkinSet(navigatorSkinSet(s_));
    left->addWidget(nav_);

    auto *totalRow = new QHBoxLayout;
    totalRow->addWidget(new QLabel(QStringLiteral("Suma de cierres de diferencias "), this));
    suma_ = new QLineEdit(this);
    suma_->setObjectName(QStringLiteral("EditSumaCierres"));
    suma_->setReadOnly(true);
    suma_->setAlignment(Qt::AlignRight);
    totalRow->addWidget(suma_);
    totalRow->addStretch(1);
    left->addLayout(totalRow);

    auto *buttons = new QHBoxLayout;
    auto makeButton = [this, buttons](const QString &name, const QString &caption, const QString &hint) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(name);
        b->setToolTip(hint);
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    imprimir_ = makeButton(QStringLiteral("BotonImprimir"), QStringLiteral("Imprimir"),
                           QStringLiteral("Visualizar, Imprimir, Exportar los movimientos del Hopper"));
    borrarTodos_ = makeButton(QStringLiteral("BotonBorrarTodos"), QStringLiteral("Borrar todos"),
                              QStringLiteral("Borrar todos los movimientos de Hopper"));
    buttons->addStretch(1);
    cerrar_ = makeButton(QStringLiteral("BotonCerrar"), QStringLiteral("Cerrar"), QString());
    left->addLayout(buttons);
    main->addLayout(left, 3);

    // Detail of the movement.
    auto *detail = new QGroupBox(QStringLiteral(" Detalle del movimiento"), this);
    auto *form = new QFormLayout(detail);
    maquina_ = new QLineEdit(detail);
    maquina_->setReadOnly(true);
    form->addRow(QStringLiteral("Máquina "), maquina_);
    cliente_ = new QLineEdit(detail);
    cliente_->setReadOnly(true);
    form->addRow(QStringLiteral("Cliente "), cliente_);

    shownBinder_ = new DataBinder(h, s_.msg(), this);
    auto *operador = new QLineEdit(detail);
    operador->setObjectName(QStringLiteral("EditUsuario"));
    shownBinder_->bind(operador, QStringLiteral("Usuario"));
    shownBinder_->setReadOnly(true);
    form->addRow(QStringLiteral("Operador "), operador);

    binder_ = new DataBinder(h, s_.msg(), this);
    auto *fecha = binder_->newEdit(QStringLiteral("Fecha"), detail);
    fecha->setObjectName(QStringLiteral("EditFecha"));
    binder_->bind(fecha, QStringLiteral("Fecha"));
    form->addRow(QStringLiteral("Fecha "), fecha);
    concepto_ = new QComboBox(detail);
    concepto_->setObjectName(QStringLiteral("EditConcepto"));
    // With the automatic closing only the listed concepts may be chosen; otherwise any text.
    concepto_->setEditable(!movements_->conceptosCerrados());
    concepto_->addItems(HopperMovements::conceptos());
    binder_->bind(concepto_, QStringLiteral("Concepto"));
    form->addRow(QStringLiteral("Concepto"), concepto_);
    auto *importe = new QLineEdit(detail);
    importe->setObjectName(QStringLiteral("EditImporte"));
    binder_->bind(importe, QStringLiteral("Importe"), TextRule::Amount);
    form->addRow(QStringLiteral("Importe"), importe);

    auto *db = new QHBoxLayout;
    auto detailButton = [this, db, detail](const QString &name, const QString &caption, const QString &hint) {
        auto *b = new QPushButton(caption, detail);
        b->setObjectName(name);
        b->setToolTip(hint);
        b->setAutoDefault(false);
        db->addWidget(b);
        return b;
    };
    nuevo_ = detailButton(QStringLiteral("BotonNuevo"), QStringLiteral("Nuevo"), QStringLiteral("Generar movimiento en Hopper"));
    grabar_ = detailButton(QStringLiteral("BotonGrabar"), QStringLiteral("Grabar"), QStringLiteral("Guarda los cambios realizados "));
    cancelar_ = detailButton(QStringLiteral("BotonCancelar"), QStringLiteral("Cancelar"), QStringLiteral("Cancela los cambios"));
    form->addRow(db);
    main->addWidget(detail, 2);

    connect(nuevo_, &QPushButton::clicked, this, [this, fecha] {
        guarded(s_.msg(), [&] { movements_->newMovement(); });
        fecha->setFocus();
    });
    connect(grabar_, &QPushButton::clicked, this, [this] { guarded(s_.msg(), [&] { movements_->save(); }); });
    connect(cancelar_, &QPushButton::clicked, this, [this] { guarded(s_.msg(), [&] { movements_->cancel(); }); });
    connect(borrarTodos_, &QPushButton::clicked, this, [this] { guarded(s_.msg(), [&] { movements_->deleteAll(); }); });
    connect(cerrar_, &QPushButton::clicked, this, &QDialog::reject);
    connect(imprimir_, &QPushButton::clicked, this, [this] { guarded(s_.msg(), [this] { print(); }); });
    resize(860, 480);
}

void TFHopper::print()
{
    // The listing shows the balance as it stands now.
    movements_->CalcuSaldo();
    TFLisHopper listing(s_, movements_->maquina(), maquinas_.field(QStringLiteral("Modelo")).asString());
    if (listing.hasRows())
        report::printOrPreview(s_, listing.layout(), 0, this);
}

QPushButton *TFHopper::button(const QString &objectName) const { return findChild<QPushButton *>(objectName); }

void TFHopper::updateState()
{
    const bool activo = movements_->state() == HopperMovements::State::Activo;
    binder_->setReadOnly(!activo);
    grabar_->setEnabled(activo);
    cancelar_->setEnabled(activo);
    nuevo_->setEnabled(!activo && movements_->canCreate());
    imprimir_->setEnabled(!activo);
    borrarTodos_->setEnabled(!activo);
    nav_->setEnabled(!activo);
}

void TFHopper::showTotals() { suma_->setText(movements_->sumaCierres().toString()); }

void TFHopper::showRowDetail()
{
    const QString codigo = maquinas_.isActive() && !maquinas_.isEmpty() ? maquinas_.value(QStringLiteral("Codigo")).toString() : QString();
    maquina_->setText(codigo.isEmpty() ? QString() : codigo + QStringLiteral("  ") + maquinas_.value(QStringLiteral("Modelo")).toString());
    Dataset &h = movements_->ledger();
    const QString local = h.isActive() && (!h.isEmpty() || h.isEditing()) ? h.value(QStringLiteral("Local")).toString() : QString();
    QString name;
    guarded(s_.msg(), [&] { name = movements_->clientName(local); });
    cliente_->setText(local.isEmpty() ? QString() : local + QStringLiteral("  ") + name);
}

void TFHopper::done(int r)
{
    // A movement being typed is neither stored nor dropped without asking.
    if (!binder_->commitTyping())
        return;
    if (!settlePendingEdit(s_.msg(), movements_->state() == HopperMovements::State::Activo,
                           [this] { movements_->save(); }, [this] { movements_->cancel(); }))
        return;
    guarded(s_.msg(), [this] { movements_->close(); });
    QDialog::done(r);
}

void TFHopper::open(const OpenRequest &)
{
    showModal(*this);
}

void openHopperWindow(Session &s, Dataset *maquinas, const OpenRequest &request)
{
    const QString codigo = request.preset(preset::Machine).toString();
    if (maquinas && maquinas->isActive() && !maquinas->isEmpty() && maquinas->value(QStringLiteral("Codigo")).toString() == codigo) {
        TFHopper w(s, *maquinas, request.parent);
        w.open(request);
        return;
    }
    Dataset own(s.db(), QStringLiteral("MAQUINAS"));
    own.setFilter(QStringLiteral("Codigo = :codigo"), {{QStringLiteral(":codigo"), codigo}});
    own.open();
    if (own.isEmpty())
        return;
    TFHopper w(s, own, request.parent);
    w.open(request);
}

} // namespace ravelmon::machines
