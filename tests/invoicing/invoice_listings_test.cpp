#include <gtest/gtest.h>

#include "invoice_world.h"
#include "invoicing/invoice_listings.h"
#include "platform/database.h"
#include "support/xlsx_dump.h"
#include "support/expected_file.h"
#include "support/listing_query.h"
#include "support/qt_print.h"
#include "support/report_texts.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::invoicing;

namespace {

QDate d(int month, int day) { return QDate(2026, month, day); }

InvoiceListingRequest holders(const char *desde, const char *hasta, bool tresmil)
{
    InvoiceListingRequest r;
    r.tipo = Modelo347;
    r.desde = QString::fromLatin1(desde);
    r.hasta = QString::fromLatin1(hasta);
    r.tresmil = tresmil;
    return r;
}

const Holder347 *find(const std::vector<Holder347> &all, const char *nif)
{
    for (const Holder347 &h : all)
        if (h.nif == QLatin1String(nif))
            return &h;
    return nullptr;
}

} // namespace

TEST(InvoiceListings, TheHoldersTotalsReachTheThresholdAndTheQuartersStayInThePeriod)
{
    test::TestEnv env;
    Database &db = env.db();
    // 2999,99 in services: left out. 3000,00: listed, its quarters not limited by it.
    test::addInvoice(db, "1", d(3, 10), "00001", "Nif='SHORT',TotalB=2000,TotalA=999.99,RecaudaB=5000");
    test::addInvoice(db, "2", d(2, 10), "00002", "Nif='FULL',Titular='PEPE',RecaudaB=700,TotalB=100");   // before the period
    test::addInvoice(db, "3", d(3, 10), "00002", "Nif='FULL',Titular='PEPE',RecaudaB=1000,TotalB=400");
    test::addInvoice(db, "4", d(5, 10), "00003", "Nif='FULL',Titular='JOSE PEPE',RecaudaB=2000,TotalB=2500,TotalJ=100");
    test::addInvoice(db, "5", d(8, 10), "00002", "Nif='FULL',Titular='PEPE',RecaudaB=900,TotalB=900");   // after it
    execute(db, QStringLiteral("INSERT INTO Titulares (Dni, Titular, CPostal, Poblacion) VALUES ('FULL', 'PEPE SL', '45001', 'TOLEDO')"));
    execute(db, QStringLiteral("INSERT INTO Clientes (Codigo, Local, Nif, gtosExclusiva, tipoExclusiva, TriExclusiva) VALUES "
                               "('00002', 'BAR DOS', 'FULL', 500, 'B', '2º Trimestre'), "
                               "('00003', 'BAR TRES', 'FULL', 900, 'A', '1º Trimestre')"));

    const auto listed = model347(db, holders("01/03/2026", "30/06/2026", true));
    ASSERT_EQ(listed.size(), 1u);
    const Holder347 &h = listed.front();
    EXPECT_EQ(h.nif, QStringLiteral("FULL"));
    EXPECT_EQ(h.titular, QStringLiteral("PEPE SL"));
    EXPECT_EQ(h.total.sb + h.total.sj, Money::fromInt(3000));
    // Both names of the holder add up in the second quarter; March only in the first.
    EXPECT_EQ(h.quarter[0].rb, Money::fromInt(1000));
    EXPECT_EQ(h.quarter[1].rb, Money::fromInt(2000));
    EXPECT_EQ(h.quarter[1].sj, Money::fromInt(100));
    EXPECT_EQ(h.quarter[2].rb, Money());
    EXPECT_EQ(h.quarter[3].sb, Money());
    // The first client's exclusivity: 500 more B services in the second quarter, income as it was.
    EXPECT_EQ(h.exclusiva, Money::fromInt(500));
    EXPECT_EQ(h.service(1, 0), Money::fromInt(3000));
    EXPECT_EQ(h.income(1, 0), Money::fromInt(-500));
    EXPECT_EQ(h.service(0, 1), Money());

    // Without the threshold both holders are listed.
    EXPECT_EQ(model347(db, holders("01/03/2026", "30/06/2026", false)).size(), 2u);
    EXPECT_NE(find(model347(db, holders("01/01/2026", "  /  /    ", true)), "FULL"), nullptr);
    EXPECT_EQ(invoiceListingCheck(holders("  /  /    ", "30/06/2026", true)), QStringLiteral("Debe indicar Desde fecha: su año da los trimestres"));

    InvoiceListing listing(env.session(), holders("01/03/2026", "30/06/2026", true));
    ASSERT_TRUE(listing.hasRows());
    const auto doc = report::render(listing.layout());
    const QString dump = doc->dump();
    EXPECT_TRUE(dump.contains(QStringLiteral("Totales titular "))) << qPrintable(dump);
    // Its workbook adds up: every amount a number.
    EXPECT_EQ(test::figuresAsText(*doc), QStringList());
    // Services of the holder's totals with the exclusivity: 3000 + 500.
    EXPECT_TRUE(dump.contains(QStringLiteral("3.500,00"))) << qPrintable(dump);
}

TEST(InvoiceListings, ExclusivityInTheThirdQuarterGrowsItsServicesOnly)
{
    test::TestEnv env;
    test::addInvoice(env.db(), "1", d(8, 1), "00001", "Nif='H',RecaudaB=1000,TotalB=300");
    execute(env.db(), QStringLiteral("INSERT INTO Clientes (Codigo, Local, Nif, gtosExclusiva, tipoExclusiva, TriExclusiva) VALUES "
                                     "('00001', 'BAR', 'H', 500, 'B', '3º Trimestre')"));
    const auto all = model347(env.db(), holders("01/01/2026", "31/12/2026", false));
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].service(2, 0), Money::fromInt(800));
    EXPECT_EQ(all[0].income(2, 0), Money::fromInt(700));
    EXPECT_EQ(all[0].service(2, 1), Money());
}

TEST(InvoiceListings, TheTypesPickTheirInvoicesAndTheMachineTypesOnlyForTaxDetail)
{
    test::TestEnv env;
    Database &db = env.db();
    test::addInvoice(db, "B1", d(1, 5), "00001", "RecaudaB=100");
    test::addInvoice(db, "A1", d(1, 6), "00001", "ServicioA=10");
    test::addInvoice(db, "J1", d(1, 7), "00002", "ServicioJ=10,RecaudaB=5");
    test::addInvoice(db, "G1", d(1, 8), "00001", "TipoFactuVaria='G'");
    test::addInvoice(db, "I1", d(1, 9), "00001", "TipoFactuVaria='I'");
    execute(db, QStringLiteral("UPDATE Facturas SET FacturaVaria = 1 WHERE TipoFactuVaria IS NOT NULL"));
    const auto req = [](int tipo, int maquinas, const char *cliente = "") {
        InvoiceListingRequest r;
        r.tipo = tipo;
        r.maquinas = maquinas;
        r.cliente = QString::fromLatin1(cliente);
        return r;
    };
    const struct {
        const char *name;
        InvoiceListingRequest r;
        QStringList numbers;
    } cases[] = {
        {"invoices, no sundry", req(FacturasMaquinas, MaqB), {"B1", "A1", "J1"}},
        {"tax detail, all", req(FacturasImpuestos, MaqTodas), {"B1", "A1", "J1"}},
        {"tax detail, A and J", req(FacturasImpuestos, MaqAyJ), {"A1", "J1"}},
        {"tax detail, B", req(FacturasImpuestos, MaqB), {"B1", "J1"}},
        {"sundry expenses", req(VariasGastos, MaqB), {"G1"}},
        {"sundry income", req(VariasIngresos, MaqTodas), {"I1"}},
        {"a client typed with a quote", req(FacturasMaquinas, MaqTodas, "0'1\""), {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(test::columnOf(db, invoiceQuery(c.r), QStringLiteral("NumFra")), c.numbers) << c.name;

    InvoiceListingRequest onlyB = req(FacturasImpuestos, MaqB);
    InvoiceListing listing(env.session(), onlyB);
    const QString dump = report::render(listing.layout())->dump();
    EXPECT_TRUE(dump.contains(QStringLiteral("Tipo B"))) << qPrintable(dump);
    EXPECT_FALSE(dump.contains(QStringLiteral("Tipo A y J"))) << qPrintable(dump);
    EXPECT_TRUE(dump.contains(QStringLiteral("GASTOS POR SERVICIO"))) << qPrintable(dump);
}

TEST(InvoiceListings, TheTypeSetsTheControls)
{
    const auto after = [](std::initializer_list<int> types) {
        InvoiceListingSelection s;
        s.empresa = QStringLiteral("A");
        s.cliente = QStringLiteral("00001");
        s.servicios = s.verTitular = true;
        for (int t : types)
            s.typeChanged(t);
        return QStringLiteral("orden%1 3000%2%3 panel%4 maq%5 t2%6 servicios%7 filtros%8 '%9'")
            .arg(s.ordenOn)
            .arg(s.tresmilOn)
            .arg(s.tresmil)
            .arg(s.panel347)
            .arg(s.maquinasShown)
            .arg(s.tipo2On)
            .arg(s.servicios)
            .arg(s.filtrosOn)
            .arg(s.empresa + QLatin1Char('/') + s.cliente);
    };
    EXPECT_EQ(after({FacturasImpuestos}), QStringLiteral("orden1 300000 panel0 maq1 t21 servicios1 filtros1 'A/00001'"));
    EXPECT_EQ(after({Modelo347}), QStringLiteral("orden0 300011 panel1 maq0 t20 servicios0 filtros1 'A/00001'"));
    EXPECT_EQ(after({LineasMaquinas}), QStringLiteral("orden0 300000 panel0 maq0 t20 servicios0 filtros0 '/'"));
    EXPECT_EQ(after({LineasMaquinas, VariasGastos}), QStringLiteral("orden1 300000 panel0 maq0 t20 servicios0 filtros1 '/'"));
}

namespace {

// Invoices of every kind the listings read: machines' invoices with their holder, a sundry
// expense and a sundry income, and the lines of the first invoice.
void seedListings(Database &db)
{
    test::addInvoice(db, "A/2026/1", d(2, 3), "00001",
                     "Nif='B11111111',Titular='EXPLOTACIONES DEL NORTE SL',FacturaEmp='E-1',RecaudaB=1250.5,IngresosA=300,IngresosJ=80,"
                     "TotalB=500.25,TotalA=120,TotalJ=30,ServicioB=413.43,IvaB=86.82,ServicioA=99.17,IvaA=20.83,"
                     "RecaudaA=247.93,IvaReperA=52.07");
    test::addInvoice(db, "A/2026/2", d(5, 20), "00002", "Nif='12345678Z',Titular='JUAN PEREZ',RecaudaB=99999.99,TotalB=45000");
    test::addInvoice(db, "G/2026/1", d(3, 1), "00001", "Nif='B22222222',Titular='TALLER SUR',TipoFactuVaria='G',ServicioB=100,IvaB=21,TotalB=121");
    test::addInvoice(db, "I/2026/1", d(3, 2), "00002", "Nif='B33333333',Titular='RENTAS SA',TipoFactuVaria='I',ServicioB=50,IvaB=10.5,TotalB=60.5");
    execute(db, QStringLiteral("UPDATE Facturas SET FacturaVaria = 1 WHERE TipoFactuVaria IS NOT NULL"));
    execute(db, QStringLiteral("INSERT INTO Empresa (Control, Empresa, NomImpto, EmpresaPredeterminada) VALUES ('A', 'OPERADORA UNO SL', 'IVA', 1)"));
    test::addLine(db, QStringLiteral("A/2026/1"), d(2, 3), QStringLiteral("M001"), QStringLiteral("B"), QStringLiteral("1250.5"), QStringLiteral("500.25"));
    execute(db, QStringLiteral("INSERT INTO Titulares (Dni, Titular, CPostal, Poblacion) VALUES ('B11111111', 'EXPLOTACIONES DEL NORTE SL', '45001', 'TOLEDO')"));
    execute(db, QStringLiteral("INSERT INTO Clientes (Codigo, Local, Nif, Direccion, Poblacion) VALUES ('00001', 'BAR UNO', 'B11111111', 'CALLE MAYOR 1', 'TOLEDO')"));
}

InvoiceListingRequest listingOf(int tipo, const std::function<void(InvoiceListingRequest &)> &set = {})
{
    InvoiceListingRequest r;
    r.tipo = tipo;
    r.desde = QStringLiteral("01/01/2026");
    r.hasta = QStringLiteral("31/12/2026");
    if (set)
        set(r);
    return r;
}

} // namespace

// Every listing of the window, with every choice that changes its columns: no two texts of a
// band print on one spot and nothing passes the page's printable width.
TEST(InvoiceListings, EveryLayoutPrintsEachTextOnItsOwnSpotInsideThePage)
{
    test::TestEnv env;
    seedListings(env.db());
    int looked = 0;
    for (int tipo = 0; tipo < int(invoiceListingTypes().size()); ++tipo)
        for (int maquinas : {MaqTodas, MaqAyJ, MaqB})
            for (int options = 0; options < 16; ++options) {
                const InvoiceListingRequest r = listingOf(tipo, [&](InvoiceListingRequest &q) {
                    q.maquinas = maquinas;
                    q.servicios = options & 1;
                    q.verTitular = options & 2;
                    q.nEmpresa = options & 4;
                    q.detalle = options & 8;
                });
                InvoiceListing listing(env.session(), r);
                ASSERT_TRUE(listing.hasRows()) << tipo;
                report::render(listing.layout());
                EXPECT_EQ(test::misplacedItems(listing.layout()), QStringList{})
                    << invoiceListingTypes()[tipo].toStdString() << ", machines " << maquinas << ", options " << options;
                ++looked;
            }
    EXPECT_EQ(looked, 6 * 3 * 16);
}

// The invoices (holder under date and establishment, differences in euros) and the tax detail
// with every column and line it can print.
TEST(InvoiceListings, LayoutsMatchTheirExpectedPages)
{
    test::TestEnv env;
    seedListings(env.db());
    const struct {
        const char *file;
        InvoiceListingRequest r;
    } cases[] = {
        {"invoice_listing_invoices.txt", listingOf(FacturasMaquinas)},
        {"invoice_listing_tax_detail.txt", listingOf(FacturasImpuestos, [](InvoiceListingRequest &q) { q.verTitular = q.nEmpresa = q.detalle = true; })},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        InvoiceListing listing(env.session(), c.r);
        // Printed on the test's own day, as every other expected page is.
        const auto doc = report::render(listing.layout(), {env.clock().now(), {}});
        test::expectMatchesFile(test::sourceFolder(__FILE__) + QStringLiteral("/expected/") + QString::fromLatin1(c.file), doc->dump());
        EXPECT_EQ(test::touchingTexts(*doc), QStringList{});
    }
    // The three differences print in euros; their totals, as the issuing company keeps them, without.
    InvoiceListing invoices(env.session(), listingOf(FacturasMaquinas));
    const auto doc = report::render(invoices.layout());
    const double lastColumn = invoices.layout().columns().back().x + invoices.layout().margins.left();
    EXPECT_EQ(test::textsAt(*doc, lastColumn), (QStringList{"Tipo -J-", "50,00 €", "0,00 €", "50,00"}));
}
