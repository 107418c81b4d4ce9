#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <thread>
#include <gtest/gtest.h>

#include "platform/database.h"
#include "platform/message_box.h"
#include "platform/off_thread.h"
#include "platform/schema.h"
#include "platform/server_outage.h"
#include "support/shared_database.h"
#include "telemetry/silent_relay.h"
#include "telemetry/telemetry_connection.h"

using namespace ravelmon;
using namespace ravelmon::telemetry;

// A window's keep-alive finds the telemetry server gone while the program waits for the main
// database's answer: its warning is shown once that wait has ended, not inside it (a message box
// there held the main database's answer until the user dismissed it).
TEST(KeepAliveDuringMainWait, TheWarningWaitsUntilTheMainDatabaseHasAnswered)
{
    if (!test::SharedDatabase::serverAvailable())
        GTEST_SKIP() << "no test MariaDB server (scripts/ravelmon.sh test starts one)";
    Schema schema;
    test::SharedDatabase shared(test::SharedDatabase::Kind::Server, schema);
    test::SilentRelay relay(qEnvironmentVariableIntValue("RAVELMON_TEST_MYSQL_PORT"));
    DbConfig c = relay.through(shared.config(), 2);
    Database main(QStringLiteral("Ravelmon"), c);
    main.answerOnOwnThread();
    main.open();

    // A telemetry server that refuses at once.
    TelemetrySettings gone;
    gone.database = QStringLiteral("telemetria");
    gone.host = QStringLiteral("127.0.0.1");
    gone.port = 1;
    gone.user = QStringLiteral("ravelmon");
    TelemetryConnection telemetry(gone, QStringLiteral("ConexionTelemetria"));
    ServerOutage outage;
    ScriptedMessageBox msg;
    bool shownInsideTheWait = false;
    msg.onShow = [&](const ScriptedMessageBox::Shown &) { shownInsideTheWait = shownInsideTheWait || main.waitingForServer(); };
    BackgroundKeepAlive keepAlive(telemetry, msg, outage);

    // The main database answers 0.8 s late; the keep-alive ticks meanwhile.
    relay.silence();
    QTimer::singleShot(800, [&] { relay.resume(); });
    QTimer::singleShot(20, [&] { keepAlive.tick(); });
    EXPECT_EQ(scalar(main, QStringLiteral("SELECT 7")).toInt(), 7);
    EXPECT_EQ(keepAlive.ticksDone(), 1);   // heard during the wait

    QElapsedTimer took;
    took.start();
    while (msg.shown().empty() && took.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(msg.shown().size(), 1u);
    EXPECT_TRUE(msg.last().startsWith(QStringLiteral("NO SE HA PODIDO CONECTAR CON EL SERVIDOR"))) << msg.last().toStdString();
    EXPECT_FALSE(shownInsideTheWait);
}

// The same during a wait of another kind (an index being built, a mail being sent): the warning
// shows once the wait has ended, never as a box that would keep it from ending.
TEST(KeepAliveDuringMainWait, TheWarningWaitsUntilAnyWaitHasEnded)
{
    TelemetrySettings gone;
    gone.database = QStringLiteral("telemetria");
    gone.host = QStringLiteral("127.0.0.1");
    gone.port = 1;
    gone.user = QStringLiteral("ravelmon");
    TelemetryConnection telemetry(gone, QStringLiteral("ConexionTelemetria"));
    ServerOutage outage;
    ScriptedMessageBox msg;
    bool shownInsideTheWait = false;
    msg.onShow = [&](const ScriptedMessageBox::Shown &) { shownInsideTheWait = shownInsideTheWait || waitGoingOn(); };
    BackgroundKeepAlive keepAlive(telemetry, msg, outage);

    // The work ends once the keep-alive has been heard, or after a few seconds at most.
    std::atomic<bool> heard{false};
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] { heard = keepAlive.ticksDone() > 0; });
    poll.start(5);
    QTimer::singleShot(0, [&] { keepAlive.tick(); });
    waitOffThread([&] {
        for (int i = 0; i < 5000 && !heard; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    poll.stop();
    EXPECT_TRUE(heard);
    EXPECT_TRUE(msg.shown().empty());

    QElapsedTimer took;
    took.start();
    while (msg.shown().empty() && took.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(msg.shown().size(), 1u);
    EXPECT_TRUE(msg.last().startsWith(QStringLiteral("NO SE HA PODIDO CONECTAR CON EL SERVIDOR"))) << msg.last().toStdString();
    EXPECT_FALSE(shownInsideTheWait);
}
