#include <QTimer>
#include <atomic>
#include <chrono>
#include <thread>
#include <gtest/gtest.h>

#include "platform/database.h"
#include "platform/money.h"
#include "platform/off_thread.h"
#include "shell/ui/main_window.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::shell;

TEST(MainWindow, StartupSetsTheCaptionAndAlarmsShowWhenDue)
{
    test::TestEnv env;
    env.addUser(QStringLiteral("Ana"), 2, QStringLiteral("pw"));
    execute(env.db(), QStringLiteral("INSERT INTO Even (Fecha, Hora, Alarma, Terminado, Breve) "
                                     "VALUES ('2026-12-13', '10:30:00', 1, 0, 'Llamar al técnico')"));
    QString agenda;
    MainWindowHooks hooks;
    hooks.agendaCaption = [&](TFMain &, const QString &c) { agenda = c; };
    TFMain main(env.session(), hooks);
    StartupUi ui;
    ui.login = [] { return std::optional<LoginInput>(LoginInput{QStringLiteral("Ana"), QStringLiteral("pw"), {}}); };
    ASSERT_EQ(main.runStartup(ui), StartupOutcome::Ready);
    EXPECT_EQ(main.windowTitle(), QStringLiteral("RAVELMON MÁQUINAS   10.0.0P"));
    EXPECT_EQ(agenda, QStringLiteral("   Agenda de Empresas varias"));

    main.checkAlarms();
    EXPECT_TRUE(env.msg().shown().empty());
    env.clock().set(QDateTime(QDate(2026, 12, 13), QTime(10, 31)));
    main.checkAlarms();
    EXPECT_EQ(env.msg().texts(), QStringList{QStringLiteral("ALARMA : Llamar al técnico")});
    main.checkAlarms();   // not twice for one firing
    EXPECT_EQ(env.msg().shown().size(), 1u);
}

// An alarm due while the program waits (a mail being sent) shows at the first check after the
// wait: its box would keep the wait from ending until answered.
TEST(MainWindow, AnAlarmDueDuringAWaitShowsOnceItHasEnded)
{
    test::TestEnv env;
    env.addUser(QStringLiteral("Ana"), 2, QStringLiteral("pw"));
    execute(env.db(), QStringLiteral("INSERT INTO Even (Fecha, Hora, Alarma, Terminado, Breve) "
                                     "VALUES ('2026-12-13', '10:30:00', 1, 0, 'Llamar al técnico')"));
    TFMain main(env.session(), MainWindowHooks{});
    StartupUi ui;
    ui.login = [] { return std::optional<LoginInput>(LoginInput{QStringLiteral("Ana"), QStringLiteral("pw"), {}}); };
    ASSERT_EQ(main.runStartup(ui), StartupOutcome::Ready);
    main.checkAlarms();
    env.clock().set(QDateTime(QDate(2026, 12, 13), QTime(10, 31)));
    std::atomic<bool> checked{false};
    QTimer::singleShot(0, [&] {
        main.checkAlarms();
        checked = true;
    });
    waitOffThread([&checked] {
        for (int i = 0; i < 5000 && !checked; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    EXPECT_TRUE(checked);
    EXPECT_TRUE(env.msg().shown().empty());
    main.checkAlarms();
    EXPECT_EQ(env.msg().texts(), QStringList{QStringLiteral("ALARMA : Llamar al técnico")});
}

TEST(MainWindow, SharedLookupsOfOtherWindows)
{
    test::TestEnv env;
    execute(env.db(), QStringLiteral("INSERT INTO Empresa (Control, Empresa) VALUES ('E1', 'Recreativos Sur')"));
    Session &s = env.session();
    EXPECT_EQ(s.ConsultaCampo(QStringLiteral("SELECT Empresa FROM Empresa WHERE Control = :c"), QStringLiteral("Empresa"),
                              {{QStringLiteral(":c"), QStringLiteral("E1")}}),
              QStringLiteral("Recreativos Sur"));
    // No row: the result keeps what it had.
    EXPECT_EQ(s.ConsultaCampo(QStringLiteral("SELECT Empresa FROM Empresa WHERE Control = :c"), QStringLiteral("Empresa"),
                              {{QStringLiteral(":c"), QStringLiteral("X' OR '1'='1")}}, QStringLiteral("antes")),
              QStringLiteral("antes"));
    EXPECT_EQ(QuitaPuntos(QStringLiteral("1.234.567,89")), QStringLiteral("1234567,89"));
}
