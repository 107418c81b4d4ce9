/*
 * Drives the start of the program. StartupSequence takes a session, an alarm schedule and a
 * StartupUi of callbacks for login input, first-user creation and the startup listing, and ends
 * Ready or Ended with any reason left in the collected messages. Login checks name and password
 * against Usuarios, stores the chosen look only on success, and fills the session's current user
 * until logOut. createUser hashes the password, checks the confirmation and bounds the level.
 * Further tests cover unopenable and read-only database files, the default company, the agenda
 * caption, today's alarms, and the one-time notice of what a schema upgrade changed.
 */
#include <QFileInfo>
#include <gtest/gtest.h>

#include "parties/company_record.h"
#include "platform/database.h"
#include "platform/password.h"
#include "platform/rights.h"
#include "platform/write_level.h"
#include "shell/alarms.h"
#include "shell/login.h"
#include "shell/startup.h"
#include "support/test_env.h"
#include "support/without_write_rights.h"

using namespace ravelmon;
using namespace ravelmon::shell;

namespace {

// Builds a StartupUi whose login callback hands over the same name, password and look on each
// call, so a run never waits on a window. The other callbacks are left default-constructed.
StartupUi loginAs(const QString &user, const QString &password, UserLook look = {})
{
    StartupUi ui;
    // Captures by value, because the callback outlives this function's arguments.
    ui.login = [=]() -> std::optional<LoginInput> { return LoginInput{user, password, look}; };
    return ui;
}

} // namespace

TEST(Login, OutcomesAndMessages)
{
    struct Case { const char *user; const char *password; StartupOutcome outcome; const char *message; };
    const Case cases[] = {
        {"Ana", "secreta", StartupOutcome::Ready, nullptr},
        {"ana", "secreta", StartupOutcome::Ended, "NO EXISTE EL USUARIO"},   // other letter case
        {"Luis", "secreta", StartupOutcome::Ended, "NO EXISTE EL USUARIO"},
        {"Ana", "Secreta", StartupOutcome::Ended, "CONTRASEÑA INCORRECTA"},
        {"Ana", "", StartupOutcome::Ended, "CONTRASEÑA INCORRECTA"},
    };
    for (const auto &c : cases) {
        test::TestEnv env;
        env.addUser(QStringLiteral("Ana"), 3, QStringLiteral("secreta"));
        AlarmSchedule alarms;
        StartupSequence seq(env.session(), alarms);
        // Each attempt offers the look {4, 2}. Only the accepted one leaves 4 in Aspecto; refused
        // ones leave it NULL.
        const auto outcome = seq.run(loginAs(QString::fromUtf8(c.user), QString::fromUtf8(c.password), {4, 2}));
        EXPECT_EQ(outcome, c.outcome) << c.user << "/" << c.password;
        if (c.message) {
            EXPECT_EQ(env.msg().last(), QString::fromUtf8(c.message));
            // The look is stored only after the password was accepted.
            EXPECT_TRUE(scalar(env.db(), QStringLiteral("SELECT Aspecto FROM Usuarios")).isNull());
            EXPECT_TRUE(env.session().usuarioActual().isEmpty());
        } else {
            EXPECT_TRUE(env.msg().shown().empty());
            EXPECT_EQ(env.session().usuarioActual(), QStringLiteral("Ana"));
            EXPECT_EQ(env.session().nivel(), 3);
            EXPECT_EQ(scalar(env.db(), QStringLiteral("SELECT Aspecto FROM Usuarios")).toInt(), 4);
            EXPECT_EQ(seq.windowCaption(), QStringLiteral("RAVELMON MÁQUINAS   10.0.0P"));
        }
    }
}

TEST(Login, SetsTheSessionsUserWhomBrowsingTheUsersTableLeavesAlone)
{
    test::TestEnv env;
    env.addUser(QStringLiteral("Ana"), 3, QStringLiteral("secreta"));
    env.addUser(QStringLiteral("Luis"), 7, QStringLiteral("otra"));
    Login login(env.session());
    // The pair {4, 2} becomes look 4 and background 2 on the session's user.
    ASSERT_EQ(login.accept(QStringLiteral("Ana"), QStringLiteral("secreta"), {4, 2}), LoginOutcome::Accepted);
    const CurrentUser &u = env.session().user();
    EXPECT_EQ(u.name, QStringLiteral("Ana"));
    EXPECT_EQ(u.level, 3);
    EXPECT_EQ(u.look, 4);
    EXPECT_EQ(u.background, 2);
    EXPECT_TRUE(env.session().loggedIn());

    // A window browsing the users, another user's level changed, a failed login: still Ana.
    Dataset users(env.db(), QStringLiteral("Usuarios"));
    users.open();
    ASSERT_TRUE(users.findKey({QStringLiteral("Luis")}));
    execute(env.db(), QStringLiteral("UPDATE Usuarios SET Nivel = 1, Aspecto = 9 WHERE Usuario = 'Luis'"));
    users.refresh();
    // A failed login for another user leaves the logged-in user in place.
    EXPECT_EQ(login.accept(QStringLiteral("Luis"), QStringLiteral("mala"), {}), LoginOutcome::WrongPassword);
    EXPECT_EQ(env.session().usuarioActual(), QStringLiteral("Ana"));
    EXPECT_EQ(env.session().nivel(), 3);
    EXPECT_EQ(env.session().aspecto(), 4);
    // A right with Ex1 3 and no Ex2 is still allowed, because the session kept level 3.
    env.setRight(101, 3, std::nullopt);
    EXPECT_TRUE(env.session().rights().allowed(101));

    // Logging out forgets the user: nobody has a level or a look.
    env.session().logOut();
    EXPECT_FALSE(env.session().loggedIn());
    EXPECT_EQ(env.session().usuarioActual(), QString());
    EXPECT_EQ(env.session().nivel(), 0);
    EXPECT_EQ(env.session().aspecto(), -1);
}

TEST(Login, PasswordsAreStoredHashedAndQuotesAreHarmless)
{
    test::TestEnv env;
    // Both the name and the password contain quotes, and the password is shaped like an SQL
    // condition. The last two arguments are the password and its confirmation, and what is stored
    // is an argon2id hash string.
    createUser(env.session(), QStringLiteral("O'Neil"), 2, QStringLiteral("a'b\" or 1=1"), QStringLiteral("a'b\" or 1=1"));
    const QString stored = scalar(env.db(), QStringLiteral("SELECT Pass FROM Usuarios")).toString();
    EXPECT_TRUE(stored.startsWith(QStringLiteral("$argon2id$")));
    EXPECT_TRUE(verifyPassword(stored, QStringLiteral("a'b\" or 1=1")));
    // A different quoted condition does not verify against the hash.
    EXPECT_FALSE(verifyPassword(stored, QStringLiteral("x' or '1'='1")));
    // A confirmation that differs from the password is refused.
    EXPECT_THROW(createUser(env.session(), QStringLiteral("B"), 1, QStringLiteral("x"), QStringLiteral("y")), UserError);
    // Reusing an existing name is refused, even with matching passwords.
    EXPECT_THROW(createUser(env.session(), QStringLiteral("O'Neil"), 1, QStringLiteral("x"), QStringLiteral("x")), UserError);
}

// The levels the users window offers, and no other: the command line's --add-user goes
// through the same check.
TEST(Login, NewUsersTakeOnlyTheLevelsTheProgramUses)
{
    // One environment for all cases, so each case needs its own name and the count checks only
    // that name.
    test::TestEnv env;
    const struct {
        const char *name;
        int nivel;
        const char *refusal;   // empty when created
    } cases[] = {
        {"BAJO", -1, "El nivel no puede ser negativo"},
        {"CERO", 0, ""},
        {"NUEVE", 9, ""},
        {"OCHO", 8, ""},
        {"ALTO", 10, "El nivel no puede pasar de 9"},
        {"ENORME", 1000000, "El nivel no puede pasar de 9"},
    };
    // Levels 0 to 9 are accepted. -1 gets the negative-level message, and both 10 and 1000000 get
    // the above-9 message.
    for (const auto &c : cases) {
        QString refusal;
        try {
            createUser(env.session(), QString::fromLatin1(c.name), c.nivel, QStringLiteral("x"), QStringLiteral("x"));
        } catch (const UserError &e) {
            refusal = e.message();
        }
        // An empty refusal means the user was created, and then exactly one row exists; a refused
        // name has no row.
        EXPECT_EQ(refusal, QString::fromUtf8(c.refusal)) << c.name;
        EXPECT_EQ(scalar(env.db(), QStringLiteral("SELECT COUNT(*) FROM Usuarios WHERE Usuario = :u"),
                         {{QStringLiteral(":u"), QString::fromLatin1(c.name)}})
                      .toInt(),
                  *c.refusal ? 0 : 1)
            << c.name;
    }
}

// The page that shows the servers' passwords: hidden from a low level on a new database,
// left as it was on an installation that already has users or rights.
TEST(Login, ANewDatabaseReservesTheConfigurationPageToItsFirstUser)
{
    const struct {
        const char *name;
        bool usersBefore;
        bool rightsBefore;
        bool lowSeesConfiguration;
    } cases[] = {
        {"new database", false, false, false},
        {"users already there", true, false, true},
        {"rights already there", false, true, true},
    };
    // Before the level-9 and level-0 users are created, a case may add an earlier user or a right
    // on process 20.
    for (const auto &c : cases) {
        test::TestEnv env;
        if (c.usersBefore)
            env.addUser(QStringLiteral("ANTIGUO"), 5);
        if (c.rightsBefore)
            env.setRight(20, 3, 3);
        createUser(env.session(), QStringLiteral("JEFE"), 9, QStringLiteral("x"), QStringLiteral("x"));
        createUser(env.session(), QStringLiteral("RECAUDA"), 0, QStringLiteral("x"), QStringLiteral("x"));
        env.login(QStringLiteral("RECAUDA"));
        // On a new database the level-0 user cannot see the configuration page. With an earlier
        // user or rights row, the same user still sees it.
        EXPECT_EQ(parties::CompanyPageRights::read(env.session()).configurationVisible, c.lowSeesConfiguration) << c.name;
        env.login(QStringLiteral("JEFE"));
        const auto top = parties::CompanyPageRights::read(env.session());
        // In all three cases the level-9 user both sees and edits the page.
        EXPECT_TRUE(top.configurationVisible && top.configurationEditable) << c.name;
    }
}

TEST(Login, LookOfTheNamedUser)
{
    test::TestEnv env;
    env.addUser(QStringLiteral("Ana"), 1);
    Login login(env.session());
    // Before any choice, the look reads Aspecto 1 and FondoPrincipal 0.
    auto look = login.lookFor(QStringLiteral("Ana"));
    ASSERT_TRUE(look);
    EXPECT_EQ(look->aspecto, 1);   // not chosen yet: "Metal + color"
    EXPECT_EQ(look->fondo, 0);
    // The update has no WHERE, but this user is the only row.
    execute(env.db(), QStringLiteral("UPDATE Usuarios SET Aspecto = 7, FondoPrincipal = 3"));
    look = login.lookFor(QStringLiteral("Ana"));
    EXPECT_EQ(look->aspecto, 7);
    EXPECT_EQ(look->fondo, 3);
    // An unknown name gives an empty optional rather than a default look.
    EXPECT_FALSE(login.lookFor(QStringLiteral("Nadie")));
}

TEST(Startup, FailuresEndTheProgramWithTheirMessage)
{
    {
        test::TestEnv env;
        env.addUser(QStringLiteral("Ana"), 1);
        // With Usuarios dropped, startup ends with the missing users-file message.
        execute(env.db(), QStringLiteral("DROP TABLE Usuarios"));
        AlarmSchedule alarms;
        EXPECT_EQ(StartupSequence(env.session(), alarms).run(loginAs(QStringLiteral("Ana"), QStringLiteral("x"))), StartupOutcome::Ended);
        EXPECT_EQ(env.msg().last(), QStringLiteral("NO EXISTE FICHERO DE USUARIOS"));
    }
    {
        test::TestEnv env;
        // Without the Empresa table, startup ends with the failed-connection message.
        execute(env.db(), QStringLiteral("DROP TABLE Empresa"));
        AlarmSchedule alarms;
        EXPECT_EQ(StartupSequence(env.session(), alarms).run(loginAs(QStringLiteral("Ana"), QStringLiteral("x"))), StartupOutcome::Ended);
        EXPECT_EQ(env.msg().last(), QStringLiteral("IMPOSIBLE CONECTAR CON LA BASE DE DATOS"));
    }
    {
        // An abandoned login ends silently.
        test::TestEnv env;
        env.addUser(QStringLiteral("Ana"), 1);
        StartupUi ui;
        // A login callback that gives no input means the login was abandoned: the run ends and
        // shows nothing.
        ui.login = [] { return std::optional<LoginInput>(); };
        AlarmSchedule alarms;
        EXPECT_EQ(StartupSequence(env.session(), alarms).run(ui), StartupOutcome::Ended);
        EXPECT_TRUE(env.msg().shown().empty());
    }
    {
        // A new database asks for its first user before the login; refusing ends the program.
        test::TestEnv env;
        bool asked = false;
        StartupUi ui = loginAs(QStringLiteral("Ana"), QStringLiteral("x"));
        // This environment has no users, so the sequence calls createFirstUser. Answering false
        // ends the run.
        ui.createFirstUser = [&] { asked = true; return false; };
        AlarmSchedule alarms;
        EXPECT_EQ(StartupSequence(env.session(), alarms).run(ui), StartupOutcome::Ended);
        EXPECT_TRUE(asked);
    }
}

TEST(Startup, UnreadableDatabaseFileIsRefused)
{
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("roto.sqlite")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Plain text in a file with a database name; opening it must throw DbError instead of treating
    // it as a database.
    f.write("esto no es una base de datos, solo texto suelto que ocupa sitio ............................");
    f.close();
    Schema schema;
    DbConfig c;
    c.database = f.fileName();
    Database db(QStringLiteral("X"), c, &schema);
    EXPECT_THROW(db.open(), DbError);
    // A path inside folders that do not exist is refused as well.
    c.database = dir.filePath(QStringLiteral("no/existe/aqui.sqlite"));
    Database db2(QStringLiteral("Y"), c, &schema);
    EXPECT_THROW(db2.open(), DbError);
}

// A database this user may not write, in a folder he may: refused at open (before the login),
// saying why, instead of at the first save.
TEST(Startup, AReadOnlyDatabaseIsToldAtOpen)
{
    QTemporaryDir dir;
    Schema schema;
    DbConfig c;
    c.database = dir.filePath(QStringLiteral("lectura.sqlite"));
    {
        Database fresh(QStringLiteral("Z"), c, &schema);
        fresh.open();
        execute(fresh, QStringLiteral("CREATE TABLE t (a INTEGER)"));
    }
    // Leaves only the owner's read permission.
    ASSERT_TRUE(QFile::setPermissions(c.database, QFileDevice::ReadOwner));
    const auto opening = [&]() -> QString {
        Database readOnly(QStringLiteral("Ravelmon"), c, &schema);
        try {
            readOnly.open();
            return QStringLiteral("a read-only database was opened");
        } catch (const DbError &e) {
            return e.message();
        }
    };
    QString told;
    // If the file still reads as writable, the process ignores file permissions, so the open must
    // happen in a child process that has no write rights.
    if (QFileInfo(c.database).isWritable()) {
        // Root writes any file: the opening is tried by a child process without that power.
        const auto run = test::runWithoutWriteRights(dir.path(), opening);
        // When no such child can be started, the test is skipped rather than passed.
        if (!run.ran)
            GTEST_SKIP() << "running as root, and no way to open the file without write rights here: " << run.why.toStdString();
        // Records in the test report how the child was run.
        RecordProperty("ran", run.how.toStdString());
        told = run.result;
    } else {
        told = opening();
    }
    // The message must give the reason and the file's path.
    EXPECT_TRUE(told.contains(QStringLiteral("es de solo lectura"))) << told.toStdString();
    EXPECT_TRUE(told.contains(c.database)) << told.toStdString();
}

TEST(Startup, ListingWaitsForTheControlRecordAndProcess410)
{
    // Each case sets the ListNoRec flag in Perundal, an optional rights row for process 410 with
    // only Ex1, and the user's level.
    struct Case { bool listNoRec; std::optional<int> ex1; int nivel; bool shown; };
    const Case cases[] = {
        {true, std::nullopt, 5, false},   // process 410 missing: no listing, unlike the menus
        {true, 2, 2, true},
        {true, 3, 2, false},
        {false, 0, 5, false},
    };
    for (const auto &c : cases) {
        test::TestEnv env;
        env.addUser(QStringLiteral("Ana"), c.nivel);
        // The listing needs the flag set and a rights row whose Ex1 the level reaches. With the
        // flag cleared, even Ex1 0 shows nothing.
        execute(env.db(), QStringLiteral("UPDATE Perundal SET ListNoRec = :l"), {{QStringLiteral(":l"), c.listNoRec}});
        if (c.ex1)
            env.setRight(410, *c.ex1, std::nullopt);
        bool shown = false;
        StartupUi ui = loginAs(QStringLiteral("Ana"), QStringLiteral("x"));
        ui.startupListing = [&] { shown = true; };
        AlarmSchedule alarms;
        // Startup ends Ready whether or not the listing is shown.
        EXPECT_EQ(StartupSequence(env.session(), alarms).run(ui), StartupOutcome::Ready);
        EXPECT_EQ(shown, c.shown) << c.listNoRec << " " << c.ex1.value_or(-1) << " " << c.nivel;
    }
}

TEST(Startup, AgendaCaptionAndDefaultCompany)
{
    // "AGENDA DE EMPRESAS" maps to a fixed caption, and other text passes through unchanged. Each
    // result starts with three spaces, so an empty name gives just the spaces.
    EXPECT_EQ(StartupSequence::agendaCaptionFor(QStringLiteral("AGENDA DE EMPRESAS")), QStringLiteral("   Agenda de Empresas varias"));
    EXPECT_EQ(StartupSequence::agendaCaptionFor(QStringLiteral("PROVEEDORES")), QStringLiteral("   PROVEEDORES"));
    EXPECT_EQ(StartupSequence::agendaCaptionFor(QString()), QStringLiteral("   "));

    test::TestEnv env;
    env.addUser(QStringLiteral("Ana"), 1);
    execute(env.db(), QStringLiteral("INSERT INTO Empresa (Control, Empresa, EmpresaPredeterminada) VALUES "
                                     "('A', 'Primera', 0), ('B', 'Segunda', 1), ('C', 'Tercera', 0)"));
    // The agenda caption comes from T31 of ConfigAge record 2.
    execute(env.db(), QStringLiteral("UPDATE ConfigAge SET T31 = 'PROVEEDORES' WHERE Registro = 2"));
    AlarmSchedule alarms;
    StartupSequence seq(env.session(), alarms);
    ASSERT_EQ(seq.run(loginAs(QStringLiteral("Ana"), QStringLiteral("x"))), StartupOutcome::Ready);
    EXPECT_EQ(seq.agendaCaption(), QStringLiteral("   PROVEEDORES"));
    // After startup the company dataset stands on the one marked default, B.
    EXPECT_EQ(env.session().empresa().field(QStringLiteral("Control")).asString(), QStringLiteral("B"));
    // Found wherever the cursor stands.
    env.session().empresa().last();
    env.session().BuscaEmpresaPredeterminada();
    EXPECT_EQ(env.session().empresa().field(QStringLiteral("Control")).asString(), QStringLiteral("B"));
    // With no default left, the refreshed dataset settles on the first company, A.
    execute(env.db(), QStringLiteral("UPDATE Empresa SET EmpresaPredeterminada = 0"));
    env.session().empresa().refresh();
    env.session().BuscaEmpresaPredeterminada();
    EXPECT_EQ(env.session().empresa().field(QStringLiteral("Control")).asString(), QStringLiteral("A"));
}

TEST(Alarms, TodaysPendingAlarmsFireAtTheirTimeAndHourly)
{
    test::TestEnv env;
    // Inserts an Even row and returns its key as the largest Auto.
    auto addEvent = [&](const char *fecha, const char *hora, bool alarma, QVariant terminado, const char *breve) {
        execute(env.db(), QStringLiteral("INSERT INTO Even (Fecha, Hora, Alarma, Terminado, Breve) VALUES (:f, :h, :a, :t, :b)"),
                {{QStringLiteral(":f"), QString::fromLatin1(fecha)}, {QStringLiteral(":h"), QString::fromLatin1(hora)},
                 {QStringLiteral(":a"), alarma}, {QStringLiteral(":t"), terminado}, {QStringLiteral(":b"), QString::fromUtf8(breve)}});
        return scalar(env.db(), QStringLiteral("SELECT MAX(Auto) FROM Even")).toLongLong();
    };
    const auto visita = addEvent("2026-12-13", "11:30:00", true, false, "Visitar bar");
    addEvent("2026-12-12", "11:30:00", true, false, "ayer");
    addEvent("2026-12-13", "09:00:00", true, true, "hecho");
    addEvent("2026-12-13", "12:00:00", false, false, "sin alarma");
    const auto sinTerminar = addEvent("2026-12-13", "08:00:00", true, QVariant(), "terminado vacío");

    AlarmSchedule alarms;
    alarms.load(env.session());
    // Of the five rows, two are kept: the 11:30 visit and the 08:00 event whose Terminado is NULL.
    // Yesterday's event, the finished one and the one without an alarm are dropped.
    ASSERT_EQ(alarms.alarms().size(), 2u);
    const QDate today(2026, 12, 13);
    auto firing = [&](QTime a, QTime b) { return alarms.firingBetween(QDateTime(today, a), QDateTime(today, b)); };
    // The interval ends one second before 11:30. The next one ends exactly at 11:30 and fires, so
    // the end is inclusive.
    EXPECT_EQ(firing(QTime(11, 0), QTime(11, 29, 59)), std::vector<qlonglong>{});
    EXPECT_EQ(firing(QTime(11, 0), QTime(11, 30)), std::vector<qlonglong>{visita});
    // The alarm repeats each hour: 12:30 lies between 12:29 and 12:31.
    EXPECT_EQ(firing(QTime(12, 29), QTime(12, 31)), std::vector<qlonglong>{visita});   // an hour later
    // The 08:00 event fires again at 10:00. The visit's next time is 11:30, so it stays out.
    EXPECT_EQ(firing(QTime(9, 59), QTime(10, 0)), std::vector<qlonglong>{sinTerminar});

    EXPECT_EQ(AlarmSchedule::message(env.session(), visita), QStringLiteral("ALARMA : Visitar bar"));
    execute(env.db(), QStringLiteral("DELETE FROM Even WHERE Auto = :a"), {{QStringLiteral(":a"), visita}});
    // Once the event is deleted, the message falls back to the fixed text pointing to the
    // planning.
    EXPECT_EQ(AlarmSchedule::message(env.session(), visita), QStringLiteral("ALARMA SIN DESCRIPCIÓN PROGRAMADA PARA HOY, CONSULTE PLANNING"));
}

// What an upgrade put right is kept until a user has seen it: a start that ended before its login
// (or a kill after the upgrade's commit) leaves it for the next, which shows it once its user has
// logged in and marks it seen; the start after that says nothing.
TEST(Startup, TellsWhatTheUpgradeOfTheDatabasePutRightOnceAUserHasSeenIt)
{
    test::TestEnv env;
    env.addUser(QStringLiteral("Ana"), 3);
    // A machine with Hopper 50 and the minimum-version level are put in place before ensureSchema
    // runs the upgrade, which changes the hopper and records a notice.
    execute(env.db(), QStringLiteral("INSERT INTO MAQUINAS (Codigo, Tipo, Hopper) VALUES ('M001', 'B', 50)"));
    execute(env.db(), QStringLiteral("UPDATE VersionMinima SET Nivel = 3"));
    env.db().ensureSchema();   // the opening of a database the previous version left
    AlarmSchedule alarms;
    // A wrong password shows only its own message, and the notice stays unseen.
    EXPECT_EQ(StartupSequence(env.session(), alarms).run(loginAs(QStringLiteral("Ana"), QStringLiteral("mal"))), StartupOutcome::Ended);
    EXPECT_EQ(env.msg().texts(), QStringList{QStringLiteral("CONTRASEÑA INCORRECTA")});
    ASSERT_EQ(unseenUpgradeNotices(env.db()).size(), 1u);

    env.msg().clear();
    // The accepted login shows the notice once; it ends with the change in decimal commas, "50,00
    // → 0,00". It is then marked seen, with the user's name in VistoPor.
    EXPECT_EQ(StartupSequence(env.session(), alarms).run(loginAs(QStringLiteral("Ana"), QStringLiteral("x"))), StartupOutcome::Ready);
    ASSERT_EQ(env.msg().texts().size(), 1);
    EXPECT_TRUE(env.msg().texts().first().endsWith(QStringLiteral("M001: Hopper 50,00 → 0,00"))) << env.msg().texts().first().toStdString();
    EXPECT_TRUE(unseenUpgradeNotices(env.db()).empty());
    EXPECT_EQ(columnTexts(env.db(), QStringLiteral("SELECT VistoPor FROM AvisosActualizacion")), QStringList{QStringLiteral("Ana")});

    env.msg().clear();
    // A later start after logOut has no unseen notice and shows nothing.
    env.session().logOut();
    EXPECT_EQ(StartupSequence(env.session(), alarms).run(loginAs(QStringLiteral("Ana"), QStringLiteral("x"))), StartupOutcome::Ready);
    EXPECT_EQ(env.msg().texts(), QStringList());
}
