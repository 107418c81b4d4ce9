#include "hopper_movements.h"

#include "hopper_ledger.h"
#include "machine_record.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/session.h"

#include <utility>

namespace ravelmon::machines {

HopperMovements::HopperMovements(Session &s, Dataset &maquinas)
    : s_(s), maquinas_(maquinas), ledger_(std::make_unique<Dataset>(s.db(), QStringLiteral("Hopper")))
{
    // Every row of the machine, whatever the client, in ledger order.
    ledger_->setIndexName(QStringLiteral("iMaquina"));
    ledger_->setMaster(&maquinas_, {QStringLiteral("Codigo")}, {QStringLiteral("Maquina")});
    ledger_->beforeDelete.push_back([this](Dataset &h) {
        if (!s_.msg().ask(QString::fromUtf8(AskDeleteOne), MsgKind::Confirmation, MsgButtons::YesNo))
            throw Abort();
        touchedFrom_ = h.field(QStringLiteral("Fecha")).asDate();
    });
    // A deletion, a new movement, and the balances they change are one unit: the ledger's own
    // save, so that a save that fails (or whose commit goes unanswered) leaves the movement being
    // typed, to be saved again, once.
    ledger_->setPostInTransaction(true);
    // With the automatic closing on, a hopper check closes the ledger first.
    ledger_->beforePost.push_back([this](Dataset &h) {
        checkSaved_ = h.state() == DsState::Insert && h.field(QStringLiteral("Concepto")).asString() == hopper::ChequeoHopper;
        touchedFrom_ = h.field(QStringLiteral("Fecha")).asDate();
        if (checkSaved_ && automatico_)
            HopperLedger(s_.db()).RegularizarHopper({h.field(QStringLiteral("Maquina")).asString(), h.field(QStringLiteral("Local")).asString(),
                                                     touchedFrom_, h.field(QStringLiteral("Usuario")).asString(),
                                                     ClosingBasis::Importe, hopper::listaA(), false, false,
                                                     h.value(QStringLiteral("Hora")).toTime()});
    });
    // A new check is the machine's last one; the running balance and the machine's Hopper go
    // with the row they follow from.
    ledger_->addAfterSaveRule([this](Dataset &h) {
        const QString codigo = h.field(QStringLiteral("Maquina")).asString();
        if (std::exchange(checkSaved_, false)) {
            const QDate fecha = h.field(QStringLiteral("Fecha")).asDate();
            storeMachineFields(s_.db(), &maquinas_, codigo,
                               {{QStringLiteral("HopperAut"), h.field(QStringLiteral("Importe")).asMoney().toDouble()},
                                {QStringLiteral("FechaRevisado"), fecha.isValid() ? QVariant(fecha) : QVariant()},
                                {QStringLiteral("HoraUltChequeo"), QTime(0, 0, 0)}});
        }
        HopperLedger(s_.db()).rederive(codigo, touchedFrom_, &maquinas_);
    });
    ledger_->afterDelete.push_back([this](Dataset &) {
        setState(State::Reposo);
        HopperLedger(s_.db()).rederive(maquina(), touchedFrom_, &maquinas_);
        showStored();
    });
}

HopperMovements::~HopperMovements() = default;

QString HopperMovements::maquina() const
{
    if (!maquinas_.isActive() || maquinas_.isEmpty())
        return {};
    return maquinas_.value(QStringLiteral("Codigo")).toString();
}

void HopperMovements::show()
{
    automatico_ = HopperLedger::automatico(s_.db());
    ledger_->open();
    setState(State::Reposo);
    // Opening only reads: the balances are the ones every writer of the ledger derived.
    showStored();
}

void HopperMovements::close()
{
    if (ledger_->isEditing())
        ledger_->cancel();
    ledger_->close();
    setState(State::Reposo);
}

bool HopperMovements::canCreate() const
{
    if (state_ != State::Reposo || maquina().isEmpty())
        return false;
    const QString local = maquinas_.value(QStringLiteral("Local")).toString();
    return local != Almacen && local != Desguace;
}

const QStringList &HopperMovements::conceptos()
{
    static const QStringList l{hopper::CargaInicial, hopper::ChequeoHopper, hopper::CierreDiferencia, hopper::CargaRecaudador,
                               hopper::CambioMonedas};
    return l;
}

void HopperMovements::newMovement()
{
    if (!canCreate())
        return;
    ledger_->append();
    ledger_->setValue(QStringLiteral("Fecha"), s_.today());
    // Typed now: its place in the day is the hour it is written at.
    ledger_->setValue(QStringLiteral("Hora"), s_.clock().now().time());
    ledger_->setValue(QStringLiteral("Maquina"), maquina());
    ledger_->setValue(QStringLiteral("Local"), maquinas_.value(QStringLiteral("Local")));
    ledger_->setValue(QStringLiteral("Usuario"), s_.usuarioActual());
    ledger_->setValue(QStringLiteral("Importe"), 0.0);
    ledger_->setValue(QStringLiteral("Saldo"), 0.0);
    setState(State::Activo);
}

void HopperMovements::save()
{
    if (state_ != State::Activo || !ledger_->isEditing())
        return;
    Dataset &h = *ledger_;
    h.post();
    const QVariant newId = h.value(QStringLiteral("Id"));
    setState(State::Reposo);
    showStored();
    h.locate(QStringLiteral("Id"), newId);
}

void HopperMovements::cancel()
{
    ledger_->cancel();
    setState(State::Reposo);
}

void HopperMovements::deleteCurrent()
{
    if (state_ == State::Activo || ledger_->isEmpty())
        return;
    ledger_->remove();
}

void HopperMovements::deleteAll()
{
    const QString codigo = maquina();
    if (codigo.isEmpty())
        return;
    if (!s_.msg().ask(QString::fromUtf8(AskDeleteAll), MsgKind::Confirmation, MsgButtons::YesNo))
        return;
    if (ledger_->isEditing())
        cancel();
    {
        Transaction t(s_.db());
        execute(s_.db(), QStringLiteral("DELETE FROM Hopper WHERE Maquina = :m"), {{QStringLiteral(":m"), codigo}});
        HopperLedger(s_.db()).rederive(codigo, {}, &maquinas_);
        t.commit();
    }
    // The machine's Hopper and the closings total follow at once, so the success message is true.
    showStored();
    s_.msg().information(QString::fromUtf8(Done));
}

QString HopperMovements::clientName(const QString &codigo) const
{
    if (codigo.isEmpty())
        return {};
    return scalar(s_.db(), QStringLiteral("SELECT Local FROM Clientes WHERE Codigo = :c"), {{QStringLiteral(":c"), codigo}}).toString();
}

void HopperMovements::CalcuSaldo()
{
    if (const QString codigo = maquina(); !codigo.isEmpty())
        HopperLedger(s_.db()).CalcuSaldo(codigo, &maquinas_);
    showStored();
}

void HopperMovements::showStored()
{
    const QString codigo = maquina();
    sumaCierres_ = codigo.isEmpty() ? Money() : HopperLedger(s_.db()).sumaCierres(codigo);
    if (ledger_->isActive() && !ledger_->isEditing()) {
        // Read again where the user stood.
        const QVariant current = ledger_->isEmpty() ? QVariant() : ledger_->value(QStringLiteral("Id"));
        ledger_->refresh();
        if (!current.isNull())
            ledger_->locate(QStringLiteral("Id"), current);
    }
    emit totalsChanged();
}

void HopperMovements::setState(State s)
{
    if (state_ == s)
        return;
    state_ = s;
    emit stateChanged();
}

} // namespace ravelmon::machines
