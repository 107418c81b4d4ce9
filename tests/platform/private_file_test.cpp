#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/private_file.h"
#include "support/file_state.h"

using namespace ravelmon;

namespace {

using test::fileBytes;
using test::modeOf;

// The folder's entries, sorted.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// The umask a user may well have, for one test.
struct Umask022 {
    mode_t old = ::umask(022);
    ~Umask022() { ::umask(old); }
};

struct Hooked {
    explicit Hooked(WholeFile::Hook h) { WholeFile::setHook(std::move(h)); }
    ~Hooked() { WholeFile::setHook({}); }
};

} // namespace

// A file is made owner-only whatever the umask, replaces the previous one (of any mode) whole,
// and leaves nothing else in the folder.
TEST(WholeFileTest, AFileIsWrittenWholeOwnerOnlyAndReplacesThePreviousOne)
{
    Umask022 umask;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Informe.txt"));
    ASSERT_TRUE(writeWholeFile(path, "primero"));
    EXPECT_EQ(fileBytes(path), "primero");
    EXPECT_EQ(modeOf(path), mode_t(0600));

    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    WholeFile f(path);
    ASSERT_TRUE(f.open()) << f.errorString().toStdString();
    f.file().write("segundo");
    // Until it is whole the previous file is the one under the name.
    EXPECT_EQ(fileBytes(path), "primero");
    EXPECT_EQ(modeOf(f.temporaryPath()), mode_t(0600));
    EXPECT_TRUE(WholeFile::isTemporaryName(QFileInfo(f.temporaryPath()).fileName())) << f.temporaryPath().toStdString();
    ASSERT_TRUE(f.commit()) << f.errorString().toStdString();
    EXPECT_EQ(fileBytes(path), "segundo");
    EXPECT_EQ(modeOf(path), mode_t(0600));
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("Informe.txt")});

    const QString copy = dir.filePath(QStringLiteral("Copia.txt"));
    ASSERT_TRUE(copyWholeFile(path, copy));
    EXPECT_EQ(fileBytes(copy), "segundo");
    EXPECT_EQ(modeOf(copy), mode_t(0600));
}

// Abandoned, failed or refused: the previous file stays as it was and no temporary is left.
TEST(WholeFileTest, AWriteNotCompletedLeavesThePreviousFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Facturas.xlsx"));
    ASSERT_TRUE(writeWholeFile(path, "anterior"));
    {
        WholeFile f(path);
        ASSERT_TRUE(f.open());
        f.file().write("a medias");
    }   // never committed: a cancel, or an exception on the way
    EXPECT_EQ(fileBytes(path), "anterior");
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("Facturas.xlsx")});

    for (const WholeFile::Stage failAt : {WholeFile::Stage::Made, WholeFile::Stage::Whole}) {
        Hooked hook([failAt](WholeFile::Stage s, const QString &) { return s != failAt; });
        QString why;
        EXPECT_FALSE(writeWholeFile(path, "nuevo", &why));
        EXPECT_EQ(why, QStringLiteral("escritura interrumpida"));
        EXPECT_EQ(fileBytes(path), "anterior");
        EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("Facturas.xlsx")});
    }

    QString why;
    EXPECT_FALSE(writeWholeFile(dir.filePath(QStringLiteral("no_hay/x.txt")), "x", &why));
    EXPECT_EQ(why, QStringLiteral("no existe la carpeta"));
    EXPECT_FALSE(writeWholeFile(dir.path(), "x", &why));
    EXPECT_FALSE(QFileInfo(dir.path()).isFile());
}

// What a killed write leaves (its temporary, no longer locked, with a database's journal files
// beside it) goes at the next write into the folder; a temporary still being written (locked)
// stays, and so do files of other names.
TEST(WholeFileTest, TheNextWriteRemovesOnlyAbandonedTemporariesOfItsOwnNaming)
{
    QTemporaryDir dir;
    auto make = [&](const char *name) {
        QFile f(dir.filePath(QString::fromUtf8(name)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    };
    make("Facturas.xlsx.ravelmon-Ab3dE9.part");   // a killed run's
    for (const char *name : {"Ravelmon.sqlite.ravelmon-Xy12Zq.part", "Ravelmon.sqlite.ravelmon-Xy12Zq.part-wal",
                             "Ravelmon.sqlite.ravelmon-Xy12Zq.part-shm"})
        make(name);                               // a killed restore's database, with its journal
    make("Datos.xlsx.part");                      // another program's download
    make("Informe.ravelmon-abc.part");            // not our naming
    make("Notas.txt");
    WholeFile live(dir.filePath(QStringLiteral("Listado.pdf")));
    ASSERT_TRUE(live.open());
    const QString liveName = QFileInfo(live.temporaryPath()).fileName();

    ASSERT_TRUE(writeWholeFile(dir.filePath(QStringLiteral("Otro.txt")), "y"));
    QStringList expected{QStringLiteral("Datos.xlsx.part"), QStringLiteral("Informe.ravelmon-abc.part"), liveName,
                         QStringLiteral("Notas.txt"), QStringLiteral("Otro.txt")};
    expected.sort();
    EXPECT_EQ(entries(dir.path()), expected);
    ASSERT_TRUE(live.commit());
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("Listado.pdf"))));
}
