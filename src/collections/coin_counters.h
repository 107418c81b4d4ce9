#pragma once

#include <QDate>
#include <QString>
#include <QTime>
#include <QVariantMap>
#include <array>
#include <functional>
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
    // A row of the same machine, date and client is replaced (a second fetch of one entry). The
    // new-collection entry writes it into its own rows (NewCollectionEntry::ownRows), which its
    // save stores with the collection.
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

namespace ravelmon {
class Session;
}

namespace ravelmon::collections {

// The counters of one stored collection as the counters window shows them, and the window's
// fetch-again ("Obtener contadores Gprs").
class CollectionCoinCounters {
public:
    static inline const QString AskFetch = QStringLiteral("¿Desea obtener y guardar los contadores vía GPRS?");
    static inline const QString NoReading = QStringLiteral("No existen contadores GPRS de esta recaudación");
    static inline const QString NoCounters =
        QStringLiteral("No existen los contadores por monedas de la recaudación seleccionada.");

    using ReadingSource = std::function<std::optional<CoinReading>(const QString &machine, const QDate &, const QTime &)>;

    static inline const QString OtherClientsCounters = QStringLiteral(
        "Los contadores de esta máquina y fecha pertenecen a la recaudación de otro cliente. No se han grabado.");

    // `codLocal`: the client of the collection; a row another client's collection wrote is
    // then never changed from it.
    CollectionCoinCounters(Session &s, QString maquina, QDate fecha, QString codLocal = {});

    // Reads the row again; false when the collection has none.
    bool load();
    bool exists() const { return !row_.isEmpty(); }
    // The row's value of a column (ContEnt010 ...), empty when none.
    QVariant value(const QString &column) const { return row_.value(column); }

    // Asks, fetches the reading at or before the row's moment and stores it: the machine's
    // coin counters (only when no later collection of it exists) and the row, in one
    // transaction. False when nothing was stored (declined, no board, no reading, a reading
    // with no counters, or a failure, whose message was shown).
    bool fetchAgain(const ReadingSource &source);

private:
    Session &s_;
    QString maquina_;
    QDate fecha_;
    QString codLocal_;
    QVariantMap row_;
};

} // namespace ravelmon::collections
