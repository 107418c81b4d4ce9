#pragma once

#include <QDate>
#include <memory>

#include "platform/database.h"
#include "platform/report/report.h"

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
class TFLisPlaning {
public:
    TFLisPlaning(Session &s, const PlanningListingFilter &filter);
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
