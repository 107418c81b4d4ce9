/*
 * Tests exportInvoices in its four formats, ASCII, Excel, Word and PDF. The Invoices fixture
 * builds company A with two clients and four invoices, of which only the two in March that are not
 * sundry are chosen. The helpers read the output back: run captures an external program's standard
 * output, sheetRows reads a workbook's sheet, rtfTexts pulls the cell texts from RTF, and
 * ownerOnly checks file permissions. The checks cover contents, names, permissions, empty or
 * cancelled runs, a company with no copies, and agreement with what the invoice window prints.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include "invoice_world.h"
#include "invoicing/invoice_export.h"
#include "invoicing/invoice_maintenance.h"
#include "invoicing/invoice_output.h"
#include "platform/database.h"
#include "platform/windows1252.h"
#include "support/qt_print.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::invoicing;

namespace {

// Waits up to 60 seconds and returns only standard output, so a program that fails or is missing
// gives empty text.
QByteArray run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    return p.readAllStandardOutput();
}

QByteArray contents(const QString &path)
{
    QFile f(path);
    // An unreadable file gives an empty array rather than an error.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The texts of a workbook's sheet, row by row, cells joined by "|" (shared strings looked up,
// numbers as stored).
QStringList sheetRows(const QString &file, int sheet = 1)
{
    // Collects every <t> text of the shared strings part in order. A cell marked as shared holds
    // its index into this list.
    QStringList shared;
    {
        QXmlStreamReader x(run(QStringLiteral("unzip"), {QStringLiteral("-p"), file, QStringLiteral("xl/sharedStrings.xml")}));
        while (!x.atEnd())
            if (x.readNext() == QXmlStreamReader::StartElement && x.name() == QLatin1String("t"))
                shared << x.readElementText();
    }
    QStringList rows;
    QXmlStreamReader x(run(QStringLiteral("unzip"), {QStringLiteral("-p"), file, QStringLiteral("xl/worksheets/sheet%1.xml").arg(sheet)}));
    QStringList cells;
    // Set at each <c> from its t attribute and used for that cell's <v>.
    bool isShared = false;
    while (!x.atEnd()) {
        const auto t = x.readNext();
        if (t == QXmlStreamReader::StartElement && x.name() == QLatin1String("c"))
            isShared = x.attributes().value(QLatin1String("t")) == QLatin1String("s");
        else if (t == QXmlStreamReader::StartElement && x.name() == QLatin1String("v")) {
            const QString v = x.readElementText();
            // value() gives an empty text for an index outside the list.
            cells << (isShared ? shared.value(v.toInt()) : v);
        } else if (t == QXmlStreamReader::EndElement && x.name() == QLatin1String("row")) {
            // A cell without a <v> adds nothing, so empty cells vanish from the row: the second
            // invoice's row skips its missing NIF and holder.
            rows << cells.join(QLatin1Char('|'));
            cells.clear();
        }
    }
    return rows;
}

// The texts of an RTF file the report engine wrote, one a cell, escapes undone.
QStringList rtfTexts(const QByteArray &rtf)
{
    static const QRegularExpression cell(QStringLiteral(R"(\\tab\{(?:\\[bi])*\\fs\d+ ((?:[^{}\\]|\\[\\{}]|\\u-?\d+\?|\\tab )*)\})"));
    static const QRegularExpression escape(QStringLiteral(R"(\\u(-?\d+)\?|\\([\\{}])|\\tab )"));
    QStringList out;
    // Latin-1 maps each byte to one character, so the escapes are read as written.
    const QString text = QString::fromLatin1(rtf);
    for (auto m = cell.globalMatch(text); m.hasNext();) {
        const QString raw = m.next().captured(1);
        QString t;
        qsizetype at = 0;
        for (auto e = escape.globalMatch(raw); e.hasNext();) {
            const auto x = e.next();
            t += raw.mid(at, x.capturedStart() - at);
            if (!x.captured(1).isEmpty())
                t += QChar(ushort(short(x.captured(1).toInt())));
            else if (!x.captured(2).isEmpty())
                t += x.captured(2);
            else
                t += QLatin1Char('\t');
            // Moves past the escape, so the plain text before the next one is copied as it stands.
            at = x.capturedEnd();
        }
        out << t + raw.mid(at);
    }
    return out;
}

// Blanks run together, so a text reads the same whatever the extraction's spacing.
QString squeezed(const QString &t) { return t.simplified(); }

bool ownerOnly(const QString &path)
{
    // True only when neither the group nor others have the read bit.
    return (QFileInfo(path).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther)) == QFileDevice::Permissions();
}

struct Invoices {
    test::TestEnv env;
    Database &db = env.db();
    QString folder = env.root() + QStringLiteral("/IMPRESIONES/facturas");

    Invoices()
    {
        // Format 0 and one copy each for income and expenses, so Word and PDF print something.
        execute(db, QStringLiteral("INSERT INTO Empresa (Control, Empresa, CIF, EmpresaPredeterminada, IvaS, IvaR, FactuFormato, "
                                   "FactuCopiasIng, FactuCopiasGas) VALUES ('A', 'OPERADORA', 'B11', 1, 21, 10, 0, 1, 1)"));
        execute(db, QStringLiteral("INSERT INTO Clientes (Codigo, Local) VALUES ('00001', 'BAR NIÑO'), ('00002', 'BAR DOS')"));
        // Group B services at the company's 21 %: base 100, tax 21, total 121.
        test::addInvoice(db, QStringLiteral("00001/2026/1"), QDate(2026, 3, 2), QStringLiteral("00001"),
                         "FacturaEmp='2026/1',Nif='B123',RecaudaB=500,CantiMaqB=2,ServicioB=100,IvaB=21,TotalB=121");
        // The holder holds quotes and an Ñ, which the ASCII export must double and escape and the
        // RTF must encode.
        execute(db, QStringLiteral("UPDATE Facturas SET Titular = :t, NomCliente = 'BAR NIÑO' WHERE CodLocal = '00001'"),
                {{QStringLiteral(":t"), QStringLiteral("JOSÉ \"EL ÑU\"")}});
        test::addLine(db, QStringLiteral("00001/2026/1"), QDate(2026, 3, 2), QStringLiteral("0007"), QStringLiteral("B"),
                      QStringLiteral("300"), QStringLiteral("60"));
        test::addLine(db, QStringLiteral("00001/2026/1"), QDate(2026, 3, 2), QStringLiteral("0008"), QStringLiteral("E"),
                      QStringLiteral("200"), QStringLiteral("40"));
        // Its services were issued at 18 %, not the company's 21 %.
        test::addInvoice(db, QStringLiteral("00002/2026/1"), QDate(2026, 3, 9), QStringLiteral("00002"),
                         "FacturaEmp='2026/2',RecaudaA=100,IvaReperA=10,IngresosA=110,CantiMaqA=1,ServicioA=50,IvaA=9,TotalA=59");
        // Outside the choice: another month, a sundry invoice.
        test::addInvoice(db, QStringLiteral("00001/2026/2"), QDate(2026, 4, 2), QStringLiteral("00001"), "RecaudaB=1");
        // Dated inside March, but FacturaVaria = 1 keeps it out of the choice.
        test::addInvoice(db, QStringLiteral("00002/2026/2"), QDate(2026, 3, 5), QStringLiteral("00002"),
                         "TipoFactuVaria='G',TotalB=5");
        execute(db, QStringLiteral("UPDATE Facturas SET FacturaVaria = 1 WHERE NumFra = '00002/2026/2'"));
    }

    // Company A, 1 to 31 March 2026 inclusive, written into the fixture's folder.
    InvoiceExportChoice choice(InvoiceExportFormat f) const
    {
        InvoiceExportChoice c;
        c.empresa = QStringLiteral("A");
        c.desde = QDate(2026, 3, 1);
        c.hasta = QDate(2026, 3, 31);
        c.format = f;
        c.folder = folder;
        return c;
    }
};

} // namespace

// Each group's base, rate, tax and total as its printed block shows them; a rate the amounts
// show when they were issued under another than the company's.
TEST(InvoiceExport, AsciiHasOneLineAnInvoiceWithEachGroupsBaseRateTaxAndTotal)
{
    // Each invoice takes one line, with texts quoted and inner quotes doubled. A missing group
    // shows zero amounts at the company's rates, 10 and 21. The second invoice's services rate is
    // worked back from its amounts: 9 / 50 = 18 %.
    Invoices w;
    const QStringList files = exportInvoices(w.env.session(), w.choice(InvoiceExportFormat::Ascii));
    ASSERT_EQ(files, QStringList{w.folder + QStringLiteral("/Facturas.txt")});
    EXPECT_TRUE(ownerOnly(files.front()));
    EXPECT_EQ(invoiceAsciiHeading(),
              QStringLiteral("NumFra;FacturaEmp;Fecha;CodLocal;NomCliente;Nif;Titular;Control;"
                             "RecaudaB;CantiMaqB;ServicioB;TipoIvaB;IvaB;TotalB;"
                             "RecaudaA;TipoIvaReperA;IvaReperA;IngresosA;CantiMaqA;ServicioA;TipoIvaA;IvaA;TotalA;"
                             "RecaudaJ;TipoIvaReperJ;IvaReperJ;IngresosJ;CantiMaqJ;ServicioJ;TipoIvaJ;IvaJ;TotalJ"));
    // The J group's tail shared by both invoices: nothing but the default rates, 10 and 21.
    const QString noJ = QStringLiteral("0,00;10,00;0,00;0,00;0;0,00;21,00;0,00;0,00");
    const QStringList lines{
        invoiceAsciiHeading(),
        QStringLiteral("\"00001/2026/1\";\"2026/1\";02/03/2026;\"00001\";\"BAR NIÑO\";\"B123\";\"JOSÉ \"\"EL ÑU\"\"\";\"A\";"
                       "500,00;2;100,00;21,00;21,00;121,00;"
                       "0,00;10,00;0,00;0,00;0;0,00;21,00;0,00;0,00;")
            + noJ,
        QStringLiteral("\"00002/2026/1\";\"2026/2\";09/03/2026;\"00002\";\"BAR 00002\";\"\";\"\";\"A\";"
                       "0,00;0;0,00;21,00;0,00;0,00;"
                       "100,00;10,00;10,00;110,00;1;50,00;18,00;9,00;59,00;")
            + noJ,
    };
    // Windows-1252 text with CRLF after every line, the last one included. Both sides go through
    // Latin-1, so each byte is compared.
    EXPECT_EQ(QString::fromLatin1(contents(files.front())), QString::fromLatin1(toWindows1252(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"))));
    // The folder in the message uses the platform's separators.
    EXPECT_EQ(w.env.msg().last(), QStringLiteral("Exportación terminada: 1 fichero generado en ") + QDir::toNativeSeparators(w.folder));
}

TEST(InvoiceExport, ExcelHasARowPerLineAndASheetOfEachInvoicesGroups)
{
    // Sheet 1 holds a row per line, and sheet 2 a row per group an invoice holds anything of. The
    // dates are day numbers: 46083 is 2 March 2026 and 46090, seven days on, is 9 March. The
    // second invoice has no lines, so its only row carries just the invoice's fields.
    Invoices w;
    const QStringList files = exportInvoices(w.env.session(), w.choice(InvoiceExportFormat::Excel));
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(ownerOnly(files.front()));
    const QStringList rows = sheetRows(files.front());
    ASSERT_EQ(rows.size(), 4);
    EXPECT_TRUE(rows[0].startsWith(QStringLiteral("Factura|Fra. Emp.|Fecha|Cliente|Local|NIF|Titular|Empresa|Máquina")));
    // The date is a real date (days since 1900), the amounts numbers.
    EXPECT_EQ(rows[1], QStringLiteral("00001/2026/1|2026/1|46083|00001|BAR NIÑO|B123|JOSÉ \"EL ÑU\"|A|0007|B|300|60"));
    EXPECT_EQ(rows[2], QStringLiteral("00001/2026/1|2026/1|46083|00001|BAR NIÑO|B123|JOSÉ \"EL ÑU\"|A|0008|E|200|40"));
    EXPECT_EQ(rows[3], QStringLiteral("00002/2026/1|2026/2|46090|00002|BAR 00002|A"));

    // A row per group an invoice holds anything of: B's income untaxed, A's services at the
    // rate they were issued at.
    EXPECT_EQ(sheetRows(files.front(), 2),
              (QStringList{QStringLiteral("Factura|Fra. Emp.|Fecha|Cliente|Local|NIF|Titular|Empresa|Grupo|Núm. Máquinas|"
                                          "Base ingresos|% IVA ingresos|IVA ingresos|Total ingresos|"
                                          "Base servicios|% IVA servicios|IVA servicios|Total servicios"),
                           QStringLiteral("00001/2026/1|2026/1|46083|00001|BAR NIÑO|B123|JOSÉ \"EL ÑU\"|A|B|2|500|0|0|500|100|21|21|121"),
                           QStringLiteral("00002/2026/1|2026/2|46090|00002|BAR 00002|A|A|1|100|10|10|110|50|18|9|59")}));
}

// The amounts are stored as their cents, not as the text the library gives their double
// (798.6900000000001, 83.40000000000001, 9830.799999999999).
TEST(InvoiceExport, ExcelAmountsAreTheirCents)
{
    // Stored doubles that print with long tails must come out as their shortest decimal: 798.69,
    // 83.4 and 9830.8.
    Invoices w;
    execute(w.db, QStringLiteral("UPDATE Lineas SET Bruto = 798.69, Local = 83.4 WHERE Maquina = '0007'"));
    execute(w.db, QStringLiteral("UPDATE Facturas SET RecaudaB = 9830.8 WHERE NumFra = '00001/2026/1'"));
    const QStringList files = exportInvoices(w.env.session(), w.choice(InvoiceExportFormat::Excel));
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(sheetRows(files.front()).value(1).endsWith(QStringLiteral("|0007|B|798.69|83.4")));
    EXPECT_TRUE(sheetRows(files.front(), 2).value(1).contains(QStringLiteral("|B|2|9830.8|0|0|9830.8|"))) << sheetRows(files.front(), 2).value(1).toStdString();
}

// Lines stored with half cents: the "Facturas" sheet shows them to the cent adding up to the
// services total the "Grupos" sheet shows (569,99 + 506,73 = 1.076,72, never 506,72 and a
// cent short), as the printed invoice does.
TEST(InvoiceExport, ExcelLinesAddUpToTheirGroupsTotal)
{
    Invoices w;
    execute(w.db, QStringLiteral("UPDATE Lineas SET Local = 569.99 WHERE Maquina = '0007'"));
    execute(w.db, QStringLiteral("UPDATE Lineas SET Local = 506.725 WHERE Maquina = '0008'"));
    execute(w.db, QStringLiteral("UPDATE Facturas SET TotalB = 1076.715, ServicioB = 889.8471, IvaB = 186.8679 "
                                 "WHERE NumFra = '00001/2026/1'"));
    const QStringList files = exportInvoices(w.env.session(), w.choice(InvoiceExportFormat::Excel));
    ASSERT_EQ(files.size(), 1);
    const QStringList rows = sheetRows(files.front());
    EXPECT_TRUE(rows.value(1).endsWith(QStringLiteral("|0007|B|300|569.99"))) << rows.value(1).toStdString();
    EXPECT_TRUE(rows.value(2).endsWith(QStringLiteral("|0008|E|200|506.73"))) << rows.value(2).toStdString();
    EXPECT_TRUE(sheetRows(files.front(), 2).value(1).endsWith(QStringLiteral("|B|2|500|0|0|500|889.85|21|186.87|1076.72")))
        << sheetRows(files.front(), 2).value(1).toStdString();
}

TEST(InvoiceExport, WordAndPdfCarryTheInvoiceLayoutsOnePerInvoiceOrForTheLot)
{
    Invoices w;
    // PDF, one per invoice, named as the mailer names them.
    const QStringList pdfs = exportInvoices(w.env.session(), w.choice(InvoiceExportFormat::Pdf));
    // One PDF per invoice, named after the invoice number with "/" turned into "-", each holding
    // only its own invoice.
    ASSERT_EQ(pdfs, (QStringList{w.folder + QStringLiteral("/00001-2026-1.pdf"), w.folder + QStringLiteral("/00002-2026-1.pdf")}));
    for (const QString &p : pdfs)
        EXPECT_TRUE(ownerOnly(p)) << p.toStdString();
    const QByteArray first = run(QStringLiteral("pdftotext"), {pdfs[0], QStringLiteral("-")});
    EXPECT_TRUE(first.contains("00001/2026/1")) << first.toStdString();
    EXPECT_FALSE(first.contains("00002/2026/1"));

    // Word, the lot in one file: both invoices, the holder's name in RTF's escapes.
    InvoiceExportChoice c = w.choice(InvoiceExportFormat::Word);
    // onePerInvoice false writes the whole lot into one file, Facturas.rtf.
    c.onePerInvoice = false;
    const QStringList rtf = exportInvoices(w.env.session(), c);
    ASSERT_EQ(rtf, QStringList{w.folder + QStringLiteral("/Facturas.rtf")});
    const QByteArray text = contents(rtf.front());
    EXPECT_TRUE(text.startsWith("{\\rtf1"));
    EXPECT_TRUE(text.contains("00001/2026/1"));
    EXPECT_TRUE(text.contains("00002/2026/1"));
    // Ñ appears as the RTF escape for 209.
    EXPECT_TRUE(text.contains("BAR NI\\u209?O"));
}

TEST(InvoiceExport, ClientsPickedNarrowItAndAnEmptyChoiceWritesNothing)
{
    // Picking client 00002 keeps only that client's March invoice. An unknown client writes
    // nothing, shows the no-data message and never creates the folder.
    Invoices w;
    InvoiceExportChoice c = w.choice(InvoiceExportFormat::Ascii);
    c.clientes = {QStringLiteral("00002")};
    InvoiceExport x(w.env.session(), c);
    ASSERT_EQ(x.keys().size(), 1u);
    EXPECT_EQ(x.keys().front().numFra, QStringLiteral("00002/2026/1"));

    c.clientes = {QStringLiteral("00009")};
    EXPECT_EQ(exportInvoices(w.env.session(), c), QStringList());
    EXPECT_EQ(w.env.msg().last(), QStringLiteral("No existen datos para Listado"));
    EXPECT_FALSE(QDir(w.folder).exists());

    // A run cancelled at its first invoice leaves no file.
    c.clientes.clear();
    c.format = InvoiceExportFormat::Excel;
    // The progress callback returning false cancels the run, and no workbook is left behind.
    EXPECT_EQ(exportInvoices(w.env.session(), c, [](int, int) { return false; }), QStringList());
    EXPECT_FALSE(QFileInfo::exists(w.folder + QStringLiteral("/Facturas.xlsx")));
}

// Copies at 0 in the company's print settings print no invoice: Word and PDF say so and write
// nothing, rather than a blank file told as written.
TEST(InvoiceExport, NoCopiesToPrintWritesNoBlankFile)
{
    // With zero copies, both Word and PDF, one file per invoice or one for the lot, throw
    // UserError carrying NoCopies with the company code and leave no file, hidden ones included.
    for (InvoiceExportFormat format : {InvoiceExportFormat::Word, InvoiceExportFormat::Pdf}) {
        for (bool onePerInvoice : {true, false}) {
            // format × 10 + onePerInvoice tells the four rounds apart in the trace.
            SCOPED_TRACE(int(format) * 10 + onePerInvoice);
            // A fresh fixture each round, so files from an earlier round cannot pass for this one.
            Invoices w;
            execute(w.env.db(), QStringLiteral("UPDATE Empresa SET FactuCopiasIng = 0, FactuCopiasGas = 0"));
            InvoiceExportChoice c = w.choice(format);
            c.onePerInvoice = onePerInvoice;
            try {
                exportInvoices(w.env.session(), c);
                ADD_FAILURE() << "exported";
            } catch (const UserError &e) {
                EXPECT_EQ(e.message(), InvoiceExport::NoCopies.arg(c.empresa));
            }
            EXPECT_EQ(QDir(w.folder).entryList(QDir::Files | QDir::Hidden), QStringList());
        }
    }
}

// An exported invoice is the printed one: whatever the company's format, the Word and PDF files
// hold every text the invoice window's preview prints, the services' base and tax lines among
// them ("Base Imponible 113,64 € I.V.A. 21 % 23,86 €" beside "Total 137,50 €").
TEST(InvoiceExport, WordAndPdfHoldTheInvoiceAsTheInvoiceWindowPrintsIt)
{
    // For each of the company formats 0 to 3, the invoice window's preview is collected and
    // compared with the Word export's texts and the PDF's text. The services amounts are 113,64 +
    // 23,86 = 137,50.
    struct Case {
        int formato;
        QStringList shown;   // some of what the printed invoice holds
    } cases[] = {
        {0, {QStringLiteral("Base Imponible"), QStringLiteral("113,64 €"), QStringLiteral("I.V.A. 21 %"), QStringLiteral("23,86 €"),
             QStringLiteral("137,50 €"), QStringLiteral("Fdo. El Establecimiento")}},
        {1, {QStringLiteral("Base Imponible"), QStringLiteral("113,64 €"), QStringLiteral("I.V.A. 21 %"), QStringLiteral("23,86 €"),
             QStringLiteral("137,50 €")}},
        {2, {QStringLiteral("DETALLE LIQUIDACIÓN DE RECAUDACIONES"), QStringLiteral("137,50 €")}},
        {3, {QStringLiteral("RECIBO POR LA LIQUIDACIÓN"), QStringLiteral("137,50 €")}},
    };
    const QDate day(2026, 3, 2);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.formato);
        test::TestEnv env;
        execute(env.db(), QStringLiteral("INSERT INTO Empresa (Control, Empresa, EmpresaPredeterminada, NomImpto, IvaS, IvaR, FactuFormato, "
                                         "FactuCopiasIng, FactuCopiasGas) VALUES ('A', 'OPERADORA', 1, 'I.V.A.', 21, 10, :f, 1, 1)"),
                {{QStringLiteral(":f"), c.formato}});
        execute(env.db(), QStringLiteral("INSERT INTO Clientes (Codigo, Local) VALUES ('00001', 'BAR UNO')"));
        test::addInvoice(env.db(), QStringLiteral("00001/2026/1"), day, QStringLiteral("00001"),
                         "FacturaEmp='2026/1',RecaudaB=200,CantiMaqB=1,ServicioB=113.64,IvaB=23.86,TotalB=137.50");
        test::addLine(env.db(), QStringLiteral("00001/2026/1"), day, QStringLiteral("0007"), QStringLiteral("B"), QStringLiteral("200"),
                      QStringLiteral("137.50"));
        // Gives every line the 21 % rate and a model, which the printed invoice can show.
        execute(env.db(), QStringLiteral("UPDATE Lineas SET TipoIva = 21, Modelo = 'CIRSA'"));

        // What the invoice window shows of the period's list.
        InvoiceMaintenance list(env.session());
        // begin, the two company choices and buildList must run before InvoiceOutput can print
        // from the list.
        list.begin();
        list.chooseListCompany(QStringLiteral("A"));
        list.chooseInvoicingCompany(QStringLiteral("A"));
        ASSERT_TRUE(list.buildList({day, day, {}, {}, QStringLiteral("A"), false}));
        QStringList printed;
        // The callback renders each document and keeps every non-blank text item of every page,
        // with its blanks run together.
        InvoiceOutput output(env.session(), list, [&](InvoiceDocument &d, int) {
            const auto doc = d.render(env.clock().now());
            for (const report::Page &p : doc->pages)
                for (const report::PageItem &i : p.items)
                    if (i.kind == report::PageItem::Kind::Text && !squeezed(i.text).isEmpty())
                        printed << squeezed(i.text);
        });
        // Prints the list's row 0 for company A, which fills printed through the callback.
        output.one(0, QStringLiteral("A"));
        for (const QString &t : c.shown)
            EXPECT_TRUE(printed.contains(t)) << t.toStdString();

        InvoiceExportChoice choice;
        choice.empresa = QStringLiteral("A");
        choice.desde = choice.hasta = day;
        choice.folder = env.root() + QStringLiteral("/facturas");
        choice.format = InvoiceExportFormat::Word;
        const QStringList rtf = exportInvoices(env.session(), choice);
        ASSERT_EQ(rtf.size(), 1);
        QStringList words;
        for (const QString &t : rtfTexts(contents(rtf.front())))
            if (!squeezed(t).isEmpty())
                words << squeezed(t);
        // Both sides are sorted, so the cell order in the RTF does not matter; the texts and their
        // counts must match exactly.
        QStringList expected = printed;
        expected.sort();
        words.sort();
        EXPECT_EQ(words, expected);

        choice.format = InvoiceExportFormat::Pdf;
        const QStringList pdf = exportInvoices(env.session(), choice);
        ASSERT_EQ(pdf.size(), 1);
        // The PDF's text comes out in its own reading order: the same characters, and the lines asked.
        const QString text = squeezed(QString::fromUtf8(run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf.front(), QStringLiteral("-")})));
        for (const QString &t : c.shown)
            EXPECT_TRUE(text.contains(t)) << t.toStdString() << " not in " << text.toStdString();
        // Drops spaces and sorts what is left, so two texts compare equal when they hold the same
        // characters in any order.
        auto characters = [](QString t) {
            t.remove(QLatin1Char(' '));
            std::sort(t.begin(), t.end());
            return t;
        };
        EXPECT_EQ(characters(text), characters(printed.join(QString())));
    }
}
