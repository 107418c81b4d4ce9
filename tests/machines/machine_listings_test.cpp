/*
 * Checks the machine listings in three ways: which machines each choice selects and in what order,
 * the heading lines a choice prints, and the rendered pages. The fixture fills a fresh database
 * for each test with companies, clients, models, machines, hopper rows and collections.
 * machineListingQuery, machineHeadingLines and MachineListing all read a MachineListingChoice
 * built through the `with` helper. Selection cases compare only the Codigo column in row order, so
 * a change in ordering fails them just as a change in filtering does. Layout cases compare each
 * rendered document's dump with a text file in the expected folder beside this source.
 */
#include <gtest/gtest.h>

#include "machines/machine_listings.h"
#include "platform/database.h"
#include "support/expected_file.h"
#include "support/listing_query.h"
#include "support/qt_print.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::machines;

namespace {

using Choice = MachineListingChoice;

// Lets each case set only the fields it tests, through a lambda handed to test::with, instead of
// spelling out a whole Choice.
Choice with(const std::function<void(Choice &)> &set) { return test::with<Choice>(set); }

// Machines at two clients, at the warehouse and the scrapyard, and one at a client code with
// no client record; a replacement, purchases and sales, pending taxes, alert thresholds,
// hopper ledgers and collections.
struct MachineListings : ::testing::Test {
    // Gives every test its own database and session. SetUp below writes the shared rows into it
    // before each test body runs.
    test::TestEnv env;

    void SetUp() override
    {
        // Only E1 has a company row. Machine 0002 names E2, and the "company" case still finds it,
        // so that filter reads the machine's own company code and needs no company record.
        execute(env.db(), QStringLiteral("INSERT INTO Empresa (Control, Empresa, EmpresaPredeterminada) VALUES ('E1', 'RECREATIVOS DEL NORTE', 1)"));
        // Client 00002 has a null region and no holder or address. It therefore drops out of the
        // region filter, while 00001 matches.
        execute(env.db(), QStringLiteral("INSERT INTO Clientes (Codigo, Local, Recaudador, Zona, Comunidad, Nif2, Titular2, Direccion, CPostal, "
                                         "Poblacion, Provincia) VALUES "
                                         "('00001', 'BAR UNO', 'R1', 'Z1', 'ANDALUCíA', 'B11', 'HOSTELERA UNO SL', 'C/ MAYOR 1', '41001', "
                                         "'SEVILLA', 'SEVILLA'), "
                                         "('00002', 'CAFE DOS', 'R2', 'Z2', NULL, NULL, NULL, NULL, NULL, NULL, NULL)"));
        // Machine 0005 uses model M3, which has no row here. It falls out of the model and family
        // filters but still lists under the code order.
        execute(env.db(), QStringLiteral("INSERT INTO Modelos (Codigo, Modelo, GrupoModelo) VALUES ('M1', 'CEREZAS', 'G1'), ('M2', 'RULETA', 'G2')"));
        // 0004 is the only inactive machine and the only one at 99998, the scrapyard code, so the
        // default choice leaves it out. 0003 alone stands at 99999, the warehouse. 0005 stands at
        // client code 00009, which has no client record, and its manufacturer begins with a
        // percent sign to test literal matching. 0001 carries the pending tax and a purchase. 0002
        // carries the sale, the replacement of 0001 and the alert thresholds.
        execute(env.db(),
                QStringLiteral(
                    "INSERT INTO MAQUINAS (Codigo, Tipo, Local, Modelo, Marca, Empresa, Serie, Guia, Permiso, Autorizacion, Clave, IMEI, "
                    "VtoPermiso, Vto, FGuia, Inactivo, TasaPdte, TipoTasa, ImporteTasa, Fecha, Compra, FVenta, PVenta, Not1, Not3, "
                    "Sustituye, FSustituida, TotalAviso, RecaudaAviso, ImpAviso1, DesactivarAlarmas, ConSerie, ConFUltima, ConFProxima) VALUES "
                    "('0001', 'B', '00001', 'M1', 'CIRSA GAMING', 'E1', 'S-1', 'G-1', 'P-1', 'AUT-1', 'K1', '356000000000001', "
                    "'2027-03-01', '2027-04-01', '2027-05-10', 0, 12.5, 'Trimestral', 3650, '2026-01-10', 3000, NULL, NULL, 'NUEVA', NULL, "
                    "NULL, NULL, 0, 0, 0, 0, 'CS-1', '2026-06-01', '2027-06-01'), "
                    "('0002', 'A', '00002', 'M2', 'FRANCO', 'E2', 'S-2', 'G-2', 'P-2', 'AUT-2', NULL, NULL, "
                    "'2028-01-01', NULL, NULL, 0, 0, 'Diaria', 0, '2025-06-01', 1500.5, '2026-02-01', 900, 'USADA', 'A TERCEROS', "
                    "'0001', '2026-03-05', 50, 200, 5, 1, NULL, NULL, NULL), "
                    "('0003', 'B', '99999', 'M1', 'CIRSA', 'E1', 'S-3', 'G-3', 'P-3', NULL, NULL, NULL, "
                    "NULL, NULL, NULL, 0, 0, 'Diaria', 0, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 0, 0, 0, 0, NULL, NULL, NULL), "
                    "('0004', 'B', '99998', 'M1', 'CIRSA', 'E1', 'S-4', NULL, NULL, NULL, NULL, NULL, "
                    "NULL, NULL, NULL, 1, 0, 'Diaria', 0, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 0, 0, 0, 0, NULL, NULL, NULL), "
                    "('0005', 'B', '00009', 'M3', '50% AZAR', 'E1', 'S-5', NULL, NULL, NULL, NULL, NULL, "
                    "NULL, NULL, NULL, 0, 0, 'Diaria', 0, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 0, 0, 0, 0, NULL, NULL, NULL)"));
        // For 0001 there are two loads of 100 and 50, a recovery of -30 and a collection of -7.
        // 0002 has only an initial load of 80. The hopper test later raises the 100 to 1000 so the
        // amounts need a thousands separator.
        execute(env.db(), QStringLiteral("INSERT INTO Hopper (Maquina, Fecha, Concepto, Importe) VALUES "
                                         "('0001', '2026-01-10', 'CARGA HOPPER', 100), ('0001', '2026-02-10', 'CARGA HOPPER', 50), "
                                         "('0001', '2026-03-10', 'RECUPERACION HOPPER', -30), ('0001', '2026-03-11', 'RECAUDACION', -7), "
                                         "('0002', '2026-01-10', 'CARGA INICIAL', 80)"));
        // 0001 was collected twice at its own client 00001 and once more, later, at 00002. Its
        // "Fecha Rec." column shows the later date at 00001, not the one at 00002. 0005's
        // collection lies at a client with no record.
        execute(env.db(), QStringLiteral("INSERT INTO Recauda (Fecha, CodLocal, Maquina) VALUES ('2026-11-02', '00001', '0001'), "
                                         "('2026-12-07', '00001', '0001'), ('2026-12-09', '00002', '0001'), ('2026-12-01', '00009', '0005')"));
    }

    // Runs the listing's query on the test database and returns its Codigo values in the order the
    // query yields them.
    QStringList codes(const Choice &c) { return test::columnOf(env.db(), machineListingQuery(c), QStringLiteral("Codigo")); }
};

} // namespace

TEST_F(MachineListings, EachChoiceSelectsAndOrdersTheMachines)
{
    // One row per choice: a name for the failure trace, the choice, and the machine codes in their
    // expected order.
    const struct {
        const char *name;
        // Filter results worth noting: "%" alone matches nothing, so the manufacturer is taken as
        // a literal prefix. A full manufacturer name keeps only 0001, because 0003's shorter name
        // does not start with it. A blank region counts as none. The picked clients' order does
        // not change the result, and a typed client overrides the picked list.
        Choice choice;
        // Period results: the guide period tests FGuia, where 0001 falls inside the range while
        // its Vto falls outside. A permits period with only an upper bound still filters, dropping
        // 0002, whose permit expires later, and the machines with no expiry. For the code order, a
        // period is ignored.
        QStringList codes;
    } cases[] = {
        {"nothing chosen", Choice{}, {"0001", "0002", "0003", "0005"}},
        {"inactive too", with([](Choice &c) { c.inactivas = true; }), {"0001", "0002", "0003", "0004", "0005"}},
        {"at clients", with([](Choice &c) { c.ubicacion = "CLIENTES"; }), {"0001", "0002", "0005"}},
        {"at the warehouse", with([](Choice &c) { c.ubicacion = "ALMACEN"; }), {"0003"}},
        {"clients and warehouse", with([](Choice &c) { c.ubicacion = "CLIENTES Y ALMACEN"; c.inactivas = true; }), {"0001", "0002", "0003", "0005"}},
        {"scrapped", with([](Choice &c) { c.ubicacion = "DESGUACE"; c.inactivas = true; }), {"0004"}},
        {"type", with([](Choice &c) { c.tipo = "A"; }), {"0002"}},
        {"model", with([](Choice &c) { c.modelo = "M1"; }), {"0001", "0003"}},
        {"model family", with([](Choice &c) { c.grupo = "G2"; }), {"0002"}},
        {"manufacturer's start", with([](Choice &c) { c.fabricante = "CIRSA GAMING"; }), {"0001"}},
        {"manufacturer with a percent sign", with([](Choice &c) { c.fabricante = "50%"; }), {"0005"}},
        {"manufacturer's percent taken literally", with([](Choice &c) { c.fabricante = "%"; }), {}},
        {"region", with([](Choice &c) { c.comunidad = "ANDALUCíA"; }), {"0001"}},
        {"the blank region is none", with([](Choice &c) { c.comunidad = " "; }), {"0001", "0002", "0003", "0005"}},
        {"collector", with([](Choice &c) { c.recaudador = "R1"; }), {"0001"}},
        {"zone", with([](Choice &c) { c.zona = "Z2"; }), {"0002"}},
        {"company", with([](Choice &c) { c.control = "E2"; }), {"0002"}},
        {"one client", with([](Choice &c) { c.local = "00002"; }), {"0002"}},
        {"picked clients", with([](Choice &c) { c.clientes = {"00002", "00001"}; }), {"0001", "0002"}},
        {"a typed client wins over the picked", with([](Choice &c) { c.local = "00001"; c.clientes = {"00002"}; }), {"0001"}},
        {"pending taxes", with([](Choice &c) { c.tipoListado = Choice::TasasPendientes; }), {"0001"}},
        {"alert thresholds", with([](Choice &c) { c.tipoListado = Choice::ConfAlertas; }), {"0002"}},
        // The replacements' period is of the replacement date whatever the order.
        {"replacements in March",
         with([](Choice &c) { c.tipoListado = Choice::Canjes; c.order = Choice::VtoGuia; c.desdeFecha = "01/03/2026"; c.hastaFecha = "31/03/2026"; }),
         {"0002"}},
        {"purchases of 2026", with([](Choice &c) { c.tipoListado = Choice::ComprasVentas; c.desdeFecha = "01/01/2026"; c.hastaFecha = "31/12/2026"; }),
         {"0001"}},
        {"sales of 2026",
         with([](Choice &c) { c.tipoListado = Choice::ComprasVentas; c.ventas = true; c.desdeFecha = "01/01/2026"; c.hastaFecha = "31/12/2026"; }),
         {"0002"}},
        {"guide expiring in May", with([](Choice &c) { c.order = Choice::VtoGuia; c.desdeFecha = "01/05/2027"; c.hastaFecha = "31/05/2027"; }),
         {"0001"}},
        {"permit expiring up to 2027", with([](Choice &c) { c.order = Choice::VtoPermiso; c.hastaFecha = "31/12/2027"; }), {"0001"}},
        // Other orders leave the permits' period unused.
        {"period with the code order", with([](Choice &c) { c.desdeFecha = "01/05/2027"; c.hastaFecha = "31/05/2027"; }),
         {"0001", "0002", "0003", "0005"}},
        {"by model", with([](Choice &c) { c.order = Choice::Modelo; }), {"0001", "0003", "0002", "0005"}},
        {"by client's name", with([](Choice &c) { c.order = Choice::Cliente; }), {"0005", "0003", "0001", "0002"}},
        {"load vouchers by client code", with([](Choice &c) { c.tipoListado = Choice::ValesCarga; c.order = Choice::Modelo; }),
         {"0001", "0002", "0005", "0003"}},
    };
    // Ordering results: the client-name order puts 0005 and 0003, whose clients have no record,
    // ahead of the named clients. The load-voucher listing orders by client code even when the
    // model order is chosen, which gives 0001, 0002, 0005, then 0003.
    for (const auto &c : cases) {
        // Names the failing row in gtest's output, since every case shares the one EXPECT_EQ
        // below.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(codes(c.choice), c.codes);
    }
}

// Needs no fixture: machineHeadingLines takes only the choice, so no database is read.
TEST(MachineListingRules, HeadingLinesFollowTheListing)
{
    const struct {
        const char *name;
        // A purchases choice with only a from-date prints an empty period line, and so does the
        // lone from-date of the "manufacturer alone" case under the code order.
        Choice choice;
        // Permits-style listings give five lines: the control; the type and order with collector
        // and zone; the expiry period; model or family with manufacturer and client; then type
        // with location. A line with nothing to show stays an empty string. Purchases, sales,
        // replacements and pending taxes give two lines.
        QStringList lines;
    } cases[] = {
        {"permits, model and client",
         with([](Choice &c) { c.modelo = "M1"; c.local = "00001"; c.recaudador = "R1"; c.zona = "Z1"; }),
         {"", "TIPO LISTADO: PERMISOS    ORDEN: CÓD. MÁQUINA    RECAUDADOR: R1    ZONA: Z1", "", "MODELO: M1   LOCAL: 00001", ""}},
        {"counters with period, family, manufacturer, type and place",
         with([](Choice &c) {
             // Every heading field is filled here, so all five lines carry text.
             c.tipoListado = Choice::Contadores; c.order = Choice::VtoPermiso; c.control = "E1"; c.desdeFecha = "01/01/2027";
             c.hastaFecha = "31/12/2027"; c.grupo = "G1"; c.fabricante = "CIRSA"; c.tipo = "B"; c.ubicacion = "CLIENTES";
         }),
         {"CONTROL : E1", "TIPO LISTADO: CONTADORES (AGENDA)    ORDEN: VTO. PERMISO", "PERIODO DE VENCIMIENTOS : DEL 01/01/2027 AL 31/12/2027",
          "FAMILIA DE MODELO: G1   FABRICANTE: CIRSA", "TIPO: B    UBICACIÓN: CLIENTES"}},
        {"manufacturer alone", with([](Choice &c) { c.fabricante = "CIRSA"; c.desdeFecha = "01/01/2027"; }),
         {"", "TIPO LISTADO: PERMISOS    ORDEN: CÓD. MÁQUINA", "", "FABRICANTE: CIRSA", ""}},
        {"sales", with([](Choice &c) { c.tipoListado = Choice::ComprasVentas; c.ventas = true; c.desdeFecha = "01/01/2026"; c.hastaFecha = "31/12/2026"; }),
         {"", "VENTAS : DEL 01/01/2026 AL 31/12/2026"}},
        {"purchases with one date", with([](Choice &c) { c.tipoListado = Choice::ComprasVentas; c.desdeFecha = "01/01/2026"; }), {"", ""}},
        {"replacements", with([](Choice &c) { c.tipoListado = Choice::Canjes; c.zona = "Z1"; }), {"", "ORDENADO POR : CLIENTE    ZONA: Z1"}},
        {"pending taxes", with([](Choice &c) { c.tipoListado = Choice::TasasPendientes; c.order = Choice::Permiso; c.recaudador = "R1"; }),
         {"", "ORDEN: PERMISO    RECAUDADOR: R1"}},
        {"load vouchers", with([](Choice &c) { c.tipoListado = Choice::ValesCarga; c.modelo = "M1"; c.tipo = "B"; }),
         {"", "TIPO LISTADO: VALES DE CARGA    ORDEN: CLIENTE", "", "MODELO: M1", "TIPO: B"}},
        {"alerts: the last of model, family and client",
         with([](Choice &c) { c.tipoListado = Choice::ConfAlertas; c.modelo = "M1"; c.grupo = "G1"; c.zona = "Z1"; c.recaudador = "R1"; c.fabricante = "F"; }),
         {"", "TIPO LISTADO: CONFIGURACIÓN DE ALARMAS    ORDEN: CLIENTE    RECAUDADOR: R1", "ZONA: Z1", "FAMILIA DE MODELO: G1   FABRICANTE: F", ""}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Compares the whole list, so an added or dropped line fails as well as a changed text. In
        // the alerts case, where both model and family are set, only the family prints and the
        // zone moves to its own line.
        EXPECT_EQ(machineHeadingLines(c.choice), c.lines);
    }
}

// Renders two listings and reads single columns off their pages, to check values fetched from
// other tables: the last collection date and the hopper totals.
TEST_F(MachineListings, LookedUpColumnsComeFromTheirTables)
{
    // The texts under a column heading, the heading first.
    const auto column = [](const report::Document &doc, const QString &heading) {
        QStringList out;
        // A value of -1 means the heading has not been met yet. Items before it are skipped even
        // if they share its left edge.
        double x = -1;
        for (const auto &p : doc.pages)
            for (const auto &i : p.items) {
                if (i.kind != report::PageItem::Kind::Text)
                    continue;
                // The first text equal to the heading fixes the column's left edge. Repeated
                // headings on later pages are then collected by the position test below.
                if (x < 0 && i.text == heading)
                    x = i.rect.left();
                // An item belongs to the column when its left edge lies within 0.05 of the
                // heading's, rather than needing exact equality.
                if (x >= 0 && qAbs(i.rect.left() - x) < 0.05)
                    out << i.text;
            }
        return out;
    };
    // The last collection of each machine at the client it stands in; none for a client
    // with no record, even with collections there.
    MachineListing permits(env.session(), with([](Choice &c) { c.fechaRec = true; }));
    const auto p = permits.render();
    // Rows come in code order: 0001, 0002, 0003, 0005. Only 0001 has a date, so three blanks
    // follow it.
    EXPECT_EQ(column(*p, "Fecha Rec."), (QStringList{"Fecha Rec.", "07/12/2026", "", "", ""}));

    // Hopper columns: initial load, loads, recovered (its sign turned) and the balance, each
    // "#,##0.00 " (grouped, a blank after).
    execute(env.db(), QStringLiteral("UPDATE Hopper SET Importe = 1000 WHERE Maquina = '0001' AND Fecha = '2026-01-10'"));
    // Client 00001 leaves only machine 0001 in the hopper listing.
    MachineListing hopper(env.session(), with([](Choice &c) { c.tipoListado = Choice::ValesCarga; c.local = "00001"; }));
    const auto h = hopper.render();
    QStringList amounts;
    // These headings end in a blank, so they must be written with it to be found.
    for (const char *heading : {"Carga Ini. ", "Carga Hopper", "Recuperado ", "Saldo "})
        amounts << column(*h, QString::fromLatin1(heading));
    // Worked totals: loads are 1000 + 50 = 1050, the recovery of -30 shows as 30, and the balance
    // is 1050 - 30 = 1020. The collection of -7 enters none of these. Plain "CARGA HOPPER" rows
    // are not counted as the initial load, which stays 0.
    EXPECT_EQ(amounts, (QStringList{"Carga Ini. ", "0,00 ", "Carga Hopper", "1.050,00 ", "Recuperado ", "30,00 ", "Saldo ", "1.020,00 "}));
}

// Renders each kind of listing and compares its dump with a stored text file, then checks a choice
// that selects nothing.
TEST_F(MachineListings, LayoutsMatchTheirExpectedPages)
{
    const struct {
        const char *file;
        Choice choice;
        const char *title;
    } cases[] = {
        {"machine_listing_permits.txt", with([](Choice &c) { c.order = Choice::Cliente; c.imei = true; c.inactivas = true; }), "Listado de Máquinas"},
        {"machine_listing_counters.txt", with([](Choice &c) { c.tipoListado = Choice::Contadores; c.order = Choice::Modelo; }), "Listado de Máquinas"},
        {"machine_listing_purchases.txt", with([](Choice &c) { c.tipoListado = Choice::ComprasVentas; c.ubicacion = "CLIENTES"; }),
         "Listado de Compras - Ventas de máquinas"},
        {"machine_listing_replacements.txt", with([](Choice &c) { c.tipoListado = Choice::Canjes; c.ubicacion = "CLIENTES"; }),
         "Listado de Canjes de máquinas"},
        {"machine_listing_taxes.txt", with([](Choice &c) { c.tipoListado = Choice::TasasPendientes; }), "Listado de Tasas Pendientes"},
        {"machine_listing_hopper.txt", with([](Choice &c) { c.tipoListado = Choice::ValesCarga; c.ubicacion = "CLIENTES"; }),
         "Listado de Máquinas (Hopper)"},
        {"machine_listing_alerts.txt", with([](Choice &c) { c.tipoListado = Choice::ConfAlertas; }), "Listado de Conf. Alertas"},
    };
    // The headings of these two keep their blank at the end; the title (the export's file name)
    // does not carry it.
    EXPECT_EQ(machineListingTitle(Choice::ValesCarga), QStringLiteral("Listado de Máquinas (Hopper) "));
    EXPECT_EQ(machineListingTitle(Choice::ConfAlertas), QStringLiteral("Listado de Conf. Alertas "));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        MachineListing listing(env.session(), c.choice);
        // ASSERT ends the whole test, not just this case, when a choice selects no rows.
        ASSERT_TRUE(listing.hasRows());
        // The layout title is compared without the trailing blank that machineListingTitle keeps
        // for the hopper and alerts listings.
        EXPECT_EQ(listing.layout().title, QString::fromUtf8(c.title));
        // The expected files sit in an "expected" folder next to this source, and the dump is
        // compared with them as text.
        test::expectMatchesFile(test::sourceFolder(__FILE__) + QStringLiteral("/expected/") + QString::fromLatin1(c.file), listing.render()->dump());
    }
    // No machine stands at client 00404, so the listing has no rows and renders zero pages.
    MachineListing none(env.session(), with([](Choice &c) { c.local = "00404"; }));
    EXPECT_FALSE(none.hasRows());
    EXPECT_EQ(none.render()->pageCount(), 0);
}
