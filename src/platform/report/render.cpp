/*
 * Turns one or more layouts into a document of pages. Engine::run reads a layout's rows once: it
 * closes and opens groups when their keys change, places the detail band for each row, and places
 * the summary at the end. placeBand decides the page breaks, and emitBand turns a band's items
 * into positioned page items, giving them spreadsheet cell values through cellFromValue and
 * cellFromText. Running totals live in aggs_, keyed by item address and reset by group scope. Each
 * finished page goes to the document with the positions of its page-count items, and finish fills
 * these in once the number of pages is known.
 */
#include <optional>
#include <unordered_map>

#include "platform/dates.h"
#include "platform/money.h"
#include "report.h"
#include "report_paint.h"

namespace ravelmon::report {

namespace {

// The group footers print after the cursor has moved to the next group: they read the
// values of the group's last row from a copy.
class SnapshotSource : public RowSource {
public:
    explicit SnapshotSource(QVariantMap m = {}) : m_(std::move(m)) {}
    // A single-row source: first always succeeds and next always ends.
    bool first() override { return true; }
    bool next() override { return false; }
    QVariant value(const QString &field) const override { return m_.value(field); }
    QVariantMap snapshot() const override { return m_; }
private:
    QVariantMap m_;
};

// One total's running state: money holds exact amounts for the money formats, number a double for
// other sums and averages, and count every row fed to it.
struct AggState {
    int scope = -1;          // group index, -1 for the whole run
    Money money;
    double number = 0;
    qint64 count = 0;
};

// ------------------------------------------------------------------ spreadsheet cells

// A format's mask in a spreadsheet's notation, matching what formatValue prints.
QString maskOf(Format f)
{
    switch (f) {
    case Format::Integer: return QStringLiteral("#,##0");
    case Format::Money:
    case Format::Decimal2: return QStringLiteral("#,##0.00");
    case Format::Plain2: return QStringLiteral("0.00");
    case Format::MoneyEuro: return QStringLiteral("#,##0.00 €");
    case Format::Counter: return QStringLiteral("General");   // never grouped, decimals only when there are
    case Format::Date: return QStringLiteral("dd/mm/yyyy");
    case Format::Time: return QStringLiteral("hh:mm");
    case Format::Auto:
    case Format::Text: break;
    }
    return {};
}

// Spreadsheet serial days count from this day, so the serial of the day after it is 1.
const QDate SpreadsheetDayZero(1899, 12, 30);

void numberCell(PageItem &p, double v, const QString &mask)
{
    p.cell = PageItem::Cell::Number;
    p.number = v;
    p.mask = mask;
}

void dateCell(PageItem &p, const QDate &d, const QTime &t, const QString &mask)
{
    p.cell = PageItem::Cell::Date;
    // A time of day is a fraction of 86,400,000 ms, so noon adds 0.5; a time alone is just that
    // fraction.
    p.number = (d.isValid() ? double(SpreadsheetDayZero.daysTo(d)) : 0.0) + (t.isValid() ? t.msecsSinceStartOfDay() / 86400000.0 : 0.0);
    p.mask = mask;
}

// The cell of a value printed in format `f`: the number as printed (amounts to the cent).
void cellFromValue(PageItem &p, const QVariant &v, Format f)
{
    // A null or invalid value leaves the item as plain text.
    if (v.isNull() || !v.isValid())
        return;
    const bool money = v.metaType() == QMetaType::fromType<Money>();
    const double number = money ? v.value<Money>().toDouble() : v.toDouble();
    switch (f) {
    case Format::Text: return;
    // Integer reads the value through toLongLong, not through the double read above.
    case Format::Integer: numberCell(p, double(v.toLongLong()), maskOf(f)); return;
    case Format::Counter: numberCell(p, number, maskOf(f)); return;
    case Format::Money:
    case Format::MoneyEuro:
    case Format::Decimal2:
    case Format::Plain2:
        // Amounts are rounded half to even at two places before they are stored, e.g. 0.125 gives
        // 0.12 and 0.375 gives 0.38.
        numberCell(p, money ? v.value<Money>().roundedHalfEven(2).toDouble() : roundHalfEven(number, 2), maskOf(f));
        return;
    case Format::Date: {
        // A date may come as a QDate, a QDateTime or text; text is read from its first ten
        // characters as an ISO date, dropping any time after them.
        const QDate d = v.typeId() == QMetaType::QDate         ? v.toDate()
                        : v.typeId() == QMetaType::QDateTime ? v.toDateTime().date()
                                                             : dateFromIso(v.toString().left(10));
        if (d.isValid())
            dateCell(p, d, QTime(), maskOf(f));
        return;
    }
    case Format::Time: {
        const QTime t = v.typeId() == QMetaType::QTime ? v.toTime() : timeFromIso(v.toString());
        if (t.isValid())
            dateCell(p, QDate(), t, maskOf(f));
        return;
    }
    case Format::Auto: break;
    }
    // As formatValue and the datasets print a value of each type.
    if (money) {
        numberCell(p, v.value<Money>().roundedHalfEven(2).toDouble(), QStringLiteral("#,##0.00"));
        return;
    }
    switch (v.typeId()) {
    case QMetaType::QDate: dateCell(p, v.toDate(), QTime(), QStringLiteral("dd/mm/yyyy")); return;
    case QMetaType::QTime: dateCell(p, QDate(), v.toTime(), QStringLiteral("hh:mm")); return;
    case QMetaType::QDateTime:
        dateCell(p, v.toDateTime().date(), v.toDateTime().time(), QStringLiteral("dd/mm/yyyy hh:mm:ss"));
        return;
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: numberCell(p, number, QStringLiteral("General")); return;
    default: return;   // text stays text, codes with their leading zeros among it
    }
}

// The cell of a text worked out by the listing itself but declared in a number or date
// format: read back as that format printed it.
void cellFromText(PageItem &p, const QString &text, Format f)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return;
    switch (f) {
    case Format::Integer:
    case Format::Money:
    case Format::MoneyEuro:
    case Format::Decimal2:
    case Format::Plain2:
    case Format::Counter: {
        // "1.234,56 €" in MoneyEuro loses the " €" and the group points and becomes 1234.56; a
        // Counter printed as "3,5" becomes 3.5.
        QString n = t;
        if (n.endsWith(QStringLiteral(" €")))
            n.chop(2);
        // Grouped formats put a point every three digits; the others print none.
        if (f != Format::Counter && f != Format::Plain2)
            n.remove(QLatin1Char('.'));
        n.replace(QLatin1Char(','), QLatin1Char('.'));
        bool ok = false;
        const double v = n.toDouble(&ok);
        if (ok)
            numberCell(p, v, maskOf(f));
        return;
    }
    case Format::Date: {
        // Only the exact printed form dd/MM/yyyy is read; any other text stays text.
        const QDate d = QDate::fromString(t, QStringLiteral("dd/MM/yyyy"));
        if (d.isValid())
            dateCell(p, d, QTime(), maskOf(f));
        return;
    }
    case Format::Time: {
        const QTime tm = QTime::fromString(t, QStringLiteral("hh:mm"));
        if (tm.isValid())
            dateCell(p, QDate(), tm, maskOf(f));
        return;
    }
    case Format::Auto:
    case Format::Text: return;
    }
}

// Each layout is laid out by one run and begins on a new page; page numbers continue across
// layouts, since they come from the document's page count.
class Engine {
public:
    Engine(Document &doc, const RenderOptions &opt) : doc_(doc), opt_(opt) {}

    bool run(Layout &lay);
    void finish();

private:
    void startPage(const RowSource *row = nullptr);
    void endPage();
    bool placeBand(const Band &b, const RowSource *row, bool checkSpace = true);
    void emitBand(const Band &b, const RowSource *row, double top, std::vector<PageItem> &out,
                  std::vector<std::pair<size_t, QString>> &counts, double &height);
    QString itemText(const Item &i, const RowSource *row);
    void setCell(PageItem &p, const Item &i, const RowSource *row) const;
    QString groupKey(const Group &g, const RowSource &row) const;
    void collectAggs(const Band &b, int scope);
    void accumulate(const RowSource &row);
    void resetFrom(int group);
    bool tellProgress();

    Document &doc_;
    const RenderOptions &opt_;
    Layout *lay_ = nullptr;
    // The page being laid out; the document gets it whole when it ends.
    Page page_;
    // Items of the open page that print the run's page count, with their prefixes.
    std::vector<std::pair<size_t, QString>> pageTotals_;
    // Limits the title band to the first page of each layout.
    bool firstPageOfLayout_ = false;
    // False while only the page header, title and column header are on the page; a band that does
    // not fit on such a page is placed anyway, instead of breaking again and again.
    bool pageHasBody_ = false;
    // A break asked for after a band is taken only when the next band placed with space checks
    // arrives.
    bool breakPending_ = false;
    // y_ is the top of the next band on the page; bottom_ is where the page footer starts.
    double y_ = 0;
    double bottom_ = 0;
    // detailCount_ counts the details placed in this layout; recordNumber_ is the number of the
    // detail being placed, printed by RecordNumber and used to alternate the detail's fill.
    int detailCount_ = 0;
    int recordNumber_ = 0;
    // Rows read so far, used for the progress percentage.
    int rowsDone_ = 0;
    bool cancelled_ = false;
    // Keyed by the item's address in the layout, so the layout's items must stay in place during a
    // run.
    std::unordered_map<const Item *, AggState> aggs_;
    // How many times each alternating band other than the detail has printed.
    std::unordered_map<const Band *, int> alternation_;
    // The last detail row placed on the current page, for the page's overlay.
    std::optional<QVariantMap> pageRow_;
};

// A group's key function wins over its field; a null field keys as empty text, so null and empty
// values fall in one group.
QString Engine::groupKey(const Group &g, const RowSource &row) const
{
    if (g.key)
        return g.key(row);
    const QVariant v = row.value(g.field);
    return v.isNull() ? QString() : v.toString();
}

// Registers every aggregate of a band and of its child bands with a scope: the group's index for a
// group footer, -1 for bands totalled over the whole run.
void Engine::collectAggs(const Band &b, int scope)
{
    for (const Item &i : b.items)
        if (i.kind == Item::Kind::Aggregate)
            aggs_[&i].scope = scope;
    for (const Band &c : b.children)
        collectAggs(c, scope);
}

void Engine::accumulate(const RowSource &row)
{
    // Each placed detail feeds every registered total, whatever band holds it. count rises before
    // the value is read, so it also counts rows whose value is null, and Count totals stop there.
    for (auto &[item, st] : aggs_) {
        ++st.count;
        if (item->agg == Agg::Count)
            continue;
        QVariant v;
        if (item->expr) {
            // An expression's total adds up its text as an amount.
            const auto m = Money::parse(item->expr(row));
            if (m) v = QVariant::fromValue(*m);
        } else {
            v = row.value(item->field);
        }
        if (v.isNull())
            continue;
        // Money values add exactly into money and as a double into number; other values reach
        // money through Money::fromDb.
        if (v.metaType() == QMetaType::fromType<Money>()) {
            st.money += v.value<Money>();
            st.number += v.value<Money>().toDouble();
        } else {
            st.money += Money::fromDb(v);
            st.number += v.toDouble();
        }
    }
}

// Zeroes the totals of the changed group and of the groups inside it, keeping their scope;
// run-wide totals (-1) are never reset. With groups 0 and 1, a change at 1 resets scope 1 only,
// and a change at 0 resets both.
void Engine::resetFrom(int group)
{
    for (auto &[item, st] : aggs_)
        if (st.scope >= group)
            st = AggState{st.scope};
}

QString Engine::itemText(const Item &i, const RowSource *row)
{
    switch (i.kind) {
    case Item::Kind::Text: return i.text;
    case Item::Kind::Field: {
        // Without a row (the page footer, or a summary with no rows) a field prints only its label
        // and suffix.
        if (!row)
            return i.text + i.suffix;
        const QString t = i.format == Format::Auto ? row->text(i.field) : formatValue(row->value(i.field), i.format);
        return i.text + t + i.suffix;
    }
    case Item::Kind::Expr: return i.text + (row && i.expr ? i.expr(*row) : QString()) + i.suffix;
    case Item::Kind::Computed:
        if (i.valueOf)
            return i.text + formatValue(i.valueOf(), i.format) + i.suffix;
        return i.text + (i.compute ? i.compute() : QString()) + i.suffix;
    case Item::Kind::System: {
        QString v;
        switch (i.sys) {
        // The page being built is not yet in doc_.pages, so its number is their count plus one.
        case Sys::PageNumber: v = QString::number(doc_.pages.size() + 1); break;
        case Sys::PageCount: v = QString(); break;   // filled at the end
        case Sys::Date: v = opt_.printedAt.date().toString(QStringLiteral("dd/MM/yyyy")); break;
        case Sys::Time: v = opt_.printedAt.time().toString(QStringLiteral("hh:mm")); break;
        case Sys::DetailCount: v = QString::number(detailCount_); break;
        case Sys::RecordNumber: v = QString::number(recordNumber_); break;
        }
        return i.text + v + i.suffix;
    }
    case Item::Kind::Aggregate: {
        const auto it = aggs_.find(&i);
        // An aggregate in a band that run does not register (a group header, say) prints a zero
        // total.
        const AggState st = it == aggs_.end() ? AggState{} : it->second;
        QString v;
        // Average divides the double sum by the count: 10, 20 and 30 give 60 / 3 = 20 in Decimal2,
        // and with no rows it prints 0. Money formats print the exact money sum, and other formats
        // the double sum, with Auto as Decimal2.
        if (i.agg == Agg::Count)
            v = formatValue(st.count, Format::Integer);
        else if (i.agg == Agg::Average)
            v = formatValue(st.count > 0 ? st.number / double(st.count) : 0.0,
                            i.format == Format::Auto ? Format::Decimal2 : i.format);
        else if (i.format == Format::Money || i.format == Format::MoneyEuro)
            v = formatValue(QVariant::fromValue(st.money), i.format);
        else
            v = formatValue(st.number, i.format == Format::Auto ? Format::Decimal2 : i.format);
        return i.text + v + i.suffix;
    }
    default: return {};
    }
}

void Engine::setCell(PageItem &p, const Item &i, const RowSource *row) const
{
    // A label printed with the value ("Total: 12,00") is text as a whole.
    if (!i.text.isEmpty() || !i.suffix.isEmpty())
        return;
    // Each kind takes its cell value from the same source as its text in itemText, so a
    // spreadsheet gets the number behind what the page prints; text, system and other kinds stay
    // text.
    switch (i.kind) {
    case Item::Kind::Field:
        if (row)
            cellFromValue(p, row->value(i.field), i.format);
        return;
    case Item::Kind::Computed:
        if (i.valueOf) {
            cellFromValue(p, i.valueOf(), i.format);
            return;
        }
        // Without valueOf a computed item has only its text, which is read back the way its format
        // prints it.
        cellFromText(p, p.text, i.format);
        return;
    case Item::Kind::Expr: cellFromText(p, p.text, i.format); return;
    // Uses the same choice of sum and format as itemText, so the cell matches the printed total.
    case Item::Kind::Aggregate: {
        const auto it = aggs_.find(&i);
        const AggState st = it == aggs_.end() ? AggState{} : it->second;
        if (i.agg == Agg::Count)
            cellFromValue(p, st.count, Format::Integer);
        else if (i.agg == Agg::Average)
            cellFromValue(p, st.count > 0 ? st.number / double(st.count) : 0.0, i.format == Format::Auto ? Format::Decimal2 : i.format);
        else if (i.format == Format::Money || i.format == Format::MoneyEuro)
            cellFromValue(p, QVariant::fromValue(st.money), i.format);
        else
            cellFromValue(p, st.number, i.format == Format::Auto ? Format::Decimal2 : i.format);
        return;
    }
    default: return;
    }
}

// Lays out a band's items at `top` (page coordinates); `height` returns how tall the band came out.
void Engine::emitBand(const Band &b, const RowSource *row, double top, std::vector<PageItem> &out,
                      std::vector<std::pair<size_t, QString>> &counts, double &height)
{
    // Item rects are relative to the band; the left margin and the band's top place them on the
    // page.
    const double left = lay_->margins.left();
    height = b.height;
    // The band's background goes first so its items print over it; its height is known last.
    size_t background = out.size();
    const QColor fill = b.fillOf ? b.fillOf() : b.fill;
    // A band with fillOf is filled whenever the colour it gives is valid. An alternating band is
    // filled on even counts: the detail by recordNumber_ (records 2, 4, ...), other bands by their
    // own print count, which placeBand has already raised, so their 2nd, 4th, ... prints.
    const bool filled = fill.isValid()
                        && (b.fillOf || !b.alternateFill
                            || (&b == &lay_->detail ? recordNumber_ : alternation_[&b]) % 2 == 0);
    if (filled) {
        PageItem f;
        f.kind = PageItem::Kind::Box;
        f.lineWidth = 0;
        f.fill = fill;
        out.push_back(std::move(f));
    }
    for (const Item &i : b.items) {
        PageItem p;
        p.font = i.font;
        p.align = i.align;
        p.lineWidth = i.lineWidth;
        p.fill = i.fill;
        p.rect = i.rect.translated(left, top);
        switch (i.kind) {
        case Item::Kind::Line: p.kind = PageItem::Kind::Line; out.push_back(std::move(p)); continue;
        case Item::Kind::Box: p.kind = PageItem::Kind::Box; out.push_back(std::move(p)); continue;
        case Item::Kind::Picture:
            p.kind = PageItem::Kind::Picture;
            p.image = i.image;
            out.push_back(std::move(p));
            continue;
        case Item::Kind::Chart:
            p.kind = PageItem::Kind::Chart;
            // Each printed chart gets a Chart of its own, built now from chartOf when there is
            // one, else an empty chart.
            p.chart = std::make_shared<const Chart>(i.chartOf ? i.chartOf() : Chart());
            out.push_back(std::move(p));
            continue;
        default: break;
        }
        p.kind = PageItem::Kind::Text;
        p.color = i.color;
        p.background = i.background;
        if (i.colorOf && row)
            if (const QColor c = i.colorOf(*row); c.isValid())
                p.color = c;
        if (i.fontOf && row)
            p.font = i.fontOf(*row);
        const QString text = itemText(i, row);
        // The page-count item's position in this band's output is kept with its leading text, and
        // the total replaces the text when the pages are read after finish.
        if (i.kind == Item::Kind::System && i.sys == Sys::PageCount)
            counts.emplace_back(out.size(), i.text);
        if (!i.stretch) {
            p.text = text;
            setCell(p, i, row);
            out.push_back(std::move(p));
            continue;
        }
        // A stretching item becomes one item per wrapped line, each one item height below the
        // last: a 5 mm item at top 2 wrapping into 3 lines makes the band at least 2 + 3*5 = 17 mm
        // tall.
        const QStringList lines = wrapText(text, p.font, i.rect.width());
        const double lh = i.rect.height();
        for (int n = 0; n < lines.size(); ++n) {
            PageItem l = p;
            l.rect = QRectF(left + i.rect.left(), top + i.rect.top() + n * lh, i.rect.width(), lh);
            l.text = lines[n];
            out.push_back(std::move(l));
        }
        // An empty text still counts as one line.
        height = std::max(height, i.rect.top() + std::max<qsizetype>(1, lines.size()) * lh);
    }
    // The background box was pushed with no size; it now spans the printable width and the band's
    // final height.
    if (filled)
        out[background].rect = QRectF(left, top, lay_->printableWidth(), height);
}

// Returns false when printIf or onPrint hides the band, otherwise true, also for an empty band.
// Bands placed with checkSpace false never break the page and do not count as body.
bool Engine::placeBand(const Band &b, const RowSource *row, bool checkSpace)
{
    if (b.isEmpty() && b.children.empty())
        return true;
    if (b.printIf && row && !b.printIf(*row))
        return false;
    // A break asked for earlier happens here, before anything of this band is decided.
    if (breakPending_ && checkSpace) {
        breakPending_ = false;
        endPage();
        startPage(row);
    }
    bool breakAfter = false;
    if (b.onPrint) {
        // The hook sees where the band would really start, after any pending break.
        BandPrint ctx;
        ctx.row = row;
        ctx.top = y_;
        ctx.height = b.height;
        if (!b.onPrint(ctx))
            return false;
        // newPageBefore breaks only when the page already has body, so a band that is first on its
        // page leaves no empty page behind.
        if (ctx.newPageBefore && checkSpace && pageHasBody_) {
            endPage();
            startPage(row);
        }
        breakAfter = ctx.newPageAfter;
    }
    // Counted before layout, so a band laid out again on a new page keeps the same fill.
    if (b.alternateFill && &b != &lay_->detail)
        ++alternation_[&b];
    std::vector<PageItem> items;
    std::vector<std::pair<size_t, QString>> counts;
    double h = 0;
    emitBand(b, row, y_, items, counts, h);
    // A band taller than the room left moves to a new page, unless the page has no body yet, in
    // which case it stays and runs past bottom_. The 1e-6 absorbs rounding, so a band that fits
    // exactly stays.
    if (checkSpace && y_ + h > bottom_ + 1e-6 && pageHasBody_) {
        // Lay out again on a new page: positions and page numbers change.
        endPage();
        startPage(row);
        items.clear();
        counts.clear();
        emitBand(b, row, y_, items, counts, h);
    }
    // Page-count positions are relative to the band's items, and base turns them into positions on
    // the page.
    const size_t base = page_.items.size();
    for (const auto &[index, prefix] : counts)
        pageTotals_.emplace_back(base + index, prefix);
    for (PageItem &p : items)
        page_.items.push_back(std::move(p));
    y_ += h;
    if (checkSpace)
        pageHasBody_ = true;
    if (b.afterPrint)
        b.afterPrint(row);
    // Child bands follow their parent with the same row and the same checkSpace, and may break the
    // page themselves.
    for (const Band &c : b.children)
        placeBand(c, row, checkSpace);
    // The break waits for the next band placed with space checks, so a break after the last band
    // makes no empty page.
    if (b.newPageAfter || breakAfter)
        breakPending_ = true;
    return true;
}

// Resets the page, then places the fixed bands with checkSpace false; bottom_ keeps room for the
// page footer.
void Engine::startPage(const RowSource *row)
{
    page_.items.clear();
    pageTotals_.clear();
    y_ = lay_->margins.top();
    const QSizeF size = lay_->pageSizeMm();
    bottom_ = size.height() - lay_->margins.bottom() - lay_->pageFooter.height;
    pageHasBody_ = false;
    // The page's bands read the row that opens the page (the client a page is about).
    placeBand(lay_->pageHeader, row, false);
    if (firstPageOfLayout_) {
        firstPageOfLayout_ = false;
        placeBand(lay_->titleBand, row, false);
    }
    placeBand(lay_->columnHeader, row, false);
}

void Engine::endPage()
{
    // The footer goes at the reserved bottom, whatever height the body reached, and it gets no
    // row.
    y_ = bottom_;
    placeBand(lay_->pageFooter, nullptr, false);
    if (!lay_->pageOverlay.isEmpty()) {
        // Laid out last (it reads the page's last row) but kept first, so the bands print over it.
        std::vector<PageItem> items;
        std::vector<std::pair<size_t, QString>> counts;
        double h = 0;
        SnapshotSource row(pageRow_.value_or(QVariantMap()));
        emitBand(lay_->pageOverlay, pageRow_ ? &row : nullptr, lay_->margins.top(), items, counts, h);
        // Overlay items go in front of the page's items, so every recorded page-count position
        // moves by their number: with 3 overlay items, an entry at 10 becomes 13.
        for (auto &slot : pageTotals_)
            slot.first += items.size();
        for (const auto &[index, prefix] : counts)
            pageTotals_.emplace_back(index, prefix);
        page_.items.insert(page_.items.begin(), std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
    }
    pageRow_.reset();
    // The page goes to the document with its page-count positions; a new page opens only when
    // startPage is called again.
    doc_.pages.push_back(page_, pageTotals_);
    page_.items.clear();
    pageTotals_.clear();
    // The result is not used here; run's loop sees a cancel through cancelled_.
    tellProgress();
}

bool Engine::tellProgress()
{
    if (!opt_.progress || cancelled_)
        return !cancelled_;
    const RowSource *rows = lay_->source();
    const int size = rows ? rows->size() : -1;
    // 250 of 1,000 rows give 25. The value stays at 99 or below until render reports 100 at the
    // end, and a source of unknown size reports 50.
    const int percent = size > 0 ? std::min(99, rowsDone_ * 100 / size) : 50;
    if (!opt_.progress(doc_, percent))
        cancelled_ = true;
    return !cancelled_;
}

bool Engine::run(Layout &lay)
{
    lay_ = &lay;
    if (lay.beforePrint)
        lay.beforePrint(lay);
    aggs_.clear();
    const auto &groups = lay.groups();
    // Totals are registered again for each run: group footers by group index, so they reset with
    // their group; summary, page footer, title and detail totals cover the whole layout.
    for (size_t g = 0; g < groups.size(); ++g)
        collectAggs(groups[g].footer, int(g));
    collectAggs(lay.summary, -1);
    collectAggs(lay.pageFooter, -1);
    collectAggs(lay.titleBand, -1);
    collectAggs(lay.detail, -1);
    rowsDone_ = 0;
    detailCount_ = 0;
    recordNumber_ = 0;
    alternation_.clear();
    firstPageOfLayout_ = true;
    breakPending_ = false;
    RowSource *rows = lay.source();
    // The first page opens on the first row, so the page bands can show it; with no rows they get
    // none.
    bool any = rows && rows->first();
    startPage(any ? rows : nullptr);

    std::vector<QString> keys(groups.size());
    SnapshotSource last;
    bool started = false;
    while (any && !cancelled_) {
        // The outermost group whose key changed; its footers and those inside it close.
        int changed = started ? -1 : 0;
        // Before the first row, changed starts at 0, so every header prints; afterwards -1 means
        // no key changed. Only the outermost change is kept, but every key is updated. With groups
        // client and invoice, a new client gives 0: the invoice footer and then the client footer
        // close, and both headers open.
        for (size_t g = 0; g < groups.size(); ++g) {
            const QString k = groupKey(groups[g], *rows);
            if (changed < 0 && k != keys[g])
                changed = int(g);
            keys[g] = k;
        }
        if (groups.empty())
            changed = -1;
        if (changed >= 0) {
            // Footers close innermost first and read the closing group's last row through last.
            if (started)
                for (int g = int(groups.size()) - 1; g >= changed; --g)
                    placeBand(groups[size_t(g)].footer, &last);
            // Totals reset after the footers have printed them and before the new group's rows add
            // up.
            resetFrom(changed);
            for (size_t g = size_t(changed); g < groups.size(); ++g)
                placeBand(groups[g].header, rows);
        }
        started = true;
        if (!lay.detail.printIf || lay.detail.printIf(*rows)) {
            // Counted once placed: a footer closing the page before this row leaves it out.
            recordNumber_ = detailCount_ + 1;
            // A detail its hook hides is neither counted nor added up.
            if (placeBand(lay.detail, rows)) {
                // Kept only when there is an overlay, which shows this row when the page ends.
                if (!lay.pageOverlay.isEmpty())
                    pageRow_ = rows->snapshot();
                ++detailCount_;
                accumulate(*rows);
            }
        }
        // A snapshot is taken only when a group footer or a summary may read it.
        if (!groups.empty() || !lay.summary.isEmpty())
            last = SnapshotSource(rows->snapshot());
        ++rowsDone_;
        any = rows->next();
    }
    // A cancel returns before the footers and the summary, and the open page never reaches the
    // document.
    if (cancelled_)
        return false;
    if (started)
        for (int g = int(groups.size()) - 1; g >= 0; --g)
            placeBand(groups[size_t(g)].footer, &last);
    // A break asked for by the last band does not move the summary to a new page.
    breakPending_ = false;
    // With no rows the summary gets no row, and its totals print as zero.
    placeBand(lay.summary, started ? &last : nullptr);
    doc_.detailCount += detailCount_;
    endPage();
    return !cancelled_;
}

void Engine::finish()
{
    // Called after every layout has run, so page-count items decode with the total over all
    // layouts.
    doc_.pages.setPageCount(int(doc_.pages.size()));
}

} // namespace

std::shared_ptr<Document> render(Layout &layout, const RenderOptions &opt)
{
    return render(std::vector<Layout *>{&layout}, opt);
}

// With no rows, returns a finished, empty document with the layout's title and page format, and no
// page is laid out.
std::shared_ptr<Document> renderIfAny(Layout &layout, bool rows, const RenderOptions &opt)
{
    if (rows)
        return render(layout, opt);
    auto doc = std::make_shared<Document>();
    doc->title = layout.title;
    doc->pageLayout = QPageLayout(layout.pageSize, layout.orientation, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    doc->finished = true;
    return doc;
}

std::shared_ptr<Document> render(const std::vector<Layout *> &composite, const RenderOptions &options)
{
    // The face is registered before the first measure, not in the middle of a page.
    ensureFonts();
    auto doc = std::make_shared<Document>();
    RenderOptions opt = options;
    // One print time serves every layout, so all pages show the same date and time.
    if (!opt.printedAt.isValid())
        opt.printedAt = QDateTime::currentDateTime();
    // With no layouts, the document returned is empty and not marked finished.
    if (composite.empty())
        return doc;
    const Layout &first = *composite.front();
    doc->title = first.title;
    // The page format comes from the first layout only, with zero margins, because the layouts'
    // margins are already in the item positions.
    doc->pageLayout = QPageLayout(first.pageSize, first.orientation, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    Engine engine(*doc, opt);
    for (Layout *lay : composite)
        if (!engine.run(*lay))
            return doc;   // the page begun after the stop never reached the document
    engine.finish();
    doc->finished = true;
    // The 100% report comes only after finished has been set.
    if (opt.progress)
        opt.progress(*doc, 100);
    return doc;
}

} // namespace ravelmon::report
