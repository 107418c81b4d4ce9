#pragma once

// The clients not collected in a period: the active or unmarked establishments with no
// collection under the listing's filters, each with the date of its last collection ever
// (TFLisRecauda5); or the machines standing at establishments whose machine had no collection
// in the period, with its last collection and the whole days from it to the period's end
// (TFLisRecauda5b). The warehouse and the scrapyard are never listed.
//
// Each reads its rows with one query; the clients table is only read. The company, zone and
// collector chosen are compared with the client's own record, not with its collections.

#include "detailed_listings.h"
#include "listing_filters.h"

namespace ravelmon {
class Session;
namespace collection_reports {

// The company, zone and collector chosen, compared on the client.
struct ClientChoice {
    QString empresa, zona, recaudador;
};

class TFLisRecauda5 : public CollectionListing {
public:
    // `collected` are the type's filter lines over the collections (as Rec).
    TFLisRecauda5(Session &s, const SqlCondition &collected, const ClientChoice &choice, const DetailHeading &heading);
};

class TFLisRecauda5b : public CollectionListing {
public:
    // `in` gives the period and the filters that restrict a machine's client; `collected` the
    // type's filter lines, which count the machines collected in the summary.
    TFLisRecauda5b(Session &s, const ListingFilterInput &in, const SqlCondition &collected, const DetailHeading &heading);

    // The summary's figures.
    int notCollected() const { return notCollected_; }
    int collected() const { return collected_; }

private:
    int notCollected_ = 0, collected_ = 0;
};

// The heading lines of both: control, period, collector with the zone (or the client).
QStringList notCollectedTitleLines(const DetailHeading &h);

} // namespace collection_reports
} // namespace ravelmon
