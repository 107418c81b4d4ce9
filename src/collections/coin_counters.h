#pragma once

#include <QDate>
#include <QString>
#include <QTime>
#include <QVariantMap>
#include <array>
#include <optional>

namespace ravelmon {
class Database;
}

namespace ravelmon::collections {

// The board reading fetched for a collection (LecturaGprs): main entry and exit counters and
// the nine coin and note counters in and out, in the order 0,10 0,20 0,50 1 2 5 10 20 50.
struct CoinReading {
    qlonglong entrada = 0;
    qlonglong salida = 0;
    std::array<qlonglong, 9> ent{};
    std::array<qlonglong, 9> pagadas{};

    // A reading was fetched for this collection (what the save and the cash count test).
    bool fetched() const { return entrada > 0 || salida > 0; }
    // ContadoresGPRS columns of the denominations: ContEnt010 ... ContSal50.
    QVariantMap counterColumns() const;
    // MAQUINAS columns of the denominations: M010 ... B50, M010SAL ... B50SAL.
    QVariantMap machineColumns() const;
};

// ContadoresGPRS of one collection: one row per machine and date.
class CoinCounters {
public:
    explicit CoinCounters(Database &db) : db_(db) {}

    // Who holds the row of a machine and date: its client, or nullopt when there is none.
    std::optional<QString> holder(const QString &maquina, const QDate &fecha);
    // Stores the reading of a new collection as its row: denominations from the reading, the
    // 100 euro counters empty, every hopper amount 0, FUltArqHopper the machine's last check.
    // A row of the same machine, date and client is replaced (a second fetch of one entry).
    void storeForNewCollection(const QString &maquina, const QString &codLocal, const QDate &fecha, const QTime &hora,
                               const CoinReading &r, const std::optional<QDate> &fechaRevisado);
    // Writes the denominations of a fetched reading into the stored row; the hopper amounts,
    // the 100 euro counters and FUltArqHopper stay.
    void updateCounters(const QString &maquina, const QDate &fecha, const CoinReading &r);
    // Removes the row of a machine and date written for `codLocal`; another client's row stays.
    void removeFor(const QString &maquina, const QDate &fecha, const QString &codLocal);

private:
    Database &db_;
};

} // namespace ravelmon::collections
