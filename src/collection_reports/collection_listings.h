#pragma once

// The collection listings window's rules: its option controls, the clients and companies
// picked for it, what showing it resets, and the dispatch of "Pantalla" and "Impresora" to the
// listing of the chosen type. The window only copies its controls in and shows what comes out.

#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "client_averages.h"
#include "detailed_listings.h"
#include "listing_filters.h"
#include "listing_options.h"
#include "machine_averages.h"

namespace ravelmon {
class Session;
namespace collection_reports {

class CollectionListings {
public:
    explicit CollectionListings(Session &s);

    ListingOptions &options() { return options_; }
    const ListingOptions &options() const { return options_; }

    // Whether the listing of a type can be run here; the box of any other stays disabled.
    static bool built(int type);

    // Showing the window: the picked models are forgotten.
    void clearPickedModels();
    // The model families offered: an empty item, then each one in use.
    QStringList families() const;

    // The clients or companies picked in a multi-selection; an empty pick forgets the list.
    void setPickedClients(QStringList codes) { clients_ = std::move(codes); }
    void setPickedCompanies(QStringList codes) { companies_ = std::move(codes); }
    const QStringList &pickedClients() const { return clients_; }
    const QStringList &pickedCompanies() const { return companies_; }

    // Asks for the comparison period when a comparison runs; none ends the run silently.
    void setComparisonAsk(std::function<std::optional<ComparisonPeriod>()> ask) { askComparison_ = std::move(ask); }

    // The filter lines of a type (and the chosen grouping), in its order. Throws FilterError.
    SqlCondition filters(int type, const ListingFilterInput &in) const;

    // The listing of the chosen type, ready to print or preview; null after the message that
    // stopped it (no type, a refused option, a bad filter, nothing to list).
    std::unique_ptr<CollectionListing> prepare(ListingFilterInput in, const DetailHeading &heading);

    // Told, while a detailed listing reads its collections, how many it has read so far.
    void setRowsRead(std::function<void(int read)> told) { rowsRead_ = std::move(told); }

    // How the model averages draw their charts (the windows give it).
    void setChartPicture(ChartPicture p) { chartPicture_ = std::move(p); }

private:
    // The five-year listings' last year, asked for; nothing after a cancel or a refused text.
    std::optional<int> askLastYear();
    std::unique_ptr<CollectionListing> clientAverages(const ListingFilterInput &in, const SqlCondition &where,
                                                      const DetailHeading &heading);
    // The averages of machines and models, the commercial level and the control listings.
    std::unique_ptr<CollectionListing> prepareStatistics(int type, const ListingFilterInput &in, const SqlCondition &where,
                                                         const DetailHeading &heading);

    Session &s_;
    ListingOptions options_;
    QStringList clients_, companies_;
    std::function<std::optional<ComparisonPeriod>()> askComparison_;
    ChartPicture chartPicture_;
    std::function<void(int read)> rowsRead_;
};

} // namespace collection_reports
} // namespace ravelmon
