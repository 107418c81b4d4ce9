/*
 * Lets a report test put rows straight into a listing's working table, on the session's temporary
 * database, without running the display.
 */
#pragma once

#include <QStringList>
#include <QVariantList>
#include <vector>

#include "platform/database.h"
#include "platform/session.h"
#include "telemetry/telemetry_work_tables.h"

namespace ravelmon::test {

// Rebuilds a working table of the telemetry listings and fills it as its display would.
inline void fillWorkTable(Session &s, telemetry::WorkTable t, const QStringList &columns, const std::vector<QVariantList> &rows)
{
    telemetry::rebuildWorkTable(s, t);
    // The placeholders :p0, :p1, … follow the column order, and each row gets its own INSERT; a
    // row shorter than the columns binds a default QVariant for the missing values.
    QStringList params;
    for (int n = 0; n < columns.size(); ++n)
        params << QStringLiteral(":p%1").arg(n);
    for (const QVariantList &r : rows) {
        SqlQuery q(s.tempDb(), QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                   .arg(telemetry::workTableName(t), columns.join(QLatin1Char(',')), params.join(QLatin1Char(','))));
        for (int n = 0; n < columns.size(); ++n)
            q.bind(params[n], r.value(n));
        q.exec();
    }
}

} // namespace ravelmon::test
