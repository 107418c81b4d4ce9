#pragma once

#include <QStringList>
#include <vector>

#include "route_preparation.h"
#include "telemetry_reports.h"

namespace ravelmon::telemetry {

// The layouts of the route preparation and of the collection check, over the rows their work
// tables gave, in that order. Landscape A4, the company name, the title and the heading lines
// at the top, "Impreso el", "RAVELMON Máquinas", the page and the machine count at the foot.

// "Listado de preparación de ruta" by establishment (TFLisPreparacion) or by zone and
// establishment (TFLisPreparacionZona: "Zona:" on a grey band, each zone on a new page when
// `paginaPorZona`). A negative ContGen or collectable amount prints bold at size 7, and so
// does HopperAct below UltChequeo; everything else regular at size 8.
class TFLisPreparacion : public TelemetryListing {
public:
    TFLisPreparacion(Session &s, std::vector<QVariantMap> rows, const RouteHeadings &headings, bool totalEfectivo);

protected:
    // The zone report adds its group before the establishment's.
    TFLisPreparacion(Session &s, std::vector<QVariantMap> rows, const RouteHeadings &headings, bool totalEfectivo, bool byZone,
                     bool paginaPorZona);
};

class TFLisPreparacionZona : public TFLisPreparacion {
public:
    TFLisPreparacionZona(Session &s, std::vector<QVariantMap> rows, const RouteHeadings &headings, bool totalEfectivo, bool paginaPorZona)
        : TFLisPreparacion(s, std::move(rows), headings, totalEfectivo, true, paginaPorZona)
    {
    }
};

// "Comprobación de recaudaciones": per establishment, two lines per machine, the theoretical
// one in grey above the real one.
class TFLisComprobacion : public TelemetryListing {
public:
    TFLisComprobacion(Session &s, std::vector<QVariantMap> rows, const QStringList &headings);
};

} // namespace ravelmon::telemetry
