#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>
#include <set>

#include "app/ui/wiring.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/dates.h"
#include "platform/guarded.h"
#include "platform/open_request.h"
#include "platform/ui/db_navigator.h"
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

inline namespace typed_boxes_test {

// The date or hour box `name` of a record window, and the navigator of its table.
struct RecordBox {
    QLineEdit *box = nullptr;
    DbNavigator *nav = nullptr;
};

RecordBox recordBox(QDialog &d, const char *name, const char *table)
{
    RecordBox r;
    r.box = d.findChild<QLineEdit *>(QString::fromLatin1(name));
    for (DbNavigator *n : d.findChildren<DbNavigator *>())
        if (n->dataset() && n->dataset()->tableName().compare(QLatin1String(table), Qt::CaseInsensitive) == 0
            && (n->visibleButtons() & nav::Post))
            r.nav = n;
    // The pages that hold the box, shown.
    for (QWidget *w = r.box; w; w = w->parentWidget())
        if (auto *tabs = qobject_cast<QTabWidget *>(w->parentWidget() ? w->parentWidget()->parentWidget() : nullptr))
            if (tabs->indexOf(w) >= 0)
                tabs->setCurrentWidget(w);
    return r;
}

} // namespace

// The date and hour boxes of the record windows keep what is typed, as a new office user types:
// over the box's text or after Backspace, then Tab and the navigator's save, or the save at once
// with the cursor still in the box. Shown whole, it is stored as it shows; emptied, it stores no
// date; not a date or an hour, it is said (on leaving and again on saving) and stays typed, the
// stored value untouched.
TEST(TypedBoxes, RecordWindowsStoreTheDatesAndHoursTypedIntoThem)
{
    const struct {
        const char *window;
        const char *table;
        const char *where;    // the record
        const char *box;
        const char *field;
        const char *typed;    // "" with `erase`: the box emptied with Backspace
        bool erase;
        bool tab;             // Tab before the save, else the save with the cursor in the box
        const char *shown;
        const char *stored;   // as the database holds it afterwards; "" for none
        const char *said;
    } cases[] = {
        {"TFClientes", "Clientes", "Codigo = '00001'", "FVto", "FVto", "150625", false, false, "15/06/2025", "2025-06-15", ""},
        {"TFClientes", "Clientes", "Codigo = '00001'", "FVto", "FVto", "31042024", false, true, "31/04/2024", "2024-01-01",
         "'31/04/2024' no es una fecha válida"},
        {"TFClientes", "Clientes", "Codigo = '00001'", "Contrato", "Contrato", "", true, true, "  /  /    ", "", ""},
        {"TFMaquinas", "MAQUINAS", "Codigo = '0001'", "EditVtoPermiso", "VtoPermiso", "311228", false, true, "31/12/2028",
         "2028-12-31", ""},
        {"TFMaquinas", "MAQUINAS", "Codigo = '0001'", "EditFFabrica", "FFabrica", "0101202", false, false, "01/01/202 ",
         "2020-05-05", "'01/01/202' no es una fecha válida"},
        {"TFEmpresasVarias", "EmpresasVarias", "Empresa = 'TALLER'", "Fecha", "Fecha", "010125", false, false, "01/01/2025",
         "2025-01-01", ""},
        {"TFAverias", "Averias", "Cliente = '00001'", "EditHora", "Hora", "1000", false, false, "10:00:00", "10:00:00", ""},
        {"TFAverias", "Averias", "Cliente = '00001'", "EditLlegada", "Llegada", "9", false, true, "09:00:00", "09:00:00", ""},
        {"TFAverias", "Averias", "Cliente = '00001'", "EditSalida", "Salida", "2500", false, false, "25:00:  ", "09:30:00",
         "'25:00' no es una hora válida"},
    };
    for (const auto &c : cases) {
        const std::string where = std::string(c.window) + "." + c.box + " " + c.typed;
        test::TestEnv env;
        env.addUser(QStringLiteral("Ana"), 9);
        env.login(QStringLiteral("Ana"));
        Database &db = env.db();
        execute(db, QStringLiteral("INSERT INTO Empresa (Control, Empresa, EmpresaPredeterminada) VALUES ('A', 'PRIMERA', 1)"));
        execute(db, QStringLiteral("INSERT INTO Clientes (Codigo, Local, Empresa, FVto, Contrato) VALUES "
                                   "('00001', 'BAR UNO', 'A', '2024-01-01', '2024-01-01')"));
        execute(db, QStringLiteral("INSERT INTO MAQUINAS (Codigo, Tipo, Local, Modelo, Empresa, VtoPermiso, FFabrica) VALUES "
                                   "('0001', 'B', '00001', 'M1', 'A', '2027-12-31', '2020-05-05')"));
        execute(db, QStringLiteral("INSERT INTO EmpresasVarias (Empresa, Fecha) VALUES ('TALLER', '2023-03-03')"));
        execute(db, QStringLiteral("INSERT INTO Averias (Cliente, Maquina, Fecha, Hora, Llegada, Salida, Estado) VALUES "
                                   "('00001', '0001', '2026-12-01', '08:00:00', '08:15:00', '09:30:00', 'ACTIVA')"));
        Wiring wiring(env.session());
        bool shown = false;
        ModalRunnerOverride runner([&](QDialog &d) {
            d.show();
            if (shown)
                return int(QDialog::Rejected);
            shown = true;
            QApplication::setActiveWindow(&d);
            const RecordBox r = recordBox(d, c.box, c.table);
            if (!r.box || !r.nav) {
                ADD_FAILURE() << where << ": no box or navigator";
                return int(QDialog::Rejected);
            }
            EXPECT_TRUE(dynamic_cast<DateEdit *>(r.box) || dynamic_cast<TimeEdit *>(r.box)) << where << ": not the shared box";
            Dataset &ds = *r.nav->dataset();
            env.msg().clear();
            QTest::mouseClick(r.nav->button(DbNavigator::Edit), Qt::LeftButton);
            r.box->setFocus();
            if (c.erase) {
                QTest::keyClick(r.box, Qt::Key_End);
                for (int i = 0; i < 10; ++i)
                    QTest::keyClick(r.box, Qt::Key_Backspace);
            } else {
                QTest::keyClick(r.box, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClicks(r.box, QString::fromLatin1(c.typed));
            }
            if (c.tab) {
                QTest::keyClick(r.box, Qt::Key_Tab);
                QCoreApplication::processEvents();
            }
            // A click takes the focus from the box before the button sees it, as a mouse's does.
            r.nav->button(DbNavigator::Post)->setFocus(Qt::MouseFocusReason);
            QTest::mouseClick(r.nav->button(DbNavigator::Post), Qt::LeftButton);
            QCoreApplication::processEvents();
            const QString said = QString::fromUtf8(c.said);
            const QStringList told = said.isEmpty() ? QStringList{} : c.tab ? QStringList{said, said} : QStringList{said};
            EXPECT_EQ(env.msg().texts(), told) << where;
            EXPECT_EQ(r.box->displayText(), QString::fromLatin1(c.shown)) << where;
            EXPECT_EQ(ds.isEditing(), !said.isEmpty()) << where;
            const QVariant stored = scalar(db, QStringLiteral("SELECT %1 FROM %2 WHERE %3").arg(QLatin1String(c.field), QLatin1String(c.table), QLatin1String(c.where)));
            EXPECT_EQ(stored.isNull() ? QString() : stored.toString().left(10), QString::fromLatin1(c.stored)) << where;
            // Put away unsaved, so the window closes without a question.
            guarded(env.msg(), [&] { ds.cancel(); });
            d.hide();
            return int(QDialog::Rejected);
        });
        wiring.windows().open(QString::fromLatin1(c.window), OpenRequest{});
        EXPECT_TRUE(shown) << where;
    }
}
