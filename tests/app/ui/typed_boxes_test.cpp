#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>
#include <set>

#include "app/ui/wiring.h"
#include "platform/database.h"
#include "platform/dates.h"
#include "platform/ui/input_edits.h"
#include "platform/ui/window_registry.h"
#include "shell/menu_entries.h"
#include "shell/ui/main_menu.h"
#include "shell/ui/main_window.h"
#include "support/test_env.h"

using namespace ravelmon;

// Every date box of every window the menu opens is the one shared date box, and takes a date
// typed as people type it: over its selected text, a day and month over a year, a leap day
// typed before its year.
TEST(TypedBoxes, EveryDateBoxOfTheMenusWindowsTakesTypedDates)
{
    const struct {
        const char *typed;
        QDate date;
    } keystrokes[] = {
        {"01012024", QDate(2024, 1, 1)},
        {"29022024", QDate(2024, 2, 29)},
        {"3112", QDate(2024, 12, 31)},
    };
    test::TestEnv env;
    env.addUser(QStringLiteral("Ana"), 9);
    env.login(QStringLiteral("Ana"));
    execute(env.db(), QStringLiteral("INSERT INTO Empresa (Control, Empresa, EmpresaPredeterminada) VALUES ('A', 'PRIMERA', 1)"));
    execute(env.db(), QStringLiteral("INSERT INTO Clientes (Codigo, Local) VALUES ('00001', 'BAR UNO')"));
    Wiring wiring(env.session());
    shell::TFMain main(env.session(), wiring.mainWindowHooks());
    shell::MainMenu *menu = shell::MainMenu::of(main);
    ASSERT_NE(menu, nullptr);
    menu->updateAvailability();

    std::set<QString> boxes;   // "window.box" of every date box typed into
    ModalRunnerOverride runner([&](QDialog &d) {
        d.show();
        // The periods a tick switches on, switched on.
        for (QGroupBox *g : d.findChildren<QGroupBox *>())
            if (g->isCheckable())
                g->setChecked(true);
        for (QDateEdit *box : d.findChildren<QDateEdit *>()) {
            const QString name = d.objectName() + QLatin1Char('.') + box->objectName();
            EXPECT_NE(dynamic_cast<CalendarDateEdit *>(box), nullptr) << name.toStdString() << " is not the shared date box";
            if (!box->isEnabled() || box->isReadOnly())
                continue;
            boxes.insert(name);
            const QDate was = box->date();
            for (const auto &k : keystrokes) {
                box->setFocus();
                QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClicks(box, QString::fromLatin1(k.typed));
                QTest::keyClick(box, Qt::Key_Tab);
                EXPECT_EQ(box->date(), k.date) << name.toStdString() << " typed " << k.typed;
            }
            box->setDate(was);
        }
        d.hide();
        return int(QDialog::Rejected);
    });
    for (const shell::MenuEntry &e : shell::menuEntries())
        if (!e.hidden && e.action == shell::EntryAction::OpenWindow && wiring.windows().has(e.window))
            if (QAction *a = menu->action(e.id()); a && a->isEnabled())
                a->trigger();
    for (const char *expected : {"TFExportaDatos.DesdeFecha", "TFExportaDatos.HastaFecha", "TFExporPDA.Descanso", "TFClientes.TFecha"})
        EXPECT_TRUE(boxes.count(QString::fromLatin1(expected))) << expected;
}
