/*
 * Runs a new collection's board fetch against a live telemetry test server, whose readings table
 * each test fills through addReading. SetUp seeds one machine with a board identifier, positions
 * the client and machine datasets on it and builds the entry from them. Each test then picks a
 * date and time, fetches, checks the record and the entry's own counters row, and cancels before
 * the next pick.
 */
#include <gtest/gtest.h>

#include "collection_world.h"
#include "collections/new_collection.h"
#include "platform/dataset.h"
#include "platform/errors.h"
#include "support/invariants.h"
#include "telemetry/telemetry_server_fixture.h"

using namespace ravelmon;
using namespace ravelmon::collections;

namespace {

// A fixed today, so the readings inserted around it fall before, at or after the collection's
// moment the same way on every run.
QDate today() { return QDate(2026, 12, 13); }

// The board fetch of a new collection against the test MariaDB server: the transient
// connection, the reading at or before the collection's moment, and its failures.
class TelemetryNewCollectionFetch : public test::TelemetryServerTest {
protected:
    void SetUp() override
    {
        TelemetryServerTest::SetUp();
        // Nothing below may run when the base skipped or failed, since it needs the server and
        // database the base prepared.
        if (IsSkipped() || HasFatalFailure())
            return;
        test::seedWorld(env_.db(), {.machine = {{"Tipo", "B"}, {"Entrada1", 1000.0}, {"Salida1", 400.0}, {"Paso", 0.2},
                                                {"LibN3", 0.2}, {"FechaInsta", QDate(2026, 1, 1)}, {"IMEI", "351234"}}});
        clientes_.open();
        clientes_.findKey({test::WorldClient});
        maquinas_.open();
        maquinas_.findKey({test::WorldMachine});
        entry_ = std::make_unique<NewCollectionEntry>(env_.session(), clientes_, maquinas_);
    }
    void TearDown() override
    {
        // Reset first so the entry's destruction, and anything it writes or removes then, comes
        // before the invariant check and the base's teardown.
        entry_.reset();
        // Every fetch ends with the office sound.
        EXPECT_EQ(test::brokenInvariants(env_.db()), QStringList());
        TelemetryServerTest::TearDown();
    }

    void addReading(const QString &fecha, const QString &hora, qlonglong n)
    {
        // Six fixed columns, then one ENT and one PAGADAS column per denomination; CONTSALIDA is
        // half the entry count, so a reading of 1500 stores 750.
        QStringList cols{"IMEI", "CODMAQ", "FECHA", "HORA", "CONTENTRADA", "CONTSALIDA"};
        QVariantMap b{{":c0", "351234"}, {":c1", test::WorldMachine}, {":c2", fecha}, {":c3", hora}, {":c4", n}, {":c5", n / 2}};
        // Each pair is appended before its binds, so cols.size() - 2 and - 1 are the new columns'
        // positions: the first pass binds :c6 to ENT with n and :c7 to PAGADAS with 0; in general
        // ENT gets n + i and PAGADAS gets i.
        for (int i = 0; i < 9; ++i) {
            cols << QStringLiteral("ENT") + QLatin1String(telemetry::kDenominations[i])
                 << QStringLiteral("PAGADAS") + QLatin1String(telemetry::kDenominations[i]);
            b.insert(QStringLiteral(":c%1").arg(cols.size() - 2), n + i);
            b.insert(QStringLiteral(":c%1").arg(cols.size() - 1), i);
        }
        QStringList names;
        for (int i = 0; i < cols.size(); ++i)
            names << QStringLiteral(":c%1").arg(i);
        serverExec(QStringLiteral("INSERT INTO GPRS_HISTOLECTURAS (%1) VALUES (%2)").arg(cols.join(','), names.join(',')), b);
    }

    // env_ belongs to the base, which is built before these members, so its database exists when
    // they are constructed; they are opened only in SetUp, after seeding.
    Dataset clientes_{env_.db(), QStringLiteral("Clientes")};
    Dataset maquinas_{env_.db(), QStringLiteral("MAQUINAS")};
    std::unique_ptr<NewCollectionEntry> entry_;
};

TEST_F(TelemetryNewCollectionFetch, TakesTheLastReadingAtOrBeforeTheCollectionsMoment)
{
    addReading("2026-12-12", "20:00:00", 1100);
    addReading("2026-12-13", "09:30:00", 1500);
    addReading("2026-12-13", "09:30:01", 1600);   // after the moment
    addReading("2026-12-14", "08:00:00", 1700);
    // The 09:30:00 reading matches the moment exactly and is taken over the one a second later, so
    // the bound is inclusive.
    ASSERT_TRUE(entry_->pick(today(), QStringLiteral("09:30:00")));
    ASSERT_TRUE(entry_->fetch());
    EXPECT_EQ(entry_->reca().value(QStringLiteral("Entrada")).toDouble(), 1500.0);
    // ent[8] is addReading's ENT value n + i with i = 8, so 1500 + 8; the own rows hold it as
    // ContEnt50, and ContSal2 gets the PAGADAS value 4.
    EXPECT_EQ(entry_->reading().ent[8], 1508);
    EXPECT_EQ(scalar(entry_->ownRows(), QStringLiteral("SELECT ContEnt50 FROM ContadoresGPRS")).toInt(), 1508);
    EXPECT_EQ(scalar(entry_->ownRows(), QStringLiteral("SELECT ContSal2 FROM ContadoresGPRS")).toInt(), 4);
    entry_->cancel();

    // A collection dated in the past: never a later reading.
    ASSERT_TRUE(entry_->pick(QDate(2026, 12, 12), QStringLiteral("23:00")));
    ASSERT_TRUE(entry_->fetch());
    EXPECT_EQ(entry_->reca().value(QStringLiteral("Entrada")).toDouble(), 1100.0);
    entry_->cancel();

    // Before the first reading: none.
    ASSERT_TRUE(entry_->pick(QDate(2026, 12, 1), QStringLiteral("12:00")));
    // After the refusal Entrada reads 0, so nothing from the two earlier fetches carries over.
    EXPECT_FALSE(entry_->fetch());
    EXPECT_EQ(env_.msg().last(), NewCollectionEntry::NoReading);
    EXPECT_EQ(entry_->reca().value(QStringLiteral("Entrada")).toDouble(), 0.0);
}

TEST_F(TelemetryNewCollectionFetch, ARefusedLoginABadPortOrAServerDownShowsTheFailureAndKeepsTheEntry)
{
    addReading("2026-12-13", "09:00:00", 1500);
    const std::pair<const char *, QVariant> faults[] = {{"PassBDTelemetria", "clave-equivocada"},
                                                        {"PuertoBDTelemetria", QVariant()},
                                                        {"PuertoBDTelemetria", 1}};   // nobody listens there
    for (const auto &[field, value] : faults) {
        // The control record is pointed back at the server before each fault, so each case changes
        // exactly one field from a working setup.
        pointControlRecordAtServer();
        setControl({{QLatin1String(field), value}});
        env_.msg().clear();
        ASSERT_TRUE(entry_->pick(today(), QStringLiteral("10:00")));
        EXPECT_FALSE(entry_->fetch()) << field;
        ASSERT_EQ(env_.msg().shown().size(), 2u) << field;
        EXPECT_EQ(env_.msg().shown().back().kind, MsgKind::Error) << field;
        // The error text must not echo the password that was set.
        EXPECT_FALSE(env_.msg().last().contains(QStringLiteral("clave-equivocada"))) << field;
        EXPECT_EQ(entry_->reca().value(QStringLiteral("Entrada")).toDouble(), 0.0) << field;
        EXPECT_EQ(scalar(env_.db(), QStringLiteral("SELECT COUNT(*) FROM ContadoresGPRS")).toInt(), 0) << field;
        EXPECT_EQ(scalar(entry_->ownRows(), QStringLiteral("SELECT COUNT(*) FROM ContadoresGPRS")).toInt(), 0) << field;
        entry_->cancel();
    }
}

} // namespace
