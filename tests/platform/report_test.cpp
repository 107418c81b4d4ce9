#include <QFile>
#include <QFontInfo>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/expected_file.h"
#include "support/qt_print.h"
#include "support/xlsx_dump.h"
#include "platform/dataset.h"
#include "platform/money.h"
#include "platform/report/report.h"
#include "platform/report/report_export.h"
#include "platform/report/report_paint.h"

using namespace ravelmon;
using namespace ravelmon::report;

namespace {

const QDateTime PrintedAt(QDate(2026, 12, 13), QTime(10, 0));

QString S(const char *s) { return QString::fromUtf8(s); }

// The clients of three zones, in zone order, with a balance each.
std::vector<QVariantMap> clientRows()
{
    std::vector<QVariantMap> rows;
    const struct { const char *zona; int n; } zonas[] = {{"NORTE", 25}, {"SUR", 40}, {"ESTE", 10}};
    int code = 1;
    for (const auto &z : zonas)
        for (int i = 0; i < z.n; ++i, ++code)
            rows.push_back({{S("Codigo"), QStringLiteral("%1").arg(code, 5, 10, QLatin1Char('0'))},
                            {S("Local"), S("Bar Número %1").arg(code)},
                            {S("Zona"), S(z.zona)},
                            {S("Alta"), QDate(2026, 1, 1).addDays(code)},
                            {S("Saldo"), QVariant::fromValue(Money::fromCents(code * 125 + 3))}});
    return rows;
}

Money clientTotal(const char *zona = nullptr)
{
    Money m;
    for (const QVariantMap &r : clientRows())
        if (!zona || r.value(S("Zona")).toString() == S(zona))
            m += r.value(S("Saldo")).value<Money>();
    return m;
}

// The worked example of a typical listing: company and filter headings, column headers,
// detail, totals per zone and for the whole run, and the standard footer.
void declareClientsListing(Layout &lay, RowSource &rows)
{
    lay.setSource(&rows);
    lay.addStandardHeader(S("RECREATIVOS EJEMPLO, S.L."), S("LISTADO DE CLIENTES"),
                          {S("   ZONA : TODAS"), S("PERIODO : DEL 01/01/2026 AL 31/12/2026")});
    lay.setColumns({
        {S("Código"), S("Codigo"), 15},
        {S("Local"), S("Local"), 80},
        {S("Alta"), S("Alta"), 22, Align::Center, Format::Date},
        {S("Saldo"), S("Saldo"), 28, Align::Right, Format::MoneyEuro, true},
    });
    Group &zona = lay.addGroup(S("Zona"));
    zona.header.field(0, 1, 80, 5, S("Zona"), Format::Text, Align::Left, bold(9));
    zona.header.items.back().text = S("ZONA: ");
    zona.footer.addTotals(lay.columns(), S("Total zona"));
    lay.summary.addTotals(lay.columns(), S("TOTAL GENERAL"));
    lay.summary.count(0, 7, 60, 4.5, S("Clientes: "));
    lay.addStandardFooter();
}

QStringList texts(const Page &p)
{
    QStringList out;
    for (const PageItem &i : p.items)
        if (i.kind == PageItem::Kind::Text)
            out << i.text;
    return out;
}

QStringList texts(const Document &d)
{
    QStringList out;
    for (const Page &p : d.pages)
        out << texts(p);
    return out;
}

RenderOptions fixedDate()
{
    RenderOptions o;
    o.printedAt = PrintedAt;
    return o;
}

QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

// ------------------------------------------------------------------ layout and pages

TEST(ReportEngine, WorkedExampleListingMatchesExpectedPages)
{
    VectorSource rows(clientRows());
    Layout lay(S("Listado de Clientes"));
    declareClientsListing(lay, rows);
    const auto doc = render(lay, fixedDate());

    ASSERT_TRUE(doc->finished);
    ASSERT_EQ(2, doc->pageCount());
    EXPECT_EQ(75, doc->detailCount);
    ravelmon::test::expectMatchesFile(RAVELMON_EXPECTED("clients_listing.txt"), doc->dump());

    const QStringList all = texts(*doc);
    // Each zone's total is its own rows' sum, and the run's total all of them.
    for (const char *zona : {"NORTE", "SUR", "ESTE"})
        EXPECT_TRUE(all.contains(clientTotal(zona).toString(true))) << zona;
    EXPECT_TRUE(all.contains(clientTotal().toString(true)));
    EXPECT_TRUE(all.contains(S("Clientes: 75")));
    // The standard footer on every page, with the rows printed so far.
    for (int p = 0; p < doc->pageCount(); ++p) {
        const QStringList t = texts(doc->pages[size_t(p)]);
        EXPECT_TRUE(t.contains(S("Impreso el 13/12/2026"))) << p;
        EXPECT_TRUE(t.contains(S("RAVELMON Máquinas"))) << p;
        EXPECT_TRUE(t.contains(S(" Página %1").arg(p + 1))) << p;
        EXPECT_TRUE(t.contains(S("RECREATIVOS EJEMPLO, S.L."))) << p;
        EXPECT_TRUE(t.contains(S("Código"))) << p;
    }
    EXPECT_TRUE(texts(doc->pages[1]).contains(S("Registros:  75")));
}

TEST(ReportEngine, GroupFootersReadTheirOwnGroupsLastRow)
{
    VectorSource rows({{{S("Zona"), S("A")}, {S("Importe"), 1.5}},
                       {{S("Zona"), S("A")}, {S("Importe"), 2.25}},
                       {{S("Zona"), S("B")}, {S("Importe"), 10.0}},
                       {{S("Zona"), QVariant()}, {S("Importe"), 4.0}},
                       {{S("Zona"), QVariant()}, {S("Importe"), QVariant()}}});
    Layout lay(S("Grupos"));
    lay.setSource(&rows);
    lay.detail.field(0, 0, 30, 5, S("Importe"), Format::Money);
    Group &g = lay.addGroup(S("Zona"));
    g.header.field(0, 0, 30, 5, S("Zona"));
    g.header.items.back().text = S("H:");
    g.footer.field(0, 0, 30, 5, S("Zona"));
    g.footer.items.back().text = S("F:");
    g.footer.sum(40, 0, 30, 5, S("Importe"));
    g.footer.count(80, 0, 20, 5, S("n="));
    lay.summary.sum(40, 0, 30, 5, S("Importe"), Format::MoneyEuro);
    const auto doc = render(lay, fixedDate());
    EXPECT_EQ((QStringList{S("H:A"), S("1,50"), S("2,25"), S("F:A"), S("3,75"), S("n=2"),
                           S("H:B"), S("10,00"), S("F:B"), S("10,00"), S("n=1"),
                           S("H:"), S("4,00"), S(""), S("F:"), S("4,00"), S("n=2"),
                           S("17,75 €")}),
              texts(*doc));
}

TEST(ReportEngine, BandBackgroundsAlternateUnderTheirItems)
{
    VectorSource rows({{{S("N"), S("uno")}}, {{S("N"), S("dos")}}, {{S("N"), S("tres")}}});
    Layout lay(S("Fondos"));
    lay.setSource(&rows);
    lay.detail.fillRect(100, 0, 20, 5, QColor(236, 240, 255)).field(0, 0, 30, 5, S("N"));
    lay.detail.height = 5;
    lay.detail.fill = QColor(236, 240, 255);
    lay.detail.alternateFill = true;
    const auto doc = render(lay, fixedDate());
    QStringList shown;
    for (const QString &line : doc->dump().split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("B ")) || line.startsWith(QLatin1String("T ")))
            shown << line;
    // The second row's background is under its items; every row keeps its own filled cell.
    EXPECT_EQ(shown, (QStringList{S("B 110.0,10.0 20.0x5.0 fill #ecf0ff"), S("T 10.0,10.0 30.0x5.0 L \"uno\""),
                                  S("B 10.0,15.0 190.0x5.0 fill #ecf0ff"), S("B 110.0,15.0 20.0x5.0 fill #ecf0ff"),
                                  S("T 10.0,15.0 30.0x5.0 L \"dos\""),
                                  S("B 110.0,20.0 20.0x5.0 fill #ecf0ff"), S("T 10.0,20.0 30.0x5.0 L \"tres\"")}));
}

// A band's hook keeps state, hides a band or breaks the page; colours and fonts follow the row; an
// average and a page footer fed from that state print beside the engine's own totals.
TEST(ReportEngine, BandHooksKeepStateHideBandsAndBreakPages)
{
    VectorSource rows({{{S("Zona"), S("A")}, {S("Importe"), -1.5}},
                       {{S("Zona"), S("A")}, {S("Importe"), 2.5}},
                       {{S("Zona"), S("B")}, {S("Importe"), 10.0}},
                       {{S("Zona"), S("C")}, {S("Importe"), 4.0}}});
    Layout lay(S("Ganchos"));
    lay.setSource(&rows);
    int lines = 0;
    lay.detail.field(0, 0, 30, 5, S("Importe"), Format::Money);
    lay.detail.items.back().colorOf = [](const RowSource &r) {
        return r.value(S("Importe")).toDouble() < 0 ? QColor(Qt::red) : QColor(Qt::blue);
    };
    lay.detail.items.back().fontOf = [](const RowSource &r) { return r.value(S("Importe")).toDouble() < 0 ? bold(7) : plain(8); };
    lay.detail.onPrint = [&](BandPrint &p) {
        ++lines;
        return p.row->value(S("Importe")).toDouble() != 10.0;   // the 10 is left out
    };
    Group &g = lay.addGroup(S("Zona"));
    g.header.field(0, 0, 30, 5, S("Zona"));
    g.header.onPrint = [](BandPrint &p) {
        p.newPageBefore = p.row->value(S("Zona")).toString() == S("C");
        return true;
    };
    g.footer.average(40, 0, 30, 5, S("Importe"));
    g.footer.items.back().background = QColor(Qt::lightGray);
    lay.pageFooter.computed(0, 0, 30, 5, [&] { return S("vistas %1").arg(lines); });
    lay.pageFooter.height = 5;
    const auto doc = render(lay, fixedDate());
    ASSERT_EQ(2, doc->pageCount());
    EXPECT_EQ((QStringList{S("A"), S("-1,50"), S("2,50"), S("0,50"), S("B"), S("0,00"), S("vistas 3")}),
              texts(doc->pages[0]));
    EXPECT_EQ((QStringList{S("C"), S("4,00"), S("4,00"), S("vistas 4")}), texts(doc->pages[1]));
    EXPECT_EQ(3, doc->detailCount) << "a hidden detail is not counted";
    EXPECT_EQ(QColor(Qt::red), doc->pages[0].items[1].color);
    EXPECT_EQ(QColor(Qt::blue), doc->pages[0].items[2].color);
    EXPECT_EQ(7.0, doc->pages[0].items[1].font.pt);
    EXPECT_TRUE(doc->pages[0].items[1].font.bold);
    EXPECT_EQ(8.0, doc->pages[0].items[2].font.pt);
    EXPECT_FALSE(doc->pages[0].items[2].font.bold);
    EXPECT_TRUE(doc->dump().contains(S(" bg#c0c0c0 \"0,50\""))) << doc->dump().toStdString();
    EXPECT_TRUE(doc->dump().contains(S(" c#ff0000 \"-1,50\"")));
}

// A background chosen as the band prints, and a running total kept once a band is placed: the
// row that no longer fits is not in the total at the foot of the page it left.
TEST(ReportEngine, BackgroundChosenAtPrintAndTotalsOfPlacedBands)
{
    std::vector<QVariantMap> data;
    for (int i = 1; i <= 28; ++i)
        data.push_back({{S("N"), i}});
    VectorSource rows(data);
    Layout lay(S("Colocadas"));
    lay.setSource(&rows);
    lay.detail.field(0, 0, 20, 10, S("N"));
    int placed = 0;
    lay.detail.fillOf = [&] { return placed % 2 ? QColor(Qt::yellow) : QColor(); };
    lay.detail.afterPrint = [&](const RowSource *r) { placed += r->value(S("N")).toInt() > 0 ? 1 : 0; };
    lay.pageFooter.computed(0, 0, 50, 7, [&] { return S("hasta aquí %1").arg(placed); });
    lay.pageFooter.height = 7;
    const auto doc = render(lay, fixedDate());
    ASSERT_EQ(2, doc->pageCount());
    EXPECT_EQ(S("hasta aquí 27"), texts(doc->pages[0]).back());
    EXPECT_EQ(S("hasta aquí 28"), texts(doc->pages[1]).back());
    const QString dump = doc->dump();
    EXPECT_EQ(14, dump.count(S("fill #ffff00"))) << "every second row of 28";
    EXPECT_TRUE(dump.contains(S("B 10.0,20.0 190.0x10.0 fill #ffff00\n"))) << "the second row" << dump.toStdString();
}

// Detail 10 mm tall, page footer 7 mm, A4 with 10 mm margins: 27 rows fit on a page.
TEST(ReportEngine, PagesBreakWhereTheNextRowNoLongerFits)
{
    const struct { int rows; int pages; QString lastFooter; } cases[] = {
        {0, 1, S("Registros:  0")},
        {1, 1, S("Registros:  1")},
        {27, 1, S("Registros:  27")},
        {28, 2, S("Registros:  28")},
        {54, 2, S("Registros:  54")},
        {55, 3, S("Registros:  55")},
    };
    for (const auto &c : cases) {
        std::vector<QVariantMap> data;
        for (int i = 1; i <= c.rows; ++i)
            data.push_back({{S("N"), i}});
        VectorSource rows(data);
        Layout lay(S("Paginas"));
        lay.setSource(&rows);
        lay.detail.field(0, 0, 20, 10, S("N"));
        lay.pageFooter.system(0, 0, 50, 7, Sys::DetailCount, S("Registros:  "));
        lay.pageFooter.system(60, 0, 30, 7, Sys::PageNumber, S("Pág. "));
        lay.pageFooter.system(90, 0, 30, 7, Sys::PageCount, S("de "));
        const auto doc = render(lay, fixedDate());
        ASSERT_EQ(c.pages, doc->pageCount()) << c.rows;
        const QStringList last = texts(doc->pages.back());
        EXPECT_EQ(c.lastFooter, last.at(last.size() - 3)) << c.rows;
        EXPECT_EQ(S("de %1").arg(c.pages), texts(doc->pages.front()).back()) << c.rows;
        if (c.rows > 27) {
            EXPECT_EQ(S("Registros:  27"), texts(doc->pages.front()).at(27)) << c.rows;
            // The first row of page 2 starts at the top margin.
            EXPECT_EQ(S("28"), doc->pages[1].items.front().text);
            EXPECT_DOUBLE_EQ(10.0, doc->pages[1].items.front().rect.top());
        }
        // The footer sits at the foot of the page.
        EXPECT_DOUBLE_EQ(297.0 - 10 - 7, doc->pages.front().items[size_t(std::min(c.rows, 27))].rect.top()) << c.rows;
    }
}

TEST(ReportEngine, MemoTextWrapsAndPushesTheNextRowDown)
{
    const QString longNote = S("La máquina pierde monedas por el cajón inferior y el cliente pide que se revise "
                               "antes del fin de semana porque tiene mucha clientela los sábados");
    VectorSource rows({{{S("Maquina"), S("M001")}, {S("Nota"), longNote}},
                       {{S("Maquina"), S("M002")}, {S("Nota"), S("Corta")}}});
    Layout lay(S("Notas"));
    lay.setSource(&rows);
    lay.detail.field(0, 0, 20, 5, S("Maquina"));
    lay.detail.memo(25, 0, 60, 4, S("Nota"));
    const auto doc = render(lay, fixedDate());
    const auto &items = doc->pages[0].items;
    int lines = 0;
    for (const PageItem &i : items)
        if (i.rect.left() == 35.0 && i.rect.top() < items.back().rect.top() - 0.1)
            ++lines;
    ASSERT_GE(lines, 3);
    // Every wrapped line fits its width and the words are all there.
    QStringList joined;
    for (const PageItem &i : items)
        if (i.rect.left() == 35.0 && i.text != S("Corta"))
            joined << i.text;
    EXPECT_EQ(longNote, joined.join(QLatin1Char(' ')));
    // The second row starts under the last line of the first.
    const PageItem &m2 = *std::find_if(items.begin(), items.end(), [](const PageItem &i) { return i.text == S("M002"); });
    EXPECT_DOUBLE_EQ(10.0 + lines * 4.0, m2.rect.top());
}

// Every style is the program's own file, whatever the machine has installed, and a text is
// as wide as Arial's advances make it: 20 digits and a space are 23,349 units of 2,048 to the
// em, 40.22 mm at 10 pt.
TEST(ReportFonts, EveryStyleIsTheProgramsOwnWithArialWidths)
{
    ASSERT_TRUE(ensureFonts());
    EXPECT_EQ(S("Ravelmon Report"), fontFamily());
    const QString digits = S("1234567890 1234567890");
    for (const bool bold : {false, true})
        for (const bool italic : {false, true}) {
            Font f = plain(10);
            f.bold = bold;
            f.italic = italic;
            const QFontInfo info(toQFont(f));
            EXPECT_EQ(fontFamily(), info.family()) << bold << italic;
            EXPECT_EQ(bold, info.bold()) << italic;
            EXPECT_EQ(italic, info.italic()) << bold;
            EXPECT_EQ(QStringList{digits}, wrapText(digits, f, 40.3)) << bold << italic;
            EXPECT_EQ(QStringList({S("1234567890"), S("1234567890")}), wrapText(digits, f, 40.1)) << bold << italic;
        }
}

TEST(ReportEngine, CompositeRunsEachReportOnItsOwnPagesAndCancelStops)
{
    VectorSource a({{{S("X"), S("uno")}}}), b({{{S("X"), S("dos")}}, {{S("X"), S("tres")}}});
    Layout la(S("Compuesto")), lb(S("Segundo"));
    for (auto [lay, rows] : {std::pair{&la, &a}, std::pair{&lb, &b}}) {
        lay->setSource(rows);
        lay->titleBand.text(0, 0, 100, 6, lay->title);
        lay->detail.field(0, 0, 40, 5, S("X"));
        lay->addStandardFooter();
    }
    bool beforePrintRan = false;
    lb.beforePrint = [&](Layout &l) { beforePrintRan = true; l.titleBand.items.front().text = S("Segundo (empresa)"); };
    auto doc = render({&la, &lb}, fixedDate());
    EXPECT_TRUE(beforePrintRan);
    ASSERT_EQ(2, doc->pageCount());
    EXPECT_EQ(S("Compuesto"), doc->title);
    EXPECT_EQ(S("Segundo (empresa)"), texts(doc->pages[1]).front());
    EXPECT_TRUE(texts(doc->pages[1]).contains(S(" Página 2")));
    EXPECT_TRUE(texts(doc->pages[1]).contains(S("Registros:  2")));

    // The preview closing mid-run: the progress call says stop after the first page.
    std::vector<QVariantMap> many(500, QVariantMap{{S("X"), S("fila")}});
    VectorSource big(many);
    Layout lc(S("Largo"));
    lc.setSource(&big);
    lc.detail.field(0, 0, 40, 5, S("X"));
    RenderOptions opt = fixedDate();
    int calls = 0;
    opt.progress = [&](const Document &, int) { return ++calls < 1; };
    doc = render(lc, opt);
    EXPECT_FALSE(doc->finished);
    EXPECT_EQ(1, doc->pageCount());
}

// The same listing walks a dataset, a query and rows in memory alike.
TEST(ReportEngine, DatasetQueryAndMemorySourcesPrintTheSame)
{
    Schema schema;
    schema.table(S("Cosas"))
        .text(S("Codigo"), 5)
        .text(S("Nombre"), 40)
        .money(S("Importe"))
        .date(S("Fecha"))
        .key({S("Codigo")});
    DbConfig c;
    c.database = S(":memory:");
    Database db(S("R"), c, &schema);
    db.open();
    db.ensureSchema();
    std::vector<QVariantMap> mem;
    for (int i = 1; i <= 60; ++i) {
        const QVariantMap r{{S("Codigo"), S("C%1").arg(i, 3, 10, QLatin1Char('0'))},
                            {S("Nombre"), i % 7 ? S("Nombre ñ %1").arg(i) : QVariant()},
                            {S("Importe"), i * 10.005},
                            {S("Fecha"), QDate(2026, 3, 1).addDays(i)}};
        execute(db, S("INSERT INTO Cosas (Codigo, Nombre, Importe, Fecha) VALUES (:c, :n, :i, :f)"),
                {{S(":c"), r[S("Codigo")]}, {S(":n"), r[S("Nombre")]}, {S(":i"), r[S("Importe")]}, {S(":f"), r[S("Fecha")]}});
        mem.push_back(r);
    }
    auto dumpWith = [](RowSource &rows) {
        Layout lay(S("Cosas"));
        lay.setSource(&rows);
        lay.setColumns({{S("Código"), S("Codigo"), 20},
                        {S("Nombre"), S("Nombre"), 60},
                        {S("Fecha"), S("Fecha"), 25, Align::Center, Format::Date},
                        {S("Importe"), S("Importe"), 30, Align::Right, Format::Money, true}});
        lay.summary.addTotals(lay.columns(), S("Total"));
        lay.addStandardFooter();
        return render(lay, fixedDate())->dump();
    };
    VectorSource vs(mem);
    const QString fromMemory = dumpWith(vs);
    Dataset ds(db, S("Cosas"));
    DatasetSource dss(ds);
    EXPECT_EQ(fromMemory.toStdString(), dumpWith(dss).toStdString());
    SqlQuery q(db, S("SELECT * FROM Cosas WHERE Importe > :min ORDER BY Codigo"));
    q.bind(S(":min"), 0).exec();
    QuerySource qs(q);
    EXPECT_EQ(fromMemory.toStdString(), dumpWith(qs).toStdString());
    // A second walk of the same query runs it again.
    EXPECT_EQ(fromMemory.toStdString(), dumpWith(qs).toStdString());
    Money total;
    for (int i = 1; i <= 60; ++i)
        total += Money::fromDouble(i * 10.005);
    EXPECT_TRUE(fromMemory.contains(S("\"%1\"").arg(total.toString()))) << total.toString().toStdString();
}

// ------------------------------------------------------------------ exports

// The clients listing rendered, as the exports take it.
static std::shared_ptr<Document> clientsListingDocument()
{
    VectorSource rows(clientRows());
    Layout lay(S("Listado de Averías"));
    declareClientsListing(lay, rows);
    return render(lay, fixedDate());
}

TEST(ReportExport, EveryFormatCarriesThePrintedTexts)
{
    const auto doc = clientsListingDocument();
    QTemporaryDir dir;
    const QString total = clientTotal().toString(true);

    const QString pdf = dir.filePath(S("l.pdf"));
    ASSERT_TRUE(exportDocument(*doc, ExportFormat::Pdf, pdf));
    const QString pdfText = run(S("pdftotext"), {S("-layout"), pdf, S("-")});
    EXPECT_TRUE(pdfText.contains(S("LISTADO DE CLIENTES")));
    EXPECT_TRUE(pdfText.contains(S("Bar Número 75")));
    EXPECT_TRUE(pdfText.contains(total)) << pdfText.right(600).toStdString();
    EXPECT_TRUE(pdfText.contains(S("Página 2")));
    EXPECT_EQ(2, pdfText.count(QLatin1Char('\f')));

    for (const auto fmt : {ExportFormat::Excel, ExportFormat::ExcelPlain}) {
        const QString xlsx = dir.filePath(S("l%1.xlsx").arg(int(fmt)));
        ASSERT_TRUE(exportDocument(*doc, fmt, xlsx));
        const QString cells = test::xlsxDump(xlsx);
        EXPECT_TRUE(cells.contains(S(" str 'Bar Número 42' @"))) << cells.left(400).toStdString();
        EXPECT_TRUE(cells.contains(S(" float %1 #,##0.00 €").arg(clientTotal().toDouble())));
    }

    const QString rtf = dir.filePath(S("l.rtf"));
    ASSERT_TRUE(exportDocument(*doc, ExportFormat::Rtf, rtf));
    QFile r(rtf);
    ASSERT_TRUE(r.open(QIODevice::ReadOnly));
    const QString rtfText = QString::fromLatin1(r.readAll());
    EXPECT_TRUE(rtfText.startsWith(S("{\\rtf1")));
    EXPECT_TRUE(rtfText.contains(S("Bar N\\u250?mero 75")));
    EXPECT_EQ(1, rtfText.count(S("\\page")));

    const QString html = dir.filePath(S("l.htm"));
    ASSERT_TRUE(exportDocument(*doc, ExportFormat::Html, html));
    QFile h(html);
    ASSERT_TRUE(h.open(QIODevice::ReadOnly));
    const QString htmlText = QString::fromUtf8(h.readAll());
    EXPECT_TRUE(htmlText.contains(S("<title>Listado de Averías</title>")));
    EXPECT_TRUE(htmlText.contains(S(">Bar Número 75</div>")));
    EXPECT_TRUE(htmlText.contains(S(">") + total + S("</div>")));
    EXPECT_EQ(2, htmlText.count(S("<div class=\"page\">")));

    // A file that cannot be written is a failure, not a silent success.
    for (const auto fmt : {ExportFormat::Pdf, ExportFormat::Excel, ExportFormat::Rtf, ExportFormat::Html})
        EXPECT_FALSE(exportDocument(*doc, fmt, dir.filePath(S("no/such/folder/x") + exportExtension(fmt)))) << int(fmt);
}

// A listing holds what the databases hold: whatever the umask, only its owner may read the
// file, a new one and one written over.
TEST(ReportExport, EveryFormatIsWrittenOwnerOnly)
{
    const auto doc = clientsListingDocument();
    QTemporaryDir dir;
    const mode_t before = ::umask(022);
    for (const auto fmt : {ExportFormat::Pdf, ExportFormat::Excel, ExportFormat::ExcelPlain, ExportFormat::Rtf, ExportFormat::Html}) {
        const QString file = dir.filePath(S("l%1").arg(int(fmt)) + exportExtension(fmt));
        for (const char *round : {"new", "written over"}) {
            if (QByteArrayView(round) == "written over")
                QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther | QFileDevice::ReadGroup);
            ASSERT_TRUE(exportDocument(*doc, fmt, file)) << int(fmt);
            EXPECT_EQ(QFile::permissions(file) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                      QFileDevice::ReadOwner | QFileDevice::WriteOwner)
                << int(fmt) << " " << round;
        }
    }
    ::umask(before);
}

// Both spreadsheet exports write what the listing printed as what it is: amounts, counts and
// counters as numbers with the mask they were printed with (so a column can be added up), dates
// and times as dates, codes and names as text, a label printed with its value as text.
TEST(ReportExport, SpreadsheetsGetNumbersDatesAndTextsAsPrinted)
{
    VectorSource rows;
    rows.add({{S("Codigo"), S("00042")}, {S("Alta"), QDate(2026, 3, 10)}, {S("Hora"), QTime(9, 30)},
              {S("Entradas"), 135006700.0}, {S("Partidas"), 12000}, {S("Porcen"), 12.5},
              {S("Saldo"), QVariant::fromValue(*Money::parse(S("1234,5678")))}, {S("Varios"), 7}, {S("Dias"), 1825.0}});
    rows.add({{S("Codigo"), S("00043")}, {S("Alta"), S("2026-03-11")}, {S("Hora"), QTime(18, 0)},
              {S("Entradas"), 6000.0}, {S("Partidas"), 3}, {S("Porcen"), 40.0},
              {S("Saldo"), QVariant::fromValue(Money::fromCents(-125))}, {S("Varios"), 2.5}, {S("Dias"), 7.25}});
    Layout lay(S("Tipos"));
    lay.setSource(&rows);
    lay.setColumns({
        {S("Código"), S("Codigo"), 14},
        {S("Alta"), S("Alta"), 20, Align::Center, Format::Date},
        {S("Hora"), S("Hora"), 12, Align::Center, Format::Time},
        {S("Entradas"), S("Entradas"), 22, Align::Right, Format::Counter},
        {S("Partidas"), S("Partidas"), 18, Align::Right, Format::Integer, true},
        {S("%"), S("Porcen"), 14, Align::Right, Format::Decimal2},
        {S("Saldo"), S("Saldo"), 24, Align::Right, Format::Money, true},
        {S("Varios"), S("Varios"), 14, Align::Right},
        {S("Días"), S("Dias"), 16, Align::Right, Format::Plain2},
        // Worked out by the listing itself, declared an amount.
        {S("Doble"), QString(), 24, Align::Right, Format::MoneyEuro, false,
         [](const RowSource &r) { return formatValue(QVariant::fromValue(r.value(S("Saldo")).value<Money>() * 2), Format::MoneyEuro); }},
    });
    lay.summary.addTotals(lay.columns(), S("TOTAL"));
    lay.summary.field(0, 6, 60, 4.5, S("Codigo"));
    lay.summary.items.back().text = S("Último: ");
    const auto doc = render(lay, fixedDate());
    QTemporaryDir dir;
    for (const auto &[fmt, expected] : {std::pair{ExportFormat::Excel, "listing_excel.txt"}, std::pair{ExportFormat::ExcelPlain, "listing_excel_plain.txt"}}) {
        const QString xlsx = dir.filePath(S("t%1.xlsx").arg(int(fmt)));
        ASSERT_TRUE(exportDocument(*doc, fmt, xlsx));
        test::expectMatchesFile(test::sourceFolder(__FILE__) + S("/expected/") + S(expected), test::xlsxDump(xlsx));
    }
    // The other exports print the same texts as before.
    EXPECT_TRUE(texts(*doc).contains(S("1.234,57")));
    EXPECT_TRUE(texts(*doc).contains(S("135006700")));
}

// Amounts go into a spreadsheet as the cents they are, not as the text the library gives their
// double (83.40000000000001, 9830.799999999999).
TEST(ReportExport, SpreadsheetAmountsAreTheirCents)
{
    VectorSource rows;
    for (const char *saldo : {"83,40", "9830,80", "798,69"})
        rows.add({{S("Codigo"), S("C")}, {S("Saldo"), QVariant::fromValue(*Money::parse(S(saldo)))}});
    Layout lay(S("Importes"));
    lay.setSource(&rows);
    lay.setColumns({{S("Código"), S("Codigo"), 14}, {S("Saldo"), S("Saldo"), 24, Align::Right, Format::Money, true}});
    lay.summary.addTotals(lay.columns(), S("TOTAL"));
    const auto doc = render(lay, fixedDate());
    QTemporaryDir dir;
    for (const auto fmt : {ExportFormat::Excel, ExportFormat::ExcelPlain}) {
        const QString xlsx = dir.filePath(S("i%1.xlsx").arg(int(fmt)));
        ASSERT_TRUE(exportDocument(*doc, fmt, xlsx));
        const QStringList amounts = test::xlsxDump(xlsx).split(QLatin1Char('\n')).filter(S(" float "));
        EXPECT_EQ(amounts.join(QLatin1Char('|')).remove(S(" bold")),
                  S("B2 float 83.4 #,##0.00|B3 float 9830.8 #,##0.00|B4 float 798.69 #,##0.00|B5 float 10712.89 #,##0.00"));
    }
}

TEST(ReportExport, ProposedNamesComeFromTheTitle)
{
    const struct { QString title; ExportFormat f; QString name; } cases[] = {
        {S("Listado de Averías"), ExportFormat::Pdf, S("/imp/Listado de Averías.pdf")},
        {S("Listado de Averías"), ExportFormat::Excel, S("/imp/Listado de Averías.xlsx")},
        {S("Listado de Averías"), ExportFormat::ExcelPlain, S("/imp/Listado de Averías.xlsx")},
        {S("Listado de Averías"), ExportFormat::Rtf, S("/imp/Listado de Averías.rtf")},
        {S("Listado de Averías"), ExportFormat::Html, S("/imp/Listado de Averías.htm")},
        {S("Ventas 01/12/2026"), ExportFormat::Pdf, S("/imp/Ventas 01_12_2026.pdf")},
        {S("..\\..\\etc: ¿sí?"), ExportFormat::Pdf, S("/imp/.._.._etc_ ¿sí_.pdf")},
        {S(""), ExportFormat::Html, S("/imp/Listado.htm")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.name, proposedExportName(S("/imp"), c.title, c.f)) << c.title.toStdString();
}

// The file the user names gets the format's extension when it lacks it, so a double click opens it.
TEST(ReportExport, ChosenNamesGetTheFormatsExtension)
{
    const struct { QString chosen; ExportFormat f; QString written; } cases[] = {
        {S("/imp/Factura_00001"), ExportFormat::Pdf, S("/imp/Factura_00001.pdf")},
        {S("/imp/Listado de Recaudaciones.*"), ExportFormat::Pdf, S("/imp/Listado de Recaudaciones.pdf")},
        {S("/imp/Facturas.*"), ExportFormat::Excel, S("/imp/Facturas.xlsx")},
        {S("/imp/Listado.PDF"), ExportFormat::Pdf, S("/imp/Listado.PDF")},
        {S("/imp/Listado.html"), ExportFormat::Html, S("/imp/Listado.html")},
        {S("/imp/Ventas 2026.12"), ExportFormat::Rtf, S("/imp/Ventas 2026.12.rtf")},
        {S("/imp/Copia.pdf"), ExportFormat::ExcelPlain, S("/imp/Copia.pdf.xlsx")},
        {S(""), ExportFormat::Pdf, S("")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.written, withExportExtension(c.chosen, c.f)) << c.chosen.toStdString();
}

// A pre-printed form: the overlay sits under the bands at places measured from the margins, on
// every page, and its fields read the last row printed on that page.
TEST(ReportEngine, PageOverlayPrintsUnderTheBandsOfEveryPageWithThatPagesLastRow)
{
    VectorSource rows({{{S("N"), S("A")}}, {{S("N"), S("B")}}, {{S("N"), S("C")}}});
    Layout lay(S("Formulario"));
    lay.margins = QMarginsF(12, 8, 10, 10);
    lay.setSource(&rows);
    lay.detail.field(0, 0, 20, 5, S("N"));
    lay.detail.height = 5;
    lay.pageOverlay.picture(0, 0, 190, 279, QImage(4, 4, QImage::Format_RGB32));
    lay.pageOverlay.field(100, 200, 20, 5, S("N"));
    lay.pageOverlay.system(150, 250, 30, 5, Sys::PageCount, S("de "));
    lay.pageFooter.height = 297 - 10 - 20;   // room for two rows
    const auto doc = render(lay, fixedDate());
    ASSERT_EQ(doc->pageCount(), 2);
    const auto &p1 = doc->pages[0].items;
    ASSERT_GE(p1.size(), 5u);
    EXPECT_EQ(p1[0].kind, PageItem::Kind::Picture);
    EXPECT_EQ(p1[0].rect, QRectF(12, 8, 190, 279));
    EXPECT_EQ(p1[1].text, S("B"));
    EXPECT_EQ(p1[1].rect.topLeft(), QPointF(112, 208));
    EXPECT_EQ(p1[2].text, S("de 2"));
    EXPECT_EQ(p1[3].text, S("A"));
    EXPECT_EQ(p1[4].text, S("B"));
    EXPECT_EQ(texts(doc->pages[1]), (QStringList{S("C"), S("de 2"), S("C")}));

    // With no row at all the form still prints, its fields empty.
    VectorSource none;
    lay.setSource(&none);
    const auto empty = render(lay, fixedDate());
    ASSERT_EQ(empty->pageCount(), 1);
    EXPECT_EQ(texts(empty->pages[0]), (QStringList{S(""), S("de 1")}));
}

// ------------------------------------------------------------------ charts

// A chart is listed in the dump with its categories and each series' values in its format, is
// worked out when its band prints, and is drawn with each series' colour inside its rectangle.
TEST(ReportEngine, ChartItemListsItsDataAndDrawsItsBarsInItsBand)
{
    VectorSource rows({{{S("Dia"), S("Lun")}, {S("A"), 1234.5}, {S("B"), 300.0}},
                       {{S("Dia"), S("Mar")}, {S("A"), 20.0}, {S("B"), -200.0}},
                       {{S("Dia"), S("Mié")}, {S("A"), 0.0}, {S("B"), 0.0}}});
    Layout lay(S("Gráfico"));
    lay.setSource(&rows);
    lay.detail.field(0, 0, 30, 5, S("Dia"));
    Chart seen;
    seen.title = S("IMPORTE POR DÍA");
    seen.series = {{S("Apostado"), QColor(255, 128, 0), {}}, {S("Pagado"), QColor(255, 0, 0), {}}};
    lay.detail.afterPrint = [&](const RowSource *r) {
        seen.categories << r->value(S("Dia")).toString();
        seen.series[0].values.push_back(r->value(S("A")).toDouble());
        seen.series[1].values.push_back(r->value(S("B")).toDouble());
    };
    lay.summary.chart(20, 2, 150, 70, [&] { return seen; });
    Chart whole;
    whole.title = S("Minutos");
    whole.valueFormat = S("#,##0");
    whole.categories = {S("0001"), S("0002")};
    whole.series = {{S("Maquinas"), QColor(0, 0, 255), {1234.4, 12.6}}};
    lay.summary.child(Band().chart(0, 0, 100, 40, whole));
    const auto doc = render(lay, fixedDate());

    QStringList charts;
    for (const QString &line : doc->dump().split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("G ")) || line.startsWith(QLatin1String("  ")))
            charts << line;
    EXPECT_EQ(charts, (QStringList{S("G 30.0,27.0 150.0x70.0 \"IMPORTE POR DÍA\""), S("  X \"Lun\" \"Mar\" \"Mié\""),
                                   S("  S \"Apostado\" #ff8000 \"1.234,50\" \"20,00\" \"0,00\""),
                                   S("  S \"Pagado\" #ff0000 \"300,00\" \"-200,00\" \"0,00\""),
                                   S("G 10.0,97.0 100.0x40.0 \"Minutos\""), S("  X \"0001\" \"0002\""),
                                   S("  S \"Maquinas\" #0000ff \"1.234\" \"13\"")}));

    // Drawn: every bar inside the chart's rectangle, each series in its colour, in proportion
    // to its values (1254,5 against 500, the negative bar below the baseline counted too).
    const double pxPerMm = 4;
    const QSizeF size = doc->pageSizeMm();
    QImage img(int(size.width() * pxPerMm), int(size.height() * pxPerMm), QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        paintPage(p, doc->pages[0], pxPerMm);
    }
    const QRect inside = QRectF(30 * pxPerMm, 27 * pxPerMm, 150 * pxPerMm, 70 * pxPerMm).toRect();
    int orange = 0, red = 0, outside = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = img.pixel(x, y);
            const bool mine = c == qRgb(255, 128, 0) || c == qRgb(255, 0, 0);
            if (mine && !inside.contains(x, y))
                ++outside;
            orange += c == qRgb(255, 128, 0);
            red += c == qRgb(255, 0, 0);
        }
    EXPECT_EQ(outside, 0);
    EXPECT_GT(red, 1000);
    EXPECT_GT(orange, 2 * red);

    // The PDF carries the chart's texts.
    QTemporaryDir dir;
    const QString pdf = dir.filePath(S("g.pdf"));
    ASSERT_TRUE(exportDocument(*doc, ExportFormat::Pdf, pdf));
    const QString pdfText = run(S("pdftotext"), {S("-layout"), pdf, S("-")});
    EXPECT_TRUE(pdfText.contains(S("IMPORTE POR DÍA"))) << pdfText.toStdString();
    EXPECT_TRUE(pdfText.contains(S("Pagado")));
    EXPECT_TRUE(pdfText.contains(S("Mié")));
    const QString html = dir.filePath(S("g.htm"));
    ASSERT_TRUE(exportDocument(*doc, ExportFormat::Html, html));
    QFile h(html);
    ASSERT_TRUE(h.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(h.readAll()).count(S("alt=\"Minutos\" src=\"data:image/png;base64,")), 1);
}
