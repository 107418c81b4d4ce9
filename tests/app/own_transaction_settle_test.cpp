#include <QCoreApplication>
#include <gtest/gtest.h>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "collections/collection_deletion.h"
#include "collections/collection_history.h"
#include "collections/collection_recompute.h"
#include "collections/collection_world.h"
#include "collections/new_collection.h"
#include "invoicing/invoice_editor.h"
#include "invoicing/invoice_issuing.h"
#include "invoicing/invoice_world.h"
#include "invoicing/sundry_invoices.h"
#include "machines/machine_installation.h"
#include "parties/clients_hub.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/errors.h"
#include "platform/guarded.h"
#include "platform/save_settle.h"
#include "platform/session.h"
#include "service/breakdowns.h"
#include "service/planning.h"
#include "shell/login.h"
#include "shell/user_admin.h"
#include "support/invariants.h"
#include "support/qt_print.h"
#include "support/saves/after_save_drivers.h"
#include "support/server_thread_check.h"
#include "support/session_on_server.h"
#include "support/test_env.h"
#include "support/workstation.h"

using namespace ravelmon;

// Every save that stores what a user typed in a transaction of its own (not a dataset's post),
// as its window runs it, on a server whose commit's answer is lost (the save arrived) or whose
// commit is lost (it did not), saved again once the server answers: stored once, as a save that
// met no outage stores it, told once ("No se sabe si se han guardado los cambios…"), then, when
// it had arrived, that it was stored already; the window goes on as after a save, never refused
// as a repeat of itself.
inline namespace own_transaction_settle_test {

enum class CommitOutage { AnswerLost, CommitLost };

// Runs `save` with its first commit's answer lost (the save arrived) or the commit lost.
void losingTheCommit(test::SilentRelay &relay, CommitOutage outage, const std::function<void()> &save)
{
    bool played = false;
    test::BeforeServerStatement atCommit("COMMIT", [&] {
        if (!std::exchange(played, true))
            outage == CommitOutage::AnswerLost ? relay.dropAnswers() : relay.cut();
    });
    save();
}

// One such save: its world on the server, the window's logic as it stands when the user saves,
// and the button. `save` is true when the window goes on as after a save.
struct OwnSave {
    const char *name;
    std::function<void(Database &)> world;
    std::function<std::function<bool()>(test::TestEnv &, std::vector<std::shared_ptr<void>> &)> prepare;
    QString stored;   // what the save and what follows it write, one text per row
    QStringList expected;
    QString already;  // what the save found stored says
    // Another workstation's change of what the save stored, made before the save is pressed
    // again: what is then stored, and told. `untyped` changes a field the user never typed (in
    // the row itself, a row beside it, the machine), `typed` one the user typed.
    struct Between {
        QString sql;
        QStringList expected;
        QString already;
    };
    Between untyped, typed;
};

template <class T, class... Args>
T &keptBy(std::vector<std::shared_ptr<void>> &keep, Args &&...args)
{
    auto p = std::make_shared<T>(std::forward<Args>(args)...);
    keep.push_back(p);
    return *p;
}

const QDate SaveDay(2026, 12, 13);

// A machine with a board at its client, collected once before.
void collectionWorld(Database &db)
{
    test::seedWorld(db, {.machine = {{"Tipo", "B"}, {"Activo", "SI"}, {"Entrada1", 1000.0}, {"Salida1", 400.0}, {"Paso", 0.2},
                                     {"LibN3", 0.2}, {"Margen", 50}, {"FechaInsta", QDate(2026, 1, 1)}, {"IMEI", "351234"}},
                         .history = {{.fecha = QDate(2026, 12, 3), .eurBruto = 100.0}}});
}

// The new-collection window's entry, its machine picked (at `hora`, or now) and its readings typed.
collections::NewCollectionEntry &typedCollection(test::TestEnv &env, std::vector<std::shared_ptr<void>> &keep,
                                                 const QString &hora = {})
{
    auto &clientes = keptBy<Dataset>(keep, env.db(), QStringLiteral("Clientes"));
    auto &maquinas = keptBy<Dataset>(keep, env.db(), QStringLiteral("MAQUINAS"));
    clientes.open();
    EXPECT_TRUE(clientes.findKey({test::WorldClient}));
    maquinas.setFilter(QStringLiteral("Local = :l"), {{QStringLiteral(":l"), test::WorldClient}});
    maquinas.open();
    auto &entry = keptBy<collections::NewCollectionEntry>(keep, env.session(), clientes, maquinas);
    EXPECT_TRUE(entry.pick(SaveDay, hora));
    entry.reca().setValue(QStringLiteral("Entrada"), 1500.0);
    entry.reca().setValue(QStringLiteral("Salida"), 600.0);
    entry.readingLeft();
    entry.amountsLeft();
    return entry;
}

// The same, with the board's reading fetched for it: its counters row is stored.
collections::NewCollectionEntry &fetchedCollection(test::TestEnv &env, std::vector<std::shared_ptr<void>> &keep)
{
    auto &entry = typedCollection(env, keep);
    entry.setReadingSource([](const QString &, const QDate &, const QTime &) -> std::optional<collections::CoinReading> {
        collections::CoinReading r;
        r.entrada = 1500;
        r.salida = 600;
        return r;
    });
    EXPECT_TRUE(entry.fetch());
    return entry;
}

// A session on the collection's world, the entry typed and its board reading fetched.
struct FetchedOnServer {
    FetchedOnServer() : onServer(env, collectionWorld)
    {
        env.addUser("ANA", 9);
        env.login("ANA");
        entry = &fetchedCollection(env, keep);
    }
    ~FetchedOnServer()
    {
        while (!keep.empty())
            keep.pop_back();
    }

    test::TestEnv env;
    test::MainOnServer onServer;
    std::vector<std::shared_ptr<void>> keep;
    collections::NewCollectionEntry *entry = nullptr;
};

std::vector<OwnSave> ownSaves()
{
    using namespace collections;
    using namespace invoicing;
    return {
        // "Nueva Recaudación" → "Grabar": the collection, the machine's counters, the income row.
        {"NuevaRecaudacion", collectionWorld,
         [](test::TestEnv &env, auto &keep) {
             auto &entry = typedCollection(env, keep);
             return std::function<bool()>([&entry] { return entry.save() && !entry.entering(); });
         },
         QStringLiteral("SELECT CONCAT_WS(' ', 'recauda', Fecha, Maquina, EurBruto) FROM Recauda "
                        "UNION ALL SELECT CONCAT_WS(' ', 'maquina', Codigo, Entrada1, Salida1) FROM MAQUINAS ORDER BY 1"),
         {"maquina M001 1500 600", "recauda 2026-12-03 M001 100", "recauda 2026-12-13 M001 60"},
         "La recaudación ya estaba guardada: no se ha guardado de nuevo.",
         {"UPDATE MAQUINAS SET Entrada1 = 1600 WHERE Codigo = 'M001'",
          {"maquina M001 1600 600", "recauda 2026-12-03 M001 100", "recauda 2026-12-13 M001 60"},
          "La recaudación ya estaba guardada: no se ha guardado de nuevo."},
         {"UPDATE Recauda SET Salida = 700 WHERE Fecha = '2026-12-13'",
          {"maquina M001 1500 600", "recauda 2026-12-03 M001 100", "recauda 2026-12-13 M001 60"},
          "La recaudación ya estaba guardada: no se ha guardado de nuevo. Otro puesto la ha cambiado después:\n\n"
          "Salida: guardado 700, escrito ahora 600"}},
        // A sundry invoice: numbered by the client's counter.
        {"FacturaVaria",
         [](Database &db) {
             execute(db, QStringLiteral("INSERT INTO Empresa (Control, Empresa, IvaS, Factura, EmpresaPredeterminada) VALUES ('A', 'UNA', 21, 6, 1)"));
             execute(db, QStringLiteral("INSERT INTO Clientes (Codigo, Local, Nif, Titular, Factura) VALUES ('00001', 'BAR UNO', '11A', 'PEPE', 14)"));
         },
         [](test::TestEnv &env, auto &keep) {
             auto &hub = keptBy<SundryInvoices>(keep, env.session());
             return std::function<bool()>([&hub, &env] {
                 QString numFra;
                 guarded(env.msg(), [&] { numFra = hub.save(test::sundryEntry(SundryType::Gastos, QStringLiteral("00001"), QStringLiteral("A"), SaveDay)); });
                 return !numFra.isEmpty();
             });
         },
         QStringLiteral("SELECT CONCAT_WS(' ', 'factura', NumFra, TotalB) FROM Facturas "
                        "UNION ALL SELECT CONCAT_WS(' ', 'cliente', Codigo, Factura) FROM Clientes WHERE Codigo = '00001' ORDER BY 1"),
         {"cliente 00001 15", "factura 00001/2026/15 121"},
         "La factura 00001/2026/15 ya estaba guardada: no se ha guardado de nuevo.",
         {"UPDATE Facturas SET FechaEnvio = '2026-12-20'", {"cliente 00001 15", "factura 00001/2026/15 121"},
          "La factura 00001/2026/15 ya estaba guardada: no se ha guardado de nuevo."},
         {"UPDATE Facturas SET ConceptoFactuVarias = 'Reparación del hopper'",
          {"cliente 00001 15", "factura 00001/2026/15 121"},
          "La factura 00001/2026/15 ya estaba guardada: no se ha guardado de nuevo. Otro puesto la ha cambiado después:\n\n"
          "Concepto: guardado Reparación del hopper, escrito ahora Reparación"}},
        // A new user in the users window, with its quick-access mark.
        {"UsuarioNuevo", {},
         [](test::TestEnv &env, auto &keep) {
             auto &admin = keptBy<shell::UserAdmin>(keep, env.session());
             return std::function<bool()>([&admin, &env] {
                 shell::UserData u;
                 u.usuario = QStringLiteral("LUIS");
                 u.nivel = 3;
                 u.password = u.repeated = QStringLiteral("clave");
                 u.mostrarAccesosRapidos = true;
                 return guarded(env.msg(), [&] { admin.add(u); });
             });
         },
         QStringLiteral("SELECT CONCAT_WS(' ', Usuario, Nivel, MostrarAccesosRapidos) FROM Usuarios ORDER BY 1"),
         {"ANA 9 0", "LUIS 3 1"},
         "El usuario LUIS ya estaba guardado: no se ha guardado de nuevo.",
         {"UPDATE Usuarios SET FondoPrincipal = 1 WHERE Usuario = 'LUIS'", {"ANA 9 0", "LUIS 3 1"},
          "El usuario LUIS ya estaba guardado: no se ha guardado de nuevo."},
         {"UPDATE Usuarios SET Nivel = 4 WHERE Usuario = 'LUIS'",
          {"ANA 9 0", "LUIS 4 1"},
          "El usuario LUIS ya estaba guardado: no se ha guardado de nuevo. Otro puesto lo ha cambiado después:\n\n"
          "Nivel: guardado 4, escrito ahora 3"}},
        // The first-user dialog's save.
        {"PrimerUsuario", {},
         [](test::TestEnv &env, auto &keep) {
             auto &settle = keptBy<SaveSettle>(keep, env.db());
             return std::function<bool()>([&settle, &env] {
                 return guarded(env.msg(), [&] {
                     shell::createUser(env.session(), QStringLiteral("PEPE"), 5, QStringLiteral("clave"), QStringLiteral("clave"), &settle);
                 });
             });
         },
         QStringLiteral("SELECT CONCAT_WS(' ', Usuario, Nivel) FROM Usuarios ORDER BY 1"),
         {"ANA 9", "PEPE 5"},
         "El usuario PEPE ya estaba guardado: no se ha guardado de nuevo.",
         {"UPDATE Usuarios SET FondoPrincipal = 1 WHERE Usuario = 'PEPE'", {"ANA 9", "PEPE 5"},
          "El usuario PEPE ya estaba guardado: no se ha guardado de nuevo."},
         {"UPDATE Usuarios SET Nivel = 6 WHERE Usuario = 'PEPE'",
          {"ANA 9", "PEPE 6"},
          "El usuario PEPE ya estaba guardado: no se ha guardado de nuevo. Otro puesto lo ha cambiado después:\n\n"
          "Nivel: guardado 6, escrito ahora 5"}},
        // A client's invoice given another date: its lines go with it.
        {"FechaDeFactura",
         [](Database &db) {
             execute(db, QStringLiteral("INSERT INTO Empresa (Control, Empresa, IvaS, IvaR) VALUES ('A', 'UNA', 21, 10)"));
             test::addInvoice(db, QStringLiteral("1/1/1"), QDate(2026, 11, 30), QStringLiteral("00001"), QStringLiteral("IvaB=1"));
             test::addLine(db, QStringLiteral("1/1/1"), QDate(2026, 11, 30), QStringLiteral("0001"), QStringLiteral("B"),
                           QStringLiteral("1"), QStringLiteral("1"));
         },
         [](test::TestEnv &env, auto &keep) {
             auto &facturas = keptBy<Dataset>(keep, env.db(), QStringLiteral("Facturas"));
             facturas.open();
             auto &editor = keptBy<InvoiceEditor>(keep, env.session(), facturas, InvoiceSource::ClientInvoices);
             editor.begin();
             facturas.edit();
             facturas.setValue(QStringLiteral("Fecha"), QDate(2026, 12, 1));
             return std::function<bool()>([&editor, &facturas, &env] {
                 return guarded(env.msg(), [&] { editor.save(); }) && facturas.state() == DsState::Browse;
             });
         },
         QStringLiteral("SELECT CONCAT_WS(' ', 'factura', NumFra, Fecha) FROM Facturas "
                        "UNION ALL SELECT CONCAT_WS(' ', 'linea', Factura, Fecha, Maquina) FROM Lineas ORDER BY 1"),
         {"factura 1/1/1 2026-12-01", "linea 1/1/1 2026-12-01 0001"},
         "El registro de Facturas ya estaba guardado: no se ha guardado de nuevo.",
         {"UPDATE Lineas SET Maquina = '0002'",
          {"factura 1/1/1 2026-12-01", "linea 1/1/1 2026-12-01 0002"},
          "El registro de Facturas ya estaba guardado: no se ha guardado de nuevo."},
         {"UPDATE Facturas SET Fecha = '2026-12-02'",
          {"factura 1/1/1 2026-12-02", "linea 1/1/1 2026-12-01 0001"},
          "El registro de Facturas ya estaba guardado: no se ha guardado de nuevo. Otro puesto lo ha cambiado o borrado después; "
          "la ventana muestra lo guardado."}},
        // A machine installed at another client with a new hopper's first load.
        {"Instalacion",
         [](Database &db) {
             execute(db, QStringLiteral("INSERT INTO Clientes (Codigo, Local) VALUES ('00010', 'BAR PEPE'), ('00020', 'BAR LUIS')"));
             execute(db, QStringLiteral("INSERT INTO MAQUINAS (Codigo, Tipo, Local, Modelo, Empresa, Entrada1, Salida1) "
                                        "VALUES ('M001', 'B', '00010', 'MOD', 'EMP', 1000, 400)"));
         },
         [](test::TestEnv &env, auto &keep) {
             auto &inst = keptBy<machines::MachineInstallation>(keep, env.session());
             return std::function<bool()>([&inst, &env] {
                 machines::InstallChoices c;
                 c.fecha = SaveDay;
                 c.cargaInicial = Money::fromInt(50);
                 bool done = false;
                 guarded(env.msg(), [&] { done = inst.install(QStringLiteral("M001"), QStringLiteral("00020"), c); });
                 return done;
             });
         },
         QStringLiteral("SELECT CONCAT_WS(' ', 'instala', Fecha, CodOrigen, CodLocal) FROM Instala "
                        "UNION ALL SELECT CONCAT_WS(' ', 'hopper', Concepto, Importe) FROM Hopper "
                        "UNION ALL SELECT CONCAT_WS(' ', 'maquina', Codigo, Local, Hopper) FROM MAQUINAS ORDER BY 1"),
         {"hopper CARGA INICIAL 50", "hopper CHEQUEO HOPPER 50", "instala 2026-12-13 00010 00020", "maquina M001 00020 50"},
         "La instalación de la máquina M001 ya estaba guardada: no se ha guardado de nuevo.",
         {"UPDATE Instala SET Entrada = 1200",
          {"hopper CARGA INICIAL 50", "hopper CHEQUEO HOPPER 50", "instala 2026-12-13 00010 00020", "maquina M001 00020 50"},
          "La instalación de la máquina M001 ya estaba guardada: no se ha guardado de nuevo. Otro puesto la ha cambiado después:\n\n"
          "Contador de Entrada: guardado 1200, escrito ahora 1000"},
         {"UPDATE Instala SET CodLocal = '00010'",
          {"hopper CARGA INICIAL 50", "hopper CHEQUEO HOPPER 50", "instala 2026-12-13 00010 00010", "maquina M001 00020 50"},
          "La instalación de la máquina M001 ya estaba guardada: no se ha guardado de nuevo. Otro puesto la ha cambiado después:\n\n"
          "Destino: guardado 00010, escrito ahora 00020"}},
        // A machine withdrawn to the warehouse, its vouchers' balance carried to another machine.
        {"Retirada",
         [](Database &db) {
             execute(db, QStringLiteral("INSERT INTO Clientes (Codigo, Local) VALUES ('00010', 'BAR PEPE')"));
             execute(db, QStringLiteral("INSERT INTO MAQUINAS (Codigo, Tipo, Local, Modelo, Empresa, Entrada1, Salida1) "
                                        "VALUES ('M001', 'B', '00010', 'MOD', 'EMP', 1000, 400), ('M002', 'B', '99999', 'MOD', 'EMP', 0, 0)"));
             execute(db, QStringLiteral("INSERT INTO CargasMaq (Maquina, Fecha, Concepto, Debe, Saldo) "
                                        "VALUES ('M001', '2026-12-01', 'CARGA HOPPER', 30, 30)"));
         },
         [](test::TestEnv &env, auto &keep) {
             auto &inst = keptBy<machines::MachineInstallation>(keep, env.session());
             return std::function<bool()>([&inst, &env] {
                 machines::InstallChoices c;
                 c.fecha = SaveDay;
                 c.saldoVales2 = true;
                 c.maquinaDestino = QStringLiteral("M002");
                 bool done = false;
                 guarded(env.msg(), [&] { done = inst.withdraw(machines::InstallMode::Almacen, QStringLiteral("M001"), c); });
                 return done;
             });
         },
         QStringLiteral("SELECT CONCAT_WS(' ', 'instala', Fecha, CodOrigen, CodLocal) FROM Instala "
                        "UNION ALL SELECT CONCAT_WS(' ', 'vale', Maquina, Concepto, Debe, Saldo) FROM CargasMaq "
                        "UNION ALL SELECT CONCAT_WS(' ', 'maquina', Codigo, Local) FROM MAQUINAS ORDER BY 1"),
         {"instala 2026-12-13 00010 99999", "maquina M001 99999", "maquina M002 99999", "vale M001 CARGA HOPPER 30 30",
          "vale M002 SALDO VALES CARGA MÁQ. M001 30 30"},
         "La retirada de la máquina M001 ya estaba guardada: no se ha guardado de nuevo.",
         {"UPDATE Instala SET LocalOrigen = 'BAR PEPE Y LUIS'",
          {"instala 2026-12-13 00010 99999", "maquina M001 99999", "maquina M002 99999", "vale M001 CARGA HOPPER 30 30",
           "vale M002 SALDO VALES CARGA MÁQ. M001 30 30"},
          "La retirada de la máquina M001 ya estaba guardada: no se ha guardado de nuevo."},
         {"UPDATE Instala SET CodLocal = '00010'",
          {"instala 2026-12-13 00010 00010", "maquina M001 99999", "maquina M002 99999", "vale M001 CARGA HOPPER 30 30",
           "vale M002 SALDO VALES CARGA MÁQ. M001 30 30"},
          "La retirada de la máquina M001 ya estaba guardada: no se ha guardado de nuevo. Otro puesto la ha cambiado después:\n\n"
          "Destino: guardado 00010, escrito ahora 99999"}},
        // A breakdown's cost posted to the machine's expenses.
        {"GastoDeAveria",
         [](Database &db) {
             execute(db, QStringLiteral("INSERT INTO MAQUINAS (Codigo, Tipo, Activo, Local, Modelo) VALUES ('B001', 'B', 'SI', '00001', 'MOD')"));
             execute(db, QStringLiteral("INSERT INTO Clientes (Codigo, Local) VALUES ('00001', 'BAR UNO')"));
             execute(db, QStringLiteral("INSERT INTO GastosMaq (Maquina, Fecha, Concepto, Debe, Saldo) VALUES ('B001', '2026-11-01', 'ANTES', 10, 10)"));
         },
         [](test::TestEnv &env, auto &keep) {
             auto &averias = keptBy<Dataset>(keep, env.db(), QStringLiteral("Averias"));
             auto &editor = keptBy<service::BreakdownEditor>(keep, env.session(), averias);
             averias.open();
             averias.append();
             averias.setValue(QStringLiteral("Cliente"), QStringLiteral("00001"));
             averias.setValue(QStringLiteral("Maquina"), QStringLiteral("B001"));
             averias.setValue(QStringLiteral("Fecha"), QDate(2026, 12, 1));
             averias.setValue(QStringLiteral("Tipo"), QStringLiteral("HOPPER"));
             averias.setValue(QStringLiteral("Gasto"), QVariant::fromValue(Money::fromInt(50)));
             return std::function<bool()>([&editor, &env] {
                 bool done = false;
                 guarded(env.msg(), [&] { done = editor.postCost(); });
                 return done;
             });
         },
         QStringLiteral("SELECT CONCAT_WS(' ', Fecha, Concepto, Debe, Saldo) FROM GastosMaq ORDER BY Fecha, Id"),
         {"2026-11-01 ANTES 10 10", "2026-12-01 GASTO AVERIA HOPPER 50 60"},
         "El gasto de la avería ya estaba contabilizado: no se ha guardado de nuevo.",
         {"UPDATE MAQUINAS SET Modelo = 'MOD2' WHERE Codigo = 'B001'", {"2026-11-01 ANTES 10 10", "2026-12-01 GASTO AVERIA HOPPER 50 60"},
          "El gasto de la avería ya estaba contabilizado: no se ha guardado de nuevo."},
         {"UPDATE GastosMaq SET Concepto = 'GASTO AVERIA HOPPER Y BILLETERO' WHERE Concepto = 'GASTO AVERIA HOPPER'",
          {"2026-11-01 ANTES 10 10", "2026-12-01 GASTO AVERIA HOPPER Y BILLETERO 50 60"},
          "El gasto de la avería ya estaba contabilizado: no se ha guardado de nuevo. Otro puesto lo ha cambiado después:\n\n"
          "Concepto: guardado GASTO AVERIA HOPPER Y BILLETERO, escrito ahora GASTO AVERIA HOPPER"}},
        // The issuing's invoices, prepared and saved: numbered, their collections stamped.
        {"EmisionDeFacturas",
         [](Database &db) {
             execute(db, QStringLiteral("INSERT INTO Empresa (Control, Empresa, IvaS, IvaR, Factura) VALUES ('A', 'UNA', 21, 10, 6)"));
             execute(db, QStringLiteral("INSERT INTO Clientes (Codigo, Local, Factura) VALUES ('00001', 'BAR UNO', 14)"));
             execute(db, QStringLiteral("INSERT INTO MAQUINAS (Codigo, Tipo, Modelo) VALUES ('0001', 'B', 'M1')"));
             execute(db, QStringLiteral("INSERT INTO Recauda (Fecha, CodLocal, Maquina, Tipo, Modelo, Empresa, EurBruto, EurLocal, "
                                        "EurEmpresa, EurTasas) VALUES ('2026-11-10', '00001', '0001', 'B', 'M1', 'A', 100, 40, 45, 15)"));
         },
         [](test::TestEnv &env, auto &keep) {
             auto &hub = keptBy<InvoiceIssuing>(keep, env.session());
             hub.begin();
             IssuingChoice c;
             c.desde = QDate(2026, 11, 1);
             c.hasta = QDate(2026, 11, 30);
             c.fechaFra = QDate(2026, 11, 30);
             c.empresa = QStringLiteral("A");
             EXPECT_TRUE(hub.prepare(c));
             return std::function<bool()>([&hub, &env] {
                 int saved = 0;
                 guarded(env.msg(), [&] { saved = hub.save(); });
                 return saved == 1 && !hub.preliminaryOpen();
             });
         },
         QStringLiteral("SELECT CONCAT_WS(' ', 'factura', NumFra, FacturaEmp) FROM Facturas "
                        "UNION ALL SELECT CONCAT_WS(' ', 'recauda', Maquina, Factura) FROM Recauda "
                        "UNION ALL SELECT CONCAT_WS(' ', 'cliente', Codigo, Factura) FROM Clientes WHERE Codigo = '00001' "
                        "UNION ALL SELECT CONCAT_WS(' ', 'empresa', Control, Factura) FROM Empresa ORDER BY 1"),
         {"cliente 00001 15", "empresa A 7", "factura 00001/2026/15 2026/7", "recauda 0001 00001/2026/15*2026/7"},
         InvoiceIssuing::StoredAlready,
         {"UPDATE Facturas SET FechaEnvio = '2026-12-01'",
          {"cliente 00001 15", "empresa A 7", "factura 00001/2026/15 2026/7", "recauda 0001 00001/2026/15*2026/7"},
          InvoiceIssuing::StoredAlready},
         {"UPDATE Facturas SET Control = 'B'",
          {"cliente 00001 15", "empresa A 7", "factura 00001/2026/15 2026/7", "recauda 0001 00001/2026/15*2026/7"},
          InvoiceIssuing::StoredAlready + QStringLiteral(" Otro puesto las ha cambiado después:\n\nEmpresa: guardado B, escrito ahora A")}},
    };
}

struct OwnSaveCase {
    OwnSave save;
    CommitOutage outage;
};

std::vector<OwnSaveCase> ownSaveCases()
{
    std::vector<OwnSaveCase> out;
    for (const OwnSave &s : ownSaves())
        for (CommitOutage o : {CommitOutage::AnswerLost, CommitOutage::CommitLost})
            out.push_back({s, o});
    return out;
}

// A case's world on the server, a user logged in; what the case keeps goes before it.
template <class Case>
struct SaveOnServer : ::testing::TestWithParam<Case> {
    void SetUp() override
    {
        if (!test::SharedDatabase::serverAvailable())
            GTEST_SKIP() << "no test MariaDB server (scripts/ravelmon.sh test starts one)";
        onServer.emplace(env, worldOf(this->GetParam()));
        env.addUser("ANA", 9);
        env.login("ANA");
    }
    void TearDown() override
    {
        // Those that follow others go first.
        while (!keep.empty())
            keep.pop_back();
    }

    test::TestEnv env;
    std::optional<test::MainOnServer> onServer;
    std::vector<std::shared_ptr<void>> keep;
};

std::function<void(Database &)> worldOf(const OwnSaveCase &c) { return c.save.world; }

struct OwnTransactionSettle : SaveOnServer<OwnSaveCase> {};

std::string ownSaveCaseName(const ::testing::TestParamInfo<OwnSaveCase> &info)
{
    return std::string(info.param.save.name) + (info.param.outage == CommitOutage::AnswerLost ? "AnswerLost" : "CommitLost");
}

void PrintTo(const OwnSaveCase &c, std::ostream *os) { *os << ownSaveCaseName({c, 0}); }

// What the window told, its questions left out (a cost's "¿Desea contabilizar…?" is asked at
// each click).
QStringList told(const ScriptedMessageBox &msg)
{
    QStringList out;
    for (const auto &m : msg.shown())
        if (m.buttons != MsgButtons::YesNo && m.buttons != MsgButtons::YesNoCancel)
            out << m.text;
    return out;
}

} // namespace own_transaction_settle_test

INSTANTIATE_TEST_SUITE_P(Saves, OwnTransactionSettle, ::testing::ValuesIn(ownSaveCases()), ownSaveCaseName);

TEST_P(OwnTransactionSettle, SavedAgainAfterAnUnansweredCommitItIsStoredOnceAndToldOnce)
{
    const OwnSaveCase &c = GetParam();
    const std::function<bool()> save = c.save.prepare(env, keep);
    env.msg().clear();
    losingTheCommit(*onServer->relay, c.outage, [&] { EXPECT_FALSE(save()); });
    const QStringList first = told(env.msg());
    ASSERT_EQ(first.size(), 1) << first.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(first.front().startsWith(QStringLiteral("No se sabe si se han guardado los cambios"))) << first.front().toStdString();
    onServer->relay->resume();
    QCoreApplication::processEvents();   // the next action
    env.msg().clear();
    EXPECT_TRUE(save());
    EXPECT_EQ(told(env.msg()), c.outage == CommitOutage::AnswerLost ? QStringList{c.save.already} : QStringList());
    EXPECT_EQ(columnTexts(onServer->stored(), c.save.stored), c.save.expected);
}

// Pressed again after a lost answer once another workstation has changed what the save stored
// (a field the user never typed, in the row itself, a row stored beside it or the machine; or one
// the user typed): the save is known by the token it wrote, stored once, and told so, with what
// another changed of what the window shows.
inline namespace own_transaction_settle_test {

// Each save, with a field the user never typed changed, and one the user typed.
struct ChangedBetween {
    OwnSave save;
    bool typed;
};

std::vector<ChangedBetween> changedBetweenCases()
{
    std::vector<ChangedBetween> out;
    for (const OwnSave &s : ownSaves())
        for (const bool typed : {false, true})
            out.push_back({s, typed});
    return out;
}

std::function<void(Database &)> worldOf(const ChangedBetween &c) { return c.save.world; }

void PrintTo(const ChangedBetween &c, std::ostream *os) { *os << c.save.name << (c.typed ? " typed" : " untyped"); }

struct OwnTransactionSettleChangedBetween : SaveOnServer<ChangedBetween> {};

} // namespace own_transaction_settle_test

INSTANTIATE_TEST_SUITE_P(Saves, OwnTransactionSettleChangedBetween, ::testing::ValuesIn(changedBetweenCases()),
                         [](const auto &info) { return std::string(info.param.save.name) + (info.param.typed ? "Typed" : "Untyped"); });

TEST_P(OwnTransactionSettleChangedBetween, SavedAgainItIsKnownByWhatItTookStoredOnceAndToldWhatDiffers)
{
    const OwnSave &c = GetParam().save;
    const OwnSave::Between &between = GetParam().typed ? c.typed : c.untyped;
    const std::function<bool()> save = c.prepare(env, keep);
    losingTheCommit(*onServer->relay, CommitOutage::AnswerLost, [&] { EXPECT_FALSE(save()); });
    onServer->relay->resume();
    execute(onServer->stored(), between.sql);
    QCoreApplication::processEvents();   // the next action
    env.msg().clear();
    EXPECT_TRUE(save());
    EXPECT_EQ(told(env.msg()).join(QStringLiteral(" | ")).toStdString(), between.already.toStdString());
    EXPECT_EQ(columnTexts(onServer->stored(), c.stored), between.expected);
}

// "Cancelar" after a collection's save whose commit's answer was lost: the collection is stored,
// and the board's counters fetched for it stay with it; when the commit was lost they go, as
// with any collection dropped.
TEST(OwnTransactionSettleCancel, ACollectionFoundStoredKeepsItsCountersWhenTheEntryIsCancelled)
{
    if (!test::SharedDatabase::serverAvailable())
        GTEST_SKIP() << "no test MariaDB server (scripts/ravelmon.sh test starts one)";
    for (const CommitOutage outage : {CommitOutage::AnswerLost, CommitOutage::CommitLost}) {
        SCOPED_TRACE(outage == CommitOutage::AnswerLost ? "the answer lost" : "the commit lost");
        FetchedOnServer w;
        auto &entry = *w.entry;
        auto &onServer = w.onServer;
        losingTheCommit(*onServer.relay, outage, [&] { EXPECT_FALSE(entry.save()); });
        onServer.relay->resume();
        QCoreApplication::processEvents();   // the next action
        entry.cancel();
        EXPECT_FALSE(entry.entering());
        const QString stored = QStringLiteral("SELECT CONCAT_WS(' ', 'recauda', Fecha) FROM Recauda WHERE Fecha = '2026-12-13' "
                                              "UNION ALL SELECT CONCAT_WS(' ', 'contadores', Fecha, CodMaq) FROM ContadoresGPRS ORDER BY 1");
        EXPECT_EQ(columnTexts(onServer.stored(), stored),
                  (outage == CommitOutage::AnswerLost ? QStringList{"contadores 2026-12-13 M001", "recauda 2026-12-13"} : QStringList()));
    }
}

// Saved again after a lost answer with other values typed since (the collection's "Salida" 600
// sent, 650 typed; the new user's level 3 sent, 5 typed): the save is found stored and nothing
// is written over it, nor does the window go on as saved: it keeps the typing and names what is
// stored otherwise. The window is then left as that message says: the collection's entry
// cancelled, its collection kept whole; a user typed back as stored, told as stored already.
inline namespace own_transaction_settle_test {

struct TypedSince {
    const char *name;
    std::function<void(Database &)> world;
    // The save as its window runs it, the typing changed after the lost answer, and the window
    // left as the message says (true when it was).
    struct Steps {
        std::function<bool()> save;
        std::function<void()> retype;
        std::function<bool()> leave;
    };
    std::function<Steps(test::TestEnv &, std::vector<std::shared_ptr<void>> &)> prepare;
    QString stored;
    QStringList expected;
    QString otherwise;   // a line of what the save found stored otherwise says
    QStringList left;    // what leaving says
    QString absent;      // what no line of it names (a field the window computes)
};

std::vector<TypedSince> typedSinceCases()
{
    return {
        {"NuevaRecaudacion", collectionWorld,
         [](test::TestEnv &env, auto &keep) {
             auto &entry = typedCollection(env, keep);
             return TypedSince::Steps{[&entry] { return entry.save() && !entry.entering(); },
                                      [&entry] {
                                          entry.reca().setValue(QStringLiteral("Salida"), 650.0);
                                          entry.readingLeft();
                                          entry.amountsLeft();
                                      },
                                      [&entry] {
                                          entry.cancel();
                                          return !entry.entering();
                                      }};
         },
         QStringLiteral("SELECT CONCAT_WS(' ', 'recauda', Fecha, Salida, EurBruto) FROM Recauda WHERE Fecha = '2026-12-13' "
                        "UNION ALL SELECT CONCAT_WS(' ', 'maquina', Codigo, Entrada1, Salida1) FROM MAQUINAS ORDER BY 1"),
         {"maquina M001 1500 600", "recauda 2026-12-13 600 60"},
         "Salida: guardado 600, escrito ahora 650",
         {},
         {}},
        // The same, typed back as it was stored: known as stored, the entry counting from the
        // machine as picked, though the stored collection has brought its table up to date.
        {"NuevaRecaudacionEscritaDeNuevo", collectionWorld,
         [](test::TestEnv &env, auto &keep) {
             auto &entry = typedCollection(env, keep);
             const auto salida = [&entry](double v) {
                 entry.reca().setValue(QStringLiteral("Salida"), v);
                 entry.readingLeft();
                 entry.amountsLeft();
             };
             return TypedSince::Steps{[&entry] { return entry.save() && !entry.entering(); }, [salida] { salida(650.0); },
                                      [&entry, salida] {
                                          salida(600.0);
                                          return entry.save() && !entry.entering();
                                      }};
         },
         QStringLiteral("SELECT CONCAT_WS(' ', 'recauda', Fecha, Salida, EurBruto) FROM Recauda WHERE Fecha = '2026-12-13' "
                        "UNION ALL SELECT CONCAT_WS(' ', 'maquina', Codigo, Entrada1, Salida1) FROM MAQUINAS ORDER BY 1"),
         {"maquina M001 1500 600", "recauda 2026-12-13 600 60"},
         "Salida: guardado 600, escrito ahora 650",
         {collections::NewCollectionEntry::StoredAlready},
         "Premios"},
        {"UsuarioNuevo", {},
         [](test::TestEnv &env, auto &keep) {
             auto &admin = keptBy<shell::UserAdmin>(keep, env.session());
             auto &u = keptBy<shell::UserData>(keep);
             u.usuario = QStringLiteral("LUIS");
             u.nivel = 3;
             u.password = u.repeated = QStringLiteral("clave");
             const auto save = [&admin, &u, &env] { return guarded(env.msg(), [&] { admin.add(u); }); };
             return TypedSince::Steps{save, [&u] { u.nivel = 5; },
                                      [&u, save] {
                                          u.nivel = 3;
                                          return save();
                                      }};
         },
         QStringLiteral("SELECT CONCAT_WS(' ', Usuario, Nivel) FROM Usuarios ORDER BY 1"),
         {"ANA 9", "LUIS 3"},
         "Nivel: guardado 3, escrito ahora 5",
         {"El usuario LUIS ya estaba guardado: no se ha guardado de nuevo."},
         {}},
        {"PrimerUsuario", {},
         [](test::TestEnv &env, auto &keep) {
             auto &settle = keptBy<SaveSettle>(keep, env.db());
             auto &password = keptBy<QString>(keep, QStringLiteral("clave"));
             const auto save = [&settle, &password, &env] {
                 return guarded(env.msg(), [&] { shell::createUser(env.session(), QStringLiteral("PEPE"), 5, password, password, &settle); });
             };
             return TypedSince::Steps{save, [&password] { password = QStringLiteral("otra"); },
                                      [&password, save] {
                                          password = QStringLiteral("clave");
                                          return save();
                                      }};
         },
         QStringLiteral("SELECT CONCAT_WS(' ', Usuario, Nivel) FROM Usuarios ORDER BY 1"),
         {"ANA 9", "PEPE 5"},
         "Contraseña: la escrita ahora no es la guardada",
         {"El usuario PEPE ya estaba guardado: no se ha guardado de nuevo."},
         {}},
    };
}

std::function<void(Database &)> worldOf(const TypedSince &c) { return c.world; }

struct OwnTransactionSettleTypedSince : SaveOnServer<TypedSince> {};

} // namespace own_transaction_settle_test

INSTANTIATE_TEST_SUITE_P(Saves, OwnTransactionSettleTypedSince, ::testing::ValuesIn(typedSinceCases()),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_P(OwnTransactionSettleTypedSince, AStoredSaveTypedOtherwiseSinceIsNamedNeverSavedInSilence)
{
    const TypedSince &c = GetParam();
    const TypedSince::Steps steps = c.prepare(env, keep);
    const std::function<bool()> &save = steps.save;
    losingTheCommit(*onServer->relay, CommitOutage::AnswerLost, [&] { EXPECT_FALSE(save()); });
    onServer->relay->resume();
    QCoreApplication::processEvents();   // the next action
    steps.retype();
    // Pressed twice: the second press knows the save is stored, and says the same.
    for (int press = 0; press < 2; ++press) {
        SCOPED_TRACE(press);
        env.msg().clear();
        EXPECT_FALSE(save());
        const QStringList shown = told(env.msg());
        ASSERT_EQ(shown.size(), 1) << shown.join(QStringLiteral(" | ")).toStdString();
        EXPECT_TRUE(shown.front().contains(QStringLiteral("ya estaba guardad"))) << shown.front().toStdString();
        EXPECT_TRUE(shown.front().split(QLatin1Char('\n')).contains(c.otherwise)) << shown.front().toStdString();
        for (const QString &line : shown.front().split(QLatin1Char('\n'))) {
            EXPECT_TRUE(c.absent.isEmpty() || !line.startsWith(c.absent)) << line.toStdString();
        }
        EXPECT_EQ(columnTexts(onServer->stored(), c.stored), c.expected);
    }
    env.msg().clear();
    EXPECT_TRUE(steps.leave());
    EXPECT_EQ(told(env.msg()), c.left) << told(env.msg()).join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(columnTexts(onServer->stored(), c.stored), c.expected);
}

// A collection whose commit's answer was lost, corrected meanwhile by another workstation (its
// gross + 1), is the entry's own stored collection by its key: "Cancelar" keeps its board
// counters and its cash count, and "Grabar" says it was stored already, with the gross as
// stored, writing nothing.
TEST(OwnTransactionSettleCancel, ACollectionAnotherWorkstationCorrectedMeanwhileIsStillStored)
{
    if (!test::SharedDatabase::serverAvailable())
        GTEST_SKIP() << "no test MariaDB server (scripts/ravelmon.sh test starts one)";
    for (const bool cancelled : {true, false}) {
        SCOPED_TRACE(cancelled ? "Cancelar" : "Grabar");
        FetchedOnServer w;
        auto &entry = *w.entry;
        auto &onServer = w.onServer;
        test::TestEnv &env = w.env;
        execute(entry.ownRows(), QStringLiteral("INSERT INTO Arqueos (CodMaquina, Fecha, CodLocal, Hopper) VALUES ('M001', :f, :c, 5)"),
                {{QStringLiteral(":f"), SaveDay}, {QStringLiteral(":c"), test::WorldClient}});
        losingTheCommit(*onServer.relay, CommitOutage::AnswerLost, [&] { EXPECT_FALSE(entry.save()); });
        onServer.relay->resume();
        execute(onServer.stored(), QStringLiteral("UPDATE Recauda SET EurBruto = EurBruto + 1 WHERE Fecha = '2026-12-13'"));
        QCoreApplication::processEvents();   // the next action
        env.msg().clear();
        if (cancelled) {
            entry.cancel();
            EXPECT_EQ(told(env.msg()), QStringList());
        } else {
            EXPECT_TRUE(entry.save());
            EXPECT_EQ(told(env.msg()), QStringList{collections::NewCollectionEntry::StoredAlready + QLatin1Char(' ')
                                                   + collections::NewCollectionEntry::ChangedSince
                                                   + QStringLiteral("\n\nEurBruto: guardado 61,00, escrito ahora 60,00")});
        }
        EXPECT_FALSE(entry.entering());
        const QString stored = QStringLiteral("SELECT CONCAT_WS(' ', 'recauda', Fecha, EurBruto) FROM Recauda WHERE Fecha = '2026-12-13' "
                                              "UNION ALL SELECT CONCAT_WS(' ', 'contadores', Fecha, CodMaq) FROM ContadoresGPRS "
                                              "UNION ALL SELECT CONCAT_WS(' ', 'arqueo', Fecha, CodMaquina) FROM Arqueos ORDER BY 1");
        EXPECT_EQ(columnTexts(onServer.stored(), stored),
                  (QStringList{"arqueo 2026-12-13 M001", "contadores 2026-12-13 M001", "recauda 2026-12-13 61"}));
    }
}

// Pressed again once the server answers, a collection found under the entry's key is told for
// what it is, with its values against those typed, and left as it is: the entry's own, corrected
// since on the PC by another workstation (stored already, the entry done), or another
// workstation's collection of the machine, day and client stored there after the entry's commit
// was lost (the entry stays, to be cancelled).
TEST(OwnTransactionSettleCancel, ACollectionFoundUnderTheKeyIsToldAsTheEntrysOrAnothers)
{
    if (!test::SharedDatabase::serverAvailable())
        GTEST_SKIP() << "no test MariaDB server (scripts/ravelmon.sh test starts one)";
    using collections::NewCollectionEntry;
    struct Case {
        const char *name;
        CommitOutage outage;
        const char *between;   // the other workstation's
        bool own;
    };
    const Case cases[] = {
        {"corrected on the PC", CommitOutage::AnswerLost,
         "UPDATE Recauda SET Salida = 700, EurBruto = 40, CtrAcc1 = CtrAcc1 + 1 WHERE Fecha = '2026-12-13'", true},
        {"another's", CommitOutage::CommitLost,
         "INSERT INTO Recauda (Fecha, CodLocal, Maquina, Hora, Entrada, Salida, EurBruto, CtrLec1, CtrAcc1, Dispositivo) "
         "VALUES ('2026-12-13', :c, 'M001', '10:30:00', 1500, 700, 40, 5, 1, '')",
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::TestEnv env;
        test::MainOnServer onServer(env, collectionWorld);
        env.addUser("ANA", 9);
        env.login("ANA");
        std::vector<std::shared_ptr<void>> keep;
        NewCollectionEntry &entry = typedCollection(env, keep);
        losingTheCommit(*onServer.relay, c.outage, [&] { EXPECT_FALSE(entry.save()); });
        onServer.relay->resume();
        const QString between = QString::fromUtf8(c.between);
        execute(onServer.stored(), between,
                between.contains(QStringLiteral(":c")) ? QVariantMap{{QStringLiteral(":c"), test::WorldClient}} : QVariantMap());
        QCoreApplication::processEvents();   // the next action
        // Another's is told again at the next press, without reading.
        for (int press = 0; press < (c.own ? 1 : 2); ++press) {
            env.msg().clear();
            EXPECT_EQ(entry.save(), c.own);
            const QStringList shown = told(env.msg());
            ASSERT_EQ(shown.size(), 1) << shown.join(QStringLiteral(" | ")).toStdString();
            EXPECT_TRUE(shown.front().startsWith(c.own ? NewCollectionEntry::StoredAlready : NewCollectionEntry::StoredByAnother))
                << shown.front().toStdString();
            EXPECT_TRUE(shown.front().split(QLatin1Char('\n')).contains(QStringLiteral("Salida: guardado 700, escrito ahora 600")))
                << shown.front().toStdString();
        }
        EXPECT_EQ(entry.entering(), !c.own);
        EXPECT_EQ(columnTexts(onServer.stored(), QStringLiteral("SELECT CONCAT_WS(' ', Fecha, Salida, EurBruto) FROM Recauda "
                                                                "WHERE Fecha = '2026-12-13'")),
                  QStringList{"2026-12-13 700 40"});
    }
}

// A collection with a loan repayment of 40 whose commit's answer was lost, deleted meanwhile by
// another workstation through the history (a deletion leaves the repayment, as it leaves any
// loan row): pressed again, the save is known stored by its token and told deleted since; the
// collection is not stored anew and the repayment is booked once (the loan 300 → 260).
TEST(OwnTransactionSettleCancel, ACollectionDeletedMeanwhileIsToldSoAndItsRepaymentBookedOnce)
{
    if (!test::SharedDatabase::serverAvailable())
        GTEST_SKIP() << "no test MariaDB server (scripts/ravelmon.sh test starts one)";
    using collections::NewCollectionEntry;
    test::TestEnv env;
    test::MainOnServer onServer(env, [](Database &db) {
        collectionWorld(db);
        execute(db, QStringLiteral("INSERT INTO PrestamosRec (Cliente, Fecha, Concepto, Debe, Haber, Saldo) "
                                   "VALUES (:c, '2026-12-01', 'PRESTAMO', 300, 0, 300)"),
                {{QStringLiteral(":c"), test::WorldClient}});
    });
    env.addUser("ANA", 9);
    env.login("ANA");
    std::vector<std::shared_ptr<void>> keep;
    NewCollectionEntry &entry = typedCollection(env, keep);
    entry.setRepayment(Money::fromInt(40));
    losingTheCommit(*onServer.relay, CommitOutage::AnswerLost, [&] { EXPECT_FALSE(entry.save()); });
    onServer.relay->resume();
    QCoreApplication::processEvents();   // the next action
    {
        // Another workstation deletes it from the clients window's history.
        parties::ClientsHub hub(env.session());
        hub.openMainTables();
        ASSERT_TRUE(hub.locateClient(test::WorldClient));
        hub.showPage(parties::PageHistorico);
        Dataset &h = hub.THistoricoRec();
        collections::HistoryCorrections rules(env.session(), h);
        collections::HistoryRecomputations recomputations(env.session(), rules);
        rules.setRecomputations(&recomputations);
        ASSERT_TRUE(h.locate(QStringList{QStringLiteral("Fecha"), QStringLiteral("Maquina")}, {SaveDay, QStringLiteral("M001")}, {}));
        EXPECT_TRUE(guarded(env.msg(), [&] { collections::CollectionDeletion(env.session(), rules).run(); }));
    }
    const QString stored = QStringLiteral("SELECT CONCAT_WS(' ', 'recauda', Fecha) FROM Recauda WHERE Fecha = '2026-12-13' "
                                          "UNION ALL SELECT CONCAT_WS(' ', 'prestamo', Concepto, Debe, Haber, Saldo) FROM PrestamosRec "
                                          "ORDER BY 1");
    const QStringList loan{"prestamo 2. DEVOLUCIÓN PRESTAMO 0 40 260", "prestamo PRESTAMO 300 0 300"};
    ASSERT_EQ(columnTexts(onServer.stored(), stored), loan);
    for (int press = 0; press < 2; ++press) {
        SCOPED_TRACE(press);
        env.msg().clear();
        EXPECT_EQ(entry.save(), press == 0);
        EXPECT_EQ(told(env.msg()),
                  press == 0 ? QStringList{NewCollectionEntry::DeletedSince
                                           + QStringLiteral(" La devolución de préstamo de 40,00 que se guardó con ella no se ha anotado de nuevo.")}
                             : QStringList());
        EXPECT_FALSE(entry.entering());
        EXPECT_EQ(columnTexts(onServer.stored(), stored), loan);
    }
    EXPECT_EQ(test::brokenInvariants(onServer.stored()), QStringList());
}

// A record's save (a window's "✓") whose commit's answer was lost, saved again once the server
// answers: with nothing typed since, it says once that it was stored already (also when another
// workstation changed a new row numbered by the server meanwhile, which is kept and named); with a change
// typed since, that change is stored over it as the edit it is. A zone (its code typed) and an
// audit row (numbered by the server).
TEST(RecordSettle, ARecordFoundStoredSaysSoOrStoresWhatWasTypedSinceAsAnEdit)
{
    if (!test::SharedDatabase::serverAvailable())
        GTEST_SKIP() << "no test MariaDB server (scripts/ravelmon.sh test starts one)";
    struct Case {
        const char *name;
        const char *table, *code, *field;   // code: the key typed (null: the server numbers the row)
        const char *otherWorkstation;       // its change meanwhile (null: none)
        const char *typedSince;             // the user's (null: none)
        bool told;                          // that it was stored already
        const char *stored;
    };
    const Case cases[] = {
        {"a zone, nothing typed since", "Zonas", "Zona", "Recaudador", nullptr, nullptr, true, "PEPE"},
        {"a zone, typed since", "Zonas", "Zona", "Recaudador", nullptr, "LUIS", false, "LUIS"},
        {"a numbered row, nothing typed since", "Log", nullptr, "Concepto", nullptr, nullptr, true, "PEPE"},
        {"a numbered row another workstation changed meanwhile", "Log", nullptr, "Concepto", "ROSA", nullptr, true, "ROSA"},
        {"a numbered row, typed since", "Log", nullptr, "Concepto", nullptr, "LUIS", false, "LUIS"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::TestEnv env;
        test::MainOnServer onServer(env);
        const QString table = QString::fromLatin1(c.table), field = QString::fromLatin1(c.field);
        Dataset ds(env.db(), table);
        ds.open();
        ds.append();
        if (c.code)
            ds.setValue(QString::fromLatin1(c.code), QStringLiteral("NORTE"));
        ds.setValue(field, QStringLiteral("PEPE"));
        losingTheCommit(*onServer.relay, CommitOutage::AnswerLost, [&] { EXPECT_THROW(ds.post(), SaveOutcomeUnknown); });
        onServer.relay->resume();
        if (c.otherWorkstation)
            execute(onServer.stored(), QStringLiteral("UPDATE %1 SET %2 = :v").arg(table, field),
                    {{QStringLiteral(":v"), QString::fromUtf8(c.otherWorkstation)}});
        QCoreApplication::processEvents();   // the next action
        if (c.typedSince)
            ds.setValue(field, QString::fromUtf8(c.typedSince));
        env.msg().clear();
        EXPECT_TRUE(guarded(env.msg(), [&] { ds.post(); }));
        // Another workstation's change since stands, and is named.
        const QStringList already{QStringLiteral("El registro de %1 ya estaba guardado: no se ha guardado de nuevo.").arg(table)
                                  + (c.otherWorkstation ? QStringLiteral(" Otro puesto lo ha cambiado después:\n\n%1: guardado %2, escrito ahora PEPE")
                                                              .arg(field, QString::fromUtf8(c.otherWorkstation))
                                                        : QString())};
        EXPECT_EQ(told(env.msg()), c.told ? already : QStringList()) << told(env.msg()).join(QStringLiteral(" | ")).toStdString();
        EXPECT_EQ(ds.state(), DsState::Browse);
        EXPECT_EQ(columnTexts(onServer.stored(), QStringLiteral("SELECT %1 FROM %2").arg(field, table)), QStringList{QString::fromUtf8(c.stored)});
    }
}

// A save retried after its commit was lost knows itself by the token it wrote with its rows,
// never by what they hold: another workstation's save under the same key, however alike, is
// told as another's, with its values, and what was typed is not dropped in silence.
inline namespace own_transaction_settle_test {

// The lines a worker prints up to one of `last`.
QStringList workerSays(test::Workstation &w, const QStringList &last)
{
    QStringList lines;
    for (;;) {
        const QString line = w.nextLine();
        lines << (line.isEmpty() ? QStringLiteral("(sin respuesta) ") + w.errors() : line);
        if (line.isEmpty() || last.contains(line) || std::any_of(last.begin(), last.end(), [&](const QString &l) {
                return l.endsWith(QLatin1Char('*')) && line.startsWith(l.chopped(1));
            }))
            return lines;
    }
}

} // namespace own_transaction_settle_test

// The same collector's slip typed on two workstations: A's save (with a loan repayment of 20)
// loses its commit; B stores the machine, day and hour with the same readings, without the
// repayment. A's "Grabar" is told B's collection stands, the repayment not stored, and A's entry
// stays, to be cancelled.
TEST(OwnTransactionSettleAnothers, ACollectionOfTheSameSlipStoredByAnotherWorkstationIsToldAsAnothers)
{
    if (!test::SharedDatabase::serverAvailable())
        GTEST_SKIP() << "no test MariaDB server (scripts/ravelmon.sh test starts one)";
    using collections::NewCollectionEntry;
    test::TestEnv env;
    test::MainOnServer onServer(env, collectionWorld);
    env.addUser("ANA", 9);
    env.login("ANA");
    std::vector<std::shared_ptr<void>> keep;
    NewCollectionEntry &entry = typedCollection(env, keep, QStringLiteral("10:00:00"));
    entry.setRepayment(Money::fromInt(20));
    losingTheCommit(*onServer.relay, CommitOutage::CommitLost, [&] { EXPECT_FALSE(entry.save()); });
    onServer.relay->resume();
    test::Workstation b(onServer.server->config(), {QStringLiteral("save-collection"), test::WorldClient, QStringLiteral("M001"),
                                                    QStringLiteral("2026-12-13"), QStringLiteral("1500"), QStringLiteral("600")});
    ASSERT_TRUE(b.waitReady()) << b.errors().toStdString();
    ASSERT_EQ(b.nextLine(), QStringLiteral("elegida")) << b.errors().toStdString();
    b.send("go");
    ASSERT_EQ(workerSays(b, {QStringLiteral("guardada"), QStringLiteral("no guardada")}).last(), QStringLiteral("guardada"));
    QCoreApplication::processEvents();   // the next action
    for (int press = 0; press < 2; ++press) {
        SCOPED_TRACE(press);
        env.msg().clear();
        EXPECT_FALSE(entry.save());
        const QStringList shown = told(env.msg());
        ASSERT_EQ(shown.size(), 1) << shown.join(QStringLiteral(" | ")).toStdString();
        EXPECT_TRUE(shown.front().startsWith(NewCollectionEntry::StoredByAnother)) << shown.front().toStdString();
        EXPECT_TRUE(shown.front().split(QLatin1Char('\n')).contains(QStringLiteral("Devolución Préstamo: guardado (vacío), escrito ahora 20,00")))
            << shown.front().toStdString();
        EXPECT_TRUE(entry.entering());
    }
    EXPECT_EQ(columnTexts(onServer.stored(), QStringLiteral("SELECT CONCAT_WS(' ', 'recauda', Fecha, Hora, Entrada, Salida) FROM Recauda "
                                                            "WHERE Fecha = '2026-12-13' "
                                                            "UNION ALL SELECT CONCAT_WS(' ', 'prestamo', Haber) FROM PrestamosRec ORDER BY 1")),
              QStringList{"recauda 2026-12-13 10:00:00 1500 600"});
}

// Company A's issuing loses its commit; B issues company B for the same client and day, taking
// the same client number (00001/2026/15). A's "Grabar" is told B's invoice stands there, with its
// values; A's drafts stay and its collection stays uninvoiced.
TEST(OwnTransactionSettleAnothers, AnInvoiceOfAnotherCompanyUnderTheNumberIsToldAsAnothersAndTheDraftsStay)
{
    if (!test::SharedDatabase::serverAvailable())
        GTEST_SKIP() << "no test MariaDB server (scripts/ravelmon.sh test starts one)";
    using invoicing::InvoiceIssuing;
    test::TestEnv env;
    test::MainOnServer onServer(env, [](Database &db) {
        execute(db, QStringLiteral("INSERT INTO Empresa (Control, Empresa, IvaS, IvaR, Factura) VALUES ('A', 'UNA', 21, 10, 6), "
                                   "('B', 'OTRA', 21, 10, 3)"));
        execute(db, QStringLiteral("INSERT INTO Clientes (Codigo, Local, Factura) VALUES ('00001', 'BAR UNO', 14)"));
        execute(db, QStringLiteral("INSERT INTO MAQUINAS (Codigo, Tipo, Modelo) VALUES ('0001', 'B', 'M1'), ('0002', 'B', 'M1')"));
        execute(db, QStringLiteral("INSERT INTO Recauda (Fecha, CodLocal, Maquina, Tipo, Modelo, Empresa, EurBruto, EurLocal, EurEmpresa, "
                                   "EurTasas) VALUES ('2026-11-10', '00001', '0001', 'B', 'M1', 'A', 100, 40, 45, 15), "
                                   "('2026-11-10', '00001', '0002', 'B', 'M1', 'B', 80, 30, 35, 15)"));
    });
    env.addUser("ANA", 9);
    env.login("ANA");
    InvoiceIssuing hub(env.session());
    hub.begin();
    invoicing::IssuingChoice c;
    c.desde = QDate(2026, 11, 1);
    c.hasta = c.fechaFra = QDate(2026, 11, 30);
    c.empresa = QStringLiteral("A");
    ASSERT_TRUE(hub.prepare(c));
    losingTheCommit(*onServer.relay, CommitOutage::CommitLost, [&] { EXPECT_FALSE(guarded(env.msg(), [&] { hub.save(); })); });
    onServer.relay->resume();
    test::Workstation b(onServer.server->config(),
                        {QStringLiteral("issue-invoices"), QStringLiteral("B"), QStringLiteral("2026-11-01"), QStringLiteral("2026-11-30")});
    ASSERT_TRUE(b.waitReady()) << b.errors().toStdString();
    b.send("go");
    ASSERT_EQ(b.nextLine(), QStringLiteral("grabadas 1")) << b.errors().toStdString();
    QCoreApplication::processEvents();   // the next action
    env.msg().clear();
    int saved = -1;
    EXPECT_FALSE(guarded(env.msg(), [&] { saved = hub.save(); }));
    const QStringList shown = told(env.msg());
    ASSERT_EQ(shown.size(), 1) << shown.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(shown.front().startsWith(InvoiceIssuing::StoredByAnother.arg(QStringLiteral("00001/2026/15")))) << shown.front().toStdString();
    EXPECT_TRUE(shown.front().split(QLatin1Char('\n')).contains(QStringLiteral("Empresa: guardado B, escrito ahora A")))
        << shown.front().toStdString();
    EXPECT_FALSE(hub.foundStored());
    EXPECT_TRUE(hub.preliminaryOpen());
    EXPECT_EQ(columnTexts(onServer.stored(), QStringLiteral("SELECT CONCAT_WS(' ', 'factura', NumFra, Control) FROM Facturas "
                                                            "UNION ALL SELECT CONCAT_WS(' ', 'recauda', Maquina, Factura) FROM Recauda ORDER BY 1")),
              (QStringList{"factura 00001/2026/15 B", "recauda 0001", "recauda 0002 00001/2026/15*2026/4"}));
}

// The issuing's save loses its answer and its retry is told stored; then, in the same window,
// drafts prepared for another month are another save: "Grabar" stores them, says nothing of the
// earlier one, and a further "Grabar" has nothing left to save.
TEST(OwnTransactionSettleIssuing, DraftsPreparedAgainAfterARetryToldStoredAreSavedAsTheirOwn)
{
    if (!test::SharedDatabase::serverAvailable())
        GTEST_SKIP() << "no test MariaDB server (scripts/ravelmon.sh test starts one)";
    using invoicing::InvoiceIssuing;
    test::TestEnv env;
    test::MainOnServer onServer(env, [](Database &db) {
        execute(db, QStringLiteral("INSERT INTO Empresa (Control, Empresa, IvaS, IvaR, Factura) VALUES ('A', 'UNA', 21, 10, 3)"));
        execute(db, QStringLiteral("INSERT INTO Clientes (Codigo, Local, Factura) VALUES ('00001', 'BAR UNO', 5)"));
        execute(db, QStringLiteral("INSERT INTO MAQUINAS (Codigo, Tipo, Modelo, Local) VALUES ('0001', 'B', 'M1', '00001')"));
        execute(db, QStringLiteral("INSERT INTO Recauda (Fecha, CodLocal, Maquina, Tipo, Modelo, Empresa, EurBruto, EurLocal, EurEmpresa, "
                                   "EurTasas) VALUES ('2026-10-10', '00001', '0001', 'B', 'M1', 'A', 100, 40, 45, 15), "
                                   "('2026-11-10', '00001', '0001', 'B', 'M1', 'A', 80, 30, 35, 15)"));
    });
    env.addUser("ANA", 9);
    env.login("ANA");
    InvoiceIssuing hub(env.session());
    hub.begin();
    const auto month = [](int m) {
        invoicing::IssuingChoice c;
        c.desde = QDate(2026, m, 1);
        c.hasta = c.fechaFra = QDate(2026, m, 1).addMonths(1).addDays(-1);
        c.empresa = QStringLiteral("A");
        return c;
    };
    int saved = -1;
    ASSERT_TRUE(hub.prepare(month(10)));
    losingTheCommit(*onServer.relay, CommitOutage::AnswerLost, [&] { EXPECT_FALSE(guarded(env.msg(), [&] { hub.save(); })); });
    onServer.relay->resume();
    QCoreApplication::processEvents();   // the next action
    env.msg().clear();
    EXPECT_TRUE(guarded(env.msg(), [&] { saved = hub.save(); }));
    EXPECT_EQ(told(env.msg()), QStringList{InvoiceIssuing::StoredAlready});

    ASSERT_TRUE(hub.prepare(month(11)));
    env.msg().clear();
    EXPECT_TRUE(guarded(env.msg(), [&] { saved = hub.save(); }));
    EXPECT_EQ(saved, 1);
    EXPECT_EQ(told(env.msg()), QStringList());
    EXPECT_FALSE(hub.foundStored());
    EXPECT_FALSE(hub.preliminaryOpen());
    env.msg().clear();
    EXPECT_TRUE(guarded(env.msg(), [&] { saved = hub.save(); }));
    EXPECT_EQ(saved, 0);
    EXPECT_EQ(told(env.msg()), QStringList{InvoiceIssuing::NothingToSave});
    EXPECT_EQ(columnTexts(onServer.stored(), QStringLiteral("SELECT CONCAT_WS(' ', 'factura', NumFra, FacturaEmp) FROM Facturas "
                                                            "UNION ALL SELECT CONCAT_WS(' ', 'recauda', Fecha, Factura) FROM Recauda ORDER BY 1")),
              (QStringList{"factura 00001/2026/6 2026/4", "factura 00001/2026/7 2026/5", "recauda 2026-10-10 00001/2026/6*2026/4",
                           "recauda 2026-11-10 00001/2026/7*2026/5"}));
    EXPECT_EQ(test::brokenInvariants(onServer.stored()), QStringList());
}

// A record's save (a new client, a change of a zone's collector) whose commit's answer was
// lost, saved again after another workstation changed the record: known stored by its token,
// it says so with what the other changed, which stands, and the record is shown as stored. A
// change whose commit was lost, against another's change of the same field, is refused with
// only what stands otherwise than typed.
TEST(RecordSettle, AStoredRecordChangedSinceByAnotherIsToldStoredWithTheChange)
{
    if (!test::SharedDatabase::serverAvailable())
        GTEST_SKIP() << "no test MariaDB server (scripts/ravelmon.sh test starts one)";
    struct Case {
        const char *name;
        const char *table, *field;   // the record (its key 00001 or NORTE) and the field typed
        bool insert;                 // a new record, or a change of a stored one
        CommitOutage outage;
        const char *other;           // the other workstation's change meanwhile
        QString told;
        const char *stored;          // the record's row afterwards
    };
    const Case cases[] = {
        {"a new client, its phone set by another", "Clientes", "Local", true, CommitOutage::AnswerLost,
         "UPDATE Clientes SET Telefono = '555' WHERE Codigo = '00001'",
         "El registro de Clientes ya estaba guardado: no se ha guardado de nuevo. Otro puesto lo ha cambiado después:\n\n"
         "Telefono: guardado 555, escrito ahora (vacío)",
         "BAR PEPE 555"},
        {"a change of the collector, set by another since", "Zonas", "Recaudador", false, CommitOutage::AnswerLost,
         "UPDATE Zonas SET Recaudador = 'ROSA'",
         "El registro de Zonas ya estaba guardado: no se ha guardado de nuevo. Otro puesto lo ha cambiado después:\n\n"
         "Recaudador: guardado ROSA, escrito ahora PEPE",
         "ROSA"},
        {"a change lost, another storing the same", "Zonas", "Recaudador", false, CommitOutage::CommitLost,
         "UPDATE Zonas SET Recaudador = 'PEPE'",
         "El registro ha sido modificado por otro usuario mientras usted lo cambiaba: sus cambios no se han guardado y la ventana "
         "muestra ahora el registro tal como está guardado.\n\n¿Desea volver a poner sus cambios sobre el registro actual, para "
         "revisarlos y guardarlos de nuevo?",
         "PEPE"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::TestEnv env;
        test::MainOnServer onServer(env, [](Database &db) {
            execute(db, QStringLiteral("INSERT INTO Zonas (Zona, Recaudador) VALUES ('NORTE', 'LUIS')"));
        });
        const QString table = QString::fromLatin1(c.table), field = QString::fromLatin1(c.field);
        Dataset ds(env.db(), table);
        ds.open();
        if (c.insert) {
            ds.append();
            ds.setValue(QStringLiteral("Codigo"), QStringLiteral("00001"));
            ds.setValue(field, QStringLiteral("BAR PEPE"));
        } else {
            ds.edit();
            ds.setValue(field, QStringLiteral("PEPE"));
        }
        losingTheCommit(*onServer.relay, c.outage, [&] { EXPECT_THROW(ds.post(), SaveOutcomeUnknown); });
        onServer.relay->resume();
        execute(onServer.stored(), QString::fromLatin1(c.other));
        QCoreApplication::processEvents();   // the next action
        env.msg().clear();
        env.msg().answer(MsgResult::No);   // the refused change is not put back
        const bool posted = guarded(env.msg(), [&] { ds.post(); });
        EXPECT_EQ(posted, c.outage == CommitOutage::AnswerLost);
        EXPECT_EQ(env.msg().texts().join(QStringLiteral(" | ")).toStdString(), c.told.toStdString());
        EXPECT_EQ(ds.state(), DsState::Browse);
        EXPECT_EQ(ds.value(c.insert ? QStringLiteral("Codigo") : QStringLiteral("Zona")).toString(),
                  c.insert ? QStringLiteral("00001") : QStringLiteral("NORTE"));
        const QString row = c.insert ? QStringLiteral("SELECT CONCAT_WS(' ', Local, Telefono) FROM Clientes WHERE Codigo = '00001'")
                                     : QStringLiteral("SELECT Recaudador FROM Zonas");
        EXPECT_EQ(columnTexts(onServer.stored(), row).join(QStringLiteral(" | ")).toStdString(), c.stored);
    }
}

// "Usuarios": a user's level or a process's rights saved with the answer lost, changed by
// another workstation, saved again: known stored by its token, it says so with the other's
// change, which stands; lost at the commit, the other's change of the same field is told and
// nothing is written over it.
TEST(OwnTransactionSettleUsers, AChangeOfAUserOrARightSavedAgainNeverOverwritesAnothersInSilence)
{
    if (!test::SharedDatabase::serverAvailable())
        GTEST_SKIP() << "no test MariaDB server (scripts/ravelmon.sh test starts one)";
    struct Case {
        const char *name;
        bool right;   // a process's rights, or a user's level
        CommitOutage outage;
        QString told;
        const char *stored;
    };
    const Case cases[] = {
        {"a user, the answer lost", false, CommitOutage::AnswerLost,
         "El usuario LUIS ya estaba guardado: no se ha guardado de nuevo. Otro puesto lo ha cambiado después:\n\n"
         "Nivel: guardado 6, escrito ahora 5",
         "6"},
        {"a user, the commit lost", false, CommitOutage::CommitLost,
         "El usuario LUIS ha sido modificado por otro puesto mientras usted lo cambiaba; no se ha guardado nada:\n\n"
         "Nivel: guardado 6, escrito ahora 5\n\nVuelva a elegirlo para ver lo guardado.",
         "6"},
        {"a right, the answer lost", true, CommitOutage::AnswerLost,
         "El proceso 40 ya estaba guardado: no se ha guardado de nuevo. Otro puesto lo ha cambiado después:\n\n"
         "Acceso: guardado 6, escrito ahora 2",
         "6"},
        {"a right, the commit lost", true, CommitOutage::CommitLost,
         "El proceso 40 ha sido modificado por otro puesto mientras usted lo cambiaba; no se ha guardado nada:\n\n"
         "Acceso: guardado 6, escrito ahora 2\n\nVuelva a elegirlo para ver lo guardado.",
         "6"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::TestEnv env;
        test::MainOnServer onServer(env, [](Database &db) {
            execute(db, QStringLiteral("INSERT INTO Descri (PR, Ex1, Ex2) VALUES (40, 3, 3)"));
        });
        env.addUser("ANA", 9);
        env.addUser("LUIS", 3);
        env.login("ANA");
        shell::UserAdmin admin(env.session());
        shell::UserData u;
        shell::RightRow r;
        if (c.right) {
            r = admin.rights().front();
            r.ex1 = 2;
        } else {
            u = admin.load(QStringLiteral("LUIS"));
            u.nivel = 5;
        }
        const auto save = [&] { return guarded(env.msg(), [&] { c.right ? admin.saveRight(r) : admin.update(u); }); };
        losingTheCommit(*onServer.relay, c.outage, [&] { EXPECT_FALSE(save()); });
        onServer.relay->resume();
        execute(onServer.stored(), c.right ? QStringLiteral("UPDATE Descri SET Ex1 = 6 WHERE PR = 40")
                                           : QStringLiteral("UPDATE Usuarios SET Nivel = 6 WHERE Usuario = 'LUIS'"));
        QCoreApplication::processEvents();   // the next action
        env.msg().clear();
        EXPECT_EQ(save(), c.outage == CommitOutage::AnswerLost);
        EXPECT_EQ(told(env.msg()).join(QStringLiteral(" | ")).toStdString(), c.told.toStdString());
        EXPECT_EQ(columnTexts(onServer.stored(), c.right ? QStringLiteral("SELECT Ex1 FROM Descri WHERE PR = 40")
                                                         : QStringLiteral("SELECT Nivel FROM Usuarios WHERE Usuario = 'LUIS'")),
                  QStringList{QString::fromLatin1(c.stored)});
    }
}

// A past collection deleted from the clients window's history, its commit unanswered (the
// deletion stored or not): told as a deletion whose outcome is unknown, and the history then
// shows what is stored.
TEST(OwnTransactionSettleDeletion, ACollectionsDeletionUnansweredIsToldSoAndTheHistoryShowsWhatIsStored)
{
    if (!test::SharedDatabase::serverAvailable())
        GTEST_SKIP() << "no test MariaDB server (scripts/ravelmon.sh test starts one)";
    for (const CommitOutage outage : {CommitOutage::AnswerLost, CommitOutage::CommitLost}) {
        SCOPED_TRACE(outage == CommitOutage::AnswerLost ? "the answer lost" : "the commit lost");
        test::TestEnv env;
        test::MainOnServer onServer(env, collectionWorld);
        env.addUser("ANA", 9);
        env.login("ANA");
        parties::ClientsHub hub(env.session());
        hub.openMainTables();
        ASSERT_TRUE(hub.locateClient(test::WorldClient));
        hub.showPage(parties::PageHistorico);
        Dataset &h = hub.THistoricoRec();
        collections::HistoryCorrections rules(env.session(), h);
        collections::HistoryRecomputations recomputations(env.session(), rules);
        rules.setRecomputations(&recomputations);
        ASSERT_EQ(h.recordCount(), 1);
        env.msg().clear();
        losingTheCommit(*onServer.relay, outage, [&] {
            EXPECT_FALSE(guarded(env.msg(), [&] { collections::CollectionDeletion(env.session(), rules).run(); }));
        });
        const QStringList shown = told(env.msg());
        ASSERT_EQ(shown.size(), 1) << shown.join(QStringLiteral(" | ")).toStdString();
        EXPECT_TRUE(shown.front().startsWith(QStringLiteral("No se sabe si se ha borrado el registro"))) << shown.front().toStdString();
        onServer.relay->resume();
        QCoreApplication::processEvents();   // the next action
        const int stored = scalar(onServer.stored(), QStringLiteral("SELECT COUNT(*) FROM Recauda")).toInt();
        EXPECT_EQ(stored, outage == CommitOutage::AnswerLost ? 0 : 1);
        EXPECT_EQ(h.recordCount(), stored);
    }
}

// A planning event saved in the day's editor, and a client planning's quick mark of a day, their
// commit unanswered: told as changes whose outcome is unknown; saved again once the server
// answers, the event stored is told so and never stored twice, and the planning's marks show
// what is stored.
TEST(OwnTransactionSettleDeletion, APlanningEventUnansweredIsToldSoAndStoredOnce)
{
    if (!test::SharedDatabase::serverAvailable())
        GTEST_SKIP() << "no test MariaDB server (scripts/ravelmon.sh test starts one)";
    for (const CommitOutage outage : {CommitOutage::AnswerLost, CommitOutage::CommitLost}) {
        SCOPED_TRACE(outage == CommitOutage::AnswerLost ? "the answer lost" : "the commit lost");
        test::TestEnv env;
        test::MainOnServer onServer(env, [](Database &db) {
            execute(db, QStringLiteral("INSERT INTO Clientes (Codigo, Local) VALUES ('00010', 'BAR PEPE')"));
        });
        env.addUser("ANA", 9);
        env.login("ANA");
        service::DayEvents day(env.session(), service::PlanningSubject::Client, QStringLiteral("00010"));
        day.setDay(SaveDay);
        Dataset &events = day.TFiltroDia();
        events.append();
        events.setValue(QStringLiteral("Breve"), QStringLiteral("LLAMAR AL DUEÑO"));
        env.msg().clear();
        losingTheCommit(*onServer.relay, outage, [&] { EXPECT_FALSE(guarded(env.msg(), [&] { events.post(); })); });
        QStringList shown = told(env.msg());
        ASSERT_EQ(shown.size(), 1) << shown.join(QStringLiteral(" | ")).toStdString();
        EXPECT_TRUE(shown.front().startsWith(QStringLiteral("No se sabe si se han guardado los cambios"))) << shown.front().toStdString();
        onServer.relay->resume();
        QCoreApplication::processEvents();   // the next action
        env.msg().clear();
        EXPECT_TRUE(guarded(env.msg(), [&] { events.post(); }));
        EXPECT_EQ(told(env.msg()).join(QStringLiteral(" | ")).toStdString(),
                  outage == CommitOutage::AnswerLost ? "El registro de Even ya estaba guardado: no se ha guardado de nuevo." : "");
        EXPECT_EQ(columnTexts(onServer.stored(), QStringLiteral("SELECT Breve FROM Even")), QStringList{"LLAMAR AL DUEÑO"});

        // Deleted, its question answered Yes: the day shows what is stored once the server answers.
        env.msg().clear();
        losingTheCommit(*onServer.relay, outage, [&] { EXPECT_FALSE(guarded(env.msg(), [&] { events.remove(); })); });
        shown = told(env.msg());
        ASSERT_EQ(shown.size(), 1) << shown.join(QStringLiteral(" | ")).toStdString();
        EXPECT_TRUE(shown.front().startsWith(QStringLiteral("No se sabe si se ha borrado el registro"))) << shown.front().toStdString();
        onServer.relay->resume();
        QCoreApplication::processEvents();   // the next action
        EXPECT_EQ(events.recordCount(), scalar(onServer.stored(), QStringLiteral("SELECT COUNT(*) FROM Even")).toInt());
        EXPECT_EQ(events.recordCount(), outage == CommitOutage::AnswerLost ? 0 : 1);

        // The quick mark of a collection day: a write on its own, its own commit.
        env.msg().clear();
        bool played = false;
        test::BeforeServerStatement atInsert("INSERT INTO Even", [&] {
            if (!std::exchange(played, true))
                outage == CommitOutage::AnswerLost ? onServer.relay->dropAnswers() : onServer.relay->cut();
        });
        EXPECT_FALSE(guarded(env.msg(), [&] { service::markClientDay(env.session(), QStringLiteral("00010"), SaveDay.addDays(1), true); }));
        shown = told(env.msg());
        ASSERT_EQ(shown.size(), 1) << shown.join(QStringLiteral(" | ")).toStdString();
        EXPECT_TRUE(shown.front().startsWith(QStringLiteral("No se sabe si se han guardado los cambios"))) << shown.front().toStdString();
        onServer.relay->resume();
    }
}

// A breakdown's cost posted while the breakdown is typed, its commit's answer lost, and the
// typing cancelled, after posting it again (told as posted already) or at once: the cost goes
// with the typing, as a cost whose answer came does.
TEST(OwnTransactionSettleBreakdown, ACostWhoseAnswerWasLostGoesWithTheTypingCancelled)
{
    if (!test::SharedDatabase::serverAvailable())
        GTEST_SKIP() << "no test MariaDB server (scripts/ravelmon.sh test starts one)";
    const std::vector<OwnSave> saves = ownSaves();
    const auto cost = std::find_if(saves.begin(), saves.end(), [](const OwnSave &s) { return QLatin1String(s.name) == "GastoDeAveria"; });
    ASSERT_NE(cost, saves.end());
    for (const bool postedAgain : {true, false}) {
        SCOPED_TRACE(postedAgain ? "posted again" : "cancelled at once");
        test::TestEnv env;
        test::MainOnServer onServer(env, cost->world);
        env.addUser("ANA", 9);
        env.login("ANA");
        std::vector<std::shared_ptr<void>> keep;
        const std::function<bool()> post = cost->prepare(env, keep);
        losingTheCommit(*onServer.relay, CommitOutage::AnswerLost, [&] { EXPECT_FALSE(post()); });
        onServer.relay->resume();
        QCoreApplication::processEvents();   // the next action
        if (postedAgain) {
            env.msg().clear();
            EXPECT_TRUE(post());
            EXPECT_EQ(told(env.msg()), QStringList{cost->already});
        }
        auto &averias = *std::static_pointer_cast<Dataset>(keep.front());
        ASSERT_TRUE(averias.isEditing());
        averias.cancel();
        EXPECT_EQ(columnTexts(onServer.stored(), cost->stored), QStringList{"2026-11-01 ANTES 10 10"});
        while (!keep.empty())
            keep.pop_back();
    }
}
