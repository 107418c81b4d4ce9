#include "database_copy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <memory>
#include <sqlite3.h>

#include "database.h"
#include "db_errors.h"
#include "errors.h"
#include "private_file.h"
#include "sqlite_text.h"

namespace ravelmon {

namespace {

QString native(const QString &file) { return QDir::toNativeSeparators(file); }

struct CloseSqlite {
    void operator()(sqlite3 *h) const { sqlite3_close(h); }
};
using SqliteHandle = std::unique_ptr<sqlite3, CloseSqlite>;

// A copy opened read-only by its own connection; throws UserError when it cannot be read.
SqliteHandle openCopy(const QString &file)
{
    if (!QFileInfo(file).isFile())
        throw UserError(QStringLiteral("No existe el fichero %1").arg(native(file)));
    sqlite3 *h = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(file).constData(), &h, SQLITE_OPEN_READONLY, nullptr);
    SqliteHandle handle(h);
    if (rc != SQLITE_OK)
        throw UserError(QStringLiteral("No se puede abrir el fichero %1: %2").arg(native(file), QString::fromUtf8(sqlite3_errmsg(h))));
    // Its name columns and indexes sort with the program's collations: the check needs them.
    prepareSqliteText(h);
    return handle;
}

// The rows of a statement's first column; throws UserError with SQLite's reason.
QStringList firstColumn(sqlite3 *h, const char *sql)
{
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(h, sql, -1, &st, nullptr) != SQLITE_OK)
        throw UserError(QString::fromUtf8(sqlite3_errmsg(h)));
    QStringList out;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        out << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE)
        throw UserError(QString::fromUtf8(sqlite3_errmsg(h)));
    return out;
}

QStringList problemsOf(const QStringList &lines)
{
    QStringList problems;
    for (const QString &l : lines)
        if (l != QLatin1String("ok"))
            problems << l;
    return problems;
}

sqlite3 *handleOf(Database &db)
{
    const QVariant v = db.qt().driver()->handle();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        throw UserError(QStringLiteral("La conexión con la base de datos no es de SQLite"));
    sqlite3 *h = *static_cast<sqlite3 *const *>(v.constData());
    if (!h)
        throw UserError(QStringLiteral("La base de datos no está abierta"));
    return h;
}

// The journal mode SQLite reports after asking for `mode` on the connection.
QString setJournalMode(sqlite3 *h, const char *mode, int *rc)
{
    const QByteArray sql = QByteArray("PRAGMA journal_mode = ") + mode;
    sqlite3_stmt *st = nullptr;
    *rc = sqlite3_prepare_v2(h, sql.constData(), -1, &st, nullptr);
    if (*rc != SQLITE_OK)
        return {};
    QString result;
    *rc = sqlite3_step(st);
    if (*rc == SQLITE_ROW) {
        result = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        *rc = SQLITE_OK;
    }
    sqlite3_finalize(st);
    return result;
}

// The rows of a statement, each its columns as text; throws UserError with SQLite's reason.
QList<QStringList> rowsOf(sqlite3 *h, const QString &sql)
{
    sqlite3_stmt *st = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    if (sqlite3_prepare_v2(h, utf8.constData(), -1, &st, nullptr) != SQLITE_OK)
        throw UserError(QString::fromUtf8(sqlite3_errmsg(h)));
    QList<QStringList> out;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        QStringList row;
        for (int c = 0; c < sqlite3_column_count(st); ++c)
            row << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, c)));
        out << row;
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE)
        throw UserError(QString::fromUtf8(sqlite3_errmsg(h)));
    return out;
}

bool containsName(const QStringList &names, const QString &name) { return names.contains(name, Qt::CaseInsensitive); }

QString quotedName(const QString &name) { return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"'); }

// What makes the copy other than a database of this program, one line each: a table it
// declares missing (unless it came after the earliest version taken), a column missing the
// same way, and anything the program never creates (other tables, views, triggers, indexes,
// computed columns).
QStringList foreignParts(sqlite3 *h, const Schema &schema)
{
    QStringList problems;
    QStringList tables;
    for (const QStringList &o : rowsOf(h, QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY type, name"))) {
        const QString &type = o.at(0), &name = o.at(1), &table = o.at(2);
        const bool internal = name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive);
        if (type == QLatin1String("table")) {
            if (internal)
                continue;
            if (!schema.find(name))
                problems << QStringLiteral("tiene la tabla %1, que el programa no crea").arg(name);
            else if (o.at(3).simplified().startsWith(QLatin1String("CREATE VIRTUAL"), Qt::CaseInsensitive))
                problems << QStringLiteral("su tabla %1 es una tabla virtual, que el programa no crea").arg(name);
            else
                tables << name;
        } else if (type == QLatin1String("view")) {
            problems << QStringLiteral("tiene la vista %1, que el programa no crea").arg(name);
        } else if (type == QLatin1String("trigger")) {
            problems << QStringLiteral("tiene el disparador %1 (tabla %2), que el programa no crea").arg(name, table);
        } else if (type == QLatin1String("index") && !internal) {
            // The program names its indexes after their table ("Recauda_iMaquina").
            const TableDef *t = schema.find(table);
            QStringList known;
            if (t)
                for (const IndexDef &i : t->indexes())
                    known << t->name() + QLatin1Char('_') + i.name;
            if (const TableShape *earlier = schema.earliestShape(table))
                known << earlier->indexes;
            if (!containsName(known, name))
                problems << QStringLiteral("tiene el índice %1 (tabla %2), que el programa no crea").arg(name, table);
        }
    }
    for (const auto &t : schema.tables()) {
        const TableShape *earlier = schema.earliestShape(t->name());
        const bool earlierHadIt = earlier || schema.earliestShapes().empty();
        if (!containsName(tables, t->name())) {
            // A table that came later: the migration makes it.
            if (earlierHadIt)
                problems << QStringLiteral("falta la tabla %1").arg(t->name());
            continue;
        }
        QStringList have;
        for (const QStringList &c : rowsOf(h, QStringLiteral("PRAGMA table_xinfo(%1)").arg(quotedName(t->name())))) {
            // Hidden (2, 3: computed) columns are never the program's.
            if (c.value(6) == QLatin1String("2") || c.value(6) == QLatin1String("3"))
                problems << QStringLiteral("su campo %1 de la tabla %2 es calculado, y el programa no lo crea así").arg(c.value(1), t->name());
            have << c.value(1);
        }
        for (const Column &c : t->columns()) {
            if (containsName(have, c.name))
                continue;
            const bool earlierHadColumn = schema.earliestShapes().empty() || (earlier && containsName(earlier->columns, c.name));
            if (earlierHadColumn)
                problems << QStringLiteral("falta el campo %1 de la tabla %2").arg(c.name, t->name());
        }
    }
    return problems;
}

// The copy opened, once it passed the full check and holds the program's tables and nothing
// else.
SqliteHandle verifiedCopy(const QString &file, const Schema &schema)
{
    SqliteHandle copy = openCopy(file);
    QStringList problems;
    try {
        problems = problemsOf(firstColumn(copy.get(), "PRAGMA integrity_check"));
    } catch (const UserError &e) {
        problems << e.message();
    }
    if (!problems.isEmpty())
        throw UserError(QStringLiteral("La copia %1 no supera la comprobación de integridad y no se ha restaurado:\n%2")
                            .arg(native(file), problems.mid(0, 10).join(QLatin1Char('\n'))));
    const QStringList foreign = foreignParts(copy.get(), schema);
    if (!foreign.isEmpty()) {
        QStringList shown = foreign.mid(0, 10);
        if (foreign.size() > shown.size())
            shown << QStringLiteral("y %1 más").arg(foreign.size() - shown.size());
        throw UserError(QStringLiteral("El fichero %1 no es una copia de la base de datos del programa y no se ha restaurado:\n%2")
                            .arg(native(file), shown.join(QLatin1Char('\n'))));
    }

    return copy;
}

} // namespace

void DatabaseCopy::verifyCopy(const QString &file, const Schema &schema)
{
    verifiedCopy(file, schema);
}

bool DatabaseCopy::supported() const
{
    return db_.dialect().isSqlite() && db_.config().database != QLatin1String(":memory:");
}

void DatabaseCopy::copyTo(const QString &file)
{
    if (!db_.dialect().isSqlite())
        throw UserError(ServerBackup);
    if (!supported())
        throw UserError(QStringLiteral("La base de datos está en memoria: no hay fichero que copiar"));
    if (db_.transactionDepth() > 0)
        throw UserError(QStringLiteral("No se puede copiar la base de datos en mitad de una grabación"));
    const QString target = QFileInfo(file).absoluteFilePath();
    if (target == QFileInfo(db_.config().database).absoluteFilePath())
        throw UserError(QStringLiteral("La copia no puede escribirse sobre la propia base de datos"));
    // Earlier versions wrote the copy as "<name>.parcial" first and left it there when killed.
    QFile::remove(target + QStringLiteral(".parcial"));
    // Written whole under a temporary name, owner-only (it holds the servers' passwords): a
    // copy that fails halfway never replaces a good one.
    WholeFile whole(target);
    if (!whole.open())
        throw UserError(QStringLiteral("No se ha podido copiar la base de datos en %1: %2").arg(native(target), whole.errorString()));
    whole.file().close();
    QSqlQuery q(db_.qt());
    q.prepare(QStringLiteral("VACUUM INTO :f"));
    q.bindValue(QStringLiteral(":f"), whole.temporaryPath());
    if (!q.exec()) {
        const QString why = describeDbError(q.lastError(), true);
        throw UserError(QStringLiteral("No se ha podido copiar la base de datos en %1: %2").arg(native(target), why));
    }
    q.finish();
    if (!whole.commit())
        throw UserError(QStringLiteral("No se ha podido copiar la base de datos en %1: %2").arg(native(target), whole.errorString()));
}

QStringList DatabaseCopy::checkFile(const QString &file)
{
    try {
        const SqliteHandle h = openCopy(file);
        return problemsOf(firstColumn(h.get(), "PRAGMA integrity_check"));
    } catch (const UserError &e) {
        return {e.message()};
    }
}

QStringList DatabaseCopy::check()
{
    if (db_.dialect().isSqlite()) {
        QSqlQuery q(db_.qt());
        if (!q.exec(QStringLiteral("PRAGMA integrity_check")))
            return {describeDbError(q.lastError(), true)};
        QStringList lines;
        while (q.next())
            lines << q.value(0).toString();
        return problemsOf(lines);
    }
    // The server checks each table; a note or a status "OK" is no problem.
    QStringList problems;
    for (const auto &t : db_.schema().tables()) {
        if (!db_.tableExists(t->name()))
            continue;
        QSqlQuery q(db_.qt());
        bool checked = false;
        db_.onConnection([&] { checked = q.exec(QStringLiteral("CHECK TABLE %1").arg(db_.dialect().quoteName(t->name()))); });
        if (!checked) {
            problems << t->name() + QStringLiteral(": ") + describeDbError(q.lastError(), false);
            continue;
        }
        while (q.next()) {
            const QString type = q.value(2).toString(), text = q.value(3).toString();
            if (type.compare(QLatin1String("error"), Qt::CaseInsensitive) == 0
                || type.compare(QLatin1String("warning"), Qt::CaseInsensitive) == 0
                || (type.compare(QLatin1String("status"), Qt::CaseInsensitive) == 0 && text.compare(QLatin1String("OK"), Qt::CaseInsensitive) != 0))
                problems << t->name() + QStringLiteral(": ") + text;
        }
    }
    return problems;
}

void DatabaseCopy::restoreFrom(const QString &file)
{
    if (!db_.dialect().isSqlite())
        throw UserError(ServerBackup);
    if (!supported())
        throw UserError(QStringLiteral("La base de datos está en memoria: no se puede restaurar sobre ella"));
    if (db_.transactionDepth() > 0)
        throw UserError(QStringLiteral("No se puede restaurar la base de datos en mitad de una grabación"));
    if (QFileInfo(file).absoluteFilePath() == QFileInfo(db_.config().database).absoluteFilePath())
        throw UserError(QStringLiteral("El fichero elegido es la propia base de datos"));

    const SqliteHandle copy = verifiedCopy(file, db_.schema());

    sqlite3 *h = handleOf(db_);
    // Leaving WAL mode needs the file to ourselves: another connection answers "busy" at once.
    sqlite3_busy_timeout(h, 0);
    struct RestoreTimeout {
        sqlite3 *h;
        ~RestoreTimeout() { sqlite3_busy_timeout(h, Database::kBusyTimeoutMs); }
    } restoreTimeout{h};
    int rc = SQLITE_OK;
    const QString mode = setJournalMode(h, "DELETE", &rc);
    if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED)
        throw UserError(OthersConnected);
    if (rc != SQLITE_OK || mode.compare(QLatin1String("delete"), Qt::CaseInsensitive) != 0)
        throw UserError(QStringLiteral("No se puede restaurar la copia: %1").arg(QString::fromUtf8(sqlite3_errmsg(h))));

    sqlite3_backup *b = sqlite3_backup_init(h, "main", copy.get(), "main");
    if (!b) {
        const QString why = QString::fromUtf8(sqlite3_errmsg(h));
        setJournalMode(h, "WAL", &rc);
        throw UserError(QStringLiteral("No se puede restaurar la copia: %1").arg(why));
    }
    rc = sqlite3_backup_step(b, -1);
    sqlite3_backup_finish(b);
    const QString why = QString::fromUtf8(sqlite3_errstr(rc));
    int walRc = SQLITE_OK;
    setJournalMode(h, "WAL", &walRc);
    if (rc != SQLITE_DONE)
        throw UserError(QStringLiteral("No se ha podido restaurar la copia: %1").arg(why));
    // A copy made by an older version lacks the newer tables and columns.
    if (db_.hasSchema())
        db_.ensureSchema();
}

} // namespace ravelmon
