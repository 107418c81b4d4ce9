/*
 * Exercises the machine search dialog (TFBuscaMaquinas) and its destination variant
 * (TFBuscaDestino). Each test drives the dialog through a ModalRunnerOverride, whose lambda stands
 * in for the modal loop: it types into the search box, ticks boxes or selects the current row,
 * then returns a result. The fixture logs a user in, inserts three machines and registers the
 * machines subsystem's windows, so dialogs can be opened by name through the registry. The tests
 * cover three cases: a pick made from inside TFMaquinas, a pick held back until the target dataset
 * is in edit, and a destination dialog built anew for each opening.
 */
#include <QCheckBox>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "machines/ui/machine_search_window.h"
#include "machines/ui/machines_window.h"
#include "machines/ui/machines_windows.h"
#include "platform/database.h"
#include "platform/ui/window_registry.h"
#include "support/qt_print.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::machines;

// A named inline namespace lets same-named fixtures in other test files coexist at link time,
// while this file still uses them unqualified.
inline namespace machine_search_window_test {

struct MachineSearchWindowTest : ::testing::Test {
    test::TestEnv env;
    WindowRegistry windows;

    void SetUp() override
    {
        env.addUser(QStringLiteral("Ana"), 5);
        env.login(QStringLiteral("Ana"));
        // Three machines: 0001 of type B at 99999, 0002 of type A at 00007 and 0003 of type X at
        // 99998. Each row fills Codigo, Tipo and Local in that order, and the other columns are
        // fixed.
        for (const char *row : {"'0001', 'B', '99999'", "'0002', 'A', '00007'", "'0003', 'X', '99998'"})
            execute(env.db(), QStringLiteral("INSERT INTO MAQUINAS (Codigo, Tipo, Local, Modelo, Empresa, Activo) "
                                             "VALUES (%1, 'M', 'E', 'SI')").arg(QString::fromLatin1(row)));
        // Registration comes after login because the windows are built on the logged-in session.
        registerWindows(windows, env.session());
    }
};

} // namespace

// The machine window's magnifier: a machine at the scrapyard found with "Visible Desguace"
// becomes current there, with the window's own boxes following the search's.
TEST_F(MachineSearchWindowTest, MachineWindowTakesThePickAndTheVisibilityBoxes)
{
    // The window is built directly rather than through the registry, so the test can inspect it
    // once the search returns.
    TFMaquinas w(env.session(), windows);
    OpenRequest r;
    w.prepare(r);
    bool shown = false;
    ModalRunnerOverride run([&](QDialog &d) {
        auto &search = dynamic_cast<TFBuscaMaquinas &>(d);
        shown = true;
        QTest::keyClicks(search.EditBusca, QStringLiteral("0003"));
        EXPECT_EQ(search.search().currentCode(), QStringLiteral("0001")) << "the scrapyard is hidden: the list stays on 000";
        // Showing the scrapyard alone does not move the list. The box is cleared and retyped so
        // the search runs again with 0003 visible, and Return accepts it.
        search.VerDesguace->click();
        search.EditBusca->clear();
        QTest::keyClicks(search.EditBusca, QStringLiteral("0003"));
        QTest::keyClick(search.EditBusca, Qt::Key_Return);
        // Accepted is what makes the machine window take the pick and copy the box states.
        return int(QDialog::Accepted);
    });
    // The magnifier button opens the search modally, which runs the lambda above.
    w.findChild<QToolButton *>(QStringLiteral("LupaMaquinas"))->click();
    ASSERT_TRUE(shown);
    EXPECT_EQ(w.maquinas().field(QStringLiteral("Codigo")).asString(), QStringLiteral("0003"));
    EXPECT_TRUE(w.findChild<QCheckBox *>(QStringLiteral("VerDesguace"))->isChecked());
    w.finish();
}

// A target that must be in edit takes nothing while browsed; an empty list selects nothing.
TEST_F(MachineSearchWindowTest, PickWaitsForTheTargetInEditAndEmptyListsPickNothing)
{
    Dataset target(env.db(), QStringLiteral("MAQUINAS"));
    target.open();
    QStringList picks;
    OpenRequest r;
    r.mode = 20;
    // With WhileEditing set, a pick is delivered only while the target dataset is in edit.
    r.setPreset(preset::WhileEditing, QVariant::fromValue<QObject *>(&target));
    r.onPick = [&](const QVariantMap &p) { picks << p.value(QString::fromUtf8(pick::Code)).toString(); };
    // The runner ignores the dialog's return value. Any pick reaches the test only through onPick.
    ModalRunnerOverride run([](QDialog &d) {
        static_cast<TFBuscaMaquinas &>(d).selectCurrent();
        return 0;
    });
    windows.open(QStringLiteral("TFBuscaMaquinas"), r);
    EXPECT_EQ(picks, QStringList());
    target.edit();
    windows.open(QStringLiteral("TFBuscaMaquinas"), r);
    // Once the target is in edit, the same request picks the first machine in the list.
    EXPECT_EQ(picks, QStringList{"0001"});
    target.cancel();

    // Resetting the request also clears mode 20, the WhileEditing preset and onPick, which is why
    // onPick is set again.
    r = {};
    r.onPick = [&](const QVariantMap &p) { picks << p.value(QString::fromUtf8(pick::Code)).toString(); };
    // Client 00404 has no machines, so selecting the current row adds nothing and picks keeps its
    // single entry.
    r.setPreset(preset::OnlyClient, QStringLiteral("00404"));
    r.setPreset(preset::FixedOrder, true);
    windows.open(QStringLiteral("TFBuscaMaquinas"), r);
    EXPECT_EQ(picks, QStringList{"0001"}) << "nothing to pick for a client without machines";
}

// With origin 00007 and machine 0001, the destination search settles on 0002, the machine the
// fixture places at 00007. Two openings must show two distinct dialog objects.
TEST_F(MachineSearchWindowTest, DestinationSearchIsMadeForEachOpening)
{
    OpenRequest r;
    r.setPreset(preset::Origin, QStringLiteral("00007"));
    r.setPreset(preset::Machine, QStringLiteral("0001"));
    QString picked;
    r.onPick = [&](const QVariantMap &p) { picked = p.value(QString::fromUtf8(pick::Code)).toString(); };
    QList<QDialog *> dialogs;
    ModalRunnerOverride run([&](QDialog &d) {
        dialogs << &d;
        EXPECT_EQ(d.objectName(), QStringLiteral("TFBuscaDestino"));
        static_cast<TFBuscaMaquinas &>(d).selectCurrent();
        return 0;
    });
    windows.open(QStringLiteral("TFBuscaDestino"), r);
    windows.open(QStringLiteral("TFBuscaDestino"), r);
    EXPECT_EQ(picked, QStringLiteral("0002"));
    ASSERT_EQ(dialogs.size(), 2);
    EXPECT_NE(dialogs[0], dialogs[1]);
}
