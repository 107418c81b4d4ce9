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
        .floating(QStringLiteral("IvaS")).defaultValue(21).rate()
        .floating(QStringLiteral("IvaR")).defaultValue(21).rate()
        .text(QStringLiteral("ConcepFra"), 255)
        .defaultValue(QStringLiteral("Liquidación por servicios prestados, correspondiente a las Máquinas según detalle."))
        .text(QStringLiteral("ConcepFra4"), 255)
        .integer(QStringLiteral("FactuFormato")).defaultValue(0)
        .integer(QStringLiteral("FactuColor")).defaultValue(0)
        .integer(QStringLiteral("FactuCopiasIng")).defaultValue(1)
        .integer(QStringLiteral("FactuCopiasGas")).defaultValue(2)
        .boolean(QStringLiteral("FactuDetalleMaq")).defaultValue(false)
        // The invoice maintenance's settings: collection detail and the Formato 2 concepts.
        .boolean(QStringLiteral("FactuDetalleRec")).defaultValue(false)
        .text(QStringLiteral("ConcepFraLocal"), 255)
        .text(QStringLiteral("ConcepFraEmpresa"), 255)
        .boolean(QStringLiteral("FactuLogo")).defaultValue(false)
        .memo(QStringLiteral("CabeceraFra"))
        .graphic(QStringLiteral("Logo"))
        .text(QStringLiteral("Titulo_Formato2"), 60).defaultValue(QStringLiteral("Factura"));
    for (int i = 1; i <= 8; ++i)
        t.text(QStringLiteral("Pie%1").arg(i), 255);
    t.text(QStringLiteral("EMailAsunto"), 255)
        .memo(QStringLiteral("EMailMensaje"))
        .text(QStringLiteral("Mail2"), 120)
        .key({QStringLiteral("Control")})
        .afterSaveRules({{QStringLiteral("Empresa"), {}}});   // one default company
}

void declareConfigAge(Schema &schema)
{
    // Exactly two records: 1 labels the client agenda, 2 the agenda of other companies.
    auto &t = schema.table(QStringLiteral("ConfigAge"));
    t.integer(QStringLiteral("Registro"));
    // Long fields' labels hold 25 characters, short fields' 15, the title 100.
    for (int i = 1; i <= 31; ++i)
        t.text(QStringLiteral("T%1").arg(i), i == 31 ? 100 : i <= 15 ? 25 : 15);
    t.key({QStringLiteral("Registro")});
    // A new database starts with labels that say what each field holds; the user renames them.
    schema.addSeed([](Database &db) {
        const char *clients[30] = {"Texto 1", "Texto 2", "Texto 3", "Texto 4", "Texto 5", "Texto 6", "Texto 7", "Texto 8",
                                   "Texto 9", "Texto 10", "Fecha 1", "Fecha 2", "Fecha 3", "Fecha 4", "Fecha 5",
                                   "Dato 1", "Dato 2", "Dato 3", "Dato 4", "Dato 5", "Dato 6", "Dato 7", "Dato 8",
                                   "Dato 9", "Dato 10", "Dato 11", "Dato 12", "Dato 13", "Dato 14", "Dato 15"};
        const char *companies[26] = {"C.I.F.", "Empresa", "Propietario", "Domicilio", "Población", "Teléfono 1",
                                     "Teléfono 2", "Teléfono 3", "Teléfono 4", "Teléfono 5", "Fax", "Web", "Contacto",
                                     "Anterior propietario", "Notas", "Tipo", "C.P.", "Provincia", "Persona 1",
                                     "Persona 2", "Persona 3", "Persona 4", "Persona 5", "E-Mail", "Referencia", "Fecha"};
        for (int r = 1; r <= 2; ++r) {
            if (scalar(db, QStringLiteral("SELECT COUNT(*) FROM ConfigAge WHERE Registro = :r"), {{QStringLiteral(":r"), r}}).toInt() != 0)
                continue;
            QStringList columns{QStringLiteral("Registro")}, marks{QStringLiteral(":r")};
            QVariantMap binds{{QStringLiteral(":r"), r}};
            const int n = r == 1 ? 30 : 26;
            for (int i = 1; i <= n; ++i) {
                columns << QStringLiteral("T%1").arg(i);
                marks << QStringLiteral(":t%1").arg(i);
                binds.insert(QStringLiteral(":t%1").arg(i), QString::fromUtf8(r == 1 ? clients[i - 1] : companies[i - 1]));
            }
            if (r == 2) {
                columns << QStringLiteral("T31");
                marks << QStringLiteral(":t31");
                binds.insert(QStringLiteral(":t31"), QStringLiteral("AGENDA DE EMPRESAS"));
            }
            execute(db, QStringLiteral("INSERT INTO ConfigAge (%1) VALUES (%2)").arg(columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                    binds);
        }
    });
}

void declareAgenda(Schema &schema)
{
    auto &t = schema.table(QStringLiteral("Agenda"));
    t.text(QStringLiteral("Codigo"), 5).required();
    for (int i = 1; i <= 10; ++i)
        t.text(QStringLiteral("Largo%1").arg(i), 100);
    for (int i = 1; i <= 5; ++i)
        t.date(QStringLiteral("Fecha%1").arg(i));
    for (int i = 1; i <= 15; ++i)
        t.text(QStringLiteral("Corto%1").arg(i), 40);
    t.key({QStringLiteral("Codigo")});
}

// The address book of other firms and its list of types.
void declareEmpresasVarias(Schema &schema)
{
    schema.table(QStringLiteral("EmpresasVarias"))
        .text(QStringLiteral("CIF"), 20)
        .text(QStringLiteral("Empresa"), 60).required()
        .text(QStringLiteral("Propietario"), 60)
        .text(QStringLiteral("Domicilio"), 60)
        .text(QStringLiteral("Poblacion"), 40)
        .text(QStringLiteral("Tel1"), 20)
        .text(QStringLiteral("Tel2"), 20)
        .text(QStringLiteral("Tel3"), 20)
        .text(QStringLiteral("Tel4"), 20)
        .text(QStringLiteral("Tel5"), 20)
        .text(QStringLiteral("Fax"), 20)
        .text(QStringLiteral("Web"), 80)
        .text(QStringLiteral("NombreContacto"), 60)
        .text(QStringLiteral("AntPropietario"), 60)
        .memo(QStringLiteral("Notas"))
        .text(QStringLiteral("Tipo"), 30)
        .text(QStringLiteral("CP"), 10)
        .text(QStringLiteral("Provincia"), 40)
        .text(QStringLiteral("PersCon1"), 40)
        .text(QStringLiteral("PersCon2"), 40)
        .text(QStringLiteral("PersCon3"), 40)
        .text(QStringLiteral("PersCon4"), 40)
        .text(QStringLiteral("PersCon5"), 40)
        .text(QStringLiteral("EMail"), 80)
        .text(QStringLiteral("Referencia"), 30)
        .date(QStringLiteral("Fecha"))
        .key({QStringLiteral("Empresa")})
        .caseInsensitiveIndex(QStringLiteral("iCif"), {QStringLiteral("CIF")})
        .caseInsensitiveIndex(QStringLiteral("iTipo"), {QStringLiteral("Tipo")});
    schema.table(QStringLiteral("TiposEmpreVarias"))
        .text(QStringLiteral("Tipo"), 30).required()
        .key({QStringLiteral("Tipo")});
}

void declareClientes(Schema &schema)
{
    auto &t = schema.table(QStringLiteral("Clientes"));
    t.text(QStringLiteral("Codigo"), 5).required()
        .text(QStringLiteral("Local"), 40).required()
        .text(QStringLiteral("Direccion"), 60)
        .text(QStringLiteral("CPostal"), 10)
        .text(QStringLiteral("Poblacion"), 40)
        .text(QStringLiteral("Provincia"), 40)
        .text(QStringLiteral("Comunidad"), 40)
        .text(QStringLiteral("Telefono"), 20)
        .text(QStringLiteral("Movil"), 20)
        .text(QStringLiteral("Web"), 80)
        .text(QStringLiteral("Email"), 80)
        .memo(QStringLiteral("Observaciones"))
        .text(QStringLiteral("LibC3"), 60)
        .text(QStringLiteral("Catastral"), 30)
        .text(QStringLiteral("Nif2"), 20)
        .text(QStringLiteral("Titular2"), 60)
        .text(QStringLiteral("Nif"), 20)
        .text(QStringLiteral("Titular"), 60)
        .text(QStringLiteral("H"), 20)
        .date(QStringLiteral("Contrato"))
        .date(QStringLiteral("FAutoriza"))
        .date(QStringLiteral("FVto"))
        .text(QStringLiteral("Empresa"), 15)
        .text(QStringLiteral("Zona"), 15)
        .text(QStringLiteral("Recaudador"), 15)
        .text(QStringLiteral("Tecnico"), 15)
        .text(QStringLiteral("Comercial"), 15)
        .boolean(QStringLiteral("RecPlan"))
        .integer(QStringLiteral("Factura")).defaultValue(0)
        .text(QStringLiteral("Digito"), 1).defaultValue(QStringLiteral("A"))
        .text(QStringLiteral("FactuFallos"), 1).defaultValue(QStringLiteral("N"))
        .text(QStringLiteral("CCC"), 34)
        .integer(QStringLiteral("Margen")).limits(percentageLimits())
        .floating(QStringLiteral("LibN2"))
        .text(QStringLiteral("TipoTasa"), 10)
        .text(QStringLiteral("SubctaCliente"), 20)
        .text(QStringLiteral("PrestDebe"), 20)
        .text(QStringLiteral("ValesDebe"), 20)
        .text(QStringLiteral("ValesVariosDebe"), 20)
        .text(QStringLiteral("Nt1"), 60)
        .text(QStringLiteral("Nt2"), 60)
        .text(QStringLiteral("Nt3"), 60)
        .text(QStringLiteral("Nt4"), 60)
        .text(QStringLiteral("Marca"), 1)
        .text(QStringLiteral("TipoCliente"), 40)
        // Exclusivity expenses paid to the holder: a service of one machine type ("B", "A",
        // "J") in one quarter ("1º Trimestre" ... "4º Trimestre") for the holders' yearly totals.
        .money(QStringLiteral("gtosExclusiva"))
        .text(QStringLiteral("tipoExclusiva"), 1)
        .text(QStringLiteral("TriExclusiva"), 20)
        .floating(QStringLiteral("Latitud")).defaultValue(0.0).rate()
        .floating(QStringLiteral("Longitud")).defaultValue(0.0).rate()
        .key({QStringLiteral("Codigo")})
        .afterSaveRules({{QStringLiteral("HisTitu"), QStringLiteral("Codigo")}})   // the holders' history
        .index(QStringLiteral("iLocal"), {QStringLiteral("Local")})
        .index(QStringLiteral("iTitu2"), {QStringLiteral("Titular2")})
        .index(QStringLiteral("iNif2"), {QStringLiteral("Nif2")});

    // Withdrawn machines go to these two pseudo-clients; the withdrawal and the telemetry
    // update count on both rows being there.
    schema.addSeed([](Database &db) {
        const std::pair<const char *, const char *> reserved[] = {{"99999", "ALMACEN"}, {"99998", "DESGUACE"}};
        for (const auto &[code, name] : reserved) {
            const QString c = QString::fromLatin1(code);
            if (scalar(db, QStringLiteral("SELECT COUNT(*) FROM Clientes WHERE Codigo = :c"), {{QStringLiteral(":c"), c}}).toInt() == 0)
                execute(db,
                        QStringLiteral("INSERT INTO Clientes (Codigo, Local, Factura, Digito, FactuFallos, Latitud, Longitud) "
                                       "VALUES (:c, :l, 0, 'A', 'N', 0, 0)"),
                        {{QStringLiteral(":c"), c}, {QStringLiteral(":l"), QString::fromLatin1(name)}});
        }
    });
}

// The five client ledgers share one shape. The Id keeps rows of one client and date in the
// order they were written, which is the order the running balance follows.
void declareLedger(Schema &schema, const QString &name, bool withTime)
{
    auto &t = schema.table(name);
    t.text(QStringLiteral("Cliente"), 5)
        .date(QStringLiteral("Fecha"))
        .text(QStringLiteral("Concepto"), 30)
        .money(QStringLiteral("Debe"))
        .money(QStringLiteral("Haber"))
        .money(QStringLiteral("Saldo"));
    if (withTime)
        t.time(QStringLiteral("Hora"));
    t.autoInc(QStringLiteral("Id")).key({QStringLiteral("Id")}).afterSaveRules({{name, QStringLiteral("Cliente")}});   // the balances walked
    QStringList order{QStringLiteral("Cliente"), QStringLiteral("Fecha")};
    if (withTime)
        order << QStringLiteral("Hora");
    order << QStringLiteral("Id");
    t.index(QStringLiteral("iCliente"), order);
}

void declareZonas(Schema &schema)
{
    schema.table(QStringLiteral("Zonas"))
        .text(QStringLiteral("Zona"), 15).required()
        .text(QStringLiteral("Recaudador"), 15)
        .text(QStringLiteral("Tecnico"), 15)
        .memo(QStringLiteral("Descripcion"))
        .key({QStringLiteral("Zona")});
    schema.table(QStringLiteral("TipoLocales"))
        .text(QStringLiteral("TipoCliente"), 40).required()
        .key({QStringLiteral("TipoCliente")});
}

void declareReparto(Schema &schema)
{
    // Sliding scale: the split takes the first step whose Hasta is not below the gross,
    // so the key keeps the steps in ascending Hasta.
    schema.table(QStringLiteral("Reparto"))
        .money(QStringLiteral("Hasta")).required()
        .integer(QStringLiteral("Reparto")).limits(percentageLimits())
        .key({QStringLiteral("Hasta")});
}

// The holders of establishments and each establishment's history of holders. A history row
// gets a counter of its own: the rows of one client are read in the order they were written,
// and the last one is the current holding.
void declareHolders(Schema &schema)
{
    schema.table(QStringLiteral("Titulares"))
        .text(QStringLiteral("Dni"), 20).required()
        .text(QStringLiteral("Titular"), 60)
        .text(QStringLiteral("Domicilio"), 60)
        .text(QStringLiteral("CPostal"), 10)
        .text(QStringLiteral("Poblacion"), 40)
        .text(QStringLiteral("Provincia"), 40)
        .text(QStringLiteral("Telefono"), 20)
        .text(QStringLiteral("Movil"), 20)
        .text(QStringLiteral("NomRepre"), 60)
        .text(QStringLiteral("NifRepre"), 20)
        .memo(QStringLiteral("Notas"))
        .text(QStringLiteral("SubctaCliente"), 20)
        .key({QStringLiteral("Dni")})
        .index(QStringLiteral("iTitular"), {QStringLiteral("Titular")});
    schema.table(QStringLiteral("HisTitu"))
        .autoInc(QStringLiteral("Id"))
        .text(QStringLiteral("Local"), 5)
        .text(QStringLiteral("Dni"), 20)
        .text(QStringLiteral("Titular"), 60)
        .date(QStringLiteral("FAlta"))
        .date(QStringLiteral("FBaja"))
        .key({QStringLiteral("Id")})
        .index(QStringLiteral("iLocal"), {QStringLiteral("Local"), QStringLiteral("Id")});
}

} // namespace

// Installation authorisations where a region gives several per establishment. The number
// is not known to be unique across establishments, so rows are keyed by a counter. The number
// is as wide as the machine's `Autorizacion`, which receives it when it is assigned.
static void declareId(Schema &schema)
{
    schema.table(QStringLiteral("Id"))
        .autoInc(QStringLiteral("Registro"))
        .text(QStringLiteral("Id"), 15)
        .text(QStringLiteral("Local"), 5)
        .text(QStringLiteral("Tipo"), 1)
        .text(QStringLiteral("Empresa"), 15)
        .text(QStringLiteral("Notas"), 255)
        .boolean(QStringLiteral("Activo")).defaultValue(true)
        .date(QStringLiteral("Fecha"))
        .date(QStringLiteral("Vto"))
        .text(QStringLiteral("Maquina"), 4)
        .text(QStringLiteral("Modelo"), 15)
        .key({QStringLiteral("Registro")})
        .index(QStringLiteral("iCodLocal"), {QStringLiteral("Local")})
        .index(QStringLiteral("iCodMaquina"), {QStringLiteral("Maquina")})
        .index(QStringLiteral("iId"), {QStringLiteral("Id")});
}

void declareTables(Schema &schema)
{
    declareEmpresa(schema);
    declareConfigAge(schema);
    declareClientes(schema);
    declareAgenda(schema);
    declareEmpresasVarias(schema);
    declareHolders(schema);
    for (const char *ledger : {"Prestamos", "PrestamosRec", "PrestamosPer", "ValesCarga"})
        declareLedger(schema, QString::fromLatin1(ledger), false);
    declareLedger(schema, QStringLiteral("Vales"), true);
    declareZonas(schema);
    declareReparto(schema);
    declareId(schema);
    // Columns that hold names sort in Spanish order; every other text is a code.
    schema.names({
        {"Empresa", "Empresa Domicilio Poblacion Provincia Repre DomiRepre PoblaRepre ProviRepre ConcepFra ConcepFra4 ConcepFraLocal ConcepFraEmpresa Titulo_Formato2 EMailAsunto"},
        {"EmpresasVarias", "Empresa Propietario Domicilio Poblacion Provincia NombreContacto AntPropietario Notas PersCon1 PersCon2 PersCon3 PersCon4 PersCon5"},
        {"Clientes", "Local Direccion Poblacion Provincia Comunidad Observaciones Titular Titular2"},
        {"Zonas", "Descripcion"},
        {"Titulares", "Titular Domicilio Poblacion Provincia NomRepre Notas"},
        {"HisTitu", "Titular"},
        {"Prestamos", "Concepto"},
        {"PrestamosRec", "Concepto"},
        {"PrestamosPer", "Concepto"},
        {"ValesCarga", "Concepto"},
        {"Vales", "Concepto"},
    });
}

} // namespace ravelmon::parties
