#pragma once

#include <QStringList>
#include <functional>

#include "parties/listing_support.h"
#include "platform/database.h"

namespace ravelmon::test {

// One column of every row a listing's statement returns, in its order.
inline QStringList columnOf(const Database &db, const parties::ListingQuery &q, const QString &column)
{
    SqlQuery query(db, q.sql);
    query.bindAll(q.binds).exec();
    QStringList out;
    while (query.next())
        out << query.value(column).toString();
    return out;
}

// A listing choice with some fields set, for tables of cases.
template <typename Choice>
Choice with(const std::function<void(Choice &)> &set)
{
    Choice c;
    set(c);
    return c;
}

} // namespace ravelmon::test
