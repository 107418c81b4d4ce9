#pragma once

#include <QString>
#include <QVariant>

namespace ravelmon {

// Numbers as this program writes them, the same in listings, grids and exports.
//
// Qt's Spanish locale leaves four-digit numbers ungrouped ("6000" beside "12.000"), so a
// column would mix both; these never depend on the number's size.

// Meter readings and steps (counters of entries, exits, board counters): never grouped,
// decimals only when the value has them: "135006700", "12000,5".
QString counterText(double v);
QString counterText(const QVariant &v); // empty for a null value

// A "#,##0" / "#,##0.00" mask: thousands always grouped with '.', ',' before the decimals.
QString groupedNumber(double v, int decimals);
// A mask without "," ("##0.00"): never grouped, ',' before the decimals: "1825,00".
QString plainNumber(double v, int decimals);

// A count with its noun agreeing: "1 factura", "3 facturas", "0 facturas".
QString countOf(qint64 n, const QString &singular, const QString &plural);

} // namespace ravelmon
