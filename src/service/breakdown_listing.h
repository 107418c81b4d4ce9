#pragma once

#include <QDate>
#include <QStringList>

#include "service/breakdowns.h"
#include "service/query_listing.h"

namespace ravelmon {
class Session;
namespace service {

// The three heading lines of the breakdown listing: client and machine, period (up to
// `today` when no end is given), state in the plural, kind and technician.
QStringList breakdownHeadings(const BreakdownFilter &f, const QString &clientName, const QString &machineModel,
                              const QDate &today);

// "Listado de Averías": the breakdowns that pass the filter, by date and time, one line each
// with the machine's model and the client's name. The query runs when the report walks it.
class TFLisAverias : public QueryListing {
public:
    TFLisAverias(Session &s, const BreakdownFilter &filter);
};

} // namespace service
} // namespace ravelmon
