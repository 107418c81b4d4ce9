/*
 * Exports one company's invoices for a period, excluding those flagged FacturaVaria, to a folder.
 * The output is a semicolon-separated text file, a two-sheet xlsx workbook, or RTF or PDF layouts
 * of the printed invoices. exportInvoices checks the choice, then builds an InvoiceExport: its
 * constructor lists the matching invoice keys and reads the company's IvaS and IvaR, and its write
 * picks the writer by format. Each writer asks the progress callback before every invoice and
 * stops when it answers false, marking the run cancelled. Amounts go through groupAmounts and
 * linesToTheCent, so the files show the cents the printed invoices show.
 */
#include "invoice_export.h"

#include <QDir>
#include <QFile>
#include <QSqlRecord>
#include <tuple>
#include <xlsxwriter.h>

#include "invoicing/accounting_entries.h"
#include "invoicing/accounting_formats.h"
#include "invoicing/invoice_amounts.h"
#include "invoicing/invoice_mail.h"
#include "invoicing/invoice_maintenance.h"
#include "platform/app_paths.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/errors.h"
#include "platform/message_box.h"
#include "platform/number_text.h"
#include "platform/private_file.h"
#include "platform/report/report_export.h"
#include "platform/report/report_paint.h"
#include "platform/session.h"
#include "platform/sql_condition.h"
#include "platform/windows1252.h"
#include "platform/xlsx_numbers.h"

namespace ravelmon::invoicing {

QString invoiceExportProblem(const InvoiceExportChoice &c)
{
    // An empty string means the choice can be exported. The company and period are checked before
    // the folder, so only the first problem is reported.
    if (QString problem = periodProblem(c.empresa, c.desde, c.hasta); !problem.isEmpty())
        return problem;
    if (c.folder.trimmed().isEmpty())
        return QStringLiteral("Seleccione la carpeta de destino");
    return {};
}

namespace {

SqlCondition exportCondition(const InvoiceExportChoice &c)
{
    // The constructor and writeAscii both build this condition, so the keys and the rows written
    // are selected alike. Both dates are inclusive, and an empty client list applies no client
    // filter.
    SqlCondition w;
    w.add(QStringLiteral("FacturaVaria = ?"), {false});
    w.add(QStringLiteral("Control = ?"), {c.empresa});
    w.add(QStringLiteral("Fecha >= ?"), {c.desde});
    w.add(QStringLiteral("Fecha <= ?"), {c.hasta});
    if (!c.clientes.isEmpty())
        w.add(anyOf(QStringLiteral("CodLocal"), c.clientes));
    return w;
}

// The invoice's own fields, first on its line.
const char *const AsciiFields[] = {"NumFra", "FacturaEmp", "Fecha", "CodLocal", "NomCliente", "Nif", "Titular", "Control"};

QString asciiText(const QVariant &v)
{
    QString t = v.toString();
    // Carriage returns and line feeds become spaces so a record stays on one line. Quotes are
    // doubled inside the surrounding pair, so a"b is written as "a""b".
    t.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return QLatin1Char('"') + t.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

QString asciiValue(const QVariant &v, const QString &field)
{
    // Fecha is the only field written unquoted, as day/month/year; an invalid date gives an empty
    // field.
    if (field == QLatin1String("Fecha"))
        return v.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    return asciiText(v);
}

// Two decimals with a decimal comma: 21 gives 21,00.
QString asciiRate(double rate) { return QString::number(rate, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(',')); }

// The columns of one group, name and value, in the order its block of the printed invoice
// shows them: the income (group B's untaxed: its total only) with the machines, then the
// establishment's services.
std::vector<std::pair<QString, QString>> groupCells(const GroupFields &f, const GroupAmounts &g)
{
    const QString &x = f.suffix;
    auto m = [](const Money &v) { return v.toEditText(2); };
    std::vector<std::pair<QString, QString>> c;
    // A group with an income tax field yields nine columns; group B, whose tax field is null,
    // yields six. Names carry the group suffix, as in RecaudaA. The heading and every row are
    // built here, so names and values stay aligned.
    if (f.incomeTax)
        c = {{QStringLiteral("Recauda") + x, m(g.incomeBase)},
             {QStringLiteral("TipoIvaReper") + x, asciiRate(g.incomeRate)},
             {QStringLiteral("IvaReper") + x, m(g.incomeTax)},
             {QStringLiteral("Ingresos") + x, m(g.incomeTotal)},
             {QStringLiteral("CantiMaq") + x, QString::number(g.machines)}};
    else
        c = {{QStringLiteral("Recauda") + x, m(g.incomeTotal)}, {QStringLiteral("CantiMaq") + x, QString::number(g.machines)}};
    c.insert(c.end(), {{QStringLiteral("Servicio") + x, m(g.serviceBase)},
                       {QStringLiteral("TipoIva") + x, asciiRate(g.serviceRate)},
                       {QStringLiteral("Iva") + x, m(g.serviceTax)},
                       {QStringLiteral("Total") + x, m(g.serviceTotal)}});
    return c;
}

QVariantMap recordOf(const SqlQuery &q)
{
    // The current row as a name-to-value map, the form groupAmounts and linesToTheCent read fields
    // from.
    QVariantMap m;
    const QSqlRecord r = q.record();
    for (int i = 0; i < r.count(); ++i)
        m.insert(r.fieldName(i), q.value(i));
    return m;
}

// The pages of several runs as one, for a file that holds them all.
report::Document pagesJoined(const std::vector<std::shared_ptr<report::Document>> &docs, const QString &title)
{
    report::Document out;
    out.title = title;
    out.finished = true;
    for (const auto &d : docs) {
        // The layout is taken while no page has been added yet. It therefore comes from the first
        // document that has pages, or from the last document when none has any.
        if (out.pages.empty())
            out.pageLayout = d->pageLayout;
        for (const report::Page &p : d->pages)
            out.pages.push_back(p);
        out.detailCount += d->detailCount;
    }
    return out;
}

// Where a file of the export goes, the folder made when missing. The writers make the file
// itself whole and owner-only.
QString exportPath(const QString &folder, const QString &name)
{
    // A folder that cannot be made ends the export with an error naming it.
    if (!AppPaths::ensureDir(folder))
        throw UserError(QStringLiteral("No se puede crear la carpeta %1").arg(QDir::toNativeSeparators(folder)));
    return QDir(folder).filePath(name);
}

QString cannotWrite(const QString &path, const QString &why)
{
    return QStringLiteral("No se puede escribir el fichero %1: %2").arg(QDir::toNativeSeparators(path), why);
}

} // namespace

QString invoiceAsciiHeading()
{
    QStringList names;
    for (const char *f : AsciiFields)
        names << QString::fromLatin1(f);
    // The names come from groupCells over empty amounts, keeping only the names, so the heading
    // matches what writeAscii writes.
    for (const GroupFields &f : invoiceGroupFields())
        for (const auto &[name, value] : groupCells(f, GroupAmounts{}))
            names << name;
    return names.join(QLatin1Char(';'));
}

InvoiceExport::InvoiceExport(Session &s, InvoiceExportChoice c) : s_(s), c_(std::move(c))
{
    const SqlCondition w = exportCondition(c_);
    // Keys are read in date, number and local order. Every writer walks them, and progress counts
    // against them.
    SqlQuery q(s_.db(), QStringLiteral("SELECT NumFra, CodLocal, NomCliente, Fecha FROM Facturas") + w.where()
                            + QStringLiteral(" ORDER BY Fecha, NumFra, CodLocal"));
    q.bindAll(w.binds()).exec(QStringLiteral("leyendo las facturas a exportar"));
    while (q.next())
        keys_.push_back({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toDate()});
    SqlQuery r(s_.db(), QStringLiteral("SELECT IvaS, IvaR FROM Empresa WHERE Control = :c"));
    r.bind(QStringLiteral(":c"), c_.empresa).exec(QStringLiteral("leyendo los tipos de IVA de la empresa"));
    if (r.next())
        rates_ = {r.value(0).toDouble(), r.value(1).toDouble()};
}

InvoiceExport::~InvoiceExport() = default;

QStringList InvoiceExport::write(const ExportProgress &progress)
{
    // The flag is reset so a reused export reports only its own run; Word and PDF share one
    // writer.
    cancelled_ = false;
    switch (c_.format) {
    case InvoiceExportFormat::Ascii: return writeAscii(progress);
    case InvoiceExportFormat::Excel: return writeExcel(progress);
    case InvoiceExportFormat::Word:
    case InvoiceExportFormat::Pdf: return writeLayouts(progress);
    }
    return {};
}

QStringList InvoiceExport::writeAscii(const ExportProgress &progress)
{
    const SqlCondition w = exportCondition(c_);
    // Whole rows are read with the same condition and order as the keys, so the count given to
    // progress matches the rows.
    SqlQuery q(s_.db(), QStringLiteral("SELECT * FROM Facturas") + w.where() + QStringLiteral(" ORDER BY Fecha, NumFra, CodLocal"));
    q.bindAll(w.binds()).exec(QStringLiteral("leyendo las facturas a exportar"));
    QStringList lines{invoiceAsciiHeading()};
    int done = 0;
    while (q.next()) {
        if (progress && !progress(done++, int(keys_.size()))) {
            // A cancel returns before anything is written, so no file is made.
            cancelled_ = true;
            return {};
        }
        QStringList values;
        for (const char *f : AsciiFields)
            values << asciiValue(q.value(QString::fromLatin1(f)), QString::fromLatin1(f));
        const std::vector<GroupAmounts> groups = groupAmounts(recordOf(q), rates_);
        // Groups are paired with invoiceGroupFields by position.
        for (size_t i = 0; i < groups.size(); ++i)
            for (const auto &[name, value] : groupCells(invoiceGroupFields()[i], groups[i]))
                values << value;
        lines << values.join(QLatin1Char(';'));
    }
    // Every line ends in CR LF, the last one included, and the text is encoded as Windows-1252.
    return {writeOwnerOnlyFile(c_.folder, QStringLiteral("Facturas.txt"),
                               toWindows1252(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")))};
}

QStringList InvoiceExport::writeExcel(const ExportProgress &progress)
{
    // The workbook is written to the WholeWorkbook's library path. The target is replaced only on
    // commit, after every write and the close succeeded and the run was not cancelled.
    const QString path = exportPath(c_.folder, QStringLiteral("Facturas.xlsx"));
    WholeWorkbook file(path);
    if (!file.open())
        throw UserError(cannotWrite(path, file.errorString()));
    const QByteArray name = file.libraryPath();
    lxw_workbook *wb = workbook_new(name.constData());
    if (!wb)
        throw UserError(QStringLiteral("No se puede escribir el fichero %1").arg(QDir::toNativeSeparators(path)));
    lxw_worksheet *ws = workbook_add_worksheet(wb, "Facturas");
    // The groups' base, rate, tax and total, as each invoice prints them.
    lxw_worksheet *gs = workbook_add_worksheet(wb, "Grupos");
    lxw_format *bold = workbook_add_format(wb);
    format_set_bold(bold);
    lxw_format *money = workbook_add_format(wb);
    format_set_num_format(money, "#,##0.00");
    lxw_format *date = workbook_add_format(wb);
    format_set_num_format(date, "dd/mm/yyyy");

    const char *const invoiceHeadings[] = {"Factura", "Fra. Emp.", "Fecha", "Cliente", "Local", "NIF", "Titular", "Empresa"};
    const char *const lineHeadings[] = {"Máquina", "Modelo", "Permiso", "Guía", "Serie", "Tipo", "Bruto", "Parte Local", "Neto", "% IVA"};
    const char *const groupHeadings[] = {"Grupo",          "Núm. Máquinas",  "Base ingresos", "% IVA ingresos", "IVA ingresos",
                                         "Total ingresos", "Base servicios", "% IVA servicios", "IVA servicios", "Total servicios"};
    // Both sheets open with the same eight invoice columns. col ends at 8, where the line headings
    // and the group headings begin.
    lxw_col_t col = 0;
    for (const char *h : invoiceHeadings) {
        worksheet_write_string(ws, 0, col, h, bold);
        worksheet_write_string(gs, 0, col++, h, bold);
    }
    for (lxw_col_t c = 0; const char *h : lineHeadings)
        worksheet_write_string(ws, 0, col + c++, h, bold);
    for (lxw_col_t c = 0; const char *h : groupHeadings)
        worksheet_write_string(gs, 0, col + c++, h, bold);

    // Any failed cell write clears ok; it is checked only after the workbook is closed.
    bool ok = true;
    auto text = [&](lxw_worksheet *sheet, lxw_row_t r, lxw_col_t c, const QVariant &v) {
        const QByteArray u = v.toString().toUtf8();
        // An empty text leaves the cell blank instead of writing an empty string.
        if (!u.isEmpty() && worksheet_write_string(sheet, r, c, u.constData(), nullptr) != LXW_NO_ERROR)
            ok = false;
    };
    auto number = [&](lxw_worksheet *sheet, lxw_row_t r, lxw_col_t c, double v, lxw_format *f) {
        if (worksheet_write_number(sheet, r, c, v, f) != LXW_NO_ERROR)
            ok = false;
    };
    auto amount = [&](lxw_worksheet *sheet, lxw_row_t r, lxw_col_t c, const QVariant &v) {
        // A null amount leaves the cell blank; any other amount goes in at two decimals in the
        // money format.
        if (!v.isNull())
            number(sheet, r, c, Money::fromDb(v).roundedHalfEven(2).toDouble(), money);
    };

    lxw_row_t row = 1, groupRow = 1;
    int done = 0;
    for (const InvoiceKey &k : keys_) {
        if (progress && !progress(done++, int(keys_.size()))) {
            cancelled_ = true;
            // Breaking out still closes the workbook below, and the cancelled file is then not
            // committed.
            break;
        }
        SqlQuery h(s_.db(), QStringLiteral("SELECT * FROM Facturas") + invoiceKeyCondition(s_.db().dialect()));
        h.bindAll(invoiceKeyBinds(k)).exec(QStringLiteral("leyendo la factura"));
        // If the invoice row is gone, an empty map leaves its own fields blank and gives
        // groupAmounts nothing to count.
        const QVariantMap inv = h.next() ? recordOf(h) : QVariantMap();
        auto header = [&](lxw_worksheet *sheet, lxw_row_t r) {
            text(sheet, r, 0, k.numFra);
            text(sheet, r, 1, inv.value(QStringLiteral("FacturaEmp")));
            // Written as a date at midnight so the sheet's date format applies.
            lxw_datetime dt{k.fecha.year(), k.fecha.month(), k.fecha.day(), 0, 0, 0};
            worksheet_write_datetime(sheet, r, 2, &dt, date);
            text(sheet, r, 3, k.codLocal);
            text(sheet, r, 4, k.nomCliente);
            text(sheet, r, 5, inv.value(QStringLiteral("Nif")));
            text(sheet, r, 6, inv.value(QStringLiteral("Titular")));
            text(sheet, r, 7, inv.value(QStringLiteral("Control")));
        };
        // Lines are matched in Lineas by number and date. ID is read so linesToTheCent can carry
        // the cents in ID order, whatever the Maquina order used here.
        SqlQuery l(s_.db(), QStringLiteral("SELECT Maquina, Modelo, Permiso, Guia, SERIE, Tipo, Bruto, Local, Neto, TipoIva, ID FROM Lineas "
                                           "WHERE Factura = :n AND Fecha = :f ORDER BY Maquina"));
        l.bind(QStringLiteral(":n"), k.numFra).bind(QStringLiteral(":f"), k.fecha).exec(QStringLiteral("leyendo las líneas de la factura"));
        // The lines to the cent as the printed invoice shows them, adding up to its groups.
        std::vector<QVariantMap> lines;
        while (l.next())
            lines.push_back(recordOf(l));
        linesToTheCent(lines);
        static const char *const lineFields[] = {"Maquina", "Modelo", "Permiso", "Guia", "SERIE", "Tipo", "Bruto", "Local", "Neto"};
        const bool any = !lines.empty();
        for (const QVariantMap &line : lines) {
            header(ws, row);
            // Text goes in columns 8 to 13, amounts in 14 to 16 and the rate in 17, matching the
            // ten line headings that start at column 8.
            for (int i = 0; i < 6; ++i)
                text(ws, row, lxw_col_t(8 + i), line.value(QString::fromLatin1(lineFields[i])));
            for (int i = 6; i < 9; ++i)
                amount(ws, row, lxw_col_t(8 + i), line.value(QString::fromLatin1(lineFields[i])));
            if (!line.value(QStringLiteral("TipoIva")).isNull())
                number(ws, row, 17, line.value(QStringLiteral("TipoIva")).toDouble(), nullptr);
            ++row;
        }
        // An invoice without lines still gets one row of its header fields.
        if (!any)
            header(ws, row++);
        // A group the invoice holds nothing of prints no block, and gets no row.
        for (const GroupAmounts &g : groupAmounts(inv, rates_)) {
            if (g.isEmpty())
                continue;
            header(gs, groupRow);
            text(gs, groupRow, 8, g.group);
            number(gs, groupRow, 9, g.machines, nullptr);
            // Group and machine count take columns 8 and 9. The income's base, rate, tax and total
            // go to columns 10 to 13, and the services' to 14 to 17.
            lxw_col_t c = 10;
            for (const auto &[base, rate, tax, total] : {std::tuple{g.incomeBase, g.incomeRate, g.incomeTax, g.incomeTotal},
                                                         std::tuple{g.serviceBase, g.serviceRate, g.serviceTax, g.serviceTotal}}) {
                number(gs, groupRow, c++, base.toDouble(), money);
                number(gs, groupRow, c++, rate, nullptr);
                number(gs, groupRow, c++, tax.toDouble(), money);
                number(gs, groupRow, c++, total.toDouble(), money);
            }
            ++groupRow;
        }
    }
    for (lxw_worksheet *sheet : {ws, gs}) {
        worksheet_set_column(sheet, 0, 1, 16, nullptr);
        worksheet_set_column(sheet, 4, 6, 28, nullptr);
    }
    worksheet_set_column(gs, 9, 17, 14, nullptr);
    // Closing comes before the cancel check, so the library releases the file on every path. A
    // failed write or close raises an error naming the target.
    if (workbook_close(wb) != LXW_NO_ERROR || !ok)
        throw UserError(QStringLiteral("No se puede escribir el fichero %1").arg(QDir::toNativeSeparators(path)));
    // A cancelled run leaves the previous file as it was.
    if (cancelled_)
        return {};
    if (!file.commit())
        throw UserError(cannotWrite(path, file.errorString()));
    return {path};
}

QStringList InvoiceExport::writeLayouts(const ExportProgress &progress)
{
    const bool pdf = c_.format == InvoiceExportFormat::Pdf;
    // The company row supplies the print settings. The clock is read once, so every invoice
    // renders with the same moment.
    Dataset empresa(s_.db(), QStringLiteral("Empresa"));
    empresa.setFilter(QStringLiteral("Control = :c"), {{QStringLiteral(":c"), c_.empresa}});
    empresa.open();
    if (empresa.isEmpty())
        throw UserError(QStringLiteral("No existe la empresa %1").arg(c_.empresa));
    // The invoices print as the invoice window prints them once listed.
    InvoicePrintSettings st;
    loadCompanyPrintSettings(empresa, st, true);
    listPrintChoices(empresa, st, c_.desde, c_.hasta);
    const QDateTime now = s_.clock().now();

    auto renderAll = [&](const std::vector<InvoiceKey> &keys) {
        std::vector<std::shared_ptr<report::Document>> docs;
        // Every document invoiceDocuments gives for the keys is rendered; pagesJoined then makes
        // them one file.
        for (auto &d : invoiceDocuments(s_, c_.empresa, st, keys, InvoiceOutputMode::Print))
            docs.push_back(d->render(now));
        return docs;
    };
    auto writeOne = [&](const report::Document &doc, const QString &name) {
        // Copies at 0 print no invoice: a blank file is not told as written.
        if (doc.pages.empty())
            throw UserError(NoCopies.arg(c_.empresa));
        const QString path = exportPath(c_.folder, name);
        QString why;
        const bool ok = pdf ? report::writePdf(doc, path, &why) : report::writeRtf(doc, path, &why);
        if (!ok)
            throw UserError(cannotWrite(path, why));
        return path;
    };

    QStringList written;
    const QString ext = pdf ? QStringLiteral(".pdf") : QStringLiteral(".rtf");
    // Each file takes invoicePdfFileName's name without its last four characters, plus the chosen
    // extension. A cancel keeps the files already written and returns them.
    if (c_.onePerInvoice) {
        int done = 0;
        for (const InvoiceKey &k : keys_) {
            if (progress && !progress(done++, int(keys_.size()))) {
                cancelled_ = true;
                break;
            }
            const QString base = invoicePdfFileName(k.numFra).chopped(4);
            written << writeOne(pagesJoined(renderAll({k}), k.numFra), base + ext);
        }
        return written;
    }
    // For a single file, progress is asked once, as step 0 of 1, before anything is rendered.
    if (progress && !progress(0, 1)) {
        cancelled_ = true;
        return {};
    }
    written << writeOne(pagesJoined(renderAll(keys_), QStringLiteral("Facturas")), QStringLiteral("Facturas") + ext);
    return written;
}

QStringList exportInvoices(Session &s, const InvoiceExportChoice &c, const ExportProgress &progress)
{
    // A problem is shown as a warning and nothing is written.
    if (const QString problem = invoiceExportProblem(c); !problem.isEmpty()) {
        s.msg().warning(problem);
        return {};
    }
    InvoiceExport x(s, c);
    // When no invoice matches, the no-data message is shown instead of writing an empty file.
    if (x.keys().empty()) {
        report::showNoDataForListing(s);
        return {};
    }
    const QStringList files = x.write(progress);
    const QString folder = QDir::toNativeSeparators(c.folder);
    // The message gives the number of files written, in singular or plural wording, and the
    // folder, for both finished and cancelled runs.
    const QString generated = countOf(files.size(), QStringLiteral("fichero generado"), QStringLiteral("ficheros generados"));
    if (x.cancelled())
        s.msg().information(QStringLiteral("Exportación cancelada: %1 en %2").arg(generated, folder));
    else
        s.msg().information(QStringLiteral("Exportación terminada: %1 en %2").arg(generated, folder));
    return files;
}

} // namespace ravelmon::invoicing
