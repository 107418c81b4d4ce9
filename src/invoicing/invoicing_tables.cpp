#include "invoicing_tables.h"

#include "platform/database.h"
#include "platform/schema.h"
#include "platform/session.h"

namespace ravelmon::invoicing {

namespace {

// The columns of an invoice: the invoices themselves and the preliminary ones of the issuing.
// One invoice per record: the establishment's services invoice (NumFra) and the company's
// income invoice (FacturaEmp) share it; sundry invoices use a few of its fields.
void declareInvoiceTable(Schema &schema, const QString &name)
{
    auto &t = schema.table(name);
    t.text(QStringLiteral("NumFra"), 30).required()
        .text(QStringLiteral("FacturaEmp"), 30)
        .date(QStringLiteral("Fecha")).required()
        // Key fields, but a sundry income invoice has no client: they hold empty texts then.
        .text(QStringLiteral("CodLocal"), 5)
        .text(QStringLiteral("NomCliente"), 60)
        .text(QStringLiteral("Nif"), 20)
        .text(QStringLiteral("Titular"), 60)
        .text(QStringLiteral("Control"), 15)
        .money(QStringLiteral("RecaudaB"))
        .integer(QStringLiteral("CantiMaqB"))
        .money(QStringLiteral("ServicioB"))
        .money(QStringLiteral("IvaB"))
        .money(QStringLiteral("TotalB"))
        .money(QStringLiteral("RecaudaA"))
        .money(QStringLiteral("IvaReperA"))
        .money(QStringLiteral("IngresosA"))
        .integer(QStringLiteral("CantiMaqA"))
        .money(QStringLiteral("ServicioA"))
        .money(QStringLiteral("IvaA"))
        .money(QStringLiteral("TotalA"))
        .money(QStringLiteral("RecaudaJ"))
        .money(QStringLiteral("IvaReperJ"))
        .money(QStringLiteral("IngresosJ"))
        .integer(QStringLiteral("CantiMaqJ"))
        .money(QStringLiteral("ServicioJ"))
        .money(QStringLiteral("IvaJ"))
        .money(QStringLiteral("TotalJ"))
        .date(QStringLiteral("FechaEnvio"))
        // The lists filter on it being false or true, so it is never left empty.
        .boolean(QStringLiteral("FacturaVaria")).defaultValue(false)
        .text(QStringLiteral("TipoFactuVaria"), 1)
        .memo(QStringLiteral("ConceptoFactuVarias"))
        .key({QStringLiteral("NumFra"), QStringLiteral("CodLocal"), QStringLiteral("NomCliente"), QStringLiteral("Fecha")})
        .index(QStringLiteral("iFacLocal"), {QStringLiteral("CodLocal"), QStringLiteral("Fecha"), QStringLiteral("NumFra")})
        // A company's number is looked for once per invoice an issuing or an import stores.
        .index(QStringLiteral("iFacEmpresa"), {QStringLiteral("Control"), QStringLiteral("FacturaEmp")});
}

// One line per machine invoiced; an invoice (NumFra, Fecha) finds its lines by (Factura, Fecha).
// The lines have no natural key of their own, hence the counter.
void declareLineTable(Schema &schema, const QString &name)
{
    auto &t = schema.table(name);
    t.autoInc(QStringLiteral("ID"))
        .text(QStringLiteral("Factura"), 30).required()
        .date(QStringLiteral("Fecha")).required()
        .text(QStringLiteral("Cli"), 5)
        .text(QStringLiteral("Maquina"), 4)
        .text(QStringLiteral("Modelo"), 30)
        .text(QStringLiteral("Permiso"), 30)
        .text(QStringLiteral("Guia"), 30)
        .text(QStringLiteral("SERIE"), 30)
        .text(QStringLiteral("Tipo"), 1)
        .money(QStringLiteral("Bruto"))
        .money(QStringLiteral("Local"))
        .money(QStringLiteral("Neto"))
        .floating(QStringLiteral("TipoIva")).rate()
        .key({QStringLiteral("ID")})
        .index(QStringLiteral("iFraFecha"), {QStringLiteral("Factura"), QStringLiteral("Fecha"), QStringLiteral("Tipo")});
}

// The income and expense books, one row per entry. A saved collection appends an income row
// when the control record asks for it; the book windows keep the rest.
void declareBook(Schema &schema, const QString &name, const QString &key)
{
    auto &t = schema.table(name);
    t.autoInc(key)
        .date(QStringLiteral("Fecha"))
        .text(QStringLiteral("Concepto"), 250)
        .text(QStringLiteral("Observaciones"), 250).severalLines()   // typed in a notes box
        .money(QStringLiteral("Importe"))
        .text(QStringLiteral("Local"), 5)
        .key({key})
        .index(QStringLiteral("iLocal"), {QStringLiteral("Local"), QStringLiteral("Fecha")});
}

} // namespace

void declareTables(Schema &schema)
{
    declareInvoiceTable(schema, QStringLiteral("Facturas"));
    declareLineTable(schema, QStringLiteral("Lineas"));
    // The preliminary invoices of the issuing, with the same columns.
    declareInvoiceTable(schema, QStringLiteral("FactuAux"));
    declareLineTable(schema, QStringLiteral("LineAux"));
    // The collections of each preliminary invoice (one per client), named by their key.
    schema.table(QStringLiteral("RecFraAux"))
        .autoInc(QStringLiteral("Id"))
        .text(QStringLiteral("CodLocal"), 5)
        .text(QStringLiteral("Maquina"), 4)
        .date(QStringLiteral("Fecha"))
        .key({QStringLiteral("Id")})
        .index(QStringLiteral("iLocalMaq"), {QStringLiteral("CodLocal"), QStringLiteral("Maquina"), QStringLiteral("Fecha")});
    declareBook(schema, QStringLiteral("Ingresos"), QStringLiteral("ID"));
    declareBook(schema, QStringLiteral("Gastos"), QStringLiteral("Id"));

    // The gaming-tax rates the user keeps: one amount per region, machine type and year, as the
    // law of each region sets them. A year's rates are typed once and the returns read them.
    schema.table(QStringLiteral("TarifasTasas"))
        .text(QStringLiteral("Comunidad"), 40).required()
        .text(QStringLiteral("Tipo"), 1).required()
        .integer(QStringLiteral("Ejercicio")).required()
        .money(QStringLiteral("Cuota")).required()       // quarterly amount of a machine in service
        .money(QStringLiteral("CuotaBaja")).defaultValue(0)   // quarterly amount in temporary withdrawal
        .integer(QStringLiteral("Jugadores")).defaultValue(0) // players of the type's machines; 0: none
        .key({QStringLiteral("Comunidad"), QStringLiteral("Tipo"), QStringLiteral("Ejercicio")});
    // Columns that hold names sort in Spanish order; every other text is a code.
    schema.names({
        {"Facturas", "NomCliente Titular"},
        {"FactuAux", "NomCliente Titular"},
        {"TarifasTasas", "Comunidad"},
        {"Ingresos", "Concepto Observaciones"},
        {"Gastos", "Concepto Observaciones"},
    });
}

Database &preliminaryDatabase(Session &s)
{
    Database &temp = s.tempDb();
    for (const char *t : {"FactuAux", "LineAux", "RecFraAux"})
        temp.ensureTable(temp.schema().get(QString::fromLatin1(t)));
    return temp;
}

} // namespace ravelmon::invoicing
