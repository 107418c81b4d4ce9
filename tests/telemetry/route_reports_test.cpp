/*
 * Checks the printed route listings built from rows shaped like the `AuxPreparacion` work table:
 * which amounts are marked in bold at a smaller size, page breaks per zone, spacing and the right
 * margin. It also compares whole route and collection-check listings with stored expected dumps.
 * Each listing gets the session, its rows and header lines and is rendered to a
 * `report::Document`, which is inspected item by item or through its text dump.
 */
#include <gtest/gtest.h>

#include "platform/database.h"
#include "support/expected_file.h"
#include "support/qt_print.h"
#include "support/report_texts.h"
#include "support/test_env.h"
#include "telemetry/route_reports.h"

using namespace ravelmon;
using namespace ravelmon::telemetry;

namespace {

QString S(const char *text)
{
    return QString::fromUtf8(text);
}

// A row of AuxPreparacion with the money columns given, the rest 0.
QVariantMap routeRow(const char *local, const char *zona, const char *maq, const QVariantMap &amounts = {})
{
    // DiasRec 7, DiasCheck 12, Porcen 50 and PorcenAnt 48 are fixed, and a test overrides them
    // with `insert` when it needs other values.
    QVariantMap r{{S("CodLocal"), S(local)}, {S("NomLocal"), S("BAR ") + S(local)}, {S("CodMaq"), S(maq)}, {S("Modelo"), S("CIRSA")},
                  {S("Zona"), S(zona)}, {S("DiasRec"), 7}, {S("DiasCheck"), 12}, {S("Porcen"), 50}, {S("PorcenAnt"), 48},
                  {S("Alarmas"), S("")}};
    // Money columns not given become 0.0, so every amount the listing prints arrives as a double.
    for (const char *c : {"UltChequeo", "HopperAct", "ContGen", "Play10", "TotalMonedas", "Rec010", "Rec020", "Rec050", "Rec1", "Rec2",
                          "Rec5", "Rec10", "Rec20", "Rec50"})
        r.insert(S(c), amounts.value(S(c), 0.0));
    return r;
}

// The font of the text printed at `x` mm from the page's left edge on the first page's body.
const report::PageItem *itemAt(const report::Document &doc, double x, const QString &text)
{
    // Only the first page is searched, with a 0,05 mm tolerance on the left edge. The pointer
    // refers into `doc`, and nullptr means no match.
    for (const report::PageItem &i : doc.pages.front().items)
        if (i.kind == report::PageItem::Kind::Text && qAbs(i.rect.left() - x) < 0.05 && i.text == text)
            return &i;
    return nullptr;
}

TEST(RouteReports, AmountsBoldAndSmallerWhereTheyWarn)
{
    test::TestEnv env;
    struct Case {
        const char *column;
        double x;               // its place on the page
        double value;
        double ultChequeo;
        const char *printed;
        bool marked;
    } cases[] = {
        {"HopperAct", 77, 50.0, 50.0, "50,00", false},   // as much as at the check
        {"HopperAct", 77, 49.99, 50.0, "49,99", true},   // a cent less
        {"ContGen", 91, -0.01, 0, "-0,01", true},
        {"ContGen", 91, 0, 0, "0,00", false},
        {"Rec1", 161, -15.0, 0, "-15,00", true},
        {"Rec50", 226, 20.0, 0, "20,00", false},
    };
    for (const Case &c : cases) {
        TFLisPreparacion listing(env.session(), {routeRow("00001", "N", "0001", {{S(c.column), c.value}, {S("UltChequeo"), c.ultChequeo}})}, {}, false);
        const auto doc = listing.render();
        const report::PageItem *i = itemAt(*doc, c.x, S(c.printed));
        // The whole dump is printed on failure to show where the text actually went.
        ASSERT_NE(i, nullptr) << c.column << " " << c.printed << "\n" << doc->dump().toStdString();
        EXPECT_EQ(i->font.bold, c.marked) << c.column << " " << c.printed;
        // A marked amount is bold at 7 pt and any other one is plain at 8 pt.
        EXPECT_EQ(i->font.pt, c.marked ? 7.0 : 8.0) << c.column << " " << c.printed;
    }
}

TEST(RouteReports, ZoneReportStartsAZoneOnEachPageWhenAsked)
{
    test::TestEnv env;
    // CENTRO has two rows, so three zone bands are expected.
    const std::vector<QVariantMap> rows{routeRow("00001", "CENTRO", "0001"), routeRow("00002", "CENTRO", "0002"),
                                        routeRow("00003", "NORTE", "0003"), routeRow("00004", "SUR", "0004")};
    for (bool pagina : {false, true}) {
        TFLisPreparacionZona listing(env.session(), rows, {S("EMPRESA : A"), S("Zona: "), S("")}, false, pagina);
        const auto doc = listing.render();
        // Asking for a page per zone gives one page for each of the three zones, otherwise all fit
        // on one.
        EXPECT_EQ(doc->pageCount(), pagina ? 3 : 1);
        // The quotes match only the exact text "Zona:", so the header line "Zona: " with its space
        // is not counted.
        EXPECT_EQ(doc->dump().count(S("\"Zona:\"")), 3);
        EXPECT_EQ(doc->dump().count(S("fill #e9e9e9")), 3) << "the zone band is grey";
    }
    // A true fourth argument switches the listing to its "Total efectivo" heading.
    TFLisPreparacionZona cash(env.session(), rows, {}, true, false);
    EXPECT_TRUE(cash.render()->dump().contains(S("\"Total efectivo\"")));
}

// Route preparation's columns read apart: the days since the collection and its prize "%" never
// run together ("9 63,00"), and a long note stays within the right margin, wrapped.
TEST(RouteReports, DaysAndPercentStandApartAndTheNoteStaysWithinTheMargin)
{
    test::TestEnv env;
    QVariantMap row = routeRow("00001", "N", "0001", {{S("ContGen"), 120.0}});
    row.insert(S("DiasRec"), 9);
    row.insert(S("Porcen"), 63.0);
    row.insert(S("Alarmas"), S("PUERTA ABIERTA, BILLETERO LLENO, HOPPER BAJO"));
    TFLisPreparacion route(env.session(), {row}, {S("CONTROL : A"), S(""), S("")}, false);
    const auto doc = route.render();
    EXPECT_EQ(test::touchingTexts(*doc), QStringList{});
    const report::Layout &lay = route.layout();
    // The right edge is the left margin plus the printable width, and no text may start past it.
    EXPECT_EQ(test::textsPast(*doc, lay.margins.left() + lay.printableWidth()), QStringList{});
    EXPECT_TRUE(doc->dump().contains(S("PUERTA"))) << doc->dump().toStdString();
}

TEST(RouteReports, ListingsPages)
{
    test::TestEnv env;
    // The listing's header takes the company from the Empresa table, so a default company is added
    // first.
    execute(env.db(), S("INSERT INTO Empresa (Control, Empresa, EmpresaPredeterminada) VALUES ('A', 'RECREATIVOS SUR', 1)"));
    TFLisPreparacion route(env.session(),
                           {routeRow("00001", "N", "0001", {{S("HopperAct"), 50.0}, {S("UltChequeo"), 45.0}, {S("Rec2"), 60.0}, {S("TotalMonedas"), 60.0}}),
                            routeRow("00001", "N", "0002", {{S("ContGen"), 10.0}, {S("Play10"), -10.0}})},
                           {S("CONTROL : A"), S(""), S("Recaudador: PACO")}, false);
    test::expectMatchesFile(RAVELMON_EXPECTED("route_preparation_listing.txt"), route.render()->dump());

    QVariantMap check{{S("CodLocal"), S("00001")}, {S("NomLocal"), S("BAR UNO")}, {S("CodMaq"), S("0001")}, {S("Modelo"), S("CIRSA")},
                      {S("DiasCheck"), 18}, {S("UltChequeoTeorico"), 50.0}, {S("HopperActTeorico"), 50.0}, {S("HopperActReal"), 50.0},
                      {S("ChequeadoReal"), S("N")}, {S("ContGenTeorico"), 10.0}, {S("ContGenReal"), 10.0}, {S("DiasRecTeorico"), 7},
                      {S("PorcenTeorico"), 50}, {S("Rec1Teorico"), 70.0}, {S("Rec1Real"), 5.0}, {S("Rec2Real"), -3.0},
                      {S("Play10Teorico"), 60.0}, {S("Play10Real"), 1.5}, {S("TotalMonedasTeorico"), 70.0}, {S("TotalMonedasReal"), 45.0},
                      {S("DiferReal"), -0.5}, {S("RecupReal"), 2.0}};
    // Each of the nine denominations needs both a Teorico and a Real amount, so those not given
    // are added as 0.0. Rec1Teorico, Rec1Real and Rec2Real keep their values.
    for (const char *d : {"010", "020", "050", "1", "2", "5", "10", "20", "50"})
        for (const char *kind : {"Teorico", "Real"})
            if (!check.contains(S("Rec") + S(d) + S(kind)))
                check.insert(S("Rec") + S(d) + S(kind), 0.0);
    TFLisComprobacion listing(env.session(), {check}, {S("CONTROL : A"), S("Zona: NORTE"), S("")});
    test::expectMatchesFile(RAVELMON_EXPECTED("collection_check_listing.txt"), listing.render()->dump());
}

} // namespace
