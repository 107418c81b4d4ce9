#pragma once

#include <QDate>
#include <QString>
#include <QTime>
#include <functional>
#include <optional>

namespace ravelmon {
class Database;
}

namespace ravelmon::telemetry {

// How every telemetry view counts what a board's general counters (entry and exit) advanced.
//
// A board's counters only grow, except when the board is reset (or replaced): they start again
// from 0. A reading lower than the level the counter counts from (a fall) is either a reset or
// a late report of an earlier moment, and the readings after it decide: it is a late report
// when the reading right after it is back at that level or above, else a reset. Only a fall
// with no reading after it falls back on its size: a reset when nearer 0 than the level (below
// half of it), a late report otherwise. A reset advances the reading itself, counted from 0; a
// late report advances nothing, and the next reading counts from the level before it. Never a
// negative amount. Every view that turns counters into money counts through counterIncrement
// and, stepping through readings, moves on with countingFrom, each given the reading after.
//
// The views that look at two readings only (the counters at a collection or before a period,
// and the latest ones) step through the readings between them (countedBetween) when either
// counter of the later one is lower, or a reading between lies below the earlier one. The coin
// and note counters compare their two readings only (docs/databases.md, "Telemetry counters").

// `after` lower than `before` and a reset, not a late report: decided by `next`, the reading
// after `after`, when there is one; else by the half rule.
bool counterReset(qint64 before, qint64 after, std::optional<qint64> next = {});
qint64 counterIncrement(qint64 before, qint64 after, std::optional<qint64> next = {});
// What a reading after `after` counts from: `before` when `after` was a late report, else `after`.
qint64 countingFrom(qint64 before, qint64 after, std::optional<qint64> next = {});

// A board's entry and exit counters at one reading (or what they advanced).
struct GeneralCounters {
    qint64 entrada = 0, salida = 0;
    bool operator==(const GeneralCounters &) const = default;
};
GeneralCounters counterIncrement(const GeneralCounters &before, const GeneralCounters &after,
                                 const std::optional<GeneralCounters> &next = {});
GeneralCounters countingFrom(const GeneralCounters &before, const GeneralCounters &after, const std::optional<GeneralCounters> &next = {});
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
// reading before it) keep that order. A server set up without it has no order of writing to
// give: there the highest counters of one second come first, so that a lower reading of that
// second is a fall from them, which the rule decides as it does with the column (a reset after
// the climb, a late report after the reading it is late for).
inline constexpr const char *kReadingNumber = "NUMLECTURA";
// Whether the server's history numbers its readings (kReadingNumber); asked once per connection.
bool readingsNumbered(Database &server);
// The ORDER BY terms that put a machine's readings in time order, those of one moment as they
// were written: "FECHA, HORA, NUMLECTURA", each column qualified by `alias` when given, each
// DESC when `latestFirst`. Without the number, the counters break the tie, highest first in
// time order (last when `latestFirst`).
QString readingOrder(Database &server, const QString &alias = {}, bool latestFirst = false);

// Steps through the readings of machine `codMaq` (by the machine code they carry) in `span`,
// in time and writing order (readingOrder), from the counters `from`, one statement on its
// machine index (and one more for the reading after the span when its last reading fell, which
// decides that fall as in a view that goes on past it). `each` gets every reading; the result is
// what the counters advanced in all, and `last` (when given) what a reading after them counts
// from (`from` when there was none). Errors throw DbError.
GeneralCounters stepReadings(Database &server, const QString &codMaq, const ReadingSpan &span, const GeneralCounters &from,
                             const std::function<void(const CounterStep &)> &each = {}, GeneralCounters *last = nullptr);

// The counters of machine `codMaq`'s first reading after day `day` at `time` (after the whole
// day when `time` is invalid), if any: what decides a fall at the end of a range.
std::optional<GeneralCounters> readingAfter(Database &server, const QString &codMaq, const QDate &day, const QTime &time = {});

// Whether a reading of machine `codMaq` in `span` has either counter below `from`: a fall
// between two readings that neither of them shows.
bool readingBelowBetween(Database &server, const QString &codMaq, const ReadingSpan &span, const GeneralCounters &from);

// What the counters of machine `codMaq` advanced from `from` to `to`, two readings of its board
// with the readings of `span` between them: their increment when neither counter fell and no
// reading of `span` lies below `from` (one statement on the machine index tells; not asked for
// a span since FirstReadingDay, a machine never collected); else the readings of `span`
// stepped through and then `to`.
GeneralCounters countedBetween(Database &server, const QString &codMaq, const ReadingSpan &span, const GeneralCounters &from,
                               const GeneralCounters &to);

} // namespace ravelmon::telemetry
