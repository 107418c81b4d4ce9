#pragma once

// The two detailed collection listings: every collection of the period one per line with its
// counters, amounts, difference, prize percentage, days and net daily average.
//
// TFLisRecauda1 groups by client and date: a date's days are the mean days of its collections,
// a client's days the sum of its dates' days, and its net daily average its net (company share
// plus tax) over those days. TFLisRecauda2 groups by machine: the counter steps since the
// collection before the machine's first listed one, and the prize percentage of the period.
//
// Each reads its rows once, when made, with one query (the client, the machine and the cash-count
// notes joined in) and works out each line's figures as the rows come; the machine listing
// asks for the counters before each machine's first listed collection once per machine. With
// no rows it prints nothing at all.

#include <QString>
#include <functional>
#include <memory>

#include "listing_rows.h"
#include "machines/hopper_listings.h"
#include "platform/money.h"
#include "platform/report/report.h"
#include "platform/sql_condition.h"

namespace ravelmon {
class Session;
namespace collection_reports {

struct DetailOptions {
    bool listado = false;        // " Listado": black headings on light grey, values on white
    bool pagePerGroup = false;   // "Pág. por Cliente" / "Pág. por Máquina"
    bool porCliente = false;     // machine listing ordered by client, then machine
    bool verNotas = false;       // a second line with the cash count's notes
    // Told how many collections have been read, every few thousand, while the rows are read.
    std::function<void(int read)> rowsRead;
};

// The heading lines' fields, as typed in the window.
using DetailHeading = machines::HopperListingFilter;

// What the listings window prints or previews: a layout over rows read once, when made.
class CollectionListing {
public:
    virtual ~CollectionListing() = default;
    virtual report::Layout &layout() { return lay_; }
    virtual bool hasRows() const { return source_.size() > 0; }
    // Nothing at all (no page) when there are no rows.
    std::shared_ptr<report::Document> render();

protected:
    CollectionListing(Session &s, const QString &title) : s_(s), lay_(title) {}
    Session &s_;
    report::VectorSource source_;
    report::Layout lay_;
};

class TFLisRecauda1 : public CollectionListing {
public:
    TFLisRecauda1(Session &s, const SqlCondition &where, const DetailHeading &heading, const DetailOptions &options);

    // Where a client's header band prints (mm from the page top): from the line under the
    // page header down to the last third of the page, where the page header names the client
    // instead; a client footer ending below the lower mark sends what follows to a new page.
    static constexpr double HeaderFrom = 38.6, BreakBelow = 170.0;

    bool hasRows() const override { return rows_.size() > 0; }

private:
    ListingRows rows_;
    struct State;
    std::shared_ptr<State> state_;
};

class TFLisRecauda2 : public CollectionListing {
public:
    TFLisRecauda2(Session &s, const SqlCondition &where, const DetailHeading &heading, const DetailOptions &options);

    bool hasRows() const override { return rows_.size() > 0; }

private:
    ListingRows rows_;
    std::shared_ptr<Money> mediasSum_;
};

// The net daily average of amounts over days; 0 when there are no days.
Money netDailyAverage(Money net, double days);
// The prize percentage of a period: exit steps over entry steps × 100; 0 when the entry
// counter did not move forward.
double prizePercentage(double startEntrada, double startSalida, double endEntrada, double endSalida);

} // namespace collection_reports
} // namespace ravelmon
