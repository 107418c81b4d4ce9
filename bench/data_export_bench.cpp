// The data exports and the RAVELMON import on the shared collections database (260,000
// collections, 1,000 machines, 334 clients), each beside a bare loop doing the same writes:
// libxlsxwriter alone for the workbook, the rows written as text lines for the RAVELMON file,
// the INSERT statements alone for the import. A quarter of the period is run first, so the
// memory figures show whether the peak grows with the rows.
//
//   data_export_bench [database file]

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
    const QString file = argc > 1 ? QString::fromLocal8Bit(argv[1]) : dir.filePath(QStringLiteral("bench.db"));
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
    return 0;
}
