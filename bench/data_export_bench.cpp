// The data exports and the RAVELMON import on the shared collections database (260,000
// collections, 1,000 machines, 334 clients), each beside a bare loop doing the same writes:
// libxlsxwriter alone for the workbook, the rows written as text lines for the RAVELMON file,
// the INSERT statements alone for the import. A quarter of the period is run first, so the
// memory figures show whether the peak grows with the rows.
//
// Then invoices between offices, at 10,000 and 20,000: an office's invoices (five to a client,
// one line and one stamped collection each) imported into an empty database, and that database
// issuing the next month's invoices for all those clients. Each step should take twice as long
// for twice the invoices; a look-up that reads every stored invoice once per invoice shows as
// four times.
//
//   data_export_bench [database file] [--invoices-only]

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

#include <xlsxwriter.h>

#include "app/all_tables.h"
#include "collection_database.h"
#include "collections/data_export.h"
#include "collections/data_import.h"
#include "invoicing/invoice_issuing.h"
#include "invoicing/invoice_numbers.h"
#include "peak_memory.h"
#include "platform/app_paths.h"
#include "platform/message_box.h"
#include "platform/session.h"

using namespace ravelmon;
using namespace ravelmon::bench;
using namespace ravelmon::collections;

namespace {

struct Figure {
    double seconds = 0;
    long peakKb = 0;   // above what was resident before the step
};

template <typename F>
Figure measure(F &&step)
{
    const long before = residentKb();
    resetPeak();
    QElapsedTimer t;
    t.start();
    step();
    return {t.elapsed() / 1000.0, std::max(0L, peakKb() - before)};
}

void addClientsAndMachines(Database &db)
{
    if (scalar(db, QStringLiteral("SELECT COUNT(*) FROM MAQUINAS")).toInt() > 0)
        return;
    Transaction tx(db);
    for (int i = 0; i < Machines; ++i) {
        execute(db, QStringLiteral("INSERT INTO MAQUINAS (Codigo, Tipo, Local, Modelo, Activo) VALUES (:c, 'B', :l, 'MOD', 'SI')"),
                {{QStringLiteral(":c"), machineCode(i)}, {QStringLiteral(":l"), clientCode(i)}});
        if (i % 3 == 0)
            execute(db, QStringLiteral("INSERT INTO Clientes (Codigo, Local) VALUES (:c, :l)"),
                    {{QStringLiteral(":c"), clientCode(i)}, {QStringLiteral(":l"), QStringLiteral("BAR ") + clientCode(i)}});
    }
    tx.commit();
}

// The workbook written straight from the query, every value by its column type.
void bareXlsx(Database &db, const ExportChoices &c, const QString &path)
{
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    const QByteArray p = QFile::encodeName(path);
    lxw_workbook *wb = workbook_new_opt(p.constData(), &options);
    lxw_format *date = workbook_add_format(wb);
    format_set_num_format(date, "dd/mm/yyyy");
    lxw_format *money = workbook_add_format(wb);
    format_set_num_format(money, "#,##0.00 €");
    for (const QString &table : c.tables) {
        const TransferTable &t = *findTransferTable(table);
        const auto columns = transferColumns(db.schema().get(table));
        lxw_worksheet *ws = workbook_add_worksheet(wb, t.caption.toUtf8().constData());
        const auto [sql, binds] = exportQuery(db, t, c);
        SqlQuery q(db, sql);
        q.bindAll(binds).exec();
        lxw_row_t row = 0;
        while (q.next()) {
            ++row;
            for (size_t i = 0; i < columns.size(); ++i) {
                const QVariant v = q.value(int(i));
                if (v.isNull())
                    continue;
                switch (columns[i]->type) {
                case ColType::Date: {
                    const QDate d = QDate::fromString(v.toString(), Qt::ISODate);
                    lxw_datetime dt{d.year(), d.month(), d.day(), 0, 0, 0};
                    worksheet_write_datetime(ws, row, lxw_col_t(i), &dt, date);
                    break;
                }
                case ColType::Money:
                    worksheet_write_number(ws, row, lxw_col_t(i), v.toDouble(), money);
                    break;
                case ColType::Integer:
                case ColType::Float:
                case ColType::AutoInc:
                    worksheet_write_number(ws, row, lxw_col_t(i), v.toDouble(), nullptr);
                    break;
                default:
                    worksheet_write_string(ws, row, lxw_col_t(i), v.toString().toUtf8().constData(), nullptr);
                }
            }
        }
    }
    workbook_close(wb);
}

// The rows as tab-separated lines, nothing checked nor escaped.
void bareLines(Database &db, const ExportChoices &c, const QString &path)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    QByteArray line;
    for (const QString &table : c.tables) {
        const auto columns = transferColumns(db.schema().get(table));
        const auto [sql, binds] = exportQuery(db, *findTransferTable(table), c);
        SqlQuery q(db, sql);
        q.bindAll(binds).exec();
        while (q.next()) {
            line.clear();
            for (size_t i = 0; i < columns.size(); ++i)
                line += q.value(int(i)).toString().toUtf8() + '\t';
            line += '\n';
            f.write(line);
        }
    }
}

// The same rows inserted into an empty database, one prepared statement per table.
void bareInserts(Database &from, const ExportChoices &c, Database &to)
{
    Transaction tx(to);
    for (const QString &table : c.tables) {
        const auto columns = transferColumns(from.schema().get(table));
        QStringList names, marks;
        for (const Column *col : columns)
            if (col->type != ColType::AutoInc) {
                names << col->name;
                marks << QStringLiteral(":") + col->name;
            }
        SqlQuery ins(to, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))));
        const auto [sql, binds] = exportQuery(from, *findTransferTable(table), c);
        SqlQuery q(from, sql);
        q.bindAll(binds).exec();
        while (q.next())
            for (size_t i = 0, k = 0; i < columns.size(); ++i)
                if (columns[i]->type != ColType::AutoInc) {
                    ins.bind(marks[qsizetype(k++)], q.value(int(i)));
                    if (k == size_t(marks.size()))
                        ins.exec();
                }
    }
    tx.commit();
}

std::unique_ptr<Database> emptyDatabase(const Schema &schema, const QString &file, const QString &alias)
{
    QFile::remove(file);
    DbConfig cfg;
    cfg.database = file;
    auto db = std::make_unique<Database>(alias, cfg, &schema);
    db->open();
    db->ensureSchema();
    return db;
}

constexpr int InvoicesToAClient = 5;

QString invoiceClient(int i) { return QStringLiteral("%1").arg(i + 1, 5, 10, QLatin1Char('0')); }
QString invoiceMachine(int i) { return QStringLiteral("%1").arg(i + 1, 4, 36, QLatin1Char('0')).toUpper(); }

// The sending office: company E1, `invoices` / 5 clients with a machine each, five months of
// invoices (January to May 2026) made as the issuing makes them, each with its line and the
// collection it bills stamped with its numbers.
void buildInvoiceOffice(Database &db, int invoices)
{
    const invoicing::InvoiceRates rates{21, 10};
    Transaction tx(db);
    execute(db, QStringLiteral("INSERT INTO Empresa (Control, Empresa, IvaS, IvaR, Factura) VALUES ('E1', 'RECREATIVOS', 21, 10, :n)"),
            {{QStringLiteral(":n"), invoices}});
    SqlQuery cli(db, QStringLiteral("INSERT INTO Clientes (Codigo, Local, Empresa, Factura) VALUES (:c, :l, 'E1', :n)"));
    SqlQuery maq(db, QStringLiteral("INSERT INTO MAQUINAS (Codigo, Tipo, Local, Modelo, Empresa) VALUES (:m, 'B', :c, 'MOD', 'E1')"));
    SqlQuery rec(db, QStringLiteral("INSERT INTO Recauda (Fecha, CodLocal, Maquina, Tipo, Empresa, EurBruto, EurLocal, EurEmpresa, Factura) "
                                    "VALUES (:f, :c, :m, 'B', 'E1', :b, :l, :e, :s)"));
    SqlQuery lin(db, QStringLiteral("INSERT INTO Lineas (Factura, Fecha, Cli, Maquina, Tipo, Bruto, Local, Neto, TipoIva) "
                                    "VALUES (:n, :f, :c, :m, 'B', :b, :l, :e, 21)"));
    const int clients = invoices / InvoicesToAClient;
    int companyN = 0;
    for (int c = 0; c < clients; ++c) {
        const QString client = invoiceClient(c), machine = invoiceMachine(c);
        cli.bind(QStringLiteral(":c"), client).bind(QStringLiteral(":l"), QStringLiteral("BAR ") + client);
        cli.bind(QStringLiteral(":n"), InvoicesToAClient).exec();
        maq.bind(QStringLiteral(":m"), machine).bind(QStringLiteral(":c"), client).exec();
        for (int month = 1; month <= InvoicesToAClient; ++month) {
            const QString numFra = invoicing::clientInvoiceNumber(client, 2026, month);
            const QString facturaEmp = invoicing::companyInvoiceNumber(2026, ++companyN);
            const QDate collected(2026, month, 10), invoiced = QDate(2026, month, 1).addMonths(1).addDays(-1);
            invoicing::MachineLine l;
            l.maquina = machine;
            l.tipo = QStringLiteral("B");
            l.bruto = Money::fromCents(10000 + 37 * c + month);
            l.local = Money::fromCents(5000 + 11 * c);
            l.neto = l.bruto - l.local;
            rec.bind(QStringLiteral(":f"), collected).bind(QStringLiteral(":c"), client).bind(QStringLiteral(":m"), machine);
            rec.bind(QStringLiteral(":b"), l.bruto.toDouble()).bind(QStringLiteral(":l"), l.local.toDouble());
            rec.bind(QStringLiteral(":e"), l.neto.toDouble()).bind(QStringLiteral(":s"), invoicing::collectionLink(numFra, facturaEmp)).exec();
            lin.bind(QStringLiteral(":n"), numFra).bind(QStringLiteral(":f"), invoiced).bind(QStringLiteral(":c"), client);
            lin.bind(QStringLiteral(":m"), machine).bind(QStringLiteral(":b"), l.bruto.toDouble());
            lin.bind(QStringLiteral(":l"), l.local.toDouble()).bind(QStringLiteral(":e"), l.neto.toDouble()).exec();
            QVariantMap invoice = invoicing::groupAmounts(std::vector<invoicing::MachineLine>{l}, rates);
            invoice.insert(QStringLiteral("NumFra"), numFra);
            invoice.insert(QStringLiteral("FacturaEmp"), facturaEmp);
            invoice.insert(QStringLiteral("Fecha"), invoiced);
            invoice.insert(QStringLiteral("CodLocal"), client);
            invoice.insert(QStringLiteral("NomCliente"), QStringLiteral("BAR ") + client);
            invoice.insert(QStringLiteral("Control"), QStringLiteral("E1"));
            invoice.insert(QStringLiteral("FacturaVaria"), false);
            insertRow(db, QStringLiteral("Facturas"), invoice);
        }
    }
    tx.commit();
}

// The import of the office's invoices into an empty database that has the company, then the
// issuing of June for every client there.
void invoicesBetweenOffices(QTemporaryDir &dir)
{
    std::printf("invoices between offices (%d to a client, a line and a stamped collection each):\n", InvoicesToAClient);
    for (int invoices : {10000, 20000}) {
        const QString sourceFile = dir.filePath(QStringLiteral("office.db")), targetFile = dir.filePath(QStringLiteral("importer.db"));
        QFile::remove(sourceFile);
        QFile::remove(targetFile);
        auto source = std::make_unique<BenchSession>(sourceFile);
        buildInvoiceOffice(source->s.db(), invoices);
        ExportChoices c;
        c.desde = QDate(2026, 1, 1);
        c.hasta = QDate(2026, 5, 31);
        c.tables = {QStringLiteral("Clientes"), QStringLiteral("MAQUINAS"), QStringLiteral("Facturas"), QStringLiteral("Lineas"),
                    QStringLiteral("Recauda")};
        c.folder = dir.filePath(QStringLiteral("out"));
        QDir().mkpath(c.folder);
        const ExportResult file = exportData(source->s, ExportFormat::Ravelmon, c);
        source.reset();

        auto target = std::make_unique<BenchSession>(targetFile);
        Database &db = target->s.db();
        execute(db, QStringLiteral("INSERT INTO Empresa (Control, Empresa, IvaS, IvaR) VALUES ('E1', 'RECREATIVOS', 21, 10)"));
        ImportResult imported;
        const Figure import = measure([&] {
            const ImportPlan plan = checkRavelmonFile(target->s, file.file);
            imported = importRavelmonFile(target->s, plan, true);
        });
        const qint64 stored = scalar(db, QStringLiteral("SELECT COUNT(*) FROM Facturas")).toLongLong();
        std::printf("  %6d invoices: import %7.2f s %8ld kB   (%lld invoices stored, %lld conflicts)\n", invoices, import.seconds,
                    import.peakKb, stored, imported.conflicts);

        {
            Transaction tx(db);
            SqlQuery rec(db, QStringLiteral("INSERT INTO Recauda (Fecha, CodLocal, Maquina, Tipo, Empresa, EurBruto, EurLocal, EurEmpresa) "
                                            "VALUES ('2026-06-10', :c, :m, 'B', 'E1', 100, 50, 50)"));
            for (int i = 0; i < invoices / InvoicesToAClient; ++i)
                rec.bind(QStringLiteral(":c"), invoiceClient(i)).bind(QStringLiteral(":m"), invoiceMachine(i)).exec();
            tx.commit();
        }
        int issued = 0;
        const Figure issuing = measure([&] {
            invoicing::InvoiceIssuing hub(target->s);
            hub.begin();
            invoicing::IssuingChoice choice;
            choice.desde = QDate(2026, 6, 1);
            choice.hasta = choice.fechaFra = QDate(2026, 6, 30);
            choice.empresa = QStringLiteral("E1");
            if (hub.prepare(choice))
                issued = hub.save();
            hub.finish();
        });
        std::printf("  %6d invoices: issuing of %d more %7.2f s %8ld kB\n", invoices, issued, issuing.seconds, issuing.peakKb);
        target.reset();
        QFile::remove(file.file);
    }
}

void line(const char *what, const Figure &ours, const Figure &bare)
{
    std::printf("  %-18s ours %7.2f s %8ld kB   bare %7.2f s %8ld kB   ratio %.2f\n", what, ours.seconds, ours.peakKb,
                bare.seconds, bare.peakKb, bare.seconds > 0 ? ours.seconds / bare.seconds : 0.0);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    QStringList args = app.arguments().mid(1);
    const bool invoicesOnly = args.removeAll(QStringLiteral("--invoices-only")) > 0;
    if (invoicesOnly) {
        invoicesBetweenOffices(dir);
        return 0;
    }
    const QString file = !args.isEmpty() ? args.front() : dir.filePath(QStringLiteral("bench.db"));
    {
        Schema schema;
        declareAllTables(schema);
        DbConfig cfg;
        cfg.database = file;
        Database db(QStringLiteral("Construccion"), cfg, &schema);
        db.open();
        db.ensureSchema();
        buildIfEmpty(db);
        addClientsAndMachines(db);
    }
    BenchSession b(file);
    Database &db = b.s.db();
    std::printf("database: %lld collections\n", scalar(db, QStringLiteral("SELECT COUNT(*) FROM Recauda")).toLongLong());

    for (int years : {1, 5}) {
        ExportChoices c;
        c.desde = FirstDay;
        c.hasta = FirstDay.addDays(7 * 52 * years - 1 + 5);
        c.tables = {QStringLiteral("Clientes"), QStringLiteral("MAQUINAS"), QStringLiteral("Recauda")};
        c.folder = dir.filePath(QStringLiteral("out"));
        QDir().mkpath(c.folder);
        const qint64 rows = scalar(db, QStringLiteral("SELECT COUNT(*) FROM Recauda WHERE Fecha <= :h"),
                                   {{QStringLiteral(":h"), c.hasta}}).toLongLong();
        std::printf("%lld collections (%d year%s):\n", rows, years, years > 1 ? "s" : "");

        ExportResult xlsx, rvm;
        const Figure oursX = measure([&] { xlsx = exportData(b.s, ExportFormat::Excel, c); });
        const Figure bareX = measure([&] { bareXlsx(db, c, dir.filePath(QStringLiteral("bare.xlsx"))); });
        line(".xlsx export", oursX, bareX);
        QFile::remove(xlsx.file);
        b.clock.set(b.clock.now().addSecs(1));

        const Figure oursR = measure([&] { rvm = exportData(b.s, ExportFormat::Ravelmon, c); });
        const Figure bareR = measure([&] { bareLines(db, c, dir.filePath(QStringLiteral("bare.txt"))); });
        line("RAVELMON export", oursR, bareR);
        b.clock.set(b.clock.now().addSecs(1));

        const QString targetFile = dir.filePath(QStringLiteral("target.db"));
        QFile::remove(targetFile);
        auto target = std::make_unique<BenchSession>(targetFile);
        const Figure oursI = measure([&] {
            const ImportPlan plan = checkRavelmonFile(target->s, rvm.file);
            importRavelmonFile(target->s, plan, true);
        });
        const qint64 imported = scalar(target->s.db(), QStringLiteral("SELECT COUNT(*) FROM Recauda")).toLongLong();
        target.reset();
        auto bare = emptyDatabase(b.schema, dir.filePath(QStringLiteral("bare.db")), QStringLiteral("Desnuda"));
        const Figure bareI = measure([&] { bareInserts(db, c, *bare); });
        bare.reset();
        line("RAVELMON import", oursI, bareI);
        std::printf("  imported %lld collections\n", imported);
        QFile::remove(rvm.file);
    }
    invoicesBetweenOffices(dir);
    return 0;
}
