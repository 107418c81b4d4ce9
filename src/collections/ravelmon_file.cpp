/*
 * Writes and reads the RAVELMON export: a text file of tab-separated lines with a header (format
 * name and version, installation, company, period, creation time, one "Tabla" line with a row
 * count per table, a 64-hex-digit "Suma" checksum, "FIN") followed by a body of "T" (table), "C"
 * (columns) and "R" (row) lines. RavelmonWriter first writes the header with zero counts and a
 * zero checksum, streams beginTable and row calls while hashing the signed header and every body
 * byte, and finish() seeks back to overwrite the header with the real counts and checksum.
 * RavelmonReader validates the header, then hands out Table and Row items from next(), hashing the
 * same bytes; at the end checkRavelmonBody sets that hash and the counted rows against the header.
 * ravelmonText and ravelmonValue turn column values into the written text and back.
 */
#include "ravelmon_file.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <cmath>

#include "platform/dates.h"
#include "platform/errors.h"
#include "platform/money.h"
#include "platform/outside_text.h"
#include "platform/private_file.h"

namespace ravelmon::collections {

namespace {

const QByteArray Magic = "RAVELMON";
const QByteArray HeaderEnd = "FIN";
// Counts are zero-padded to this fixed width, so the header written at the start and the one
// rewritten by finish() have the same length, as long as no count needs more than 12 digits.
constexpr int CountWidth = 12;

// Tabs, line ends and backslashes inside a field are escaped; a field that is only "\N" is null.
QByteArray escaped(const QString &text)
{
    // The fast path returns the UTF-8 bytes unchanged when nothing needs escaping, which is the
    // common case for most fields.
    QByteArray out = text.toUtf8();
    if (!out.contains('\\') && !out.contains('\t') && !out.contains('\n') && !out.contains('\r'))
        return out;
    QByteArray e;
    e.reserve(out.size() + 8);
    for (char c : out) {
        switch (c) {
        // A text that is literally "\N" is written as "\\N", so only a null value produces a bare
        // "\N" field.
        case '\\': e += "\\\\"; break;
        case '\t': e += "\\t"; break;
        case '\n': e += "\\n"; break;
        case '\r': e += "\\r"; break;
        default: e += c;
        }
    }
    return e;
}

// The text of a field as the file writes it: null, or UTF-8 with the characters a text of its
// column holds (`severalLines`: see storedTextFault), whose tabs, line ends and backslashes come
// escaped. Empty `why` when it is one.
std::optional<QString> unescaped(const QByteArray &field, QString *why, bool severalLines = false)
{
    // Only the exact two bytes mean null; "\\N" is the escaped text "\N".
    if (field == "\\N")
        return std::nullopt;
    QString text;
    *why = storedTextFault(field, &text, severalLines);
    // The writer escapes every carriage return.
    if (why->isEmpty() && field.contains('\r'))
        *why = QStringLiteral("lleva un carácter de control (código 13)");
    // On a fault, the text is still returned with `why` set: callers go by `why`, not by the
    // value. Without a backslash, the checked text is already the final one.
    if (!why->isEmpty() || !field.contains('\\'))
        return text;
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        char c = field[i];
        if (c == '\\') {
            // A backslash as the last byte reads as '\0' and falls to the default case, reported
            // with an empty character.
            const char n = i + 1 < field.size() ? field[++i] : '\0';
            switch (n) {
            case '\\': c = '\\'; break;
            case 't': c = '\t'; break;
            case 'n': c = '\n'; break;
            case 'r': c = '\r'; break;
            default:
                // The writer makes no other: a stray backslash is damage.
                *why = QStringLiteral("lleva una barra invertida que no escapa nada («\\%1»)").arg(n ? QString(QLatin1Char(n)) : QString());
                return text;
            }
        }
        out += c;
    }
    return QString::fromUtf8(out);
}

// For example, 42 becomes "000000000042".
QByteArray count(qint64 n) { return QByteArray::number(n).rightJustified(CountWidth, '0'); }

// The header's first lines, which the checksum covers with the body. The table lines are not
// in it: they are written last, and must match the body exactly anyway.
QByteArray signedHeader(const RavelmonHeader &h)
{
    QByteArray b;
    b += Magic + '\t' + QByteArray::number(h.version) + '\n';
    b += "ID\t" + escaped(h.installation) + '\n';
    b += "Empresa\t" + escaped(h.company) + '\n';
    b += "Periodo\t" + isoDate(h.from).toLatin1() + '\t' + isoDate(h.to).toLatin1() + '\n';
    b += "Creado\t" + isoDateTime(h.created).toLatin1() + '\n';
    return b;
}

QByteArray headerBytes(const RavelmonHeader &h)
{
    QByteArray b = signedHeader(h);
    for (const auto &[table, rows] : h.counts)
        b += "Tabla\t" + table.toUtf8() + '\t' + count(rows) + '\n';
    // Until finish() knows the hash, 64 zeros hold its place with the same width as the final hex
    // digits.
    b += "Suma\t" + (h.checksum.isEmpty() ? QByteArray(64, '0') : h.checksum) + '\n';
    b += HeaderEnd + '\n';
    return b;
}

// The writer's forms of a decimal number: "12", "-3.25", "1.5e+20"; no "inf", "nan" or blanks.
bool decimalForm(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text)
        if (!c.isDigit() && c != QLatin1Char('.') && c != QLatin1Char('-') && c != QLatin1Char('+') && c != QLatin1Char('e')
            && c != QLatin1Char('E'))
            return false;
    return true;
}

enum class AmountText { Bad, Beyond, Fits };

// The dates a file's header may give: those of a date column.
QString dateRangeText() { return QStringLiteral("del %1 al %2").arg(formatDate(FirstTypedDate), formatDate(LastTypedDate)); }

// An amount exactly as the writer puts it (up to four decimals after a point, "-3.2500"), in
// units of the fourth decimal; read by hand, for a file holds millions of them.
AmountText amountUnits(const QString &text, qint64 *units)
{
    const qsizetype n = text.size();
    qsizetype i = n > 0 && text[0] == QLatin1Char('-') ? 1 : 0;
    const bool negative = i == 1;
    qint64 whole = 0;
    int wholeDigits = 0, significant = 0, fractionDigits = 0;
    bool beyond = false;
    for (; i < n && text[i].isDigit(); ++i) {
        ++wholeDigits;
        // Leading zeros ("00000001.0000", typed by hand) add nothing to the amount.
        if (significant == 0 && text[i] == QLatin1Char('0'))
            continue;
        if (++significant > 14)
            beyond = true;   // more than a Money's whole digits: never read into the number
        else
            whole = whole * 10 + text[i].digitValue();
    }
    qint64 fraction = 0;
    if (i < n && text[i] == QLatin1Char('.')) {
        for (++i; i < n && text[i].isDigit(); ++i)
            if (++fractionDigits <= 4)
                fraction = fraction * 10 + text[i].digitValue();
        if (fractionDigits == 0)
            return AmountText::Bad;
    }
    // Anything after the number, a missing whole part such as "-.5", or more than four decimals
    // makes the text Bad.
    if (i != n || wholeDigits == 0 || significant > 15 || fractionDigits > 4)
        return AmountText::Bad;
    // This scales a shorter fraction up to four digits: ".5" becomes 5000.
    for (int d = fractionDigits; d < 4; ++d)
        fraction *= 10;
    if (beyond)
        return AmountText::Beyond;
    const qint64 u = whole * Money::Scale + fraction;
    *units = negative ? -u : u;
    return AmountText::Fits;
}

} // namespace

QString ravelmonText(const QVariant &value, ColType type)
{
    switch (type) {
    case ColType::Integer:
    case ColType::AutoInc:
        return QString::number(value.toLongLong());
    case ColType::Float:
        // Seventeen significant digits are enough for any double to read back to the same value.
        return QString::number(value.toDouble(), 'g', 17);
    case ColType::Money: {
        // A QVariant that already holds a Money is read directly, and any other value goes through
        // Money::fromDb.
        const qint64 u = value.canConvert<Money>() && value.userType() == qMetaTypeId<Money>()
                             ? value.value<Money>().units() : Money::fromDb(value).units();
        // The sign is written apart and the magnitude split, so the remainder is never negative.
        // For example, -3.25 is written "-3.2500" with a four-digit zero-padded fraction.
        const qint64 a = u < 0 ? -u : u;
        return QStringLiteral("%1%2.%3").arg(u < 0 ? QStringLiteral("-") : QString()).arg(a / Money::Scale)
            .arg(a % Money::Scale, 4, 10, QLatin1Char('0'));
    }
    case ColType::Date:
        return isoDate(value.toDate());
    case ColType::Time:
        return isoTime(value.toTime());
    case ColType::DateTime:
        return isoDateTime(value.toDateTime());
    case ColType::Boolean:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    default:
        return value.toString();
    }
}

std::optional<QVariant> ravelmonValue(const QString &text, const Column &c, QString *why)
{
    bool ok = true;
    bool beyond = false;   // a number too large to be read at all
    QVariant v;
    switch (c.type) {
    case ColType::Integer:
    case ColType::AutoInc: {
        const qlonglong n = text.toLongLong(&ok);
        // toLongLong accepts a leading '+', which the writer never puts, so it is refused.
        ok = ok && !text.startsWith(QLatin1Char('+'));
        v = n;
        break;
    }
    case ColType::Float: {
        // Only the writer's forms: no "inf", no "nan", no blanks.
        const double d = text.toDouble(&ok);
        ok = ok && decimalForm(text) && std::isfinite(d);
        v = d;
        break;
    }
    case ColType::Money: {
        qint64 units = 0;
        const AmountText read = amountUnits(text, &units);
        ok = read != AmountText::Bad;
        beyond = read == AmountText::Beyond;
        // v is set even when the text is Bad; ok decides whether it is used.
        v = QVariant::fromValue(Money::fromUnits(units));
        break;
    }
    case ColType::Date: {
        const QDate d = QDate::fromString(text, Qt::ISODate);
        // The length check keeps only the writer's ten-character yyyy-MM-dd form.
        ok = d.isValid() && text.size() == 10;
        v = d;
        break;
    }
    case ColType::Time: {
        const QTime t = QTime::fromString(text, QStringLiteral("HH:mm:ss"));
        ok = t.isValid();
        v = t;
        break;
    }
    case ColType::DateTime: {
        const QDateTime t = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        ok = t.isValid();
        v = t;
        break;
    }
    case ColType::Boolean:
        ok = text == QLatin1String("0") || text == QLatin1String("1");
        v = text == QLatin1String("1");
        break;
    case ColType::Text:
    case ColType::Memo:
        // As the restore of a copy judges it: blank where required, its characters, its width.
        *why = textFault(c, text);
        if (!why->isEmpty())
            return std::nullopt;
        v = text;
        break;
    default:
        v = text;
    }
    // A value of its type but beyond what its column may hold.
    if (ok && (beyond || beyondLimits(c, v))) {
        *why = QStringLiteral("«%1» está fuera de lo admitido para %2").arg(text, limitsText(c));
        return std::nullopt;
    }
    if (!ok) {
        // This list is indexed by the numeric value of c.type, so any change to ColType's values
        // must be followed here.
        static const char *const kinds[] = {"texto", "número entero", "número", "importe", "fecha (AAAA-MM-DD)",
                                            "hora (hh:mm:ss)", "fecha y hora", "sí/no (0 o 1)", "texto", "imagen",
                                            "número entero"};
        *why = QStringLiteral("«%1» no es un valor de tipo %2").arg(text, QString::fromUtf8(kinds[int(c.type)]));
        return std::nullopt;
    }
    return v;
}

void refuseRavelmonField(qint64 line, const QString &table, const QString &field, const QString &why)
{
    // The whole import is abandoned: the message says nothing is imported.
    throw UserError(QStringLiteral("Fichero RAVELMON no válido, línea %1, campo %2 de la tabla %3: %4. No se importa nada.")
                        .arg(line)
                        .arg(field, table, why));
}

RavelmonWriter::RavelmonWriter(QFile &file, RavelmonHeader header) : file_(file), header_(std::move(header))
{
    // Counts start at zero because row() adds one for each row written; the clear checksum makes
    // the first header carry the zero placeholder.
    for (auto &c : header_.counts)
        c.second = 0;
    header_.checksum.clear();
    write(headerBytes(header_), false);
    // Only the signed lines are hashed, not the Tabla and Suma lines, which finish() changes. The
    // reader likewise hashes only these lines of the header.
    hash_.addData(signedHeader(header_));
}

void RavelmonWriter::write(const QByteArray &bytes, bool body)
{
    // A partial write is treated as a failure, as is a failed one.
    if (file_.write(bytes) != bytes.size())
        throw UserError(QStringLiteral("No se puede escribir el fichero %1: %2")
                            .arg(QDir::toNativeSeparators(file_.fileName()), file_.errorString()));
    if (body)
        hash_.addData(bytes);
}

void RavelmonWriter::beginTable(const QString &table, const std::vector<const Column *> &columns)
{
    // Tables must be begun in the header's order, each with the name it has there. A skipped,
    // renamed or extra table is a programming error.
    ++table_;
    if (table_ >= int(header_.counts.size()) || header_.counts[size_t(table_)].first != table)
        throw std::logic_error("table out of the header's order");
    columns_ = columns;
    // The table's name line and its column line are written and hashed together, as next() reads
    // them.
    QByteArray b = "T\t" + table.toUtf8() + "\nC";
    for (const Column *c : columns)
        b += '\t' + c->name.toUtf8();
    write(b + '\n', true);
}

void RavelmonWriter::row(const std::vector<QVariant> &values)
{
    // line_ is a member reused as a buffer across rows. `values` must hold one entry per column
    // given to beginTable.
    line_.clear();
    line_ += 'R';
    for (size_t i = 0; i < columns_.size(); ++i) {
        line_ += '\t';
        const QVariant &v = values[i];
        if (v.isNull())
            line_ += "\\N";
        else
            line_ += escaped(ravelmonText(v, columns_[i]->type));
    }
    line_ += '\n';
    write(line_, true);
    ++header_.counts[size_t(table_)].second;
}

void RavelmonWriter::finish()
{
    header_.checksum = hash_.result().toHex();
    // The header is rewritten in place with the final counts and checksum. This works only because
    // its length is unchanged: same tables, fixed-width counts, 64-character checksum.
    const qint64 end = file_.pos();
    if (!file_.seek(0))
        throw UserError(QStringLiteral("No se puede escribir el fichero %1").arg(QDir::toNativeSeparators(file_.fileName())));
    write(headerBytes(header_), false);
    file_.seek(end);
    // Without the flush, a write failure could go unreported until the file is closed.
    if (!file_.flush())
        throw UserError(QStringLiteral("No se puede escribir el fichero %1: %2")
                            .arg(QDir::toNativeSeparators(file_.fileName()), file_.errorString()));
}

RavelmonReader::RavelmonReader(const QString &path, const Schema *schema) : schema_(schema)
{
    if (QString why; !openUserFile(file_, path, &why))
        throw UserError(QStringLiteral("No se puede abrir el fichero %1: %2").arg(QDir::toNativeSeparators(path), why));
    // A header line "<key><TAB>value..." with exactly `fields` values.
    auto field = [this](const QByteArray &line, const char *key, int fields) {
        const QList<QByteArray> parts = line.split('\t');
        if (parts.value(0) != key)
            fail(QStringLiteral("se esperaba «%1» en la cabecera").arg(QString::fromLatin1(key)));
        if (parts.size() != fields + 1)
            fail(QStringLiteral("la línea «%1» de la cabecera tiene %2 valores y lleva %3")
                     .arg(QString::fromLatin1(key)).arg(parts.size() - 1).arg(fields));
        return parts;
    };
    const QString name = QFileInfo(path).fileName();
    // An empty file gets its own message rather than a "not RAVELMON" or "cut short" one.
    if (file_.size() == 0)
        throw UserError(QStringLiteral("El fichero %1 está vacío: no trae nada que importar. Vuelva a copiarlo o a exportarlo.")
                            .arg(name));
    // Told apart before its line end is looked at: another file may have none.
    if (file_.peek(Magic.size() + 1) != Magic + '\t')
        throw UserError(QStringLiteral("El fichero %1 no es un fichero RAVELMON.").arg(name));
    const QList<QByteArray> first = readSignedLine().split('\t');
    bool ok = false;
    header_.version = first.value(1).toInt(&ok);
    // Only the exact version is read; an extra value on the line counts as a version mismatch.
    if (!ok || header_.version != RavelmonFormatVersion || first.size() != 2) {
        QString shown;
        // At most 20 bytes of the version are shown, and only when they are readable text;
        // otherwise "?" is shown.
        const bool readable = outsideTextFault(first.value(1).left(20), &shown).isEmpty();
        if (!readable)
            shown = QStringLiteral("?");
        throw UserError(QStringLiteral("El fichero es de la versión %1 del formato RAVELMON y este programa lee la versión %2.")
                            .arg(shown)
                            .arg(RavelmonFormatVersion));
    }
    header_.installation = headerText(field(readSignedLine(), "ID", 1)[1], "ID", 20);
    header_.company = headerText(field(readSignedLine(), "Empresa", 1)[1], "Empresa", 60);
    const auto period = field(readSignedLine(), "Periodo", 2);
    header_.from = headerDate(period[1], "Periodo (desde)");
    header_.to = headerDate(period[2], "Periodo (hasta)");
    if (header_.from > header_.to)
        fail(QStringLiteral("el periodo de la cabecera acaba antes de empezar"));
    const QByteArray created = field(readSignedLine(), "Creado", 1)[1];
    header_.created = QDateTime::fromString(QString::fromLatin1(created), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // The length check keeps only the writer's 19-character form, and the date must lie in the
    // typed-date range.
    if (!header_.created.isValid() || created.size() != 19 || !isTypedDateInRange(header_.created.date()))
        fail(QStringLiteral("la fecha de creación de la cabecera no es válida"));
    // Tabla lines are read with readLine, so they stay out of the hash, matching the writer; the
    // loop ends at the Suma line.
    for (;;) {
        const QByteArray line = readLine();
        const QList<QByteArray> parts = line.split('\t');
        if (parts.value(0) == "Suma") {
            // The checksum must be exactly 64 lowercase hex digits, which is what toHex produces.
            static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
            if (parts.size() != 2 || !hex.match(QString::fromLatin1(parts[1])).hasMatch())
                fail(QStringLiteral("la suma de comprobación de la cabecera no es válida"));
            header_.checksum = parts.value(1);
            break;
        }
        if (parts.value(0) != "Tabla" || parts.size() != 3)
            fail(QStringLiteral("se esperaba «Tabla» o «Suma» en la cabecera"));
        // The count must be exactly CountWidth digits, with no sign or spaces.
        static const QRegularExpression rows(QStringLiteral("^\\d{%1}$").arg(CountWidth));
        if (!rows.match(QString::fromLatin1(parts[2])).hasMatch())
            fail(QStringLiteral("el número de filas de la tabla no es válido"));
        header_.counts.emplace_back(QString::fromLatin1(parts[1]), parts[2].toLongLong());
    }
    if (readLine() != HeaderEnd)
        fail(QStringLiteral("se esperaba «FIN» al acabar la cabecera"));
}

bool RavelmonReader::readWholeLine(QByteArray *line)
{
    *line = file_.readLine();
    // line_ is the number of the line just read, used in every message.
    ++line_;
    if (!line->endsWith('\n'))
        return false;
    line->chop(1);
    // A copy that turned the line ends into CR LF is the same file: the writer never puts a bare
    // CR in a line (a text's CR travels as "\r"), and the checksum covers the LF form.
    if (line->endsWith('\r'))
        line->chop(1);
    return true;
}

void RavelmonReader::cutShort() const
{
    throw UserError(QStringLiteral("El fichero está incompleto: se corta en la línea %1. Vuelva a copiarlo o a exportarlo.").arg(line_));
}

QByteArray RavelmonReader::readLine()
{
    // Reaching the end here means the file stopped inside the header, so it is told apart from a
    // cut body line.
    if (file_.atEnd())
        throw UserError(QStringLiteral("El fichero está incompleto: acaba en la línea %1, dentro de la cabecera. "
                                       "Vuelva a copiarlo o a exportarlo.").arg(line_));
    QByteArray line;
    if (!readWholeLine(&line))
        cutShort();
    return line;
}

void RavelmonReader::hashLine(const QByteArray &line)
{
    // The LF chopped by readWholeLine is added back, so the hash sees the writer's bytes even for
    // a CR LF copy.
    hash_.addData(line);
    hash_.addData("\n");
}

QByteArray RavelmonReader::readSignedLine()
{
    QByteArray line = readLine();
    hashLine(line);
    return line;
}

QString RavelmonReader::headerText(const QByteArray &bytes, const char *field, int maxChars) const
{
    QString why;
    const QString text = unescaped(bytes, &why).value_or(QString());
    if (why.isEmpty() && charCount(text) > maxChars)
        why = QStringLiteral("tiene %1 caracteres y admite %2").arg(charCount(text)).arg(maxChars);
    if (!why.isEmpty())
        fail(QStringLiteral("el campo %1 de la cabecera %2").arg(QString::fromLatin1(field), why));
    return text;
}

QDate RavelmonReader::headerDate(const QByteArray &bytes, const char *field) const
{
    const QDate d = QDate::fromString(QString::fromLatin1(bytes), Qt::ISODate);
    if (!d.isValid() || bytes.size() != 10 || !isTypedDateInRange(d))
        fail(QStringLiteral("el campo %1 de la cabecera no es una fecha %2").arg(QString::fromLatin1(field), dateRangeText()));
    return d;
}

void RavelmonReader::fail(const QString &why) const
{
    throw UserError(QStringLiteral("Fichero RAVELMON no válido, línea %1: %2.").arg(line_).arg(why));
}

RavelmonReader::Item RavelmonReader::next()
{
    Item item;
    // At end of file, End is returned; the caller then checks the hash and the rows seen with
    // checkRavelmonBody.
    if (file_.atEnd()) {
        item.kind = Item::End;
        item.line = line_;
        return item;
    }
    QByteArray line;
    if (!readWholeLine(&line))
        cutShort();
    hashLine(line);
    item.line = line_;
    if (line.startsWith("R\t")) {
        // A row is accepted only after a table's column line has set columns_.
        if (columns_.isEmpty())
            fail(QStringLiteral("fila fuera de una tabla"));
        const QList<QByteArray> parts = line.mid(2).split('\t');
        if (parts.size() != columns_.size())
            fail(QStringLiteral("la fila tiene %1 campos y la tabla %2").arg(parts.size()).arg(columns_.size()));
        item.kind = Item::Row;
        item.fields.reserve(size_t(parts.size()));
        QString why;
        for (qsizetype i = 0; i < parts.size(); ++i) {
            // Each field is checked against whether its column, if known to the schema, may hold
            // several lines.
            item.fields.push_back(unescaped(parts[i], &why, severalLines_[size_t(i)]));
            if (!why.isEmpty())
                refuseRavelmonField(line_, table_, columns_[i], why);
        }
        return item;
    }
    if (line.startsWith("T\t")) {
        item.kind = Item::Table;
        // Names are the program's own, plain ASCII; anything else is refused by name later.
        item.table = QString::fromLatin1(line.mid(2));
        QByteArray columns;
        // The C line must follow the T line at once. It is read and hashed here, so callers
        // receive the table and its columns as one item.
        const bool whole = !file_.atEnd() && readWholeLine(&columns);
        // Ending after a table's name, or inside the line of its columns, the file was cut.
        if (!whole)
            cutShort();
        hashLine(columns);
        if (!columns.startsWith("C\t"))
            fail(QStringLiteral("faltan los nombres de los campos de la tabla %1").arg(item.table));
        for (const QByteArray &c : columns.mid(2).split('\t'))
            item.columns << QString::fromLatin1(c);
        table_ = item.table;
        columns_ = item.columns;
        // Without a schema, or for a table or column it does not know, no field is allowed several
        // lines.
        const TableDef *t = schema_ ? schema_->find(item.table) : nullptr;
        severalLines_.clear();
        for (const QString &c : std::as_const(columns_)) {
            const Column *known = t ? t->column(c) : nullptr;
            severalLines_.push_back(known && known->severalLines);
        }
        item.line = line_;   // a fault in the names is a fault of their line
        return item;
    }
    fail(QStringLiteral("línea de tipo desconocido"));
}

void checkRavelmonBody(const RavelmonHeader &h, const QByteArray &bodyChecksum,
                       const std::vector<std::pair<QString, qint64>> &seen)
{
    // Both the body hash and the per-table row counts, in order, must match the header.
    if (bodyChecksum == h.checksum && seen == h.counts)
        return;
    // Bytes lost at the end leave fewer rows than the header counts; anything else is an alteration.
    bool shortOfRows = seen.size() < h.counts.size();
    for (size_t i = 0; i < seen.size() && i < h.counts.size(); ++i)
        shortOfRows = shortOfRows || seen[i].second < h.counts[i].second;
    if (shortOfRows)
        throw UserError(QStringLiteral("El fichero está incompleto: tiene menos filas de las que indica su cabecera. "
                                       "Vuelva a copiarlo o a exportarlo."));
    throw UserError(QStringLiteral("El fichero está dañado o ha sido modificado: su suma de comprobación no coincide. "
                                   "No se importa nada."));
}

} // namespace ravelmon::collections
