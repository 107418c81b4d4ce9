/*
 * Tests fetching a machine's latest board counters from the telemetry server into its local
 * record. Each test writes a GPRS_ULTLECTURA row on the server with reading() and opens machine
 * 0001 through a MachinesHub with counters(). It then calls fetch and checks the outcome returned,
 * the message texts shown, the stored counter fields read by stored(), and that the machine
 * dataset has left editing.
 */
#include <gtest/gtest.h>

#include "machines/machine_coin_counters.h"
#include "machines/machines_hub.h"
#include "platform/dataset.h"
#include "telemetry/telemetry_server_fixture.h"

using namespace ravelmon;
using namespace ravelmon::machines;

inline namespace machine_coin_counters_test {

// "Obtener últimos contadores Gprs" against the test MariaDB server: machine 0001 holds the
// board the server knows as 123, stored locally with leading zeros; it is saved through the
// machine window's hub, so the server update runs as on any save.
class TelemetryMachineCoinCounters : public test::TelemetryServerTest {
public:
    // The cases' set-ups reach these through the fixture.
    using TelemetryServerTest::pointControlRecordAtServer;
    using TelemetryServerTest::serverExec;
    using TelemetryServerTest::setControl;

    void SetUp() override
    {
        // A skipped or fatally failed base set-up leaves nothing to seed, so no rows are written.
        TelemetryServerTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        env_.addUser(QStringLiteral("ANA"), 1);
        env_.login(QStringLiteral("ANA"));
        local(QStringLiteral("INSERT INTO Modelos (Codigo, Modelo) VALUES ('CIR', 'CIRSA MEGA')"));
        local(QStringLiteral("INSERT INTO Clientes (Codigo, Local) VALUES ('00010', 'BAR SOL')"));
        // Entrada1 at 1000 and Salida1 at 800, with no coin or note counts, are what Untouched
        // expects.
        local(QStringLiteral("INSERT INTO MAQUINAS (Codigo, Tipo, Local, Modelo, Empresa, ID, Paso, LibN3, Entrada1, Salida1, IMEI) "
                             "VALUES ('0001', 'B', '00010', 'CIR', 'E', 82, 0.2, 0.2, 1000, 800, '000123')"));
        local(QStringLiteral("INSERT INTO Recauda (Fecha, Hora, CodLocal, Maquina, Entrada, Salida, EurBruto, Premios) "
                             "VALUES ('2026-12-01', '18:30:00', '00010', '0001', 1500, 900, 123.45, 72)"));
        // The server's copy of the machine lets the test check the save's server update
        // afterwards.
        serverExec(QStringLiteral("INSERT INTO MAQUINAS (CODIGO, MODELO, PASOENT1, PASOSAL1, ENTRADA1, SALIDA1, LOCAL, IMEI) "
                                  "VALUES ('0001', 'CIRSA MEGA', 0.2, 0.2, 1000, 800, '00010', '123')"));
    }
    void TearDown() override
    {
        // The hub is released before the base tear-down, while what it was built on still exists.
        hub_.reset();
        TelemetryServerTest::TearDown();
    }

    void local(const QString &sql) { execute(env_.db(), sql); }

    // The board's latest reading: coins and notes in 100 + i, paid out 10 + i.
    void reading(qlonglong entrada, qlonglong salida)
    {
        // Column i is bound to :c followed by i. Each loop pass appends two columns, so their
        // binds take the positions size - 2 and size - 1.
        QStringList cols{"IMEI", "CODMAQ", "PROTOCOLO", "CONTENTRADA", "CONTSALIDA"};
        QVariantMap b{{":c0", "123"}, {":c1", "0001"}, {":c2", "82"}, {":c3", entrada}, {":c4", salida}};
        // For the i-th entry of kDenominations the entry count is 100 + i and the paid-out count
        // is 10 + i, so every stored figure traces back to its position.
        for (int i = 0; i < 9; ++i) {
            cols << QStringLiteral("ENT") + QLatin1String(telemetry::kDenominations[size_t(i)])
                 << QStringLiteral("PAGADAS") + QLatin1String(telemetry::kDenominations[size_t(i)]);
            b.insert(QStringLiteral(":c%1").arg(cols.size() - 2), 100 + i);
            b.insert(QStringLiteral(":c%1").arg(cols.size() - 1), 10 + i);
        }
        QStringList names;
        for (int i = 0; i < cols.size(); ++i)
            names << QStringLiteral(":c%1").arg(i);
        serverExec(QStringLiteral("INSERT INTO GPRS_ULTLECTURA (%1) VALUES (%2)").arg(cols.join(','), names.join(',')), b);
    }

    MachineCoinCounters &counters()
    {
        // Each call builds a fresh hub and logic. Rights are read and machine 0001 is shown before
        // browseOnly is taken, so a case sees the rights and IMEI it has just set.
        hub_ = std::make_unique<MachinesHub>(env_.session());
        hub_->begin(0);
        hub_->applyStorageFilter(true, false);
        hub_->readRights();
        hub_->showMachine(QStringLiteral("0001"));
        logic_ = std::make_unique<MachineCoinCounters>(env_.session(), hub_->TMaquinas(), hub_->browseOnly());
        return *logic_;
    }
    // The stored fields the fetch writes, in one line.
    QString stored()
    {
        QStringList out;
        // A missing or null field reads as 0 through toLongLong.
        const QVariantMap row = logic_->read();
        for (const char *f : {"Entrada1", "Salida1", "M010", "M010SAL", "M2SAL", "B5", "B50", "B50SAL"})
            out << QString::number(row.value(QLatin1String(f)).toLongLong());
        return out.join('/');
    }

    std::unique_ptr<MachinesHub> hub_;
    std::unique_ptr<MachineCoinCounters> logic_;
};

const QString Question = QString::fromUtf8(MachineCoinCounters::Question);
// Entrada1 and Salida1 as set up, and zero for every coin and note count.
const QString Untouched = QStringLiteral("1000/800/0/0/0/0/0/0");

} // namespace

TEST_F(TelemetryMachineCoinCounters, TheReadingIsMappedOntoTheMachineAndSavedWithTheServerUpdate)
{
    reading(5000, 3000);
    MachineCoinCounters &c = counters();
    EXPECT_EQ(stored(), Untouched);
    // 5000 and 3000 replace 1000 and 800. Each other figure is 100 + i or 10 + i for the
    // denomination's position i, so 14, 105 and 108 come from positions 4, 5 and 8.
    EXPECT_EQ(c.fetch(), MachineCoinCounters::Fetch::Stored);
    // Outgoing 0,10 € coins come from PAGADAS010 like every other value.
    EXPECT_EQ(stored(), QStringLiteral("5000/3000/100/10/14/105/108/18"));
    EXPECT_EQ(env_.msg().texts(), (QStringList{Question, QString::fromUtf8(MachineCoinCounters::StoredMessage)}));
    EXPECT_EQ(env_.msg().shown().back().kind, MsgKind::Information);
    // The save has ended, leaving the dataset out of editing.
    EXPECT_FALSE(hub_->TMaquinas().isEditing());
    // The save brought the server's copy of the machine in line.
    EXPECT_EQ(serverScalar(QStringLiteral("SELECT ENTRADA1 FROM MAQUINAS WHERE CODIGO = '0001'")).toInt(), 5000);
}

TEST_F(TelemetryMachineCoinCounters, OutcomesThatWriteNothing)
{
    struct Case {
        const char *name;
        std::function<void(TelemetryMachineCoinCounters &)> before;
        MsgResult answer;
        MachineCoinCounters::Fetch result;
        QStringList messages;
    };
    const Case cases[] = {
        {"both counters at 0: nothing written, nothing said", [](auto &t) { t.reading(0, 0); }, MsgResult::Yes,
         MachineCoinCounters::Fetch::ZeroCounters, {Question}},
        {"no reading of the board", [](auto &) {}, MsgResult::Yes, MachineCoinCounters::Fetch::NoReading,
         {Question, QString::fromUtf8(MachineCoinCounters::NoReadingMessage)}},
        {"not confirmed", [](auto &t) { t.reading(5000, 3000); }, MsgResult::No, MachineCoinCounters::Fetch::NotDone, {Question}},
        {"a machine without a board stops quietly",
         [](auto &t) { t.local(QStringLiteral("UPDATE MAQUINAS SET IMEI = NULL")); }, MsgResult::Yes,
         MachineCoinCounters::Fetch::NoImei, {Question}},
    };
    // Each case starts from an empty reading table with the board's IMEI restored, since earlier
    // cases change both.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        serverExec(QStringLiteral("DELETE FROM GPRS_ULTLECTURA"));
        local(QStringLiteral("UPDATE MAQUINAS SET IMEI = '000123'"));
        env_.msg().clear();
        c.before(*this);
        MachineCoinCounters &logic = counters();
        // The answer is set after counters(), because the question is asked inside fetch.
        env_.msg().answer(c.answer);
        EXPECT_EQ(logic.fetch(), c.result);
        EXPECT_EQ(env_.msg().texts(), c.messages);
        // Only a missing reading is reported, as a warning. Zero counters and a machine without an
        // IMEI end with just the question.
        if (c.result == MachineCoinCounters::Fetch::NoReading) {
            EXPECT_EQ(env_.msg().shown().back().kind, MsgKind::Warning);
        }
        EXPECT_EQ(stored(), Untouched);
        EXPECT_FALSE(hub_->TMaquinas().isEditing());
    }
}

TEST_F(TelemetryMachineCoinCounters, ConnectionFailuresEndTheFetchWithNothingWritten)
{
    reading(5000, 3000);
    const std::pair<const char *, QVariantMap> failures[] = {
        {"empty port", {{QStringLiteral("PuertoBDTelemetria"), QVariant()}}},
        {"unreachable server", {{QStringLiteral("DirBDTelemetria"), QStringLiteral("127.0.0.1")},
                                {QStringLiteral("PuertoBDTelemetria"), 1}}},
        {"refused login", {{QStringLiteral("PassBDTelemetria"), QStringLiteral("not-the-password")}}},
    };
    for (const auto &[name, control] : failures) {
        SCOPED_TRACE(name);
        // The control record is pointed back at the test server before each override, so only that
        // one setting differs.
        pointControlRecordAtServer();
        setControl(control);
        env_.msg().clear();
        MachineCoinCounters &logic = counters();
        EXPECT_ANY_THROW(logic.fetch());
        // Only the confirmation was shown: the failure surfaces as an exception, not as a message.
        EXPECT_EQ(env_.msg().texts(), QStringList{Question});
        EXPECT_EQ(stored(), Untouched);
        EXPECT_FALSE(hub_->TMaquinas().isEditing());
    }
}

TEST_F(TelemetryMachineCoinCounters, BrowseOnlyUsersMayNotFetch)
{
    reading(5000, 3000);
    // With the right set this way, the user counts as browse-only.
    env_.setRight(201, 0, 3);
    MachineCoinCounters &logic = counters();
    EXPECT_FALSE(logic.mayFetch());
    // fetch returns NotDone without asking anything.
    EXPECT_EQ(logic.fetch(), MachineCoinCounters::Fetch::NotDone);
    EXPECT_EQ(env_.msg().texts(), QStringList());
    EXPECT_EQ(stored(), Untouched);
}
