/*
 * Turns cell values into printed text, supplies three row cursors (dataset, prepared query,
 * in-memory rows) that a detail band walks, and builds bands from chained helpers that grow each
 * band's height to fit its items. Layout spreads column headings, detail fields, a standard header
 * and a standard footer across the printable width. It pushes that width into its bands through
 * setWidths, so the page has to be set before the helpers place anything. Document renders
 * finished pages as a plain-text dump for comparisons.
 */
#include "report.h"

#include <QSqlError>
#include <QSqlRecord>

#include "platform/dataset.h"
#include "platform/dates.h"
#include "platform/errors.h"
#include "platform/money.h"
#include "platform/number_text.h"
#include "platform/session.h"

namespace ravelmon::report {

// ------------------------------------------------------------------ formatting

namespace {

// A Money variant prints through its own toString. Anything else that converts to a double goes
// through Money::fromDouble. Text that doesn't convert, such as "abc", comes back unchanged.
QString moneyText(const QVariant &v, bool euro)
{
    // Only a variant actually holding a Money takes this branch; an int or a double that merely
    // converts goes the double route below.
    if (v.canConvert<Money>() && v.metaType() == QMetaType::fromType<Money>())
        return v.value<Money>().toString(euro);
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok)
        return v.toString();
    return Money::fromDouble(d).toString(euro);
}

} // namespace

// A null or invalid value is empty whatever the format. An explicit format is handled in the first
// switch, and Auto falls through to a choice by the value's stored type.
QString formatValue(const QVariant &v, Format f)
{
    if (v.isNull() || !v.isValid())
        return QString();
    switch (f) {
    case Format::Text: return v.toString();
    case Format::Integer: return groupedNumber(double(v.toLongLong()), 0);
    case Format::Counter: return counterText(v);
    case Format::Money: return moneyText(v, false);
    case Format::MoneyEuro: return moneyText(v, true);
    case Format::Decimal2: {
        if (v.metaType() == QMetaType::fromType<Money>())
            return groupedNumber(v.value<Money>().toDouble(), 2);
        return groupedNumber(v.toDouble(), 2);
    }
    case Format::Plain2: {
        if (v.metaType() == QMetaType::fromType<Money>())
            return plainNumber(v.value<Money>().toDouble(), 2);
        return plainNumber(v.toDouble(), 2);
    }
    case Format::Date: {
        if (v.typeId() == QMetaType::QDate) return formatDate(v.toDate());
        if (v.typeId() == QMetaType::QDateTime) return formatDate(v.toDateTime().date());
        // Only the first ten characters are parsed, so an ISO date-time string reads as its date
        // part. Text that isn't a valid date prints as it came.
        const QDate d = dateFromIso(v.toString().left(10));
        return d.isValid() ? formatDate(d) : v.toString();
    }
    case Format::Time: {
        // A QTime is used as it is and anything else is parsed as ISO text; an unparsable value
        // prints raw rather than empty.
        const QTime t = v.typeId() == QMetaType::QTime ? v.toTime() : timeFromIso(v.toString());
        return t.isValid() ? t.toString(QStringLiteral("hh:mm")) : v.toString();
    }
    case Format::Auto: break;
    }
    // Auto chooses by stored type: date-times keep their seconds, bools print as Sí/No, and
    // doubles go through counterText.
    switch (v.typeId()) {
    case QMetaType::QDate: return formatDate(v.toDate());
    case QMetaType::QTime: return formatTime(v.toTime());
    case QMetaType::QDateTime: return v.toDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
    case QMetaType::Bool: return v.toBool() ? QStringLiteral("Sí") : QStringLiteral("No");
    case QMetaType::Double: return counterText(v.toDouble());
    default: break;
    }
    if (v.metaType() == QMetaType::fromType<Money>())
        return v.value<Money>().toString();
    return v.toString();
}

// ------------------------------------------------------------------ sources

QString RowSource::text(const QString &field) const { return formatValue(value(field), Format::Auto); }

// An inactive dataset is opened on the first walk. Later calls just rewind, so a second walk
// starts again from the first record.
bool DatasetSource::first()
{
    if (!ds_.isActive())
        ds_.open();
    ds_.first();
    return !ds_.isEmpty();
}

// Returns false once the cursor has moved past the last record.
bool DatasetSource::next()
{
    ds_.next();
    return !ds_.eof();
}

QVariant DatasetSource::value(const QString &field) const
{
    // Money columns come as Money already, so totals are exact.
    return ds_.value(field);
}

// Uses the dataset field's own display text instead of formatValue, so the dataset's formatting
// rules apply.
QString DatasetSource::text(const QString &field) const { return ds_.field(field).displayText(); }

// Copies every column named in the dataset's definition, read through value() so Money columns
// stay Money.
QVariantMap DatasetSource::snapshot() const
{
    QVariantMap m;
    for (const Column &c : ds_.def().columns())
        m.insert(c.name, value(c.name));
    return m;
}

// Every field of the current record, keyed by its name and read by index.
QVariantMap QuerySource::snapshot() const
{
    QVariantMap m;
    const QSqlRecord r = q_->record();
    for (int i = 0; i < r.count(); ++i)
        m.insert(r.fieldName(i), q_->value(i));
    return m;
}

// Gives -1 until the dataset is active, i.e. before first() has opened it.
int DatasetSource::size() const { return ds_.isActive() ? ds_.recordCount() : -1; }

// Runs exec when any one of three things holds: an earlier walk set walked_, the query isn't
// active, or it isn't positioned before its first row. So a freshly executed query is read without
// running twice, and every later first() reruns it.
bool QuerySource::first()
{
    // A query already walked (or never run) is executed again from its bound values.
    const QSqlQuery &q = q_->qt();
    if (walked_ || !q.isActive() || q.at() != QSql::BeforeFirstRow)
        q_->exec(QStringLiteral("leyendo los datos del listado"));
    walked_ = true;
    return q_->next();
}

bool QuerySource::next() { return q_->next(); }

QVariant QuerySource::value(const QString &field) const
{
    // A field the query does not have prints empty, as it always has.
    q_->checkConnection();
    return q_->qt().value(field);
}

VectorSource::VectorSource(std::vector<QVariantMap> rows)
{
    rows_.reserve(rows.size());
    for (const QVariantMap &r : rows)
        add(r);
}

// The row vector starts with one slot per column known so far. A key not seen before gets the next
// index, and the vector grows to match. For example, {a,b} then {b,c} gives a=0, b=1, c=2; the
// first row keeps two slots and the second has an invalid slot 0.
void VectorSource::add(const QVariantMap &row)
{
    std::vector<QVariant> values(size_t(names_.size()));
    for (auto it = row.begin(); it != row.end(); ++it) {
        auto c = columns_.constFind(it.key());
        if (c == columns_.constEnd()) {
            c = columns_.insert(it.key(), int(names_.size()));
            names_ << it.key();
            // Needed because values was sized before this column existed.
            values.resize(size_t(names_.size()));
        }
        values[size_t(*c)] = it.value();
    }
    rows_.push_back(std::move(values));
}

// Gives an invalid value before the first row or past the last. It does the same for an unknown
// field or for a column added after this row was stored, which is why the row is bounds-checked.
QVariant VectorSource::value(const QString &field) const
{
    if (pos_ < 0 || pos_ >= int(rows_.size()))
        return QVariant();
    const auto c = columns_.constFind(field);
    const std::vector<QVariant> &row = rows_[size_t(pos_)];
    return c == columns_.constEnd() || size_t(*c) >= row.size() ? QVariant() : row[size_t(*c)];
}

// Invalid slots are skipped, so a row lacking a column gives no key for it rather than a null
// entry.
QVariantMap VectorSource::snapshot() const
{
    QVariantMap out;
    if (pos_ < 0 || pos_ >= int(rows_.size()))
        return out;
    const std::vector<QVariant> &row = rows_[size_t(pos_)];
    for (size_t i = 0; i < row.size(); ++i)
        if (row[i].isValid())
            out.insert(names_[qsizetype(i)], row[i]);
    return out;
}

// ------------------------------------------------------------------ bands

Band &Band::add(Item item)
{
    // The item is stored first and then measured. The band's height only ever grows to the lowest
    // item bottom, never shrinks.
    items.push_back(std::move(item));
    const Item &i = items.back();
    // A line's rect is built from its two endpoints and may be inverted. For example, from y 5 to
    // y 2 gives top 5 and bottom 2, so the larger one counts.
    const double bottom = i.kind == Item::Kind::Line ? std::max(i.rect.top(), i.rect.bottom()) : i.rect.bottom();
    if (bottom > height)
        height = bottom;
    return *this;
}

namespace {
// A positioned item with its font and alignment; each kind fills in the rest.
Item placed(Item::Kind kind, double x, double y, double w, double h, Font f, Align a)
{
    Item i;
    i.kind = kind;
    i.rect = QRectF(x, y, w, h);
    i.font = f;
    i.align = a;
    return i;
}
} // namespace

Band &Band::text(double x, double y, double w, double h, const QString &t, Font f, Align a)
{
    Item i = placed(Item::Kind::Text, x, y, w, h, f, a);
    i.text = t;
    return add(std::move(i));
}

Band &Band::field(double x, double y, double w, double h, const QString &fieldName, Format fmt, Align a, Font f)
{
    Item i = placed(Item::Kind::Field, x, y, w, h, f, a);
    i.field = fieldName;
    i.format = fmt;
    return add(std::move(i));
}

Band &Band::expr(double x, double y, double w, double h, Expr e, Align a, Font f)
{
    Item i = placed(Item::Kind::Expr, x, y, w, h, f, a);
    i.expr = std::move(e);
    return add(std::move(i));
}

Band &Band::system(double x, double y, double w, double h, Sys s, const QString &prefix, Align a, Font f)
{
    Item i = placed(Item::Kind::System, x, y, w, h, f, a);
    i.sys = s;
    i.text = prefix;
    return add(std::move(i));
}

Band &Band::sum(double x, double y, double w, double h, const QString &fieldName, Format fmt, Align a, Font f)
{
    Item i = placed(Item::Kind::Aggregate, x, y, w, h, f, a);
    i.agg = Agg::Sum;
    i.field = fieldName;
    i.format = fmt;
    return add(std::move(i));
}

// Count reads no field: it prints its prefix and the running count with Integer grouping.
Band &Band::count(double x, double y, double w, double h, const QString &prefix, Align a, Font f)
{
    Item i = placed(Item::Kind::Aggregate, x, y, w, h, f, a);
    i.agg = Agg::Count;
    i.text = prefix;
    i.format = Format::Integer;
    return add(std::move(i));
}

Band &Band::average(double x, double y, double w, double h, const QString &fieldName, Format fmt, Align a, Font f)
{
    Item i = placed(Item::Kind::Aggregate, x, y, w, h, f, a);
    i.agg = Agg::Average;
    i.field = fieldName;
    i.format = fmt;
    return add(std::move(i));
}

Band &Band::computed(double x, double y, double w, double h, std::function<QString()> fn, Align a, Font f)
{
    Item i = placed(Item::Kind::Computed, x, y, w, h, f, a);
    i.compute = std::move(fn);
    return add(std::move(i));
}

Band &Band::computed(double x, double y, double w, double h, std::function<QVariant()> value, Format fmt, Align a, Font f)
{
    Item i = placed(Item::Kind::Computed, x, y, w, h, f, a);
    i.valueOf = std::move(value);
    i.format = fmt;
    return add(std::move(i));
}

// The rect is one line high; stretch lets the renderer wrap the text and enlarge the band beyond
// it.
Band &Band::memo(double x, double y, double w, double lineHeight, const QString &fieldName, Font f)
{
    Item i;
    i.kind = Item::Kind::Field;
    i.rect = QRectF(x, y, w, lineHeight);
    i.field = fieldName;
    i.format = Format::Text;
    i.font = f;
    i.stretch = true;
    return add(std::move(i));
}

// The endpoints are kept as topLeft and bottomRight unnormalized, which is how page lines are read
// back.
Band &Band::line(double x1, double y1, double x2, double y2, double width)
{
    Item i;
    i.kind = Item::Kind::Line;
    i.rect = QRectF(QPointF(x1, y1), QPointF(x2, y2));
    i.lineWidth = width;
    return add(std::move(i));
}

Band &Band::hline(double y, double x1, double x2)
{
    // The right margin is the printableWidth this band holds when hline is called, 190 until the
    // layout sets it.
    return line(x1, y, x2 < 0 ? printableWidth : x2, y);
}

Band &Band::box(double x, double y, double w, double h, double width)
{
    Item i;
    i.kind = Item::Kind::Box;
    i.rect = QRectF(x, y, w, h);
    i.lineWidth = width;
    return add(std::move(i));
}

Band &Band::fillRect(double x, double y, double w, double h, const QColor &colour)
{
    Item i;
    i.kind = Item::Kind::Box;
    i.rect = QRectF(x, y, w, h);
    // A width of 0 leaves the filled box without a frame.
    i.lineWidth = 0;
    i.fill = colour;
    return add(std::move(i));
}

Band &Band::picture(double x, double y, double w, double h, const QImage &image)
{
    Item i;
    i.kind = Item::Kind::Picture;
    i.rect = QRectF(x, y, w, h);
    i.image = image;
    return add(std::move(i));
}

Band &Band::chart(double x, double y, double w, double h, Chart c)
{
    // Wraps the fixed chart in a lambda returning a copy, so both forms store the data the same
    // way in chartOf.
    return chart(x, y, w, h, [c = std::move(c)] { return c; });
}

Band &Band::chart(double x, double y, double w, double h, std::function<Chart()> c)
{
    Item i;
    i.kind = Item::Kind::Chart;
    i.rect = QRectF(x, y, w, h);
    i.chartOf = std::move(c);
    return add(std::move(i));
}

// Decimals are the characters after the '.' in valueFormat, capped at 4. "#,##0.00" has '.' at
// index 5 of 8, giving 2; "#,##0" gives 0. A format without ',' loses the '.' characters Money's
// text uses for thousands.
QString Chart::formatted(double v) const
{
    const qsizetype point = valueFormat.indexOf(QLatin1Char('.'));
    const int decimals = point < 0 ? 0 : int(std::min<qsizetype>(4, valueFormat.size() - point - 1));
    QString t = Money::fromDouble(v).toString(false, decimals);
    if (!valueFormat.contains(QLatin1Char(',')))
        t.remove(QLatin1Char('.'));
    return t;
}

// For each totalled column this adds a Sum aggregate at y 1, 4.5 mm high, with a 0.2 mm overline
// at 0.5. The column's expression is copied, so an expression column sums its expression. An Auto
// format becomes Money.
Band &Band::addTotals(const std::vector<ColumnDef> &cols, const QString &label, Font f)
{
    const double y = 1;
    const double h = 4.5;
    double firstTotal = -1;
    for (const ColumnDef &c : cols) {
        if (!c.total)
            continue;
        if (firstTotal < 0)
            firstTotal = c.x;
        Item i;
        i.kind = Item::Kind::Aggregate;
        i.agg = Agg::Sum;
        i.rect = QRectF(c.x, y, c.width, h);
        i.field = c.field;
        i.expr = c.value;
        i.format = c.format == Format::Auto ? Format::Money : c.format;
        i.align = c.align;
        i.font = f;
        add(std::move(i));
        line(c.x, 0.5, c.x + c.width, 0.5, 0.2);
    }
    if (!label.isEmpty())
        text(0, y, firstTotal > 0 ? firstTotal - 1 : 60, h, label, f);
    // The band is at least 6.5 mm high: totals at 1 plus 4.5, plus 1 below.
    if (height < y + h + 1)
        height = y + h + 1;
    return *this;
}

// ------------------------------------------------------------------ layout

Layout::Layout(QString t) : title(std::move(t)) { setWidths(); }

// QPageSize reports portrait dimensions, so landscape swaps them.
QSizeF Layout::pageSizeMm() const
{
    const QSizeF s = pageSize.size(QPageSize::Millimeter);
    return orientation == QPageLayout::Landscape ? QSizeF(s.height(), s.width()) : s;
}

// For A4 portrait with 10 mm margins this gives 210 − 10 − 10 = 190, the Band default.
double Layout::printableWidth() const { return pageSizeMm().width() - margins.left() - margins.right(); }

// Copies the current width into the title, page header, column header, detail, summary and footer
// bands, and into each group's header and footer.
void Layout::setWidths()
{
    const double w = printableWidth();
    for (Band *b : {&titleBand, &pageHeader, &columnHeader, &detail, &summary, &pageFooter})
        b->printableWidth = w;
    for (Group &g : groups_)
        g.header.printableWidth = g.footer.printableWidth = w;
}

// Returns a reference into groups_; a later addGroup may reallocate the vector and leave it
// dangling.
Group &Layout::addGroup(const QString &fieldName)
{
    Group g;
    g.field = fieldName;
    g.header.printableWidth = g.footer.printableWidth = printableWidth();
    groups_.push_back(std::move(g));
    return groups_.back();
}

// A key group has an empty field name; the key decides its breaks.
Group &Layout::addGroup(Expr key)
{
    Group &g = addGroup(QString());
    g.key = std::move(key);
    return g;
}

// A column with x < 0 is placed 1 mm after the previous one. Widths 15 and 70 give x 0 and x 16,
// and the next column at 87. The stored columns_ keep these resolved x values, so addTotals lines
// up with them.
void Layout::setColumns(std::vector<ColumnDef> cols, double detailHeight, double headerHeight)
{
    double x = 0;
    for (ColumnDef &c : cols) {
        if (c.x < 0)
            c.x = x;
        x = c.x + c.width + 1;
        columnHeader.text(c.x, 0.5, c.width, headerHeight - 1.5, c.heading, bold(), c.align);
        if (c.value) {
            detail.expr(c.x, 0, c.width, detailHeight, c.value, c.align);
            // The text is the expression's; the format says what it is (for the spreadsheets).
            detail.items.back().format = c.format;
        } else
            detail.field(c.x, 0, c.width, detailHeight, c.field, c.format, c.align);
    }
    // The underline sits 0.5 mm above the header's bottom; the heading texts end 1 mm above it.
    columnHeader.hline(headerHeight - 0.5);
    columnHeader.height = std::max(columnHeader.height, headerHeight);
    detail.height = std::max(detail.height, detailHeight);
    columns_ = std::move(cols);
}

// The company name sits over 60% of the width and the heading is centred at 7 mm. Filters start at
// 15 mm, 4.5 mm each. Two filters end at 24, making the header at least 25 mm.
void Layout::addStandardHeader(const QString &company, const QString &heading, const QStringList &filters)
{
    const double w = printableWidth();
    pageHeader.text(0, 0, w * 0.6, 6, company, bold(11));
    pageHeader.text(0, 7, w, 7, heading, bold(13), Align::Center);
    double y = 15;
    for (const QString &f : filters) {
        pageHeader.text(0, y, w, 4.5, f, plain(9));
        y += 4.5;
    }
    pageHeader.height = std::max(pageHeader.height, y + 1);
}

// Four pieces of text share a 6 mm strip at 1.5 mm under a rule: date, row count, the brand
// starting 5 mm left of centre, and the page number right-aligned in the last 35 mm.
void Layout::addStandardFooter(const QString &brand)
{
    const double w = printableWidth();
    pageFooter.hline(0.5);
    pageFooter.system(0, 1.5, 50, 4, Sys::Date, QStringLiteral("Impreso el "), Align::Left, plain(7));
    pageFooter.system(50, 1.5, 40, 4, Sys::DetailCount, QStringLiteral("Registros:  "), Align::Left, plain(7));
    pageFooter.text(w / 2 - 5, 1.5, 50, 4, brand, bold(7), Align::Left);
    pageFooter.system(w - 35, 1.5, 35, 4, Sys::PageNumber, QStringLiteral(" Página "), Align::Right, plain(7));
    pageFooter.height = std::max(pageFooter.height, 6.0);
}

// ------------------------------------------------------------------ document

QSizeF Document::pageSizeMm() const { return pageLayout.fullRect(QPageLayout::Millimeter).size(); }

namespace {

// One fixed decimal keeps the dump stable across tiny floating differences.
QString num(double v) { return QString::number(v, 'f', 1); }

QString alignCode(Align a)
{
    switch (a) {
    case Align::Left: return QStringLiteral("L");
    case Align::Center: return QStringLiteral("C");
    case Align::Right: return QStringLiteral("R");
    }
    return {};
}

} // namespace

// Writes one header line, then one line per item, opened by its kind letter (T, L, B, P, G). Text
// lines add the alignment letter, "b" when bold, and any colours.
QString Document::dumpPage(const Page &p, int number)
{
    QString out = QStringLiteral("== page %1\n").arg(number);
    for (const PageItem &i : p.items) {
        const QRectF &r = i.rect;
        switch (i.kind) {
        case PageItem::Kind::Text: {
            // Colours only when set, so a plain listing's dump reads as it always did.
            QString colours;
            if (i.color.isValid())
                colours += QStringLiteral(" c") + i.color.name();
            if (i.background.isValid())
                colours += QStringLiteral(" bg") + i.background.name();
            out += QStringLiteral("T %1,%2 %3x%4 %5%6%7 \"%8\"\n")
                       .arg(num(r.left()), num(r.top()), num(r.width()), num(r.height()), alignCode(i.align),
                            i.font.bold ? QStringLiteral("b") : QString(), colours, i.text);
            break;
        }
        case PageItem::Kind::Line:
            out += QStringLiteral("L %1,%2 %3,%4\n").arg(num(r.left()), num(r.top()), num(r.right()), num(r.bottom()));
            break;
        case PageItem::Kind::Box:
            out += QStringLiteral("B %1,%2 %3x%4").arg(num(r.left()), num(r.top()), num(r.width()), num(r.height()));
            if (i.fill.isValid())
                out += QStringLiteral(" fill ") + i.fill.name();
            out += '\n';
            break;
        case PageItem::Kind::Picture:
            out += QStringLiteral("P %1,%2 %3x%4 %5x%6px\n")
                       .arg(num(r.left()), num(r.top()), num(r.width()), num(r.height()))
                       .arg(i.image.width())
                       .arg(i.image.height());
            break;
        case PageItem::Kind::Chart: {
            // The chart's data as printed: its categories, then each series' formatted values.
            const Chart c = i.chart ? *i.chart : Chart();
            auto quoted = [](const QStringList &l) {
                QString t;
                for (const QString &s : l)
                    t += QStringLiteral(" \"") + s + QLatin1Char('"');
                return t;
            };
            out += QStringLiteral("G %1,%2 %3x%4 \"%5\"\n").arg(num(r.left()), num(r.top()), num(r.width()), num(r.height()), c.title);
            out += QStringLiteral("  X") + quoted(c.categories) + QLatin1Char('\n');
            for (const ChartSeries &sr : c.series) {
                QStringList values;
                // Values follow the categories' count: a missing value prints as 0 and extra
                // values are left out.
                for (int n = 0; n < c.categories.size(); ++n)
                    values << c.formatted(size_t(n) < sr.values.size() ? sr.values[size_t(n)] : 0.0);
                out += QStringLiteral("  S \"%1\" %2%3\n").arg(sr.name, sr.colour.name(), quoted(values));
            }
            break;
        }
        }
    }
    return out;
}

// Opens with a line giving the title, page size in mm and page count, then each page numbered from
// 1; reading each page decodes it through the PageList cache.
QString Document::dump() const
{
    const QSizeF s = pageSizeMm();
    QString out = QStringLiteral("report \"%1\" %2x%3 mm, %4 pages\n").arg(title, num(s.width()), num(s.height())).arg(pages.size());
    for (size_t i = 0; i < pages.size(); ++i)
        out += dumpPage(pages[i], int(i) + 1);
    return out;
}

void showNoDataForListing(Session &session)
{
    session.msg().information(QStringLiteral("No existen datos para Listado"));
}

} // namespace ravelmon::report
