// Collection arithmetic benchmark: the five steps of a new collection, as the new-collection
// window runs them, over a database of 1,000 machines and five years of weekly collections,
// beside its floor (the statements the steps ran, prepared once on the sqlite3 library). The
// database is built when the file is empty and closed before anything is timed, so a file
// built by an earlier run and one built now start alike; each round both take a connection of
// their own and run in turn, the order swapped each round. Prints collections per second as
// the median and range of the rounds, the ratio per round, and the share of the time spent in
// the steps' queries.
//
//   collection_bench [collections=100000] [database file; default: a temporary file] [rounds=5]

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <random>
#include <sqlite3.h>

#include "app/all_tables.h"
#include "collections/collection_arithmetic.h"
#include "platform/database.h"
#include "platform/dates.h"
#include "platform/message_box.h"
#include "platform/schema.h"

#include "collection_database.h"

using namespace ravelmon;
using namespace ravelmon::collections;
using namespace ravelmon::bench;

namespace {

// A statement the steps ran, with its values, for the bare run.
struct RanStatement {
    enum Kind { Latest, Tests, Recoveries, Hour, Loads } kind;
    QString machine;
    QDate a, b;
    QTime h1, h2;
};

// Counts and times every query the steps run, and keeps the statements run.
class TimedQueries : public CollectionQueries {
public:
    explicit TimedQueries(SqlCollectionQueries &inner) : inner_(inner) {}
    qint64 nsecs = 0;
    qint64 calls = 0;
    std::vector<RanStatement> ran;

    template <typename F>
    auto timed(F &&f, RanStatement r = {RanStatement::Latest, {}, {}, {}, {}, {}}, bool keep = false)
    {
        const qint64 before = inner_.statementsRun();
        QElapsedTimer t;
        t.start();
        auto out = f();
        nsecs += t.nsecsElapsed();
        ++calls;
        if (keep && inner_.statementsRun() > before)
            ran.push_back(std::move(r));
        return out;
    }

    std::vector<PriorCollection> latestCollections(const QString &m, int n) override
    {
        return timed([&] { return inner_.latestCollections(m, n); }, {RanStatement::Latest, m, {}, {}, {}, {}}, true);
    }
    Num breakdownTests(const QString &m, const QDate &a, const QDate &b) override
    {
        return timed([&] { return inner_.breakdownTests(m, a, b); }, {RanStatement::Tests, m, a, b, {}, {}}, true);
    }
    Num voucherRecoveries(const QString &m, const QDate &a, const QDate &b) override
    {
        return timed([&] { return inner_.voucherRecoveries(m, a, b); }, {RanStatement::Recoveries, m, a, b, {}, {}}, true);
    }
    std::optional<QTime> collectionHour(const QString &m, const std::optional<QDate> &d) override
    {
        return timed([&] { return inner_.collectionHour(m, d); }, {RanStatement::Hour, m, d.value_or(QDate()), {}, {}, {}}, true);
    }
    Num loadsSince(const QString &m, const std::optional<QDate> &c, const QTime &h, const QDate &t, const QTime &th) override
    {
        return timed([&] { return inner_.loadsSince(m, c, h, t, th); }, {RanStatement::Loads, m, c.value_or(QDate()), t, h, th},
                     true);
    }
    std::vector<PercentageStep> percentageTable() override
    {
        return timed([&] { return inner_.percentageTable(); });
    }
    std::optional<InstallationReading> latestInstallation(const QString &m, const QString &c) override
    {
        return timed([&] { return inner_.latestInstallation(m, c); });
    }
    std::optional<CountedHopper> lastCountedHopper(const QString &m, const QDate &d) override
    {
        return timed([&] { return inner_.lastCountedHopper(m, d); });
    }
    std::optional<QDate> lastCheckDate(const QString &m, const QString &c, const QDate &b, const std::optional<QDate> &s) override
    {
        return timed([&] { return inner_.lastCheckDate(m, c, b, s); });
    }
    double installationCheck(const QString &m, const QString &c, const std::optional<QDate> &d) override
    {
        return timed([&] { return inner_.installationCheck(m, c, d); });
    }
    void holdReads() override { inner_.holdReads(); }
    void letGoReads() override
    {
        QElapsedTimer t;
        t.start();
        inner_.letGoReads();
        nsecs += t.nsecsElapsed();
    }

private:
    SqlCollectionQueries &inner_;
};

// The floor: the statements the steps ran, with the same values, prepared once on the sqlite3
// library itself and stepped to their last row. Returns the seconds taken.
double runBare(const QString &file, const std::vector<RanStatement> &ran)
{
    sqlite3 *h = nullptr;
    if (sqlite3_open_v2(file.toUtf8().constData(), &h, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        return -1;
    const char *texts[] = {
        "SELECT Fecha, CodLocal, EurBruto FROM Recauda WHERE Maquina = ?1 ORDER BY Fecha DESC, CodLocal DESC LIMIT 3",
        "SELECT SUM(Diferencia) AS T1 FROM Averias WHERE Maquina = ?1 AND Fecha >= ?2 AND Fecha <= ?3",
        "SELECT SUM(Debe) AS TotDebe, SUM(Haber) AS TotHaber FROM CargasMaq WHERE Maquina = ?1 AND Fecha >= ?2 AND Fecha <= ?3",
        "SELECT Hora FROM Recauda WHERE Fecha = ?2 AND Maquina = ?1 ORDER BY CodLocal",
        "SELECT SUM(Debe) AS TotDebe FROM CargasMaq WHERE Maquina = ?1 AND ((Fecha >= ?2 AND Hora >= ?4) OR (Fecha > ?2)) "
        "AND ((Fecha <= ?3 AND Hora < ?5) OR (Fecha < ?3))",
    };
    sqlite3_stmt *st[5] = {};
    for (int i = 0; i < 5; ++i)
        sqlite3_prepare_v2(h, texts[i], -1, &st[i], nullptr);
    sqlite3_stmt *table = nullptr;
    sqlite3_prepare_v2(h, "SELECT Hasta, Reparto FROM Reparto ORDER BY Hasta", -1, &table, nullptr);
    const auto text = [](sqlite3_stmt *q, int i, const QString &v) {
        const QByteArray b = v.toUtf8();
        sqlite3_bind_text(q, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
    };
    double sink = 0;
    QElapsedTimer t;
    t.start();
    while (sqlite3_step(table) == SQLITE_ROW)
        sink += sqlite3_column_double(table, 0);
    sqlite3_reset(table);
    for (const RanStatement &r : ran) {
        sqlite3_stmt *q = st[r.kind];
        text(q, 1, r.machine);
        if (r.kind != RanStatement::Latest)
            text(q, 2, isoDate(r.a));
        if (r.kind == RanStatement::Tests || r.kind == RanStatement::Recoveries || r.kind == RanStatement::Loads)
            text(q, 3, isoDate(r.b));
        if (r.kind == RanStatement::Loads) {
            text(q, 4, isoTime(r.h1));
            text(q, 5, isoTime(r.h2));
        }
        while (sqlite3_step(q) == SQLITE_ROW)
            sink += sqlite3_column_double(q, sqlite3_column_count(q) - 1);
        sqlite3_reset(q);
    }
    const double secs = t.nsecsElapsed() / 1e9;
    for (sqlite3_stmt *q : st)
        sqlite3_finalize(q);
    sqlite3_finalize(table);
    sqlite3_close(h);
    return sink == -1 ? 0 : secs;
}

// Warnings are counted, not shown.
class CountingMessageBox : public MessageBox {
public:
    int shown = 0;
    MsgResult show(const QString &, MsgKind, MsgButtons) override
    {
        ++shown;
        return MsgResult::Ok;
    }
    std::optional<QString> askText(const QString &, const QString &, bool, const QString &) override { return {}; }
};

struct Spread {
    double median, low, high;
};

Spread spread(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v.front(), v.back()};
}

struct OurRun {
    double seconds = 0;
    qint64 calls = 0, statements = 0;
    double queryShare = 0;
    int warnings = 0;
    double checksum = 0;
    std::vector<RanStatement> ran;
};

// The steps for `collections` new collections on a connection of their own; the same machines
// and readings every run.
OurRun runOurs(const QString &file, const Schema &schema, const std::vector<MachineData> &machines, int collections)
{
    const auto opened = openBenchDatabase(file, schema);
    Database &db = *opened;
    SqlCollectionQueries sql(db);
    TimedQueries queries(sql);
    CountingMessageBox msg;
    CollectionArithmetic calc(queries, msg);
    const ClientData faultsBilled{QString(), QStringLiteral("S")};
    const ClientData faultsNotBilled{QString(), QStringLiteral("N")};

    std::mt19937 rng(20261214);
    std::uniform_int_distribution<int> pickMachine(0, Machines - 1);
    std::uniform_int_distribution<int> steps(100, 3000);
    OurRun run;
    QElapsedTimer total;
    total.start();
    for (int n = 0; n < collections; ++n) {
        const int i = pickMachine(rng);
        const MachineData &m = machines[size_t(i)];
        CollectionData c;
        c.fecha = FirstDay.addDays(7 * Weeks + i % 5 + n % 3);   // the week after the last one
        c.hora = QTime(10, 30);
        c.codLocal = clientCode(i);
        c.maquina = m.codigo;
        c.margen = m.margen;
        c.entrada = *m.entrada1 + steps(rng);
        c.salida = *m.salida1 + steps(rng) / 2;
        c.entradaAJ2 = *m.entradaAJ2 + 10;
        c.entradaAJ3 = *m.entradaAJ3 + 5;
        for (auto *f : {&c.diferencia, &c.premios, &c.eurBruto, &c.eurTasas, &c.eurLocal, &c.eurEmpresa, &c.picos,
                        &c.fijo, &c.bote, &c.varios, &c.tPendiente, &c.tasaPdte})
            *f = 0.0;
        const ClientData client{c.codLocal, n % 2 ? faultsBilled.factuFallos : faultsNotBilled.factuFallos};
        calc.verDias(c, m, client, true);
        if (m.isMultiCounter())
            calc.verBrutoJ(c, m);
        else
            calc.verBruto(c, m);
        if (n % 5 == 0)
            c.fijo = 150.0;   // a cash count with a hopper count now and then
        {
            const ReadTogether reads(queries);   // as the window's amounts left read them
            calc.verDifer(c, m, client);
            calc.verReparto(c, m, client);
        }
        run.checksum += c.diferencia.value_or(0) + c.eurEmpresa.value_or(0);
    }
    run.seconds = total.nsecsElapsed() / 1e9;
    run.calls = queries.calls;
    run.statements = sql.statementsRun();
    run.queryShare = queries.nsecs / 1e9 / run.seconds;
    run.warnings = msg.shown;
    run.ran = std::move(queries.ran);
    return run;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int collections = argc > 1 ? std::atoi(argv[1]) : 100000;
    QTemporaryDir dir;
    const QString file = argc > 2 ? QString::fromLocal8Bit(argv[2]) : dir.filePath(QStringLiteral("bench.db"));
    const int rounds = std::max(1, argc > 3 ? std::atoi(argv[3]) : 5);

    Schema schema;
    declareAllTables(schema);
    std::mt19937 rng(20261213);
    std::vector<MachineData> machines;
    for (int i = 0; i < Machines; ++i)
        machines.push_back(makeMachine(i, rng));
    {
        const auto opened = openBenchDatabase(file, schema);
        Database &db = *opened;
        QElapsedTimer setup;
        setup.start();
        const bool built = scalar(db, QStringLiteral("SELECT COUNT(*) FROM Recauda")).toInt() == 0;
        if (built)
            buildDatabase(db, machines, rng);
        const qint64 rows = scalar(db, QStringLiteral("SELECT COUNT(*) FROM Recauda")).toLongLong();
        std::printf("database: %d machines, %lld collections, %s in %.1f s\n", Machines, rows, built ? "built" : "found",
                    setup.elapsed() / 1000.0);
        // Whatever the building left in the write-ahead log goes into the file, as after a
        // clean end of the program.
        execute(db, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    }
    if (collections <= 0)
        return 0;

    // The statements the steps run; the same in every round (the same readings, the same
    // database), so the floor has them before its first turn.
    std::vector<RanStatement> ran = runOurs(file, schema, machines, collections).ran;
    runBare(file, ran);
    std::vector<double> ours, bare, ratio;
    OurRun last;
    for (int i = 0; i < rounds; ++i) {
        double b = 0;
        if (i % 2 == 1)
            b = runBare(file, ran);
        last = runOurs(file, schema, machines, collections);
        if (i % 2 == 0)
            b = runBare(file, ran);
        ours.push_back(collections / last.seconds);
        bare.push_back(collections / b);
        ratio.push_back(last.seconds / b);
        std::printf("round %d: %.0f collections/s, floor %.0f/s, %.2fx\n", i + 1, collections / last.seconds, collections / b,
                    last.seconds / b);
        std::fflush(stdout);
    }
    const Spread o = spread(ours), f = spread(bare), r = spread(ratio);
    std::printf("%d collections a round, %d rounds in turn\n", collections, rounds);
    std::printf("ours:  median %.0f collections/s (%.0f-%.0f)\n", o.median, o.low, o.high);
    std::printf("floor: median %.0f collections/s (%.0f-%.0f), %zu statements on the sqlite3 library\n", f.median, f.low, f.high,
                ran.size());
    std::printf("ours / floor time, per round: median %.2fx (%.2f-%.2f)\n", r.median, r.low, r.high);
    std::printf("queries asked: %lld (%.2f per collection), statements run: %lld (%.2f per collection), %.1f%% of the time\n",
                last.calls, double(last.calls) / collections, last.statements, double(last.statements) / collections,
                100.0 * last.queryShare);
    std::printf("warnings counted: %d; checksum %.2f\n", last.warnings, last.checksum);
    return 0;
}
