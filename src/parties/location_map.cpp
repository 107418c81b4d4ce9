/*
 * Turns the positions of clients and collections into the address of a map page, and reads such an
 * address back. mapViewOf derives zoom and centre from the latitude and longitude spreads of the
 * points. mapAddress encodes them with every point's label, and parseMapAddress reverses that
 * encoding. LocationMap runs the queries for client and collection positions and warns when there
 * is nothing to show. It clears a client's position by zeroing both coordinates, which its queries
 * treat as no position.
 */
#include "location_map.h"

#include <QUrl>
#include <QUrlQuery>
#include <algorithm>

#include "platform/database.h"
#include "platform/errors.h"
#include "platform/session.h"

namespace ravelmon::parties {

namespace {
// The zoom steps: a spread up to 1/128 of a degree, then each step doubles it.
int stepOf(double spread)
{
    // Example: a spread of 0.01 exceeds 1/128 (0.0078) but not 1/64 (0.0156), giving step 1.
    // Anything above 256 degrees, the bound of step 15, gives 16.
    double bound = 1.0 / 128;
    for (int step = 0; step < 16; ++step, bound *= 2)
        if (spread <= bound)
            return step;
    return 16;
}

QString number(double v)
{
    // Eight fixed decimals, then trailing zeros and a bare point are trimmed: 40.5 stays 40.5, 3.0
    // becomes 3, and a tiny negative value that rounds to -0 becomes 0.
    QString t = QString::number(v, 'f', 8);
    while (t.endsWith(QLatin1Char('0')))
        t.chop(1);
    if (t.endsWith(QLatin1Char('.')))
        t.chop(1);
    return t == QLatin1String("-0") ? QStringLiteral("0") : t;
}
} // namespace

// Step 0 gives zoom 16, and each doubling of the spread lowers it by one, down to 1; a spread of
// 0.01 gives 15.
int zoomForLatitudeSpread(double spread) { return std::max(1, 16 - stepOf(spread)); }

int zoomCapForLongitudeSpread(double spread)
{
    const int step = stepOf(spread);
    // Steps 0 and 1 both allow zoom 16, then each step allows one less; beyond 256 degrees only 1
    // is allowed.
    return step >= 16 ? 1 : std::min(16, 17 - step);
}

MapView mapViewOf(std::vector<MapPoint> points)
{
    MapView v;
    v.points = std::move(points);
    if (v.points.empty())
        return v;
    if (v.points.size() == 1) {
        v.zoom = 16;
        v.latCenter = v.points.front().lat;
        v.lonCenter = v.points.front().lon;
        return v;
    }
    // The start values lie outside any degree value, so the first point replaces all four.
    double latMax = -1000, latMin = 1000, lonMax = -1000, lonMin = 1000;
    for (const MapPoint &p : v.points) {
        latMax = std::max(latMax, p.lat);
        latMin = std::min(latMin, p.lat);
        lonMax = std::max(lonMax, p.lon);
        lonMin = std::min(lonMin, p.lon);
    }
    // The tighter limit wins. Example: latitudes 40.0 and 40.01 give 15, and longitudes 3.0 and
    // 3.1 (step 4) cap the zoom at 13, so the view is zoom 13 centred on 40.005, 3.05.
    v.zoom = std::min(zoomForLatitudeSpread(latMax - latMin), zoomCapForLongitudeSpread(lonMax - lonMin));
    v.latCenter = (latMax + latMin) / 2;
    v.lonCenter = (lonMax + lonMin) / 2;
    return v;
}

QString mapAddress(const QString &page, const MapView &view)
{
    QString pois;
    // Each point is lat_lon_label followed by *. The empty exclude list and the include list "_*"
    // make the encoder escape both separators inside labels.
    for (const MapPoint &p : view.points)
        pois += number(p.lat) + QLatin1Char('_') + number(p.lon) + QLatin1Char('_')
                + QString::fromLatin1(QUrl::toPercentEncoding(p.label, QByteArray(), "_*")) + QLatin1Char('*');
    // Joined piece by piece: the encoded labels hold "%" signs that arg() would read as markers.
    return page + QStringLiteral("?Zoom=") + QString::number(view.zoom) + QStringLiteral("&LatCenter=") + number(view.latCenter)
           + QStringLiteral("&LongCenter=") + number(view.lonCenter) + QStringLiteral("&pois=\"") + pois
           + QStringLiteral("\"&NumPois=") + QString::number(view.points.size());
}

std::optional<MapView> parseMapAddress(const QString &address)
{
    const int q = address.indexOf(QLatin1Char('?'));
    // An address without a query part is not a map address.
    if (q < 0)
        return std::nullopt;
    MapView v;
    bool zoomOk = false, latOk = false, lonOk = false;
    QString pois;
    // Split by hand: the points hold percent-encoded labels that must be decoded one by one.
    for (const QString &pair : address.mid(q + 1).split(QLatin1Char('&'))) {
        const int eq = pair.indexOf(QLatin1Char('='));
        // A pair without = yields its whole text as the key, which matches none of the names.
        const QString key = pair.left(eq), value = pair.mid(eq + 1);
        if (key == QLatin1String("Zoom"))
            v.zoom = value.toInt(&zoomOk);
        else if (key == QLatin1String("LatCenter"))
            v.latCenter = value.toDouble(&latOk);
        else if (key == QLatin1String("LongCenter"))
            v.lonCenter = value.toDouble(&lonOk);
        else if (key == QLatin1String("pois"))
            pois = value;
    }
    // Zoom and both centre values must be present and numeric; the points may be missing, which
    // gives a view with none.
    if (!zoomOk || !latOk || !lonOk)
        return std::nullopt;
    // The surrounding quotes that mapAddress writes are stripped before the split on *.
    if (pois.startsWith(QLatin1Char('"')) && pois.endsWith(QLatin1Char('"')) && pois.size() >= 2)
        pois = pois.mid(1, pois.size() - 2);
    for (const QString &point : pois.split(QLatin1Char('*'), Qt::SkipEmptyParts)) {
        // Latitude and longitude are numbers: the label is whatever follows the second "_",
        // so a browser that writes an encoded "_" back as itself splits nothing.
        const int first = point.indexOf(QLatin1Char('_'));
        const int second = first < 0 ? -1 : point.indexOf(QLatin1Char('_'), first + 1);
        // A piece with fewer than two _ is skipped rather than failing the whole address.
        if (second < 0)
            continue;
        MapPoint p;
        // Numbers that cannot be read come out as 0.
        p.lat = point.left(first).toDouble();
        p.lon = point.mid(first + 1, second - first - 1).toDouble();
        p.label = QUrl::fromPercentEncoding(point.mid(second + 1).toLatin1());
        v.points.push_back(p);
    }
    return v;
}

QString mapPageAddress(Session &s)
{
    QString server = s.paths().setting(QStringLiteral("ServidorMapa")).trimmed();
    if (server.isEmpty())
        return QString::fromLatin1(MapPageName);
    // Example: a setting of srv gives srv/ followed by the page name; a trailing / is never
    // doubled.
    if (!server.endsWith(QLatin1Char('/')))
        server += QLatin1Char('/');
    return server + QString::fromLatin1(MapPageName);
}

bool mapServerConfigured(Session &s) { return !s.paths().setting(QStringLiteral("ServidorMapa")).trimmed().isEmpty(); }

std::optional<std::vector<MapPoint>> LocationMap::clientPoints(bool oneClient, const QString &codigo)
{
    // A latitude or longitude of zero counts as no position, the value deletePosition writes.
    QString sql = QStringLiteral("SELECT Codigo, Local, Latitud, Longitud FROM Clientes "
                                 "WHERE Latitud <> 0 AND Longitud <> 0");
    QVariantMap binds;
    if (oneClient) {
        // Returning nullopt after the warning differs from returning an empty list, which means no
        // client has a position.
        if (codigo.isEmpty()) {
            s_.msg().warning(QStringLiteral(" Debe seleccionar un cliente. "));
            return std::nullopt;
        }
        sql += QStringLiteral(" AND Codigo = :c");
        binds.insert(QStringLiteral(":c"), codigo);
    }
    sql += QStringLiteral(" ORDER BY Codigo");
    SqlQuery q(s_.db(), sql);
    q.bindAll(binds).exec(QStringLiteral("Localización de clientes"));
    std::vector<MapPoint> out;
    while (q.next())
        out.push_back({q.value(2).toDouble(), q.value(3).toDouble(),
                       q.value(0).toString() + QLatin1Char(' ') + q.value(1).toString()});
    return out;
}

std::vector<MapPoint> LocationMap::collectionPoints(const QDate &fecha, const QTime &hora)
{
    // The left joins keep a collection whose client or machine row is missing; those parts of its
    // label come out empty.
    SqlQuery q(s_.db(), QStringLiteral("SELECT r.CodLocal, c.Local, r.Maquina, r.Latitud, r.Longitud, r.Fecha, r.Hora, m.Modelo "
                                       "FROM RecaudaVarios r LEFT JOIN Clientes c ON c.Codigo = r.CodLocal "
                                       "LEFT JOIN MAQUINAS m ON m.Codigo = r.Maquina "
                                       "WHERE r.Latitud <> 0 AND r.Longitud <> 0 AND r.Fecha = :f AND r.Hora = :h "
                                       "ORDER BY r.Id"));
    q.bind(QStringLiteral(":f"), fecha).bind(QStringLiteral(":h"), hora).exec(QStringLiteral("Localización de recaudación"));
    std::vector<MapPoint> out;
    while (q.next()) {
        // Date and time are cut from their text form (first 10 and 8 characters) and reformatted
        // for the label's third line.
        const QDate d = QDate::fromString(q.value(5).toString().left(10), Qt::ISODate);
        const QTime t = QTime::fromString(q.value(6).toString().left(8), QStringLiteral("HH:mm:ss"));
        out.push_back({q.value(3).toDouble(), q.value(4).toDouble(),
                       q.value(0).toString() + QLatin1Char(' ') + q.value(1).toString() + QStringLiteral("<BR>")
                           + q.value(2).toString() + QLatin1Char(' ') + q.value(7).toString() + QStringLiteral("<BR>")
                           + d.toString(QStringLiteral("dd/MM/yyyy")) + QLatin1Char(' ') + t.toString(QStringLiteral("HH:mm:ss"))});
    }
    return out;
}

std::optional<QString> LocationMap::addressFor(const std::vector<MapPoint> &points)
{
    if (points.empty()) {
        s_.msg().warning(QStringLiteral("NO SE HA ENCONTRADO NINGUNA LOCALIZACIÓN."));
        return std::nullopt;
    }
    return mapAddress(mapPageAddress(s_), mapViewOf(points));
}

bool LocationMap::collectionHasPositions(const QString &maquina, const QDate &fecha)
{
    // True when at least one RecaudaVarios row has that machine and date.
    return scalar(s_.db(), QStringLiteral("SELECT COUNT(*) FROM RecaudaVarios WHERE Maquina = :m AND Fecha = :f"),
                  {{QStringLiteral(":m"), maquina}, {QStringLiteral(":f"), fecha}})
               .toInt()
           > 0;
}

bool LocationMap::deletePosition(const QString &codigo)
{
    if (codigo.isEmpty()) {
        s_.msg().warning(QStringLiteral("No existe cliente seleccionado"));
        return false;
    }
    if (!s_.msg().confirm(QStringLiteral("¿ESTA SEGURO QUE DESEA BORRAR LA UBICACIÓN DEL CLIENTE ACTUAL?")))
        return false;
    // Only a UserError is turned into a message and a false result; any other exception leaves
    // this function.
    try {
        execute(s_.db(), QStringLiteral("UPDATE Clientes SET Latitud = 0, Longitud = 0 WHERE Codigo = :c"),
                {{QStringLiteral(":c"), codigo}});
    } catch (const UserError &e) {
        s_.msg().error(QStringLiteral("No se ha podido borrar la ubicación del cliente: ") + e.message());
        return false;
    }
    s_.msg().warning(QStringLiteral("Ubicación borrada con éxito"));
    return true;
}

} // namespace ravelmon::parties
