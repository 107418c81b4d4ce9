#pragma once

// Collection utilities of the company window's utilities page (process 40).
//
// - Recompute balances: every running ledger walked again from its rows, in one transaction
//   that takes every ledger's and machine's locks at its start:
//   each client's loans and vouchers ledgers, each machine's expenses and load vouchers, and
//   each machine's hopper ledger (which also sets the machine's Hopper). Lists each ledger whose
//   stored balances were wrong, with the rows rewritten and its last balance before and after.
// - Check collections against machines: reads only. Lists each active machine whose counters
//   differ from the readings of its last collection at the client where it stands, and each
//   collection whose readings are below those of the collection before it at the same client
//   (counters that run backwards give a wrong gross).
//
// Both check the rights (modifying for the recomputation, opening for the check), ask first
// (any answer but Yes abandons with Abort) and report their steps through `progress`.

#include "platform/utility_run.h"

namespace ravelmon {
class Database;
class Session;
namespace collections {

// What checkCollections lists, without its rights or its question: reads only.
UtilityResult collectionsAgainstMachines(Database &db, const Progress &progress = {});

class CollectionUtilities {
public:
    static constexpr int Process = 40;

    explicit CollectionUtilities(Session &s) : s_(s) {}

    UtilityResult recomputeBalances(const Progress &progress = {});
    UtilityResult checkCollections(const Progress &progress = {});

    static inline const QString AskRecompute = QStringLiteral(
        "Se van a recalcular los saldos de todos los préstamos y vales de los clientes y de los gastos, vales "
        "de carga y control de hopper de las máquinas. ¿Desea continuar?");
    static inline const QString AskCheck = QStringLiteral(
        "Se van a comprobar los contadores de las máquinas con sus últimas recaudaciones y las lecturas de "
        "cada recaudación con la anterior. No se modifica nada. ¿Desea continuar?");

private:
    Session &s_;
};

} // namespace collections
} // namespace ravelmon
