/*
 * Ties a cursor on the ContadoresGPRS counters to one machine's hopper check. The constructor
 * settles the machine, date and client, reading the client and date from MAQUINAS in Machine mode.
 * attach() filters the cursor and hooks its new-record, edit, post and commit events, and follow()
 * refilters it once a row is stored. A post is refused in View mode and for another client's row.
 * Otherwise it locks the machine, rounds the total through its shown text and writes the ledger
 * and machine fields, and after the commit the date moves to the stored row's and the caller hears
 * the total.
 */
#include "hopper_check.h"

#include "machines/hopper_ledger.h"
#include "machines/machine_ledgers.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/errors.h"
#include "platform/message_box.h"
#include "platform/session.h"

#include <QTime>

namespace ravelmon::machines {

namespace {

// The twenty coin and note counters a new check takes from the previous one.
QStringList counterColumns()
{
    QStringList out;
    // Each denomination gives an in and an out column, ContEnt before ContSal, so "100" yields
    // ContEnt100 and ContSal100; ten denominations make the twenty.
    for (const char *d : {"100", "50", "20", "10", "5", "2", "1", "050", "020", "010"})
        out << QStringLiteral("ContEnt") + QLatin1String(d) << QStringLiteral("ContSal") + QLatin1String(d);
    return out;
}

} // namespace

Money HopperCheck::total(const QVariantMap &row)
{
    Money sum;
    // Null amounts are skipped, so an empty column adds nothing: Hopper1 at 12,50 with Hopper2
    // empty totals 12,50.
    for (const char *a : Amounts) {
        const QVariant v = row.value(QLatin1String(a));
        if (!v.isNull())
            sum += Money::fromDb(v);
    }
    return sum;
}

QString HopperCheck::shownTotal(Money total)
{
    return total.toString(true);
}

Money HopperCheck::storedTotal(const QString &shown)
{
    // For "1.234,57 €" this cuts " €" to leave "1.234,57", drops the dot to get "1234,57" and
    // parses that; text that does not parse gives a zero Money.
    return Money::parse(QuitaPuntos(shown.left(shown.size() - 2))).value_or(Money());
}

// The rows database passed in is used only in CashCount mode; any other mode, or a null pointer,
// uses the session's main database.
HopperCheck::HopperCheck(Session &s, Mode mode, QString maquina, QDate fecha, QString codLocal, bool storesMachine,
                         Database *rows)
    : s_(s), mode_(mode), rows_(rows && mode == Mode::CashCount ? *rows : s.db()), maquina_(std::move(maquina)), fecha_(fecha),
      codLocal_(std::move(codLocal)),
      storesMachine_(storesMachine)
{
    // In Machine mode the machine record's client and date replace the arguments, which stay when
    // no MAQUINAS row matches; the machine's fields are always stored in this mode.
    if (mode_ == Mode::Machine) {
        SqlQuery q(s_.db(), QStringLiteral("SELECT Local, FechaRevisado FROM MAQUINAS WHERE Codigo = :m"));
        q.bind(QStringLiteral(":m"), maquina_).exec(QStringLiteral("leyendo la máquina"));
        if (q.next()) {
            codLocal_ = q.value(0).toString();
            fecha_ = q.value(1).toDate();
        }
        storesMachine_ = true;
    }
}

bool HopperCheck::heldByOtherClient(const QVariantMap &row) const
{
    const QString holder = row.value(QStringLiteral("CodLocal")).toString();
    return mode_ == Mode::CashCount && !holder.isEmpty() && !codLocal_.isEmpty() && holder != codLocal_;
}

void HopperCheck::newRow(Dataset &ds)
{
    const QDate today = s_.today();
    ds.setValue(QStringLiteral("CodMaq"), maquina_);
    ds.setValue(QStringLiteral("CodLocal"), codLocal_);
    ds.setValue(QStringLiteral("Fecha"), today);
    ds.setValue(QStringLiteral("FUltArqHopper"), today);
    ds.setValue(QStringLiteral("Hora"), s_.clock().now().time());
    // Without a check date there is no earlier row to copy counters from, so the new row keeps
    // only its machine, client, dates and hour; the same happens when that date has no counters
    // row.
    if (!fecha_.isValid())
        return;
    SqlQuery q(s_.db(), QStringLiteral("SELECT * FROM ContadoresGPRS WHERE Fecha = :f AND CodMaq = :m"));
    q.bind(QStringLiteral(":f"), fecha_).bind(QStringLiteral(":m"), maquina_).exec(QStringLiteral("leyendo los contadores"));
    if (!q.next())
        return;
    for (const QString &c : counterColumns())
        ds.setValue(c, q.value(c));
}

void HopperCheck::attach(Dataset &contadores, Dataset *maquinas, std::function<void(Money)> stored)
{
    contadores.setFilter(QStringLiteral("Fecha = :hf AND CodMaq = :hm"),
                         {{QStringLiteral(":hf"), fecha_}, {QStringLiteral(":hm"), maquina_}});
    // The row's post and everything beforePost writes share one transaction, so a failed post
    // leaves ledger and machine unchanged.
    contadores.setPostInTransaction(true);
    contadores.onNewRecord.push_back([this](Dataset &ds) { newRow(ds); });
    // Throwing Abort cancels the edit; View mode aborts silently, another client's row with a
    // warning.
    contadores.beforeEdit.push_back([this](Dataset &ds) {
        if (mode_ == Mode::View)
            throw Abort();
        if (heldByOtherClient(ds.currentRecord())) {
            s_.msg().warning(OtherClientsRow);
            throw Abort();
        }
    });
    contadores.beforePost.push_back([this](Dataset &ds) {
        if (mode_ == Mode::View)
            throw Abort();
        if (heldByOtherClient(ds.currentRecord())) {
            s_.msg().warning(OtherClientsRow);
            throw Abort();
        }
        // The check writes the machine's hopper: its locks before anything is read.
        s_.db().lockAllUntilEnd(machineLocks(maquina_));
        // The total goes through its shown text and back, so what is stored and handed on is the
        // amount the user saw, to the cent.
        const Money t = storedTotal(shownTotal(total(ds.currentRecord())));
        total_ = t;
        const QDate fecha = ds.value(QStringLiteral("Fecha")).toDate();
        storedDate_ = fecha;
        // The row's own date may differ from the one the cursor was filtered on; it becomes the
        // row's FUltArqHopper and the date followed after the commit.
        ds.setValue(QStringLiteral("FUltArqHopper"), fecha);
        Database &db = s_.db();
        if (mode_ == Mode::Machine) {
            HopperLedger ledger(db);
            // The closing runs only when the automatic closing is on; the check row of the total
            // is written either way, and the ledger's balances are then replayed from the check's
            // date.
            ledger.closeAndCheck({maquina_, ds.value(QStringLiteral("CodLocal")).toString(), fecha, QStringLiteral("PC"),
                                  ClosingBasis::Saldo, hopper::listaB(), false, false, ds.value(QStringLiteral("Hora")).toTime()},
                                 HopperLedger::automatico(db), t);
            // The machine's Hopper is its ledger's balance, which the new check row makes the
            // total. A count's total reaches the ledger, and the Hopper, when the count is stored.
            ledger.rederive(maquina_, fecha);
        }
        // The machine window's table is not passed here; its record is brought in line only after
        // the commit.
        if (storesMachine_)
            storeMachineFields(db, nullptr, maquina_,
                               {{QStringLiteral("HopperAut"), t.toDouble()},
                                {QStringLiteral("FechaRevisado"), fecha},
                                {QStringLiteral("HoraUltChequeo"), ds.value(QStringLiteral("Hora"))}});
    });
    // The machine window's record follows once the row is stored for good.
    contadores.afterCommit.push_back([this, maquinas, stored = std::move(stored)](Dataset &) {
        // follow() then filters on the stored row's date, so a check stored under a new date is
        // the one shown.
        fecha_ = storedDate_;
        if (storesMachine_)
            syncMachineRecord(s_.db(), maquinas, maquina_,
                              {QStringLiteral("HopperAut"), QStringLiteral("Hopper"), QStringLiteral("FechaRevisado"),
                               QStringLiteral("HoraUltChequeo")});
        if (stored)
            stored(total_);
    });
}

void HopperCheck::follow(Dataset &contadores)
{
    // Refiltering while a row is being edited would drop the edit, so the filter is left as it is.
    if (contadores.isEditing())
        return;
    contadores.setFilter(QStringLiteral("Fecha = :hf AND CodMaq = :hm"),
                         {{QStringLiteral(":hf"), fecha_}, {QStringLiteral(":hm"), maquina_}});
}

} // namespace ravelmon::machines
