#include "accounting_formats.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <map>
#include <set>
#include <xlsxwriter.h>

#include "invoicing/invoice_numbers.h"
#include "platform/app_paths.h"
#include "platform/dates.h"
#include "platform/errors.h"
#include "platform/message_box.h"
#include "platform/number_text.h"
#include "platform/private_file.h"
#include "platform/session.h"
#include "platform/text_rules.h"
#include "platform/windows1252.h"
#include "platform/xlsx_numbers.h"

namespace ravelmon::invoicing {

const std::vector<TargetInfo> &accountingTargets()
{
    static const std::vector<TargetInfo> all{
        {AccountingTarget::ContaPlus, QStringLiteral("CONTAPLUS"), JournalLayout::ContaPlusDiary, QStringLiteral("CONTAPLUS"),
         QStringLiteral("XDiario.txt")},
        {AccountingTarget::EuroConta, QStringLiteral("EUROCONTA"), JournalLayout::DelimitedJournal, QStringLiteral("EUROCONTA"),
         QStringLiteral("Asientos_EUROCONTA.csv")},
        {AccountingTarget::Gextor, QStringLiteral("GEXTOR"), JournalLayout::DelimitedJournal, QStringLiteral("GEXTOR"),
         QStringLiteral("Asientos_GEXTOR.csv")},
        {AccountingTarget::LogicControl, QStringLiteral("LOGIC CONTROL"), JournalLayout::DelimitedJournal, QStringLiteral("LOGIC_CONTROL"),
         QStringLiteral("Asientos_LOGIC_CONTROL.csv")},
        {AccountingTarget::ContaSol, QStringLiteral("CONTASOL"), JournalLayout::ContaSolEntries, QStringLiteral("CONTASOL"),
         QStringLiteral("APU.xlsx")},
        {AccountingTarget::Glasof, QStringLiteral("GLASOF"), JournalLayout::DelimitedJournal, QStringLiteral("GLASOF"),
         QStringLiteral("Asientos_GLASOF.csv")},
    };
    return all;
}

std::optional<TargetInfo> targetNamed(const QString &name)
{
    for (const TargetInfo &t : accountingTargets())
        if (t.name.compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return t;
    return std::nullopt;
}

QString targetPath(const TargetInfo &t, const QString &folder)
{
    return QDir(QDir(folder).filePath(t.folder)).filePath(t.fileName);
}

namespace {

// The invoice an entry comes from, as a refusal names it.
QString invoiceOf(const JournalEntry &e) { return QStringLiteral("Factura %1 (%2)").arg(e.invoice, formatDate(e.date)); }

QString doesNotFit(const JournalEntry &e, const QString &value, const char *field, int width)
{
    return QStringLiteral("%1: %2 no cabe en el campo %3 (%4 caracteres)").arg(invoiceOf(e), value, QLatin1String(field)).arg(width);
}

void noteProblem(QStringList &problems, const QString &line)
{
    if (!problems.contains(line))
        problems << line;
}

// The number that names an entry's invoice: the company's own (`FacturaEmp`), or `NumFra`
// for an invoice the company only received.
QString entryNumber(const JournalEntry &e) { return e.companyNumber.isEmpty() ? e.invoice : e.companyNumber; }

// The number as a field of `width` holds it: whole when it fits, else without its year
// ("00001/2026/7" -> "00001/7": an accounting company holds one year, which the entry's date
// gives). None when neither fits.
std::optional<QString> fittedNumber(const QString &number, int width)
{
    const QString n = number.trimmed();
    if (n.size() <= width)
        return n;
    const QStringList parts = n.split(QLatin1Char('/'));
    if (parts.size() == 3 && parts[1].size() == 4) {
        const QString shorter = parts[0] + QLatin1Char('/') + parts[2];
        if (shorter.size() <= width)
            return shorter;
    }
    return std::nullopt;
}

} // namespace

// ------------------------------------------------------------------ ContaPlus diary

namespace {

// Text is cut to its width (a description); a code (a sub-account, an invoice number, a NIF)
// that does not fit stops the file instead, since cut it would name something else.
enum class DiaryKind { Num, Text, Code, Date, Logical };
struct DiaryField {
    const char *name;
    int width;
    DiaryKind kind;
    int decimals;
};

// The record in its order; unnamed here means blank (text, date), zero (number) or F (logical:
// the import requires some of them, and public exporters write F in every one not set).
const DiaryField Diary[] = {
    {"ASIEN", 6, DiaryKind::Num, 0},       {"FECHA", 8, DiaryKind::Date, 0},       {"SUBCTA", 12, DiaryKind::Code, 0},
    {"CONTRA", 12, DiaryKind::Code, 0},    {"PTADEBE", 16, DiaryKind::Num, 2},     {"CONCEPTO", 25, DiaryKind::Text, 0},
    {"PTAHABER", 16, DiaryKind::Num, 2},   {"FACTURA", 8, DiaryKind::Num, 0},      {"BASEIMPO", 16, DiaryKind::Num, 2},
    {"IVA", 5, DiaryKind::Num, 2},         {"RECEQUIV", 5, DiaryKind::Num, 2},     {"DOCUMENTO", 10, DiaryKind::Code, 0},
    {"DEPARTA", 3, DiaryKind::Text, 0},    {"CLAVE", 6, DiaryKind::Text, 0},       {"ESTADO", 1, DiaryKind::Text, 0},
    {"NCASADO", 6, DiaryKind::Num, 0},     {"TCASADO", 1, DiaryKind::Num, 0},      {"TRANS", 6, DiaryKind::Num, 0},
    {"CAMBIO", 16, DiaryKind::Num, 6},     {"DEBEME", 16, DiaryKind::Num, 2},      {"HABERME", 16, DiaryKind::Num, 2},
    {"AUXILIAR", 1, DiaryKind::Text, 0},   {"SERIE", 1, DiaryKind::Text, 0},       {"SUCURSAL", 4, DiaryKind::Text, 0},
    {"CODDIVISA", 5, DiaryKind::Text, 0},  {"IMPAUXME", 16, DiaryKind::Num, 2},    {"MONEDAUSO", 1, DiaryKind::Code, 0},
    {"EURODEBE", 16, DiaryKind::Num, 2},   {"EUROHABER", 16, DiaryKind::Num, 2},   {"BASEEURO", 16, DiaryKind::Num, 2},
    {"NOCONV", 1, DiaryKind::Logical, 0},  {"NUMEROINV", 10, DiaryKind::Text, 0},  {"SERIE_RT", 1, DiaryKind::Text, 0},
    {"FACTU_RT", 8, DiaryKind::Num, 0},    {"BASEIMP_RT", 16, DiaryKind::Num, 2},  {"BASEIMP_RF", 16, DiaryKind::Num, 2},
    {"RECTIFICA", 1, DiaryKind::Logical, 0}, {"FECHA_RT", 8, DiaryKind::Date, 0},  {"NIC", 1, DiaryKind::Text, 0},
    {"LPERIODICO", 1, DiaryKind::Logical, 0}, {"CODMOVPER", 6, DiaryKind::Num, 0}, {"LINTERRUMP", 1, DiaryKind::Logical, 0},
    {"SEGACTIV", 6, DiaryKind::Text, 0},   {"SEGGEOGR", 6, DiaryKind::Text, 0},    {"LRECT349", 1, DiaryKind::Logical, 0},
    {"FECHA_OP", 8, DiaryKind::Date, 0},   {"FECHA_EX", 8, DiaryKind::Date, 0},    {"DEPARTA5", 5, DiaryKind::Text, 0},
    {"FACTURA10", 10, DiaryKind::Text, 0}, {"PORCEN_ANA", 5, DiaryKind::Num, 2},   {"PORCEN_SEG", 5, DiaryKind::Num, 2},
    {"NUMAPUNTE", 6, DiaryKind::Num, 0},   {"EUROTOTAL", 16, DiaryKind::Num, 2},   {"RAZONSOC", 100, DiaryKind::Text, 0},
    {"APELLIDO1", 50, DiaryKind::Text, 0}, {"APELLIDO2", 50, DiaryKind::Text, 0},  {"TIPOOPE", 1, DiaryKind::Text, 0},
    {"NFACTICK", 8, DiaryKind::Num, 0},    {"NUMACUINI", 40, DiaryKind::Text, 0},  {"NUMACUFIN", 40, DiaryKind::Text, 0},
    {"TERIDNIF", 1, DiaryKind::Num, 0},    {"TERNIF", 15, DiaryKind::Code, 0},     {"TERNOM", 40, DiaryKind::Text, 0},
    {"TERNIF14", 9, DiaryKind::Text, 0},   {"TBIENTRAN", 1, DiaryKind::Logical, 0}, {"TBIENCOD", 10, DiaryKind::Text, 0},
    {"TRANSINM", 1, DiaryKind::Logical, 0}, {"METAL", 1, DiaryKind::Logical, 0},   {"METALIMP", 16, DiaryKind::Num, 2},
    {"CLIENTE", 12, DiaryKind::Text, 0},   {"OPBIENES", 1, DiaryKind::Num, 0},     {"FACTURAEX", 40, DiaryKind::Code, 0},
    {"TIPOFAC", 1, DiaryKind::Code, 0},    {"TIPOIVA", 1, DiaryKind::Code, 0},     {"GUID", 40, DiaryKind::Text, 0},
    {"L340", 1, DiaryKind::Logical, 0},    {"METALEJE", 4, DiaryKind::Num, 0},     {"DOCUMENT15", 15, DiaryKind::Code, 0},
    {"CLIENTESUP", 12, DiaryKind::Text, 0}, {"FECHASUP", 8, DiaryKind::Date, 0},   {"IMPORTESUP", 16, DiaryKind::Num, 2},
    {"DOCSUP", 40, DiaryKind::Text, 0},    {"CLIENTEPRO", 12, DiaryKind::Text, 0}, {"FECHAPRO", 8, DiaryKind::Date, 0},
    {"IMPORTEPRO", 16, DiaryKind::Num, 2}, {"DOCPRO", 40, DiaryKind::Text, 0},     {"NCLAVEIRPF", 2, DiaryKind::Num, 0},
    {"LARREND347", 1, DiaryKind::Logical, 0}, {"NSITINMUEB", 1, DiaryKind::Num, 0}, {"CREFCATAST", 25, DiaryKind::Text, 0},
    {"CONCIL347", 1, DiaryKind::Num, 0},   {"TIPOREGULA", 2, DiaryKind::Num, 0},   {"NCRITCAJA", 2, DiaryKind::Num, 0},
    {"LCRITCAJA", 1, DiaryKind::Logical, 0}, {"DMAXLIQUI", 8, DiaryKind::Date, 0}, {"NTOTALFAC", 16, DiaryKind::Num, 2},
    {"IDFACTURA", 32, DiaryKind::Text, 0}, {"NCOBRPAGO", 16, DiaryKind::Num, 2},
};

QString moneyPoint(const Money &m)
{
    const int64_t cents = m.roundedHalfEven(2).units() / 100;
    const int64_t a = cents < 0 ? -cents : cents;
    return QStringLiteral("%1%2.%3").arg(cents < 0 ? QStringLiteral("-") : QString()).arg(a / 100).arg(a % 100, 2, 10, QLatin1Char('0'));
}

// One record of an entry line: each field in its width, a value that does not fit noted
// against the entry's invoice.
class DiaryRecord {
public:
    DiaryRecord(const JournalEntry &e, QStringList &problems) : e_(e), problems_(problems) {}

    void field(const DiaryField &f, const QVariant &v)
    {
        switch (f.kind) {
        case DiaryKind::Num: {
            QString text;
            if (v.metaType() == QMetaType::fromType<Money>())
                text = moneyPoint(v.value<Money>());
            else if (f.decimals == 0)
                text = QString::number(v.toLongLong());
            else
                text = QString::number(v.toDouble(), 'f', f.decimals);
            put(text, f, Qt::AlignRight);
            return;
        }
        case DiaryKind::Date:
            out_ += v.toDate().isValid() ? v.toDate().toString(QStringLiteral("yyyyMMdd")).toLatin1() : QByteArray(f.width, ' ');
            return;
        case DiaryKind::Logical:
            out_ += v.toBool() ? "T" : "F";
            return;
        case DiaryKind::Code:
            put(v.toString(), f, Qt::AlignLeft);
            return;
        case DiaryKind::Text:
            put(v.toString().left(f.width), f, Qt::AlignLeft);
            return;
        }
    }
    QByteArray take() { return std::move(out_); }

private:
    void put(const QString &text, const DiaryField &f, Qt::Alignment align)
    {
        // Whatever a name or a concept holds, a record is one line of its width: a line end or
        // a tab in it would split the record or shift the fields after it.
        const QString line = oneLineText(text);
        // Windows-1252 is one byte a character, so the width counts characters.
        const QByteArray b = toWindows1252(line);
        if (b.size() > f.width) {
            noteProblem(problems_, doesNotFit(e_, line, f.name, f.width));
            out_ += QByteArray(f.width, ' ');
            return;
        }
        const QByteArray pad(f.width - b.size(), ' ');
        out_ += align == Qt::AlignRight ? pad + b : b + pad;
    }

    const JournalEntry &e_;
    QStringList &problems_;
    QByteArray out_;
};

// What the VAT book needs of an invoice as a whole: an entry holds up to two (the one the
// company issued and the one it received), told apart by `issued` and their number.
struct DiaryInvoice {
    Money total;               // what its debits add up to
    std::set<qint64> rates;    // of its tax lines, in hundredths of a percent
    // A negative invoice is a rectifying one.
    bool rectifying() const { return total < Money(); }
};
using InvoiceKey = std::pair<bool, QString>;
std::map<InvoiceKey, DiaryInvoice> diaryInvoices(const JournalEntry &e)
{
    std::map<InvoiceKey, DiaryInvoice> out;
    for (const EntryLine &l : e.lines) {
        DiaryInvoice &d = out[{l.issued, l.document}];
        d.total += l.debe;
        if (l.tax)
            d.rates.insert(qRound64(l.rate * 100));
    }
    return out;
}

// A tax line must name its third party (ContaPlus checks it on import): a missing NIF or name
// stops the file naming who the invoice is made out to, the establishment (both documents of a
// regular invoice, a sundry expense) or the holder (a sundry income invoice, which has no
// establishment), and how to go on: an invoice keeps the holder it was issued with, so a holder
// given to the client afterwards does not change it.
void checkThirdParty(const JournalEntry &e, const EntryLine &l, QStringList &problems)
{
    QStringList lacking, fields;
    if (l.nif.trimmed().isEmpty()) {
        lacking << QStringLiteral("el NIF");
        fields << QStringLiteral("TERNIF");
    }
    if (l.name.trimmed().isEmpty()) {
        lacking << QStringLiteral("el nombre");
        fields << QStringLiteral("TERNOM");
    }
    if (lacking.isEmpty())
        return;
    const QString who = QStringList{e.client.trimmed(), l.name.trimmed()}.join(QLatin1Char(' ')).trimmed();
    noteProblem(problems, QStringLiteral("%1: falta %2 del %3 %4 (%5, obligatorio en las líneas de IVA). La factura guarda "
                                         "el titular con que se emitió: póngaselo en la factura (botón del Nif en "
                                         "«Mantenimiento de Facturas» o en «Facturas varias») y exporte de nuevo.")
                              .arg(invoiceOf(e), lacking.join(QStringLiteral(" y ")),
                                   e.client.trimmed().isEmpty() ? QStringLiteral("titular") : QStringLiteral("establecimiento"), who,
                                   fields.join(QStringLiteral(", "))));
}

} // namespace

JournalFile contaPlusDiary(const std::vector<JournalEntry> &entries, const JournalOptions &options)
{
    JournalFile file;
    const int width = options.oldRecord ? OldDiaryRecordWidth : DiaryRecordWidth;
    for (const JournalEntry &e : entries) {
        const qlonglong seq = invoiceSequence(e.invoice).value_or(0);
        // DOCUMENTO tells the invoices apart: the entry's number, shortened only where it
        // stays unique (see fittedNumber).
        const std::optional<QString> reference = fittedNumber(entryNumber(e), 10);
        if (!reference)
            noteProblem(file.problems, doesNotFit(e, entryNumber(e), "DOCUMENTO", 10));
        const std::map<InvoiceKey, DiaryInvoice> invoices = diaryInvoices(e);
        for (const EntryLine &l : e.lines) {
            const DiaryInvoice &invoice = invoices.at({l.issued, l.document});
            // Amounts in euros only (MONEDAUSO 2): the peseta fields, BASEIMPO among them,
            // stay 0.00. RECTIFICA marks every line of a negative invoice.
            QVariantMap v{{"ASIEN", e.number},
                          {"FECHA", e.date},
                          {"SUBCTA", l.account},
                          {"CONCEPTO", l.concepto},
                          {"FACTURA", invoiceSequence(l.document).value_or(seq)},
                          {"DOCUMENTO", reference.value_or(QString())},
                          {"MONEDAUSO", QStringLiteral("2")},
                          {"EURODEBE", QVariant::fromValue(l.debe)},
                          {"EUROHABER", QVariant::fromValue(l.haber)},
                          {"RECTIFICA", invoice.rectifying()}};
            if (l.tax) {
                v.insert(QStringLiteral("CONTRA"), l.counterpart);
                v.insert(QStringLiteral("BASEEURO"), QVariant::fromValue(l.base));
                v.insert(QStringLiteral("IVA"), l.rate);
                v.insert(QStringLiteral("TERIDNIF"), 1);
                v.insert(QStringLiteral("TERNIF"), l.nif.trimmed());
                v.insert(QStringLiteral("TERNOM"), l.name.trimmed());
                // The older record has no place for the third party: nothing to check there.
                if (!options.oldRecord)
                    checkThirdParty(e, l, file.problems);
                // What the VAT books are built from on import: which book and regime (G,
                // general, for output tax; O for input tax), the invoice's whole number, its
                // dates, and C for an invoice of several rates.
                v.insert(QStringLiteral("FACTURAEX"), l.document.trimmed());
                v.insert(QStringLiteral("TIPOFAC"), l.issued ? QStringLiteral("E") : QStringLiteral("R"));
                v.insert(QStringLiteral("TIPOIVA"), l.issued ? QStringLiteral("G") : QStringLiteral("O"));
                v.insert(QStringLiteral("FECHA_OP"), e.date);
                v.insert(QStringLiteral("FECHA_EX"), e.date);
                if (invoice.rates.size() > 1)
                    v.insert(QStringLiteral("TIPOOPE"), QStringLiteral("C"));
                v.insert(QStringLiteral("L340"), true);
            }
            DiaryRecord record(e, file.problems);
            int written = 0;
            for (const DiaryField &f : Diary) {
                if (written + f.width > width)
                    break;
                record.field(f, v.value(QString::fromLatin1(f.name)));
                written += f.width;
            }
            file.data += record.take();
            file.data += "\r\n";
        }
    }
    if (!file.problems.isEmpty())
        file.data.clear();
    return file;
}

// ------------------------------------------------------------------ ContaSOL entries

namespace {

// The sheet's columns, A to Q, as ContaSOL's import of "APU" reads them; what we leave blank
// is optional there.
namespace apu {
enum Column : lxw_col_t { Diario, Fecha, Asiento, Orden, Cuenta, Pesetas, Concepto, Documento, Debe, Haber, Moneda, Punteo };
}

} // namespace

JournalFile contaSolEntries(const std::vector<JournalEntry> &entries)
{
    JournalFile file;
    // libxlsxwriter writes to a file name: the sheet is made in a private temporary folder
    // and handed back as bytes, so the export writes it like any other file.
    QTemporaryDir dir;
    if (!dir.isValid())
        throw UserError(QStringLiteral("No se puede crear una carpeta temporal: %1").arg(dir.errorString()));
    const QString path = dir.filePath(QStringLiteral("APU.xlsx"));
    const QByteArray name = QFile::encodeName(path);
    lxw_workbook *wb = workbook_new(name.constData());
    if (!wb)
        throw UserError(QStringLiteral("No se puede escribir el fichero APU.xlsx"));
    lxw_worksheet *ws = workbook_add_worksheet(wb, "APU");
    lxw_format *date = workbook_add_format(wb);
    format_set_num_format(date, "dd/mm/yyyy");
    lxw_format *amount = workbook_add_format(wb);
    format_set_num_format(amount, "0.00");
    lxw_format *text = workbook_add_format(wb);
    format_set_num_format(text, "@");

    lxw_row_t row = 0;
    for (const JournalEntry &e : entries) {
        auto integer = [&](apu::Column c, qlonglong n, const char *field, int width) {
            const QString digits = QString::number(n);
            if (digits.size() > width)
                noteProblem(file.problems, doesNotFit(e, digits, field, width));
            worksheet_write_number(ws, row, c, double(n), nullptr);
        };
        auto string = [&](apu::Column c, const QString &value) {
            if (!value.isEmpty())
                worksheet_write_string(ws, row, c, value.toUtf8().constData(), text);
        };
        auto money = [&](apu::Column c, const Money &m, const char *field) {
            if (m.isZero())
                return;
            const QString shown = moneyPoint(m);
            if (shown.size() > 15)
                noteProblem(file.problems, doesNotFit(e, shown, field, 15));
            worksheet_write_number(ws, row, c, m.roundedHalfEven(2).toDouble(), amount);
        };
        // Documento holds five characters: the sequence of the company's own number, which
        // tells its invoices apart within the year; an invoice the company only received has
        // no number of the company's and leaves it blank (the concept names it whole).
        QString documento;
        if (!e.companyNumber.isEmpty()) {
            documento = QString::number(invoiceSequence(e.companyNumber).value_or(0));
            if (documento.size() > 5)
                noteProblem(file.problems, doesNotFit(e, documento, "Documento", 5));
        }
        int orden = 0;
        for (const EntryLine &l : e.lines) {
            integer(apu::Diario, 1, "Diario", 3);
            lxw_datetime dt{e.date.year(), e.date.month(), e.date.day(), 0, 0, 0};
            worksheet_write_datetime(ws, row, apu::Fecha, &dt, date);
            integer(apu::Asiento, e.number, "Asiento", 5);
            integer(apu::Orden, ++orden, "Orden", 6);
            if (l.account.trimmed().size() > 10)
                noteProblem(file.problems, doesNotFit(e, l.account.trimmed(), "Cuenta", 10));
            string(apu::Cuenta, l.account.trimmed());
            string(apu::Concepto, l.concepto.left(60));
            string(apu::Documento, documento);
            // A line's amount is its debit less its credit: above zero in Debe, below zero
            // unsigned in Haber (a negative debit is a credit, a negative credit a debit).
            const Money net = l.debe - l.haber;
            money(apu::Debe, net > Money() ? net : Money(), "Debe");
            money(apu::Haber, net < Money() ? -net : Money(), "Haber");
            string(apu::Moneda, QStringLiteral("E"));
            integer(apu::Punteo, 0, "Punteo", 1);
            ++row;
        }
    }
    if (workbook_close(wb) != LXW_NO_ERROR)
        throw UserError(QStringLiteral("No se puede escribir el fichero APU.xlsx"));
    if (!file.problems.isEmpty())
        return file;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw UserError(QStringLiteral("No se puede leer el fichero APU.xlsx: %1").arg(f.errorString()));
    // The amounts as held, two decimals (the library's text of 798,69 would be 798.6900000000001).
    QBuffer sheet(&file.data);
    sheet.open(QIODevice::WriteOnly);
    QString why;
    if (!copyXlsxNumbersAsHeld(f, sheet, &why))
        throw UserError(QStringLiteral("No se puede escribir el fichero APU.xlsx: %1").arg(why));
    return file;
}

// ------------------------------------------------------------------ delimited journal

namespace {

QString quotedText(const QString &text)
{
    QString t = text;
    t.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return QLatin1Char('"') + t.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

QString commaMoney(const Money &m) { return moneyPoint(m).replace(QLatin1Char('.'), QLatin1Char(',')); }

} // namespace

QByteArray delimitedJournal(const std::vector<JournalEntry> &entries)
{
    QStringList lines{QStringLiteral("Asiento;Fecha;Subcuenta;Contrapartida;Concepto;Documento;Debe;Haber;Base;TipoIVA;NIF;Nombre")};
    for (const JournalEntry &e : entries)
        for (const EntryLine &l : e.lines)
            lines << QStringList{QString::number(e.number),
                                 e.date.toString(QStringLiteral("dd/MM/yyyy")),
                                 quotedText(l.account),
                                 quotedText(l.tax ? l.counterpart : QString()),
                                 quotedText(l.concepto),
                                 quotedText(l.document),
                                 commaMoney(l.debe),
                                 commaMoney(l.haber),
                                 l.tax ? commaMoney(l.base) : QString(),
                                 l.tax ? QString::number(l.rate, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(',')) : QString(),
                                 quotedText(l.tax ? l.nif.trimmed() : QString()),
                                 quotedText(l.tax ? l.name.trimmed() : QString())}
                         .join(QLatin1Char(';'));
    return toWindows1252(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
}

JournalFile journalFile(const TargetInfo &t, const std::vector<JournalEntry> &entries, const JournalOptions &options)
{
    switch (t.layout) {
    case JournalLayout::ContaPlusDiary: return contaPlusDiary(entries, options);
    case JournalLayout::ContaSolEntries: return contaSolEntries(entries);
    case JournalLayout::DelimitedJournal: break;
    }
    return JournalFile{delimitedJournal(entries), {}};
}

QString writeOwnerOnlyFile(const QString &folder, const QString &name, const QByteArray &data)
{
    if (!AppPaths::ensureDir(folder))
        throw UserError(QStringLiteral("No se puede crear la carpeta %1").arg(QDir::toNativeSeparators(folder)));
    const QString path = QDir(folder).filePath(name);
    // Invoices name people and amounts: the file is its owner's alone, and whole or not there.
    QString why;
    if (!writeWholeFile(path, data, &why))
        throw UserError(QStringLiteral("No se puede escribir el fichero %1: %2").arg(QDir::toNativeSeparators(path), why));
    return path;
}

QString exportEntries(Session &s, const TargetInfo &t, const EntryChoice &c, const QString &folder, const ShowListing &preview,
                      const RunProgress &progress, const JournalOptions &options)
{
    if (folder.trimmed().isEmpty()) {
        s.msg().warning(QStringLiteral("Seleccione la carpeta de destino"));
        return {};
    }
    const std::optional<EntryRun> prepared = prepareEntries(s, c, progress);
    if (!prepared)
        return {};
    const EntryRun &run = *prepared;
    // Made before the preview: a value that does not fit is said before anything is shown.
    const JournalFile file = journalFile(t, run.entries, options);
    if (!file.problems.isEmpty()) {
        s.msg().error(missingMessage(file.problems));
        return {};
    }
    {
        EntriesListing listing(s, run, t.name, c);
        if (preview)
            preview(listing.layout());
    }
    const QString path = targetPath(t, folder);
    const QString count = countOf(qint64(run.entries.size()), QStringLiteral("asiento"), QStringLiteral("asientos"));
    QString question = QStringLiteral("¿Grabar %1 en el fichero %2?").arg(count, QDir::toNativeSeparators(path));
    if (QFileInfo::exists(path))
        question = QStringLiteral("El fichero %1 ya existe y será reemplazado.\n").arg(QDir::toNativeSeparators(path)) + question;
    if (!s.msg().confirm(question))
        return {};
    const QString written = writeOwnerOnlyFile(QFileInfo(path).path(), t.fileName, file.data);
    s.msg().information(QStringLiteral("Fichero %1 generado con %2").arg(QDir::toNativeSeparators(written), count));
    return written;
}

} // namespace ravelmon::invoicing
