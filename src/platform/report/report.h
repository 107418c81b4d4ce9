#pragma once

// The report engine: a listing is declared in code as data (page, bands, items, groups,
// totals), rendered into pages of positioned items, and those pages go to the preview, the
// printer, PDF, XLSX, RTF or HTML.
//
// Every distance is in millimetres, measured from the page's top-left corner for pages and
// from the band's top-left corner (inside the left margin) for items. Font sizes are points.
//
// A typical listing:
//
//     report::Layout lay(QStringLiteral("Listado de Clientes"));
//     report::DatasetSource rows(clientes);
//     lay.setSource(&rows);
//     lay.addStandardHeader(empresaNombre, QStringLiteral("LISTADO DE CLIENTES"),
//                           {QStringLiteral("ZONA : ") + zona});
//     lay.setColumns({
//         {QStringLiteral("Código"), QStringLiteral("Codigo"), 15},
//         {QStringLiteral("Local"), QStringLiteral("Local"), 70},
//         {QStringLiteral("Saldo"), QStringLiteral("Saldo"), 25, report::Align::Right,
//          report::Format::Money, /*total*/ true},
//     });
//     lay.addGroup(QStringLiteral("Zona")).footer.addTotals(lay.columns(), QStringLiteral("Total zona"));
//     lay.summary.addTotals(lay.columns(), QStringLiteral("TOTAL"));
//     lay.addStandardFooter();
//     report::printOrPreview(session, lay, tag, this);     // mi_previo.h: 0 preview, 1 print
//
// Set the page (size, setLandscape, margins) before declaring bands: the helpers place items
// across the printable width known at the time they are called. A detail band walking a
// dataset moves that dataset's cursor; give a listing its own dataset or query.

#include <QColor>
#include <QHash>
#include <QDate>
#include <QDateTime>
#include <QImage>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QRectF>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <iterator>
#include <memory>
#include <vector>

namespace ravelmon {
class Dataset;
class Session;
class SqlQuery;
}

namespace ravelmon::report {

// ------------------------------------------------------------------ rows

// What a detail band walks: a cursor over rows, read by field name.
class RowSource {
public:
    virtual ~RowSource() = default;
    // Goes to the first row; false when there is none. May be called again to walk anew.
    virtual bool first() = 0;
    // Goes to the next row; false past the last.
    virtual bool next() = 0;
    virtual QVariant value(const QString &field) const = 0;
    // The value as a listing shows it when no format is given.
    virtual QString text(const QString &field) const;
    // Number of rows when known (for progress), else -1.
    virtual int size() const { return -1; }
    // The current row's values, kept for the group footers that print after the cursor moved on.
    virtual QVariantMap snapshot() const = 0;
};

// Walks a dataset from its first record in its current order, filter and range.
class DatasetSource : public RowSource {
public:
    explicit DatasetSource(Dataset &ds) : ds_(ds) {}
    bool first() override;
    bool next() override;
    QVariant value(const QString &field) const override;
    QString text(const QString &field) const override;
    int size() const override;
    QVariantMap snapshot() const override;
private:
    Dataset &ds_;
};

// Walks a prepared query the caller keeps forward, executing it when it has not run yet; a
// second walk executes it again. It runs through the query's own exec, so a server database
// runs it on its connection's thread and a loss is told as every other statement's.
class QuerySource : public RowSource {
public:
    explicit QuerySource(SqlQuery &query) : q_(&query) {}
    bool first() override;
    bool next() override;
    QVariant value(const QString &field) const override;
    int size() const override { return size_; }
    void setSize(int n) { size_ = n; }     // when the caller counted the rows
    QVariantMap snapshot() const override;
private:
    SqlQuery *q_;
    bool walked_ = false;
    int size_ = -1;
};

// Rows held in memory (computed listings, tests).
class VectorSource : public RowSource {
public:
    VectorSource() = default;
    explicit VectorSource(std::vector<QVariantMap> rows);
    // A row keeps its values by column position and the names are shared by all rows, so a
    // long listing's rows cost little more than their values.
    void add(const QVariantMap &row);
    bool first() override { pos_ = 0; return !rows_.empty(); }
    bool next() override { return ++pos_ < int(rows_.size()); }
    QVariant value(const QString &field) const override;
    int size() const override { return int(rows_.size()); }
    QVariantMap snapshot() const override;
private:
    QHash<QString, int> columns_;
    QStringList names_;
    std::vector<std::vector<QVariant>> rows_;
    int pos_ = 0;
};

// ------------------------------------------------------------------ items

enum class Align { Left, Center, Right };

// How a value becomes text. Auto: dates dd/mm/yyyy, numbers as they come, the rest as text.
enum class Format {
    Auto,
    Text,
    Integer,    // 1.234 ("#,##0")
    Counter,    // 1234: meter readings and steps ("####0"), never grouped
    Money,      // 1.234,56
    MoneyEuro,  // 1.234,56 €
    Decimal2,   // 1.234,56 for plain numbers (percentages, quantities): "#,##0.00"
    Plain2,     // 1234,56: the same without grouping, "##0.00"
    Date,       // dd/mm/yyyy (also from ISO text)
    Time,       // hh:mm
};
QString formatValue(const QVariant &v, Format f);

// Every text is set in the engine's one face, which has Arial's widths (report_paint.h).
struct Font {
    double pt = 8;
    bool bold = false;
    bool italic = false;
};
inline Font bold(double pt = 8) { Font f; f.pt = pt; f.bold = true; return f; }
inline Font plain(double pt = 8) { Font f; f.pt = pt; return f; }

// System data printed by an item.
enum class Sys {
    PageNumber,     // of the whole run
    PageCount,      // filled when the run is finished
    Date,           // print date dd/mm/yyyy
    Time,           // hh:mm
    DetailCount,    // detail rows printed so far (the whole count in the summary)
    RecordNumber,   // number of the current detail row
};

// What an aggregate adds up. Average: the sum over the rows counted (0 with none).
enum class Agg { Sum, Count, Average };

using Expr = std::function<QString(const RowSource &)>;

// A bar chart printed inside its item's rectangle: a group of bars per category, one bar per
// series in each group, side by side over a baseline at zero, with a title and a legend.
struct ChartSeries {
    QString name;
    QColor colour;
    std::vector<double> values;  // one per category; a missing one is 0
};

struct Chart {
    QString title;
    QStringList categories;
    std::vector<ChartSeries> series;
    QString valueFormat = QStringLiteral("#,##0.00");   // "#,##0" or "#,##0.00"
    bool valueLabels = false;    // each bar's value printed over it

    // A value as the chart's format prints it.
    QString formatted(double v) const;
};

// One element of a band. Build them with the Band helpers below.
struct Item {
    enum class Kind { Text, Field, Expr, System, Aggregate, Line, Box, Picture, Computed, Chart };
    Kind kind = Kind::Text;
    QRectF rect;                 // mm, inside the band
    QString text;                // fixed text; prefix for Field/Expr/System/Aggregate
    QString suffix;
    QString field;
    Expr expr;
    Sys sys = Sys::PageNumber;
    Agg agg = Agg::Sum;
    Format format = Format::Auto;
    Align align = Align::Left;
    Font font;
    bool stretch = false;        // wraps into as many lines as the text needs; the band grows
    double lineWidth = 0.2;      // mm, for lines and boxes; a filled box with 0 has no frame
    QColor fill;                 // boxes: filled with this colour when valid
    QImage image;
    std::function<QString()> compute;   // Computed: text from the listing's own state, row or not
    // Computed: a value from the listing's own state instead, printed in `format` and kept as
    // the number or date it is for the spreadsheet exports (a total the listing adds itself).
    std::function<QVariant()> valueOf;
    QColor color;                // text colour; invalid: black
    QColor background;           // filled behind the text; invalid: nothing
    // Text colour chosen per row (a sign, a tint); wins over `color` when it gives a valid one.
    std::function<QColor(const RowSource &)> colorOf;
    // Font chosen per row (a negative amount in bold); wins over `font` when set.
    std::function<Font(const RowSource &)> fontOf;
    // Chart: its data, worked out when the band prints.
    std::function<Chart()> chartOf;
};

// One column of a tabular listing: heading over the detail field, optionally totalled.
struct ColumnDef {
    QString heading;
    QString field;
    double width = 20;
    Align align = Align::Left;
    Format format = Format::Auto;
    bool total = false;
    Expr value;                  // instead of the field
    double x = -1;               // < 0: right after the previous column
};

// What a band's hook sees and may decide just before the band prints.
struct BandPrint {
    const RowSource *row = nullptr;   // null for the page bands and a summary with no rows
    double top = 0;                   // mm from the page's top edge where the band would start
    double height = 0;                // its designed height
    bool newPageBefore = false;       // set: the band starts a new page (unless the page is still empty)
    bool newPageAfter = false;        // set: whatever follows starts a new page
};

// A horizontal strip printed as a unit.
struct Band {
    double height = 0;           // mm; a band of height 0 with no items prints nothing
    std::vector<Item> items;
    // Printed right after this band, each as a band of its own.
    std::vector<Band> children;
    // A detail or group band is skipped when this says no.
    std::function<bool(const RowSource &)> printIf;
    // Runs once before the band prints, after printIf: keeps the listing's state, breaks the
    // page; false hides the band.
    std::function<bool(BandPrint &)> onPrint;
    bool newPageAfter = false;
    // The band's background across the printable width, under its items; with alternateFill a
    // detail band fills only every second row (the first stays white), and any other band
    // every second time it prints.
    QColor fill;
    bool alternateFill = false;
    // The background chosen as the band prints (a tint the listing toggles); wins over `fill`.
    std::function<QColor()> fillOf;
    // Runs once the band has been placed, on whichever page it landed: running totals that a
    // page footer prints then leave out a band moved to the next page.
    std::function<void(const RowSource *)> afterPrint;

    bool isEmpty() const { return items.empty() && height <= 0; }

    Band &text(double x, double y, double w, double h, const QString &text, Font f = {}, Align a = Align::Left);
    Band &field(double x, double y, double w, double h, const QString &field, Format fmt = Format::Auto,
                Align a = Align::Left, Font f = {});
    Band &expr(double x, double y, double w, double h, Expr e, Align a = Align::Left, Font f = {});
    Band &system(double x, double y, double w, double h, Sys s, const QString &prefix = {}, Align a = Align::Left,
                 Font f = {});
    // Total of a field over the band's scope: its group in a group footer, the whole run elsewhere.
    Band &sum(double x, double y, double w, double h, const QString &field, Format fmt = Format::Money,
              Align a = Align::Right, Font f = {});
    Band &count(double x, double y, double w, double h, const QString &prefix = {}, Align a = Align::Left,
                Font f = {});
    // Mean of a field over the band's scope, like sum().
    Band &average(double x, double y, double w, double h, const QString &field, Format fmt = Format::Decimal2,
                  Align a = Align::Right, Font f = {});
    // Text worked out when the band prints, from state the listing keeps (see onPrint).
    Band &computed(double x, double y, double w, double h, std::function<QString()> f, Align a = Align::Right,
                   Font font = {});
    // A value worked out when the band prints (a total the listing keeps), printed in `fmt`: a
    // workbook gets it as the number or date it is, with its format, never as its text.
    Band &computed(double x, double y, double w, double h, std::function<QVariant()> value, Format fmt, Align a = Align::Right,
                   Font font = {});
    // Memo text that wraps and makes the band grow.
    Band &memo(double x, double y, double w, double lineHeight, const QString &field, Font f = {});
    Band &line(double x1, double y1, double x2, double y2, double width = 0.2);
    Band &hline(double y, double x1 = 0, double x2 = -1);   // x2 < 0: to the right margin
    Band &box(double x, double y, double w, double h, double width = 0.2);
    // A filled rectangle without a frame, under the items added after it.
    Band &fillRect(double x, double y, double w, double h, const QColor &colour);
    Band &picture(double x, double y, double w, double h, const QImage &image);
    // A bar chart filling the rectangle; the second form reads its data as the band prints.
    Band &chart(double x, double y, double w, double h, Chart c);
    Band &chart(double x, double y, double w, double h, std::function<Chart()> c);
    Band &add(Item item);
    Band &child(Band b) { children.push_back(std::move(b)); return *this; }

    // Totals of the given columns under their detail items, with a label at the left.
    Band &addTotals(const std::vector<ColumnDef> &cols, const QString &label = {}, Font f = bold());

    // Width of the printable area, set by the layout so hline() can reach the margin.
    double printableWidth = 190;
};

struct Group {
    QString field;               // breaks when its value changes
    Expr key;                    // instead of the field
    Band header;
    Band footer;
};

// A whole report: page, bands, groups and the rows it walks.
class Layout {
public:
    explicit Layout(QString title = {});

    QString title;               // also the proposed name of exported files
    QString caption;             // the preview window's caption, where the report names one
    QPageSize pageSize{QPageSize::A4};
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    QMarginsF margins{10, 10, 10, 10};   // mm

    Band titleBand;              // first page only, under the page header
    Band pageHeader;
    Band columnHeader;           // every page, under the page header (and title)
    Band detail;
    Band summary;                // after the last row
    Band pageFooter;             // at the foot of every page
    // Every page, under the bands: its items stand at fixed places measured from the margins'
    // top-left corner (a pre-printed form's picture and boxes), and its fields read the last
    // detail row printed on that page (none on a page without detail rows).
    Band pageOverlay;

    // Run before printing and before previewing (fills the company name and the like).
    std::function<void(Layout &)> beforePrint;

    // Copies a print makes (the preview's printer starts with them too).
    int copies = 1;

    void setSource(RowSource *rows) { rows_ = rows; }
    RowSource *source() const { return rows_; }

    void setLandscape(bool on = true) { orientation = on ? QPageLayout::Landscape : QPageLayout::Portrait; setWidths(); }
    QSizeF pageSizeMm() const;
    double printableWidth() const;

    // Groups nest in the order they are added: the first is the outermost.
    Group &addGroup(const QString &field);
    Group &addGroup(Expr key);
    std::vector<Group> &groups() { return groups_; }
    const std::vector<Group> &groups() const { return groups_; }

    // Column headers (bold, underlined) and detail fields of a tabular listing.
    void setColumns(std::vector<ColumnDef> cols, double detailHeight = 4.5, double headerHeight = 6);
    const std::vector<ColumnDef> &columns() const { return columns_; }

    // Company name at the left, title centred, filter headings (one line each) under them.
    void addStandardHeader(const QString &company, const QString &heading, const QStringList &filters = {});
    // "Impreso el " + date, "RAVELMON Máquinas", " Página " + n, "Registros:  " + detail rows.
    void addStandardFooter(const QString &brand = QStringLiteral("RAVELMON Máquinas"));

private:
    void setWidths();
    RowSource *rows_ = nullptr;
    std::vector<Group> groups_;
    std::vector<ColumnDef> columns_;
};

// ------------------------------------------------------------------ rendered pages

struct PageItem {
    enum class Kind { Text, Line, Box, Picture, Chart };
    Kind kind = Kind::Text;
    QRectF rect;                 // mm from the page's top-left corner; a line goes from topLeft to bottomRight
    QString text;
    Align align = Align::Left;
    Font font;
    double lineWidth = 0.2;
    QColor fill;                 // boxes: filled when valid
    QImage image;
    QColor color;                // text colour; invalid: black
    QColor background;           // filled behind a text; invalid: none
    std::shared_ptr<const Chart> chart;   // charts: drawn inside rect
    // A text printed from a number or a date keeps it for the spreadsheet exports, so a column
    // of amounts can be added up there: what the text is, its value (a date or a time as a
    // spreadsheet's serial day, 1 = 31/12/1899) and the mask it was printed with, in a
    // spreadsheet's notation ("#,##0.00", "dd/mm/yyyy"). Any other text stays Cell::Text.
    enum class Cell { Text, Number, Date };
    Cell cell = Cell::Text;
    double number = 0;
    QString mask;
};

struct Page {
    std::vector<PageItem> items;
};

// The pages of a run, laid out once and kept encoded: the designs the items repeat (kind,
// font, colours, size) once, each item as its design, place and text. A run's first few
// megabytes stay in memory and the rest goes to an unnamed temporary file, so a listing of
// any length holds little more than an offset per page. A page is decoded when it is read,
// into a small cache: the reference operator[] gives holds until several other pages have
// been read. Not for two threads at once.
class PageList {
public:
    PageList();
    ~PageList();
    PageList(PageList &&other) noexcept;
    PageList &operator=(PageList &&other) noexcept;
    PageList(const PageList &other);
    PageList &operator=(const PageList &other);

    size_t size() const;
    bool empty() const { return size() == 0; }
    const Page &operator[](size_t n) const;
    const Page &front() const { return (*this)[0]; }
    const Page &back() const { return (*this)[size() - 1]; }

    // Adds a page at the end. The items at `pageTotals` (index, prefix) print the prefix and
    // the run's page count once setPageCount has told it; until then their own text.
    void push_back(const Page &page, const std::vector<std::pair<size_t, QString>> &pageTotals = {});
    void setPageCount(int total);
    void clear();

    // Bytes the encoded pages take in memory and in the temporary file (benchmarks, tests).
    qint64 memoryBytes() const;
    qint64 fileBytes() const;
    // Pages up to this many encoded bytes stay in memory; the next go to the file.
    void setMemoryBudget(qint64 bytes);

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Page;
        using difference_type = std::ptrdiff_t;
        using pointer = const Page *;
        using reference = const Page &;
        const_iterator() = default;
        const_iterator(const PageList *list, size_t n) : list_(list), n_(n) {}
        const Page &operator*() const { return (*list_)[n_]; }
        const Page *operator->() const { return &(*list_)[n_]; }
        const_iterator &operator++() { ++n_; return *this; }
        const_iterator operator++(int) { const_iterator t = *this; ++n_; return t; }
        bool operator==(const const_iterator &o) const { return n_ == o.n_; }
        bool operator!=(const const_iterator &o) const { return n_ != o.n_; }
    private:
        const PageList *list_ = nullptr;
        size_t n_ = 0;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

private:
    struct Store;
    std::unique_ptr<Store> d_;
};

// The pages of one run; every output is drawn from it.
struct Document {
    QString title;
    QPageLayout pageLayout;      // size and orientation; margins are already in the item positions
    PageList pages;
    bool finished = false;       // false when the run was cancelled
    int detailCount = 0;

    QSizeF pageSizeMm() const;
    int pageCount() const { return int(pages.size()); }
    // A deterministic text form of the pages, for tests and comparisons.
    QString dump() const;
    static QString dumpPage(const Page &p, int number);
};

// ------------------------------------------------------------------ rendering

// Told after each page; returning false cancels the run (the preview was closed).
using Progress = std::function<bool(const Document &doc, int percent)>;

struct RenderOptions {
    QDateTime printedAt;         // date and time printed by Sys::Date and Sys::Time
    Progress progress;
};

// Renders a report, or several one after another into one run (a composite report).
// beforePrint of each layout runs first. A database error of the row source is thrown.
std::shared_ptr<Document> render(Layout &layout, const RenderOptions &opt = {});
std::shared_ptr<Document> render(const std::vector<Layout *> &composite, const RenderOptions &opt = {});
// A listing that prints nothing when it has no rows: with `rows` false, a finished document
// with no page (its bands are not even placed).
std::shared_ptr<Document> renderIfAny(Layout &layout, bool rows, const RenderOptions &opt = {});

// The message of a selector whose query came back empty (hubs without windows say it too).
void showNoDataForListing(Session &session);

} // namespace ravelmon::report
