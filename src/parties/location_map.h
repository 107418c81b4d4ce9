#pragma once

#include <QDate>
#include <QString>
#include <QTime>
#include <optional>
#include <vector>

namespace ravelmon {
class Session;
namespace parties {

// A place on the map with its label (lines joined by "<BR>").
struct MapPoint {
    double lat = 0;
    double lon = 0;
    QString label;
};

// What the map page is asked to show: zoom, centre and points.
struct MapView {
    int zoom = 16;
    double latCenter = 0;
    double lonCenter = 0;
    std::vector<MapPoint> points;
};

// The zoom a spread of degrees allows: by the latitude spread, and the largest one the
// longitude spread allows.
int zoomForLatitudeSpread(double spread);
int zoomCapForLongitudeSpread(double spread);
// Zoom and centre for the points: a single point is shown at zoom 16 on itself; several at
// the zoom of their spread, centred on the middle of their ranges.
MapView mapViewOf(std::vector<MapPoint> points);

// The page the map is drawn by, and the address it is asked with: the page + "?Zoom=...
// &LatCenter=...&LongCenter=...&pois="<points>"&NumPois=n". Each point is lat_lon_label*,
// numbers with "." as decimal separator, each label percent-encoded ("_" and "*" too) so no
// name splits a point. A page reads the label as all that follows a point's second "_".
inline constexpr const char *MapPageName = "geolocalizar_clientes2.html";
// The map page's address on the system's web server, from the setting "ServidorMapa" that
// names the server; the page name alone while none is set.
QString mapPageAddress(Session &s);
bool mapServerConfigured(Session &s);
QString mapAddress(const QString &page, const MapView &view);
// The view an address asks for (what the program's own map draws); nothing when it is not one.
std::optional<MapView> parseMapAddress(const QString &address);

// The rows of the location map and the deletion of a client's position.
class LocationMap {
public:
    explicit LocationMap(Session &s) : s_(s) {}

    // Clients with a position, in code order: all, or one ("Cliente" chosen; an empty code
    // gives " Debe seleccionar un cliente. " and nothing).
    std::optional<std::vector<MapPoint>> clientPoints(bool oneClient, const QString &codigo);
    // Where the collections of one date and hour were taken.
    std::vector<MapPoint> collectionPoints(const QDate &fecha, const QTime &hora);
    // The address for the points, or nothing after "NO SE HA ENCONTRADO NINGUNA LOCALIZACIÓN.".
    std::optional<QString> addressFor(const std::vector<MapPoint> &points);

    // Whether the history's collection has positions (the history page's map button).
    bool collectionHasPositions(const QString &maquina, const QDate &fecha);

    // "Borrar ubicación del cliente": asks, clears the position and says so; false when
    // nothing was cleared.
    bool deletePosition(const QString &codigo);

private:
    Session &s_;
};

} // namespace parties
} // namespace ravelmon
