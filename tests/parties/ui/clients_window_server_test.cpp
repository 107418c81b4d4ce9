#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <optional>
#include <utility>

#include "app/all_tables.h"
#include "parties/clients_hub.h"
#include "parties/ledger.h"
#include "parties/ui/clients_window.h"
#include "parties/ui/ledger_grid.h"
#include "parties/ui/ledger_panel.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/money.h"
#include "platform/ui/db_navigator.h"
#include "platform/ui/server_wait_line.h"
#include "support/shared_database.h"
#include "support/test_env.h"
#include "telemetry/silent_relay.h"

using namespace ravelmon;
using namespace ravelmon::parties;

// The clients window over a main database on a server that is killed or stopped while a client
// is being typed, as a tester did it: "^", type in "Dirección", the server goes, "Cerrar" (or
// Escape), "¿Desea guardar los cambios?". The window runs its real modal loop; the program's
// application object fails the test should an exception leave an event handler. The
// connection's limits are one second, and the session shows its waits as the program does.
inline namespace clients_window_server_test {

enum class Outage { Killed, Stopped, AnswersLost };
enum class Closing { Button, Escape };

struct ServerLossCase {
    const char *name;
    Outage outage;
    Closing closing;
    bool saveFirst;   // answers "Sí" first: the save fails, the window stays with what was typed
};

template <class Case>
struct ClientsWindowOnServer : ::testing::TestWithParam<Case> {
    void SetUp() override
    {
        if (!test::SharedDatabase::serverAvailable())
            GTEST_SKIP() << "no test MariaDB server (scripts/ravelmon.sh test starts one)";
        declareAllTables(schema);
        server.emplace(test::SharedDatabase::Kind::Server, schema);
        relay.emplace(qEnvironmentVariableIntValue("RAVELMON_TEST_MYSQL_PORT"));
        DbConfig c = relay->through(server->config(), 1);
        env.session().setServerWaitView([this](bool waiting) { line.waiting(waiting); });
        env.session().useMainDatabase(c);
        env.session().openMain();
        env.addUser("ANA", 5, "clave");
        env.login("ANA");
        execute(env.db(), QStringLiteral("INSERT INTO Clientes (Codigo, Local, Direccion) VALUES ('00001', 'BAR UNO', 'Plaza 1')"));
        hub = std::make_unique<ClientsHub>(env.session());
        window = std::make_unique<TFClientes>(env.session(), *hub, nullptr);
    }
    void TearDown() override
    {
        window.reset();
        hub.reset();
    }
    // The address box, its cursor after what it holds, as after a click at its end.
    QLineEdit *direccion() const
    {
        auto *e = window->findChild<QLineEdit *>(QStringLiteral("Direccion"));
        e->setFocus();
        e->end(false);
        return e;
    }
    void close(Closing how)
    {
        if (how == Closing::Button)
            QTest::mouseClick(window->BotonCerrar, Qt::LeftButton);
        else
            QTest::keyClick(window.get(), Qt::Key_Escape);
    }
    // Opens the window as the program does (its modal loop) and runs `inside` once it shows;
    // returns once the window has closed.
    void openAndDo(const std::function<void()> &inside)
    {
        bool ran = false;
        // Timers run while the opening waits for the server too: the user's part begins once
        // the window shows.
        QTimer user;
        user.setInterval(10);
        QObject::connect(&user, &QTimer::timeout, [&] {
            if (ran || !window->isVisible())
                return;
            ran = true;
            user.stop();
            inside();
            // A window that does not close would keep its loop for ever: the test ends it.
            if (window->isVisible()) {
                ADD_FAILURE() << "the window did not close";
                window->hide();
            }
        });
        user.start();
        window->open(OpenRequest{});
        EXPECT_TRUE(ran);
    }

    test::TestEnv env;
    Schema schema;
    std::optional<test::SharedDatabase> server;
    std::optional<test::SilentRelay> relay;
    ServerWaitLine line;
    std::unique_ptr<ClientsHub> hub;
    std::unique_ptr<TFClientes> window;
};

struct ClientsWindowServerLoss : ClientsWindowOnServer<ServerLossCase> {};

const ServerLossCase serverLossCases[] = {
    {"KilledCerrarNo", Outage::Killed, Closing::Button, false},
    {"StoppedEscapeNo", Outage::Stopped, Closing::Escape, false},
    {"KilledCerrarSiThenNo", Outage::Killed, Closing::Button, true},
    {"StoppedCerrarSiThenNo", Outage::Stopped, Closing::Button, true},
};

} // namespace clients_window_server_test

INSTANTIATE_TEST_SUITE_P(Outages, ClientsWindowServerLoss, ::testing::ValuesIn(serverLossCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The window closes with one message for the lost server per action (nothing escapes to Qt, no
// crash), what was typed is never stored half, and once the server answers the same window
// opens and saves again, with no restart.
TEST_P(ClientsWindowServerLoss, ClosesWithOneMessageAndWorksAgainOnceTheServerAnswers)
{
    const ServerLossCase &c = GetParam();
    // What the user sees while the program waits for the stopped server.
    QStringList seenWaiting;
    QTimer look;
    look.setInterval(100);
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (line.isVisible() && QGuiApplication::overrideCursor() && QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor)
            seenWaiting << line.Texto->text();
    });
    look.start();

    openAndDo([&] {
        window->Navega1->click(DbNavigator::Edit);
        ASSERT_EQ(hub->TClientes().state(), DsState::Edit);
        QTest::keyClicks(direccion(), " bis");
        if (c.outage == Outage::Killed)
            relay->cut();
        else
            relay->silence();
        env.msg().clear();
        if (c.saveFirst) {
            env.msg().answer(MsgResult::Yes);
            close(c.closing);
            ASSERT_TRUE(window->isVisible()) << "a refused save closed the window";
            EXPECT_EQ(hub->TClientes().state(), DsState::Edit);
            EXPECT_EQ(direccion()->text(), QStringLiteral("Plaza 1 bis"));
            ASSERT_EQ(env.msg().shown().size(), 2u) << env.msg().texts().join(QStringLiteral(" | ")).toStdString();
            EXPECT_TRUE(env.msg().shown()[1].text.contains(QStringLiteral("servidor de base de datos"))) << env.msg().last().toStdString();
            env.msg().clear();
            // The user's next action comes from the event loop.
            QCoreApplication::processEvents();
        }
        env.msg().answer(MsgResult::No);
        close(c.closing);
        EXPECT_FALSE(window->isVisible());
        ASSERT_EQ(env.msg().shown().size(), 2u) << env.msg().texts().join(QStringLiteral(" | ")).toStdString();
        EXPECT_EQ(env.msg().shown()[0].text, QStringLiteral("¿Desea guardar los cambios?"));
        EXPECT_EQ(env.msg().shown()[1].kind, MsgKind::Error);
        EXPECT_TRUE(env.msg().shown()[1].text.contains(QStringLiteral("servidor de base de datos"))) << env.msg().last().toStdString();
    });
    look.stop();
    EXPECT_FALSE(hub->TClientes().isEditing());
    if (c.outage == Outage::Stopped) {
        ASSERT_FALSE(seenWaiting.isEmpty()) << "no busy cursor and line while the server did not answer";
        EXPECT_TRUE(seenWaiting.first().startsWith(QStringLiteral("Esperando respuesta del servidor de base de datos…")))
            << seenWaiting.first().toStdString();
    }
    EXPECT_FALSE(line.isVisible());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // The server answers again: the window opens, and the next save goes through.
    relay->resume();
    QCoreApplication::processEvents();   // the user's next action comes from the event loop
    env.msg().clear();
    openAndDo([&] {
        window->Navega1->click(DbNavigator::Edit);
        QTest::keyClicks(direccion(), " 2");
        window->Navega1->click(DbNavigator::Post);
        QTest::mouseClick(window->BotonCerrar, Qt::LeftButton);
    });
    EXPECT_TRUE(env.msg().shown().empty()) << env.msg().texts().join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(scalar(server->db(), QStringLiteral("SELECT Direccion FROM Clientes WHERE Codigo = '00001'")).toString(),
              QStringLiteral("Plaza 1 2"));
}

// A client saved ("✓", or "Cerrar" → "Sí") while the server goes at the save's commit, or
// after its write and before its commit (a read the save runs meanwhile waits on a table
// another workstation holds, and the server is killed or the limit runs out). The one message
// says what became of the save; the window stays in insert or edit with what was typed; saving
// again once the server answers stores it exactly once (one that had arrived says it was stored
// already, with what another workstation changed in it meanwhile), and the window goes on as
// usual, the new client listed.
inline namespace clients_window_server_test {

enum class Moment { AtTheCommit, BeforeTheCommit };
enum class SaveBy { Post, CerrarSi };

struct SaveLossCase {
    const char *name;
    bool insert;   // a new client 00004, else " U5" after the address of 00001
    Moment moment;
    Outage outage;
    SaveBy by;
    bool storedByTheLostSave;
    bool phoneChangedMeanwhile = false;   // by another workstation, before the save again
};

const SaveLossCase saveLossCases[] = {
    {"InsertCommitKilled", true, Moment::AtTheCommit, Outage::Killed, SaveBy::Post, false},
    {"InsertCommitStopped", true, Moment::AtTheCommit, Outage::Stopped, SaveBy::Post, false},
    {"InsertCommitAnswerLost", true, Moment::AtTheCommit, Outage::AnswersLost, SaveBy::Post, true},
    {"InsertCommitAnswerLostPhoneChanged", true, Moment::AtTheCommit, Outage::AnswersLost, SaveBy::Post, true, true},
    {"InsertCommitKilledCerrarSi", true, Moment::AtTheCommit, Outage::Killed, SaveBy::CerrarSi, false},
    {"EditCommitAnswerLost", false, Moment::AtTheCommit, Outage::AnswersLost, SaveBy::Post, true},
    {"EditBeforeCommitKilled", false, Moment::BeforeTheCommit, Outage::Killed, SaveBy::Post, false},
    {"EditBeforeCommitStopped", false, Moment::BeforeTheCommit, Outage::Stopped, SaveBy::Post, false},
    {"EditBeforeCommitKilledCerrarSi", false, Moment::BeforeTheCommit, Outage::Killed, SaveBy::CerrarSi, false},
};

struct ClientsWindowSaveLoss : ClientsWindowOnServer<SaveLossCase> {
    QLineEdit *box(const QString &name) const { return window->findChild<QLineEdit *>(name); }
    // The clients as another workstation reads them: code and address.
    QStringList stored()
    {
        QStringList out;
        SqlQuery q(server->db(), QStringLiteral("SELECT Codigo, Direccion FROM Clientes WHERE Codigo IN ('00001', '00004') ORDER BY Codigo"));
        q.exec();
        while (q.next())
            out << q.value(0).toString() + QLatin1Char(' ') + q.value(1).toString();
        return out;
    }
};

} // namespace clients_window_server_test

INSTANTIATE_TEST_SUITE_P(Saves, ClientsWindowSaveLoss, ::testing::ValuesIn(saveLossCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_P(ClientsWindowSaveLoss, OneMessageKeepsWhatWasTypedAndSavesOnceWhenTheServerIsBack)
{
    const SaveLossCase &c = GetParam();
    // A real message box turns its own event loop while it waits for the user.
    env.msg().onShow = [](const ScriptedMessageBox::Shown &) {
        QEventLoop loop;
        QTimer::singleShot(150, &loop, &QEventLoop::quit);
        loop.exec();
    };
    Dataset &clientes = hub->TClientes();
    bool failed = false;
    if (c.moment == Moment::AtTheCommit)
        clientes.afterPost.push_back([&](Dataset &) {
            if (failed)
                return;
            failed = true;
            if (c.outage == Outage::Killed)
                relay->cut();
            else if (c.outage == Outage::Stopped)
                relay->silence();
            else
                relay->dropAnswers();
        });
    std::unique_ptr<Database> other;   // another workstation, holding the machines' table
    QTimer kill;
    kill.setSingleShot(true);
    QObject::connect(&kill, &QTimer::timeout, [&] { relay->cut(); });
    const QString typed = c.insert ? QStringLiteral("CALLE KILL") : QStringLiteral("Plaza 1 U5");
    const QStringList before{QStringLiteral("00001 Plaza 1")};
    const QStringList saved = c.insert ? QStringList{QStringLiteral("00001 Plaza 1"), QStringLiteral("00004 CALLE KILL")}
                                       : QStringList{QStringLiteral("00001 Plaza 1 U5")};
    const QString told = c.moment == Moment::AtTheCommit ? QStringLiteral("No se sabe si se han guardado los cambios:")
                                                         : QStringLiteral("La operación en curso no se ha guardado");
    const auto save = [&] {
        if (c.by == SaveBy::Post) {
            window->Navega1->click(DbNavigator::Post);
        } else {
            env.msg().answer(MsgResult::Yes);
            QTest::mouseClick(window->BotonCerrar, Qt::LeftButton);
        }
    };

    openAndDo([&] {
        if (c.insert) {
            window->Navega1->click(DbNavigator::Insert);
            QTest::keyClicks(box(QStringLiteral("EditCodigo")), QStringLiteral("00004"));
            QTest::keyClicks(box(QStringLiteral("EditNomLocal")), QStringLiteral("BAR DELTA"));
            QTest::keyClicks(direccion(), QStringLiteral("CALLE KILL"));
        } else {
            window->Navega1->click(DbNavigator::Edit);
            QTest::keyClicks(direccion(), QStringLiteral(" U5"));
        }
        if (c.moment == Moment::BeforeTheCommit) {
            other = server->connect();
            execute(*other, QStringLiteral("LOCK TABLES MAQUINAS WRITE"));
            if (c.outage == Outage::Killed)
                kill.start(300);
        }
        env.msg().clear();
        save();
        ASSERT_TRUE(window->isVisible()) << "a save that failed closed the window";
        const size_t asked = c.by == SaveBy::CerrarSi ? 1 : 0;
        ASSERT_EQ(env.msg().shown().size(), asked + 1) << env.msg().texts().join(QStringLiteral(" | ")).toStdString();
        EXPECT_TRUE(env.msg().last().contains(told)) << env.msg().last().toStdString();
        EXPECT_EQ(clientes.state(), c.insert ? DsState::Insert : DsState::Edit);
        EXPECT_EQ(direccion()->text(), typed);
        EXPECT_TRUE(window->Navega1->button(DbNavigator::Post)->isEnabled());
        EXPECT_FALSE(window->Navega1->button(DbNavigator::Insert)->isEnabled());
        if (other) {
            execute(*other, QStringLiteral("UNLOCK TABLES"));
            other.reset();
        }
        EXPECT_EQ(stored(), c.storedByTheLostSave ? saved : before);

        // The server answers again; the user's next action, a moment later, saves what is
        // still typed. A save that had arrived says so, once.
        relay->resume();
        QTest::qWait(100);
        if (c.phoneChangedMeanwhile)
            execute(server->db(), QStringLiteral("UPDATE Clientes SET Telefono = '555' WHERE Codigo = '00004'"));
        const QString changed = c.phoneChangedMeanwhile
                                    ? QStringLiteral(" Otro puesto lo ha cambiado después:\n\nTeléfono: guardado 555, escrito ahora (vacío)")
                                    : QString();
        const QStringList already =
            stored() == saved ? QStringList{QStringLiteral("El registro de Clientes ya estaba guardado: no se ha guardado de nuevo.") + changed}
                              : QStringList{};
        env.msg().clear();
        save();
        if (c.by == SaveBy::CerrarSi) {
            EXPECT_FALSE(window->isVisible()) << "the save was refused";
            EXPECT_EQ(env.msg().texts(), QStringList{QStringLiteral("¿Desea guardar los cambios?")} + already);
            return;
        }
        EXPECT_EQ(env.msg().texts(), already) << env.msg().texts().join(QStringLiteral(" | ")).toStdString();
        env.msg().clear();
        EXPECT_EQ(clientes.state(), DsState::Browse);
        EXPECT_EQ(window->Navega1->button(DbNavigator::Prior)->isEnabled(), c.insert);
        EXPECT_TRUE(window->Navega1->button(DbNavigator::Insert)->isEnabled());
        EXPECT_TRUE(window->Navega1->button(DbNavigator::Edit)->isEnabled());
        EXPECT_FALSE(window->Navega1->button(DbNavigator::Post)->isEnabled());
        EXPECT_EQ(clientes.value(QStringLiteral("Codigo")).toString(), c.insert ? QStringLiteral("00004") : QStringLiteral("00001"));
        if (c.phoneChangedMeanwhile) {
            EXPECT_EQ(box(QStringLiteral("Telefono"))->text(), QStringLiteral("555"));
        }
        // Stored: the window closes without asking.
        QTest::mouseClick(window->BotonCerrar, Qt::LeftButton);
        EXPECT_FALSE(window->isVisible());
        EXPECT_TRUE(env.msg().shown().empty()) << env.msg().texts().join(QStringLiteral(" | ")).toStdString();
    });
    EXPECT_EQ(stored(), saved);
}

// A loan row typed on "Préstamos" and left by a click on "Vales": its save's commit reaches the
// server and the answer is lost. The page change tells it once ("No se sabe…"): neither the
// page's other handlers, each storing or reading as the page goes, nor the grid's storing as it
// hides add a message of the same loss, and nothing is let out to the tab bar (the program's
// application object fails the test on that). The page stays with the row as typed; a click
// while the server is still away tells that once too; once the server answers, the same click
// finds the row stored, says so once, and shows "Vales".
inline namespace clients_window_server_test {
struct ClientsWindowPageLoss : ClientsWindowOnServer<int> {};
} // namespace clients_window_server_test

TEST_F(ClientsWindowPageLoss, ALoanRowLostAtItsCommitAsThePageChangesIsToldOnce)
{
    QTabWidget *pages = window->pages();
    const auto clickTab = [&](int page) {
        QTabBar *bar = pages->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(page).center());
    };
    // Keys go to the open cell's editor once the first one has opened it.
    const auto typeInGrid = [](QWidget *grid, const QString &text) {
        for (const QChar ch : text)
            QTest::keyClicks(QApplication::focusWidget() ? QApplication::focusWidget() : grid, QString(ch));
    };
    Dataset &prestamos = hub->TPrestamos();
    bool lost = false;
    prestamos.afterPost.push_back([&](Dataset &) {
        if (!std::exchange(lost, true))
            relay->dropAnswers();
    });
    // A real message box turns its own event loop while it waits for the user.
    env.msg().onShow = [](const ScriptedMessageBox::Shown &) {
        QEventLoop loop;
        QTimer::singleShot(150, &loop, &QEventLoop::quit);
        loop.exec();
    };
    const auto toldOnce = [&](const QString &begins) {
        EXPECT_EQ(env.msg().shown().size(), 1u) << env.msg().texts().join(QStringLiteral(" | ")).toStdString();
        EXPECT_TRUE(env.msg().last().startsWith(begins)) << env.msg().last().toStdString();
        EXPECT_EQ(pages->currentIndex(), int(PagePrestamos));
        EXPECT_EQ(prestamos.state(), DsState::Insert);
        EXPECT_EQ(prestamos.value(QStringLiteral("Concepto")).toString(), QStringLiteral("ENTREGA"));
        env.msg().clear();
    };
    openAndDo([&] {
        clickTab(PagePrestamos);
        ASSERT_EQ(pages->currentIndex(), int(PagePrestamos));
        LedgerPanel *panel = window->ledgerPanel(int(LedgerKind::Prestamos));
        LedgerGrid *grid = panel->grid();
        panel->navigator()->click(DbNavigator::Insert);
        QApplication::setActiveWindow(window.get());
        grid->setFocus();
        grid->setCurrentIndex(grid->ledgerModel()->index(grid->ledgerModel()->rowCount() - 1, 0));
        typeInGrid(grid, QStringLiteral("01032026\tENTREGA\t100"));
        ASSERT_EQ(prestamos.state(), DsState::Insert);
        ASSERT_EQ(env.msg().texts(), QStringList{});

        clickTab(PageVales);
        ASSERT_TRUE(lost);
        toldOnce(QStringLiteral("No se sabe si se han guardado los cambios"));
        QTest::qWait(50);   // the user's next action
        clickTab(PageVales);
        toldOnce(QStringLiteral("No se puede conectar con el servidor de base de datos"));

        relay->resume();
        QTest::qWait(50);
        clickTab(PageVales);
        EXPECT_EQ(env.msg().texts(), QStringList{QStringLiteral("El registro de Prestamos ya estaba guardado: no se ha guardado de nuevo.")});
        EXPECT_EQ(pages->currentIndex(), int(PageVales));
        QTest::mouseClick(window->BotonCerrar, Qt::LeftButton);
    });
    QStringList stored;
    SqlQuery q(server->db(), QStringLiteral("SELECT Fecha, Concepto, Debe, Saldo FROM Prestamos WHERE Cliente = '00001'"));
    q.exec();
    while (q.next())
        stored << QStringLiteral("%1 %2 %3 %4").arg(q.value(0).toString(), q.value(1).toString(), Money::fromDb(q.value(2)).toString(),
                                                   Money::fromDb(q.value(3)).toString());
    EXPECT_EQ(stored, QStringList{QStringLiteral("2026-03-01 ENTREGA 100,00 100,00")});
}

// "Saldo actual" of the loans page shown while the server is gone: empty, never the balance of
// the client shown before (00014's 300,00 under 00010, which has no loans), in the window that
// showed it and in one opened afterwards on another client.
inline namespace clients_window_server_test {
struct ClientsWindowBalanceLoss : ClientsWindowOnServer<int> {
    // The three loan balances shown.
    QStringList balances() const
    {
        QStringList out;
        for (LedgerKind k : {LedgerKind::Prestamos, LedgerKind::PrestamosRec, LedgerKind::PrestamosPer})
            out << window->ledgerPanel(int(k))->saldo()->text();
        return out;
    }
    // The loans page chosen with the server cut: its loss told once, the balances returned.
    QStringList loansPageWithoutTheServer()
    {
        relay->cut();
        env.msg().clear();
        QTabBar *bar = window->pages()->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(PagePrestamos).center());
        EXPECT_EQ(env.msg().shown().size(), 1u) << env.msg().texts().join(QStringLiteral(" | ")).toStdString();
        const QStringList shown = balances();
        relay->resume();
        QTest::qWait(50);   // the user's next action
        env.msg().clear();
        return shown;
    }
};
} // namespace clients_window_server_test

TEST_F(ClientsWindowBalanceLoss, ABalanceThatCouldNotBeReadShowsEmpty)
{
    execute(env.db(), QStringLiteral("INSERT INTO Clientes (Codigo, Local) VALUES ('00010', 'BAR DIEZ'), ('00014', 'BAR CATORCE')"));
    for (const char *table : {"Prestamos", "PrestamosRec", "PrestamosPer"})
        execute(env.db(), QStringLiteral("INSERT INTO %1 (Cliente, Fecha, Concepto, Debe, Haber, Saldo) "
                                         "VALUES ('00014', '2026-12-01', 'PRESTAMO', 300, 0, 300)")
                              .arg(QLatin1String(table)));
    const QStringList none{QString(), QString(), QString()};
    const QStringList catorce{QStringLiteral("300,00"), QStringLiteral("300,00"), QStringLiteral("300,00")};
    openAndDo([&] {
        ASSERT_TRUE(hub->locateClient(QStringLiteral("00014")));
        window->pages()->setCurrentIndex(PagePrestamos);
        ASSERT_EQ(balances(), catorce);
        window->pages()->setCurrentIndex(PageGeneral);
        ASSERT_TRUE(hub->locateClient(QStringLiteral("00010")));
        EXPECT_EQ(loansPageWithoutTheServer(), none);
        // Once the server answers, the page shows the client's own.
        window->pages()->setCurrentIndex(PageGeneral);
        window->pages()->setCurrentIndex(PagePrestamos);
        EXPECT_EQ(balances(), (QStringList{QStringLiteral("0,00"), QStringLiteral("0,00"), QStringLiteral("0,00")}));
        ASSERT_TRUE(hub->locateClient(QStringLiteral("00014")));
        EXPECT_EQ(balances(), catorce);
        QTest::mouseClick(window->BotonCerrar, Qt::LeftButton);
    });
    // A window opened afterwards, on the first client: the hub's books last read 00014's.
    window = std::make_unique<TFClientes>(env.session(), *hub, nullptr);
    openAndDo([&] {
        EXPECT_EQ(hub->codigo(), QStringLiteral("00001"));
        EXPECT_EQ(loansPageWithoutTheServer(), none);
        QTest::mouseClick(window->BotonCerrar, Qt::LeftButton);
    });
}

// The previous client chosen with the navigator while the server is gone (its row read before):
// the window and the cursor stay on one client, its boxes and its balance together, never the
// boxes of one with the cursor, and then the figures, of the other.
TEST_F(ClientsWindowBalanceLoss, AClientThatCouldNotBeShownWholeLeavesTheWindowOnTheClientItShows)
{
    execute(env.db(), QStringLiteral("INSERT INTO Clientes (Codigo, Local) VALUES ('00010', 'BAR DIEZ'), ('00014', 'BAR CATORCE')"));
    execute(env.db(), QStringLiteral("INSERT INTO Prestamos (Cliente, Fecha, Concepto, Debe, Haber, Saldo) "
                                     "VALUES ('00014', '2026-12-01', 'PRESTAMO', 300, 0, 300)"));
    const auto shown = [&] {
        return (QStringList{hub->codigo(), window->findChild<QLineEdit *>(QStringLiteral("EditCodigo"))->text(),
                            window->findChild<QLineEdit *>(QStringLiteral("EditNomLocal"))->text(),
                            window->ledgerPanel(int(LedgerKind::Prestamos))->saldo()->text()})
            .join(QLatin1Char(' '))
            .toStdString();
    };
    openAndDo([&] {
        window->pages()->setCurrentIndex(PagePrestamos);
        ASSERT_TRUE(hub->locateClient(QStringLiteral("00010")));
        ASSERT_TRUE(hub->locateClient(QStringLiteral("00014")));
        ASSERT_EQ(shown(), "00014 00014 BAR CATORCE 300,00");
        relay->cut();
        env.msg().clear();
        QTest::mouseClick(window->navigator()->button(DbNavigator::Prior), Qt::LeftButton);
        EXPECT_EQ(env.msg().shown().size(), 1u) << env.msg().texts().join(QStringLiteral(" | ")).toStdString();
        EXPECT_EQ(shown(), "00014 00014 BAR CATORCE 300,00");
        relay->resume();
        QTest::qWait(50);   // the user's next action
        env.msg().clear();
        QTest::mouseClick(window->navigator()->button(DbNavigator::Prior), Qt::LeftButton);
        EXPECT_EQ(shown(), "00010 00010 BAR DIEZ 0,00");
        QTest::mouseClick(window->BotonCerrar, Qt::LeftButton);
    });
}
