#include "accounting_formats.h"

#include <QDir>
#include <QFileInfo>

#include "invoicing/invoice_numbers.h"
#include "platform/app_paths.h"
#include "platform/errors.h"
#include "platform/message_box.h"
#include "platform/number_text.h"
#include "platform/private_file.h"
#include "platform/session.h"
#include "platform/windows1252.h"

namespace ravelmon::invoicing {

const std::vector<TargetInfo> &accountingTargets()
{
    static const std::vector<TargetInfo> all{
        {AccountingTarget::ContaPlus, QStringLiteral("CONTAPLUS"), JournalLayout::ContaPlusDiary, QStringLiteral("XDiario.txt")},
        {AccountingTarget::EuroConta, QStringLiteral("EUROCONTA"), JournalLayout::DelimitedJournal, QStringLiteral("Asientos_EUROCONTA.csv")},
        {AccountingTarget::Gextor, QStringLiteral("GEXTOR"), JournalLayout::DelimitedJournal, QStringLiteral("Asientos_GEXTOR.csv")},
        {AccountingTarget::LogicControl, QStringLiteral("LOGIC CONTROL"), JournalLayout::DelimitedJournal,
         QStringLiteral("Asientos_LOGIC_CONTROL.csv")},
        {AccountingTarget::ContaSol, QStringLiteral("CONTASOL"), JournalLayout::ContaPlusDiary, QStringLiteral("XDiario.txt")},
        {AccountingTarget::Glasof, QStringLiteral("GLASOF"), JournalLayout::DelimitedJournal, QStringLiteral("Asientos_GLASOF.csv")},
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

// ------------------------------------------------------------------ ContaPlus diary

namespace {

enum class DiaryKind { Num, Text, Date, Logical };
struct DiaryField {
    const char *name;
    int width;
    DiaryKind kind;
    int decimals;
};

// The record in its order; unnamed here means blank (text, date, logical) or zero (number).
const DiaryField Diary[] = {
    {"ASIEN", 6, DiaryKind::Num, 0},       {"FECHA", 8, DiaryKind::Date, 0},       {"SUBCTA", 12, DiaryKind::Text, 0},
    {"CONTRA", 12, DiaryKind::Text, 0},    {"PTADEBE", 16, DiaryKind::Num, 2},     {"CONCEPTO", 25, DiaryKind::Text, 0},
    {"PTAHABER", 16, DiaryKind::Num, 2},   {"FACTURA", 8, DiaryKind::Num, 0},      {"BASEIMPO", 16, DiaryKind::Num, 2},
    {"IVA", 5, DiaryKind::Num, 2},         {"RECEQUIV", 5, DiaryKind::Num, 2},     {"DOCUMENTO", 10, DiaryKind::Text, 0},
    {"DEPARTA", 3, DiaryKind::Text, 0},    {"CLAVE", 6, DiaryKind::Text, 0},       {"ESTADO", 1, DiaryKind::Text, 0},
    {"NCASADO", 6, DiaryKind::Num, 0},     {"TCASADO", 1, DiaryKind::Num, 0},      {"TRANS", 6, DiaryKind::Num, 0},
    {"CAMBIO", 16, DiaryKind::Num, 6},     {"DEBEME", 16, DiaryKind::Num, 2},      {"HABERME", 16, DiaryKind::Num, 2},
    {"AUXILIAR", 1, DiaryKind::Text, 0},   {"SERIE", 1, DiaryKind::Text, 0},       {"SUCURSAL", 4, DiaryKind::Text, 0},
    {"CODDIVISA", 5, DiaryKind::Text, 0},  {"IMPAUXME", 16, DiaryKind::Num, 2},    {"MONEDAUSO", 1, DiaryKind::Text, 0},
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
    {"TERIDNIF", 1, DiaryKind::Num, 0},    {"TERNIF", 15, DiaryKind::Text, 0},     {"TERNOM", 40, DiaryKind::Text, 0},
    {"TERNIF14", 9, DiaryKind::Text, 0},   {"TBIENTRAN", 1, DiaryKind::Logical, 0}, {"TBIENCOD", 10, DiaryKind::Text, 0},
    {"TRANSINM", 1, DiaryKind::Logical, 0}, {"METAL", 1, DiaryKind::Logical, 0},   {"METALIMP", 16, DiaryKind::Num, 2},
    {"CLIENTE", 12, DiaryKind::Text, 0},   {"OPBIENES", 1, DiaryKind::Num, 0},     {"FACTURAEX", 40, DiaryKind::Text, 0},
    {"TIPOFAC", 1, DiaryKind::Text, 0},    {"TIPOIVA", 1, DiaryKind::Text, 0},     {"GUID", 40, DiaryKind::Text, 0},
    {"L340", 1, DiaryKind::Logical, 0},    {"METALEJE", 4, DiaryKind::Num, 0},     {"DOCUMENT15", 15, DiaryKind::Text, 0},
    {"CLIENTESUP", 12, DiaryKind::Text, 0}, {"FECHASUP", 8, DiaryKind::Date, 0},   {"IMPORTESUP", 16, DiaryKind::Num, 2},
    {"DOCSUP", 40, DiaryKind::Text, 0},    {"CLIENTEPRO", 12, DiaryKind::Text, 0}, {"FECHAPRO", 8, DiaryKind::Date, 0},
    {"IMPORTEPRO", 16, DiaryKind::Num, 2}, {"DOCPRO", 40, DiaryKind::Text, 0},     {"NCLAVEIRPF", 2, DiaryKind::Num, 0},
    {"LARREND347", 1, DiaryKind::Logical, 0}, {"NSITINMUEB", 1, DiaryKind::Num, 0}, {"CREFCATAST", 25, DiaryKind::Text, 0},
    {"CONCIL347", 1, DiaryKind::Num, 0},   {"TIPOREGULA", 2, DiaryKind::Num, 0},   {"NCRITCAJA", 2, DiaryKind::Num, 0},
    {"LCRITCAJA", 1, DiaryKind::Logical, 0}, {"DMAXLIQUI", 8, DiaryKind::Date, 0}, {"NTOTALFAC", 16, DiaryKind::Num, 2},
    {"IDFACTURA", 32, DiaryKind::Text, 0}, {"NCOBRPAGO", 16, DiaryKind::Num, 2},
};

// A number with a point and its decimals, right-aligned; cut on the left when too long, as a
// fixed-width reader would.
QByteArray diaryNumber(const QString &text, int width)
{
    QByteArray b = text.toLatin1();
    if (b.size() > width)
        b = b.right(width);
    return QByteArray(width - b.size(), ' ') + b;
}

QString moneyPoint(const Money &m)
{
    const int64_t cents = m.roundedHalfEven(2).units() / 100;
    const int64_t a = cents < 0 ? -cents : cents;
    return QStringLiteral("%1%2.%3").arg(cents < 0 ? QStringLiteral("-") : QString()).arg(a / 100).arg(a % 100, 2, 10, QLatin1Char('0'));
}

QByteArray diaryField(const DiaryField &f, const QVariant &v)
{
    switch (f.kind) {
    case DiaryKind::Num: {
        if (v.metaType() == QMetaType::fromType<Money>())
            return diaryNumber(moneyPoint(v.value<Money>()), f.width);
        if (f.decimals == 0)
            return diaryNumber(QString::number(v.toLongLong()), f.width);
        return diaryNumber(QString::number(v.toDouble(), 'f', f.decimals), f.width);
    }
    case DiaryKind::Date:
        return v.toDate().isValid() ? v.toDate().toString(QStringLiteral("yyyyMMdd")).toLatin1() : QByteArray(f.width, ' ');
    case DiaryKind::Logical:
        return v.isNull() ? QByteArray(" ") : QByteArray(v.toBool() ? "T" : "F");
    case DiaryKind::Text:
        break;
    }
    // Windows-1252 is one byte a character, so the width counts characters.
    QByteArray b = toWindows1252(v.toString().left(f.width));
    return b + QByteArray(f.width - b.size(), ' ');
}

} // namespace

QByteArray contaPlusDiary(const std::vector<JournalEntry> &entries)
{
    QByteArray out;
    for (const JournalEntry &e : entries) {
        const qlonglong seq = invoiceSequence(e.invoice).value_or(0);
        for (const EntryLine &l : e.lines) {
            QVariantMap v{{"ASIEN", e.number},
                          {"FECHA", e.date},
                          {"SUBCTA", l.account},
                          {"CONCEPTO", l.concepto},
                          {"FACTURA", invoiceSequence(l.document).value_or(seq)},
                          {"DOCUMENTO", l.document},
                          {"DOCUMENT15", l.document},   // the whole number where DOCUMENTO cuts it
                          {"MONEDAUSO", QStringLiteral("2")},   // amounts in euros
                          {"EURODEBE", QVariant::fromValue(l.debe)},
                          {"EUROHABER", QVariant::fromValue(l.haber)}};
            if (l.tax) {
                v.insert(QStringLiteral("CONTRA"), l.counterpart);
                v.insert(QStringLiteral("BASEIMPO"), QVariant::fromValue(l.base));
                v.insert(QStringLiteral("BASEEURO"), QVariant::fromValue(l.base));
                v.insert(QStringLiteral("IVA"), l.rate);
                if (!l.nif.trimmed().isEmpty()) {
                    v.insert(QStringLiteral("TERIDNIF"), 1);
                    v.insert(QStringLiteral("TERNIF"), l.nif.trimmed());
                }
                v.insert(QStringLiteral("TERNOM"), l.name.trimmed());
            }
            for (const DiaryField &f : Diary)
                out += diaryField(f, v.value(QString::fromLatin1(f.name)));
            out += "\r\n";
        }
    }
    return out;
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

QByteArray journalFile(const TargetInfo &t, const std::vector<JournalEntry> &entries)
{
    return t.layout == JournalLayout::ContaPlusDiary ? contaPlusDiary(entries) : delimitedJournal(entries);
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
                      const RunProgress &progress)
{
    if (folder.trimmed().isEmpty()) {
        s.msg().warning(QStringLiteral("Seleccione la carpeta de destino"));
        return {};
    }
    const std::optional<EntryRun> prepared = prepareEntries(s, c, progress);
    if (!prepared)
        return {};
    const EntryRun &run = *prepared;
    {
        EntriesListing listing(s, run, t.name, c);
        if (preview)
            preview(listing.layout());
    }
    const QString path = QDir(folder).filePath(t.fileName);
    QString question = QStringLiteral("¿Grabar %1 en el fichero %2?").arg(countOf(qint64(run.entries.size()), QStringLiteral("asiento"), QStringLiteral("asientos"))).arg(QDir::toNativeSeparators(path));
    if (QFileInfo::exists(path))
        question = QStringLiteral("El fichero %1 ya existe y será reemplazado.\n").arg(QDir::toNativeSeparators(path)) + question;
    if (!s.msg().confirm(question))
        return {};
    const QString written = writeOwnerOnlyFile(folder, t.fileName, journalFile(t, run.entries));
    s.msg().information(QStringLiteral("Fichero %1 generado con %2").arg(QDir::toNativeSeparators(written), countOf(qint64(run.entries.size()), QStringLiteral("asiento"), QStringLiteral("asientos"))));
    return written;
}

} // namespace ravelmon::invoicing
