// The report face: the program's own copy of Liberation Sans, built in by
// src/platform/CMakeLists.txt and registered under a family name no installed font can have.

#include <QFile>
#include <QFontDatabase>
#include <QRawFont>
#include <QtEndian>
#include <algorithm>
#include <iterator>
#include <tuple>
#include <vector>

#include "report_paint.h"

namespace ravelmon::report {

namespace {

// The styles a Font can ask for, each from its own file.
struct Face {
    const char *file;
    const char *style;
    bool bold;
    bool italic;
};
constexpr Face kFaces[] = {
    {":/report/fonts/LiberationSans-Regular.ttf", "Regular", false, false},
    {":/report/fonts/LiberationSans-Bold.ttf", "Bold", true, false},
    {":/report/fonts/LiberationSans-Italic.ttf", "Italic", false, true},
    {":/report/fonts/LiberationSans-BoldItalic.ttf", "Bold Italic", true, true},
};

quint16 u16(const QByteArray &b, qsizetype at)
{
    return qFromBigEndian<quint16>(b.constData() + at);
}

quint32 u32(const QByteArray &b, qsizetype at)
{
    return qFromBigEndian<quint32>(b.constData() + at);
}

void put16(QByteArray &b, quint16 v)
{
    char c[2];
    qToBigEndian(v, c);
    b.append(c, 2);
}

struct Name {
    quint16 platform, encoding, language, id;
    QByteArray text;
    bool operator<(const Name &o) const
    {
        return std::tie(platform, encoding, language, id) < std::tie(o.platform, o.encoding, o.language, o.id);
    }
};

// The TrueType file with the family, full and PostScript names replaced: another version of
// Liberation Sans installed on the machine is then a different family, never a candidate for
// ours. The rebuilt 'name' table goes at the end of the file; every other table stays put.
// Empty when the file is not one this can read.
QByteArray withOwnFamily(const QByteArray &ttf, const QString &style)
{
    if (ttf.size() < 12)
        return {};
    qsizetype dir = -1;
    for (int t = 0; t < u16(ttf, 4); ++t) {
        const qsizetype at = 12 + 16 * qsizetype(t);
        if (at + 16 > ttf.size())
            return {};
        if (ttf.mid(at, 4) == "name")
            dir = at;
    }
    if (dir < 0)
        return {};
    const qsizetype table = u32(ttf, dir + 8);
    if (table + 6 > ttf.size() || table + qsizetype(u32(ttf, dir + 12)) > ttf.size())
        return {};
    const qsizetype strings = table + u16(ttf, table + 4);
    std::vector<Name> names;
    for (int n = 0; n < u16(ttf, table + 2); ++n) {
        const qsizetype r = table + 6 + 12 * qsizetype(n);
        if (r + 12 > ttf.size())
            return {};
        Name name{u16(ttf, r), u16(ttf, r + 2), u16(ttf, r + 4), u16(ttf, r + 6),
                  ttf.mid(strings + u16(ttf, r + 10), u16(ttf, r + 8))};
        // Family (1), unique id (3), full name (4), PostScript name (6), typographic family
        // and style (16, 17), WWS family and style (21, 22) are replaced.
        constexpr quint16 replaced[] = {1, 3, 4, 6, 16, 17, 21, 22};
        if (std::find(std::begin(replaced), std::end(replaced), name.id) == std::end(replaced))
            names.push_back(std::move(name));
    }
    auto utf16be = [](const QString &s) {
        QByteArray out;
        for (QChar c : s)
            put16(out, c.unicode());
        return out;
    };
    const QString family = fontFamily();
    QString postscript = family + QLatin1Char('-') + style;
    postscript.remove(QLatin1Char(' '));
    for (const auto &[id, text] : {std::pair{1, family}, {3, postscript}, {4, family + QLatin1Char(' ') + style},
                                   {6, postscript}})
        names.push_back({3, 1, 0x409, quint16(id), utf16be(text)});
    std::sort(names.begin(), names.end());

    QByteArray head, storage;
    put16(head, 0);
    put16(head, quint16(names.size()));
    put16(head, quint16(6 + 12 * names.size()));
    for (const Name &n : names) {
        for (quint16 v : {n.platform, n.encoding, n.language, n.id, quint16(n.text.size()), quint16(storage.size())})
            put16(head, v);
        storage += n.text;
    }
    if (storage.size() > 0xffff)
        return {};
    QByteArray name = head + storage;
    const quint32 length = quint32(name.size());
    name.append((4 - name.size() % 4) % 4, '\0');
    quint32 sum = 0;
    for (qsizetype at = 0; at < name.size(); at += 4)
        sum += u32(name, at);

    QByteArray out = ttf;
    out.append((4 - out.size() % 4) % 4, '\0');
    qToBigEndian(sum, out.data() + dir + 4);
    qToBigEndian(quint32(out.size()), out.data() + dir + 8);
    qToBigEndian(length, out.data() + dir + 12);
    return out + name;
}

QFont faceFont(const Font &f)
{
    QFont q(fontFamily());
    q.setBold(f.bold);
    q.setItalic(f.italic);
    q.setPointSizeF(f.pt > 0 ? f.pt : 1);
    // No glyph borrowed from another face; no hinting, which would round the widths to the
    // screen's pixels; no kerning, so a text is as wide as Arial's advances make it.
    q.setStyleStrategy(QFont::StyleStrategy(QFont::PreferOutline | QFont::NoFontMerging));
    q.setHintingPreference(QFont::PreferVerticalHinting);
    q.setKerning(false);
    return q;
}

bool registerFaces()
{
    std::vector<QByteArray> heads;
    for (const Face &face : kFaces) {
        QFile file(QString::fromLatin1(face.file));
        const QByteArray data = withOwnFamily(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray(),
                                              QString::fromLatin1(face.style));
        const int id = data.isEmpty() ? -1 : QFontDatabase::addApplicationFontFromData(data);
        if (id < 0 || QFontDatabase::applicationFontFamilies(id) != QStringList{fontFamily()}) {
            qWarning("report: the report font %s could not be registered", face.file);
            return false;
        }
        heads.push_back(QRawFont(data, 12).fontTable("head"));
    }
    // The font header (revision, checksum, dates) tells our file from any other: each style
    // Qt picks for the family must be ours, not a stand-in.
    bool ok = true;
    for (size_t n = 0; n < std::size(kFaces); ++n) {
        Font f;
        f.bold = kFaces[n].bold;
        f.italic = kFaces[n].italic;
        if (QRawFont::fromFont(faceFont(f)).fontTable("head") != heads[n]) {
            qWarning("report: Qt would not draw %s from the program's own font", kFaces[n].style);
            ok = false;
        }
    }
    return ok;
}

} // namespace

bool ensureFonts()
{
    static const bool ok = registerFaces();
    return ok;
}

QString fontFamily()
{
    return QStringLiteral("Ravelmon Report");
}

QFont toQFont(const Font &f)
{
    ensureFonts();
    return faceFont(f);
}

} // namespace ravelmon::report
