/*
 * Exports the chosen tables for a period, filtered through the collections that match the choices,
 * as an Excel workbook, an XML Spreadsheet 2003 file or a RAVELMON file. exportData checks rights,
 * dates and choices, then builds one query per table with exportQuery, which limits each table to
 * the clients, machines, models or holders found in the chosen collections. It counts the rows for
 * the progress bar and streams every row through a TableSink in the order beginTable, one row call
 * per row, endTable, and finish once at the end. The file is a WholeFile committed only after
 * finish, so a cancel or a failure leaves no result.
 */
#include "data_export.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <memory>

#include <xlsxwriter.h>

#include "platform/app_paths.h"
#include "platform/database.h"
#include "platform/dates.h"
#include "platform/errors.h"
#include "platform/money.h"
#include "platform/private_file.h"
#include "platform/session.h"
#include "platform/sql_condition.h"
#include "platform/utility_run.h"
#include "platform/xlsx_numbers.h"

#include "ravelmon_file.h"

namespace ravelmon::collections {

namespace {

// Turns a UTF-8 literal into a QString, for the accented captions and messages.
QString rt(const char *s) { return QString::fromUtf8(s); }

using Scope = TransferTable::Scope;

// Progress is reported, and a cancel noticed, once every 500 rows across all tables.
constexpr int ProgressEvery = 500;

// Where each table's rows go; one per format.
class TableSink {
public:
    // Sinks are destroyed through the base pointer exportData holds.
    virtual ~TableSink() = default;
    // Called once per table before its rows; `columns` fixes the order of the values each later
    // row() receives.
    virtual void beginTable(const TransferTable &t, const std::vector<const Column *> &columns) = 0;
    virtual void row(const std::vector<QVariant> &values) = 0;
    // Does nothing by default; the RAVELMON sink keeps it that way.
    virtual void endTable() {}
    // Called once after the last table; a sink that fails here throws UserError.
    virtual void finish() = 0;
};

// Adds the reason after a colon only when one is given.
QString cannotWrite(const QString &path, const QString &why = {})
{
    return rt("No se puede escribir el fichero %1").arg(QDir::toNativeSeparators(path)) + (why.isEmpty() ? QString() : ": " + why);
}

// Excel workbook in libxlsxwriter's constant-memory mode: each row goes to disk as it is written,
// into a workbook of the library's own beside the file, copied at the end into `whole` with its
// numbers as held (xlsx_numbers.h).
class XlsxSink : public TableSink {
public:
    // Written into `whole`, open for writing; `path` names the file in messages.
    XlsxSink(WholeFile &whole, const QString &path) : path_(path), whole_(whole), book_(path)
    {
        // book_ is a second WholeFile for the same path whose temporary file becomes
        // libxlsxwriter's output.
        if (!book_.open())
            throw UserError(cannotWrite(path, book_.errorString()));
        book_.file().close();   // libxlsxwriter writes it over, keeping the owner-only mode
        const QByteArray p = QFile::encodeName(book_.temporaryPath());
        // The library's constant-memory temporaries go into the export folder; `tmp` and `p` stay
        // alive for the whole constructor, past workbook_new_opt.
        const QByteArray tmp = QFile::encodeName(QFileInfo(path).absolutePath());
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        options.tmpdir = const_cast<char *>(tmp.constData());
        wb_ = workbook_new_opt(p.constData(), &options);
        if (!wb_)
            throw UserError(cannotWrite(path));
        // Bold header format with a background colour, used for the caption row of every sheet.
        header_ = workbook_add_format(wb_);
        format_set_bold(header_);
        format_set_bg_color(header_, 0xDDEBF7);
        date_ = numberFormat("dd/mm/yyyy");
        time_ = numberFormat("hh:mm:ss");
        dateTime_ = numberFormat("dd/mm/yyyy hh:mm:ss");
        money_ = numberFormat("#,##0.00 €");
        number_ = numberFormat("General");
    }
    ~XlsxSink() override
    {
        // Closes a workbook that never reached finish(), after a cancel or an exception, so the
        // library releases it.
        if (wb_)
            workbook_close(wb_);
    }

    void beginTable(const TransferTable &t, const std::vector<const Column *> &columns) override
    {
        const QByteArray name = t.caption.toUtf8();
        // Sheet named by the table's caption; the library returns null for a name it rejects,
        // which ends the export.
        ws_ = workbook_add_worksheet(wb_, name.constData());
        if (!ws_)
            throw UserError(cannotWrite(path_));
        columns_ = columns;
        // Row 0 holds the captions; row() moves to row 1 before the first data row.
        row_ = 0;
        for (size_t c = 0; c < columns.size(); ++c) {
            const QByteArray caption = columnCaption(columns[c]->name).toUtf8();
            worksheet_write_string(ws_, 0, lxw_col_t(c), caption.constData(), header_);
            // Text columns are two wider than their size within 8 to 40 (size 5 gives 8, size 30
            // gives 32), memo columns 40, the rest 14; each is then widened to the caption length
            // plus 2.
            const double width = columns[c]->type == ColType::Text ? std::clamp(columns[c]->size + 2, 8, 40)
                                 : columns[c]->type == ColType::Memo ? 40 : 14;
            worksheet_set_column(ws_, lxw_col_t(c), lxw_col_t(c), std::max<double>(width, caption.size() + 2), nullptr);
        }
        // Keeps the caption row in view while scrolling.
        worksheet_freeze_panes(ws_, 1, 0);
    }

    void row(const std::vector<QVariant> &values) override
    {
        // Incremented first, so the first data row lands on row 1 beneath the captions.
        ++row_;
        for (size_t c = 0; c < columns_.size(); ++c) {
            const QVariant &v = values[c];
            // A null value leaves its cell empty.
            if (v.isNull())
                continue;
            const auto col = lxw_col_t(c);
            switch (columns_[c]->type) {
            case ColType::Integer:
            case ColType::AutoInc:
            case ColType::Float:
                worksheet_write_number(ws_, row_, col, v.toDouble(), nullptr);
                break;
            case ColType::Money:
                // Money is written as a number with the euro format, so it stays summable in
                // Excel.
                worksheet_write_number(ws_, row_, col, v.value<Money>().toDouble(), money_);
                break;
            case ColType::Date: {
                const QDate d = v.toDate();
                // A date alone is written at midnight with the date format.
                lxw_datetime dt{d.year(), d.month(), d.day(), 0, 0, 0};
                worksheet_write_datetime(ws_, row_, col, &dt, date_);
                break;
            }
            case ColType::Time: {
                const QTime t = v.toTime();
                // Year, month and day left at zero, so libxlsxwriter writes a time with no day.
                lxw_datetime dt{0, 0, 0, t.hour(), t.minute(), double(t.second())};
                worksheet_write_datetime(ws_, row_, col, &dt, time_);
                break;
            }
            case ColType::DateTime: {
                const QDateTime d = v.toDateTime();
                lxw_datetime dt{d.date().year(), d.date().month(), d.date().day(), d.time().hour(), d.time().minute(),
                                double(d.time().second())};
                worksheet_write_datetime(ws_, row_, col, &dt, dateTime_);
                break;
            }
            case ColType::Boolean:
                worksheet_write_boolean(ws_, row_, col, v.toBool(), nullptr);
                break;
            default: {
                // Codes stay text, so their leading zeros stay; Excel holds 32767 characters a cell.
                const QByteArray s = v.toString().left(32767).toUtf8();
                worksheet_write_string(ws_, row_, col, s.constData(), nullptr);
            }
            }
        }
    }

    void endTable() override
    {
        // Filter over the caption row and all data rows; with no rows it covers the captions only.
        if (!columns_.empty())
            worksheet_autofilter(ws_, 0, 0, row_, lxw_col_t(columns_.size() - 1));
    }

    void finish() override
    {
        // Closing writes the workbook into the temporary file; wb_ is cleared so the destructor
        // does not close it again.
        const lxw_error e = workbook_close(wb_);
        wb_ = nullptr;
        if (e != LXW_NO_ERROR)
            throw UserError(cannotWrite(path_, QString::fromUtf8(lxw_strerror(e))));
        QFile book(book_.temporaryPath());
        if (!book.open(QIODevice::ReadOnly))
            throw UserError(cannotWrite(path_, book.errorString()));
        QString why;
        // The finished workbook is copied into the export file with its numbers as held.
        if (!copyXlsxNumbersAsHeld(book, whole_.file(), &why))
            throw UserError(cannotWrite(path_, why));
        book.close();
        // Removes the library's temporary file once copied.
        book_.discard();
    }

private:
    lxw_format *numberFormat(const char *f)
    {
        lxw_format *format = workbook_add_format(wb_);
        format_set_num_format(format, f);
        return format;
    }

    QString path_;
    WholeFile &whole_;
    WholeFile book_;
    lxw_workbook *wb_ = nullptr;
    lxw_worksheet *ws_ = nullptr;
    lxw_format *header_ = nullptr, *date_ = nullptr, *time_ = nullptr, *dateTime_ = nullptr, *money_ = nullptr,
               *number_ = nullptr;
    std::vector<const Column *> columns_;
    lxw_row_t row_ = 0;
};

// XML Spreadsheet 2003: opened by Excel 2002/2003 and by the other office suites as it is,
// several sheets in one file, typed cells and number formats.
class Xml2003Sink : public TableSink {
public:
    explicit Xml2003Sink(QFile &file) : file_(file)
    {
        // Written as soon as the sink is built: the XML prolog, the workbook element and the
        // styles the cells refer to (cab captions, fec dates, hor times, fyh date and time, eur
        // money, txt text).
        write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<?mso-application progid=\"Excel.Sheet\"?>\n"
              "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\"\n"
              " xmlns:o=\"urn:schemas-microsoft-com:office:office\"\n"
              " xmlns:x=\"urn:schemas-microsoft-com:office:excel\"\n"
              " xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\">\n"
              "<Styles>\n"
              " <Style ss:ID=\"Default\" ss:Name=\"Normal\"/>\n"
              " <Style ss:ID=\"cab\"><Font ss:Bold=\"1\"/><Interior ss:Color=\"#DDEBF7\" ss:Pattern=\"Solid\"/></Style>\n"
              " <Style ss:ID=\"fec\"><NumberFormat ss:Format=\"dd/mm/yyyy\"/></Style>\n"
              " <Style ss:ID=\"hor\"><NumberFormat ss:Format=\"hh:mm:ss\"/></Style>\n"
              " <Style ss:ID=\"fyh\"><NumberFormat ss:Format=\"dd/mm/yyyy hh:mm:ss\"/></Style>\n"
              " <Style ss:ID=\"eur\"><NumberFormat ss:Format=\"#,##0.00\\ &quot;€&quot;\"/></Style>\n"
              " <Style ss:ID=\"txt\"><NumberFormat ss:Format=\"@\"/></Style>\n"
              "</Styles>\n");
    }

    void beginTable(const TransferTable &t, const std::vector<const Column *> &columns) override
    {
        columns_ = columns;
        rows_ = 0;
        // The caption goes through xml(), so characters XML treats as markup cannot break the
        // attribute.
        QByteArray b = "<Worksheet ss:Name=\"" + xml(t.caption) + "\">\n<Table>\n";
        for (const Column *c : columns)
            b += " <Column ss:Width=\"" + QByteArray::number(c->type == ColType::Text ? std::clamp(c->size * 7, 60, 220) : 80)
                 + "\"/>\n";
        b += "<Row>";
        for (const Column *c : columns)
            b += "<Cell ss:StyleID=\"cab\"><Data ss:Type=\"String\">" + xml(columnCaption(c->name)) + "</Data></Cell>";
        write(b + "</Row>\n");
    }

    void row(const std::vector<QVariant> &values) override
    {
        ++rows_;
        line_ = "<Row>";
        // Counts null values skipped since the last cell written, since an empty cell is not
        // written at all.
        int skipped = 0;
        for (size_t c = 0; c < columns_.size(); ++c) {
            const QVariant &v = values[c];
            if (v.isNull()) {
                ++skipped;
                continue;
            }
            line_ += "<Cell";
            // After a gap the next cell gives its 1-based column: nulls in columns 0 and 1 and a
            // value in column 2 give ss:Index="3".
            if (skipped)
                line_ += " ss:Index=\"" + QByteArray::number(qsizetype(c) + 1) + '"';
            skipped = 0;
            switch (columns_[c]->type) {
            case ColType::Integer:
            case ColType::AutoInc:
            case ColType::Float:
                // Up to 15 significant digits, so large counters are not cut to a few digits.
                line_ += "><Data ss:Type=\"Number\">" + QByteArray::number(v.toDouble(), 'g', 15);
                break;
            case ColType::Money:
                // Money uses the RAVELMON text of the amount, within the euro style.
                line_ += " ss:StyleID=\"eur\"><Data ss:Type=\"Number\">" + ravelmonText(v, ColType::Money).toLatin1();
                break;
            case ColType::Date:
                // A date alone is written as a DateTime at midnight.
                line_ += " ss:StyleID=\"fec\"><Data ss:Type=\"DateTime\">" + isoDate(v.toDate()).toLatin1() + "T00:00:00.000";
                break;
            case ColType::Time:
                // A time alone is written on 1899-12-31, with the time style showing only its
                // hours, minutes and seconds.
                line_ += " ss:StyleID=\"hor\"><Data ss:Type=\"DateTime\">1899-12-31T" + isoTime(v.toTime()).toLatin1() + ".000";
                break;
            case ColType::DateTime:
                line_ += " ss:StyleID=\"fyh\"><Data ss:Type=\"DateTime\">"
                         + v.toDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.000")).toLatin1();
                break;
            case ColType::Boolean:
                line_ += "><Data ss:Type=\"Boolean\">" + QByteArray(v.toBool() ? "1" : "0");
                break;
            default:
                line_ += " ss:StyleID=\"txt\"><Data ss:Type=\"String\">" + xml(v.toString());
            }
            line_ += "</Data></Cell>";
        }
        write(line_ + "</Row>\n");
    }

    void endTable() override
    {
        QByteArray b = "</Table>\n<WorksheetOptions xmlns=\"urn:schemas-microsoft-com:office:excel\">"
                       "<FreezePanes/><FrozenNoSplit/><SplitHorizontal>1</SplitHorizontal>"
                       "<TopRowBottomPane>1</TopRowBottomPane><ActivePane>2</ActivePane></WorksheetOptions>\n";
        // Filter over the caption row and every data row: 10 rows in 5 columns give R1C1:R11C5.
        b += "<AutoFilter x:Range=\"R1C1:R" + QByteArray::number(rows_ + 1) + 'C' + QByteArray::number(qsizetype(columns_.size()))
             + "\" xmlns=\"urn:schemas-microsoft-com:office:excel\"/>\n</Worksheet>\n";
        write(b);
    }

    void finish() override
    {
        write("</Workbook>\n");
        // A failed flush ends the export as a write error.
        if (!file_.flush())
            throw UserError(cannotWrite(file_.fileName(), file_.errorString()));
    }

private:
    // Text for XML: the five entities escaped; control characters XML 1.0 cannot hold dropped.
    static QByteArray xml(const QString &text)
    {
        // Works on UTF-8 bytes: every byte of a multi-byte character is 0x80 or more and passes
        // unchanged.
        QByteArray out;
        const QByteArray in = text.toUtf8();
        out.reserve(in.size());
        for (char c : in) {
            switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            // A line break becomes a character reference, so it stays inside the cell text.
            case '\n': out += "&#10;"; break;
            // Carriage returns are dropped, so a Windows line break leaves a single newline.
            case '\r': break;
            default:
                if (uchar(c) >= 0x20 || c == '\t')
                    out += c;
            }
        }
        return out;
    }
    void write(const QByteArray &b)
    {
        // A short write counts as a failure.
        if (file_.write(b) != b.size())
            throw UserError(cannotWrite(file_.fileName(), file_.errorString()));
    }

    QFile &file_;
    std::vector<const Column *> columns_;
    qint64 rows_ = 0;
    QByteArray line_;
};

// Hands everything to RavelmonWriter, which names each table by its stored name rather than its
// caption.
class RavelmonSink : public TableSink {
public:
    RavelmonSink(QFile &file, RavelmonHeader header) : writer_(file, std::move(header)) {}
    void beginTable(const TransferTable &t, const std::vector<const Column *> &columns) override
    {
        writer_.beginTable(t.table, columns);
    }
    void row(const std::vector<QVariant> &values) override { writer_.row(values); }
    void finish() override { writer_.finish(); }

private:
    RavelmonWriter writer_;
};

SqlCondition collectionCondition(const ExportChoices &c)
{
    SqlCondition cond;
    // The period is inclusive at both ends.
    cond.add(QStringLiteral("Fecha >= ?"), {c.desde}).add(QStringLiteral("Fecha <= ?"), {c.hasta});
    const std::pair<const char *, const QString *> exact[] = {
        {"Empresa", &c.empresa}, {"Zona", &c.zona}, {"Recaudador", &c.recaudador}, {"Maquina", &c.maquina}};
    // Empty or blank filters add no condition; the others match their trimmed value exactly.
    for (const auto &[column, value] : exact)
        if (!value->trimmed().isEmpty())
            cond.add(QString::fromLatin1(column) + QStringLiteral(" = ?"), {value->trimmed()});
    cond.add(anyOf(QStringLiteral("CodLocal"), c.clientes));
    return cond;
}


// Earlier versions wrote an export as "<name>.part" and left it there when killed.
void removeEarlierParts(const QString &folder)
{
    // Deletes only leftovers named like an export (Datos, 8 digits, underscore, 6 digits, .xlsx or
    // .xml; or RAVELMON and the same stamp with .rvm) ending in .part; any other .part file stays.
    static const QRegularExpression earlier(QStringLiteral("^(Datos\\d{8}_\\d{6}\\.(xlsx|xml)|RAVELMON\\d{8}_\\d{6}\\.rvm)\\.part$"));
    const QDir dir(folder);
    for (const QString &name : dir.entryList({QStringLiteral("*.part")}, QDir::Files))
        if (earlier.match(name).hasMatch())
            QFile::remove(dir.filePath(name));
}

} // namespace

const std::vector<TransferTable> &transferTables()
{
    // Built once on first use; its order is the order tables are written in.
    static const std::vector<TransferTable> tables = [] {
        // Client tables filter by `column` and repeat it as their client column; a table without a
        // date column is not limited by the period.
        auto client = [](const char *table, const char *caption, const char *column, const char *date = "") {
            return TransferTable{rt(table), rt(caption), Scope::Clients, rt(column), rt(date), rt(column), {}};
        };
        // Machine tables filter by `column`, which is also their machine column; the client column
        // is optional and only Averias gives one.
        auto machine = [](const char *table, const char *caption, const char *column, const char *date,
                          const char *clientColumn = "") {
            return TransferTable{rt(table), rt(caption), Scope::Machines, rt(column), rt(date), rt(clientColumn), rt(column)};
        };
        std::vector<TransferTable> t = {
            {rt("Clientes"), rt("Clientes"), Scope::Clients, rt("Codigo"), {}, {}, {}},
            {rt("Titulares"), rt("Titulares"), Scope::Holders, rt("Dni"), {}, {}, {}},
            {rt("Modelos"), rt("Modelos"), Scope::Models, rt("Codigo"), {}, {}, {}},
            {rt("MAQUINAS"), rt("Máquinas"), Scope::Machines, rt("Codigo"), {}, {}, {}},
            // An invoice and its lines come before the collections, which carry its number.
            client("Facturas", "Facturas", "CodLocal", "Fecha"),
            client("Lineas", "Líneas de facturas", "Cli", "Fecha"),
            {rt("Recauda"), rt("Recaudaciones"), Scope::Collections, {}, rt("Fecha"), rt("CodLocal"), rt("Maquina")},
            machine("Instala", "Instalaciones", "Maquina", "Fecha"),
            client("Prestamos", "Préstamos", "Cliente", "Fecha"),
            client("PrestamosRec", "Préstamos recuperables", "Cliente", "Fecha"),
            client("PrestamosPer", "Préstamos perdidos", "Cliente", "Fecha"),
            client("Vales", "Vales", "Cliente", "Fecha"),
            client("ValesCarga", "Vales de carga", "Cliente", "Fecha"),
            machine("GastosMaq", "Gastos de máquinas", "Maquina", "Fecha"),
            machine("CargasMaq", "Cargas de máquinas", "Maquina", "Fecha"),
            machine("Cambios", "Cambios de monedas", "CODMAQ", "Fecha"),
            machine("Hopper", "Hopper", "Maquina", "Fecha"),
            machine("Averias", "Averías", "Maquina", "Fecha", "Cliente"),
        };
        return t;
    }();
    return tables;
}

const TransferTable *findTransferTable(const QString &table)
{
    // Matches the stored name ignoring case; unknown names give null.
    for (const TransferTable &t : transferTables())
        if (t.table.compare(table, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

std::vector<const Column *> transferColumns(const TableDef &t)
{
    std::vector<const Column *> out;
    // Graphic columns are left out of every format.
    for (const Column &c : t.columns())
        if (c.type != ColType::Graphic)
            out.push_back(&c);
    return out;
}

QStringList recordColumns(const TableDef &t)
{
    // An invoice is identified by its number; every other table by its primary key.
    if (t.name() == QLatin1String("Facturas"))
        return {QStringLiteral("NumFra")};
    return t.primaryKey();
}

QString columnCaption(const QString &column)
{
    static const QHash<QString, QString> known = {
        {QStringLiteral("Codigo"), rt("Código")},          {QStringLiteral("CodLocal"), rt("Cliente")},
        {QStringLiteral("Cli"), rt("Cliente")},            {QStringLiteral("Local"), rt("Local")},
        {QStringLiteral("Maquina"), rt("Máquina")},        {QStringLiteral("CODMAQ"), rt("Máquina")},
        {QStringLiteral("CodMaquina"), rt("Máquina")},     {QStringLiteral("EurBruto"), rt("Bruto")},
        {QStringLiteral("EurEmpresa"), rt("Empresa (€)")}, {QStringLiteral("EurLocal"), rt("Local (€)")},
        {QStringLiteral("EurTasas"), rt("Tasas")},         {QStringLiteral("MediaDia"), rt("Media día")},
        {QStringLiteral("Dias"), rt("Días")},              {QStringLiteral("DiasMedias"), rt("Días medias")},
        {QStringLiteral("Diferencia"), rt("Diferencia")},  {QStringLiteral("TPendiente"), rt("Tasa pendiente")},
        {QStringLiteral("TasaPdte"), rt("Tasa pendiente")}, {QStringLiteral("Iva"), rt("IVA")},
        {QStringLiteral("Nif"), rt("NIF")},                {QStringLiteral("Dni"), rt("DNI/NIF")},
        {QStringLiteral("CPostal"), rt("C. postal")},      {QStringLiteral("Poblacion"), rt("Población")},
        {QStringLiteral("Direccion"), rt("Dirección")},    {QStringLiteral("Telefono"), rt("Teléfono")},
        {QStringLiteral("Movil"), rt("Móvil")},            {QStringLiteral("NumFra"), rt("Nº factura")},
        {QStringLiteral("Id"), rt("Nº")},                  {QStringLiteral("ID"), rt("Nº")},
        {QStringLiteral("Descripcion"), rt("Descripción")}, {QStringLiteral("Homologacion"), rt("Homologación")},
        {QStringLiteral("FAlta"), rt("Fecha alta")},       {QStringLiteral("FBaja"), rt("Fecha baja")},
        {QStringLiteral("CodOrigen"), rt("Cliente origen")}, {QStringLiteral("LocalOrigen"), rt("Local origen")},
        {QStringLiteral("TotalB"), rt("Total B")},         {QStringLiteral("TotalA"), rt("Total A")},
        {QStringLiteral("TotalJ"), rt("Total J")},         {QStringLiteral("NomCliente"), rt("Nombre del cliente")},
        {QStringLiteral("FacturaEmp"), rt("Nº factura empresa")},
        {QStringLiteral("RecaudaB"), rt("Recaudación B")},  {QStringLiteral("IngresosA"), rt("Ingresos A")},
        {QStringLiteral("IngresosJ"), rt("Ingresos J")},   {QStringLiteral("CantiMaqB"), rt("Máquinas B")},
        {QStringLiteral("CantiMaqA"), rt("Máquinas A")},   {QStringLiteral("CantiMaqJ"), rt("Máquinas J")},
    };
    // Known columns get their Spanish caption with accents.
    if (auto it = known.find(column); it != known.end())
        return *it;
    // Stored names are Spanish words run together ("GrupoModelo"): spaced out for the header.
    QString out;
    for (int i = 0; i < column.size(); ++i) {
        const QChar c = column[i];
        // A space goes only between a lowercase letter and the uppercase after it: "GrupoModelo"
        // gives "Grupo modelo", "FUltArqHopper" gives "FUlt arq hopper".
        if (i > 0 && c.isUpper() && column[i - 1].isLower())
            out += QLatin1Char(' ') + c.toLower();
        else
            out += c;
    }
    return out;
}

QString exportFileName(ExportFormat format, const QDateTime &at)
{
    // The stamp is day, month, year, underscore, hour, minute, second, so exports made a second
    // apart get different names.
    const QString stamp = at.toString(QStringLiteral("ddMMyyyy_HHmmss"));
    switch (format) {
    case ExportFormat::Excel: return QStringLiteral("Datos") + stamp + QStringLiteral(".xlsx");
    case ExportFormat::ExcelOlder: return QStringLiteral("Datos") + stamp + QStringLiteral(".xml");
    // RAVELMON falls through to the name after the switch.
    case ExportFormat::Ravelmon: break;
    }
    return QStringLiteral("RAVELMON") + stamp + QStringLiteral(".rvm");
}

QString defaultExportFolder(const AppPaths &paths)
{
    return QDir(paths.impresionesDir()).filePath(QStringLiteral("Exportaciones"));
}

QVariant typedValue(const QVariant &v, ColType type)
{
    // A null value stays null whatever the column type.
    if (v.isNull())
        return {};
    switch (type) {
    case ColType::Integer:
    case ColType::AutoInc:
        return v.toLongLong();
    case ColType::Float:
        return v.toDouble();
    case ColType::Money:
        // Money values are rebuilt with Money::fromDb, so every sink gets a Money in the variant.
        return QVariant::fromValue(Money::fromDb(v));
    case ColType::Date:
        // A date held as text keeps only its first ten characters, so a trailing time part is
        // dropped before reading it as ISO.
        return v.typeId() == QMetaType::QDate ? v.toDate() : dateFromIso(v.toString().left(10));
    case ColType::Time:
        return v.typeId() == QMetaType::QTime ? v.toTime() : timeFromIso(v.toString());
    case ColType::DateTime:
        return v.typeId() == QMetaType::QDateTime ? v.toDateTime() : dateTimeFromIso(v.toString());
    case ColType::Boolean:
        return v.toBool();
    default:
        return v.toString();
    }
}

std::pair<QString, QVariantMap> exportQuery(Database &db, const TransferTable &t, const ExportChoices &choices)
{
    const TableDef &def = db.schema().get(t.table);
    const SqlCondition collections = collectionCondition(choices);
    // The collection filter's values are bound for every scope, since every where clause embeds
    // that filter.
    QVariantMap binds = collections.binds();
    // %1 is filled with the column taken from the chosen collections: CodLocal for clients,
    // Maquina for machines.
    const QString chosen = QStringLiteral("SELECT %1 FROM Recauda WHERE ") + collections.text();
    QString where;
    switch (t.scope) {
    case Scope::Collections:
        where = collections.text();
        break;
    case Scope::Clients:
        where = t.scopeColumn + QStringLiteral(" IN (") + chosen.arg(QStringLiteral("CodLocal")) + QLatin1Char(')');
        break;
    case Scope::Machines:
        where = t.scopeColumn + QStringLiteral(" IN (") + chosen.arg(QStringLiteral("Maquina")) + QLatin1Char(')');
        break;
    case Scope::Models:
        where = QStringLiteral("Codigo IN (SELECT Modelo FROM MAQUINAS WHERE Codigo IN (") + chosen.arg(QStringLiteral("Maquina"))
                + QStringLiteral("))");
        break;
    case Scope::Holders:
        where = QStringLiteral("Dni IN (SELECT Nif FROM Clientes WHERE Codigo IN (") + chosen.arg(QStringLiteral("CodLocal"))
                + QStringLiteral("))");
        break;
    }
    // Tables other than Recauda that have a date column are also limited to the period; tables
    // without one give every row linked to the chosen collections.
    if (t.scope != Scope::Collections && !t.dateColumn.isEmpty()) {
        where += QStringLiteral(" AND %1 >= :xDesde AND %1 <= :xHasta").arg(t.dateColumn);
        binds.insert(QStringLiteral(":xDesde"), choices.desde);
        binds.insert(QStringLiteral(":xHasta"), choices.hasta);
    }
    QStringList names;
    for (const Column *c : transferColumns(def))
        names << db.dialect().quoteName(c->name);
    // Ordered by primary key, else by the first column.
    const QStringList order = def.primaryKey().isEmpty() ? QStringList{def.columns().front().name} : def.primaryKey();
    return {QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY %4").arg(names.join(QStringLiteral(", ")), t.table, where,
                                                                          order.join(QStringLiteral(", "))),
            binds};
}

// Each format has its own process number, counting from ExportProcessFirst.
int exportProcess(ExportFormat format) { return ExportProcessFirst + int(format); }

ExportResult exportData(Session &s, ExportFormat format, const ExportChoices &choices, const TransferProgress &progress)
{
    // false asks only for the opening right for this format's process.
    requireProcess(s, exportProcess(format), false);
    if (!choices.desde.isValid() || !choices.hasta.isValid())
        throw UserError(rt("Indique las fechas Desde y Hasta del periodo."));
    if (choices.desde > choices.hasta)
        throw UserError(rt("La fecha Desde no puede ser posterior a la fecha Hasta."));
    // The period goes into the file's header and bounds its dates: only what an import reads.
    if (format == ExportFormat::Ravelmon
        && (choices.desde < FirstTypedDate || choices.hasta > LastTypedDate))
        throw UserError(rt("El periodo de un fichero RAVELMON ha de quedar entre el %1 y el %2, las fechas que lee una importación.")
                            .arg(formatDate(FirstTypedDate), formatDate(LastTypedDate)));
    std::vector<const TransferTable *> tables;
    // Kept in transferTables order, whatever order they were marked in; unknown names are ignored.
    for (const TransferTable &t : transferTables())
        if (choices.tables.contains(t.table, Qt::CaseInsensitive))
            tables.push_back(&t);
    if (tables.empty())
        throw UserError(rt("Marque al menos una tabla para exportar."));
    // Another installation takes an invoice whole or not at all.
    if (format == ExportFormat::Ravelmon
        && choices.tables.contains(QStringLiteral("Facturas"), Qt::CaseInsensitive)
               != choices.tables.contains(QStringLiteral("Lineas"), Qt::CaseInsensitive))
        throw UserError(rt("Las facturas viajan con sus líneas: marque «Facturas» y «Líneas de facturas» juntas, "
                           "o ninguna de las dos."));
    // A folder that does not exist is created.
    if (choices.folder.trimmed().isEmpty() || !AppPaths::ensureDir(choices.folder))
        throw UserError(rt("No se puede usar la carpeta %1 para la exportación.").arg(QDir::toNativeSeparators(choices.folder)));

    Database &db = s.db();
    // Totals first, for the progress bar.
    std::vector<std::pair<QString, QVariantMap>> queries;
    qint64 total = 0;
    for (const TransferTable *t : tables) {
        queries.push_back(exportQuery(db, *t, choices));
        const QString &sql = queries.back().first;
        // The count query reuses the export query from its first " FROM " up to its last " ORDER
        // BY ": "SELECT a, b FROM X WHERE … ORDER BY Id" becomes "SELECT COUNT(*) FROM X WHERE …".
        const QString from = sql.mid(sql.indexOf(QStringLiteral(" FROM ")));
        total += scalar(db, QStringLiteral("SELECT COUNT(*)") + from.left(from.lastIndexOf(QStringLiteral(" ORDER BY "))),
                        queries.back().second).toLongLong();
    }

    ExportResult result;
    // The file name comes from the session clock.
    const QString path = QDir(choices.folder).filePath(exportFileName(format, s.clock().now()));
    // Runs before the new file is opened.
    removeEarlierParts(choices.folder);
    // Written whole or not at all, owner-only: a cancel, a failure or a kill leaves no file
    // (and what a kill leaves goes at the next export into the folder).
    WholeFile whole(path);
    if (!whole.open())
        throw UserError(cannotWrite(path, whole.errorString()));
    QFile &file = whole.file();

    std::unique_ptr<TableSink> sink;
    switch (format) {
    case ExportFormat::Excel:
        // The xlsx sink writes the export file only at finish; the other two write into it row by
        // row.
        sink = std::make_unique<XlsxSink>(whole, path);
        break;
    case ExportFormat::ExcelOlder:
        sink = std::make_unique<Xml2003Sink>(file);
        break;
    case ExportFormat::Ravelmon: {
        RavelmonHeader h;
        // The installation code read from Perundal goes into the header.
        h.installation = scalar(db, QStringLiteral("SELECT ID FROM Perundal")).toString();
        // The chosen company's name, else the default company's.
        h.company = choices.empresa.trimmed().isEmpty()
                        ? currentCompanyName(s)
                        : scalar(db, QStringLiteral("SELECT Empresa FROM Empresa WHERE Control = :c"),
                                 {{QStringLiteral(":c"), choices.empresa.trimmed()}})
                              .toString();
        // When no name is found, the company code as typed is used.
        if (h.company.isEmpty())
            h.company = choices.empresa.trimmed();
        h.from = choices.desde;
        h.to = choices.hasta;
        h.created = s.clock().now();
        // One count per exported table, in export order, starting at zero.
        for (const TransferTable *t : tables)
            h.counts.emplace_back(t->table, 0);
        sink = std::make_unique<RavelmonSink>(file, std::move(h));
        break;
    }
    }

    qint64 done = 0;
    std::vector<QVariant> values;
    for (size_t i = 0; i < tables.size(); ++i) {
        const TransferTable &t = *tables[i];
        const std::vector<const Column *> columns = transferColumns(db.schema().get(t.table));
        sink->beginTable(t, columns);
        SqlQuery q(db, queries[i].first);
        q.bindAll(queries[i].second).exec(rt("leyendo %1 para la exportación").arg(t.caption));
        qint64 rows = 0;
        // One buffer of values reused for every row of the table.
        values.resize(columns.size());
        while (q.next()) {
            for (size_t c = 0; c < columns.size(); ++c)
                values[c] = typedValue(q.value(int(c)), columns[c]->type);
            sink->row(values);
            ++rows;
            // A progress callback that answers false cancels: the sink is dropped and `whole`
            // never committed, so no file is left.
            if (++done % ProgressEvery == 0 && progress && !progress(done, total)) {
                result.cancelled = true;
                return result;
            }
        }
        sink->endTable();
        result.counts.emplace_back(t.table, rows);
    }
    // finish() and then the sink's destruction come before the commit, so everything the sink
    // writes is in the file by then.
    sink->finish();
    sink.reset();
    // Reports completion; the answer is ignored at this point.
    if (progress)
        progress(total, total);
    if (!whole.commit())
        throw UserError(cannotWrite(path, whole.errorString()));
    result.file = path;
    return result;
}

} // namespace ravelmon::collections
