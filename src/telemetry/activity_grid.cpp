/*
 * Builds the telemetry activity grid in three steps across two threads. readGridRequest reads the
 * local machines with a board into a GridRequest. ActivityGridLoader hands that request to a new
 * worker thread, which runs readGridRows on its own connection and leaves rows or an error in a
 * Result shared with the owning thread. activityRows then joins those rows to the machines by code
 * and gives each one its texts and an icon from activityIcon. Every start() and stop() bumps a
 * generation counter, so only the latest load that was not stopped is emitted.
 */
#include "activity_grid.h"

#include <QThread>
#include <atomic>

#include "platform/database.h"
#include "platform/errors.h"
#include "platform/session.h"
#include "remote_telemetry.h"
#include "telemetry_listings.h"

namespace ravelmon::telemetry {

namespace {

// Both halves must be present and valid. A null or unreadable date or time gives an invalid
// QDateTime, which the grid treats as "never".
QDateTime momentOf(const QVariant &date, const QVariant &time)
{
    if (date.isNull() || time.isNull())
        return {};
    const QDate d = date.toDate();
    const QTime t = time.toTime();
    if (!d.isValid() || !t.isValid())
        return {};
    return QDateTime(d, t);
}

// activityIcon compares with this when a moment is missing. Being in 1900, it is always long past:
// a board without a reading is never "reading", and one without a counter send is always late.
const QDateTime &neverMoment()
{
    static const QDateTime never(QDate(1900, 1, 1), QTime(0, 0));
    return never;
}

QString momentShown(const QDateTime &m)
{
    // An invalid moment shows as kNever, the same text ActivityRow::everConnected() tests, so a
    // board with no connection counts as never connected.
    return m.isValid() ? m.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) : kNever;
}

} // namespace

GridRequest readGridRequest(Session &s, const TelemetrySettings &settings, const QString &cliente, const QString &maquina)
{
    GridRequest g;
    g.settings = settings;
    g.maquina = maquina.trimmed();
    // The machine filter applies on the server too, where it also drops released boards.
    const BoardMachinesFrom from = boardMachinesFrom(cliente, maquina);
    // from.sql supplies everything after the select list. The four columns must stay in the order
    // in which BoardMachine is filled below: code, model, client name, client code.
    SqlQuery q(s.db(), QStringLiteral("SELECT Maq.Codigo, Maq.Modelo, Cli.Local, Cli.Codigo") + from.sql + QStringLiteral(" ORDER BY Maq.Codigo"));
    q.bindAll(from.binds).exec(QStringLiteral("Máquinas con placa de telemetría"));
    while (q.next()) {
        BoardMachine m{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString()};
        g.machines << m.codigo;
        // machines keeps the ORDER BY order for the remote code list, and byCode lets activityRows
        // find each board's model and client.
        g.byCode.insert(m.codigo, m);
    }
    return g;
}

std::vector<GridReading> readGridRows(Database &db, const GridRequest &request)
{
    // Limits the remote table to the machines read locally, so a board the local database does not
    // list never reaches the grid. The condition's own binds are copied into binds before any are
    // added.
    const SqlCondition machines = anyOf(QStringLiteral("CODMAQ"), request.machines, QStringLiteral("maq"));
    QVariantMap binds = machines.binds;
    QString sql = QStringLiteral("SELECT CODMAQ, IMEI, FECHAULTCONEXION, HORAULTCONEXION, FECHA, HORA, FEnvioCont, HEnvioCont "
                                 "FROM GPRS_ULTLECTURA WHERE ")
                  + machines.text;
    // A machine filter narrows the remote statement again by code, on top of the list.
    if (!request.maquina.isEmpty()) {
        sql += QStringLiteral(" AND CODMAQ = :codmaq");
        binds.insert(QStringLiteral(":codmaq"), request.maquina);
    }
    SqlQuery q(db, sql + QStringLiteral(" ORDER BY CODMAQ"));
    q.bindAll(binds).exec(QStringLiteral("Estado de actividad de las placas"));
    std::vector<GridReading> rows;
    while (q.next()) {
        GridReading r;
        r.codMaq = q.value(0).toString();
        r.imei = q.value(1).toString();
        r.ultConexion = momentOf(q.value(2), q.value(3));
        r.lectura = momentOf(q.value(4), q.value(5));
        r.envioCont = momentOf(q.value(6), q.value(7));
        rows.push_back(std::move(r));
    }
    return rows;
}

int activityIcon(const GridReading &r, const QDateTime &now)
{
    // Example: a board last connected at 10:00:00 is off from 10:09:01. At 10:05:00, with a
    // reading at 10:04:30, it is reading, being within 40 s. If its last counter send is over 24 h
    // old, the late icon wins because it is tested last.
    if (!r.ultConexion.isValid() || now > r.ultConexion.addSecs(9 * 60))
        return IconOff;
    int icon = IconConnected;
    const QDateTime &lectura = r.lectura.isValid() ? r.lectura : neverMoment();
    if (now <= lectura.addSecs(40))
        icon = IconReading;
    const QDateTime &envio = r.envioCont.isValid() ? r.envioCont : neverMoment();
    if (now > envio.addSecs(24 * 3600))
        icon = IconLateCounters;
    return icon;
}

std::vector<ActivityRow> activityRows(const std::vector<GridReading> &readings, const QHash<QString, BoardMachine> &machines,
                                      const QDateTime &now)
{
    std::vector<ActivityRow> rows;
    rows.reserve(readings.size());
    for (const GridReading &r : readings) {
        ActivityRow a;
        a.codMaq = r.codMaq;
        // A reading whose code is missing from the hash keeps empty model and client columns
        // instead of being dropped.
        const auto m = machines.constFind(r.codMaq);
        if (m != machines.constEnd()) {
            a.modelo = m->modelo;
            a.local = m->local;
            a.codCli = m->codCli;
        }
        // Only the first seven characters of the normalized IMEI are kept, fewer when it is
        // shorter.
        a.imei2 = NormalizaImei(r.imei).left(7);
        a.ultConex = momentShown(r.ultConexion);
        a.fhUltCont = momentShown(r.envioCont);
        a.icon = activityIcon(r, now);
        rows.push_back(std::move(a));
    }
    return rows;
}

// ------------------------------------------------------------------ loader

struct ActivityGridLoader::Result {
    std::atomic_bool cancelled{false};   // set by stop(): a held worker then skips its statement
    // Written only by the worker, and read in finish() only after the thread's finished signal, so
    // both sides never use it at once.
    std::vector<GridReading> rows;
    QHash<QString, BoardMachine> machines;
    QString error;
    bool failed = false;
};

ActivityGridLoader::ActivityGridLoader(QObject *parent) : QObject(parent) {}

ActivityGridLoader::~ActivityGridLoader()
{
    stop();
}

void ActivityGridLoader::request(GridRequest request)
{
    // While a load runs, the new request replaces any pending one, so an earlier pending request
    // is dropped unseen.
    if (thread_) {
        pending_ = std::make_unique<GridRequest>(std::move(request));
        return;
    }
    start(std::move(request));
}

void ActivityGridLoader::start(GridRequest request)
{
    auto result = std::make_shared<Result>();
    // The machine hash travels in the Result and comes back with loaded(); the worker never needs
    // it.
    result->machines = std::move(request.byCode);
    // A moved-from QHash is valid but unspecified; clearing it makes sure the request the worker
    // captures carries no machines.
    request.byCode.clear();
    // Ties this load's finished slot to this start. A later stop() or start() makes it stale, and
    // finish() then ignores it.
    const quint64 generation = ++generation_;
    running_ = result;
    // The worker gets copies only: the request, the hook and where to put its rows.
    thread_ = QThread::create([request = std::move(request), result, hook = hook_] {
        if (hook)
            hook();
        // Tested after the hook, so a stop() made while a test holds the worker skips connecting
        // altogether.
        if (result->cancelled)
            return;
        // Errors are caught and recorded in the Result for finish() to emit as failed().
        try {
            TelemetryConnection conexion(request.settings, QStringLiteral("ConexionMySQL2"), true);
            result->rows = readGridRows(conexion.db(), request);
        } catch (const UserError &e) {
            result->failed = true;
            result->error = e.message();
        } catch (const std::exception &e) {
            result->failed = true;
            result->error = QString::fromLocal8Bit(e.what());
        }
    });
    // The thread goes once it has ended, also when nobody waits for it any more.
    connect(thread_, &QThread::finished, thread_, &QObject::deleteLater);
    // With this as context, Qt drops the connection once the loader is destroyed, so finish never
    // runs on a dead loader. The captured shared_ptr keeps the Result alive for both threads.
    connect(thread_, &QThread::finished, this, [this, result, generation] { finish(result, generation); });
    thread_->start();
}

void ActivityGridLoader::finish(const std::shared_ptr<Result> &result, quint64 generation)
{
    // A load stopped meanwhile has been dropped already.
    if (generation != generation_ || !thread_)
        return;
    // Cleared before emitting, so a slot sees busy() as false and a request() it makes starts at
    // once.
    thread_ = nullptr;
    running_.reset();
    if (result->failed)
        emit failed(result->error);
    else
        emit loaded(result->rows, result->machines);
    // If a slot has already started a load, the pending request waits for that load to end instead
    // of starting a second thread.
    if (pending_ && !thread_) {
        const std::unique_ptr<GridRequest> next = std::move(pending_);
        start(std::move(*next));
    }
}

void ActivityGridLoader::stop()
{
    pending_.reset();
    // Makes the running load's finished slot stale, so its rows or error are never emitted.
    ++generation_;
    // A worker still in its hook returns without connecting.
    if (running_)
        running_->cancelled = true;
    // A load waiting on a silent server is not waited for: it ends on its own, unheard.
    thread_ = nullptr;
    running_.reset();
}

} // namespace ravelmon::telemetry
