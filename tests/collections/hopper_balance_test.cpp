#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "collections/cash_count.h"
#include "collections/collection_deletion.h"
#include "collections/collection_history.h"
#include "collections/collection_recompute.h"
#include "collections/collection_save.h"
#include "collections/device_transfer.h"
#include "device_world.h"
#include "machines/hopper_check.h"
#include "machines/hopper_movements.h"
#include "machines/machine_installation.h"
#include "machines/machine_ledgers.h"
#include "parties/clients_hub.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/money.h"
#include "support/case_name.h"
#include "support/invariants.h"
#include "support/test_env.h"

using namespace ravelmon;

// A new office's first month with one hopper machine, run once with the automatic closing off
// and once on: every way a figure reaches the hopper ledger, one step after another. After each
// step the machine's Hopper is the ledger's running balance and every stored balance is the one
// "Recalcular saldos" would write.
inline namespace hopper_balance_test {

const QString HopperMachine = QStringLiteral("M001");
const QString HopperClient = QStringLiteral("00001");
const QString HopperDevice = QStringLiteral("003");
QDate december(int day) { return QDate(2026, 12, day); }   // the tests' clock stands on 13 December
Money amount(double v) { return Money::fromDouble(v); }

struct HopperOffice {
    test::TestEnv env;

    explicit HopperOffice(bool automatic)
    {
        // Nobody types a password here: the user is stored without its hash, which costs time.
        execute(db(), QStringLiteral("INSERT INTO Usuarios (Usuario, Pass, Nivel, FondoPrincipal, MostrarAccesosRapidos) "
                                     "VALUES ('ADMIN', '-', 9, 0, 0)"));
        env.login(QStringLiteral("ADMIN"));
        execute(db(), QStringLiteral("INSERT INTO Clientes (Codigo, Local, FactuFallos, Empresa) VALUES (:l, 'BAR UNO', 'S', 'E1')"),
                {{QStringLiteral(":l"), HopperClient}});
        // In the warehouse, waiting for its first installation.
        execute(db(), QStringLiteral("INSERT INTO MAQUINAS (Codigo, Tipo, Activo, Local, Modelo, Empresa, Entrada1, Salida1, "
                                     "Margen, TipoTasa, ImporteTasa) VALUES (:m, 'B', 'SI', '99999', 'MOD', 'E1', 1000, 400, 50, "
                                     "'Semanal', 0)"),
                {{QStringLiteral(":m"), HopperMachine}});
        execute(db(), QStringLiteral("UPDATE Perundal SET HopperAutomatico = :a"), {{QStringLiteral(":a"), automatic ? 1 : 0}});
    }
    Database &db() { return env.db(); }
    Session &session() { return env.session(); }
    Money hopper() { return Money::fromDb(scalar(db(), QStringLiteral("SELECT Hopper FROM MAQUINAS"))); }
    // What a recomputation could change: every balance of the hopper ledger and of the machine.
    QStringList books()
    {
        return columnTexts(db(), QStringLiteral("SELECT Concepto || ' ' || Importe || ' ' || COALESCE(Saldo, '-') FROM Hopper "
                                                "ORDER BY Fecha, Id"))
               << QStringLiteral("MAQUINAS.Hopper ") + hopper().toString();
    }
};

// The history page of the client's collections, with its corrections and deletion.
struct HopperHistoryPage {
    std::unique_ptr<parties::ClientsHub> hub;
    std::unique_ptr<collections::HistoryCorrections> rules;
    std::unique_ptr<collections::HistoryRecomputations> recomputations;
    std::unique_ptr<collections::CollectionDeletion> deletion;

    explicit HopperHistoryPage(Session &s)
    {
        hub = std::make_unique<parties::ClientsHub>(s);
        hub->openMainTables();
        hub->locateClient(HopperClient);
        hub->showPage(parties::PageHistorico);
        rules = std::make_unique<collections::HistoryCorrections>(s, hub->THistoricoRec());
        recomputations = std::make_unique<collections::HistoryRecomputations>(s, *rules);
        rules->setRecomputations(recomputations.get());
        deletion = std::make_unique<collections::CollectionDeletion>(s, *rules);
    }
    Dataset &h() { return hub->THistoricoRec(); }
    bool at(const QDate &fecha) { return h().locate(QStringList{"Fecha", "Maquina"}, {fecha, HopperMachine}, {}); }
};

// One thing the office does, through the program's own wiring.
struct OfficeStep {
    std::string what;
    std::function<void(HopperOffice &)> run;
};

OfficeStep installs(double inicial, double vale, bool borrar, QDate fecha)
{
    return {"installation", [=](HopperOffice &o) {
                machines::InstallChoices c;
                c.fecha = fecha;
                c.tipoTasa = QStringLiteral("Semanal");
                c.cargaInicial = amount(inicial);
                c.valeRecuperar = amount(vale);
                c.borrarHopper = c.borrarVales = borrar;
                ASSERT_TRUE(machines::MachineInstallation(o.session()).install(HopperMachine, HopperClient, c));
            }};
}

OfficeStep withdraws(bool borrar)
{
    return {"withdrawal", [=](HopperOffice &o) {
                machines::InstallChoices c;
                c.fecha = december(12);
                c.borrarHopper = c.borrarVales = borrar;
                ASSERT_TRUE(machines::MachineInstallation(o.session()).withdraw(machines::InstallMode::Almacen, HopperMachine, c));
            }};
}

// A new collection of the machine: readings growing with the day, `fijo` the hopper counted, a
// difference of `pendiente` with no recoveries.
OfficeStep collects(QDate fecha, double fijo, double pendiente, const char *tipo = "B")
{
    return {std::string("collection of a ") + tipo + " machine", [=](HopperOffice &o) {
                Dataset reca(o.db(), QStringLiteral("Reca"));
                reca.open();
                reca.append();
                const QVariantMap entry{{"Fecha", fecha},        {"Hora", QTime(10, 30)},
                                        {"CodLocal", HopperClient},         {"Maquina", HopperMachine},
                                        {"Tipo", tipo},          {"Recaudador", "COB1"},
                                        {"Entrada", 1000.0 + 10 * fecha.day()}, {"Salida", 400.0 + 5 * fecha.day()},
                                        {"EurBruto", 50.0},      {"EurTasas", 0.0},
                                        {"TasaPdte", 0.0},       {"EurEmpresa", 25.0},
                                        {"EurLocal", 25.0},      {"Fijo", fijo},
                                        {"TPendiente", pendiente}, {"Diferencia", pendiente}};
                for (auto it = entry.begin(); it != entry.end(); ++it)
                    reca.setValue(it.key(), it.value());
                collections::CollectionSave(o.db()).save(reca, {});
            }};
}

OfficeStep countsCash(QDate fecha, double hopper)
{
    return {"cash count", [=](HopperOffice &o) {
                collections::CashCount cc(o.session(), collections::CashCount::Mode::History,
                                          {{"Maquina", HopperMachine}, {"CodLocal", HopperClient}, {"Fecha", fecha}, {"EurBruto", 50.0},
                                           {"Factura", ""}, {"CtrLec1", 5.0}, {"Picos", 0.0}, {"PicosReal", QVariant()}});
                ASSERT_TRUE(cc.hopperEditable());
                ASSERT_TRUE(cc.store({{"Hopper", hopper}}).has_value());
            }};
}

// The machine window's type of the machine changed.
OfficeStep retypes(const char *tipo)
{
    return {std::string("machine made type ") + tipo, [=](HopperOffice &o) {
                execute(o.db(), QStringLiteral("UPDATE MAQUINAS SET Tipo = :t"), {{QStringLiteral(":t"), QString::fromLatin1(tipo)}});
            }};
}

// The machine's "Control de Hopper" opened and printed: reading changes no figure.
OfficeStep opensLedger()
{
    return {"hopper window opened", [](HopperOffice &o) {
                const QStringList before = o.books();
                Dataset maquinas(o.db(), QStringLiteral("MAQUINAS"));
                maquinas.open();
                ASSERT_TRUE(maquinas.findKey({HopperMachine}));
                machines::HopperMovements w(o.session(), maquinas);
                w.show();
                w.CalcuSaldo();
                EXPECT_EQ(o.books(), before);
            }};
}

// A load voucher of the machine window; dated today unless `fecha` is given.
OfficeStep loadsVoucher(double debe, QDate fecha = {})
{
    return {"load voucher", [=](HopperOffice &o) {
                Dataset maquinas(o.db(), QStringLiteral("MAQUINAS"));
                maquinas.open();
                ASSERT_TRUE(maquinas.findKey({HopperMachine}));
                machines::LoadVouchers vales(o.session(), maquinas);
                vales.open();
                Dataset &v = vales.dataset();
                v.append();
                if (fecha.isValid())
                    v.setValue("Fecha", fecha);
                v.setValue("Debe", debe);
                v.post();
            }};
}

// The machine window's latest load voucher deleted, its hopper row with it.
OfficeStep deletesVoucher()
{
    return {"load voucher deleted", [=](HopperOffice &o) {
                Dataset maquinas(o.db(), QStringLiteral("MAQUINAS"));
                maquinas.open();
                ASSERT_TRUE(maquinas.findKey({HopperMachine}));
                machines::LoadVouchers vales(o.session(), maquinas);
                vales.open();
                vales.dataset().last();
                vales.dataset().remove();
            }};
}

// The machine window's hopper ledger: a movement typed in, or every movement deleted.
OfficeStep typesInLedger(const char *concepto, double importe)
{
    return {std::string("hopper window ") + (concepto ? concepto : "delete all"), [=](HopperOffice &o) {
                Dataset maquinas(o.db(), QStringLiteral("MAQUINAS"));
                maquinas.open();
                ASSERT_TRUE(maquinas.findKey({HopperMachine}));
                machines::HopperMovements w(o.session(), maquinas);
                w.show();
                if (!concepto) {
                    w.deleteAll();
                    return;
                }
                w.newMovement();
                w.ledger().setValue("Concepto", QString::fromUtf8(concepto));
                w.ledger().setValue("Importe", importe);
                w.save();
            }};
}

// A hopper check breakdown entered from the machine window today.
OfficeStep checksHopper(double total)
{
    return {"hopper check breakdown", [=](HopperOffice &o) {
                machines::HopperCheck check(o.session(), machines::HopperCheck::Mode::Machine, HopperMachine);
                Dataset ds(o.db(), QStringLiteral("ContadoresGPRS"));
                check.attach(ds, nullptr, {});
                ds.open();
                ds.append();
                ds.setValue("Hopper1", total);
                ds.post();
            }};
}

OfficeStep corrects(QDate fecha)
{
    return {"correction", [=](HopperOffice &o) {
                HopperHistoryPage p(o.session());
                ASSERT_TRUE(p.at(fecha));
                ASSERT_TRUE(p.rules->startEdit());
                p.h().setValue("Entrada", p.h().field("Entrada").asMoney().toDouble() + 3);
                p.rules->fieldLeft(collections::HistoryField::Entrada);
                p.h().post();
            }};
}

OfficeStep deletesCollection(QDate fecha)
{
    return {"deletion", [=](HopperOffice &o) {
                HopperHistoryPage p(o.session());
                ASSERT_TRUE(p.at(fecha));
                ASSERT_TRUE(p.deletion->run());
            }};
}

// A device's batch: a collection like collects()'s, taken at 10:30, and a load voucher of the
// same day at `cargaHora`.
OfficeStep postsBatch(QDate fecha, double fijo, double pendiente, double carga, QTime cargaHora = QTime(11, 0))
{
    return {"device posting", [=](HopperOffice &o) {
                QVariantMap c = test::stagedCollection(fecha, HopperClient, HopperMachine, QStringLiteral("E1"), 2500, 0);
                c.insert("Tipo", "B");
                c.insert("Hora", QTime(10, 30));
                c.insert("Entrada", 1000.0 + 10 * fecha.day());
                c.insert("Salida", 400.0 + 5 * fecha.day());
                c.insert("Fijo", test::euros(qint64(fijo * 100)));
                c.insert("TPendiente", test::euros(qint64(pendiente * 100)));
                c.insert("Diferencia", test::euros(qint64(pendiente * 100)));
                test::stage(o.session(), "RecPDA", HopperDevice, c);
                test::stage(o.session(), "CarMaqPDA", HopperDevice,
                            {{"Maquina", HopperMachine}, {"Local", HopperClient}, {"Fecha", fecha}, {"Hora", cargaHora}, {"Concepto", "CARGA HOPPER"},
                             {"Debe", test::euros(qint64(carga * 100))}, {"Haber", test::euros(0)}});
                EXPECT_EQ(collections::DevicePosting(o.session()).post(HopperDevice), 1);
            }};
}

// The machine's Hopper agrees with its ledger, every balance stands as the recomputation of the
// company's utilities would write it, and the rest of the office is sound.
void expectHopperInStep(HopperOffice &o) { EXPECT_EQ(test::brokenInvariants(o.db()), QStringList()); }

struct HopperPath {
    const char *name;
    std::vector<OfficeStep> steps;
    double hopperOff, hopperOn;   // the machine's Hopper at the end, automatic closing off / on
};
void PrintTo(const HopperPath &p, std::ostream *os) { *os << p.name; }

class HopperBalance : public ::testing::TestWithParam<HopperPath> {};

TEST_P(HopperBalance, TheMachinesHopperIsItsLedgersBalanceAfterEveryStep)
{
    const HopperPath &p = GetParam();
    for (bool automatic : {false, true}) {
        SCOPED_TRACE(automatic ? "automatic closing on" : "automatic closing off");
        HopperOffice o(automatic);
        for (size_t i = 0; i < p.steps.size(); ++i) {
            SCOPED_TRACE("after step " + std::to_string(i + 1) + ", " + p.steps[i].what);
            p.steps[i].run(o);
            if (::testing::Test::HasFatalFailure())
                return;
            expectHopperInStep(o);
        }
        EXPECT_EQ(o.hopper().toString(), amount(automatic ? p.hopperOn : p.hopperOff).toString()) << o.books().join(" | ").toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    FirstMonth, HopperBalance,
    ::testing::Values(
        // The check row opens the new hopper with the load: counted once.
        HopperPath{"installation_with_an_initial_load", {installs(100, 0, true, december(1))}, 100, 100},
        HopperPath{"reinstalled_with_a_voucher_keeping_the_hopper_history",
             {installs(100, 0, true, december(1)), withdraws(false), installs(50, 20, false, december(12))}, 70, 70},
        HopperPath{"reinstalled_with_a_voucher_deleting_the_histories",
             {installs(100, 0, true, december(1)), withdraws(true), installs(50, 20, true, december(12))}, 70, 70},
        HopperPath{"collections_with_a_surplus_a_shortage_and_no_count",
             {installs(100, 0, true, december(1)), collects(december(3), 90, 5), collects(december(5), 110, -5), collects(december(10), 0, 3)}, 107, 107},
        HopperPath{"a_past_collections_cash_count_changes_its_hopper",
             {installs(100, 0, true, december(1)), collects(december(5), 90, 0), countsCash(december(5), 95)}, 90, 95},
        HopperPath{"hopper_window_movement_and_check",
             {installs(100, 0, true, december(1)), typesInLedger("CARGA DE RECAUDADOR", 10), typesInLedger("CHEQUEO HOPPER", 105)}, 105, 105},
        HopperPath{"hopper_window_delete_all", {installs(100, 0, true, december(1)), typesInLedger(nullptr, 0)}, 0, 0},
        HopperPath{"a_load_voucher_stored_and_deleted", {installs(100, 0, true, december(1)), loadsVoucher(20), deletesVoucher()}, 100, 100},
        // The check closes the period the voucher opened with the balance as it stands.
        HopperPath{"hopper_check_breakdown_after_a_load_voucher", {installs(160, 0, true, december(1)), loadsVoucher(20), checksHopper(170)}, 170, 170},
        HopperPath{"a_correction_in_the_history",
             {installs(100, 0, true, december(1)), collects(december(5), 90, 5), collects(december(10), 95, 0), corrects(december(5))}, 90, 95},
        HopperPath{"deleting_the_latest_collection", {installs(100, 0, true, december(1)), collects(december(5), 90, 5), deletesCollection(december(5))}, 100, 100},
        // With the closing on, the next collection's count still counted the hopper: it stays a
        // check, its rows written again before it.
        HopperPath{"deleting_a_collection_between_two",
             {installs(100, 0, true, december(1)), collects(december(3), 90, 5), collects(december(5), 110, -5), collects(december(10), 95, 0), deletesCollection(december(5))},
             115, 95},
        HopperPath{"device_posting_with_a_load_voucher", {installs(100, 0, true, december(1)), postsBatch(december(10), 90, 5, 20)}, 105, 110},
        // The 09:00 load is posted before the 10:30 count that holds it.
        HopperPath{"device_posting_a_load_before_the_count_that_holds_it",
             {installs(100, 0, true, december(1)), postsBatch(december(10), 110, 0, 20, QTime(9, 0))}, 130, 110},
        // The count corrected is the collection's own check row, not the installation's of the
        // same day.
        HopperPath{"a_count_corrected_on_the_day_of_the_installation",
             {installs(100, 0, true, december(5)), collects(december(5), 90, 0), countsCash(december(5), 85)}, 90, 85},
        // Every stored balance follows a corrected count, so the next check's closing starts
        // from it; opening the ledger window before changes nothing.
        HopperPath{"a_corrected_count_then_a_hopper_check",
             {installs(100, 0, true, december(1)), collects(december(5), 40, 0), opensLedger(), countsCash(december(5), 70),
              opensLedger(), checksHopper(100)},
             100, 100},
        HopperPath{"deleting_the_latest_collection_after_a_hopper_check",
             {installs(100, 0, true, december(1)), collects(december(5), 90, 5), checksHopper(120), deletesCollection(december(5))}, 120, 120},
        // A machine without a counted hopper: its Hopper is its ledger's balance, which its
        // collection's count does not change, and opening its ledger changes nothing.
        HopperPath{"an_x_machines_collection_with_a_count",
             {retypes("X"), installs(0, 0, true, december(1)), collects(december(5), 60, 0, "X"), opensLedger()}, 0, 0},
        // A voucher and a collection typed after a later check: the check counted them.
        HopperPath{"typed_after_a_later_check",
             {installs(100, 0, true, december(1)), checksHopper(120), loadsVoucher(20, december(5)), collects(december(10), 90, 5)}, 120, 120}),
    test::ByCaseName());

} // namespace hopper_balance_test
