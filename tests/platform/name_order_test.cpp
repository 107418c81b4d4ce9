#include <gtest/gtest.h>

#include "platform/name_order.h"
#include "platform/schema.h"

using namespace ravelmon;

namespace {

// Clientes.Local is a name; MAQUINAS.Local (the client's code) and every Codigo are codes.
Schema namesAndCodes()
{
    Schema s;
    s.table(QStringLiteral("Clientes")).text(QStringLiteral("Codigo"), 5).text(QStringLiteral("Local"), 40).text(QStringLiteral("Poblacion"), 30)
        .integer(QStringLiteral("Orden"));
    s.table(QStringLiteral("MAQUINAS")).text(QStringLiteral("Codigo"), 10).text(QStringLiteral("Local"), 5).text(QStringLiteral("Modelo"), 20);
    s.table(QStringLiteral("Modelos")).text(QStringLiteral("Codigo"), 20).text(QStringLiteral("Modelo"), 40);
    s.names({{"Clientes", "Local Poblacion"}, {"Modelos", "Modelo"}});
    return s;
}

} // namespace

TEST(NameOrder, CollationFollowsNameColumnsWhereverTheyAreOrdered)
{
    const Schema schema = namesAndCodes();
    const struct {
        const char *name, *sql, *expected;
    } cases[] = {
        {"plain column, direction kept", "SELECT Codigo FROM Clientes ORDER BY Local DESC, Codigo",
         "SELECT Codigo FROM Clientes ORDER BY Local COLLATE ESPANOL DESC, Codigo"},
        {"quoted, as a dataset writes it", R"(SELECT "Codigo" FROM "Clientes" ORDER BY "Local", "Codigo" LIMIT 1)",
         R"(SELECT "Codigo" FROM "Clientes" ORDER BY "Local" COLLATE ESPANOL, "Codigo" LIMIT 1)"},
        {"same column name, a code in the other table",
         "SELECT Maq.Codigo FROM MAQUINAS Maq JOIN Clientes AS Cli ON Cli.Codigo = Maq.Local ORDER BY Maq.Local, Cli.Local",
         "SELECT Maq.Codigo FROM MAQUINAS Maq JOIN Clientes AS Cli ON Cli.Codigo = Maq.Local ORDER BY Maq.Local, Cli.Local COLLATE ESPANOL"},
        {"unqualified, found in the joined table",
         "SELECT m.Codigo FROM MAQUINAS m LEFT JOIN Clientes c ON c.Codigo = m.Local, Modelos o WHERE o.Codigo = m.Modelo "
         "ORDER BY Poblacion, o.Modelo, m.Modelo",
         "SELECT m.Codigo FROM MAQUINAS m LEFT JOIN Clientes c ON c.Codigo = m.Local, Modelos o WHERE o.Codigo = m.Modelo "
         "ORDER BY Poblacion COLLATE ESPANOL, o.Modelo COLLATE ESPANOL, m.Modelo"},
        {"result alias and number",
         "SELECT Cli.Local AS NomCli, Maq.Codigo FROM MAQUINAS Maq, Clientes Cli ORDER BY NomCli, 1, 2",
         "SELECT Cli.Local AS NomCli, Maq.Codigo FROM MAQUINAS Maq, Clientes Cli ORDER BY NomCli COLLATE ESPANOL, 1 COLLATE ESPANOL, 2"},
        {"a sub-query's column", "SELECT M.Local FROM (SELECT Cli.Local, Cli.Codigo FROM Clientes Cli) AS M ORDER BY M.Local",
         "SELECT M.Local FROM (SELECT Cli.Local, Cli.Codigo FROM Clientes Cli) AS M ORDER BY M.Local COLLATE ESPANOL"},
        {"a sub-query's aggregate is not the column", "SELECT M.N FROM (SELECT MAX(Local) AS N FROM Clientes) M ORDER BY M.N",
         "SELECT M.N FROM (SELECT MAX(Local COLLATE ESPANOL) AS N FROM Clientes) M ORDER BY M.N"},
        {"group and order, min and max", "SELECT Poblacion, MIN(Local), max(Codigo) FROM Clientes GROUP BY Poblacion ORDER BY Poblacion",
         "SELECT Poblacion, MIN(Local COLLATE ESPANOL), max(Codigo) FROM Clientes GROUP BY Poblacion COLLATE ESPANOL ORDER BY Poblacion COLLATE ESPANOL"},
        {"a term with its own collation or an expression", "SELECT Codigo FROM Clientes ORDER BY Local COLLATE ESPANOL_CI, upper(Local), Orden",
         "SELECT Codigo FROM Clientes ORDER BY Local COLLATE ESPANOL_CI, upper(Local), Orden"},
        {"correlated and nested sub-queries",
         "SELECT Codigo, (SELECT Local FROM Clientes c WHERE c.Codigo = m.Local ORDER BY Local LIMIT 1) FROM MAQUINAS m "
         "WHERE EXISTS (SELECT 1 FROM Clientes WHERE Codigo = m.Local GROUP BY Local) ORDER BY Local",
         "SELECT Codigo, (SELECT Local FROM Clientes c WHERE c.Codigo = m.Local ORDER BY Local COLLATE ESPANOL LIMIT 1) FROM MAQUINAS m "
         "WHERE EXISTS (SELECT 1 FROM Clientes WHERE Codigo = m.Local GROUP BY Local COLLATE ESPANOL) ORDER BY Local"},
        {"compound, by its first part's columns", "SELECT Local FROM Clientes UNION ALL SELECT Modelo FROM MAQUINAS ORDER BY 1",
         "SELECT Local FROM Clientes UNION ALL SELECT Modelo FROM MAQUINAS ORDER BY 1 COLLATE ESPANOL"},
        {"insert from a select", "INSERT INTO Modelos (Codigo, Modelo) SELECT Codigo, Local FROM Clientes ORDER BY Local",
         "INSERT INTO Modelos (Codigo, Modelo) SELECT Codigo, Local FROM Clientes ORDER BY Local COLLATE ESPANOL"},
        {"words inside texts and comments", "SELECT 'ORDER BY Local' FROM Clientes -- ORDER BY Local\nORDER BY Codigo",
         "SELECT 'ORDER BY Local' FROM Clientes -- ORDER BY Local\nORDER BY Codigo"},
        {"a table the schema does not declare", "SELECT Local FROM Otra ORDER BY Local", "SELECT Local FROM Otra ORDER BY Local"},
        {"nothing ordered", "UPDATE Clientes SET Local = :l WHERE Codigo = :c", "UPDATE Clientes SET Local = :l WHERE Codigo = :c"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(withNameCollation(QString::fromUtf8(c.sql), schema, QStringLiteral("ESPANOL")), QString::fromUtf8(c.expected)) << c.name;
}
