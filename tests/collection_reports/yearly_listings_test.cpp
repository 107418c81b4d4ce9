#include <gtest/gtest.h>

#include "collection_reports/collection_listings.h"
#include "collection_reports/yearly_listings.h"
#include "platform/database.h"
#include "support/xlsx_dump.h"
#include "support/expected_file.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::collection_reports;

inline namespace yearly_listings_test {

// 00001 BAR ALFA, collected only in 2022 (gross 200, company 80, tax 20); 00002 BAR BETA in
// 2024 (gross 10,0049) and 2023 (gross 0,0051 and, of company E2, 50); 00003 with no name in
// 2019, outside the five years up to 2024.
struct YearlyListings : ::testing::Test {
    test::TestEnv env;

    void SetUp() override
    {
        execute(env.db(), QStringLiteral("INSERT INTO Clientes (Codigo, Local) VALUES ('00001', 'BAR ALFA'), ('00002', 'BAR BETA'), "
                                         "('00003', '')"));
        struct Row { const char *fecha, *local, *empresa; double bruto, empresaEur, tasas; };
        const Row rows[] = {
            {"2022-05-10", "00001", "E1", 200, 80, 20},  {"2024-12-31", "00002", "E1", 10.0049, 4, 1},
            {"2023-01-01", "00002", "E1", 0.0051, 0, 0}, {"2023-06-01", "00002", "E2", 50, 25, 5},
            {"2019-03-03", "00003", "E1", 70, 30, 10},
        };
        for (const Row &r : rows)
            execute(env.db(), QStringLiteral("INSERT INTO Recauda (Fecha, CodLocal, Maquina, Empresa, EurBruto, EurEmpresa, EurTasas, EurLocal) "
                                             "VALUES (:f, :l, '0001', :e, :b, :em, :t, :b - :em2 - :t2)"),
                    {{":f", QString::fromLatin1(r.fecha)}, {":l", r.local}, {":e", r.empresa}, {":b", r.bruto},
                     {":em", r.empresaEur}, {":t", r.tasas}, {":em2", r.empresaEur}, {":t2", r.tasas}});
    }

    CollectionListings hub{env.session()};

    std::unique_ptr<CollectionListing> prepare(bool x5, const QString &local, std::optional<QString> year,
                                               const QString &empresa = {})
    {
        hub.options().chooseType(SinDetalle);
        hub.options()[QStringLiteral("Agrupar")].value = agrupar::Anyos;
        hub.options().agruparClick();
        hub.options()[QStringLiteral("CheckClienteX5")].value = x5;
        hub.options()[QStringLiteral("RadioMedia")].value = 0;   // " Bruta"
        env.msg().answerText(std::move(year));
        ListingFilterInput in;
        in.local = local;
        in.empresa = empresa;
        return hub.prepare(in, {});
    }
};

// The lines of a dump whose text is `text`, as "x colours" (what comes before the text).
QStringList at(const QString &dump, const QString &text)
{
    QStringList out;
    for (const QString &l : dump.split(QLatin1Char('\n')))
        if (l.endsWith(QLatin1Char('"') + text + QLatin1Char('"')))
            out << l;
    return out;
}

} // namespace

// A client collected only two years before the last: its value in that year's column, zeros
// elsewhere, and the differences blue from 0 up, red below; the totals' differences come from
// the totals as printed.
TEST_F(YearlyListings, FiveYearsOfEveryClient)
{
    const auto listing = prepare(false, {}, QStringLiteral("2024"));
    ASSERT_NE(listing, nullptr) << qPrintable(env.msg().texts().join('|'));
    const auto doc = listing->render();
    const QString d = doc->dump();
    // Its workbook adds up: the totals and their differences are numbers.
    EXPECT_EQ(test::figuresAsText(*doc), QStringList());
    test::expectMatchesFile(test::sourceFolder(__FILE__) + QStringLiteral("/expected/anyos_clientes.txt"), d);

    ASSERT_TRUE(d.contains(QStringLiteral("\"Totales  BAR ALFA  \""))) << qPrintable(d);
    const QString alfa = d.section(QStringLiteral("\"Totales  BAR ALFA  \""), 1).section(QLatin1Char('\n'), 1, 9);
    QStringList values, colours;
    for (const QString &l : alfa.split(QLatin1Char('\n'))) {
        values << l.section(QLatin1Char('"'), 1, 1);
        colours << (l.contains(QStringLiteral("c#ff0000")) ? "red" : l.contains(QStringLiteral("c#0000ff")) ? "blue" : "");
    }
    EXPECT_EQ(values, (QStringList{"0,00", "0,00", "200,00", "0,00", "0,00", "0,00", "-200,00", "200,00", "0,00"}));
    EXPECT_EQ(colours, (QStringList{"", "", "", "", "", "blue", "red", "blue", "blue"}));
    // 00003 was collected only in 2019; the years' titles and the differences' titles.
    EXPECT_FALSE(d.contains(QStringLiteral("LOCAL SIN NOMBRE")));
    for (const char *t : {"2024", "2020", "Dif.2024-2023", "Dif.2021-2020", "RECAUDACIÓN : BRUTA"})
        EXPECT_EQ(at(d, QString::fromUtf8(t)).size(), 1) << t;
    // 2024: 10,0049 prints 10,00; 2023: 50,0051 prints 50,01; their difference -40,01.
    const QString totals = d.section(QStringLiteral("\"TOTALES  \""), 1).section(QLatin1Char('\n'), 1, 9);
    QStringList shown;
    for (const QString &l : totals.split(QLatin1Char('\n')))
        shown << l.section(QLatin1Char('"'), 1, 1);
    EXPECT_EQ(shown, (QStringList{"10,00", "50,01", "200,00", "0,00", "0,00", "-40,01", "-149,99", "200,00", "0,00"}));
}

// Each year reads under the window's filter lines: company E1 leaves out BAR BETA's 50 of E2.
TEST_F(YearlyListings, OneClientsFiveYears)
{
    const auto listing = prepare(true, QStringLiteral("00002"), QStringLiteral("2024"), QStringLiteral("E1"));
    ASSERT_NE(listing, nullptr) << qPrintable(env.msg().texts().join('|'));
    const auto doc = listing->render();
    const QString d = doc->dump();
    EXPECT_EQ(test::figuresAsText(*doc), QStringList());
    test::expectMatchesFile(test::sourceFolder(__FILE__) + QStringLiteral("/expected/anyos_cliente.txt"), d);
    EXPECT_TRUE(d.contains(QStringLiteral("\"CLIENTE : 00002 BAR BETA\"")));
    // Year, gross, local, company, expenses, net; a year without collections prints no values.
    const QStringList y2024 = d.section(QStringLiteral("\"2024 \""), 1).section(QLatin1Char('\n'), 1, 5).split('\n');
    QStringList v;
    for (const QString &l : y2024)
        v << l.section(QLatin1Char('"'), 1, 1);
    EXPECT_EQ(v, (QStringList{"10,00 €", "5,00 €", "4,00 €", "1,00 €", "5,00 €"}));
    EXPECT_TRUE(d.contains(QStringLiteral("\"0,01 €\"")));   // 2023 of E1 only
    EXPECT_FALSE(d.contains(QStringLiteral("50,01")));
    EXPECT_EQ(d.count(QStringLiteral(" €\"")), 10) << qPrintable(d);

    // Without "Visible Tasas" the expenses and the net go, titles and values.
    hub.options()[QStringLiteral("VerTasas")].value = false;
    env.msg().answerText(QStringLiteral("2024"));
    ListingFilterInput in;
    in.local = QStringLiteral("00002");
    const QString hidden = hub.prepare(in, {})->render()->dump();
    EXPECT_TRUE(at(hidden, QStringLiteral("Gastos ")).isEmpty());
    EXPECT_TRUE(at(hidden, QStringLiteral("Neto")).isEmpty());
    EXPECT_EQ(hidden.count(QStringLiteral(" €\"")), 6);
}

// The last year is asked for; a cancel stops quietly, a text that is not a whole year is
// refused, and five years without a collection are nothing to list.
TEST_F(YearlyListings, TheYearAskedFor)
{
    struct Case {
        const char *name;
        std::optional<QString> typed;
        bool listed;
        QString message;   // after the question
    } cases[] = {
        {"cancelled", std::nullopt, false, {}},
        {"decimal", QStringLiteral("2024,5"), false, QStringLiteral("El año debe ser un número entero de cuatro cifras: \"2024,5\" no es válido")},
        {"words", QStringLiteral("dos mil"), false, QStringLiteral("El año debe ser un número entero de cuatro cifras: \"dos mil\" no es válido")},
        {"blanks around", QStringLiteral(" 2024 "), true, {}},
        {"nothing in five years", QStringLiteral("2030"), false, QStringLiteral("No existen datos para Listado")},
    };
    for (const Case &c : cases) {
        env.msg().clear();
        const auto listing = prepare(false, {}, c.typed);
        EXPECT_EQ(listing != nullptr, c.listed) << c.name;
        QStringList expected{QStringLiteral("Listado por años: Introduzca el último año para el cálculo:")};
        if (!c.message.isEmpty())
            expected << c.message;
        EXPECT_EQ(env.msg().texts(), expected) << c.name;
    }
}
