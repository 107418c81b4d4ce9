// Route preparation benchmark: the collections database collection_bench builds (1,000
// machines, five years of weekly collections: 260,000), 500 of its machines given a board, each
// board's latest reading on the MariaDB server scripts/test_services.sh starts. The route runs
// with the cash alarm checked, so every machine with a board is computed, in zone order.
// Prints the time of the whole run (the local sources, the boards, the work table filled in
// one transaction, the listing read back), the statements per run and the peak memory.
//
//   source <(scripts/test_services.sh start DIR)
//   QT_QPA_PLATFORM=offscreen route_preparation_bench [rounds=3]
//   scripts/test_services.sh stop DIR

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <cstdio>

#include "app/all_tables.h"
#include "platform/database.h"
#include "platform/message_box.h"
#include "platform/schema.h"
#include "platform/session.h"
#include "telemetry/remote_telemetry.h"
#include "telemetry/route_preparation.h"
#include "telemetry/telemetry_connection.h"

#include "bench_tools.h"
#include "collection_database.h"
#include "peak_memory.h"

using namespace ravelmon;
using namespace ravelmon::bench;

namespace {

constexpr int Boards = 500;
const QString kBenchDb = QStringLiteral("rv_bench_route");

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (qEnvironmentVariable("RAVELMON_TEST_MYSQL_HOST").isEmpty()) {
        std::fprintf(stderr, "uso (con el servidor de scripts/test_services.sh): route_preparation_bench [vueltas]\n");
        return 1;
    }
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    try {
        {
            Database admin(QStringLiteral("admin"), testServer(QString()));
            admin.open();
            execute(admin, QStringLiteral("DROP DATABASE IF EXISTS %1").arg(kBenchDb));
            execute(admin, QStringLiteral("CREATE DATABASE %1 CHARACTER SET utf8mb4").arg(kBenchDb));
            Database remote(QStringLiteral("remote"), testServer(kBenchDb));
            remote.open();
            telemetry::createTelemetryTables(remote);
            execute(remote, QStringLiteral("INSERT INTO GPRS_ULTLECTURA (IMEI, CODMAQ, CONTENTRADA, CONTSALIDA, ENT1, PAGADAS1, ENT2, PAGADAS2, ENT5) "
                                           "SELECT 350000 + seq, LPAD(seq, 4, '0'), 300000 + seq, 200000, 900 + seq, 300, 500, 200, seq % 7 "
                                           "FROM seq_0_to_%1")
                                .arg(Boards - 1));
        }
        QTemporaryDir dir;
        Schema schema;
        declareAllTables(schema);
        ScriptedMessageBox msg;
        FixedClock clock(QDateTime(FirstDay.addDays(7 * Weeks), QTime(10, 0)));
        Session s(AppPaths(dir.path()), schema, msg, clock);
        DbConfig cfg;
        cfg.database = dir.filePath(QStringLiteral("bench.db"));
        s.useMainDatabase(cfg);
        s.openMain();
        Database &db = s.db();
        db.ensureSchema();
        QElapsedTimer t;
        t.start();
        std::mt19937 rng(20261213);
        std::vector<collections::MachineData> machines;
        for (int i = 0; i < Machines; ++i)
            machines.push_back(makeMachine(i, rng));
        buildDatabase(db, machines, rng);
        {
            Transaction tx(db);
            SqlQuery cli(db, QStringLiteral("INSERT INTO Clientes (Codigo, Local, Zona) VALUES (:c, :l, :z)"));
            SqlQuery maq(db, QStringLiteral("INSERT INTO MAQUINAS (Codigo, Tipo, Local, Modelo, IMEI, Paso, LibN3, Entrada1, Salida1, "
                                            "FechaRevisado, HopperAut, M1, M1SAL, TotalAviso) "
                                            "VALUES (:m, 'B', :c, 'MOD', :i, 0.2, 0.2, 300000, 199000, :f, 200, 800, 250, 100)"));
            for (int i = 0; i < Machines; ++i) {
                if (i % 3 == 0)
                    cli.bind(QStringLiteral(":c"), clientCode(i))
                        .bind(QStringLiteral(":l"), QStringLiteral("LOCAL %1").arg(i / 3 + 1))
                        .bind(QStringLiteral(":z"), QStringLiteral("ZONA %1").arg(i % 10))
                        .exec();
                maq.bind(QStringLiteral(":m"), machineCode(i))
                    .bind(QStringLiteral(":c"), clientCode(i))
                    .bind(QStringLiteral(":i"), i < Boards ? QVariant(350000 + i) : QVariant(QString()))
                    .bind(QStringLiteral(":f"), *machines[size_t(i)].fechaRevisado)
                    .exec();
            }
            execute(db, QStringLiteral("INSERT INTO ContadoresGPRS (Fecha, CodMaq, Hopper1, Hopper2) "
                                       "SELECT FechaRevisado, Codigo, 100, 150 FROM MAQUINAS WHERE COALESCE(IMEI, '') <> ''"));
            const DbConfig r = testServer(kBenchDb);
            execute(db, QStringLiteral("UPDATE Perundal SET BDTelemetria = :b, DirBDTelemetria = :h, DirIntBDTelemetria = :h, "
                                       "UserBDTelemetria = :u, PassBDTelemetria = :p, PuertoBDTelemetria = :o"),
                    {{QStringLiteral(":b"), r.database}, {QStringLiteral(":h"), r.host}, {QStringLiteral(":u"), r.user},
                     {QStringLiteral(":p"), r.password}, {QStringLiteral(":o"), r.port}});
            tx.commit();
        }
        std::printf("database: %lld collections, %d boards, ready in %.1f s\n", scalar(db, QStringLiteral("SELECT COUNT(*) FROM Recauda")).toLongLong(),
                    Boards, t.elapsed() / 1000.0);

        const long before = peakKb();
        std::printf("\n%-6s %8s %10s\n", "round", "rows", "route s");
        for (int round = 1; round <= rounds; ++round) {
            telemetry::PreparacionRuta hub(s);
            hub.choice().alarmaEfectivo = true;
            hub.choice().orden = telemetry::OrdenZona;
            t.restart();
            const auto rows = hub.PreparaListado(std::nullopt);
            std::printf("%-6d %8zu %10.3f\n", round, rows.size(), t.nsecsElapsed() / 1e9);
        }
        std::printf("\nstatements per run: 5 local for the machines and their sources, 1 remote for every board,\n"
                    "the inserts and one update per establishment in one transaction, 1 for the listing;\n"
                    "peak %.1f MiB (%.1f MiB before the runs)\n",
                    peakKb() / 1024.0, before / 1024.0);
    } catch (const UserError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
