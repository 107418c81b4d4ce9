#include <gtest/gtest.h>

#include "app/all_tables.h"
#include "invoicing/gaming_tax.h"
#include "machines/hopper_movements.h"
#include "machines/machine_installation.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/schema.h"
#include "platform/session.h"
#include "service/breakdowns.h"
#include "support/test_env.h"

using namespace ravelmon;

// Where the program copies a value of one column into another: the receiving column holds the
// whole value (with the text the program puts before it), or it belongs to a listing's work
// table, which cuts it on purpose. A column narrowed on one side breaks the other: a user
// would be refused a width they never typed.
TEST(ColumnFlows, EveryCopyFitsItsColumnOrIsCutOnPurpose)
{
    Schema schema;
    declareAllTables(schema);
    const struct {
        const char *from, *to;
        int before = 0;   // characters the program writes before the value
        bool cut = false;  // narrower, in a listing's work table: cut to its width
    } flows[] = {
        // Who wrote a row: the user's name, or a collector's code.
        {"Usuarios.Usuario", "Hopper.Usuario"},
        {"Empleados.Codigo", "Hopper.Usuario"},
        {"Usuarios.Usuario", "Log.Usuario"},
        {"Usuarios.Usuario", "Even.Operador"},
        {"Usuarios.Usuario", "NotificacionesDispositivo.Usuario"},
        {"Usuarios.Usuario", "Importaciones.Usuario"},
        // Establishments and holders, as invoiced, installed, noted and planned.
        {"Clientes.Local", "Facturas.NomCliente"},
        {"Clientes.Local", "FactuAux.NomCliente"},
        {"Clientes.Nif", "Facturas.Nif"},
        {"Clientes.Titular", "Facturas.Titular"},
        {"Titulares.Dni", "Facturas.Nif"},
        {"Titulares.Titular", "Facturas.Titular"},
        {"Titulares.Dni", "Clientes.Nif"},
        {"Titulares.Titular", "Clientes.Titular"},
        {"Titulares.Dni", "Clientes.Nif2"},
        {"Titulares.Titular", "Clientes.Titular2"},
        {"Titulares.Dni", "HisTitu.Dni"},
        {"Titulares.Titular", "HisTitu.Titular"},
        {"Clientes.Local", "Instala.Local"},
        {"Clientes.Local", "Instala.LocalOrigen"},
        {"Clientes.Local", "Avisos.Local"},
        {"Clientes.Local", "Ingresos.Concepto", 13},   // "RECAUDACIÓN: "
        {"Clientes.Local", "Even.Breve", 12},          // "RECAUDACION "
        {"Zonas.Recaudador", "Clientes.Recaudador"},
        {"Zonas.Tecnico", "Clientes.Tecnico"},
        {"ClientesPotenciales.Comercial", "VisitasPotenciales.Comercial"},
        // A collection takes its client's and machine's data as they stood.
        {"Clientes.Zona", "Recauda.Zona"},
        {"Clientes.Recaudador", "Recauda.Recaudador"},
        {"Clientes.Comercial", "Recauda.Comercial"},
        {"MAQUINAS.Empresa", "Recauda.Empresa"},
        {"MAQUINAS.Tipo", "Recauda.Tipo"},
        {"MAQUINAS.Modelo", "Recauda.Modelo"},
        {"Modelos.GrupoModelo", "Recauda.GrupoModelo"},
        // Invoice lines.
        {"Recauda.Modelo", "Lineas.Modelo"},
        {"Recauda.Tipo", "Lineas.Tipo"},
        {"MAQUINAS.Permiso", "Lineas.Permiso"},
        {"MAQUINAS.Guia", "Lineas.Guia"},
        {"MAQUINAS.Serie", "Lineas.SERIE"},
        // Machines and their models.
        {"Modelos.Codigo", "MAQUINAS.Modelo"},
        {"Modelos.Codigo", "Modelos.Modelo"},
        {"Modelos.Fabricante", "MAQUINAS.Marca"},
        {"Modelos.Activar", "MAQUINAS.Activo"},
        {"MAQUINAS.Modelo", "Instala.Modelo"},
        {"MAQUINAS.Modelo", "Id.Modelo"},
        {"MAQUINAS.Modelo", "Avisos.Modelo"},
        {"MAQUINAS.Modelo", "Recaux.vModelo"},
        {"MAQUINAS.Permiso", "Recaux.vPermiso"},
        // Ledger rows the program writes.
        {"Averias.Tipo", "GastosMaq.Concepto", 13},        // "GASTO AVERIA "
        {"Clientes.Codigo", "CargasMaq.Concepto", 22},     // "SALDO A VALES CLIENTE "
        {"MAQUINAS.Codigo", "ValesCarga.Concepto", 23},    // "SALDO VALES CARGA MÁQ. "
        // Listings' work tables.
        {"MAQUINAS.Modelo", "TasasComunidad.Modelo"},
        {"MAQUINAS.Serie", "TasasComunidad.Serie"},
        {"Clientes.Local", "TasasComunidad.Cliente"},
        {"Clientes.Provincia", "TasasComunidad.Provincia", 0, true},
        {"Empresa.Empresa", "TasasComunidad.Empresa", 0, true},
        {"Clientes.Local", "AuxPreparacion.NomLocal"},
        {"MAQUINAS.Modelo", "AuxPreparacion.Modelo"},
        {"Clientes.Zona", "AuxPreparacion.Zona", 0, true},
        {"Clientes.Local", "AuxComprobacion.NomLocal"},
        {"MAQUINAS.Modelo", "AuxComprobacion.Modelo"},
        {"Clientes.Local", "Telemetria.NLocal"},
        {"MAQUINAS.Modelo", "Telemetria.Modelo"},
        {"MAQUINAS.IMEI", "Telemetria.IMEI"},
        {"MAQUINAS.IMEI", "TelemetriaSemMaq.Imei"},
        {"MAQUINAS.Modelo", "TempControlHoras.Modelo"},
        {"MAQUINAS.Modelo", "MinutosJuego.Maquina"},
    };
    const auto column = [&schema](const char *name) {
        const QStringList parts = QString::fromLatin1(name).split(QLatin1Char('.'));
        const TableDef *t = schema.find(parts[0]);
        return t ? t->column(parts[1]) : nullptr;
    };
    for (const auto &f : flows) {
        const Column *from = column(f.from), *to = column(f.to);
        ASSERT_TRUE(from && to) << f.from << " -> " << f.to;
        if (f.cut) {
            EXPECT_TRUE(to->cut) << f.to;
            EXPECT_LT(to->maxChars(), from->maxChars()) << f.from << " -> " << f.to;
        } else {
            EXPECT_GE(to->maxChars(), f.before + from->maxChars()) << f.from << " -> " << f.to;
        }
    }
}

// The flows that used to stop on a width the user never typed, each through its own routine:
// a user with the longest name the users table holds, a breakdown type of its whole width, a
// province and a company name longer than the gaming-tax listing prints.
TEST(ColumnFlows, LongValuesGoThroughEveryFlow)
{
    const QString user = QStringLiteral("ADMINISTRACIÓN CENTRAL MADRID1");   // 30
    const QString tipo = QStringLiteral("FALLO DE LECTOR DE BILLETES 01");   // 30
    const QString provincia = QStringLiteral("SANTA CRUZ DE TENERIFE (ISLAS CANARIAS)");
    const QString empresa = QStringLiteral("RECREATIVOS DEL NORTE Y DEL SUR, S.L.");
    ASSERT_EQ(user.size(), 30);
    ASSERT_EQ(tipo.size(), 30);

    const auto world = [&](test::TestEnv &env) {
        env.addUser(user, 5);
        env.login(user);
        execute(env.db(), "INSERT INTO Empresa (Control, Empresa) VALUES ('EMP', :e)", {{":e", empresa}});
        execute(env.db(), "INSERT INTO Clientes (Codigo, Local, Provincia) VALUES ('00010', 'BAR PEPE', :p), ('00020', 'BAR LUIS', :p)",
                {{":p", provincia}});
        execute(env.db(), "INSERT INTO MAQUINAS (Codigo, Tipo, Local, Modelo, Empresa, Entrada1, Salida1, Hopper, HopperAut, Serie) "
                          "VALUES ('M001', 'B', '00010', 'MOD', 'EMP', 1000, 400, 0, 0, 'S-1')");
        execute(env.db(), "INSERT INTO Instala (Maquina, Fecha, CodLocal) VALUES ('M001', '2025-06-01', '00010')");
    };
    const struct {
        const char *name;
        std::function<void(test::TestEnv &)> run;
        const char *stored;   // a statement reading what was stored
        QString expected;
    } cases[] = {
        {"a hopper movement typed in the ledger window",
         [](test::TestEnv &env) {
             Dataset maquinas(env.db(), "MAQUINAS");
             maquinas.open();
             machines::HopperMovements w(env.session(), maquinas);
             w.show();
             w.newMovement();
             w.ledger().setValue("Concepto", "CARGA HOPPER");
             w.ledger().setValue("Importe", 20.0);
             w.save();
         },
         "SELECT Usuario FROM Hopper", user},
        {"an installation with an initial load",
         [](test::TestEnv &env) {
             machines::MachineInstallation inst(env.session());
             machines::InstallChoices c;
             c.fecha = env.session().today();
             c.tipoTasa = "Semanal";
             c.cargaInicial = Money::fromInt(50);
             ASSERT_TRUE(inst.install("M001", "00020", c));
         },
         "SELECT Usuario FROM Hopper WHERE Concepto = 'CARGA INICIAL'", user},
        {"a breakdown's cost",
         [&tipo](test::TestEnv &env) {
             Dataset averias(env.db(), "Averias");
             service::BreakdownEditor editor(env.session(), averias);
             averias.open();
             averias.append();
             averias.setValue("Cliente", "00010");
             averias.setValue("Maquina", "M001");
             averias.setValue("Tipo", tipo);
             averias.setValue("Gasto", 50.0);
             ASSERT_TRUE(editor.postCost());
             // Stored, the breakdown keeps its cost (cancelled, the cost would go with it).
             averias.post();
         },
         "SELECT Concepto FROM GastosMaq", QStringLiteral("GASTO AVERIA ") + tipo},
        {"the gaming-tax listing's province",
         [&provincia](test::TestEnv &env) {
             invoicing::GamingTaxRequest r;
             r.empresa = "EMP";
             r.periodo = "1T";
             r.ejercicio = 2026;
             ASSERT_EQ(invoicing::prepareGamingTax(env.session(), r), 1);
             invoicing::TFLisTasasComunidad listing(env.session(), r);
             EXPECT_TRUE(listing.render()->dump().contains(provincia.left(25)));
         },
         "SELECT Provincia FROM TasasComunidad", provincia.left(25)},
        {"the gaming-tax listing's company",
         [](test::TestEnv &env) {
             invoicing::GamingTaxRequest r;
             r.empresa = "EMP";
             r.periodo = "1T";
             r.ejercicio = 2026;
             ASSERT_EQ(invoicing::prepareGamingTax(env.session(), r), 1);
         },
         "SELECT Empresa FROM TasasComunidad", empresa.left(15)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        test::TestEnv env;
        world(env);
        c.run(env);
        EXPECT_EQ(env.msg().texts().filter("admite"), QStringList{});
        const Database &db = QString::fromLatin1(c.stored).contains("TasasComunidad") ? env.session().tempDb() : env.db();
        EXPECT_EQ(scalar(db, QString::fromLatin1(c.stored)).toString(), c.expected);
    }
}
