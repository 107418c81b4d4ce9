#include "invoice_export.h"

#include <QDir>
#include <QFile>
#include <xlsxwriter.h>

#include "invoicing/accounting_entries.h"
#include "invoicing/accounting_formats.h"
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

namespace ravelmon::invoicing {

QString invoiceExportProblem(const InvoiceExportChoice &c)
{
    if (QString problem = periodProblem(c.empresa, c.desde, c.hasta); !problem.isEmpty())
        return problem;
    if (c.folder.trimmed().isEmpty())
        return QStringLiteral("Seleccione la carpeta de destino");
    return {};
}

namespace {

SqlCondition exportCondition(const InvoiceExportChoice &c)
{
    SqlCondition w;
    w.add(QStringLiteral("FacturaVaria = ?"), {false});
    w.add(QStringLiteral("Control = ?"), {c.empresa});
    w.add(QStringLiteral("Fecha >= ?"), {c.desde});
    w.add(QStringLiteral("Fecha <= ?"), {c.hasta});
    if (!c.clientes.isEmpty())
        w.add(anyOf(QStringLiteral("CodLocal"), c.clientes));
    return w;
}

const char *const AsciiFields[] = {"NumFra",    "FacturaEmp", "Fecha",     "CodLocal",  "NomCliente", "Nif",       "Titular",
                                   "Control",   "RecaudaB",   "ServicioB", "IvaB",      "TotalB",     "RecaudaA",  "IvaReperA",
                                   "IngresosA", "ServicioA",  "IvaA",      "TotalA",    "RecaudaJ",   "IvaReperJ", "IngresosJ",
                                   "ServicioJ", "IvaJ",       "TotalJ"};

QString asciiValue(const QVariant &v, const QString &field)
{
    if (field == QLatin1String("Fecha"))
        return v.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    const bool text = field == QLatin1String("NumFra") || field == QLatin1String("FacturaEmp") || field == QLatin1String("CodLocal")
                      || field == QLatin1String("NomCliente") || field == QLatin1String("Nif") || field == QLatin1String("Titular")
                      || field == QLatin1String("Control");
    if (text) {
        QString t = v.toString();
        t.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
        return QLatin1Char('"') + t.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
    }
    const Money m = Money::fromDb(v).roundedHalfEven(2);
    return m.toEditText(2);
}

// The pages of several runs as one, for a file that holds them all.
report::Document pagesJoined(const std::vector<std::shared_ptr<report::Document>> &docs, const QString &title)
{
    report::Document out;
    out.title = title;
    out.finished = true;
    for (const auto &d : docs) {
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
    return names.join(QLatin1Char(';'));
}

InvoiceExport::InvoiceExport(Session &s, InvoiceExportChoice c) : s_(s), c_(std::move(c))
{
    const SqlCondition w = exportCondition(c_);
    SqlQuery q(s_.db(), QStringLiteral("SELECT NumFra, CodLocal, NomCliente, Fecha FROM Facturas") + w.where()
                            + QStringLiteral(" ORDER BY Fecha, NumFra, CodLocal"));
    q.bindAll(w.binds()).exec(QStringLiteral("leyendo las facturas a exportar"));
    while (q.next())
        keys_.push_back({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toDate()});
}

InvoiceExport::~InvoiceExport() = default;

QStringList InvoiceExport::write(const ExportProgress &progress)
{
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
    SqlQuery q(s_.db(), QStringLiteral("SELECT * FROM Facturas") + w.where() + QStringLiteral(" ORDER BY Fecha, NumFra, CodLocal"));
    q.bindAll(w.binds()).exec(QStringLiteral("leyendo las facturas a exportar"));
    QStringList lines{invoiceAsciiHeading()};
    int done = 0;
    while (q.next()) {
        if (progress && !progress(done++, int(keys_.size()))) {
            cancelled_ = true;
            return {};
        }
        QStringList values;
        for (const char *f : AsciiFields)
            values << asciiValue(q.value(QString::fromLatin1(f)), QString::fromLatin1(f));
        lines << values.join(QLatin1Char(';'));
    }
    return {writeOwnerOnlyFile(c_.folder, QStringLiteral("Facturas.txt"),
                               toWindows1252(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")))};
}

QStringList InvoiceExport::writeExcel(const ExportProgress &progress)
{
    const QString path = exportPath(c_.folder, QStringLiteral("Facturas.xlsx"));
    WholeFile file(path);
    if (!file.open())
        throw UserError(cannotWrite(path, file.errorString()));
    const QByteArray name = QFile::encodeName(file.temporaryPath());
    lxw_workbook *wb = workbook_new(name.constData());
    if (!wb)
        throw UserError(QStringLiteral("No se puede escribir el fichero %1").arg(QDir::toNativeSeparators(path)));
    lxw_worksheet *ws = workbook_add_worksheet(wb, "Facturas");
    lxw_format *bold = workbook_add_format(wb);
    format_set_bold(bold);
    lxw_format *money = workbook_add_format(wb);
    format_set_num_format(money, "#,##0.00");
    lxw_format *date = workbook_add_format(wb);
    format_set_num_format(date, "dd/mm/yyyy");

    const char *const headings[] = {"Factura", "Fra. Emp.", "Fecha",   "Cliente", "Local", "NIF",   "Titular",   "Empresa",
                                    "Máquina", "Modelo",    "Permiso", "Guía",    "Serie", "Tipo",  "Bruto",     "Parte Local",
                                    "Neto",    "% IVA"};
    lxw_col_t col = 0;
    for (const char *h : headings)
        worksheet_write_string(ws, 0, col++, h, bold);

    bool ok = true;
    auto text = [&](lxw_row_t r, lxw_col_t c, const QVariant &v) {
        const QByteArray u = v.toString().toUtf8();
        if (!u.isEmpty() && worksheet_write_string(ws, r, c, u.constData(), nullptr) != LXW_NO_ERROR)
            ok = false;
    };
    auto number = [&](lxw_row_t r, lxw_col_t c, const QVariant &v, lxw_format *f) {
        if (!v.isNull() && worksheet_write_number(ws, r, c, Money::fromDb(v).roundedHalfEven(2).toDouble(), f) != LXW_NO_ERROR)
            ok = false;
    };

    lxw_row_t row = 1;
    int done = 0;
    for (const InvoiceKey &k : keys_) {
        if (progress && !progress(done++, int(keys_.size()))) {
            cancelled_ = true;
            break;
        }
        SqlQuery h(s_.db(), QStringLiteral("SELECT FacturaEmp, Nif, Titular, Control FROM Facturas WHERE NumFra = :n AND CodLocal = :l "
                                           "AND NomCliente = :c AND Fecha = :f"));
        h.bind(QStringLiteral(":n"), k.numFra).bind(QStringLiteral(":l"), k.codLocal).bind(QStringLiteral(":c"), k.nomCliente);
        h.bind(QStringLiteral(":f"), k.fecha).exec(QStringLiteral("leyendo la factura"));
        h.next();
        auto header = [&](lxw_row_t r) {
            text(r, 0, k.numFra);
            text(r, 1, h.value(0));
            lxw_datetime dt{k.fecha.year(), k.fecha.month(), k.fecha.day(), 0, 0, 0};
            worksheet_write_datetime(ws, r, 2, &dt, date);
            text(r, 3, k.codLocal);
            text(r, 4, k.nomCliente);
            text(r, 5, h.value(1));
            text(r, 6, h.value(2));
            text(r, 7, h.value(3));
        };
        SqlQuery l(s_.db(), QStringLiteral("SELECT Maquina, Modelo, Permiso, Guia, SERIE, Tipo, Bruto, Local, Neto, TipoIva FROM Lineas "
                                           "WHERE Factura = :n AND Fecha = :f ORDER BY Maquina"));
        l.bind(QStringLiteral(":n"), k.numFra).bind(QStringLiteral(":f"), k.fecha).exec(QStringLiteral("leyendo las líneas de la factura"));
        bool any = false;
        while (l.next()) {
            any = true;
            header(row);
            for (int i = 0; i < 6; ++i)
                text(row, lxw_col_t(8 + i), l.value(i));
            for (int i = 6; i < 9; ++i)
                number(row, lxw_col_t(8 + i), l.value(i), money);
            if (!l.value(9).isNull() && worksheet_write_number(ws, row, 17, l.value(9).toDouble(), nullptr) != LXW_NO_ERROR)
                ok = false;
            ++row;
        }
        if (!any)
            header(row++);
    }
    worksheet_set_column(ws, 0, 1, 16, nullptr);
    worksheet_set_column(ws, 4, 6, 28, nullptr);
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
    Dataset empresa(s_.db(), QStringLiteral("Empresa"));
    empresa.setFilter(QStringLiteral("Control = :c"), {{QStringLiteral(":c"), c_.empresa}});
    empresa.open();
    if (empresa.isEmpty())
        throw UserError(QStringLiteral("No existe la empresa %1").arg(c_.empresa));
    InvoicePrintSettings st;
    loadCompanyPrintSettings(empresa, st, true);
    loadConcepts(empresa, st, c_.desde, c_.hasta);
    const QDateTime now = s_.clock().now();

    auto renderAll = [&](const std::vector<InvoiceKey> &keys) {
        std::vector<std::shared_ptr<report::Document>> docs;
        for (auto &d : invoiceDocuments(s_, c_.empresa, st, keys, InvoiceOutputMode::Print))
            docs.push_back(d->render(now));
        return docs;
    };
    auto writeOne = [&](const report::Document &doc, const QString &name) {
        const QString path = exportPath(c_.folder, name);
        QString why;
        const bool ok = pdf ? report::writePdf(doc, path, &why) : report::writeRtf(doc, path, &why);
        if (!ok)
            throw UserError(cannotWrite(path, why));
        return path;
    };

    QStringList written;
    const QString ext = pdf ? QStringLiteral(".pdf") : QStringLiteral(".rtf");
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
    if (progress && !progress(0, 1)) {
        cancelled_ = true;
        return {};
    }
    written << writeOne(pagesJoined(renderAll(keys_), QStringLiteral("Facturas")), QStringLiteral("Facturas") + ext);
    return written;
}

QStringList exportInvoices(Session &s, const InvoiceExportChoice &c, const ExportProgress &progress)
{
    if (const QString problem = invoiceExportProblem(c); !problem.isEmpty()) {
        s.msg().warning(problem);
        return {};
    }
    InvoiceExport x(s, c);
    if (x.keys().empty()) {
        report::showNoDataForListing(s);
        return {};
    }
    const QStringList files = x.write(progress);
    const QString folder = QDir::toNativeSeparators(c.folder);
    const QString generated = countOf(files.size(), QStringLiteral("fichero generado"), QStringLiteral("ficheros generados"));
    if (x.cancelled())
        s.msg().information(QStringLiteral("Exportación cancelada: %1 en %2").arg(generated, folder));
    else
        s.msg().information(QStringLiteral("Exportación terminada: %1 en %2").arg(generated, folder));
    return files;
}

} // namespace ravelmon::invoicing
