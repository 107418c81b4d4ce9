/*
 * Runs two maintenance utilities over collections and running ledgers. recomputeBalances builds a
 * list of Books, each pairing a ledger table with a function that reads the balance shown and one
 * that walks the ledger again. It reads every table's owners, takes all their locks inside one
 * transaction, and then, book by book, snapshots every row's stored Saldo, walks each owner and
 * compares the snapshot with the rewritten rows to count corrections. collectionsAgainstMachines
 * only reads: it compares each active machine's counters with its latest collection, then scans
 * every collection in machine, client, date and time order for readings that fall below the
 * previous one.
 */
#include "collection_utilities.h"

#include <QDate>
#include <QHash>
#include <cmath>
#include <functional>
#include <map>
#include <optional>

#include "machines/hopper_ledger.h"
#include "machines/machine_ledgers.h"
#include "parties/ledger.h"
#include "platform/database.h"
#include "platform/dates.h"
#include "platform/errors.h"
#include "platform/message_box.h"
#include "platform/money.h"
#include "platform/number_text.h"
#include "platform/session.h"

namespace ravelmon::collections {

namespace {

// Turns a UTF-8 literal into a QString, so the accented Spanish texts keep their characters.
QString cu(const char *s) { return QString::fromUtf8(s); }

// One running ledger: its table, the column naming whose ledger a row is, and how to walk it.
struct Book {
    // Ledger table whose Saldo column the walk rewrites and whose rows are compared afterwards.
    QString table;
    QString owner;                                    // "Cliente" or "Maquina"
    // Read before the walk, so the report can show the last balance before and after it.
    std::function<Money(const QString &)> last;       // the balance shown before the walk
    // Rewrites the owner's rows and returns the balance it ends on; compared with `last` to see
    // whether the final balance moved.
    std::function<Money(const QString &)> walk;       // walks it; the balance after
};

// Saldo of every row of a ledger table, by row id.
QHash<qlonglong, QVariant> balances(Database &db, const QString &table)
{
    QHash<qlonglong, QVariant> out;
    // Reads every owner's rows at once, so one snapshot per table serves all owners of the book.
    SqlQuery q(db, QStringLiteral("SELECT Id, Saldo FROM %1").arg(db.dialect().quoteName(table)));
    q.exec(cu("leyendo los saldos de %1").arg(table));
    while (q.next())
        out.insert(q.value(0).toLongLong(), q.value(1));
    return out;
}

// Two nulls count as equal and a null never equals a value; otherwise both sides are compared
// after Money::fromDb, not as raw variants.
bool sameBalance(const QVariant &a, const QVariant &b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    return Money::fromDb(a) == Money::fromDb(b);
}

// Whole-number text of a reading, or empty for null; 'f' with no decimals rounds, so 1234.6 shows
// as 1235.
QString readingText(const QVariant &v) { return v.isNull() ? QString() : QString::number(v.toDouble(), 'f', 0); }

bool differs(const QVariant &a, const QVariant &b)
{
    // True only when both readings exist and differ by more than 0.0001; a reading missing on
    // either side never counts as a difference.
    return !a.isNull() && !b.isNull() && std::abs(a.toDouble() - b.toDouble()) > 0.0001;
}

} // namespace

UtilityResult CollectionUtilities::recomputeBalances(const Progress &progress)
{
    // The true flag asks for the modifying right, since the walks rewrite stored balances.
    requireProcess(s_, Process, true);
    // Any answer but Yes leaves with Abort before anything is read or locked.
    if (!s_.msg().confirm(AskRecompute))
        throw Abort();
    Database &db = s_.db();
    std::vector<Book> books;
    // One book per client ledger kind, keyed by the Cliente column.
    for (parties::LedgerKind kind : parties::allLedgers())
        books.push_back({parties::ledgerInfo(kind).table, QStringLiteral("Cliente"),
                         [&db, kind](const QString &c) { return parties::lastBalance(db, kind, c); },
                         [&db, kind](const QString &c) { return parties::recomputeBalances(db, kind, c); }});
    // The machine expense and load voucher ledgers share the same machine-keyed walk,
    // parameterised only by table.
    for (const QString &table : {QStringLiteral("GastosMaq"), QStringLiteral("CargasMaq")})
        books.push_back({table, QStringLiteral("Maquina"),
                         [&db, table](const QString &m) { return machines::lastLedgerBalance(db, table, m); },
                         [&db, table](const QString &m) { return machines::recomputeLedgerBalance(db, table, m); }});
    // The hopper ledger's balance is also the machine's Hopper: that is what the walk sets.
    books.push_back({QStringLiteral("Hopper"), QStringLiteral("Maquina"),
                     [&db](const QString &m) {
                         // For the hopper book the balance shown is the machine's Hopper column,
                         // not a ledger row.
                         return Money::fromDb(scalar(db, QStringLiteral("SELECT Hopper FROM MAQUINAS WHERE Codigo = :m"),
                                                     {{QStringLiteral(":m"), m}}));
                     },
                     [&db](const QString &m) { return machines::HopperLedger(db).rederive(m).saldo; }});

    UtilityResult r;
    r.title = cu("RECÁLCULO DE SALDOS");
    r.columns = {cu("Libro"), cu("Código"), cu("Filas corregidas"), cu("Saldo anterior"), cu("Saldo nuevo")};
    std::vector<QStringList> owners;
    int total = 0;
    for (const Book &b : books) {
        // Owners come from the ledger rows themselves, so an owner without rows is never walked
        // and null owners are left out.
        owners.push_back(columnTexts(db, QStringLiteral("SELECT DISTINCT %1 FROM %2 WHERE %1 IS NOT NULL ORDER BY %1")
                                             .arg(b.owner, db.dialect().quoteName(b.table))));
        // total counts owner ledgers over all books and sizes the progress bar; a table with 4
        // owners adds 4.
        total += int(owners.back().size());
    }
    int done = 0, ledgers = 0, rowsFixed = 0;
    // Nothing is committed until every book has been walked and compared.
    Transaction t(db);
    // Every lock the walks take, at once before the first read: in the one order a device's
    // posting or a collection's save takes them, so the two never wait for each other in a circle.
    QStringList locks;
    // Machine books take every lock the machine needs, other books one lock named by table and
    // owner.
    for (size_t i = 0; i < books.size(); ++i)
        for (const QString &owner : owners[i])
            locks += books[i].owner == QLatin1String("Maquina") ? machines::machineLocks(owner) : QStringList{lockName(books[i].table, owner)};
    db.lockAllUntilEnd(locks);
    for (size_t i = 0; i < books.size(); ++i) {
        const Book &b = books[i];
        // Taken before any of this book's walks, so the comparison that follows sees exactly what
        // the walks rewrote.
        const QHash<qlonglong, QVariant> before = balances(db, b.table);
        std::map<QString, std::pair<Money, Money>> walked;   // owner -> balance before, after
        for (const QString &owner : owners[i]) {
            // Advances before each owner; done only reaches total at the final step after all
            // books.
            step(progress, done++, total);
            const Money was = b.last(owner);
            walked[owner] = {was, b.walk(owner)};
        }
        // Which rows the walk rewrote, by owner.
        std::map<QString, int> fixed;
        // Read again after the walks; a row whose Saldo differs from the snapshot counts as
        // corrected, and so does a row with a non-null balance whose Id was not in the snapshot.
        SqlQuery q(db, QStringLiteral("SELECT Id, %1, Saldo FROM %2").arg(b.owner, db.dialect().quoteName(b.table)));
        q.exec(cu("leyendo los saldos de %1").arg(b.table));
        while (q.next())
            if (!sameBalance(before.value(q.value(0).toLongLong()), q.value(2)))
                ++fixed[q.value(1).toString()];
        for (const auto &[owner, amounts] : walked) {
            // count() first, so owners without corrections are not added to the map.
            const int n = fixed.count(owner) ? fixed[owner] : 0;
            // An owner is listed only when a row changed or its final balance moved; with every
            // row already right and 100 before and after, it is skipped.
            if (n == 0 && amounts.first == amounts.second)
                continue;
            ++ledgers;
            rowsFixed += n;
            r.rows << QStringList{b.table, owner, QString::number(n), amounts.first.toString(), amounts.second.toString()};
        }
    }
    step(progress, total, total);
    t.commit();
    // Counts owner ledgers reviewed, not tables.
    const QString reviewed = countOf(total, cu("libro revisado"), cu("libros revisados"));
    r.summary = ledgers == 0 ? cu("Saldos recalculados: %1, sin correcciones.").arg(reviewed)
                             : cu("Saldos recalculados: %1; corregidos: %2 (%3).")
                                   .arg(reviewed, countOf(ledgers, cu("libro"), cu("libros")), countOf(rowsFixed, cu("fila"), cu("filas")));
    return r;
}

UtilityResult CollectionUtilities::checkCollections(const Progress &progress)
{
    // false asks only for the opening right: the check writes nothing.
    requireProcess(s_, Process, false);
    if (!s_.msg().confirm(AskCheck))
        throw Abort();
    return collectionsAgainstMachines(s_.db(), progress);
}

UtilityResult collectionsAgainstMachines(Database &db, const Progress &progress)
{
    UtilityResult r;
    r.title = cu("COMPROBACIÓN DE RECAUDACIONES CON MÁQUINAS");
    r.columns = {cu("Máquina"), cu("Cliente"), cu("Fecha"), cu("Comprobación"), cu("Esperado"), cu("Encontrado")};

    // Counters kept as QVariant, so a null reading reaches differs() as null.
    struct Machine {
        QString codigo, local;
        QVariant entrada, salida, aj2, aj3;
    };
    std::vector<Machine> machines;
    {
        SqlQuery q(db, QStringLiteral("SELECT Codigo, Local, Entrada1, Salida1, EntradaAJ2, EntradaAJ3 FROM MAQUINAS "
                                      "WHERE Activo = 'SI' ORDER BY Codigo"));
        q.exec(cu("leyendo las máquinas"));
        while (q.next())
            machines.push_back({q.value(0).toString(), q.value(1).toString(), q.value(2), q.value(3), q.value(4), q.value(5)});
    }
    // One step per active machine plus one for the scan of every collection.
    const int total = int(machines.size()) + 1;
    int done = 0, counterFindings = 0, sequenceFindings = 0;
    // Prepared once and rebound per machine; date and time descending with a limit of one gives
    // the latest collection.
    SqlQuery last(db, QStringLiteral("SELECT Fecha, CodLocal, Entrada, Salida, EntradaAJ2, EntradaAJ3 FROM Recauda WHERE Maquina = :m "
                                     "ORDER BY Fecha DESC, Hora DESC") + db.dialect().limit(1));
    for (const Machine &m : machines) {
        step(progress, done++, total);
        last.bind(QStringLiteral(":m"), m.codigo).exec(cu("leyendo la última recaudación"));
        // A machine moved since its last collection started again from its installation's counters.
        if (!last.next() || last.value(1).toString() != m.local)
            continue;
        const QString fecha = formatDate(last.value(0).toDate());
        const struct {
            const char *what;
            QVariant machine, collection;
        } counters[] = {{"Contador de entrada", m.entrada, last.value(2)},
                        {"Contador de salida", m.salida, last.value(3)},
                        {"Entrada 2", m.aj2, last.value(4)},
                        {"Entrada 3", m.aj3, last.value(5)}};
        for (const auto &c : counters) {
            // The second and third entries of A and J machines are kept only when above 0.
            if (!differs(c.machine, c.collection) || (c.collection.toDouble() <= 0 && QByteArray(c.what).startsWith("Entrada ")))
                continue;
            ++counterFindings;
            // Esperado is the collection's reading, Encontrado the machine's counter.
            r.rows << QStringList{m.codigo, m.local, fecha, cu(c.what) + cu(" de la máquina distinto de su última recaudación"),
                                  readingText(c.collection), readingText(c.machine)};
        }
    }

    step(progress, done, total);
    // This order puts each machine and client pair's collections together, in time order, so each
    // row is compared with the one just before it.
    SqlQuery all(db, QStringLiteral("SELECT Maquina, CodLocal, Fecha, Entrada, Salida FROM Recauda ORDER BY Maquina, CodLocal, Fecha, Hora"));
    all.exec(cu("leyendo las recaudaciones"));
    QString prevMachine, prevClient;
    QDate prevDate;
    QVariant prevIn, prevOut;
    while (all.next()) {
        const QString maquina = all.value(0).toString(), local = all.value(1).toString();
        const QVariant in = all.value(3), out = all.value(4);
        // Compares only within the same machine and client; the first row of each run just sets
        // the previous values.
        if (maquina == prevMachine && local == prevClient) {
            const QString fecha = formatDate(all.value(2).toDate());
            const QString why = cu("Lecturas por debajo de la recaudación del %1").arg(formatDate(prevDate));
            // Null readings are never compared; a previous entry of 1200 followed by 1150 is one
            // finding.
            if (!in.isNull() && !prevIn.isNull() && in.toDouble() < prevIn.toDouble()) {
                ++sequenceFindings;
                r.rows << QStringList{maquina, local, fecha, why + cu(" (entrada)"), cu("≥ ") + readingText(prevIn), readingText(in)};
            }
            if (!out.isNull() && !prevOut.isNull() && out.toDouble() < prevOut.toDouble()) {
                ++sequenceFindings;
                r.rows << QStringList{maquina, local, fecha, why + cu(" (salida)"), cu("≥ ") + readingText(prevOut), readingText(out)};
            }
        }
        // The previous values move on with every row, nulls included, so a null reading stops the
        // comparison for the row after it.
        prevMachine = maquina;
        prevClient = local;
        prevDate = all.value(2).toDate();
        prevIn = in;
        prevOut = out;
    }
    step(progress, total, total);
    const QString checkedMachines = countOf(qint64(machines.size()), cu("máquina"), cu("máquinas"));
    // The summary adds both kinds of finding; any finding switches to the text that gives each
    // count.
    r.summary = counterFindings + sequenceFindings == 0
                    ? cu("Comprobación de %1 y sus recaudaciones: no hay diferencias.").arg(checkedMachines)
                    : cu("Comprobación de %1: %2 de su última recaudación y %3 de la recaudación anterior. "
                         "No se ha modificado nada.")
                          .arg(checkedMachines,
                               countOf(counterFindings, cu("contador distinto"), cu("contadores distintos")),
                               countOf(sequenceFindings, cu("lectura por debajo"), cu("lecturas por debajo")));
    return r;
}

} // namespace ravelmon::collections
