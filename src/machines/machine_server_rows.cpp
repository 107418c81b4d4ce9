/*
 * Keeps the telemetry server's board, machine, client and collection rows in line with a saved
 * local machine, and provides the board counters reset and the location update. ActualizaPlacaGprs
 * splits a machine save in two. prepare() runs every check and question before the record is
 * written and keeps the outcome in a Plan. apply(), hooked on the dataset's afterCommit, turns
 * that plan into RemoteTelemetry writes, and forget() drops it on cancel. plan_ is the state the
 * three share: prepare sets it only when every check passed, and apply moves it out. The
 * server_rows helpers turn local values into the server's optional numbers and read the last
 * collection.
 */
#include "machine_server_rows.h"

#include <QDateTime>
#include <cmath>
#include <optional>

#include "machines/machine_record.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/errors.h"
#include "platform/message_box.h"
#include "platform/session.h"
#include "telemetry/remote_telemetry.h"
#include "telemetry/telemetry_connection.h"

namespace ravelmon::machines {

using telemetry::NormalizaImei;
using telemetry::RemoteTelemetry;
using telemetry::ServerCollection;
using telemetry::ServerMachine;

namespace server_rows {

// Machine types whose board reports counters: only these get the server's copies.
bool countsOnServer(const QString &tipo)
{
    // The type is trimmed and upper-cased before the lookup, so " b" counts as "B". The letters
    // are the same four that types::entryExit names.
    static const QStringList types{QStringLiteral("B"), QStringLiteral("E"), QStringLiteral("C"), QStringLiteral("R")};
    return types.contains(tipo.trimmed().toUpper());
}

std::optional<double> number(const QVariant &v)
{
    if (v.isNull() || v.toString().trimmed().isEmpty())
        return std::nullopt;
    return v.toDouble();
}

// Counters go to the server as whole numbers.
std::optional<double> wholeNumber(const QVariant &v)
{
    // An empty value stays empty; a present one is rounded half away from zero, e.g. 1520.5
    // becomes 1521.
    const auto n = number(v);
    return n ? std::optional<double>(std::round(*n)) : std::nullopt;
}

// A null ID gives an empty string. Otherwise the value is taken through toLongLong, so a stored 82
// gives "82".
QString idText(const QVariant &id)
{
    return id.isNull() ? QString() : QString::number(id.toLongLong());
}

QString clientName(Database &db, const QString &codigo)
{
    // The establishment name (Local) of a client code, read from the local Clientes table.
    return scalar(db, QStringLiteral("SELECT Local FROM Clientes WHERE Codigo = :c"), {{QStringLiteral(":c"), codigo}}).toString();
}

// The last of a machine's collections in the order of its index (date, then client).
struct LastCollection {
    // The client at which the collection was made; prepare compares it with the machine's current
    // Local.
    QString codLocal;
    ServerCollection row;
};
// Only the first row of the descending order is read, and nullopt is returned when the machine has
// no collections. Entrada, Salida and Premios go through number(), so blanks stay unset. EurBruto
// is read as Money and becomes a double only when it is not null.
std::optional<LastCollection> lastCollection(Database &db, const QString &maquina)
{
    SqlQuery q(db, QStringLiteral("SELECT CodLocal, Entrada, Salida, Fecha, Hora, EurBruto, Premios FROM Recauda "
                                  "WHERE Maquina = :m ORDER BY Fecha DESC, CodLocal DESC"));
    q.bind(QStringLiteral(":m"), maquina).exec(QStringLiteral("leyendo la última recaudación de la máquina"));
    if (!q.next())
        return std::nullopt;
    LastCollection c;
    c.codLocal = q.value(0).toString();
    c.row.maquina = maquina;
    c.row.entrada = number(q.value(1));
    c.row.salida = number(q.value(2));
    c.row.fecha = q.value(3).toDate();
    c.row.hora = q.value(4).toTime();
    const QVariant bruto = q.value(5);
    if (!bruto.isNull())
        c.row.eurBruto = Money::fromDb(bruto).toDouble();
    c.row.premios = number(q.value(6));
    return c;
}

bool complete(const ServerCollection &c)
{
    // All five values must be present; the time is not checked. A last collection failing this at
    // the machine's current client refuses the board.
    return c.entrada && c.salida && c.fecha.isValid() && c.eurBruto && c.premios;
}

} // namespace server_rows

const QString ActualizaPlacaGprs::NoConnection = QStringLiteral(
    "No se ha podido actualizar el IMEI. Problemas con la conexión.\r\nInténtelo de nuevo o contacte con Solbrena.");
const QString ActualizaPlacaGprs::NoDatabase = QStringLiteral(
    "No está configurada la base de datos de telemetría: el IMEI de la máquina no se ha cambiado.");
const QString ActualizaPlacaGprs::ImeiOfAnotherMachine = QStringLiteral("El IMEI introducido ya existe en la máquina: '");
const QString ActualizaPlacaGprs::BoardChangeQuestion = QStringLiteral(
    "Ha modificado el imei de la máquina, se borrará el histórico de telemetría de la placa anterior.");
const QString ActualizaPlacaGprs::BoardChangeCancelled = QStringLiteral("No se han realizado el guardado de datos");
const QString ActualizaPlacaGprs::BoardMoveCancelled = QStringLiteral("No se ha realizado el guardado de datos");
const QString ActualizaPlacaGprs::MachineRowIncomplete = QStringLiteral(
    "Deben estar rellenados los valores de paso y los contadores de la máquina.");
const QString ActualizaPlacaGprs::CollectionRowIncomplete = QStringLiteral(
    "Deben estar rellenados los contadores de la última recaudación, el bruto y el % de premios.");
const QString ActualizaPlacaGprs::ServerUpdateFailed = QStringLiteral(
    "Imposible actualizar los datos de la placa GPRS.\n\rIntente guardar los cambios de nuevo.");

// Built on each call because it embeds the IMEI as prepare normalized it; '\r' separates the two
// sentences.
QString ActualizaPlacaGprs::boardMoveQuestion(const QString &imei)
{
    return QStringLiteral("Esta instalando la placa GPRS (") + imei
           + QStringLiteral("), en una máquina distinta a donde estaba instalada anteriormente.") + '\r'
           + QStringLiteral("Se borrarán todos los datos de telemetría anteriores, ¿Desea continuar?");
}

// What the save will write on the server, decided before the record is written.
struct ActualizaPlacaGprs::Plan {
    // None when no server copies are kept. Register when the server has no machine for the board,
    // Assign when it names another machine, Keep when it already names this one.
    enum class Board { None, Register, Assign, Keep };
    QString machine;
    // Empty when no board is to be released.
    QString releaseImei;          // the board taken off the machine, as the server names it
    QString imei;                 // the machine's board, as the server names it
    Board board = Board::None;
    QString protocolo;
    bool copies = false;
    QString clientCode, clientName;
    ServerMachine machineRow;
    std::optional<ServerCollection> collection;   // the last collection, when it was made at this client
    // Taken from the session clock in prepare, so the timestamp written is when the save was
    // checked.
    QDateTime now;
    // Whether the SAS variant is written in apply.
    bool sas = false;
    QString tipoSas;
};

// The session and the connection are held by reference and must outlive this object; the hub
// constructs the connection before it.
ActualizaPlacaGprs::ActualizaPlacaGprs(Session &s, telemetry::TelemetryConnection &conexion) : s_(s), conexion_(conexion) {}

ActualizaPlacaGprs::~ActualizaPlacaGprs() = default;

bool ActualizaPlacaGprs::pending() const
{
    // A plan exists only between a prepare that passed every check and the following commit or
    // cancel.
    return plan_ != nullptr;
}

void ActualizaPlacaGprs::attach(MachineRecord &record)
{
    // serverUpdate is a single slot and is replaced here, while afterCommit and afterCancel are
    // lists that get these handlers appended. All three capture this, so this object must outlive
    // the record's dataset.
    record.serverUpdate = [this](MachineRecord &r) { prepare(r); };
    record.dataset().afterCommit.push_back([this](Dataset &) { apply(); });
    record.dataset().afterCancel.push_back([this](Dataset &) { forget(); });
}

void ActualizaPlacaGprs::forget()
{
    // Without a plan nothing is done; the connection is closed only when a plan is dropped.
    if (!plan_)
        return;
    plan_.reset();
    conexion_.close();
}

void ActualizaPlacaGprs::prepare(MachineRecord &record)
{
    using namespace server_rows;
    // Any earlier plan is dropped first, so a refused or early-returning prepare leaves pending()
    // false and makes apply() a no-op.
    plan_.reset();
    Dataset &d = record.dataset();
    const bool inserting = d.state() == DsState::Insert;
    // On insert the previous board counts as none, so any typed IMEI is a new board.
    const QString previous = inserting ? QString() : record.previousImei().trimmed();
    const QString typed = d.field(QStringLiteral("IMEI")).asString().trimmed();
    const QString codigo = d.field(QStringLiteral("Codigo")).asString();

    // A refusal keeps the board the machine had; the rest of the record is saved.
    auto refuse = [&](const QString &message) {
        if (!message.isEmpty())
            s_.msg().warning(message);
        // IMEI is reset only when it was changed, and an empty previous value becomes NULL rather
        // than "". The connection is closed so that a refusal leaves it shut.
        if (typed != previous)
            d.setValue(QStringLiteral("IMEI"), previous.isEmpty() ? QVariant() : QVariant(previous));
        conexion_.close();
    };

    // A machine that has no board and had none has nothing on the server.
    if (typed.isEmpty() && previous.isEmpty())
        return;
    // ConectarTelemetria sets up the connection and configured() tells whether a telemetry
    // database is set. Only ConectarConReintentos actually reaches the server.
    conexion_.ConectarTelemetria();
    if (!conexion_.configured()) {
        // Without a telemetry database an unchanged board is saved silently; only a changed one is
        // refused with NoDatabase.
        if (typed != previous)
            refuse(NoDatabase);
        return;
    }
    if (!conexion_.ConectarConReintentos()) {
        refuse(NoConnection);
        return;
    }

    // Built in a local and moved into plan_ only at the end, so every refusal returns without a
    // plan.
    auto plan = std::make_unique<Plan>();
    try {
        // The normalized form is the one compared, stored in the plan and written to the server.
        const QString imei = NormalizaImei(typed);
        const QString tipo = d.field(QStringLiteral("Tipo")).asString();
        const QString local = d.field(QStringLiteral("Local")).asString();
        const QString id = idText(d.value(QStringLiteral("ID")));
        plan->machine = codigo;
        plan->imei = imei;

        if (!imei.isEmpty()) {
            // One board, one machine, however its identifier was typed.
            SqlQuery q(s_.db(), QStringLiteral("SELECT Codigo, IMEI FROM MAQUINAS WHERE IMEI IS NOT NULL AND Codigo <> :c "
                                               "ORDER BY Codigo"));
            q.bind(QStringLiteral(":c"), codigo).exec(QStringLiteral("buscando el IMEI en otras máquinas"));
            // Every other machine with an IMEI is read and its stored text normalized, since it
            // may be written differently from the typed one. The first match in code order is
            // named in the refusal.
            while (q.next()) {
                if (NormalizaImei(q.value(1).toString().trimmed()) == imei) {
                    refuse(ImeiOfAnotherMachine + q.value(0).toString() + '\'');
                    return;
                }
            }
        }

        // Other types, or no board, get no board registration and no copies. Only the release of a
        // previous board and the SAS variant can still be written.
        plan->copies = !imei.isEmpty() && countsOnServer(tipo);
        if (plan->copies) {
            ServerMachine &m = plan->machineRow;
            m.codigo = codigo;
            // The server copy names the model by its text from Modelos, not by the local model
            // code.
            m.modelo = scalar(s_.db(), QStringLiteral("SELECT Modelo FROM Modelos WHERE Codigo = :c"),
                              {{QStringLiteral(":c"), d.field(QStringLiteral("Modelo")).asString()}})
                           .toString();
            // Steps keep their fraction, while counters are rounded by wholeNumber.
            m.pasoEnt1 = number(d.value(QStringLiteral("Paso")));
            m.pasoSal1 = number(d.value(QStringLiteral("LibN3")));
            m.entrada1 = wholeNumber(d.value(QStringLiteral("Entrada1")));
            m.salida1 = wholeNumber(d.value(QStringLiteral("Salida1")));
            m.local = local;
            m.imei = imei;
            // All four values are required; one blank step or counter refuses the board.
            if (!m.pasoEnt1 || !m.pasoSal1 || !m.entrada1 || !m.salida1) {
                refuse(MachineRowIncomplete);
                return;
            }
            const auto last = lastCollection(s_.db(), codigo);
            // A last collection made at another client is ignored and leaves collection unset.
            // Only one made at the current client must be complete, and it is copied.
            if (last && last->codLocal == local) {
                if (!complete(last->row)) {
                    refuse(CollectionRowIncomplete);
                    return;
                }
                plan->collection = last->row;
            }
            plan->clientCode = local;
            plan->clientName = clientName(s_.db(), local);
            plan->now = s_.clock().now();
        }

        // Questions last: whatever is answered, nothing is refused afterwards for a missing value.
        if (!previous.isEmpty() && NormalizaImei(previous) != imei) {
            if (!s_.msg().confirm(BoardChangeQuestion, MsgButtons::OkCancel)) {
                refuse(BoardChangeCancelled);
                return;
            }
            plan->releaseImei = NormalizaImei(previous);
        }
        if (plan->copies) {
            RemoteTelemetry remote(conexion_.db());
            // The machine the server ties the board to, or nothing when the server does not know
            // the board.
            const std::optional<QString> owner = remote.boardMachine(imei);
            if (!owner) {
                plan->board = Plan::Board::Register;
                plan->protocolo = id;
            } else if (*owner != codigo) {
                if (!s_.msg().confirm(boardMoveQuestion(imei), MsgButtons::YesNo)) {
                    refuse(BoardMoveCancelled);
                    return;
                }
                plan->board = Plan::Board::Assign;
                plan->protocolo = id;
            } else {
                plan->board = Plan::Board::Keep;
                // For a board already on this machine, the protocol comes from
                // protocoloOfKnownBoard rather than from the ID alone.
                plan->protocolo = RemoteTelemetry::protocoloOfKnownBoard(imei, id);
            }
        }

        QString sas = d.field(QStringLiteral("Tipo_Sas")).asString().trimmed();
        if (sas.isEmpty())
            sas = QStringLiteral("2");   // what the SAS list shows when nothing is chosen
        plan->tipoSas = sas;
        plan->machineRow.tipoSas = sas;
        // SAS is written only with a board, and only when the variant differs from
        // record.previousTipoSas(). A blank Tipo_Sas is compared as "2".
        plan->sas = !imei.isEmpty() && sas != record.previousTipoSas();
    } catch (const UserError &) {
        refuse(ServerUpdateFailed);
        return;
    }
    plan_ = std::move(plan);
}

void ActualizaPlacaGprs::apply()
{
    if (!plan_)
        return;
    // Moved out before any write, so the plan runs once even if a write throws, and pending() is
    // false afterwards.
    const std::unique_ptr<Plan> plan = std::move(plan_);
    try {
        RemoteTelemetry remote(conexion_.db());
        // The old board is released first, so it is free before the new one is registered,
        // assigned or updated.
        if (!plan->releaseImei.isEmpty())
            remote.releaseBoard(plan->releaseImei);
        switch (plan->board) {
        case Plan::Board::Register: remote.registerBoard(plan->imei, plan->machine, plan->protocolo); break;
        case Plan::Board::Assign: remote.assignBoard(plan->imei, plan->machine, plan->protocolo); break;
        case Plan::Board::Keep: remote.updateBoard(plan->imei, plan->machine, plan->protocolo); break;
        case Plan::Board::None: break;
        }
        if (plan->copies) {
            remote.writeClient(plan->clientCode, plan->clientName);
            // writeMachine's result chooses the collection write. When it is true,
            // replaceCollection gets the planned optional as it is, with plan->now. Otherwise an
            // existing planned collection is updated in place.
            if (remote.writeMachine(plan->machineRow))
                remote.replaceCollection(plan->machine, plan->collection, plan->now);
            else if (plan->collection)
                remote.updateCollection(*plan->collection);
        }
        if (plan->sas)
            remote.setTipoSas(plan->imei, plan->tipoSas);
    } catch (const std::exception &) {
        // Runs after the local commit: reported, never thrown back into the save.
        s_.msg().warning(ServerUpdateFailed);
    }
    // Reached after success and after a reported failure alike.
    conexion_.close();
}

void ResetContadoresGprs(Session &s, telemetry::TelemetryConnection &conexion, const QString &imei)
{
    // The question comes first, so a machine without a board is asked before being told it has
    // none.
    if (!s.msg().confirm(QStringLiteral("¿Desea resetear los contadores de esta máquina en telemetría?."), MsgButtons::OkCancel))
        return;
    if (imei.trimmed().isEmpty()) {
        s.msg().warning(QStringLiteral(" Esta máquina no está configurada para su uso con Telemetría."));
        return;
    }
    conexion.ConectarTelemetria();
    if (!conexion.configured()) {
        s.msg().warning(QStringLiteral("No está configurada la base de datos de telemetría: no se han reseteado los contadores."));
        return;
    }
    const QString failed = QStringLiteral("No se han podido resetear los contadores de telemetría.");
    if (!conexion.ConectarConReintentos()) {
        s.msg().warning(failed + QStringLiteral(" Problemas con la conexión.\r\nInténtelo de nuevo o contacte con Solbrena."));
        return;
    }
    try {
        // The IMEI is trimmed before it reaches the server.
        RemoteTelemetry(conexion.db()).resetCounters(imei.trimmed());
    } catch (const UserError &e) {
        // The connection is closed before the warning, which carries the error's own message after
        // the fixed text.
        conexion.close();
        s.msg().warning(failed + QStringLiteral("\r\n") + e.message());
        return;
    }
    conexion.close();
}

bool ActualizarUbicacionTelemetria(Session &s, telemetry::TelemetryConnection &conexion, const QString &maquina)
{
    conexion.ConectarTelemetria();
    // Missing configuration and an unreachable server give the same information message and false.
    if (!conexion.configured() || !conexion.ConectarConReintentos()) {
        s.msg().information(QStringLiteral("Error conexión con Telemetría, contacte con Solbrena"));
        return false;
    }
    bool done = false;
    try {
        // The client that now holds the machine, as the local tables have it after the move.
        SqlQuery q(s.db(), QStringLiteral("SELECT m.Local, c.Local FROM MAQUINAS m LEFT JOIN Clientes c ON c.Codigo = m.Local "
                                          "WHERE m.Codigo = :m"));
        q.bind(QStringLiteral(":m"), maquina).exec(QStringLiteral("leyendo el cliente de la máquina"));
        // A machine with no row or an empty Local returns false without a message.
        if (q.next() && !q.value(0).toString().isEmpty()) {
            const QString codigo = q.value(0).toString();
            RemoteTelemetry remote(conexion.db());
            // The client copy is written before the machine is moved to it.
            remote.writeClient(codigo, q.value(1).toString());
            remote.moveMachine(maquina, codigo);
            done = true;
        }
    } catch (const UserError &e) {
        conexion.close();
        s.msg().error(e.message());
        return false;
    }
    conexion.close();
    return done;
}

bool ActualizarUbicacionTelemetria(Session &s, const QString &maquina)
{
    // A connection of its own for this call; the overload above closes it, and it is destroyed on
    // return.
    telemetry::TelemetryConnection conexion(s, QStringLiteral("ConexionTelemetria"));
    return ActualizarUbicacionTelemetria(s, conexion, maquina);
}

} // namespace ravelmon::machines
