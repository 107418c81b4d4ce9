#pragma once

#include <QString>
#include <QVariant>
#include <optional>

#include "schema.h"

namespace ravelmon {

// Numbers as this program writes them, the same in listings, grids and exports.
//
// Qt's Spanish locale leaves four-digit numbers ungrouped ("6000" beside "12.000"), so a
// column would mix both; these never depend on the number's size.

// Meter readings and steps (counters of entries, exits, board counters): never grouped,
// decimals only when the value has them, never in a power of ten: "135006700", "12000,5",
// "0,00001". What it writes, readTypedNumber reads back as the same number.
QString counterText(double v);
QString counterText(const QVariant &v); // empty for a null value

// A "#,##0" / "#,##0.00" mask: thousands always grouped with '.', ',' before the decimals.
QString groupedNumber(double v, int decimals);
// A mask without "," ("##0.00"): never grouped, ',' before the decimals: "1825,00".
QString plainNumber(double v, int decimals);

// A number typed or pasted into a box that shows `decimals` decimals (-1: all it holds), read as
// a Spanish reader reads it: the blanks, line end and "€" around it aside, a comma before the
// decimals and dots between the thousands ("1.234,56", "1.234.567"); a single dot without a comma
// is the decimal key ("12.50"), unless it stands before three digits as a thousands dot does
// ("1.234"), which reads both ways and is refused, or is the thousands' dot when the box's keys
// typed it so (`thousandsDotTyped`: 1.234 typed key by key). The box's `kind` may say otherwise:
// a rate's or a coordinate's single dot is its decimal key always ("12.345" is 12,345), and a
// whole number takes neither a dot nor a comma ("'12,5' no es un número entero"). Gives the
// number in C form ("-1234.56"), empty for a box left empty, or nullopt with why it is none in
// `fault`, quoting the text ("'1,2345' tiene 4 decimales y el campo admite 2", "'1,234.56' lleva
// un punto tras la coma..."). Never a number other than the one the text shows.
std::optional<QString> readTypedNumber(const QString &text, int decimals, QString *fault, bool thousandsDotTyped = false,
                                       NumberKind kind = NumberKind::Amount);
// What a number box of column `c` holds as `text` shows it (readTypedNumber, with the column's
// typed decimals, its kind and its limits): its value, a Money of an amount, a whole number of a
// whole column or a double, null when empty; or nullopt with the words of its refusal in `fault`:
// "'1,2345' tiene 4 decimales y el campo admite 2", "'5.000.000' está fuera de lo admitido para
// importes (de -1.000.000 € a 1.000.000 €)". Every number box reads its text here, and whatever
// takes a number typed into one.
std::optional<QVariant> typedAmount(const Column &c, const QString &text, QString *fault, bool thousandsDotTyped = false);
// How an amount typed is refused: "Gasto a Máquina: '1,2345' tiene 4 decimales y el campo admite
// 2.", naming the box by its caption (`box`).
QString amountRefusal(const QString &box, const QString &fault);

// A count with its noun agreeing: "1 factura", "3 facturas", "0 facturas".
QString countOf(qint64 n, const QString &singular, const QString &plural);

} // namespace ravelmon
