#pragma once

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <memory>
#include <vector>

#include "platform/database.h"
#include "platform/report/report.h"

namespace ravelmon {
class Session;
namespace parties {

// Pieces shared by the client, machine and installation listings.

// A date typed into a listing's period field, read as every date box reads it (parseDate): an
// invalid QDate when the field is left empty; a date typed only in part, or no date at all,
// throws a UserError that names the field by its caption and quotes it, before anything runs.
QDate listingDate(const QString &typed, const QString &caption);

// A listing's statement with its bound values.
struct ListingQuery {
    QString sql;
    QVariantMap binds;
};

// The rows of a listing's statement, walked by the report engine. Made, it has run once and
// stands on its first row, so asking whether there is anything to print costs no second run;
// a later walk runs it again.
class ListingRows : public report::RowSource {
public:
    ListingRows(const Database &db, const ListingQuery &query, const QString &what);
    bool hasRows() const { return hasRows_; }
    bool first() override;
    bool next() override;
    QVariant value(const QString &field) const override;
    QVariantMap snapshot() const override;

private:
    SqlQuery q_;
    QString what_;
    QStringList names_;
    QHash<QString, int> columns_;   // by lower-case name
    bool hasRows_ = false;
    bool fresh_ = true;
};

// A per-row look-up of a listing: one statement prepared once and run again for each row,
// the rows of the last run kept until the key changes, so a walk of many listing rows costs
// one execution per distinct key and holds one key's rows at a time.
class RowLookup {
public:
    RowLookup(const Database &db, const QString &sql);
    // The rows for `binds`; the same binds as the last call reuse what was read then.
    const std::vector<QVariantMap> &rows(const QVariantMap &binds);
    // A column of the first row, null when there is none.
    QVariant first(const QVariantMap &binds, const QString &column);

private:
    SqlQuery q_;
    QVariantMap lastBinds_;
    bool any_ = false;
    std::vector<QVariantMap> rows_;
};


// Render options of a listing printed now, by the session's clock.
report::RenderOptions listingRenderOptions(Session &s);

} // namespace parties
} // namespace ravelmon
