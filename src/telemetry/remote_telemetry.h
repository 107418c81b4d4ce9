#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QVariantMap>
#include <array>
#include <optional>

#include "platform/database.h"

namespace ravelmon {
class MessageBox;
}

namespace ravelmon::telemetry {

struct TelemetrySettings;
class ServerAccess;

// The tables of the remote telemetry server (sql/telemetry_server.sql) and the statements
// the program runs on them. Callers get a Database from a TelemetryConnection and keep
// the connection style their window uses; this class only runs statements, every value
// bound, every failure thrown as DbError saying what was being done.
//
//   GPRS_ULTLECTURA     one row per board (IMEI key): latest reading and last connection
//   GPRS_HISTOLECTURAS  one row per reading of a board
//   GPRS_EVENTOS        board events ("ENCENDIDO", "APAGADO", "APERTURA DEL PROGRAMA"...)
//   GPRS_CONTERRORES    board error counters (only deleted from here)
//   JUGADAS             plays per machine and moment
//   MAQUINAS, CLIENTES, RECAUDA   the server's copies of machines with a board, their
//                       clients and each machine's last collection, kept by the machine save
//   notificaciones      notices for hand-held devices
//
// Boards are named by NormalizaImei of the local IMEI; every method that takes an IMEI
// normalises it itself. Moments compare as the text 'yyyy-MM-dd hh:mm:ss' against
// CONCAT(FECHA,' ',HORA) (momentText()).

// The nine denominations, as column suffixes: ENT010 ... ENT50, PAGADAS010 ... PAGADAS50.
inline const std::array<const char *, 9> kDenominations{"010", "020", "050", "1", "2", "5", "10", "20", "50"};

// One reading of a board: the latest one (GPRS_ULTLECTURA) or one of its history.
struct BoardReading {
    QString imei;
    QString codMaq;
    QDate fecha;
    QTime hora;
    qlonglong contEntrada = 0;
    qlonglong contSalida = 0;
    std::array<qlonglong, 9> ent{};       // coins and notes taken in, in kDenominations order
    std::array<qlonglong, 9> pagadas{};   // paid out
};

// The server's copy of a machine. Steps and counters left empty are refused by the server
// (the caller then says "Deben estar rellenados los valores de paso y los contadores...").
struct ServerMachine {
    QString codigo;
    QString modelo;             // the model's name, not its code
    std::optional<double> pasoEnt1, pasoSal1;
    std::optional<double> entrada1, salida1;
    QString local;              // client code
    QString imei;               // normalised here
    QString tipoSas = QStringLiteral("2");
};

// The server's copy of a machine's last collection. Counters, gross and prize percentage
// left empty are refused by the server.
struct ServerCollection {
    QString maquina;
    std::optional<double> entrada, salida;
    QDate fecha;
    QTime hora;
    std::optional<double> eurBruto, premios;
};

// A condition over a list of values with its binds: "(1=2 OR IMEI = :b0 OR IMEI = :b1)",
// so an empty list selects nothing.
struct SqlCondition {
    QString text;
    QVariantMap binds;
};

// 'yyyy-MM-dd hh:mm:ss', zero-padded, as CONCAT(FECHA,' ',HORA) renders a moment.
QString momentText(const QDate &date, const QTime &time);
// The board-list condition of the telemetry listings: `column` equal to any of the boards
// (normalised). `prefix` names the binds, so two lists can share a statement.
SqlCondition boardCondition(const QStringList &imeis, const QString &column = QStringLiteral("IMEI"),
                            const QString &prefix = QStringLiteral("imei"));
// The same for machine codes (CODMAQ), values as given.
SqlCondition anyOf(const QString &column, const QStringList &values, const QString &prefix);

// Fixed values of a board with no history: what a released or newly assigned board holds.
inline const QDate kEmptyBoardDate{2013, 1, 31};

class RemoteTelemetry {
public:
    explicit RemoteTelemetry(Database &db) : db_(db) {}
    Database &db() { return db_; }

    // --- Reads ---

    // The last history reading of a machine at or before a moment (new collection, counter
    // breakdown): GPRS_HISTOLECTURAS by CODMAQ. nullopt when there is none.
    std::optional<BoardReading> lastReadingAtOrBefore(const QString &machine, const QDate &date, const QTime &time);
    // The latest reading of a board (machine coin counters): GPRS_ULTLECTURA by IMEI.
    std::optional<BoardReading> latestReading(const QString &imei);
    // The latest reading of the board held by a machine: GPRS_ULTLECTURA by CODMAQ.
    std::optional<BoardReading> latestReadingOfMachine(const QString &machine);
    // The machine that holds a board on the server: nullopt when the board has no row,
    // "" when it is released.
    std::optional<QString> boardMachine(const QString &imei);
    // HoraServidorTelemetria: the server's date and time as the board sees it (server clock
    // minus the board's Restar minutes); nullopt when the board has no row.
    std::optional<QDateTime> HoraServidorTelemetria(const QString &imei);
    // The same through the first board row of the server (establishment window); nullopt
    // when the table is empty.
    std::optional<QDateTime> serverClockOfAnyBoard();
    // The same for the board a machine holds (its own Restar); nullopt when it has no row.
    std::optional<QDateTime> serverClockOfMachine(const QString &machine);

    // --- Machine save: boards ---

    // A board new to the server, on a machine: IMEI, CODMAQ, FECHA/FECHAULTCONEXION
    // 2013-01-31, HORA 00:00:00, PROTOCOLO.
    void registerBoard(const QString &imei, const QString &machine, const QString &protocolo);
    // Deletes a board's error counters, events and history.
    void wipeBoardHistory(const QString &imei);
    // A board taken off its machine: history wiped, its row emptied with CODMAQ and
    // PROTOCOLO '', its server machine row deleted, then every server machine without a
    // board row and every server client without a machine.
    void releaseBoard(const QString &imei);
    // A board that was on another machine, now on `machine`: history wiped, row emptied
    // with CODMAQ = machine and PROTOCOLO = protocolo.
    void assignBoard(const QString &imei, const QString &machine, const QString &protocolo);
    // A board already on this machine: PROTOCOLO and CODMAQ rewritten.
    void updateBoard(const QString &imei, const QString &machine, const QString &protocolo);
    // PROTOCOLO of a board that stays on its machine: the machine's protocol ID followed by
    // "T", except for boards whose IMEI begins with "RF" or an empty ID.
    static QString protocoloOfKnownBoard(const QString &imei, const QString &id);
    // Counter reset: CONTENTRADA, CONTSALIDA, PMANUAL and CONTAPOSTADO to 0.
    void resetCounters(const QString &imei);

    // --- Machine save and client window: server copies ---

    // Inserts or renames the server's client; true when it was inserted.
    bool writeClient(const QString &code, const QString &name);
    bool machineExists(const QString &code);
    // Inserts or updates the server's machine; true when it was inserted.
    bool writeMachine(const ServerMachine &m);
    // After a machine was inserted: its server collection replaced by `c`, or, without one
    // (no collection at this client), by a zero collection dated `now`.
    void replaceCollection(const QString &machine, const std::optional<ServerCollection> &c, const QDateTime &now);
    // After a machine was updated: counters, date, gross and prizes of its server collection
    // (the hour stays).
    void updateCollection(const ServerCollection &c);
    // The SAS variant of the server machine(s) of a board.
    void setTipoSas(const QString &imei, const QString &tipoSas);
    // A machine installed or withdrawn: its server row points at the client, when the
    // server has the machine. True when a row was there.
    bool moveMachine(const QString &machine, const QString &clientCode);

    // --- Devices ---

    // A notice for a hand-held device.
    void insertNotification(const QString &dispositivo, const QDate &fecha, const QTime &hora,
                            const QString &titulo, const QString &texto);

private:
    std::optional<BoardReading> readOne(const QString &sql, const QVariantMap &binds, const QString &what);
    void emptyBoard(const QString &imei, const QString &machine, const QString &protocolo, const QString &what);

    Database &db_;
};

// The schema script shipped in sql/telemetry_server.sql, and its statements one by one.
QString telemetryServerSchema();
QStringList telemetryServerStatements();
// The statements of a schema script: each ends with a semicolon at the end of its line;
// comment lines ("--") are left out.
QStringList sqlScriptStatements(const QString &script);
// Creates the telemetry tables on an open server connection (tables already there stay).
void createTelemetryTables(Database &db);

// The history index that carries the counters, so the per-day and per-week aggregates read a
// year of readings from the index alone. A server set up before has it without the counters
// (or not at all), and its per-day views run past the read limit.
inline constexpr const char *kHistoryIndex = "ix_histo_codmaq";
// Empty when the server's history index is right (or the server keeps no such table), else
// the statement that sets it. Throws DbError.
QString historyIndexStatement(Database &server);
// Run when a window connects: a server without the index is told, in Spanish, with the
// statement to run; on the user's confirmation the program runs it itself, off the interface
// thread on a connection of its own (the program's account may lack the right to: then the
// statement is shown for the server's administrator).
void offerHistoryIndex(const ServerAccess &server, const TelemetrySettings &settings, MessageBox &msg);

} // namespace ravelmon::telemetry
