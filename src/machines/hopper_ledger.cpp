/*
 * Keeps each machine's hopper ledger, the Hopper table, together with the Hopper field of MAQUINAS
 * that mirrors its balance. Rows go in order of date, hour and Id, and the running balance adds
 * each row's amount except a "CHEQUEO HOPPER" row, which sets it. RegularizarHopper works out the
 * rows that cancel a period's movements, and closeAndCheck writes them with a check row in one
 * locked transaction. rederive and rederiveAll replay the rows to store each Saldo and the
 * machine's Hopper. The upgrade functions give rows without an hour one before re-deriving every
 * ledger.
 */
#include "hopper_ledger.h"

#include "machine_ledgers.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/dates.h"
#include "platform/number_text.h"

#include <map>

namespace ravelmon::machines {

namespace {
// An invalid hour is bound as NULL, so a row without an hour stores NULL.
QVariant hourOrNull(const QTime &hora) { return hora.isValid() ? QVariant(hora) : QVariant(); }
} // namespace

namespace hopper {

const QStringList &listaA()
{
    // Unlike listaB, the load concepts here are literal strings with a leading "*"; the hopper
    // check passes listaB as its difference concepts.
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
    // A closing walks back to the latest of these rows; only rows after it belong to the period
    // being closed.
    return concepto == CargaInicial || concepto == CierreDiferencia || concepto == ChequeoHopper;
}

bool setsBalance(const QString &concepto)
{
    return concepto == ChequeoHopper;
}

Money balanceAfter(Money before, const QString &concepto, Money importe)
{
    // With a balance of 30 before, a check of 100 gives 100, while a row of +5 of any other
    // concept gives 35.
    return setsBalance(concepto) ? importe : before + importe;
}

QString ledgerOrder(const QString &alias, bool descending)
{
    // With alias "H" and descending this gives "H.Fecha DESC, H.Hora DESC, H.Id DESC"; with no
    // alias, ascending, "Fecha, Hora, Id". Rows of the same date and hour therefore fall back to
    // Id order.
    QStringList columns;
    for (const char *c : {"Fecha", "Hora", "Id"})
        columns << (alias.isEmpty() ? QString() : alias + QLatin1Char('.')) + QLatin1String(c)
                       + (descending ? QStringLiteral(" DESC") : QString());
    return columns.join(QStringLiteral(", "));
}

bool tipoConHopper(const QString &tipo)
{
    // The voucher types B, E, C and R plus X; rederiveAll gives each machine of these types a
    // balance even when its ledger has no rows.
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
        // The balance starts at zero over every row of the machine at every client; the stored
        // Saldo is carried along but never used for the sum.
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
    // Each closing row is appended at once with the request's machine, date, client, user and
    // hour, and listed in what the method returns.
    auto write = [&](const QString &concepto, Money importe) {
        appendRow(r.maquina, r.fecha, concepto, importe, r.local, r.usuario, r.hora);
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
        // With throughDate, rows dated after the closing date are left out, but rows without a
        // date stay in.
        SqlQuery q(db_, QStringLiteral("SELECT Id, Concepto, Importe, Saldo FROM Hopper WHERE Maquina = :m AND Local = :l")
                            + (r.throughDate ? QStringLiteral(" AND (Fecha <= :f OR Fecha IS NULL)") : QString())
                            + QStringLiteral(" ORDER BY ") + hopper::ledgerOrder());
        q.bind(QStringLiteral(":m"), r.maquina).bind(QStringLiteral(":l"), r.local);
        if (r.throughDate)
            q.bind(QStringLiteral(":f"), r.fecha);
        q.exec(QStringLiteral("leyendo el control de hopper"));
        while (q.next())
            rows.push_back({q.value(0).toLongLong(), q.value(1).toString(), Money::fromDb(q.value(2)), q.value(3)});
    }
    // A client with no rows for the machine gets no closing rows, not even a version row.
    if (rows.empty())
        return written;

    if (closedBefore.toInt() == 0) {
        // 3. First closing: what the rows left in the hopper, from the last stored balance on.
        Money total;
        // Walking back from the last row: amounts 50 (Saldo 50), +20 and -5 (both without Saldo)
        // add up to -5 + 20 + 50 = 65, so a version regularisation of -65 is written.
        for (int i = int(rows.size()) - 1; i >= 0; --i) {
            if (!rows[size_t(i)].saldo.isNull()) {
                total += Money::fromDb(rows[size_t(i)].saldo);
                break;
            }
            total += rows[size_t(i)].importe;
        }
        if (!total.isZero())
            write(RegularizacionVersion, -total);
        // A first closing writes only that row; the period's differences wait for a later closing.
        return written;
    }
    // versionOnly asks only for the first-closing row, so a machine already closed gets nothing.
    if (r.versionOnly)
        return written;

    // 4. Walk back to the last check point.
    Money diferencias, hopperSum;
    int p = int(rows.size()) - 1;
    // p ends at the check point's index, or at -1 when the client's rows hold none. Rows whose
    // concept is in differenceConcepts add to diferencias, every other row to hopperSum.
    for (; p >= 0; --p) {
        const LedgerLine &row = rows[size_t(p)];
        if (isCheckPoint(row.concepto))
            break;
        (r.differenceConcepts.contains(row.concepto) ? diferencias : hopperSum) += row.importe;
    }

    // 5. Cancel the period's hopper movements. A check point whose value the movements already
    // cancel leaves nothing to regularise. A check point's balance is read as the rows stand:
    // the caller may have written rows before it whose balances it derives only at its end.
    if (p >= 0) {
        const LedgerLine &cp = rows[size_t(p)];
        Money base = cp.importe;
        // With basis Saldo the check point counts with its running balance from walk(), which
        // covers the machine's rows at every client, instead of its own amount.
        if (r.basis == ClosingBasis::Saldo)
            for (const WalkedRow &w : walk(db_, r.maquina))
                if (w.id == cp.id) {
                    base = w.balance;
                    break;
                }
        // A check point with a balance of 100 followed by other movements of -20 gives v = 80, and
        // a hopper regularisation of -80 is written; movements of -100 give v = 0 and no row.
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
    // The closing rows and the check row are committed together.
    Transaction t(db_);
    // The closing reads the rows it cancels under the machine's locks its rows are written with.
    db_.lockAllUntilEnd(machineLocks(r.maquina));
    std::vector<WrittenRow> written;
    if (runClosing)
        written = RegularizarHopper(r);
    if (checkRow) {
        // The check row is written last, after any closing rows of the same date and hour.
        appendRow(r.maquina, r.fecha, hopper::ChequeoHopper, *checkRow, r.local, r.usuario, r.hora);
        written.push_back({hopper::ChequeoHopper, *checkRow});
    }
    t.commit();
    return written;
}

namespace {

// Stores the balances of a walk over rows in ledger order: only those that differ.
struct BalanceWriter {
    explicit BalanceWriter(Database &db) : upd(db, QStringLiteral("UPDATE Hopper SET Saldo = :s WHERE Id = :id")) {}
    void row(qlonglong id, const QString &concepto, Money importe, const QVariant &saldo)
    {
        // With a running balance of 35, a null Saldo is filled with 35, a Saldo of 30 is corrected
        // to 35, and a Saldo already at 35 is not written.
        balance = hopper::balanceAfter(balance, concepto, importe);
        if (saldo.isNull())
            ++filled;
        else if (Money::fromDb(saldo) != balance)
            ++corrected;
        else
            return;
        upd.bind(QStringLiteral(":s"), balance.toDouble()).bind(QStringLiteral(":id"), id).exec(QStringLiteral("guardando el arrastre del hopper"));
    }
    SqlQuery upd;
    Money balance;
    int corrected = 0, filled = 0;
};

// Sets the machine's Hopper to its ledger's balance when it holds another (an empty one holds
// 0); returns what it held.
Money setMachineHopper(Database &db, const QString &maquina, Money balance)
{
    const QVariant was = scalar(db, QStringLiteral("SELECT Hopper FROM MAQUINAS WHERE Codigo = :m"), {{QStringLiteral(":m"), maquina}});
    // Only a differing value is written; the old value is returned either way so the caller can
    // tell whether the machine changed.
    if (Money::fromDb(was) != balance)
        execute(db, QStringLiteral("UPDATE MAQUINAS SET Hopper = :h WHERE Codigo = :m"),
                {{QStringLiteral(":h"), balance.toDouble()}, {QStringLiteral(":m"), maquina}});
    return Money::fromDb(was);
}

} // namespace

HopperLedger::Rederived HopperLedger::rederive(const QString &maquina, const QDate &from, Dataset *maquinas)
{
    Rederived r;
    {
        Transaction t(db_);
        db_.lockAllUntilEnd(machineLocks(maquina));
        BalanceWriter w(db_);
        // From the row before the first one touched, when its balance is stored: the rows
        // before it did not change. Otherwise (nothing touched before an empty balance) from the
        // first row.
        QString where = QStringLiteral("Maquina = :m");
        QVariantMap binds{{QStringLiteral(":m"), maquina}};
        if (from.isValid()) {
            // The latest row before the start date, or without a date; its stored balance can seed
            // the walk.
            SqlQuery before(db_, QStringLiteral("SELECT Saldo FROM Hopper WHERE Maquina = :m AND (Fecha < :f OR Fecha IS NULL) "
                                                "ORDER BY ") + hopper::ledgerOrder({}, true) + db_.dialect().limit(1));
            before.bind(QStringLiteral(":m"), maquina).bind(QStringLiteral(":f"), from).exec(QStringLiteral("leyendo el control de hopper"));
            const bool hasBefore = before.next();
            // If that row holds a Saldo of 40, the walk starts at 40 over the rows dated from the
            // start on. With no row before, it starts at zero from the same date. If the row's
            // Saldo is null the date filter is dropped and every row is walked from zero.
            if (!hasBefore || !before.value(0).isNull()) {
                w.balance = hasBefore ? Money::fromDb(before.value(0)) : Money();
                where += QStringLiteral(" AND Fecha >= :f");
                binds.insert(QStringLiteral(":f"), SqlQuery::toDb(from));
            }
        }
        SqlQuery q(db_, QStringLiteral("SELECT Id, Concepto, Importe, Saldo FROM Hopper WHERE ") + where + QStringLiteral(" ORDER BY ")
                            + hopper::ledgerOrder());
        q.bindAll(binds).exec(QStringLiteral("leyendo el control de hopper"));
        while (q.next())
            w.row(q.value(0).toLongLong(), q.value(1).toString(), Money::fromDb(q.value(2)), q.value(3));
        // The last running balance is the machine's balance; it goes to MAQUINAS before the
        // commit.
        r.saldo = w.balance;
        r.rowsCorrected = w.corrected;
        r.rowsFilled = w.filled;
        r.hopperWas = setMachineHopper(db_, maquina, r.saldo);
        t.commit();
    }
    // The window's record is followed only after the commit, and only when the Hopper changed.
    if (r.hopperWas != r.saldo)
        syncMachineRecord(db_, maquinas, maquina, {QStringLiteral("Hopper")});
    return r;
}

std::vector<CorrectedHopper> HopperLedger::rederiveAll(Database &db)
{
    std::vector<CorrectedHopper> out;
    std::map<QString, Rederived> walked;
    {
        BalanceWriter w(db);
        // One read over every machine, ordered by machine first, so each machine's rows arrive
        // together and the writer restarts when the code changes.
        SqlQuery q(db, QStringLiteral("SELECT Maquina, Id, Concepto, Importe, Saldo FROM Hopper WHERE Maquina IS NOT NULL ORDER BY Maquina, ")
                           + hopper::ledgerOrder());
        q.exec(QStringLiteral("leyendo el control de hopper"));
        QString current;
        // Keeps the machine just walked; the empty code held before the first row keeps nothing.
        const auto finish = [&] {
            if (!current.isEmpty())
                walked[current] = {w.balance, Money(), w.corrected, w.filled};
        };
        while (q.next()) {
            const QString maquina = q.value(0).toString();
            if (maquina != current) {
                finish();
                current = maquina;
                w.balance = Money();
                w.corrected = w.filled = 0;
            }
            w.row(q.value(1).toLongLong(), q.value(2).toString(), Money::fromDb(q.value(3)), q.value(4));
        }
        finish();
    }
    // Every machine with rows, and every machine of a type with a ledger (none: a balance of 0).
    SqlQuery m(db, QStringLiteral("SELECT Codigo, Tipo, Hopper FROM MAQUINAS ORDER BY Codigo"));
    m.exec(QStringLiteral("leyendo las máquinas"));
    SqlQuery upd(db, QStringLiteral("UPDATE MAQUINAS SET Hopper = :h WHERE Codigo = :m"));
    while (m.next()) {
        const QString codigo = m.value(0).toString();
        const auto found = walked.find(codigo);
        // A machine without ledger rows is skipped unless its type has a hopper, in which case its
        // balance is taken as zero.
        if (found == walked.end() && !hopper::tipoConHopper(m.value(1).toString()))
            continue;
        const Rederived r = found == walked.end() ? Rederived() : found->second;
        const Money was = Money::fromDb(m.value(2));
        if (was != r.saldo)
            upd.bind(QStringLiteral(":h"), r.saldo.toDouble()).bind(QStringLiteral(":m"), codigo).exec(QStringLiteral("guardando el hopper de la máquina"));
        // A machine is listed when its Hopper changed or stored balances were corrected; balances
        // that were only filled in do not list it.
        if (r.rowsCorrected > 0 || was != r.saldo)
            out.push_back({codigo, was, r.saldo, r.rowsCorrected});
    }
    return out;
}

HopperLedger::Balance HopperLedger::CalcuSaldo(const QString &maquina, Dataset *maquinas)
{
    // Re-derives the whole ledger, with no start date, and pairs its balance with the sum of every
    // difference closing.
    return {rederive(maquina, {}, maquinas).saldo, sumaCierres(maquina)};
}

Money HopperLedger::sumaCierres(const QString &maquina) const
{
    // The sum covers every date and client of the machine.
    return Money::fromDb(scalar(db_, QStringLiteral("SELECT SUM(Importe) FROM Hopper WHERE Maquina = :m AND Concepto = :c"),
                          {{QStringLiteral(":m"), maquina}, {QStringLiteral(":c"), hopper::CierreDiferencia}}));
}

Money HopperLedger::balance(const QString &maquina) const
{
    // Read back from the last row to the last one that sets the balance: what comes before it
    // does not count, and a machine's ledger grows with every collection.
    return balanceOf(QStringLiteral("Maquina = :m"), {{QStringLiteral(":m"), maquina}});
}

Money HopperLedger::balanceBefore(const QString &maquina, const QDate &fecha, const QTime &hora) const
{
    // Counts rows with an earlier date or no date, and rows on the same date with no hour or an
    // earlier one. With an invalid hour :h is NULL, so Hora < :h is never true and only that day's
    // rows without an hour count.
    return balanceOf(QStringLiteral("Maquina = :m AND (Fecha < :f OR Fecha IS NULL OR (Fecha = :f AND (Hora IS NULL OR Hora < :h)))"),
                     {{QStringLiteral(":m"), maquina}, {QStringLiteral(":f"), SqlQuery::toDb(fecha)},
                      {QStringLiteral(":h"), hourOrNull(hora)}});
}

Money HopperLedger::balanceOf(const QString &where, const QVariantMap &binds) const
{
    std::vector<std::pair<QString, Money>> tail;
    SqlQuery q(db_, QStringLiteral("SELECT Concepto, Importe FROM Hopper WHERE ") + where + QStringLiteral(" ORDER BY ")
                        + hopper::ledgerOrder({}, true));
    q.bindAll(binds).exec(QStringLiteral("leyendo el control de hopper"));
    // Rows come newest first, and reading stops at the first balance-setting row, which is kept.
    // Newest first +5, -10, a check of 100, then +999 give the tail +5, -10, 100, replayed as 100,
    // 90 and 95; the +999 never counts.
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

qlonglong HopperLedger::appendRow(const QString &maquina, const QDate &fecha, const QString &concepto, Money importe,
                                  const QString &local, const QString &usuario, const QTime &hora, const QVariant &idCarga)
{
    // Each row is written in a transaction of its own under the machine's locks, and its new Id is
    // returned.
    Transaction t(db_);
    db_.lockAllUntilEnd(machineLocks(maquina));
    SqlQuery q(db_, QStringLiteral("INSERT INTO Hopper (Maquina, Fecha, Hora, Concepto, Importe, Local, Usuario, IdCarga)"
                                   " VALUES (:m, :f, :h, :c, :i, :l, :u, :v)"));
    // An invalid date or hour is stored as NULL.
    q.bind(QStringLiteral(":m"), maquina)
        .bind(QStringLiteral(":f"), fecha.isValid() ? QVariant(fecha) : QVariant())
        .bind(QStringLiteral(":h"), hourOrNull(hora))
        .bind(QStringLiteral(":c"), concepto)
        .bind(QStringLiteral(":i"), importe.toDouble())
        .bind(QStringLiteral(":l"), local)
        .bind(QStringLiteral(":u"), usuario)
        .bind(QStringLiteral(":v"), idCarga)
        .exec(QStringLiteral("guardando en el control de hopper"));
    const qlonglong id = q.lastInsertId().toLongLong();
    t.commit();
    return id;
}

std::optional<HopperLedger::CheckRow> HopperLedger::collectionCheck(const QString &maquina, const QDate &fecha, const QString &local,
                                                                    const QString &recaudador) const
{
    // Finds a collection's check row: same date, machine and client, concept "CHEQUEO HOPPER",
    // written by any user but "PC" (a null user counts as empty and qualifies). The collector's
    // own row comes first, then the lowest Id.
    SqlQuery q(db_, QStringLiteral("SELECT Id, Importe FROM Hopper WHERE Fecha = :f AND Maquina = :m AND Local = :l AND Concepto = :c "
                                   "AND COALESCE(Usuario, '') <> :pc ORDER BY CASE WHEN Usuario = :r THEN 0 ELSE 1 END, Id")
                       + db_.dialect().limit(1));
    q.bind(QStringLiteral(":f"), fecha).bind(QStringLiteral(":m"), maquina).bind(QStringLiteral(":l"), local)
        .bind(QStringLiteral(":c"), hopper::ChequeoHopper).bind(QStringLiteral(":pc"), QStringLiteral("PC"))
        .bind(QStringLiteral(":r"), recaudador).exec(QStringLiteral("leyendo el control de hopper"));
    if (!q.next())
        return std::nullopt;
    return CheckRow{q.value(0).toLongLong(), Money::fromDb(q.value(1))};
}

bool HopperLedger::automatico(Database &db)
{
    // The first Perundal row by Registro decides; a null or missing value reads as 0, which turns
    // the automatic closing off.
    return scalar(db, QStringLiteral("SELECT HopperAutomatico FROM Perundal ORDER BY Registro")).toInt() != 0;
}

namespace {

// The lines of a re-derivation's list: one a machine.
QStringList correctedLines(const std::vector<CorrectedHopper> &corrected)
{
    QStringList lines;
    // A machine whose Hopper changed shows its old and new values; one whose stored balances alone
    // were corrected shows its Hopper with "arrastres corregidos".
    for (const CorrectedHopper &c : corrected)
        lines << (c.hopperWas != c.hopper ? QStringLiteral("%1: Hopper %2 → %3").arg(c.maquina, c.hopperWas.toString(), c.hopper.toString())
                                          : QStringLiteral("%1: Hopper %2, arrastres corregidos").arg(c.maquina, c.hopper.toString()));
    return lines;
}

} // namespace

QString orderHopperLedgersByHourOnUpgrade(Database &db)
{
    // What a row records tells its hour: a load voucher's mirror its voucher's; a collector's row
    // its collection's (same machine, day and client, not written by the program itself as "PC");
    // an installation's load its installation's, at midnight as its check.
    execute(db, QStringLiteral("UPDATE Hopper SET Hora = (SELECT C.Hora FROM CargasMaq AS C WHERE C.Id = Hopper.IdCarga) "
                               "WHERE Hora IS NULL AND IdCarga IS NOT NULL"));
    // Fills rows still without an hour and without a voucher, leaving initial loads to the next
    // step; a row with no matching collection stays without an hour because MIN over no rows is
    // NULL.
    execute(db, QStringLiteral("UPDATE Hopper SET Hora = (SELECT MIN(R.Hora) FROM Recauda AS R WHERE R.Maquina = Hopper.Maquina "
                               "AND R.Fecha = Hopper.Fecha AND R.CodLocal = Hopper.Local) "
                               "WHERE Hora IS NULL AND IdCarga IS NULL AND COALESCE(Usuario, '') <> :pc AND Concepto <> :inicial"),
            {{QStringLiteral(":pc"), QStringLiteral("PC")}, {QStringLiteral(":inicial"), hopper::CargaInicial}});
    // Initial loads get midnight only when the machine had an installation on that date.
    execute(db, QStringLiteral("UPDATE Hopper SET Hora = :medianoche WHERE Hora IS NULL AND Concepto = :inicial "
                               "AND EXISTS (SELECT 1 FROM Instala AS I WHERE I.Maquina = Hopper.Maquina AND I.Fecha = Hopper.Fecha)"),
            {{QStringLiteral(":medianoche"), QTime(0, 0)}, {QStringLiteral(":inicial"), hopper::CargaInicial}});
    // Any other row stays where it stood in its day: after the row written before it.
    {
        std::vector<std::pair<qlonglong, QVariant>> inherited;
        // Ordered by machine, date and Id, so each day's rows come in the order they were written.
        SqlQuery q(db, QStringLiteral("SELECT Id, Maquina, Fecha, Hora FROM Hopper WHERE Maquina IS NOT NULL ORDER BY Maquina, Fecha, Id"));
        q.exec(QStringLiteral("leyendo el control de hopper"));
        QString maquina;
        QVariant fecha, hora;
        while (q.next()) {
            // A new machine or day clears the carried hour. For Ids 1 (no hour), 2 (10:00) and 3
            // (no hour) of one day, 1 stays without an hour and 3 takes 10:00.
            if (q.value(1).toString() != maquina || q.value(2) != fecha) {
                maquina = q.value(1).toString();
                fecha = q.value(2);
                hora = QVariant();
            }
            if (!q.value(3).isNull())
                hora = q.value(3);
            else if (!hora.isNull())
                inherited.emplace_back(q.value(0).toLongLong(), hora);
        }
        // The hours are written only after the reading query has been walked to its end.
        SqlQuery upd(db, QStringLiteral("UPDATE Hopper SET Hora = :h WHERE Id = :id"));
        for (const auto &[id, h] : inherited)
            upd.bind(QStringLiteral(":h"), h).bind(QStringLiteral(":id"), id).exec(QStringLiteral("guardando la hora del control de hopper"));
    }
    // With hours in place every ledger is replayed in the new order; when no machine changed, the
    // message is empty.
    const std::vector<CorrectedHopper> corrected = HopperLedger::rederiveAll(db);
    if (corrected.empty())
        return {};
    return QStringLiteral("Esta versión del programa ordena el control de hopper de cada día por la hora de sus movimientos (una "
                          "carga de las 09:00 va antes del recuento de las 12:00, aunque se anotara después). Se han corregido "
                          "las cifras de %1:\n\n%2")
        .arg(countOf(qint64(corrected.size()), QStringLiteral("máquina"), QStringLiteral("máquinas")),
             correctedLines(corrected).join(QLatin1Char('\n')));
}

QString rederiveHopperLedgersOnUpgrade(Database &db)
{
    // Empty text when no machine was listed.
    const std::vector<CorrectedHopper> corrected = HopperLedger::rederiveAll(db);
    if (corrected.empty())
        return {};
    const QStringList lines = correctedLines(corrected);
    return QStringLiteral("Esta versión del programa ha recalculado el control de hopper de todas las máquinas: un «CHEQUEO HOPPER» "
                          "es lo que contiene el hopper, no se suma a lo anterior. Se han corregido las cifras de %1:\n\n%2")
        .arg(countOf(qint64(corrected.size()), QStringLiteral("máquina"), QStringLiteral("máquinas")),
             lines.join(QLatin1Char('\n')));
}

void syncMachineRecord(Database &, Dataset *maquinas, const QString &codigo, const QStringList &fields)
{
    // The Database argument is not used; the record is brought in step through followStoredRow by
    // machine code.
    followStoredRow(maquinas, QStringLiteral("Codigo"), codigo, fields);
}

void storeMachineFields(Database &db, Dataset *maquinas, const QString &codigo, const QVariantMap &values)
{
    if (values.isEmpty())
        return;
    QStringList sets;
    QVariantMap binds{{QStringLiteral(":__codigo"), codigo}};
    // Parameters are numbered in the map's key order: FechaRevisado, HopperAut and HoraUltChequeo
    // become :__f0, :__f1 and :__f2, and the machine code has a parameter name of its own.
    int i = 0;
    for (auto it = values.begin(); it != values.end(); ++it, ++i) {
        const QString p = QStringLiteral(":__f%1").arg(i);
        sets << db.dialect().quoteName(it.key()) + QStringLiteral(" = ") + p;
        QVariant v = it.value();
        // Money values are bound as doubles.
        if (v.metaType() == QMetaType::fromType<Money>())
            v = v.value<Money>().toDouble();
        binds.insert(p, v);
    }
    execute(db, QStringLiteral("UPDATE MAQUINAS SET %1 WHERE Codigo = :__codigo").arg(sets.join(QStringLiteral(", "))), binds);
    // The record follows exactly the columns just written.
    syncMachineRecord(db, maquinas, codigo, values.keys());
}

} // namespace ravelmon::machines
