#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QRegularExpression>

#include "collection_reports/collection_listings.h"
#include "platform/database.h"
#include "platform/report/report_paint.h"
#include "support/qt_print.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::collection_reports;

inline namespace listing_totals_test {

// Width of a one-line text as the engine sets it, in millimetres.
double widthMm(const report::PageItem &i)
{
    QFont q = report::toQFont(i.font);
    q.setPixelSize(1000);
    return QFontMetricsF(q).horizontalAdvance(i.text) / 1000.0 * (i.font.pt * 25.4 / 72.0);
}

// On the lines of totals (those whose label starts with "TOTAL" or "Total"), the texts that
// run into each other as printed, as "page N: 'a' | 'b'".
QStringList crowdedTotals(const report::Document &doc)
{
    static const QRegularExpression label(QStringLiteral("^\\s*total"), QRegularExpression::CaseInsensitiveOption);
    QStringList crowded;
    int n = 0;
    for (const report::Page &page : doc.pages) {
        ++n;
        std::vector<const report::PageItem *> texts;
        for (const report::PageItem &i : page.items)
            if (i.kind == report::PageItem::Kind::Text && !i.text.trimmed().isEmpty())
                texts.push_back(&i);
        for (const report::PageItem *l : texts) {
            if (!label.match(l->text).hasMatch())
                continue;
            // The line: every text whose middle is level with the label's.
            struct Extent {
                double left, right;
                QString text;
            };
            std::vector<Extent> line;
            for (const report::PageItem *i : texts) {
                if (std::abs(i->rect.center().y() - l->rect.center().y()) > 1.0)
                    continue;
                const double w = widthMm(*i);
                double left = i->rect.left();
                if (i->align == report::Align::Right)
                    left = i->rect.right() - w;
                else if (i->align == report::Align::Center)
                    left = i->rect.center().x() - w / 2;
                line.push_back({left, left + w, i->text});
            }
            std::sort(line.begin(), line.end(), [](const Extent &a, const Extent &b) { return a.left < b.left; });
            for (size_t k = 1; k < line.size(); ++k)
                if (line[k - 1].right > line[k].left + 0.05)
                    crowded << QStringLiteral("page %1: '%2' | '%3'").arg(n).arg(line[k - 1].text, line[k].text);
        }
    }
    crowded.removeDuplicates();
    return crowded;
}

// The largest figures the listings total: amounts up to 99.999.999,99 (a whole period of a
// quarter of a million collections comes to tens of millions, a month of it to millions),
// days up to 9.999.999 (that period's 1.820.000), prize percentages of three figures. Two
// clients, three machines, a year of monthly collections whose sums reach those figures.
struct ListingTotals : ::testing::Test {
    test::TestEnv env;
    CollectionListings hub{env.session()};

    void SetUp() override
    {
        execute(env.db(), QStringLiteral("INSERT INTO Empresa (Control, Empresa, EmpresaPredeterminada) VALUES ('E1', 'RECREATIVOS DEL NORTE', 1)"));
        execute(env.db(), QStringLiteral("INSERT INTO Zonas (Zona) VALUES ('NORTE')"));
        execute(env.db(), QStringLiteral("INSERT INTO Clientes (Codigo, Local, Zona, Recaudador, Empresa) VALUES "
                                         "('00001', 'BAR ALFA', 'NORTE', 'PEPE', 'E1'), ('00002', 'BAR BETA', 'NORTE', 'PEPE', 'E1')"));
        execute(env.db(), QStringLiteral("INSERT INTO Modelos (Codigo, Modelo) VALUES ('CIRSA', 'CIRSA'), ('GIGA', 'GIGA')"));
        execute(env.db(), QStringLiteral("INSERT INTO MAQUINAS (Codigo, Tipo, Local, Modelo, Permiso, Margen, Empresa) VALUES "
                                         "('0001', 'B', '00001', 'CIRSA', 'P-1', 50, 'E1'), ('0002', 'B', '00002', 'CIRSA', 'P-2', 40, 'E1'), "
                                         "('0003', 'A', '00002', 'GIGA', 'P-3', 50, 'E1')"));
        // A collection a month of each machine through 2025: the months come to millions,
        // the year to its hundred million.
        for (int month = 1; month <= 12; ++month)
            for (const auto &[local, maquina] : {std::pair{"00001", "0001"}, std::pair{"00002", "0002"}, std::pair{"00002", "0003"}})
                execute(env.db(), QStringLiteral("INSERT INTO Recauda (Fecha, CodLocal, Maquina, Recaudador, Zona, Empresa, Modelo, Tipo, "
                                                 "DiasMedias, EurBruto, EurTasas, EurEmpresa, EurLocal, Picos, Entrada, Salida, "
                                                 "Diferencia, Premios, MediaDia) "
                                                 "VALUES (:f, :l, :m, 'PEPE', 'NORTE', 'E1', 'CIRSA', 'B', 277777, 2777777.77, "
                                                 "277777.77, 1388888.88, 1111111.11, 277777.77, 99999999, 99999999, "
                                                 "-277777.77, 999, 99999.99)"),
                        {{":f", QDate(2025, month, 7)}, {":l", local}, {":m", maquina}});
    }
};

} // namespace

// Every total of the collection listings has room for the largest figures: on the last page
// of each listing type, with each grouping, no total runs into its neighbour.
TEST_F(ListingTotals, EveryTotalHasRoomForTheLargestFigures)
{
    struct Case {
        int type;
        const char *option;   // a choice set before the run, "" for none
        int choice;
    };
    const Case cases[] = {
        {ClientesDetalle, "", 0},
        {MaquinasDetalle, "", 0},
        {SinDetalle, "Agrupar", agrupar::Fechas},
        {SinDetalle, "Agrupar", agrupar::Clientes},
        {SinDetalle, "Agrupar", agrupar::Meses},
        {SinDetalle, "Agrupar", agrupar::Anyos},
        {SinDetalle, "Agrupar", agrupar::Maquinas},
        {SinDetalle, "Agrupar", agrupar::Zonas},
        {MediasClientes, "", 0},
        {MediasMaquinas, "", 0},
        {MediasModelos, "", 0},
        {NivelComercial, "", 0},
        {Diferencias, "", 0},
        {FallosBote, "", 0},
    };
    ListingFilterInput in;
    in.desdeFecha = QStringLiteral("01/01/2025");
    in.hastaFecha = QStringLiteral("31/12/2025");
    const DetailHeading heading{QStringLiteral("E1"), in.desdeFecha, in.hastaFecha, {}, {}, {}};
    for (const Case &c : cases) {
        SCOPED_TRACE(typeCaption(c.type).toStdString() + " " + c.option + " " + std::to_string(c.choice));
        hub.options().chooseType(c.type);
        if (*c.option) {
            hub.options()[QString::fromLatin1(c.option)].value = c.choice;
            hub.options().agruparClick();
        }
        env.msg().clear();
        env.msg().answerText(QStringLiteral("2025"));   // the last of the years listed, when asked
        auto listing = hub.prepare(in, heading);
        ASSERT_NE(listing, nullptr) << env.msg().texts().join(QStringLiteral(" / ")).toStdString();
        const auto doc = listing->render();
        ASSERT_GT(doc->pageCount(), 0);
        EXPECT_EQ(crowdedTotals(*doc), QStringList{});
    }
}
