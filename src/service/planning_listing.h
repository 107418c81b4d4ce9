#pragma once

#include <QString>

#include "service/query_listing.h"

namespace ravelmon {
class Session;
namespace service {

// The planning listing's filters; the dates as typed, for the heading.
struct PlanningListingFilter {
    QString desdeTexto;
    QString hastaTexto;
    QString local;
    QString operario;
};

// "Listado de eventos de planning": the events of the period, of a client and an employee,
// by date and time, their notes printed in full.
class TFLisPlaning : public QueryListing {
public:
    TFLisPlaning(Session &s, const PlanningListingFilter &filter);
};

} // namespace service
} // namespace ravelmon
