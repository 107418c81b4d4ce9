#pragma once

// What a SQLite database holds, as tests of its copies compare it, and values that fill a column.

#include <QString>
#include <QStringList>

#include "platform/database.h"
#include "platform/money.h"
#include "platform/schema.h"

namespace ravelmon::test {

// The schema as SQLite keeps it, each table, index and its statement.
inline QStringList storedSchemaOf(const Database &db)
{
    return columnTexts(db, QStringLiteral("SELECT type || ' ' || name || ': ' || ifnull(sql, '') FROM sqlite_master ORDER BY type, name"));
}

// The schema and every row of every table, each value as SQLite quotes it (its type and every
// character show).
inline QStringList everythingIn(const Database &db)
{
    QStringList out = storedSchemaOf(db);
    for (const QString &table : columnTexts(db, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"))) {
        QStringList cells;
        for (const QString &c : columnTexts(db, QStringLiteral("SELECT name FROM pragma_table_info(:t)"), {{QStringLiteral(":t"), table}}))
            cells << QStringLiteral("quote(\"%1\")").arg(c);
        QStringList rows = columnTexts(db, QStringLiteral("SELECT %1 FROM \"%2\"").arg(cells.join(QStringLiteral(" || '|' || ")), table));
        rows.sort();
        out << table + QStringLiteral(": ") + rows.join(QStringLiteral("; "));
    }
    return out;
}

// Every row of every table the schema declares, on either engine, each row its values joined:
// what an action that stored nothing leaves as it found.
inline QStringList everyRowOf(const Database &db, const Schema &schema)
{
    QStringList out;
    for (const auto &t : schema.tables()) {
        SqlQuery q(db, QStringLiteral("SELECT * FROM %1").arg(db.dialect().quoteName(t->name())));
        q.exec();
        QStringList rows;
        while (q.next()) {
            QStringList cells;
            for (int i = 0; i < q.record().count(); ++i)
                cells << q.value(i).toString();
            rows << cells.join(QLatin1Char('|'));
        }
        rows.sort();
        out << t->name() + QStringLiteral(": ") + rows.join(QStringLiteral("; "));
    }
    return out;
}

// A text of `n` characters, letters of two and three bytes in UTF-8 among them.
inline QString lettersText(int n)
{
    static const QString some = QStringLiteral("ÑÁ€bç");
    QString t;
    for (int i = 0; i < n; ++i)
        t += some.at(i % some.size());
    return t;
}

// The value a record at its emptiest holds in `c`: nothing where the column may be left empty
// (a breakdown's client, machine, hour and date among them), else a short value of its kind.
inline QVariant emptiestValue(const Column &c)
{
    if (c.takesNull() || c.type == ColType::AutoInc)
        return {};
    switch (c.type) {
    case ColType::Text:
    case ColType::Memo: return QStringLiteral("É");
    case ColType::Integer: return 7;
    case ColType::Float: return 0.5;
    case ColType::Money: return QVariant::fromValue(Money::fromCents(1));
    case ColType::Date: return QDate(2026, 11, 2);
    case ColType::Time: return QTime(9, 30);
    case ColType::DateTime: return QDateTime(QDate(2026, 11, 2), QTime(9, 30));
    case ColType::Boolean: return false;
    default: return {};
    }
}

} // namespace ravelmon::test
