/*
 * Fills one Schema in a fixed order: first the table declarations of each subsystem called here,
 * then the earliest version's table shapes, the save tokens and the program's write level, each
 * call taking the same schema by reference.
 */
#include "all_tables.h"

#include "app/earliest_tables.h"
#include "collections/collections_tables.h"
#include "invoicing/invoicing_tables.h"
#include "invoicing/tax_tables.h"
#include "machines/machines_tables.h"
#include "parties/parties_tables.h"
#include "platform/save_settle.h"
#include "platform/write_level.h"
#include "service/service_tables.h"
#include "shell/shell_tables.h"
#include "telemetry/route_tables.h"
#include "telemetry/telemetry_work_tables.h"

namespace ravelmon {

void declareAllTables(Schema &schema)
{
    shell::declareTables(schema);
    parties::declareTables(schema);
    machines::declareTables(schema);
    collections::declareTables(schema);
    invoicing::declareTables(schema);
    invoicing::declareTaxTables(schema);
    service::declareTables(schema);
    telemetry::declareRouteTables(schema);
    telemetry::declareTelemetryWorkTables(schema);
    // A copy of a database of the earliest version taken is restored, then brought up to date.
    schema.setEarliestShapes(earliestTableShapes());
    declareSaveTokens(schema);
    // The level is ProgramWriteLevel, which all_tables.h sets to 5, so raising it there changes
    // what this call declares.
    declareWriteLevel(schema, ProgramWriteLevel);
}

} // namespace ravelmon
