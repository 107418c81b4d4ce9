// Every reader of a file a user picks or names refuses the program's database files before it
// opens them: on Linux a process that opens and closes a file loses every lock it holds on it,
// and another workstation then takes the database for unused and deletes the -wal and -shm
// this one still writes. Here another workstation (a process of its own) saves before and after
// each refusal, this one saves once more, and the other still finds every row.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

#include "collections/data_import.h"
#include "parties/company_hub.h"
#include "platform/database.h"
#include "platform/errors.h"
#include "platform/ftp.h"
#include "platform/mail.h"
#include "platform/owner_documents.h"
#include "platform/private_file.h"
#include "support/test_env.h"
#include "support/workstation.h"

using namespace ravelmon;

namespace database_files_test {

QString S(const char *s) { return QString::fromUtf8(s); }

// What a reader says when it does not read: its exception, or the message it showed.
QString refusalOf(test::TestEnv &env, const std::function<void()> &read)
{
    const size_t shown = env.msg().shown().size();
    try {
        read();
    } catch (const UserError &e) {
        return e.message();
    }
    return env.msg().shown().size() > shown ? env.msg().last() : QString();
}

struct Reader {
    const char *name;
    std::function<void(test::TestEnv &, const QString &path)> read;
};

std::vector<Reader> readers()
{
    return {
        {"Cargar logotipo...", [](test::TestEnv &env, const QString &path) { parties::CompanyHub(env.session()).loadLogo(path); }},
        {"Adjuntar",
         [](test::TestEnv &env, const QString &path) {
             OwnerDocuments(env.root() + S("/Docs"), S("CLI_"), S("7"), 5).attach(path, env.msg());
         }},
        {"Comprobar of the RAVELMON import", [](test::TestEnv &env, const QString &path) { collections::checkRavelmonFile(env.session(), path); }},
        {"mail certificate chosen", [](test::TestEnv &env, const QString &path) { setMailCertificateFile(env.session().paths(), path); }},
        {"mail certificate of a sending",
         [](test::TestEnv &, const QString &path) {
             MailService(MailAccount{S("127.0.0.1"), 1, S("a@b.es"), {}, {}, path}).send({{S("c@d.es")}, {}, S("x"), S("x"), {}, false});
         }},
        {"mail attachment",
         [](test::TestEnv &, const QString &path) {
             MailService(MailAccount{S("127.0.0.1"), 1, S("a@b.es"), {}, {}, {}}).send({{S("c@d.es")}, {}, S("x"), S("x"), {path}, false});
         }},
        {"FTP certificate",
         [](test::TestEnv &, const QString &path) { FtpClient({S("ftp://127.0.0.1:1"), S("u"), S("p"), true, path}).list(S("inPC")); }},
    };
}

class DatabaseFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        config_.database = env_.session().paths().dataDir() + S("/Ravelmon.sqlite");
        env_.session().useMainDatabase(config_);
        env_.session().openMain();
        execute(env_.db(), S("CREATE TABLE Guardado (Quien TEXT)"));
        execute(env_.db(), S("INSERT INTO Guardado VALUES ('este puesto')"));
    }

    // Another workstation runs `sql` on the database, opening and closing it; what it prints.
    QString otherWorkstation(const QString &sql)
    {
        test::Workstation other(config_, {S("exec"), sql});
        const QString line = other.nextLine();
        EXPECT_TRUE(other.ended(30000));
        return line;
    }

    test::TestEnv env_;
    DbConfig config_;
};

TEST_F(DatabaseFiles, EveryReaderOfAUsersFileRefusesThemAndEverySaveStays)
{
    const QString db = config_.database;
    const QString folderLink = env_.root() + S("/enlace");
    ASSERT_TRUE(QFile::link(QFileInfo(db).absolutePath(), folderLink));
    ASSERT_EQ(::link(QFile::encodeName(db).constData(), QFile::encodeName(env_.root() + S("/copia_dura.sqlite")).constData()), 0);
    ASSERT_TRUE(QFile::link(db, env_.root() + S("/logo.png")));
    ASSERT_TRUE(QFile::link(db + S("-shm"), env_.root() + S("/certificado.pem")));
    // Every way a name leads to one of the database's files.
    const std::pair<const char *, QString> ways[] = {
        {"the file", db},
        {"its -wal", db + S("-wal")},
        {"its -shm", db + S("-shm")},
        {"a folder linked to its own", folderLink + S("/Ravelmon.sqlite")},
        {"a symbolic link to it", env_.root() + S("/logo.png")},
        {"a symbolic link to its -shm", env_.root() + S("/certificado.pem")},
        {"a hard link to it", env_.root() + S("/copia_dura.sqlite")},
    };
    EXPECT_EQ(otherWorkstation(S("INSERT INTO Guardado VALUES ('otro puesto, antes')")), S("ok"));
    int rows = 2;
    for (const Reader &r : readers()) {
        SCOPED_TRACE(r.name);
        for (const auto &[how, path] : ways) {
            SCOPED_TRACE(how);
            EXPECT_TRUE(refusalOf(env_, [&] { r.read(env_, path); }).contains(S("es un fichero de la base de datos Ravelmon, que usa el programa")));
        }
        EXPECT_EQ(otherWorkstation(S("INSERT INTO Guardado VALUES ('otro puesto, después')")), S("ok"));
        execute(env_.db(), S("INSERT INTO Guardado VALUES ('este puesto, después')"));
        rows += 2;
        EXPECT_EQ(otherWorkstation(S("SELECT COUNT(*) FROM Guardado")), QString::number(rows));
        EXPECT_TRUE(QFileInfo::exists(db + S("-wal"))) << "the database is still this workstation's";
    }
    EXPECT_EQ(scalar(env_.db(), S("PRAGMA integrity_check")).toString(), S("ok"));
    EXPECT_EQ(scalar(env_.db(), S("SELECT COUNT(*) FROM Guardado")).toInt(), rows);
}

// A file of the same name in another folder, and the other files of the database's folder, are
// the user's to read.
TEST_F(DatabaseFiles, OtherFilesAreRead)
{
    const QString beside = config_.database + S(".txt");
    const QString elsewhere = env_.root() + S("/Ravelmon.sqlite");
    for (const QString &path : {beside, elsewhere}) {
        ASSERT_TRUE(writeWholeFile(path, "datos"));
        QByteArray data;
        QString why;
        EXPECT_TRUE(readUserFile(path, data, &why)) << why.toStdString();
        EXPECT_EQ(data, QByteArray("datos"));
    }
}

} // namespace database_files_test
