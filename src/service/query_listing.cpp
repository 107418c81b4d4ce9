#include "query_listing.h"

#include "platform/session.h"

namespace ravelmon::service {

QueryListing::QueryListing(Session &s, const Query &query)
    : s_(s), query_(std::make_unique<SqlQuery>(s.db(), query.sql))
{
    query_->bindAll(query.binds);
    source_ = std::make_unique<report::QuerySource>(*query_);
    lay_.setSource(source_.get());
}

QueryListing::~QueryListing() = default;

bool QueryListing::hasRows()
{
    return source_->first();
}

std::shared_ptr<report::Document> QueryListing::render()
{
    report::RenderOptions opt;
    opt.printedAt = s_.clock().now();
    return report::render(lay_, opt);
}

} // namespace ravelmon::service
