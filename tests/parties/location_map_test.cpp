/*
 * Tests how client and collection positions become a map view and an address. mapViewOf takes its
 * zoom from the latitude spread, lowers it to the longitude cap when that is smaller, and centres
 * on the midpoint. mapAddress writes the view and percent-encoded labels into a query that
 * parseMapAddress reads back. LocationMap, over a test session, gathers client points while
 * leaving out a zero coordinate, asks before deleting a position, and labels collection points
 * with the client, the machine and the time.
 */
#include <gtest/gtest.h>

#include "parties/location_map.h"
#include "platform/database.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::parties;

namespace {
// Only the coordinates matter to the zoom cases, so every point gets the same label.
MapPoint at(double lat, double lon) { return {lat, lon, QStringLiteral("X")}; }
} // namespace

TEST(LocationMapView, ZoomAndCentreFollowTheSpreadOfThePoints)
{
    // Worked, from the step edges below (1/128 gives 16, and each doubling drops one step): a
    // latitude spread of 0.3 lies in (0.25, 0.5] and gives 10. In the third case, latitude 1 gives
    // 9, but longitude 100 lies in (64, 128], where the cap is 3, so the zoom is 3. In the last
    // case, latitude 0.001 gives 16 and longitude 0.5 caps it at 11.
    struct Case {
        const char *name;
        std::vector<MapPoint> points;
        int zoom;
        double lat, lon;
    } cases[] = {
        {"one client", {at(40.4, -3.7)}, 16, 40.4, -3.7},
        {"0.3 latitude, 0.01 longitude", {at(40.0, -3.70), at(40.3, -3.71)}, 10, 40.15, -3.705},
        {"100 longitude, 1 latitude", {at(10, -50), at(11, 50)}, 3, 10.5, 0},
        {"over 128 latitude", {at(-70, 0), at(70, 0)}, 1, 0, 0},
        {"same place twice", {at(40, -3), at(40, -3)}, 16, 40, -3},
        {"longitude caps the zoom", {at(40, 0), at(40.001, 0.5)}, 11, 40.0005, 0.25},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const MapView v = mapViewOf(c.points);
        EXPECT_EQ(v.zoom, c.zoom);
        // The centres are float midpoints, such as (40.0 + 40.3) / 2 = 40.15, so they are compared
        // within a tolerance.
        EXPECT_NEAR(v.latCenter, c.lat, 1e-9);
        EXPECT_NEAR(v.lonCenter, c.lon, 1e-9);
    }
    // The edges of the steps belong to the smaller spread.
    EXPECT_EQ(zoomForLatitudeSpread(1.0 / 128), 16);
    EXPECT_EQ(zoomForLatitudeSpread(0.5), 10);
    // A spread of 256 or more stays at zoom 1.
    EXPECT_EQ(zoomForLatitudeSpread(256), 1);
    EXPECT_EQ(zoomCapForLongitudeSpread(1.0 / 64), 16);
    EXPECT_EQ(zoomCapForLongitudeSpread(256), 2);
    // 300 lies past the 256 step, so the cap drops from 2 to 1.
    EXPECT_EQ(zoomCapForLongitudeSpread(300), 1);
}

TEST(LocationMapView, LabelsAreEncodedSoNoNameSplitsAPoint)
{
    // The label holds "*" and "_", the characters that end a point and split its fields in the
    // pois list, so they must come out encoded.
    MapView v = mapViewOf({{40.5, -3.25, QStringLiteral("00001 BAR *LA_PEÑA* & <b>CO</b>")}, {41, -3, QStringLiteral("00002 DOS")}});
    const QString address = mapAddress(QStringLiteral("http://mapas/geolocalizar_clientes2.html"), v);
    // Worked: the latitude spread of 0.5 gives 10, and the longitude spread of 0.25 only caps at
    // 12. The centre is (40.5 + 41) / 2 = 40.75 and (-3.25 + -3) / 2 = -3.125. Each point is
    // written as lat_lon_label and ended by "*", the list is quoted, and NumPois counts the
    // points.
    EXPECT_EQ(address,
              QStringLiteral("http://mapas/geolocalizar_clientes2.html?Zoom=10&LatCenter=40.75&LongCenter=-3.125&pois=\""
                             "40.5_-3.25_00001%20BAR%20%2ALA%5FPE%C3%91A%2A%20%26%20%3Cb%3ECO%3C%2Fb%3E*"
                             "41_-3_00002%20DOS*\"&NumPois=2"));
    const auto back = parseMapAddress(address);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->zoom, 10);
    ASSERT_EQ(back->points.size(), 2u);
    EXPECT_EQ(back->points[0].label, QStringLiteral("00001 BAR *LA_PEÑA* & <b>CO</b>"));
    EXPECT_EQ(back->points[0].lat, 40.5);
    EXPECT_EQ(back->points[1].lon, -3.0);
    // An encoded "_" written back as itself, as a browser's address may be, splits nothing.
    const auto plain = parseMapAddress(QString(address).replace(QStringLiteral("%5F"), QStringLiteral("_")));
    // The parse still yields two points with the full label, so a literal "_" inside a label does
    // not split the point.
    ASSERT_TRUE(plain.has_value());
    ASSERT_EQ(plain->points.size(), 2u);
    EXPECT_EQ(plain->points[0].label, QStringLiteral("00001 BAR *LA_PEÑA* & <b>CO</b>"));
}

TEST(LocationMap, ClientsCollectionsAndTheDeletedPosition)
{
    test::TestEnv env;
    // Client 00003 has latitude 0 and is left out; Marca 'I' on 00001 does not hide it.
    execute(env.db(), QStringLiteral("INSERT INTO Clientes (Codigo, Local, Latitud, Longitud, Marca) VALUES "
                                     "('00001', 'UNO', 40.1, -3.1, 'I'), ('00002', 'DOS', 40.2, -3.2, NULL), "
                                     "('00003', 'TRES', 0, -3.3, NULL)"));
    LocationMap map(env.session());

    // "Cliente" with nothing typed: the warning, no points.
    EXPECT_FALSE(map.clientPoints(true, QString()).has_value());
    // Asking for one client with an empty code warns and gives no list.
    EXPECT_EQ(env.msg().last(), QStringLiteral(" Debe seleccionar un cliente. "));

    // Inactive clients with a position are shown; a client with a 0 is not.
    auto all = map.clientPoints(false, QString());
    ASSERT_TRUE(all.has_value());
    ASSERT_EQ(all->size(), 2u);
    EXPECT_EQ(all->at(0).label, QStringLiteral("00001 UNO"));
    // Client 00003 yields no point, so addressFor warns and returns no address.
    EXPECT_FALSE(map.addressFor(*map.clientPoints(true, QStringLiteral("00003"))).has_value());
    EXPECT_EQ(env.msg().last(), QStringLiteral("NO SE HA ENCONTRADO NINGUNA LOCALIZACIÓN."));
    // With one point the zoom is 16 and the centre is the point itself.
    EXPECT_EQ(*map.addressFor(*map.clientPoints(true, QStringLiteral("00002"))),
              QStringLiteral("geolocalizar_clientes2.html?Zoom=16&LatCenter=40.2&LongCenter=-3.2&pois=\"40.2_-3.2_00002%20DOS*\"&NumPois=1"));

    // The queued No answers only the first question, so the first call keeps the position and the
    // second deletes it.
    env.msg().answer(MsgResult::No);
    EXPECT_FALSE(map.deletePosition(QStringLiteral("00002")));
    EXPECT_TRUE(map.deletePosition(QStringLiteral("00002")));
    EXPECT_EQ(env.msg().last(), QStringLiteral("Ubicación borrada con éxito"));
    // Only 00001 still has a position.
    EXPECT_EQ(map.clientPoints(false, QString())->size(), 1u);
    // An empty code is refused before any question is asked.
    EXPECT_FALSE(map.deletePosition(QString()));
    EXPECT_EQ(env.msg().last(), QStringLiteral("No existe cliente seleccionado"));

    // Where the collections of one date and hour were taken.
    execute(env.db(), QStringLiteral("INSERT INTO MAQUINAS (Codigo, Modelo) VALUES ('0001', 'CIRSA')"));
    // Two collections share a machine and a date but not an hour.
    execute(env.db(), QStringLiteral("INSERT INTO RecaudaVarios (CodLocal, Maquina, Fecha, Hora, Latitud, Longitud) VALUES "
                                     "('00001', '0001', '2026-12-01', '10:30:00', 40.1, -3.1), "
                                     "('00001', '0001', '2026-12-01', '11:00:00', 40.1, -3.1)"));
    EXPECT_TRUE(map.collectionHasPositions(QStringLiteral("0001"), QDate(2026, 12, 1)));
    // Only the 10:30 row matches the hour asked for.
    const auto places = map.collectionPoints(QDate(2026, 12, 1), QTime(10, 30));
    ASSERT_EQ(places.size(), 1u);
    // The label joins the client, the machine and the date and time with <BR>.
    EXPECT_EQ(places[0].label, QStringLiteral("00001 UNO<BR>0001 CIRSA<BR>01/12/2026 10:30:00"));
}
