/*
 * Declares the columns of the two work tables in a Schema and provides two helpers around them.
 * One helper builds a named-parameter INSERT from any table definition; the other turns the result
 * of a query into one map per row, keyed by column name. The per-denomination columns come from
 * kDenominationTable. Their names, like the others declared here, are the field names the listing
 * layouts read.
 */
#include "route_tables.h"

#include "hopper_estimate.h"
#include <QSqlRecord>

#include "platform/database.h"
#include "platform/schema.h"

namespace ravelmon::telemetry {

void declareRouteTables(Schema &schema)
{
    // One row per machine with a board. Texts are cut to the listing's widths (the zone to 10
    // characters, as the listing groups and prints it).
    auto &p = schema.table(QStringLiteral("AuxPreparacion"));
    p.text(QStringLiteral("CodLocal"), 5)
        .text(QStringLiteral("NomLocal"), 40)
        .text(QStringLiteral("CodMaq"), 8)
        .text(QStringLiteral("Modelo"), 30)
        .integer(QStringLiteral("DiasRec"))
        .integer(QStringLiteral("DiasCheck"))
        .money(QStringLiteral("UltChequeo"))
        .money(QStringLiteral("HopperAct"))
        .money(QStringLiteral("ContGen"))
        .money(QStringLiteral("Play10"))
        .integer(QStringLiteral("Porcen"))
        .money(QStringLiteral("TotalMonedas"));
    // One money column per denomination, "Rec" plus its suffix, the same names the preparation
    // layout builds for its columns.
    for (const Denomination &d : kDenominationTable)
        p.money(QStringLiteral("Rec") + QLatin1String(d.suffix));
    p.text(QStringLiteral("Alarmas"), 40)
        .boolean(QStringLiteral("AlarmaDias"))
        .boolean(QStringLiteral("AlarmaHopper"))
        .boolean(QStringLiteral("AlarmaRecauda"))
        .boolean(QStringLiteral("AlarmaEfectivo"))
        .money(QStringLiteral("OrdenTotalLocal"))
        .text(QStringLiteral("Zona"), 10)
        .floating(QStringLiteral("PorcenAnt"))
        .index(QStringLiteral("iCodLocal"), {QStringLiteral("CodLocal")})
        .cutsToWidth()
        .workedOut();

    // One row per machine checked, its theoretical figures beside the real ones.
    auto &c = schema.table(QStringLiteral("AuxComprobacion"));
    c.text(QStringLiteral("CodLocal"), 5)
        .text(QStringLiteral("NomLocal"), 40)
        .text(QStringLiteral("CodMaq"), 8)
        .text(QStringLiteral("Modelo"), 30)
        .integer(QStringLiteral("DiasCheck"))
        .money(QStringLiteral("UltChequeoTeorico"))
        .money(QStringLiteral("HopperActTeorico"))
        .money(QStringLiteral("HopperActReal"))
        .text(QStringLiteral("ChequeadoReal"), 1)
        .money(QStringLiteral("ContGenTeorico"))
        .money(QStringLiteral("ContGenReal"))
        .integer(QStringLiteral("DiasRecTeorico"))
        .integer(QStringLiteral("PorcenTeorico"));
    // All theoretical denomination columns are declared before all real ones, the two loops
    // keeping that order.
    for (const Denomination &d : kDenominationTable)
        c.money(QStringLiteral("Rec%1Teorico").arg(QLatin1String(d.suffix)));
    for (const Denomination &d : kDenominationTable)
        c.money(QStringLiteral("Rec%1Real").arg(QLatin1String(d.suffix)));
    c.money(QStringLiteral("Play10Teorico"))
        .money(QStringLiteral("Play10Real"))
        .money(QStringLiteral("TotalMonedasTeorico"))
        .money(QStringLiteral("TotalMonedasReal"))
        .money(QStringLiteral("DiferReal"))
        .money(QStringLiteral("RecupReal"))
        .cutsToWidth()
        .workedOut();
    // Columns that hold names sort in Spanish order; every other text is a code.
    schema.names({
        {"AuxPreparacion", "NomLocal"},
        {"AuxComprobacion", "NomLocal"},
    });
}

QString workTableInsert(const TableDef &table)
{
    // For columns CodLocal and NomLocal this yields "INSERT INTO AuxPreparacion (CodLocal,
    // NomLocal) VALUES (:CodLocal, :NomLocal)", so values are bound under the column names
    // themselves.
    const QStringList cols = table.columnNames();
    QStringList params;
    for (const QString &c : cols)
        params << QLatin1Char(':') + c;
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table.name(), cols.join(QStringLiteral(", ")), params.join(QStringLiteral(", ")));
}

std::vector<QVariantMap> workTableRows(SqlQuery &q)
{
    std::vector<QVariantMap> rows;
    // The record is read once, before stepping, to get each position's field name. An empty result
    // gives an empty vector, and a repeated field name keeps the later value, since insert
    // replaces.
    const QSqlRecord rec = q.record();
    while (q.next()) {
        QVariantMap m;
        for (int i = 0; i < rec.count(); ++i)
            m.insert(rec.fieldName(i), q.value(i));
        rows.push_back(std::move(m));
    }
    return rows;
}

} // namespace ravelmon::telemetry
