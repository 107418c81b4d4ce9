/*
 * Checks that the program's windows show every widget's content whole at 1280x1024 and 1920x1080.
 * narrowOnEveryPage shows a window, sizes it, paints it on its current page and then on every
 * other visible tab page, and gathers what test::widgetsNarrowerThanTheirContent reports, each
 * entry led by a window name. WindowFit builds single windows directly over a one-client,
 * one-machine database. EveryWindowFit seeds a world with long names and long quick-access
 * captions, then walks the main window, every window a menu entry opens through a
 * ModalRunnerOverride, the windows those open, and dialogs reached otherwise, each class once.
 * Each test expects no narrow widget at all.
 */
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>
#include <map>
#include <set>

#include "app/ui/wiring.h"
#include "support/case_name.h"
#include "invoicing/ui/tax_windows.h"
#include "collections/collection_world.h"
#include "collections/ui/coin_counters_window.h"
#include "machines/ui/hopper_window.h"
#include "machines/ui/machine_search_window.h"
#include "machines/ui/machines_page.h"
#include "machines/ui/machines_window.h"
#include "machines/ui/machines_windows.h"
#include "parties/clients_hub.h"
#include "parties/ui/clients_window.h"
#include "parties/ui/multi_selection_windows.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/ui/document_menu.h"
#include "platform/ui/mi_previo.h"
#include "platform/ui/spanish.h"
#include "platform/ui/window_registry.h"
#include "shell/collectors_notes.h"
#include "shell/menu_entries.h"
#include "shell/ui/main_menu.h"
#include "shell/ui/main_window.h"
#include "support/qt_print.h"
#include "support/test_env.h"
#include "support/ui/widget_fit.h"

using namespace ravelmon;

inline namespace widget_fit_test {

// Every page of a window in turn, at the screen size, the way a user would see them: what does
// not show whole, each line led by the window's name. RAVELMON_SCREENSHOTS=<folder> keeps a
// picture of each page in <folder>/<width>x<height>/ for a look by eye.
QStringList narrowOnEveryPage(QWidget &w, const QString &name, QSize screen, bool fillScreen)
{
    // Shown first, so the window has its own initial size before it is bounded or stretched to the
    // screen.
    w.show();
    QApplication::processEvents();
    // A dialog shows at its own size, never larger than the screen; the main windows fill it.
    w.resize(fillScreen ? screen : w.size().boundedTo(screen));
    // Lets the resize reach the layouts before the first picture is taken.
    QApplication::processEvents();
    QStringList narrow;
    // Collects for the page now showing; a widget narrow on several pages is listed once, since an
    // entry already in `narrow` is not added again.
    auto look = [&](const QString &page) {
        QApplication::processEvents();
        // Painting the window lays out what is still pending, as showing it on a screen would.
        const QPixmap picture = w.grab();
        // The file name joins the window name and the page suffix: the first page of "TFClientes"
        // at 1280x1024 gives "<folder>/1280x1024/TFClientes.png", its tab 2 of a tab widget named
        // "pages" gives "TFClientes_pages_2.png".
        if (const QString dir = qEnvironmentVariable("RAVELMON_SCREENSHOTS"); !dir.isEmpty()) {
            const QString folder = QStringLiteral("%1/%2x%3").arg(dir).arg(screen.width()).arg(screen.height());
            QDir().mkpath(folder);
            picture.save(QStringLiteral("%1/%2%3.png").arg(folder, name, page));
        }
        for (const QString &n : test::widgetsNarrowerThanTheirContent(&w))
            if (!narrow.contains(name + QStringLiteral(": ") + n))
                narrow << name + QStringLiteral(": ") + n;
    };
    // The page the window opened on, with an empty suffix; the loop below therefore skips each tab
    // widget's current index.
    look(QString());
    for (QTabWidget *tabs : w.findChildren<QTabWidget *>()) {
        // Only tab widgets visible within the window as it stands are walked, so one on a page not
        // currently shown is left out.
        if (!tabs->isVisibleTo(&w))
            continue;
        const int was = tabs->currentIndex();
        for (int i = 0; i < tabs->count(); ++i) {
            // Hidden tabs are ones a user cannot reach, so they are not judged.
            if (!tabs->isTabVisible(i) || i == was)
                continue;
            tabs->setCurrentIndex(i);
            // An unnamed tab widget gets "tabs" in the suffix, e.g. "_tabs_1".
            look(QStringLiteral("_%1_%2").arg(tabs->objectName().isEmpty() ? QStringLiteral("tabs") : tabs->objectName()).arg(i));
        }
        // Put back, so later tab widgets and the caller see the window on the page it had.
        tabs->setCurrentIndex(was);
    }
    return narrow;
}

QString classOf(const QObject &o)
{
    // The meta-object name may carry namespaces; everything up to the last ':' is cut, so
    // "a::b::TFClientes" gives "TFClientes", and a name without ':' stays whole because
    // lastIndexOf returns -1.
    const QString full = QString::fromLatin1(o.metaObject()->className());
    return full.mid(full.lastIndexOf(QLatin1Char(':')) + 1);
}

// Parameterised by the screen size; each test builds its window itself against this registry.
struct WindowFit : ::testing::TestWithParam<QSize> {
    test::TestEnv env;
    WindowRegistry windows;
    void SetUp() override
    {
        env.addUser("ANA", 5, "clave");
        env.login("ANA");
        // One client and one machine, so the windows have a record to show.
        execute(env.db(), QStringLiteral("INSERT INTO Clientes (Codigo, Local) VALUES ('00001', 'BAR UNO')"));
        execute(env.db(), QStringLiteral("INSERT INTO MAQUINAS (Codigo, Tipo, Local, Modelo, Empresa, Activo) "
                                         "VALUES ('0001', 'B', '00001', 'M', 'E', 'SI')"));
    }
    // Fills the screen, hides the window afterwards, and strips the "name: " lead, so "TFClientes:
    // EditHora" becomes "EditHora" and the expected empty list compares cleanly.
    QStringList narrowOnEveryPage(QWidget &w)
    {
        QStringList narrow = ::narrowOnEveryPage(w, w.objectName(), GetParam(), true);
        w.hide();
        for (QString &n : narrow)
            n = n.mid(n.indexOf(QStringLiteral(": ")) + 2);
        return narrow;
    }
};

// The program's windows on a main window with its menu and quick access, over a small world
// whose names are as long as a real installation's.
struct EveryWindowFit : ::testing::TestWithParam<QSize> {
    test::TestEnv env;
    std::unique_ptr<Wiring> wiring;
    std::unique_ptr<shell::TFMain> main;
    // Class names already looked at; walk() skips any class in here, so a window shown again
    // through another path is judged once.
    std::set<QString> walked;
    // Dialogs the modal runner is still handling; the closer timer leaves these alone.
    std::set<QWidget *> inRunner;   // shown by the modal runner, looked at now
    // Every finding of the whole run, compared once at the end.
    QStringList narrow;

    void SetUp() override
    {
        // As the program starts: Qt's own texts and the calendars in Spanish.
        useSpanish(*qApp);
        env.addUser(QStringLiteral("Ana"), 9);
        env.login(QStringLiteral("Ana"));
        // The client's long place name tests the width of the fields that show it.
        test::seedWorld(env.db(), {.machine = {{"Tipo", "B"}, {"Modelo", "MOD1"}, {"Empresa", "E1"}},
                                   .client = {{"Local", "BAR RESTAURANTE LAS PALMERAS DEL PUERTO"}, {"Empresa", "E1"},
                                              {"Zona", "ZONA NORTE"}, {"Recaudador", "REC1"}},
                                   .history = {{.fecha = QDate(2026, 12, 3), .eurBruto = 1234.5}},
                                   .percentages = {{100, 50}, {300, 40}}});
        execute(env.db(), QStringLiteral("INSERT INTO Empresa (Control, Empresa, EmpresaPredeterminada) VALUES "
                                         "('E1', 'RECREATIVOS DEL NORTE Y SUR, S.L.', 1), ('E2', 'AZAR PENINSULAR, S.A.', 0)"));
        execute(env.db(), QStringLiteral("INSERT INTO Fabricantes (Codigo, Fabricante) VALUES ('F1', 'CIRSA GAMING CORP.')"));
        execute(env.db(), QStringLiteral("INSERT INTO Modelos (Codigo, Modelo, Homologacion, Fabricante) "
                                         "VALUES ('MOD1', 'SUPER CEREZAS DE ORO', 'B1/2345', 'F1')"));
        execute(env.db(), QStringLiteral("INSERT INTO Zonas (Zona) VALUES ('ZONA NORTE')"));
        execute(env.db(), QStringLiteral("INSERT INTO Empleados (Codigo, Nombre) VALUES ('REC1', 'JUAN PÉREZ')"));
        execute(env.db(), QStringLiteral("INSERT INTO Avisos (Fecha, CodigoCli, Local, Maquina, Modelo, Nota) VALUES "
                                         "('2026-12-01', '00001', 'BAR', 'M001', 'MOD1', 'Revisar el billetero')"));
        execute(env.db(), QStringLiteral("INSERT INTO ContadoresGPRS (Fecha, CodMaq, CodLocal, ContEnt050) VALUES "
                                         "('2026-12-03', 'M001', '00001', 31)"));
        // The quick-access buttons with the longest captions the program offers.
        std::vector<shell::QuickAccessName> names = shell::quickAccessNames();
        // Longest caption first; stable, so captions of equal length keep the order
        // quickAccessNames gives.
        std::stable_sort(names.begin(), names.end(),
                         [](const auto &a, const auto &b) { return a.caption.size() > b.caption.size(); });
        QStringList sets;
        QVariantMap binds;
        // Builds "Boton1 = :b1, Boton2 = :b2, …", binding the i-th longest caption's stored name
        // to button i+1, for shell::QuickAccessButtons buttons.
        for (int i = 0; i < shell::QuickAccessButtons; ++i) {
            sets << QStringLiteral("Boton%1 = :b%1").arg(i + 1);
            binds.insert(QStringLiteral(":b%1").arg(i + 1), names[size_t(i)].stored);
        }
        // MostrarAccesosRapidos set, so the main window shows the quick-access buttons filled
        // above.
        execute(env.db(), QStringLiteral("UPDATE Usuarios SET MostrarAccesosRapidos = 1, ") + sets.join(QStringLiteral(", ")),
                binds);
        wiring = std::make_unique<Wiring>(env.session());
        // Built after the wiring, since it takes the wiring's main-window hooks.
        main = std::make_unique<shell::TFMain>(env.session(), wiring->mainWindowHooks());
    }
    void TearDown() override
    {
        // Reverse order of SetUp: the main window goes before the wiring whose hooks it was given.
        main.reset();
        wiring.reset();
    }

    void walk(QWidget &w, bool fillScreen = false)
    {
        const QString name = classOf(w);
        if (!walked.insert(name).second)
            return;
        // Prefixed with the class name, so findings say which window they came from.
        narrow << narrowOnEveryPage(w, name, GetParam(), fillScreen);
    }

    // Each window a modal showing brings; some lead on to the windows they open.
    int shown(QDialog &d)
    {
        // The clients and machines windows are sized to the screen like main windows; other
        // dialogs keep their own size.
        const bool resident = qobject_cast<parties::TFClientes *>(&d) || qobject_cast<machines::TFMaquinas *>(&d);
        // Read before walk() records the class, to know whether this is the first showing.
        const bool first = !walked.count(classOf(d));
        // Marked before the walk, so the closer timer does not reject this dialog while it is
        // being looked at.
        inRunner.insert(&d);
        walk(d, resident);
        if (first) {
            // On the clients window's first showing only: the collections page with an hour typed
            // and its new-collection button clicked, to lead on to the window that button opens.
            if (auto *c = qobject_cast<parties::TFClientes *>(&d)) {
                c->pages()->setCurrentIndex(parties::PageRecaudaciones);
                c->findChild<QLineEdit *>(QStringLiteral("EditHora"))->setText(QStringLiteral("08:45:00"));
                if (auto *nueva = c->findChild<QPushButton *>(QStringLiteral("BNuevaRecaudacion")); nueva && nueva->isEnabled())
                    nueva->click();
            } else if (auto *m = qobject_cast<machines::TFMaquinas *>(&d)) {
                // The chart drawn, not only empty.
                m->pages()->setCurrentIndex(machines::TFMaquinas::Graficos);
                if (auto *draw = m->findChild<QPushButton *>(QStringLiteral("BotonGrafico")))
                    draw->click();
                QApplication::processEvents();
                // Looked at again after drawing, under its own label, since walk() already judged
                // TFMaquinas with the chart empty.
                for (const QString &n : test::widgetsNarrowerThanTheirContent(m))
                    narrow << QStringLiteral("TFMaquinas (chart drawn): ") + n;
                // The hopper page's "Control de Hopper" button, when enabled, leads on to the
                // hopper window.
                m->pages()->setCurrentIndex(machines::TFMaquinas::GestionHopper);
                for (QPushButton *b : m->findChildren<QPushButton *>())
                    if (b->text() == QLatin1String("Control de Hopper") && b->isEnabled())
                        b->click();
            }
        }
        // Hidden and unmarked before returning; Rejected tells the opener nothing was accepted.
        d.hide();
        inRunner.erase(&d);
        return QDialog::Rejected;
    }
};

} // namespace

TEST_P(WindowFit, ClientsWindowShowsEveryContentWhole)
{
    parties::ClientsHub hub(env.session());
    // The machines page is plugged in as the program does, so its tab is judged with the rest.
    parties::TFClientes w(env.session(), hub, nullptr);
    machines::plugMachinesPage(w, env.session(), windows);
    OpenRequest r;
    w.prepare(r);
    EXPECT_EQ(narrowOnEveryPage(w), QStringList{});
    // Called after the look, pairing the prepare above.
    w.finish();
}

TEST_P(WindowFit, MachinesWindowShowsEveryContentWhole)
{
    machines::TFMaquinas w(env.session(), windows);
    OpenRequest r;
    w.prepare(r);
    EXPECT_EQ(narrowOnEveryPage(w), QStringList{});
}

TEST_P(WindowFit, InstallationDialogShowsEveryContentWhole)
{
    machines::registerWindows(windows, env.session());
    QStringList narrow;
    bool shown = false;
    ModalRunnerOverride run([&](QDialog &d) {
        shown = true;
        // Not stretched to the screen: a dialog is judged at its own size, bounded by the screen.
        narrow = ::narrowOnEveryPage(d, d.objectName(), GetParam(), false);
        d.hide();
        return 0;
    });
    // Mode 1 with a machine and a client preset, the opening the installation window is given
    // here.
    windows.open(QStringLiteral("TFInstala"), OpenRequest{1, presets({{preset::Machine, QStringLiteral("0001")}, {preset::Client, QStringLiteral("00001")}})});
    EXPECT_TRUE(shown);
    EXPECT_EQ(narrow, QStringList{});
}

TEST_P(WindowFit, SmallMachinesWindowsShowEveryContentWhole)
{
    machines::registerWindows(windows, env.session());
    registerAttachWindows(windows, env.session());
    QMap<QString, QStringList> narrow;
    ModalRunnerOverride run([&](QDialog &d) {
        // At the size it opens with, then every page at the screen's size.
        d.show();
        QApplication::processEvents();
        // Judged at its opening size first; page findings are then merged without repeats.
        QStringList n = test::widgetsNarrowerThanTheirContent(&d);
        for (const QString &x : narrowOnEveryPage(d))
            if (!n.contains(x))
                n << x;
        // Keyed by object name, so each opening below finds its own findings.
        narrow.insert(d.objectName(), n);
        return 0;
    });
    const struct {
        const char *window;
        int mode;
        QVariantMap presets;
    } openings[] = {
        {"TFModelos", 0, {}},
        {"TFModelSel", 0, {}},
        {"TFFabricantes", 0, {}},
        {"TFHistoInstala", 3, presets({{preset::Machine, QStringLiteral("0001")}})},
        {"TFMaquinaSust", 1, presets({{preset::Code, QStringLiteral("0001")}})},
        {"TFAdjuntarPDF", 2, presets({{preset::Folder, QStringLiteral("/docs")}, {preset::Code, QStringLiteral("0001")}})},
    };
    for (const auto &o : openings) {
        EXPECT_TRUE(windows.open(QString::fromLatin1(o.window), OpenRequest{o.mode, o.presets})) << o.window;
        // A window that never reached the runner yields "<not shown>" and fails instead of passing
        // with nothing found.
        EXPECT_EQ(narrow.value(QString::fromLatin1(o.window), {QStringLiteral("<not shown>")}), QStringList{}) << o.window;
    }
}

// The small maintenance windows of authorisations, zones, client types and staff, and the
// breakdown and planning windows, as they open.
TEST(LookupWindowsFit, EachShowsEveryContentWhole)
{
    test::TestEnv env;
    env.addUser("ANA", 5, "clave");
    env.login("ANA");
    execute(env.db(), QStringLiteral("INSERT INTO Clientes (Codigo, Local) VALUES ('00001', 'BAR UNO')"));
    execute(env.db(), QStringLiteral("INSERT INTO MAQUINAS (Codigo, Tipo, Local, Modelo) VALUES ('0001', 'B', '00001', 'M')"));
    Wiring wiring(env.session());
    QStringList narrow;
    // These are judged only as they open, on the page they show first.
    ModalRunnerOverride run([&](QDialog &d) {
        d.show();
        QApplication::processEvents();
        for (const QString &n : test::widgetsNarrowerThanTheirContent(&d))
            narrow << d.objectName() + QStringLiteral(": ") + n;
        return 0;
    });
    // All opened in mode 2 with the same machine and client presets.
    for (const char *name : {"TFId", "TFZonas", "TFTipoLocales", "TFOperarios", "TFAverias", "TFSelAverias", "TFEventos",
                              "TFEventos2", "TFSelPlaning"})
        EXPECT_TRUE(wiring.windows().open(QString::fromLatin1(name),
                                          OpenRequest{2, presets({{preset::Machine, QStringLiteral("0001")},
                                                                  {preset::Client, QStringLiteral("00001")}})}))
            << name;
    EXPECT_EQ(narrow, QStringList{});
}

// The gaming-tax windows with their contents: the sub-accounts, the model 045 form with its
// lists shown, and the rates the returns' window opens.
TEST(TaxWindowsFit, EachShowsEveryContentWhole)
{
    test::TestEnv env;
    env.addUser("ANA", 5, "clave");
    env.login("ANA");
    execute(env.db(), QStringLiteral("INSERT INTO Empresa (Control, Empresa) VALUES ('RECREATIVOS', 'RECREATIVOS DEL NORTE, S.L.')"));
    Wiring wiring(env.session());
    QStringList narrow;
    auto look = [&](QDialog &d, const QString &when) {
        d.show();
        QApplication::processEvents();
        for (const QString &n : test::widgetsNarrowerThanTheirContent(&d))
            narrow << d.objectName() + when + QStringLiteral(": ") + n;
    };
    ModalRunnerOverride run([&](QDialog &d) {
        look(d, QString());
        // The model 045 form is filled (first company, machines 0001 to 9999) and its lists shown,
        // then looked at again under " (listas)".
        if (auto *m = qobject_cast<invoicing::TFSelMancha2 *>(&d)) {
            m->EditEmpresa->setCurrentIndex(0);
            m->DesdeMaquina->setText(QStringLiteral("0001"));
            m->HastaMaquina->setText(QStringLiteral("9999"));
            m->verListas();
            look(d, QStringLiteral(" (listas)"));
        }
        return 0;
    });
    for (const char *name : {"TFEnlaceContable", "TFSelMancha2"})
        EXPECT_TRUE(wiring.windows().open(QString::fromLatin1(name),
                                          OpenRequest{0, presets({{preset::Client, QStringLiteral("00001")}})}))
            << name;
    // The gaming-tax rates, reached from the returns' window.
    EXPECT_TRUE(wiring.windows().open(QStringLiteral("TFTarifasTasas"),
                                      OpenRequest{0, presets({{preset::Region, QStringLiteral("Comunidad de Castilla - La Mancha")}})}));
    EXPECT_EQ(narrow, QStringList{});
    // No message box may come up while the windows open.
    EXPECT_EQ(env.msg().texts(), QStringList{});
}

// The main window with its quick access, every window its menu opens and the windows those
// open in turn, the dialogs no menu entry reaches directly: captions whole, calendars
// unclipped, charts without a repeated axis label.
TEST_P(EveryWindowFit, EveryWindowShowsEveryContentWhole)
{
    // Every modal dialog goes through shown(), which judges it and leads on to what it opens.
    ModalRunnerOverride runner([this](QDialog &d) { return shown(d); });
    // Dialogs that run their own loop (the start-up's login) are looked at and refused.
    QTimer closer;
    closer.callOnTimeout([this] {
        // Every 20 ms, a modal dialog not being handled by the runner is judged once and rejected,
        // so its own loop ends.
        if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget()); d && !inRunner.count(d)) {
            walk(*d);
            d->reject();
        }
    });
    closer.start(20);
    // The start-up's login, refused, leaves the main window as it is.
    walk(*main, true);
    shell::MainMenu *menu = shell::MainMenu::of(*main);
    ASSERT_NE(menu, nullptr);
    // Forgotten, so the main window is judged again once the quick-access buttons are loaded.
    walked.erase(QStringLiteral("TFMain"));
    menu->loadQuickAccess();
    walk(*main, true);
    // Maximised, the main window fits the screen whatever the background picture.
    EXPECT_EQ(main->size(), GetParam());

    // Availability refreshed before the actions are triggered, so each action's state matches the
    // logged-in user.
    menu->updateAvailability();
    for (const shell::MenuEntry &e : shell::menuEntries())
        if (!e.hidden && e.action == shell::EntryAction::OpenWindow && wiring->windows().has(e.window))
            if (QAction *a = menu->action(e.id()))
                a->trigger();

    // Reached from other windows or the start-up.
    machines::TFBuscaMaquinas destination(env.session(), &wiring->windows(), true);
    walk(destination);
    // The three kinds share one class, so the walked entry is erased and the object name gets the
    // kind's number, keeping their findings apart.
    for (auto kind : {parties::MultiSelection::Clients, parties::MultiSelection::Companies, parties::MultiSelection::Zones}) {
        parties::MultiSelectionDialog d(env.session(), kind);
        walked.erase(classOf(d));
        d.setObjectName(classOf(d) + QString::number(int(kind)));
        // Called directly rather than through walk(), which would skip a class already seen.
        narrow << narrowOnEveryPage(d, d.objectName(), GetParam(), false);
    }
    // The world machine on 2026-12-03, the date of its seeded history and meter readings.
    collections::TFDesgloseContadores::openFor(env.session(), test::WorldMachine, QDate(2026, 12, 3), nullptr);
    // The preview with a listing in it.
    shell::CollectorsNotes notes(env.session());
    notes.open();
    shell::TFLisNotas listing(env.session(), notes.avisos());
    // The preview is given the collectors' notes listing, so it is judged with a report in it.
    report::TFMiPrevio preview(env.session());
    preview.setInforme(listing.layout());
    preview.show();
    // The listing must have been prepared before the preview is worth judging.
    EXPECT_TRUE(preview.prepare());
    walk(preview, true);

    // These must all have been reached by the walk, or the run missed windows it is meant to
    // judge.
    for (const char *expected : {"TFMain", "TFClientes", "TFMaquinas", "TFEmpresa", "TFHopper", "TFNuevaRec",
                                 "TFBuscaClientes", "TFDesgloseContadores", "TFAvisos", "TFAlarmas", "TFAyuda", "TFPassword",
                                 "TFSelClientes", "TFSelMaquinas", "TFSelInstala", "TFSelRecauda"})
        EXPECT_TRUE(walked.count(QString::fromLatin1(expected))) << expected;
    // The gaming-tax listing and returns and the sales team's prospects, from their menu entries.
    for (const char *expected : {"TFSelTasas", "TFDocumentosTasas", "TFClientesPotenciales", "TFSelClientesPotenciales"})
        EXPECT_TRUE(walked.count(QString::fromLatin1(expected))) << expected;
    // The invoice listings, the financial reports and the income and expense book.
    for (const char *expected : {"TFSelFacturas", "TFSelFinanciero", "TFModFinanciero"})
        EXPECT_TRUE(walked.count(QString::fromLatin1(expected))) << expected;
    // Any finding from any window fails, listing every one together.
    EXPECT_EQ(narrow, QStringList{});
}

inline namespace widget_fit_test {
// Names each instantiation by its screen size, e.g. "1280x1024", so a failure says which size it
// was.
std::string screenName(const ::testing::TestParamInfo<QSize> &info)
{
    return std::to_string(info.param.width()) + "x" + std::to_string(info.param.height());
}
} // namespace

// The same two screen sizes for both suites.
INSTANTIATE_TEST_SUITE_P(ScreenSizes, WindowFit, ::testing::Values(QSize(1280, 1024), QSize(1920, 1080)), screenName);
INSTANTIATE_TEST_SUITE_P(ScreenSizes, EveryWindowFit, ::testing::Values(QSize(1280, 1024), QSize(1920, 1080)), screenName);
