/*
 * Tests the machine window's small tools, opened through the program's own window registrations.
 * login() adds the user and can set right 201. It then inserts machine M001, whose company NUEVA
 * differs from the VIEJA on its two collections with differences 4 and 5, and registers the
 * windows. run() opens TFMaquinas on M001 in the given mode. The modal override runs the machine
 * callback and then finish() on the machine window, and passes every other dialog opened meanwhile
 * to the second callback. All dialogs return Rejected, so no test blocks.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include "machines/machine_mass_update.h"
#include "machines/ui/machine_controls_windows.h"
#include "machines/ui/machines_window.h"
#include "machines/ui/machines_windows.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/ui/db_navigator.h"
#include "platform/ui/window_registry.h"
#include "support/qt_print.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::machines;

inline namespace machine_controls_windows_test {

// The machine window's small tools, opened as a user opens them, through the program's own
// registrations.
class MachineControls : public ::testing::Test {
protected:
    // modify201, when given, is passed as the last argument of setRight(201, 0, …) before the
    // machine rows are inserted.
    void login(int nivel, std::optional<int> modify201 = {})
    {
        env.addUser("ANA", nivel);
        env.login("ANA");
        if (modify201)
            env.setRight(201, 0, *modify201);
        execute(env.db(), "INSERT INTO MAQUINAS (Codigo, Tipo, Local, Modelo, Empresa, Activo, M010, M010SAL, B50) "
                          "VALUES ('M001', 'B', '00010', 'MOD', 'NUEVA', 'SI', 7, 3, 2)");
        execute(env.db(), "INSERT INTO Recauda (Fecha, CodLocal, Maquina, Empresa, Diferencia) VALUES "
                          "('2026-01-05', '00010', 'M001', 'VIEJA', 4), ('2026-02-05', '00010', 'M001', 'VIEJA', 5)");
        registerWindows(windows, env.session());
    }
    // Opens the machine window on `page` and runs `onMachine` there, `onOther` on each window it opens.
    void run(int mode, const std::function<void(TFMaquinas &)> &onMachine, const std::function<void(QDialog &)> &onOther = {})
    {
        // The override lives for the whole open call. Dialogs opened from buttons inside onMachine
        // therefore also pass through it and reach onOther.
        ModalRunnerOverride runner([&](QDialog &d) {
            if (auto *m = qobject_cast<TFMaquinas *>(&d)) {
                onMachine(*m);
                // finish() runs before the override returns, so the window is wound down inside
                // the open call.
                m->finish();
            } else if (onOther) {
                onOther(d);
            }
            return int(QDialog::Rejected);
        });
        windows.open(QStringLiteral("TFMaquinas"), OpenRequest{mode, presets({{preset::Machine, QStringLiteral("M001")}})});
    }
    // Returns the first push button whose text matches exactly, or nullptr when none does.
    static QPushButton *buttonWithText(QWidget &w, const QString &text)
    {
        for (auto *b : w.findChildren<QPushButton *>())
            if (b->text() == text)
                return b;
        return nullptr;
    }
    int count(const char *sql) { return scalar(env.db(), QString::fromUtf8(sql)).toInt(); }

    test::TestEnv env;
    WindowRegistry windows;
};

} // namespace

TEST_F(MachineControls, HiddenBulkButtonsAndClearingDifferencesWorkFromTheWindow)
{
    login(3);
    run(3, [&](TFMaquinas &m) {
        auto *empresa = m.findChild<QPushButton *>(QStringLiteral("BotonActualizaEmpresa"));
        ASSERT_TRUE(empresa);
        empresa->click();
        // The bulk button copies the machine's company NUEVA onto both VIEJA collections.
        EXPECT_EQ(count("SELECT COUNT(*) FROM Recauda WHERE Empresa = 'NUEVA'"), 2);
        EXPECT_EQ(env.msg().last(), massUpdateDone(MassUpdate::CompanyOfCollections));

        auto *borrar = m.findChild<QPushButton *>(QStringLiteral("BotonBorraDiferencias"));
        ASSERT_TRUE(borrar);
        EXPECT_TRUE(borrar->isEnabled());
        borrar->click();
        // Both differences, 4 and 5, are now 0. The last message is the question the button asked
        // first.
        EXPECT_EQ(count("SELECT COUNT(*) FROM Recauda WHERE Diferencia = 0"), 2);
        EXPECT_EQ(env.msg().last(), QString::fromUtf8(ClearDifferencesQuestion));
    });
}

TEST_F(MachineControls, ThresholdsEditTheMachineRecordAndClosingInEditReminds)
{
    login(1);
    int shown = 0;
    run(5, [&](TFMaquinas &m) {
        auto *b = buttonWithText(m, QStringLiteral("Configurar alarmas GPRS"));
        ASSERT_TRUE(b);
        ASSERT_TRUE(b->isEnabled());
        b->click();
        // The alarm dialog ran exactly once, through the onOther callback.
        EXPECT_EQ(shown, 1);
        // The typed value is in the window's own record, still being edited.
        EXPECT_TRUE(m.maquinas().isEditing());
        EXPECT_EQ(m.maquinas().field(QStringLiteral("ImpAviso1")).asMoney().toString(false), QStringLiteral("12,50"));
        m.maquinas().post();
        EXPECT_EQ(scalar(env.db(), "SELECT DesactivarAlarmas FROM MAQUINAS").toInt(), 1);
    }, [&](QDialog &d) {
        auto &w = dynamic_cast<TFAlarmaHopper &>(d);
        ++shown;
        w.show();
        auto *edit = w.findChild<QLineEdit *>(QStringLiteral("EditImpAviso1"));
        ASSERT_TRUE(edit);
        edit->setFocus();
        QTest::keyClicks(edit, QStringLiteral("12,5"));
        w.findChild<QCheckBox *>(QStringLiteral("EditDesactivarAlarmas"))->click();
        w.close();
        // Closing the dialog with a typed value shows the save reminder.
        EXPECT_EQ(env.msg().last(), QString::fromUtf8(TFAlarmaHopper::SaveReminder));
    });
}

TEST_F(MachineControls, BrowseOnlyUsersReadThresholdsAndCountersButChangeNothing)
{
    // Level 1 with 3 given for right 201. With it, the tools below can be read but leave the
    // record unchanged.
    login(1, 3);
    run(5, [&](TFMaquinas &m) {
        buttonWithText(m, QStringLiteral("Configurar alarmas GPRS"))->click();
        buttonWithText(m, QStringLiteral("Contadores"))->click();
        // Typing 9 in the alarm dialog did not put the machine record into editing.
        EXPECT_FALSE(m.maquinas().isEditing());
        EXPECT_FALSE(m.findChild<QPushButton *>(QStringLiteral("BotonBorraDiferencias"))->isEnabled());
    }, [&](QDialog &d) {
        d.show();
        if (auto *a = qobject_cast<TFAlarmaHopper *>(&d)) {
            auto *edit = a->findChild<QLineEdit *>(QStringLiteral("EditImpAviso1"));
            edit->setFocus();
            QTest::keyClicks(edit, QStringLiteral("9"));
            // With that right, the alarm dialog's navigator is hidden, so nothing can be posted
            // from it.
            EXPECT_FALSE(a->navigator()->isVisible());
        } else {
            auto &c = dynamic_cast<TFContadoresMaquina &>(d);
            // The counters come straight from the machine row inserted by login(): 7, 3 and 2.
            EXPECT_EQ(c.counter(QStringLiteral("M010"))->text(), QStringLiteral("7"));
            EXPECT_EQ(c.counter(QStringLiteral("M010SAL"))->text(), QStringLiteral("3"));
            EXPECT_EQ(c.counter(QStringLiteral("B50"))->text(), QStringLiteral("2"));
            EXPECT_FALSE(c.BotonGprs->isVisible());
            // A double click on Label010 reveals BotonGprs, but for this user it stays disabled.
            QTest::mouseDClick(c.Label010, Qt::LeftButton);
            EXPECT_TRUE(c.BotonGprs->isVisible());
            EXPECT_FALSE(c.BotonGprs->isEnabled());
        }
        d.close();
    });
    // No reminder or question was shown anywhere, since nothing was changed.
    EXPECT_EQ(env.msg().texts(), QStringList());
}
