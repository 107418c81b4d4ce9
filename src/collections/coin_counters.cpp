/*
 * Moves a board's coin and note reading into ContadoresGPRS and MAQUINAS. CoinReading turns its
 * nine in and out counters into column maps. CoinCounters finds the holder of, inserts, updates
 * and deletes the row of a machine and date, and CollectionCoinCounters loads one collection's row
 * and fetches its reading again. fetchAgain loads the row itself when nothing is loaded and uses
 * the row's Hora as the moment to ask the reading source for. It then writes the machine and the
 * row in one transaction holding the machine's locks, and reloads the row. Counter rows are found
 * by CodMaq and Fecha, and CodLocal tells which client's collection wrote them.
 */
#include "coin_counters.h"

#include "platform/database.h"
#include "platform/db_errors.h"
#include "platform/schema.h"

#include <QSqlRecord>

namespace ravelmon::collections {

namespace {
// Suffixes of the ContEnt/ContSal columns, index-aligned with CoinReading::ent and pagadas and
// with kMachineIn, so index i names the same denomination in all of them.
const std::array<const char *, 9> kDenominations{"010", "020", "050", "1", "2", "5", "10", "20", "50"};
// MAQUINAS columns in the same order as kDenominations; machineColumns gives each one a SAL twin
// for the paid counter.
const std::array<const char *, 9> kMachineIn{"M010", "M020", "M050", "M1", "M2", "B5", "B10", "B20", "B50"};
} // namespace

// Keys are built per index, so ent[0] becomes ContEnt010 and pagadas[8] ContSal50; a counter of 0
// is written as 0, not left out.
QVariantMap CoinReading::counterColumns() const
{
    QVariantMap out;
    for (size_t i = 0; i < kDenominations.size(); ++i) {
        out.insert(QStringLiteral("ContEnt") + QLatin1String(kDenominations[i]), ent[i]);
        out.insert(QStringLiteral("ContSal") + QLatin1String(kDenominations[i]), pagadas[i]);
    }
    return out;
}

QVariantMap CoinReading::machineColumns() const
{
    QVariantMap out;
    for (size_t i = 0; i < kMachineIn.size(); ++i) {
        out.insert(QLatin1String(kMachineIn[i]), ent[i]);
        out.insert(QLatin1String(kMachineIn[i]) + QStringLiteral("SAL"), pagadas[i]);
    }
    return out;
}

// Only the first row returned is read; the client code comes back as stored, so a row with an
// empty CodLocal gives an empty string, not nullopt.
std::optional<QString> CoinCounters::holder(const QString &maquina, const QDate &fecha)
{
    SqlQuery q(db_, QStringLiteral("SELECT CodLocal FROM ContadoresGPRS WHERE CodMaq = :m AND Fecha = :f"));
    q.bind(QStringLiteral(":m"), maquina).bind(QStringLiteral(":f"), fecha).exec(QStringLiteral("leyendo los contadores por monedas"));
    if (!q.next())
        return std::nullopt;
    return q.value(0).toString();
}

void CoinCounters::storeForNewCollection(const QString &maquina, const QString &codLocal, const QDate &fecha,
                                         const QTime &hora, const CoinReading &r, const std::optional<QDate> &fechaRevisado)
{
    // The delete and the insert share one transaction, so a second fetch of the same entry
    // replaces its row instead of adding another.
    Transaction t(db_);
    removeFor(maquina, fecha, codLocal);
    QVariantMap row = r.counterColumns();
    row.insert(QStringLiteral("Fecha"), fecha);
    row.insert(QStringLiteral("Hora"), hora);
    row.insert(QStringLiteral("CodMaq"), maquina);
    row.insert(QStringLiteral("CodLocal"), codLocal);
    // All eleven hopper amounts start at 0, including the 100 and 200 ones that the reading does
    // not carry.
    for (const char *d : {"50", "20", "10", "5", "2", "1", "050", "020", "010", "100", "200"})
        row.insert(QStringLiteral("Hopper") + QLatin1String(d), 0.0);
    // A missing last check is stored as a typed null date, so the column is in the INSERT either
    // way.
    row.insert(QStringLiteral("FUltArqHopper"), fechaRevisado ? QVariant(*fechaRevisado) : QVariant(QMetaType::fromType<QDate>()));
    QStringList cols, params;
    QVariantMap binds;
    int i = 0;
    // Names, placeholders and bindings come from one pass over the same map, so the i-th column
    // always pairs with :vi; each name goes through the dialect's quoting.
    for (auto it = row.begin(); it != row.end(); ++it, ++i) {
        cols << db_.dialect().quoteName(it.key());
        params << QStringLiteral(":v%1").arg(i);
        binds.insert(params.last(), it.value());
    }
    SqlQuery q(db_, QStringLiteral("INSERT INTO ContadoresGPRS (%1) VALUES (%2)").arg(cols.join(QStringLiteral(", ")),
                                                                                     params.join(QStringLiteral(", "))));
    q.bindAll(binds).exec(QStringLiteral("grabando los contadores por monedas"));
    t.commit();
}

// Only the 18 ContEnt/ContSal columns are set, and the row is matched by machine and date alone,
// whichever client holds it.
void CoinCounters::updateCounters(const QString &maquina, const QDate &fecha, const CoinReading &r)
{
    const QVariantMap values = r.counterColumns();
    QStringList sets;
    QVariantMap binds{{QStringLiteral(":m"), maquina}, {QStringLiteral(":f"), fecha}};
    int i = 0;
    for (auto it = values.begin(); it != values.end(); ++it, ++i) {
        const QString p = QStringLiteral(":v%1").arg(i);
        sets << db_.dialect().quoteName(it.key()) + QStringLiteral(" = ") + p;
        binds.insert(p, it.value());
    }
    SqlQuery q(db_, QStringLiteral("UPDATE ContadoresGPRS SET %1 WHERE CodMaq = :m AND Fecha = :f").arg(sets.join(QStringLiteral(", "))));
    q.bindAll(binds).exec(QStringLiteral("grabando los contadores por monedas"));
}

void CoinCounters::removeFor(const QString &maquina, const QDate &fecha, const QString &codLocal)
{
    SqlQuery q(db_, QStringLiteral("DELETE FROM ContadoresGPRS WHERE CodMaq = :m AND Fecha = :f AND CodLocal = :l"));
    q.bind(QStringLiteral(":m"), maquina).bind(QStringLiteral(":f"), fecha).bind(QStringLiteral(":l"), codLocal);
    q.exec(QStringLiteral("borrando los contadores por monedas"));
}

} // namespace ravelmon::collections

#include "collections/collection_save.h"
#include "machines/hopper_ledger.h"
#include "machines/machine_ledgers.h"
#include "platform/errors.h"
#include "platform/guarded.h"
#include "platform/message_box.h"
#include "platform/session.h"

namespace ravelmon::collections {

CollectionCoinCounters::CollectionCoinCounters(Session &s, QString maquina, QDate fecha, QString codLocal)
    : s_(s), maquina_(std::move(maquina)), fecha_(fecha), codLocal_(std::move(codLocal))
{
}

// Starting from an empty row means a failed lookup leaves exists() false; the row is matched by
// date and machine only, and the first one returned is taken.
bool CollectionCoinCounters::load()
{
    row_.clear();
    SqlQuery q(s_.db(), QStringLiteral("SELECT * FROM ContadoresGPRS WHERE Fecha = :f AND CodMaq = :m"));
    q.bind(QStringLiteral(":f"), fecha_).bind(QStringLiteral(":m"), maquina_).exec(QStringLiteral("leyendo los contadores por monedas"));
    if (!q.next())
        return false;
    const QSqlRecord rec = q.record();
    for (int i = 0; i < rec.count(); ++i)
        row_.insert(rec.fieldName(i), q.value(i));
    // Column names as declared, whatever letter case the driver reports.
    for (const auto &col : s_.db().schema().get(QStringLiteral("ContadoresGPRS")).columns())
        for (auto it = row_.begin(); it != row_.end(); ++it)
            if (it.key().compare(col.name, Qt::CaseInsensitive) == 0 && it.key() != col.name) {
                // The driver's spelling stays in the map beside the declared one; the break stops
                // at the first key that matches the column.
                row_.insert(col.name, it.value());
                break;
            }
    return true;
}

bool CollectionCoinCounters::fetchAgain(const ReadingSource &source)
{
    // Loads only when nothing is loaded yet, so a row read earlier is not read again before the
    // holder check.
    if (!exists())
        load();
    const QString holder = value(QStringLiteral("CodLocal")).toString();
    // An empty own client (the constructor's default) or an empty holder skips this check; only
    // two different codes refuse.
    if (!codLocal_.isEmpty() && !holder.isEmpty() && holder != codLocal_) {
        s_.msg().warning(OtherClientsCounters);
        return false;
    }
    if (!s_.msg().confirm(AskFetch))
        return false;
    // A machine with no IMEI has no board to read, so the fetch ends here without a message, after
    // the user confirmed.
    const QString imei = scalar(s_.db(), QStringLiteral("SELECT IMEI FROM MAQUINAS WHERE Codigo = :c"),
                                {{QStringLiteral(":c"), maquina_}})
                             .toString();
    if (imei.trimmed().isEmpty())
        return false;
    // Still no row after loading: there is no Hora to fetch at and no row to update.
    if (!exists())
        return false;
    bool stored = false;
    guarded(s_.msg(), [&] {
        // An empty Hora gives a null QTime, which is what the source is then asked with.
        const QTime hora = value(QStringLiteral("Hora")).toTime();
        const std::optional<CoinReading> r = source(maquina_, fecha_, hora);
        if (!r) {
            s_.msg().warning(NoReading);
            return;
        }
        // The same test as CoinReading::fetched(): a reading with both main counters at 0 or below
        // stores nothing and shows no message.
        if (r->entrada <= 0 && r->salida <= 0)
            return;
        bool machineToo = false;
        {
            Transaction t(s_.db());
            // Whether this collection is the machine's latest is read holding the machine.
            s_.db().lockAllUntilEnd(machines::machineLocks(maquina_));
            machineToo = !CollectionSave(s_.db()).hasLaterCollection(maquina_, fecha_);
            // MAQUINAS takes the reading only when no later collection of the machine exists; the
            // collection's own row is updated in both cases.
            if (machineToo)
                machines::storeMachineFields(s_.db(), nullptr, maquina_, r->machineColumns());
            CoinCounters(s_.db()).updateCounters(maquina_, fecha_, *r);
            t.commit();
        }
        // The row is reloaded after the commit, so value() shows what was just written; the
        // message comes once the transaction's block has closed.
        load();
        stored = true;
        s_.msg().information(machineToo ? CollectionSave::ReadingStoredEverywhere : CollectionSave::ReadingStoredOnlyInCollection);
    });
    return stored;
}

} // namespace ravelmon::collections
