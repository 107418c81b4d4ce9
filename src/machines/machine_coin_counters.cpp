/*
 * Reads one machine's stored coin and note counters and writes a telemetry board's latest reading
 * into them. countersFromReading maps a reading onto the machine's field names through
 * kCoinCounterRows. read returns the machine row as stored in the database. fetch asks the user,
 * reads the board over its own TelemetryConnection, which the scope guard closes, and only then
 * edits and posts the machine dataset with the mapped values.
 */
#include "machine_coin_counters.h"

#include <QScopeGuard>

#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/session.h"
#include "telemetry/remote_telemetry.h"
#include "telemetry/telemetry_connection.h"

namespace ravelmon::machines {

QVariantMap countersFromReading(const telemetry::BoardReading &r)
{
    // The two totals are stored as doubles under Entrada1 and Salida1.
    QVariantMap out{{QStringLiteral("Entrada1"), double(r.contEntrada)}, {QStringLiteral("Salida1"), double(r.contSalida)}};
    // The reading's denominations and the rows above share one order.
    for (size_t i = 0; i < kCoinCounterRows.size(); ++i) {
        out.insert(QString::fromLatin1(kCoinCounterRows[i].entrada), r.ent[i]);
        out.insert(QString::fromLatin1(kCoinCounterRows[i].salida), r.pagadas[i]);
    }
    return out;
}

MachineCoinCounters::MachineCoinCounters(Session &s, Dataset &maquinas, bool browseOnly)
    : s_(s), maquinas_(maquinas), browseOnly_(browseOnly),
      server_(std::make_unique<telemetry::TelemetryConnection>(s, QStringLiteral("ConexionTelemetriaTemporal")))
{
}

MachineCoinCounters::~MachineCoinCounters() = default;

QVariantMap MachineCoinCounters::read() const
{
    QVariantMap out;
    if (!maquinas_.isActive() || maquinas_.isEmpty())
        return out;
    // The row is looked up by the dataset's current code, so the result is what the database holds
    // for that code.
    SqlQuery q(s_.db(), QStringLiteral("SELECT * FROM MAQUINAS WHERE Codigo = :c"));
    q.bind(QStringLiteral(":c"), maquinas_.field(QStringLiteral("Codigo")).asString()).exec();
    if (q.next()) {
        const QSqlRecord rec = q.record();
        for (int i = 0; i < rec.count(); ++i)
            out.insert(rec.fieldName(i), rec.value(i));
    }
    return out;
}

MachineCoinCounters::Fetch MachineCoinCounters::fetch()
{
    // A browse-only user, a closed dataset or no current machine ends the fetch before the
    // question is asked.
    if (browseOnly_ || !maquinas_.isActive() || maquinas_.isEmpty())
        return Fetch::NotDone;
    if (!s_.msg().confirm(QString::fromUtf8(Question)))
        return Fetch::NotDone;
    const QString imei = maquinas_.field(QStringLiteral("IMEI")).asString().trimmed();
    // The IMEI is checked only after the confirmation, so the user is asked even when the machine
    // has no board to read.
    if (imei.isEmpty())
        return Fetch::NoImei;

    std::optional<telemetry::BoardReading> reading;
    {
        // Closed at the end of this block, also after an error.
        const auto closed = qScopeGuard([this] { server_->close(); });
        server_->configureForCounters();
        reading = server_->read([imei](Database &db) { return telemetry::RemoteTelemetry(db).latestReading(imei); });
    }
    // An empty optional after the read means the server had no reading for this IMEI.
    if (!reading) {
        s_.msg().warning(QString::fromUtf8(NoReadingMessage));
        return Fetch::NoReading;
    }
    // The write stops only when both counters are zero or negative; one positive counter is enough
    // to store.
    if (reading->contEntrada <= 0 && reading->contSalida <= 0)
        return Fetch::ZeroCounters;

    // Edit mode is entered only when it is not already active, so edits in progress are posted
    // together with the counters.
    if (!maquinas_.isEditing())
        maquinas_.edit();
    const QVariantMap values = countersFromReading(*reading);
    for (auto it = values.begin(); it != values.end(); ++it)
        maquinas_.field(it.key()).set(it.value());
    maquinas_.post();
    s_.msg().information(QString::fromUtf8(StoredMessage));
    return Fetch::Stored;
}

} // namespace ravelmon::machines
