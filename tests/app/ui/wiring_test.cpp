/*
 * Tests that the program's menu entries, toolbar, quick-access buttons and in-window buttons open
 * the right windows, in the right state. The RealWiring fixture seeds a test database with one
 * user, company, client, machine and six help topics. It then builds the real Wiring and main
 * window and swaps modal showing for its own record method. record snapshots each window into a
 * Shown, lets the test's optional look hook act on it while it is visible, and then rejects it.
 * Because record stores the snapshot before calling look, any window opened from inside look is
 * recorded after the window that opened it.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "app/ui/wiring.h"
#include "collections/collection_utilities.h"
#include "collections/device_transfer.h"
#include "collection_reports/ui/sel_recauda_window.h"
#include "invoicing/ui/export_windows.h"
#include "collections/ui/data_transfer_windows.h"
#include "invoicing/ui/finance_windows.h"
#include "invoicing/ui/tax_return_windows.h"
#include "invoicing/ui/tax_windows.h"
#include "platform/dataset.h"
#include "platform/ui/db_navigator.h"
#include "platform/ui/mi_previo.h"
#include "machines/ui/install_window.h"
#include "machines/ui/machine_search_window.h"
#include "machines/ui/installation_history_window.h"
#include "machines/ui/machines_window.h"
#include "machines/ui/machines_windows.h"
#include "parties/clients_hub.h"
#include "parties/ui/clients_resident.h"
#include "parties/ui/clients_window.h"
#include "parties/ui/company_window.h"
#include "parties/ui/ledger_panel.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/ui/window_registry.h"
#include "shell/menu_entries.h"
#include "shell/ui/due_date_window.h"
#include "shell/ui/help_window.h"
#include "shell/ui/look_windows.h"
#include "shell/ui/main_menu.h"
#include "shell/ui/main_window.h"
#include "support/ftp_server.h"
#include "support/test_env.h"
#include "telemetry/ui/remoto_cli_window.h"

using namespace ravelmon;
using namespace ravelmon::shell;

namespace {

// What a window looked like when it would have shown modally.
struct Shown {
    // A field stays at its default (-1 or empty) unless the window is of the one class record
    // reads it from. expectLanded compares only the fields named by the entry's presets, plus the
    // page and mode checks it does for TFClientes, TFMaquinas and TFExportaDatos.
    QString window;        // class name, which is its registry name
    int page = -1;         // current page of a paged window
    int mode = -1;         // the machine window's opening mode
    int chartKind = -1;    // the company window's chart choice
    int listingType = -1;  // the collection listings' chosen type
    QString topic;         // help topic code
    QString document;      // the tax returns window's document
    QString target;        // the accounting program of an entries export
    // The window title as shown. It is compared for help windows, where it must read "Ayuda de "
    // plus the topic, and for the data export and import windows.
    QString title;
    // Only line edits whose object name starts with "Edit" are kept, matching the "Edit..." preset
    // keys that expectLanded looks up here.
    QMap<QString, QString> edits;   // filter edits by name
};

// Drops any namespace qualifier so the name can be compared with registry names. For example
// "a::b::TFClientes" has its last ':' at index 4, so mid(5) gives "TFClientes". A name with no
// colon gives lastIndexOf = -1, mid(0), and the whole name is kept.
QString className(const QObject &o)
{
    const QString full = QString::fromLatin1(o.metaObject()->className());
    return full.mid(full.lastIndexOf(QLatin1Char(':')) + 1);
}

// The real program's windows on a main window with its menu, toolbar and quick access; every
// modal showing is caught and recorded instead of waiting for a user.
struct RealWiring {
    // Supplies the database, the session, the rights table and the recorder of user messages that
    // the tests read through msg().
    test::TestEnv env;
    std::unique_ptr<Wiring> wiring;
    std::unique_ptr<TFMain> main;
    // Not owned: it is the menu found on the main window, and it is null if the main window has
    // none (the first test asserts it is not).
    MainMenu *menu = nullptr;
    // Filled by record in showing order. expectLanded and several tests clear it between openings,
    // so each check sees only its own windows.
    std::vector<Shown> shown;
    // Called with each window as it shows (before it is closed again).
    std::function<void(QDialog &)> look;
    // Initialised after the other members because it is declared last. The lambda captures this,
    // and the Rejected it returns is the result every opener sees, as if the user had cancelled.
    ModalRunnerOverride runner{[this](QDialog &d) { return record(d); }};

    // Seeds one default company 'A', client 00001 "BAR UNO" and active machine 0001 installed at
    // that client. Many tests depend on these rows: the titles, the client edits and the
    // authorisation and installation checks all quote them.
    RealWiring()
    {
        env.addUser(QStringLiteral("Ana"), 9);
        env.login(QStringLiteral("Ana"));
        execute(env.db(), QStringLiteral("INSERT INTO Empresa (Control, Empresa, CIF, EmpresaPredeterminada) "
                                         "VALUES ('A', 'Primera', 'B1', 1)"));
        execute(env.db(), QStringLiteral("INSERT INTO Clientes (Codigo, Local) VALUES ('00001', 'BAR UNO')"));
        execute(env.db(), QStringLiteral("INSERT INTO MAQUINAS (Codigo, Tipo, Local, Modelo, Empresa, Activo) "
                                         "VALUES ('0001', 'B', '00001', 'M', 'A', 'SI')"));
        // The help table is emptied first, so exactly the six topics below exist and each has a
        // known title.
        execute(env.db(), QStringLiteral("DELETE FROM Ayudas"));
        // Each topic is titled "Ayuda de " followed by its code. The help checks rebuild the
        // expected title in the same way.
        for (const char *code : {"MENU", "CLIENTES", "MAQUINAS", "RECAUDACIONES", "PDAIN", "PDAOUT"})
            execute(env.db(), QStringLiteral("INSERT INTO Ayudas (Codigo, Titulo, Texto) VALUES (:c, :t, 'texto')"),
                    {{QStringLiteral(":c"), QString::fromUtf8(code)},
                     {QStringLiteral(":t"), QStringLiteral("Ayuda de ") + QString::fromUtf8(code)}});
        // The wiring must exist before the main window, because the main window is built with the
        // hooks the wiring hands out.
        wiring = std::make_unique<Wiring>(env.session());
        main = std::make_unique<TFMain>(env.session(), wiring->mainWindowHooks());
        menu = MainMenu::of(*main);
    }
    // Destroys the main window and then the wiring while the runner override, look and env are
    // still alive. Left to member order, the runner and look (declared last) would be destroyed
    // first.
    ~RealWiring()
    {
        main.reset();
        wiring.reset();
    }

    // Replaces a blocking exec. It shows the dialog, records what it looks like, runs look, and
    // closes the dialog as cancelled, so the code that opened it carries on at once.
    int record(QDialog &d)
    {
        // The dialog is made visible so look works on a window as it stands on screen, and so
        // tests can tell whether it hid itself (see the start-up listing test).
        d.show();
        Shown s;
        s.window = className(d);
        s.title = d.windowTitle();
        // At most one branch matches. TFMaquinas and TFExportaDatos both report through the same
        // mode field, and any other window class leaves page, mode and the rest at their defaults.
        if (auto *w = qobject_cast<parties::TFEmpresa *>(&d)) {
            s.page = w->currentPage();
            s.chartKind = w->chartKind();
        } else if (auto *w = qobject_cast<parties::TFClientes *>(&d)) {
            s.page = w->pages()->currentIndex();
        } else if (auto *w = qobject_cast<machines::TFMaquinas *>(&d)) {
            s.page = w->pages()->currentIndex();
            s.mode = w->mode();
        } else if (auto *w = qobject_cast<TFAyuda *>(&d)) {
            s.topic = w->topic();
        } else if (auto *w = qobject_cast<collection_reports::TFSelRecauda *>(&d)) {
            s.listingType = w->listingType();
        } else if (auto *w = qobject_cast<invoicing::TFDocumentosTasas *>(&d)) {
            s.document = w->document().name;
        } else if (auto *w = qobject_cast<invoicing::TFExportaAsientos *>(&d)) {
            s.target = w->target().name;
        } else if (auto *w = qobject_cast<collections::TFExportaDatos *>(&d)) {
            s.mode = w->mode();
        }
        // Collects the text of every descendant line edit named "Edit...", not just direct
        // children, keyed by object name.
        for (QLineEdit *e : d.findChildren<QLineEdit *>())
            if (e->objectName().startsWith(QLatin1String("Edit")))
                s.edits.insert(e->objectName(), e->text());
        // Stored before look runs. When look opens another window, this entry is already at the
        // front, which is why the look hooks use shown.size() == 1 to mean "the first window".
        shown.push_back(s);
        if (look)
            look(d);
        // reject() is called even if look already closed the dialog, so the window never stays
        // open into the next opening.
        d.reject();
        return QDialog::Rejected;
    }

    // The expected enabled state of an entry's action or button: it must open a window, and that
    // window's name must be registered with the wiring.
    bool registered(const MenuEntry &e) const
    {
        return e.action == EntryAction::OpenWindow && wiring->windows().has(e.window);
    }

    // The window of `e` showed once, on what its presets and mode name.
    void expectLanded(const MenuEntry &e, const QString &how)
    {
        // A label such as "menu: <entry id>" added to every failure, so a failing entry can be
        // found among the many checked in one loop.
        const std::string where = (how + QStringLiteral(": ") + e.id()).toStdString();
        // The clients window's openings that ask for a client first show the client search
        // before the window itself.
        if (e.window == QLatin1String("TFClientes") && parties::clientsOpening(e.mode).searchFirst) {
            ASSERT_EQ(shown.size(), 2u) << where;
            EXPECT_EQ(shown.front().window, QStringLiteral("TFBuscaClientes")) << where;
            shown.erase(shown.begin());
        }
        // Exactly one window must remain. An entry that opened two windows, or none, fails here
        // before any field is read.
        ASSERT_EQ(shown.size(), 1u) << where;
        const Shown &s = shown.front();
        EXPECT_EQ(s.window, e.window) << where;
        // Each preset key is matched to the one recorded field it sets. A key with no branch fails
        // the test, so a new kind of preset cannot go unchecked.
        for (auto it = e.presets.begin(); it != e.presets.end(); ++it) {
            const QString key = it.key();
            if (key == QString::fromUtf8(preset::Page))
                EXPECT_EQ(s.page, it.value().toInt()) << where;
            else if (key == QString::fromUtf8(preset::Radio))
                EXPECT_EQ(s.chartKind, it.value().toInt()) << where;
            else if (key == QString::fromUtf8(preset::RadioOrden))
                EXPECT_EQ(s.listingType, it.value().toInt()) << where;
            else if (key == QString::fromUtf8(preset::Topic)) {
                EXPECT_EQ(s.topic, it.value().toString()) << where;
                EXPECT_EQ(s.title, QStringLiteral("Ayuda de ") + it.value().toString()) << where;
            } else if (key == QString::fromUtf8(preset::Document)) {
                EXPECT_EQ(s.document, it.value().toString()) << where;
            } else if (key == QString::fromUtf8(preset::Target)) {
                EXPECT_EQ(s.target, it.value().toString()) << where;
            } else if (key.startsWith(QLatin1String("Edit"))) {
                // A missing edit reads as "<no edit>", which never equals a preset value, so a
                // preset edit that the window lacks still fails.
                EXPECT_EQ(s.edits.value(key, QStringLiteral("<no edit>")), it.value().toString()) << where;
            } else {
                ADD_FAILURE() << where << ": no check for preset " << key.toStdString();
            }
        }
        // The clients window's page is checked even without a Page preset, against the page that
        // clientsOpening assigns to the entry's mode.
        if (e.window == QLatin1String("TFClientes")) {
            EXPECT_EQ(s.page, parties::clientsOpening(e.mode).page) << where;
        }
        if (e.window == QLatin1String("TFMaquinas") || e.window == QLatin1String("TFExportaDatos")) {
            EXPECT_EQ(s.mode, e.mode) << where;
        }
        // Cleared so the next entry is checked against its own windows only.
        shown.clear();
    }
};

} // namespace

// One main window serves every entry, toolbar button and quick-access button in turn. Each opening
// is checked and cleared before the next, so no window stays open between them.
TEST(Wiring, EveryEntryAndButtonOfARegisteredWindowOpensItWhereItsPresetsSay)
{
    RealWiring w;
    ASSERT_NE(w.menu, nullptr);
    // Sets each action's and button's enabled state from the registry and rights. The enabled
    // checks below depend on it having run.
    w.menu->updateAvailability();
    // The floating calendar is there, hidden, before its entry is ever chosen.
    auto *calendar = w.main->findChild<QWidget *>(QStringLiteral("FichaCalendario"));
    ASSERT_NE(calendar, nullptr);
    EXPECT_FALSE(calendar->isVisible());

    // The menu: each visible entry, clicked.
    int opened = 0;
    // Hidden entries and entries that do something other than open a window are skipped. Every
    // other entry must have an action whose enabled state matches registered().
    for (const MenuEntry &e : menuEntries()) {
        if (e.hidden || e.action != EntryAction::OpenWindow)
            continue;
        QAction *a = w.menu->action(e.id());
        ASSERT_NE(a, nullptr) << e.id().toStdString();
        EXPECT_EQ(a->isEnabled(), w.registered(e)) << e.id().toStdString();
        // An unregistered entry is only checked for being disabled. It is never triggered.
        if (!w.registered(e))
            continue;
        // The one checkable kind is triggered twice. The first trigger must show the calendar and
        // check the action, the second must hide and uncheck it, and nothing may go through
        // record.
        if (e.checkable) {
            // The floating calendar shows and hides without blocking; the mark follows it.
            for (bool visible : {true, false}) {
                a->trigger();
                auto *calendar = w.main->findChild<QWidget *>(QStringLiteral("FichaCalendario"));
                ASSERT_NE(calendar, nullptr) << e.id().toStdString();
                EXPECT_EQ(calendar->isVisible(), visible) << e.id().toStdString();
                EXPECT_EQ(a->isChecked(), visible) << e.id().toStdString();
            }
            EXPECT_EQ(w.shown.size(), 0u);
            ++opened;
            continue;
        }
        a->trigger();
        w.expectLanded(e, QStringLiteral("menu"));
        ++opened;
    }
    // Company pages and charts, help topics, clients, machines, users, look, notices...
    EXPECT_GE(opened, 30);

    // The toolbar.
    const auto &buttons = toolbarButtons();
    // Toolbar buttons are indexed in the same order as toolbarButtons(). Each names its menu
    // entry, and only entries that open a window are clicked.
    for (size_t i = 0; i < buttons.size(); ++i) {
        const MenuEntry *e = findEntry(buttons[i].entry);
        ASSERT_NE(e, nullptr);
        if (e->action != EntryAction::OpenWindow)
            continue;
        HoverButton *b = w.menu->toolbarButton(int(i));
        EXPECT_EQ(b->isEnabled(), w.registered(*e)) << buttons[i].caption.toStdString();
        if (!b->isEnabled())
            continue;
        b->click();
        w.expectLanded(*e, QStringLiteral("toolbar"));
    }

    // The quick-access buttons, eleven names at a time.
    const auto &names = quickAccessNames();
    // The names are written to the user's quick-access slots one batch of QuickAccessButtons at a
    // time. For example, with eleven slots and 25 names the batches start at 0, 11 and 22, and the
    // last batch binds 3 names and 8 nulls.
    for (size_t first = 0; first < names.size(); first += QuickAccessButtons) {
        QStringList sets;
        QVariantMap binds;
        for (int i = 0; i < QuickAccessButtons; ++i) {
            sets << QStringLiteral("Boton%1 = :b%1").arg(i + 1);
            binds.insert(QStringLiteral(":b%1").arg(i + 1),
                         first + size_t(i) < names.size() ? QVariant(names[first + size_t(i)].stored) : QVariant());
        }
        // Sets the slots on every user row and turns the quick-access bar on. loadQuickAccess then
        // reads the slots back into the buttons.
        execute(w.env.db(), QStringLiteral("UPDATE Usuarios SET MostrarAccesosRapidos = 1, ") + sets.join(QStringLiteral(", ")),
                binds);
        w.menu->loadQuickAccess();
        // Button i holds name first + i. The bound stops at the list's end, so in a short last
        // batch the buttons left empty are not clicked.
        for (int i = 0; i < QuickAccessButtons && first + size_t(i) < names.size(); ++i) {
            const MenuEntry *e = findEntry(names[first + size_t(i)].entry);
            ASSERT_NE(e, nullptr) << names[first + size_t(i)].stored.toStdString();
            QToolButton *b = w.menu->quickButton(i);
            EXPECT_EQ(b->isEnabled(), w.registered(*e)) << names[first + size_t(i)].stored.toStdString();
            if (!b->isEnabled())
                continue;
            b->click();
            w.expectLanded(*e, QStringLiteral("quick access"));
        }
    }
    // No entry, button or slot may have produced a user message on the way.
    EXPECT_EQ(w.env.msg().texts(), QStringList{});
}

// Every entry whose window is one of the two export windows is included, hidden or not. Each must
// be registered, enabled and land as its presets say.
TEST(Wiring, TheSevenExportEntriesOfLinksOpenTheirWindows)
{
    RealWiring w;
    w.menu->updateAvailability();
    int opened = 0;
    for (const MenuEntry &e : menuEntries()) {
        if (e.window != QLatin1String("TFExportaAsientos") && e.window != QLatin1String("TFExportaFacturas"))
            continue;
        ASSERT_TRUE(w.registered(e)) << e.id().toStdString();
        QAction *a = w.menu->action(e.id());
        ASSERT_NE(a, nullptr);
        EXPECT_TRUE(a->isEnabled()) << e.id().toStdString();
        a->trigger();
        w.expectLanded(e, QStringLiteral("menu"));
        ++opened;
    }
    // The exact count guards against entries of these windows being added or lost.
    EXPECT_EQ(opened, 7);
}

TEST(Wiring, TheBreakdownsMailAndExportButtonsAreLive)
{
    // Both cases use the same entry. They differ only in the button clicked inside the window it
    // shows and in the window that button must reach.
    struct Case {
        const char *entry;    // the menu entry that shows the window holding the button
        const char *button;   // the button's object name
        const char *window;   // the window it opens
    } cases[] = {
        {"   Mantenimiento general de Averías ", "BotonEmail", "TFEmailAverias"},
        {"   Mantenimiento general de Averías ", "BotonExportar", "TFExportaAveria"},
    };
    for (const Case &c : cases) {
        // A fresh fixture per case, so the handler registered below does not carry over to the
        // next case.
        RealWiring w;
        const QString window = QString::fromLatin1(c.window);
        ASSERT_TRUE(w.wiring->windows().has(window)) << c.window;

        std::vector<bool> enabled;
        int opened = 0;
        // Runs on the breakdowns window while it shows. The button must exist and be enabled, and
        // it is clicked while the window is still open.
        w.look = [&](QDialog &d) {
            auto *b = d.findChild<QPushButton *>(QString::fromUtf8(c.button));
            ASSERT_NE(b, nullptr) << c.entry;
            enabled.push_back(b->isEnabled());
            b->click();
        };
        // What the click reaches, counted instead of shown.
        w.wiring->windows().add(window, [&](const OpenRequest &r) {
            opened += r.preset(preset::Breakdown).value<QObject *>() != nullptr;
        });
        w.menu->action(QString::fromUtf8(c.entry))->trigger();
        // Exactly one look call with the button enabled, and exactly one counted request, confirm
        // the button opened its window once with a breakdown attached.
        EXPECT_EQ(enabled, (std::vector<bool>{true})) << c.button;
        EXPECT_EQ(opened, 1) << c.button;
    }
}

TEST(Wiring, ThePlanningButtonsOfOtherWindowsOpenTheGeneralPlanning)
{
    struct Case {
        const char *entry;    // the menu entry that shows the window holding the button
        const char *button;   // the button's object name
    } cases[] = {
        {"   Mantenimiento de Máquinas", "BotonPlanning"},
        {"   Próximos vencimientos", "BotonPlanning"},
    };
    for (const Case &c : cases) {
        RealWiring w;
        std::vector<QString> seen;
        w.look = [&](QDialog &d) {
            seen.push_back(className(d));
            // The button is clicked only in the first window. If the planning window also holds a
            // BotonPlanning, clicking it there would open yet another window.
            if (auto *b = d.findChild<QPushButton *>(QString::fromUtf8(c.button)); b && seen.size() == 1)
                b->click();
        };
        w.menu->action(QString::fromUtf8(c.entry))->trigger();
        // The holder window and then the planning window, and nothing else.
        ASSERT_EQ(seen.size(), 2u) << c.entry;
        EXPECT_EQ(seen[1], QStringLiteral("TFPlaning")) << c.entry;
    }
}

TEST(Wiring, TheClientsWindowButtonsFollowTheRegistryAndItsRights)
{
    RealWiring w;
    std::vector<std::pair<bool, bool>> planningAndHelp;
    w.look = [&](QDialog &d) {
        auto *c = qobject_cast<parties::TFClientes *>(&d);
        ASSERT_NE(c, nullptr);
        // Both states are read each time the clients window shows, so the two showings can be
        // compared.
        planningAndHelp.emplace_back(c->BtPlaning->isEnabled(), c->BotonAyuda->isEnabled());
    };
    QAction *clients = w.menu->action(QStringLiteral("   Mantenimiento de Clientes "));
    clients->trigger();
    // A browse-only user has no record buttons: registered or not, the planning waits.
    w.env.setRight(101, 0, 10);
    clients->trigger();
    ASSERT_EQ(planningAndHelp.size(), 2u);
    EXPECT_EQ(planningAndHelp[0], std::make_pair(true, true));
    EXPECT_EQ(planningAndHelp[1], std::make_pair(false, true));
}

TEST(Wiring, AWindowsHelpButtonOpensHelpOnItsTopic)
{
    const std::pair<const char *, const char *> cases[] = {
        {"   Mantenimiento de Clientes ", "CLIENTES"},
        {"   Mantenimiento de Máquinas", "MAQUINAS"},
    };
    for (const auto &[entry, topic] : cases) {
        RealWiring w;
        // Whichever window shows, its help button (if it has one) is clicked. The help window has
        // no BotonAyuda, so the chain stops there.
        w.look = [&](QDialog &d) {
            if (auto *help = d.findChild<QPushButton *>(QStringLiteral("BotonAyuda")))
                help->click();
        };
        w.menu->action(QString::fromUtf8(entry))->trigger();
        // The help shows from within the window.
        ASSERT_EQ(w.shown.size(), 2u) << entry;
        EXPECT_EQ(w.shown[1].window, QStringLiteral("TFAyuda")) << entry;
        EXPECT_EQ(w.shown[1].topic, QString::fromUtf8(topic)) << entry;
        EXPECT_EQ(w.shown[1].title, QStringLiteral("Ayuda de ") + QString::fromUtf8(topic)) << entry;
    }
}

// The clients window's machines page, plugged in by the machines subsystem: its buttons wait for
// their windows, and it installs and withdraws a machine through the real search and dialog.
TEST(Wiring, TheMachinesPageInstallsAndWithdrawsThroughTheRealWindows)
{
    RealWiring w;
    // Gives the machine an IMEI. All nine machine-page buttons are then expected to start enabled.
    execute(w.env.db(), QStringLiteral("UPDATE MAQUINAS SET IMEI = '123456'"));
    QStringList located;
    // Replaces the telemetry-location hook with one that records the machine codes it is called
    // with. It is expected twice, both times for 0001.
    w.wiring->machinesHooks().ubicacionTelemetria = [&](const QString &m) { located << m; };
    QMap<QString, bool> enabled;
    // Returns the nine buttons by object name, with null for any that is missing. The look below
    // asserts that none is null.
    const auto buttons = [](QDialog &d) {
        QMap<QString, QPushButton *> out;
        for (const char *name : {"BotonInstalar", "BotonDesinstalar", "BotonDesinstalar2", "BotonMaquina", "BotonInstoMaquina",
                                 "BotonHistoCliente", "BotonAutoriza", "BotonRemoto", "btnUsuarioWebTelemetria"})
            out.insert(QString::fromUtf8(name), d.findChild<QPushButton *>(QString::fromUtf8(name)));
        return out;
    };
    // Lists the enabled buttons in QMap key order, which sorts by UTF-16 code unit. This is why
    // the expected lists are alphabetical with the lower-case "btnUsuarioWebTelemetria" last.
    const auto states = [](const QMap<QString, QPushButton *> &b) {
        QStringList on;
        for (auto it = b.begin(); it != b.end(); ++it)
            if (it.value() && it.value()->isEnabled())
                on << it.key();
        return on;
    };
    QStringList before, afterWithdrawal, afterInstall, histories;
    QString shownMachine;
    // One showing of the clients window drives the whole chain: withdraw, install, open the
    // machine, and show both histories. The branches below answer the windows that the chain opens
    // from within this look.
    w.look = [&](QDialog &d) {
        if (auto *c = qobject_cast<parties::TFClientes *>(&d)) {
            c->pages()->setCurrentIndex(parties::PageMaquinas);
            const auto b = buttons(d);
            for (auto it = b.begin(); it != b.end(); ++it)
                ASSERT_NE(it.value(), nullptr) << it.key().toStdString();
            before = states(b);
            // The withdrawal goes through the real TFInstala, which the look accepts. Afterwards
            // only four buttons stay enabled.
            b["BotonDesinstalar"]->click();
            afterWithdrawal = states(b);
            // Installing opens the machine search, where 0001 is typed and selected, and then
            // TFInstala, which is accepted. After that every button is enabled again.
            b["BotonInstalar"]->click();
            afterInstall = states(b);
            b["BotonMaquina"]->click();
            b["BotonInstoMaquina"]->click();
            b["BotonHistoCliente"]->click();
        } else if (auto *h = qobject_cast<machines::TFHistoInstala *>(&d)) {
            histories << h->titleText();
        } else if (auto *m = qobject_cast<machines::TFMaquinas *>(&d)) {
            shownMachine = m->maquinas().field(QStringLiteral("Codigo")).asString();
        } else if (auto *search = qobject_cast<machines::TFBuscaMaquinas *>(&d)) {
            // keyClicks types into the search edit as a user would, and selectCurrent then takes
            // the machine found.
            QTest::keyClicks(search->EditBusca, QStringLiteral("0001"));
            search->selectCurrent();
        } else if (auto *inst = qobject_cast<machines::TFInstala *>(&d)) {
            inst->BotonAceptar->click();
        }
    };
    w.menu->action(QStringLiteral("   Mantenimiento de Clientes "))->trigger();
    QStringList windows;
    for (const Shown &s : w.shown)
        windows << s.window;
    // The order follows the clicks: withdrawal (TFInstala), installation (search and TFInstala),
    // the machine window, and the two histories.
    EXPECT_EQ(windows, (QStringList{"TFClientes", "TFInstala", "TFBuscaMaquinas", "TFInstala", "TFMaquinas", "TFHistoInstala",
                                    "TFHistoInstala"}));
    // Index 4 is the TFMaquinas showing. Opened from the clients page, it uses mode 1.
    EXPECT_EQ(w.shown.at(4).mode, 1);
    EXPECT_EQ(shownMachine, QStringLiteral("0001"));
    // The installation history of the selected machine, then of the client.
    EXPECT_EQ(histories, (QStringList{QStringLiteral("Histórico de instalaciones de Máquina  0001  M"),
                                      QStringLiteral("Histórico de instalaciones en Cliente  00001  BAR UNO")}));
    // Built: the machine search, the installation, the machine window, the history, the
    // authorisations, the establishment telemetry and the web user.
    EXPECT_EQ(before, (QStringList{"BotonAutoriza", "BotonDesinstalar", "BotonDesinstalar2", "BotonHistoCliente", "BotonInstalar",
                                   "BotonInstoMaquina", "BotonMaquina", "BotonRemoto", "btnUsuarioWebTelemetria"}));
    EXPECT_EQ(afterWithdrawal, (QStringList{"BotonHistoCliente", "BotonInstalar", "BotonRemoto", "btnUsuarioWebTelemetria"}));
    EXPECT_EQ(afterInstall, before);
    // After withdrawal and reinstallation the machine is back at client 00001.
    EXPECT_EQ(scalar(w.env.db(), QStringLiteral("SELECT Local FROM MAQUINAS WHERE Codigo = '0001'")).toString(), QStringLiteral("00001"));
    // Withdrawing and reinstalling on the same day leaves a single installation row.
    EXPECT_EQ(scalar(w.env.db(), QStringLiteral("SELECT COUNT(*) FROM Instala")).toInt(), 1) << "one row per machine and day";
    EXPECT_EQ(located, (QStringList{"0001", "0001"}));
    EXPECT_EQ(w.env.msg().texts(),
              QStringList{"Puede modificar datos de la Máquina instalada pulsando el botón ACCESO A LA MÁQUINA"});

    // A window registered later enables its buttons when the window shows again.
    for (const char *name : {"TFRemotoCli"})
        w.wiring->windows().add(QString::fromUtf8(name), [](const OpenRequest &) {});
    w.look = [&](QDialog &d) {
        if (auto *c = qobject_cast<parties::TFClientes *>(&d)) {
            c->pages()->setCurrentIndex(parties::PageMaquinas);
            before = states(buttons(d));
        }
    };
    w.menu->action(QStringLiteral("   Mantenimiento de Clientes "))->trigger();
    // On this second showing every machine-page button is enabled.
    EXPECT_EQ(before, (QStringList{"BotonAutoriza", "BotonDesinstalar", "BotonDesinstalar2", "BotonHistoCliente", "BotonInstalar",
                                   "BotonInstoMaquina", "BotonMaquina", "BotonRemoto", "btnUsuarioWebTelemetria"}));
}

// The machines page's "Datos telemetría" opens the establishment telemetry on the client and
// its selected machine, and "Usuario telemetría para el Cliente" waits for a telemetry host.
TEST(Wiring, TheClientsWindowOpensItsEstablishmentTelemetryAndWebUser)
{
    RealWiring w;
    telemetry::EstablishmentTarget target;
    // The clients window clicks both telemetry buttons. Only the first opens a window, and its
    // hub's target is captured there.
    w.look = [&](QDialog &d) {
        if (auto *c = qobject_cast<parties::TFClientes *>(&d)) {
            c->pages()->setCurrentIndex(parties::PageMaquinas);
            d.findChild<QPushButton *>(QStringLiteral("BotonRemoto"))->click();
            d.findChild<QPushButton *>(QStringLiteral("btnUsuarioWebTelemetria"))->click();
        } else if (auto *r = qobject_cast<telemetry::TFRemotoCli *>(&d)) {
            target = r->hub().target();
        }
    };
    w.menu->action(QStringLiteral("   Mantenimiento de Clientes "))->trigger();
    // The target takes its local and name from the current client and its initial machine from the
    // machine selected on the page.
    EXPECT_EQ(target.local, QStringLiteral("00001"));
    EXPECT_EQ(target.nombre, QStringLiteral("BAR UNO"));
    EXPECT_EQ(target.maquinaInicial, QStringLiteral("0001"));
    // The web-user button shows this single message instead of opening a window.
    EXPECT_EQ(w.env.msg().texts(), QStringList{"Solo disponible con placas GPRS (ver configuración telemetría)"});
}

TEST(Wiring, AuthorisationsOpenFromTheClientItsMachinesAndTheMachineWhoseTablesFollow)
{
    RealWiring w;
    // One active authorisation, A-1, belongs to client 00001. It can be assigned to the client's
    // machine and withdrawn from it.
    execute(w.env.db(), QStringLiteral("INSERT INTO Id (Id, Local, Activo, Vto) VALUES ('A-1', '00001', 1, '2027-01-01')"));
    std::vector<QString> titles;
    // "<sin leer>" differs from the empty string that is expected. A run where the machine window
    // never read its field therefore fails instead of passing.
    QString clientsShow, machineShows = QStringLiteral("<sin leer>");
    w.look = [&](QDialog &d) {
        if (auto *c = qobject_cast<parties::TFClientes *>(&d)) {
            // The right button of the authorisation field, then the machines page's button.
            auto *h = c->findChild<QLineEdit *>(QStringLiteral("H"));
            ASSERT_NE(h, nullptr);
            // The authorisation field carries exactly one action, its right-hand button, and that
            // action opens the first TFId.
            ASSERT_EQ(h->actions().size(), 1);
            h->actions().first()->trigger();
            c->pages()->setCurrentIndex(parties::PageMaquinas);
            auto *asignar = c->findChild<QPushButton *>(QStringLiteral("BotonAutoriza"));
            ASSERT_NE(asignar, nullptr);
            asignar->click();
            // Read after the assignment, from the clients hub's machines table, to see that the
            // page shows the assigned code.
            clientsShow = c->hub().TMaquinas().field(QStringLiteral("Autorizacion")).asString();
        } else if (auto *m = qobject_cast<machines::TFMaquinas *>(&d)) {
            // The machine window is moved to 0001 before its button is looked up by caption.
            ASSERT_TRUE(m->hub().showMachine(QStringLiteral("0001")));
            for (QPushButton *b : m->findChildren<QPushButton *>())
                if (b->text() == QStringLiteral("Asignar Autorización"))
                    b->click();
            machineShows = m->maquinas().field(QStringLiteral("Autorizacion")).asString();
        } else if (d.objectName() == QLatin1String("TFId")) {
            titles.push_back(d.findChild<QLabel *>(QStringLiteral("LabelTitulo"))->text());
            // Assigned from the clients window, withdrawn from the machine window.
            auto *asignar = d.findChild<QPushButton *>(QStringLiteral("BAsignar"));
            auto *retirar = d.findChild<QPushButton *>(QStringLiteral("BRetirar"));
            // Which button is clicked depends on how many TFId windows have shown so far. The
            // first (from the authorisation field) is only read, the second assigns, and the third
            // withdraws.
            if (titles.size() == 2)
                asignar->click();
            else if (titles.size() == 3)
                retirar->click();
        }
    };
    w.menu->action(QStringLiteral("   Mantenimiento de Clientes "))->trigger();
    EXPECT_EQ(clientsShow, QStringLiteral("A-1"));
    w.menu->action(QStringLiteral("   Mantenimiento de Máquinas"))->trigger();
    EXPECT_EQ(titles, (std::vector<QString>{QStringLiteral("Autorizaciones de Cliente  00001  BAR UNO"),
                                            QStringLiteral("Asignar Autorización a Máquina  0001  M"),
                                            QStringLiteral("Asignar Autorización a Máquina  0001  M")}));
    // After the withdrawal the machine window reads an empty authorisation.
    EXPECT_EQ(machineShows, QString());
    // One question per change, worded with the authorisation and machine codes, in the order they
    // were made.
    EXPECT_EQ(w.env.msg().texts(), (QStringList{"¿ Desea asignar la Autorización  A-1  a la Máquina  0001 ?",
                                                "¿ Desea retirar la Autorización  A-1  de la Máquina  0001 ?"}));
}

TEST(Wiring, TheAgendaAndMapWindowsOpenFromTheButtonsOfTheirWindows)
{
    struct Case {
        const char *entry;     // menu entry id of the window holding the button
        const char *button;    // the button's object name or text
        const char *opened;    // the window it opens
        const char *clientEdit;   // what the opened window's client edit holds ("" when it has none)
    } cases[] = {
        {"   Mantenimiento de Clientes ", "BtnEtiquetasAgenda", "TFConfigAge", ""},
        {"   Mantenimiento de Clientes ", "Mapa", "TFLocalizacion", "00001"},
        {AgendaEntryKey, "&Imprimir", "TFSelListin", ""},
    };
    for (const Case &c : cases) {
        RealWiring w;
        // Gives client 00001 coordinates, which the map window is expected to open on.
        execute(w.env.db(), QStringLiteral("UPDATE Clientes SET Latitud = 40.4, Longitud = -3.7 WHERE Codigo = '00001'"));
        w.look = [&](QDialog &d) {
            // record has already stored the current window, so a size of 1 means this is the first
            // window. The look acts only there, and leaves the window that the button opens alone.
            if (w.shown.size() != 1)
                return;
            // The agenda buttons are on the agenda page, so the clients window is moved there
            // before the buttons are searched.
            if (auto *clients = qobject_cast<parties::TFClientes *>(&d))
                clients->pages()->setCurrentIndex(parties::PageAgenda);
            // A button matches either by object name or by caption, so cases can name buttons that
            // only have text, such as "&Imprimir".
            for (QAbstractButton *b : d.findChildren<QAbstractButton *>())
                if (b->objectName() == QLatin1String(c.button) || b->text() == QString::fromUtf8(c.button)) {
                    EXPECT_TRUE(b->isEnabled()) << c.button;
                    b->click();
                    return;
                }
            ADD_FAILURE() << "no button " << c.button;
        };
        w.menu->action(QString::fromUtf8(c.entry))->trigger();
        ASSERT_EQ(w.shown.size(), 2u) << c.button;
        EXPECT_EQ(w.shown[1].window, QString::fromUtf8(c.opened)) << c.button;
        // An empty clientEdit means the opened window has no client edit to check.
        if (*c.clientEdit) {
            EXPECT_EQ(w.shown[1].edits.value(QStringLiteral("EditCliente")), QString::fromUtf8(c.clientEdit)) << c.button;
        }
        EXPECT_EQ(w.env.msg().texts(), QStringList{}) << c.button;
    }
}

TEST(Wiring, TheHolderWindowsOpenFromTheClientsWindowAndTheAgendaSearchFromItsWindow)
{
    struct Case {
        const char *entry;     // menu entry of the window holding the trigger
        // A trigger is matched first against line edits by object name, taking the edit's first
        // action, and then against tool buttons by tooltip. An edit with no actions is skipped.
        const char *trigger;   // a tool button's hint, or the line edit whose button it is
        const char *opened;
    } cases[] = {
        {"   Mantenimiento de Clientes ", "Nif2", "TFTitulares"},
        {"   Mantenimiento de Clientes ", "Titular2", "TFHistoTitu"},
        {"   Mantenimiento de Clientes ", "Buscar Titular", "TFBuscaTitu"},
        {"   Mantenimiento de Clientes ", "Buscar Titular para Facturas", "TFBuscaTitu"},
        {AgendaEntryKey, "Buscar Empresas en la lista", "TFBuscaEmpVarias"},
    };
    for (const Case &c : cases) {
        RealWiring w;
        w.look = [&](QDialog &d) {
            // As in the previous test, only the first window's look acts, so the opened window is
            // just recorded.
            if (w.shown.size() != 1)
                return;
            for (QLineEdit *e : d.findChildren<QLineEdit *>())
                if (e->objectName() == QLatin1String(c.trigger) && !e->actions().isEmpty()) {
                    EXPECT_TRUE(e->actions().front()->isEnabled()) << c.trigger;
                    e->actions().front()->trigger();
                    return;
                }
            for (QToolButton *b : d.findChildren<QToolButton *>())
                if (b->toolTip() == QString::fromUtf8(c.trigger)) {
                    EXPECT_TRUE(b->isEnabled()) << c.trigger;
                    b->click();
                    return;
                }
            ADD_FAILURE() << "no trigger " << c.trigger;
        };
        w.menu->action(QString::fromUtf8(c.entry))->trigger();
        ASSERT_EQ(w.shown.size(), 2u) << c.trigger;
        EXPECT_EQ(w.shown[1].window, QString::fromUtf8(c.opened)) << c.trigger;
        EXPECT_EQ(w.env.msg().texts(), QStringList{}) << c.trigger;
    }
}

// The client, machine and installation listings open from the menu, and their filter buttons
// reach the real searches and the client multi-selection.
TEST(Wiring, TheListingSelectorsOpenFromTheMenuAndReachTheirSearches)
{
    struct Case {
        const char *entry;
        const char *selector;
        // An empty string means the selector is only opened, with no button clicked. The look
        // returns at once and exactly one window is expected.
        const char *button;   // object name of the filter button, "" none
        const char *opened;
    } cases[] = {
        {"   Listados de Clientes", "TFSelClientes", "", ""},
        {"   Listados de Máquinas", "TFSelMaquinas", "BuscaLocal", "TFBuscaClientes"},
        {"   Listados de Máquinas", "TFSelMaquinas", "VariosLocales", "MultiSelectionDialog"},
        {"   Listados de Instalaciones y Ubicaciones", "TFSelInstala", "BuscaMaquina", "TFBuscaMaquinas"},
        {"   Listados de Instalaciones y Ubicaciones", "TFSelInstala", "BuscaLocal", "TFBuscaClientes"},
    };
    for (const Case &c : cases) {
        RealWiring w;
        w.look = [&](QDialog &d) {
            if (w.shown.size() != 1 || !*c.button)
                return;
            auto *b = d.findChild<QToolButton *>(QString::fromLatin1(c.button));
            ASSERT_NE(b, nullptr) << c.button;
            EXPECT_TRUE(b->isEnabled()) << c.button;
            b->click();
        };
        w.menu->action(QString::fromUtf8(c.entry))->trigger();
        // Two windows when a button was clicked (selector, then what it opened), otherwise one.
        ASSERT_EQ(w.shown.size(), *c.button ? 2u : 1u) << c.entry << c.button;
        EXPECT_EQ(w.shown[0].window, QString::fromLatin1(c.selector));
        if (*c.button) {
            EXPECT_EQ(w.shown[1].window, QString::fromLatin1(c.opened)) << c.button;
        }
        EXPECT_EQ(w.env.msg().texts(), QStringList{}) << c.button;
    }
}

// The clients window's invoices page opens the invoice dialog on its current invoice (never one
// looked up by number: two invoices share it here), and what the dialog saves is written at once,
// the invoice's lines moving with its date.
TEST(Wiring, TheClientsInvoicesPageOpensTheInvoiceDialogOnItsCurrentInvoiceAndSavesAtOnce)
{
    RealWiring w;
    // Two invoices share number '7' at different dates, and only the later one has a line. Opening
    // by number alone could pick the wrong one.
    for (const char *fecha : {"2021-11-30", "2021-12-31"})
        execute(w.env.db(), QStringLiteral("INSERT INTO Facturas (NumFra, Fecha, CodLocal, NomCliente, Control, FacturaVaria, IvaB) "
                                           "VALUES ('7', :f, '00001', 'BAR UNO', 'A', 0, 1)"),
                {{QStringLiteral(":f"), QString::fromLatin1(fecha)}});
    execute(w.env.db(), QStringLiteral("INSERT INTO Lineas (Factura, Fecha, Maquina, Tipo) VALUES ('7', '2021-12-31', '0001', 'B')"));
    QString shownDate;
    w.look = [&](QDialog &d) {
        if (auto *c = qobject_cast<parties::TFClientes *>(&d)) {
            c->pages()->setCurrentIndex(parties::PageFacturas);
            EXPECT_TRUE(c->BConsultarFactura->isEnabled());
            // Moves the hub's invoices table to its last row. The date check below expects this to
            // be the invoice of 31/12/2021.
            w.wiring->clients().hub().TFacturas()->last();
            c->BConsultarFactura->click();
            return;
        }
        auto *f = d.findChild<QLineEdit *>(QStringLiteral("Fecha"));
        auto *grabar = d.findChild<QPushButton *>(QStringLiteral("BotonGrabar"));
        ASSERT_TRUE(f && grabar);
        shownDate = f->text();
        // setText clears a QLineEdit's modified flag, so the flag is set again. editingFinished is
        // emitted by hand because no focus change happens in the test.
        f->setText(QStringLiteral("15/01/2022"));
        f->setModified(true);
        emit f->editingFinished();
        // Saving is expected to write to the database at once, before the clients window closes.
        grabar->click();
    };
    w.menu->action(QStringLiteral("   Mantenimiento de Clientes "))->trigger();
    ASSERT_EQ(w.shown.size(), 2u);
    EXPECT_EQ(w.shown[1].window, QStringLiteral("TFModiFac"));
    EXPECT_EQ(shownDate, QStringLiteral("31/12/2021"));
    EXPECT_EQ(w.env.msg().texts(), QStringList{});
    // Exactly one invoice carries the new date. The other invoice numbered '7' is untouched.
    EXPECT_EQ(scalar(w.env.db(), QStringLiteral("SELECT COUNT(*) FROM Facturas WHERE Fecha = '2022-01-15'")).toInt(), 1);
    // The invoice's line moves to the new date as well. Only the first ten characters are
    // compared, which allows for a time part in the stored value.
    EXPECT_EQ(scalar(w.env.db(), QStringLiteral("SELECT Fecha FROM Lineas")).toString().left(10), QStringLiteral("2022-01-15"));
}

// The clients window's sundry invoices open the one sundry invoice dialog on the invoice of that
// number and date among the sundry ones (a regular invoice shares both here), and the page
// shows what it saved.
TEST(Wiring, TheClientsSundryInvoicesOpenTheSundryDialogAndShowWhatItSaved)
{
    RealWiring w;
    // A sundry invoice and a regular one share number and date. Only the sundry one has a type and
    // concept, and the regular one's NULL concept shows as '-' below.
    execute(w.env.db(), QStringLiteral("INSERT INTO Facturas (NumFra, Fecha, CodLocal, NomCliente, Control, FacturaVaria, TipoFactuVaria, "
                                       "ConceptoFactuVarias) VALUES ('00001/2021/1', '2021-11-30', '00001', 'BAR UNO', 'A', 1, 'G', 'Uno'), "
                                       "('00001/2021/1', '2021-11-30', '00001', 'BAR', 'A', 0, NULL, NULL)"));
    QString shownConcept;
    w.look = [&](QDialog &d) {
        if (auto *c = qobject_cast<parties::TFClientes *>(&d)) {
            c->pages()->setCurrentIndex(parties::PageFacturas);
            EXPECT_TRUE(c->BConsultarFacturaVaria->isEnabled());
            c->BConsultarFacturaVaria->click();
            // Read after the click returns, when the dialog has saved and closed, to see that the
            // page's dataset shows the saved concept.
            shownConcept = w.wiring->clients().hub().TFacturasVarias()->field(QStringLiteral("ConceptoFactuVarias")).asString();
            return;
        }
        auto *text = d.findChild<QPlainTextEdit *>(QStringLiteral("ConceptoFactuVarias"));
        auto *grabar = d.findChild<QPushButton *>(QStringLiteral("BotonGrabar"));
        ASSERT_TRUE(text && grabar);
        EXPECT_EQ(text->toPlainText(), QStringLiteral("Uno"));
        text->setPlainText(QStringLiteral("Dos"));
        grabar->click();
    };
    w.menu->action(QStringLiteral("   Mantenimiento de Clientes "))->trigger();
    ASSERT_EQ(w.shown.size(), 2u);
    EXPECT_EQ(w.shown[1].window, QStringLiteral("TFModiFacVarias"));
    EXPECT_EQ(w.env.msg().texts(), QStringList{});
    EXPECT_EQ(shownConcept, QStringLiteral("Dos"));
    // Ordered by FacturaVaria, so the regular invoice (0) comes first with its NULL unchanged, and
    // the sundry one (1) follows with the new concept.
    EXPECT_EQ(columnTexts(w.env.db(), QStringLiteral("SELECT COALESCE(ConceptoFactuVarias, '-') FROM Facturas ORDER BY FacturaVaria")),
              (QStringList{"-", "Dos"}));
}

// The clients window's sub-accounts button and the hidden model 045 entry, through the real windows.
TEST(Wiring, TheSubAccountsOpenOnTheClientAndTheHiddenEntrysModel045FormIsRegistered)
{
    RealWiring w;
    w.look = [&](QDialog &d) {
        if (auto *c = qobject_cast<parties::TFClientes *>(&d)) {
            ASSERT_TRUE(c->BtnSubCuentas->isEnabled());
            c->BtnSubCuentas->click();
        } else if (auto *e = qobject_cast<invoicing::TFEnlaceContable *>(&d)) {
            // Inserts a new link record through the window's navigator, sets the income account,
            // and posts. The row must then carry the client's code.
            e->Navega->click(DbNavigator::Insert);
            e->logic().TEnlace().setValue(QStringLiteral("CtaIngresosB"), QStringLiteral("7050001"));
            e->Navega->click(DbNavigator::Post);
        }
    };
    w.menu->updateAvailability();
    w.menu->action(QStringLiteral("   Mantenimiento de Clientes "))->trigger();
    // The menu never offers a hidden entry: the form is registered under the name it gives.
    const auto model045 = std::find_if(menuEntries().begin(), menuEntries().end(), [](const MenuEntry &e) {
        return e.window == QLatin1String("TFSelMancha2") && e.process == 590;
    });
    ASSERT_NE(model045, menuEntries().end());
    EXPECT_TRUE(model045->hidden);
    // A request with no presets and the main window as parent. open() returns true when a window
    // is registered under the name.
    EXPECT_TRUE(w.wiring->windows().open(model045->window, OpenRequest{0, {}, w.main.get()}));
    QStringList windows;
    for (const Shown &s : w.shown)
        windows << s.window;
    // The clients window, the link window it opened, and finally the model 045 form opened
    // directly.
    EXPECT_EQ(windows, (QStringList{"TFClientes", "TFEnlaceContable", "TFSelMancha2"}));
    EXPECT_EQ(scalar(w.env.db(), QStringLiteral("SELECT CodLocal || ' ' || CtaIngresosB FROM EnlaceContable")).toString(),
              QStringLiteral("00001 7050001"));
    EXPECT_EQ(w.env.msg().texts(), QStringList{});
}

// Each entry of " Documentos" opens a built window: the returns' window on its own document, the
// model 045 form, the gaming-tax listing.
TEST(Wiring, EveryDocumentsEntryOpensItsBuiltWindow)
{
    RealWiring w;
    w.menu->updateAvailability();
    QStringList opened;
    for (const MenuEntry &e : menuEntries()) {
        // Only visible entries of the " Documentos" menu are taken, in list order. Each must open
        // exactly one window.
        if (e.hidden || e.menu != QLatin1String(" Documentos"))
            continue;
        QAction *a = w.menu->action(e.id());
        ASSERT_NE(a, nullptr) << e.id().toStdString();
        ASSERT_TRUE(a->isEnabled()) << e.id().toStdString();
        a->trigger();
        ASSERT_EQ(w.shown.size(), 1u) << e.id().toStdString();
        // A window without a document leaves the field empty, which gives names with a trailing
        // space such as "TFSelMancha2 ".
        opened << w.shown.front().window + QLatin1Char(' ') + w.shown.front().document;
        w.shown.clear();
    }
    EXPECT_EQ(opened, (QStringList{"TFDocumentosTasas Comunidad de Madrid", "TFDocumentosTasas Comunidad de Andalucía",
                                   "TFDocumentosTasas Comunidad de Castilla y León", "TFDocumentosTasas Comunidad Valenciana",
                                   "TFDocumentosTasas Comunidad de Castilla - La Mancha", "TFDocumentosTasas Mod. 045 xml",
                                   "TFDocumentosTasas Comunidad de Cataluña", "TFDocumentosTasas Mod. 045 Soporte magnético",
                                   "TFSelMancha2 ", "TFDocumentosTasas Comunidad de Galicia",
                                   "TFDocumentosTasas Comunidad de Murcia", "TFDocumentosTasas Comunidad de Cantabria",
                                   "TFDocumentosTasas Junta de Extremadura", "TFSelTasas "}));
    EXPECT_EQ(w.env.msg().texts(), QStringList{});
}

TEST(Wiring, TheLedgerPrintButtonsOpenTheFinancialReportsOnTheirAccount)
{
    RealWiring w;
    QStringList seen;
    w.look = [&](QDialog &d) {
        if (auto *c = qobject_cast<parties::TFClientes *>(&d)) {
            // Ledger panel 3 is the one whose print button opens the financial report on account
            // 3.
            QToolButton *print = c->ledgerPanel(3)->printButton();
            EXPECT_TRUE(print->isEnabled());
            print->click();
        } else if (qobject_cast<machines::TFMaquinas *>(&d)) {
            auto *print = d.findChild<QPushButton *>(QStringLiteral("BtImprimirCargas"));
            ASSERT_NE(print, nullptr);
            EXPECT_TRUE(print->isEnabled());
            print->click();
        } else if (auto *f = qobject_cast<invoicing::TFSelFinanciero *>(&d)) {
            // Builds "account local/machine". For the clients window's print this gives "3 00001/"
            // (the machine edit is empty), and for the machine window's "5 /0001".
            seen << QStringLiteral("%1 %2/%3").arg(f->account()).arg(f->EditLocal->text(), f->EditMaquina->text());
        }
    };
    w.menu->action(QStringLiteral("   Mantenimiento de Clientes "))->trigger();
    w.menu->action(QStringLiteral("   Mantenimiento de Máquinas"))->trigger();
    // The change vouchers of the current client; the hopper loads of the current machine.
    EXPECT_EQ(seen, (QStringList{"3 00001/", "5 /0001"}));
}

// The start-up listing runs through the real hook when the control record asks for it: the
// clients not collected in its last days are previewed and the listings window closes; with
// none, the message and the window stays.
TEST(Wiring, TheStartUpListingShowsTheClientsNotCollectedLately)
{
    struct Case {
        const char *name;
        bool neverCollected;
        int previews;
        bool closes;
        QStringList messages;
    } cases[] = {
        {"one client never collected", true, 1, true, {}},
        {"every client collected", false, 0, false, {"No existen datos para Listado"}},
    };
    for (const Case &c : cases) {
        RealWiring w;
        // Asks for the start-up listing of clients not collected within 30 days.
        execute(w.env.db(), QStringLiteral("UPDATE Perundal SET ListNoRec = 1, DiasNoRec = 30"));
        w.env.setRight(410, 1, std::nullopt);
        // Client 00001 has a collection dated inside the listing's period, so it never appears in
        // the preview.
        execute(w.env.db(), QStringLiteral("INSERT INTO Recauda (Fecha, CodLocal, Maquina, EurBruto) VALUES ('2026-12-01', '00001', '0001', 5)"));
        // In the first case a second client with no collection at all is added, and it must be
        // previewed.
        if (c.neverCollected)
            execute(w.env.db(), QStringLiteral("INSERT INTO Clientes (Codigo, Local) VALUES ('00002', 'BAR DOS')"));
        QStringList previewed;
        // The preview is not shown through record, so a 10 ms timer looks for it among the
        // top-level widgets. Once printing is enabled, the timer copies every item text and closes
        // the preview.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            for (QWidget *top : QApplication::topLevelWidgets())
                if (auto *p = qobject_cast<report::TFMiPrevio *>(top); p && p->isVisible() && p->printEnabled()) {
                    for (const auto &page : p->document()->pages)
                        for (const auto &i : page.items)
                            previewed << i.text;
                    p->close();
                }
        });
        poll.start(10);
        bool closed = false;
        QString period;
        // The look waits up to five seconds for the listings window to hide itself or for a
        // message to appear. It records which of the two happened while the window is still open.
        w.look = [&](QDialog &d) {
            auto *sel = qobject_cast<collection_reports::TFSelRecauda *>(&d);
            ASSERT_NE(sel, nullptr);
            period = sel->DesdeFecha->text() + QStringLiteral("-") + sel->HastaFecha->text();
            (void)QTest::qWaitFor([&] { return !d.isVisible() || !w.env.msg().texts().isEmpty(); }, 5000);
            closed = !d.isVisible();
        };
        StartupUi ui;
        // The login is answered with Ana's details, and the start-up listing is routed to the real
        // hook from the wiring.
        ui.login = [] { return std::optional<LoginInput>(LoginInput{QStringLiteral("Ana"), QStringLiteral("x"), {}}); };
        const MainWindowHooks hooks = w.wiring->mainWindowHooks();
        ui.startupListing = [&] { hooks.startupListing(*w.main); };
        EXPECT_EQ(w.main->runStartup(ui), StartupOutcome::Ready) << c.name;
        ASSERT_EQ(w.shown.size(), 1u) << c.name;
        // The listing window opens on type 3, with a period whose two ends are 30 days apart
        // (DiasNoRec).
        EXPECT_EQ(w.shown[0].listingType, 3) << c.name;
        EXPECT_EQ(period, QStringLiteral("13/11/2026-13/12/2026")) << c.name;
        EXPECT_EQ(previewed.contains(QStringLiteral("BAR DOS")), c.previews == 1) << c.name;
        EXPECT_FALSE(previewed.contains(QStringLiteral("BAR UNO"))) << c.name;
        EXPECT_EQ(closed, c.closes) << c.name;
        EXPECT_EQ(w.env.msg().texts(), c.messages) << c.name;
    }
}

// Both utilities entries land on the utilities page with its tools, each enabled by its own
// process: without the right to modify (Ex2 above the user) the tools that write are disabled,
// those that only read stay live. A tool runs from its button through the real wiring, and the
// issuing undo opens its own window.
TEST(Wiring, BothUtilitiesEntriesOpenTheUtilitiesPageWhoseToolsFollowTheirRights)
{
    // The six tools in the order their buttons appear. The three in writers are the ones expected
    // to be disabled without the right to modify.
    const QStringList tools{"Recalcular saldos", "Comprobar recaudaciones con máquinas", "Deshacer una emisión",
                            "Copia de la base de datos", "Restaurar una copia", "Comprobar la base de datos"};
    const QStringList writers{"Recalcular saldos", "Deshacer una emisión", "Restaurar una copia"};
    for (const char *entry : {"   Utilidades de Recaudaciones", "   Utilidades de Facturación"}) {
        for (bool mayModify : {true, false}) {
            SCOPED_TRACE(std::string(entry) + (mayModify ? " full" : " browse"));
            RealWiring w;
            // The browse-only case sets two process rights for the user before the window opens.
            if (!mayModify) {
                w.env.setRight(40, 1, 10);
                w.env.setRight(505, 1, 10);
            }
            QStringList captions, enabled;
            w.look = [&](QDialog &d) {
                auto *empresa = qobject_cast<parties::TFEmpresa *>(&d);
                if (!empresa)
                    return;
                EXPECT_TRUE(empresa->tabVisible(parties::TFEmpresa::Utilities));
                for (QPushButton *b : empresa->utilityButtons()) {
                    captions << b->text();
                    if (b->isEnabled())
                        enabled << b->text();
                }
                // The check (tools[1]) and the undo (tools[2]) are clicked. A click on a disabled
                // QPushButton does nothing, so the undo opens only in the full case.
                for (QPushButton *b : empresa->utilityButtons())
                    if (b->text() == tools[1] || b->text() == tools[2])
                        b->click();
            };
            w.menu->action(QString::fromUtf8(entry))->trigger();
            ASSERT_GE(w.shown.size(), 1u);
            EXPECT_EQ(w.shown[0].window, QStringLiteral("TFEmpresa"));
            EXPECT_EQ(w.shown[0].page, int(parties::TFEmpresa::Utilities));
            EXPECT_EQ(captions, tools);
            QStringList expected = tools;
            // The expected enabled list is the full list, minus the writing tools when the user
            // may not modify.
            if (!mayModify)
                for (const QString &t : writers)
                    expected.removeAll(t);
            EXPECT_EQ(enabled, expected);
            // The check ran (asked, then said what it found); the undo opened only when allowed.
            EXPECT_EQ(w.env.msg().texts(),
                      (QStringList{collections::CollectionUtilities::AskCheck,
                                   QStringLiteral("Comprobación de 1 máquina y sus recaudaciones: no hay diferencias.")}));
            // A second window, TFDeshacerEmision, appears only when the undo button was enabled.
            ASSERT_EQ(w.shown.size(), mayModify ? 2u : 1u);
            if (mayModify) {
                EXPECT_EQ(w.shown[1].window, QStringLiteral("TFDeshacerEmision"));
            }
        }
    }
}

// "Enviar" of the notifications window, opened from the menu, delivers through the device file
// server: the notice is in the device's folder and marked sent, also with the account typed in
// the configuration page and its "Usar la cuenta FTP propia" left unticked (the installation has
// no other). A server that refuses it, or no server set anywhere, leaves the notice pending and
// the user told why (and where the server is set).
TEST(Wiring, ANoticeSentFromTheMenusWindowReachesTheDeviceFolderOrStaysPending)
{
    test::FtpServer server;
    server.start();
    // Without a running local server the test stops here. It neither fails nor continues.
    if (::testing::Test::HasFatalFailure() || ::testing::Test::IsSkipped())
        return;
    struct Case {
        const char *name;
        int own;             // FTPDISPOSITIVOS
        bool server;         // DIRFTP filled
        bool rightPassword;
        QString told;        // the start of the warning; empty: sent
    } cases[] = {
        {"uploaded", 1, true, true, {}},
        {"the typed account, unticked", 0, true, true, {}},
        {"refused", 1, true, false, QStringLiteral("No se ha podido enviar la notificación al dispositivo 002: ")},
        {"no server", 0, false, true, collections::kNoDeviceFtp},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RealWiring w;
        const FtpAccount a = server.account();
        // Fills the control record with the server's address (or nothing), the account, and the
        // right or a wrong password, depending on the case.
        execute(w.env.db(), QStringLiteral("UPDATE Perundal SET ID = 'X', FTPDISPOSITIVOS = :o, DIRFTP = :h, USUARIOFTP = :u, PASSFTP = :p"),
                {{QStringLiteral(":o"), c.own}, {QStringLiteral(":h"), c.server ? a.host : QString()}, {QStringLiteral(":u"), a.user},
                 {QStringLiteral(":p"), c.rightPassword ? a.password : QStringLiteral("no-es-la-clave")}});
        w.look = [&](QDialog &d) {
            auto *n = qobject_cast<TFNotificaciones *>(&d);
            ASSERT_NE(n, nullptr);
            // Device 002 with a title and text, sent at once from the window opened by the menu.
            n->Dispositivo->setCurrentText(QStringLiteral("002"));
            n->Titulo->setText(QStringLiteral("REVISAR"));
            n->Texto->setText(QStringLiteral("BILLETERO"));
            n->BotonEnviar->click();
        };
        w.menu->action(QStringLiteral("Envío de Notificaciones a Dispositivos"))->trigger();
        const QString file = server.local(QStringLiteral("outPC/XNOT002_00000001.txt"));
        const bool sent = c.told.isEmpty();
        // Each case produces exactly one message: the sent confirmation, or a warning that starts
        // with the case's reason and ends with Kept.
        ASSERT_EQ(w.env.msg().texts().size(), 1);
        if (sent) {
            EXPECT_EQ(w.env.msg().texts(), QStringList{TFNotificaciones::Sent.arg(QStringLiteral("002"))});
        } else {
            EXPECT_TRUE(w.env.msg().last().startsWith(c.told)) << w.env.msg().last().toStdString();
            EXPECT_TRUE(w.env.msg().last().endsWith(TFNotificaciones::Kept));
        }
        // The notice file exists on the server, and the notice row is marked sent, only when the
        // send succeeded.
        EXPECT_EQ(QFile::exists(file), sent);
        EXPECT_EQ(scalar(w.env.db(), QStringLiteral("SELECT Enviada FROM NotificacionesDispositivo")).toInt(), sent ? 1 : 0);
        // The server outlives the cases, so the file is removed before the next case checks for
        // it.
        QFile::remove(file);
    }
}

TEST(Wiring, TheDataExportAndImportEntriesOpenTheirWindowsInTheirMode)
{
    struct Case {
        const char *entry;
        const char *window;
        int mode;
        const char *title;
    } cases[] = {
        {"   Exportación de datos a ficheros Excel", "TFExportaDatos", 0, "Exportación de datos a ficheros Excel"},
        {"   Exportación de datos a ficheros Excel (ver. anterior)", "TFExportaDatos", 1,
         "Exportación de datos a ficheros Excel (ver. anterior)"},
        {"   Exportación de datos a ficheros RAVELMON", "TFExportaDatos", 2, "Exportación de datos a ficheros RAVELMON"},
        {"   Importación de datos de ficheros RAVELMON", "TFImportaDatos", -1, "Importación de datos de ficheros RAVELMON"},
    };
    // One fixture opens the four entries in turn, clearing the record after each.
    RealWiring w;
    w.menu->updateAvailability();
    for (const Case &c : cases) {
        QAction *a = w.menu->action(QString::fromUtf8(c.entry));
        ASSERT_NE(a, nullptr) << c.entry;
        EXPECT_TRUE(a->isEnabled()) << c.entry;
        a->trigger();
        ASSERT_EQ(w.shown.size(), 1u) << c.entry;
        EXPECT_EQ(w.shown[0].window, QString::fromUtf8(c.window)) << c.entry;
        // TFImportaDatos is not one of the classes record reads a mode from, so its mode stays at
        // the default -1.
        EXPECT_EQ(w.shown[0].mode, c.mode) << c.entry;
        EXPECT_EQ(w.shown[0].title, QString::fromUtf8(c.title)) << c.entry;
        w.shown.clear();
    }
}
