#include "device_files.h"

#include "platform/errors.h"
#include "platform/ftp.h"
#include "platform/money.h"
#include "platform/number_text.h"
#include "platform/outside_text.h"

#include <QDate>
#include <QStringDecoder>
#include <QTime>

namespace ravelmon::collections {

namespace {

const QString Sep = QStringLiteral("*");
const QString SectionMark = QStringLiteral("===");
const QString EndMark = QStringLiteral("==*");

QString escape(QString s)
{
    s.replace(QLatin1Char('%'), QLatin1String("%25"));
    s.replace(QLatin1Char('*'), QLatin1String("%2A"));
    s.replace(QLatin1Char('\r'), QLatin1String("%0D"));
    s.replace(QLatin1Char('\n'), QLatin1String("%0A"));
    return s;
}

std::optional<QString> unescape(const QString &s)
{
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s.at(i) != QLatin1Char('%')) {
            out += s.at(i);
            continue;
        }
        const QString code = s.mid(i + 1, 2).toUpper();
        if (code == QLatin1String("25"))
            out += QLatin1Char('%');
        else if (code == QLatin1String("2A"))
            out += QLatin1Char('*');
        else if (code == QLatin1String("0D"))
            out += QLatin1Char('\r');
        else if (code == QLatin1String("0A"))
            out += QLatin1Char('\n');
        else
            return std::nullopt;
        i += 2;
    }
    return out;
}

QString moneyText(Money m)
{
    const int64_t u = m.units();
    const uint64_t a = u < 0 ? uint64_t(-u) : uint64_t(u);
    return QStringLiteral("%1%2.%3")
        .arg(u < 0 ? QStringLiteral("-") : QString())
        .arg(a / uint64_t(Money::Scale))
        .arg(a % uint64_t(Money::Scale), 4, 10, QLatin1Char('0'));
}

bool isEmpty(const QVariant &v) { return !v.isValid() || v.isNull(); }

} // namespace

QString DeviceFile::fileName(const QString &installation, const QString &device)
{
    return plainFileName(installation + QStringLiteral("DIS") + device + QStringLiteral(".txt"));
}

const DeviceFileSection *DeviceFile::section(const QString &name) const
{
    for (const auto &s : sections)
        if (s.name.compare(name, Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

DeviceFileSection &DeviceFile::add(const QString &name, const QStringList &columns)
{
    sections.push_back({name, columns, {}, 0});
    return sections.back();
}

QString formatDeviceValue(ColType type, const QVariant &v)
{
    if (isEmpty(v))
        return {};
    switch (type) {
    case ColType::Date: {
        const QDate d = v.typeId() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate();
        return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd")) : QString();
    }
    case ColType::Time: {
        QTime t = v.toTime();
        if (!t.isValid() && v.typeId() == QMetaType::QDateTime)
            t = v.toDateTime().time();
        if (!t.isValid())
            t = QTime::fromString(v.toString().left(8), QStringLiteral("HH:mm:ss"));
        return t.isValid() ? t.toString(QStringLiteral("HH:mm:ss")) : QString();
    }
    case ColType::DateTime:
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    case ColType::Money:
        return moneyText(Money::fromDb(v));
    case ColType::Float:
        return QString::number(v.toDouble(), 'g', 15);
    case ColType::Integer:
    case ColType::AutoInc:
        return QString::number(v.toLongLong());
    case ColType::Boolean:
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case ColType::Graphic:
        return {};
    case ColType::Text:
    case ColType::Memo:
        break;
    }
    return escape(v.toString());
}

std::optional<QVariant> parseDeviceValue(ColType type, const QString &text)
{
    if (text.isEmpty())
        return QVariant();
    bool ok = false;
    switch (type) {
    case ColType::Date: {
        const QDate d = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
        return d.isValid() ? std::optional<QVariant>(d) : std::nullopt;
    }
    case ColType::Time: {
        const QTime t = QTime::fromString(text, QStringLiteral("HH:mm:ss"));
        return t.isValid() ? std::optional<QVariant>(t) : std::nullopt;
    }
    case ColType::DateTime: {
        const QDateTime d = QDateTime::fromString(text, QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
        return d.isValid() ? std::optional<QVariant>(d) : std::nullopt;
    }
    case ColType::Money: {
        // Only the file's own form: digits with a point, no thousands, no comma.
        if (text.contains(QLatin1Char(',')) || text.count(QLatin1Char('.')) > 1)
            return std::nullopt;
        const auto m = Money::parse(text);
        return m ? std::optional<QVariant>(QVariant::fromValue(*m)) : std::nullopt;
    }
    case ColType::Float: {
        const double d = text.toDouble(&ok);
        return ok ? std::optional<QVariant>(d) : std::nullopt;
    }
    case ColType::Integer:
    case ColType::AutoInc: {
        const qlonglong n = text.toLongLong(&ok);
        return ok ? std::optional<QVariant>(n) : std::nullopt;
    }
    case ColType::Boolean:
        if (text == QLatin1String("1"))
            return QVariant(true);
        if (text == QLatin1String("0"))
            return QVariant(false);
        return std::nullopt;
    case ColType::Graphic:
        return std::nullopt;
    case ColType::Text:
    case ColType::Memo:
        break;
    }
    const auto s = unescape(text);
    return s ? std::optional<QVariant>(*s) : std::nullopt;
}

QByteArray writeDeviceFile(const DeviceFile &file, const SectionLayout &layout)
{
    QStringList lines;
    lines << QString();   // the header, once the count is known
    for (const auto &s : file.sections) {
        const TableDef *t = layout(s.name);
        if (!t)
            throw UserError(QStringLiteral("Sección desconocida en el fichero del dispositivo: %1").arg(s.name));
        lines << SectionMark + s.name + Sep + QString::number(s.rows.size());
        lines << s.columns.join(Sep);
        QList<ColType> types;
        for (const QString &c : s.columns) {
            const Column *col = t->column(c);
            if (!col)
                throw UserError(QStringLiteral("Columna desconocida %1 en la sección %2").arg(c, s.name));
            types << col->type;
        }
        for (const auto &row : s.rows) {
            QStringList values;
            for (qsizetype i = 0; i < types.size(); ++i)
                values << formatDeviceValue(types.at(i), i < row.size() ? row.at(i) : QVariant());
            lines << values.join(Sep);
        }
    }
    lines << EndMark;
    lines[0] = file.installation + QStringLiteral("DIS") + file.device + Sep + QString::number(lines.size());
    return (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
}

namespace {

// A value as shown in a message: a long one is cut, it only has to be recognised.
QString shown(const QString &value)
{
    return value.size() > 40 ? value.left(40) + QStringLiteral("…") : value;
}

} // namespace

DeviceFile readDeviceFile(const QByteArray &data, const QString &fileName, const SectionLayout &layout)
{
    const auto refuse = [&](int line, const QString &why) {
        throw UserError(QStringLiteral("Fichero %1 no válido, línea %2: %3").arg(fileName).arg(line).arg(why));
    };
    QByteArray body = data;
    if (body.endsWith("\r\n"))
        body.chop(2);
    else if (body.endsWith('\n'))
        body.chop(1);
    QList<QByteArray> raw = body.split('\n');
    for (QByteArray &l : raw)
        if (l.endsWith('\r'))
            l.chop(1);
    // A line of the frame (header, section, columns) as text.
    const auto frameLine = [&](int i) {
        QString text;
        const QString why = outsideTextFault(raw.at(i), &text);
        if (!why.isEmpty())
            refuse(i + 1, QStringLiteral("la línea %1").arg(why));
        return text;
    };
    const int total = int(raw.size());

    DeviceFile f;
    // Header: ID + "DIS" + device + "*" + line count.
    const QString header = frameLine(0);
    const qsizetype star = header.lastIndexOf(Sep);
    const qsizetype dis = header.lastIndexOf(QLatin1String("DIS"), star);
    if (star < 0 || dis < 0)
        refuse(1, QStringLiteral("falta la cabecera"));
    f.installation = header.left(dis);
    f.device = header.mid(dis + 3, star - dis - 3);
    bool ok = false;
    const int count = header.mid(star + 1).toInt(&ok);
    const auto lineCount = [](int n) { return countOf(n, QStringLiteral("línea"), QStringLiteral("líneas")); };
    if (!ok || count < 1)
        refuse(1, QStringLiteral("número de líneas no válido en la cabecera: \"%1\"").arg(shown(header.mid(star + 1))));
    if (count > total)
        refuse(1, QStringLiteral("el fichero dice tener %1 y tiene %2 (fichero cortado)").arg(lineCount(count)).arg(total));
    if (count < total)
        refuse(count + 1, QStringLiteral("el fichero dice tener %1 y tiene %2: sobran líneas tras las que anuncia la cabecera")
                              .arg(lineCount(count))
                              .arg(total));
    if (raw.last() != EndMark.toLatin1())
        refuse(total, QStringLiteral("falta el final \"==*\" (fichero cortado)"));

    int i = 1;
    const int end = total - 1;
    while (i < end) {
        const QString l = frameLine(i);
        if (!l.startsWith(SectionMark))
            refuse(i + 1, QStringLiteral("se esperaba una sección"));
        const qsizetype s = l.lastIndexOf(Sep);
        const QString name = l.mid(3, s - 3);
        const int rows = s < 0 ? -1 : l.mid(s + 1).toInt(&ok);
        if (s < 0 || !ok || rows < 0)
            refuse(i + 1, QStringLiteral("número de registros no válido"));
        const TableDef *t = layout(name);
        if (!t)
            refuse(i + 1, QStringLiteral("sección desconocida \"%1\"").arg(shown(name)));
        if (f.section(name))
            refuse(i + 1, QStringLiteral("sección repetida \"%1\"").arg(name));
        if (i + 1 + rows >= end)
            refuse(i + 1, QStringLiteral("la sección \"%1\" dice tener %2 registros y el fichero acaba antes").arg(name).arg(rows));
        ++i;
        auto &sec = f.add(name, frameLine(i).split(Sep));
        QList<const Column *> cols;
        for (const QString &c : sec.columns) {
            const Column *col = t->column(c);
            if (!col || sec.columns.count(c) > 1)
                refuse(i + 1, QStringLiteral("columna desconocida o repetida \"%1\" en la sección \"%2\"").arg(shown(c), name));
            cols << col;
        }
        ++i;
        sec.firstLine = i + 1;
        for (int r = 0; r < rows; ++r, ++i) {
            // Split on the byte: "*" never occurs inside a UTF-8 sequence.
            const QList<QByteArray> values = raw.at(i).split('*');
            if (values.size() != cols.size())
                refuse(i + 1, QStringLiteral("%1 valores para %2 columnas").arg(values.size()).arg(cols.size()));
            QVariantList row;
            for (qsizetype c = 0; c < values.size(); ++c) {
                const Column &col = *cols.at(c);
                QString text;
                const QString why = outsideTextFault(values.at(c), &text);
                if (!why.isEmpty())
                    refuse(i + 1, QStringLiteral("el campo %1 %2").arg(col.name, why));
                const auto v = parseDeviceValue(col.type, text);
                if (!v)
                    refuse(i + 1, QStringLiteral("valor no válido \"%1\" en %2").arg(shown(text), col.name));
                // A value longer than its column is refused, never cut to fit.
                if (col.type == ColType::Text && col.size > 0 && v->toString().size() > col.size)
                    refuse(i + 1, QStringLiteral("el campo %1 tiene %2 caracteres y admite %3")
                                      .arg(col.name)
                                      .arg(v->toString().size())
                                      .arg(col.size));
                // What no window would take is no value of the device's either.
                if (beyondLimits(col, *v))
                    refuse(i + 1, QStringLiteral("el campo %1 tiene «%2», fuera de lo admitido para %3")
                                      .arg(col.name, shown(text), limitsText(col)));
                row << *v;
            }
            sec.rows << row;
        }
    }
    return f;
}

} // namespace ravelmon::collections
