#pragma once

#include <QDate>
#include <QString>
#include <QVariantMap>
#include <array>
#include <functional>

#include "platform/money.h"

namespace ravelmon {
class Database;
class Dataset;
class Session;
}

namespace ravelmon::machines {

// The hopper check breakdown: the hopper amounts per denomination of one row of the coin and
// note counters (ContadoresGPRS, one row per machine and date), their total, and what storing
// the row writes with it.
//
// Storing (one transaction with the row, so a row that cannot be written leaves ledger and
// machine as they were and a retry writes the closing once):
//  - Machine (from the machine window): the ledger's closing when the automatic closing is on,
//    then a "CHEQUEO HOPPER" row of the total (HopperLedger::closeAndCheck, basis Saldo, list B,
//    user "PC"); the machine's HopperAut, FechaRevisado and HoraUltChequeo, and its Hopper: the
//    ledger's balance re-derived from the check's date (HopperLedger::rederive);
//  - CashCount (editable, from a cash count): the machine's fields but its Hopper only when the
//    count is a stored collection's (`storesMachine`): the count, once stored, sets the
//    collection's own check row and the Hopper with it; a new collection's save sets its
//    machine itself.
// The total handed on is the total as shown, read back: to the cent.
class HopperCheck {
public:
    enum class Mode { View = 0, Machine = 1, CashCount = 2 };

    // The nine hopper amounts, coins first.
    static constexpr std::array<const char *, 9> Amounts{"Hopper010", "Hopper020", "Hopper050", "Hopper1", "Hopper2",
                                                         "Hopper5",   "Hopper10",  "Hopper20",  "Hopper50"};
    static inline const QString OtherClientsRow = QStringLiteral(
        "Los contadores de esta máquina y fecha pertenecen a la recaudación de otro cliente. No se ha grabado.");

    // Sum of the hopper amounts that are not empty; negative ones count.
    static Money total(const QVariantMap &row);
    // The total as shown: "1.234,57 €".
    static QString shownTotal(Money total);
    // A shown total read back: its last two characters (the space and the currency sign) cut
    // off, every "." removed.
    static Money storedTotal(const QString &shown);

    // Machine: `maquina` is the machine window's machine; the row shown is that of its
    // FechaRevisado. CashCount and View: the count's machine, date and client. `rows`: where the
    // row lives: a new collection's own rows (its count's check), else the main database.
    HopperCheck(Session &s, Mode mode, QString maquina, QDate fecha = {}, QString codLocal = {},
                bool storesMachine = false, Database *rows = nullptr);

    Mode mode() const { return mode_; }
    Database &rows() const { return rows_; }
    const QDate &fecha() const { return fecha_; }
    // A row that another client's collection wrote: shown, never changed from here.
    bool heldByOtherClient(const QVariantMap &row) const;

    // Makes `contadores` (a cursor on ContadoresGPRS, closed) this check's table: the row of
    // the machine and date; a new row (Machine) as a new check of today; a post refused for
    // another client's row and otherwise written with what storing writes. `maquinas`: the
    // machine window's table, kept in step. `stored` gets the stored total after the commit.
    void attach(Dataset &contadores, Dataset *maquinas, std::function<void(Money)> stored);
    // After a new check is stored the table shows that check (its date is the check's).
    void follow(Dataset &contadores);

private:
    void newRow(Dataset &ds);

    Session &s_;
    Mode mode_;
    Database &rows_;
    QString maquina_;
    QDate fecha_;
    QString codLocal_;
    bool storesMachine_;
    Money total_;         // the total and date of the row being stored
    QDate storedDate_;
};

} // namespace ravelmon::machines
