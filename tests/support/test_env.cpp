/*
 * Builds a test session over an in-memory database in a temporary folder, then offers helpers that
 * insert users, log them in and write rights rows. The constructor's order matters: tables are
 * declared before the session takes the schema, and the database is opened before the certificate
 * settings are read from the environment.
 */
#include "test_env.h"

#include "app/all_tables.h"
#include "platform/ftp.h"
#include "platform/mail.h"
#include "platform/password.h"

namespace ravelmon::test {

TestEnv::TestEnv(QDateTime now) : clock_(std::move(now))
{
    rootPath_ = dir_.path();
    declareAllTables(schema_);
    session_ = std::make_unique<Session>(AppPaths(rootPath_), schema_, msg_, clock_);
    DbConfig c;
    // ":memory:" gives each TestEnv its own empty database, which is gone with it.
    c.database = QStringLiteral(":memory:");
    session_->useMainDatabase(c);
    session_->openMain();
    // The test mail server's certificate is its own: the installation trusts it as a real one would.
    const QString ca = qEnvironmentVariable("RAVELMON_TEST_SMTP_CAFILE");
    // An unset or empty variable leaves the setting as it was.
    if (!ca.isEmpty())
        session_->paths().setSetting(kMailCertificateSetting, ca);
    // So is the test FTP server's, which takes nothing in clear.
    const QString ftpCa = qEnvironmentVariable("RAVELMON_TEST_FTP_CAFILE");
    if (!ftpCa.isEmpty())
        session_->paths().setSetting(kFtpCertificateSetting, ftpCa);
}

TestEnv::~TestEnv() = default;

void TestEnv::addUser(const QString &name, int nivel, const QString &password)
{
    // The two display flags are stored as 0, and the password only as its hash.
    execute(db(), QStringLiteral("INSERT INTO Usuarios (Usuario, Pass, Nivel, FondoPrincipal, MostrarAccesosRapidos) "
                                 "VALUES (:u, :p, :n, 0, 0)"),
            {{QStringLiteral(":u"), name}, {QStringLiteral(":p"), hashPassword(password)}, {QStringLiteral(":n"), nivel}});
}

void TestEnv::login(const QString &name)
{
    const auto u = readUser(db(), name);
    // An unknown name throws rather than logging in nobody.
    if (!u)
        throw std::runtime_error("no such user");
    session_->logIn(*u);
}

void TestEnv::setRight(int process, std::optional<int> ex1, std::optional<int> ex2)
{
    // Deleting first leaves this process with exactly one rights row.
    execute(db(), QStringLiteral("DELETE FROM Descri WHERE PR = :p"), {{QStringLiteral(":p"), process}});
    execute(db(), QStringLiteral("INSERT INTO Descri (PR, Ex1, Ex2) VALUES (:p, :a, :b)"),
            {{QStringLiteral(":p"), process},
             {QStringLiteral(":a"), ex1 ? QVariant(*ex1) : QVariant()},
             {QStringLiteral(":b"), ex2 ? QVariant(*ex2) : QVariant()}});
    // An open process list is reloaded, so it sees the new row.
    if (session_->procesos().isActive())
        session_->procesos().refresh();
}

} // namespace ravelmon::test
