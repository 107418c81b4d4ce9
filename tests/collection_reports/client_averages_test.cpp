#include <gtest/gtest.h>

#include "collection_reports/client_averages.h"
#include "collection_reports/collection_listings.h"
#include "platform/database.h"
#include "support/expected_file.h"
#include "support/report_texts.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::collection_reports;

namespace {

Money eur(double v) { return Money::fromDouble(v); }

MachineAverage machine(const char *client, double bruto, double gastos, double empresa, double dias)
{
    MachineAverage m;
    m.codLocal = QString::fromLatin1(client);
    m.bruto = eur(bruto);
    m.gastos = eur(gastos);
    m.empresa = eur(empresa);
    m.dias = dias;
    return m;
}

// March 2026 and March 2025 of two clients:
//   00001 BAR UNO: 0001 (700, 70, 280, 7 days) and 0002 (800, 80, 320, 8); in 2025 0001 (350, 35,
//   140, 7). 00002 BAR DOS: 0003 (300, 30, 120, 10), since moved to 00009, and 0004 with only
//   an adjustment (-20, 3 days); nothing in 2025.
struct ClientAveragesListing : ::testing::Test {
    test::TestEnv env;
    CollectionListings hub{env.session()};
    int asked = 0;
    std::optional<ComparisonPeriod> period;

    void SetUp() override
    {
        execute(env.db(), QStringLiteral("INSERT INTO Empresa (Control, Empresa, EmpresaPredeterminada) VALUES ('E1', 'RECREATIVOS', 1)"));
        execute(env.db(), QStringLiteral("INSERT INTO Clientes (Codigo, Local) VALUES ('00001', 'BAR UNO'), ('00002', 'BAR DOS')"));
        execute(env.db(), QStringLiteral("INSERT INTO MAQUINAS (Codigo, Local, Modelo) VALUES ('0001', '00001', 'CIRSA'), "
                                         "('0002', '00001', 'FRANCO'), ('0003', '00009', 'RECRE'), ('0004', '00002', 'AJUSTE')"));
        struct Row { const char *fecha, *local, *maquina; double bruto, tasas, empresa, dias; };
        const Row rows[] = {
            {"2026-03-10", "00001", "0001", 700, 70, 280, 7}, {"2026-03-11", "00001", "0002", 800, 80, 320, 8},
            {"2026-03-12", "00002", "0003", 300, 30, 120, 10}, {"2026-03-12", "00002", "0004", -20, 0, 0, 3},
            {"2025-03-10", "00001", "0001", 350, 35, 140, 7},
        };
        for (const Row &r : rows)
            execute(env.db(), QStringLiteral("INSERT INTO Recauda (Fecha, CodLocal, Maquina, EurBruto, EurTasas, EurEmpresa, "
                                             "DiasMedias) VALUES (:f, :l, :m, :b, :t, :e, :d)"),
                    {{":f", QString::fromLatin1(r.fecha)}, {":l", r.local}, {":m", r.maquina}, {":b", r.bruto},
                     {":t", r.tasas}, {":e", r.empresa}, {":d", r.dias}});
        hub.options().chooseType(MediasClientes);
        hub.setComparisonAsk([this] {
            ++asked;
            return period;
        });
        period = ComparisonPeriod{QStringLiteral("01/03/2025"), QStringLiteral("31/03/2025"), QDate(2025, 3, 1), QDate(2025, 3, 31)};
    }

    std::unique_ptr<CollectionListing> run(bool comparativa, bool detallado, ListingFilterInput in = march())
    {
        hub.options()[QStringLiteral("Comparativa")].value = comparativa;
        hub.options()[QStringLiteral("Detallado")].value = detallado;
        return hub.prepare(in, {QString(), in.desdeFecha, in.hastaFecha, QString(), QString(), QString()});
    }

    static ListingFilterInput march()
    {
        ListingFilterInput in;
        in.desdeFecha = QStringLiteral("01/03/2026");
        in.hastaFecha = QStringLiteral("31/03/2026");
        return in;
    }
};

// The texts of one column of the body (under the page header), top down.
QStringList column(const report::Document &doc, double x)
{
    return test::textsAt(doc, x, [](const report::PageItem &i) { return i.rect.top() > 36.9 && i.rect.top() < 270; });
}

} // namespace

TEST(ClientAverages, SumsAveragesAndOrder)
{
    struct Case {
        const char *name;
        std::vector<MachineAverage> machines;
        bool byNet;
        QStringList order;
        QList<double> first;   // the first client's bruto, dias, daily gross, daily net, weekly gross, weekly net
    } cases[] = {
        {"two machines", {machine("00001", 700, 70, 280, 7), machine("00001", 800, 80, 320, 8)}, false, {"00001"},
         {1500, 15, 100, 50, 700, 350}},
        {"no days", {machine("00001", 700, 70, 280, 0), machine("00001", 10, 0, 0, 0)}, false, {"00001"}, {710, 0, 0, 0, 0, 0}},
        // One machine: its own averages over its own days.
        {"one machine", {machine("00001", 100, 0, 10, 8)}, false, {"00001"}, {100, 8, 12.5, 1.25, 87.5, 8.75}},
        // Best first; equal averages keep the code order.
        {"by gross", {machine("00001", 70, 0, 7, 7), machine("00002", 140, 0, 70, 7), machine("00003", 70, 0, 35, 7)}, false,
         {"00002", "00001", "00003"}, {140, 7, 20, 10, 140, 70}},
        {"by net", {machine("00001", 70, 0, 7, 7), machine("00002", 140, 0, 70, 7), machine("00003", 70, 0, 35, 7)}, true,
         {"00002", "00003", "00001"}, {140, 7, 20, 10, 140, 70}},
    };
    for (const Case &c : cases) {
        const std::vector<ClientAverage> out = clientAverages(c.machines, c.byNet);
        QStringList order;
        for (const ClientAverage &a : out)
            order << a.codLocal;
        EXPECT_EQ(order, c.order) << c.name;
        ASSERT_FALSE(out.empty());
        const ClientAverage &f = out.front();
        EXPECT_EQ((QList<double>{f.bruto.toDouble(), double(f.dias), f.diaBruta.toDouble(), f.diaNeta.toDouble(),
                                 f.semBruta.toDouble(), f.semNeta.toDouble()}),
                  c.first)
            << c.name;
    }
}

// Without a comparison: best daily gross first, the machines under their client with the mark
// of the one moved away, and the running totals at the page's foot.
TEST_F(ClientAveragesListing, WithoutComparison)
{
    const auto listing = run(false, true);
    ASSERT_NE(listing, nullptr);
    const QString dump = listing->render()->dump();
    test::expectMatchesFile(RAVELMON_EXPECTED("medias_clientes.txt"), dump);
    const auto doc = listing->render();
    EXPECT_EQ(column(*doc, 10), (QStringList{"00001", "0001", "0002", "00002", "0003", "0004"}));
    EXPECT_EQ(column(*doc, 130), (QStringList{"", "", "-", ""}));
    EXPECT_EQ(asked, 0);
    // TOTALES: 1780 over 28 days.
    EXPECT_TRUE(dump.contains(QStringLiteral("\"1.780,00\""))) << qPrintable(dump);
    EXPECT_TRUE(dump.contains(QStringLiteral("\"63,57\"")));
}

// The daily-average bounds apply each only when set, to each machine's average.
TEST_F(ClientAveragesListing, AverageBoundsAndMachineCount)
{
    struct Case {
        const char *name;
        double desde, hasta;
        int nmaq;
        QStringList clients;
    } cases[] = {
        {"from alone", 50, 0, 0, {"00001"}},
        {"up to alone", 0, 40, 0, {"00002"}},
        {"both", 20, 95, 0, {"00002"}},
        // Two machines installed today, whatever was collected.
        {"machines now", 0, 0, 2, {"00001"}},
        {"machines now, one", 0, 0, 1, {"00002"}},
    };
    for (const Case &c : cases) {
        ListingFilterInput in = march();
        in.desdeMedia = eur(c.desde);
        in.hastaMedia = eur(c.hasta);
        in.numMaquinas = c.nmaq;
        const auto listing = run(false, false, in);
        ASSERT_NE(listing, nullptr) << c.name;
        EXPECT_EQ(column(*listing->render(), 10), c.clients) << c.name;
    }
    ListingFilterInput none = march();
    none.desdeMedia = eur(500);
    EXPECT_EQ(run(false, false, none), nullptr);
    EXPECT_EQ(env.msg().texts(), QStringList{"No existen datos para Listado"});
}

// One block per client: the period's line, then the comparison's, zeros where there is none.
TEST_F(ClientAveragesListing, ComparisonByClient)
{
    const auto listing = run(true, false);
    ASSERT_NE(listing, nullptr);
    EXPECT_EQ(asked, 1);
    const auto doc = listing->render();
    test::expectMatchesFile(RAVELMON_EXPECTED("medias_clientes_comparativa.txt"), doc->dump());
    // The adjustment counts in its client's period line.
    EXPECT_EQ(column(*doc, 64), (QStringList{"1.500,00 €", "350,00 €", "280,00 €", "0,00 €"}));
    EXPECT_TRUE(doc->dump().contains(QStringLiteral("COMPARATIVA : DEL 01/03/2025 AL 31/03/2025")));
}

// With the machines of both periods: a machine without a positive gross prints but adds to no
// total; each footer averages over its own days.
TEST_F(ClientAveragesListing, ComparisonWithMachines)
{
    const auto listing = run(true, true);
    ASSERT_NE(listing, nullptr);
    auto *report = dynamic_cast<TFLisRecauda6c *>(listing.get());
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->periodTotals().bruto, eur(1800));
    EXPECT_EQ(report->periodTotals().dias, 25);
    EXPECT_EQ(report->comparisonTotals().bruto, eur(350));
    EXPECT_EQ(report->comparisonTotals().dias, 7);
    const auto doc = listing->render();
    test::expectMatchesFile(RAVELMON_EXPECTED("medias_clientes_comparativa_maquinas.txt"), doc->dump());
    // 00002's period: 300 over 10 days; the adjustment shows -20 and zero averages; its
    // comparison: no machine and zeros.
    QStringList daily;
    for (const QString &t : column(*doc, 133))
        if (!t.isEmpty())
            daily << t;
    EXPECT_EQ(daily, (QStringList{"100,00 €", "100,00 €", "100,00 €", "50,00 €", "50,00 €", "30,00 €", "0,00 €", "30,00 €",
                                  "0,00 €", "72,00 €", "50,00 €"}));
}

// By months: each month's daily average by client and machine, the mark of the machine moved
// away, and no year's total.
TEST_F(ClientAveragesListing, ByMonthsAsDailyAverages)
{
    hub.options()[QStringLiteral("MediasMeses")].value = true;
    const auto listing = run(false, true);
    ASSERT_NE(listing, nullptr);
    const auto doc = listing->render();
    const QString d = doc->dump();
    EXPECT_TRUE(d.contains(QStringLiteral("\"Listado de Medias diarias (Bruto)\""))) << qPrintable(d);
    EXPECT_TRUE(d.contains(QStringLiteral("\"-  Máquina desinstalada\"")));
    EXPECT_FALSE(d.contains(QStringLiteral("\"Total\"")));
    EXPECT_EQ(test::textsAt(*doc, 97), (QStringList{"", "", "-", ""}));
    EXPECT_EQ(test::textsAt(*doc, 142.8), (QStringList{"Mar", "100,00", "100,00", "200,00", "30,00", "-6,67", "23,33", "223,33"}));
}

TEST_F(ClientAveragesListing, CancelledComparisonEndsSilently)
{
    period.reset();
    EXPECT_EQ(run(true, true), nullptr);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(env.msg().texts().isEmpty());
}

TEST(ComparisonPeriodDialog, BothDatesNeeded)
{
    test::TestEnv env;
    struct Case { const char *desde, *hasta; bool ok; const char *message; } cases[] = {
        {"01/03/2025", "31/03/2025", true, ""},
        {"  /  /    ", "31/03/2025", false, "Las Fechas son obligatorias"},
        {"01/03/2025", "", false, "Las Fechas son obligatorias"},
        {"31/02/2025", "31/03/2025", false, "Error en los filtros de fechas\nDesde fecha: '31/02/2025' no es una fecha válida"},
        {"01/03/25", "31/03/2025", true, ""},
    };
    for (const Case &c : cases) {
        env.msg().clear();
        const auto p = acceptComparison(QString::fromLatin1(c.desde), QString::fromLatin1(c.hasta), env.msg());
        EXPECT_EQ(p.has_value(), c.ok) << c.desde;
        EXPECT_EQ(env.msg().texts(), *c.message ? QStringList{QString::fromUtf8(c.message)} : QStringList{}) << c.desde;
    }
}

// Every value the comparison takes is bound: a quote is only a value.
TEST(ComparisonPeriodDialog, FiltersAreBound)
{
    ListingFilterInput in;
    in.zona = QStringLiteral("Z' OR '1'='1");
    in.accesos = 2;
    const SqlCondition c = comparisonFilters(in, {QString(), QString(), QDate(2025, 1, 1), QDate(2025, 1, 31)});
    EXPECT_EQ(c.text(), QStringLiteral("((Rec.Zona = :cv0) AND (Rec.CtrAcc1 >= :cv1) AND (Rec.Fecha >= :cv2) AND (Rec.Fecha <= :cv3))"));
    EXPECT_EQ(c.binds().value(QStringLiteral(":cv0")).toString(), in.zona);
}
