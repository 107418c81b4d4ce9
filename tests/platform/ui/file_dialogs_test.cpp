#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "app/all_tables.h"
#include "platform/database.h"
#include "platform/schema.h"
#include "platform/ui/file_dialogs.h"
#include "support/workstation.h"

using namespace ravelmon;

inline namespace file_dialogs_test {

// The program's dialog set to `folder`, shown until its list holds the folder's `files` with
// every row's icon and type as the list draws them, then closed.
void listFolder(const QString &folder, int files)
{
    const auto dlg = programFileDialog(nullptr, QStringLiteral("Copia de la base de datos"), folder);
    dlg->setAcceptMode(QFileDialog::AcceptSave);
    auto *model = dlg->findChild<QFileSystemModel *>();
    ASSERT_NE(model, nullptr);
    dlg->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->rowCount(model->index(folder)) >= files; }, 10000));
    const QModelIndex root = model->index(folder);
    for (int r = 0; r < model->rowCount(root); ++r) {
        model->data(model->index(r, 0, root), Qt::DecorationRole);
        model->type(model->index(r, 0, root));
    }
    QCoreApplication::processEvents();
    dlg->reject();
}

// The settings path of Qt's own files in a folder of the test's, for one test's scope.
struct QtSettingsIn {
    explicit QtSettingsIn(const QString &folder) { QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder); }
    ~QtSettingsIn()
    {
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                           QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    }
};

} // namespace file_dialogs_test

// "Copia de la base de datos" lists the folder of the database while the program holds it in
// WAL mode; another workstation then writes and ends; this one saves; the other writes again:
// everything is stored. A dialog that opened and closed the database's files dropped this
// process's SQLite locks: the other took the database as unused and deleted its -wal and -shm,
// this one's save went into the deleted -wal, unseen by the other, and laid over what the other
// wrote next when it closed.
TEST(FileDialogs, ListingTheDatabasesFolderLeavesTheDatabaseToSqlite)
{
    QTemporaryDir dir;
    QtSettingsIn settings(dir.filePath(QStringLiteral("config")));
    Schema schema;
    declareAllTables(schema);
    DbConfig c;
    c.database = dir.filePath(QStringLiteral("DATA/Ravelmon.sqlite"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(c.database).absolutePath()));
    const auto otherAppends = [&c] {
        test::Workstation other(c, {QStringLiteral("append"), QStringLiteral("00001"), QStringLiteral("1")});
        EXPECT_TRUE(other.finishedWell()) << other.errors().toStdString();
    };
    const auto loan = [](Database &db, const QString &day) {
        execute(db, QStringLiteral("INSERT INTO Prestamos (Cliente, Fecha, Concepto, Debe, Haber, Saldo) "
                                   "VALUES ('00001', :f, 'PRESTAMO', 1, 0, 1)"), {{QStringLiteral(":f"), day}});
    };
    {
        Database db(QStringLiteral("listado"), c, &schema);
        db.open();
        db.ensureSchema();
        execute(db, QStringLiteral("INSERT INTO Clientes (Codigo, Local) VALUES ('00001', 'BAR UNO')"));
        loan(db, QStringLiteral("2026-12-01"));
        ASSERT_TRUE(QFile::exists(c.database + QStringLiteral("-wal")));
        listFolder(QFileInfo(c.database).absolutePath(), 3);   // the database, its -wal and -shm

        otherAppends();
        execute(db, QStringLiteral("INSERT INTO Clientes (Codigo, Local) VALUES ('00002', 'BAR DOS')"));
        loan(db, QStringLiteral("2026-12-02"));
        otherAppends();
    }
    Database after(QStringLiteral("despues"), c, &schema);
    after.open();
    EXPECT_EQ(scalar(after, QStringLiteral("SELECT COUNT(*) FROM Clientes WHERE Codigo IN ('00001', '00002')")).toInt(), 2);
    EXPECT_EQ(scalar(after, QStringLiteral("SELECT COUNT(*) FROM Prestamos WHERE Cliente = '00001'")).toInt(), 4);
    EXPECT_EQ(scalar(after, QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
}

// Qt keeps the dialogs' recent folders in a file of its own: owner-only, as every file the
// program writes, one that was there before included.
TEST(FileDialogs, TheRecentFoldersFileIsOwnerOnly)
{
    QTemporaryDir dir;
    QtSettingsIn settings(dir.path());
    const QString recent = QSettings(QSettings::UserScope, QStringLiteral("QtProject")).fileName();
    for (const bool before : {false, true}) {
        if (before) {
            ASSERT_TRUE(QFile::exists(recent));
            ASSERT_TRUE(QFile::setPermissions(recent, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                                          | QFileDevice::ReadOther));
        }
        listFolder(dir.path(), 0);
        ASSERT_TRUE(QFile::exists(recent)) << recent.toStdString();
        EXPECT_EQ(QFile::permissions(recent) & 0x7077, QFileDevice::Permissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) << before;
        EXPECT_TRUE(QSettings(recent, QSettings::IniFormat).contains(QStringLiteral("FileDialog/lastVisited")));
    }
}
