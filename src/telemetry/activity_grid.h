#pragma once

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "telemetry_connection.h"

class QThread;

namespace ravelmon {
class Database;
class Session;
}

namespace ravelmon::telemetry {

// The activity grid of the telemetry listings: one row per board with its machine, client and
// last connection, and an icon that says whether it is off, connected, reading, or late with
// its counters.
//
// A load is split by thread. On the user-interface thread readGridRequest() reads the local
// machines with a board (their model and client) and takes the filters and the connection
// settings. A worker thread (ActivityGridLoader) opens a connection of its own from those
// settings, runs the one remote statement and hands plain rows back; it never touches a
// widget, a dataset or the Session. Back on the user-interface thread activityRows() joins the
// rows to the machines and works out texts and icons against the session's clock.

// "Never" in the connection and counter columns.
inline const QString kNever = QStringLiteral("01/01/1900 00:00:00");

// Icons of column 0 (indexes of the window's picture list).
enum ActivityIcon { IconOff = 0, IconConnected = 1, IconReading = 4, IconLateCounters = 5 };
// The pictures of the two action columns.
inline constexpr int kIconFilter = 2;
inline constexpr int kIconOpen = 3;

// A local machine with a board.
struct BoardMachine {
    QString codigo;
    QString modelo;
    QString local;     // the client's name
    QString codCli;    // the client's code
};

// What a worker needs for one load.
struct GridRequest {
    TelemetrySettings settings;
    QStringList machines;    // CODMAQ values listed: machines with a board, of the client when filtered
    QString maquina;         // machine filter, empty for none
    QHash<QString, BoardMachine> byCode;   // model and client of each listed machine (the worker ignores it)
};

// One board as the server has it; invalid moments where a column was empty.
struct GridReading {
    QString codMaq;
    QString imei;
    QDateTime ultConexion;   // FECHAULTCONEXION, HORAULTCONEXION
    QDateTime lectura;       // FECHA, HORA
    QDateTime envioCont;     // FEnvioCont, HEnvioCont
};

// One row as the grid shows it.
struct ActivityRow {
    QString codMaq;
    QString modelo;
    QString imei2;           // NormalizaImei of the board, at most 7 characters
    QString local;
    QString codCli;
    QString ultConex;        // "dd/MM/yyyy hh:mm:ss" or kNever
    QString fhUltCont;
    int icon = IconOff;
    bool everConnected() const { return ultConex != kNever; }
};

// The machines a load lists and the filters, read on the user-interface thread.
GridRequest readGridRequest(Session &s, const TelemetrySettings &settings, const QString &cliente, const QString &maquina);

// The remote statement of a load (any thread, on that thread's own connection). Throws DbError.
std::vector<GridReading> readGridRows(Database &db, const GridRequest &request);

// The state icon of a board at `now`.
int activityIcon(const GridReading &r, const QDateTime &now);
// The grid's rows, in the server's order.
std::vector<ActivityRow> activityRows(const std::vector<GridReading> &readings, const QHash<QString, BoardMachine> &machines,
                                      const QDateTime &now);

// Runs grid loads on a worker thread, one at a time. A request while one runs is kept as the
// one pending reload (the latest request wins) and starts when the running one ends. Results
// come back on the thread that owns the loader, through loaded() or failed(); a result never
// arrives after stop() or after the loader is gone.
class ActivityGridLoader : public QObject {
    Q_OBJECT
public:
    // Runs on the worker before it connects (tests hold a load there).
    using WorkerHook = std::function<void()>;

    explicit ActivityGridLoader(QObject *parent = nullptr);
    ~ActivityGridLoader() override;

    void request(GridRequest request);
    bool busy() const { return thread_ != nullptr; }
    bool hasPending() const { return pending_ != nullptr; }
    // Drops the pending reload and the running load's result, without waiting for it (a
    // server that stopped answering would hold the caller): its thread ends on its own.
    void stop();
    void setWorkerHook(WorkerHook hook) { hook_ = std::move(hook); }

signals:
    // The rows of a load and the machines its request listed.
    void loaded(const std::vector<ravelmon::telemetry::GridReading> &rows,
                const QHash<QString, ravelmon::telemetry::BoardMachine> &machines);
    void failed(const QString &message);

private:
    struct Result;
    void start(GridRequest request);
    void finish(const std::shared_ptr<Result> &result, quint64 generation);

    QThread *thread_ = nullptr;
    std::shared_ptr<Result> running_;
    std::unique_ptr<GridRequest> pending_;
    WorkerHook hook_;
    quint64 generation_ = 0;
};

} // namespace ravelmon::telemetry
