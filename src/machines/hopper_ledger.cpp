#include "hopper_ledger.h"

#include "machine_ledgers.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/dates.h"

namespace ravelmon::machines {

namespace hopper {

const QStringList &listaA()
{
    static const QStringList l{FaltaEnRecaudacion, SobraEnRecaudacion, QStringLiteral("*CARGA HOPPER"),
                               QStringLiteral("*RECUPERACION HOPPER")};
    return l;
}

const QStringList &listaB()
{
    static const QStringList l{FaltaEnRecaudacion, SobraEnRecaudacion, CargaHopper, RecuperacionHopper};
    return l;
}

bool isCheckPoint(const QString &concepto)
{
    return concepto == CargaInicial || concepto == CierreDiferencia || concepto == ChequeoHopper;
}

bool setsBalance(const QString &concepto)
{
    return concepto == ChequeoHopper;
}

Money balanceAfter(Money before, const QString &concepto, Money importe)
{
    return setsBalance(concepto) ? importe : before + importe;
}

QString ledgerOrder() { return QStringLiteral("Fecha, Id"); }

bool tipoConHopper(const QString &tipo)
{
    return tipoConVales(tipo) || tipo == QLatin1String("X");
}

bool tipoConVales(const QString &tipo)
{
    return tipo == QLatin1String("B") || tipo == QLatin1String("E") || tipo == QLatin1String("C")
           || tipo == QLatin1String("R");
}

} // namespace hopper

namespace {

struct LedgerLine {
    qlonglong id = 0;
    QString concepto;
    Money importe;
    QVariant saldo;   // null when empty
};

// A machine's rows in ledger order, each with the running balance after it.
struct WalkedRow {
    qlonglong id = 0;
    QString concepto;
    Money importe;
    QVariant saldo;   // as stored; null when empty
    Money balance;    // worked out
};

std::vector<WalkedRow> walk(Database &db, const QString &maquina)
{
    std::vector<WalkedRow> rows;
    SqlQuery q(db, QStringLiteral("SELECT Id, Concepto, Importe, Saldo FROM Hopper WHERE Maquina = :m ORDER BY ") + hopper::ledgerOrder());
    q.bind(QStringLiteral(":m"), maquina).exec(QStringLiteral("leyendo el control de hopper"));
    Money balance;
    while (q.next()) {
        WalkedRow r{q.value(0).toLongLong(), q.value(1).toString(), Money::fromDb(q.value(2)), q.value(3), Money()};
        balance = hopper::balanceAfter(balance, r.concepto, r.importe);
        r.balance = balance;
        rows.push_back(std::move(r));
    }
    return rows;
}


// Loads and voucher loads on or before this day belong to the ledgers kept before closings
// existed; they do not make a machine "already closed".
const QDate ClosingSchemeStart(2014, 5, 9);

} // namespace

std::vector<WrittenRow> HopperLedger::RegularizarHopper(const ClosingRequest &r)
{
    using namespace hopper;
    std::vector<WrittenRow> written;
    auto write = [&](const QString &concepto, Money importe) {
        appendRow(r.maquina, r.fecha, concepto, importe, r.local, r.usuario);
        written.push_back({concepto, importe});
    };

    // 1. Has the machine ever been closed, at any client?
    const QVariant closedBefore = scalar(
        db_,
        QStringLiteral("SELECT COUNT(*) FROM Hopper WHERE Maquina = :m AND (Concepto = :cierre OR Concepto = :chequeo"
                       " OR (Concepto = :inicial AND Fecha > :desde) OR (Concepto = :carga AND Fecha > :desde))"),
        {{QStringLiteral(":m"), r.maquina},
         {QStringLiteral(":cierre"), CierreDiferencia},
         {QStringLiteral(":chequeo"), ChequeoHopper},
         {QStringLiteral(":inicial"), CargaInicial},
         {QStringLiteral(":carga"), CargaHopper},
         {QStringLiteral(":desde"), isoDate(ClosingSchemeStart)}});

    // 2. The rows of the machine at this client, in ledger order.
    std::vector<LedgerLine> rows;
    {
        SqlQuery q(db_, QStringLiteral("SELECT Id, Concepto, Importe, Saldo FROM Hopper WHERE Maquina = :m AND Local = :l"
                                       " ORDER BY ") + hopper::ledgerOrder());
        q.bind(QStringLiteral(":m"), r.maquina).bind(QStringLiteral(":l"), r.local).exec(QStringLiteral("leyendo el control de hopper"));
        while (q.next())
            rows.push_back({q.value(0).toLongLong(), q.value(1).toString(), Money::fromDb(q.value(2)), q.value(3)});
    }
    if (rows.empty())
        return written;

    if (closedBefore.toInt() == 0) {
        // 3. First closing: what the rows since the last recomputation left in the hopper.
        Money total;
        for (int i = int(rows.size()) - 1; i >= 0; --i) {
            if (!rows[size_t(i)].saldo.isNull()) {
                total += Money::fromDb(rows[size_t(i)].saldo);
                break;
            }
            total += rows[size_t(i)].importe;
        }
        if (!total.isZero())
            write(RegularizacionVersion, -total);
        return written;
    }
    if (r.versionOnly)
        return written;

    // 4. Walk back to the last check point.
    Money diferencias, hopperSum;
    int p = int(rows.size()) - 1;
    for (; p >= 0; --p) {
        const LedgerLine &row = rows[size_t(p)];
        if (isCheckPoint(row.concepto))
            break;
        (r.differenceConcepts.contains(row.concepto) ? diferencias : hopperSum) += row.importe;
    }

    // 5. Cancel the period's hopper movements. A check point whose value the movements already
    // cancel leaves nothing to regularise. A check point's balance not yet stored is the balance
    // as it stands there: read as 0 it would leave what the hopper held in the ledger, beside the
    // count the caller's check row brings.
    if (p >= 0) {
        const LedgerLine &cp = rows[size_t(p)];
        Money base = cp.importe;
        if (r.basis == ClosingBasis::Saldo) {
            base = Money::fromDb(cp.saldo);
            if (cp.saldo.isNull())
                for (const WalkedRow &w : walk(db_, r.maquina))
                    if (w.id == cp.id) {
                        base = w.balance;
                        break;
                    }
        }
        const Money v = base + hopperSum;
        if (!v.isZero())
            write(RegularizacionHopper, -v);
    } else if (!hopperSum.isZero()) {
        write(RegularizacionHopper, -hopperSum);
    }
    // 6. Close the differences.
    if (!diferencias.isZero())
        write(CierreDiferencia, -diferencias);
    return written;
}

std::vector<WrittenRow> HopperLedger::closeAndCheck(const ClosingRequest &r, bool runClosing, std::optional<Money> checkRow)
{
    Transaction t(db_);
    // The closing reads the rows it cancels under the machine's locks its rows are written with.
    db_.lockAllUntilEnd(machineLocks(r.maquina));
    std::vector<WrittenRow> written;
    if (runClosing)
        written = RegularizarHopper(r);
    if (checkRow) {
        appendRow(r.maquina, r.fecha, hopper::ChequeoHopper, *checkRow, r.local, r.usuario);
        written.push_back({hopper::ChequeoHopper, *checkRow});
    }
    t.commit();
    return written;
}

HopperLedger::Balance HopperLedger::CalcuSaldo(const QString &maquina, Dataset *maquinas)
{
    Balance b;
    {
        Transaction t(db_);
        db_.lockAllUntilEnd(machineLocks(maquina));
        SqlQuery upd(db_, QStringLiteral("UPDATE Hopper SET Saldo = :s WHERE Id = :id"));
        for (const WalkedRow &row : walk(db_, maquina)) {
            b.saldo = row.balance;
            if (row.concepto == hopper::CierreDiferencia)
                b.sumaCierres += row.importe;
            upd.bind(QStringLiteral(":s"), row.balance.toDouble()).bind(QStringLiteral(":id"), row.id).exec(QStringLiteral("guardando el arrastre del hopper"));
        }
        execute(db_, QStringLiteral("UPDATE MAQUINAS SET Hopper = :h WHERE Codigo = :m"),
                {{QStringLiteral(":h"), b.saldo.toDouble()}, {QStringLiteral(":m"), maquina}});
        t.commit();
    }
    syncMachineRecord(db_, maquinas, maquina, {QStringLiteral("Hopper")});
    return b;
}

HopperLedger::Balance HopperLedger::repairSaldo(const QString &maquina)
{
    Balance b;
    Transaction t(db_);
    db_.lockAllUntilEnd(machineLocks(maquina));
    const std::vector<WalkedRow> rows = walk(db_, maquina);
    size_t kept = 0;   // rows up to the last with a Saldo
    for (size_t i = 0; i < rows.size(); ++i) {
        if (!rows[i].saldo.isNull())
            kept = i + 1;
        if (rows[i].concepto == hopper::CierreDiferencia)
            b.sumaCierres += rows[i].importe;
    }
    SqlQuery upd(db_, QStringLiteral("UPDATE Hopper SET Saldo = :s WHERE Id = :id"));
    for (size_t i = 0; i < rows.size(); ++i) {
        b.saldo = rows[i].balance;
        if (i < kept && (rows[i].saldo.isNull() || Money::fromDb(rows[i].saldo) != b.saldo))
            upd.bind(QStringLiteral(":s"), b.saldo.toDouble())
                .bind(QStringLiteral(":id"), rows[i].id)
                .exec(QStringLiteral("guardando el arrastre del hopper"));
    }
    const QVariant hopper = scalar(db_, QStringLiteral("SELECT Hopper FROM MAQUINAS WHERE Codigo = :m"), {{QStringLiteral(":m"), maquina}});
    if (hopper.isNull() || Money::fromDb(hopper) != b.saldo)
        execute(db_, QStringLiteral("UPDATE MAQUINAS SET Hopper = :h WHERE Codigo = :m"),
                {{QStringLiteral(":h"), b.saldo.toDouble()}, {QStringLiteral(":m"), maquina}});
    t.commit();
    return b;
}

Money HopperLedger::sumaCierres(const QString &maquina) const
{
    return Money::fromDb(scalar(db_, QStringLiteral("SELECT SUM(Importe) FROM Hopper WHERE Maquina = :m AND Concepto = :c"),
                          {{QStringLiteral(":m"), maquina}, {QStringLiteral(":c"), hopper::CierreDiferencia}}));
}

Money HopperLedger::balance(const QString &maquina) const
{
    // Read back from the last row to the last one that sets the balance: what comes before it
    // does not count, and a machine's ledger grows with every collection.
    std::vector<std::pair<QString, Money>> tail;
    SqlQuery q(db_, QStringLiteral("SELECT Concepto, Importe FROM Hopper WHERE Maquina = :m ORDER BY Fecha DESC, Id DESC"));
    q.bind(QStringLiteral(":m"), maquina).exec(QStringLiteral("leyendo el control de hopper"));
    while (q.next()) {
        tail.emplace_back(q.value(0).toString(), Money::fromDb(q.value(1)));
        if (hopper::setsBalance(tail.back().first))
            break;
    }
    Money b;
    for (auto it = tail.rbegin(); it != tail.rend(); ++it)
        b = hopper::balanceAfter(b, it->first, it->second);
    return b;
}

Money HopperLedger::followChange(const QString &maquina, Dataset *maquinas, const std::function<void()> &change)
{
    Money moved;
    {
        Transaction t(db_);
        db_.lockAllUntilEnd(machineLocks(maquina));
        const Money before = balance(maquina);
        change();
        moved = balance(maquina) - before;
        if (!moved.isZero())
            addToMachineHopper(db_, nullptr, maquina, moved);
        t.commit();
    }
    // The window's record follows once stored.
    if (!moved.isZero())
        syncMachineRecord(db_, maquinas, maquina, {QStringLiteral("Hopper")});
    return moved;
}

void HopperLedger::storeBalanceThrough(const QString &maquina, qlonglong id)
{
    SqlQuery upd(db_, QStringLiteral("UPDATE Hopper SET Saldo = :s WHERE Id = :id"));
    for (const WalkedRow &row : walk(db_, maquina)) {
        if (row.id == id || row.saldo.isNull())
            upd.bind(QStringLiteral(":s"), row.balance.toDouble()).bind(QStringLiteral(":id"), row.id).exec(QStringLiteral("guardando el arrastre del hopper"));
        if (row.id == id)
            return;
    }
}

qlonglong HopperLedger::appendRow(const QString &maquina, const QDate &fecha, const QString &concepto, Money importe,
                                  const QString &local, const QString &usuario, const QVariant &idCarga)
{
    Transaction t(db_);
    // Later balances are read and rewritten while no other workstation writes this machine's rows.
    db_.lockAllUntilEnd(machineLocks(maquina));
    SqlQuery q(db_, QStringLiteral("INSERT INTO Hopper (Maquina, Fecha, Concepto, Importe, Local, Usuario, IdCarga)"
                                   " VALUES (:m, :f, :c, :i, :l, :u, :v)"));
    q.bind(QStringLiteral(":m"), maquina)
        .bind(QStringLiteral(":f"), fecha.isValid() ? QVariant(fecha) : QVariant())
        .bind(QStringLiteral(":c"), concepto)
        .bind(QStringLiteral(":i"), importe.toDouble())
        .bind(QStringLiteral(":l"), local)
        .bind(QStringLiteral(":u"), usuario)
        .bind(QStringLiteral(":v"), idCarga)
        .exec(QStringLiteral("guardando en el control de hopper"));
    const qlonglong id = q.lastInsertId().toLongLong();

    // A row dated before rows that already carry their balance lands among them: those
    // balances follow it from now on, and it gets its own, as a recomputation would give.
    // A row at the end keeps its Saldo empty until the next recomputation.
    const QString after = fecha.isValid() ? QStringLiteral("Fecha > :f") : QStringLiteral("Fecha IS NOT NULL");
    QVariantMap binds{{QStringLiteral(":m"), maquina}};
    if (fecha.isValid())
        binds.insert(QStringLiteral(":f"), SqlQuery::toDb(fecha));
    const bool laterBalances = scalar(db_, QStringLiteral("SELECT COUNT(*) FROM Hopper WHERE Maquina = :m AND Saldo IS NOT NULL AND ") + after,
                                      binds)
                                   .toInt()
                               > 0;
    if (laterBalances) {
        SqlQuery upd(db_, QStringLiteral("UPDATE Hopper SET Saldo = :s WHERE Id = :id"));
        bool reached = false;
        for (const WalkedRow &row : walk(db_, maquina)) {
            reached = reached || row.id == id;
            if (reached && (row.id == id || (!row.saldo.isNull() && Money::fromDb(row.saldo) != row.balance)))
                upd.bind(QStringLiteral(":s"), row.balance.toDouble()).bind(QStringLiteral(":id"), row.id).exec(QStringLiteral("guardando el arrastre del hopper"));
        }
    }
    t.commit();
    return id;
}

bool HopperLedger::automatico(Database &db)
{
    return scalar(db, QStringLiteral("SELECT HopperAutomatico FROM Perundal ORDER BY Registro")).toInt() != 0;
}

void syncMachineRecord(Database &, Dataset *maquinas, const QString &codigo, const QStringList &fields)
{
    followStoredRow(maquinas, QStringLiteral("Codigo"), codigo, fields);
}

void storeMachineFields(Database &db, Dataset *maquinas, const QString &codigo, const QVariantMap &values)
{
    if (values.isEmpty())
        return;
    QStringList sets;
    QVariantMap binds{{QStringLiteral(":__codigo"), codigo}};
    int i = 0;
    for (auto it = values.begin(); it != values.end(); ++it, ++i) {
        const QString p = QStringLiteral(":__f%1").arg(i);
        sets << db.dialect().quoteName(it.key()) + QStringLiteral(" = ") + p;
        QVariant v = it.value();
        if (v.metaType() == QMetaType::fromType<Money>())
            v = v.value<Money>().toDouble();
        binds.insert(p, v);
    }
    execute(db, QStringLiteral("UPDATE MAQUINAS SET %1 WHERE Codigo = :__codigo").arg(sets.join(QStringLiteral(", "))), binds);
    syncMachineRecord(db, maquinas, codigo, values.keys());
}

Money addToMachineHopper(Database &db, Dataset *maquinas, const QString &codigo, Money delta)
{
    execute(db, QStringLiteral("UPDATE MAQUINAS SET Hopper = COALESCE(Hopper, 0) + :d WHERE Codigo = :c"),
            {{QStringLiteral(":d"), delta.toDouble()}, {QStringLiteral(":c"), codigo}});
    // Read back the stored value (a float sum) and keep it to four decimals.
    const Money h = Money::fromDb(scalar(db, QStringLiteral("SELECT Hopper FROM MAQUINAS WHERE Codigo = :c"), {{QStringLiteral(":c"), codigo}}));
    storeMachineFields(db, maquinas, codigo, QVariantMap{{QStringLiteral("Hopper"), h.toDouble()}});
    return h;
}

} // namespace ravelmon::machines
