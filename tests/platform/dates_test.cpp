/*
 * Checks that isoDate and dateFromIso agree with Qt's own ISO writing and reading, over ordinary,
 * leap, boundary and null dates and over well- and badly-formed texts.
 */
#include <gtest/gtest.h>

#include "platform/dates.h"

using namespace ravelmon;

// A date is stored as Qt writes it in ISO form, and read back as Qt reads it, whatever the
// way each is done.
TEST(Dates, StoredAndReadBackAsQtWritesAndReadsThem)
{
    const QDate dates[] = {QDate(2026, 12, 13), QDate(1, 1, 1),     QDate(999, 2, 28), QDate(1999, 12, 31),
                           QDate(2024, 2, 29),  QDate(9999, 12, 31), QDate(10000, 1, 1), QDate(-1, 6, 15),
                           QDate()};
    for (const QDate &d : dates) {
        // An invalid date is expected to write as an empty text, not as whatever Qt gives for it.
        const QString qt = d.isValid() ? d.toString(Qt::ISODate) : QString();
        EXPECT_EQ(isoDate(d), qt) << qPrintable(qt);
        // Reading goes by the first ten characters only, the date part.
        EXPECT_EQ(dateFromIso(isoDate(d)), QDate::fromString(qt.left(10), Qt::ISODate)) << qPrintable(qt);
    }
    const char *texts[] = {"2026-12-13", "2026-12-13 10:30:00", "2026-12-13T10:30:00", "2026-02-30", "2026-13-01",
                           "0000-01-01", "2026/12/13",          "26-12-13",            "2026-1-13",  "",
                           "abcd-ef-gh", "2026-12-1",           "+026-12-13",          "2026-12-13x"};
    for (const char *t : texts) {
        const QString s = QString::fromLatin1(t);
        // So "2026-12-13 10:30:00" reads as its date alone, as the last check spells out.
        EXPECT_EQ(dateFromIso(s), QDate::fromString(s.left(10), Qt::ISODate)) << t;
    }
    EXPECT_EQ(dateFromIso(QStringLiteral("2026-12-13 10:30:00")), QDate(2026, 12, 13));
}
