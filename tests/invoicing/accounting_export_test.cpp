#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "invoice_world.h"
#include "invoicing/accounting_entries.h"
#include "invoicing/accounting_formats.h"
#include "invoicing/invoice_amounts.h"
#include "invoicing/invoice_layouts.h"
#include "invoicing/invoice_listings.h"
#include "platform/database.h"
#include "support/expected_file.h"
#include "support/qt_print.h"
#include "support/test_env.h"
#include "support/xlsx_dump.h"

using namespace ravelmon;
using namespace ravelmon::invoicing;

inline namespace accounting_export_test {

const QDate Day(2026, 3, 10);
// A name with an accent, "ñ", the typed apostrophe the record windows store and a quote.
const QString OddName = QStringLiteral("JOSÉ O´NEIL \"EL ÑU\"");

struct Books {
    test::TestEnv env;
    Database &db = env.db();

    Books()
    {
        execute(db, QStringLiteral(
                        "INSERT INTO Empresa (Control, Empresa, EmpresaPredeterminada, IvaS, IvaR, IngresosA, IngresosB, IngresosJ, "
                        "GastosA, GastosB, GastosJ, IvaReperA, IvaReperJ, IvaSopA, IvaSopB, IvaSopJ, ClientesVarios) VALUES "
                        "('A', 'OPERADORA', 1, 21, 10, '70500001', '70500002', '70500003', '62300001', '62300002', '62300003', "
                        "'47700001', '47700002', '47200001', '47200002', '47200003', '43000000')"));
        execute(db, QStringLiteral("INSERT INTO Clientes (Codigo, Local, SubctaCliente) VALUES ('00001', 'BAR NIÑO', '41000001')"));
        execute(db, QStringLiteral("INSERT INTO Titulares (Dni, Titular, SubctaCliente) VALUES ('B123', :t, '41000002')"),
                {{QStringLiteral(":t"), OddName}});
    }

    void invoice(const QString &numFra, const QString &amounts, bool sundry = false)
    {
        test::addInvoice(db, numFra, Day, QStringLiteral("00001"), amounts);
        if (sundry)
            markSundry(numFra);
    }
    void markSundry(const QString &numFra)
    {
        execute(db, QStringLiteral("UPDATE Facturas SET FacturaVaria = 1 WHERE NumFra = :n"), {{QStringLiteral(":n"), numFra}});
    }

    EntryRun run(int first = 1)
    {
        EntryChoice c;
        c.empresa = QStringLiteral("A");
        c.desde = QDate(2026, 3, 1);
        c.hasta = QDate(2026, 3, 31);
        c.primerAsiento = first;
        return buildEntries(env.session(), c);
    }
};

// "account D amount" or "account H amount", one per line of the entry.
QStringList linesOf(const JournalEntry &e)
{
    QStringList out;
    for (const EntryLine &l : e.lines)
        out << QStringLiteral("%1 %2 %3").arg(l.account, l.debe.isZero() ? QStringLiteral("H") : QStringLiteral("D"),
                                              (l.debe.isZero() ? l.haber : l.debe).toString());
    return out;
}

struct KindCase {
    const char *name;
    const char *amounts;
    QStringList lines;     // empty: the invoice makes no entry
    bool sundry = false;
};
void PrintTo(const KindCase &k, std::ostream *os) { *os << k.name; }

const KindCase Kinds[] = {
    {"GroupBExemptIncomeAndTaxedServices",
     "Nif='B123',Titular='X',RecaudaB=500,ServicioB=100,IvaB=21,TotalB=121",
     {"43000000 D 500,00", "70500002 H 500,00", "62300002 D 100,00", "47200002 D 21,00", "41000002 H 121,00"}},
    // Income at the company's 10 %, services at its 21 %.
    {"GroupsAAndJTaxedOnBothSides",
     "Nif='B123',RecaudaA=100,IvaReperA=10,IngresosA=110,RecaudaJ=50,IvaReperJ=5,IngresosJ=55,ServicioA=40,IvaA=8.4,TotalA=48.4",
     {"43000000 D 165,00", "70500001 H 100,00", "47700001 H 10,00", "70500003 H 50,00", "47700002 H 5,00", "62300001 D 40,00",
      "47200001 D 8,40", "41000002 H 48,40"}},
    // Four decimals kept: base and total go to the cent and the tax is what is left.
    {"FourDecimalAmountsGoToTheCent",
     "RecaudaA=90.9091,IvaReperA=9.0909,IngresosA=100",
     {"43000000 D 100,00", "70500001 H 90,91", "47700001 H 9,09"}},
    // A sundry expense without holder falls back to the establishment's creditor sub-account.
    {"SundryExpenseInvoice",
     "TipoFactuVaria='G',ServicioB=100,IvaB=21,TotalB=121",
     {"62300002 D 100,00", "47200002 D 21,00", "41000001 H 121,00"},
     true},
    {"SundryIncomeInvoice",
     "TipoFactuVaria='I',Nif='B123',Titular='X',ServicioB=100,IvaB=21,TotalB=121",
     {"41000002 D 121,00", "70500001 H 100,00", "47700001 H 21,00"},
     true},
    {"NegativeAmountsKeepTheirSide",
     "RecaudaB=-50,ServicioB=-10,IvaB=-2.1,TotalB=-12.1",
     {"43000000 D -50,00", "70500002 H -50,00", "62300002 D -10,00", "47200002 D -2,10", "41000001 H -12,10"}},
    {"AnInvoiceWithNothingToPost", "", {}},
};

class EntriesByKind : public ::testing::TestWithParam<KindCase> {};

} // namespace

TEST_P(EntriesByKind, PostsItsSubAccountsAndBalancesToTheCent)
{
    Books b;
    const KindCase &k = GetParam();
    b.invoice(QStringLiteral("00001/2026/7"), QString::fromLatin1(k.amounts), k.sundry);
    const EntryRun r = b.run(40);
    EXPECT_EQ(r.missing, QStringList());
    if (k.lines.isEmpty()) {
        EXPECT_TRUE(r.entries.empty());
        return;
    }
    ASSERT_EQ(r.entries.size(), 1u);
    const JournalEntry &e = r.entries.front();
    EXPECT_EQ(e.number, 40);
    EXPECT_EQ(linesOf(e), k.lines);
    EXPECT_EQ(e.debe(), e.haber());
    // Read only: a second run gives the same entry.
    EXPECT_EQ(linesOf(b.run(40).entries.front()), k.lines);
}

INSTANTIATE_TEST_SUITE_P(Kinds, EntriesByKind, ::testing::ValuesIn(Kinds),
                         [](const ::testing::TestParamInfo<KindCase> &i) { return std::string(i.param.name); });

TEST(AccountingEntries, NumbersFollowOnAndAnInvoiceNumberStartsTheRun)
{
    Books b;
    test::addInvoice(b.db, QStringLiteral("00001/2026/1"), QDate(2026, 3, 2), QStringLiteral("00001"), "FacturaEmp='2026/5',RecaudaB=10");
    test::addInvoice(b.db, QStringLiteral("00001/2026/2"), QDate(2026, 3, 3), QStringLiteral("00001"), "FacturaEmp='2026/6',RecaudaB=20");
    test::addInvoice(b.db, QStringLiteral("00001/2026/3"), QDate(2026, 3, 4), QStringLiteral("00001"), "FacturaEmp='2026/7'");
    test::addInvoice(b.db, QStringLiteral("00001/2026/4"), QDate(2026, 3, 5), QStringLiteral("00001"), "FacturaEmp='2026/8',RecaudaB=40");
    test::addInvoice(b.db, QStringLiteral("00001/2026/9"), QDate(2026, 4, 1), QStringLiteral("00001"), "FacturaEmp='2026/9',RecaudaB=90");
    EntryChoice c{QStringLiteral("A"), QDate(2026, 3, 1), QDate(2026, 3, 31), 6, 100};
    const EntryRun r = buildEntries(b.env.session(), c);
    // From the company's invoice 6 on, inside March; the empty invoice takes no number.
    ASSERT_EQ(r.entries.size(), 2u);
    EXPECT_EQ(r.entries[0].invoice, QStringLiteral("00001/2026/2"));
    EXPECT_EQ(r.entries[0].number, 100);
    EXPECT_EQ(r.entries[0].lines.front().document, QStringLiteral("2026/6"));
    EXPECT_EQ(r.entries[1].invoice, QStringLiteral("00001/2026/4"));
    EXPECT_EQ(r.entries[1].number, 101);
}

// A run "from invoice 30 on" after one that ended at the company's 29: the sundry expense
// invoice received since (numbered 4 by its client) goes out with its VAT, and every invoice of
// the period goes out in one of the two runs, none in both.
TEST(AccountingEntries, ARunFromAnInvoiceNumberTakesEveryInvoiceAfterTheEarlierRunOnce)
{
    Books b;
    struct Invoice {
        const char *numFra;
        QDate fecha;
        const char *amounts;
    };
    const Invoice earlier[] = {
        {"00001/2026/1", QDate(2026, 3, 2), "FacturaEmp='2026/28',RecaudaB=10"},
        {"00001/2026/2", QDate(2026, 3, 10), "FacturaEmp='2026/29',RecaudaB=20"},
        // Received on the earlier run's last day: it went with it.
        {"00001/2026/3", QDate(2026, 3, 10), "FacturaVaria=1,TipoFactuVaria='G',ServicioB=10,IvaB=2.1,TotalB=12.1"},
    };
    const Invoice later[] = {
        {"00001/2026/4", QDate(2026, 3, 20), "FacturaVaria=1,TipoFactuVaria='G',ServicioB=33.52,IvaB=7.04,TotalB=40.56"},
        {"00001/2026/5", QDate(2026, 3, 25), "FacturaEmp='2026/30',RecaudaB=30"},
        {"A/2026/31", QDate(2026, 3, 26), "FacturaVaria=1,TipoFactuVaria='I',FacturaEmp='2026/31',Nif='B123',ServicioB=100,IvaB=21,TotalB=121"},
    };
    auto invoicesOf = [&b](qlonglong from) {
        EntryChoice c{QStringLiteral("A"), QDate(2026, 3, 1), QDate(2026, 3, 31), from, 1};
        const EntryRun r = buildEntries(b.env.session(), c);
        EXPECT_EQ(r.missing, QStringList());
        QStringList out;
        for (const JournalEntry &e : r.entries)
            out << e.invoice;
        return out;
    };
    for (const Invoice &i : earlier)
        test::addInvoice(b.db, QString::fromLatin1(i.numFra), i.fecha, QStringLiteral("00001"), QString::fromLatin1(i.amounts));
    const QStringList first = invoicesOf(0);
    EXPECT_EQ(first, (QStringList{"00001/2026/1", "00001/2026/2", "00001/2026/3"}));
    for (const Invoice &i : later)
        test::addInvoice(b.db, QString::fromLatin1(i.numFra), i.fecha, QStringLiteral("00001"), QString::fromLatin1(i.amounts));
    const QStringList second = invoicesOf(30);
    EXPECT_EQ(second, (QStringList{"00001/2026/4", "00001/2026/5", "A/2026/31"}));
    EXPECT_EQ(first + second, invoicesOf(0));

    EntryChoice c{QStringLiteral("A"), QDate(2026, 3, 1), QDate(2026, 3, 31), 30, 1};
    const EntryRun r = buildEntries(b.env.session(), c);
    ASSERT_FALSE(r.entries.empty());
    EXPECT_EQ(linesOf(r.entries.front()), (QStringList{"62300002 D 33,52", "47200002 D 7,04", "41000001 H 40,56"}));
}

TEST(AccountingEntries, ClientDefinedSubAccountsComeFromTheFirstLinkRow)
{
    Books b;
    execute(b.db, QStringLiteral("UPDATE Empresa SET IngresosCli = 1, GastosCli = 1, ClientesVariosCli = 1"));
    execute(b.db, QStringLiteral("INSERT INTO EnlaceContable (CodLocal, CtaIngresosB, CtaGastosB, CtaClientesVarios) VALUES "
                                 "('00001', '70599001', '62399001', '43099001'), ('00001', '70599002', '62399002', '43099002')"));
    b.invoice(QStringLiteral("00001/2026/7"), QStringLiteral("RecaudaB=500,ServicioB=100,IvaB=21,TotalB=121"));
    // A sundry income invoice has a holder and no establishment: the company's sub-account.
    test::addInvoice(b.db, QStringLiteral("A/2026/8"), Day, QString(""), "TipoFactuVaria='I',Nif='B123',ServicioB=10,IvaB=2.1,TotalB=12.1");
    b.markSundry(QStringLiteral("A/2026/8"));
    const EntryRun r = b.run();
    ASSERT_EQ(r.entries.size(), 2u) << r.missing.join('\n').toStdString();
    EXPECT_EQ(linesOf(r.entries[0]), (QStringList{"43099001 D 500,00", "70599001 H 500,00", "62399001 D 100,00",
                                                   "47200002 D 21,00", "41000001 H 121,00"}));
    EXPECT_EQ(linesOf(r.entries[1]), (QStringList{"41000002 D 12,10", "70500001 H 10,00", "47700001 H 2,10"}));
}

TEST(AccountingEntries, MissingSubAccountsAndUnbalancedInvoicesStopTheWholeRunWithTheirList)
{
    Books b;
    execute(b.db, QStringLiteral("UPDATE Empresa SET IvaSopB = NULL, IngresosCli = 1"));
    execute(b.db, QStringLiteral("UPDATE Clientes SET SubctaCliente = ''"));
    execute(b.db, QStringLiteral("INSERT INTO Clientes (Codigo, Local, SubctaCliente) VALUES ('00002', 'BAR DOS', '41000009')"));
    b.invoice(QStringLiteral("00001/2026/7"), QStringLiteral("RecaudaB=500,ServicioB=100,IvaB=21,TotalB=121"));
    // Fine on its own, but the run stops as a whole.
    test::addInvoice(b.db, QStringLiteral("00002/2026/1"), Day, QStringLiteral("00002"), "ServicioA=100,IvaA=21,TotalA=121");
    // Its tax is 5 cents away from base to total.
    test::addInvoice(b.db, QStringLiteral("00002/2026/2"), Day, QStringLiteral("00002"), "ServicioA=100,IvaA=20.95,TotalA=121");
    const EntryRun r = b.run();
    EXPECT_TRUE(r.entries.empty());
    EXPECT_EQ(r.missing, (QStringList{
                             "Cliente 00001 (BAR NIÑO): falta la subcuenta Ingresos Máquinas tipo B",
                             "Cliente 00001 (BAR NIÑO): falta la Subcuenta Acreedor",
                             "Empresa A: falta la subcuenta Iva soportado Máq. tipo B",
                             "Factura 00002/2026/2 (10/03/2026): base 100,00 + IVA no da el total 121,00 (servicios tipo A)",
                         }));
    EXPECT_TRUE(missingMessage(r.missing).startsWith(QStringLiteral("No se ha generado el fichero")));
}

TEST(AccountingEntries, TheListingShowsEveryLineWithEachEntrysTotals)
{
    Books b;
    b.invoice(QStringLiteral("00001/2026/7"), QStringLiteral("RecaudaB=500,ServicioB=100,IvaB=21,TotalB=121"));
    b.invoice(QStringLiteral("00001/2026/8"), QStringLiteral("RecaudaA=100,IvaReperA=10,IngresosA=110"));
    const EntryRun r = b.run(12);
    EntriesListing listing(b.env.session(), r, QStringLiteral("CONTAPLUS"), EntryChoice{QStringLiteral("A"), QDate(2026, 3, 1), QDate(2026, 3, 31), 0, 12});
    test::expectMatchesFile(RAVELMON_EXPECTED("entries_listing.txt"), listing.render()->dump());
}

// ------------------------------------------------------------------ files

inline namespace accounting_export_test {

// Two entries: a regular invoice with every group, and a sundry income invoice with negative
// amounts; the holder's name has an accent, "ñ", the typed apostrophe and a quote.
std::vector<JournalEntry> twoEntries(Books &b)
{
    test::addInvoice(b.db, QStringLiteral("00001/2026/7"), Day, QStringLiteral("00001"),
                     "FacturaEmp='2026/15',Nif='B123',Titular='X',RecaudaB=500,RecaudaA=100,IvaReperA=10,IngresosA=110,"
                     "RecaudaJ=50,IvaReperJ=5,IngresosJ=55,ServicioB=100,IvaB=21,TotalB=121");
    test::addInvoice(b.db, QStringLiteral("A/2026/16"), QDate(2026, 3, 12), QStringLiteral("00001"),
                     "TipoFactuVaria='I',Nif='B123',ServicioB=-8.25,IvaB=-1.73,TotalB=-9.98");
    b.markSundry(QStringLiteral("A/2026/16"));
    // addInvoice binds only its own names: the odd holder name goes in afterwards.
    execute(b.db, QStringLiteral("UPDATE Facturas SET Titular = :t WHERE Nif = 'B123'"), {{QStringLiteral(":t"), OddName}});
    const EntryRun r = b.run(1);
    EXPECT_EQ(r.missing, QStringList());
    return r.entries;
}

QByteArray fileOf(const char *target, const std::vector<JournalEntry> &entries, const JournalOptions &options = {})
{
    const JournalFile f = journalFile(*targetNamed(QString::fromLatin1(target)), entries, options);
    EXPECT_EQ(f.problems, QStringList()) << target;
    return f.data;
}

} // namespace

// "Facturas con detalle Impuestos" adds up each invoice's amounts in cents as issued, as the
// entries and the invoice export (its groups, as the invoice prints them) take them: stored with
// four decimals, groups A and J would round apart from their sum (300,008 is 300,01, but 100,00 +
// 200,00 were issued), and the listing would differ from the accountant's files by a cent.
TEST(AccountingFiles, TheTaxListingAgreesToTheCentWithTheEntriesAndTheExport)
{
    Books b;
    for (const char *numFra : {"00001/2026/1", "00001/2026/2"})
        b.invoice(QString::fromLatin1(numFra), QStringLiteral("RecaudaA=100.004,IvaReperA=9.996,IngresosA=110,"
                                                              "RecaudaJ=200.004,IvaReperJ=19.996,IngresosJ=220"));
    // A base half a cent over, its total an odd cent: rounded apart, base and tax would not add up.
    b.invoice(QStringLiteral("00001/2026/3"), QStringLiteral("RecaudaA=100.005,IvaReperA=10.005,IngresosA=110.01"));
    const EntryRun run = b.run();
    ASSERT_EQ(run.missing, QStringList());
    ASSERT_EQ(run.entries.size(), 3u);
    Money entryBase, entryTax;
    for (const JournalEntry &e : run.entries)
        for (const EntryLine &l : e.lines)
            if (l.tax && l.issued) {
                entryBase += l.base;
                entryTax += l.haber;
            }
    EXPECT_EQ(entryBase, Money::fromInt(700));
    EXPECT_EQ(entryTax, *Money::parse(QStringLiteral("70,01")));

    // The export's groups of one invoice.
    Money exportBase, exportTax;
    {
        SqlQuery q(b.db, QStringLiteral("SELECT * FROM Facturas WHERE NumFra = '00001/2026/1'"));
        q.exec();
        ASSERT_TRUE(q.next());
        QVariantMap invoice;
        for (int i = 0; i < q.record().count(); ++i)
            invoice.insert(q.record().fieldName(i), q.value(i));
        for (const GroupAmounts &g : groupAmounts(invoice, {21, 10})) {
            exportBase += g.incomeBase;
            exportTax += g.incomeTax;
        }
    }
    EXPECT_EQ(exportBase + exportBase + Money::fromInt(100), entryBase);
    EXPECT_EQ(exportTax + exportTax + *Money::parse(QStringLiteral("10,01")), entryTax);

    InvoiceListingRequest r;
    r.tipo = FacturasImpuestos;
    r.desde = QStringLiteral("01/03/2026");
    r.hasta = QStringLiteral("31/03/2026");
    r.empresa = QStringLiteral("A");
    InvoiceListing listing(b.env.session(), r);
    ASSERT_TRUE(listing.hasRows());
    QStringList amounts;
    for (const QString &line : report::render(listing.layout())->dump().split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("T ")) && line.contains(QStringLiteral(" €\"")))
            amounts << line.section(QLatin1Char('"'), 1, 1);
    // Per invoice: income A+J, its base and tax, services (none); then the totals.
    const QStringList invoice{"330,00 €", "300,00 €", "30,00 €"};
    EXPECT_EQ(amounts.mid(1, 3), invoice) << amounts.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(amounts.contains(QStringLiteral("10,01 €"))) << amounts.join(QLatin1Char('|')).toStdString();
    // So does the invoice printed.
    InvoicePrintSettings st;
    st.verIva = true;
    const QString printed = invoiceDocument(b.env.session(), InvoiceDocumentKind::Summary, false, QStringLiteral("A"), st,
                                            {{QStringLiteral("00001/2026/3"), QStringLiteral("00001"), QStringLiteral("BAR 00001"), Day}})
                                ->render()
                                ->dump();
    EXPECT_TRUE(printed.contains(QStringLiteral("\"10,01 €\""))) << printed.toStdString();
    EXPECT_TRUE(amounts.contains(entryBase.toString(true))) << amounts.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(amounts.contains(entryTax.toString(true))) << amounts.join(QLatin1Char('|')).toStdString();
}

TEST(AccountingFiles, EachTargetWritesItsLayoutByteForByte)
{
    Books b;
    const std::vector<JournalEntry> entries = twoEntries(b);
    ASSERT_EQ(entries.size(), 2u);

    const QByteArray diary = fileOf("CONTAPLUS", entries);
    test::expectMatchesBytes(RAVELMON_EXPECTED("XDiario_CONTAPLUS.txt"), diary);
    // Every record as wide as the layout, each closed by CR LF.
    for (const QByteArray &rec : diary.split('\n')) {
        if (!rec.isEmpty()) {
            EXPECT_EQ(rec.size(), DiaryRecordWidth + 1) << rec.left(40).toStdString();
        }
    }
    // A tax line states the invoice's rate (the company's 10 % on income, 21 % on services).
    EXPECT_TRUE(diary.contains("10.00 0.00" "2026/15")) << "income at 10 %";
    EXPECT_TRUE(diary.contains("21.00 0.00" "2026/15")) << "services at 21 %";
    // The holder's name in the code page the target reads: É, ´, Ñ one byte each, the quote as is.
    EXPECT_TRUE(diary.contains("JOS\xC9 O\xB4NEIL \"EL \xD1U\""));

    const QByteArray journal = fileOf("GLASOF", entries);
    test::expectMatchesBytes(RAVELMON_EXPECTED("Asientos_delimitado.csv"), journal);
    EXPECT_TRUE(journal.contains("\"JOS\xC9 O\xB4NEIL \"\"EL \xD1U\"\"\""));

    // The others without a published layout share the journal; each target has a file and a
    // folder of its own, so no two write the same path.
    QStringList paths;
    for (const TargetInfo &t : accountingTargets()) {
        if (t.layout == JournalLayout::DelimitedJournal) {
            EXPECT_EQ(fileOf(t.name.toLatin1().constData(), entries), journal) << t.name.toStdString();
        }
        paths << targetPath(t, QStringLiteral("/x"));
    }
    paths.removeDuplicates();
    EXPECT_EQ(paths.size(), int(accountingTargets().size()));
    EXPECT_EQ(targetPath(*targetNamed(QStringLiteral("CONTAPLUS")), QStringLiteral("/x")), QStringLiteral("/x/CONTAPLUS/XDiario.txt"));
    EXPECT_EQ(targetPath(*targetNamed(QStringLiteral("CONTASOL")), QStringLiteral("/x")), QStringLiteral("/x/CONTASOL/APU.xlsx"));
}

inline namespace accounting_export_test {

// Fields of the diary record by their place in the public layout (first character, width),
// read apart from the writer's own table.
struct DiaryPlace {
    const char *name;
    int start, width;
};
const DiaryPlace VatFields[] = {
    {"ASIEN", 1, 6},          {"SUBCTA", 15, 12},      {"CONTRA", 27, 12},     {"FACTURA", 96, 8},
    {"BASEIMPO", 104, 16},    {"IVA", 120, 5},         {"DOCUMENTO", 130, 10}, {"EURODEBE", 239, 16},
    {"EUROHABER", 255, 16},   {"BASEEURO", 271, 16},   {"NOCONV", 287, 1},     {"RECTIFICA", 339, 1},
    {"FECHA_OP", 370, 8},     {"FECHA_EX", 378, 8},    {"TIPOOPE", 633, 1},    {"TERIDNIF", 722, 1},
    {"TERNIF", 723, 15},      {"TERNOM", 738, 40},     {"FACTURAEX", 829, 40}, {"TIPOFAC", 869, 1},
    {"TIPOIVA", 870, 1},      {"L340", 911, 1},        {"DOCUMENT15", 916, 15},
};

// One line per record: each field trimmed, blank ones left out.
QString diaryFields(const QByteArray &diary)
{
    QStringList out;
    for (const QByteArray &rec : diary.split('\n')) {
        if (rec.trimmed().isEmpty())
            continue;
        QStringList fields;
        for (const DiaryPlace &f : VatFields) {
            const QString v = QString::fromLatin1(rec.mid(f.start - 1, f.width)).trimmed();
            if (!v.isEmpty() && v != QLatin1String("0") && v != QLatin1String("0.00"))
                fields << QStringLiteral("%1=%2").arg(QLatin1String(f.name), v);
        }
        out << fields.join(QLatin1Char(' '));
    }
    return out.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

} // namespace

inline namespace accounting_export_test {

// One invoice of the table below: number, day of March, establishment ("" for a sundry income
// invoice), amounts, and whether it is a sundry invoice.
struct DiaryCase {
    const char *name;
    const char *numFra;
    int day;
    const char *client;
    const char *amounts;
    bool sundry;
};

} // namespace

// Each kind of invoice fills the VAT fields its book is built from on import: TIPOFAC and
// TIPOIVA ("E" and "G" issued, "R" and "O" received), the invoice's rate, the base in euros
// only, the third party, the whole number and the dates, RECTIFICA "T" on a negative invoice.
// Or it is refused naming the invoice and what is wrong, and nothing is written.
TEST(AccountingFiles, EachKindOfInvoiceFillsTheDiarysVatFieldsOrIsRefusedNamingIt)
{
    const DiaryCase cases[] = {
        // Group B income exempt (no VAT line), A and J taxed at the company's 10 % (issued);
        // group B services at its 21 % (received from the establishment).
        {"IssuedIncomeAndReceivedServices", "00001/2026/7", 10, "00001",
         "FacturaEmp='2026/15',Nif='B123',Titular='X',RecaudaB=500,RecaudaA=100,IvaReperA=10,IngresosA=110,"
         "RecaudaJ=50,IvaReperJ=5,IngresosJ=55,ServicioB=100,IvaB=21,TotalB=121", false},
        {"IssuedSundryIncome", "A/2026/16", 12, "",
         "FacturaEmp='2026/16',TipoFactuVaria='I',Nif='B123',ServicioB=10,IvaB=2.1,TotalB=12.1", true},
        // Only the establishment's number; a holder without a sub-account of its own.
        {"ReceivedSundryExpense", "00001/2026/8", 14, "00001",
         "TipoFactuVaria='G',Nif='12345678Z',ServicioB=40,IvaB=8.4,TotalB=48.4", true},
        {"NegativeInvoiceRectifies", "00001/2026/9", 16, "00001",
         "FacturaEmp='2026/17',Nif='B123',RecaudaA=-20,IvaReperA=-2,IngresosA=-22,ServicioA=-10,IvaA=-2.1,TotalA=-12.1", false},
        // 3,33 is 33,33 at 9,99 %, a rate the accounting program does not have.
        {"AmountsDisagreeingWithTheRate", "00001/2026/10", 18, "00001",
         "FacturaEmp='2026/18',Nif='B123',ServicioA=33.33,IvaA=3.33,TotalA=36.66", false},
        {"ClientWithoutNif", "00001/2026/11", 20, "00001", "FacturaEmp='2026/19',RecaudaA=100,IvaReperA=10,IngresosA=110", false},
        {"SupplierWithoutNif", "00001/2026/12", 22, "00001", "TipoFactuVaria='G',ServicioB=40,IvaB=8.4,TotalB=48.4", true},
    };
    QString dump;
    for (const DiaryCase &c : cases) {
        Books b;
        const QDate day(2026, 3, c.day);
        test::addInvoice(b.db, QString::fromLatin1(c.numFra), day, QString::fromLatin1(c.client), QString::fromLatin1(c.amounts));
        if (c.sundry)
            b.markSundry(QString::fromLatin1(c.numFra));
        dump += QStringLiteral("[%1]\n").arg(QLatin1String(c.name));
        const EntryRun r = b.run(1);
        QStringList refused = r.missing;
        if (refused.isEmpty()) {
            const JournalFile f = journalFile(*targetNamed(QStringLiteral("CONTAPLUS")), r.entries);
            refused = f.problems;
            if (refused.isEmpty()) {
                dump += diaryFields(f.data);
                continue;
            }
            EXPECT_TRUE(f.data.isEmpty()) << c.name;
        }
        dump += QStringLiteral("refused: ") + refused.join(QStringLiteral("\nrefused: ")) + QLatin1Char('\n');
        // Through the export: said whole, nothing written.
        const QString folder = b.env.root() + QStringLiteral("/destino");
        EXPECT_EQ(exportEntries(b.env.session(), *targetNamed(QStringLiteral("CONTAPLUS")),
                                EntryChoice{QStringLiteral("A"), QDate(2026, 3, 1), QDate(2026, 3, 31), 0, 1}, folder, {}),
                  QString())
            << c.name;
        EXPECT_EQ(b.env.msg().last(), missingMessage(refused)) << c.name;
        EXPECT_FALSE(QFile::exists(folder)) << c.name;
    }
    test::expectMatchesFile(RAVELMON_EXPECTED("XDiario_iva.txt"), dump);
}

// The services of an invoice issued at 18 % keep that rate on their lines: the company's 21 %
// of today does not refuse them. Without lines that keep it, the company's rate is the
// invoice's, and the same amounts are refused.
TEST(AccountingFiles, ServicesTakeTheRateTheirInvoicesLinesKeep)
{
    for (const bool linesKeepIt : {true, false}) {
        Books b;
        b.invoice(QStringLiteral("00001/2026/7"), QStringLiteral("FacturaEmp='2026/15',Nif='B123',ServicioA=100,IvaA=18,TotalA=118"));
        test::addLine(b.db, QStringLiteral("00001/2026/7"), Day, QStringLiteral("M001"), QStringLiteral("A"), QStringLiteral("100"),
                      QStringLiteral("100"));
        if (linesKeepIt)
            execute(b.db, QStringLiteral("UPDATE Lineas SET TipoIva = 18"));
        const EntryRun r = b.run();
        if (!linesKeepIt) {
            EXPECT_EQ(r.missing, QStringList{QStringLiteral("Factura 00001/2026/7 (10/03/2026): base 100,00 al 21,00 % da un IVA de "
                                                            "21,00, no 18,00 (servicios tipo A)")});
            continue;
        }
        ASSERT_TRUE(r.missing.isEmpty()) << r.missing.join('\n').toStdString();
        ASSERT_EQ(r.entries.size(), 1u);
        QStringList rates;
        for (const EntryLine &l : r.entries[0].lines) {
            if (l.tax)
                rates << l.account + QLatin1Char(' ') + QString::number(l.rate);
        }
        EXPECT_EQ(rates, QStringList{QStringLiteral("47200001 18")});
    }
}

// An invoice of several rates says so on its VAT lines (TIPOOPE "C"). Our invoices carry one
// rate each (the company's), so the entry's second rate is given by hand: group J's income
// taxed at 21 % beside group A's at 10 %.
TEST(AccountingFiles, AnInvoiceOfSeveralRatesMarksItsVatLinesC)
{
    Books b;
    std::vector<JournalEntry> entries = twoEntries(b);
    ASSERT_EQ(entries.size(), 2u);
    for (EntryLine &l : entries[0].lines) {
        if (l.account == QLatin1String("47700002")) {
            l.rate = 21;
            l.haber = Money::fromCents(1050);
        }
        if (l.account == QLatin1String("43000000"))
            l.debe = Money::fromCents(67050);
    }
    const QByteArray diary = fileOf("CONTAPLUS", entries);
    QStringList marks;
    for (const QByteArray &rec : diary.split('\n')) {
        if (rec.size() > 633)
            marks << QString::fromLatin1(rec.mid(14, 8) + ' ' + rec.mid(632, 1));
    }
    // The issued invoice's two VAT lines, not its other lines nor the received invoice's
    // single-rate VAT line, nor the other entry's.
    EXPECT_EQ(marks, (QStringList{"43000000  ", "70500002  ", "70500001  ", "47700001 C", "70500003  ", "47700002 C", "62300002  ",
                                  "47200002  ", "41000002  ", "41000002  ", "70500001  ", "47700001  "}));
}

// The older record is the newer one's first 287 characters: the same fields, none of the VAT
// book's.
TEST(AccountingFiles, TheOlderRecordIsTheFirst287Characters)
{
    Books b;
    const std::vector<JournalEntry> entries = twoEntries(b);
    const QList<QByteArray> full = fileOf("CONTAPLUS", entries).split('\n');
    JournalOptions older;
    older.oldRecord = true;
    const QList<QByteArray> short287 = fileOf("CONTAPLUS", entries, older).split('\n');
    ASSERT_EQ(short287.size(), full.size());
    for (int i = 0; i < full.size() - 1; ++i) {
        EXPECT_EQ(short287[i].size(), OldDiaryRecordWidth + 1);
        EXPECT_EQ(short287[i], full[i].left(OldDiaryRecordWidth) + '\r');
    }
    EXPECT_TRUE(short287.last().isEmpty());
}

// A name pasted with its line ends and tabs before they were kept out (or stored by another
// program) still leaves every record one line of its width: they are written as spaces.
TEST(AccountingFiles, LineEndsAndTabsInNamesNeverSplitADiaryRecord)
{
    Books b;
    test::addInvoice(b.db, QStringLiteral("00001/2026/7"), Day, QStringLiteral("00001"),
                     "FacturaEmp='2026/15',Nif='B123',RecaudaA=100,IvaReperA=10,IngresosA=110,ServicioB=100,IvaB=21,TotalB=121");
    execute(b.db, QStringLiteral("UPDATE Facturas SET NomCliente = :c, Titular = :t"),
            {{QStringLiteral(":c"), QStringLiteral("BAR\r\nPEPE\tX")}, {QStringLiteral(":t"), QStringLiteral("BAR PEPE\r\nSEGUNDA\tX")}});
    const EntryRun r = b.run(1);
    ASSERT_EQ(r.missing, QStringList());
    size_t lines = 0;
    for (const JournalEntry &e : r.entries)
        lines += e.lines.size();
    for (const bool older : {false, true}) {
        JournalOptions options;
        options.oldRecord = older;
        const int width = older ? OldDiaryRecordWidth : DiaryRecordWidth;
        const QByteArray diary = fileOf("CONTAPLUS", r.entries, options);
        QList<QByteArray> records = diary.split('\n');
        EXPECT_TRUE(records.takeLast().isEmpty()) << older;
        EXPECT_EQ(records.size(), qsizetype(lines)) << older;
        for (const QByteArray &rec : records) {
            EXPECT_EQ(rec.size(), width + 1) << rec.left(60).toStdString();
            EXPECT_TRUE(rec.endsWith('\r')) << rec.left(60).toStdString();
            EXPECT_FALSE(std::any_of(rec.begin(), rec.end() - 1, [](char c) { return uchar(c) < 0x20; })) << rec.left(60).toStdString();
        }
        // CONCEPTO (within the older record too) and, in the newer one, TERNOM.
        EXPECT_TRUE(diary.contains("Fra. 2026/15 BAR PEPE X ")) << older;
        if (!older) {
            EXPECT_TRUE(diary.contains("BAR PEPE SEGUNDA X ")) << older;
        }
    }
}

// A value wider than its field stops the file naming the invoice and the field: cut, it
// would name another invoice, entry or account.
TEST(AccountingFiles, AValueTooWideForItsFieldStopsTheFileNamingInvoiceAndField)
{
    struct Case {
        const char *name;
        const char *target;
        const char *numFra;
        const char *amounts;
        int firstEntry;
        const char *subAccount;   // the establishment's creditor sub-account
        QStringList problems;
    };
    const Case cases[] = {
        {"CompanyNumberWiderThanDocumento", "CONTAPLUS", "00001/2026/7", "Nif='12345678Z',FacturaEmp='2026/1234567',ServicioB=10,IvaB=2.1,TotalB=12.1",
         1, "41000001", {"Factura 00001/2026/7 (10/03/2026): 2026/1234567 no cabe en el campo DOCUMENTO (10 caracteres)"}},
        {"ReceivedNumberWiderThanDocumentoEvenWithoutItsYear", "CONTAPLUS", "00001/2026/12345", "Nif='12345678Z',ServicioB=10,IvaB=2.1,TotalB=12.1",
         1, "41000001", {"Factura 00001/2026/12345 (10/03/2026): 00001/2026/12345 no cabe en el campo DOCUMENTO (10 caracteres)"}},
        {"SequenceWiderThanFactura", "CONTAPLUS", "00001/2026/123456789", "Nif='12345678Z',FacturaEmp='2026/15',ServicioB=10,IvaB=2.1,TotalB=12.1",
         1, "41000001", {"Factura 00001/2026/123456789 (10/03/2026): 123456789 no cabe en el campo FACTURA (8 caracteres)"}},
        {"EntryNumberWiderThanAsien", "CONTAPLUS", "00001/2026/7", "Nif='12345678Z',FacturaEmp='2026/15',ServicioB=10,IvaB=2.1,TotalB=12.1",
         1000000, "41000001", {"Factura 00001/2026/7 (10/03/2026): 1000000 no cabe en el campo ASIEN (6 caracteres)"}},
        {"SubAccountWiderThanSubcta", "CONTAPLUS", "00001/2026/7", "Nif='12345678Z',FacturaEmp='2026/15',ServicioB=10,IvaB=2.1,TotalB=12.1",
         1, "4100000000001", {"Factura 00001/2026/7 (10/03/2026): 4100000000001 no cabe en el campo CONTRA (12 caracteres)",
                              "Factura 00001/2026/7 (10/03/2026): 4100000000001 no cabe en el campo SUBCTA (12 caracteres)"}},
        {"SubAccountWiderThanContaSolsCuenta", "CONTASOL", "00001/2026/7", "Nif='12345678Z',FacturaEmp='2026/15',ServicioB=10,IvaB=2.1,TotalB=12.1",
         1, "410000000001", {"Factura 00001/2026/7 (10/03/2026): 410000000001 no cabe en el campo Cuenta (10 caracteres)"}},
        {"EntryNumberWiderThanContaSolsAsiento", "CONTASOL", "00001/2026/7", "Nif='12345678Z',FacturaEmp='2026/15',ServicioB=10,IvaB=2.1,TotalB=12.1",
         100000, "41000001", {"Factura 00001/2026/7 (10/03/2026): 100000 no cabe en el campo Asiento (5 caracteres)"}},
        {"SequenceWiderThanContaSolsDocumento", "CONTASOL", "00001/2026/7", "Nif='12345678Z',FacturaEmp='2026/123456',ServicioB=10,IvaB=2.1,TotalB=12.1",
         1, "41000001", {"Factura 00001/2026/7 (10/03/2026): 123456 no cabe en el campo Documento (5 caracteres)"}},
    };
    for (const Case &c : cases) {
        Books b;
        execute(b.db, QStringLiteral("UPDATE Clientes SET SubctaCliente = :s"), {{QStringLiteral(":s"), QString::fromLatin1(c.subAccount)}});
        test::addInvoice(b.db, QString::fromLatin1(c.numFra), Day, QStringLiteral("00001"), QString::fromLatin1(c.amounts));
        const EntryRun r = b.run(c.firstEntry);
        ASSERT_EQ(r.missing, QStringList()) << c.name;
        const JournalFile f = journalFile(*targetNamed(QString::fromLatin1(c.target)), r.entries);
        EXPECT_EQ(f.problems, c.problems) << c.name;
        EXPECT_TRUE(f.data.isEmpty()) << c.name;
    }

    // Through the export: said with the other refusals, before any preview, nothing written.
    Books b;
    test::addInvoice(b.db, QStringLiteral("00001/2026/7"), Day, QStringLiteral("00001"), "FacturaEmp='2026/1234567',RecaudaB=10");
    const QString folder = b.env.root() + QStringLiteral("/destino");
    bool previewed = false;
    EXPECT_EQ(exportEntries(b.env.session(), *targetNamed(QStringLiteral("CONTAPLUS")),
                            EntryChoice{QStringLiteral("A"), QDate(2026, 3, 1), QDate(2026, 3, 31), 0, 1}, folder,
                            [&](report::Layout &) { previewed = true; }),
              QString());
    EXPECT_FALSE(previewed);
    EXPECT_EQ(b.env.msg().last(), QStringLiteral("No se ha generado el fichero. Revise lo siguiente:\n"
                                                 "Factura 00001/2026/7 (10/03/2026): 2026/1234567 no cabe en el campo DOCUMENTO (10 caracteres)"));
    EXPECT_FALSE(QFile::exists(folder));
}

// ContaSOL's own entries import: the sheet APU, a row per entry line, columns A to Q.
TEST(AccountingFiles, ContaSolGetsItsEntriesSheet)
{
    Books b;
    const std::vector<JournalEntry> entries = twoEntries(b);
    const QString file = b.env.root() + QStringLiteral("/APU.xlsx");
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(fileOf("CONTASOL", entries));
    out.close();
    test::expectMatchesFile(RAVELMON_EXPECTED("APU_CONTASOL.txt"), test::xlsxDump(file));
}

// ContaSOL reads amounts of two decimals: each goes as its cents, not as the text the library
// gives its double (798.6900000000001, 83.40000000000001, 9830.799999999999).
TEST(AccountingFiles, ContaSolAmountsAreTheirCents)
{
    QTemporaryDir dir;
    JournalEntry e;
    e.number = 1;
    e.date = Day;
    e.invoice = QStringLiteral("00001/2026/7");
    for (const char *amount : {"798,69", "-83,40", "9830,80"}) {
        EntryLine l;
        l.account = QStringLiteral("43000000");
        l.debe = *Money::parse(QString::fromLatin1(amount));
        e.lines.push_back(l);
    }
    const QString file = dir.filePath(QStringLiteral("APU.xlsx"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(fileOf("CONTASOL", {e}));
    out.close();
    EXPECT_EQ(test::xlsxDump(file).split(QLatin1Char('\n')).filter(QStringLiteral(" 0.00")),
              (QStringList{"I1 float 798.69 0.00", "J2 float 83.4 0.00", "I3 float 9830.8 0.00"}));
}

TEST(AccountingFiles, AFileIsWrittenWholeAndForItsOwnerOnly)
{
    test::TestEnv env;
    const QString folder = env.root() + QStringLiteral("/IMPRESIONES/asientos");
    const QString path = writeOwnerOnlyFile(folder, QStringLiteral("XDiario.txt"), "uno\r\n");
    EXPECT_EQ(QFileInfo(path).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup),
              QFileDevice::Permissions());
    writeOwnerOnlyFile(folder, QStringLiteral("XDiario.txt"), "dos\r\n");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("dos\r\n"));
}
