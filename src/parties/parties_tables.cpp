#include "parties_tables.h"

#include "platform/database.h"
#include "platform/schema.h"

namespace ravelmon::parties {

namespace {

void declareEmpresa(Schema &schema)
{
    auto &t = schema.table(QStringLiteral("Empresa"));
    t.text(QStringLiteral("Control"), 15).required()
        .text(QStringLiteral("Empresa"), 60)
        .text(QStringLiteral("EO"), 30)
        .text(QStringLiteral("CIF"), 20)
        .text(QStringLiteral("Domicilio"), 60)
        .text(QStringLiteral("CodPostal"), 10)
        .text(QStringLiteral("Poblacion"), 40)
        .text(QStringLiteral("Provincia"), 40)
        .text(QStringLiteral("Tel1"), 20)
        .text(QStringLiteral("Tel2"), 20)
        .text(QStringLiteral("Mail1"), 80)
        .integer(QStringLiteral("EmpresaPredeterminada")).defaultValue(0)
        .text(QStringLiteral("Repre"), 60)
        .text(QStringLiteral("NifRepre"), 20)
        .text(QStringLiteral("DomiRepre"), 60)
        .text(QStringLiteral("CPRepre"), 10)
        .text(QStringLiteral("PoblaRepre"), 40)
        .text(QStringLiteral("ProviRepre"), 40);
    for (const char *f : {"IngresosA", "IngresosB", "IngresosJ", "GastosA", "GastosB", "GastosJ", "IvaReperA", "IvaReperJ",
                          "IvaSopA", "IvaSopB", "IvaSopJ", "Caja", "ClientesVarios"})
        t.text(QString::fromLatin1(f), 20);
    t.boolean(QStringLiteral("IngresosCli")).defaultValue(false)
        .boolean(QStringLiteral("GastosCli")).defaultValue(false)
        .boolean(QStringLiteral("ClientesVariosCli")).defaultValue(false);
    for (const char *f : {"FinanPresta", "FinanVales", "FinanGtosMaq", "FinanCargasMaq", "FinanCargasCaja"})
        t.text(QString::fromLatin1(f), 20);
    t.integer(QStringLiteral("Clock1")).defaultValue(15)
        .integer(QStringLiteral("Clock2")).defaultValue(15)
        .integer(QStringLiteral("Factura")).defaultValue(0)
        .text(QStringLiteral("NomImpto"), 20).defaultValue(QStringLiteral("I.V.A."))
        .floating(QStringLiteral("IvaS")).defaultValue(21)
        .floating(QStringLiteral("IvaR")).defaultValue(21)
        .text(QStringLiteral("ConcepFra"), 255)
        .defaultValue(QStringLiteral("Liquidación por servicios prestados, correspondiente a las Máquinas según detalle."))
        .text(QStringLiteral("ConcepFra4"), 255)
        .integer(QStringLiteral("FactuFormato")).defaultValue(0)
        .integer(QStringLiteral("FactuColor")).defaultValue(0)
        .integer(QStringLiteral("FactuCopiasIng")).defaultValue(1)
        .integer(QStringLiteral("FactuCopiasGas")).defaultValue(2)
        .boolean(QStringLiteral("FactuDetalleMaq")).defaultValue(false)
        .boolean(QStringLiteral("FactuLogo")).defaultValue(false)
        .memo(QStringLiteral("CabeceraFra"))
        .graphic(QStringLiteral("Logo"))
        .text(QStringLiteral("Titulo_Formato2"), 60).defaultValue(QStringLiteral("Factura"));
    for (int i = 1; i <= 8; ++i)
        t.text(QStringLiteral("Pie%1").arg(i), 255);
    t.text(QStringLiteral("EMailAsunto"), 255)
        .memo(QStringLiteral("EMailMensaje"))
        .text(QStringLiteral("Mail2"), 120)
        .key({QStringLiteral("Control")});
}

void declareConfigAge(Schema &schema)
{
    // Exactly two records: 1 labels the client agenda, 2 the agenda of other companies.
    auto &t = schema.table(QStringLiteral("ConfigAge"));
    t.integer(QStringLiteral("Registro"));
    for (int i = 1; i <= 31; ++i)
        t.text(QStringLiteral("T%1").arg(i), i == 31 ? 100 : 25);
    t.key({QStringLiteral("Registro")});
    schema.addSeed([](Database &db) {
        for (int r = 1; r <= 2; ++r)
            if (scalar(db, QStringLiteral("SELECT COUNT(*) FROM ConfigAge WHERE Registro = :r"), {{QStringLiteral(":r"), r}}).toInt() == 0)
                execute(db, QStringLiteral("INSERT INTO ConfigAge (Registro, T31) VALUES (:r, :t)"),
                        {{QStringLiteral(":r"), r},
                         {QStringLiteral(":t"), r == 2 ? QVariant(QStringLiteral("AGENDA DE EMPRESAS")) : QVariant()}});
    });
}

} // namespace

void declareTables(Schema &schema)
{
    declareEmpresa(schema);
    declareConfigAge(schema);
}

} // namespace ravelmon::parties
