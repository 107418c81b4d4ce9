#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/database_files.h"
#include "platform/private_file.h"

using namespace ravelmon;

// Every name that leads to a database's file or journal is the database's, found without opening
// anything; a file beside it, or of its name elsewhere, is not; a mark released marks nothing.
TEST(DatabaseFilesTest, EveryNameOfADatabasesFilesIsKnownAndNoOther)
{
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("DATA"));
    ASSERT_TRUE(QDir().mkpath(data));
    const QString db = data + QStringLiteral("/Ravelmon.sqlite");
    ASSERT_TRUE(writeWholeFile(db, "base"));
    ASSERT_TRUE(writeWholeFile(db + QStringLiteral("-wal"), "wal"));
    ASSERT_TRUE(QFile::link(data, dir.filePath(QStringLiteral("enlace"))));
    ASSERT_TRUE(QFile::link(db, dir.filePath(QStringLiteral("logo.png"))));
    ASSERT_TRUE(QFile::link(db + QStringLiteral("-shm"), dir.filePath(QStringLiteral("shm.pem"))));   // not there yet
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("logo.png")), dir.filePath(QStringLiteral("otro.png"))));
    ASSERT_EQ(::link(QFile::encodeName(db).constData(), QFile::encodeName(dir.filePath(QStringLiteral("dura"))).constData()), 0);
    ASSERT_TRUE(writeWholeFile(dir.filePath(QStringLiteral("Ravelmon.sqlite")), "del usuario"));

    struct Case {
        QString path;
        bool database;
    } cases[] = {
        {db, true},
        {db + QStringLiteral("-wal"), true},
        {db + QStringLiteral("-shm"), true},
        {db + QStringLiteral("-journal"), true},
        {data + QStringLiteral("/../DATA/./Ravelmon.sqlite"), true},
        {dir.filePath(QStringLiteral("enlace/Ravelmon.sqlite-wal")), true},
        {dir.filePath(QStringLiteral("logo.png")), true},
        {dir.filePath(QStringLiteral("shm.pem")), true},
        {dir.filePath(QStringLiteral("otro.png")), true},
        {dir.filePath(QStringLiteral("dura")), true},
        {dir.filePath(QStringLiteral("Ravelmon.sqlite")), false},
        {db + QStringLiteral(".txt"), false},
        {data + QStringLiteral("/AuxPDAs.sqlite"), false},
        {QString(), false},
    };
    {
        DatabaseFileMark mark(QStringLiteral("Ravelmon"), db);
        for (const Case &c : cases) {
            SCOPED_TRACE(c.path.toStdString());
            EXPECT_EQ(programDatabaseOf(c.path), c.database ? QStringLiteral("Ravelmon") : QString());
            EXPECT_EQ(databaseFileRefusal(c.path, UserFileUse::Write).isEmpty(), !c.database);
        }
        // The doors refuse before they touch anything.
        QString why;
        EXPECT_FALSE(writeWholeFile(dir.filePath(QStringLiteral("logo.png")), "encima", &why));
        EXPECT_EQ(why, QStringLiteral("es un fichero de la base de datos Ravelmon, que usa el programa, y escribir en él la destruiría. "
                                      "No se ha escrito nada: elija otro nombre."));
        QByteArray read;
        EXPECT_FALSE(readUserFile(dir.filePath(QStringLiteral("dura")), read, &why));
        EXPECT_TRUE(why.startsWith(QStringLiteral("es un fichero de la base de datos Ravelmon, que usa el programa, y no se abre")));
        EXPECT_TRUE(read.isEmpty());
        EXPECT_FALSE(copyWholeFile(db, dir.filePath(QStringLiteral("copia")), &why));
        EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("copia"))));
        EXPECT_TRUE(QFile::symLinkTarget(dir.filePath(QStringLiteral("logo.png"))) == db);
        QFile base(db);
        ASSERT_TRUE(base.open(QIODevice::ReadOnly));
        EXPECT_EQ(base.readAll(), QByteArray("base"));
    }
    for (const Case &c : cases)
        EXPECT_EQ(programDatabaseOf(c.path), QString()) << c.path.toStdString();
    EXPECT_TRUE(writeWholeFile(dir.filePath(QStringLiteral("logo.png")), "del usuario"));
}

// A database in memory, or one not named, is no file of the program's.
TEST(DatabaseFilesTest, ADatabaseInMemoryMarksNoFile)
{
    QTemporaryDir dir;
    const DatabaseFileMark memory(QStringLiteral("Ravelmon"), QStringLiteral(":memory:"));
    const DatabaseFileMark none(QStringLiteral("AuxPDAs"), QString());
    EXPECT_EQ(programDatabaseOf(dir.path() + QStringLiteral("/:memory:")), QString());
    EXPECT_EQ(programDatabaseOf(QDir::currentPath() + QStringLiteral("/:memory:")), QString());
}
