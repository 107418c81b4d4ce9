#include "database_copy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <cmath>
#include <limits>
#include <memory>
#include <sqlite3.h>
#include <sys/stat.h>

#include "database.h"
#include "dates.h"
#include "db_errors.h"
#include "errors.h"
#include "money.h"
#include "outside_text.h"
#include "private_file.h"
#include "sqlite_text.h"
#include "write_level.h"

namespace ravelmon {

namespace {

QString native(const QString &file) { return QDir::toNativeSeparators(file); }

struct CloseSqlite {
    void operator()(sqlite3 *h) const { sqlite3_close(h); }
};
using SqliteHandle = std::unique_ptr<sqlite3, CloseSqlite>;

// "No se ha sustituido nada…": how every refusal of a restore ends.
QString untouched(const QString &what)
{
    return what + QStringLiteral("\nNo se ha sustituido nada: la base de datos sigue como estaba.");
}

// SQLite's last failure on `h`, in the user's words.
QString reasonOf(sqlite3 *h)
{
    return describeDbError(QSqlError(QString(), QString::fromUtf8(sqlite3_errmsg(h)), QSqlError::StatementError,
                                     QString::number(sqlite3_extended_errcode(h))),
                           true);
}

// A copy opened read-only by its own connection; throws UserError when it cannot be read.
SqliteHandle openCopy(const QString &file)
{
    if (!QFileInfo(file).isFile())
        throw UserError(QStringLiteral("No existe el fichero %1").arg(native(file)));
    sqlite3 *h = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(file).constData(), &h, SQLITE_OPEN_READONLY, nullptr);
    SqliteHandle handle(h);
    if (rc != SQLITE_OK)
        throw UserError(QStringLiteral("No se puede abrir el fichero %1: %2").arg(native(file), reasonOf(h)));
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

// What the check of a copy found, one line each.
struct CopyFindings {
    // What makes the copy other than a database of this program: a table it declares missing
    // (unless it came after the earliest version taken), a column missing the same way, and
    // anything the program never creates (other tables, views, triggers, indexes, computed
    // columns).
    QStringList foreign;
    // Columns of the program's tables that neither this version nor the earliest one taken
    // has: a later version's, whose data this version would drop.
    QStringList unknown;
};

CopyFindings checkParts(sqlite3 *h, const Schema &schema)
{
    CopyFindings found;
    QStringList &problems = found.foreign;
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
    // Another program's database: the list of all the program's tables missing says nothing.
    if (tables.isEmpty()) {
        problems = QStringList{QStringLiteral("no tiene ninguna de las tablas del programa")};
        return found;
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
            else if (!t->column(c.value(1)) && !(earlier && containsName(earlier->columns, c.value(1))))
                found.unknown << QStringLiteral("la tabla %1 tiene el campo %2, que esta versión no conoce").arg(t->name(), c.value(1));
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
    return found;
}

// At most ten lines, and how many more there are.
QString firstLines(const QStringList &lines)
{
    QStringList shown = lines.mid(0, 10);
    if (lines.size() > shown.size())
        shown << QStringLiteral("y %1 más").arg(lines.size() - shown.size());
    return shown.join(QLatin1Char('\n'));
}

// The write level the copy's database recorded (write_level.h); 0 when none.
int copyWriteLevel(sqlite3 *h)
{
    const QString table = QString::fromLatin1(kWriteLevelTable);
    if (!containsName(firstColumn(h, "SELECT name FROM sqlite_master WHERE type = 'table'"), table))
        return 0;
    return rowsOf(h, QStringLiteral("SELECT MAX(Nivel) FROM %1").arg(quotedName(table))).value(0).value(0).toInt();
}

// The copy opened, once it passed the full check and holds the program's tables and nothing
// else. Every refusal says what the file is and that nothing was replaced.
SqliteHandle verifiedCopy(const QString &file, const Schema &schema)
{
    const QFileInfo info(file);
    if (!info.isFile())
        throw UserError(untouched(QStringLiteral("No existe el fichero %1.").arg(native(file))));
    // SQLite takes an empty file for an empty database.
    if (info.size() == 0)
        throw UserError(untouched(QStringLiteral("El fichero %1 está vacío: no es una copia de la base de datos y no se ha restaurado.")
                                      .arg(native(file))));
    SqliteHandle copy;
    try {
        copy = openCopy(file);
    } catch (const UserError &e) {
        throw UserError(untouched(e.message()));
    }
    QStringList problems;
    int failure = SQLITE_OK;
    {
        sqlite3_stmt *st = nullptr;
        int rc = sqlite3_prepare_v2(copy.get(), "PRAGMA integrity_check", -1, &st, nullptr);
        if (rc == SQLITE_OK)
            while ((rc = sqlite3_step(st)) == SQLITE_ROW)
                problems << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        if (rc != SQLITE_DONE)
            failure = sqlite3_extended_errcode(copy.get());
        sqlite3_finalize(st);
        problems = problemsOf(problems);
    }
    if ((failure & 0xff) == SQLITE_NOTADB)
        throw UserError(untouched(QStringLiteral("El fichero %1 no es una copia de la base de datos del programa y no se ha restaurado: "
                                                 "no es un fichero de base de datos.").arg(native(file))));
    if ((failure & 0xff) == SQLITE_CORRUPT || !problems.isEmpty()) {
        QString what = QStringLiteral("La copia %1 está dañada (cortada o estropeada): no supera la comprobación de integridad y no "
                                      "se ha restaurado.").arg(native(file));
        // What SQLite found, for whoever looks into the disk or the copy.
        if (!problems.isEmpty())
            what += QStringLiteral("\nDetalle de la comprobación:\n") + problems.mid(0, 10).join(QLatin1Char('\n'));
        throw UserError(untouched(what));
    }
    if (failure != SQLITE_OK)
        throw UserError(untouched(QStringLiteral("No se puede leer el fichero %1: %2").arg(native(file), reasonOf(copy.get()))));
    CopyFindings found;
    try {
        found = checkParts(copy.get(), schema);
    } catch (const UserError &e) {
        throw UserError(untouched(QStringLiteral("No se puede leer el fichero %1: %2").arg(native(file), e.message())));
    }
    if (!found.foreign.isEmpty())
        throw UserError(untouched(QStringLiteral("El fichero %1 no es una copia de la base de datos del programa y no se ha restaurado:\n%2")
                                      .arg(native(file), firstLines(found.foreign + found.unknown))));
    // Taking such a copy would lose what the later version keeps there.
    if (!found.unknown.isEmpty())
        throw UserError(QStringLiteral("La copia %1 es de una versión posterior del programa y no se ha restaurado: guarda datos "
                                       "que esta versión no conoce y se perderían.\n%2\nRestáurela con la versión que la hizo "
                                       "o con una posterior. No se ha sustituido nada: la base de datos sigue como estaba.")
                            .arg(native(file), firstLines(found.unknown)));
    // A database a later version had raised to its own write level: its rows may be in a form
    // this version does not keep.
    if (copyWriteLevel(copy.get()) > schema.writeLevel())
        throw UserError(QStringLiteral("La copia %1 es de una versión posterior del programa y no se ha restaurado: su base de "
                                       "datos la usaba una versión más nueva que esta.\nRestáurela con esa versión o con una "
                                       "posterior. No se ha sustituido nada: la base de datos sigue como estaba.")
                            .arg(native(file)));

    return copy;
}

} // namespace

void DatabaseCopy::verifyCopy(const QString &file) const
{
    refuseItself(file);
    verifiedCopy(file, db_.schema());
}

namespace {
// Whether `a` and `b` name one file: the same inode when both are there, else the same path
// once the folder's links are resolved. Nothing is opened.
bool sameFile(const QString &a, const QString &b)
{
    struct stat sa {}, sb {};
    if (::stat(QFile::encodeName(a).constData(), &sa) == 0 && ::stat(QFile::encodeName(b).constData(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    const auto spelled = [](const QString &f) {
        const QFileInfo i(f);
        const QString folder = QFileInfo(i.absolutePath()).canonicalFilePath();
        return (folder.isEmpty() ? i.absolutePath() : folder) + QLatin1Char('/') + i.fileName();
    };
    return spelled(a) == spelled(b);
}
} // namespace

QString DatabaseCopy::databaseOf(const QString &file, bool journalsOnly) const
{
    QList<std::pair<QString, QString>> inUse = others_;
    if (supported())
        inUse.prepend({db_.alias(), db_.config().database});
    for (const auto &[alias, database] : std::as_const(inUse)) {
        if (database.isEmpty() || database == QLatin1String(":memory:"))
            continue;
        if (!journalsOnly && sameFile(file, database))
            return alias;
        for (const char *side : {"-wal", "-shm", "-journal"})
            if (sameFile(file, database + QLatin1String(side)))
                return alias;
    }
    return {};
}

void DatabaseCopy::refuseItself(const QString &file) const
{
    // The file itself, whatever path leads to it: a link (symbolic or hard) or another spelling
    // of the folder. Opened as a copy it would be one more connection to the database in use.
    if (sameFile(file, db_.config().database))
        throw UserError(untouched(QStringLiteral("El fichero %1 es la base de datos en uso, no una copia suya, y no se ha restaurado.")
                                      .arg(native(file))));
    // A journal is no copy, and opening one outside SQLite's own handling of it would drop the
    // locks SQLite holds on it.
    const QString alias = databaseOf(file, true);
    if (!alias.isEmpty())
        throw UserError(untouched(QStringLiteral("El fichero %1 es un fichero de la base de datos %2 en uso, no una copia suya, y no se "
                                                 "ha restaurado.").arg(native(file), alias)));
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
    checkDestination(target);
    // Written whole under the program's own temporary name, owner-only (it holds the servers'
    // passwords): a copy that fails halfway never replaces a good one, and no other file of the
    // folder is touched. (Earlier versions wrote "<name>.parcial" first; a file of that name may
    // as well be the user's, so one left by them stays.)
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

void DatabaseCopy::checkDestination(const QString &file) const
{
    const QString inUse = databaseOf(file);
    if (!inUse.isEmpty() && inUse == db_.alias() && sameFile(file, db_.config().database))
        throw UserError(QStringLiteral("La copia no puede escribirse sobre la propia base de datos"));
    if (!inUse.isEmpty())
        throw UserError(QStringLiteral("La copia no puede escribirse sobre %1: es un fichero de la base de datos %2, que el programa usa. "
                                       "Elija otro nombre.").arg(native(QFileInfo(file).absoluteFilePath()), inUse));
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
    // The server checks each table; a note or a status "OK" is no problem. A server that could
    // not be read checked nothing: said so, never "no problem" nor a problem for every table.
    QStringList problems;
    try {
        for (const auto &t : db_.schema().tables()) {
            if (!db_.tableExists(t->name()))
                continue;
            try {
                SqlQuery q(db_, QStringLiteral("CHECK TABLE %1").arg(db_.dialect().quoteName(t->name())));
                q.exec();
                while (q.next()) {
                    const QString type = q.value(2).toString(), text = q.value(3).toString();
                    if (type.compare(QLatin1String("error"), Qt::CaseInsensitive) == 0
                        || type.compare(QLatin1String("warning"), Qt::CaseInsensitive) == 0
                        || (type.compare(QLatin1String("status"), Qt::CaseInsensitive) == 0
                            && text.compare(QLatin1String("OK"), Qt::CaseInsensitive) != 0))
                        problems << t->name() + QStringLiteral(": ") + text;
                }
            } catch (const ServerUnreachable &) {
                throw;
            } catch (const DbError &e) {
                problems << t->name() + QStringLiteral(": ") + e.message();
            }
        }
    } catch (const ServerUnreachable &e) {
        throw ServerUnreachable(QStringLiteral("No se ha podido comprobar la base de datos. ") + e.message(), e.reason());
    }
    return problems;
}

namespace {

// A value of a twin as the list shows it.
QString twinValue(const QVariant &v)
{
    if (v.isNull())
        return QStringLiteral("vacío");
    QString text = v.toString().simplified();
    if (text.size() > 40)
        text = text.left(40) + QStringLiteral("…");
    return QStringLiteral("«%1»").arg(text);
}

} // namespace

QStringList DatabaseCopy::keyTwins()
{
    try {
        return twinsFound();
    } catch (const ServerUnreachable &e) {
        // As the check: nothing is reported as checked.
        throw ServerUnreachable(QStringLiteral("No se ha podido comprobar la base de datos. ") + e.message(), e.reason());
    }
}

QStringList DatabaseCopy::twinsFound()
{
    QStringList out;
    const SqlDialect &d = db_.dialect();
    for (const auto &t : db_.schema().tables()) {
        if (!t->allowsEmptyKeyParts() || !db_.tableExists(t->name()))
            continue;
        // An empty text in a part that may be empty is that empty part (asKeyPart).
        QStringList key, same;
        for (int i = 0; i < t->primaryKey().size(); ++i) {
            const Column &c = *t->column(t->primaryKey()[i]);
            key << (c.emptyKeyPart && c.isText() ? QStringLiteral("NULLIF(%1, '')").arg(d.quoteName(c.name)) : d.quoteName(c.name));
            same << d.nullSafeEqual(key.back(), QStringLiteral(":k%1").arg(i));
        }
        const QString table = d.quoteName(t->name());
        std::vector<QVariantList> keys;
        {
            SqlQuery q(db_, QStringLiteral("SELECT %1 FROM %2 GROUP BY %1 HAVING COUNT(*) > 1 ORDER BY %1")
                                .arg(key.join(QStringLiteral(", ")), table));
            q.exec(QStringLiteral("buscando claves repetidas en %1").arg(t->name()));
            while (q.next()) {
                QVariantList values;
                for (int i = 0; i < key.size(); ++i)
                    values << q.value(i);
                keys.push_back(values);
            }
        }
        for (const QVariantList &values : keys) {
            QVariantMap binds;
            QStringList named;
            for (int i = 0; i < values.size(); ++i) {
                binds.insert(QStringLiteral(":k%1").arg(i), values[i]);
                named << t->primaryKey()[i] + QLatin1Char(' ') + twinValue(SqlQuery::toDb(values[i]));
            }
            SqlQuery q(db_, QStringLiteral("SELECT * FROM %1 WHERE %2").arg(table, same.join(QStringLiteral(" AND "))));
            q.bindAll(binds).exec(QStringLiteral("leyendo %1").arg(t->name()));
            const QSqlRecord record = q.record();
            std::vector<QVariantList> rows;
            while (q.next()) {
                QVariantList row;
                for (int i = 0; i < record.count(); ++i)
                    row << SqlQuery::toDb(q.value(i));
                rows.push_back(row);
            }
            // What tells them apart: each column whose values are not all alike, with every row's.
            QStringList apart;
            for (int i = 0; i < record.count(); ++i) {
                bool alike = true;
                QStringList each;
                for (const QVariantList &row : rows) {
                    alike = alike && row[i].isNull() == rows.front()[i].isNull() && row[i] == rows.front()[i];
                    each << twinValue(row[i]);
                }
                if (!alike)
                    apart << QStringLiteral("%1 (%2)").arg(record.fieldName(i), each.join(QStringLiteral(", ")));
            }
            out << QStringLiteral("Tabla %1, clave %2: %3 filas con la misma clave, %4.")
                       .arg(t->name(), named.join(QStringLiteral(", ")))
                       .arg(rows.size())
                       .arg(apart.isEmpty() ? QStringLiteral("iguales en todo")
                                            : QStringLiteral("que se distinguen por ") + apart.join(QStringLiteral(", ")));
        }
    }
    return out;
}

QStringList DatabaseCopy::valuesBeyondLimits()
{
    try {
        return beyondFound();
    } catch (const ServerUnreachable &e) {
        throw ServerUnreachable(QStringLiteral("No se ha podido comprobar la base de datos. ") + e.message(), e.reason());
    }
}

namespace {

// A value beyond its limits as the list shows it: as stored (SqlQuery::toDb), a number in full.
QString storedText(const QVariant &v)
{
    if (v.typeId() != QMetaType::Double)
        return v.toString();
    const double d = v.toDouble();
    return QString::number(d, std::abs(d) < 1e17 ? 'f' : 'g', QLocale::FloatingPointShortest);
}

// Whether the amount `v` has more decimals than the four a Money keeps; a double's own error in
// the last place is no decimal. The condition that finds it is decimalsCondition.
bool moreDecimalsThanAnAmount(const QVariant &v)
{
    if (v.typeId() != QMetaType::Double)
        return false;
    const double units = v.toDouble() * Money::Scale;
    return std::abs(units - std::round(units)) > 0.001;
}

QString decimalsCondition(const QString &column)
{
    return QStringLiteral("abs(%1 * %2 - round(%1 * %2)) > 0.001").arg(column).arg(Money::Scale);
}

} // namespace

QStringList DatabaseCopy::beyondFound()
{
    QStringList out;
    const SqlDialect &d = db_.dialect();
    for (const auto &t : db_.schema().tables()) {
        if (!db_.tableExists(t->name()))
            continue;
        // The rows that may hold a value beyond its column's limits, or an amount with more
        // decimals than a Money keeps, are found by the limits (numberLimits; a date's range);
        // each of their values is then judged as a box and a save judge it (beyondLimits). A
        // text SQLite left in a number column compares beyond any number: read, never listed.
        QStringList selected = t->primaryKey(), conditions;
        for (QString &k : selected)
            k = d.quoteName(k);
        const int keys = int(selected.size());
        QVariantMap binds;
        std::vector<const Column *> judged;
        for (const Column &c : t->columns()) {
            const QString q = d.quoteName(c.name);
            const QString least = QStringLiteral(":l%1").arg(judged.size()), most = QStringLiteral(":m%1").arg(judged.size());
            switch (c.type) {
            case ColType::Money:
            case ColType::Integer:
            case ColType::AutoInc:
            case ColType::Float: {
                const NumberLimits l = numberLimits(c);
                binds.insert(least, l.least);
                binds.insert(most, l.most);
                if (c.type == ColType::Money && !c.workedOut)
                    conditions << decimalsCondition(q);
                break;
            }
            case ColType::Date:
                binds.insert(least, isoDate(FirstTypedDate));
                binds.insert(most, isoDate(LastTypedDate));
                break;
            case ColType::DateTime:
                binds.insert(least, isoDateTime(FirstTypedDate.startOfDay()));
                binds.insert(most, isoDateTime(LastTypedDate.endOfDay()));
                break;
            default: continue;
            }
            conditions << QStringLiteral("%1 NOT BETWEEN %2 AND %3").arg(q, least, most);
            selected << q;
            judged.push_back(&c);
        }
        if (judged.empty())
            continue;
        // A table without a key names a row by its place: every row is read.
        QString sql = QStringLiteral("SELECT %1 FROM %2").arg(selected.join(QStringLiteral(", ")), d.quoteName(t->name()));
        if (keys > 0)
            sql += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" OR "));
        else
            binds.clear();
        SqlQuery q(db_, sql);
        q.bindAll(binds).exec(QStringLiteral("buscando valores fuera de lo admitido en %1").arg(t->name()));
        qint64 place = 0;
        while (q.next()) {
            ++place;
            QString row;
            for (size_t i = 0; i < judged.size(); ++i) {
                const Column &c = *judged[i];
                const QVariant v = SqlQuery::toDb(q.value(keys + int(i)));
                const bool number = c.type != ColType::Date && c.type != ColType::DateTime;
                const bool beyond = beyondLimits(c, v) && !(number && v.typeId() == QMetaType::QString);
                const bool decimals = !beyond && c.type == ColType::Money && !c.workedOut && moreDecimalsThanAnAmount(v);
                if (!beyond && !decimals)
                    continue;
                if (row.isEmpty()) {
                    QStringList key;
                    for (int k = 0; k < keys; ++k)
                        key << t->primaryKey()[k] + QLatin1Char(' ') + twinValue(SqlQuery::toDb(q.value(k)));
                    row = keys > 0 ? QStringLiteral("Tabla %1, clave %2").arg(t->name(), key.join(QStringLiteral(", ")))
                                   : QStringLiteral("Tabla %1, fila %2").arg(t->name()).arg(place);
                }
                out << (decimals ? QStringLiteral("%1: el campo %2 tiene «%3», con más de los cuatro decimales de un importe.")
                                       .arg(row, c.name, storedText(v))
                                 : QStringLiteral("%1: el campo %2 tiene «%3», fuera de lo admitido para %4.")
                                       .arg(row, c.name, storedText(v), limitsText(c)));
            }
        }
    }
    return out;
}

namespace {

// A row of the copy that cannot live in the program's tables.
class DoesNotFit : public UserError {
public:
    using UserError::UserError;
};

QString notRestored(const QString &file, const QString &why)
{
    return untouched(QStringLiteral("No se ha restaurado la copia %1: %2").arg(native(file), why));
}

// A prepared statement of a connection the program drives itself, finalized at the end of its
// scope; throws UserError with SQLite's reason when it cannot be prepared.
class Statement {
public:
    Statement(sqlite3 *h, const QString &sql)
    {
        if (sqlite3_prepare_v2(h, sql.toUtf8().constData(), -1, &st_, nullptr) != SQLITE_OK)
            throw UserError(reasonOf(h));
    }
    ~Statement() { sqlite3_finalize(st_); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    sqlite3_stmt *get() const { return st_; }

private:
    sqlite3_stmt *st_ = nullptr;
};

// A value of a row as a refusal shows it.
QString shownValue(sqlite3_stmt *st, int i)
{
    switch (sqlite3_column_type(st, i)) {
    case SQLITE_NULL: return QStringLiteral("vacío");
    case SQLITE_BLOB: return QStringLiteral("datos binarios");
    default: break;
    }
    QString text = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, i)));
    if (text.size() > 40)
        text = text.left(40) + QStringLiteral("…");
    return QStringLiteral("«%1»").arg(text);
}

// The value of column `name` of the row `st` holds, whose columns are `columns`.
QString valueOf(sqlite3_stmt *st, const QStringList &columns, const QString &name)
{
    const qsizetype i = columns.indexOf(name);
    return i < 0 ? QStringLiteral("vacío") : shownValue(st, int(i));
}

// "Fecha «2026-12-01», Maquina «M001»": the named columns of that row.
QString valuesOf(sqlite3_stmt *st, const QStringList &columns, const QStringList &named)
{
    QStringList parts;
    for (const QString &n : named)
        parts << n + QLatin1Char(' ') + valueOf(st, columns, n);
    return parts.join(QStringLiteral(", "));
}

// Which row a refusal speaks of: its key, or its place in the table when the table has none.
QString rowOf(const TableDef &t, sqlite3_stmt *st, const QStringList &columns, qint64 place)
{
    if (t.primaryKey().isEmpty())
        return QStringLiteral("Tabla %1, fila %2").arg(t.name()).arg(place);
    return QStringLiteral("Tabla %1, clave %2").arg(t.name(), valuesOf(st, columns, t.primaryKey()));
}

// The largest amount a Money holds (its units are a 64-bit number).
constexpr double MoneyLimit = double(std::numeric_limits<qint64>::max() / Money::Scale);

// The table whose rows `ravelmon_text_fault` checks: its columns' descriptions say what each
// text may be.
struct CheckedTable {
    const TableDef *table = nullptr;
};

// The SQL function that checks text columns, `ravelmon_text_fault(value, column, value,
// column...)`, `column` the place of the value's column in the checked table: 1 when a value is
// not what the program keeps in that column (bytes, a text not UTF-8, or that textFault refuses:
// blank where required, with a control character the column never holds, longer than its
// width), else 0. One call checks every text column of a row.
void storedTextFaultFunction(sqlite3_context *context, int count, sqlite3_value **values)
{
    const TableDef &t = *static_cast<const CheckedTable *>(sqlite3_user_data(context))->table;
    for (int i = 0; i + 1 < count; i += 2) {
        const int type = sqlite3_value_type(values[i]);
        if (type == SQLITE_NULL)
            continue;
        if (type != SQLITE_TEXT) {
            sqlite3_result_int(context, 1);
            return;
        }
        const Column &c = t.columns()[size_t(sqlite3_value_int(values[i + 1]))];
        const auto *bytes = reinterpret_cast<const char *>(sqlite3_value_text(values[i]));
        const int size = sqlite3_value_bytes(values[i]);
        const int width = c.cut ? 0 : c.maxChars();
        // Most values are printable ASCII, not blank: told, and counted, without building a string.
        bool plain = true, blank = true;
        int chars = 0;
        for (int b = 0; b < size; ++b) {
            const unsigned char u = static_cast<unsigned char>(bytes[b]);
            plain = plain && u >= 0x20 && u < 0x7f;
            blank = blank && u == ' ';
            chars += (u & 0xc0) != 0x80;
        }
        if (plain && (width == 0 || chars <= width) && (c.takesBlank() || !blank))
            continue;
        QString text;
        if (!storedTextFault(QByteArray::fromRawData(bytes, size), &text, c.severalLines).isEmpty() || !textFault(c, text).isEmpty()) {
            sqlite3_result_int(context, 1);
            return;
        }
    }
    sqlite3_result_int(context, 0);
}

// One way a column's value cannot be what the program wrote.
struct Misfit {
    enum Kind { Empty, NoNumber, NoDate, NoTime, NoDateTime, NoText } kind;
    const Column *column;
    QString condition;   // true for a row that does not fit (?1 and ?2: the number limits)
};

// The checks of every column of `t`, by what its description says it may hold: filled where it
// may not be empty (required, or a key part that may not be); numbers in number columns, within
// what their type holds (an amount what a Money holds); dates, hours and moments as the program
// writes them (ISO: "2026-12-01", "09:30:00", "2026-12-01 09:30:00"), which SQLite's own date
// functions give back unchanged; texts as text, UTF-8, not blank where required, with the
// characters and within the width the column takes. A number or a date beyond its column's
// limits is none of these: a database of the program holds it (stored before the limits held),
// and it is taken as it is and listed (valuesBeyondLimits).
std::vector<Misfit> misfitsOf(const TableDef &t)
{
    std::vector<Misfit> out;
    // Key parts first: a row whose key is empty is told so before anything else of it.
    for (const QString &k : t.primaryKey())
        if (const Column *c = t.column(k); c && c->type != ColType::AutoInc && !c->takesNull())
            out.push_back({Misfit::Empty, c, QStringLiteral("%1 IS NULL").arg(quotedName(c->name))});
    for (const Column &c : t.columns()) {
        const QString q = quotedName(c.name);
        if (!c.keyPart && c.type != ColType::AutoInc && !c.takesNull())
            out.push_back({Misfit::Empty, &c, QStringLiteral("%1 IS NULL").arg(q)});
        const auto isoAs = [&](const char *function) {
            // The modifier makes SQLite carry a day or an hour past its end ("2026-02-30",
            // "24:00:00") instead of giving it back as it came.
            return QStringLiteral("%1 IS NOT NULL AND (typeof(%1) <> 'text' OR %2(%1, '+0 days') IS NOT %1)").arg(q, QLatin1String(function));
        };
        switch (c.type) {
        case ColType::Integer:
        case ColType::Float:
        case ColType::Money:
        case ColType::Boolean:
        case ColType::AutoInc:
            out.push_back({Misfit::NoNumber, &c,
                           QStringLiteral("typeof(%1) IN ('text', 'blob') OR %1 > %2 OR %1 < -%2")
                               .arg(q, c.type == ColType::Money ? QStringLiteral("?1") : QStringLiteral("?2"))});
            break;
        case ColType::Date: out.push_back({Misfit::NoDate, &c, isoAs("date")}); break;
        case ColType::Time: out.push_back({Misfit::NoTime, &c, isoAs("time")}); break;
        case ColType::DateTime: out.push_back({Misfit::NoDateTime, &c, isoAs("datetime")}); break;
        case ColType::Text:
        case ColType::Memo:
            out.push_back({Misfit::NoText, &c, QStringLiteral("ravelmon_text_fault(%1, %2)").arg(q).arg(t.columnIndex(c.name))});
            break;
        case ColType::Graphic: break;
        }
    }
    return out;
}

// "Tabla Clientes, clave Codigo «00001»: el campo Local no puede estar vacío.": a field left
// empty, or blank, where the column may not be.
QString emptyRefusal(const QString &row, const Column &c)
{
    if (c.keyPart)
        return QStringLiteral("%1: el campo %2, de la clave, está vacío.").arg(row, c.name);
    return QStringLiteral("%1: el campo %2 no puede estar vacío.").arg(row, c.name);
}

// The refusal's line for what `m` found in the value at `at` of the row `st`, which `row` names.
QString misfitText(const Misfit &m, const QString &row, sqlite3_stmt *st, int at)
{
    const QString &name = m.column->name;
    const QString value = shownValue(st, at);
    const int type = sqlite3_column_type(st, at);
    switch (m.kind) {
    case Misfit::Empty: return emptyRefusal(row, *m.column);
    case Misfit::NoNumber:
        if (type == SQLITE_TEXT || type == SQLITE_BLOB)
            return QStringLiteral("%1: el campo %2 tiene %3 donde va un número.").arg(row, name, value);
        return QStringLiteral("%1: el campo %2 tiene un número mayor del que admite.").arg(row, name);
    case Misfit::NoDate: return QStringLiteral("%1: el campo %2 tiene %3 donde va una fecha.").arg(row, name, value);
    case Misfit::NoTime: return QStringLiteral("%1: el campo %2 tiene %3 donde va una hora.").arg(row, name, value);
    case Misfit::NoDateTime: return QStringLiteral("%1: el campo %2 tiene %3 donde va una fecha con su hora.").arg(row, name, value);
    case Misfit::NoText: {
        if (type == SQLITE_BLOB)
            return QStringLiteral("%1: el campo %2 tiene datos binarios donde va un texto.").arg(row, name);
        const QByteArray bytes(reinterpret_cast<const char *>(sqlite3_column_blob(st, at)), sqlite3_column_bytes(st, at));
        QString text;
        const QString fault = storedTextFault(bytes, &text, m.column->severalLines);
        if (!fault.isEmpty())
            return QStringLiteral("%1: el campo %2 %3.").arg(row, name, fault);
        if (!m.column->takesBlank() && isBlank(text))
            return emptyRefusal(row, *m.column);
        return QStringLiteral("%1: el campo %2 tiene %3, más largo de los %4 caracteres que admite.").arg(row, name, value).arg(m.column->maxChars());
    }
    }
    return QStringLiteral("%1: el campo %2 no cabe en la tabla del programa.").arg(row, name);
}

// Adds to `refused` every row of `t` in the restored database, by its key, and field of it that
// holds what no database of the program holds there: an empty key, what is no number in a number
// column (a text or blob SQLite's column affinity left as it came) or a number out of what its
// type holds, what is no date or hour as the program writes them, a text that is not UTF-8,
// holds control characters or is longer than its column. One pass over the table finds them
// all, each field once.
void collectMisfits(sqlite3 *restored, const TableDef &t, QStringList &refused)
{
    const std::vector<Misfit> misfits = misfitsOf(t);
    if (misfits.empty())
        return;
    // The text columns' checks in as few calls as the function's arguments allow.
    QStringList conditions, texts;
    const auto textCall = [&] {
        if (!texts.isEmpty())
            conditions << QStringLiteral("ravelmon_text_fault(%1)").arg(texts.join(QStringLiteral(", ")));
        texts.clear();
    };
    for (const Misfit &m : misfits) {
        if (m.kind != Misfit::NoText) {
            conditions << QLatin1Char('(') + m.condition + QLatin1Char(')');
            continue;
        }
        texts << QStringLiteral("%1, %2").arg(quotedName(m.column->name)).arg(t.columnIndex(m.column->name));
        if (texts.size() == 50)
            textCall();
    }
    textCall();
    // The row found, its key, then each check's value and whether it fails: the checks one by
    // one only for the rows that fail one of them.
    QStringList columns{QStringLiteral("rowid")}, selected{QStringLiteral("rowid")};
    for (const QString &k : t.primaryKey()) {
        columns << k;
        selected << quotedName(k);
    }
    const int first = int(selected.size());
    for (const Misfit &m : misfits) {
        columns << m.column->name << QString();
        selected << quotedName(m.column->name) << QLatin1Char('(') + m.condition + QLatin1Char(')');
    }
    const Statement find(restored, QStringLiteral("SELECT %1 FROM %2 WHERE %3")
                                       .arg(selected.join(QStringLiteral(", ")), quotedName(t.name()), conditions.join(QStringLiteral(" OR "))));
    sqlite3_bind_double(find.get(), 1, MoneyLimit);
    sqlite3_bind_double(find.get(), 2, std::numeric_limits<double>::max());
    int rc;
    while ((rc = sqlite3_step(find.get())) == SQLITE_ROW) {
        const QString row = rowOf(t, find.get(), columns, sqlite3_column_int64(find.get(), 0));
        QList<const Column *> told;
        for (size_t i = 0; i < misfits.size(); ++i) {
            const int at = first + 2 * int(i);
            if (!sqlite3_column_int(find.get(), at + 1) || told.contains(misfits[i].column))
                continue;
            told << misfits[i].column;
            refused << misfitText(misfits[i], row, find.get(), at);
        }
    }
    if (rc != SQLITE_DONE)
        throw UserError(reasonOf(restored));
}

// The copy's rows of `t` into the restored database's table, column by column: the columns the
// copy has, by the program's names. Adds to `refused` every row that cannot live there (two of
// one key, what collectMisfits finds). Two rows of one key where the key may hold empty parts
// are taken: the table's key takes them (an empty part is never equal to another in a unique
// index), as it took them in the database copied (keyTwins lists them).
void copyRows(sqlite3 *copy, sqlite3 *restored, const TableDef &t, QStringList &refused)
{
    QStringList columns;
    for (const QStringList &c : rowsOf(copy, QStringLiteral("PRAGMA table_info(%1)").arg(quotedName(t.name()))))
        if (const Column *known = t.column(c.value(1)))
            columns << known->name;
    if (columns.isEmpty())
        return;
    QStringList quoted, taken, marks;
    for (const QString &c : std::as_const(columns)) {
        quoted << quotedName(c);
        // An empty text in a key part that may be empty is taken as that empty part, as the
        // program stores it (asKeyPart) and makes it as it opens a database.
        const Column &column = *t.column(c);
        taken << (column.emptyKeyPart && column.isText() ? QStringLiteral("NULLIF(%1, '')").arg(quoted.back()) : quoted.back());
        marks << QStringLiteral("?");
    }
    const QString list = quoted.join(QStringLiteral(", "));
    const Statement read(copy, QStringLiteral("SELECT %1 FROM %2").arg(taken.join(QStringLiteral(", ")), quotedName(t.name())));
    const Statement write(restored, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(quotedName(t.name()), list, marks.join(QStringLiteral(", "))));
    qint64 place = 0;
    int rc;
    while ((rc = sqlite3_step(read.get())) == SQLITE_ROW) {
        ++place;
        for (int i = 0; i < columns.size(); ++i)
            sqlite3_bind_value(write.get(), i + 1, sqlite3_column_value(read.get(), i));
        if (sqlite3_step(write.get()) != SQLITE_DONE) {
            const int code = sqlite3_extended_errcode(restored);
            const QString row = rowOf(t, read.get(), columns, place);
            const QString why = reasonOf(restored);
            sqlite3_reset(write.get());
            // The key, or a unique index of the schema: two rows the program could not tell apart.
            if (code == SQLITE_CONSTRAINT_PRIMARYKEY || code == SQLITE_CONSTRAINT_UNIQUE) {
                refused << QStringLiteral("%1: hay otra fila con la misma clave.").arg(row);
            } else if ((code & 0xff) == SQLITE_MISMATCH) {
                // Only a whole-number key refuses a value outright.
                const QString key = t.primaryKey().value(0);
                refused << QStringLiteral("%1: el campo %2 tiene %3 donde va un número entero.").arg(row, key, valueOf(read.get(), columns, key));
            } else {
                throw UserError(QStringLiteral("%1: %2").arg(row, why));
            }
            continue;
        }
        sqlite3_reset(write.get());
    }
    if (rc != SQLITE_DONE)
        throw UserError(reasonOf(copy));
    collectMisfits(restored, t, refused);
}

// The copy's numbering of a table with an automatic key, kept: a number it gave once, to a row
// deleted since, is not given again.
void keepNumbering(sqlite3 *copy, sqlite3 *restored, const TableDef &t)
{
    qint64 seq = 0;
    try {
        const Statement read(copy, QStringLiteral("SELECT seq FROM sqlite_sequence WHERE lower(name) = lower(?1)"));
        const QByteArray name = t.name().toUtf8();
        sqlite3_bind_text(read.get(), 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(read.get()) == SQLITE_ROW)
            seq = sqlite3_column_int64(read.get(), 0);
    } catch (const UserError &) {
        return;   // a copy without numbered rows yet has no sqlite_sequence
    }
    if (seq <= 0)
        return;
    const QByteArray name = t.name().toUtf8();
    for (const char *sql : {"UPDATE sqlite_sequence SET seq = ?2 WHERE name = ?1 AND seq < ?2",
                            "INSERT INTO sqlite_sequence (name, seq) SELECT ?1, ?2 WHERE NOT EXISTS "
                            "(SELECT 1 FROM sqlite_sequence WHERE name = ?1)"}) {
        const Statement write(restored, QString::fromLatin1(sql));
        sqlite3_bind_text(write.get(), 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(write.get(), 2, seq);
        if (sqlite3_step(write.get()) != SQLITE_DONE)
            throw UserError(reasonOf(restored));
    }
}

// Builds in `path` (an empty file) the database restored from `copy`: the schema's tables as a
// new installation makes them, the copy's rows, brought up to date and checked. Throws
// DoesNotFit naming every row and field that does not fit, UserError when it cannot be built;
// returns what it holds that the program keeps as stored.
DatabaseCopy::KeptAsStored buildRestored(sqlite3 *copy, const QString &path, const Schema &schema, const Progress &progress,
                                         const std::function<void(const QString &)> &reached,
                                         const DatabaseCopy::RestoredCheck &accept)
{
    DbConfig config;
    config.database = path;
    Database built(QStringLiteral("Restauracion"), config, &schema);
    built.open();
    sqlite3 *h = handleOf(built);
    // Built by this connection alone and thrown away on any failure: no journal beside it, and
    // synced once, whole, before it takes the database's name.
    int rc = SQLITE_OK;
    setJournalMode(h, "MEMORY", &rc);
    CheckedTable checked;
    if (sqlite3_create_function_v2(h, "ravelmon_text_fault", -1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, &checked,
                                   storedTextFaultFunction, nullptr, nullptr, nullptr)
        != SQLITE_OK)
        throw UserError(reasonOf(h));
    sqlite3_exec(h, "PRAGMA synchronous = OFF", nullptr, nullptr, nullptr);
    {
        // Keys and unique indexes before the rows, so a row that breaks one is told; the other
        // indexes are made faster once the rows are in.
        Transaction tx(built);
        for (const auto &t : schema.tables()) {
            execute(built, built.dialect().createTable(*t));
            for (const IndexDef &i : t->indexes())
                if (i.unique)
                    execute(built, built.dialect().createIndex(*t, i));
        }
        tx.commit();
    }
    reached(QStringLiteral("created"));
    const QStringList tables = firstColumn(copy, "SELECT name FROM sqlite_master WHERE type = 'table'");
    const int steps = int(schema.tables().size()) + 2;
    int done = 0;
    // Every table is read whatever an earlier one held: a refusal names all that does not fit.
    QStringList refused;
    for (const auto &t : schema.tables()) {
        step(progress, done++, steps);
        if (!containsName(tables, t->name()))
            continue;
        Transaction tx(built);
        checked.table = t.get();
        copyRows(copy, h, *t, refused);
        if (t->hasAutoInc())
            keepNumbering(copy, h, *t);
        tx.commit();
        reached(QStringLiteral("table ") + t->name());
    }
    if (!refused.isEmpty())
        throw DoesNotFit(refused.join(QLatin1Char('\n')));
    // What a start-up on the restored database would do: its indexes, the rows the program
    // needs (control record, reserved clients...).
    step(progress, done++, steps);
    // What bringing a copy of an earlier version up to this one puts right stays in the restored
    // database, unseen, for whoever opens it next (unseenUpgradeNotices).
    built.ensureSchema();
    reached(QStringLiteral("updated"));
    step(progress, done++, steps);
    const QStringList problems = problemsOf(firstColumn(h, "PRAGMA integrity_check"));
    if (!problems.isEmpty())
        throw UserError(QStringLiteral("la base de datos restaurada no supera la comprobación de integridad:\n%1").arg(firstLines(problems)));
    DatabaseCopy restored(built);
    const DatabaseCopy::KeptAsStored kept{restored.valuesBeyondLimits(), restored.keyTwins()};
    if (accept)
        accept(built);
    // A file in rollback mode: nothing of it lives in a -wal of its temporary name.
    if (setJournalMode(h, "DELETE", &rc).compare(QLatin1String("delete"), Qt::CaseInsensitive) != 0)
        throw UserError(reasonOf(h));
    built.close();
    reached(QStringLiteral("checked"));
    return kept;
}

// The main file as it was before takeAlone: unlocked, in WAL mode, waiting for others again.
void giveBack(sqlite3 *h)
{
    // Waiting again first: a workstation that just opened it must not keep it out of WAL mode.
    sqlite3_busy_timeout(h, Database::kBusyTimeoutMs);
    if (!sqlite3_get_autocommit(h))
        sqlite3_exec(h, "ROLLBACK", nullptr, nullptr, nullptr);
    int rc = SQLITE_OK;
    setJournalMode(h, "WAL", &rc);
}

bool damagedCode(int rc) { return (rc & 0xff) == SQLITE_CORRUPT || (rc & 0xff) == SQLITE_NOTADB; }

// A main file SQLite cannot read (cut short, its header damaged) taken for this connection alone
// by SQLite's own locks on it, which need no page of it: no other connection holds it (one in
// WAL mode holds its shared lock as long as it is open). Its journal files would be read with the
// restored file, as its own: they go, while the lock keeps everyone out. Throws UserError, the
// lock given back, when another connection holds it.
sqlite3_file *takeDamagedAlone(sqlite3 *h, const QString &path, const QString &file)
{
    sqlite3_file *f = nullptr;
    if (sqlite3_file_control(h, "main", SQLITE_FCNTL_FILE_POINTER, &f) != SQLITE_OK || !f || !f->pMethods)
        throw UserError(notRestored(file, QStringLiteral("no se puede bloquear la base de datos dañada")));
    int rc = f->pMethods->xLock(f, SQLITE_LOCK_SHARED);
    if (rc == SQLITE_OK)
        rc = f->pMethods->xLock(f, SQLITE_LOCK_EXCLUSIVE);
    if (rc != SQLITE_OK) {
        f->pMethods->xUnlock(f, SQLITE_LOCK_NONE);
        if ((rc & 0xff) == SQLITE_BUSY)
            throw UserError(DatabaseCopy::OthersConnected);
        throw UserError(notRestored(file, QStringLiteral("no se puede bloquear la base de datos dañada")));
    }
    for (const char *side : {"-wal", "-shm", "-journal"})
        QFile::remove(path + QLatin1String(side));
    return f;
}

// The main file taken for this connection alone: out of WAL mode (SQLite allows it only to the
// one connection that has the file open) and locked, so that the rename replaces a file nobody
// else reads or writes and leaves no -wal of it to be read with the new one. Throws UserError,
// the file given back as it was, when another connection has it or SQLite refuses.
// Returns the file locked by hand when the main file could not be read (takeDamagedAlone), to be
// let go should the rename fail; null otherwise.
sqlite3_file *takeAlone(sqlite3 *h, const QString &path, const QString &file)
{
    const auto busy = [](int code) { return (code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED; };
    // Another connection answers "busy" at once.
    sqlite3_busy_timeout(h, 0);
    int rc = SQLITE_OK;
    const QString mode = setJournalMode(h, "DELETE", &rc);
    if (!busy(rc) && rc == SQLITE_OK && mode.compare(QLatin1String("delete"), Qt::CaseInsensitive) == 0) {
        rc = sqlite3_exec(h, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
        // A workstation that opened the file in the moment it was out of WAL mode may have put
        // it back: its -wal is there.
        if (rc == SQLITE_OK && !QFileInfo::exists(path + QStringLiteral("-wal")))
            return nullptr;
        if (rc == SQLITE_OK)
            rc = SQLITE_BUSY;
    }
    if (damagedCode(rc)) {
        sqlite3_busy_timeout(h, Database::kBusyTimeoutMs);
        return takeDamagedAlone(h, path, file);
    }
    const QString why = rc == SQLITE_OK ? QStringLiteral("no se puede dejar el modo WAL") : reasonOf(h);
    giveBack(h);
    if (busy(rc))
        throw UserError(DatabaseCopy::OthersConnected);
    throw UserError(notRestored(file, why));
}

} // namespace

void DatabaseCopy::reached(const QString &step) const
{
    if (hook_ && !hook_(step))
        throw UserError(QStringLiteral("restauración interrumpida"));
}

DatabaseCopy::KeptAsStored DatabaseCopy::restoreFrom(const QString &file, const Progress &progress)
{
    if (!db_.dialect().isSqlite())
        throw UserError(ServerBackup);
    if (!supported())
        throw UserError(QStringLiteral("La base de datos está en memoria: no se puede restaurar sobre ella"));
    if (db_.transactionDepth() > 0)
        throw UserError(QStringLiteral("No se puede restaurar la base de datos en mitad de una grabación"));
    const QString target = QFileInfo(db_.config().database).absoluteFilePath();
    refuseItself(file);

    const SqliteHandle copy = verifiedCopy(file, db_.schema());
    // Built beside the database, under a temporary name of its folder: a failure or a kill
    // leaves only that temporary, which goes at the next restore.
    WholeFile restored(target, WholeFile::Target::DatabaseInPlace);
    if (!restored.open())
        throw UserError(notRestored(file, restored.errorString()));
    restored.file().close();
    KeptAsStored kept;
    try {
        reached(QStringLiteral("verified"));
        kept = buildRestored(copy.get(), restored.temporaryPath(), db_.schema(), progress,
                             [this](const QString &step) { reached(step); }, accept_);
    } catch (const DoesNotFit &e) {
        throw UserError(notRestored(file, QStringLiteral("sus datos no caben en las tablas del programa.\n") + e.message()));
    } catch (const UserError &e) {
        throw UserError(notRestored(file, e.message()));
    }

    sqlite3 *h = handleOf(db_);
    sqlite3_file *damaged = takeAlone(h, target, file);
    try {
        reached(QStringLiteral("locked"));
        // One rename: the database is the old file or the restored one, whatever happens.
        if (!restored.commit())
            throw UserError(restored.errorString());
    } catch (const UserError &e) {
        if (damaged)
            damaged->pMethods->xUnlock(damaged, SQLITE_LOCK_NONE);
        else
            giveBack(h);
        throw UserError(notRestored(file, e.message()));
    }
    // The connection still reads the old file, now nameless: it goes to the restored one.
    sqlite3_exec(h, "ROLLBACK", nullptr, nullptr, nullptr);
    db_.close();
    if (hook_)
        hook_(QStringLiteral("replaced"));
    try {
        db_.open();
    } catch (const UserError &e) {
        throw UserError(QStringLiteral("La copia %1 se ha restaurado, pero no se ha podido abrir la base de datos restaurada: %2\n"
                                       "Cierre el programa y vuelva a entrar.").arg(native(file), e.message()));
    }
    return kept;
}

} // namespace ravelmon
