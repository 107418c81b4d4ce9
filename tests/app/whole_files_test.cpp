// Every writer of a user's file, killed while it writes, failing, cancelled: the previous file
// stays as it was, no file appears under the name when there was none, what a kill leaves goes
// at the next write, and every file made is its owner's alone under the usual umask.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <csignal>
#include <functional>
#include <tuple>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "collections/data_export.h"
#include "collections/device_route.h"
#include "collections/device_world.h"
#include "collections/office_world.h"
#include "invoicing/accounting_formats.h"
#include "invoicing/invoice_export.h"
#include "invoicing/invoice_layouts.h"
#include "invoicing/invoice_mail.h"
#include "invoicing/invoice_maintenance.h"
#include "invoicing/invoice_world.h"
#include "invoicing/model045_files.h"
#include "parties/holders.h"
#include "parties/other_companies_listing.h"
#include "platform/database_copy.h"
#include "platform/dataset.h"
#include "platform/desktop_open.h"
#include "platform/errors.h"
#include "platform/owner_documents.h"
#include "platform/private_file.h"
#include "platform/report/report_export.h"
#include "service/breakdown_send.h"
#include "service/breakdowns.h"
#include "support/file_state.h"
#include "support/test_env.h"

using namespace ravelmon;

namespace whole_files_test {

using Env = test::TestEnv;
// Converts a UTF-8 literal, since many literals here carry characters such as «Ñ» and «€» that a
// Latin-1 conversion would turn into other characters.
QString S(const char *s) { return QString::fromUtf8(s); }

using test::fileBytes;
using test::modeOf;
using test::temporariesIn;

// A run as its window makes it: a refusal told as an exception is the writer's way to fail.
bool attempt(const std::function<void()> &run)
{
    // Returns true when run completes and false when it throws UserError, which is how a writer
    // reports a refusal. Any other exception still escapes, so a writer that fails some other way
    // still fails the test.
    try {
        run();
        return true;
    } catch (const UserError &) {
        return false;
    }
}

// A server nobody answers on: the device files are written, then their upload fails.
FtpAccount nowhere() { return {S("ftp://127.0.0.1:1"), S("u"), S("p")}; }

// Date of the seeded invoice. It lies inside the 1–31 March 2026 range that the invoice export and
// the accounting entries both ask for, so both pick the invoice up.
const QDate March(2026, 3, 2);

// Gives the invoice writers something to write: company 'A' with its accounts, the client 00001,
// and invoice «00001/2026/1» with one line. The mail PDF writer and the mailer below name the same
// invoice.
void seedInvoices(Env &env)
{
    Database &db = env.db();
    // Company code 'A' is the empresa that invoiceChoice and the accounting entry choice select.
    execute(db, S("INSERT INTO Empresa (Control, Empresa, CIF, EmpresaPredeterminada, IvaS, IvaR, FactuFormato, FactuCopiasIng, "
                  "FactuCopiasGas, IngresosA, IngresosB, IngresosJ, GastosA, GastosB, GastosJ, IvaReperA, IvaReperJ, IvaSopA, "
                  "IvaSopB, IvaSopJ, ClientesVarios) VALUES ('A', 'OPERADORA', 'B11', 1, 21, 10, 0, 1, 1, '70500001', '70500002', "
                  "'70500003', '62300001', '62300002', '62300003', '47700001', '47700002', '47200001', '47200002', '47200003', "
                  "'43000000')"));
    execute(db, S("INSERT INTO Clientes (Codigo, Local, SubctaCliente) VALUES ('00001', 'BAR NIÑO', '41000001')"));
    test::addInvoice(db, S("00001/2026/1"), March, S("00001"), "FacturaEmp='2026/1',Nif='B123',RecaudaB=500,ServicioB=100,IvaB=21,TotalB=121");
    test::addLine(db, S("00001/2026/1"), March, S("0007"), S("B"), S("300"), S("60"));
}

// Asks for one file covering all of March (onePerInvoice is false), so each format has a single
// target named by invoiceExportTarget.
invoicing::InvoiceExportChoice invoiceChoice(Env &env, invoicing::InvoiceExportFormat f)
{
    invoicing::InvoiceExportChoice c;
    c.empresa = S("A");
    c.desde = QDate(2026, 3, 1);
    c.hasta = QDate(2026, 3, 31);
    c.format = f;
    c.onePerInvoice = false;
    c.folder = env.root() + S("/IMPRESIONES/facturas");
    return c;
}

QString invoiceExportTarget(Env &env, invoicing::InvoiceExportFormat f)
{
    // Indexed by int(f), so the order here must match the values of Ascii, Excel, Word and Pdf;
    // for example int(Excel) == 1 gives «Facturas.xlsx».
    const char *name[] = {"Facturas.txt", "Facturas.xlsx", "Facturas.rtf", "Facturas.pdf"};
    return invoiceChoice(env, f).folder + QLatin1Char('/') + S(name[int(f)]);
}

// Exports every transfer table between test::From and test::To into one folder. The target and the
// write of the data export writers both build it, so they agree on the folder.
collections::ExportChoices dataChoice(Env &env)
{
    collections::ExportChoices c;
    c.desde = test::From;
    c.hasta = test::To;
    for (const collections::TransferTable &t : collections::transferTables())
        c.tables << t.table;
    c.folder = env.root() + S("/IMPRESIONES/Exportaciones");
    return c;
}

void seedDataExport(Env &env)
{
    // Dates cycle through 28 days and each row gets its own machine code. For example, i = 29
    // gives test::From plus one day and Maquina «1029».
    test::seedOffice(env.db());
    // Enough rows for the progress to be asked, and answered "Cancelar".
    for (int i = 0; i < 600; ++i)
        execute(env.db(), S("INSERT INTO Recauda (Fecha, CodLocal, Maquina, EurBruto) VALUES (:f, '00007', :m, 1)"),
                {{S(":f"), test::From.addDays(i % 28)}, {S(":m"), QString::number(1000 + i)}});
}

// Built once and shared by all five listing formats, so each format exports the same single A4
// page with one text item. It is marked finished, as an export expects of a completed listing.
const report::Document &listingDocument()
{
    static const report::Document doc = [] {
        report::Document d;
        d.title = S("Listado de clientes");
        d.pageLayout = QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF());
        report::Page p;
        report::PageItem i;
        i.rect = QRectF(10, 10, 80, 5);
        i.text = S("BAR NIÑO 121,00 €");
        p.items.push_back(i);
        d.pages.push_back(p);
        d.finished = true;
        return d;
    }();
    return doc;
}

// Builds the editor over averias before the dataset is opened and a new record is appended. The
// caller keeps averias in scope while it uses the editor. Client 00012 and machine 0345 are the
// rows that the breakdown writer's prepare inserts.
std::unique_ptr<service::BreakdownEditor> breakdownOnScreen(Env &env, Dataset &averias)
{
    auto editor = std::make_unique<service::BreakdownEditor>(env.session(), averias);
    averias.open();
    averias.append();
    averias.setValue(S("Cliente"), S("00012"));
    averias.setValue(S("Maquina"), S("0345"));
    averias.setValue(S("Fecha"), QDate(2026, 12, 13));
    averias.setValue(S("Hora"), QTime(9, 5));
    averias.setValue(S("Tipo"), S("HOPPER"));
    return editor;
}

// One file-writing feature as the tests drive it. prepare seeds a fresh Env, target names the file
// that write produces, and cancelled is set only for writers with a progress callback. When
// replaces is false, the tests never place a previous file and expect none after a failure.
struct Writer {
    const char *name;
    std::function<void(Env &)> prepare;
    std::function<QString(Env &)> target;          // the file it writes
    std::function<void(Env &)> write;              // as its window runs it
    std::function<void(Env &)> cancelled = {};     // the same run cancelled, for those that can be
    bool replaces = true;                          // documents are only made when missing
};

// Every entry is run against its own fresh Env by each test, so one writer's prepare never affects
// another's.
std::vector<Writer> writers()
{
    using invoicing::InvoiceExportFormat;
    std::vector<Writer> w;
    const std::pair<report::ExportFormat, const char *> listings[] = {
        {report::ExportFormat::Pdf, "report export PDF"},   {report::ExportFormat::Excel, "report export Excel"},
        {report::ExportFormat::ExcelPlain, "report export Excel without format"},
        {report::ExportFormat::Rtf, "report export Word"}, {report::ExportFormat::Html, "report export HTML"}};
    // The path is computed the same way in target and write. A false return from exportDocument is
    // turned into a UserError, so attempt counts it as a failure.
    for (const auto &[format, name] : listings)
        w.push_back({name, [](Env &) {},
                     [f = format](Env &env) { return env.root() + S("/IMPRESIONES/Listado") + report::exportExtension(f); },
                     [f = format](Env &env) {
                         if (!report::exportDocument(listingDocument(), f, env.root() + S("/IMPRESIONES/Listado") + report::exportExtension(f)))
                             throw UserError(S("no exportado"));
                     }});
    const std::pair<InvoiceExportFormat, const char *> invoiceExports[] = {{InvoiceExportFormat::Ascii, "invoice export ASCII"},
                                                                          {InvoiceExportFormat::Excel, "invoice export Excel"},
                                                                          {InvoiceExportFormat::Word, "invoice export Word"},
                                                                          {InvoiceExportFormat::Pdf, "invoice export PDF"}};
    // An empty result means nothing was written, and the last message shown becomes the refusal.
    // The cancelled run passes a progress callback that always returns false.
    for (const auto &[format, name] : invoiceExports)
        w.push_back({name, seedInvoices, [f = format](Env &env) { return invoiceExportTarget(env, f); },
                     [f = format](Env &env) {
                         if (invoicing::exportInvoices(env.session(), invoiceChoice(env, f)).isEmpty())
                             throw UserError(env.msg().last());
                     },
                     [f = format](Env &env) { invoicing::exportInvoices(env.session(), invoiceChoice(env, f), [](int, int) { return false; }); }});
    // Loads the company's print settings from Empresa, builds the documents for the single invoice
    // in Send mode, and writes the first one's PDF under the PDF invoices folder.
    w.push_back({"invoice PDF for the mail", seedInvoices,
                 [](Env &env) { return env.session().paths().pdfFacturasDir() + QLatin1Char('/') + invoicing::invoicePdfFileName(S("00001/2026/1")); },
                 [](Env &env) {
                     Dataset empresa(env.db(), S("Empresa"));
                     empresa.open();
                     invoicing::InvoicePrintSettings st;
                     invoicing::loadCompanyPrintSettings(empresa, st, true);
                     auto docs = invoicing::invoiceDocuments(env.session(), S("A"), st, {{S("00001/2026/1"), S("00001"), S("BAR 00001"), March}},
                                                             invoicing::InvoiceOutputMode::Send);
                     docs.at(0)->writePdf(env.session().paths().pdfFacturasDir() + QLatin1Char('/') + invoicing::invoicePdfFileName(S("00001/2026/1")));
                 }});
    // The target format is looked up by name and dereferenced, so it must exist. The file goes in
    // a subfolder of «asientos» named after that format.
    w.push_back({"accounting entries", seedInvoices, [](Env &env) { return env.root() + S("/asientos/CONTAPLUS/XDiario.txt"); },
                 [](Env &env) {
                     invoicing::EntryChoice c;
                     c.empresa = S("A");
                     c.desde = QDate(2026, 3, 1);
                     c.hasta = QDate(2026, 3, 31);
                     c.primerAsiento = 1;
                     if (invoicing::exportEntries(env.session(), *invoicing::targetNamed(S("CONTAPLUS")), c, env.root() + S("/asientos"), {}, {}).isEmpty())
                         throw UserError(env.msg().last());
                 }});
    // The content is 250 'X' and CRLF; only how the file is written is under test.
    w.push_back({"model 045 file", [](Env &) {}, [](Env &env) { return env.root() + S("/IMPRESIONES/Modelo045_2026_1T.txt"); },
                 [](Env &env) { invoicing::writeTaxFile(env.root() + S("/IMPRESIONES/Modelo045_2026_1T.txt"), QByteArray(250, 'X') + "\r\n"); }});
    // The route file is written before the upload to the unreachable server fails. attempt absorbs
    // that failure, and the file on disk is what the test checks.
    w.push_back({"device route file",
                 [](Env &env) {
                     test::seedReviewWorld(env);
                     execute(env.db(), S("UPDATE Perundal SET ID = 'X'"));
                     execute(env.db(), S("UPDATE MAQUINAS SET Local = '00001'"));
                 },
                 [](Env &env) { return env.session().paths().disDir() + S("/XDIS030.txt"); },
                 [](Env &env) {
                     collections::RouteExport r(env.session());
                     attempt([&] { r.exportRoute({.device = S("030")}, FtpClient(nowhere())); });
                 }});
    // FtpServidor points at the unreachable host, so the breakdown's upload fails after
    // XDIS007.txt is written.
    w.push_back({"device breakdown file",
                 [](Env &env) {
                     const FtpAccount a = nowhere();
                     env.session().paths().setSetting(S("FtpServidor"), a.host);
                     execute(env.db(), S("UPDATE Perundal SET ID = 'X'"));
                     execute(env.db(), S("INSERT INTO MAQUINAS (Codigo, Modelo) VALUES ('0345', 'MX-1')"));
                     execute(env.db(), S("INSERT INTO Clientes (Codigo, Local) VALUES ('00012', 'BAR CENTRAL')"));
                 },
                 [](Env &env) { return env.session().paths().disDir() + S("/XDIS007.txt"); },
                 [](Env &env) {
                     Dataset averias(env.db(), S("Averias"));
                     auto editor = breakdownOnScreen(env, averias);
                     attempt([&] { service::BreakdownSender(env.session()).exportToDevice(*editor, S("007")); });
                 }});
    const std::pair<collections::ExportFormat, const char *> dataExports[] = {{collections::ExportFormat::Excel, "data export Excel"},
                                                                             {collections::ExportFormat::ExcelOlder, "data export older Excel"},
                                                                             {collections::ExportFormat::Ravelmon, "data export RAVELMON"}};
    // The file name depends on env.clock().now(), so target and write agree only while the clock
    // reads the same at both calls.
    for (const auto &[format, name] : dataExports)
        w.push_back({name, seedDataExport,
                     [f = format](Env &env) { return dataChoice(env).folder + QLatin1Char('/') + collections::exportFileName(f, env.clock().now()); },
                     [f = format](Env &env) { collections::exportData(env.session(), f, dataChoice(env)); },
                     [f = format](Env &env) { collections::exportData(env.session(), f, dataChoice(env), [](qint64, qint64) { return false; }); }});
    // Switches the session to an on-disk main database under root, so copyTo has a real file to
    // copy.
    w.push_back({"database copy",
                 [](Env &env) {
                     DbConfig c;
                     c.database = env.root() + S("/Ravelmon.sqlite");
                     env.session().useMainDatabase(c);
                     env.session().openMain();
                 },
                 [](Env &env) { return env.root() + S("/copias/copia.sqlite"); },
                 [](Env &env) { DatabaseCopy(env.db()).copyTo(env.root() + S("/copias/copia.sqlite")); }});
    // The mailer has an empty account and the recipient has empty address fields. The list of
    // clients without an address is written under programDir.
    w.push_back({"clients without an address", [](Env &) {},
                 [](Env &env) { return env.session().paths().programDir() + S("/Emails_Vacios.txt"); },
                 [](Env &env) {
                     invoicing::InvoiceMailer mailer(env.session(), MailService(MailAccount{}), {});
                     mailer.send({S("00001/2026/1"), S("00001"), S("BAR NIÑO"), March, S("BAR NIÑO"), {}, {}, {}}, [](const QString &) {});
                 }});
    w.push_back({"other companies' list", [](Env &) {},
                 [](Env &env) { return env.session().paths().programDir() + QLatin1Char('/') + parties::listinExportName(env.clock().now()); },
                 [](Env &env) { parties::writeListinExport(env.session(), {{S("Nombre")}, {{S("TALLER")}}}); }});
    // RutaDocumentos sends documents to root/Docs. Holder B2 is located before openDocument, whose
    // Word document is TIT_B2.doc. The trailing false marks it as made only when missing.
    w.push_back({"holder's document",
                 [](Env &env) {
                     execute(env.db(), S("UPDATE Perundal SET RutaDocumentos = :f"), {{S(":f"), env.root() + S("/Docs")}});
                     execute(env.db(), S("INSERT INTO Titulares (Dni, Titular) VALUES ('B2', 'BEA')"));
                 },
                 [](Env &env) { return env.root() + S("/Docs/TIT_B2.doc"); },
                 [](Env &env) {
                     parties::HoldersHub hub(env.session());
                     hub.begin();
                     hub.locate(S("B2"));
                     hub.openDocument(parties::HoldersHub::Document::Word, env.msg());
                 },
                 {}, false});
    // answerText supplies the name asked for, «Contrato», which appears in the target's file name.
    w.push_back({"new owner's document", [](Env &) {}, [](Env &env) { return env.root() + S("/Docs/CLI_####7_Contrato.doc"); },
                 [](Env &env) {
                     env.msg().answerText(S("Contrato"));
                     OwnerDocuments(env.root() + S("/Docs"), S("CLI_"), S("7"), 5).newDocument(OwnerDocuments::Kind::Word, env.msg());
                 },
                 {}, false});
    // prepare writes the source PDF that attach copies into the documents folder. A false return
    // from attach is turned into a UserError with the last message shown.
    w.push_back({"attached document",
                 [](Env &env) {
                     QFile f(env.root() + S("/escaneo.pdf"));
                     f.open(QIODevice::WriteOnly);
                     f.write("%PDF-1.4 escaneo");
                 },
                 [](Env &env) { return env.root() + S("/Docs/CLI_####7_escaneo.pdf"); },
                 [](Env &env) {
                     if (!OwnerDocuments(env.root() + S("/Docs"), S("CLI_"), S("7"), 5).attach(env.root() + S("/escaneo.pdf"), env.msg()))
                         throw UserError(env.msg().last());
                 }});
    w.push_back({"mark of a clean end", [](Env &) {}, [](Env &env) { return env.session().paths().cleanEndFile(); },
                 [](Env &env) { env.session().markCleanEnd(); }});
    return w;
}

// Holds umask 022 for the scope. A plain create would then get 0666 & ~022 = 0644, so the 0600
// checks pass only if the code sets owner-only modes itself.
struct Umask022 {
    mode_t old = ::umask(022);
    ~Umask022() { ::umask(old); }
};

// Installs a WholeFile hook for the scope and clears it on exit, so later writes in the same test
// run unhooked.
struct Hooked {
    explicit Hooked(WholeFile::Hook h) { WholeFile::setHook(std::move(h)); }
    ~Hooked() { WholeFile::setHook({}); }
};

TEST(WholeFiles, EveryWriterLeavesThePreviousFileOrNoneUntilItsFileIsWhole)
{
    Umask022 umask;
    for (const Writer &w : writers()) {
        SCOPED_TRACE(w.name);
        // A fresh Env per writer keeps each writer's files and rows apart.
        Env env;
        w.prepare(env);
        const QString target = w.target(env);
        const QString folder = QFileInfo(target).absolutePath();
        // The folder must exist so the previous file can be written and temporariesIn can list it.
        ASSERT_TRUE(QDir().mkpath(folder));
        const QByteArray previous = "el fichero de antes";

        // Killed once its temporary is made, and once it is whole: first with no file of that
        // name, then over one.
        for (const bool withPrevious : {false, true}) {
            // Only writers that replace get a previous file. The others are checked with no file
            // under the name.
            if (withPrevious && w.replaces) {
                ASSERT_TRUE(writeWholeFile(target, previous));
            }
            for (const WholeFile::Stage stage : {WholeFile::Stage::Made, WholeFile::Stage::Whole}) {
                // The block runs in a child process, so SIGKILL ends only the child. If the writer
                // never reaches the chosen stage, _exit(0) makes the expectation fail.
                EXPECT_EXIT(
                    {
                        WholeFile::setHook([stage](WholeFile::Stage s, const QString &) {
                            if (s == stage)
                                ::raise(SIGKILL);
                            return true;
                        });
                        attempt([&] { w.write(env); });
                        ::_exit(0);
                    },
                    ::testing::KilledBySignal(SIGKILL), "");
                // The parent checks what the killed child left under the target's name.
                if (withPrevious && w.replaces) {
                    EXPECT_EQ(fileBytes(target), previous);
                } else {
                    EXPECT_FALSE(QFile::exists(target));
                }
            }
            // Non-replacing writers run only the pass without a previous file.
            if (!w.replaces)
                break;
        }
        // The kills leave their temporaries on disk. The final write below must remove them.
        EXPECT_FALSE(temporariesIn(folder).isEmpty()) << "a kill leaves its temporary until the next write";

        // The writer fails as the file would take its name: told, the previous file kept.
        {
            // Refuses only the Whole stage, the step at which the file would take its name.
            Hooked failing([](WholeFile::Stage s, const QString &) { return s != WholeFile::Stage::Whole; });
            attempt([&] { w.write(env); });
        }
        if (w.replaces) {
            EXPECT_EQ(fileBytes(target), previous);
        } else {
            EXPECT_FALSE(QFile::exists(target));
        }
        // Every writer with a cancelled run also replaces, so previous is on disk to compare
        // against.
        if (w.cancelled) {
            w.cancelled(env);
            EXPECT_EQ(fileBytes(target), previous);
        }

        // The next run writes the whole file, owner-only, and nothing of the others is left.
        w.write(env);
        EXPECT_TRUE(QFileInfo(target).isFile());
        EXPECT_NE(fileBytes(target), previous);
        EXPECT_EQ(modeOf(target), mode_t(0600));
        EXPECT_EQ(temporariesIn(folder), QStringList{});
    }
}

// Where an alias's database is, as the settings say.
void placeDatabase(Env &env, const QString &alias, const QString &file)
{
    // Writes the key «Alias_<alias>/database»; for example, alias AuxPDAs gives
    // «Alias_AuxPDAs/database».
    QSettings settings(env.session().paths().settingsFile(), QSettings::IniFormat);
    settings.setValue(S("Alias_%1/database").arg(alias), file);
}

// Whatever name leads a writer to one of the program's databases (the file itself, a link to it
// or to its -wal, a second hard link), the writer writes nothing there, and what is saved in the
// database, by this workstation's connection or another's, before and after, stays.
TEST(WholeFiles, NoWriterWritesOverTheProgramsDatabases)
{
    // Lives for the whole test, so every writer's run, including those that open a document,
    // happens while it exists.
    DesktopOpenRecorder documentsShown;
    for (const Writer &w : writers()) {
        SCOPED_TRACE(w.name);
        Env env;
        w.prepare(env);
        const QString target = w.target(env);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(target).absolutePath()));
        // The listings' work database, opened before; the device staging, opened at the name.
        const QString listings = env.root() + S("/Temp_Listados.sqlite");
        // The listings database is at its own file, while the AuxPDAs staging database is placed
        // at the writer's target.
        placeDatabase(env, S("Temp_Listados"), listings);
        placeDatabase(env, S("AuxPDAs"), target);
        // Opened before the links are made, and written after each writer's run to show the
        // connection still works.
        Database &temp = env.session().tempDb();
        execute(temp, S("CREATE TABLE Guardado (Quien TEXT)"));
        DbConfig other;
        other.database = listings;
        // A second connection to the same file stands for another workstation. rows counts the
        // inserts from both connections, since they share the file.
        Database another(S("otro puesto"), other);
        another.open();
        int rows = 0;
        const auto save = [&](Database &db) {
            execute(db, S("INSERT INTO Guardado VALUES ('fila')"));
            ++rows;
        };
        // Removes the name first, because link and symlink both fail when the name exists.
        const auto linked = [&](bool symbolic, const QString &to) {
            QFile::remove(target);
            const QByteArray from = QFile::encodeName(to), at = QFile::encodeName(target);
            return symbolic ? ::symlink(from.constData(), at.constData()) == 0 : ::link(from.constData(), at.constData()) == 0;
        };
        const std::tuple<const char *, bool, QString> links[] = {
            {"a symbolic link to a database", true, listings}, {"a symbolic link to its -wal", true, listings + S("-wal")},
            {"a hard link to a database", false, listings}};
        for (const auto &[how, symbolic, to] : links) {
            SCOPED_TRACE(how);
            ASSERT_TRUE(linked(symbolic, to));
            save(another);
            attempt([&] { w.write(env); });
            save(temp);
            save(another);
            // The name must still be a link to the same file. For a hard link, a non-empty file
            // shows it is still the database rather than a new file.
            EXPECT_EQ(QFileInfo(target).isSymLink(), symbolic);
            EXPECT_TRUE(QFileInfo(target).isSymLink() ? QFileInfo(target).symLinkTarget() == to : QFileInfo(target).size() > 0);
            EXPECT_EQ(scalar(another, S("SELECT COUNT(*) FROM Guardado")).toInt(), rows);
        }
        EXPECT_EQ(scalar(temp, S("PRAGMA integrity_check")).toString(), S("ok"));
        EXPECT_EQ(temporariesIn(QFileInfo(target).absolutePath()), QStringList{});

        // The database's own name.
        QFile::remove(target);
        Database &aux = env.session().auxDb();
        execute(aux, S("CREATE TABLE Guardado (Quien TEXT)"));
        save(aux);
        // If the writer replaced the file under the name, the inode would change. The inode
        // comparison therefore shows whether the database's file survived.
        struct stat before {}, after {};
        ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &before), 0);
        attempt([&] { w.write(env); });
        ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << "the database's file is still the one under its name";
        save(aux);
        EXPECT_EQ(scalar(aux, S("PRAGMA integrity_check")).toString(), S("ok"));
        // Two rows: the one saved before the writer's run and the one saved after it.
        EXPECT_EQ(scalar(aux, S("SELECT COUNT(*) FROM Guardado")).toInt(), 2);
    }
}

// Earlier versions wrote a data export as "<name>.part" and left it when killed: the next
// export into the folder takes it away, and nothing else of that ending.
TEST(WholeFiles, AnEarlierVersionsPartFileGoesAtTheNextDataExport)
{
    Env env;
    seedDataExport(env);
    const QString folder = dataChoice(env).folder;
    ASSERT_TRUE(QDir().mkpath(folder));
    // These three names end in «.part» and are expected to be removed. The two in others also end
    // in «.part» but must stay.
    const QStringList left{S("Datos01122026_101500.xlsx.part"), S("Datos01122026_101501.xml.part"), S("RAVELMON01122026_101502.rvm.part")};
    const QStringList others{S("pelicula.mkv.part"), S("Datos.xlsx.part")};
    for (const QString &name : left + others)
        ASSERT_TRUE(writeWholeFile(folder + QLatin1Char('/') + name, "a medias"));
    const collections::ExportResult r = collections::exportData(env.session(), collections::ExportFormat::Ravelmon, dataChoice(env));
    // Afterwards the folder holds only the untouched names and the new export's file.
    QStringList expected = others + QStringList{QFileInfo(r.file).fileName()};
    expected.sort();
    QStringList found = QDir(folder).entryList(QDir::Files);
    found.sort();
    EXPECT_EQ(found, expected);
}

// The files the program creates besides those writers' (the databases with their journals, the
// settings with their passwords) are their owner's alone under the usual umask too.
TEST(WholeFiles, TheDatabasesAndSettingsAreOwnerOnly)
{
    Umask022 umask;
    QTemporaryDir dir;
    Env env;
    const AppPaths &paths = env.session().paths();
    // Setting a password makes the settings file get written, so its mode can be read.
    paths.setSetting(S("FtpClave"), S("secreto"));
    DbConfig c;
    c.database = dir.filePath(S("Ravelmon.sqlite"));
    env.session().useMainDatabase(c);
    env.session().openMain();
    // A write to the main database, so its -wal and -shm files exist when their modes are checked.
    execute(env.db(), S("UPDATE Perundal SET PASSFTP = 'secreto'"));
    for (const QString &file : {paths.settingsFile(), c.database, c.database + S("-wal"), c.database + S("-shm")}) {
        SCOPED_TRACE(file.toStdString());
        EXPECT_EQ(modeOf(file), mode_t(0600));
    }
}

} // namespace whole_files_test
