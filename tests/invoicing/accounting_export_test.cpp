#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "invoice_world.h"
#include "invoicing/accounting_entries.h"
#include "invoicing/accounting_formats.h"
#include "platform/database.h"
#include "support/expected_file.h"
#include "support/qt_print.h"
#include "support/test_env.h"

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
    {"GroupsAAndJTaxedOnBothSides",
     "Nif='B123',RecaudaA=100,IvaReperA=21,IngresosA=121,RecaudaJ=50,IvaReperJ=10.5,IngresosJ=60.5,ServicioA=40,IvaA=8.4,TotalA=48.4",
     {"43000000 D 181,50", "70500001 H 100,00", "47700001 H 21,00", "70500003 H 50,00", "47700002 H 10,50", "62300001 D 40,00",
      "47200001 D 8,40", "41000002 H 48,40"}},
    // Four decimals kept: base and total go to the cent and the tax is what is left.
    {"FourDecimalAmountsGoToTheCent",
     "RecaudaA=82.6446,IvaReperA=17.3554,IngresosA=100",
     {"43000000 D 100,00", "70500001 H 82,64", "47700001 H 17,36"}},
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

// Compares bytes with an expected file; a different or missing file fails and the bytes made
// are left beside the build for review.
void expectBytes(const QString &expected, const QByteArray &actual)
{
    QFile f(expected);
    const bool found = f.open(QIODevice::ReadOnly);
    const QByteArray want = found ? f.readAll() : QByteArray();
    if (!found || want != actual) {
        const QString made = QDir::temp().filePath(QFileInfo(expected).fileName());
        QFile out(made);
        if (out.open(QIODevice::WriteOnly))
            out.write(actual);
        ADD_FAILURE() << (found ? "differs from " : "missing ") << expected.toStdString() << "; made: " << made.toStdString();
    }
}

} // namespace

TEST(AccountingFiles, EachTargetWritesItsLayoutByteForByte)
{
    Books b;
    // addInvoice binds only its own names: the odd holder name goes in afterwards.
    std::vector<JournalEntry> entries;
    {
        test::addInvoice(b.db, QStringLiteral("00001/2026/7"), Day, QStringLiteral("00001"),
                         "FacturaEmp='2026/15',Nif='B123',Titular='X',RecaudaB=500,RecaudaA=100,IvaReperA=10,IngresosA=110,"
                         "RecaudaJ=50,IvaReperJ=10.5,IngresosJ=60.5,ServicioB=100,IvaB=21,TotalB=121");
        test::addInvoice(b.db, QStringLiteral("A/2026/16"), QDate(2026, 3, 12), QStringLiteral("00001"),
                         "TipoFactuVaria='I',Nif='B123',ServicioB=-8.25,IvaB=-1.73,TotalB=-9.98");
        b.markSundry(QStringLiteral("A/2026/16"));
        execute(b.db, QStringLiteral("UPDATE Facturas SET Titular = :t WHERE Nif = 'B123'"), {{QStringLiteral(":t"), OddName}});
        const EntryRun r = b.run(1);
        ASSERT_EQ(r.missing, QStringList());
        entries = r.entries;
    }
    ASSERT_EQ(entries.size(), 2u);

    const QByteArray diary = journalFile(*targetNamed(QStringLiteral("CONTAPLUS")), entries);
    expectBytes(RAVELMON_EXPECTED("XDiario_CONTAPLUS.txt"), diary);
    // Every record as wide as the layout, each closed by CR LF.
    for (const QByteArray &rec : diary.split('\n'))
        if (!rec.isEmpty()) {
            EXPECT_EQ(rec.size(), 1190) << rec.left(40).toStdString();
        }
    // A tax line states the company's rate, or the one its amounts show when they disagree.
    EXPECT_TRUE(diary.contains("100.0010.00")) << "group A at the company's 10 %";
    EXPECT_TRUE(diary.contains(" 50.0021.00")) << "group J taxed at 21 %";
    // The holder's name in the code page the target reads: É, ´, Ñ one byte each, the quote as is.
    EXPECT_TRUE(diary.contains("JOS\xC9 O\xB4NEIL \"EL \xD1U\""));

    const QByteArray journal = journalFile(*targetNamed(QStringLiteral("GLASOF")), entries);
    expectBytes(RAVELMON_EXPECTED("Asientos_delimitado.csv"), journal);
    EXPECT_TRUE(journal.contains("\"JOS\xC9 O\xB4NEIL \"\"EL \xD1U\"\"\""));

    // ContaSOL reads the ContaPlus file; the others without a published layout share the journal.
    for (const TargetInfo &t : accountingTargets())
        EXPECT_EQ(journalFile(t, entries), t.layout == JournalLayout::ContaPlusDiary ? diary : journal) << t.name.toStdString();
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
