/*
 * Connects the program to the remote telemetry server and gives windows several ways to reach it.
 * Settings are read from the session's control record into a TelemetrySettings, and
 * TelemetryConnection rebuilds its Database from them on every configure. open() then connects and
 * sets the server session's SQL mode. A read runs on the connection's own Database, or, when a
 * RemoteReads reader is set, on a worker thread that builds its own connection from a copy of the
 * settings while the interface thread follows an atomic progress gauge. A server out of reach
 * feeds the session's shared ServerOutage, so the warning is shown once per outage;
 * BackgroundKeepAlive probes on its own QThread the same way.
 */
#include "telemetry_connection.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QSqlError>
#include <QEventLoop>
#include <QThread>
#include <QScopeGuard>
#include <QTimer>
#include <atomic>

#include "platform/dataset.h"
#include "platform/db_errors.h"
#include "platform/errors.h"
#include "platform/off_thread.h"
#include "platform/message_box.h"
#include "platform/server_link.h"
#include "platform/wait_cursor.h"
#include "platform/session.h"

namespace ravelmon::telemetry {

namespace {

// Qt's MySQL driver name, used by every DbConfig that dbConfig() builds.
const QString kDriver = QStringLiteral("QMYSQL");

QString driverText(const QSqlError &e)
{
    return describeDbError(e, false);
}

// A pause between attempts that keeps the window answering: events go on being handled.
void responsivePause(int ms)
{
    // Zero or negative waits return at once without starting a loop.
    if (ms <= 0)
        return;
    const UserInputDropped dropped;
    // A local event loop runs until the single-shot timer quits it, so the window keeps handling
    // events; a pause of 1000 ms keeps the loop running about a second.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

QString NormalizaImei(const QString &imei)
{
    // An "RF" identifier returns unchanged, even when digits follow the prefix.
    if (imei.startsWith(QLatin1String("RF")))
        return imei;
    bool ok = false;
    // toInt fails outside the signed 32-bit range. So "000123" becomes "123", while a 15-digit
    // IMEI such as "356938035643809" keeps its text.
    const int n = imei.toInt(&ok, 10);
    return ok ? QString::number(n) : imei;
}

QString TelemetrySettings::describe() const
{
    // A missing host gets a placeholder, and the port is appended only when positive: host "srv"
    // with port 3306 gives "srv:3306", with port 0 just "srv".
    QString where = host.isEmpty() ? QStringLiteral("(sin dirección)") : host;
    if (port > 0)
        where += ':' + QString::number(port);
    return QStringLiteral("servidor %1, base de datos %2, usuario %3")
        .arg(where, database.isEmpty() ? QStringLiteral("(sin nombre)") : database,
             user.isEmpty() ? QStringLiteral("(sin usuario)") : user);
}

DbConfig TelemetrySettings::dbConfig() const
{
    DbConfig c;
    c.driver = kDriver;
    c.database = database;
    c.host = host;
    c.port = port;
    c.user = user;
    c.password = password;
    // A server that stops answering fails the statement instead of holding the window.
    c.options = serverLimitOptions(connectSeconds, answerSeconds);
    return c;
}

TelemetrySettings readTelemetrySettings(Session &session, TelemetryHost host)
{
    Dataset &p = session.perundal();
    // The control dataset is opened on first use; an open one is refreshed only while no edit is
    // in progress.
    if (!p.isActive())
        p.open();
    else if (!p.isEditing())
        p.refresh();   // what another window saved since
    TelemetrySettings s;
    // An empty control record gives default settings, whose empty database name makes configured()
    // false.
    if (p.isEmpty())
        return s;
    // ByDataFolder on a computer that does not hold the data takes DirIntBDTelemetria; Local, or
    // data on this computer, takes DirBDTelemetria.
    const bool local = host == TelemetryHost::Local || session.paths().dataIsOnThisComputer();
    s.database = p.field(QStringLiteral("BDTelemetria")).asString().trimmed();
    s.host = p.field(local ? QStringLiteral("DirBDTelemetria") : QStringLiteral("DirIntBDTelemetria")).asString().trimmed();
    s.user = p.field(QStringLiteral("UserBDTelemetria")).asString().trimmed();
    // Unlike the other fields, the password is not trimmed, so its spaces are kept.
    s.password = p.field(QStringLiteral("PassBDTelemetria")).asString();
    // The null flag is kept apart from the number so configureForCounters can refuse an empty
    // port, even though port 0 also means the client's default.
    s.portEmpty = p.isNull(QStringLiteral("PuertoBDTelemetria"));
    const qlonglong port = p.field(QStringLiteral("PuertoBDTelemetria")).asInt();
    // Out-of-range ports fall back to 0, the client default: 70000 gives 0, while 3306 stays.
    s.port = port > 0 && port <= 65535 ? int(port) : 0;
    return s;
}

TelemetryConnection::TelemetryConnection(Session &session, QString name, bool readOnly)
    : session_(&session), name_(std::move(name)), readOnly_(readOnly)
{
    // The session constructor leaves settings_ empty, so the connection stays unconfigured until
    // ConectarTelemetria or configure.
    rebuild();
}

TelemetryConnection::TelemetryConnection(TelemetrySettings settings, QString name, bool readOnly)
    : name_(std::move(name)), readOnly_(readOnly), settings_(std::move(settings))
{
    rebuild();
}

TelemetryConnection::~TelemetryConnection() = default;

void TelemetryConnection::rebuild()
{
    // The old Database goes before the new one is made, since both carry the same connection name.
    db_.reset();
    db_ = std::make_unique<Database>(name_, settings_.dbConfig());
}

void TelemetryConnection::ConectarTelemetria(TelemetryHost host)
{
    // Only the session constructor sets session_; a connection built from settings has none.
    if (!session_)
        throw UserError(QStringLiteral("La conexión de telemetría %1 no tiene sesión para leer la configuración").arg(name_));
    configure(readTelemetrySettings(*session_, host));
}

void TelemetryConnection::configureForCounters()
{
    ConectarTelemetria(TelemetryHost::Local);
    // Only a configured connection checks the port; an unconfigured one passes here, and open()
    // later fails for the missing name.
    if (configured() && settings_.portEmpty)
        throw UserError(QStringLiteral("No está configurado el puerto del servidor de telemetría."));
}

void TelemetryConnection::configure(TelemetrySettings settings)
{
    // Any open connection is closed before the Database is rebuilt with the new settings.
    close();
    settings_ = std::move(settings);
    // Limits from setLimits override the timeouts of the incoming settings, so they survive every
    // later ConectarTelemetria.
    if (limits_) {
        settings_.connectSeconds = limits_->first;
        settings_.answerSeconds = limits_->second;
    }
    rebuild();
}

void TelemetryConnection::setLimits(int connectSeconds, int answerSeconds)
{
    limits_ = std::pair(connectSeconds, answerSeconds);
    // Reapplies the current settings so configure closes, applies the limits and rebuilds.
    configure(settings_);
}

bool TelemetryConnection::isOpen() const
{
    return db_ && db_->isOpen();
}

QString TelemetryConnection::scrub(QString text) const
{
    // A driver may echo what it was given; the password never leaves this object.
    if (settings_.password.size() >= 3)
        text.replace(settings_.password, QStringLiteral("****"));
    return text;
}

void TelemetryConnection::open()
{
    if (isOpen())
        return;
    // Counts every call that gets past an already-open connection, including calls that fail for
    // lack of configuration.
    ++attempts_;
    if (!configured()) {
        lastError_ = QStringLiteral("No está configurada la base de datos de telemetría (falta su nombre en la configuración).");
        throw DbError(lastError_);
    }
    try {
        db_->open();
    } catch (const UserError &e) {
        // The driver's text is preferred; the exception's message is used only when the driver
        // gave none.
        QString why = driverText(db_->qt().lastError());
        if (why.isEmpty())
            why = e.message();
        why = scrub(why);
        lastError_ = scrub(QStringLiteral("No se ha podido conectar con el servidor de telemetría (%1): %2")
                               .arg(settings_.describe(), why));
        // Closing leaves isOpen() false, so the next open() tries again from the start.
        db_->close();
        // An unreachable server keeps its exception type and its scrubbed reason, so callers can
        // catch it apart from other failures; anything else becomes DbError.
        if (dynamic_cast<const ServerUnreachable *>(&e))
            throw ServerUnreachable(lastError_, why);
        throw DbError(lastError_);
    }
    // Strict mode: an empty step or counter is refused by the server instead of being stored
    // as 0. No ONLY_FULL_GROUP_BY: the listings group by day and show one row's other columns.
    QStringList setup{QStringLiteral("SET SESSION sql_mode = 'STRICT_ALL_TABLES,ERROR_FOR_DIVISION_BY_ZERO,NO_ENGINE_SUBSTITUTION'")};
    if (readOnly_)
        setup << QStringLiteral("SET SESSION TRANSACTION READ ONLY");
    for (const QString &sql : setup) {
        QSqlQuery q(db_->qt());
        if (!q.exec(sql)) {
            const QString why = driverText(q.lastError());
            lastError_ = scrub(QStringLiteral("No se ha podido preparar la conexión con el servidor de telemetría (%1): %2")
                                   .arg(settings_.describe(), why));
            // A failed setup statement is split the same way: a lost server throws
            // ServerUnreachable, and any other failure throws DbError.
            const bool lost = isServerLost(q.lastError(), false);
            db_->close();
            if (lost)
                throw ServerUnreachable(lastError_, why);
            throw DbError(lastError_);
        }
    }
    // Only a fully prepared connection clears the previous message.
    lastError_.clear();
}

bool TelemetryConnection::tryOpen()
{
    try {
        open();
        return true;
    } catch (const UserError &) {
        return false;
    }
}

void TelemetryConnection::close()
{
    if (db_)
        db_->close();
}

Database &TelemetryConnection::db()
{
    open();
    return *db_;
}

void TelemetryConnection::run(const std::function<void(Database &, const ReadProgress &)> &work, const ReadProgress &show)
{
    // With a reader, the work runs elsewhere on a connection named name_ plus "Lectura", built
    // from a copy of settings_. This connection is neither used nor opened.
    if (reader_) {
        reader_->run(settings_, name_ + QStringLiteral("Lectura"), readOnly_, work, show);
        return;
    }
    // An empty show is replaced by a no-op, so work can always call its progress.
    work(db(), show ? show : ReadProgress([](int, int) {}));
}

ServerOutage &telemetryOutage(Session &session)
{
    // One outage per session under this key, shared by every window's connection.
    return session.outage(QStringLiteral("Telemetria"));
}

QString telemetryOutageMessage(const TelemetrySettings &settings, const QString &reason)
{
    QString why = reason.trimmed();
    // The same masking as scrub(), since this free function has no connection to call it on.
    if (settings.password.size() >= 3)
        why.replace(settings.password, QStringLiteral("****"));
    return QStringLiteral("NO SE HA PODIDO CONECTAR CON EL SERVIDOR\n\nServidor de telemetría: %1.\n%2\n\n"
                          "La ventana sigue abierta y muestra cuándo vuelve a responder.")
        .arg(settings.describe(), why);
}

RemoteReads::RemoteReads(ServerOutage &outage, MessageBox &msg) : outage_(outage), msg_(msg) {}

void RemoteReads::run(const TelemetrySettings &settings, const QString &name, bool readOnly,
                      const std::function<void(Database &, const ReadProgress &)> &work, const ReadProgress &show)
{
    // After stop(), every read aborts before touching the server.
    if (stopped_)
        throw Abort();
    if (!settings.configured())
        throw DbError(QStringLiteral("No está configurada la base de datos de telemetría (falta su nombre en la configuración)."));
    // The worker's gauge, read here at each tick: the worker never calls into the window.
    struct Gauge {
        // done starts at -1, so the tick shows nothing until the worker has reported once.
        std::atomic<int> done{-1}, total{0};
    };
    auto gauge = std::make_shared<Gauge>();
    bool ended = false;
    std::optional<QString> lost;   // why the server could not be reached
    {
        const auto tell = [this](bool on) {
            // The handler list is copied, so a handler that changes onWaiting does not disturb the
            // loop.
            for (const auto &f : std::vector(onWaiting))
                f(on);
        };
        tell(true);
        // The window stops showing the wait before any message about it.
        const auto idle = qScopeGuard([&tell] { tell(false); });
        try {
            ended = wait_.run(
                [settings, name, readOnly, work, gauge] {
                    // The worker builds its own connection from the copied settings, because a Qt
                    // SQL connection stays in its thread.
                    TelemetryConnection own(settings, name, readOnly);
                    const ReadProgress progress = [gauge](int done, int total) {
                        gauge->total = total;
                        gauge->done = done;
                    };
                    work(own.db(), progress);
                    own.close();
                },
                [gauge, show] {
                    // Runs on the interface thread at each tick and reads only the atomics.
                    if (show && gauge->done >= 0)
                        show(gauge->done, gauge->total);
                });
        } catch (const ServerUnreachable &e) {
            // Only an unreachable server is caught here; other exceptions from the work are not
            // handled in this function.
            lost = e.reason();
        }
    }
    if (lost) {
        // Whether the warning is shown rests on failed(), which is given whether the read was
        // unasked; either way the read aborts.
        if (outage_.failed(unasked_))
            msg_.warning(telemetryOutageMessage(settings, *lost));
        throw Abort();
    }
    // A wait that did not end, because it was abandoned, aborts without touching the outage.
    if (!ended)
        throw Abort();
    outage_.answered();
}

bool TelemetryConnection::quietOpen(TelemetryHost host)
{
    ConectarTelemetria(host);
    return tryOpen();
}

void TelemetryConnection::refresh()
{
    close();
    tryOpen();
}

bool TelemetryConnection::listingOpen()
{
    if (!session_)
        throw UserError(QStringLiteral("La conexión de telemetría %1 no tiene sesión").arg(name_));
    if (session_->nivel() < 3) {
        session_->msg().warning(QStringLiteral("Usuario no autorizado para este proceso"));
        return false;
    }
    WaitCursor cursor;
    close();
    // The second attempt runs only when the first fails, with no pause between them.
    if (tryOpen() || tryOpen())
        return true;
    close();
    // The cursor is restored before the warning, so the box is not shown under the wait cursor.
    cursor.restore();
    session_->msg().warning(QStringLiteral("NO SE HA PODIDO CONECTAR CON EL SERVIDOR"));
    return false;
}

bool TelemetryConnection::ConectarConReintentos(int attempts, int pauseMs)
{
    if (!configured())
        return false;
    // An open connection is a connected one; the callers close theirs after every operation.
    if (isOpen())
        return true;
    // With 3 attempts and 1000 ms, three failures cost two pauses and return false; zero attempts
    // return false without trying.
    for (int n = 1; n <= attempts; ++n) {
        if (tryOpen())
            return true;
        // No wait after the last attempt: nothing follows it but the failure message.
        if (n < attempts) {
            if (pause_)
                pause_(pauseMs);
            else
                responsivePause(pauseMs);
        }
    }
    return false;
}

void TelemetryConnection::keepAlive()
{
    try {
        // db() may itself throw while opening; any UserError here falls through to the reconnect
        // below.
        SqlQuery q(db(), QStringLiteral(" Select current_timestamp "));
        q.exec();
        return;
    } catch (const UserError &) {
        // A server that dropped us: start again below.
    }
    close();
    // A failed reopening throws from here and leaves the connection closed.
    open();
}

QTimer *TelemetryConnection::startKeepAlive(QObject *owner, int intervalMs)
{
    if (!session_)
        throw UserError(QStringLiteral("La conexión de telemetría %1 no tiene sesión").arg(name_));
    auto *timer = new QTimer(owner);
    timer->setInterval(intervalMs);
    Session *session = session_;
    // The lambda captures this, so the connection must outlive the timer. Every failing tick shows
    // its message, unlike keepAliveTellingOnce.
    QObject::connect(timer, &QTimer::timeout, timer, [this, session]() {
        try {
            keepAlive();
        } catch (const UserError &e) {
            session->msg().error(e.message());
        }
    });
    timer->start();
    return timer;
}

std::unique_ptr<TelemetryConnection> TelemetryConnection::transient(Session &session)
{
    auto c = std::make_unique<TelemetryConnection>(session, QStringLiteral("ConexionTelemetriaTemporal"));
    // May throw for an empty port; an unconfigured or unreachable server makes open() throw.
    c->configureForCounters();
    c->open();
    return c;
}

std::unique_ptr<TelemetryConnection> TelemetryConnection::transientWithRetries(Session &session, const Pause &pause)
{
    auto c = std::make_unique<TelemetryConnection>(session, QStringLiteral("ConexionTelemetriaTemporal"));
    c->ConectarTelemetria(TelemetryHost::ByDataFolder);
    if (pause)
        c->setPause(pause);
    // Three attempts with two 1000 ms pauses at most; the connection is dropped when none
    // succeeds.
    if (!c->ConectarConReintentos(3, 1000))
        return nullptr;
    return c;
}

void keepAliveTellingOnce(TelemetryConnection &c, MessageBox &msg, bool &outage)
{
    try {
        c.keepAlive();
        outage = false;
    } catch (const UserError &e) {
        // Only the first failure after a success is shown; later failures stay quiet until a tick
        // succeeds and clears the flag.
        if (!outage)
            msg.error(e.message());
        outage = true;
    }
}

// The worker's side: it outlives the window when the server keeps it waiting, and only
// hands its result back while the window is there.
struct BackgroundKeepAlive::Worker {
    QThread *thread = nullptr;
    // Set by stop() and read by the finished handler, which then skips finished().
    std::atomic<bool> abandoned{false};
    // The worker writes reached and why before the thread ends; the handler reads them only after
    // finished.
    bool reached = false;
    QString why;
};

BackgroundKeepAlive::BackgroundKeepAlive(TelemetryConnection &c, MessageBox &msg, ServerOutage &outage)
    : c_(c), msg_(msg), outage_(outage)
{
}

BackgroundKeepAlive::~BackgroundKeepAlive()
{
    stop();
}

void BackgroundKeepAlive::stop()
{
    // A worker still waiting finishes on its own and is then deleted; nobody hears it.
    stopped_ = true;
    // Resetting drops only this object's share; the thread lambda and the handler keep the Worker
    // alive until they end.
    if (worker_)
        worker_->abandoned = true;
    worker_.reset();
}

bool BackgroundKeepAlive::waiting() const { return worker_ != nullptr; }

void BackgroundKeepAlive::tick()
{
    // At most one worker at a time, and none after stop().
    if (worker_ || stopped_)
        return;
    if (!c_.configured()) {
        // An unconfigured connection counts as a failed tick at once, without starting a thread.
        finished(false, QStringLiteral("No está configurada la base de datos de telemetría (falta su nombre en la configuración)."));
        return;
    }
    auto w = std::make_shared<Worker>();
    // The settings are copied here on the interface thread, since the worker must not touch c_.
    const TelemetrySettings settings = c_.settings();
    const QString name = c_.name() + QStringLiteral("Latido");
    w->thread = QThread::create([w, settings, name] {
        // A connection of this thread's own: Qt SQL connections stay in their thread.
        TelemetryConnection probe(settings, name, true);
        try {
            SqlQuery q(probe.db(), QStringLiteral(" Select current_timestamp "));
            q.exec();
            w->reached = true;
        } catch (const ServerUnreachable &e) {
            w->why = e.reason();
        } catch (const UserError &e) {
            w->why = e.message();
        }
        probe.close();
    });
    worker_ = w;
    // The QThread object lives on the creating thread, so this handler runs there, and deleteLater
    // frees the thread object.
    QObject::connect(w->thread, &QThread::finished, w->thread, [this, w] {
        w->thread->deleteLater();
        // An abandoned worker never calls into this object, which may be gone by then.
        if (!w->abandoned)
            finished(w->reached, w->why);
    });
    w->thread->start();
}

void BackgroundKeepAlive::finished(bool reached, const QString &why)
{
    // Clearing worker_ lets the next tick start another probe.
    worker_.reset();
    ++done_;
    if (reached) {
        outage_.answered();
        return;
    }
    // The window's connection is closed, so its next use reconnects instead of using a dead link.
    c_.close();
    if (outage_.failed()) {
        // Heard during a wait (the main database's, a mail's, an index being built), the box
        // would hold that wait's answer until dismissed: it waits for the wait to end instead.
        afterWaits(&outage_, [&msg = msg_, text = telemetryOutageMessage(c_.settings(), why)] { msg.warning(text); });
    }
}

} // namespace ravelmon::telemetry
