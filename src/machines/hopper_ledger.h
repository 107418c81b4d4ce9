#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>
#include <vector>

#include "platform/money.h"

namespace ravelmon {
class Database;
class Dataset;
}

namespace ravelmon::machines {

// Concepts of the hopper ledger (table "Hopper") written by the program.
namespace hopper {
inline const QString CargaInicial = QStringLiteral("CARGA INICIAL");
inline const QString CargaHopper = QStringLiteral("CARGA HOPPER");
inline const QString RecuperacionHopper = QStringLiteral("RECUPERACION HOPPER");
inline const QString CargaRecaudador = QStringLiteral("CARGA DE RECAUDADOR");
inline const QString DescargaRecaudador = QStringLiteral("DESCARGA DE RECAUDADOR");
inline const QString SobraPorAjuste = QStringLiteral("SOBRA POR AJUSTE");
inline const QString FaltaPorRecuperacion = QStringLiteral("FALTA POR RECUPERACION");
inline const QString SobraEnRecaudacion = QStringLiteral("SOBRA EN RECAUDACION");
inline const QString FaltaEnRecaudacion = QStringLiteral("FALTA EN RECAUDACION");
inline const QString ChequeoHopper = QStringLiteral("CHEQUEO HOPPER");
inline const QString RegularizacionVersion = QStringLiteral("REGULARIZACION VERSION");
inline const QString RegularizacionHopper = QStringLiteral("REGULARIZACION HOPPER");
inline const QString CierreDiferencia = QStringLiteral("CIERRE DE DIFERENCIA");
inline const QString CambioMonedas = QStringLiteral("CAMBIO DE MONEDAS");

// Difference concepts of the closing. List A (ledger window, new collection) names the voucher
// concepts with a leading "*", so voucher rows never match it and count towards the hopper sum;
// list B (hopper check breakdown, installation) counts them as differences.
const QStringList &listaA();
const QStringList &listaB();

// A check point opens a period of the ledger: the closing walks back to the last one.
bool isCheckPoint(const QString &concepto);

// The running balance after a row, given the balance before it. A "CHEQUEO HOPPER" row is a
// count of what the hopper holds: the balance after it is its amount, whatever the rows before
// it left (with the automatic closing on, the closing rows before it have brought them to 0).
// Every other row adds its signed amount. This is the one rule of the ledger's balance: the
// recomputations, the closing's basis, a back-dated row and the machine's Hopper all follow it.
Money balanceAfter(Money before, const QString &concepto, Money importe);
// Whether the balance after a row of this concept is its amount alone (balanceAfter).
bool setsBalance(const QString &concepto);
// The order of one machine's rows, as the columns of an ORDER BY: date, then the order the rows
// were written in. The running balance follows it.
QString ledgerOrder();

// Machine types that have a hopper ledger window ("Control de Hopper").
bool tipoConHopper(const QString &tipo);      // B, E, C, R, X
// Machine types with load vouchers and a counted hopper.
bool tipoConVales(const QString &tipo);       // B, E, C, R
} // namespace hopper

// What the closing reads the check point's value from.
enum class ClosingBasis { Importe, Saldo };

// One closing of a machine's ledger at a client, as its caller sets it up:
//  - ledger window save:    basis Importe, listaA(), usuario = the new row's Usuario
//  - new collection save:   basis Importe, listaA(), usuario = the collector; versionOnly for
//                           collections of types other than B, C, R, E
//  - hopper check breakdown: basis Saldo, listaB(), usuario "PC"
//  - installation:          basis Saldo, listaB(), usuario "PC"
struct ClosingRequest {
    QString maquina;
    QString local;
    QDate fecha;
    QString usuario;
    ClosingBasis basis = ClosingBasis::Importe;
    QStringList differenceConcepts;
    // Write at most the "REGULARIZACION VERSION" of a first closing; the ordinary closing rows
    // are skipped (a collection of a machine type without a counted hopper).
    bool versionOnly = false;
};

// A row the closing (or its caller) wrote.
struct WrittenRow {
    QString concepto;
    Money importe;
    bool operator==(const WrittenRow &) const = default;
};

// The hopper ledger of the machines: its closing (RegularizarHopper), its running balance
// (CalcuSaldo) and the rows other parts of the program append. No window in here.
//
// How the callers of a hopper check use it (closing and check row are one unit):
//   HopperLedger h(db);
//   // new collection: closing when the machine is active, the automatic closing is on and the
//   // counted hopper is not 0; ordinary closing rows and check row only for types B, C, R, E
//   h.closeAndCheck({maquina, codLocal, fecha, recaudador, ClosingBasis::Importe, hopper::listaA(),
//                    !hopper::tipoConVales(tipo)},
//                   activo && HopperLedger::automatico(db) && !fijo.isZero(),
//                   hopper::tipoConVales(tipo) ? std::optional(fijo) : std::nullopt);
//   // hopper check breakdown and installation: check row always, closing when automatic
//   h.closeAndCheck({maquina, local, fecha, "PC", ClosingBasis::Saldo, hopper::listaB()},
//                   HopperLedger::automatico(db), total);
// The caller then sets the machine's fields (Hopper, HopperAut, FechaRevisado...) as its rules say,
// inside its own Transaction when those must go with the rows (transactions nest).
//
// Ledger order: Maquina, Fecha, then the row id (the order in which rows were written).
// Rows are appended with an empty Saldo; CalcuSaldo writes Saldo (and a back-dated append keeps
// the later Saldos right), and the first closing of a machine reads the rows with an empty Saldo
// after the last one with a Saldo as "written since the last recomputation". The balance of a
// row, stored or worked out, follows hopper::balanceAfter.
class HopperLedger {
public:
    explicit HopperLedger(Database &db) : db_(db) {}

    // The closing of machine M at client L on date D (rows written with Maquina M, Fecha D,
    // Local L, Usuario U and an empty Saldo):
    //  - a machine with no "CIERRE DE DIFERENCIA" or "CHEQUEO HOPPER" row at any client, nor a
    //    "CARGA INICIAL" or "CARGA HOPPER" dated after 9 May 2014, is closed for the first time:
    //    the rows of L since the last one with a Saldo, plus that Saldo, are cancelled by one
    //    "REGULARIZACION VERSION" row (nothing when they add up to 0 or L has no rows);
    //  - otherwise the rows of L after the last check point P are split into the difference sum
    //    (concepts in the request's list) and the hopper sum (the rest); "REGULARIZACION HOPPER"
    //    cancels P's basis value plus the hopper sum when P is a check point (nothing when that
    //    is 0), or the hopper sum alone when the walk reached the first row without a check point;
    //    "CIERRE DE DIFERENCIA" cancels the difference sum when it is not 0. With basis Saldo,
    //    P's value is its stored Saldo, or its running balance worked out when that is empty.
    // Runs before the caller writes its check row; use closeAndCheck to write both as one unit.
    // Throws DbError; returns the rows written, in order.
    std::vector<WrittenRow> RegularizarHopper(const ClosingRequest &r);

    // The closing (when runClosing) and then, when checkRow is given, the caller's
    // "CHEQUEO HOPPER" row of that amount, in one transaction: either all are written or none.
    std::vector<WrittenRow> closeAndCheck(const ClosingRequest &r, bool runClosing, std::optional<Money> checkRow);

    struct Balance {
        Money saldo;         // the machine's theoretical hopper
        Money sumaCierres;   // sum of its "CIERRE DE DIFERENCIA" rows
    };
    // Rewrites Saldo of every row of the machine (all clients) in ledger order and sets the
    // machine's Hopper to the final balance, in one transaction. When `maquinas` is the machine
    // window's table on this machine, its current record follows the stored value.
    Balance CalcuSaldo(const QString &maquina, Dataset *maquinas = nullptr);
    // The recomputation of the utilities ("Recalcular saldos"): every Saldo up to the last row
    // that carries one is made right (an empty one among them is filled); the rows after it keep
    // their Saldo empty, for they are the rows written since the last recomputation that a first
    // closing reads as such. The machine's Hopper becomes the ledger's balance. Only values that
    // differ are written, in one transaction; a sound ledger is left untouched.
    Balance repairSaldo(const QString &maquina);
    // The sum of the closing rows, without recomputing anything.
    Money sumaCierres(const QString &maquina) const;
    // The machine's running balance as its rows stand (worked out, stored Saldos not read).
    Money balance(const QString &maquina) const;
    // Runs `change` (rows of the machine written, changed or deleted) and moves the machine's
    // Hopper by what it moved the balance, in one transaction under the machine's locks; returns
    // that move. A movement dated before a later check moves nothing: the check counted it.
    Money followChange(const QString &maquina, Dataset *maquinas, const std::function<void()> &change);

    // Stores the running balance of row `id` and of the rows before it whose Saldo is empty, as a
    // recomputation would: a Saldo stays empty only on the rows written after the last stored one.
    void storeBalanceThrough(const QString &maquina, qlonglong id);

    // Appends one row; returns its id. Saldo stays empty, unless the row's date puts it before
    // rows that carry a Saldo: then their balances follow it and it gets its own.
    qlonglong appendRow(const QString &maquina, const QDate &fecha, const QString &concepto, Money importe,
                        const QString &local, const QString &usuario, const QVariant &idCarga = {});

    // The control record's switch of the automatic closing.
    static bool automatico(Database &db);

private:
    Database &db_;
};

// Writes fields of a MAQUINAS row and keeps the machine window's table in step: when `maquinas`
// is on that machine, a record being edited gets the stored values (so its later post does not
// write old ones back) and a browsed one is read again.
void storeMachineFields(Database &db, Dataset *maquinas, const QString &codigo, const QVariantMap &values);
// Keeps the machine window's table in step after fields of the machine were written by SQL.
void syncMachineRecord(Database &db, Dataset *maquinas, const QString &codigo, const QStringList &fields);
// Adds `delta` to the machine's Hopper (an empty Hopper counts 0); returns the new value.
Money addToMachineHopper(Database &db, Dataset *maquinas, const QString &codigo, Money delta);

} // namespace ravelmon::machines
