#include "write_level.h"

#include "database.h"
#include "errors.h"
#include "schema.h"

#include <algorithm>
#include <vector>

namespace ravelmon {

namespace {

QString levelTable() { return QString::fromLatin1(kWriteLevelTable); }

bool keepsWriteLevel(const Database &db) { return db.hasSchema() && db.schema().find(levelTable()); }

} // namespace

void declareWriteLevel(Schema &schema, int level)
{
    schema.table(levelTable())
        .integer(QStringLiteral("Registro"))
        .integer(QStringLiteral("Nivel"))
        .key({QStringLiteral("Registro")});
    schema.setWriteLevel(level);
}

QString newerDatabaseMessage()
{
    return QStringLiteral("Esta base de datos la usa una versión más nueva del programa: actualice este puesto a esa versión "
                          "para trabajar con ella. No se ha modificado nada en la base de datos.");
}

int storedWriteLevel(const Database &db)
{
    if (!db.tableExists(levelTable()))
        return 0;
    return scalar(db, QStringLiteral("SELECT MAX(Nivel) FROM %1").arg(db.dialect().quoteName(levelTable()))).toInt();
}

void refuseNewerDatabase(const Database &db)
{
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
        SqlQuery q(db, QStringLiteral("SELECT Nivel FROM %1 WHERE Registro = 1").arg(table));
        q.exec(QStringLiteral("leyendo la versión de la base de datos"));
        recorded = q.next();
        if (recorded && !q.value(0).isNull() && q.value(0).toInt() >= own)
            return;
    }
    execute(db, recorded ? QStringLiteral("UPDATE %1 SET Nivel = :n WHERE Registro = 1").arg(table)
                         : QStringLiteral("INSERT INTO %1 (Registro, Nivel) VALUES (1, :n)").arg(table),
            {{QStringLiteral(":n"), own}});
}

QStringList upgradeWriteLevel(Database &db, int stored)
{
    QStringList told;
    if (!keepsWriteLevel(db))
        return told;
    std::vector<const Schema::Upgrade *> steps;
    for (const Schema::Upgrade &u : db.schema().upgrades())
        if (u.level > stored && u.level <= db.schema().writeLevel())
            steps.push_back(&u);
    std::stable_sort(steps.begin(), steps.end(), [](const auto *a, const auto *b) { return a->level < b->level; });
    for (const Schema::Upgrade *u : steps)
        if (const QString text = u->step(db); !text.isEmpty())
            told << text;
    raiseWriteLevel(db);
    return told;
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
    if (level.toInt() > db.schema().writeLevel())
        throw DbError(levelRoseMessage());
}

} // namespace ravelmon
