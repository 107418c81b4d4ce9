/*
 * Checks the rule that decides whether a counter falling between two readings is a late report or
 * a reset, for a single counter and for each counter of a GeneralCounters pair.
 */
#include <gtest/gtest.h>

#include "telemetry/counter_increments.h"

using namespace ravelmon::telemetry;

// The one rule of a fall: the reading after it decides; without one, its size does.
TEST(CounterIncrements, AFallIsDecidedByTheReadingAfterIt)
{
    const struct Case {
        const char *name;
        qint64 before, after;
        std::optional<qint64> next;
        // increment is what the after reading adds; from is the level the following reading is
        // counted from.
        qint64 increment, from;
    } cases[] = {
        {"growth", 1000, 1100, 1200, 100, 1100},
        {"growth, the latest", 1000, 1100, std::nullopt, 100, 1100},
        {"back at the level: a late report", 1000, 600, 1000, 0, 1000},
        {"above the level: a late report, however deep", 1000, 100, 1200, 0, 1000},
        {"below the level: a reset, however shallow", 1000, 600, 700, 600, 600},
        {"a reset to 0", 1000, 0, 5, 0, 0},
        {"the latest, near 0: a reset", 1000, 400, std::nullopt, 400, 400},
        {"the latest, a little lower: a late report", 1000, 600, std::nullopt, 0, 1000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(counterIncrement(c.before, c.after, c.next), c.increment);
        // When next is at or above before, the fall is a late report: nothing is added and
        // counting stays at before. When next is below before, it is a reset counted from 0, so
        // after is added and becomes the level. With no next reading, a fall to 400 of 1000 is a
        // reset and a fall to 600 is a late report.
        EXPECT_EQ(countingFrom(c.before, c.after, c.next), c.from);
    }
    // Each counter by its own next reading.
    EXPECT_EQ(counterIncrement(GeneralCounters{1000, 500}, {600, 300}, GeneralCounters{1100, 400}), (GeneralCounters{0, 300}));
}
