#include "xlsx_numbers.h"

#include <QFile>
#include <QIODevice>
#include <QRegularExpression>
#include <charconv>
#include <cstring>
#include <string_view>
#include <vector>
#include <zlib.h>

namespace ravelmon {

namespace {

// ------------------------------------------------------------------ the number cells of a sheet

// The shortest text of the number `text` holds, in its notation (fixed, or with an exponent
// when it has one); empty when it is that already or is no number.
std::string_view shortestText(std::string_view text, char (&buffer)[64])
{
    double value = 0;
    const char *end = text.data() + text.size();
    const auto read = std::from_chars(text.data(), end, value);
    if (read.ec != std::errc() || read.ptr != end)
        return {};
    const bool exponent = text.find_first_of("eE") != std::string_view::npos;
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value,
                                       exponent ? std::chars_format::scientific : std::chars_format::fixed);
    if (written.ec != std::errc())
        return {};
    const std::string_view shorter(buffer, size_t(written.ptr - buffer));
    if (shorter.size() >= text.size())
        return {};
    double again = 0;
    const auto check = std::from_chars(shorter.data(), shorter.data() + shorter.size(), again);
    if (check.ec != std::errc() || std::memcmp(&again, &value, sizeof value) != 0)
        return {};
    return shorter;
}

// Rewrites a sheet's XML as it streams through: in every cell of a number (no type, or type
// "n"), the text of its value <v> becomes the shortest one of the same double. A cell is
// taken whole ("<c …>…</c>"); the text between cells goes as it came. A literal "<" inside a
// cell's text is always escaped, so "<v>" there is the value.
class SheetNumbers {
public:
    void feed(const char *data, size_t size, QByteArray &out)
    {
        pending_.append(data, qsizetype(size));
        size_t done = 0;
        const std::string_view all(pending_.constData(), size_t(pending_.size()));
        while (true) {
            const size_t start = cellStart(all, done);
            if (start == std::string_view::npos) {
                // A "<" at the end may begin a cell.
                const size_t last = all.rfind('<');
                const size_t keep = last != std::string_view::npos && last + 2 >= all.size() && last >= done ? all.size() - last : 0;
                out.append(all.data() + done, qsizetype(all.size() - keep - done));
                done = all.size() - keep;
                break;
            }
            out.append(all.data() + done, qsizetype(start - done));
            done = start;
            const size_t tagEnd = all.find('>', start);
            if (tagEnd == std::string_view::npos)
                break;
            if (all[tagEnd - 1] == '/') {
                out.append(all.data() + start, qsizetype(tagEnd + 1 - start));
                done = tagEnd + 1;
                continue;
            }
            const size_t cellEnd = all.find("</c>", tagEnd);
            if (cellEnd == std::string_view::npos)
                break;
            cell(all.substr(start, tagEnd + 1 - start), all.substr(tagEnd + 1, cellEnd - tagEnd - 1), out);
            out.append("</c>", 4);
            done = cellEnd + 4;
        }
        pending_.remove(0, qsizetype(done));
    }
    // The end of the sheet: what is left goes as it is.
    void finish(QByteArray &out)
    {
        out.append(pending_);
        pending_.clear();
    }

private:
    // Where the next "<c " (or "<c>") begins from `from`; npos when none, or when a "<c" at the
    // end cannot tell yet.
    static size_t cellStart(std::string_view all, size_t from)
    {
        for (size_t at = all.find("<c", from); at != std::string_view::npos; at = all.find("<c", at + 2)) {
            if (at + 2 >= all.size())
                return std::string_view::npos;
            const char next = all[at + 2];
            if (next == ' ' || next == '>' || next == '/')
                return at;
        }
        return std::string_view::npos;
    }

    static void cell(std::string_view tag, std::string_view inside, QByteArray &out)
    {
        out.append(tag.data(), qsizetype(tag.size()));
        const size_t type = tag.find(" t=\"");
        const bool number = type == std::string_view::npos || tag.substr(type + 4, 2) == "n\"";
        const size_t v = inside.find("<v>");
        const size_t vEnd = v == std::string_view::npos ? v : inside.find("</v>", v + 3);
        char buffer[64];
        const std::string_view shorter =
            number && vEnd != std::string_view::npos ? shortestText(inside.substr(v + 3, vEnd - v - 3), buffer) : std::string_view();
        if (shorter.empty()) {
            out.append(inside.data(), qsizetype(inside.size()));
            return;
        }
        out.append(inside.data(), qsizetype(v + 3));
        out.append(shorter.data(), qsizetype(shorter.size()));
        out.append(inside.data() + vEnd, qsizetype(inside.size() - vEnd));
    }

    QByteArray pending_;
};

// ------------------------------------------------------------------ the package (zip)

constexpr quint32 LocalSignature = 0x04034b50, CentralSignature = 0x02014b50, EndSignature = 0x06054b50;
constexpr qint64 Piece = 1 << 16;
// Fast: the sheets are most of a big export, and the library compresses them at its default.
constexpr int Level = Z_BEST_SPEED;

quint16 u16(const char *p) { return quint16(uchar(p[0]) | uchar(p[1]) << 8); }
quint32 u32(const char *p) { return quint32(u16(p)) | quint32(u16(p + 2)) << 16; }
void put16(QByteArray &b, quint32 v) { b.append(char(v & 0xff)).append(char(v >> 8 & 0xff)); }
void put32(QByteArray &b, quint32 v)
{
    put16(b, v & 0xffff);
    put16(b, v >> 16);
}

struct Entry {
    QByteArray name;
    quint16 made = 0, needed = 0, flags = 0, method = 0, time = 0, date = 0, internal = 0;
    quint32 crc = 0, packed = 0, size = 0, external = 0, offset = 0;
};

struct Failure {
    QString why;
};

void readExactly(QIODevice &d, char *into, qint64 size, const char *what)
{
    if (d.read(into, size) != size)
        throw Failure{QStringLiteral("no se puede leer %1 del libro%2").arg(QLatin1String(what), d.errorString().isEmpty() ? QString() : QStringLiteral(": ") + d.errorString())};
}

void writeAll(QIODevice &d, const char *data, qint64 size)
{
    if (d.write(data, size) != size)
        throw Failure{d.errorString().isEmpty() ? QStringLiteral("no se puede escribir el libro") : d.errorString()};
}
void writeAll(QIODevice &d, const QByteArray &b) { writeAll(d, b.constData(), b.size()); }

std::vector<Entry> centralDirectory(QIODevice &source)
{
    const qint64 size = source.size();
    const qint64 tail = std::min<qint64>(size, 22 + 0xffff);
    QByteArray end(tail, Qt::Uninitialized);
    if (!source.seek(size - tail))
        throw Failure{QStringLiteral("no se puede leer el libro")};
    readExactly(source, end.data(), tail, "el final");
    qsizetype at = end.size() - 22;
    while (at >= 0 && u32(end.constData() + at) != EndSignature)
        --at;
    if (at < 0)
        throw Failure{QStringLiteral("el libro no es un fichero zip")};
    const char *e = end.constData() + at;
    const quint16 count = u16(e + 10);
    const quint32 cdSize = u32(e + 12), cdOffset = u32(e + 16);
    if (count == 0xffff || cdOffset == 0xffffffff || qint64(cdOffset) + cdSize > size)
        throw Failure{QStringLiteral("el libro está en un formato zip que no se reescribe")};
    QByteArray cd(cdSize, Qt::Uninitialized);
    if (!source.seek(cdOffset))
        throw Failure{QStringLiteral("no se puede leer el libro")};
    readExactly(source, cd.data(), cdSize, "el índice");
    std::vector<Entry> entries;
    qsizetype p = 0;
    for (int i = 0; i < count; ++i) {
        if (p + 46 > cd.size() || u32(cd.constData() + p) != CentralSignature)
            throw Failure{QStringLiteral("el índice del libro está dañado")};
        const char *c = cd.constData() + p;
        Entry en;
        en.made = u16(c + 4);
        en.needed = u16(c + 6);
        en.flags = u16(c + 8);
        en.method = u16(c + 10);
        en.time = u16(c + 12);
        en.date = u16(c + 14);
        en.crc = u32(c + 16);
        en.packed = u32(c + 20);
        en.size = u32(c + 24);
        const quint16 nameLength = u16(c + 28), extra = u16(c + 30), comment = u16(c + 32);
        en.internal = u16(c + 36);
        en.external = u32(c + 38);
        en.offset = u32(c + 42);
        if (p + 46 + nameLength > cd.size() || en.packed == 0xffffffff || en.size == 0xffffffff || en.offset == 0xffffffff
            || (en.flags & 1) != 0 || (en.method != 0 && en.method != 8))
            throw Failure{QStringLiteral("el índice del libro está dañado")};
        en.name = cd.mid(p + 46, nameLength);
        entries.push_back(std::move(en));
        p += 46 + nameLength + extra + comment;
    }
    return entries;
}

// Where an entry's data begins in the source.
qint64 dataStart(QIODevice &source, const Entry &en)
{
    char h[30];
    if (!source.seek(en.offset))
        throw Failure{QStringLiteral("no se puede leer el libro")};
    readExactly(source, h, 30, "una parte");
    if (u32(h) != LocalSignature)
        throw Failure{QStringLiteral("una parte del libro está dañada")};
    return qint64(en.offset) + 30 + u16(h + 26) + u16(h + 28);
}

QByteArray localHeader(const Entry &en)
{
    QByteArray h;
    put32(h, LocalSignature);
    put16(h, en.needed);
    put16(h, en.flags);
    put16(h, en.method);
    put16(h, en.time);
    put16(h, en.date);
    put32(h, en.crc);
    put32(h, en.packed);
    put32(h, en.size);
    put16(h, quint32(en.name.size()));
    put16(h, 0);
    return h + en.name;
}

// The sheet's data inflated, its numbers rewritten and deflated again into `target`; the
// entry gets the new sizes and checksum.
void rewriteSheet(QIODevice &source, QIODevice &target, Entry &en)
{
    z_stream in{}, out{};
    if (inflateInit2(&in, -MAX_WBITS) != Z_OK)
        throw Failure{QStringLiteral("no se puede descomprimir el libro")};
    if (deflateInit2(&out, Level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        inflateEnd(&in);
        throw Failure{QStringLiteral("no se puede comprimir el libro")};
    }
    struct Streams {
        z_stream &in, &out;
        ~Streams()
        {
            inflateEnd(&in);
            deflateEnd(&out);
        }
    } streams{in, out};

    SheetNumbers numbers;
    QByteArray packed(Piece, Qt::Uninitialized), plain(Piece, Qt::Uninitialized), text, compressed(Piece, Qt::Uninitialized);
    uLong crc = crc32(0, nullptr, 0);
    quint64 size = 0, written = 0;
    auto compress = [&](bool last) {
        crc = crc32(crc, reinterpret_cast<const Bytef *>(text.constData()), uInt(text.size()));
        size += quint64(text.size());
        out.next_in = reinterpret_cast<Bytef *>(text.data());
        out.avail_in = uInt(text.size());
        int r = Z_OK;
        do {
            out.next_out = reinterpret_cast<Bytef *>(compressed.data());
            out.avail_out = uInt(compressed.size());
            r = deflate(&out, last ? Z_FINISH : Z_NO_FLUSH);
            if (r == Z_STREAM_ERROR)
                throw Failure{QStringLiteral("no se puede comprimir el libro")};
            const qint64 n = compressed.size() - qint64(out.avail_out);
            writeAll(target, compressed.constData(), n);
            written += quint64(n);
        } while (out.avail_out == 0 || (last && r != Z_STREAM_END));
        text.clear();
    };

    qint64 left = en.packed;
    bool ended = en.method == 0;
    while (left > 0) {
        const qint64 n = std::min(left, Piece);
        readExactly(source, packed.data(), n, "una hoja");
        left -= n;
        if (en.method == 0) {
            numbers.feed(packed.constData(), size_t(n), text);
            compress(false);
            continue;
        }
        in.next_in = reinterpret_cast<Bytef *>(packed.data());
        in.avail_in = uInt(n);
        do {
            in.next_out = reinterpret_cast<Bytef *>(plain.data());
            in.avail_out = uInt(plain.size());
            const int r = inflate(&in, Z_NO_FLUSH);
            if (r != Z_OK && r != Z_STREAM_END && r != Z_BUF_ERROR)
                throw Failure{QStringLiteral("una hoja del libro está dañada")};
            numbers.feed(plain.constData(), size_t(plain.size() - qint64(in.avail_out)), text);
            compress(false);
            if (r == Z_STREAM_END) {
                ended = true;
                break;
            }
        } while (in.avail_out == 0 || in.avail_in > 0);
    }
    if (!ended)
        throw Failure{QStringLiteral("una hoja del libro está incompleta")};
    numbers.finish(text);
    compress(true);
    if (size > 0xffffffffu || written > 0xffffffffu)
        throw Failure{QStringLiteral("una hoja del libro es demasiado grande")};
    en.method = 8;
    en.crc = quint32(crc);
    en.size = quint32(size);
    en.packed = quint32(written);
}

bool isSheet(const QByteArray &name)
{
    static const QRegularExpression sheet(QStringLiteral("^xl/worksheets/sheet\\d+\\.xml$"));
    return sheet.match(QString::fromUtf8(name)).hasMatch();
}

} // namespace

bool copyXlsxNumbersAsHeld(QIODevice &source, QIODevice &target, QString *error)
{
    try {
        std::vector<Entry> entries = centralDirectory(source);
        const qint64 base = target.pos();
        for (Entry &en : entries) {
            const qint64 from = dataStart(source, en);
            if (!source.seek(from))
                throw Failure{QStringLiteral("no se puede leer el libro")};
            const qint64 at = target.pos() - base;
            if (at > 0xffffffffLL)
                throw Failure{QStringLiteral("el libro es demasiado grande")};
            // The sizes go in the header (no descriptor after the data).
            en.flags &= ~quint16(8);
            const Entry original = en;
            en.offset = quint32(at);
            writeAll(target, localHeader(en));
            if (isSheet(en.name)) {
                rewriteSheet(source, target, en);
                const qint64 end = target.pos();
                if (!target.seek(base + at))
                    throw Failure{QStringLiteral("no se puede escribir el libro")};
                writeAll(target, localHeader(en));
                if (!target.seek(end))
                    throw Failure{QStringLiteral("no se puede escribir el libro")};
            } else {
                QByteArray piece(Piece, Qt::Uninitialized);
                for (qint64 left = original.packed; left > 0;) {
                    const qint64 n = std::min(left, Piece);
                    readExactly(source, piece.data(), n, "una parte");
                    writeAll(target, piece.constData(), n);
                    left -= n;
                }
            }
        }
        const qint64 cdAt = target.pos() - base;
        QByteArray cd;
        for (const Entry &en : entries) {
            put32(cd, CentralSignature);
            put16(cd, en.made);
            put16(cd, en.needed);
            put16(cd, en.flags);
            put16(cd, en.method);
            put16(cd, en.time);
            put16(cd, en.date);
            put32(cd, en.crc);
            put32(cd, en.packed);
            put32(cd, en.size);
            put16(cd, quint32(en.name.size()));
            put16(cd, 0);
            put16(cd, 0);
            put16(cd, 0);
            put16(cd, en.internal);
            put32(cd, en.external);
            put32(cd, en.offset);
            cd += en.name;
        }
        const qint64 cdSize = cd.size();
        if (cdAt + cdSize > 0xffffffffLL)
            throw Failure{QStringLiteral("el libro es demasiado grande")};
        put32(cd, EndSignature);
        put16(cd, 0);
        put16(cd, 0);
        put16(cd, quint32(entries.size()));
        put16(cd, quint32(entries.size()));
        put32(cd, quint32(cdSize));
        put32(cd, quint32(cdAt));
        put16(cd, 0);
        writeAll(target, cd);
        return true;
    } catch (const Failure &f) {
        if (error)
            *error = f.why;
        return false;
    }
}

bool WholeWorkbook::open()
{
    for (WholeFile *f : {&file_, &book_})
        if (!f->open()) {
            error_ = f->errorString();
            return false;
        }
    // The library writes the file over (keeping its owner-only mode).
    book_.file().close();
    return true;
}

QByteArray WholeWorkbook::libraryPath() const { return QFile::encodeName(book_.temporaryPath()); }

bool WholeWorkbook::commit()
{
    QFile book(book_.temporaryPath());
    if (!book.open(QIODevice::ReadOnly)) {
        error_ = book.errorString();
        return false;
    }
    QString why;
    const bool copied = copyXlsxNumbersAsHeld(book, file_.file(), &why);
    book.close();
    book_.discard();
    if (!copied) {
        error_ = why;
        return false;
    }
    if (!file_.commit()) {
        error_ = file_.errorString();
        return false;
    }
    return true;
}

} // namespace ravelmon
