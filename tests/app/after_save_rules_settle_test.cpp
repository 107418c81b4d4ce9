#include <QCoreApplication>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>

#include "app/all_tables.h"
#include "collections/cash_count.h"
#include "collections/collection_history.h"
#include "collections/collection_recompute.h"
#include "machines/hopper_ledger.h"
#include "machines/hopper_movements.h"
#include "machines/machine_ledgers.h"
#include "parties/company_record.h"
#include "parties/holders.h"
#include "parties/ledger.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/errors.h"
#include "platform/session.h"
#include "support/qt_print.h"
#include "support/session_on_server.h"
#include "support/test_env.h"

using namespace ravelmon;

// Every table whose saves run rules of their own in the save's transaction (balances walked,
// history rows, the machine's hopper), as the schema names them: a record saved through its
// real rules on a server whose commit's answer is lost (the save arrived) or whose commit is
// lost (it did not) is stored exactly once, with what its rules write, when saved again once the
// server answers; as a save that met no outage stores it.
inline namespace after_save_rules_settle_test {

enum class Outage { None, AnswerLost, CommitLost };

struct SettleCase {
    QString table;
    Outage outage;
};

// The tables the schema declares with after-save rules, each with each outage.
std::vector<SettleCase> settleCases()
{
    Schema schema;
    declareAllTables(schema);
    std::vector<SettleCase> out;
    for (const auto &t : schema.tables())
        if (t->hasAfterSaveRules())
            for (Outage o : {Outage::None, Outage::AnswerLost, Outage::CommitLost})
                out.push_back({t->name(), o});
    return out;
}

std::string caseName(const SettleCase &c)
{
    const char *outage[] = {"Saved", "AnswerLost", "CommitLost"};
    return c.table.toStdString() + outage[int(c.outage)];
}

// A table's rules built as the program builds them, and the cursor the user saves with.
struct Ruled {
    Dataset *ds = nullptr;
    std::vector<std::shared_ptr<void>> keep;   // what the rules hang on, those they follow first
};

// How the program saves a record of one table: its rules, what the user types (a new record or
// a change), and what the save and its rules write, one text per row, as another workstation
// reads it.
struct Driver {
    std::function<Ruled(Session &)> prepare;
    std::function<void(Dataset &)> type;
    QString stored;
    QStringList expected;
};

const QDate Dec1(2026, 12, 1);

template <class T, class... Args>
std::shared_ptr<T> kept(Ruled &r, Args &&...args)
{
    auto p = std::make_shared<T>(std::forward<Args>(args)...);
    r.keep.push_back(p);
    return p;
}

// A cursor on `table` standing on the row whose key is `key`.
std::shared_ptr<Dataset> cursorOn(Ruled &r, Session &s, const QString &table, const QString &key)
{
    auto d = kept<Dataset>(r, s.db(), table);
    d->open();
    if (!d->findKey({key}))
        throw UserError(QStringLiteral("%1 %2 no está").arg(table, key));
    return d;
}

std::map<QString, Driver> drivers()
{
    std::map<QString, Driver> out;
    // A client's five ledgers: a new movement after an earlier one, its balance walked.
    for (parties::LedgerKind k : parties::allLedgers()) {
        const parties::LedgerInfo &info = parties::ledgerInfo(k);
        out[info.table] = {
            [k, info](Session &s) {
                execute(s.db(), QStringLiteral("INSERT INTO %1 (Cliente, Fecha, Concepto, Debe, Haber, Saldo) "
                                               "VALUES ('00001', '2026-11-01', 'ANTES', 50, 0, 50)").arg(info.table));
                Ruled r;
                auto clientes = cursorOn(r, s, QStringLiteral("Clientes"), QStringLiteral("00001"));
                auto book = kept<parties::LedgerBook>(r, s.db(), s.msg(), k, *clientes);
                book->open();
                r.ds = &book->dataset();
                return r;
            },
            [info](Dataset &d) {
                d.append();
                d.setValue(QStringLiteral("Fecha"), Dec1);
                if (info.hasTime)
                    d.setValue(QStringLiteral("Hora"), QTime(10, 0));
                d.setValue(QStringLiteral("Concepto"), QStringLiteral("NUEVO"));
                d.setValue(QStringLiteral("Debe"), QVariant::fromValue(Money::fromDouble(100)));
            },
            QStringLiteral("SELECT CONCAT_WS(' ', Cliente, Concepto, Debe, Saldo) FROM %1 ORDER BY Fecha").arg(info.table),
            {QStringLiteral("00001 ANTES 50 50"), QStringLiteral("00001 NUEVO 100 150")}};
    }
    // A machine's expenses: the same walk.
    out[QStringLiteral("GastosMaq")] = {
        [](Session &s) {
            execute(s.db(), QStringLiteral("INSERT INTO GastosMaq (Maquina, Fecha, Concepto, Debe, Saldo) VALUES ('M001', '2026-11-01', 'ANTES', 50, 50)"));
            Ruled r;
            auto maquinas = cursorOn(r, s, QStringLiteral("MAQUINAS"), QStringLiteral("M001"));
            auto gastos = kept<machines::MachineExpenses>(r, s, *maquinas);
            gastos->open();
            r.ds = &gastos->dataset();
            return r;
        },
        [](Dataset &d) {
            d.append();
            d.setValue(QStringLiteral("Fecha"), Dec1);
            d.setValue(QStringLiteral("Concepto"), QStringLiteral("REPARACION"));
            d.setValue(QStringLiteral("Debe"), QVariant::fromValue(Money::fromDouble(100)));
        },
        QStringLiteral("SELECT CONCAT_WS(' ', Maquina, Concepto, Debe, Saldo) FROM GastosMaq ORDER BY Fecha"),
        {QStringLiteral("M001 ANTES 50 50"), QStringLiteral("M001 REPARACION 100 150")}};
    // A machine's load voucher: its hopper mirror row, the machine's hopper, the balance.
    out[QStringLiteral("CargasMaq")] = {
        [](Session &s) {
            Ruled r;
            auto maquinas = cursorOn(r, s, QStringLiteral("MAQUINAS"), QStringLiteral("M001"));
            auto vales = kept<machines::LoadVouchers>(r, s, *maquinas);
            vales->open();
            r.ds = &vales->dataset();
            return r;
        },
        [](Dataset &d) {
            d.append();
            d.setValue(QStringLiteral("Debe"), QVariant::fromValue(Money::fromDouble(100)));
        },
        QStringLiteral("SELECT CONCAT_WS(' ', 'vale', Maquina, Concepto, Debe, Saldo) FROM CargasMaq "
                       "UNION ALL SELECT CONCAT_WS(' ', 'hopper', Maquina, Concepto, Importe) FROM Hopper "
                       "UNION ALL SELECT CONCAT_WS(' ', 'maquina', Codigo, Hopper) FROM MAQUINAS ORDER BY 1"),
        {QStringLiteral("hopper M001 ") + machines::hopper::CargaHopper + QStringLiteral(" 100"), QStringLiteral("maquina M001 200"),
         QStringLiteral("vale M001 ") + machines::hopper::CargaHopper + QStringLiteral(" 100 100")}};
    // A hopper check typed in the machine's hopper window, the automatic closing on: the
    // closing's rows, the balances, the machine's hopper and last check.
    out[QStringLiteral("Hopper")] = {
        [](Session &s) {
            execute(s.db(), QStringLiteral("UPDATE Perundal SET HopperAutomatico = 1"));
            machines::HopperLedger h(s.db());
            h.appendRow(QStringLiteral("M001"), QDate(2026, 11, 1), machines::hopper::ChequeoHopper, Money::fromInt(100),
                        QStringLiteral("00001"), QStringLiteral("PC"));
            h.appendRow(QStringLiteral("M001"), QDate(2026, 11, 20), machines::hopper::CargaRecaudador, Money::fromInt(20),
                        QStringLiteral("00001"), QStringLiteral("PC"));
            Ruled r;
            auto maquinas = cursorOn(r, s, QStringLiteral("MAQUINAS"), QStringLiteral("M001"));
            auto movements = kept<machines::HopperMovements>(r, s, *maquinas);
            movements->show();
            movements->newMovement();
            r.ds = &movements->ledger();
            return r;
        },
        [](Dataset &d) {
            if (!d.isEditing())
                d.append();
            d.setValue(QStringLiteral("Fecha"), Dec1);
            d.setValue(QStringLiteral("Concepto"), machines::hopper::ChequeoHopper);
            d.setValue(QStringLiteral("Importe"), 130.0);
        },
        QStringLiteral("SELECT CONCAT_WS(' ', 'hopper', Fecha, Concepto, Importe, Saldo) FROM Hopper "
                       "UNION ALL SELECT CONCAT_WS(' ', 'maquina', Codigo, Hopper, HopperAut, FechaRevisado) FROM MAQUINAS ORDER BY 1"),
        {QStringLiteral("hopper 2026-11-01 CHEQUEO HOPPER 100 100"), QStringLiteral("hopper 2026-11-20 CARGA DE RECAUDADOR 20 120"),
         QStringLiteral("hopper 2026-12-01 CHEQUEO HOPPER 130 130"), QStringLiteral("hopper 2026-12-01 REGULARIZACION HOPPER -120 0"),
         QStringLiteral("maquina M001 130 130 2026-12-01")}};
    // A new client with its holder: the holders' history.
    out[QStringLiteral("Clientes")] = {
        [](Session &s) {
            Ruled r;
            auto clientes = cursorOn(r, s, QStringLiteral("Clientes"), QStringLiteral("00001"));
            kept<parties::HolderChangeRecorder>(r, s, *clientes);
            r.ds = clientes.get();
            return r;
        },
        [](Dataset &d) {
            d.append();
            d.setValue(QStringLiteral("Codigo"), QStringLiteral("00002"));
            d.setValue(QStringLiteral("Local"), QStringLiteral("BAR DOS"));
            d.setValue(QStringLiteral("Titular2"), QStringLiteral("PEPE"));
        },
        QStringLiteral("SELECT CONCAT_WS(' ', 'cliente', Codigo, Titular2) FROM Clientes WHERE Codigo < '99998' "
                       "UNION ALL SELECT CONCAT_WS(' ', 'historico', Local, Titular) FROM HisTitu ORDER BY 1"),
        {QStringLiteral("cliente 00001"), QStringLiteral("cliente 00002 PEPE"), QStringLiteral("historico 00002 PEPE")}};
    // The first company, saved without the default mark: the rule gives it the mark.
    out[QStringLiteral("Empresa")] = {
        [](Session &s) {
            execute(s.db(), QStringLiteral("DELETE FROM Empresa"));
            parties::installCompanyRules(s);
            s.empresa().open();
            return Ruled{&s.empresa(), {}};
        },
        [](Dataset &d) {
            d.append();
            d.setValue(QStringLiteral("Control"), QStringLiteral("A"));
            d.setValue(QStringLiteral("Empresa"), QStringLiteral("UNA"));
        },
        QStringLiteral("SELECT CONCAT_WS(' ', Control, Empresa, EmpresaPredeterminada) FROM Empresa ORDER BY Control"),
        {QStringLiteral("A UNA 1")}};
    // A stored collection's cash count with its hopper: the machine's hopper.
    out[QStringLiteral("Arqueos")] = {
        [](Session &s) {
            Ruled r;
            const QVariantMap collection{{QStringLiteral("Maquina"), QStringLiteral("M001")},
                                         {QStringLiteral("Fecha"), Dec1},
                                         {QStringLiteral("CodLocal"), QStringLiteral("00001")}};
            auto count = kept<collections::CashCount>(r, s, collections::CashCount::Mode::History, collection);
            auto arqueos = kept<Dataset>(r, s.db(), QStringLiteral("Arqueos"));
            count->attach(*arqueos, {});
            arqueos->open();
            r.ds = arqueos.get();
            return r;
        },
        [](Dataset &d) {
            d.append();
            d.setValue(QStringLiteral("20Euros"), QVariant::fromValue(Money::fromDouble(100)));
            d.setValue(QStringLiteral("Hopper"), QVariant::fromValue(Money::fromDouble(40)));
        },
        QStringLiteral("SELECT CONCAT_WS(' ', 'arqueo', CodMaquina, Fecha, `20Euros`, Hopper) FROM Arqueos "
                       "UNION ALL SELECT CONCAT_WS(' ', 'maquina', Codigo, Hopper, HopperAut) FROM MAQUINAS ORDER BY 1"),
        {QStringLiteral("arqueo M001 2026-12-01 100 40"), QStringLiteral("maquina M001 40 40")}};
    // A correction of the machine's latest collection: its audit row and stamps, the machine's
    // counters.
    out[QStringLiteral("Recauda")] = {
        [](Session &s) {
            Ruled r;
            auto historico = kept<Dataset>(r, s.db(), QStringLiteral("Recauda"));
            auto rules = kept<collections::HistoryCorrections>(r, s, *historico);
            auto recomputations = kept<collections::HistoryRecomputations>(r, s, *rules);
            rules->setRecomputations(recomputations.get());
            historico->open();
            r.ds = historico.get();
            return r;
        },
        [](Dataset &d) {
            d.edit();
            d.setValue(QStringLiteral("EurBruto"), QVariant::fromValue(Money::fromDouble(120)));
            d.setValue(QStringLiteral("Entrada"), 1100.0);
        },
        QStringLiteral("SELECT CONCAT_WS(' ', 'recauda', Maquina, EurBruto, Entrada, CtrAcc1) FROM Recauda "
                       "UNION ALL SELECT CONCAT_WS(' ', 'log', Concepto) FROM Log "
                       "UNION ALL SELECT CONCAT_WS(' ', 'maquina', Codigo, Entrada1, Salida1) FROM MAQUINAS ORDER BY 1"),
        {QStringLiteral("log ") + collections::HistoryCorrections::logConcept(QStringLiteral("M001"), Dec1),
         QStringLiteral("maquina M001 1100 500"), QStringLiteral("recauda M001 120 1100 1")}};
    return out;
}

struct AfterSaveRulesSettle : ::testing::TestWithParam<SettleCase> {
    void SetUp() override
    {
        if (!test::SharedDatabase::serverAvailable())
            GTEST_SKIP() << "no test MariaDB server (scripts/ravelmon.sh test starts one)";
        onServer.emplace(env);
        env.addUser("ANA", 9);
        env.login("ANA");
        Database &db = onServer->stored();
        execute(db, QStringLiteral("INSERT INTO Clientes (Codigo, Local) VALUES ('00001', 'BAR UNO')"));
        execute(db, QStringLiteral("INSERT INTO MAQUINAS (Codigo, Tipo, Activo, Local, Modelo, Empresa, Hopper, Entrada1, Salida1) "
                                   "VALUES ('M001', 'B', 'SI', '00001', 'MOD', 'A', 100, 1000, 500)"));
        execute(db, QStringLiteral("INSERT INTO Empresa (Control, Empresa, EmpresaPredeterminada) VALUES ('A', 'UNA', 1)"));
        execute(db, QStringLiteral("INSERT INTO Recauda (Fecha, CodLocal, Maquina, EurBruto, Entrada, Salida, CtrAcc1) "
                                   "VALUES ('2026-12-01', '00001', 'M001', 100, 1000, 500, 0)"));
    }
    void TearDown() override
    {
        // Those that follow others go first.
        while (!ruled.keep.empty())
            ruled.keep.pop_back();
    }

    test::TestEnv env;
    std::optional<test::MainOnServer> onServer;
    Ruled ruled;
};

} // namespace after_save_rules_settle_test

INSTANTIATE_TEST_SUITE_P(Tables, AfterSaveRulesSettle, ::testing::ValuesIn(settleCases()),
                         [](const auto &info) { return caseName(info.param); });

TEST_P(AfterSaveRulesSettle, ARecordSavedAgainAfterAnUnansweredCommitIsStoredOnce)
{
    const SettleCase &c = GetParam();
    const auto all = drivers();
    const auto driver = all.find(c.table);
    ASSERT_NE(driver, all.end()) << "no save of " << c.table.toStdString() << " to try: add one to drivers()";
    ruled = driver->second.prepare(env.session());
    Dataset &ds = *ruled.ds;
    EXPECT_TRUE(ds.def().hasAfterSaveRules());
    bool failed = false;
    // After the rules have written: the commit is what meets the outage.
    ds.afterPost.push_back([&](Dataset &) {
        if (failed || c.outage == Outage::None)
            return;
        failed = true;
        c.outage == Outage::AnswerLost ? onServer->relay->dropAnswers() : onServer->relay->cut();
    });
    driver->second.type(ds);
    if (c.outage != Outage::None) {
        EXPECT_THROW(ds.post(), SaveOutcomeUnknown);
        onServer->relay->resume();
        QCoreApplication::processEvents();   // the next action
    }
    try {
        ds.post();
    } catch (const UserError &e) {
        ADD_FAILURE() << "saving again: " << e.message().toStdString();
    }
    EXPECT_EQ(ds.state(), DsState::Browse);
    EXPECT_EQ(columnTexts(onServer->stored(), driver->second.stored), driver->second.expected);
}
