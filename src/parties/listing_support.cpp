/*
 * Provides helpers the listings share. listingDate parses a typed period date and throws a
 * UserError when it is not one. ListingRows runs a listing's statement as a report row source and
 * reads columns by case-insensitive name. RowLookup keeps the rows of a per-row look-up for as
 * long as its bound values stay the same, and listingRenderOptions stamps the print time from the
 * session clock.
 */
#include "listing_support.h"

#include <QSqlRecord>

#include "platform/dataset.h"
#include "platform/dates.h"
#include "platform/errors.h"
#include "platform/session.h"

namespace ravelmon::parties {

QDate listingDate(const QString &typed, const QString &caption)
{
    const auto d = parseDate(typed);
    // A failed parse stops the listing with the field's trimmed caption and the text as typed.
    if (!d)
        throw UserError(refusedIn(caption.trimmed(), notADate(typed)));
    return *d;
}

ListingRows::ListingRows(const Database &db, const ListingQuery &query, const QString &what)
    : q_(db, query.sql), what_(what)
{
    q_.bindAll(query.binds).exec(what_);
    const QSqlRecord r = q_.record();
    for (int i = 0; i < r.count(); ++i) {
        names_ << r.fieldName(i);
        // Lower-cased keys let value() find a column whatever case the report asks for it in.
        columns_.insert(r.fieldName(i).toLower(), i);
    }
    hasRows_ = q_.next();
}

bool ListingRows::first()
{
    // The first walk uses the row the constructor already stands on; every later walk executes the
    // statement again.
    if (fresh_) {
        fresh_ = false;
        return hasRows_;
    }
    q_.exec(what_);
    return q_.next();
}

bool ListingRows::next() { return q_.next(); }

QVariant ListingRows::value(const QString &field) const
{
    // Columns by name without the record's copy per value: a listing reads many.
    const int i = columns_.value(field.toLower(), -1);
    // An unknown column gives a null QVariant rather than an error.
    return i < 0 ? QVariant() : q_.value(i);
}

QVariantMap ListingRows::snapshot() const
{
    QVariantMap m;
    for (int i = 0; i < names_.size(); ++i)
        m.insert(names_[i], q_.value(i));
    return m;
}

RowLookup::RowLookup(const Database &db, const QString &sql) : q_(db, sql) {}

const std::vector<QVariantMap> &RowLookup::rows(const QVariantMap &binds)
{
    // The rows are reused only after a first run and with equal binds; any other key runs the
    // query again and replaces the kept rows.
    if (any_ && binds == lastBinds_)
        return rows_;
    rows_.clear();
    q_.bindAll(binds).exec();
    const QSqlRecord rec = q_.record();
    while (q_.next()) {
        QVariantMap row;
        for (int i = 0; i < rec.count(); ++i)
            row.insert(rec.fieldName(i), q_.value(i));
        rows_.push_back(std::move(row));
    }
    // finish releases the result set, since every row has already been copied into rows_.
    q_.qt().finish();
    lastBinds_ = binds;
    any_ = true;
    return rows_;
}

QVariant RowLookup::first(const QVariantMap &binds, const QString &column)
{
    const auto &r = rows(binds);
    return r.empty() ? QVariant() : r.front().value(column);
}

report::RenderOptions listingRenderOptions(Session &s)
{
    report::RenderOptions opt;
    opt.printedAt = s.clock().now();
    return opt;
}

} // namespace ravelmon::parties
