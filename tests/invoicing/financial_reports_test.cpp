/*
 * Tests the financial reports from the selection form's field state, through the pre-run check, to
 * the ledger queries and the rendered pages. The first two tests need no rows: one drives a
 * FinancialSelection through shown, kindChanged and accountChanged and compares a one-line summary
 * of its fields, and the other passes requests to financialCheck and compares the refusal text it
 * returns. LedgersTest fills a TestEnv database with clients, machines and ledger rows. Its tests
 * then either read one column of financialQuery's result or build a FinancialReport and search the
 * dump of its rendered layout.
 */
#include <gtest/gtest.h>

#include "invoicing/financial_reports.h"
#include "platform/database.h"
#include "support/listing_query.h"
#include "support/qt_print.h"
#include "support/report_texts.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::invoicing;

inline namespace financial_reports_test {

// Packs every field the form can enable into one string, so each case checks all of them with one
// comparison; after each quoted value, "+" means the field is enabled and "-" disabled.
QString onOff(const FinancialSelection &s)
{
    // The first two arg calls fill %1 and %2, and the multi-argument arg fills %3 to %9 in order,
    // so its seven arguments must stay in the placeholders' order.
    return QStringLiteral("cuenta %1 informe %2 cli '%3'%4 maq '%5'%6 fechas%7 filtros%8 inactivos%9")
        .arg(s.cuenta)
        .arg(s.informe)
        .arg(s.cliente, s.clienteOn ? QStringLiteral("+") : QStringLiteral("-"), s.maquina,
             s.maquinaOn ? QStringLiteral("+") : QStringLiteral("-"), s.fechasOn ? QStringLiteral("+") : QStringLiteral("-"),
             s.filtrosOn ? QStringLiteral("+") : QStringLiteral("-"), s.inactivosShown ? QStringLiteral("+") : QStringLiteral("-"));
}

} // namespace

TEST(FinancialSelection, OpenersAndChangesEnableAndEmptyTheFields)
{
    // Each case opens the form with a tag, then optionally changes the report kind and the
    // account. For example, "sums and balances of hopper loads" opens with tag 3, which presets
    // client 00001. Kind 1 then empties that client, and account 5 re-enables both client and
    // machine.
    const struct {
        const char *name;
        int tag;
        int kind;       // -1: left as shown
        int account;    // -1: left as shown
        const char *expected;
    } cases[] = {
        {"main menu", -1, -1, -1, "cuenta -1 informe 0 cli ''+ maq ''+ fechas+ filtros- inactivos-"},
        {"vouchers page", 3, -1, -1, "cuenta 3 informe 0 cli '00001'+ maq ''- fechas+ filtros- inactivos-"},
        {"machine window", 5, -1, -1, "cuenta 5 informe 0 cli ''+ maq '0001'+ fechas+ filtros- inactivos-"},
        {"machine expenses", 6, -1, -1, "cuenta 6 informe 0 cli ''- maq '0001'+ fechas+ filtros- inactivos-"},
        {"sums and balances", 3, 1, -1, "cuenta -1 informe 1 cli ''- maq ''- fechas+ filtros+ inactivos-"},
        {"sums and balances of hopper loads", 3, 1, 5, "cuenta 5 informe 1 cli ''+ maq ''+ fechas+ filtros+ inactivos-"},
        {"movements of company loans", 3, 2, 0, "cuenta 0 informe 2 cli ''+ maq ''- fechas+ filtros+ inactivos-"},
        {"movements of machine expenses", 3, 2, 6, "cuenta 6 informe 2 cli ''- maq ''+ fechas+ filtros+ inactivos-"},
        {"general balances", 3, 3, -1, "cuenta -1 informe 3 cli ''+ maq ''- fechas- filtros+ inactivos+"},
        {"transfers", 3, 4, -1, "cuenta -1 informe 4 cli ''+ maq ''+ fechas+ filtros- inactivos-"},
        {"back to the detail", 3, 0, 1, "cuenta 1 informe 0 cli '00001'+ maq ''- fechas+ filtros- inactivos-"},
    };
    for (const auto &c : cases) {
        FinancialSelection s;
        // Each opener presets its own field and empties the other.
        s.cliente = c.tag >= 0 && c.tag < 5 ? QStringLiteral("00001") : QString();
        // Tag -1, the main menu, presets neither field, which is why the first case expects both
        // values empty.
        s.maquina = c.tag >= 5 ? QStringLiteral("0001") : QString();
        // shown runs first so kindChanged and accountChanged act on the state it leaves; their
        // order matters, as "back to the detail" shows: kind 0 then account 1 keeps client 00001
        // enabled and disables the machine.
        s.shown(c.tag);
        if (c.kind >= 0)
            s.kindChanged(c.kind);
        if (c.account >= 0)
            s.accountChanged(c.account);
        // The case name is streamed so a failing row of the table can be told apart.
        EXPECT_EQ(onOff(s), QString::fromLatin1(c.expected)) << c.name;
    }
}

TEST(FinancialReports, ARunIsRefusedWithWhatIsMissing)
{
    // Builds a request from plain values; the minimum is given in whole units through
    // Money::fromInt.
    const auto req = [](int account, int kind, const char *cli, const char *maq, int minimo, const char *desde, const char *hasta) {
        FinancialRequest r;
        r.cuenta = account;
        r.informe = kind;
        r.cliente = QString::fromLatin1(cli);
        r.maquina = QString::fromLatin1(maq);
        r.minimo = Money::fromInt(minimo);
        r.desde = QString::fromLatin1(desde);
        r.hasta = QString::fromLatin1(hasta);
        return r;
    };
    // A date field with only its separators, the way an unfilled masked field reads; the check
    // must treat it as no date.
    const char *empty = "  /  /    ";
    // No account is refused for kinds 0 to 2 but accepted for kinds 3 and 4. A client of a single
    // space counts as missing. Account 5 with a client still asks for the machine. Transfers need
    // both dates and a nonzero minimum.
    const struct {
        FinancialRequest r;
        const char *message;
    } cases[] = {
        {req(-1, 0, "00001", "", 1000, empty, empty), "Debe seleccionar cuenta financiera"},
        {req(-1, 1, "", "", 1000, empty, empty), "Debe seleccionar cuenta financiera"},
        {req(-1, 2, "", "", 1000, empty, empty), "Debe seleccionar cuenta financiera"},
        {req(-1, 3, "", "", 1000, empty, empty), ""},
        {req(3, 0, " ", "", 1000, empty, empty), "Debe seleccionar el cliente"},
        {req(3, 0, "00001", "", 1000, empty, empty), ""},
        {req(5, 0, "00001", "", 1000, empty, empty), "Debe seleccionar la máquina"},
        {req(6, 0, "", "0001", 1000, empty, empty), ""},
        {req(2, 1, "", "", 1000, empty, empty), ""},
        {req(-1, 4, "", "", 0, "01/01/2026", "31/01/2026"), "Obligatorio Periodo e Importe mínimo"},
        {req(-1, 4, "", "", 1000, empty, "31/01/2026"), "Obligatorio Periodo e Importe mínimo"},
        {req(-1, 4, "", "", 1000, "01/01/2026", empty), "Obligatorio Periodo e Importe mínimo"},
        {req(-1, 4, "", "", 1000, "01/01/2026", "31/01/2026"), ""},
    };
    // An empty message means the request may run; the streamed fields name the failing case.
    for (const auto &c : cases)
        EXPECT_EQ(financialCheck(c.r), QString::fromUtf8(c.message))
            << "account " << c.r.cuenta << " kind " << c.r.informe << " client '" << c.r.cliente.toStdString() << "'";
}

inline namespace financial_reports_test {

struct LedgersTest : ::testing::Test {
    test::TestEnv env;

    // Marca defaults to a null value and a missing nif is stored as NULL. CCC is built as "ES00-"
    // plus the code, which the transfers test reads back in its Ccc column.
    void client(const char *codigo, const char *local, const QVariant &marca = {}, const char *nif = nullptr)
    {
        execute(env.db(), QStringLiteral("INSERT INTO Clientes (Codigo, Local, Marca, Nif, CCC) VALUES (:c, :l, :m, :n, :a)"),
                {{":c", QString::fromLatin1(codigo)}, {":l", QString::fromLatin1(local)}, {":m", marca},
                 {":n", nif ? QVariant(QString::fromLatin1(nif)) : QVariant()},
                 {":a", QStringLiteral("ES00-") + QString::fromLatin1(codigo)}});
    }
    // Local holds the code of the client where the machine stands. Modelo is "MOD-" plus the code,
    // which the movements test reads back.
    void machine(const char *codigo, const char *local)
    {
        execute(env.db(), QStringLiteral("INSERT INTO MAQUINAS (Codigo, Local, Modelo) VALUES (:c, :l, :m)"),
                {{":c", QString::fromLatin1(codigo)}, {":l", QString::fromLatin1(local)},
                 {":m", QStringLiteral("MOD-") + QString::fromLatin1(codigo)}});
    }
    // A ledger row; the owner is the client, or the machine for the machine ledgers.
    void row(const char *table, const char *owner, const QDate &fecha, double debe, double haber, double saldo,
             const char *concepto = "MOV", const char *local = nullptr)
    {
        // The two machine ledgers are keyed by Maquina, the others by Cliente.
        const bool perMachine = QLatin1String(table) == QLatin1String("CargasMaq") || QLatin1String(table) == QLatin1String("GastosMaq");
        // %3 and %4 add the Local column and its placeholder only when a local is given. For
        // example, row("CargasMaq", "0041", ..., "00004") inserts into (Maquina, Fecha, Concepto,
        // Debe, Haber, Saldo, Local).
        QString sql = QStringLiteral("INSERT INTO %1 (%2, Fecha, Concepto, Debe, Haber, Saldo%3) VALUES (:o, :f, :c, :d, :h, :s%4)")
                          .arg(QLatin1String(table), perMachine ? QStringLiteral("Maquina") : QStringLiteral("Cliente"),
                               local ? QStringLiteral(", Local") : QString(), local ? QStringLiteral(", :l") : QString());
        execute(env.db(), sql,
                {{":o", QString::fromLatin1(owner)}, {":f", fecha}, {":c", QString::fromLatin1(concepto)}, {":d", debe},
                 {":h", haber}, {":s", saldo}, {":l", local ? QVariant(QString::fromLatin1(local)) : QVariant()}});
    }
    // Only account and kind are set; every other field keeps FinancialRequest's defaults.
    FinancialRequest request(int account, int kind)
    {
        FinancialRequest r;
        r.cuenta = account;
        r.informe = kind;
        return r;
    }
    // Runs the SQL that financialQuery builds for the request and returns the named column's
    // values in result order.
    QStringList column(const FinancialRequest &r, const char *name)
    {
        return test::columnOf(env.db(), financialQuery(r), QString::fromLatin1(name));
    }
};

} // namespace

TEST_F(LedgersTest, DetailListsTheClientsRowsInDateOrderWithItsOpeningBalance)
{
    client("00001", "BAR UNO");
    client("00002", "BAR DOS");
    // The March row is inserted before the January one, so the expected order can only come from
    // sorting by date.
    row("Prestamos", "00001", QDate(2026, 3, 1), 0, 100, 400, "DEVOLUCION");
    row("Prestamos", "00001", QDate(2026, 1, 1), 500, 0, 500, "PRESTAMO");
    row("Prestamos", "00002", QDate(2026, 2, 1), 70, 0, 70);
    FinancialRequest r = request(CtaPrestamos, Detalle);
    r.cliente = QStringLiteral("00001");
    // Client 00002's row is left out, and PRESTAMO of 1 January comes before DEVOLUCION of 1
    // March.
    EXPECT_EQ(column(r, "Concepto"), (QStringList{"PRESTAMO", "DEVOLUCION"}));

    // From a date after the loan: the first row is the repayment of 100 that left 400.
    r.desde = QStringLiteral("01/02/2026");
    FinancialReport rep(env.session(), r);
    ASSERT_TRUE(rep.hasRows());
    const QString dump = report::render(rep.layout())->dump();
    EXPECT_TRUE(dump.contains(QStringLiteral("SALDO INICIAL"))) << qPrintable(dump);
    // The opening balance of 500 is the 400 the repayment left plus the 100 it repaid, which is
    // the balance at the start date.
    EXPECT_TRUE(dump.contains(QStringLiteral("500,00 €"))) << qPrintable(dump);
    EXPECT_TRUE(dump.contains(QStringLiteral("LOCAL : BAR UNO"))) << qPrintable(dump);
}

TEST_F(LedgersTest, SumsAndMovementsReadTheAccountsOwnLedger)
{
    client("00001", "BAR UNO");
    client("00002", "BAR DOS");
    machine("0001", "00001");
    row("CargasMaq", "0001", QDate(2026, 1, 5), 300, 0, 300, "CARGA", "00001");
    row("GastosMaq", "0001", QDate(2026, 1, 6), 45, 0, 45, "AVERIA");
    row("GastosMaq", "0001", QDate(2026, 1, 7), 5, 0, 50, "AVERIA");
    row("Prestamos", "00001", QDate(2026, 1, 1), 10, 0, 10);
    row("Prestamos", "00002", QDate(2026, 1, 2), 20, 0, 20);

    // Only GastosMaq is summed: 45 + 5 = 50, and the 300 in CargasMaq for the same machine is not
    // added.
    EXPECT_EQ(column(request(CtaGastosMaq, SumasSaldos), "TDebe"), QStringList{"50"}) << "the expenses, not the hopper loads";
    // The line carries the client code taken from the machine's Local, not the machine code 0001.
    EXPECT_EQ(column(request(CtaGastosMaq, SumasSaldos), "Codigo"), QStringList{"00001"}) << "where the machine stands";
    EXPECT_EQ(column(request(CtaCargasMaq, SumasSaldos), "TDebe"), QStringList{"300"});
    // Loans give one line per client, BAR UNO before BAR DOS.
    EXPECT_EQ(column(request(CtaPrestamos, SumasSaldos), "Local"), (QStringList{"BAR UNO", "BAR DOS"}));
    FinancialRequest moves = request(CtaPrestamos, Movimientos);
    moves.cliente = QStringLiteral("00002");
    EXPECT_EQ(column(moves, "NomCli"), QStringList{"BAR DOS"});
    // Both expense rows carry the model of their machine from MAQUINAS.
    EXPECT_EQ(column(request(CtaGastosMaq, Movimientos), "Modelo"), (QStringList{"MOD-0001", "MOD-0001"}));
    // A company that is not there leaves nothing.
    FinancialRequest other = request(CtaPrestamos, SumasSaldos);
    // The company code contains a double quote; the query must still run and yield no rows.
    other.empresa = QStringLiteral("X\"");
    EXPECT_EQ(column(other, "Codigo"), QStringList{});
}

TEST_F(LedgersTest, GeneralBalancesListOpenBalancesPerClientAndMachine)
{
    client("00001", "OPEN BY 0,002");
    client("00002", "CLOSED AT 0,001");
    client("00003", "INACTIVE", QStringLiteral("I"));
    client("00004", "TWO MACHINES", QStringLiteral(""));
    machine("0041", "00004");
    machine("0042", "00004");
    // A balance of 0.002 counts as open and shows as 0,002 with three decimals.
    row("PrestamosRec", "00001", QDate(2026, 1, 1), 0.002, 0, 0.002);
    // Debe 1.001 against haber 1 leaves 0.001, and this client is expected to drop out of the
    // listing, unlike the 0.002 above.
    row("Vales", "00002", QDate(2026, 1, 1), 1.001, 1, 0.001);
    // Marca "I" marks the client inactive, so this loan only appears when inactivos is set.
    row("Prestamos", "00003", QDate(2026, 1, 1), 10, 0, 10);
    // Both machines of client 00004 get their own line, including 0042, whose hopper loads net to
    // zero.
    row("CargasMaq", "0041", QDate(2026, 1, 1), 50, 0, 50, "CARGA", "00004");
    row("CargasMaq", "0042", QDate(2026, 1, 1), 20, 20, 0, "CARGA", "00004");

    const auto listed = [&](bool inactivos) {
        FinancialRequest r = request(-1, SaldosGenerales);
        r.inactivos = inactivos;
        QStringList out;
        // Each line is client/machine followed by the PrestamosRec, Prestamos and Vales balances;
        // the first is printed with three decimals.
        for (const GeneralBalanceRow &b : generalBalances(env.db(), r))
            out << b.codigo + QLatin1Char('/') + b.maquina + QLatin1Char(' ') + b.pRec.toString(false, 3) + QLatin1Char(' ')
                       + b.pEmp.toString() + QLatin1Char(' ') + b.vc.toString();
        return out;
    };
    EXPECT_EQ(listed(false), (QStringList{"00001/ 0,002 0,00 0,00", "00004/0041 0,000 0,00 50,00", "00004/0042 0,000 0,00 0,00"}));
    // Setting inactivos adds only client 00003, with its 10 in the loans column.
    EXPECT_EQ(listed(true).size(), 4);
    EXPECT_TRUE(listed(true).contains(QStringLiteral("00003/ 0,000 10,00 0,00")));

    FinancialReport rep(env.session(), request(-1, SaldosGenerales));
    const auto doc = report::render(rep.layout());
    const QString dump = doc->dump();
    // Two client lines and the one machine with a hopper-load balance.
    EXPECT_TRUE(dump.contains(QStringLiteral("Registros:  3"))) << qPrintable(dump);
    EXPECT_EQ(test::textsAt(*doc, 26, [](const report::PageItem &i) { return !i.text.isEmpty(); }), QStringList{"0041"});
    // Counts page items filled or backed with the pale blue, whether as fill or as background.
    int paleBlue = 0;
    for (const auto &p : doc->pages)
        for (const auto &i : p.items)
            paleBlue += i.fill == QColor(232, 243, 255) || i.background == QColor(232, 243, 255);
    EXPECT_EQ(paleBlue, 1) << "the first client's line only";
}

TEST_F(LedgersTest, TransfersListTheSharesFromTheMinimumWithoutInactiveHolders)
{
    client("00001", "ACTIVO", {}, "11111111A");
    client("00002", "BAJA", QStringLiteral("I"), "22222222B");
    // Holders are keyed by Dni, which matches the clients' Nif.
    for (const char *dni : {"11111111A", "22222222B"})
        execute(env.db(), QStringLiteral("INSERT INTO Titulares (Dni, Titular) VALUES (:d, :t)"),
                {{":d", QString::fromLatin1(dni)}, {":t", QStringLiteral("TITULAR ") + QString::fromLatin1(dni)}});
    // 0001 at 999,99 falls below the request's minimum, while 0002 at exactly 1000 is kept. 0004
    // lies in February, outside the period.
    const struct {
        const char *local, *maquina;
        QDate fecha;
        double eurLocal;
    } collections[] = {
        {"00001", "0001", QDate(2026, 1, 10), 999.99},
        {"00001", "0002", QDate(2026, 1, 11), 1000},
        {"00002", "0003", QDate(2026, 1, 12), 1500},
        {"00001", "0004", QDate(2026, 2, 12), 2000},
    };
    for (const auto &c : collections)
        execute(env.db(), QStringLiteral("INSERT INTO Recauda (Fecha, Hora, CodLocal, Maquina, EurLocal) VALUES (:f, '10:00:00', :l, :m, :e)"),
                {{":f", c.fecha}, {":l", QString::fromLatin1(c.local)}, {":m", QString::fromLatin1(c.maquina)}, {":e", c.eurLocal}});
    FinancialRequest r = request(-1, Transferencias);
    r.desde = QStringLiteral("01/01/2026");
    r.hasta = QStringLiteral("31/01/2026");
    EXPECT_EQ(column(r, "Maquina"), (QStringList{"0002", "0003"}));
    // 0003's premises belong to the inactive client 00002. Its row is still listed, but the holder
    // and the account come back empty.
    EXPECT_EQ(column(r, "TITULAR"), (QStringList{"TITULAR 11111111A", ""}));
    EXPECT_EQ(column(r, "Ccc"), (QStringList{"ES00-00001", ""}));
}
