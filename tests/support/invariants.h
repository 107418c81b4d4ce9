#pragma once

// The one check every test of a path that writes money or ledgers ends with:
//
//     EXPECT_EQ(test::brokenInvariants(db), QStringList());
//
// Each line names a table, the row's key and the figure that is wrong:
// - every running balance (the clients' Prestamos, PrestamosRec, PrestamosPer, Vales and
//   ValesCarga; the machines' GastosMaq, CargasMaq and Hopper) stored as the program walks it;
// - the Hopper of a machine with a hopper ledger (types B, E, C, R, X) is its ledger's balance;
// - an invoice's totals, machine counts and lines are the sums of the collections stamped with
//   it, and a collection stamped with an invoice finds it;
// - one number per company and series: no two invoices share a company's number (`Control`,
//   `FacturaEmp`) or a client's `NumFra`;
// - every collection and ledger row names a client and a machine that exist;
// - "Comprobar recaudaciones con máquinas" finds nothing.
// It reads only, with a few statements, on a database file, in memory or on the server.

#include <QStringList>

namespace ravelmon {
class Database;
}

namespace ravelmon::test {

QStringList brokenInvariants(Database &db);

} // namespace ravelmon::test
