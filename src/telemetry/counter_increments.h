#pragma once

#include <QDate>
#include <QString>
#include <QTime>
#include <functional>

namespace ravelmon {
class Database;
}

namespace ravelmon::telemetry {

// How every telemetry view counts what a board's general counters (entry and exit) advanced.
//
// A board's counters only grow, except when the board is reset: they start again from 0. A
// reading lower than the one before it is a reset when it is nearer 0 than the reading before
// (below half of it): what the counter advanced up to that reading is the reading itself,
// counted from 0. A reading only a little lower is a late report of an earlier moment: it
// advances nothing, and the next reading counts from the higher one before it (as the grouped
// views, which take each group's highest counters, count it). Never a negative amount. Every
// view that turns counters into money counts through counterIncrement and, stepping through
// readings, moves on with countingFrom.
//
// The views that look at two readings only (the counters at a collection or before a period,
// and the latest ones) step through the readings between the two when either counter of the
// later one is lower (countedBetween): what was played before the reset counts, and so does
// what came after it. A reset that the counters climb back over before the later reading is
// not seen by those views. The coin and note counters, and the machine state listing, compare
// their two readings only (docs/databases.md, "Telemetry counters").

qint64 counterIncrement(qint64 before, qint64 after);
// `after` lower than `before` and a reset (near 0), not a late report.
bool counterReset(qint64 before, qint64 after);
// What a reading after `after` counts from: `before` when `after` was a late report, else `after`.
qint64 countingFrom(qint64 before, qint64 after);

// A board's entry and exit counters at one reading (or what they advanced).
struct GeneralCounters {
    qint64 entrada = 0, salida = 0;
    bool operator==(const GeneralCounters &) const = default;
};
GeneralCounters counterIncrement(const GeneralCounters &before, const GeneralCounters &after);
GeneralCounters countingFrom(const GeneralCounters &before, const GeneralCounters &after);
// Either counter of `after` is lower than its reading in `before`.
bool counterFell(const GeneralCounters &before, const GeneralCounters &after);
GeneralCounters &operator+=(GeneralCounters &a, const GeneralCounters &b);

// Which readings of a machine's history to step through: from day `from` (only those after
// `after` on that day, when valid) up to day `to` (only those up to `upTo` on that day, when
// valid; no end when `to` is invalid).
struct ReadingSpan {
    QDate from;
    QTime after;
    QDate to;
    QTime upTo;
};

// The day a machine never collected has its readings counted from.
inline const QDate FirstReadingDay{1901, 1, 1};

// The readings since a collection on `fecha` at `hora`, with no end; for a machine never
// collected (`fecha` invalid), every reading since FirstReadingDay.
ReadingSpan sinceCollection(const QDate &fecha, const QTime &hora);

// One reading stepped through, and what each counter advanced up to it.
struct CounterStep {
    QDate fecha;
    QTime hora;
    GeneralCounters counters, advance;
};

// The column that numbers a board's readings in the order the server wrote them
// (sql/telemetry_server.sql). Readings of one moment (a reset reported in the second of the
// reading before it) keep that order; a server set up without it orders them by their counters.
inline constexpr const char *kReadingNumber = "NUMLECTURA";
// Whether the server's history numbers its readings (kReadingNumber); asked once per connection.
bool readingsNumbered(Database &server);
// The ORDER BY terms that put a machine's readings in time order, those of one moment as they
// were written: "FECHA, HORA, NUMLECTURA", each column qualified by `alias` when given, each
// DESC when `latestFirst`. Without the number, the counters break the tie.
QString readingOrder(Database &server, const QString &alias = {}, bool latestFirst = false);

// Steps through the readings of machine `codMaq` (by the machine code they carry) in `span`,
// in time and writing order (readingOrder), from the counters `from`, one statement on its machine index. `each` gets
// every reading; the result is what the counters advanced in all, and `last` (when given) the
// counters of the last reading (`from` when there was none). Errors throw DbError.
GeneralCounters stepReadings(Database &server, const QString &codMaq, const ReadingSpan &span, const GeneralCounters &from,
                             const std::function<void(const CounterStep &)> &each = {}, GeneralCounters *last = nullptr);

// What the counters of machine `codMaq` advanced from `from` to `to`, two readings of its board
// with the readings of `span` between them: their increment when neither counter fell, without
// reading anything; else the readings of `span` stepped through and then `to`.
GeneralCounters countedBetween(Database &server, const QString &codMaq, const ReadingSpan &span, const GeneralCounters &from,
                               const GeneralCounters &to);

} // namespace ravelmon::telemetry
