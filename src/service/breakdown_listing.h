#pragma once

#include <QDate>
#include <QStringList>
#include <memory>

#include "platform/database.h"
#include "platform/report/report.h"
#include "service/breakdowns.h"

namespace ravelmon {
class Session;
namespace service {

// The three heading lines of the breakdown listing: client and machine, period (up to
// `today` when no end is given), state in the plural, kind and technician.
QStringList breakdownHeadings(const BreakdownFilter &f, const QString &clientName, const QString &machineModel,
                              const QDate &today);

// "Listado de Averías": the breakdowns that pass the filter, by date and time, one line each
// with the machine's model and the client's name. The query runs when the report walks it.
class TFLisAverias {
public:
    TFLisAverias(Session &s, const BreakdownFilter &filter);
    // Whether any breakdown passes the filter.
    bool hasRows();
    report::Layout &layout() { return lay_; }
    std::shared_ptr<report::Document> render();

private:
    Session &s_;
    std::unique_ptr<SqlQuery> query_;
    std::unique_ptr<report::QuerySource> source_;
    report::Layout lay_;
};

} // namespace service
} // namespace ravelmon
