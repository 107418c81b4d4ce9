#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "app/all_tables.h"
#include "invoicing/invoice_issuing.h"
#include "invoicing/invoice_layouts.h"
#include "invoicing/invoice_numbers.h"
#include "invoicing/invoicing_tables.h"
#include "invoicing/issuing_listing.h"
#include "platform/dataset.h"
#include "platform/errors.h"
#include "support/expected_file.h"
#include "support/invariants.h"
#include "support/qt_print.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::invoicing;

inline namespace invoice_issuing_test {

const QDate Nov1(2021, 11, 1), Nov10(2021, 11, 10), Nov20(2021, 11, 20), Nov30(2021, 11, 30), Dec1(2021, 12, 1);

// Two companies (A invoices at 21 % services and 10 % income, its counter at 6), three clients
// (00001 counted up to 14, 00003 whose holder has a record) and their machines.
struct IssuingTest : ::testing::Test {
    test::TestEnv env{QDateTime(Dec1, QTime(9, 0))};
    std::unique_ptr<InvoiceIssuing> hub;

    void SetUp() override
    {
        Database &db = env.db();
        execute(db, "INSERT INTO Empresa (Control, Empresa, IvaS, IvaR, Factura) VALUES ('A', 'UNA', 21, 10, 6), ('B', 'OTRA', 21, 21, 0)");
        execute(db, "INSERT INTO Clientes (Codigo, Local, Nif, Titular, Factura) VALUES "
                    "('00001', 'BAR UNO', '11A', 'PEPE', 14), ('00002', 'BAR DOS', '22B', 'LUIS', 0), "
                    "('00003', 'BAR TRES', '33C', 'VIEJO', 3)");
        execute(db, "INSERT INTO Titulares (Dni, Titular) VALUES ('33C', 'ANA SL')");
        execute(db, "INSERT INTO MAQUINAS (Codigo, Tipo, Modelo, Permiso, Guia, Serie) VALUES "
                    "('0001', 'B', 'M1', 'P1', 'G1', 'S1'), ('0002', 'A', 'M2', 'P2', 'G2', 'S2'), "
                    "('0003', 'J', 'M3', 'P3', 'G3', 'S3'), ('0004', 'B', 'M1', 'P4', 'G4', 'S4'), "
                    "('0005', 'B', 'M1', 'P5', 'G5', 'S5'), ('0006', 'X', 'MX', 'P6', 'G6', 'S6'), "
                    "('0007', 'Z', 'MZ', 'P7', 'G7', 'S7')");
        hub = std::make_unique<InvoiceIssuing>(env.session());
        hub->begin();
    }
    // A collection: amounts as "bruto local empresa tasas".
    void collect(const QDate &d, const QString &local, const QString &maq, const QString &tipo, const QString &modelo,
                 const QString &empresa, double bruto, double loc, double emp, double tasas, const QString &factura = {})
    {
        execute(env.db(),
                "INSERT INTO Recauda (Fecha, CodLocal, Maquina, Tipo, Modelo, Empresa, EurBruto, EurLocal, EurEmpresa, EurTasas, Factura) "
                "VALUES (:d, :l, :m, :t, :mo, :e, :b, :lo, :em, :ta, :f)",
                {{":d", d}, {":l", local}, {":m", maq}, {":t", tipo}, {":mo", modelo}, {":e", empresa}, {":b", bruto},
                 {":lo", loc}, {":em", emp}, {":ta", tasas}, {":f", factura.isEmpty() ? QVariant() : QVariant(factura)}});
    }
    // A small month: client 00001 with one machine of each group, 00002 and 00003 with one B
    // machine each (00003's of company B), plus what never qualifies.
    void month()
    {
        collect(Nov10, "00001", "0001", "B", "M1", "A", 100, 40, 45, 15);
        collect(Nov20, "00001", "0001", "B", "M1", "A", 50, 20, 25, 5);
        collect(Nov10, "00001", "0002", "A", "M2", "A", 110, 33, 60, 17);
        collect(Nov10, "00001", "0003", "J", "M3", "A", 220, 121, 80, 19);
        collect(Nov10, "00002", "0004", "B", "M1", "A", 10, 5, 5, 0);
        collect(Nov10, "00003", "0005", "B", "M1", "B", 30, 10, 15, 5);
        collect(Nov30, "00001", "0001", "B", "M1", "A", 1000, 1000, 0, 0, "00001/2021/14*2021/6");   // invoiced already
        collect(Nov10, "99999", "0001", "B", "M1", "A", 1000, 1000, 0, 0);                          // the warehouse
        collect(Dec1, "00001", "0001", "B", "M1", "A", 1000, 1000, 0, 0);                           // after the period
    }
    IssuingChoice november(bool soloEmpresa = true)
    {
        IssuingChoice c;
        c.desde = Nov1;
        c.hasta = Nov30;
        c.fechaFra = Nov30;
        c.empresa = "A";
        c.soloEmpresa = soloEmpresa;
        return c;
    }
    QString value(const QString &sql) { return scalar(env.db(), sql).toString(); }
    // The preliminary invoices: this workstation's own.
    Database &work() { return preliminaryDatabase(env.session()); }
    QString draft(const QString &sql) { return scalar(work(), sql).toString(); }
    // The preliminary lines as "client/machine", in the lines' order.
    QStringList lines()
    {
        return columnTexts(work(), "SELECT Cli || '/' || Maquina FROM LineAux ORDER BY Cli, Maquina");
    }
};

} // namespace

TEST_F(IssuingTest, PreparationSumsEachMachinesPendingCollectionsIntoLinesAndGroups)
{
    month();
    ASSERT_TRUE(hub->prepare(november()));
    EXPECT_EQ(columnTexts(work(), "SELECT NumFra || ' ' || FacturaEmp FROM FactuAux ORDER BY CodLocal"),
              (QStringList{"00001/2021/15 2021/7", "00002/2021/1 2021/8"}));

    Dataset &f = hub->TFactuaux();
    ASSERT_TRUE(f.locate("CodLocal", "00001"));
    struct Expect {
        const char *field;
        QString value;
    } expected[] = {
        {"NomCliente", "BAR UNO"}, {"Nif", "11A"},         {"Titular", "PEPE"},       {"Control", "A"},
        {"Fecha", "30/11/2021"},   {"FacturaVaria", "No"},
        // B: 150 of income without tax; services 60 split at 21 %.
        {"RecaudaB", "150,00"},    {"CantiMaqB", "1"},     {"TotalB", "60,00"},       {"ServicioB", "49,59"}, {"IvaB", "10,41"},
        // A: income 110 split at 10 %; services 33 at 21 %.
        {"IngresosA", "110,00"},   {"RecaudaA", "100,00"}, {"IvaReperA", "10,00"},    {"CantiMaqA", "1"},
        {"TotalA", "33,00"},       {"ServicioA", "27,27"}, {"IvaA", "5,73"},
        // J: income 220 at 10 %, services 121 at 21 %.
        {"IngresosJ", "220,00"},   {"RecaudaJ", "200,00"}, {"IvaReperJ", "20,00"},    {"CantiMaqJ", "1"},
        {"TotalJ", "121,00"},      {"ServicioJ", "100,00"}, {"IvaJ", "21,00"},
    };
    for (const Expect &e : expected)
        EXPECT_EQ(f.field(e.field).displayText(), e.value) << e.field;
    // Four decimals are kept: base and tax add up to the total exactly.
    EXPECT_EQ(f.field("ServicioB").asMoney() + f.field("IvaB").asMoney(), Money::fromInt(60));

    // One line per machine, the lines of one type together; the invoiced collection, the
    // warehouse's and December's left out.
    EXPECT_EQ(columnTexts(work(), "SELECT Maquina || ' ' || Tipo || ' ' || Modelo || ' ' || Permiso || ' ' || Guia || ' ' || SERIE "
                                    "|| ' ' || Bruto || ' ' || Local || ' ' || Neto || ' ' || TipoIva FROM LineAux "
                                    "WHERE Factura = '00001/2021/15' ORDER BY ID"),
              (QStringList{"0002 A M2 P2 G2 S2 110.0 33.0 77.0 21.0", "0001 B M1 P1 G1 S1 150.0 60.0 90.0 21.0",
                           "0003 J M3 P3 G3 S3 220.0 121.0 99.0 21.0"}));
    const auto sums = hub->sums();
    EXPECT_EQ(sums.b, Money::fromInt(160));
    EXPECT_EQ(sums.a, Money::fromInt(110));
    EXPECT_EQ(sums.j, Money::fromInt(220));
    // Nothing is numbered for good yet.
    EXPECT_EQ(value("SELECT Factura FROM Clientes WHERE Codigo = '00001'"), "14");
    EXPECT_EQ(value("SELECT Factura FROM Empresa WHERE Control = 'A'"), "6");
}

TEST_F(IssuingTest, TheFiltersChooseTheCollections)
{
    month();
    struct Case {
        const char *name;
        IssuingChoice choice;
        QStringList expected;
    };
    IssuingChoice any = november(false), one = november(), several = november(false), typeA = november(), model = november(false);
    one.local = "00002";
    several.clientes = {"00002", "00003"};
    several.local.clear();
    typeA.tipo = "A";
    model.modelo = "M1";
    const Case cases[] = {
        {"the company's collections", november(), {"00001/0001", "00001/0002", "00001/0003", "00002/0004"}},
        {"any company's", any, {"00001/0001", "00001/0002", "00001/0003", "00002/0004", "00003/0005"}},
        {"one client", one, {"00002/0004"}},
        {"a client list", several, {"00002/0004", "00003/0005"}},
        {"a machine type", typeA, {"00001/0002"}},
        {"a model", model, {"00001/0001", "00002/0004", "00003/0005"}},
    };
    for (const Case &c : cases) {
        hub->cancel();
        ASSERT_TRUE(hub->prepare(c.choice)) << c.name;
        EXPECT_EQ(lines(), c.expected) << c.name;
    }
    // The holder of a client with a holder's record is that record's.
    EXPECT_EQ(draft("SELECT Titular FROM FactuAux WHERE CodLocal = '00003'"), "ANA SL");
}

TEST_F(IssuingTest, MissingInputOrNothingToInvoiceStopsBeforeAnythingIsPrepared)
{
    month();
    IssuingChoice noPeriod = november(), noCompany = november(), noDate = november(), empty = november();
    noPeriod.hasta = {};
    noCompany.empresa.clear();
    noDate.fechaFra = {};
    empty.desde = empty.hasta = Dec1.addDays(1);
    const std::pair<IssuingChoice, const char *> cases[] = {
        {noPeriod, "Debe indicar el periodo de las recaudaciones a facturar"},
        {noCompany, "DEBE INTRODUCIR EMPRESA DE FACTURACION"},
        {noDate, "Debe indicar la fecha de las facturas"},
        {empty, "No existen recaudaciones pendientes de facturar en este periodo"},
    };
    for (const auto &[choice, message] : cases) {
        env.msg().clear();
        EXPECT_FALSE(hub->prepare(choice)) << message;
        EXPECT_EQ(env.msg().texts(), QStringList{message});
        EXPECT_FALSE(hub->preliminaryOpen()) << message;
        EXPECT_EQ(draft("SELECT COUNT(*) FROM FactuAux"), "0") << message;
    }
}

TEST_F(IssuingTest, GrabarSavesStampsAndAdvancesTheCountersOnce)
{
    month();
    ASSERT_TRUE(hub->prepare(november()));
    EXPECT_EQ(hub->save(), 2);
    EXPECT_FALSE(hub->preliminaryOpen());
    EXPECT_EQ(columnTexts(env.db(), "SELECT NumFra || ' ' || FacturaEmp || ' ' || CantiMaqB FROM Facturas ORDER BY NumFra"),
              (QStringList{"00001/2021/15 2021/7 1", "00002/2021/1 2021/8 1"}));
    EXPECT_EQ(value("SELECT COUNT(*) FROM Lineas"), "4");
    EXPECT_EQ(columnTexts(env.db(), "SELECT Maquina || ' ' || Factura FROM Recauda WHERE Fecha < '2021-11-30' AND CodLocal <> '99999' "
                                    "ORDER BY Maquina, Fecha"),
              (QStringList{"0001 00001/2021/15*2021/7", "0001 00001/2021/15*2021/7", "0002 00001/2021/15*2021/7",
                           "0003 00001/2021/15*2021/7", "0004 00002/2021/1*2021/8", ""}));
    EXPECT_EQ(columnTexts(env.db(), "SELECT Codigo || ' ' || Factura FROM Clientes WHERE Codigo < '9' ORDER BY Codigo"),
              (QStringList{"00001 15", "00002 1", "00003 3"}));
    EXPECT_EQ(value("SELECT Factura FROM Empresa WHERE Control = 'A'"), "8");
    EXPECT_EQ(draft("SELECT COUNT(*) FROM FactuAux") + draft("SELECT COUNT(*) FROM LineAux"), "00");
    // Invoiced collections never come again.
    EXPECT_FALSE(hub->prepare(november()));
    EXPECT_EQ(env.msg().last(), "No existen recaudaciones pendientes de facturar en este periodo");
}

TEST_F(IssuingTest, GrabarIsAllOrNothing)
{
    struct Case {
        const char *name;
        const char *meanwhile;   // what another workstation does between preparing and saving
    } cases[] = {
        {"a collection invoiced meanwhile", "UPDATE Recauda SET Factura = 'OTRA' WHERE CodLocal = '00002'"},
        {"a collection removed meanwhile", "DELETE FROM Recauda WHERE CodLocal = '00002'"},
        {"a client's counter moved", "UPDATE Clientes SET Factura = 15 WHERE Codigo = '00002'"},
        {"the company's counter moved", "UPDATE Empresa SET Factura = 7 WHERE Control = 'A'"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        execute(env.db(), "DELETE FROM Recauda");
        execute(env.db(), "UPDATE Clientes SET Factura = 14 WHERE Codigo = '00001'");
        execute(env.db(), "UPDATE Clientes SET Factura = 0 WHERE Codigo = '00002'");
        execute(env.db(), "UPDATE Empresa SET Factura = 6 WHERE Control = 'A'");
        month();
        hub->cancel();
        ASSERT_TRUE(hub->prepare(november()));
        execute(env.db(), c.meanwhile);
        const QString counters = value("SELECT GROUP_CONCAT(Factura) FROM Clientes") + value("SELECT GROUP_CONCAT(Factura) FROM Empresa");
        EXPECT_THROW(hub->save(), UserError);
        EXPECT_EQ(value("SELECT COUNT(*) FROM Facturas") + value("SELECT COUNT(*) FROM Lineas"), "00");
        EXPECT_EQ(value("SELECT COUNT(*) FROM Recauda WHERE Factura LIKE '%/2021/%*2021/%' AND Factura NOT LIKE '%/14*%'"), "0");
        EXPECT_EQ(value("SELECT GROUP_CONCAT(Factura) FROM Clientes") + value("SELECT GROUP_CONCAT(Factura) FROM Empresa"), counters);
        // The preliminary invoices stay for the user to cancel.
        EXPECT_EQ(draft("SELECT COUNT(*) FROM FactuAux"), "2");
    }
}

// A counter at the numbering's last number, or set by hand beyond it or below zero, stops the
// preparation naming it: nothing overflows and every number prepared fits its collections.
TEST_F(IssuingTest, ACounterThatCannotGoOnIsNamedAndNothingIsPrepared)
{
    struct Case {
        const char *name;
        qlonglong client, company;   // the counters of client 00001 and company A
        const char *message;         // empty: prepared
    } cases[] = {
        {"both at their last numbers but one", 999998, 999997, ""},
        {"the client's at the last", 999999, 6,
         "No se puede emitir la factura: la «Última Factura» del cliente 00001 va por el número 999.999 y la numeración de "
         "facturas llega hasta el 999.999, no admite otro."},
        {"the company's reaching the last with the second client", 14, 999998,
         "No se puede emitir la factura: el campo «Factura» de la empresa A (Configuración de Empresa) va por el número "
         "999.999 y la numeración de facturas llega hasta el 999.999, no admite otro."},
        {"the client's at the top of a 64-bit number", 9223372036854775807LL, 6,
         "No se puede emitir la factura: la «Última Factura» del cliente 00001 va por el número 9.223.372.036.854.775.807 y "
         "la numeración de facturas llega hasta el 999.999, no admite otro."},
        {"the company's below zero", 14, -3,
         "No se puede emitir la factura: el campo «Factura» de la empresa A (Configuración de Empresa) tiene el número -3, "
         "que no es válido. Corríjalo antes de emitir."},
    };
    month();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        hub->cancel();
        env.msg().clear();
        execute(env.db(), "UPDATE Clientes SET Factura = :n WHERE Codigo = '00001'", {{":n", c.client}});
        execute(env.db(), "UPDATE Empresa SET Factura = :n WHERE Control = 'A'", {{":n", c.company}});
        const bool prepared = hub->prepare(november());
        EXPECT_EQ(prepared, QByteArray(c.message).isEmpty());
        if (prepared) {
            EXPECT_EQ(columnTexts(work(), "SELECT NumFra || ' ' || FacturaEmp FROM FactuAux ORDER BY NumFra"),
                      (QStringList{"00001/2021/999999 2021/999998", "00002/2021/1 2021/999999"}));
        } else {
            EXPECT_EQ(env.msg().last(), QString::fromUtf8(c.message) + " No se ha preparado ninguna factura.");
            EXPECT_EQ(draft("SELECT COUNT(*) FROM FactuAux"), "0");
        }
    }
    EXPECT_TRUE(fitsCollectionLink("00001/2021/999999", "2021/999999"));
}

// Numbers as the counters read them: a sequence is digits only, and the issuing continues only
// a sequence up to the last.
TEST(InvoiceNumbers, ASequenceIsDigitsAndTheIssuingContinuesItOnlyUpToTheLast)
{
    struct Case {
        const char *number;
        std::optional<qlonglong> sequence;
        bool continuable;
    } cases[] = {
        {"A/2021/15", 15, true},
        {"2021/ 7", 7, true},
        {"2021/999999", 999999, true},
        {"2021/1000000", 1000000, false},
        {"00002/2026/999999999999999999", 999999999999999999LL, false},
        {"2026/9223372036854775807", 9223372036854775807LL, false},
        {"2026/9223372036854775808", std::nullopt, false},   // more than a 64-bit number holds
        {"2026/-5", std::nullopt, true},                     // no sequence: it moves no counter
        {"2026/+5", std::nullopt, true},
        {"F-001", std::nullopt, true},
        {"2026/", std::nullopt, true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(invoiceSequence(QString::fromLatin1(c.number)), c.sequence) << c.number;
        EXPECT_EQ(continuableInvoiceNumber(QString::fromLatin1(c.number)), c.continuable) << c.number;
    }
    const std::pair<qlonglong, std::optional<qlonglong>> next[] = {
        {0, 1}, {999998, 999999}, {999999, std::nullopt}, {9223372036854775807LL, std::nullopt}, {-1, std::nullopt}};
    for (const auto &[last, after] : next)
        EXPECT_EQ(nextInvoiceSequence(last), after) << last;
}

TEST(InvoiceNumbers, LoweringANumberTouchesOnlyItsSequence)
{
    const std::pair<QString, std::optional<QString>> cases[] = {
        {"A/2021/15", QString("A/2021/14")}, {"00001/2021/1", QString("00001/2021/0")}, {"A2021", std::nullopt},
        {"A/2021", std::nullopt},           {"A/2021/x", std::nullopt},               {"A/B/2021/3", std::nullopt},
    };
    for (const auto &[number, lowered] : cases)
        EXPECT_EQ(lowerInvoiceNumber(number), lowered) << number.toStdString();
}

TEST_F(IssuingTest, RetrodecerNumFraRenamesAPreliminaryInvoiceAndItsLines)
{
    month();
    ASSERT_TRUE(hub->prepare(november()));
    hub->RetrodecerNumFra("00001/2021/15");
    hub->RetrodecerNumFra("00002");   // not a number of three parts: left alone
    EXPECT_EQ(columnTexts(work(), "SELECT NumFra FROM FactuAux ORDER BY NumFra"), (QStringList{"00001/2021/14", "00002/2021/1"}));
    EXPECT_EQ(columnTexts(work(), "SELECT DISTINCT Factura FROM LineAux ORDER BY Factura"), (QStringList{"00001/2021/14", "00002/2021/1"}));
    EXPECT_TRUE(hub->TFactuaux().locate("NumFra", "00001/2021/14"));
    // Saved, the client's counter stands at the number given.
    hub->save();
    EXPECT_EQ(value("SELECT Factura FROM Clientes WHERE Codigo = '00001'"), "14");
}

TEST_F(IssuingTest, ClosingWaitsForPreliminaryInvoicesToBeSavedOrCancelled)
{
    EXPECT_TRUE(hub->mayClose());
    month();
    ASSERT_TRUE(hub->prepare(november()));
    EXPECT_FALSE(hub->mayClose());
    EXPECT_EQ(env.msg().texts(), QStringList{"Hay facturas sin grabar, para salir debe guardar o cancelar las facturas."});
    hub->cancel();
    EXPECT_TRUE(hub->mayClose());
    EXPECT_EQ(draft("SELECT COUNT(*) FROM LineAux"), "0");
}

TEST_F(IssuingTest, TheListOfInvoicesToIssueMatchesExpectedPages)
{
    month();
    ASSERT_TRUE(hub->prepare(november(false)));
    TFLisFacturasPrevias listing(env.session(), hub->heading());
    test::expectMatchesFile(RAVELMON_EXPECTED("issuing_listing.txt"), listing.render()->dump());
}

// Collections with half cents: the issued invoice keeps their sums (its lines 569,99 and
// 506,725, its services 1.076,715), and every document prints its lines to the cent adding up to
// the totals under them (569,99 + 506,73 = 1.076,72), its collections to their lines, and each
// type's base and tax to the type's total.
TEST_F(IssuingTest, PrintedLinesAddUpToThePrintedTotals)
{
    collect(Nov10, "00001", "0001", "B", "M1", "A", 1000, 569.99, 400, 30.01);
    collect(Nov10, "00001", "0004", "B", "M1", "A", 600, 300.3625, 250, 49.6375);
    collect(Nov20, "00001", "0004", "B", "M1", "A", 400, 206.3625, 150, 43.6375);
    ASSERT_TRUE(hub->prepare(november()));
    ASSERT_EQ(hub->save(), 1);
    EXPECT_EQ(value("SELECT Local FROM Lineas WHERE Maquina = '0004'").toDouble(), 506.725);
    EXPECT_EQ(value("SELECT TotalB FROM Facturas").toDouble(), 1076.715);

    InvoicePrintSettings st = hub->settings();
    st.detalleMaq = true;
    const std::vector<InvoiceKey> keys{{"00001/2021/15", "00001", "BAR UNO", Nov30}};
    const QString dump = invoiceDocument(env.session(), InvoiceDocumentKind::Expense, true, "A", st, keys)->render()->dump();
    test::expectMatchesFile(RAVELMON_EXPECTED("invoice_lines_to_the_cent.txt"), dump);
    EXPECT_EQ(test::brokenInvariants(env.db()), QStringList());
}

// Printed before "Grabar", a preliminary invoice with collection detail lists the collections it
// will invoice, though none carries its number yet.
TEST_F(IssuingTest, APreliminaryInvoiceListsTheCollectionsItWillInvoice)
{
    month();
    ASSERT_TRUE(hub->prepare(november()));
    InvoicePrintSettings st = hub->settings();
    st.detalleMaq = true;
    ASSERT_TRUE(hub->TFactuaux().locate("CodLocal", "00001"));
    const std::vector<InvoiceKey> keys{invoiceKeyOf(hub->TFactuaux())};
    for (auto kind : {InvoiceDocumentKind::Expense, InvoiceDocumentKind::Income}) {
        const QString dump = invoiceDocument(env.session(), kind, true, "A", st, keys, InvoiceTables::preliminary())->render()->dump();
        for (const char *day : {"10/11/2021", "20/11/2021"})
            EXPECT_TRUE(dump.contains(QString::fromLatin1(day))) << int(kind) << ' ' << day;
    }
}

// An "X" machine collected beside B, A and J machines: its money goes into group B's totals, so
// every collection stamped is in a total, and each printed document shows it there.
TEST_F(IssuingTest, AnXMachineIsInvoicedWithGroupB)
{
    collect(Nov10, "00001", "0001", "B", "M1", "A", 100, 40, 45, 15);
    collect(Nov10, "00001", "0002", "A", "M2", "A", 110, 33, 60, 17);
    collect(Nov10, "00001", "0003", "J", "M3", "A", 220, 121, 80, 19);
    collect(Nov10, "00001", "0006", "X", "MX", "A", 200, 80, 100, 20);
    collect(Nov20, "00001", "0006", "X", "MX", "A", 1500, 600, 750, 150);
    ASSERT_TRUE(hub->prepare(november()));
    Dataset &f = hub->TFactuaux();
    ASSERT_TRUE(f.locate("CodLocal", "00001"));
    const struct {
        const char *field;
        const char *value;
    } totals[] = {
        // B and X: income 100 + 1.700 without tax; services 40 + 680 at 21 %.
        {"RecaudaB", "1.800,00"}, {"CantiMaqB", "2"},        {"TotalB", "720,00"},    {"ServicioB", "595,04"}, {"IvaB", "124,96"},
        {"IngresosA", "110,00"},  {"CantiMaqA", "1"},        {"TotalA", "33,00"},
        {"IngresosJ", "220,00"},  {"CantiMaqJ", "1"},        {"TotalJ", "121,00"},
    };
    for (const auto &t : totals)
        EXPECT_EQ(f.field(t.field).displayText(), QString::fromUtf8(t.value)) << t.field;
    EXPECT_EQ(hub->sums().b, Money::fromInt(1800));
    // Every collection's gross is in one of the totals.
    EXPECT_EQ(f.field("RecaudaB").asMoney() + f.field("IngresosA").asMoney() + f.field("IngresosJ").asMoney(),
              Money::fromDb(scalar(env.db(), "SELECT SUM(EurBruto) FROM Recauda WHERE CodLocal = '00001'")));

    ASSERT_EQ(hub->save(), 1);
    EXPECT_EQ(columnTexts(env.db(), "SELECT Maquina || ' ' || Factura FROM Recauda ORDER BY Maquina, Fecha"),
              (QStringList{"0001 00001/2021/15*2021/7", "0002 00001/2021/15*2021/7", "0003 00001/2021/15*2021/7",
                           "0006 00001/2021/15*2021/7", "0006 00001/2021/15*2021/7"}));

    // The printed documents: the summary's B block holds X, the line documents close a type X
    // whose income carries no tax.
    execute(env.db(), "UPDATE Empresa SET Empresa = 'RECREATIVOS UNA', CIF = 'B4500', Pie1 = 'Pie primero' WHERE Control = 'A'");
    InvoicePrintSettings st;
    st.concepto = "Servicios de noviembre";
    st.verIva = st.verFdo = true;
    st.detalleMaq = true;
    const std::vector<InvoiceKey> keys{{"00001/2021/15", "00001", "BAR UNO", Nov30}};
    const struct {
        InvoiceDocumentKind kind;
        bool collections;
        const char *expected;
    } documents[] = {
        {InvoiceDocumentKind::Summary, false, "invoice_x_summary.txt"},
        {InvoiceDocumentKind::Expense, true, "invoice_x_expense.txt"},
        {InvoiceDocumentKind::Income, true, "invoice_x_income.txt"},
    };
    for (const auto &d : documents)
        test::expectMatchesFile(test::sourceFolder(__FILE__) + "/expected/" + d.expected,
                                invoiceDocument(env.session(), d.kind, d.collections, "A", st, keys)
                                    ->render(QDateTime(Dec1, QTime(9, 0)))
                                    ->dump());
}

// A client without a holder gives an invoice without a NIF: the preparation names each such
// invoice (the others are not named); its client given a holder, prepared again, nothing is said
// and the invoices are stored with their NIF.
TEST_F(IssuingTest, TheInvoicesThatWouldGoOutWithoutANifAreNamed)
{
    month();
    execute(env.db(), "UPDATE Clientes SET Nif = NULL, Titular = NULL WHERE Codigo = '00002'");
    env.msg().clear();
    ASSERT_TRUE(hub->prepare(november()));
    EXPECT_EQ(env.msg().texts(), QStringList{InvoiceIssuing::WithoutNif + "\n00002/2021/1 (cliente 00002 BAR DOS)"});
    // With every holder, nothing is said.
    hub->cancel();
    execute(env.db(), "UPDATE Clientes SET Nif = '22B' WHERE Codigo = '00002'");
    env.msg().clear();
    ASSERT_TRUE(hub->prepare(november()));
    EXPECT_EQ(env.msg().texts(), QStringList());
    EXPECT_EQ(hub->save(), 2);
    EXPECT_EQ(value("SELECT COUNT(*) FROM Facturas WHERE COALESCE(Nif, '') = ''"), "0");
}

// A machine whose type no group takes stops the preparation, named: its collections stay
// pending, never stamped with an invoice that would not hold their money.
TEST_F(IssuingTest, AMachineOfATypeInNoGroupStopsThePreparation)
{
    collect(Nov10, "00001", "0001", "B", "M1", "A", 100, 40, 45, 15);
    collect(Nov10, "00001", "0007", "Z", "MZ", "A", 50, 20, 25, 5);
    collect(Nov10, "00002", "0004", "", "", "A", 10, 5, 5, 0);
    execute(env.db(), "UPDATE MAQUINAS SET Tipo = NULL WHERE Codigo = '0004'");
    EXPECT_FALSE(hub->prepare(november()));
    EXPECT_EQ(env.msg().texts(), QStringList{InvoiceIssuing::UnplacedTypes + "\nMáquina 0007 del cliente 00001: tipo \"Z\""
                                             "\nMáquina 0004 del cliente 00002: tipo vacío"});
    EXPECT_FALSE(hub->preliminaryOpen());
    EXPECT_EQ(draft("SELECT COUNT(*) FROM FactuAux"), "0");
    EXPECT_EQ(hub->save(), 0);
    EXPECT_EQ(value("SELECT COUNT(*) FROM Recauda WHERE Factura IS NOT NULL"), "0");
}

// Whatever left a counter behind the stored invoices (an import, a hand edit, an old copy), the
// issuing never gives a number again: it refuses and says which counter to correct.
TEST_F(IssuingTest, ANumberAlreadyStoredIsNeverIssuedAgain)
{
    struct Case {
        const char *name;
        const char *stored;   // an invoice already stored
        const char *message;
    } cases[] = {
        {"the client's next number",
         "INSERT INTO Facturas (NumFra, Fecha, CodLocal, NomCliente, Control, FacturaVaria) "
         "VALUES ('00001/2021/15', '2021-11-15', '00001', 'BAR UNO', 'A', 0)",
         "La factura 00001/2021/15 ya existe (del 15/11/2021). Su numeración va por detrás de las facturas guardadas: "
         "corrija la «Última Factura» del cliente 00001 antes de emitir."},
        {"the company's next number",
         "INSERT INTO Facturas (NumFra, FacturaEmp, Fecha, CodLocal, NomCliente, Control, FacturaVaria) "
         "VALUES ('A/2021/7', '2021/7', '2021-11-15', '', '', 'A', 1)",
         "El número de factura 2021/7 de la empresa A ya lo tiene la factura A/2021/7 (del 15/11/2021). Su numeración va "
         "por detrás de las facturas guardadas: corrija el campo «Factura» de la empresa A (Configuración de Empresa) antes "
         "de emitir."},
    };
    month();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        execute(env.db(), "DELETE FROM Facturas");
        execute(env.db(), c.stored);
        hub->cancel();
        EXPECT_FALSE(hub->prepare(november()));
        EXPECT_EQ(env.msg().last(), QString::fromUtf8(c.message) + " No se ha preparado ninguna factura.");
        // Stored between the preparation and "Grabar": refused under the lock, nothing written.
        execute(env.db(), "DELETE FROM Facturas");
        hub->cancel();
        ASSERT_TRUE(hub->prepare(november()));
        execute(env.db(), c.stored);
        try {
            hub->save();
            ADD_FAILURE() << "saved";
        } catch (const UserError &e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message) + " No se ha grabado ninguna factura.");
        }
        EXPECT_EQ(value("SELECT COUNT(*) FROM Facturas") + value("SELECT COUNT(*) FROM Lineas"), "10");
        EXPECT_EQ(value("SELECT COUNT(*) FROM Recauda WHERE Factura LIKE '%/15*%' OR Factura LIKE '%/1*%'"), "0");
    }
}

// A company's number is looked for once per invoice an issuing or an import stores: by an index,
// also in a database made before the index was declared (the start-up makes it).
TEST(InvoiceTables, ACompanyNumberIsFoundByAnIndexAlsoInADatabaseMadeBeforeIt)
{
    QTemporaryDir dir;
    Schema schema;
    declareAllTables(schema);
    DbConfig cfg;
    cfg.database = dir.filePath("Ravelmon.sqlite");
    {
        Database before("Ravelmon", cfg, &schema);
        before.open();
        before.ensureSchema();
        execute(before, "DROP INDEX Facturas_iFacEmpresa");   // as the version before left it
    }
    Database db("Ravelmon", cfg, &schema);
    db.open();
    db.ensureSchema();
    QStringList plan;
    SqlQuery q(db, "EXPLAIN QUERY PLAN SELECT NumFra FROM Facturas WHERE Control = :c AND FacturaEmp = :e");
    q.bind(":c", "E1").bind(":e", "2026/1").exec();
    while (q.next())
        plan << q.value(3).toString();
    EXPECT_TRUE(plan.join(' ').contains("USING INDEX Facturas_iFacEmpresa")) << plan.join(' ').toStdString();
}
