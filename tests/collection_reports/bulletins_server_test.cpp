#include <QCoreApplication>
#include <gtest/gtest.h>
#include <optional>

#include "app/all_tables.h"
#include "collection_reports/bulletins.h"
#include "platform/database.h"
#include "platform/errors.h"
#include "platform/report/report.h"
#include "platform/session.h"
#include "support/shared_database.h"
#include "support/test_env.h"
#include "telemetry/silent_relay.h"

using namespace ravelmon;
using namespace ravelmon::collection_reports;

// The bulletins printed from a main database on a server that goes away in the middle of the
// print: its rows are walked with lookups per row (balances, last collection, days of tax), and
// the server is restarted or killed between two rows. The connection's limits are one second.
inline namespace bulletins_server_test {

enum class Outage { Restarted, Killed };

struct BulletinOutageCase {
    const char *name;
    Outage outage;
    const char *told;
};

const BulletinOutageCase bulletinOutageCases[] = {
    {"Restarted", Outage::Restarted, "mientras se leían los datos.\n\nRepita la operación."},
    {"Killed", Outage::Killed, "No se puede conectar con el servidor de base de datos"},
};

// Walks the bulletins' rows as the print does, and plays the outage before the second row.
class OutageAtSecondRow : public report::RowSource {
public:
    OutageAtSecondRow(report::RowSource &rows, test::SilentRelay &relay, Outage outage) : rows_(rows), relay_(relay), outage_(outage) {}
    bool first() override { return rows_.first(); }
    bool next() override
    {
        if (!played_) {
            played_ = true;
            relay_.cut();
            if (outage_ == Outage::Restarted)
                relay_.resume();
        }
        return rows_.next();
    }
    QVariant value(const QString &field) const override { return rows_.value(field); }
    QVariantMap snapshot() const override { return rows_.snapshot(); }

private:
    report::RowSource &rows_;
    test::SilentRelay &relay_;
    Outage outage_;
    bool played_ = false;
};

struct BulletinsOnServer : ::testing::TestWithParam<BulletinOutageCase> {
    void SetUp() override
    {
        if (!test::SharedDatabase::serverAvailable())
            GTEST_SKIP() << "no test MariaDB server (scripts/ravelmon.sh test starts one)";
        declareAllTables(schema);
        server.emplace(test::SharedDatabase::Kind::Server, schema);
        relay.emplace(qEnvironmentVariableIntValue("RAVELMON_TEST_MYSQL_PORT"));
        DbConfig c = relay->through(server->config(), 1);
        env.session().useMainDatabase(c);
        env.session().openMain();
        Database &db = env.db();
        execute(db, QStringLiteral("INSERT INTO Empresa (Control, Empresa, EmpresaPredeterminada) VALUES ('E1', 'RECREATIVOS DEL NORTE', 1)"));
        execute(db, QStringLiteral("INSERT INTO Clientes (Codigo, Local, Recaudador, Zona, Empresa) VALUES "
                                   "('00001', 'BAR ALFA', 'PEPE', 'NORTE', 'E1'), ('00002', 'BAR BETA', 'PEPE', 'NORTE', 'E1')"));
        execute(db, QStringLiteral("INSERT INTO MAQUINAS (Codigo, Local, Empresa, Modelo, Permiso, Tipo, FechaInsta, TipoTasa, ImporteTasa) VALUES "
                                   "('0001', '00001', 'E1', 'GIGA', 'LE-1', 'B', '2026-01-10', 'Diaria', 1), "
                                   "('0002', '00001', 'E1', 'GIGA', 'LE-2', 'B', '2026-01-10', 'Diaria', 1), "
                                   "('0003', '00002', 'E1', 'GIGA', 'LE-3', 'B', '2026-01-10', 'Diaria', 1)"));
        execute(db, QStringLiteral("INSERT INTO Recauda (Fecha, Hora, CodLocal, Maquina, EurBruto) VALUES ('2026-03-01', '10:00:00', '00001', '0001', 100)"));
    }

    test::TestEnv env;
    Schema schema;
    std::optional<test::SharedDatabase> server;
    std::optional<test::SilentRelay> relay;
};

} // namespace bulletins_server_test

INSTANTIATE_TEST_SUITE_P(Outages, BulletinsOnServer, ::testing::ValuesIn(bulletinOutageCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The print stops with the loss, told once, instead of crashing on the closed connection's rows
// or printing the rest from nothing; once the server answers, the next print is whole.
TEST_P(BulletinsOnServer, APrintThatLosesTheServerStopsWithTheLoss)
{
    const BulletinOutageCase &c = GetParam();
    const auto print = [&](bool withOutage) {
        QVariantMap binds;
        SqlQuery q(env.db(), bulletinsSql({}, binds));
        q.bindAll(binds);
        report::QuerySource rows(q);
        OutageAtSecondRow played(rows, *relay, c.outage);
        report::Layout lay;
        buildBulletinLayout(lay, BulletinLayout::A4Tipo1, env.session(), withOutage ? static_cast<report::RowSource &>(played) : rows,
                            QString(), 1);
        return report::render(lay, report::RenderOptions{})->pageCount();
    };
    std::optional<QString> told;
    try {
        print(true);
    } catch (const ServerUnreachable &e) {
        told = e.message();
    }
    ASSERT_TRUE(told.has_value()) << "the print went on after the loss";
    EXPECT_TRUE(told->contains(QString::fromUtf8(c.told))) << told->toStdString();
    // The days of tax are never made up from a server still lost.
    if (c.outage == Outage::Killed) {
        EXPECT_THROW(bulletinDays(env.db(), QStringLiteral("0001"), QStringLiteral("00001"), QDate(2026, 1, 10), QDate(2026, 3, 11)),
                     ServerUnreachable);
    }

    relay->resume();
    QCoreApplication::processEvents();   // the next action
    EXPECT_EQ(print(false), 2);          // one page per client
}
