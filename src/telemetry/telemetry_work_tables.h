#pragma once

#include <QString>

namespace ravelmon {
class Schema;
class Session;
class TableDef;
namespace telemetry {

// The working tables of the telemetry listings window's collection data and time control tabs.
// They live in the workstation's listings database (Session::tempDb()), so two workstations
// never see each other's rows. Every display rebuilds its table from scratch and leaves it
// there for the grid and the report until the next display.
enum class WorkTable {
    Telemetria,          // one machine (or establishment) since its last collection or over a period
    TelemetriaDia,       // one calendar day of a period
    TelemetriaSemMaq,    // one machine, its amount per weekday
    TelemetriaSemHora,   // one hour of the day, its amount per weekday
    TempControlHoras,    // one machine and day: powered, played and open times
    MinutosJuego,        // one machine: minutes of play over the period
};

QString workTableName(WorkTable t);

void declareTelemetryWorkTables(Schema &schema);

// The table as declared in the listings database's schema.
const TableDef &workTableDef(Session &s, WorkTable t);

// Drops the table (errors ignored: it may not exist yet) and creates it empty. A create that
// fails throws DbError, and the display that asked stops with its message.
void rebuildWorkTable(Session &s, WorkTable t);

} // namespace telemetry
} // namespace ravelmon
