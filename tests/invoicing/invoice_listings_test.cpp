#include <gtest/gtest.h>

#include "invoice_world.h"
#include "invoicing/invoice_listings.h"
#include "platform/database.h"
#include "support/listing_query.h"
#include "support/qt_print.h"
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
    const QString dump = report::render(listing.layout())->dump();
    EXPECT_TRUE(dump.contains(QStringLiteral("Totales titular "))) << qPrintable(dump);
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
