#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QPointer>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <set>

#include "app/ui/wiring.h"
#include "platform/database.h"
#include "platform/guarded.h"
#include "platform/open_request.h"
#include "platform/ui/window_registry.h"
#include "shell/menu_entries.h"
#include "support/session_on_server.h"
#include "support/test_env.h"
#include "support/ui/window_openings.h"

using namespace ravelmon;

// Every window of the registry over a main database on the MariaDB test server, reached through
// the relay: opened while the server answers, then, with the server cut, every page of it
// changed, every grid moved and the window closed, as a user clicks them. Each action tells the
// loss at most once, and no exception leaves an event handler: the program's log names any that
// does ("an exception left an event handler: …").
inline namespace server_loss_walk_test {

// Two of most things, so that grids have a row to move to.
void seed(Database &db)
{
    const char *const inserts[] = {
        "INSERT INTO Empresa (Control, Empresa, EmpresaPredeterminada) VALUES ('A', 'PRIMERA', 1)",
        "INSERT INTO Clientes (Codigo, Local, Empresa) VALUES ('00001', 'BAR ALFA', 'A'), ('00002', 'BAR BETA', 'A')",
        "INSERT INTO Fabricantes (Codigo, Fabricante) VALUES ('F1', 'FABRICA UNO')",
        "INSERT INTO Modelos (Codigo, Modelo, Fabricante) VALUES ('M1', 'MODELO UNO', 'FABRICA UNO')",
        "INSERT INTO MAQUINAS (Codigo, Tipo, Local, Empresa, Modelo) VALUES ('M001', 'B', '00001', 'A', 'M1'), "
        "('M002', 'B', '00001', 'A', 'M1')",
        "INSERT INTO Instala (Maquina, Fecha, CodLocal) VALUES ('M001', '2026-01-02', '00001'), ('M002', '2026-01-02', '00001')",
        "INSERT INTO Titulares (Dni, Titular) VALUES ('B111', 'TITULAR UNO'), ('B222', 'TITULAR DOS')",
        "INSERT INTO Empleados (Codigo, Nombre) VALUES ('JUAN', 'JUAN GIL'), ('PEPE', 'PEPE PEREZ')",
        "INSERT INTO Zonas (Zona) VALUES ('NORTE'), ('SUR')",
        "INSERT INTO TipoLocales (TipoCliente) VALUES ('BAR')",
        "INSERT INTO Prestamos (Cliente, Fecha, Concepto, Debe, Haber, Saldo) VALUES "
        "('00001', '2026-12-01', 'ENTREGA', 100, 0, 100), ('00001', '2026-12-02', 'DEVOLUCION', 0, 30, 70)",
        "INSERT INTO Vales (Cliente, Fecha, Debe, Haber, Saldo) VALUES ('00001', '2026-12-01', 50, 0, 50), "
        "('00001', '2026-12-02', 0, 20, 30)",
        "INSERT INTO Averias (Cliente, Maquina, Fecha, Hora, Estado) VALUES ('00001', 'M001', '2026-12-01', '08:00:00', 'ACTIVA'), "
        "('00001', 'M002', '2026-12-02', '08:00:00', 'ACTIVA')",
        "INSERT INTO Recauda (Fecha, Hora, CodLocal, Maquina, Modelo, Tipo, Empresa, EurBruto) VALUES "
        "('2026-12-01', '10:00:00', '00001', 'M001', 'M1', 'B', 'A', 100), ('2026-12-03', '10:00:00', '00001', 'M001', 'M1', 'B', 'A', 120)",
        "INSERT INTO Even (Fecha, Hora, Breve, Local) VALUES ('2026-12-13', '09:00:00', 'VISITA', '00001'), "
        "('2026-12-14', '09:00:00', 'VISITA', '00002')",
        "INSERT INTO Facturas (NumFra, Fecha, CodLocal, NomCliente, Control, FacturaVaria) VALUES "
        "('A/2026/1', '2026-12-01', '00001', 'BAR ALFA', 'A', 0), ('V/2026/1', '2026-12-01', '00001', 'BAR ALFA', 'A', 1)",
    };
    for (const char *sql : inserts)
        execute(db, QString::fromLatin1(sql));
}

// How a window is opened: as its first menu entry opens it, else on the world's records.
OpenRequest requestFor(const QString &window)
{
    for (const shell::MenuEntry &e : shell::menuEntries())
        if (e.window == window && e.action == shell::EntryAction::OpenWindow)
            return OpenRequest{e.mode, e.presets};
    return OpenRequest{0, presets({{preset::Client, QStringLiteral("00001")},
                                   {preset::Machine, QStringLiteral("M001")},
                                   {preset::Code, QStringLiteral("M001")},
                                   {preset::Date, QDate(2026, 12, 3)},
                                   {preset::Invoice, QStringLiteral("V/2026/1")},
                                   {preset::InvoiceDate, QStringLiteral("12/01/2026")},
                                   {preset::Region, QStringLiteral("Comunidad de Castilla - La Mancha")}})};
}

// What an event handler let out, as the program logs it.
QStringList escaped;
QtMessageHandler passedOn = nullptr;
void watchLog(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (text.contains(QLatin1String("an exception left an event handler")))
        escaped << text;
    passedOn(type, context, text);
}

struct LossWalk {
    const test::NoWindowLeft noneLeft;   // looks last
    std::optional<test::MainOnServer> main;
    test::TestEnv env;
    std::unique_ptr<Wiring> wiring;
    int actions = 0;
    std::set<QString> walked;

    LossWalk()
    {
        main.emplace(env);
        seed(env.db());
        env.addUser(QStringLiteral("ANA"), 9);
        env.login(QStringLiteral("ANA"));
        wiring = std::make_unique<Wiring>(env.session());
    }

    // Turns the event loop: the action is over (the loss is held until then), what it left to
    // run has run.
    static void settle()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    // One action of the user on `window`: at most one message that is not a question, nothing
    // let out of a handler.
    void act(const QString &window, const QString &what, const std::function<void()> &action)
    {
        ScriptedMessageBox &msg = env.msg();
        msg.clear();
        escaped.clear();
        action();
        settle();
        ++actions;
        QStringList told;
        for (const auto &s : msg.shown())
            if (s.buttons == MsgButtons::Ok)
                told << s.text.section(QLatin1Char('\n'), 0, 0);
        EXPECT_LE(told.size(), 1) << window.toStdString() << ", " << what.toStdString() << ": "
                                  << told.join(QStringLiteral(" | ")).toStdString();
        EXPECT_EQ(escaped.join(QLatin1Char('\n')), QString()) << window.toStdString() << ", " << what.toStdString();
    }

    // Every grid of `w` shown now and not moved yet: to its last row by the keys, then to its
    // first by a click.
    void moveGrids(QWidget &w, const QString &name, std::set<QAbstractItemView *> &moved)
    {
        for (QAbstractItemView *grid : w.findChildren<QAbstractItemView *>()) {
            // Qt's own views (a calendar's days, a list that drops down) aside.
            const bool qtsOwn =
                grid->objectName().startsWith(QLatin1String("qt_")) || qobject_cast<QHeaderView *>(grid) || grid->window() != &w;
            if (qtsOwn || !grid->isVisible() || !grid->model() || grid->model()->rowCount() < 2 || !moved.insert(grid).second)
                continue;
            const QString what =
                QStringLiteral("rejilla %1 %2").arg(QString::fromLatin1(grid->metaObject()->className()), grid->objectName());
            act(name, what + QStringLiteral(" Ctrl+Fin"), [&] {
                grid->setFocus(Qt::MouseFocusReason);
                QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
            });
            if (grid->isVisible() && grid->model() && grid->model()->rowCount() > 0)
                act(name, what + QStringLiteral(" clic en la primera fila"), [&] {
                    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                                      grid->visualRect(grid->model()->index(0, 0)).center());
                });
        }
    }

    // The pages `w` can show now, in turn, by their tabs (a click, as the user's).
    static void forEachPage(QWidget &w, const std::function<void(QTabWidget &, int page)> &onPage)
    {
        for (QTabWidget *tabs : w.findChildren<QTabWidget *>())
            for (int page = 0; page < tabs->count(); ++page)
                if (tabs->isVisible() && page != tabs->currentIndex() && tabs->isTabVisible(page) && tabs->isTabEnabled(page))
                    onPage(*tabs, page);
    }
    static void clickTab(QTabWidget &tabs, int page)
    {
        QTest::mouseClick(tabs.tabBar(), Qt::LeftButton, Qt::NoModifier, tabs.tabBar()->tabRect(page).center());
    }

    // The grids of each page, shown while the server answers, moved with the server cut; then,
    // with the server cut, every page changed to and the window closed.
    void walk(QWidget &w, const QString &name)
    {
        walked.insert(name);
        settle();
        std::set<QAbstractItemView *> moved;
        const auto moveCut = [&] {
            main->relay->cut();
            moveGrids(w, name, moved);
            main->relay->resume();
            settle();
        };
        moveCut();
        forEachPage(w, [&](QTabWidget &tabs, int page) {
            clickTab(tabs, page);
            settle();
            moveCut();
        });
        main->relay->cut();
        forEachPage(w, [&](QTabWidget &tabs, int page) {
            act(name, QStringLiteral("página «%1»").arg(tabs.tabText(page).trimmed()), [&] { clickTab(tabs, page); });
        });
        // A window may go with its close.
        const QPointer<QWidget> alive(&w);
        if (w.isVisible())
            act(name, QStringLiteral("cerrar"), [&] { w.close(); });
        if (alive)
            alive->hide();
        main->relay->resume();
        settle();
    }
};

} // namespace server_loss_walk_test

TEST(ServerLossWalk, EveryWindowTellsTheLossOncePerActionAndLetsNothingOutOfAHandler)
{
    if (!test::SharedDatabase::serverAvailable())
        GTEST_SKIP() << "no test MariaDB server (scripts/ravelmon.sh test starts one)";
    LossWalk world;
    passedOn = qInstallMessageHandler(watchLog);
    const WindowRegistry &windows = world.wiring->windows();
    QString opening;
    int depth = 0;
    // The window asked for is walked as it shows; what it opens of its own is put away.
    ModalRunnerOverride runner([&](QDialog &d) {
        return test::runAsModal(d, [&] {
            ++depth;
            const QPointer<QDialog> alive(&d);
            d.show();
            QApplication::setActiveWindow(&d);
            if (depth == 1)
                world.walk(d, opening);
            if (alive)
                alive->hide();
            --depth;
            return int(QDialog::Rejected);
        });
    });
    const test::RefuseOwnLoops closer;   // a search some entries open first
    for (const QString &name : windows.names()) {
        opening = name;
        world.env.msg().clear();
        guarded(world.env.msg(), [&] { windows.open(name, requestFor(name)); });
        LossWalk::settle();
        // A window that shows beside the others, walked as it stands, then closed as a user
        // would (a walk may have closed it already).
        QList<QPointer<QWidget>> tops;
        for (QWidget *t : QApplication::topLevelWidgets())
            tops << t;
        for (const QPointer<QWidget> &t : tops)
            if (t && t->isVisible() && !t->inherits("QMenu")) {
                if (!world.walked.count(name))
                    world.walk(*t, name);
                if (t)
                    test::putAway(*t);
            }
        LossWalk::settle();
    }
    qInstallMessageHandler(passedOn);
    QStringList never;
    for (const QString &name : windows.names())
        if (!world.walked.count(name))
            never << name;
    printf("%zu of %lld windows walked, %d actions with the server cut; not shown: %s\n", world.walked.size(), windows.names().size(),
           world.actions, qPrintable(never.join(QStringLiteral(", "))));
    EXPECT_GT(world.walked.size(), size_t(windows.names().size() * 3 / 4));
}
