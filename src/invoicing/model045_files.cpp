/*
 * Turns a TaxReturn into one of two model 045 files and writes it. model045Xml streams the
 * company, the period, one element per line and the totals. model045Magnetic builds 250-character
 * fixed-width records by walking the FieldDef tables with the values listed for them, gathering
 * every overflowing number or code before it refuses. writeModel045File picks one of the two
 * builders, writes the result through writeTaxFile and reports the machine count and amount. Each
 * value list in model045Magnetic must keep the order and count of its table.
 */
#include "model045_files.h"

#include <QDir>
#include <QFileInfo>
#include <QXmlStreamWriter>

#include "invoicing/tax_returns.h"
#include "platform/errors.h"
#include "platform/message_box.h"
#include "platform/private_file.h"
#include "platform/report/report.h"
#include "platform/session.h"
#include "platform/text_rules.h"

namespace ravelmon::invoicing {

namespace {

// Each table's fields add up to this. The declarant record's last field starts at 246 and is 5
// long, and the machine record's starts at 241 and is 10 long, both ending at 250.
constexpr int RecordLength = 250;

// What a field of the fixed-width file holds. A free text (a name, an address) is cut to its
// width; a code (a NIF, a registration, a permit) or a number wider than its field refuses the
// file, since cut it would name another.
enum class Kind { Text, Code, Number };

struct FieldDef {
    const char *name;   // says which field overflowed
    int start;          // 1-based position, as docs/tax_returns.md counts
    int length;
    Kind kind;
    bool machine = false;   // the machine's own, not the company's or the return's
};

// The declarant record (type 1).
const FieldDef DeclarantRecord[] = {
    {"Tipo de registro", 1, 1, Kind::Number},     {"Modelo", 2, 3, Kind::Number},
    {"Ejercicio", 5, 4, Kind::Number},            {"NIF del sujeto pasivo", 9, 9, Kind::Code},
    {"Razón social", 18, 40, Kind::Text},         {"Periodo", 58, 1, Kind::Number},
    {"Fecha de devengo", 59, 8, Kind::Number},    {"Domicilio", 67, 40, Kind::Text},
    {"Código postal", 107, 5, Kind::Number},      {"Población", 112, 30, Kind::Text},
    {"Provincia", 142, 25, Kind::Text},           {"Comunidad", 167, 40, Kind::Text},
    {"Número de máquinas", 207, 9, Kind::Number}, {"Importe total", 216, 15, Kind::Number},
    {"Empresa operadora", 231, 15, Kind::Code},   {"Blancos", 246, 5, Kind::Text},
};

// One record per machine (type 2).
const FieldDef MachineRecord[] = {
    {"Tipo de registro", 1, 1, Kind::Number},        {"Modelo", 2, 3, Kind::Number},
    {"Ejercicio", 5, 4, Kind::Number},               {"NIF del sujeto pasivo", 9, 9, Kind::Code},
    {"Máquina", 18, 4, Kind::Code, true},            {"Tipo de máquina", 22, 1, Kind::Code, true},
    {"Modelo de máquina", 23, 30, Kind::Text, true}, {"Serie", 53, 15, Kind::Code, true},
    {"Permiso", 68, 10, Kind::Code, true},           {"Autorización", 78, 15, Kind::Code, true},
    {"Guía", 93, 10, Kind::Code, true},              {"Fecha de la guía", 103, 8, Kind::Number, true},
    {"Establecimiento", 111, 40, Kind::Text, true},  {"Dirección", 151, 40, Kind::Text, true},
    {"Población", 191, 30, Kind::Text, true},        {"Jugadores", 221, 2, Kind::Number, true},
    {"Situación", 223, 1, Kind::Text, true},         {"Cuota", 224, 13, Kind::Number, true},
    {"Máquina sustituta", 237, 4, Kind::Code, true}, {"Blancos", 241, 10, Kind::Text},
};

// Upper case; accents dropped but Ñ and Ç kept, as Latin-1 holds them. No control character,
// whatever the database holds: a record is one line of its width.
QString plainText(const QString &s)
{
    // Ñ and Ç are kept before decomposing, because normal form D would split them into a base
    // letter and a mark that the loop drops. For example, "José Muñoz" becomes "JOSE MUÑOZ".
    QString out;
    for (const QChar c : oneLineText(s).toUpper()) {
        if (c == QChar(0x00D1) || c == QChar(0x00C7)) {
            out += c;
            continue;
        }
        // Each character is decomposed and its non-spacing marks dropped. Whatever remains above
        // Latin-1, such as "€", becomes '?', so toLatin1 later loses nothing unexpected.
        for (const QChar d : QString(c).normalized(QString::NormalizationForm_D))
            if (d.category() != QChar::Mark_NonSpacing)
                out += d.unicode() < 256 ? d : QLatin1Char('?');
    }
    // Runs of spaces collapse to one and the ends are trimmed.
    return out.simplified();
}

// Builds one record from its values, in the order of its fields; a value that does not fit
// is noted naming the company (and the machine, for the machine's own fields) and the field.
template <size_t N>
QByteArray record(const FieldDef (&fields)[N], const QStringList &values, const QString &company, const QString &machine,
                  QStringList &problems)
{
    // A value list shorter or longer than its table is a programming error, caught only in debug
    // builds.
    Q_ASSERT(values.size() == int(N));
    QString line;
    for (size_t i = 0; i < N; ++i) {
        const FieldDef &f = fields[i];
        // Fields must be contiguous: each one starts right after the text built so far.
        Q_ASSERT(line.size() + 1 == f.start);
        // Numbers are used exactly as given. Texts and codes are upper-cased and stripped of
        // accents first.
        const QString v = f.kind == Kind::Number ? values[int(i)] : plainText(values[int(i)]);
        // Text fields are never noted, only cut. An overflowing code or number is still cut into
        // the line, so the loop goes on and every other overflow is gathered too.
        if (f.kind != Kind::Text && v.size() > f.length) {
            const QString who = f.machine ? QStringLiteral("Empresa %1, máquina %2").arg(company, machine)
                                          : QStringLiteral("Empresa %1").arg(company);
            const QString problem = QStringLiteral("%1: %2 no cabe en el campo %3 (%4 caracteres)")
                                        .arg(who, oneLineText(values[int(i)]).trimmed(), QString::fromUtf8(f.name))
                                        .arg(f.length);
            // The company's fields repeat in every machine record, so a NIF that is too long would
            // otherwise be listed once per machine.
            if (!problems.contains(problem))
                problems << problem;
        }
        // The truncate flag keeps each field at its width: "12" in a 4-wide number gives "0012",
        // and a longer text keeps its first characters.
        if (f.kind == Kind::Number)
            line += v.rightJustified(f.length, QLatin1Char('0'), true);
        else
            line += v.leftJustified(f.length, QLatin1Char(' '), true);
    }
    Q_ASSERT(line.size() == RecordLength);
    // CR LF comes after the width check, so each record takes 252 bytes in the file.
    return line.toLatin1() + "\r\n";
}

// Only digits are kept, so a postal code "28 001" becomes "28001".
QString digits(const QString &s)
{
    QString out;
    for (const QChar c : s)
        if (c.isDigit())
            out += c;
    return out;
}

// An invalid date gives an empty text, which the 8-wide number field pads to "00000000".
QString ymd(const QDate &d) { return d.isValid() ? d.toString(QStringLiteral("yyyyMMdd")) : QString(); }

// The amount is rounded half to even to two decimals first, so it becomes the whole number of
// cents the file records.
QString cents(const Money &m) { return QString::number(m.roundedHalfEven(2).units() / 100); }

// A column missing from the company map gives an empty text.
QString company(const TaxReturn &r, const char *field) { return r.empresa.value(QString::fromLatin1(field)).toString(); }

} // namespace

QByteArray model045Xml(const TaxReturn &r)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(2);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("Modelo045"));
    w.writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
    w.writeStartElement(QStringLiteral("SujetoPasivo"));
    w.writeAttribute(QStringLiteral("nif"), company(r, "CIF"));
    w.writeAttribute(QStringLiteral("nombre"), company(r, "Empresa"));
    w.writeAttribute(QStringLiteral("domicilio"), company(r, "Domicilio"));
    w.writeAttribute(QStringLiteral("codigoPostal"), company(r, "CodPostal"));
    w.writeAttribute(QStringLiteral("poblacion"), company(r, "Poblacion"));
    w.writeAttribute(QStringLiteral("provincia"), company(r, "Provincia"));
    w.writeAttribute(QStringLiteral("empresaOperadora"), company(r, "EO"));
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("Periodo"));
    w.writeAttribute(QStringLiteral("comunidad"), r.request.region);
    w.writeAttribute(QStringLiteral("ejercicio"), QString::number(r.request.ejercicio));
    w.writeAttribute(QStringLiteral("trimestre"), QString::number(r.request.trimestre));
    w.writeAttribute(QStringLiteral("devengo"), r.devengo.toString(Qt::ISODate));
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("Maquinas"));
    for (const TaxReturnLine &l : r.lines) {
        w.writeStartElement(QStringLiteral("Maquina"));
        w.writeAttribute(QStringLiteral("codigo"), l.codigo);
        // Optional attributes are written only when they hold something: a replacement, a valid
        // guide date, or players above zero.
        if (!l.sustituta.isEmpty())
            w.writeAttribute(QStringLiteral("sustituta"), l.sustituta);
        w.writeAttribute(QStringLiteral("tipo"), l.tipo);
        w.writeAttribute(QStringLiteral("modelo"), l.modelo);
        w.writeAttribute(QStringLiteral("serie"), l.serie);
        w.writeAttribute(QStringLiteral("permiso"), l.permiso);
        w.writeAttribute(QStringLiteral("autorizacion"), l.autorizacion);
        w.writeAttribute(QStringLiteral("guia"), l.guia);
        if (l.fechaGuia.isValid())
            w.writeAttribute(QStringLiteral("fechaGuia"), l.fechaGuia.toString(Qt::ISODate));
        if (l.jugadores > 0)
            w.writeAttribute(QStringLiteral("jugadores"), QString::number(l.jugadores));
        w.writeAttribute(QStringLiteral("situacion"), l.bajaTemporal ? QStringLiteral("baja temporal") : QStringLiteral("normal"));
        // The amount is rounded half to even, then written with two decimals, so 12.5 becomes
        // "12.50".
        w.writeAttribute(QStringLiteral("cuota"), QString::number(l.cuota.roundedHalfEven(2).toDouble(), 'f', 2));
        w.writeStartElement(QStringLiteral("Establecimiento"));
        w.writeAttribute(QStringLiteral("codigo"), l.codLocal);
        w.writeAttribute(QStringLiteral("nombre"), l.local);
        w.writeAttribute(QStringLiteral("titular"), l.titular);
        w.writeAttribute(QStringLiteral("nif"), l.nif);
        w.writeAttribute(QStringLiteral("direccion"), l.direccion);
        w.writeAttribute(QStringLiteral("poblacion"), l.poblacion);
        w.writeAttribute(QStringLiteral("provincia"), l.provincia);
        w.writeEndElement();
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("Totales"));
    // The count and the amount are taken from the same lines the machine elements came from.
    w.writeAttribute(QStringLiteral("maquinas"), QString::number(r.lines.size()));
    w.writeAttribute(QStringLiteral("importe"), QString::number(r.total().roundedHalfEven(2).toDouble(), 'f', 2));
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

QByteArray model045Magnetic(const TaxReturn &r)
{
    const QString year = QString::number(r.request.ejercicio);
    const QString nif = company(r, "CIF");
    // The company's control code serves only to name the company in overflow messages.
    const QString control = r.request.empresa;
    QStringList problems;
    QByteArray out = record(DeclarantRecord, {
        QStringLiteral("1"), QStringLiteral("045"), year, nif, company(r, "Empresa"), QString::number(r.request.trimestre),
        ymd(r.devengo), company(r, "Domicilio"), digits(company(r, "CodPostal")), company(r, "Poblacion"),
        company(r, "Provincia"), r.request.region, QString::number(r.lines.size()), cents(r.total()), company(r, "EO"), QString(),
    }, control, QString(), problems);
    // Unlike the XML, zero players are written here as "00", and the situation becomes the single
    // letter T or N.
    for (const TaxReturnLine &l : r.lines)
        out += record(MachineRecord, {
            QStringLiteral("2"), QStringLiteral("045"), year, nif, l.codigo, l.tipo, l.modelo, l.serie, l.permiso,
            l.autorizacion, l.guia, ymd(l.fechaGuia), l.local, l.direccion, l.poblacion, QString::number(l.jugadores),
            l.bajaTemporal ? QStringLiteral("T") : QStringLiteral("N"), cents(l.cuota), l.sustituta, QString(),
        }, control, l.codigo, problems);
    // Every overflow from every record is listed, one per line, and no content is returned.
    if (!problems.isEmpty())
        throw UserError(QStringLiteral("No se ha generado el fichero del modelo 045:\n") + problems.join(QLatin1Char('\n')));
    return out;
}

QString model045FileName(const TaxReturn &r, bool xml)
{
    // For example, year 2023, quarter 3 and the fixed-width file give "Modelo045_2023_3T.txt".
    return QStringLiteral("Modelo045_%1_%2T.%3")
        .arg(r.request.ejercicio)
        .arg(r.request.trimestre)
        .arg(xml ? QStringLiteral("xml") : QStringLiteral("txt"));
}

void writeTaxFile(const QString &path, const QByteArray &content)
{
    // The folder is made first. The result of mkpath is not checked, so a folder that could not be
    // made surfaces as the write's error.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // It names the operator's machines and amounts: its owner's alone, and whole or not there.
    QString why;
    if (!writeWholeFile(path, content, &why))
        throw UserError(QStringLiteral("No se pudo escribir el fichero ") + QDir::toNativeSeparators(path) + QStringLiteral(": ") + why);
}

bool writeModel045File(Session &s, const TaxReturn &r, const QString &path, bool xml)
{
    // The check comes before any building, so an empty return writes no file, not even a lone
    // declarant record.
    if (r.lines.empty()) {
        report::showNoDataForListing(s);
        return false;
    }
    // The content is built before writing, so an overflow refusal leaves any existing file at
    // `path` untouched.
    writeTaxFile(path, xml ? model045Xml(r) : model045Magnetic(r));
    s.msg().information(QStringLiteral("Fichero generado: ") + QDir::toNativeSeparators(path) + QStringLiteral("\nMáquinas: ")
                        + QString::number(r.lines.size()) + QStringLiteral("   Importe: ") + r.total().toString(true));
    return true;
}

} // namespace ravelmon::invoicing
