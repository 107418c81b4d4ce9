/*
 * Tests moving a machine to a client, the warehouse or the scrapyard through MachineInstallation,
 * and the pure optionStates rule that decides which choices the install form offers. The
 * Installation fixture seeds user ANA, clients 00010 and 00020, and machine M001 at 00010. Its
 * helpers write rows by hand and read the ledgers (CargasMaq, ValesCarga, Hopper, Instala) back as
 * space-joined strings, so each expectation compares whole lists. Each test calls options,
 * defaults, sheet, install or withdraw, then checks the rows, the MAQUINAS fields and the messages
 * shown through env.msg(). TearDown checks the database invariants unless a test turns endsSound
 * off.
 */
#include <gtest/gtest.h>

#include "machines/machine_installation.h"
#include "platform/database.h"
#include "platform/money.h"
#include "support/invariants.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::machines;

namespace {

// Builds Money from a plain amount so case tables can hold doubles while comparisons still go
// through Money equality.
Money eur(double v) { return Money::fromDouble(v); }

// Each test gets a fresh env and database, but a loop inside one test shares both across its
// cases, which is why several loops reset rows or Local first.
class Installation : public ::testing::Test {
protected:
    // A test that writes rows the way no path of the program does sets this off.
    bool endsSound = true;
    // Comparing with an empty list makes a failure print the names of the broken invariants rather
    // than only a count.
    void TearDown() override
    {
        if (endsSound) {
            EXPECT_EQ(test::brokenInvariants(env.db()), QStringList());
        }
    }
    // The user must exist before login. Both clients are inserted before the machine names 00010
    // as its Local, so the origin resolves to BAR PEPE in history and sheet expectations.
    void SetUp() override
    {
        env.addUser("ANA", 5);
        env.login("ANA");
        client("00010", "BAR PEPE");
        client("00020", "BAR LUIS");
        machine("M001", "B", "00010");
    }
    void client(const QString &codigo, const QString &local)
    {
        execute(env.db(), "INSERT INTO Clientes (Codigo, Local) VALUES (:c, :l)", {{":c", codigo}, {":l", local}});
    }
    void machine(const QString &codigo, const QString &tipo, const QString &local)
    {
        // Entrada1 1000 and Salida1 400 are the counters that reappear in history rows as
        // "1000/400".
        execute(env.db(),
                "INSERT INTO MAQUINAS (Codigo, Tipo, Local, Modelo, Empresa, Entrada1, Salida1) VALUES (:c, :t, :l, 'MOD', 'EMP', 1000, 400)",
                {{":c", codigo}, {":t", tipo}, {":l", local}});
    }
    // The column name is spliced into the SQL text with arg, so callers pass only literal column
    // names; the value and the machine code are bound.
    void set(const QString &field, const QVariant &v, const QString &codigo = "M001")
    {
        execute(env.db(), QStringLiteral("UPDATE MAQUINAS SET %1 = :v WHERE Codigo = :c").arg(field), {{":v", v}, {":c", codigo}});
    }
    QVariant get(const QString &field, const QString &codigo = "M001")
    {
        return scalar(env.db(), QStringLiteral("SELECT %1 FROM MAQUINAS WHERE Codigo = :c").arg(field), {{":c", codigo}});
    }
    // Debe and Saldo are both set to the amount, so the row's balance ignores any earlier rows.
    // Two hand-written vouchers therefore leave a stale running balance, which is why such tests
    // turn endsSound off.
    void voucher(const QString &maquina, double saldo)
    {
        execute(env.db(), "INSERT INTO CargasMaq (Maquina, Fecha, Concepto, Debe, Saldo) VALUES (:m, '2026-12-01', 'CARGA HOPPER', :s, :s)",
                {{":m", maquina}, {":s", saldo}});
    }
    // Same shape as voucher, but in the client ledger ValesCarga with concept VARIOS; a single row
    // of 100 gives "VARIOS 100,00 - 100,00".
    void clientVoucher(const QString &cliente, double saldo)
    {
        execute(env.db(), "INSERT INTO ValesCarga (Cliente, Fecha, Concepto, Debe, Saldo) VALUES (:c, '2026-12-01', 'VARIOS', :s, :s)",
                {{":c", cliente}, {":s", saldo}});
    }
    // Rows as "Concepto Debe Haber Saldo", empty amounts as "-".
    QStringList rows(const QString &sql, const QVariantMap &binds)
    {
        // The first column is kept as text and every later column is read as money, with NULL
        // shown as "-". For example, Concepto CARGA HOPPER, Debe 30, Haber NULL, Saldo 30 becomes
        // "CARGA HOPPER 30,00 - 30,00".
        QStringList out;
        SqlQuery q(env.db(), sql);
        q.bindAll(binds).exec();
        while (q.next()) {
            QStringList r{q.value(0).toString()};
            for (int i = 1; i < q.record().count(); ++i)
                r << (q.value(i).isNull() ? QStringLiteral("-") : Money::fromDb(q.value(i)).toString());
            out << r.join(' ');
        }
        return out;
    }
    // Ordering by Id gives writing order, which is what the tests compare against, not date order.
    QStringList cargas(const QString &maquina)
    {
        return rows("SELECT Concepto, Debe, Haber, Saldo FROM CargasMaq WHERE Maquina = :m ORDER BY Id", {{":m", maquina}});
    }
    QStringList valesCliente(const QString &cliente)
    {
        return rows("SELECT Concepto, Debe, Haber, Saldo FROM ValesCarga WHERE Cliente = :c ORDER BY Id", {{":c", cliente}});
    }
    QStringList hopperRows()
    {
        // Concepto, Local and Usuario are joined in SQL into the first column, so an M001 row
        // reads like "CARGA INICIAL 00020 ANA 50,00 50,00"; Importe and Saldo follow as money.
        return rows("SELECT Concepto || ' ' || Local || ' ' || Usuario, Importe, Saldo FROM Hopper WHERE Maquina = 'M001' ORDER BY Id", {});
    }
    // Each Instala row becomes "Fecha CodLocal Local <- CodOrigen LocalOrigen Entrada/Salida".
    // NULL columns turn into empty strings, so a row holding only a destination code reads "00010
    // <-   /".
    QStringList history()
    {
        QStringList out;
        SqlQuery q(env.db(), "SELECT Fecha, CodLocal, Local, CodOrigen, LocalOrigen, Entrada, Salida FROM Instala ORDER BY Fecha");
        q.exec();
        while (q.next())
            out << QStringLiteral("%1 %2 %3 <- %4 %5 %6/%7")
                       .arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                            q.value(4).toString(), q.value(5).toString(), q.value(6).toString());
        return out;
    }
    int count(const QString &table)
    {
        return scalar(env.db(), QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toInt();
    }
    // The baseline choices: the session's today and a Semanal tax type, with every other option
    // left at its InstallChoices default. Tests switch on only what they exercise.
    InstallChoices choices()
    {
        InstallChoices c;
        c.fecha = env.session().today();
        c.tipoTasa = "Semanal";
        return c;
    }

    // env is declared before inst so that it is constructed first; inst's initialiser reads
    // env.session(), so swapping these two members would hand it an unconstructed session.
    test::TestEnv env;
    MachineInstallation inst{env.session()};
};

} // namespace

// ---------------------------------------------------------------- option states

TEST(InstallOptionStates, FollowTheMachineTypeTheOriginAndThePendingAmounts)
{
    using B = OptionBox;
    const B on{true, true}, off{false, true}, dead{false, false};
    struct Case {
        const char *name;
        InstallMode mode;
        const char *tipo;
        const char *origen;
        double vales, tasas;
        B saldoVales, saldoVales2, saldoTasas, borrarVales, borrarHopper;
    };
    // Origins 99999 and 99998 are the warehouse and scrapyard codes, as the history and sheet
    // tests show. The "withdrawal counts as client" case (mode Almacen, type C, origin 99999)
    // expects exactly the same boxes as the plain client case. Types A and X leave only the tax
    // box live, even with nothing pending.
    const Case cases[] = {
        {"client", InstallMode::Cliente, "B", "00010", 30, 5, on, off, on, on, on},
        {"warehouse", InstallMode::Cliente, "R", "99999", 30, 5, dead, on, dead, off, on},
        {"scrapyard", InstallMode::Cliente, "E", "99998", 30, 5, on, off, on, on, on},
        {"withdrawal counts as client", InstallMode::Almacen, "C", "99999", 30, 5, on, off, on, on, on},
        {"no voucher balance", InstallMode::Cliente, "B", "00010", 0, 5, dead, dead, on, on, on},
        {"no tax", InstallMode::Desguace, "B", "00010", 30, 0, on, off, dead, on, on},
        {"warehouse nothing pending", InstallMode::Cliente, "B", "99999", 0, 0, dead, dead, dead, off, on},
        {"type A only tax", InstallMode::Cliente, "A", "00010", 30, 5, dead, dead, on, dead, dead},
        {"type X only tax even at 0", InstallMode::Almacen, "X", "00010", 0, 0, dead, dead, on, dead, dead},
    };
    for (const Case &c : cases) {
        // Names the failing case in the gtest output, since every case runs in one test body.
        SCOPED_TRACE(c.name);
        const InstallOptions o = optionStates(c.mode, c.tipo, c.origen, eur(c.vales), eur(c.tasas));
        EXPECT_EQ(o.saldoVales, c.saldoVales);
        EXPECT_EQ(o.saldoVales2, c.saldoVales2);
        EXPECT_EQ(o.saldoTasas, c.saldoTasas);
        EXPECT_EQ(o.borrarVales, c.borrarVales);
        EXPECT_EQ(o.borrarHopper, c.borrarHopper);
    }
}

TEST_F(Installation, OptionsReadTheLastVoucherBalanceAndThePendingTax)
{
    endsSound = false;   // rows written by hand, their balances left empty or stale
    voucher("M001", 10);
    voucher("M001", 25);
    set("TasaPdte", 7.5);
    // The voucher balance is the last row's Saldo (25), not the sum 10 + 25 = 35; the tax is the
    // machine's TasaPdte as stored.
    const InstallOptions o = inst.options(InstallMode::Cliente, "M001");
    EXPECT_EQ(o.pendienteVales, eur(25));
    EXPECT_EQ(o.pendienteTasas, eur(7.5));
}

TEST_F(Installation, DefaultsTakeTheClientsMarginAndTaxBeforeTheMachines)
{
    set("Margen", 40);
    set("TipoTasa", "Fija");
    set("ImporteTasa", 12.5);
    // Client 00020 has no collection data yet, so the machine's Margen, TipoTasa and ImporteTasa
    // come back, as text with a decimal comma: 12.5 becomes "12,50".
    InstallDefaults d = inst.defaults("M001", "00020");
    EXPECT_EQ(d.margen, "40");
    EXPECT_EQ(d.tipoTasa, "Fija");
    EXPECT_EQ(d.importeTasa, "12,50");
    // Once the client has its own values they win: Margen 55, TipoTasa Diaria, and an importeTasa
    // of "3,00" that these expectations tie to the client's LibN2 of 3.
    execute(env.db(), "UPDATE Clientes SET Margen = 55, LibN2 = 3, TipoTasa = 'Diaria' WHERE Codigo = '00020'");
    d = inst.defaults("M001", "00020");
    EXPECT_EQ(d.margen, "55");
    EXPECT_EQ(d.tipoTasa, "Diaria");
    EXPECT_EQ(d.importeTasa, "3,00");
}

// ---------------------------------------------------------------- balances

TEST_F(Installation, VoucherBalanceAndTaxGoToTheOriginClientWithTheirSigns)
{
    struct Case {
        double saldo, tasa;
        QStringList maquina, cliente;
    };
    // Positive case: the machine ledger gets a Haber of 30 that brings it to 0, and client 00010
    // gets Debe 30 (100 to 130), then the tax as Debe 15 (to 145). Negative case: the sides flip,
    // so the machine gets Debe 20 (-20 to 0) and the client gets Haber 20 (to 80), then Haber 15
    // (to 65).
    const Case cases[] = {
        {30, 15, {"SALDO A VALES CLIENTE 00010 - 30,00 0,00"},
         {"VARIOS 100,00 - 100,00", "SALDO VALES CARGA MÁQ. M001 30,00 0,00 130,00", "TASAS PENDIENTES MÁQ. M001 15,00 0,00 145,00"}},
        {-20, -15, {"SALDO A VALES CLIENTE 00010 20,00 - 0,00"},
         {"VARIOS 100,00 - 100,00", "SALDO VALES CARGA MÁQ. M001 0,00 20,00 80,00", "TASAS PENDIENTES MÁQ. M001 0,00 15,00 65,00"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.saldo);
        // Both ledgers are emptied and Local is put back to 00010 because the previous case's
        // install moved the machine to 00020.
        execute(env.db(), "DELETE FROM CargasMaq");
        execute(env.db(), "DELETE FROM ValesCarga");
        set("Local", "00010");
        voucher("M001", c.saldo);
        clientVoucher("00010", 100);
        set("TasaPdte", c.tasa);
        InstallChoices ch = choices();
        ch.saldoVales = ch.saldoTasas = true;
        ASSERT_TRUE(inst.install("M001", "00020", ch));
        // mid(1) drops the hand-written voucher, leaving only the row the install added.
        EXPECT_EQ(cargas("M001").mid(1), c.maquina);
        EXPECT_EQ(valesCliente("00010"), c.cliente);
        EXPECT_EQ(Money::fromDb(get("TasaPdte")), Money());
    }
}

TEST_F(Installation, TheVoucherHistoryIsDeletedWhenAsked)
{
    voucher("M001", 30);
    InstallChoices ch = choices();
    ch.saldoVales = ch.borrarVales = true;
    // With borrarVales set, the machine's whole voucher history goes, the transfer row included;
    // the client still receives the 30.
    ASSERT_TRUE(inst.install("M001", "00020", ch));
    EXPECT_EQ(cargas("M001"), QStringList());
    EXPECT_EQ(valesCliente("00010"), QStringList{"SALDO VALES CARGA MÁQ. M001 30,00 0,00 30,00"});
}

TEST_F(Installation, VoucherBalanceToAnotherMachineAsksAboutItsOwnVouchers)
{
    struct Case {
        const char *name;
        double a;
        std::optional<double> destino;   // the other machine's last balance, none: no rows
        MsgResult answer;
        QStringList expected;
    };
    // Traces on M002: with no rows it just gets 30. With a last balance of 10 and Yes, it gets a
    // row with Saldo 40; with No, nothing is added. With a zero row, Yes removes that row before
    // adding 30, while No keeps it. A negative balance of -20 goes to Haber, giving 10 - 20 = -10.
    const Case cases[] = {
        {"no rows", 30, std::nullopt, MsgResult::Yes, {"SALDO VALES CARGA MÁQ. M001 30,00 - 30,00"}},
        {"balance added", 30, 10, MsgResult::Yes, {"CARGA HOPPER 10,00 - 10,00", "SALDO VALES CARGA MÁQ. M001 30,00 - 40,00"}},
        {"balance refused", 30, 10, MsgResult::No, {"CARGA HOPPER 10,00 - 10,00"}},
        {"zero rows wiped", 30, 0, MsgResult::Yes, {"SALDO VALES CARGA MÁQ. M001 30,00 - 30,00"}},
        {"zero rows kept", 30, 0, MsgResult::No, {"CARGA HOPPER 0,00 - 0,00", "SALDO VALES CARGA MÁQ. M001 30,00 - 30,00"}},
        {"negative balance", -20, 10, MsgResult::Yes, {"CARGA HOPPER 10,00 - 10,00", "SALDO VALES CARGA MÁQ. M001 - 20,00 -10,00"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        execute(env.db(), "DELETE FROM CargasMaq");
        // M002 is recreated each case so no earlier case's state carries over; it starts at 99999.
        execute(env.db(), "DELETE FROM MAQUINAS WHERE Codigo = 'M002'");
        machine("M002", "B", "99999");
        voucher("M001", c.a);
        if (c.destino)
            voucher("M002", *c.destino);
        // An answer is queued only when M002 has rows. The no-rows case expects the transfer to
        // succeed without one.
        if (c.destino)
            env.msg().answer(c.answer);
        InstallChoices ch = choices();
        ch.saldoVales2 = true;
        ch.maquinaDestino = "M002";
        ASSERT_TRUE(inst.install("M001", "00020", ch));
        EXPECT_EQ(cargas("M002"), c.expected);
        EXPECT_EQ(cargas("M001").size(), 1);   // the installed machine's ledger is not touched
    }
}

// ---------------------------------------------------------------- refusals

TEST_F(Installation, RefusalsWriteNothing)
{
    struct Case {
        const char *name;
        const char *margen;
        const char *tasa;
        bool sinDestino;
        MsgKind kind;
    };
    // A missing destination machine is a Warning; margins and taxes that are not a plain whole or
    // money amount, or a margin such as 505, are Errors.
    const Case cases[] = {
        {"no destination machine", "10", "5", true, MsgKind::Warning},
        {"margin with decimals", "10,5", "5", false, MsgKind::Error},
        {"margin with letters", "1a", "5", false, MsgKind::Error},
        {"margin above the whole", "505", "5", false, MsgKind::Error},
        {"tax with letters", "10", "5x", false, MsgKind::Error},
    };
    voucher("M001", 30);
    set("TasaPdte", 5);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        env.msg().clear();
        InstallChoices ch = choices();
        ch.margen = c.margen;
        ch.importeTasa = c.tasa;
        ch.saldoVales2 = c.sinDestino;
        // Every writing option is switched on, so any step that ran before the refusal would leave
        // a row the checks below would see.
        ch.saldoTasas = ch.borrarVales = ch.borrarHopper = true;
        ch.cargaInicial = eur(50);
        EXPECT_FALSE(inst.install("M001", "00020", ch));
        // Exactly one message per refusal: the install stops at the first problem found.
        ASSERT_EQ(env.msg().shown().size(), 1u);
        EXPECT_EQ(env.msg().shown()[0].kind, c.kind);
        if (c.sinDestino) {
            EXPECT_EQ(env.msg().last(), MachineInstallation::NoDestino);
        }
        // The machine stays at its origin, and Instala, Hopper and ValesCarga stay empty.
        // CargasMaq keeps only the hand-written voucher.
        EXPECT_EQ(get("Local").toString(), "00010");
        EXPECT_EQ(count("Instala") + count("Hopper") + count("ValesCarga"), 0);
        EXPECT_EQ(cargas("M001").size(), 1);
    }
}

// ---------------------------------------------------------------- history and machine

TEST_F(Installation, MovingTwiceOnOneDayKeepsOneRowFromTheFirstOrigin)
{
    InstallChoices ch = choices();
    ch.margen = "45";
    ch.importeTasa = "12,5";
    ASSERT_TRUE(inst.install("M001", "00020", ch));
    ASSERT_TRUE(inst.withdraw(InstallMode::Almacen, "M001", choices()));
    // Install to 00020, then a withdrawal to the warehouse the same day, leaves one Instala row.
    // It has the final destination 99999 and the first origin 00010, not the intermediate 00020,
    // plus the counters from before either move.
    EXPECT_EQ(history(), QStringList{"2026-12-13 99999 ALMACEN <- 00010 BAR PEPE 1000/400"});
    // The withdrawal with default choices keeps the Margen, ImporteTasa and TipoTasa that the
    // install stored.
    EXPECT_EQ(get("Margen").toInt(), 45);
    EXPECT_EQ(Money::fromDb(get("ImporteTasa")), eur(12.5));
    EXPECT_EQ(get("TipoTasa").toString(), "Semanal");
    EXPECT_TRUE(env.msg().shown().empty());
}

TEST_F(Installation, ARowOfTheDayWithoutOriginStaysAndIsReported)
{
    // A same-day Instala row that has only a destination code, no origin.
    execute(env.db(), "INSERT INTO Instala (Maquina, Fecha, CodLocal) VALUES ('M001', '2026-12-13', '00010')");
    ASSERT_TRUE(inst.install("M001", "00020", choices()));
    // That row is left exactly as written; the install reports it with the Duplicada message and
    // still moves the machine.
    EXPECT_EQ(history(), QStringList{"2026-12-13 00010  <-   /"});
    EXPECT_EQ(env.msg().last(), MachineInstallation::Duplicada);
    EXPECT_EQ(get("Local").toString(), "00020");   // the installation went on
}

// The corrections typed into the machine's fields are stored with the withdrawal, except
// where the withdrawal sets the field itself; the history keeps the corrected counter.
TEST_F(Installation, WarehouseAndScrapyardDifferInActivityPermitAndTelemetry)
{
    struct Case {
        InstallMode mode;
        const char *local;
        const char *nombre;
        bool inactivo;
        const char *permiso;
        bool telemetria;
    };
    const Case cases[] = {
        {InstallMode::Almacen, "99999", "ALMACEN", false, "2027-05-01", true},
        {InstallMode::Desguace, "99998", "DESGUACE", true, "", false},
    };
    set("IMEI", "123456");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.local);
        execute(env.db(), "DELETE FROM Instala");
        set("Local", "00010");
        set("Inactivo", c.inactivo ? 0 : 1);
        set("VtoPermiso", "2027-01-01");
        set("Vto", "2027-02-01");
        InstallChoices ch = choices();
        // Entrada1 is stored and reaches the history as 1500. VtoPermiso survives only the
        // warehouse move and is emptied by the scrapyard; Vto ends NULL in both modes.
        ch.correcciones = {{"Entrada1", 1500.0}, {"VtoPermiso", "2027-05-01"}, {"Vto", "2027-06-01"}};
        ASSERT_TRUE(inst.withdraw(c.mode, "M001", ch));
        EXPECT_EQ(get("Local").toString(), c.local);
        EXPECT_EQ(get("Inactivo").toBool(), c.inactivo);
        EXPECT_EQ(get("VtoPermiso").toString(), c.permiso);
        EXPECT_TRUE(get("Vto").isNull());
        EXPECT_EQ(get("Entrada1").toInt(), 1500);
        EXPECT_EQ(get("FechaInsta").toString(), "2026-12-13");
        EXPECT_EQ(history(), QStringList{QStringLiteral("2026-12-13 %1 %2 <- 00010 BAR PEPE 1500/400").arg(c.local, c.nombre)});
        // With IMEI set, only the warehouse move asks for the telemetry update.
        EXPECT_EQ(inst.actualizarTelemetria(), c.telemetria);
    }
}

TEST_F(Installation, TheSheetNamesWhereTheMachineComesFromAndGoes)
{
    struct Case {
        InstallMode mode;
        const char *cliente;
        const char *titulo, *origen, *destino;
    };
    const Case cases[] = {
        {InstallMode::Cliente, "00020", "Datos de instalación en Cliente", "Origen:   00010 BAR PEPE", "Destino: 00020 BAR LUIS"},
        {InstallMode::Almacen, "00010", "Datos de instalación en Almacén", "Origen:   00010 BAR PEPE", "Destino: 99999 ALMACEN"},
        {InstallMode::Desguace, "00010", "Datos de instalación en Desguace", "Origen:   00010 BAR PEPE", "Destino: 99998 DESGUACE"},
    };
    // Client 00020 gets a margin of 40 so the install sheet has client collection data to propose.
    execute(env.db(), "UPDATE Clientes SET Margen = 40 WHERE Codigo = '00020'");
    for (const Case &c : cases) {
        const InstallSheet sh = inst.sheet(c.mode, "M001", c.cliente);
        EXPECT_EQ(sh.titulo, c.titulo);
        EXPECT_EQ(sh.origen, c.origen);
        EXPECT_EQ(sh.destino, c.destino);
        EXPECT_EQ(sh.codOrigen, "00010");
        EXPECT_TRUE(sh.conVales);
        // Only an installation proposes the client's collection data.
        EXPECT_EQ(sh.defaults.margen, c.mode == InstallMode::Cliente ? "40" : "0");
    }
}

TEST_F(Installation, InstallingIntoTheScrapyardKeepsInactivo)
{
    struct Case {
        const char *destino;
        bool antes, despues;
    };
    // The cases run in sequence on one machine. First 00020 with Inactivo set: it becomes active.
    // Then 99998 with it clear: it stays active. Then 99998 with it set: it stays inactive. Only a
    // move to a client clears the flag.
    const Case cases[] = {{"00020", true, false}, {"99998", false, false}, {"99998", true, true}};
    for (const Case &c : cases) {
        set("Inactivo", c.antes ? 1 : 0);
        ASSERT_TRUE(inst.install("M001", c.destino, choices()));
        EXPECT_EQ(get("Inactivo").toBool(), c.despues) << c.destino << " " << c.antes;
    }
}

TEST_F(Installation, TheAuthorisationIsFreedOnEveryMove)
{
    for (InstallMode mode : {InstallMode::Cliente, InstallMode::Almacen, InstallMode::Desguace}) {
        // Id is refilled each pass with AUT-1 for M001 and AUT-2 for another machine, showing that
        // only the row the machine points at is freed.
        execute(env.db(), "DELETE FROM Id");
        execute(env.db(), "INSERT INTO Id (Id, Maquina, Modelo) VALUES ('AUT-1', 'M001', 'MOD')");
        execute(env.db(), "INSERT INTO Id (Id, Maquina, Modelo) VALUES ('AUT-2', 'M009', 'OTRO')");
        set("Local", "00010");
        set("Autorizacion", "AUT-1");
        const bool done = mode == InstallMode::Cliente ? inst.install("M001", "00020", choices()) : inst.withdraw(mode, "M001", choices());
        ASSERT_TRUE(done);
        // No Id row is deleted; AUT-1 keeps its Id with Maquina and Modelo emptied, and AUT-2 is
        // untouched.
        EXPECT_EQ(rows("SELECT Id, Maquina, Modelo FROM Id ORDER BY Registro", {}).size(), 2);
        EXPECT_EQ(scalar(env.db(), "SELECT COUNT(*) FROM Id WHERE Maquina IS NULL AND Modelo IS NULL AND Id = 'AUT-1'").toInt(), 1);
        EXPECT_EQ(scalar(env.db(), "SELECT Maquina FROM Id WHERE Id = 'AUT-2'").toString(), "M009");
        EXPECT_TRUE(get("Autorizacion").toString().isEmpty());
    }
}

TEST_F(Installation, AFailureLeavesNothingWritten)
{
    voucher("M001", 30);
    set("TasaPdte", 5);
    set("Autorizacion", "AUT-1");
    execute(env.db(), "INSERT INTO Id (Id, Maquina, Modelo) VALUES ('AUT-1', 'M001', 'MOD')");
    // The authorisation is the last thing written.
    execute(env.db(), "CREATE TRIGGER falla BEFORE UPDATE ON Id BEGIN SELECT RAISE(ABORT, 'falla'); END");
    InstallChoices ch = choices();
    ch.saldoVales = ch.saldoTasas = ch.borrarVales = ch.borrarHopper = true;
    ch.cargaInicial = eur(50);
    // Both install and withdraw propagate the failure as an exception rather than returning false.
    EXPECT_ANY_THROW(inst.install("M001", "00020", ch));
    EXPECT_ANY_THROW(inst.withdraw(InstallMode::Desguace, "M001", ch));
    EXPECT_EQ(get("Local").toString(), "00010");
    EXPECT_EQ(Money::fromDb(get("TasaPdte")), eur(5));
    EXPECT_EQ(count("Instala") + count("Hopper") + count("ValesCarga"), 0);
    // The hand-written voucher is still the only CargasMaq row, with its original balance.
    EXPECT_EQ(cargas("M001"), QStringList{"CARGA HOPPER 30,00 - 30,00"});
}

TEST_F(Installation, ABoardAsksForTheTelemetryLocation)
{
    ASSERT_TRUE(inst.install("M001", "00020", choices()));
    // Without an IMEI the install does not ask for telemetry; after IMEI is set, the next install
    // does.
    EXPECT_FALSE(inst.actualizarTelemetria());
    set("IMEI", "123456");
    ASSERT_TRUE(inst.install("M001", "00010", choices()));
    EXPECT_TRUE(inst.actualizarTelemetria());
}

// ---------------------------------------------------------------- hopper

TEST_F(Installation, NewHopperRowsWithAndWithoutTheAutomaticClosing)
{
    struct Case {
        const char *name;
        double inicial, vale;
        bool automatico;
        QStringList hopper;
        double maquinaHopper, hopperAut;
        QStringList vales;
    };
    // Trace of "both": a 50 initial load and a 20 voucher run to 50 then 70, followed by a check
    // row of 70 by PC. Hopper and HopperAut end at 70, and the machine ledger gets the 20 voucher.
    // "nothing" writes no row at all.
    const Case cases[] = {
        {"nothing", 0, 0, false, {}, 0, 0, {}},
        {"both, no closing", 50, 20, false,
         {"CARGA INICIAL 00020 ANA 50,00 50,00", "CARGA HOPPER 00020 ANA 20,00 70,00", "CHEQUEO HOPPER 00020 PC 70,00 70,00"}, 70, 70,
         {"CARGA HOPPER 20,00 - 20,00"}},
        {"load only", 50, 0, false, {"CARGA INICIAL 00020 ANA 50,00 50,00", "CHEQUEO HOPPER 00020 PC 50,00 50,00"}, 50, 50, {}},
        // A negative voucher is a credit: no closing and no check row.
        {"negative voucher", 0, -20, false, {"CARGA HOPPER 00020 ANA -20,00 -20,00"}, -20, -20, {"CARGA HOPPER - 20,00 -20,00"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        execute(env.db(), "DELETE FROM Hopper");
        execute(env.db(), "DELETE FROM CargasMaq");
        // The automatic closing is off in Perundal for every case here, so the expected rows are
        // exactly the new rows plus the check.
        execute(env.db(), "UPDATE Perundal SET HopperAutomatico = :a", {{":a", c.automatico ? 1 : 0}});
        set("Hopper", 0);
        set("HopperAut", 0);
        InstallChoices ch = choices();
        ch.cargaInicial = eur(c.inicial);
        ch.valeRecuperar = eur(c.vale);
        ASSERT_TRUE(inst.install("M001", "00020", ch));
        EXPECT_EQ(hopperRows(), c.hopper);
        EXPECT_EQ(Money::fromDb(get("Hopper")), eur(c.maquinaHopper));
        EXPECT_EQ(Money::fromDb(get("HopperAut")), eur(c.hopperAut));
        EXPECT_EQ(cargas("M001"), c.vales);
    }
}

// With HopperAutomatico on, the closing adds rows that this test does not spell out. It only pins
// the two new rows first, the check row last, and requires something between them.
TEST_F(Installation, TheAutomaticClosingRunsBetweenTheNewRowsAndTheCheck)
{
    execute(env.db(), "UPDATE Perundal SET HopperAutomatico = 1");
    InstallChoices ch = choices();
    ch.cargaInicial = eur(50);
    ch.valeRecuperar = eur(20);
    ASSERT_TRUE(inst.install("M001", "00020", ch));
    const QStringList h = hopperRows();
    ASSERT_GE(h.size(), 3);
    EXPECT_EQ(h.first(), "CARGA INICIAL 00020 ANA 50,00 50,00");
    EXPECT_EQ(h[1], "CARGA HOPPER 00020 ANA 20,00 70,00");
    EXPECT_EQ(h.last(), "CHEQUEO HOPPER 00020 PC 70,00 70,00");
    EXPECT_GT(h.size(), 3) << h.join(" | ").toStdString();
}

TEST_F(Installation, DeletingTheHopperHistoryResetsTheMachinesHopper)
{
    execute(env.db(), "INSERT INTO Hopper (Maquina, Fecha, Concepto, Importe, Saldo) VALUES ('M001', '2026-12-01', 'CARGA INICIAL', 80, 80)");
    set("Hopper", 80);
    set("HopperAut", 80);
    struct Case {
        InstallMode mode;
        bool borrar;
        int filas;
    };
    // The two passes share the same Hopper row. The warehouse pass keeps it and the 80; the
    // scrapyard pass with borrarHopper deletes it and resets Hopper to zero.
    for (const Case &c : {Case{InstallMode::Almacen, false, 1}, Case{InstallMode::Desguace, true, 0}}) {
        InstallChoices ch = choices();
        ch.borrarHopper = c.borrar;
        set("Local", "00010");
        ASSERT_TRUE(inst.withdraw(c.mode, "M001", ch));
        EXPECT_EQ(count("Hopper"), c.filas);
        EXPECT_EQ(Money::fromDb(get("Hopper")), c.borrar ? Money() : eur(80));
    }
    // After the deleting withdrawal, FechaRevisado is the move's date and HoraUltChequeo is
    // midnight.
    EXPECT_EQ(get("FechaRevisado").toString(), "2026-12-13");
    EXPECT_EQ(get("HoraUltChequeo").toString(), "00:00:00");
}

TEST_F(Installation, WithdrawingATypeAMachineIgnoresTheTransferToAMachine)
{
    machine("M003", "A", "00010");
    InstallChoices ch = choices();
    // For a type A machine, the transfer to a machine is ignored, so no NoDestino warning appears
    // and the withdrawal completes.
    ch.saldoVales2 = true;   // no destination machine chosen
    ASSERT_TRUE(inst.withdraw(InstallMode::Almacen, "M003", ch));
    EXPECT_TRUE(env.msg().shown().empty());
    EXPECT_EQ(get("Local", "M003").toString(), "99999");
}

TEST_F(Installation, AWithdrawalMovesTheBalancesToTheClientItLeaves)
{
    voucher("M001", 30);
    set("TasaPdte", -5);
    InstallChoices ch = choices();
    ch.saldoVales = ch.saldoTasas = ch.borrarVales = true;
    ASSERT_TRUE(inst.withdraw(InstallMode::Almacen, "M001", ch));
    // A TasaPdte of -5 lands on the client's Haber, taking the 30 from the vouchers down to 25;
    // borrarVales then empties the machine ledger.
    EXPECT_EQ(valesCliente("00010"),
              (QStringList{"SALDO VALES CARGA MÁQ. M001 30,00 0,00 30,00", "TASAS PENDIENTES MÁQ. M001 0,00 5,00 25,00"}));
    EXPECT_EQ(cargas("M001"), QStringList());
}

TEST_F(Installation, ANewVoucherOfTheDayFollowsTheBalanceMovedToTheClient)
{
    voucher("M001", 30);
    InstallChoices ch = choices();
    ch.saldoVales = true;
    ch.valeRecuperar = eur(20);
    ASSERT_TRUE(inst.install("M001", "00020", ch));
    // The transfer row comes before the new 20 voucher, and options then reads 20 as pending
    // because it is the last row's balance.
    EXPECT_EQ(cargas("M001"), (QStringList{"CARGA HOPPER 30,00 - 30,00", "SALDO A VALES CLIENTE 00010 - 30,00 0,00",
                                           "CARGA HOPPER 20,00 - 20,00"}));
    EXPECT_EQ(inst.options(InstallMode::Almacen, "M001").pendienteVales, eur(20));
}
