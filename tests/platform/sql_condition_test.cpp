/*
 * Tests SqlCondition and its helpers anyOf, likeEscape and likeLiteral against the test
 * environment's Clientes table. Each test checks both the condition's text and binds and the rows
 * the database really returns for it. The anonymous helper matching appends a condition's where()
 * to a SELECT of codes, binds its values and collects the matches in code order.
 */
#include <gtest/gtest.h>

#include "platform/database.h"
#include "platform/sql_condition.h"
#include "support/qt_print.h"
#include "support/test_env.h"

using namespace ravelmon;

namespace {

QStringList matching(Database &db, const SqlCondition &c)
{
    QStringList out;
    // An empty condition's where() is empty, so a condition with no parts selects the whole table.
    SqlQuery q(db, QStringLiteral("SELECT Codigo FROM Clientes") + c.where() + QStringLiteral(" ORDER BY Codigo"));
    q.bindAll(c.binds()).exec();
    while (q.next())
        out << q.value(0).toString();
    return out;
}

} // namespace

// The multi-selection's picks become one condition whose every code is bound, so a quote, a
// code of digits with leading zeros or a code that looks like a column name is just a value.
TEST(SqlCondition, PickedCodesBecomeOneBoundOrCondition)
{
    test::TestEnv env;
    execute(env.db(), QStringLiteral("INSERT INTO Clientes (Codigo, Local) VALUES ('00123', 'A'), ('123', 'B'), "
                                     "('O''NE', 'C'), ('Local', 'D'), ('00007', 'E')"));
    struct Case {
        const char *name;
        QStringList codes;
        QString text;
        QStringList rows;
    };
    // The no-pick case expects two codes, 99998 and 99999, that are not inserted here, so the
    // environment's table already holds them. A repeated pick still gets two binds but finds its
    // row once.
    const Case cases[] = {
        {"no pick", {}, QString(), {"00007", "00123", "123", "99998", "99999", "Local", "O'NE"}},
        {"one pick", {"00007"}, "(Local = :cv0)", {"00007"}},
        {"two picks", {"00007", "00123"}, "((Local = :cv0) OR (Local = :cv1))", {"00007", "00123"}},
        {"repeated pick", {"00007", "00007"}, "((Local = :cv0) OR (Local = :cv1))", {"00007"}},
        {"quote in a code", {"O'NE"}, "(Local = :cv0)", {"O'NE"}},
        {"leading zeros", {"00123"}, "(Local = :cv0)", {"00123"}},
        {"code named like a column", {"Local"}, "(Local = :cv0)", {"Local"}},
    };
    for (const Case &c : cases) {
        // Each code becomes its own bound equality, with placeholders :cv0, :cv1 and so on in pick
        // order, which is why the values list equals the codes as given.
        const SqlCondition local = anyOf(QStringLiteral("Local"), c.codes);
        EXPECT_EQ(local.text(), c.text) << c.name;
        EXPECT_EQ(local.binds().values(), QVariantList(c.codes.begin(), c.codes.end())) << c.name;
        // The same picks on the table's code column find exactly the picked rows.
        EXPECT_EQ(matching(env.db(), anyOf(QStringLiteral("Codigo"), c.codes)), c.rows) << c.name;
    }
}

TEST(SqlCondition, NestedPartsKeepTheirOwnParenthesesAndBinds)
{
    SqlCondition inner(SqlCondition::Join::Or);
    inner.add(QStringLiteral("Zona = ?"), {QStringLiteral("N")}).add(QStringLiteral("Zona = ?"), {QStringLiteral("S")});
    SqlCondition all;
    // The empty text and the empty SqlCondition add nothing, so the result has only two parts.
    // Every "?" is renamed to the next :cvN across nested parts, so the inner Or's binds continue
    // at :cv2.
    all.add(QStringLiteral("Fecha >= ? AND Fecha <= ?"), {1, 2}).add(inner).add(QString()).add(SqlCondition());
    EXPECT_EQ(all.text(), QStringLiteral("((Fecha >= :cv0 AND Fecha <= :cv1) AND ((Zona = :cv2) OR (Zona = :cv3)))"));
    EXPECT_EQ(all.binds(), (QVariantMap{{":cv0", 1}, {":cv1", 2}, {":cv2", "N"}, {":cv3", "S"}}));
    EXPECT_EQ(SqlCondition().where(), QString());
}

// Typed text in a LIKE pattern matches itself only.
TEST(SqlCondition, LikeLiteralTakesWildcardsLiterally)
{
    // Each code holds one of the characters LIKE handling must neutralise (percent, underscore,
    // backslash and the exclamation mark), plus AB1 as a plain row.
    test::TestEnv env;
    execute(env.db(), QStringLiteral("INSERT INTO Clientes (Codigo, Local) VALUES ('A%1', 'x'), ('A_1', 'x'), "
                                     "('AB1', 'x'), ('A\\1', 'x'), ('A!1', 'x')"));
    const struct {
        const char *typed;
        QStringList rows;
    } cases[] = {{"A%", {"A%1"}}, {"A_", {"A_1"}}, {"A\\", {"A\\1"}}, {"A!", {"A!1"}},
                 {"A", {"A!1", "A%1", "AB1", "A\\1", "A_1"}}};
    // Each typed prefix is made literal and then given a trailing % wildcard. So "A%" must find
    // only A%1, while plain "A" finds all five rows.
    for (const auto &c : cases) {
        SqlCondition where;
        where.add(QStringLiteral("Codigo LIKE ?") + likeEscape(), {likeLiteral(QString::fromLatin1(c.typed)) + '%'});
        QStringList rows = matching(env.db(), where);
        EXPECT_EQ(rows, c.rows) << c.typed;
    }
}
