#include "xlsx_numbers.h"

#include <QFile>
#include <QIODevice>
#include <QRegularExpression>
#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>
#include <zip.h>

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

constexpr zip_uint64_t Piece = 1 << 16;
// Deflate's fastest level for the sheets: they are most of a big export (libxlsxwriter compresses
// them at zlib's default, libzip would at its best and slowest).
constexpr zip_uint32_t Level = 1;

// A device as the data of an archive for libzip: the source read from its start, or the target
// written from the position it had (a new archive: read, it is empty).
class DeviceData {
public:
    enum class Role { Source, Target };
    DeviceData(QIODevice &device, Role role) : device_(device), target_(role == Role::Target), base_(target_ ? device.pos() : 0)
    {
        zip_error_init(&error_);
    }
    ~DeviceData() { zip_error_fini(&error_); }
    DeviceData(const DeviceData &) = delete;
    DeviceData &operator=(const DeviceData &) = delete;

    // An archive on the device; null with `error` set when it is none (the source) or libzip
    // cannot make one (the target).
    zip_t *open(zip_error_t *error)
    {
        zip_source_t *data = zip_source_function_create(&DeviceData::command, this, error);
        if (!data)
            return nullptr;
        zip_t *archive = zip_open_from_source(data, target_ ? ZIP_CREATE | ZIP_TRUNCATE : ZIP_RDONLY, error);
        if (!archive)
            zip_source_free(data);
        return archive;
    }
    // Whether the device failed, and what it said (may be nothing).
    bool failed() const { return failed_; }
    const QString &failure() const { return failure_; }

private:
    static zip_int64_t command(void *self, void *data, zip_uint64_t len, zip_source_cmd_t cmd)
    {
        return static_cast<DeviceData *>(self)->run(data, len, cmd);
    }

    zip_int64_t fail(int code)
    {
        zip_error_set(&error_, code, 0);
        failed_ = true;
        failure_ = device_.errorString();
        return -1;
    }

    zip_int64_t seekTo(void *data, zip_uint64_t len, qint64 base, zip_uint64_t end)
    {
        const zip_int64_t at = zip_source_seek_compute_offset(zip_uint64_t(device_.pos() - base), end, data, len, &error_);
        if (at < 0)
            return -1;
        return device_.seek(base + at) ? 0 : fail(ZIP_ER_SEEK);
    }

    zip_int64_t run(void *data, zip_uint64_t len, zip_source_cmd_t cmd)
    {
        switch (cmd) {
        case ZIP_SOURCE_SUPPORTS:
            return target_ ? ZIP_SOURCE_SUPPORTS_WRITABLE
                           : ZIP_SOURCE_SUPPORTS_SEEKABLE | ZIP_SOURCE_MAKE_COMMAND_BITMASK(ZIP_SOURCE_ACCEPT_EMPTY);
        case ZIP_SOURCE_ACCEPT_EMPTY:
            return 0;   // an empty file is no workbook
        case ZIP_SOURCE_STAT: {
            auto *st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, len, &error_);
            if (!st)
                return -1;
            zip_stat_init(st);
            st->size = target_ ? 0 : zip_uint64_t(device_.size());
            st->valid |= ZIP_STAT_SIZE;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_OPEN:
        case ZIP_SOURCE_CLOSE:
            return 0;
        case ZIP_SOURCE_READ: {
            if (target_)
                return 0;
            const qint64 n = device_.read(static_cast<char *>(data), qint64(len));
            return n < 0 ? fail(ZIP_ER_READ) : n;
        }
        case ZIP_SOURCE_SEEK:
            if (target_)
                return zip_source_seek_compute_offset(0, 0, data, len, &error_) < 0 ? -1 : 0;
            return seekTo(data, len, 0, zip_uint64_t(device_.size()));
        case ZIP_SOURCE_TELL:
            return target_ ? 0 : device_.pos();
        case ZIP_SOURCE_BEGIN_WRITE:
            end_ = 0;
            return device_.seek(base_) ? 0 : fail(ZIP_ER_SEEK);
        case ZIP_SOURCE_WRITE: {
            if (device_.write(static_cast<const char *>(data), qint64(len)) != qint64(len))
                return fail(ZIP_ER_WRITE);
            end_ = std::max(end_, zip_uint64_t(device_.pos() - base_));
            return zip_int64_t(len);
        }
        case ZIP_SOURCE_SEEK_WRITE:
            return seekTo(data, len, base_, end_);
        case ZIP_SOURCE_TELL_WRITE:
            return device_.pos() - base_;
        // What is written stays where it is: the caller drops a target that failed (it writes
        // a temporary), and a package without parts is refused before it is written.
        case ZIP_SOURCE_COMMIT_WRITE:
        case ZIP_SOURCE_ROLLBACK_WRITE:
        case ZIP_SOURCE_REMOVE:
        case ZIP_SOURCE_FREE:
            return 0;
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&error_, data, len);
        default:
            zip_error_set(&error_, ZIP_ER_OPNOTSUPP, 0);
            return -1;
        }
    }

    QIODevice &device_;
    const bool target_;
    const qint64 base_;
    zip_uint64_t end_ = 0;   // the target's size so far
    zip_error_t error_;
    bool failed_ = false;
    QString failure_;
};

// A sheet of the source archive as the target archive takes it: read in pieces through
// `SheetNumbers` while it is written. libzip asks its size before it writes it, which a first
// pass counts (reading and rewriting the sheet without compressing it): knowing it, libzip writes
// the part's sizes in plain fields, as the library did, where it would otherwise add zip64 ones,
// which some readers of workbooks take badly.
class SheetData {
public:
    SheetData(zip_t *archive, zip_uint64_t index, time_t mtime) : archive_(archive), index_(index), mtime_(mtime)
    {
        zip_error_init(&error_);
    }
    ~SheetData()
    {
        closeSheet();
        zip_error_fini(&error_);
    }
    SheetData(const SheetData &) = delete;
    SheetData &operator=(const SheetData &) = delete;

    // A source of the rewritten sheet for the target archive (this stays its owner).
    zip_source_t *source(zip_error_t *error) { return zip_source_function_create(&SheetData::command, this, error); }

private:
    static zip_int64_t command(void *self, void *data, zip_uint64_t len, zip_source_cmd_t cmd)
    {
        return static_cast<SheetData *>(self)->run(data, len, cmd);
    }

    zip_int64_t failFrom(zip_error_t *from)
    {
        zip_error_set(&error_, zip_error_code_zip(from), zip_error_code_system(from));
        return -1;
    }

    bool openSheet()
    {
        closeSheet();
        file_ = zip_fopen_index(archive_, index_, 0);
        if (!file_) {
            failFrom(zip_get_error(archive_));
            return false;
        }
        numbers_ = SheetNumbers();
        out_.clear();
        taken_ = 0;
        ended_ = false;
        return true;
    }
    void closeSheet()
    {
        if (file_)
            zip_fclose(file_);
        file_ = nullptr;
    }

    // One more piece of the sheet rewritten into `out_` (its end once it is all read).
    bool more()
    {
        piece_.resize(qsizetype(Piece));
        const zip_int64_t n = zip_fread(file_, piece_.data(), Piece);
        if (n < 0) {
            failFrom(zip_file_get_error(file_));
            return false;
        }
        if (n == 0) {
            numbers_.finish(out_);
            ended_ = true;
        } else {
            numbers_.feed(piece_.constData(), size_t(n), out_);
        }
        return true;
    }

    zip_int64_t read(char *into, zip_uint64_t len)
    {
        while (zip_uint64_t(out_.size() - taken_) < len && !ended_) {
            out_.remove(0, taken_);
            taken_ = 0;
            if (!more())
                return -1;
        }
        const qsizetype n = std::min(out_.size() - taken_, qsizetype(len));
        std::memcpy(into, out_.constData() + taken_, size_t(n));
        taken_ += n;
        return n;
    }

    zip_int64_t run(void *data, zip_uint64_t len, zip_source_cmd_t cmd)
    {
        switch (cmd) {
        case ZIP_SOURCE_SUPPORTS:
            return ZIP_SOURCE_SUPPORTS_READABLE;
        case ZIP_SOURCE_OPEN:
            return openSheet() ? 0 : -1;
        case ZIP_SOURCE_READ:
            return read(static_cast<char *>(data), len);
        case ZIP_SOURCE_CLOSE:
            closeSheet();
            return 0;
        case ZIP_SOURCE_STAT: {
            auto *st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, len, &error_);
            if (!st)
                return -1;
            if (size_ == Unknown) {
                if (!openSheet())
                    return -1;
                zip_uint64_t size = 0;
                while (!ended_) {
                    if (!more())
                        return -1;
                    size += zip_uint64_t(out_.size());
                    out_.clear();
                }
                closeSheet();
                size_ = size;
            }
            zip_stat_init(st);
            st->size = size_;
            st->mtime = mtime_;
            st->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&error_, data, len);
        case ZIP_SOURCE_FREE:
            return 0;
        default:
            zip_error_set(&error_, ZIP_ER_OPNOTSUPP, 0);
            return -1;
        }
    }

    static constexpr zip_uint64_t Unknown = ~zip_uint64_t(0);
    zip_t *const archive_;
    const zip_uint64_t index_;
    const time_t mtime_;
    zip_file_t *file_ = nullptr;
    SheetNumbers numbers_;
    QByteArray piece_, out_;
    qsizetype taken_ = 0;
    bool ended_ = false;
    zip_uint64_t size_ = Unknown;
    zip_error_t error_;
};

// An archive, discarded unless closed.
struct Archive {
    zip_t *zip = nullptr;
    ~Archive()
    {
        if (zip)
            zip_discard(zip);
    }
};

// What failed, in the user's words.
QString failure(const zip_error_t *e, const DeviceData &source, const DeviceData &target)
{
    for (const DeviceData *device : {&target, &source})
        if (device->failed()) {
            const QString what = device == &target ? QStringLiteral("no se puede escribir el libro") : QStringLiteral("no se puede leer el libro");
            return device->failure().isEmpty() ? what : what + QStringLiteral(": ") + device->failure();
        }
    switch (zip_error_code_zip(e)) {
    case ZIP_ER_NOZIP:
        return QStringLiteral("el libro no es un fichero zip");
    case ZIP_ER_INCONS:
    case ZIP_ER_CRC:
    case ZIP_ER_EOF:
    case ZIP_ER_ZLIB:
    case ZIP_ER_COMPRESSED_DATA:
        return QStringLiteral("el libro está dañado");
    case ZIP_ER_MULTIDISK:
    case ZIP_ER_COMPNOTSUPP:
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_NOPASSWD:
        return QStringLiteral("el libro está en un formato zip que no se reescribe");
    default:
        return QStringLiteral("no se puede reescribir el libro (%1)").arg(QString::fromUtf8(zip_error_strerror(const_cast<zip_error_t *>(e))));
    }
}

bool isSheet(const char *name)
{
    static const QRegularExpression sheet(QStringLiteral("^xl/worksheets/sheet\\d+\\.xml$"));
    return sheet.match(QString::fromUtf8(name)).hasMatch();
}

} // namespace

bool copyXlsxNumbersAsHeld(QIODevice &source, QIODevice &target, QString *error)
{
    DeviceData from(source, DeviceData::Role::Source), into(target, DeviceData::Role::Target);
    zip_error_t e;
    zip_error_init(&e);
    // The sheets' sources read `in` while `out` closes; `out` frees them.
    Archive in;
    std::vector<std::unique_ptr<SheetData>> sheets;
    Archive out;
    const auto failedIn = [&e](zip_t *archive) {
        const zip_error_t *why = zip_get_error(archive);
        zip_error_set(&e, zip_error_code_zip(why), zip_error_code_system(why));
        return false;
    };
    // Each part in its order, the sheets rewritten, the others copied as they were compressed.
    const bool copied = [&] {
        if (!(in.zip = from.open(&e)) || !(out.zip = into.open(&e)))
            return false;
        const zip_int64_t count = zip_get_num_entries(in.zip, 0);
        if (count <= 0) {
            zip_error_set(&e, ZIP_ER_NOZIP, 0);   // not a workbook (libzip would write nothing)
            return false;
        }
        for (zip_uint64_t i = 0; i < zip_uint64_t(count); ++i) {
            zip_stat_t st;
            zip_uint8_t system = 0;
            zip_uint32_t attributes = 0;
            if (zip_stat_index(in.zip, i, ZIP_FL_ENC_RAW, &st) < 0 || zip_file_get_external_attributes(in.zip, i, 0, &system, &attributes) < 0)
                return failedIn(in.zip);
            const bool sheet = isSheet(st.name);
            zip_source_t *data = nullptr;
            if (sheet) {
                sheets.push_back(std::make_unique<SheetData>(in.zip, i, st.mtime));
                if (!(data = sheets.back()->source(&e)))
                    return false;
            } else if (!(data = zip_source_zip(out.zip, in.zip, i, 0, 0, -1))) {
                return failedIn(out.zip);
            }
            const zip_int64_t added = zip_file_add(out.zip, st.name, data, 0);
            if (added < 0) {
                zip_source_free(data);
                return failedIn(out.zip);
            }
            if ((sheet && zip_set_file_compression(out.zip, zip_uint64_t(added), ZIP_CM_DEFLATE, Level) < 0)
                || zip_file_set_external_attributes(out.zip, zip_uint64_t(added), 0, system, attributes) < 0)
                return failedIn(out.zip);
        }
        if (zip_close(out.zip) < 0)
            return failedIn(out.zip);
        out.zip = nullptr;
        return true;
    }();
    if (!copied && error)
        *error = failure(&e, from, into);
    zip_error_fini(&e);
    return copied;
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
