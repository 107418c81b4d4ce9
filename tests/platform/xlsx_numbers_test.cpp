#include <QBuffer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <vector>
#include <xlsxwriter.h>

#include "platform/xlsx_numbers.h"

using namespace ravelmon;

inline namespace xlsx_numbers_test {

// The names of the package's parts, or the contents of those given, one after the other.
QByteArray unzipped(const QString &file, const QStringList &parts = {})
{
    QProcess p;
    p.start(QStringLiteral("unzip"), parts.isEmpty() ? QStringList{QStringLiteral("-Z1"), file} : QStringList{QStringLiteral("-p"), file} + parts);
    p.waitForFinished(60000);
    return p.readAllStandardOutput();
}

// The significant digits of a number's text ("798.6900000000001": 16, "83.4": 3).
int digits(QString t)
{
    t = t.section(QRegularExpression(QStringLiteral("[eE]")), 0, 0).remove(QLatin1Char('-')).remove(QLatin1Char('.'));
    while (t.startsWith(QLatin1Char('0')))
        t.remove(0, 1);
    while (t.endsWith(QLatin1Char('0')))
        t.chop(1);
    return int(t.size());
}

const QRegularExpression NumberCell(QStringLiteral("<c r=\"([A-Z]+[0-9]+)\"(?: s=\"[0-9]+\")?><v>([^<]*)</v>"));

// A small workbook as the library closes it: a sheet of numbers that have slips.
QByteArray libraryBook()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("library.xlsx"));
    lxw_workbook *wb = workbook_new(QFile::encodeName(path).constData());
    lxw_worksheet *ws = workbook_add_worksheet(wb, "Hoja");
    for (lxw_row_t r = 0; r < 300; ++r)
        worksheet_write_number(ws, r, 0, 798.69 + r, nullptr);
    if (workbook_close(wb) != LXW_NO_ERROR)
        return {};
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The local header of each part, in the package's order (none has a descriptor after its data).
struct LocalHeader {
    QByteArray name;
    int needed = 0, extra = 0;
    qint64 data = 0, packed = 0;
    bool operator==(const LocalHeader &o) const { return name == o.name && needed == o.needed && extra == o.extra; }
};
std::ostream &operator<<(std::ostream &os, const LocalHeader &h)
{
    return os << h.name.constData() << " version " << h.needed << " extra " << h.extra;
}
std::vector<LocalHeader> localHeaders(const QByteArray &zip)
{
    const auto u16 = [&](qint64 at) { return int(uchar(zip[at]) | uchar(zip[at + 1]) << 8); };
    std::vector<LocalHeader> headers;
    for (qint64 at = 0; at + 30 <= zip.size() && zip.mid(at, 4) == QByteArray("PK\x03\x04", 4);) {
        LocalHeader h;
        h.needed = u16(at + 4);
        h.packed = qint64(u16(at + 18)) | qint64(u16(at + 20)) << 16;
        const int nameLength = u16(at + 26);
        h.extra = u16(at + 28);
        h.name = zip.mid(at + 30, nameLength);
        h.data = at + 30 + nameLength + h.extra;
        at = h.data + h.packed;
        headers.push_back(h);
    }
    return headers;
}

// A target that takes so many bytes and no more.
class FullDisk : public QBuffer {
public:
    explicit FullDisk(qint64 room) : room_(room) {}

protected:
    qint64 writeData(const char *data, qint64 len) override
    {
        if (pos() + len > room_) {
            setErrorString(QStringLiteral("disco lleno"));
            return -1;
        }
        return QBuffer::writeData(data, len);
    }

private:
    qint64 room_;
};

} // namespace xlsx_numbers_test

// A sheet many times the pieces it is read in, in the library's constant-memory form (texts kept
// in the cells): every number's text becomes the shortest one of the same double, wherever a
// piece ends; texts (one looking like a value), booleans and the other parts stay as they were.
TEST(XlsxNumbers, EveryNumberTakesItsShortestTextAndNothingElseChanges)
{
    QTemporaryDir dir;
    const QString library = dir.filePath(QStringLiteral("library.xlsx")), held = dir.filePath(QStringLiteral("held.xlsx"));
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook *wb = workbook_new_opt(QFile::encodeName(library).constData(), &options);
    lxw_worksheet *ws = workbook_add_worksheet(wb, "Hoja");
    for (lxw_row_t r = 0; r < 1000; ++r) {
        worksheet_write_number(ws, r, 0, double(r * 7919 % 1000003) / 100, nullptr);
        worksheet_write_string(ws, r, 1, "<v>798.6900000000001</v>", nullptr);
        worksheet_write_boolean(ws, r, 2, int(r % 2), nullptr);
        worksheet_write_number(ws, r, 3, double(r) * 3e-7, nullptr);
        worksheet_write_number(ws, r, 4, double(r), nullptr);
    }
    worksheet_write_number(workbook_add_worksheet(wb, "Otra"), 0, 0, 9830.8, nullptr);
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
    {
        QFile in(library), out(held);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly));
        QString error;
        ASSERT_TRUE(copyXlsxNumbersAsHeld(in, out, &error)) << error.toStdString();
    }
    // Every part whole, its checksum right.
    EXPECT_EQ(QProcess::execute(QStringLiteral("unzip"), {QStringLiteral("-tqq"), held}), 0);

    const QStringList parts = QString::fromUtf8(unzipped(library)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(QString::fromUtf8(unzipped(held)).split(QLatin1Char('\n'), Qt::SkipEmptyParts), parts);
    const QStringList sheets = parts.filter(QRegularExpression(QStringLiteral("^xl/worksheets/sheet")));
    QStringList others = parts;
    for (const QString &sheet : sheets)
        others.removeAll(sheet);
    EXPECT_EQ(unzipped(held, others), unzipped(library, others));
    int slips = 0, numbers = 0;
    for (const QString &sheet : sheets) {
        SCOPED_TRACE(sheet.toStdString());
        const QString before = QString::fromUtf8(unzipped(library, {sheet})), after = QString::fromUtf8(unzipped(held, {sheet}));
        // The same cells, each number the same double in its fewest digits.
        auto was = NumberCell.globalMatch(before), now = NumberCell.globalMatch(after);
        while (was.hasNext() && now.hasNext()) {
            const auto a = was.next(), b = now.next();
            ASSERT_EQ(b.captured(1), a.captured(1));
            EXPECT_EQ(b.captured(2).toDouble(), a.captured(2).toDouble()) << a.captured(1).toStdString();
            const QString shortest = QString::number(a.captured(2).toDouble(), 'g', QLocale::FloatingPointShortest);
            EXPECT_EQ(digits(b.captured(2)), digits(shortest)) << b.captured(2).toStdString();
            slips += digits(a.captured(2)) > digits(shortest);
            ++numbers;
        }
        EXPECT_FALSE(was.hasNext() || now.hasNext());
        QString bare = before, bareNow = after;
        bare.replace(NumberCell, QStringLiteral("<c r=\"\\1\"><v></v>"));
        bareNow.replace(NumberCell, QStringLiteral("<c r=\"\\1\"><v></v>"));
        EXPECT_EQ(bareNow, bare);
    }
    EXPECT_EQ(numbers, 3 * 1000 + 1);
    EXPECT_GT(slips, 50);   // the library's texts had slips to mend
}

// What is not a workbook the library closed is refused, saying so, and writes nothing usable.
TEST(XlsxNumbers, ANonWorkbookIsRefused)
{
    QByteArray text("no es un libro");
    QBuffer in(&text), out;
    ASSERT_TRUE(in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly));
    QString error;
    EXPECT_FALSE(copyXlsxNumbersAsHeld(in, out, &error));
    EXPECT_EQ(error, QStringLiteral("el libro no es un fichero zip"));
}

// Each part keeps the plain header the library gave it: a sheet, whose size changes, gets its new
// sizes there, and no zip64 fields the library did not write (some readers of workbooks take
// them badly).
TEST(XlsxNumbers, ThePartsKeepTheLibrarysPlainHeaders)
{
    QByteArray library = libraryBook(), held;
    QBuffer in(&library), out(&held);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly));
    QString error;
    ASSERT_TRUE(copyXlsxNumbersAsHeld(in, out, &error)) << error.toStdString();

    const std::vector<LocalHeader> was = localHeaders(library), now = localHeaders(held);
    ASSERT_GT(was.size(), 5u);
    EXPECT_EQ(now, was);
    // The walk over the parts' data ends where the central directory begins.
    ASSERT_FALSE(now.empty());
    EXPECT_EQ(held.mid(now.back().data + now.back().packed, 4), QByteArray("PK\x01\x02", 4));
}

// A workbook that is not whole, or a target that cannot take it, fails saying which.
TEST(XlsxNumbers, ABrokenWorkbookOrAFullTargetFailsSayingWhy)
{
    const QByteArray library = libraryBook();
    QByteArray damaged = library;
    for (const LocalHeader &h : localHeaders(library))
        if (h.name == "xl/worksheets/sheet1.xml")
            for (qint64 at = h.data + h.packed / 2; at < h.data + h.packed / 2 + 16; ++at)
                damaged[at] = char(~damaged[at]);
    ASSERT_NE(damaged, library);
    const struct {
        const char *name;
        QByteArray source;
        qint64 room;
        QString error;
    } cases[] = {
        {"a sheet damaged", damaged, 1 << 20, QStringLiteral("el libro está dañado")},
        {"an empty file", QByteArray(), 1 << 20, QStringLiteral("el libro no es un fichero zip")},
        {"a package without parts", QByteArray("PK\x05\x06") + QByteArray(18, '\0'), 1 << 20, QStringLiteral("el libro no es un fichero zip")},
        {"cut short", library.left(library.size() / 2), 1 << 20, QStringLiteral("el libro no es un fichero zip")},
        {"a full disk", library, 2000, QStringLiteral("no se puede escribir el libro: disco lleno")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray source = c.source;
        QBuffer in(&source);
        FullDisk out(c.room);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly));
        QString error;
        EXPECT_FALSE(copyXlsxNumbersAsHeld(in, out, &error));
        EXPECT_EQ(error, c.error);
    }
}
