#pragma once

#include <memory>

#include "parties/listing_support.h"
#include "platform/report/report.h"

namespace ravelmon {
class Session;
namespace service {

// A listing whose rows come from one statement, run when it is made.
class QueryListing {
public:
    virtual ~QueryListing();
    // Whether the statement gave any row.
    bool hasRows() const { return rows_->hasRows(); }
    report::Layout &layout() { return lay_; }
    std::shared_ptr<report::Document> render();

protected:
    QueryListing(Session &s, const parties::ListingQuery &query, const QString &what);

    Session &s_;
    report::Layout lay_;

private:
    std::unique_ptr<parties::ListingRows> rows_;
};

} // namespace service
} // namespace ravelmon
