#include "query_listing.h"

#include "platform/session.h"

namespace ravelmon::service {

QueryListing::QueryListing(Session &s, const parties::ListingQuery &query, const QString &what)
    : s_(s), rows_(std::make_unique<parties::ListingRows>(s.db(), query, what))
{
    lay_.setSource(rows_.get());
}

QueryListing::~QueryListing() = default;

std::shared_ptr<report::Document> QueryListing::render()
{
    return report::render(lay_, parties::listingRenderOptions(s_));
}

} // namespace ravelmon::service
