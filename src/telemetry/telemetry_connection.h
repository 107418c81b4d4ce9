#pragma once

#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

#include "platform/database.h"
#include "platform/errors.h"
#include "platform/off_thread.h"
#include "platform/server_outage.h"

class QObject;
class QTimer;

namespace ravelmon {
class MessageBox;
class Session;
}

namespace ravelmon::telemetry {

// The connection to the remote telemetry database (a MariaDB/MySQL server that the boards
// report to; its tables are in sql/telemetry_server.sql).
//
// Nobody shares a connection: a window that needs the server owns a TelemetryConnection,
// configured from the control record when the window is shown, or makes one for a single
// operation (transient()). Settings are read from the control record (Perundal) at the
// moment of use, never kept elsewhere:
//   BDTelemetria        database name; empty means telemetry is not configured
//   DirBDTelemetria     host when the main data live on this computer
//   DirIntBDTelemetria  host otherwise
//   UserBDTelemetria    user
//   PassBDTelemetria    password (never shown, never logged, never put in a message)
//   PuertoBDTelemetria  port; 0 or empty leaves the client's default
//
// Every statement on the server binds its values (SqlQuery); nothing typed by a user or
// read from a table is joined into the SQL text.
//
// A connection belongs to the thread that first opens it (a Qt SQL rule). A worker thread
// makes its own connection from settings() read on the user-interface thread.

// A board identifier as the server knows it: an identifier that begins with "RF" stays as
// it is; one that reads as a decimal integer within the signed 32-bit range becomes that
// integer's plain decimal form (leading zeros go); anything else (a 15-digit IMEI, a text
// with letters) stays as it is. Every statement that names a board uses this form.
QString NormalizaImei(const QString &imei);

// Which host setting a connection takes.
enum class TelemetryHost {
    ByDataFolder,   // DirBDTelemetria when the data live on this computer, else DirIntBDTelemetria
    Local,          // always DirBDTelemetria (the board-counter reads of collections and machines)
};

// Seconds the client waits for the server to answer a connection attempt, so an unreachable
// server fails in a few seconds instead of hanging the window.
inline constexpr int kConnectTimeoutSeconds = 5;
// How long a statement waits for a server that stopped answering.
inline constexpr int kReadWriteTimeoutSeconds = 10;

struct TelemetrySettings {
    QString database;
    QString host;
    QString user;
    QString password;
    int port = 0;              // 0: the client's default port
    bool portEmpty = false;    // PuertoBDTelemetria had no value
    int connectSeconds = kConnectTimeoutSeconds;   // how long a connection waits to connect
    int answerSeconds = kReadWriteTimeoutSeconds;  // and for each answer of the server

    // False when BDTelemetria is empty: the installation has no telemetry.
    bool configured() const { return !database.trimmed().isEmpty(); }
    // "host:port, base de datos X, usuario Y" for messages; never the password.
    QString describe() const;
    DbConfig dbConfig() const;
};

// Reads the settings from the control record now, applying the host rule.
TelemetrySettings readTelemetrySettings(Session &session, TelemetryHost host = TelemetryHost::ByDataFolder);

// The session's one outage of the telemetry server, shared by every window that reaches it.
ServerOutage &telemetryOutage(Session &session);

class RemoteReads;

// How far a read on the server has gone: called with what is done and the whole (on the
// interface thread).
using ReadProgress = std::function<void(int done, int total)>;

class TelemetryConnection {
public:
    using Pause = std::function<void(int milliseconds)>;

    // A window's connection, named as the window names it ("ConexionTelemetria",
    // "ConexionMySQL"...). Read-only connections (the listing windows) refuse writes on the server.
    explicit TelemetryConnection(Session &session, QString name = QStringLiteral("ConexionTelemetria"),
                                 bool readOnly = false);
    // A connection with settings read elsewhere (a worker thread's).
    explicit TelemetryConnection(TelemetrySettings settings, QString name, bool readOnly = false);
    ~TelemetryConnection();
    TelemetryConnection(const TelemetryConnection &) = delete;
    TelemetryConnection &operator=(const TelemetryConnection &) = delete;

    const QString &name() const { return name_; }
    bool readOnly() const { return readOnly_; }

    // Configure: takes every setting from the control record now (closing the connection
    // when it was open). Never connects and never fails; missing settings give empty values.
    void ConectarTelemetria(TelemetryHost host = TelemetryHost::ByDataFolder);
    // The board-counter reads' settings: host DirBDTelemetria whatever the data folder, the port
    // as a whole number (an empty one is refused: UserError). Never connects. Needs the session
    // constructor.
    void configureForCounters();
    void configure(TelemetrySettings settings);
    // How long this connection waits for the server, kept when the settings are read again
    // (tests shorten the waits; the program keeps the defaults).
    void setLimits(int connectSeconds, int answerSeconds);
    const TelemetrySettings &settings() const { return settings_; }
    bool configured() const { return settings_.configured(); }

    bool isOpen() const;
    // Opens with the current settings; throws DbError with a Spanish message that names the
    // server, database and user (never the password). Does nothing when already open.
    void open();
    // As open(), but reports failure as false; lastError() keeps the message.
    bool tryOpen();
    const QString &lastError() const { return lastError_; }
    void close();

    // The database to run statements on; a closed connection is opened first (throws DbError).
    Database &db();

    // --- Reads off the interface thread ---

    // Runs `fn(Database &)` against the server and gives back what it returns. With a reader
    // (a window's, setReader) it runs on a worker thread with a connection of its own made
    // from these settings while the window goes on answering (see RemoteReads: a wait given up
    // throws Abort); without one, here on this connection (tests, benchmarks, workers). `fn`
    // must own what it reads (captured by copy) and touch nothing but the database it is given.
    template <typename F>
    auto read(F fn) -> std::invoke_result_t<F, Database &>
    {
        return readWithProgress([fn](Database &db, const ReadProgress &) { return fn(db); }, {});
    }
    // The same, with `fn(Database &, const ReadProgress &)` telling how far it has gone and
    // `show` following it on the interface thread.
    template <typename F>
    auto readWithProgress(F fn, const ReadProgress &show) -> std::invoke_result_t<F, Database &, const ReadProgress &>
    {
        using T = std::invoke_result_t<F, Database &, const ReadProgress &>;
        if constexpr (std::is_void_v<T>) {
            run([fn](Database &db, const ReadProgress &p) { fn(db, p); }, show);
        } else {
            auto out = std::make_shared<std::optional<T>>();
            run([fn, out](Database &db, const ReadProgress &p) { out->emplace(fn(db, p)); }, show);
            return std::move(**out);
        }
    }
    void run(const std::function<void(Database &, const ReadProgress &)> &work, const ReadProgress &show);
    void setReader(RemoteReads *reader) { reader_ = reader; }
    RemoteReads *reader() const { return reader_; }

    // --- Connection styles ---

    // Quiet open (listing window when shown): configure, try to open, ignore a failure.
    bool quietOpen(TelemetryHost host = TelemetryHost::ByDataFolder);
    // Refresh (loaders and tabs before their queries): close, then open; failures ignored,
    // the next query opens the connection itself or fails.
    void refresh();
    // Listing open (listing buttons): the user's level must be at least 3, else the warning
    // "Usuario no autorizado para este proceso"; close, open, and open once more when still
    // closed; on failure the warning "NO SE HA PODIDO CONECTAR CON EL SERVIDOR" and the
    // connection is closed. False: the listing is abandoned (the message has been shown).
    // Needs the session constructor.
    bool listingOpen();
    // Retried open (machine save, client location update): only when configured (else false
    // at once, nothing shown); up to `attempts` attempts while not open, pausing `pauseMs`
    // after each failed one. True only when an attempt of this call succeeded. The caller
    // reports a failure in its own words.
    bool ConectarConReintentos(int attempts = 3, int pauseMs = 2000);

    // Keep-alive tick: " Select current_timestamp " on the connection (opening it when
    // closed); when it fails, close and open again. A failed reopening throws DbError and
    // leaves the connection closed until the next tick or query.
    void keepAlive();
    // A timer owned by `owner` that runs keepAlive() every 25 seconds and shows a failure
    // through the session's message box. Needs the session constructor.
    QTimer *startKeepAlive(QObject *owner, int intervalMs = 25000);

    // Tests replace the waits between attempts.
    void setPause(Pause pause) { pause_ = std::move(pause); }
    // How many open attempts were made since construction (tests).
    int attempts() const { return attempts_; }

    // --- Connections for one operation ---

    // Transient (board-counter reads, configureForCounters), opened here, one attempt. Throws
    // UserError/DbError; the connection closes when the returned object goes.
    static std::unique_ptr<TelemetryConnection> transient(Session &session);
    // Transient with retries (device notifications): host by the data folder, up to three
    // attempts with a pause of 1000 ms; nullptr when not configured or not reachable.
    static std::unique_ptr<TelemetryConnection> transientWithRetries(Session &session, const Pause &pause = {});

private:
    void rebuild();
    QString scrub(QString text) const;

    Session *session_ = nullptr;
    QString name_;
    bool readOnly_;
    TelemetrySettings settings_;
    std::unique_ptr<Database> db_;
    QString lastError_;
    Pause pause_;
    int attempts_ = 0;
    RemoteReads *reader_ = nullptr;
    std::optional<std::pair<int, int>> limits_;   // setLimits: connect, answer
};

// Where statements on the server run for a function that reads it: a window's connection
// (off the interface thread when it has a reader) or a database a test or a worker holds.
class ServerAccess {
public:
    ServerAccess(TelemetryConnection &c) : c_(&c) {}   // NOLINT(google-explicit-constructor): either converts
    ServerAccess(Database &db) : db_(&db) {}           // NOLINT(google-explicit-constructor)
    template <typename F>
    auto read(F fn) const -> std::invoke_result_t<F, Database &>
    {
        if (c_)
            return c_->read(fn);
        return fn(*db_);
    }

private:
    TelemetryConnection *c_ = nullptr;
    Database *db_ = nullptr;
};

// The one message of an outage: "NO SE HA PODIDO CONECTAR CON EL SERVIDOR", which server,
// and why (never the password).
QString telemetryOutageMessage(const TelemetrySettings &settings, const QString &reason);

// A window's reads of the telemetry server, each on a worker thread with a connection of its
// own (Qt SQL connections stay in their thread), while the window keeps painting and answering
// and shows that it waits. A server that cannot be reached or stops answering fails within the
// connection's limits (TelemetrySettings::connectSeconds, answerSeconds).
//
// A server out of reach begins the session's outage (telemetryOutage), which is told here, once
// for every window, as a warning in its one message, the wait no longer shown (unless nobody
// asked for the read: Unasked); the read then throws Abort, as it does while the outage lasts
// (told already) and when the wait was abandoned (the window's "Cancelar" or its closing: the
// worker ends on its own later, unheard).
// A statement's own failure comes as it came. A read that comes back ends an outage.
class RemoteReads {
public:
    RemoteReads(ServerOutage &outage, MessageBox &msg);

    void run(const TelemetrySettings &settings, const QString &name, bool readOnly,
             const std::function<void(Database &, const ReadProgress &)> &work, const ReadProgress &show);
    void abandon() { wait_.abandon(); }
    // The window is closing: the wait is given up and no read starts any more (Abort).
    void stop()
    {
        stopped_ = true;
        wait_.abandon();
    }
    bool waiting() const { return wait_.waiting(); }
    ServerOutage &outage() { return outage_; }
    // While one lives, the reads are a look the user did not ask for (the look at the server
    // when a window opens): an outage they meet begins untold, for the next read to tell.
    class Unasked {
    public:
        explicit Unasked(RemoteReads &r) : r_(r), was_(r.unasked_) { r_.unasked_ = true; }
        ~Unasked() { r_.unasked_ = was_; }
        Unasked(const Unasked &) = delete;
        Unasked &operator=(const Unasked &) = delete;

    private:
        RemoteReads &r_;
        bool was_;
    };
    // Run when a wait begins (true) and ends (false): the window shows it and holds its
    // controls meanwhile.
    std::vector<std::function<void(bool)>> onWaiting;

private:
    ServerOutage &outage_;
    MessageBox &msg_;
    OffThreadWait wait_;
    bool stopped_ = false;
    bool unasked_ = false;
};

// One tick of a window's keep-alive timer: a failure is told once per outage; `outage`
// remembers it until the server answers again.
void keepAliveTellingOnce(TelemetryConnection &c, MessageBox &msg, bool &outage);

// A window's keep-alive with its waits off the interface thread. Each tick a worker thread
// reaches the server with a connection of its own and the window connection's settings: an
// answer ends the outage; no answer closes the window's connection (which costs no wait) and
// is told once per outage, in the outage's one message, as a warning. The window's own reads
// connect for themselves (RemoteReads), so nothing here waits on the interface thread. A tick
// while the worker is still waiting does nothing.
class BackgroundKeepAlive {
public:
    BackgroundKeepAlive(TelemetryConnection &c, MessageBox &msg, ServerOutage &outage);
    ~BackgroundKeepAlive();
    BackgroundKeepAlive(const BackgroundKeepAlive &) = delete;
    BackgroundKeepAlive &operator=(const BackgroundKeepAlive &) = delete;

    void tick();
    // The window is closing: a worker still waiting goes unheard, and no tick starts another.
    void stop();
    // A worker is still waiting for the server.
    bool waiting() const;
    // The current outage has been told (the server has not answered since).
    bool outage() const { return outage_.active(); }
    // Ticks whose worker has ended (tests and benchmarks).
    int ticksDone() const { return done_; }

private:
    struct Worker;
    void finished(bool reached, const QString &why);

    TelemetryConnection &c_;
    MessageBox &msg_;
    ServerOutage &outage_;
    std::shared_ptr<Worker> worker_;
    int done_ = 0;
    bool stopped_ = false;
};

} // namespace ravelmon::telemetry
