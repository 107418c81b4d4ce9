#include "service_tables.h"

#include "machines/machine_ledgers.h"
#include "platform/schema.h"

#include <QTime>

namespace ravelmon::service {

namespace {

// The sales team's prospective clients: establishments that are not clients yet, with their
// contract with another operator, their authorisation and the representative who follows them.
void declareProspectTables(Schema &schema)
{
    schema.table(QStringLiteral("ClientesPotenciales"))
        .autoInc(QStringLiteral("Id"))
        .text(QStringLiteral("EmpresaOperadora"), 60)
        .text(QStringLiteral("Local"), 60)
        .text(QStringLiteral("Direccion"), 60)
        .text(QStringLiteral("Poblacion"), 40)
        .text(QStringLiteral("Provincia"), 40)
        .date(QStringLiteral("FContrato"))
        .date(QStringLiteral("FFinContrato"))
        .integer(QStringLiteral("NMaq"))
        .date(QStringLiteral("FAutorizacion"))
        .date(QStringLiteral("VtoAutorizacion"))
        .text(QStringLiteral("Comercial"), 15)
        .date(QStringLiteral("FProxVisita"))
        .memo(QStringLiteral("Notas"))
        .key({QStringLiteral("Id")})
        .index(QStringLiteral("iLocal"), {QStringLiteral("Local")});

    // Each visit of a representative to a prospective client; the latest is its last visit.
    schema.table(QStringLiteral("VisitasPotenciales"))
        .autoInc(QStringLiteral("Id"))
        .integer(QStringLiteral("Cliente")).required()
        .date(QStringLiteral("Fecha"))
        .text(QStringLiteral("Comercial"), 15)
        .memo(QStringLiteral("Notas"))
        .key({QStringLiteral("Id")})
        .index(QStringLiteral("iCliente"), {QStringLiteral("Cliente"), QStringLiteral("Fecha")});
}

} // namespace

void declareTables(Schema &schema)
{
    declareProspectTables(schema);

    schema.table(QStringLiteral("Even"))
        .autoInc(QStringLiteral("Auto"))
        .date(QStringLiteral("Fecha"))
        .time(QStringLiteral("Hora"))
        .text(QStringLiteral("Tipo"), 20)
        .text(QStringLiteral("Breve"), 80)
        .memo(QStringLiteral("Aplia"))
        .boolean(QStringLiteral("Aviso")).defaultValue(false)
        .boolean(QStringLiteral("Alarma")).defaultValue(false)
        .boolean(QStringLiteral("SMSAuto")).defaultValue(false)
        .text(QStringLiteral("Telefono"), 20)
        .boolean(QStringLiteral("Terminado")).defaultValue(false)
        .text(QStringLiteral("Operador"), 30)
        .text(QStringLiteral("Operario"), 15)
        .text(QStringLiteral("Local"), 5)
        .text(QStringLiteral("Maquina"), 4)
        .integer(QStringLiteral("Grupo")).defaultValue(0)
        .key({QStringLiteral("Auto")})
        // Locating by a date reaches the first event of that day.
        .index(QStringLiteral("iFecha"), {QStringLiteral("Fecha"), QStringLiteral("Hora")})
        .index(QStringLiteral("iAuto"), {QStringLiteral("Auto")}, true);

    schema.table(QStringLiteral("Empleados"))
        .text(QStringLiteral("Codigo"), 15).required()
        .text(QStringLiteral("Tipo"), 15)
        .text(QStringLiteral("Nombre"), 60)
        .text(QStringLiteral("Nif"), 20)
        .text(QStringLiteral("Ssocial"), 20)
        .text(QStringLiteral("Direccion"), 60)
        .text(QStringLiteral("CPostal"), 10)
        .text(QStringLiteral("Poblacion"), 40)
        .text(QStringLiteral("Provincia"), 40)
        .text(QStringLiteral("Telefono"), 20)
        .text(QStringLiteral("Movil"), 20)
        .text(QStringLiteral("EmailAvisosGPRS"), 80)
        .integer(QStringLiteral("OCULTARINFOREC")).defaultValue(0)
        .integer(QStringLiteral("BLOQUEARRESTELEM")).defaultValue(0)
        .integer(QStringLiteral("INACTIVO")).defaultValue(0)
        .text(QStringLiteral("Zona"), 15)
        .key({QStringLiteral("Codigo")});

    // A breakdown is identified by client, date, time and machine; a second one with the same
    // four values is refused as a duplicate key. Nothing refuses a breakdown without client,
    // machine or hour: any of the four may be stored empty.
    auto &av = schema.table(QStringLiteral("Averias"));
    av.text(QStringLiteral("Cliente"), 5)
        .date(QStringLiteral("Fecha"))
        .text(QStringLiteral("Maquina"), 4)
        .text(QStringLiteral("Tecnico"), 30)
        .text(QStringLiteral("Tipo"), 30)
        .text(QStringLiteral("Estado"), 20).defaultValue(QStringLiteral("ACTIVA"))
        .time(QStringLiteral("Llegada"))
        .time(QStringLiteral("Salida")).defaultValue(QTime(0, 0))
        .time(QStringLiteral("Tiempo")).defaultValue(QTime(0, 0))
        .money(QStringLiteral("Gasto")).defaultValue(0)
        .memo(QStringLiteral("Detalle"))
        .floating(QStringLiteral("CEntrada")).defaultValue(0.0)
        .floating(QStringLiteral("CSalida")).defaultValue(0.0)
        .money(QStringLiteral("Hopper")).defaultValue(0)
        .money(QStringLiteral("Carga")).defaultValue(0)
        .floating(QStringLiteral("C2Entrada")).defaultValue(0.0)
        .floating(QStringLiteral("C2Salida")).defaultValue(0.0)
        .money(QStringLiteral("Diferencia")).defaultValue(0)
        .floating(QStringLiteral("PasosE")).defaultValue(0.0)
        .floating(QStringLiteral("PasosS")).defaultValue(0.0)
        .date(QStringLiteral("Compensada"))
        .money(QStringLiteral("LibreCur")).defaultValue(0)
        .floating(QStringLiteral("LibreN"))
        .text(QStringLiteral("LibreA"), 30)
        .time(QStringLiteral("Hora"))
        .floating(QStringLiteral("Latitud")).defaultValue(0.0).rate()
        .floating(QStringLiteral("Longitud")).defaultValue(0.0).rate()
        // Given when the breakdown is made, never changed: the costs it posts name it, whatever
        // its key becomes (every part of it can be typed again).
        .text(QStringLiteral("Identidad"), 38)
        .key({QStringLiteral("Cliente"), QStringLiteral("Fecha"), QStringLiteral("Hora"), QStringLiteral("Maquina")})
        // The window saves a breakdown before its client, machine or hour is known, and lets its
        // date be emptied.
        .keyMayBeEmpty({QStringLiteral("Cliente"), QStringLiteral("Fecha"), QStringLiteral("Hora"), QStringLiteral("Maquina")})
        // A breakdown's posted costs follow its machine's ledger, balances walked.
        .afterSaveRules(machines::machineSaveLocks(QStringLiteral("Maquina")))
        // The collection arithmetic sums a machine's breakdowns over a period.
        .index(QStringLiteral("iMaquina"), {QStringLiteral("Maquina"), QStringLiteral("Fecha")});
    // Columns that hold names sort in Spanish order; every other text is a code.
    schema.names({
        {"ClientesPotenciales", "EmpresaOperadora Local Direccion Poblacion Provincia Notas"},
        {"VisitasPotenciales", "Notas"},
        {"Even", "Breve Aplia"},
        {"Empleados", "Nombre Direccion Poblacion Provincia"},
        {"Averias", "Detalle"},
    });
}


} // namespace ravelmon::service
