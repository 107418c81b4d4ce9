/*
 * Keeps a report's laid-out pages compactly. Each page is encoded into a byte record whose items
 * refer by index to shared designs, images and charts, so each item stores only its position and
 * its text or reference. Records go to a memory buffer until the budget is passed, then to an
 * unnamed temporary file, and back to memory if that file cannot be made or written. Reading a
 * page decodes its record into one of a few cached slots, reusing the least recently used one.
 * Page-count items are stored as an item index plus a prefix and filled in at decode time once
 * setPageCount has run, which also drops the cached decodes.
 */
#include <QDir>
#include <QFile>
#include <QHash>
#include <fcntl.h>
#include <unistd.h>
#include <array>
#include <cstdio>
#include <cstring>
#include <limits>
#include <unordered_map>

#include "report.h"

namespace ravelmon::report {

// Named, not anonymous: PageList::Store, which every file of a batch may see declared, holds
// these types.
namespace page_store {

// What items of one design share; only the place and the text differ from item to item.
struct PageItemDesign {
    // A field added here must also join operator== and PageItemDesignHash, otherwise items
    // differing only in it would share one design and decode with the first item's value.
    PageItem::Kind kind = PageItem::Kind::Text;
    Align align = Align::Left;
    Font font;
    double lineWidth = 0.2;
    QColor fill, color, background;
    double width = 0, height = 0;

    // Only the font's size, bold and italic count, so items whose fonts differ in nothing else
    // share one design.
    bool operator==(const PageItemDesign &o) const
    {
        return kind == o.kind && align == o.align && font.pt == o.font.pt && font.bold == o.font.bold
               && font.italic == o.font.italic && lineWidth == o.lineWidth && fill == o.fill && color == o.color
               && background == o.background && width == o.width && height == o.height;
    }
};

// Equal colours have equal ARGB values, which is all the hash needs.
size_t colourHash(const QColor &c) { return c.isValid() ? size_t(c.rgba()) : 7; }

// Mixes the same fields that operator== compares, so equal designs always hash alike; a collision
// costs only an extra comparison.
struct PageItemDesignHash {
    size_t operator()(const PageItemDesign &d) const
    {
        size_t h = qHash(d.width) ^ (qHash(d.height) << 1);
        h = h * 131 + qHash(d.font.pt) + (d.font.bold ? 3 : 0) + (d.font.italic ? 5 : 0);
        h = h * 131 + size_t(d.kind) * 17 + size_t(d.align);
        h = h * 131 + qHash(d.lineWidth);
        h = h * 131 + colourHash(d.fill);
        h = h * 131 + colourHash(d.color);
        h = h * 131 + colourHash(d.background);
        return h;
    }
};

// Writes v in 7-bit groups, lowest first, with the high bit set on every byte but the last: 300
// (0x12C) becomes 0xAC 0x02.
void putVarint(QByteArray &out, quint64 v)
{
    while (v >= 0x80) {
        out.append(char(v | 0x80));
        v >>= 7;
    }
    out.append(char(v));
}

// Reverses putVarint, reading bytes until one has its high bit clear: 0xAC 0x02 gives 0x2C | 2 <<
// 7 = 300. p must point into a record putVarint wrote, and it is moved past the bytes read.
quint64 takeVarint(const char *&p)
{
    quint64 v = 0;
    for (int shift = 0;; shift += 7) {
        const auto b = quint8(*p++);
        v |= quint64(b & 0x7f) << shift;
        if (!(b & 0x80))
            return v;
    }
}

// Stores the double's raw bytes in the machine's order; the records are only ever read back by
// this store through takeDouble.
void putDouble(QByteArray &out, double v) { out.append(reinterpret_cast<const char *>(&v), sizeof v); }

// memcpy rather than a cast, because a double inside a record need not be aligned.
double takeDouble(const char *&p)
{
    double v;
    std::memcpy(&v, p, sizeof v);
    p += sizeof v;
    return v;
}

// Texts of one byte a character when they can (most of a Spanish listing), else UTF-16.
void putText(QByteArray &out, const QString &s)
{
    const auto *u = reinterpret_cast<const char16_t *>(s.utf16());
    const qsizetype n = s.size();
    bool narrow = true;
    // Narrow means every UTF-16 unit is below 0x100, so each one can be kept as its low byte.
    for (qsizetype i = 0; i < n && narrow; ++i)
        narrow = u[i] < 0x100;
    // The header is the length times two, plus 1 when the text is wide: "Año" gives 6 and three
    // bytes, "5 €" gives 3*2+1 = 7 and six bytes of UTF-16.
    putVarint(out, quint64(n) << 1 | (narrow ? 0 : 1));
    if (narrow) {
        const qsizetype at = out.size();
        out.resize(at + n);
        char *dst = out.data() + at;
        for (qsizetype i = 0; i < n; ++i)
            dst[i] = char(quint8(u[i]));
    } else {
        out.append(reinterpret_cast<const char *>(u), n * qsizetype(sizeof(char16_t)));
    }
}

// An even header is followed by n Latin-1 bytes and an odd one by n UTF-16 units, copied back as
// they were written.
QString takeText(const char *&p)
{
    const quint64 head = takeVarint(p);
    const auto n = qsizetype(head >> 1);
    if (!(head & 1)) {
        const QString s = QString::fromLatin1(p, n);
        p += n;
        return s;
    }
    QString s(n, Qt::Uninitialized);
    std::memcpy(s.data(), p, size_t(n) * sizeof(char16_t));
    p += n * qsizetype(sizeof(char16_t));
    return s;
}

// Where one page's record lies: offset and size in the memory buffer, or in the temporary file
// when inFile is set.
struct StoredPage {
    qint64 offset = 0;
    qint64 size = 0;
    bool inFile = false;
};

// An owner-only file in the temporary folder that has no name from the start (or loses it at
// once), so nothing is left behind however the program ends.
std::FILE *unnamedTemporaryFile()
{
    const QByteArray dir = QFile::encodeName(QDir::tempPath());
    // O_TMPFILE makes a file with no name in the folder. Where that is refused, mkstemp makes a
    // named file that is unlinked at once, so it lives on only through its descriptor.
    int fd = ::open(dir.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        QByteArray name = dir + "/ravelmon-paginas-XXXXXX";
        fd = ::mkstemp(name.data());
        if (fd >= 0)
            ::unlink(name.constData());
    }
    if (fd < 0)
        return nullptr;
    // When fdopen fails the descriptor is closed and null is returned, and push_back then keeps
    // the pages in memory.
    std::FILE *f = ::fdopen(fd, "w+b");
    if (!f)
        ::close(fd);
    return f;
}

// The bytes of encoded pages held in memory before further pages go to the file; setMemoryBudget
// changes it for one list.
constexpr qint64 DefaultMemoryBudget = 4 * 1024 * 1024;
// A reference returned by operator[] lives in one of these slots and is overwritten when that slot
// is reused for another page.
constexpr size_t DecodedPagesKept = 8;

} // namespace page_store

using namespace page_store;

// Per-list state: the tables the records index into, where each record lies, the spill file and
// the decode cache.
struct PageList::Store {
    // Records hold indices into designs; designIndex maps a design back to its index, so each
    // distinct design is stored once.
    std::vector<PageItemDesign> designs;
    std::unordered_map<PageItemDesign, quint32, PageItemDesignHash> designIndex;
    std::vector<QImage> images;
    // Images are matched by QImage::cacheKey, so shared copies of one image take one entry, while
    // separate images with equal pixels take one each.
    std::unordered_map<qint64, quint32> imageIndex;
    // One entry is appended for every chart item encoded, with no matching.
    std::vector<std::shared_ptr<const Chart>> charts;
    QByteArray memory;
    std::vector<StoredPage> pages;
    // Opened on the first page that goes over budget and closed by the destructor.
    std::FILE *file = nullptr;
    qint64 fileSize = 0;
    // Set when the file could not be made or a write failed; while it is set, pages stay in
    // memory.
    bool fileFailed = false;
    qint64 budget = DefaultMemoryBudget;
    // Stays -1 until setPageCount; while negative, page-count items decode with the text they were
    // encoded with.
    int pageCount = -1;
    // Holds the record of the page being pushed until it is copied to memory or to the file.
    QByteArray scratch;
    // Mutable because operator[] is const; a page read from the file is decoded straight out of
    // this buffer.
    mutable QByteArray readBuffer;

    // page -1 marks an empty slot; used is the clock value of its last access and picks the slot
    // to reuse.
    struct Decoded {
        size_t page = size_t(-1);
        quint64 used = 0;
        Page content;
    };
    mutable std::array<Decoded, DecodedPagesKept> cache;
    mutable quint64 clock = 0;

    ~Store()
    {
        if (file)
            std::fclose(file);
    }

    // try_emplace offers the next free index; for a design already known it returns the existing
    // index and nothing is added.
    quint32 designOf(const PageItem &i)
    {
        PageItemDesign d;
        d.kind = i.kind;
        d.align = i.align;
        d.font = i.font;
        d.lineWidth = i.lineWidth;
        d.fill = i.fill;
        d.color = i.color;
        d.background = i.background;
        d.width = i.rect.width();
        d.height = i.rect.height();
        const auto [it, added] = designIndex.try_emplace(d, quint32(designs.size()));
        if (added)
            designs.push_back(d);
        return it->second;
    }

    quint32 imageOf(const QImage &image)
    {
        const auto [it, added] = imageIndex.try_emplace(image.cacheKey(), quint32(images.size()));
        if (added)
            images.push_back(image);
        return it->second;
    }

    // Record layout: the item count; for each item its design index, left and top, then its text,
    // image index or chart index by kind; then the page-count entries as item index and prefix.
    void encode(const Page &page, const std::vector<std::pair<size_t, QString>> &totals, QByteArray &out)
    {
        out.clear();
        putVarint(out, page.items.size());
        for (const PageItem &i : page.items) {
            putVarint(out, designOf(i));
            putDouble(out, i.rect.left());
            putDouble(out, i.rect.top());
            switch (i.kind) {
            case PageItem::Kind::Text: putText(out, i.text); break;
            case PageItem::Kind::Picture: putVarint(out, imageOf(i.image)); break;
            case PageItem::Kind::Chart:
                charts.push_back(i.chart);
                putVarint(out, charts.size() - 1);
                break;
            // Lines and boxes need nothing beyond their design and position.
            default: break;
            }
        }
        putVarint(out, totals.size());
        for (const auto &[index, prefix] : totals) {
            putVarint(out, index);
            putText(out, prefix);
        }
    }

    // Width and height come from the design, so each item gets back exactly the size it was
    // encoded with.
    void decode(const char *p, Page &page) const
    {
        page.items.clear();
        const size_t n = takeVarint(p);
        page.items.resize(n);
        for (PageItem &i : page.items) {
            const PageItemDesign &d = designs[takeVarint(p)];
            i.kind = d.kind;
            i.align = d.align;
            i.font = d.font;
            i.lineWidth = d.lineWidth;
            i.fill = d.fill;
            i.color = d.color;
            i.background = d.background;
            const double x = takeDouble(p);
            const double y = takeDouble(p);
            i.rect = QRectF(x, y, d.width, d.height);
            switch (d.kind) {
            case PageItem::Kind::Text: i.text = takeText(p); break;
            case PageItem::Kind::Picture: i.image = images[takeVarint(p)]; break;
            case PageItem::Kind::Chart: i.chart = charts[takeVarint(p)]; break;
            default: break;
            }
        }
        const size_t totals = takeVarint(p);
        for (size_t t = 0; t < totals; ++t) {
            const size_t index = takeVarint(p);
            const QString prefix = takeText(p);
            // A page-count item becomes its prefix plus the total, e.g. prefix "de " and 12 pages
            // give "de 12"; an index outside the page is skipped.
            if (pageCount >= 0 && index < page.items.size())
                page.items[index].text = prefix + QString::number(pageCount);
        }
    }

    // Needed after setPageCount, since cached pages were decoded with the old count.
    void forgetDecoded()
    {
        for (Decoded &c : cache)
            c = Decoded{};
    }

    // The page's bytes, or null when the file could not give them back.
    const char *bytesOf(const StoredPage &s) const
    {
        if (!s.inFile)
            return memory.constData() + s.offset;
        // All reads share one file position, and push_back moves it too, so every read seeks
        // first.
        readBuffer.resize(s.size);
        const bool ok = fseeko(file, off_t(s.offset), SEEK_SET) == 0
                        && std::fread(readBuffer.data(), 1, size_t(s.size), file) == size_t(s.size);
        return ok ? readBuffer.constData() : nullptr;
    }
};

PageList::PageList() : d_(std::make_unique<Store>()) {}
PageList::~PageList() = default;
// The moved-from list is given a fresh empty store, so it stays usable.
PageList::PageList(PageList &&other) noexcept : d_(std::move(other.d_)) { other.d_ = std::make_unique<Store>(); }

PageList &PageList::operator=(PageList &&other) noexcept
{
    // The other list takes this one's old store, and its destructor frees it.
    std::swap(d_, other.d_);
    return *this;
}

// Copying pushes every page of the other list again, decoded through the other list's cache, so
// the copy gets its own tables and its own spill file.
PageList::PageList(const PageList &other) : PageList() { *this = other; }

PageList &PageList::operator=(const PageList &other)
{
    if (this == &other)
        return *this;
    clear();
    d_->budget = other.d_->budget;
    for (const Page &p : other)
        push_back(p);
    // The pages went in with no page-count entries, since their texts already carry the count the
    // other list decoded them with.
    d_->pageCount = other.d_->pageCount;
    return *this;
}

size_t PageList::size() const { return d_->pages.size(); }

// Returns a cached slot holding page n and marks it used; otherwise it decodes into the slot with
// the smallest used value, where empty slots have 0.
const Page &PageList::operator[](size_t n) const
{
    Store &s = *d_;
    Store::Decoded *slot = &s.cache[0];
    for (Store::Decoded &c : s.cache) {
        if (c.page == n) {
            c.used = ++s.clock;
            return c.content;
        }
        if (c.used < slot->used)
            slot = &c;
    }
    slot->page = n;
    slot->used = ++s.clock;
    slot->content.items.clear();
    // An index past the end or a failed file read leaves the slot holding an empty page n.
    if (n < s.pages.size()) {
        if (const char *bytes = s.bytesOf(s.pages[n]))
            s.decode(bytes, slot->content);
    }
    return slot->content;
}

void PageList::push_back(const Page &page, const std::vector<std::pair<size_t, QString>> &pageTotals)
{
    Store &s = *d_;
    s.encode(page, pageTotals, s.scratch);
    StoredPage stored;
    stored.size = s.scratch.size();
    // For example, with the 4 MiB budget (4,194,304), 4,190,000 bytes in memory and a 10,000-byte
    // record, this page goes to the file; a later, smaller page still goes to memory if it fits in
    // what is left.
    bool toFile = s.memory.size() + stored.size > s.budget && !s.fileFailed;
    if (toFile && !s.file) {
        s.file = unnamedTemporaryFile();
        toFile = s.file != nullptr;
        s.fileFailed = !toFile;
    }
    if (toFile) {
        // Seeks to the end of what has been written, because reads through bytesOf move the shared
        // position.
        toFile = fseeko(s.file, off_t(s.fileSize), SEEK_SET) == 0
                 && std::fwrite(s.scratch.constData(), 1, size_t(stored.size), s.file) == size_t(stored.size);
        // A full disk: the pages written stay readable and the next ones stay in memory.
        s.fileFailed = !toFile;
    }
    if (toFile) {
        stored.inFile = true;
        stored.offset = s.fileSize;
        s.fileSize += stored.size;
    } else {
        stored.offset = s.memory.size();
        s.memory.append(s.scratch);
    }
    s.pages.push_back(stored);
}

// Once it has run, every page-count item decodes with this total.
void PageList::setPageCount(int total)
{
    d_->pageCount = total;
    d_->forgetDecoded();
}

// Replacing the store closes the spill file and resets the page count, keeping only the budget.
void PageList::clear()
{
    const qint64 budget = d_->budget;
    d_ = std::make_unique<Store>();
    d_->budget = budget;
}

// Both count encoded records only, not the shared tables or the decode cache.
qint64 PageList::memoryBytes() const { return d_->memory.size(); }
qint64 PageList::fileBytes() const { return d_->fileSize; }
void PageList::setMemoryBudget(qint64 bytes) { d_->budget = bytes; }

} // namespace ravelmon::report
