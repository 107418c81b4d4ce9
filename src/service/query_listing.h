#pragma once

#include <QVariantMap>
#include <memory>

#include "platform/database.h"
#include "platform/report/report.h"

namespace ravelmon {
class Session;
namespace service {

// A listing whose rows come from one query, run when the report walks it.
class QueryListing {
public:
    virtual ~QueryListing();
    // Whether the query gives any row.
    bool hasRows();
    report::Layout &layout() { return lay_; }
    std::shared_ptr<report::Document> render();

    // The statement and its values.
    struct Query {
        QString sql;
        QVariantMap binds;
    };

protected:
    QueryListing(Session &s, const Query &query);

    Session &s_;
    report::Layout lay_;

private:
    std::unique_ptr<SqlQuery> query_;
    std::unique_ptr<report::QuerySource> source_;
};

} // namespace service
} // namespace ravelmon
