// Collection arithmetic benchmark: the five steps of a new collection, as the new-collection
// window runs them, over a database of 1,000 machines and five years of weekly collections.
// Prints collections per second and the share of the time spent in the steps' queries.
//
//   collection_bench [collections=100000] [database file; default: a temporary file]

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <random>

#include "app/all_tables.h"
#include "collections/collection_arithmetic.h"
#include "platform/database.h"
#include "platform/message_box.h"
#include "platform/schema.h"

#include "collection_database.h"

using namespace ravelmon;
using namespace ravelmon::collections;
using namespace ravelmon::bench;

namespace {

// Counts and times every query the steps run.
class TimedQueries : public CollectionQueries {
public:
    explicit TimedQueries(CollectionQueries &inner) : inner_(inner) {}
    qint64 nsecs = 0;
    qint64 calls = 0;

    template <typename F>
    auto timed(F &&f)
    {
        QElapsedTimer t;
        t.start();
        auto r = f();
        nsecs += t.nsecsElapsed();
        ++calls;
        return r;
    }

    std::vector<PriorCollection> latestCollections(const QString &m, int n) override
    {
        return timed([&] { return inner_.latestCollections(m, n); });
    }
    Num breakdownTests(const QString &m, const QDate &a, const QDate &b) override
    {
        return timed([&] { return inner_.breakdownTests(m, a, b); });
    }
    Num voucherRecoveries(const QString &m, const QDate &a, const QDate &b) override
    {
        return timed([&] { return inner_.voucherRecoveries(m, a, b); });
    }
    std::optional<QTime> collectionHour(const QString &m, const std::optional<QDate> &d) override
    {
        return timed([&] { return inner_.collectionHour(m, d); });
    }
    Num loadsSince(const QString &m, const std::optional<QDate> &c, const QTime &h, const QDate &t, const QTime &th) override
    {
        return timed([&] { return inner_.loadsSince(m, c, h, t, th); });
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

private:
    CollectionQueries &inner_;
};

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

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int collections = argc > 1 ? std::atoi(argv[1]) : 100000;
    QTemporaryDir dir;
    const QString file = argc > 2 ? QString::fromLocal8Bit(argv[2]) : dir.filePath(QStringLiteral("bench.db"));

    Schema schema;
    declareAllTables(schema);
    DbConfig cfg;
    cfg.database = file;
    Database db(QStringLiteral("Ravelmon"), cfg, &schema);
    db.open();
    db.ensureSchema();

    std::mt19937 rng(20261213);
    std::vector<MachineData> machines;
    for (int i = 0; i < Machines; ++i)
        machines.push_back(makeMachine(i, rng));

    QElapsedTimer setup;
    setup.start();
    if (scalar(db, QStringLiteral("SELECT COUNT(*) FROM Recauda")).toInt() == 0)
        buildDatabase(db, machines, rng);
    const qint64 rows = scalar(db, QStringLiteral("SELECT COUNT(*) FROM Recauda")).toLongLong();
    std::printf("database: %d machines, %lld collections, built in %.1f s\n", Machines, rows, setup.elapsed() / 1000.0);

    SqlCollectionQueries sql(db);
    TimedQueries queries(sql);
    CountingMessageBox msg;
    CollectionArithmetic calc(queries, msg);
    const ClientData faultsBilled{QString(), QStringLiteral("S")};
    const ClientData faultsNotBilled{QString(), QStringLiteral("N")};

    std::uniform_int_distribution<int> pickMachine(0, Machines - 1);
    std::uniform_int_distribution<int> steps(100, 3000);
    double checksum = 0;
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
        calc.verDifer(c, m, client);
        calc.verReparto(c, m, client);
        checksum += c.diferencia.value_or(0) + c.eurEmpresa.value_or(0);
    }
    const double secs = total.nsecsElapsed() / 1e9;
    std::printf("%d collections in %.2f s: %.0f collections/s\n", collections, secs, collections / secs);
    std::printf("queries: %lld (%.1f per collection), %.1f%% of the time\n", queries.calls,
                double(queries.calls) / collections, 100.0 * queries.nsecs / 1e9 / secs);
    std::printf("warnings counted: %d; checksum %.2f\n", msg.shown, checksum);
    return 0;
}
