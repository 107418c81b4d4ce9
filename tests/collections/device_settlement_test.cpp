#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include "device_world.h"
#include "support/expected_file.h"
#include "support/invariants.h"
#include "support/test_env.h"

#include "collections/device_settlement.h"
#include "platform/errors.h"
#include "platform/report/report_export.h"

using namespace ravelmon;
using namespace ravelmon::collections;
using ravelmon::test::TestEnv;

namespace {

QString S(const char *s) { return QString::fromUtf8(s); }
const QString Dev = S("004");
const QDate Day(2026, 12, 1);

class Settlement : public ::testing::Test {
protected:
    // Every test of this path ends with the office sound.
    void TearDown() override { EXPECT_EQ(test::brokenInvariants(env.db()), QStringList()); }
    void SetUp() override
    {
        test::addClient(env.db(), S("00001"), S("BAR UNO"), S("E1"));
        test::addClient(env.db(), S("00002"), S("CAFE DOS"), S("O'NEIL"));
        test::addMachine(env.db(), S("M001"), S("CIRSA"), S("E1"));
        test::addMachine(env.db(), S("M002"), S("FRANCO"), S("O'NEIL"));
    }
    void setControl(int formato, int orden, bool porEmpresa)
    {
        execute(env.db(), S("UPDATE Perundal SET FormatoLiq = :f, OrdenLiqui = :o, ImpLiquiPorEmpresa = :e"),
                {{S(":f"), formato}, {S(":o"), orden}, {S(":e"), porEmpresa}});
        env.session().perundal().close();
    }
    void stageTwoCompanies()
    {
        test::stage(env.session(), "RecPDA", Dev,
                    test::stagedCollection(Day, S("00001"), S("M001"), S("E1"), 10000, 2000, QTime(9, 30)));
        test::stage(env.session(), "RecPDA", Dev,
                    test::stagedCollection(Day, S("00002"), S("M002"), S("O'NEIL"), 5000, 1000, QTime(11, 0)));
        test::stage(env.session(), "ValPDA", Dev, test::movement(S("00001"), Day, 3000, 0));
        test::stage(env.session(), "ValPDA", Dev, test::movement(S("00002"), Day, 0, 700));
        test::stage(env.session(), "PrePDA", Dev, test::movement(S("00002"), Day, 0, 2500, S("DEVOLUCION")));
        test::stage(env.session(), "CarPDA", Dev, test::movement(S("00001"), Day, 400, 0));
        test::stage(env.session(), "CarMaqPDA", Dev,
                    {{S("Maquina"), S("M002")}, {S("Local"), S("00002")}, {S("Fecha"), Day},
                     {S("Concepto"), S("CARGA HOPPER")}, {S("Debe"), test::euros(6000)}, {S("Haber"), test::euros(0)}});
        test::stage(env.session(), "ArqPDA", Dev,
                    {{S("CodMaquina"), S("M001")}, {S("Fecha"), Day}, {S("Fallos"), test::euros(150)},
                     {S("Picos"), test::euros(20)}, {S("Bote"), test::euros(1000)}});
    }
    QString dump(report::Layout &l)
    {
        report::RenderOptions o;
        o.printedAt = QDateTime(QDate(2026, 12, 13), QTime(10, 0));
        return report::render(l, o)->dump();
    }
    QString dump(const std::vector<report::Layout *> &l)
    {
        report::RenderOptions o;
        o.printedAt = QDateTime(QDate(2026, 12, 13), QTime(10, 0));
        return report::render(l, o)->dump();
    }
    TestEnv env;
};

TEST_F(Settlement, WholeDeviceTotals)
{
    stageTwoCompanies();
    DeviceSettlement st(env.session(), Dev, S("JUAN"));
    auto units = st.build(false);
    ASSERT_EQ(1u, units.size());
    const SettlementSums &t = units[0]->sums;
    EXPECT_EQ(Money::fromCents(15000), t.empresa);
    EXPECT_EQ(Money::fromCents(3000), t.tasas);
    EXPECT_EQ(Money::fromCents(3200), t.cobros());        // 700 + 2500 + 0 + 0
    EXPECT_EQ(Money::fromCents(9400), t.pagos());         // 3000 + 400 + 6000
    EXPECT_EQ(Money::fromCents(18000 + 3200 - 9400), t.aLiquidar());
    EXPECT_EQ(Money::fromCents(150), t.fallos);
    EXPECT_EQ(Money(), t.ajuste);                          // empty sum
    ASSERT_TRUE(units[0]->settlement);
    EXPECT_TRUE(units[0]->detail.empty());
    // Two companies staged: the header says so instead of naming one.
    test::expectMatchesFile(RAVELMON_EXPECTED("device_settlement.txt"), dump(*units[0]->settlement));
}

TEST_F(Settlement, AnEmptyDeviceSumsToZero)
{
    DeviceSettlement st(env.session(), Dev, QString());
    const SettlementSums t = st.sums(QString(), false);
    EXPECT_EQ(Money(), t.aLiquidar());
    EXPECT_EQ(Money(), t.empresa);
    // A company with no clients nor machines: nothing to add up, no statement to fail.
    const SettlementSums none = st.sums(S("NADIE"), true);
    EXPECT_EQ(Money(), none.cobros());
    EXPECT_EQ(Money(), none.fallos);
}

TEST_F(Settlement, OnePerCompanyEachWithItsOwnSums)
{
    stageTwoCompanies();
    setControl(1, 0, true);
    DeviceSettlement st(env.session(), Dev, S("JUAN"));
    auto units = st.build(true);
    ASSERT_EQ(2u, units.size());
    EXPECT_EQ(S("E1"), units[0]->company);
    EXPECT_EQ(S("O'NEIL"), units[1]->company);   // a quote in the code settles like any other
    EXPECT_EQ(Money::fromCents(10000), units[0]->sums.empresa);
    EXPECT_EQ(Money::fromCents(3400), units[0]->sums.pagos());   // its client's vouchers
    EXPECT_EQ(Money::fromCents(150), units[0]->sums.fallos);
    EXPECT_EQ(Money::fromCents(5000), units[1]->sums.empresa);
    EXPECT_EQ(Money::fromCents(3200), units[1]->sums.cobros());
    EXPECT_EQ(Money::fromCents(6000), units[1]->sums.cargaDebe);  // its machine's load voucher
    EXPECT_EQ(Money(), units[1]->sums.fallos);
    EXPECT_EQ(1, units[1]->collections);
    ASSERT_TRUE(units[1]->settlement);
    test::expectMatchesFile(RAVELMON_EXPECTED("device_settlement_company.txt"), dump(*units[1]->settlement));
    ASSERT_EQ(5u, units[1]->detail.size());
    test::expectMatchesFile(RAVELMON_EXPECTED("device_settlement_detail.txt"), dump(units[1]->detailReports()));
}

TEST_F(Settlement, SecondLayoutAndOrderByDateAndHour)
{
    // Two collections at the same date and hour both print, by date and hour.
    test::stage(env.session(), "RecPDA", Dev,
                test::stagedCollection(Day.addDays(1), S("00001"), S("M001"), S("E1"), 1000, 100, QTime(8, 0)));
    test::stage(env.session(), "RecPDA", Dev,
                test::stagedCollection(Day, S("00002"), S("M002"), S("E1"), 2000, 100, QTime(12, 0)));
    test::stage(env.session(), "RecPDA", Dev,
                test::stagedCollection(Day, S("00001"), S("M002"), S("E1"), 3000, 100, QTime(12, 0)));
    setControl(2, 1, false);
    DeviceSettlement st(env.session(), Dev, S("JUAN"));
    auto units = st.build(false);
    ASSERT_EQ(1u, units.size());
    EXPECT_EQ(3, units[0]->collections);
    test::expectMatchesFile(RAVELMON_EXPECTED("device_settlement_b.txt"), dump(*units[0]->settlement));
}

TEST_F(Settlement, OnlyTheDetailWhenNoCollectionIsStaged)
{
    test::stage(env.session(), "ValPDA", Dev, test::movement(S("00001"), Day, 3000, 0));
    DeviceSettlement st(env.session(), Dev, QString());
    auto units = st.build(true);
    ASSERT_EQ(1u, units.size());
    EXPECT_EQ(nullptr, units[0]->settlement);
    EXPECT_FALSE(units[0]->previews());
    EXPECT_EQ(5u, units[0]->detail.size());
}

TEST_F(Settlement, ANegativeShareIsPreviewedButNotPrinted)
{
    struct Case {
        int64_t empresa, tasas;
        bool previews, prints;
    } cases[] = {{-500, 100, true, false}, {-500, -100, false, false}, {500, -100, true, true}, {0, 0, true, true}};
    for (const auto &c : cases) {
        TestEnv e;
        test::stage(e.session(), "RecPDA", Dev, test::stagedCollection(Day, S("00001"), S("M001"), S("E1"), c.empresa, c.tasas));
        auto units = DeviceSettlement(e.session(), Dev, QString()).build(false);
        EXPECT_EQ(c.previews, units[0]->previews()) << c.empresa << ' ' << c.tasas;
        EXPECT_EQ(c.prints, units[0]->prints()) << c.empresa << ' ' << c.tasas;
    }
}

TEST_F(Settlement, PrintedToPdf)
{
    stageTwoCompanies();
    DeviceSettlement st(env.session(), Dev, S("JUAN"));
    auto units = st.build(false);
    report::RenderOptions o;
    o.printedAt = QDateTime(QDate(2026, 12, 13), QTime(10, 0));
    const QString file = env.root() + S("/liquidacion.pdf");
    ASSERT_TRUE(report::exportDocument(*report::render(*units[0]->settlement, o), report::ExportFormat::Pdf, file));
    QProcess p;
    p.start(S("pdftotext"), {S("-layout"), file, S("-")});
    p.waitForFinished(30000);
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_TRUE(text.contains(S("Liquidación de Recaudaciones"))) << text.toStdString();
    EXPECT_TRUE(text.contains(S("DISPOSITIVO : 004")));
    EXPECT_TRUE(text.contains(QRegularExpression(S("TOTAL A LIQUIDAR\\s+118,00 €")))) << text.toStdString();
    EXPECT_TRUE(text.contains(S("CAFE DOS")));
}

TEST_F(Settlement, RefusesADeviceOutsideTheList)
{
    EXPECT_THROW(DeviceSettlement(env.session(), S("099"), QString()), UserError);
}

} // namespace
