/*
 * Tests sundry invoices against a test database seeded with two companies, two clients and two
 * holders. Each fixture test saves entries through a SundryInvoices hub, then checks the stored
 * Facturas rows, the counters in Clientes and Empresa, and the messages the session collected.
 * TearDown then requires the database's invariants to hold. The amount arithmetic is tested
 * without the fixture. SundryInvoiceEditor is checked for finding, editing and refusing edits to
 * an issued invoice, and the last tests cover numbering limits and lookup by a key with empty
 * parts.
 */
#include <gtest/gtest.h>

#include "invoicing/invoice_layouts.h"
#include "invoicing/invoice_world.h"
#include "invoicing/sundry_invoices.h"
#include "platform/dataset.h"
#include "platform/errors.h"
#include "support/invariants.h"
#include "support/qt_print.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::invoicing;

namespace {

// All three fall in 2021, the year that appears in every invoice number below.
const QDate Nov10(2021, 11, 10), Nov20(2021, 11, 20), Dec5(2021, 12, 5);

// Callers pass only texts that Money::parse accepts, since its result is dereferenced unchecked.
// Decimals use a comma, as in "10,5".
Money euros(const char *text) { return *Money::parse(QString::fromLatin1(text)); }

struct SundryTest : ::testing::Test {
    // The environment's clock is fixed at Dec5, 9:00.
    test::TestEnv env{QDateTime(Dec5, QTime(9, 0))};
    // Built in SetUp after the seed rows are inserted.
    std::unique_ptr<SundryInvoices> hub;

    // Every test of this path ends with the office sound.
    void TearDown() override { EXPECT_EQ(test::brokenInvariants(env.db()), QStringList()); }
    void SetUp() override
    {
        // Company A is the default, at 21 % with counter 6, so its next income invoice is
        // A/2021/7. Company B is at 10.5 % with counter 0.
        execute(env.db(), "INSERT INTO Empresa (Control, Empresa, IvaS, Factura, EmpresaPredeterminada) VALUES "
                          "('A', 'UNA', 21, 6, 1), ('B', 'OTRA', 10.5, 0, 0)");
        // Client 00001's counter of 14 makes its next expense invoice 00001/2021/15. Client
        // 00002's counter of 0 gives 00002/2021/1.
        execute(env.db(), "INSERT INTO Clientes (Codigo, Local, Nif, Titular, Factura) VALUES ('00001', 'BAR UNO', '11A', 'PEPE', 14), "
                          "('00002', 'BAR DOS', '22B', 'LUIS', 0)");
        // Holders are matched by Dni and are the destinations of income invoices.
        execute(env.db(), "INSERT INTO Titulares (Dni, Titular) VALUES ('12345678Z', 'ANA SL'), ('87654321X', 'EVA')");
        hub = std::make_unique<SundryInvoices>(env.session());
    }
    // The first fixture test's row shows the built entry's concept Reparación, base 100.0, tax
    // 21.0 and total 121.0.
    SundryEntry entry(SundryType t, const QString &destino, const QString &empresa = "A", const QDate &d = Nov10)
    {
        return test::sundryEntry(t, destino, empresa, d);
    }
    // Joins the row's fields with '|' and prints '-' for a NULL FacturaEmp, Nif or Titular. A NULL
    // therefore differs from an empty string, which leaves nothing between two bars.
    QString row(const QString &numFra)
    {
        return scalar(env.db(),
                      "SELECT NumFra || '|' || COALESCE(FacturaEmp, '-') || '|' || Fecha || '|' || CodLocal || '|' || NomCliente || '|' "
                      "|| COALESCE(Nif, '-') || '|' || COALESCE(Titular, '-') || '|' || Control || '|' || FacturaVaria || '|' "
                      "|| TipoFactuVaria || '|' || ConceptoFactuVarias || '|' || ServicioB || '|' || IvaB || '|' || TotalB "
                      "FROM Facturas WHERE NumFra = :n",
                      {{":n", numFra}})
            .toString();
    }
};

} // namespace

// A total of 100 at 21 % gives a base of 100 / 1.21 = 82.644, rounded to 82,64, and a tax of 100 −
// 82,64 = 17,36. A base of 0,99 gives a tax of 0.2079 ≈ 0,21 and a total of 1,20.
TEST(SundryAmounts, BaseTaxAndTotalAtTheRate)
{
    struct Case {
        bool fromBase;
        const char *amount;
        double rate;
        const char *base, *tax, *total;
    } cases[] = {
        {true, "100", 21, "100", "21", "121"},
        {false, "121", 21, "100", "21", "121"},
        {true, "100", 10.5, "100", "10,5", "110,5"},
        {false, "110,5", 10.5, "100", "10,5", "110,5"},
        // Cents: the base rounds, the tax makes up the total.
        {false, "100", 21, "82,64", "17,36", "100"},
        {true, "0,99", 21, "0,99", "0,21", "1,2"},
        {true, "50", 0, "50", "0", "50"},
    };
    for (const Case &c : cases) {
        const SundryAmounts a = c.fromBase ? sundryFromBase(euros(c.amount), c.rate) : sundryFromTotal(euros(c.amount), c.rate);
        // Labels each expectation with its input, so a failing case names itself.
        const std::string what = std::string(c.fromBase ? "base " : "total ") + c.amount + " at " + std::to_string(c.rate);
        EXPECT_EQ(a.base.toString(), euros(c.base).toString()) << what;
        EXPECT_EQ(a.tax.toString(), euros(c.tax).toString()) << what;
        EXPECT_EQ(a.total.toString(), euros(c.total).toString()) << what;
    }
}

TEST_F(SundryTest, AnExpenseInvoiceGoesToAClientAndAnIncomeInvoiceToAHolderNumberedLikeRegularOnes)
{
    // The client counter goes from 14 to 15.
    EXPECT_EQ(hub->save(entry(SundryType::Gastos, "00001")), "00001/2021/15");
    // An expense invoice leaves FacturaEmp NULL and copies the client's code, name, Nif and
    // Titular.
    EXPECT_EQ(row("00001/2021/15"), "00001/2021/15|-|2021-11-10|00001|BAR UNO|11A|PEPE|A|1|G|Reparación|100.0|21.0|121.0");
    // An income invoice has no client: the company's sequence, and empty (not missing) key fields.
    EXPECT_EQ(hub->save(entry(SundryType::Ingresos, "12345678Z")), "A/2021/7");
    // The company number 2021/7 goes to FacturaEmp, the Dni to Nif and the holder's name to
    // Titular.
    EXPECT_EQ(row("A/2021/7"), "A/2021/7|2021/7|2021-11-10|||12345678Z|ANA SL|A|1|I|Reparación|100.0|21.0|121.0");
    // Both counters are left at the numbers just used.
    EXPECT_EQ(scalar(env.db(), "SELECT Factura FROM Clientes WHERE Codigo = '00001'").toInt(), 15);
    EXPECT_EQ(scalar(env.db(), "SELECT Factura FROM Empresa WHERE Control = 'A'").toInt(), 7);
    EXPECT_EQ(env.msg().texts(), QStringList{});

    // Two copies of a valid entry, each with a single field then cleared.
    SundryEntry noDate = entry(SundryType::Gastos, "00001"), zero = noDate;
    noDate.fecha = {};
    zero.total = {};
    // Each refused entry expects exactly one message. An empty company gives the upper-case one.
    const std::pair<SundryEntry, const char *> refused[] = {
        {noDate, "Debe indicar la fecha de la factura"},
        {entry(SundryType::Gastos, "00001", ""), "DEBE INTRODUCIR EMPRESA DE FACTURACION"},
        {entry(SundryType::Gastos, ""), "Debe indicar el cliente de la factura"},
        {entry(SundryType::Ingresos, ""), "Debe indicar el titular de la factura"},
        {entry(SundryType::Gastos, "00009"), "No existe el cliente 00009"},
        {entry(SundryType::Ingresos, "00001"), "No existe el titular 00001"},
        {zero, "Debe indicar el importe de la factura"},
    };
    // The messages are cleared before each save so each case is checked on its own. A refusal
    // returns an empty number rather than throwing.
    for (const auto &[e, message] : refused) {
        env.msg().clear();
        EXPECT_EQ(hub->save(e), QString()) << message;
        EXPECT_EQ(env.msg().texts(), QStringList{message});
    }
    // Only the two earlier saves wrote rows.
    EXPECT_EQ(scalar(env.db(), "SELECT COUNT(*) FROM Facturas").toInt(), 2);
}

TEST_F(SundryTest, TheListTakesTypeCompanyClientOrHolderAndDates)
{
    hub->save(entry(SundryType::Gastos, "00001"));                        // 00001/2021/15
    hub->save(entry(SundryType::Gastos, "00002", "B", Nov20));           // 00002/2021/1
    hub->save(entry(SundryType::Ingresos, "12345678Z", "A", Dec5));      // A/2021/7
    hub->save(entry(SundryType::Ingresos, "87654321X", "B", Nov10));     // B/2021/1
    // A regular invoice of the same client and date never shows.
    test::addInvoice(env.db(), "00001/2021/16", Nov20, "00001");
    // The choice is filled in order: type, client or holder, company, from date, up to date.
    struct Case {
        const char *name;
        SundryListChoice choice;
        QStringList expected;
    } cases[] = {
        {"expenses, no dates", {SundryType::Gastos}, {"00001/2021/15", "00002/2021/1"}},
        {"income, no dates", {SundryType::Ingresos}, {"A/2021/7", "B/2021/1"}},
        {"a company", {SundryType::Gastos, {}, "B"}, {"00002/2021/1"}},
        {"a client", {SundryType::Gastos, "00001"}, {"00001/2021/15"}},
        {"a holder's whole Dni", {SundryType::Ingresos, "12345678Z"}, {"A/2021/7"}},
        {"from a date", {SundryType::Ingresos, {}, {}, Nov20}, {"A/2021/7"}},
        {"up to a date", {SundryType::Gastos, {}, {}, {}, Nov10}, {"00001/2021/15"}},
        {"a client with a quote", {SundryType::Gastos, "0' OR '1'='1"}, {}},
    };
    for (const Case &c : cases) {
        env.msg().clear();
        // buildList returns true only when rows are found. Otherwise it posts "No existen datos
        // para Listado".
        EXPECT_EQ(hub->buildList(c.choice), !c.expected.isEmpty()) << c.name;
        QStringList listed;
        // Both date bounds include their day. Up to Nov10 keeps 00001/2021/15 (Nov10) and drops
        // 00002/2021/1 (Nov20). From Nov20 keeps only A/2021/7 (Dec5).
        Dataset &l = hub->TFacturasVarias();
        for (l.first(); !l.eof(); l.next())
            listed << l.field("NumFra").asString();
        EXPECT_EQ(listed, c.expected) << c.name;
        EXPECT_EQ(env.msg().texts(), c.expected.isEmpty() ? QStringList{"No existen datos para Listado"} : QStringList{}) << c.name;
    }
}

TEST_F(SundryTest, TheDialogEditsOnlyTheSundryInvoiceOfThatNumberAndDate)
{
    const QString numFra = hub->save(entry(SundryType::Gastos, "00001"));
    // A regular invoice with the same number and date.
    test::addInvoice(env.db(), numFra, Nov10, "00002", "TotalB=999");
    // The invoice is looked up by number and date. found() must be checked before the invoice is
    // used.
    SundryInvoiceEditor editor(env.session(), numFra, Nov10);
    ASSERT_TRUE(editor.found());
    // The client code shows it picked the sundry row, not the regular one.
    EXPECT_EQ(editor.invoice().field("CodLocal").asString(), "00001");
    // Made out to company B (10,5 %): the amounts stay as issued, at their own rate.
    editor.invoice().setValue("Control", "B");
    // Still 21 after the move to B's 10,5 %: the rate comes from the stored amounts, not the
    // company.
    EXPECT_EQ(editor.rate(), 21);
    editor.save();
    // Only the sundry row's company changed; its base, tax and total stay.
    EXPECT_EQ(scalar(env.db(), "SELECT Control || ' ' || ServicioB || ' ' || IvaB || ' ' || TotalB FROM Facturas WHERE CodLocal = '00001'")
                  .toString(),
              "B 100.0 21.0 121.0");
    // The regular row with the same number is untouched.
    EXPECT_EQ(scalar(env.db(), "SELECT Control || ' ' || TotalB FROM Facturas WHERE CodLocal = '00002'").toString(), "A 999.0");
    // A regular invoice is never found by the dialog.
    test::addInvoice(env.db(), "R/2021/1", Nov20, "00001");
    EXPECT_FALSE(SundryInvoiceEditor(env.session(), "R/2021/1", Nov20).found());
}

// An issued sundry invoice shows the rate it was issued at (worked out from its stored base and
// tax), whatever its company's rate is now, and its amounts stay as issued through any save of
// the dialog; an income invoice, numbered in its company's series, keeps its company.
TEST_F(SundryTest, AnIssuedSundryInvoiceKeepsItsAmountsAndShowsItsOwnRate)
{
    // At 21.125 % no company rate matches any case, so a correct rate must come from base and tax.
    // For example, 105 / 1000 gives 10.5.
    execute(env.db(), "UPDATE Empresa SET IvaS = 21.125");
    const struct Case {
        const char *name;
        SundryType tipo;
        const char *destino, *base, *tax, *total;
        double rate;
    } cases[] = {
        {"an expense at 10 %", SundryType::Gastos, "00001", "100", "10", "110", 10},
        {"an income at 10,5 %", SundryType::Ingresos, "12345678Z", "1000", "105", "1105", 10.5},
        {"an expense at 0 %", SundryType::Gastos, "00002", "50", "0", "50", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SundryEntry e = entry(c.tipo, c.destino);
        e.base = euros(c.base);
        e.tax = euros(c.tax);
        e.total = euros(c.total);
        const QString numFra = hub->save(e);
        ASSERT_FALSE(numFra.isEmpty());
        // A snapshot of the issued row, compared after the dialog saves.
        const QString issued = row(numFra);
        SundryInvoiceEditor editor(env.session(), numFra, Nov10);
        ASSERT_TRUE(editor.found());
        EXPECT_EQ(editor.rate(), c.rate);
        editor.invoice().setValue("ConceptoFactuVarias", "Otro concepto");
        editor.save();
        // The concept is the only field that differs after the save.
        EXPECT_EQ(row(numFra), QString(issued).replace("Reparación", "Otro concepto"));
        EXPECT_EQ(editor.rate(), c.rate);
    }
    // The income invoice A/2021/7 (company number 2021/7) cannot move to company B.
    SundryInvoiceEditor income(env.session(), "A/2021/7", Nov10);
    ASSERT_TRUE(income.found());
    income.invoice().setValue("Control", "B");
    // Unlike the refusals in the first test, this refusal throws a UserError.
    try {
        income.save();
        ADD_FAILURE() << "saved";
    } catch (const UserError &e) {
        EXPECT_EQ(e.message(), "La factura A/2021/7 lleva el número 2021/7 de la empresa A: no puede pasar a la empresa B. "
                               "Cancele y emita una factura nueva de la empresa B.");
    }
    // Cancel discards the pending company change; the stored row keeps A.
    income.cancel();
    EXPECT_EQ(scalar(env.db(), "SELECT Control FROM Facturas WHERE NumFra = 'A/2021/7'").toString(), "A");
}

// A counter left behind the stored invoices never gives a sundry invoice a number again.
TEST_F(SundryTest, ANumberAlreadyStoredIsRefusedAndTheCounterStays)
{
    // A regular invoice already holds 00001/2021/15, the number counter 14 would give next.
    execute(env.db(), "INSERT INTO Facturas (NumFra, Fecha, CodLocal, NomCliente, Control, FacturaVaria) "
                      "VALUES ('00001/2021/15', '2021-11-01', '00001', 'BAR UNO', 'A', 0)");
    try {
        hub->save(entry(SundryType::Gastos, "00001"));
        ADD_FAILURE() << "saved";
    } catch (const UserError &e) {
        // The message shows the stored invoice's date as dd/MM/yyyy.
        EXPECT_EQ(e.message(), "La factura 00001/2021/15 ya existe (del 01/11/2021). Su numeración va por detrás de las "
                               "facturas guardadas: corrija la «Última Factura» del cliente 00001 antes de emitir.");
    }
    // The counter was not advanced by the refused save.
    EXPECT_EQ(scalar(env.db(), "SELECT Factura FROM Clientes WHERE Codigo = '00001'").toInt(), 14);
    EXPECT_EQ(scalar(env.db(), "SELECT COUNT(*) FROM Facturas").toInt(), 1);
}

// A counter at the numbering's last number gives a sundry invoice no number: the save is refused
// naming it, nothing is written and the counter stays.
TEST_F(SundryTest, ACounterAtTheLastNumberIsNamedAndNothingIsSaved)
{
    // Both counters are set to 999999, the last number the numbering takes.
    execute(env.db(), "UPDATE Clientes SET Factura = 999999 WHERE Codigo = '00001'");
    execute(env.db(), "UPDATE Empresa SET Factura = 999999 WHERE Control = 'A'");
    const std::pair<SundryEntry, const char *> cases[] = {
        {entry(SundryType::Gastos, "00001"), "la «Última Factura» del cliente 00001"},
        {entry(SundryType::Ingresos, "12345678Z"), "el campo «Factura» de la empresa A (Configuración de Empresa)"},
    };
    for (const auto &[e, counter] : cases) {
        try {
            hub->save(e);
            ADD_FAILURE() << "saved";
        } catch (const UserError &err) {
            // The counter value is printed with a dot as the thousands separator.
            EXPECT_EQ(err.message(), "No se puede emitir la factura: " + QString::fromUtf8(counter)
                                         + " va por el número 999.999 y la numeración de facturas llega hasta el 999.999, no admite otro.");
        }
    }
    EXPECT_EQ(scalar(env.db(), "SELECT Factura FROM Clientes WHERE Codigo = '00001'").toInt(), 999999);
    EXPECT_EQ(scalar(env.db(), "SELECT Factura FROM Empresa WHERE Control = 'A'").toInt(), 999999);
    // Neither refused save wrote a row.
    EXPECT_EQ(scalar(env.db(), "SELECT COUNT(*) FROM Facturas").toInt(), 0);
}

// An invoice whose key holds an empty part (a holder's invoice stored without a name, as a
// transfer file may bring one) is found by its key to print it and to stamp its sending.
TEST_F(SundryTest, AnInvoiceWhoseKeyHoldsAnEmptyPartIsFoundByItsKey)
{
    ASSERT_EQ(hub->save(entry(SundryType::Ingresos, "12345678Z")), "A/2021/7");
    // The key's client code and name are now NULL in the stored row.
    execute(env.db(), "UPDATE Facturas SET CodLocal = NULL, NomCliente = NULL WHERE NumFra = 'A/2021/7'");
    // Empty strings stand for the key's client code and name.
    const InvoiceKey key{QStringLiteral("A/2021/7"), QString(), QString(), Nov10};
    EXPECT_EQ(sundryInvoiceDocument(env.session(), {key}, true, 1)->rows().size(), 1);
    // The dialect's key condition with the key's binds matches the one row, so empty key parts
    // match NULL columns.
    EXPECT_EQ(scalar(env.db(), QStringLiteral("SELECT COUNT(*) FROM Facturas") + invoiceKeyCondition(env.db().dialect()), invoiceKeyBinds(key))
                  .toInt(),
              1);
}
