/*
 * Checks the employee dataset that Operators opens on a test session. The tests cover the defaults
 * and checks applied when a record is inserted, the code list that results, and the confirmation
 * asked before a row is deleted.
 */
#include <gtest/gtest.h>

#include "platform/database.h"
#include "platform/dataset.h"
#include "service/operators.h"
#include "support/qt_print.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::service;

TEST(Operators, ANewEmployeeStartsWithItsFlagsClearAndNeedsAnUnusedCode)
{
    test::TestEnv env;
    // The seeded PEPE row is inactive, so both the duplicate check and the code list see inactive
    // employees.
    execute(env.db(), QStringLiteral("INSERT INTO Empleados (Codigo, Tipo, INACTIVO) VALUES ('PEPE', 'TECNICO', 1)"));
    Operators o(env.session());
    o.open();
    Dataset &d = o.TEmpleados();
    d.append();
    for (const char *flag : {"OCULTARINFOREC", "BLOQUEARRESTELEM", "INACTIVO"})
        EXPECT_EQ(d.value(QString::fromLatin1(flag)), QVariant(0)) << flag;
    EXPECT_TRUE(d.isNull(QStringLiteral("Nombre")));
    EXPECT_THROW(d.post(), Abort);
    EXPECT_EQ(env.msg().texts(), QStringList{"CÓDIGO DE OPERARIO OBLIGATORIO"});
    d.setValue(QStringLiteral("Codigo"), QStringLiteral("PEPE"));
    // A duplicate code fails the post but leaves the record in Insert, so the user can correct the
    // code.
    EXPECT_THROW(d.post(), DuplicateKeyError);
    EXPECT_EQ(d.state(), DsState::Insert);
    d.setValue(QStringLiteral("Codigo"), QStringLiteral("JUAN LUIS"));
    d.post();
    // Inactive employees stay in the code list.
    EXPECT_EQ(o.codigos(), (QStringList{"JUAN_LUIS", "PEPE"}));
    EXPECT_EQ(scalar(env.db(), QStringLiteral("SELECT INACTIVO FROM Empleados WHERE Codigo = 'JUAN_LUIS'")).toInt(), 0);
}

TEST(Operators, DeletingAsksAndChecksNothingElse)
{
    test::TestEnv env;
    execute(env.db(), QStringLiteral("INSERT INTO Empleados (Codigo) VALUES ('PEPE')"));
    execute(env.db(), QStringLiteral("INSERT INTO Clientes (Codigo, Local, Recaudador) VALUES ('00001', 'UNO', 'PEPE')"));
    Operators o(env.session());
    o.open();
    env.msg().answer(MsgResult::No);
    // With the answer No, remove aborts and the row stays.
    EXPECT_THROW(o.TEmpleados().remove(), Abort);
    EXPECT_EQ(o.codigos(), QStringList{"PEPE"});
    // Still named by a client, deleted all the same.
    o.TEmpleados().remove();
    // The question is shown on both attempts, refused or not.
    EXPECT_EQ(env.msg().texts(), (QStringList{"¿DESEA BORRAR EL OPERARIO?", "¿DESEA BORRAR EL OPERARIO?"}));
    EXPECT_EQ(o.codigos(), QStringList{});
}
