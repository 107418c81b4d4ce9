#include <QApplication>
#include <QCoreApplication>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>
#include <optional>

#include "parties/ui/client_search_window.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/ui/dataset_model.h"
#include "platform/ui/db_navigator.h"
#include "platform/ui/window_registry.h"
#include "support/session_on_server.h"

using namespace ravelmon;
using namespace ravelmon::parties;

// The client search ("Selección de Cliente") over a main database on a server, its list longer
// than the rows a grid reads at once, opened through the registry and shown in its real modal
// loop; the relay plays the server going. ">|" that meets the lost server leaves the list
// where it was, every part of it: the row shown current, the navigator's buttons, and what
// "Seleccionar" picks.
inline namespace client_search_server_test {

struct ClientSearchOnServer : ::testing::Test {
    void SetUp() override
    {
        if (!test::SharedDatabase::serverAvailable())
            GTEST_SKIP() << "no test MariaDB server (scripts/ravelmon.sh test starts one)";
        world.emplace([](Database &server) {
            QStringList rows;
            for (int i = 1; i <= 150; ++i)
                rows << QStringLiteral("('%1', 'BAR %2')").arg(i, 5, 10, QLatin1Char('0')).arg(i, 3, 10, QLatin1Char('0'));
            execute(server, QStringLiteral("INSERT INTO Clientes (Codigo, Local) VALUES ") + rows.join(QLatin1Char(',')));
        });
        windows.add(QStringLiteral("TFBuscaClientes"), freshOpener<TFBuscaClientes>([this](const OpenRequest &r) {
                        return new TFBuscaClientes(world->env.session(), r.parent);
                    }));
        // The list's first and last rows, as another workstation sorts them by name.
        const QString byName = QStringLiteral("SELECT Codigo FROM Clientes WHERE COALESCE(Marca, '') <> 'I' ORDER BY Local %1, Codigo %1 LIMIT 1");
        first = scalar(server(), byName.arg(QStringLiteral("ASC"))).toString();
        last = scalar(server(), byName.arg(QStringLiteral("DESC"))).toString();
    }
    Database &server() { return world->main->server->db(); }
    // Opens the search as the program does and runs `inside` once it shows; returns the code
    // "Seleccionar" handed on (empty when none).
    QString openAndDo(const std::function<void(TFBuscaClientes &)> &inside)
    {
        QString picked;
        OpenRequest r;
        r.onPick = [&](const QVariantMap &p) { picked = p.value(QString::fromUtf8(pick::Code)).toString(); };
        bool ran = false;
        QTimer user;
        user.setInterval(10);
        QObject::connect(&user, &QTimer::timeout, [&] {
            auto *dialog = qobject_cast<TFBuscaClientes *>(QApplication::activeModalWidget());
            if (ran || !dialog || !dialog->isVisible())
                return;
            ran = true;
            user.stop();
            inside(*dialog);
            if (dialog->isVisible()) {
                ADD_FAILURE() << "the search did not close";
                dialog->reject();
            }
        });
        user.start();
        windows.open(QStringLiteral("TFBuscaClientes"), r);
        EXPECT_TRUE(ran);
        return picked;
    }
    // What the list shows and offers: the dataset's row, the grid's current row, "Siguiente"
    // and "Último".
    struct Shown {
        int row, gridRow;
        bool next, last;
        bool operator==(const Shown &) const = default;
    };
    static Shown shown(TFBuscaClientes &d)
    {
        DbNavigator *nav = d.navigator();
        return {d.search().clientes().recNo(), d.gridLista->currentIndex().row(), nav->button(DbNavigator::Next)->isEnabled(),
                nav->button(DbNavigator::Last)->isEnabled()};
    }
    static void click(TFBuscaClientes &d, DbNavigator::Button b) { QTest::mouseClick(d.navigator()->button(b), Qt::LeftButton); }

    std::optional<test::SessionOnServer> world;
    WindowRegistry windows;
    QString first, last;
};

std::ostream &operator<<(std::ostream &os, const ClientSearchOnServer::Shown &s)
{
    return os << "row " << s.row << ", grid row " << s.gridRow << (s.next ? ", >" : "") << (s.last ? ", >|" : "");
}

} // namespace client_search_server_test

TEST_F(ClientSearchOnServer, LastThatMeetsALostServerLeavesTheListWhereItWas)
{
    const int rows = scalar(server(), QStringLiteral("SELECT COUNT(*) FROM Clientes WHERE COALESCE(Marca, '') <> 'I'")).toInt();
    ASSERT_GT(rows, 64);   // more than one page of the grid's reads: the last row is not at hand
    const Shown atFirst{0, 0, true, true};
    const Shown atLast{rows - 1, rows - 1, false, false};

    // "Seleccionar" after the failure picks the row shown, the first.
    QString picked = openAndDo([&](TFBuscaClientes &d) {
        ASSERT_EQ(shown(d), atFirst);
        world->main->relay->cut();
        world->env.msg().clear();
        click(d, DbNavigator::Last);
        EXPECT_EQ(world->env.msg().shown().size(), 1u) << world->env.msg().texts().join(QStringLiteral(" | ")).toStdString();
        EXPECT_EQ(shown(d), atFirst);
        // The grid's own move to its end (Ctrl+End) cannot read that row either: it stays too.
        d.gridLista->setFocus();
        QTest::keyClick(d.gridLista, Qt::Key_End, Qt::ControlModifier);
        EXPECT_EQ(shown(d), atFirst);
        d.BotonSi->click();
    });
    EXPECT_EQ(picked, first);

    // Once the server answers, the user's next ">|" moves, and that row is the pick.
    world->main->relay->resume();
    QTest::qWait(50);
    picked = openAndDo([&](TFBuscaClientes &d) {
        world->main->relay->cut();
        click(d, DbNavigator::Last);
        EXPECT_EQ(shown(d), atFirst);
        world->main->relay->resume();
        QTest::qWait(50);   // the next action
        world->env.msg().clear();
        click(d, DbNavigator::Last);
        EXPECT_EQ(world->env.msg().texts(), QStringList{});
        EXPECT_EQ(shown(d), atLast);
        d.BotonSi->click();
    });
    EXPECT_EQ(picked, last);
}
