#include <gtest/gtest.h>

#include "collection_reports/collection_listings.h"
#include "collection_reports/not_collected.h"
#include "platform/database.h"
#include "support/report_texts.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::collection_reports;

inline namespace not_collected_test {

// Clients by mark and zone, their machines, and collections around March 2026:
//   00001 "A" Z1, machine 0001, collected in March (and in December before): collected.
//   00002 "I": inactive. 00003 "" Z1, machine 0002 never collected.
//   00004 " " Z1, machine 0003 collected in January. 00005 "A" Z2, collected in January under
//   zone Z1. The warehouse and the scrapyard, marked "A", hold machine 0004, never collected.
struct NotCollected : ::testing::Test {
    test::TestEnv env;

    void SetUp() override
    {
        execute(env.db(), QStringLiteral("INSERT INTO Clientes (Codigo, Local, Marca, Zona, Recaudador) VALUES "
                                         "('00001', 'BAR UNO', 'A', 'Z1', 'R1'), ('00002', 'BAR DOS', 'I', 'Z1', 'R1'), "
                                         "('00003', 'BAR TRES', '', 'Z1', 'R1'), ('00004', 'BAR CUATRO', ' ', 'Z1', 'R2'), "
                                         "('00005', 'BAR CINCO', 'A', 'Z2', 'R2')"));
        execute(env.db(), QStringLiteral("UPDATE Clientes SET Marca = 'A', Zona = 'Z1' WHERE Codigo IN ('99999', '99998')"));
        execute(env.db(), QStringLiteral("INSERT INTO MAQUINAS (Codigo, Local, Modelo) VALUES ('0001', '00001', 'CIRSA'), "
                                         "('0002', '00003', 'FRANCO'), ('0003', '00004', 'RECRE'), ('0004', '99999', 'VIEJA')"));
        execute(env.db(), QStringLiteral("INSERT INTO Recauda (Fecha, CodLocal, Maquina, Zona, EurBruto) VALUES "
                                         "('2025-12-01', '00001', '0001', 'Z1', 10), ('2026-03-10', '00001', '0001', 'Z1', 10), "
                                         "('2026-01-15', '00004', '0003', 'Z1', 10), ('2026-01-20', '00005', '0005', 'Z1', 10)"));
    }

    std::unique_ptr<CollectionListing> run(ListingFilterInput in, bool machines)
    {
        CollectionListings hub(env.session());
        hub.options().chooseType(NoRecaudados);
        hub.options()[QStringLiteral("CheckMaqNoRec")].value = machines;
        return hub.prepare(in, {});
    }
};

QStringList body(const report::Document &doc, double x)
{
    // The body: under the page header's column titles, above the page footer.
    return test::textsAt(doc, x, [](const report::PageItem &i) { return i.rect.top() > 32 && i.rect.top() < 270 && !i.font.bold; });
}

} // namespace

TEST_F(NotCollected, ClientsByMarkPeriodAndTheClientsOwnZone)
{
    struct Case {
        const char *name;
        const char *zona;
        QStringList codes, last;
    } cases[] = {
        // Collected once in March: left out; inactive and the stores never; "" and " " listed.
        {"no filter", "", {"00003", "00004", "00005"}, {"", "15/01/2026", "20/01/2026"}},
        // The zone is the client's own: 00005 was collected under Z1 but is a Z2 client.
        {"zone Z1", "Z1", {"00003", "00004"}, {"", "15/01/2026"}},
        {"zone Z2", "Z2", {"00005"}, {"20/01/2026"}},
    };
    for (const Case &c : cases) {
        ListingFilterInput in;
        in.desdeFecha = QStringLiteral("01/03/2026");
        in.hastaFecha = QStringLiteral("31/03/2026");
        in.zona = QString::fromLatin1(c.zona);
        const auto listing = run(in, false);
        ASSERT_NE(listing, nullptr) << c.name;
        const auto doc = listing->render();
        EXPECT_EQ(body(*doc, 10), c.codes) << c.name;
        EXPECT_EQ(body(*doc, 120), c.last) << c.name;
    }
    ListingFilterInput none;
    none.desdeFecha = QStringLiteral("01/01/2026");
    none.zona = QStringLiteral("Z3");
    EXPECT_EQ(run(none, false), nullptr);
    EXPECT_EQ(env.msg().texts(), QStringList{"No existen datos para Listado"});
}

TEST_F(NotCollected, MachinesWithTheirLastCollectionAndDays)
{
    struct Case {
        const char *name;
        const char *desde, *hasta;
        QStringList machines, last, days, summary;
    } cases[] = {
        // Never collected: empty date and days, still counted. The warehouse's machine never.
        {"period", "01/03/2026", "31/03/2026", {"0002", "0003"}, {"", "15/01/2026"}, {"", "75"},
         {"NO RECAUDADAS: 2", "RECAUDADAS: 1", "TOTAL MAQUINAS: 3"}},
        // One end alone: no period for the machines, so only those never collected.
        {"from only", "01/03/2026", "  /  /    ", {"0002"}, {""}, {""},
         {"NO RECAUDADAS: 1", "RECAUDADAS: 1", "TOTAL MAQUINAS: 2"}},
    };
    for (const Case &c : cases) {
        ListingFilterInput in;
        in.desdeFecha = QString::fromLatin1(c.desde);
        in.hastaFecha = QString::fromLatin1(c.hasta);
        const auto listing = run(in, true);
        ASSERT_NE(listing, nullptr) << c.name;
        const auto doc = listing->render();
        EXPECT_EQ(body(*doc, 20), c.machines) << c.name;
        EXPECT_EQ(body(*doc, 115), c.last) << c.name;
        EXPECT_EQ(body(*doc, 147), c.days) << c.name;
        QStringList summary;
        for (const QString &t : test::textsAt(*doc, 10) + test::textsAt(*doc, 75) + test::textsAt(*doc, 140))
            if (t.contains(QStringLiteral("RECAUDADAS")) || t.startsWith(QStringLiteral("TOTAL")))
                summary << t;
        EXPECT_EQ(summary, c.summary) << c.name;
    }
}

// The filters that name the client restrict the machine's client; the gross bound, which the
// client has not, is left out of the machines instead of failing them.
TEST_F(NotCollected, MachinesFollowTheClientsZoneAndIgnoreAmounts)
{
    ListingFilterInput in;
    in.desdeFecha = QStringLiteral("01/03/2026");
    in.hastaFecha = QStringLiteral("31/03/2026");
    in.recaudador = QStringLiteral("R2");
    in.desdeImporte = Money::fromInt(5);
    const auto listing = run(in, true);
    ASSERT_NE(listing, nullptr);
    EXPECT_EQ(body(*listing->render(), 20), QStringList{"0003"});
    EXPECT_TRUE(env.msg().texts().isEmpty()) << env.msg().texts().join(QLatin1Char('|')).toStdString();
}
