/*
 * Tests the potential-clients service against a seeded test database: the heading lines a
 * ProspectSelection prints, the listing SQL's filters and ordering, the rendered report's group
 * captions and pages, and the Prospects datasets' checks, defaults and deletion. ProspectsTest
 * seeds four prospects and four visits before each test. Its helpers run the same selection two
 * ways: through prospectListingSql with its bind map, and through TFGC_LisLocales rendering. That
 * lets each grouping's row order and printed bands be checked against the same rows. The heading
 * test builds selections only and touches no fixture.
 */
#include <gtest/gtest.h>

#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/report/report.h"
#include "service/potential_clients.h"
#include "support/expected_file.h"
#include "support/qt_print.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::service;

// The names below stay reachable unqualified from the tests, while the named namespace keeps them
// apart from same-named helpers in other test files linked into the same binary.
inline namespace potential_clients_test {

// Plain QDate construction; an impossible day gives an invalid QDate, as QDate itself does.
QDate D(int y, int m, int d) { return QDate(y, m, d); }

// Each test gets a fresh TestEnv, so the rows inserted in SetUp are the only prospects and visits
// present.
struct ProspectsTest : ::testing::Test {
    test::TestEnv env;

    // Four prospects: two visited, one never, one in another province.
    void SetUp() override
    {
        // Prospect 3 never gets a visit and prospect 4 is the only one outside TOLEDO province.
        // Prospects 1 and 4 share a contract end of 2027-03-31, and 2 and 4 share a next visit of
        // 2027-01-05, so some groupings put two rows under one band.
        const struct {
            int id;
            const char *local, *poblacion, *provincia, *comercial, *fin, *prox;
        } prospects[] = {
            {1, "BAR EL PASO", "TOLEDO", "TOLEDO", "ANA", "2027-03-31", "2027-01-10"},
            {2, "CAFETERÍA O'NEILL", "TALAVERA", "TOLEDO", "LUIS", "2026-12-31", "2027-01-05"},
            {3, "MESÓN LA RUTA", "TOLEDO", "TOLEDO", "ANA", "2027-06-30", "2027-02-01"},
            {4, "PUB CENTRAL", "CUENCA", "CUENCA", "LUIS", "2027-03-31", "2027-01-05"},
        };
        // Every row gets the same operator, address, contract start, machine count and
        // authorisation expiry (2027-01-15), so none of those columns can tell the prospects
        // apart. Text goes through fromUtf8 and named binds, so the accents and the apostrophe in
        // O'NEILL reach the database as values.
        for (const auto &p : prospects)
            execute(env.db(),
                    QStringLiteral("INSERT INTO ClientesPotenciales (Id, EmpresaOperadora, Local, Direccion, Poblacion, Provincia, "
                                   "FContrato, FFinContrato, NMaq, FAutorizacion, VtoAutorizacion, Comercial, FProxVisita) VALUES "
                                   "(:id, 'RECREATIVOS SUR', :l, 'C/ MAYOR 1', :p, :v, '2023-04-01', :f, 2, '2022-01-15', "
                                   "'2027-01-15', :c, :n)"),
                    {{":id", p.id}, {":l", QString::fromUtf8(p.local)}, {":p", QString::fromUtf8(p.poblacion)},
                     {":v", QString::fromUtf8(p.provincia)}, {":c", QString::fromUtf8(p.comercial)},
                     {":f", QString::fromUtf8(p.fin)}, {":n", QString::fromUtf8(p.prox)}});
        // Prospect 1 gets two visits, so its last visit is the later one (2026-11-20), not the
        // first inserted. All visits are stored under representative ANA whatever the prospect's
        // own representative.
        const struct {
            int cliente;
            const char *fecha;
        } visits[] = {{1, "2026-11-20"}, {1, "2026-10-02"}, {2, "2026-09-15"}, {4, "2026-11-28"}};
        for (const auto &v : visits)
            execute(env.db(), QStringLiteral("INSERT INTO VisitasPotenciales (Cliente, Fecha, Comercial) VALUES (:c, :f, 'ANA')"),
                    {{":c", v.cliente}, {":f", QString::fromUtf8(v.fecha)}});
    }

    // prospectListingSql writes into binds the values its SQL refers to, so they have to be bound
    // before exec. Rows come back in the SQL's own ORDER BY, read from its column aliased local.
    QStringList locales(const ProspectSelection &sel)
    {
        QVariantMap binds;
        SqlQuery q(env.db(), prospectListingSql(sel, binds));
        q.bindAll(binds).exec();
        QStringList out;
        while (q.next())
            out << q.value(QStringLiteral("local")).toString();
        return out;
    }

    // Goes through the listing class with the session rather than the raw SQL, so the bands
    // checked come from the rendered pages.
    std::shared_ptr<report::Document> render(const ProspectSelection &sel)
    {
        TFGC_LisLocales listing(env.session(), sel);
        return listing.render();
    }
};

// The bold group captions of a run, in order.
QStringList groupBands(const report::Document &doc)
{
    // A caption is told apart from other page text only by being bold at 9 points. Another bold 9
    // pt item in the report would also be counted here.
    QStringList out;
    for (const report::Page &p : doc.pages)
        for (const report::PageItem &i : p.items)
            if (i.kind == report::PageItem::Kind::Text && i.font.bold && i.font.pt == 9)
                out << i.text;
    return out;
}

} // namespace

// Each selection yields four lines: the date filters, representative and establishment, town and
// province, and the grouping. An empty selection still prints the grouping, and it defaults to
// Local.
TEST(ProspectHeadings, EachFilterWritesItsPartOfItsLine)
{
    ProspectSelection all;
    all.visita = {D(2026, 1, 1), D(2026, 12, 31)};
    all.vtoContrato = {D(2027, 1, 1), D(2027, 6, 30)};
    all.vtoAutorizacion = {D(2027, 2, 1), {}};
    all.proximaVisita = {{}, D(2027, 3, 1)};
    all.comercial = QStringLiteral("ANA");
    all.local = QStringLiteral("BAR");
    all.poblacion = QStringLiteral("TOLEDO");
    all.provincia = QStringLiteral("TOLEDO");
    all.grouping = ProspectGrouping::Comercial;
    // Builds a default selection with just the one change the lambda makes, so each case shows one
    // filter's own text.
    auto with = [](auto set) {
        ProspectSelection s;
        set(s);
        return s;
    };
    // The expected strings keep each filter's exact spacing: the visit range reads "Desde:" while
    // the expiry ranges read "Desde :". A range with only its "to" date prints just " Hasta : …".
    // In the all case, that next-visit text follows the authorisation's "Desde" on the first line.
    const struct {
        const char *name;
        ProspectSelection sel;
        QStringList lines;
    } cases[] = {
        {"none", {}, {"", "", "", "Agrupado por Local"}},
        {"visit", with([](ProspectSelection &s) { s.visita = {D(2026, 1, 1), D(2026, 12, 31)}; }),
         {" FECHA VISITA - Desde: 01/01/2026 Hasta: 31/12/2026", "", "", "Agrupado por Local"}},
        {"contract", with([](ProspectSelection &s) { s.vtoContrato = {D(2027, 1, 1), D(2027, 6, 30)}; }),
         {" VTO.CONTRATO - Desde : 01/01/2027 Hasta : 30/06/2027", "", "", "Agrupado por Local"}},
        {"authorisation from only", with([](ProspectSelection &s) { s.vtoAutorizacion.from = D(2027, 2, 1); }),
         {" VTO.AUTORIZACIÓN - Desde : 01/02/2027", "", "", "Agrupado por Local"}},
        {"next visit to only", with([](ProspectSelection &s) { s.proximaVisita.to = D(2027, 3, 1); }),
         {" Hasta : 01/03/2027", "", "", "Agrupado por Local"}},
        {"representative", with([](ProspectSelection &s) { s.comercial = QStringLiteral("ANA"); }),
         {"", " COMERCIAL: ANA", "", "Agrupado por Local"}},
        {"establishment", with([](ProspectSelection &s) { s.local = QStringLiteral("BAR"); }),
         {"", " LOCAL: BAR", "", "Agrupado por Local"}},
        {"town", with([](ProspectSelection &s) { s.poblacion = QStringLiteral("TOLEDO"); }),
         {"", "", " POBLACIÓN: TOLEDO", "Agrupado por Local"}},
        {"province and grouping",
         with([](ProspectSelection &s) {
             s.provincia = QStringLiteral("CUENCA");
             s.grouping = ProspectGrouping::UltimaVisita;
         }),
         {"", "", " PROVINCIA: CUENCA", "Agrupado por Última visita"}},
        {"all", all,
         {" FECHA VISITA - Desde: 01/01/2026 Hasta: 31/12/2026 VTO.CONTRATO - Desde : 01/01/2027 Hasta : 30/06/2027"
          " VTO.AUTORIZACIÓN - Desde : 01/02/2027 Hasta : 01/03/2027",
          " COMERCIAL: ANA LOCAL: BAR", " POBLACIÓN: TOLEDO PROVINCIA: TOLEDO", "Agrupado por Comercial"}},
    };
    // The case name is streamed into the failure message so a mismatch says which selection
    // produced it.
    for (const auto &c : cases)
        EXPECT_EQ(prospectHeadingLines(c.sel), c.lines) << c.name;
}

// Sorting follows the grouping's field, and a band prints only when that field changes. For
// example, VtoContrato sorts 2026-12-31 (CAFETERÍA), then 2027-03-31 (BAR and PUB under one band),
// then 2027-06-30, which gives three bands for four rows.
TEST_F(ProspectsTest, EachGroupingOrdersByItsFieldAndPrintsABandWhenItChanges)
{
    const struct {
        ProspectGrouping grouping;
        QStringList locales;
        QStringList bands;
    } cases[] = {
        {ProspectGrouping::Local,
         {"BAR EL PASO", "CAFETERÍA O'NEILL", "MESÓN LA RUTA", "PUB CENTRAL"},
         {"BAR EL PASO", "CAFETERÍA O'NEILL", "MESÓN LA RUTA", "PUB CENTRAL"}},
        {ProspectGrouping::Poblacion,
         {"PUB CENTRAL", "CAFETERÍA O'NEILL", "BAR EL PASO", "MESÓN LA RUTA"},
         {"CUENCA", "TALAVERA", "TOLEDO"}},
        {ProspectGrouping::VtoContrato,
         {"CAFETERÍA O'NEILL", "BAR EL PASO", "PUB CENTRAL", "MESÓN LA RUTA"},
         {"31/12/2026", "31/03/2027", "30/06/2027"}},
        // A prospect never visited comes first, under an empty band.
        {ProspectGrouping::UltimaVisita,
         {"MESÓN LA RUTA", "CAFETERÍA O'NEILL", "BAR EL PASO", "PUB CENTRAL"},
         {"", "15/09/2026", "20/11/2026", "28/11/2026"}},
        {ProspectGrouping::ProximaVisita,
         {"CAFETERÍA O'NEILL", "PUB CENTRAL", "BAR EL PASO", "MESÓN LA RUTA"},
         {"05/01/2027", "10/01/2027", "01/02/2027"}},
        {ProspectGrouping::Comercial,
         {"BAR EL PASO", "MESÓN LA RUTA", "CAFETERÍA O'NEILL", "PUB CENTRAL"},
         {"ANA", "LUIS"}},
    };
    // The same default-filter selection feeds both the SQL order check and the rendered band
    // check, differing only in grouping.
    for (const auto &c : cases) {
        ProspectSelection sel;
        sel.grouping = c.grouping;
        EXPECT_EQ(locales(sel), c.locales) << int(c.grouping);
        EXPECT_EQ(groupBands(*render(sel)), c.bands) << int(c.grouping);
    }
}

// The ranges include both ends: the contract range ending 2027-03-31 keeps BAR and PUB, which
// expire on that day, and the next-visit "to" of 2027-01-05 keeps both prospects due that day. The
// text filters ignore case, so "o'neill" finds O'NEILL and "toledo" matches. A typed "%" finds
// nothing. Town and province must both match, so CAFETERÍA (town TALAVERA, province TOLEDO) drops
// out.
TEST_F(ProspectsTest, FiltersKeepTheProspectsTheyNameAndAQuoteIsMatchedAsTyped)
{
    const struct {
        const char *name;
        ProspectSelection sel;
        QStringList locales;
    } cases[] = {
        // A visit inside the range keeps its prospect; one outside it and none at all do not.
        {"visit range", {.visita = {D(2026, 11, 1), D(2026, 11, 25)}}, {"BAR EL PASO"}},
        {"visit from", {.visita = {D(2026, 9, 1), {}}}, {"BAR EL PASO", "CAFETERÍA O'NEILL", "PUB CENTRAL"}},
        {"contract expiry", {.vtoContrato = {D(2027, 1, 1), D(2027, 3, 31)}}, {"BAR EL PASO", "PUB CENTRAL"}},
        {"next visit", {.proximaVisita = {{}, D(2027, 1, 5)}}, {"CAFETERÍA O'NEILL", "PUB CENTRAL"}},
        {"representative", {.comercial = "LUIS"}, {"CAFETERÍA O'NEILL", "PUB CENTRAL"}},
        {"quote", {.local = "o'neill"}, {"CAFETERÍA O'NEILL"}},
        {"wildcard typed", {.local = "%"}, {}},
        {"town and province", {.poblacion = "toledo", .provincia = "TOLEDO"}, {"BAR EL PASO", "MESÓN LA RUTA"}},
    };
    // Checks the SQL's rows only; the report is not rendered for these cases.
    for (const auto &c : cases)
        EXPECT_EQ(locales(c.sel), c.locales) << c.name;

    // A "from" after its "to" gives a message naming both dates, while equal dates give an empty
    // string, meaning no problem.
    EXPECT_EQ(prospectSelectionProblem({.visita = {D(2026, 2, 1), D(2026, 1, 1)}}),
              QStringLiteral("LA FECHA DESDE (01/02/2026) ES POSTERIOR A LA FECHA HASTA (01/01/2026)"));
    EXPECT_EQ(prospectSelectionProblem({.proximaVisita = {D(2026, 1, 1), D(2026, 1, 1)}}), QString());
}

// Compares the whole rendered dump of TOLEDO's three prospects, grouped by town, against a stored
// expected-text file.
TEST_F(ProspectsTest, ListingMatchesExpectedPages)
{
    ProspectSelection sel;
    sel.provincia = QStringLiteral("TOLEDO");
    sel.grouping = ProspectGrouping::Poblacion;
    test::expectMatchesFile(RAVELMON_EXPECTED("potential_clients_listing.txt"), render(sel)->dump());
}

// Exercises the Prospects datasets directly, with no window.
TEST_F(ProspectsTest, AProspectNeedsItsNameAndGoesWithItsVisitsOrNotAtAll)
{
    Prospects p(env.session());
    p.open();
    Dataset &c = p.TClientes();
    c.append();
    c.setValue(QStringLiteral("Poblacion"), QStringLiteral("TOLEDO"));
    // A prospect with a town but no establishment name is refused with an Abort and one message.
    // After cancel the seeded count of 4 is unchanged, so nothing was written.
    EXPECT_THROW(c.post(), Abort);
    EXPECT_EQ(env.msg().texts(), QStringList{"EL NOMBRE DEL LOCAL ES OBLIGATORIO"});
    c.cancel();
    EXPECT_EQ(scalar(env.db(), QStringLiteral("SELECT COUNT(*) FROM ClientesPotenciales")).toInt(), 4);

    // A visit added under a prospect takes it, today and its representative.
    ASSERT_TRUE(c.locate(QStringLiteral("Id"), 3));
    // The new visit's defaults come from the prospect under the cursor (Id 3, representative ANA)
    // and from the session's today.
    p.TVisitas().append();
    EXPECT_EQ(p.TVisitas().value(QStringLiteral("Cliente")).toInt(), 3);
    EXPECT_EQ(p.TVisitas().field(QStringLiteral("Fecha")).asDate(), env.session().today());
    EXPECT_EQ(p.TVisitas().value(QStringLiteral("Comercial")).toString(), QStringLiteral("ANA"));
    p.TVisitas().cancel();

    // When its visits cannot go, the prospect stays.
    ASSERT_TRUE(c.locate(QStringLiteral("Id"), 1));
    // The trigger makes any deletion of a visit fail. Removing prospect 1, which has two visits,
    // then throws and leaves the prospect row in place, so the prospect is not deleted on its own.
    execute(env.db(), QStringLiteral("CREATE TRIGGER keep BEFORE DELETE ON VisitasPotenciales BEGIN "
                                     "SELECT RAISE(ABORT, 'kept'); END"));
    EXPECT_THROW(c.remove(), DbError);
    EXPECT_EQ(scalar(env.db(), QStringLiteral("SELECT COUNT(*) FROM ClientesPotenciales WHERE Id = 1")).toInt(), 1);
    execute(env.db(), QStringLiteral("DROP TRIGGER keep"));
    // With the trigger gone, prospect 1 and its two visits go together. This leaves the two visits
    // of prospects 2 and 4 (4 seeded minus 2).
    c.remove();
    EXPECT_EQ(scalar(env.db(), QStringLiteral("SELECT COUNT(*) FROM ClientesPotenciales WHERE Id = 1")).toInt(), 0);
    EXPECT_EQ(scalar(env.db(), QStringLiteral("SELECT COUNT(*) FROM VisitasPotenciales WHERE Cliente = 1")).toInt(), 0);
    EXPECT_EQ(scalar(env.db(), QStringLiteral("SELECT COUNT(*) FROM VisitasPotenciales")).toInt(), 2);
}
