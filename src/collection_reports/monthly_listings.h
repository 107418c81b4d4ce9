#pragma once

// The year laid out in twelve monthly columns: one line per machine (or per client) from the
// monthly sums table, in its print order, with the year's total beside each line, client
// totals and, at each page's foot, the totals from the first page to that one.

#include "detailed_listings.h"
#include "monthly_sums.h"

namespace ravelmon {
class Session;
namespace collection_reports {

struct MonthlyOptions {
    MonthlySums::Order order = MonthlySums::Order::MaqImporte;
    MonthlySums::Amount amount = MonthlySums::Amount::Bruta;
    bool verMaquinas = true;   // a line per machine; without it a line per client
    // The client averages by month: the table holds daily averages (ranked by client code),
    // machines are marked when no longer at their client, and there is no year's total.
    bool dailyAverages = false;
};

class TFLisRecauda13 : public CollectionListing {
public:
    // Reads the table as it was last filled and ranked.
    TFLisRecauda13(Session &s, const MonthlySums &sums, const DetailHeading &heading, const MonthlyOptions &o);

    // A client group that would start below this (mm from the page top) starts a new page.
    static constexpr double GroupBreakBelow = 160.0;

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace collection_reports
} // namespace ravelmon
