#include <QTest>
#include <gtest/gtest.h>

#include "platform/dates.h"
#include "platform/ui/input_edits.h"

using namespace ravelmon;

TEST(InputEdits, DateEditTellsEmptyDatesAndNotDatesApart)
{
    enum State { Empty, Date, Bad };
    struct Case { const char *typed; State state; QDate date; };
    const Case cases[] = {
        {"", Empty, {}},
        {"  /  /    ", Empty, {}},
        {"05/03/2026", Date, QDate(2026, 3, 5)},
        {"29/02/2024", Date, QDate(2024, 2, 29)},
        {"05/03/20", Bad, {}},     // half typed
        {"05/  /2026", Bad, {}},
        {"31/02/2026", Bad, {}},   // no such day
        {"29/02/2025", Bad, {}},
        {"00/01/2026", Bad, {}},
    };
    for (const Case &c : cases) {
        DateEdit e;
        e.setText(QString::fromLatin1(c.typed));
        SCOPED_TRACE(c.typed);
        const auto d = e.date();
        EXPECT_EQ(e.isBad(), c.state == Bad);
        EXPECT_EQ(e.isEmpty(), c.state == Empty);
        if (c.state == Date) {
            EXPECT_EQ(d.value_or(QDate()), c.date);
        }
        EXPECT_EQ(e.dateText(), c.state == Empty ? EmptyDateText : e.text());
    }
}

TEST(InputEdits, DateEditShowsTheEmptyMaskAndTakesTypedDigits)
{
    DateEdit e;
    EXPECT_EQ(e.displayText(), EmptyDateText);
    QTest::keyClicks(&e, QStringLiteral("01022026"));
    EXPECT_EQ(e.date().value_or(QDate()), QDate(2026, 2, 1));
    e.setDate(QDate());
    EXPECT_TRUE(e.isEmpty());
}

TEST(InputEdits, MoneyEditReadsSpanishAmounts)
{
    struct Case { const char *typed; const char *amount; };
    const Case cases[] = {
        {"0,00", "0,00"},
        {"1.234,56", "1.234,56"},
        {"1234,5", "1.234,50"},
        {"1.234.567,01", "1.234.567,01"},
        {"-12,30", "-12,30"},
        {"", "0,00"},
        {"abc", "0,00"},
    };
    for (const Case &c : cases) {
        MoneyEdit e;
        SCOPED_TRACE(c.typed);
        e.setText(QString::fromUtf8(c.typed));
        EXPECT_EQ(e.money().toString(), QString::fromUtf8(c.amount));
    }
    MoneyEdit fresh;
    EXPECT_EQ(fresh.text(), QStringLiteral("0,00"));
}

TEST(InputEdits, LookupComboFiltersAndKeepsTheChosenEntry)
{
    LookupCombo c(nullptr, QStringLiteral("C"), true);
    c.setItems({QString(), QStringLiteral("NORTE"), QStringLiteral("SUR"), QStringLiteral("NOROESTE")});
    c.setCurrentIndex(c.findText(QStringLiteral("NOROESTE")));
    c.setFilter(QStringLiteral("nor"));
    EXPECT_EQ(c.count(), 2);
    EXPECT_EQ(c.currentText(), QStringLiteral("NOROESTE"));
    c.setFilter(QString());
    EXPECT_EQ(c.count(), 4);
    c.setItems({QString(), QStringLiteral("SUR")}); // refilled without it: back to the first
    EXPECT_EQ(c.currentIndex(), 0);
}
