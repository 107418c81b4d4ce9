/*
 * Tests the operators window by opening it through a window registry. A modal-runner override
 * stands in for showing each dialog: it runs the current inspection closure, then rejects the
 * dialog so that open returns. The first test varies right 315's extra value and whether a
 * planning window is registered, then checks the navigator's buttons and the planning button. The
 * second test posts a new employee and checks the stored flag.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/ui/db_navigator.h"
#include "platform/ui/window_registry.h"
#include "service/ui/operators_window.h"
#include "service/ui/service_windows.h"
#include "support/qt_print.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::service;

TEST(OperatorsWindow, Process315DecidesTheNavigatorAndThePlanning)
{
    test::TestEnv env;
    env.addUser("ANA", 5);
    env.login("ANA");
    // One inactive and one active employee, so a combo count of 2 shows that inactive codes are
    // listed.
    execute(env.db(), QStringLiteral("INSERT INTO Empleados (Codigo, INACTIVO) VALUES ('LUIS', 1), ('PEPE', 0)"));
    WindowRegistry windows;
    registerWindows(windows, env.session());
    int planningOpened = 0;
    QString planningFor;
    // Traced per case: no planning window, or ex2 of 6, disables planning. Only ex2 of 6 narrows
    // the navigator to the browse set.
    struct Case { std::optional<int> ex2; bool planningRegistered; int navigator; bool planning; } cases[] = {
        {std::nullopt, false, nav::FullSet, false},   // the operator planning is not there yet
        {std::nullopt, true, nav::FullSet, true},
        {5, true, nav::FullSet, true},
        {6, true, nav::BrowseSet, false},
    };
    std::function<void(QDialog &)> look;
    ModalRunnerOverride runner([&](QDialog &d) {
        look(d);
        d.reject();
        return int(QDialog::Rejected);
    });
    for (const Case &c : cases) {
        env.setRight(315, 0, c.ex2);
        // The stub stays registered for the later cases, and the has() check keeps it from being
        // added twice.
        if (c.planningRegistered && !windows.has(QStringLiteral("TFPlaningResto")))
            windows.add(QStringLiteral("TFPlaningResto"), [&](const OpenRequest &r) {
                ++planningOpened;
                planningFor = r.preset(preset::Code).toString();
            });
        int shown = 0;
        // The closure captures c by reference, so it is reassigned for each case before open.
        look = [&](QDialog &d) {
            auto *w = qobject_cast<TFOperarios *>(&d);
            ASSERT_NE(w, nullptr);
            ++shown;
            EXPECT_EQ(w->Navega->visibleButtons(), c.navigator);
            EXPECT_EQ(w->BotonPlanning->isEnabled(), c.planning);
            // The code list holds inactive employees too and moves the window.
            EXPECT_EQ(w->ComboCodigos->count(), 2);
            emit w->ComboCodigos->textActivated(QStringLiteral("PEPE"));
            EXPECT_EQ(w->EditCodigo->text(), QStringLiteral("PEPE"));
            // The stub records the Code preset, which should be PEPE after the combo selection
            // above.
            if (w->BotonPlanning->isEnabled())
                w->BotonPlanning->click();
        };
        windows.open(QStringLiteral("TFOperarios"), {});
        EXPECT_EQ(shown, 1);
    }
    // Only the second and third cases enable planning, hence 2.
    EXPECT_EQ(planningOpened, 2);
    EXPECT_EQ(planningFor, QStringLiteral("PEPE"));
    EXPECT_EQ(env.msg().texts(), QStringList{});
}

TEST(OperatorsWindow, ANewEmployeeIsTypedWithItsFlagsClear)
{
    test::TestEnv env;
    TFOperarios w(env.session(), nullptr);
    w.Navega->click(DbNavigator::Insert);
    EXPECT_FALSE(w.EditCodigo->isReadOnly());
    for (const char *flag : {"OCULTARINFOREC", "BLOQUEARRESTELEM", "INACTIVO"}) {
        auto *box = w.findChild<QCheckBox *>(QString::fromLatin1(flag));
        ASSERT_NE(box, nullptr) << flag;
        EXPECT_FALSE(box->isChecked()) << flag;
    }
    w.EditCodigo->setText(QStringLiteral("ANA"));
    // setText does not emit textEdited, so the signal is emitted by hand to act as user typing.
    emit w.EditCodigo->textEdited(QStringLiteral("ANA"));
    w.findChild<QCheckBox *>(QStringLiteral("INACTIVO"))->click();
    w.Navega->click(DbNavigator::Post);
    EXPECT_EQ(env.msg().texts(), QStringList{});
    EXPECT_EQ(scalar(env.db(), QStringLiteral("SELECT INACTIVO FROM Empleados WHERE Codigo = 'ANA'")).toInt(), 1);
    EXPECT_EQ(w.ComboCodigos->count(), 1);
}
