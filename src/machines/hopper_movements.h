#pragma once

#include <QDate>
#include <QObject>
#include <QStringList>
#include <memory>

#include "platform/money.h"

namespace ravelmon {
class Dataset;
class Session;
}

namespace ravelmon::machines {

// The rules behind the hopper ledger window ("CONTROL DE HOPPER"): the machine's ledger rows,
// the new movement, its save with the automatic closing of a hopper check, the deletions and the
// running balance. The window only shows it.
class HopperMovements : public QObject {
    Q_OBJECT
public:
    // Reposo: browsing, nothing pending. Activo: a new movement is being typed.
    enum class State { Reposo, Activo };

    // `maquinas` is the table whose current record is the machine (the machine window's, or one
    // of the opener's own).
    HopperMovements(Session &s, Dataset &maquinas);
    ~HopperMovements() override;

    Dataset &ledger() { return *ledger_; }
    Dataset &maquinas() { return maquinas_; }
    QString maquina() const;

    // Opens the ledger and goes idle; nothing is written.
    void show();
    void close();

    State state() const { return state_; }
    // "Generar movimiento en Hopper": not for a machine in the warehouse or the scrapyard.
    bool canCreate() const;
    // The concept box: with the automatic closing on, only these may be chosen.
    static const QStringList &conceptos();
    bool conceptosCerrados() const { return automatico_; }

    void newMovement();
    // Stores the new movement. A "CHEQUEO HOPPER" closes the ledger first (when the automatic
    // closing is on) and becomes the machine's last check; closing, row and machine are written
    // as one unit.
    void save();
    void cancel();
    // Navigator delete: asks, deletes, re-derives the balances after it.
    void deleteCurrent();
    // "Borrar todos los movimientos de Hopper".
    void deleteAll();

    // The running balance of the whole ledger derived again (before the ledger is printed); a
    // sound ledger is left as it is.
    void CalcuSaldo();

    // "Suma de cierres de diferencias".
    Money sumaCierres() const { return sumaCierres_; }
    // Name of the client of the current ledger row.
    QString clientName(const QString &codigo) const;

    static constexpr const char *AskDeleteOne = "¿DESEA BORRAR EL MOVIMIENTO ACTUAL?";
    static constexpr const char *AskDeleteAll = "Borrar todos los movimientos de control de Hopper de Máquina actual";
    static constexpr const char *Done = "Proceso realizado con éxito";

signals:
    void stateChanged();
    void totalsChanged();

private:
    // Reads the ledger and its closings total again as stored.
    void showStored();
    void setState(State s);

    Session &s_;
    Dataset &maquinas_;
    std::unique_ptr<Dataset> ledger_;
    State state_ = State::Reposo;
    bool automatico_ = false;
    bool checkSaved_ = false;   // the save under way is of a new hopper check
    QDate touchedFrom_;         // the date of the row being saved or deleted
    Money sumaCierres_;
};

} // namespace ravelmon::machines
