#include <QCoreApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <optional>

#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/schema.h"
#include "platform/ui/dataset_model.h"
#include "support/shared_database.h"
#include "telemetry/silent_relay.h"

using namespace ravelmon;

// A grid over the main database on a server that answers slowly just as the grid needs rows it
// has not read: the grid paints what it has and reads the rest after its paint (a paint that
// waited turned the event loop inside itself, and painted again inside its own paint).
inline namespace grid_server_wait_test {

enum class GridOutage { SlowAnswer, DuringAnotherStatementsWait, Killed };

struct GridWaitCase {
    const char *name;
    GridOutage outage;
};

const GridWaitCase gridWaitCases[] = {{"SlowAnswer", GridOutage::SlowAnswer},
                                      {"DuringAnotherStatementsWait", GridOutage::DuringAnotherStatementsWait},
                                      {"Killed", GridOutage::Killed}};

// A grid that counts its paints, nested ones apart.
struct WatchedGrid : DbGrid {
    void paintEvent(QPaintEvent *e) override
    {
        ++depth;
        deepest = std::max(deepest, depth);
        DbGrid::paintEvent(e);
        --depth;
    }
    int depth = 0, deepest = 0;
};

struct GridServerWait : ::testing::TestWithParam<GridWaitCase> {};

} // namespace grid_server_wait_test

INSTANTIATE_TEST_SUITE_P(Waits, GridServerWait, ::testing::ValuesIn(gridWaitCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_P(GridServerWait, PaintsWhatItHasAndReadsTheRestAfterThePaint)
{
    if (!test::SharedDatabase::serverAvailable())
        GTEST_SKIP() << "no test MariaDB server (scripts/ravelmon.sh test starts one)";
    Schema schema;
    schema.table(QStringLiteral("Lineas")).integer(QStringLiteral("Id")).text(QStringLiteral("Texto"), 20).key({QStringLiteral("Id")});
    test::SharedDatabase shared(test::SharedDatabase::Kind::Server, schema);
    QStringList values;
    for (int i = 1; i <= 200; ++i)
        values << QStringLiteral("(%1, 'fila %1')").arg(i);
    execute(shared.db(), QStringLiteral("INSERT INTO Lineas (Id, Texto) VALUES ") + values.join(','));
    test::SilentRelay relay(qEnvironmentVariableIntValue("RAVELMON_TEST_MYSQL_PORT"));
    DbConfig c = relay.through(shared.config(), 1);
    Database db(QStringLiteral("Ravelmon"), c, &schema);
    db.answerOnOwnThread();
    db.open();

    Dataset ds(db, QStringLiteral("Lineas"));
    ds.open();
    WatchedGrid grid;
    grid.setDataset(ds, {{QStringLiteral("Id"), QStringLiteral("Id")}, {QStringLiteral("Texto"), QStringLiteral("Texto")}});
    grid.resize(320, 240);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    // A paint that waits for the server is told as every wait is, from inside the paint.
    int waitsInPaint = 0;
    db.onWaiting.push_back([&](bool on) {
        if (on && grid.depth > 0)
            ++waitsInPaint;
    });
    const auto paintLastRows = [&] {
        grid.verticalScrollBar()->setValue(grid.verticalScrollBar()->maximum());
        grid.viewport()->repaint();
    };
    const auto lastRow = [&] { return grid.model()->index(199, 1).data().toString(); };

    switch (GetParam().outage) {
    case GridOutage::SlowAnswer:
        // The server answers 0.4 s late: past the moment a wait is shown, within its limit.
        relay.silence();
        QTimer::singleShot(400, [&] { relay.resume(); });
        paintLastRows();
        break;
    case GridOutage::DuringAnotherStatementsWait:
        relay.silence();
        QTimer::singleShot(400, [&] { relay.resume(); });
        QTimer::singleShot(50, paintLastRows);
        EXPECT_EQ(scalar(db, QStringLiteral("SELECT count(*) FROM Lineas")).toInt(), 200);
        break;
    case GridOutage::Killed:
        // Rows it cannot read show empty, without a word and without asking again at every
        // paint; the user's next action, once the server is back, connects again.
        relay.cut();
        paintLastRows();
        QTest::qWait(300);
        paintLastRows();
        EXPECT_EQ(lastRow(), QString());
        relay.resume();
        QTest::qWait(50);
        EXPECT_EQ(scalar(db, QStringLiteral("SELECT count(*) FROM Lineas")).toInt(), 200);
        paintLastRows();
        break;
    }
    QElapsedTimer took;
    took.start();
    while (lastRow().isEmpty() && took.elapsed() < 5000)
        QTest::qWait(20);
    EXPECT_EQ(lastRow(), QStringLiteral("fila 200"));
    EXPECT_EQ(waitsInPaint, 0);
    EXPECT_LE(grid.deepest, 1);
}
