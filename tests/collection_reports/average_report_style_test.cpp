/*
 * Checks three averaging helpers. AverageSums accumulates machines' amounts and days,
 * uninstalledMark builds an SQL expression over grouped collections, and breakBeyond and
 * alternateTint act on a small layout rendered twice.
 */
#include <gtest/gtest.h>

#include "collection_reports/average_report_style.h"
#include "platform/database.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::collection_reports;
using namespace ravelmon::collection_reports::averages;

namespace {
Money eur(double v) { return Money::fromDouble(v); }
}

TEST(AverageSums, AveragesOverTheirOwnDays)
{
    // Each row is a gross, two deducted amounts and the days; the net is the gross less both, so
    // the first case gives (1500 − 150 − 600) / 15 = 50 a day and 350 a week.
    struct Case { const char *name; std::vector<std::array<double, 4>> rows; double dia, neta, sem, semNeta; };
    const Case cases[] = {
        {"two machines", {{700, 70, 280, 7}, {800, 80, 320, 8}}, 100, 50, 700, 350},
        {"no days", {{700, 70, 280, 0}}, 0, 0, 0, 0},
        {"negative days cancel out", {{100, 0, 0, 5}, {0, 0, 0, -5}}, 0, 0, 0, 0},
    };
    // Days are summed across rows before dividing: 5 and −5 make 0, which yields zero averages.
    for (const Case &c : cases) {
        AverageSums s;
        for (const auto &r : c.rows)
            s.add(eur(r[0]), eur(r[1]), eur(r[2]), qint64(r[3]));
        EXPECT_EQ(eur(c.dia), s.diaBruta()) << c.name;
        EXPECT_EQ(eur(c.neta), s.diaNeta()) << c.name;
        EXPECT_EQ(eur(c.sem), s.semBruta()) << c.name;
        EXPECT_EQ(eur(c.semNeta), s.semNeta()) << c.name;
    }
}

// The mark in one query: a machine still at the client, one moved away, one deleted.
TEST(UninstalledMark, MarksMachinesNoLongerAtTheClient)
{
    test::TestEnv env;
    // 0001 stays at 00001, 0002 is now at 00009, and 0003 has no machine row at all.
    execute(env.db(), QStringLiteral("INSERT INTO MAQUINAS (Codigo, Local) VALUES ('0001', '00001'), ('0002', '00009')"));
    execute(env.db(), QStringLiteral("INSERT INTO Recauda (Fecha, CodLocal, Maquina, EurBruto) VALUES "
                                     "('2026-01-01', '00001', '0001', 1), ('2026-01-02', '00001', '0001', 1), "
                                     "('2026-01-01', '00001', '0002', 1), ('2026-01-01', '00001', '0003', 1)"));
    // Grouping by client and machine folds 0001's two collections into one row.
    SqlQuery q(env.db(), QStringLiteral("SELECT Rec.Maquina, %1 FROM Recauda AS Rec GROUP BY Rec.CodLocal, Rec.Maquina "
                                        "ORDER BY Rec.Maquina")
                             .arg(uninstalledMark(QStringLiteral("Rec.CodLocal"), QStringLiteral("Rec.Maquina"))));
    q.exec(QStringLiteral("marca"));
    QStringList marks;
    while (q.next())
        marks << q.value(0).toString() + q.value(1).toString();
    // The mark is empty for a machine still at the client and '-' otherwise.
    EXPECT_EQ((QStringList{QStringLiteral("0001"), QStringLiteral("0002-"), QStringLiteral("0003-")}), marks);
}

// A tint toggles each time its band prints, white first in every run; a block beyond the mark
// starts a new page.
TEST(AverageReportStyle, TintsToggleAndLowBlocksBreak)
{
    std::vector<QVariantMap> data;
    for (int i = 1; i <= 30; ++i)
        data.push_back({{QStringLiteral("N"), i}});
    report::VectorSource rows(data);
    report::Layout lay(QStringLiteral("Tintes"));
    lay.setSource(&rows);
    lay.detail.field(0, 0, 20, 9, QStringLiteral("N"));
    lay.detail.height = 9;
    lay.detail.onPrint = breakBeyond;
    alternateTint(lay, lay.detail, PeriodTint);
    // Rendering twice checks that the tint starts white again in the second run.
    for (int run = 0; run < 2; ++run) {
        const auto doc = report::render(lay);
        // 10 mm margin + 28 rows of 9 mm: the 28th would start at 253, the 29th at 262.
        ASSERT_EQ(2, doc->pageCount()) << run;
        const QString first = report::Document::dumpPage(doc->pages[0], 1);
        EXPECT_TRUE(first.contains(QStringLiteral("B 10.0,10.0 190.0x9.0 fill #ffffff"))) << run;
        EXPECT_TRUE(first.contains(QStringLiteral("B 10.0,19.0 190.0x9.0 fill #ecf0ff"))) << run;
        // 28 rows on the first page, alternating from white, give 14 tinted bands.
        EXPECT_EQ(14, first.count(QStringLiteral("fill #ecf0ff"))) << run;
        // The 29th row prints white: the toggle goes on across the page.
        EXPECT_TRUE(report::Document::dumpPage(doc->pages[1], 2).startsWith(
            QStringLiteral("== page 2\nB 10.0,10.0 190.0x9.0 fill #ffffff\nT 10.0,10.0 20.0x9.0 L \"29\"")))
            << report::Document::dumpPage(doc->pages[1], 2).toStdString();
    }
}
