/*
 * Checks the machine installation listings against a fixed set of moves in Instala and collections
 * in Recauda. installationsQuery builds the SQL and binds for the moves listing. locationsWalk
 * yields each machine's moves, starting from the one in force when the period begins, and
 * DailyAverage gives the average shown per destination. The TFLisInstala and TFLisUbica reports
 * are then rendered and compared with expected page dumps. Filters come as an
 * InstallationListingChoice built from its defaults by a lambda.
 */
#include <gtest/gtest.h>

#include "machines/installation_listings.h"
#include "platform/database.h"
#include "support/expected_file.h"
#include "support/listing_query.h"
#include "support/qt_print.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::machines;

// A named inline namespace keeps these helpers' names apart from those of other test files, while
// the tests still use them unqualified.
inline namespace installation_listings_test {

using Choice = InstallationListingChoice;

// Starts from a default Choice and applies the lambda's settings, so each case names only the
// filters it sets.
Choice with(const std::function<void(Choice &)> &set) { return test::with<Choice>(set); }

// Machine 0001 goes to A on 01/01, B on 10/03 and C on 20/05; machine 0002 (type A) goes to
// A on 15/02 and to the warehouse on 01/04. Machine 0009 has moves but is no machine.
struct InstallationListings : ::testing::Test {
    test::TestEnv env;

    void SetUp() override
    {
        execute(env.db(), QStringLiteral("INSERT INTO Empresa (Control, Empresa, EmpresaPredeterminada) VALUES ('E1', 'RECREATIVOS DEL NORTE', 1)"));
        execute(env.db(), QStringLiteral("INSERT INTO MAQUINAS (Codigo, Tipo, Local, Modelo) VALUES ('0001', 'B', '0000C', 'M1'), "
                                         "('0002', 'A', '99999', 'M2')"));
        execute(env.db(), QStringLiteral("INSERT INTO Instala (Maquina, Fecha, CodLocal, Local, CodOrigen, LocalOrigen, Modelo, Tipo) VALUES "
                                         "('0001', '2026-01-01', '0000A', 'BAR A', '99999', 'ALMACEN', 'M1', 'B'), "
                                         "('0001', '2026-03-10', '0000B', 'BAR B', '0000A', 'BAR A', 'M1', 'B'), "
                                         "('0001', '2026-05-20', '0000C', 'BAR C', '0000B', 'BAR B', 'M1', 'B'), "
                                         "('0002', '2026-02-15', '0000A', 'BAR A', '99999', 'ALMACEN', 'M2', 'A'), "
                                         "('0002', '2026-04-01', '99999', 'ALMACEN', '0000A', 'BAR A', 'M2', 'A'), "
                                         "('0009', '2026-03-01', '0000A', 'BAR A', '99999', 'ALMACEN', 'M1', 'B')"));
        // 1400 over 28 days at B; collections at A for the other machine only.
        execute(env.db(), QStringLiteral("INSERT INTO Recauda (Fecha, CodLocal, Maquina, EurBruto, DiasMedias) VALUES "
                                         "('2026-03-24', '0000B', '0001', 600, 14), ('2026-04-07', '0000B', '0001', 800, 14), "
                                         "('2026-03-01', '0000A', '0002', 100, 0)"));
    }

    QStringList moves(const Choice &c)
    {
        // The query comes back as SQL plus binds. Running it through bindAll lets the cases check
        // which Maquina and CodLocal pairs it selects, and in what order.
        const parties::ListingQuery q = installationsQuery(c);
        SqlQuery query(env.db(), q.sql);
        query.bindAll(q.binds).exec();
        QStringList out;
        while (query.next())
            out << query.value(QStringLiteral("Maquina")).toString() + QLatin1Char(' ') + query.value(QStringLiteral("CodLocal")).toString();
        return out;
    }
    QStringList locations(const Choice &c)
    {
        QStringList out;
        // Each walked row prints as machine, location and the move's own day and month, not the
        // period's start.
        for (const LocationRow &r : locationsWalk(env.db(), c))
            out << r.maquina + QLatin1Char(' ') + r.codLocal + QLatin1Char(' ') + r.fecha.toString(QStringLiteral("dd/MM"));
        return out;
    }
};

} // namespace

TEST_F(InstallationListings, TheMovesFollowTheirFilters)
{
    // With no filter every move is listed, 0009 included though it has no MAQUINAS row. The period
    // filter keeps only moves made inside the period. A quote in a filter value matches nothing
    // because it travels as a bound value.
    const struct {
        const char *name;
        Choice choice;
        QStringList moves;
    } cases[] = {
        {"all", Choice{}, {"0001 0000A", "0001 0000B", "0001 0000C", "0002 0000A", "0002 99999", "0009 0000A"}},
        {"type", with([](Choice &c) { c.tipo = "A"; }), {"0002 0000A", "0002 99999"}},
        {"model", with([](Choice &c) { c.modelo = "M1"; c.maquina = "0001"; }), {"0001 0000A", "0001 0000B", "0001 0000C"}},
        {"destination", with([](Choice &c) { c.local = "0000A"; }), {"0001 0000A", "0002 0000A", "0009 0000A"}},
        {"period", with([](Choice &c) { c.desdeFecha = "01/03/2026"; c.hastaFecha = "31/03/2026"; }), {"0001 0000B", "0009 0000A"}},
        {"a quote is a value", with([](Choice &c) { c.local = "A' OR '1'='1"; }), {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(moves(c.choice), c.moves);
    }
}

TEST_F(InstallationListings, TheLocationsWalkStartsWithTheMoveInForce)
{
    // The walk begins with the move in force when the period starts, even if that move came
    // earlier: from March, machine 0001 was still at A, so A opens its list. With only an end,
    // every move up to it is walked. With only a start, 0002's earlier move to A is still in force
    // and heads its list. A type filter from May leaves only 0002's move to the warehouse, and an
    // end before any move yields nothing.
    const struct {
        const char *name;
        Choice choice;
        QStringList rows;
    } cases[] = {
        {"March to April", with([](Choice &c) { c.maquina = "0001"; c.desdeFecha = "01/03/2026"; c.hastaFecha = "30/04/2026"; }),
         {"0001 0000A 01/01", "0001 0000B 10/03"}},
        // At C since 20/05: there the whole of June.
        {"June", with([](Choice &c) { c.maquina = "0001"; c.desdeFecha = "01/06/2026"; c.hastaFecha = "30/06/2026"; }), {"0001 0000C 20/05"}},
        {"only an end", with([](Choice &c) { c.hastaFecha = "30/04/2026"; }),
         {"0001 0000A 01/01", "0001 0000B 10/03", "0002 0000A 15/02", "0002 99999 01/04"}},
        {"only a start", with([](Choice &c) { c.desdeFecha = "15/03/2026"; }),
         {"0001 0000B 10/03", "0001 0000C 20/05", "0002 0000A 15/02", "0002 99999 01/04"}},
        {"a type", with([](Choice &c) { c.tipo = "A"; c.desdeFecha = "01/05/2026"; }), {"0002 99999 01/04"}},
        {"before any move", with([](Choice &c) { c.hastaFecha = "31/12/2025"; }), {}},
        // A code that is no machine is walked only when asked for.
        {"a code asked for", with([](Choice &c) { c.maquina = "0009"; c.hastaFecha = "31/12/2026"; }), {"0009 0000A 01/03"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(locations(c.choice), c.rows);
    }
}

TEST_F(InstallationListings, TheDailyAverageIsGrossOverDaysAtTheDestination)
{
    // One DailyAverage serves every case, so repeating the first case shows that earlier lookups
    // do not change a later answer.
    DailyAverage average(env.db());
    // For 0000B and 0001, the two collections give 1400 gross over 14 + 14 days, which is 50,00 €.
    // Destinations 99999 and 99998 give empty text. A real destination with no collections, or
    // with collections but zero days, gives 0 €.
    const struct {
        const char *destination, *machine, *text;
    } cases[] = {
        {"0000B", "0001", "50,00 €"},
        {"99999", "0002", ""},
        {"99998", "0001", ""},
        {"0000C", "0001", "0 €"},   // no collections
        {"0000A", "0002", "0 €"},   // no days
        {"0000B", "0001", "50,00 €"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(average(c.destination, c.machine), QString::fromUtf8(c.text)) << c.destination << " " << c.machine;
}

TEST_F(InstallationListings, LayoutsMatchTheirExpectedPages)
{
    // The full listing for 0001 across the year is compared with its expected file.
    TFLisInstala installations(env.session(), with([](Choice &c) { c.maquina = "0001"; c.desdeFecha = "01/01/2026"; c.hastaFecha = "31/12/2026"; }));
    ASSERT_TRUE(installations.hasRows());
    test::expectMatchesFile(RAVELMON_EXPECTED("installations_listing.txt"), installations.render()->dump());

    // With one date only, no daily average, and the empty date as the empty mask.
    TFLisInstala noAverage(env.session(), with([](Choice &c) { c.tipo = "A"; c.desdeFecha = "01/01/2026"; c.hastaFecha = "  /  /    "; }));
    const QString dump = noAverage.render()->dump();
    EXPECT_TRUE(dump.contains(QStringLiteral("PERIODO : DEL 01/01/2026 AL   /  /    "))) << dump.toStdString();
    EXPECT_FALSE(dump.contains(QStringLiteral("M. Diaria"))) << dump.toStdString();

    // The locations listing over March and April covers every machine, walked as in the cases
    // above.
    TFLisUbica locations(env.session(), with([](Choice &c) { c.desdeFecha = "01/03/2026"; c.hastaFecha = "30/04/2026"; }));
    ASSERT_TRUE(locations.hasRows());
    test::expectMatchesFile(RAVELMON_EXPECTED("locations_listing.txt"), locations.render()->dump());

    // An unknown machine, or a period that ends before any move, gives a listing without rows.
    EXPECT_FALSE(TFLisInstala(env.session(), with([](Choice &c) { c.maquina = "0404"; })).hasRows());
    EXPECT_FALSE(TFLisUbica(env.session(), with([](Choice &c) { c.hastaFecha = "31/12/2025"; })).hasRows());
}
