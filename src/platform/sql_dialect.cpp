#include "sql_dialect.h"

#include "name_order.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace ravelmon {

const SqlDialect &SqlDialect::forDriver(const QString &driverName)
{
    static const SqlDialect sqlite(Kind::SQLite);
    static const SqlDialect mysql(Kind::MySql);
    if (driverName.startsWith(QLatin1String("QMYSQL"), Qt::CaseInsensitive)
        || driverName.startsWith(QLatin1String("QMARIADB"), Qt::CaseInsensitive))
        return mysql;
    return sqlite;
}

QString SqlDialect::columnType(const Column &c) const
{
    const bool my = kind_ == Kind::MySql;
    switch (c.type) {
    case ColType::Text: return my ? QStringLiteral("VARCHAR(%1)").arg(c.size > 0 ? c.size : 255)
                                  : QStringLiteral("TEXT");
    case ColType::Integer: return my ? QStringLiteral("BIGINT") : QStringLiteral("INTEGER");
    case ColType::Float: return my ? QStringLiteral("DOUBLE") : QStringLiteral("REAL");
    case ColType::Money: return my ? QStringLiteral("DOUBLE") : QStringLiteral("REAL");
    case ColType::Date: return my ? QStringLiteral("DATE") : QStringLiteral("TEXT");
    case ColType::Time: return my ? QStringLiteral("TIME") : QStringLiteral("TEXT");
    case ColType::DateTime: return my ? QStringLiteral("DATETIME") : QStringLiteral("TEXT");
    case ColType::Boolean: return my ? QStringLiteral("TINYINT") : QStringLiteral("INTEGER");
    case ColType::Memo: return my ? QStringLiteral("LONGTEXT") : QStringLiteral("TEXT");
    case ColType::Graphic: return my ? QStringLiteral("LONGBLOB") : QStringLiteral("BLOB");
    case ColType::AutoInc: return my ? QStringLiteral("BIGINT") : QStringLiteral("INTEGER");
    }
    return QStringLiteral("TEXT");
}

QString SqlDialect::collation(TextKind kind) const
{
    if (kind_ == Kind::MySql)
        return kind == TextKind::Name ? QStringLiteral("utf8mb4_uca1400_spanish_nopad_as_cs")
                                      : QStringLiteral("utf8mb4_nopad_bin");
    return QStringLiteral("BINARY");
}

QString SqlDialect::withNameOrder(const QString &sql, const Schema &schema) const
{
    return kind_ == Kind::SQLite ? withNameCollation(sql, schema, QString::fromLatin1(kSqliteSpanish)) : sql;
}

QString SqlDialect::quoteName(const QString &name) const
{
    return kind_ == Kind::MySql ? '`' + name + '`' : '"' + name + '"';
}

QString SqlDialect::columnDefinition(const Column &c, bool soleKey) const
{
    QString def = quoteName(c.name) + ' ' + columnType(c);
    if (c.type == ColType::AutoInc) {
        if (kind_ == Kind::SQLite && soleKey)
            def += QStringLiteral(" PRIMARY KEY AUTOINCREMENT");
        else if (kind_ == Kind::MySql)
            def += soleKey ? QStringLiteral(" NOT NULL AUTO_INCREMENT PRIMARY KEY")
                           : QStringLiteral(" NOT NULL AUTO_INCREMENT UNIQUE");
    }
    if (c.isText() && kind_ == Kind::MySql)
        def += QStringLiteral(" CHARACTER SET utf8mb4 COLLATE ") + collation(c.kind);
    else if (c.isText() && c.kind == TextKind::Code)
        def += QStringLiteral(" COLLATE ") + collation(c.kind);
    return def;
}

QString SqlDialect::createTable(const TableDef &t) const
{
    QStringList parts;
    const bool soleAutoKey = t.primaryKey().size() == 1 && t.column(t.primaryKey().front())
                             && t.column(t.primaryKey().front())->type == ColType::AutoInc;
    for (const auto &c : t.columns())
        parts << columnDefinition(c, soleAutoKey && c.name.compare(t.primaryKey().front(), Qt::CaseInsensitive) == 0);
    if (!t.primaryKey().isEmpty() && !soleAutoKey)
        parts << keyClause(t);
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(quoteName(t.name()), parts.join(QStringLiteral(", ")));
}

QString SqlDialect::keyClause(const TableDef &t) const
{
    QStringList k;
    for (const auto &c : t.primaryKey())
        k << quoteName(c);
    // A server's primary key makes its columns refuse an empty value; SQLite's takes one.
    if (kind_ == Kind::MySql && t.allowsEmptyKeyParts())
        return QStringLiteral("UNIQUE KEY %1 (%2)").arg(quoteName(QString::fromLatin1(kKeyIndex)), k.join(QStringLiteral(", ")));
    return QStringLiteral("PRIMARY KEY (%1)").arg(k.join(QStringLiteral(", ")));
}

QString SqlDialect::createTemporaryTable(const TableDef &t) const
{
    QString sql = createTable(t);
    sql.replace(0, 12, QStringLiteral("CREATE TEMPORARY TABLE"));
    return sql;
}

QString SqlDialect::createIndex(const TableDef &t, const IndexDef &i) const
{
    QStringList cols;
    // An index keeps its column's own collation on both engines (a file names none of the
    // program's own); a case-blind or Spanish order is asked for in the query.
    for (const auto &c : i.columns)
        cols << quoteName(c);
    // The schema names indexes per table; in SQLite they share one name space, so the
    // table's name goes in front.
    const QString name = kind_ == Kind::SQLite ? t.name() + '_' + i.name : i.name;
    const QString ine = kind_ == Kind::SQLite ? QStringLiteral("IF NOT EXISTS ") : QString();
    return QStringLiteral("CREATE %1INDEX %2%3 ON %4 (%5)")
        .arg(i.unique ? QStringLiteral("UNIQUE ") : QString(), ine, quoteName(name), quoteName(t.name()),
             cols.join(QStringLiteral(", ")));
}

QStringList SqlDialect::existingColumns(const QSqlDatabase &db, const QString &table) const
{
    QStringList out;
    const QSqlRecord rec = db.record(table);
    for (int i = 0; i < rec.count(); ++i)
        out << rec.fieldName(i);
    return out;
}

bool SqlDialect::tableExists(const QSqlDatabase &db, const QString &table) const
{
    for (const auto &t : db.tables())
        if (t.compare(table, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString SqlDialect::concat(const QStringList &parts) const
{
    if (kind_ == Kind::MySql)
        return QStringLiteral("CONCAT(%1)").arg(parts.join(QStringLiteral(", ")));
    return '(' + parts.join(QStringLiteral(" || ")) + ')';
}

QString SqlDialect::year(const QString &expr) const
{
    return kind_ == Kind::MySql ? QStringLiteral("YEAR(%1)").arg(expr)
                                : QStringLiteral("CAST(strftime('%Y', %1) AS INTEGER)").arg(expr);
}

QString SqlDialect::month(const QString &expr) const
{
    return kind_ == Kind::MySql ? QStringLiteral("MONTH(%1)").arg(expr)
                                : QStringLiteral("CAST(strftime('%m', %1) AS INTEGER)").arg(expr);
}

QString SqlDialect::day(const QString &expr) const
{
    return kind_ == Kind::MySql ? QStringLiteral("DAYOFMONTH(%1)").arg(expr)
                                : QStringLiteral("CAST(strftime('%d', %1) AS INTEGER)").arg(expr);
}

QString SqlDialect::dateLiteral(const QDate &d) const
{
    return '\'' + d.toString(Qt::ISODate) + '\'';
}

QString SqlDialect::dateTimeOf(const QString &dateExpr, const QString &timeExpr) const
{
    return concat({dateExpr, QStringLiteral("' '"), timeExpr});
}

QString SqlDialect::sessionSetup() const
{
    return isSqlite() ? QString() : QStringLiteral("SET SESSION TRANSACTION ISOLATION LEVEL READ COMMITTED");
}

QString SqlDialect::nullSafeEqual(const QString &a, const QString &b) const
{
    return a + (kind_ == Kind::MySql ? QStringLiteral(" <=> ") : QStringLiteral(" IS ")) + b;
}

QString SqlDialect::caseInsensitiveOrder(const QString &column) const
{
    return column + QStringLiteral(" COLLATE ")
           + (kind_ == Kind::MySql ? QStringLiteral("utf8mb4_uca1400_spanish_nopad_as_ci") : QString::fromLatin1(kSqliteSpanishNoCase));
}

} // namespace ravelmon
