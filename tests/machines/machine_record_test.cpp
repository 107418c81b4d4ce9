/*
 * Tests the rules of a machine record kept in a MAQUINAS Dataset, along with the helper functions
 * beside it. enablingFor maps a type letter, the active flag and the board values to the fields
 * the window enables. MachineRecord, built on a dataset before it opens, fills new-record defaults
 * and checks required fields on post. It also trims the IMEI, copies model values, keeps the
 * previous board values for serverUpdate, and guards deletion with a question and the user's
 * password. Other tests cover the storage filter, hopper control clean-up, guide reminders,
 * authorisation and the load-voucher lookup.
 */
#include <gtest/gtest.h>

#include "machines/machine_record.h"
#include "machines/machine_types.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/errors.h"
#include "platform/money.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::machines;

namespace {

// Writes a machine straight through a Dataset with a fixed model and company. A null local is
// stored as NULL, so the storage filter can be tried on a machine with no location.
void addMachine(test::TestEnv &env, const QString &codigo, const QString &tipo, const QString &local)
{
    Dataset d(env.db(), QStringLiteral("MAQUINAS"));
    d.open();
    d.appendRecord({{"Codigo", codigo}, {"Tipo", tipo}, {"Modelo", "MOD1"}, {"Empresa", "EMP"},
                    {"Local", local.isNull() ? QVariant() : QVariant(local)}});
}

// Walks the dataset from its first row and collects the codes in the dataset's own order.
QStringList codes(Dataset &d)
{
    QStringList out;
    for (d.first(); !d.eof(); d.next())
        out << d.field(QStringLiteral("Codigo")).asString();
    return out;
}

} // namespace

// What each type letter lets the window edit, with the counters read ("SI") and not ("NO").
TEST(MachineTypes, FieldsEnabledByTypeAndActive)
{
    struct Case {
        const char *tipo;
        const char *activo;
        // From the table: A and J use the three-counter panel with no exit counter. B, C, R and E
        // add the exit counter, hopper fields and load vouchers, and only E adds the game. X and a
        // blank type get just the entry and AJ counters. With "NO" every counter is off, yet B
        // keeps its hopper fields and vouchers and A keeps its panel.
        bool threePanel, entry, exit, aj, hopper, vouchers, game;
    } cases[] = {
        {"A", "SI", true, true, false, true, false, false, false},
        {"J", "SI", true, true, false, true, false, false, false},
        {"B", "SI", false, true, true, true, true, true, false},
        {"E", "SI", false, true, true, true, true, true, true},
        {"C", "SI", false, true, true, true, true, true, false},
        {"R", "SI", false, true, true, true, true, true, false},
        {"X", "SI", false, true, false, true, false, false, false},
        {"B", "NO", false, false, false, false, true, true, false},
        {"A", "NO", true, false, false, false, false, false, false},
        {"X", "NO", false, false, false, false, false, false, false},
        {"", "SI", false, true, false, true, false, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1/%2").arg(c.tipo, c.activo).toStdString());
        // The last three values, IMEI, ID and margin, stay empty here; the next test varies them.
        const MachineEnabling e = enablingFor({c.tipo, c.activo, {}, {}, {}});
        EXPECT_EQ(e.threeCounterPanel, c.threePanel);
        EXPECT_EQ(e.entryCounter, c.entry);
        EXPECT_EQ(e.exitCounter, c.exit);
        EXPECT_EQ(e.ajCounters, c.aj);
        EXPECT_EQ(e.hopperFields, c.hopper);
        EXPECT_EQ(e.loadVouchers, c.vouchers);
        EXPECT_EQ(e.game, c.game);
    }
    // The hopper ledger is kept for X, load vouchers are not.
    EXPECT_TRUE(types::hopperLedger(QStringLiteral("X")));
    EXPECT_FALSE(types::hopperLedger(QStringLiteral("A")));
}

TEST(MachineTypes, BoardProtocolAndMarginSwitches)
{
    struct Case {
        const char *imei, *id, *margen;
        // An empty or whitespace-only IMEI leaves the hopper check editable and shown, while a
        // real IMEI locks it. ID 82 turns the coin breakdown on, while 81 and empty do not. A
        // margin of "0" or empty enables the split, and "50" disables it.
        bool checkEditable, coinBreakdown, reparto;
    } cases[] = {
        {"", "", "50", true, false, false},
        {"  ", "82", "0", true, true, true},
        {"35000", "81", "", false, false, true},
    };
    for (const auto &c : cases) {
        const MachineEnabling e = enablingFor({"B", "SI", c.imei, c.id, c.margen});
        EXPECT_EQ(e.hopperCheckEditable, c.checkEditable) << c.imei;
        // The same flag drives both hopper switches, so one column of the table serves both
        // checks.
        EXPECT_EQ(e.hopperControlShown, c.checkEditable) << c.imei;
        EXPECT_EQ(e.coinBreakdown, c.coinBreakdown) << c.id;
        EXPECT_EQ(e.repartoEnabled, c.reparto) << c.margen;
    }
}

TEST(MachineRecord, NewRecordStartsInTheWarehouseWithTodaysInstallation)
{
    test::TestEnv env;
    Dataset d(env.db(), QStringLiteral("MAQUINAS"));
    // Built on the dataset before it is opened. Append then fills the defaults checked below.
    MachineRecord rec(env.session(), d);
    d.open();
    d.append();
    // 99999 is the warehouse code, the same one the storage filter and the authorisation check
    // treat as not installed.
    EXPECT_EQ(d.field("Local").asString(), QStringLiteral("99999"));
    EXPECT_EQ(d.field("FechaInsta").asDate(), QDate(2026, 12, 13));
    EXPECT_EQ(d.field("Margen").asInt(), 50);
    // Worked defaults: a margin of 50, a step and LibN3 of 20 cents, a "Diaria" tax of zero, and
    // retention on "Bruto".
    EXPECT_EQ(d.field("Paso").asMoney(), Money::fromCents(20));
    EXPECT_EQ(d.field("LibN3").asMoney(), Money::fromCents(20));
    EXPECT_EQ(d.field("TipoTasa").asString(), QStringLiteral("Diaria"));
    EXPECT_EQ(d.field("ImporteTasa").asMoney(), Money());
    EXPECT_EQ(d.field("RetenAQuien").asString(), QStringLiteral("Bruto"));
    EXPECT_EQ(d.field("LibN1").asInt(), 1);
    EXPECT_EQ(d.field("NContadores").asInt(), 0);
    EXPECT_FALSE(d.isNull("ImpAviso50"));
    EXPECT_FALSE(d.isNull("DesactivarAlarmas"));
    // Empresa stays null because this database has no company row. The next test fills one.
    EXPECT_TRUE(d.isNull("Empresa"));
    EXPECT_TRUE(d.isNull("IMEI"));
}

// As a new client does, a new machine takes the default company (the first one when none is marked).
TEST(MachineRecord, NewMachineTakesTheDefaultCompany)
{
    const struct {
        const char *companies;
        const char *expected;
    } cases[] = {
        {"('AAA', 0), ('PRINCIPAL', 1)", "PRINCIPAL"},
        {"('AAA', 0), ('BBB', 0)", "AAA"},
    };
    // A fresh environment per case, so the companies of one case never reach the other.
    for (const auto &c : cases) {
        test::TestEnv env;
        execute(env.db(), QStringLiteral("INSERT INTO Empresa (Control, EmpresaPredeterminada) VALUES ") + QString::fromLatin1(c.companies));
        Dataset d(env.db(), QStringLiteral("MAQUINAS"));
        MachineRecord rec(env.session(), d);
        d.open();
        d.append();
        EXPECT_EQ(d.field("Empresa").asString(), QString::fromLatin1(c.expected)) << c.companies;
    }
}

TEST(MachineRecord, RequiredFieldsAreTestedInTheirOrder)
{
    struct Case {
        QVariantMap values;
        // Only the first missing field, in Codigo, Tipo, Modelo, Empresa order, is reported. With
        // nothing filled, or everything but the code, the message is about the code. A company
        // made only of blanks counts as missing.
        const char *message;
    } cases[] = {
        {{}, "CODIGO DE LA MAQUINA ES UN CAMPO OBLIGATORIO"},
        {{{"Tipo", "B"}, {"Modelo", "M"}, {"Empresa", "E"}}, "CODIGO DE LA MAQUINA ES UN CAMPO OBLIGATORIO"},
        {{{"Codigo", "0001"}}, "TIPO DE MAQUINA ES UN CAMPO OBLIGATORIO"},
        {{{"Codigo", "0001"}, {"Tipo", "B"}, {"Empresa", "E"}}, "MODELO DE LA MAQUINA ES UN CAMPO OBLIGATORIO"},
        {{{"Codigo", "0001"}, {"Tipo", "B"}, {"Modelo", "M"}, {"Empresa", "  "}}, "EMPRESA ES UN CAMPO OBLIGATORIO"},
    };
    for (const auto &c : cases) {
        test::TestEnv env;
        Dataset d(env.db(), QStringLiteral("MAQUINAS"));
        MachineRecord rec(env.session(), d);
        d.open();
        d.append();
        for (auto it = c.values.begin(); it != c.values.end(); ++it)
            d.setValue(it.key(), it.value());
        // Post throws Abort after a single warning. The dataset stays in insert with the typed
        // values, and no row reaches the table.
        EXPECT_THROW(d.post(), Abort);
        EXPECT_EQ(env.msg().texts().join(" | ").toStdString(), std::string(c.message));
        EXPECT_EQ(env.msg().shown().back().kind, MsgKind::Warning);
        EXPECT_EQ(d.state(), DsState::Insert);
        EXPECT_EQ(scalar(env.db(), QStringLiteral("SELECT COUNT(*) FROM MAQUINAS")).toInt(), 0);
    }
}

TEST(MachineRecord, ImeiIsStoredWithoutSurroundingBlanksAndDuplicateCodeKeepsTheRecord)
{
    test::TestEnv env;
    Dataset d(env.db(), QStringLiteral("MAQUINAS"));
    MachineRecord rec(env.session(), d);
    d.open();
    d.appendRecord({{"Codigo", "0001"}, {"Tipo", "B"}, {"Modelo", "M"}, {"Empresa", "E"}, {"IMEI", " 123 "}});
    // " 123 " is stored as "123".
    EXPECT_EQ(scalar(env.db(), QStringLiteral("SELECT IMEI FROM MAQUINAS WHERE Codigo = '0001'")).toString(), QStringLiteral("123"));

    d.append();
    d.setValue("Codigo", "0001");
    d.setValue("Tipo", "A");
    d.setValue("Modelo", "M2");
    d.setValue("Empresa", "E");
    try {
        // A second record with code 0001 fails with DuplicateKeyError and the message below.
        d.post();
        FAIL() << "a repeated code was saved";
    } catch (const DuplicateKeyError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("EL CODIGO DE LA MAQUINA YA EXISTE"));
    }
    // The dataset stays in insert with model M2 still typed, and the stored row keeps its model M.
    EXPECT_EQ(d.state(), DsState::Insert);
    EXPECT_EQ(d.field("Modelo").asString(), QStringLiteral("M2"));
    EXPECT_EQ(scalar(env.db(), QStringLiteral("SELECT Modelo FROM MAQUINAS WHERE Codigo = '0001'")).toString(), QStringLiteral("M"));
}

TEST(MachineRecord, ServerUpdateRunsAfterTheChecksAndRemembersTheBoardAsItWas)
{
    test::TestEnv env;
    addMachine(env, "0001", "B", "99999");
    // Set directly in the table, so the record reads them as the values before the edit.
    execute(env.db(), QStringLiteral("UPDATE MAQUINAS SET IMEI = '777', Tipo_Sas = '2'"));
    Dataset d(env.db(), QStringLiteral("MAQUINAS"));
    MachineRecord rec(env.session(), d);
    QString seenImei, seenPrevious;
    // Runs inside post after the checks and the trimming: it sees "888" from "  888 " together
    // with the stored "777".
    rec.serverUpdate = [&](MachineRecord &r) {
        seenImei = r.dataset().field("IMEI").asString();
        seenPrevious = r.previousImei();
    };
    d.open();
    d.edit();
    d.setValue("IMEI", "  888 ");
    d.post();
    EXPECT_EQ(seenImei, QStringLiteral("888"));
    EXPECT_EQ(seenPrevious, QStringLiteral("777"));
    EXPECT_EQ(rec.previousTipoSas(), QStringLiteral("2"));
    d.append();
    // A new record has no previous IMEI. cancel then leaves the insert without posting.
    EXPECT_EQ(rec.previousImei(), QString());
    d.cancel();
}

TEST(MachineRecord, ModelCopiesItsValuesAndAMarginOfItsOwnLeavesThePercentageTable)
{
    test::TestEnv env;
    // Fabricante becomes Marca, ID and Activar become ID and Activo, Paso1 and Paso2 become Paso
    // and LibN3, and LEC becomes LibN1. Paso2 of 1.0 reads back as one whole unit.
    execute(env.db(), QStringLiteral("INSERT INTO Modelos (Codigo, Modelo, Fabricante, ID, Activar, Paso1, Paso2, LEC) "
                                     "VALUES ('CIR', 'Cirsa Mini', 'CIRSA', 82, 'NO', 0.5, 1.0, 4)"));
    Dataset d(env.db(), QStringLiteral("MAQUINAS"));
    MachineRecord rec(env.session(), d);
    d.open();
    d.append();
    EXPECT_TRUE(rec.copyFromModel(QStringLiteral("CIR")));
    EXPECT_EQ(d.field("Marca").asString(), QStringLiteral("CIRSA"));
    EXPECT_EQ(d.field("ID").asInt(), 82);
    EXPECT_EQ(d.field("Activo").asString(), QStringLiteral("NO"));
    EXPECT_EQ(d.field("Paso").asMoney(), Money::fromCents(50));
    EXPECT_EQ(d.field("LibN3").asMoney(), Money::fromInt(1));
    EXPECT_EQ(d.field("LibN1").asInt(), 4);
    // An unknown model code returns false.
    EXPECT_FALSE(rec.copyFromModel(QStringLiteral("NADA")));

    d.setValue("Reparto", "S");
    // A margin of 0 leaves Reparto at "S". A margin of 40 resets it to "N".
    d.setValue("Margen", 0);
    EXPECT_EQ(d.field("Reparto").asString(), QStringLiteral("S"));
    d.setValue("Margen", 40);
    EXPECT_EQ(d.field("Reparto").asString(), QStringLiteral("N"));
}

// The deletion asks, then checks the logged-in user's own password like the login does.
TEST(MachineRecord, DeletionNeedsConfirmationAndTheUsersPassword)
{
    const QString Question = QStringLiteral("¿DESEA BORRAR LA MAQUINA ACTUAL?");
    const QString Prompt = QStringLiteral("Seguridad: Introduzca el Password de su usuario para confirmar el borrado de la máquina:");
    struct Case {
        const char *name;
        MsgResult answer;
        // nullopt cancels the password prompt, while an empty string confirms it with no text.
        // Both abort without a further message.
        std::optional<QString> password;
        bool deleted;
        // Only the logged-in user's own password deletes the machine. Another user's valid
        // password is refused like a wrong one.
        QStringList shown;
    } cases[] = {
        {"answered no", MsgResult::No, std::nullopt, false, {Question}},
        {"no password", MsgResult::Yes, QString(), false, {Question, Prompt}},
        {"cancelled", MsgResult::Yes, std::nullopt, false, {Question, Prompt}},
        {"wrong password", MsgResult::Yes, QStringLiteral("otra"), false, {Question, Prompt, "CONTRASEÑA INCORRECTA."}},
        {"another user's password", MsgResult::Yes, QStringLiteral("suya"), false, {Question, Prompt, "CONTRASEÑA INCORRECTA."}},
        {"right password", MsgResult::Yes, QStringLiteral("secreta"), true, {Question, Prompt}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        test::TestEnv env;
        env.addUser(QStringLiteral("Ana"), 5, QStringLiteral("secreta"));
        env.addUser(QStringLiteral("Luis"), 5, QStringLiteral("suya"));
        env.login(QStringLiteral("Ana"));
        addMachine(env, "0001", "B", "99999");
        // A collection of the machine, to show that the deletion leaves it behind.
        execute(env.db(), QStringLiteral("INSERT INTO Recauda (Fecha, CodLocal, Maquina, EurBruto) VALUES ('2026-01-02', '00001', '0001', 10)"));
        Dataset d(env.db(), QStringLiteral("MAQUINAS"));
        MachineRecord rec(env.session(), d);
        d.open();
        env.msg().answer(c.answer);
        env.msg().answerText(c.password);
        if (c.deleted)
            d.remove();
        else
            EXPECT_THROW(d.remove(), Abort);
        EXPECT_EQ(scalar(env.db(), QStringLiteral("SELECT COUNT(*) FROM MAQUINAS")).toInt(), c.deleted ? 0 : 1);
        EXPECT_EQ(env.msg().texts().join(" | ").toStdString(), c.shown.join(" | ").toStdString());
        // Nothing else goes with the machine.
        EXPECT_EQ(scalar(env.db(), QStringLiteral("SELECT COUNT(*) FROM Recauda")).toInt(), 1);
    }
}

TEST(MachineRecord, StorageBoxesHideWarehouseAndScrapyard)
{
    test::TestEnv env;
    addMachine(env, "0001", "B", "99999");
    addMachine(env, "0002", "B", "99998");
    addMachine(env, "0003", "B", "00007");
    // A machine with no location at all.
    addMachine(env, "0004", "B", QString());
    struct Case {
        bool almacen, desguace;
        // The warehouse box shows 99999 and the scrapyard box shows 99998. The client machine and
        // the one with no location show in every case.
        QStringList visible;
    } cases[] = {
        {true, true, {"0001", "0002", "0003", "0004"}},
        {true, false, {"0001", "0003", "0004"}},
        {false, true, {"0002", "0003", "0004"}},
        {false, false, {"0003", "0004"}},
    };
    for (const auto &c : cases) {
        Dataset d(env.db(), QStringLiteral("MAQUINAS"));
        QVariantMap binds;
        // storageFilter writes its bound values into binds, which setFilter takes along with the
        // filter text.
        d.setFilter(storageFilter(c.almacen, c.desguace, binds), binds);
        d.open();
        EXPECT_EQ(codes(d), c.visible) << c.almacen << c.desguace;
    }
}

TEST(MachineRecord, HopperControlOnlyForHopperTypesAndClearsZeroRowsButChecks)
{
    test::TestEnv env;
    const auto add = [&](const char *maq, double importe, const char *concepto) {
        // Bound parameters let a code containing a quote go in unchanged.
        execute(env.db(), QStringLiteral("INSERT INTO Hopper (Maquina, Fecha, Concepto, Importe) VALUES (:m, '2026-01-01', :c, :i)"),
                {{":m", maq}, {":c", concepto}, {":i", importe}});
    };
    add("O'1", 0, "CARGA HOPPER");
    add("O'1", 0, "CHEQUEO HOPPER");
    add("O'1", 5, "CARGA HOPPER");
    add("0002", 0, "CARGA HOPPER");

    // Type A is refused with a message and deletes nothing: all four rows remain.
    EXPECT_FALSE(prepareHopperControl(env.session(), QStringLiteral("O'1"), QStringLiteral("A")));
    EXPECT_EQ(env.msg().last(), QStringLiteral("SOLO DISPONIBLE PARA MÁQUINAS TIPO B y X"));
    EXPECT_EQ(scalar(env.db(), QStringLiteral("SELECT COUNT(*) FROM Hopper")).toInt(), 4);

    env.msg().clear();
    EXPECT_TRUE(prepareHopperControl(env.session(), QStringLiteral("O'1"), QStringLiteral("X")));
    EXPECT_TRUE(env.msg().texts().isEmpty());
    // For X, O'1's zero load goes, while its zero check and its row of 5 stay.
    EXPECT_EQ(scalar(env.db(), QStringLiteral("SELECT COUNT(*) FROM Hopper WHERE Maquina = 'O''1'")).toInt(), 2);
    // 0002's zero row is untouched, so only the given machine's rows are cleared.
    EXPECT_EQ(scalar(env.db(), QStringLiteral("SELECT COUNT(*) FROM Hopper WHERE Maquina = '0002'")).toInt(), 1);
}

TEST(MachineRecord, GuideReminderWritesOnePlanningEvent)
{
    test::TestEnv env;
    env.session().logIn({QStringLiteral("Ana")});
    // A null date adds nothing and asks no question.
    EXPECT_EQ(addGuideReminder(env.session(), QDate(), "0001", "MOD"), Reminder::NotAdded);
    EXPECT_TRUE(env.msg().texts().isEmpty());

    // Answering No to the question writes no event.
    env.msg().answer(MsgResult::No);
    EXPECT_EQ(addGuideReminder(env.session(), QDate(2027, 3, 1), "0001", "MOD"), Reminder::NotAdded);
    EXPECT_EQ(scalar(env.db(), QStringLiteral("SELECT COUNT(*) FROM Even")).toInt(), 0);

    env.msg().answer(MsgResult::Yes);
    // A second answer, No, is queued for any further question.
    env.msg().answer(MsgResult::No);
    EXPECT_EQ(addGuideReminder(env.session(), QDate(2027, 3, 1), "0001", "MOD"), Reminder::Added);
    SqlQuery q(env.db(), QStringLiteral("SELECT * FROM Even"));
    q.exec();
    ASSERT_TRUE(q.next());
    // The event takes the guide date at midnight and the logged-in operator. Its short text holds
    // the machine code and model, with the notice on and the alarm off.
    EXPECT_EQ(q.value("Fecha").toString(), QStringLiteral("2027-03-01"));
    EXPECT_EQ(q.value("Hora").toString(), QStringLiteral("00:00:00"));
    EXPECT_EQ(q.value("Operador").toString(), QStringLiteral("Ana"));
    EXPECT_EQ(q.value("Tipo").toString(), QStringLiteral("RECORDATORIO"));
    EXPECT_EQ(q.value("Breve").toString(), QStringLiteral("FECHA GUÍA o PERMISO  0001 MOD"));
    EXPECT_EQ(q.value("Aviso").toInt(), 1);
    EXPECT_EQ(q.value("Alarma").toInt(), 0);
    EXPECT_EQ(q.value("Grupo").toInt(), 0);
    EXPECT_EQ(q.value("Maquina").toString(), QStringLiteral("0001"));
    // Exactly one event is written.
    EXPECT_FALSE(q.next());
}

TEST(MachineRecord, AuthorisationOnlyForInstalledMachinesAndVoucherOnCheckDate)
{
    test::TestEnv env;
    for (const QString &local : {QString(), QStringLiteral("99999"), QStringLiteral("99998")}) {
        env.msg().clear();
        // A null, warehouse or scrapyard location is refused with the same message, while client
        // code 00007 passes.
        EXPECT_FALSE(canAssignAuthorisation(env.session(), local)) << local.toStdString();
        EXPECT_EQ(env.msg().last(), QStringLiteral("Actualmente la Máquina no está instalada"));
    }
    EXPECT_TRUE(canAssignAuthorisation(env.session(), QStringLiteral("00007")));

    execute(env.db(), QStringLiteral("INSERT INTO CargasMaq (Maquina, Fecha, Concepto, Debe) VALUES ('0001', '2026-05-02', 'CARGA HOPPER', 50)"));
    // True only when CargasMaq holds a row for that machine on that very date. A day later, or
    // another machine, gives false.
    EXPECT_TRUE(loadVoucherOnDate(env.db(), "0001", QDate(2026, 5, 2)));
    EXPECT_FALSE(loadVoucherOnDate(env.db(), "0001", QDate(2026, 5, 3)));
    EXPECT_FALSE(loadVoucherOnDate(env.db(), "0002", QDate(2026, 5, 2)));
}
