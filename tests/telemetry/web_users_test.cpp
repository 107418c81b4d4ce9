/*
 * Tests a telemetry client's web user against the two fixture databases. It covers how the
 * database host is given to the web, the defaults a new user takes and what a stored user may
 * change. It also covers the refusal of a name another establishment holds and the question asked
 * before deleting. user() builds each user from the settings stored on disk and loads it.
 */
#include <gtest/gtest.h>

#include "support/qt_print.h"
#include "telemetry/web_users.h"
#include "web_users_fixture.h"

using namespace ravelmon;
using namespace ravelmon::telemetry;

namespace {

// The account columns compared in full when a new user is stored.
const QStringList kAccount{"Pass", "Licencia", "LocalWeb", "WebSoloLocal", "ProgramaPC", "DifHoraria", "Empresa", "DirBDTelemetria",
                           "DirBD", "BDTelemetria", "BD", "UserBDTelemetria", "UserBD", "PassBDTelemetria", "PassBD",
                           "PuertoBDTelemetria", "PuertoBD"};

class WebUsersTest : public test::WebUsersServerTest {
protected:
    TelemetryWebUser user(const char *cliente)
    {
        // The settings are read back on each call, so the central server is whatever the fixture
        // wrote.
        const WebUsersSettings w = readWebUsersSettings(env_.session().paths());
        TelemetryWebUser u(env_.session(), *web_, w.centralServer, QString::fromLatin1(cliente));
        u.load();
        return u;
    }
};

TEST(WebUsers, TheCentralServerIsGivenAsLocalhost)
{
    const struct {
        const char *host, *central, *given;
    } cases[] = {{"10.0.0.9", "10.0.0.9", "127.0.0.1"},
                 {"telemetria.example", "TELEMETRIA.example", "127.0.0.1"},
                 {"192.168.1.5", "10.0.0.9", "192.168.1.5"},
                 {"192.168.1.5", "", "192.168.1.5"},
                 {"", "", ""}};
    for (const auto &c : cases)
        EXPECT_EQ(webTelemetryHost(QString::fromLatin1(c.host), QString::fromLatin1(c.central)), QString::fromLatin1(c.given)) << c.host;
}

TEST_F(WebUsersTest, ANewUserTakesEveryDefaultAndIsStoredAsTyped)
{
    setControl({{QStringLiteral("DirBDTelemetria"), QStringLiteral("10.0.0.9")}, {QStringLiteral("PuertoBDTelemetria"), 3307}});
    TelemetryWebUser u = user("00001");
    EXPECT_TRUE(u.isNew());
    EXPECT_FALSE(u.nameReadOnly());
    u.setUsuario(QStringLiteral("barUno"));
    u.setPass(QStringLiteral("s3cr3t"));
    ASSERT_TRUE(u.post());
    // Licence, client and company come from the fixture's Perundal and Empresa rows, and the
    // database names, user and password are the fixture's own.
    EXPECT_EQ(webRows(kAccount),
              QStringList{QStringLiteral("barUno: Pass=s3cr3t Licencia=LIC-7 LocalWeb=00001 WebSoloLocal=1 ProgramaPC=1 DifHoraria=0 "
                                         "Empresa=RECREATIVOS SL DirBDTelemetria=127.0.0.1 DirBD=127.0.0.1 BDTelemetria=%1 BD=%1 "
                                         "UserBDTelemetria=%2 UserBD=%2 PassBDTelemetria=%3 PassBD=%3 PuertoBDTelemetria=3307 "
                                         "PuertoBD=3307")
                              .arg(dbName_, user_, password_)});
    EXPECT_TRUE(env_.msg().texts().isEmpty());
}

TEST_F(WebUsersTest, AStoredUserKeepsItsNameAndChangesItsPassword)
{
    TelemetryWebUser first = user("00001");
    first.setUsuario(QStringLiteral("barUno"));
    first.setPass(QStringLiteral("uno"));
    ASSERT_TRUE(first.post());

    TelemetryWebUser u = user("00001");
    EXPECT_FALSE(u.isNew());
    EXPECT_TRUE(u.nameReadOnly());
    EXPECT_EQ(u.usuario(), QStringLiteral("barUno"));
    // Ignored, since a stored user's name is read-only, so the row below keeps barUno with only
    // the new password.
    u.setUsuario(QStringLiteral("otro"));
    u.setPass(QStringLiteral("dos"));
    ASSERT_TRUE(u.post());
    EXPECT_EQ(webRows({QStringLiteral("Pass")}), QStringList{QStringLiteral("barUno: Pass=dos")});

    // Another installation's user of the same client code is not this installation's.
    execute(env_.db(), QStringLiteral("UPDATE Perundal SET ID = 'LIC-8'"));
    EXPECT_TRUE(user("00001").isNew());
}

TEST_F(WebUsersTest, ANameAnotherEstablishmentHasIsRefused)
{
    TelemetryWebUser other = user("00002");
    other.setUsuario(QStringLiteral("bar"));
    ASSERT_TRUE(other.post());

    TelemetryWebUser u = user("00001");
    u.setUsuario(QStringLiteral("bar"));
    u.setPass(QStringLiteral("x"));
    // Refused because "bar" is already 00002's.
    EXPECT_FALSE(u.post());
    EXPECT_TRUE(u.isNew()) << "the record stays for another name";
    EXPECT_EQ(env_.msg().texts(), QStringList{"Ya existe un usuario web con ese nombre. Introduzca uno distinto."});
    u.setUsuario(QStringLiteral("bar2"));
    EXPECT_TRUE(u.post());
    EXPECT_EQ(webRows({QStringLiteral("LocalWeb")}), (QStringList{"bar: LocalWeb=00002", "bar2: LocalWeb=00001"}));

    // The unique key holds the rule when a name slips past the check.
    EXPECT_THROW(execute(*web_, QStringLiteral("INSERT INTO userstelemetria (Usuario, LocalWeb) VALUES ('bar', '00003')")), DbError);
}

TEST_F(WebUsersTest, DeletingAsksFirst)
{
    TelemetryWebUser u = user("00001");
    u.setUsuario(QStringLiteral("barUno"));
    ASSERT_TRUE(u.post());
    // The No answers only the first question; the second is accepted and deletes the row.
    env_.msg().answer(MsgResult::No);
    EXPECT_FALSE(u.remove());
    EXPECT_EQ(webRows({}).size(), 1);
    EXPECT_TRUE(u.remove());
    // After the delete the record is back to new.
    EXPECT_TRUE(u.isNew());
    EXPECT_TRUE(webRows({}).isEmpty());
    EXPECT_EQ(env_.msg().texts(), (QStringList{"¿DESEA BORRAR EL USUARIO WEB ACTUAL?", "¿DESEA BORRAR EL USUARIO WEB ACTUAL?"}));
}

} // namespace
