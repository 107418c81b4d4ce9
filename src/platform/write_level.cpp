/*
 * Keeps a one-row level table and a notices table that let programs of different levels share a
 * database. declareWriteLevel adds both to the schema; refuseNewerDatabase and raiseWriteLevel
 * check and raise the level while the database opens; upgradeWriteLevel raises it, then runs the
 * schema's pending upgrade steps and stores each step's text as a notice. unseenUpgradeNotices,
 * markUpgradeNoticesSeen and tellUpgradeNotices later read, mark and show those notices, and
 * refuseWriteAfterUpgrade checks the stored level again before writes. The level is read as the
 * maximum of Nivel and written to the row whose Registro is 1.
 */
#include "write_level.h"

#include "database.h"
#include "errors.h"
#include "message_box.h"
#include "schema.h"

#include <QDateTime>
#include <algorithm>
#include <vector>

namespace ravelmon {

namespace {

QString levelTable() { return QString::fromLatin1(kWriteLevelTable); }

// refuseNewerDatabase, raiseWriteLevel and upgradeWriteLevel act only when the schema declares the
// level table, so a program that doesn't declare it neither checks nor records a level.
bool keepsWriteLevel(const Database &db) { return db.hasSchema() && db.schema().find(levelTable()); }

} // namespace

void declareWriteLevel(Schema &schema, int level)
{
    schema.table(levelTable())
        .integer(QStringLiteral("Registro"))
        .integer(QStringLiteral("Nivel"))
        .key({QStringLiteral("Registro")});
    // As wide as a user's name (Usuarios.Usuario).
    schema.table(QString::fromLatin1(kUpgradeNoticesTable))
        .autoInc(QStringLiteral("Id"))
        .integer(QStringLiteral("Nivel"))
        .dateTime(QStringLiteral("Fecha"))
        .memo(QStringLiteral("Texto"))
        .dateTime(QStringLiteral("Visto"))
        .text(QStringLiteral("VistoPor"), 30)
        .key({QStringLiteral("Id")});
    schema.setWriteLevel(level);
}

QString newerDatabaseMessage()
{
    return QStringLiteral("Esta base de datos la usa una versión más nueva del programa: actualice este puesto a esa versión "
                          "para trabajar con ella. No se ha modificado nada en la base de datos.");
}

int storedWriteLevel(const Database &db)
{
    // A database without the table records level 0; an empty table gives NULL from MAX, which
    // toInt also reads as 0.
    if (!db.tableExists(levelTable()))
        return 0;
    return scalar(db, QStringLiteral("SELECT MAX(Nivel) FROM %1").arg(db.dialect().quoteName(levelTable()))).toInt();
}

void refuseNewerDatabase(const Database &db)
{
    // Example: stored 5 against a schema of level 4 throws; stored 4 or less passes.
    if (keepsWriteLevel(db) && storedWriteLevel(db) > db.schema().writeLevel())
        throw DbError(newerDatabaseMessage());
}

void raiseWriteLevel(const Database &db)
{
    if (!keepsWriteLevel(db))
        return;
    const int own = db.schema().writeLevel();
    const QString table = db.dialect().quoteName(levelTable());
    bool recorded = false;
    {
        // Reads the one row itself rather than the maximum, to choose between UPDATE and INSERT.
        SqlQuery q(db, QStringLiteral("SELECT Nivel FROM %1 WHERE Registro = 1").arg(table));
        q.exec(QStringLiteral("leyendo la versión de la base de datos"));
        recorded = q.next();
        // Never lowers: with own 4, a stored 6 is left, a stored 3 or a NULL becomes 4.
        if (recorded && !q.value(0).isNull() && q.value(0).toInt() >= own)
            return;
    }
    execute(db, recorded ? QStringLiteral("UPDATE %1 SET Nivel = :n WHERE Registro = 1").arg(table)
                         : QStringLiteral("INSERT INTO %1 (Registro, Nivel) VALUES (1, :n)").arg(table),
            {{QStringLiteral(":n"), own}});
}

void upgradeWriteLevel(Database &db, int stored)
{
    if (!keepsWriteLevel(db))
        return;
    // Only steps of levels above `stored` and up to the own level run: stored 2 and own 4 run the
    // steps of 3 and 4.
    std::vector<const Schema::Upgrade *> steps;
    for (const Schema::Upgrade &u : db.schema().upgrades())
        if (u.level > stored && u.level <= db.schema().writeLevel())
            steps.push_back(&u);
    // stable_sort keeps steps of one level in the order the schema lists them.
    std::stable_sort(steps.begin(), steps.end(), [](const auto *a, const auto *b) { return a->level < b->level; });
    // Raised first: on a server the level's row is then held until the upgrade commits, so a
    // write of an earlier version begun meanwhile waits for it and is refused, instead of landing
    // in the old shape among the rows the steps put right.
    raiseWriteLevel(db);
    const bool keepsNotices = db.schema().find(QString::fromLatin1(kUpgradeNoticesTable)) != nullptr;
    for (const Schema::Upgrade *u : steps) {
        const QString text = u->step(db);
        // An empty text leaves no notice; without the notices table every text is dropped.
        if (!text.isEmpty() && keepsNotices)
            insertRow(db, QString::fromLatin1(kUpgradeNoticesTable),
                      {{QStringLiteral("Nivel"), u->level}, {QStringLiteral("Fecha"), QDateTime::currentDateTime()},
                       {QStringLiteral("Texto"), text}});
    }
}

std::vector<UpgradeNotice> unseenUpgradeNotices(const Database &db)
{
    std::vector<UpgradeNotice> notices;
    const QString table = QString::fromLatin1(kUpgradeNoticesTable);
    if (!db.tableExists(table))
        return notices;
    // Id is the autoincrement key, so the order is oldest first.
    SqlQuery q(db, QStringLiteral("SELECT Id, Texto FROM %1 WHERE Visto IS NULL ORDER BY Id").arg(db.dialect().quoteName(table)));
    q.exec(QStringLiteral("leyendo los avisos de la actualización"));
    while (q.next())
        notices.push_back({q.value(0).toLongLong(), q.value(1).toString()});
    return notices;
}

void markUpgradeNoticesSeen(const Database &db, const std::vector<UpgradeNotice> &notices, const QString &who)
{
    const QString table = QString::fromLatin1(kUpgradeNoticesTable);
    for (const UpgradeNotice &n : notices)
        execute(db, QStringLiteral("UPDATE %1 SET Visto = :v, VistoPor = :p WHERE Id = :i AND Visto IS NULL").arg(db.dialect().quoteName(table)),
                {{QStringLiteral(":v"), QDateTime::currentDateTime()}, {QStringLiteral(":p"), who.left(30)}, {QStringLiteral(":i"), n.id}});
}

void tellUpgradeNotices(const Database &db, MessageBox &msg, const QString &who)
{
    const std::vector<UpgradeNotice> notices = unseenUpgradeNotices(db);
    for (const UpgradeNotice &n : notices)
        msg.information(n.text);
    // Marked only after every notice has been shown, so if showing throws, they stay unseen for
    // the next start.
    markUpgradeNoticesSeen(db, notices, who);
}

QString levelRoseMessage()
{
    return QStringLiteral("Otro puesto ha abierto esta base de datos con una versión más nueva del programa: este puesto ya no "
                          "puede guardar nada en ella. No se ha guardado el último cambio. Cierre el programa y actualice este "
                          "puesto a esa versión para seguir trabajando.");
}

void refuseWriteAfterUpgrade(const Database &db)
{
    const QVariant level = scalar(db, QStringLiteral("SELECT MAX(Nivel) FROM %1").arg(db.dialect().quoteName(levelTable()))
                                          + db.dialect().sharedRead());
    // An empty table gives NULL, read as 0.
    if (level.toInt() > db.schema().writeLevel())
        throw DbError(levelRoseMessage());
}

} // namespace ravelmon
