#include <gtest/gtest.h>

#include "collection_reports/collection_listings.h"
#include "collection_reports/monthly_listings.h"
#include "platform/database.h"
#include "support/xlsx_dump.h"
#include "support/expected_file.h"
#include "support/report_texts.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::collection_reports;

namespace {

// 00001 BAR ALFA: machine 0001 100 in January and 50 + 30 in March; machine 0002 120 in
// February (a year of 300). 00002, no name: machine 0003 250 in March. The company keeps half.
struct MonthlyListing : ::testing::Test {
    test::TestEnv env;

    void SetUp() override
    {
        execute(env.db(), QStringLiteral("INSERT INTO Clientes (Codigo, Local) VALUES ('00001', 'BAR ALFA'), ('00002', '')"));
        execute(env.db(), QStringLiteral("INSERT INTO MAQUINAS (Codigo, Modelo) VALUES ('0001', 'CIRSA'), ('0002', 'FRANCO'), ('0003', 'RECRE')"));
        struct Row { const char *fecha, *local, *maquina; double bruto; };
        const Row rows[] = {
            {"2026-01-10", "00001", "0001", 100}, {"2026-03-05", "00001", "0001", 50}, {"2026-03-20", "00001", "0001", 30},
            {"2026-02-10", "00001", "0002", 120}, {"2026-03-10", "00002", "0003", 250},
        };
        for (const Row &r : rows)
            execute(env.db(), QStringLiteral("INSERT INTO Recauda (Fecha, CodLocal, Maquina, EurBruto, EurEmpresa, EurTasas) "
                                             "VALUES (:f, :l, :m, :b, :e, 0)"),
                    {{":f", QString::fromLatin1(r.fecha)}, {":l", r.local}, {":m", r.maquina}, {":b", r.bruto}, {":e", r.bruto / 2}});
    }

    QString dump(MonthlyOptions o)
    {
        MonthlySums sums(env.db());
        sums.fillSums(SqlCondition(), o.amount);
        sums.rank(o.order);
        TFLisRecauda13 listing(env.session(), sums, {}, o);
        const auto doc = listing.render();
        // Its workbook adds up: the totals rows are numbers.
        EXPECT_EQ(test::figuresAsText(*doc), QStringList());
        return doc->dump();
    }
};

// The body's non-empty texts at one distance from the left edge.
QStringList column(const QString &dump, const QString &x)
{
    QStringList out;
    for (const QString &l : dump.split(QLatin1Char('\n')))
        if (l.startsWith(QStringLiteral("T ") + x + QLatin1Char(',')) && !l.endsWith(QStringLiteral("\"\""))) {
            const qsizetype q = l.indexOf(QLatin1Char('"'));
            out << l.mid(q + 1, l.size() - q - 2);
        }
    return out;
}

} // namespace

TEST_F(MonthlyListing, OrdersAndLines)
{
    struct Case {
        const char *name;
        MonthlySums::Order order;
        bool verMaquinas;
        const char *expected;
        QStringList left, total;   // texts at the left edge and in the "Total" column, top down
    } cases[] = {
        // One line per client: code and name, year total, best first.
        {"clients by amount", MonthlySums::Order::CliImporte, false, "meses_clientes.txt",
         {"00001  BAR ALFA", "00002  ", "TOTALES  "}, {"Total", "300,00", "250,00", "550,00"}},
        // One line per machine, best first, with the client's name and no client totals.
        {"machines by amount", MonthlySums::Order::MaqImporte, true, "meses_maquinas.txt",
         {"BAR ALFA", "BAR ALFA", "TOTALES  "}, {"Total", "250,00", "180,00", "120,00", "550,00"}},
        // Machines under each client, clients by code; an unnamed client's totals.
        {"machines under clients by code", MonthlySums::Order::CliCodigo, true, "meses_clientes_maquinas.txt",
         {"00001", "Totales  BAR ALFA  ", "00002", "Totales  LOCAL SIN NOMBRE", "TOTALES  "},
         {"Total", "180,00", "120,00", "300,00", "250,00", "250,00", "550,00"}},
    };
    for (const Case &c : cases) {
        MonthlyOptions o;
        o.order = c.order;
        o.verMaquinas = c.verMaquinas;
        const QString d = dump(o);
        test::expectMatchesFile(test::sourceFolder(__FILE__) + QStringLiteral("/expected/") + QLatin1String(c.expected), d);
        EXPECT_EQ(column(d, QStringLiteral("10.0")).mid(7, c.left.size()), c.left) << c.name;
        EXPECT_EQ(column(d, QStringLiteral("93.0")), c.total) << c.name;
    }
}

// Company share in the months it was earned, its heading, and the March cell adding two
// collections of one machine.
TEST_F(MonthlyListing, AmountByMonth)
{
    MonthlyOptions o;
    o.order = MonthlySums::Order::CliImporte;
    o.amount = MonthlySums::Amount::Empresa;
    o.verMaquinas = false;
    const QString d = dump(o);
    EXPECT_TRUE(d.contains(QStringLiteral("\"RECAUDACIÓN : EMPRESA\""))) << qPrintable(d);
    EXPECT_EQ(column(d, QStringLiteral("142.8")), (QStringList{"Mar", "40,00", "125,00", "165,00"}));
}

// The window's options reach the listing: the period's filter, the amount and the order.
TEST_F(MonthlyListing, ChosenFromTheListingsWindow)
{
    CollectionListings hub(env.session());
    hub.options().chooseType(SinDetalle);
    hub.options()[QStringLiteral("Agrupar")].value = agrupar::Meses;
    hub.options().agruparClick();
    hub.options()[QStringLiteral("OrdenPor")].value = 1;   // " Cli. / Importe"
    hub.options()[QStringLiteral("RadioMedia")].value = 1;   // " Neta"
    hub.options()[QStringLiteral("CheckMaquinas")].value = false;
    ListingFilterInput in;
    in.desdeFecha = QStringLiteral("01/02/2026");
    in.hastaFecha = QStringLiteral("31/03/2026");
    const auto listing = hub.prepare(in, {});
    ASSERT_NE(listing, nullptr);
    const QString d = listing->render()->dump();
    EXPECT_TRUE(d.contains(QStringLiteral("\"RECAUDACIÓN : NETA\"")));
    // February and March only, as the company's half: 00002 125, 00001 100.
    EXPECT_EQ(column(d, QStringLiteral("10.0")).mid(7, 3), (QStringList{"00002  ", "00001  BAR ALFA", "TOTALES  "}));
    EXPECT_EQ(column(d, QStringLiteral("93.0")), (QStringList{"Total", "125,00", "100,00", "225,00"}));
}
