/*
 * Checks that test::brokenInvariants reports nothing for one consistent data set, and exactly the
 * expected lines when a single UPDATE breaks one rule. expectEachCaseNamed seeds that data set
 * once. It then runs each case inside a transaction that is rolled back, so every case starts from
 * the same sound data. The same check runs twice: against the local test environment's database,
 * and against a shared server database built from every declared table, which is skipped when no
 * server is reachable.
 */
#include <gtest/gtest.h>

#include <optional>

#include "app/all_tables.h"
#include "platform/database.h"
#include "platform/schema.h"
#include "support/invariants.h"
#include "support/shared_database.h"
#include "support/test_env.h"

using namespace ravelmon;

// The check path tests end with: a sound world gives no line, and each invariant broken alone
// gives the one line that names it.
inline namespace invariants_test {

// Client 00001 with a loan, machine M001 (B) installed there with its expenses, a load voucher
// and a hopper ledger whose check row sets the balance (20, a check of 25, then 5 more: 30, each
// row's balance stored), and its collection of 5 December invoiced.
void seedSoundWorld(Database &db)
{
    // The figures agree with one another. The loan is 50 debit, then a 20 credit, leaving 30. The
    // hopper runs 20, then the check row resets it to 25 (not 45), then 5 more gives 30, which
    // matches MAQUINAS.Hopper. The collection's EurLocal 25 equals the invoice's TotalB and the
    // line's Neto. CantiMaqB 1 counts its single collection. Its Entrada 1000 equals the machine's
    // Entrada1.
    for (const char *sql : {
             "INSERT INTO Clientes (Codigo, Local) VALUES ('00001', 'BAR UNO')",
             "INSERT INTO MAQUINAS (Codigo, Tipo, Activo, Local, Modelo, Hopper, Entrada1, Salida1) "
             "VALUES ('M001', 'B', 'SI', '00001', 'MOD', 30, 1000, 500)",
             "INSERT INTO Prestamos (Cliente, Fecha, Concepto, Debe, Haber, Saldo) VALUES ('00001', '2026-12-01', 'PRESTAMO', 50, 0, 50)",
             "INSERT INTO Prestamos (Cliente, Fecha, Concepto, Debe, Haber, Saldo) VALUES ('00001', '2026-12-05', 'PAGO', 0, 20, 30)",
             "INSERT INTO GastosMaq (Maquina, Fecha, Concepto, Debe, Haber, Saldo) VALUES ('M001', '2026-12-02', 'REPARACION', 10, 0, 10)",
             "INSERT INTO CargasMaq (Maquina, Fecha, Hora, Concepto, Local, Debe, Haber, Saldo) "
             "VALUES ('M001', '2026-12-01', '09:00:00', 'CARGA HOPPER', '00001', 20, 0, 20)",
             "INSERT INTO Hopper (Maquina, Fecha, Concepto, Importe, Local, Saldo) VALUES ('M001', '2026-12-01', 'CARGA INICIAL', 20, '00001', 20)",
             "INSERT INTO Hopper (Maquina, Fecha, Concepto, Importe, Local, Saldo) VALUES ('M001', '2026-12-03', 'CHEQUEO HOPPER', 25, '00001', 25)",
             "INSERT INTO Hopper (Maquina, Fecha, Concepto, Importe, Local, Saldo) VALUES ('M001', '2026-12-05', 'CARGA DE RECAUDADOR', 5, '00001', 30)",
             "INSERT INTO Recauda (Fecha, CodLocal, Maquina, Tipo, Entrada, Salida, EurBruto, EurLocal, EurEmpresa, EurTasas, Factura) "
             "VALUES ('2026-12-05', '00001', 'M001', 'B', 1000, 500, 50, 25, 20, 5, '00001/1*1')",
             "INSERT INTO Facturas (NumFra, FacturaEmp, Fecha, CodLocal, NomCliente, Control, RecaudaB, TotalB, CantiMaqB, FacturaVaria) "
             "VALUES ('00001/1', '1', '2026-12-31', '00001', 'BAR UNO', 'E1', 50, 25, 1, 0)",
             "INSERT INTO Lineas (Factura, Fecha, Cli, Maquina, Tipo, Bruto, Local, Neto) "
             "VALUES ('00001/1', '2026-12-31', '00001', 'M001', 'B', 50, 25, 25)",
         })
        execute(db, QString::fromUtf8(sql));
}

// One scenario: the statement that breaks the sound data, and the exact list of lines it must
// produce.
struct Broken {
    const char *name;
    // Null for the sound case, which runs no statement and must report nothing.
    const char *sql;        // breaks one invariant of the sound world
    QStringList expected;   // the lines that name it; none for a world still sound
};

// "WHERE Id = n" relies on the seeded rows taking Ids 1, 2, 3 in insertion order, which is also
// the "fila" each message names. The 10.0001 case shows that balances are compared beyond whole
// cents. The type 'A' case shows that only some machine types are checked against a hopper ledger:
// B and X are, A is not.
const Broken Cases[] = {
    {"sound", nullptr, {}},
    {"client ledger balance", "UPDATE Prestamos SET Saldo = 40 WHERE Id = 2",
     {"Prestamos cliente 00001, fila 2: Saldo 40,00, su saldo es 30,00"}},
    {"client ledger balance empty", "UPDATE Prestamos SET Saldo = NULL WHERE Id = 1",
     {"Prestamos cliente 00001, fila 1: Saldo vacío, su saldo es 50,00"}},
    {"machine expenses balance a fraction of a cent away", "UPDATE GastosMaq SET Saldo = 10.0001",
     {"GastosMaq máquina M001, fila 1: Saldo 10,0001, su saldo es 10,00"}},
    {"load voucher balance", "UPDATE CargasMaq SET Saldo = 0", {"CargasMaq máquina M001, fila 1: Saldo 0,00, su saldo es 20,00"}},
    {"hopper check row stored as added to the balance", "UPDATE Hopper SET Saldo = 45 WHERE Id = 2",
     {"Hopper máquina M001, fila 2: Saldo 45,00, su saldo es 25,00"}},
    {"hopper balance empty before a stored one", "UPDATE Hopper SET Saldo = NULL WHERE Id = 1",
     {"Hopper máquina M001, fila 1: Saldo vacío, su saldo es 20,00"}},
    {"machine hopper apart from its ledger", "UPDATE MAQUINAS SET Hopper = 50",
     {"MAQUINAS M001: Hopper 50,00, el saldo de su control de hopper es 30,00"}},
    {"hopper balance of the last row empty", "UPDATE Hopper SET Saldo = NULL WHERE Id = 3",
     {"Hopper máquina M001, fila 3: Saldo vacío, su saldo es 30,00"}},
    {"an X machine's hopper apart from its ledger", "UPDATE MAQUINAS SET Hopper = 50, Tipo = 'X'",
     {"MAQUINAS M001: Hopper 50,00, el saldo de su control de hopper es 30,00"}},
    {"a machine without a hopper ledger keeps its own", "UPDATE MAQUINAS SET Hopper = 50, Tipo = 'A'", {}},
    {"invoice services total", "UPDATE Facturas SET TotalB = 20", {"Facturas 00001/1 00001 2026-12-31: TotalB 20,00, sus recaudaciones dan 25,00"}},
    {"invoice machine count", "UPDATE Facturas SET CantiMaqB = 2", {"Facturas 00001/1 00001 2026-12-31: CantiMaqB 2, sus recaudaciones dan 1"}},
    {"invoice line", "UPDATE Lineas SET Neto = 20", {"Lineas 00001/1 2026-12-31 M001: Neto 20,00, sus recaudaciones dan 25,00"}},
    {"collection stamped with no invoice", "UPDATE Recauda SET Factura = '00001/2*2'",
     {"Recauda 2026-12-05 00001 M001: Factura 00001/2*2, no hay tal factura"}},
    {"collection of an unknown client", "UPDATE Recauda SET CodLocal = '00009'", {"Recauda 2026-12-05 00009 M001: el cliente 00009 no existe"}},
    {"loans of an unknown client", "UPDATE Prestamos SET Cliente = '00009'",
     {"Prestamos fila 1: el cliente 00009 no existe", "Prestamos fila 2: el cliente 00009 no existe"}},
    {"load voucher of an unknown machine", "UPDATE CargasMaq SET Maquina = 'M009'", {"CargasMaq fila 1: la máquina M009 no existe"}},
    {"load voucher at an unknown client", "UPDATE CargasMaq SET Local = '00009'", {"CargasMaq fila 1: el cliente 00009 no existe"}},
    {"machine's counters apart from its latest collection", "UPDATE MAQUINAS SET Entrada1 = 1500",
     {"Comprobar recaudaciones con máquinas: M001 | 00001 | 05/12/2026 | Contador de entrada de la máquina distinto de su última "
     "recaudación | 1000 | 1500"}},
};

// Each case is broken inside a transaction that is rolled back, so one world serves them all.
void expectEachCaseNamed(Database &db)
{
    seedSoundWorld(db);
    for (const Broken &c : Cases) {
        SCOPED_TRACE(c.name);
        // Each iteration gets its own transaction, so no change from one case leaks into the next.
        Transaction t(db);
        if (c.sql)
            execute(db, QString::fromUtf8(c.sql));
        // The whole list is compared, so a case that also triggers another rule, or names its rule
        // twice, fails.
        EXPECT_EQ(test::brokenInvariants(db), c.expected);
        // Rolled back explicitly so the seeded data is whole again before the next case opens its
        // transaction.
        t.rollbackNow();
    }
    // Confirms that every rollback really restored the sound data.
    EXPECT_EQ(test::brokenInvariants(db), QStringList());
}

} // namespace invariants_test

TEST(Invariants, EachBrokenOneIsNamedAlone)
{
    test::TestEnv env;
    expectEachCaseNamed(env.db());
}

TEST(Invariants, EachBrokenOneIsNamedAloneOnTheServer)
{
    // Skips rather than fails when no test server is running.
    if (!test::SharedDatabase::serverAvailable())
        GTEST_SKIP() << "no test MariaDB server (scripts/ravelmon.sh test starts one)";
    Schema schema;
    // The server database gets its tables from every table declaration the application has, so the
    // seed statements find the same tables as in the local environment.
    declareAllTables(schema);
    test::SharedDatabase server(test::SharedDatabase::Kind::Server, schema);
    expectEachCaseNamed(server.db());
}
