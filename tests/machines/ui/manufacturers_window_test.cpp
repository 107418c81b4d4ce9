/*
 * Exercises the manufacturers window over three seeded manufacturers. The right level on the
 * manufacturers process decides which navigator buttons show and whether the name edit is
 * read-only. The code menu moves the table to the picked row, and deletion and repeated codes are
 * stopped by prompts. The window registry opens the window by its class name. Each test builds its
 * own Makers fixture, so no database or rights state carries from one test to the next.
 */
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <gtest/gtest.h>

#include "machines/manufacturers.h"
#include "machines/ui/machines_windows.h"
#include "machines/ui/manufacturers_window.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/rights.h"
#include "platform/ui/db_navigator.h"
#include "platform/ui/window_registry.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::machines;

namespace {
// Logs in a user at the given level and inserts three manufacturers in code order, so the window
// opens on the first and the code menu lists all three in that order.
struct Makers {
    test::TestEnv env;
    // The level defaults to 5; the rights test passes 3 so that the per-process right set in each
    // case is what varies.
    explicit Makers(int nivel = 5)
    {
        env.addUser(QStringLiteral("Ana"), nivel);
        env.login(QStringLiteral("Ana"));
        execute(env.db(), QStringLiteral("INSERT INTO Fabricantes (Codigo, Numero, Fabricante) VALUES "
                                         "('CIR', '1', 'CIRSA'), ('FRA', '2', 'FRANCO'), ('RAM', '3', 'R. FRANCO')"));
    }
};
} // namespace

TEST(Manufacturers, ModifyingLevelOf325DecidesBetweenBrowsingAndEditing)
{
    // Each case sets, or leaves unset, the user's right on the manufacturers process at level 3.
    // No right and a right of 3 both give the full navigator and an editable name, while 4 cuts it
    // to browsing with the name read-only.
    struct Case {
        std::optional<int> ex2;
        int mask;
    } cases[] = {{std::nullopt, nav::FullSet}, {3, nav::FullSet}, {4, nav::BrowseSet}};
    for (const auto &c : cases) {
        // A fresh fixture per case, so a right set in one case never leaks into the next.
        Makers m(3);
        if (c.ex2)
            m.env.setRight(Manufacturers::Process, 0, c.ex2);
        TFFabricantes w(m.env.session());
        // The right, or -1 when unset, is streamed so a failure names its case.
        EXPECT_EQ(w.navigator()->visibleButtons(), c.mask) << c.ex2.value_or(-1);
        EXPECT_EQ(w.findChild<QLineEdit *>("EditFabricante")->isReadOnly(), c.mask == nav::BrowseSet);
        EXPECT_EQ(w.findChild<QLineEdit *>("EditFabricante")->text(), QStringLiteral("CIRSA"));
    }
}

// Picking the third code moves the table to that row. A delete answered No keeps all three rows.
// Posting a new row with an existing code shows the duplicate message and leaves the table in
// insert state, so the user can correct it.
TEST(Manufacturers, CodeListPicksAndDeletionAndRepeatedCodeAreGuarded)
{
    Makers m;
    TFFabricantes w(m.env.session());
    Dataset &t = w.manufacturers().table();
    QMenu *list = w.codeButton()->menu();
    // Emitted by hand so that whatever the menu does on showing runs before its actions are read.
    emit list->aboutToShow();
    ASSERT_EQ(list->actions().size(), 3);
    EXPECT_EQ(list->actions().at(1)->text(), QStringLiteral("FRA"));
    list->actions().at(2)->trigger();
    EXPECT_EQ(t.field("Fabricante").asString(), QStringLiteral("R. FRANCO"));

    // The queued No answers the delete question, so the count stays 3.
    m.env.msg().answer(MsgResult::No);
    w.navigator()->click(DbNavigator::Delete);
    EXPECT_EQ(m.env.msg().last(), QString::fromUtf8(Manufacturers::DeleteQuestion));
    EXPECT_EQ(t.recordCount(), 3);

    w.navigator()->click(DbNavigator::Insert);
    // This code is already taken by the first row, so the post must be refused instead of writing
    // a second one.
    t.setValue("Codigo", "CIR");
    w.navigator()->click(DbNavigator::Post);
    EXPECT_EQ(m.env.msg().last(), QString::fromUtf8(Manufacturers::DuplicateCode));
    EXPECT_EQ(t.state(), DsState::Insert);
}

TEST(Manufacturers, RegisteredForItsMenuEntry)
{
    Makers m;
    WindowRegistry windows;
    registerWindows(windows, m.env.session());
    int shown = 0;
    // Replaces running each dialog: only manufacturers windows are counted, and each is rejected
    // at once so the test never blocks.
    ModalRunnerOverride runner([&](QDialog &d) {
        shown += qobject_cast<TFFabricantes *>(&d) != nullptr;
        return int(QDialog::Rejected);
    });
    EXPECT_TRUE(windows.open(QStringLiteral("TFFabricantes")));
    EXPECT_EQ(shown, 1);
}
