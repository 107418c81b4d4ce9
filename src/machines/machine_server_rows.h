#pragma once

#include <QString>
#include <memory>

namespace ravelmon {
class Session;
namespace telemetry {
class TelemetryConnection;
}
} // namespace ravelmon

namespace ravelmon::machines {

class MachineRecord;

// The telemetry server's rows of a machine with a board (GPRS_ULTLECTURA and the server's
// copies MAQUINAS, CLIENTES, RECAUDA), kept in line with the local machine record.
//
// Every operation here reaches the server through a TelemetryConnection in its retried style
// (ConectarConReintentos: three attempts, a pause after each failed one) and closes it at
// its end. The local database is never written from here, and a server failure never undoes
// a local save: it is reported, and saving the machine again brings the server in line.

// The machine save's board update, in two halves hung on a MachineRecord:
//
//  - before the record is written (MachineRecord::serverUpdate), every question and check:
//    the telemetry database configured and reachable, the board not on another machine
//    (IMEIs compared as the server names them, so "0123" and "123" are one board), the
//    board change and the move of a board from another machine confirmed, the step values,
//    the counters and the last collection complete. Nothing is written on the server here.
//    Any refusal shows its warning and sets IMEI back to what it was when editing began
//    (a new machine: none); the record is then written with it.
//  - after the record is stored (the dataset's afterCommit), the server writes in their
//    order: the old board released, the board registered, moved or kept, the server copies
//    of the client, the machine and its last collection, the SAS variant. A failure there
//    is reported; the local save stands.
//
// The statements themselves are telemetry::RemoteTelemetry's.
class ActualizaPlacaGprs {
public:
    ActualizaPlacaGprs(Session &s, telemetry::TelemetryConnection &conexion);
    ~ActualizaPlacaGprs();
    ActualizaPlacaGprs(const ActualizaPlacaGprs &) = delete;
    ActualizaPlacaGprs &operator=(const ActualizaPlacaGprs &) = delete;

    // Fills record.serverUpdate and hangs the writes on the record's dataset.
    void attach(MachineRecord &record);

    // The first half, on the record being posted.
    void prepare(MachineRecord &record);
    // The second half: runs what prepare() planned, once. Never throws.
    void apply();
    // Forgets a plan whose record was not stored (cancelled edit).
    void forget();
    bool pending() const;

    // Messages of the machine save.
    static const QString NoConnection;
    static const QString NoDatabase;
    static const QString ImeiOfAnotherMachine;   // followed by the code and "'"
    static const QString BoardChangeQuestion;
    static const QString BoardChangeCancelled;
    static const QString BoardMoveCancelled;
    static const QString MachineRowIncomplete;
    static const QString CollectionRowIncomplete;
    static const QString ServerUpdateFailed;
    static QString boardMoveQuestion(const QString &imei);

private:
    struct Plan;
    Session &s_;
    telemetry::TelemetryConnection &conexion_;
    std::unique_ptr<Plan> plan_;
};

// The counters reset of the machine window's communications page: after the question,
// CONTENTRADA, CONTSALIDA, PMANUAL and CONTAPOSTADO of the board `imei` go to 0 on the
// server. A machine without a board, a missing telemetry database, an unreachable server
// and a refused statement are each reported; a reset that ran shows nothing.
void ResetContadoresGprs(Session &s, telemetry::TelemetryConnection &conexion, const QString &imei);

// After a machine was installed or withdrawn to the warehouse (the local work already
// committed): the server's copy of the client that now holds it is written or renamed and,
// when the server has the machine, its copy points at that client. Without a telemetry
// database or a reachable server, "Error conexión con Telemetría, contacte con Solbrena"
// (information); any other failure is shown as an error. Never throws; true when the server
// was brought up to date.
bool ActualizarUbicacionTelemetria(Session &s, telemetry::TelemetryConnection &conexion, const QString &maquina);
// The same on a connection made for this update from the control record.
bool ActualizarUbicacionTelemetria(Session &s, const QString &maquina);

} // namespace ravelmon::machines
