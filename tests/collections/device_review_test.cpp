#include <gtest/gtest.h>

#include "device_world.h"
#include "support/invariants.h"
#include "support/test_env.h"

#include "collections/device_review.h"
#include "platform/errors.h"

using namespace ravelmon;
using namespace ravelmon::collections;
using ravelmon::test::TestEnv;

namespace {

QString S(const char *s) { return QString::fromUtf8(s); }
const QString Dev = S("003");
const QDate Day(2026, 12, 1);

class Review : public ::testing::Test {
protected:
    void SetUp() override { test::seedReviewWorld(env); }
    // Every test of this path ends with the office sound.
    void TearDown() override { EXPECT_EQ(test::brokenInvariants(env.db()), QStringList()); }
    int count(const QString &table)
    {
        return scalar(env.db(), S("SELECT COUNT(*) FROM ") + table).toInt();
    }
    TestEnv env;
};

TEST_F(Review, RefusesADeviceOutsideTheListAndOpensNothing)
{
    DeviceReview r(env.session());
    for (const char *bad : {"011", "000", "3", "0031", "001'--"}) {
        EXPECT_THROW(r.chooseDevice(S(bad)), UserError) << bad;
        EXPECT_EQ(nullptr, r.table(DeviceReview::Rec)) << bad;
        EXPECT_EQ(QString(), r.device());
    }
}

// The settlement acts on collections and coin changes; "Grabar" on anything a posting carries,
// so loans, vouchers, load vouchers or events alone never stay in the staging for good.
TEST_F(Review, SettlementActsOnCollectionsOrCoinChangesAndGrabarOnAnythingStaged)
{
    struct Case {
        const char *name;
        const char *prefix;   // the staged table's prefix, or none
        QVariantMap row;
        bool settle, post;
    } cases[] = {
        {"nothing staged", nullptr, {}, false, false},
        {"only coin changes", "CambiosPDA", {{S("CODMAQ"), S("M001")}, {S("Fecha"), Day}}, true, true},
        {"only collections", "RecPDA", test::stagedCollection(Day, S("00001"), S("M001"), S("E1"), 1000, 100), true, true},
        {"only a loan", "PrePDA", test::movement(S("00001"), Day, 0, 1000), false, true},
        {"only a voucher", "ValPDA", test::movement(S("00001"), Day, 500, 0), false, true},
        {"only a load voucher", "CarMaqPDA", {{S("Maquina"), S("M001")}, {S("Fecha"), Day}, {S("Debe"), test::euros(5000)}}, false, true},
        {"only an event", "EvenPDA", {{S("Fecha"), Day}, {S("Breve"), S("VOLVER")}}, false, true},
    };
    for (const auto &c : cases) {
        TestEnv e;
        if (c.prefix)
            test::stage(e.session(), c.prefix, Dev, c.row);
        DeviceReview r(e.session());
        r.chooseDevice(Dev);
        EXPECT_EQ(c.settle, r.canSettle()) << c.name;
        EXPECT_EQ(c.post, r.canPost()) << c.name;
        EXPECT_EQ(QLatin1String(c.prefix) == QLatin1String("RecPDA"), r.isOpen(DeviceReview::Rec)) << c.name;
        r.abandon();
        EXPECT_FALSE(r.canSettle()) << c.name;
        EXPECT_FALSE(r.canPost()) << c.name;
        EXPECT_EQ(nullptr, r.table(DeviceReview::Rec)) << c.name;
    }
}

TEST_F(Review, ProcessGuardsEveryChangeOfStagedRows)
{
    // No 403 row: anyone may change; a 403 above the user's level refuses edits and deletions
    // of every staged table, planning events included, and cancels the pending edits.
    struct Case {
        const char *name;
        std::optional<int> ex1;
        bool allowed;
    } cases[] = {{"absent", std::nullopt, true}, {"refused", 5, false}, {"allowed", 1, true}};
    for (const auto &c : cases) {
        TestEnv e;
        e.addUser(S("ANA"), 1);
        e.login(S("ANA"));
        if (c.ex1)
            e.setRight(403, *c.ex1, *c.ex1);
        test::stage(e.session(), "RecPDA", Dev, test::stagedCollection(Day, S("00001"), S("M001"), S("E1"), 1000, 100));
        test::stage(e.session(), "EvenPDA", Dev, {{S("Fecha"), Day}, {S("Breve"), S("VISITA")}, {S("Operario"), S("PEPE")}});
        DeviceReview r(e.session());
        r.chooseDevice(Dev);
        Dataset &rec = *r.table(DeviceReview::Rec);
        rec.edit();
        if (rec.isEditing()) {
            rec.setValue(S("EurBruto"), test::euros(99900));
            rec.post();
        }
        rec.refresh();
        EXPECT_EQ(c.allowed ? Money::fromCents(99900) : Money::fromCents(2100), rec.field(S("EurBruto")).asMoney()) << c.name;
        EXPECT_EQ(c.allowed ? 0 : 1, int(e.msg().shown().size())) << c.name;
        if (!c.allowed) {
            EXPECT_EQ(S("Usuario no autorizado para este proceso"), e.msg().last());
        }

        Dataset &even = *r.table(DeviceReview::Even);
        try {
            even.remove();
        } catch (const Abort &) {
        }
        EXPECT_EQ(c.allowed ? 0 : 1, even.recordCount()) << c.name;
        EXPECT_EQ(c.allowed ? 0 : 2, int(e.msg().shown().size())) << c.name;
    }
}

TEST_F(Review, ARefusedInsertCancelsTheLedgerRow)
{
    env.setRight(403, 5, 5);
    test::stage(env.session(), "RecPDA", Dev, test::stagedCollection(Day, S("00001"), S("M001"), S("E1"), 1000, 100));
    DeviceReview r(env.session());
    r.chooseDevice(Dev);
    r.setPage(DeviceReview::Page::Financial);
    Dataset &vales = *r.table(DeviceReview::Val);
    ASSERT_TRUE(vales.isActive());
    vales.append();
    EXPECT_FALSE(vales.isEditing());
    EXPECT_EQ(0, vales.recordCount());
    EXPECT_EQ(S("Usuario no autorizado para este proceso"), env.msg().last());
}

TEST_F(Review, DeletingAStagedCollectionDeletesOnlyItsOwnCompanions)
{
    const QDate other = Day.addDays(7);
    for (const QDate &d : {Day, other}) {
        test::stage(env.session(), "RecPDA", Dev, test::stagedCollection(d, S("00001"), S("M001"), S("E1"), 1000, 100));
        for (const char *t : {"AuxPlacaAux", "ContadoresAux", "RecaudaVariosAux"})
            execute(env.db(), S("INSERT INTO ") + S(t) + S(" (Maquina, Fecha, CodLocal) VALUES (:m, :f, :c)"),
                    {{S(":m"), S("M001")}, {S(":f"), d}, {S(":c"), S("00001")}});
    }
    // The same machine and day at another client stays too.
    execute(env.db(), S("INSERT INTO AuxPlacaAux (Maquina, Fecha, CodLocal) VALUES ('M001', :f, '00002')"),
            {{S(":f"), Day}});
    DeviceReview r(env.session());
    r.chooseDevice(Dev);
    Dataset &rec = *r.table(DeviceReview::Rec);
    ASSERT_EQ(Day, rec.field(S("Fecha")).asDate());
    rec.remove();
    EXPECT_EQ(1, rec.recordCount());
    EXPECT_EQ(2, count(S("AuxPlacaAux")));
    EXPECT_EQ(1, count(S("ContadoresAux")));
    EXPECT_EQ(1, count(S("RecaudaVariosAux")));
    EXPECT_EQ(0, scalar(env.db(), S("SELECT COUNT(*) FROM ContadoresAux WHERE Fecha = :f"), {{S(":f"), Day}}).toInt());
}

TEST_F(Review, LoadVoucherConcept)
{
    struct Case {
        const char *typed;
        int64_t debe;
        const char *expected;
    } cases[] = {{"", 5000, "CARGA HOPPER"}, {"RECARGA TARDE", 5000, "RECARGA TARDE"}, {"", 0, ""}};
    DeviceReview r(env.session());
    r.chooseDevice(Dev);
    Dataset &cargas = *r.table(DeviceReview::CarMaq);
    for (const auto &c : cases) {
        cargas.append();
        cargas.setValue(S("Maquina"), S("M001"));
        cargas.setValue(S("Concepto"), S(c.typed));
        cargas.setValue(S("Debe"), test::euros(c.debe));
        cargas.post();
        EXPECT_EQ(S(c.expected), cargas.field(S("Concepto")).asString()) << c.typed << ' ' << c.debe;
    }
    EXPECT_EQ(S("CIRSA"), r.machineModel(S("M001")));
    EXPECT_EQ(QString(), r.machineModel(S("M999")));
}

TEST_F(Review, LedgersOpenOnTheFinancialPageWhenCollectionsAreStaged)
{
    test::stage(env.session(), "RecPDA", Dev, test::stagedCollection(Day, S("00001"), S("M001"), S("E1"), 1000, 100));
    test::stage(env.session(), "EvenPDA", Dev, {{S("Fecha"), Day}, {S("Breve"), S("VISITA")}, {S("Operario"), S("PEPE")}});
    DeviceReview r(env.session());
    r.chooseDevice(Dev);
    EXPECT_FALSE(r.isOpen(DeviceReview::Pre));
    r.setPage(DeviceReview::Page::Financial);
    for (auto t : {DeviceReview::Pre, DeviceReview::Val, DeviceReview::Car})
        EXPECT_TRUE(r.isOpen(t)) << t;
    r.setPage(DeviceReview::Page::Planning);
    EXPECT_FALSE(r.isOpen(DeviceReview::Val));
    EXPECT_EQ(S("DIS003  -  PEPE"), r.planningTitle());
}

} // namespace
