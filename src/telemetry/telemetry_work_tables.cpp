/*
 * Names the work tables of the telemetry listings and declares their columns, indexes and options
 * in a schema. workTableName maps each WorkTable value to the one table name used both to declare
 * the table and to look it up. workTableDef fetches, from the session's temporary database schema,
 * the definition declared under that name. rebuildWorkTable then has the temporary database
 * recreate the table from that definition, so the table must have been declared in that schema
 * first.
 */
#include "telemetry_work_tables.h"

#include "platform/database.h"
#include "platform/schema.h"
#include "platform/session.h"

namespace ravelmon::telemetry {

QString workTableName(WorkTable t)
{
    switch (t) {
    case WorkTable::Telemetria: return QStringLiteral("Telemetria");
    case WorkTable::TelemetriaDia: return QStringLiteral("TelemetriaDia");
    case WorkTable::TelemetriaSemMaq: return QStringLiteral("TelemetriaSemMaq");
    case WorkTable::TelemetriaSemHora: return QStringLiteral("TelemetriaSemHora");
    case WorkTable::TempControlHoras: return QStringLiteral("TempControlHoras");
    case WorkTable::MinutosJuego: return QStringLiteral("MinutosJuego");
    }
    // This is reached only for a value outside the enumerators; the empty name matches none of the
    // tables declared below.
    return {};
}

namespace {

// Monday to Sunday, as the weekly tables name their columns.
void weekdayColumns(TableDef &t)
{
    // Eight money columns, the seven days and then Total, are appended after the columns the table
    // already has.
    for (const char *day : {"Lunes", "Martes", "Miercoles", "Jueves", "Viernes", "Sabado", "Domingo", "Total"})
        t.money(QLatin1String(day));
}

} // namespace

void declareTelemetryWorkTables(Schema &schema)
{
    // Amounts are money, worked out from the boards' counters; board counters whole numbers; dates
    // and times the texts the grid shows. Each is a listing's work table: a text longer than its
    // column is cut to it.
    schema.table(workTableName(WorkTable::Telemetria))
        .text(QStringLiteral("Codigo"), 8)
        .text(QStringLiteral("Modelo"), 30)
        .money(QStringLiteral("PasoEnt1"))
        .money(QStringLiteral("PasoSal1"))
        .integer(QStringLiteral("Entrada1"))
        .integer(QStringLiteral("Salida1"))
        .text(QStringLiteral("FechaUltRecauda"), 10)
        .text(QStringLiteral("HoraUltRecauda"), 10)
        .text(QStringLiteral("FHUltConexion"), 20)
        .integer(QStringLiteral("Jugadas"))
        .money(QStringLiteral("Apostado"))
        .money(QStringLiteral("Pagado"))
        .money(QStringLiteral("Bruto"))
        .money(QStringLiteral("Porcen"))
        .money(QStringLiteral("Media"))
        .integer(QStringLiteral("EntradaAct"))
        .integer(QStringLiteral("SalidaAct"))
        .text(QStringLiteral("IMEI"), 45)
        .text(QStringLiteral("UltConex"), 20)
        .text(QStringLiteral("FUltRecauda"), 10)
        .text(QStringLiteral("CodCli"), 5)
        .text(QStringLiteral("CodMaq"), 8)
        .text(QStringLiteral("NLocal"), 50)
        .text(QStringLiteral("Fecha"), 10)
        .text(QStringLiteral("Hora"), 10)
        .money(QStringLiteral("MediaLocal"))
        .integer(QStringLiteral("NumMaquinas"))
        .cutsToWidth()
        .workedOut();

    // Daily entries, exits and gross, with an index on the date.
    schema.table(workTableName(WorkTable::TelemetriaDia))
        .date(QStringLiteral("Fecha"))
        .money(QStringLiteral("Entradas"))
        .money(QStringLiteral("Salidas"))
        .money(QStringLiteral("Bruto"))
        .index(QStringLiteral("iFecha"), {QStringLiteral("Fecha")})
        .workedOut();

    // The weekly tables declare their key columns first; weekdayColumns appends the days to the
    // returned reference, and the index and options follow on the same reference.
    auto &semMaq = schema.table(workTableName(WorkTable::TelemetriaSemMaq))
                       .text(QStringLiteral("Codigo"), 8)
                       .text(QStringLiteral("Modelo"), 30)
                       .text(QStringLiteral("Imei"), 20);
    weekdayColumns(semMaq);
    semMaq.index(QStringLiteral("iCodigo"), {QStringLiteral("Codigo")}).cutsToWidth().workedOut();

    // The by-hour weekly table is keyed by an 8-character hour text in place of the machine
    // columns.
    auto &semHora = schema.table(workTableName(WorkTable::TelemetriaSemHora)).text(QStringLiteral("Hora"), 8);
    weekdayColumns(semHora);
    semHora.index(QStringLiteral("iHora"), {QStringLiteral("Hora")}).cutsToWidth().workedOut();

    // TempControlHoras and MinutosJuego are declared without workedOut(), unlike the four tables
    // above.
    schema.table(workTableName(WorkTable::TempControlHoras))
        .date(QStringLiteral("Fecha"))
        .text(QStringLiteral("RFSalon"), 5)
        .text(QStringLiteral("Codigo"), 8)
        .text(QStringLiteral("Modelo"), 50)
        .text(QStringLiteral("Horas"), 5)
        .text(QStringLiteral("HorasJuego"), 5)
        .cutsToWidth();

    // Minutos is a floating column, the only non-money numeric column that is not an integer.
    schema.table(workTableName(WorkTable::MinutosJuego))
        .text(QStringLiteral("Codigo"), 10)
        .text(QStringLiteral("Maquina"), 50)
        .floating(QStringLiteral("Minutos"))
        .index(QStringLiteral("iCodigoMin"), {QStringLiteral("Codigo")})
        .cutsToWidth();
    // Columns that hold names sort in Spanish order; every other text is a code.
    schema.names({
        {"Telemetria", "NLocal"},
    });
}

const TableDef &workTableDef(Session &s, WorkTable t)
{
    // The lookup goes through workTableName, so the name declared above and the one asked for here
    // cannot diverge.
    return s.tempDb().schema().get(workTableName(t));
}

void rebuildWorkTable(Session &s, WorkTable t)
{
    // The definition comes from the temporary database's own schema, so this recreates exactly the
    // columns, indexes and options declared above.
    s.tempDb().recreateTable(workTableDef(s, t));
}

} // namespace ravelmon::telemetry
