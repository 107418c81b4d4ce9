#pragma once

#include <QVariantMap>
#include <vector>

namespace ravelmon {
class Schema;
class SqlQuery;
class TableDef;
namespace telemetry {

// The work tables of the route preparation (AuxPreparacion) and of the collection check
// (AuxComprobacion). Both live in the workstation's listings database, so two workstations
// never see each other's rows; each run empties and fills its table in one transaction.
void declareRouteTables(Schema &schema);

// The insert of one row of a work table: every declared column, bound by its own name
// (":CodLocal"), so the statement never drifts from the table.
QString workTableInsert(const TableDef &table);

// The rows a listing statement on a work table returns, by column name, as the reports read them.
std::vector<QVariantMap> workTableRows(SqlQuery &q);

} // namespace telemetry
} // namespace ravelmon
