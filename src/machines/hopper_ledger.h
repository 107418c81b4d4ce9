#pragma once

#include <QDate>
#include <QString>
#include <QTime>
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
// The order of one machine's rows, as the columns of an ORDER BY: date, hour, then the order the
// rows were written in (the rows one writer writes at one hour: a collection's movement, its
// differences, its closing and its count). The running balance follows it, and so does every
// reader and writer of the ledger. A row without an hour (typed by an earlier version) comes
// first in its day. `alias` prefixes the columns ("Hop" gives "Hop.Fecha, ..."); descending
// turns every column around (the row before a place, the last row).
QString ledgerOrder(const QString &alias = {}, bool descending = false);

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
    // Close the rows dated on or before `fecha` only (a past collection's rows written again,
    // with later days' rows after them); otherwise from the ledger's last row at the client.
    bool throughDate = false;
    // The hour of the rows written: the movement's own (a collection's, a check's). Every writer
    // gives it.
    QTime hora;
};

// A row the closing (or its caller) wrote.
struct WrittenRow {
    QString concepto;
    Money importe;
    bool operator==(const WrittenRow &) const = default;
};

// One machine whose figures a re-derivation put right (the upgrade's and the utilities' list).
struct CorrectedHopper {
    QString maquina;
    Money hopperWas, hopper;   // the machine's Hopper before and after
    int rowsCorrected = 0;     // stored balances that were wrong (an empty one filled is not counted)
};

// The hopper ledger of the machines: its closing (RegularizarHopper), its running balance
// (rederive, the one writer of it) and the rows other parts of the program append. No window in
// here.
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
//
// Every writer of the ledger only adds, changes or deletes rows, and then calls rederive() from
// the first date it touched, inside its own Transaction and under the machine's locks: that call
// alone writes the stored balances (Saldo) and the machine's Hopper, which is the ledger's
// balance. No writer works out a Saldo or a Hopper itself.
//
// Ledger order: Maquina, then hopper::ledgerOrder() (date, hour, the order rows were written).
class HopperLedger {
public:
    explicit HopperLedger(Database &db) : db_(db) {}

    // The closing of machine M at client L on date D (rows written with Maquina M, Fecha D,
    // Local L, Usuario U and an empty Saldo, left to the caller's rederive()):
    //  - a machine with no "CIERRE DE DIFERENCIA" or "CHEQUEO HOPPER" row at any client, nor a
    //    "CARGA INICIAL" or "CARGA HOPPER" dated after 9 May 2014, is closed for the first time:
    //    the rows of L since the last one with a Saldo, plus that Saldo, are cancelled by one
    //    "REGULARIZACION VERSION" row (nothing when they add up to 0 or L has no rows);
    //  - otherwise the rows of L after the last check point P are split into the difference sum
    //    (concepts in the request's list) and the hopper sum (the rest); "REGULARIZACION HOPPER"
    //    cancels P's basis value plus the hopper sum when P is a check point (nothing when that
    //    is 0), or the hopper sum alone when the walk reached the first row without a check point;
    //    "CIERRE DE DIFERENCIA" cancels the difference sum when it is not 0. With basis Saldo,
    //    P's value is its running balance as the rows stand (what its Saldo holds once derived).
    // Runs before the caller writes its check row; use closeAndCheck to write both as one unit.
    // Throws DbError; returns the rows written, in order.
    std::vector<WrittenRow> RegularizarHopper(const ClosingRequest &r);

    // The closing (when runClosing) and then, when checkRow is given, the caller's
    // "CHEQUEO HOPPER" row of that amount, in one transaction: either all are written or none.
    std::vector<WrittenRow> closeAndCheck(const ClosingRequest &r, bool runClosing, std::optional<Money> checkRow);

    struct Rederived {
        Money saldo;              // the ledger's balance, now the machine's Hopper
        Money hopperWas;          // the machine's Hopper before
        int rowsCorrected = 0;    // stored balances that were wrong
        int rowsFilled = 0;       // empty balances filled
        bool changed() const { return rowsCorrected > 0 || hopperWas != saldo; }
    };
    // The one writer of the ledger's derived figures: stores the running balance (Saldo) of the
    // machine's rows from the first one dated `from` on (every row when `from` is not valid),
    // walking on from the stored balance of the row before it, and sets the machine's Hopper to
    // the ledger's balance. Only values that differ are written; a sound ledger is left as it is.
    // In one transaction under the machine's locks (the caller's, when it holds them). When
    // `maquinas` is the machine window's table on this machine, its record follows.
    Rederived rederive(const QString &maquina, const QDate &from = {}, Dataset *maquinas = nullptr);
    // Every machine's ledger re-derived whole, in one walk over the table (the upgrade of a
    // database: it runs inside the caller's transaction). Machines of a type with a hopper ledger
    // and no rows get a Hopper of 0. Returns the machines whose figures were wrong.
    static std::vector<CorrectedHopper> rederiveAll(Database &db);

    struct Balance {
        Money saldo;         // the machine's theoretical hopper
        Money sumaCierres;   // sum of its "CIERRE DE DIFERENCIA" rows
    };
    // The ledger window's recomputation: the whole ledger re-derived, with its closings total.
    Balance CalcuSaldo(const QString &maquina, Dataset *maquinas = nullptr);
    // The sum of the closing rows, without recomputing anything.
    Money sumaCierres(const QString &maquina) const;
    // The machine's running balance as its rows stand (worked out, stored Saldos not read).
    Money balance(const QString &maquina) const;
    // The same, over the rows that come before a movement of this date and hour in ledger order
    // (a row of that day without an hour comes before it).
    Money balanceBefore(const QString &maquina, const QDate &fecha, const QTime &hora) const;

    // Appends one row with an empty Saldo, at the hour of the movement it records; returns its
    // id. The writer calls rederive() once its rows are written.
    qlonglong appendRow(const QString &maquina, const QDate &fecha, const QString &concepto, Money importe,
                        const QString &local, const QString &usuario, const QTime &hora = {}, const QVariant &idCarga = {});

    // The check row a collection wrote with its count (the automatic closing on): of its
    // machine, date and client, not an installation's or a hopper check breakdown's ("PC"), the
    // collector's first. Empty when the collection wrote none.
    struct CheckRow {
        qlonglong id = 0;
        Money importe;
    };
    std::optional<CheckRow> collectionCheck(const QString &maquina, const QDate &fecha, const QString &local,
                                            const QString &recaudador) const;

    // The control record's switch of the automatic closing.
    static bool automatico(Database &db);

private:
    // The balance after the last of the machine's rows `where` picks, worked out.
    Money balanceOf(const QString &where, const QVariantMap &binds) const;
    Database &db_;
};

// The write level whose opening re-derives every hopper ledger: the earlier versions added the
// checks to the balance, or left the balances of rows they wrote empty.
inline constexpr int HopperLedgersRederivedAtLevel = 4;
// That upgrade step (Schema::addUpgrade): every ledger re-derived, and what to tell the user:
// which machines' figures it put right (empty when none).
QString rederiveHopperLedgersOnUpgrade(Database &db);
// The write level whose opening gives the ledger's rows their hours and re-derives every ledger
// in the order of date and hour: the earlier versions read a day's rows in the order they were
// written, and posted a device's loads after its collections.
inline constexpr int HopperLedgersByHourAtLevel = 5;
// That upgrade step: each row's hour from what it records (a load voucher's, its collection's;
// an installation's rows at midnight), a row that records nothing known the hour of the row
// written before it that day (it stays where it stood); then every ledger re-derived, and what
// to tell the user (empty when no figure changed).
QString orderHopperLedgersByHourOnUpgrade(Database &db);

// Writes fields of a MAQUINAS row and keeps the machine window's table in step: when `maquinas`
// is on that machine, a record being edited gets the stored values (so its later post does not
// write old ones back) and a browsed one is read again.
void storeMachineFields(Database &db, Dataset *maquinas, const QString &codigo, const QVariantMap &values);
// Keeps the machine window's table in step after fields of the machine were written by SQL.
void syncMachineRecord(Database &db, Dataset *maquinas, const QString &codigo, const QStringList &fields);

} // namespace ravelmon::machines
