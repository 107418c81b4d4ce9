/*
 * Exercises the clients listing: the query built from a ClientsListingChoice, the checks on typed
 * dates, the grouping and heading rules, and the rendered pages compared with expected files. The
 * fixture stores a default company and four clients marked null, "A", "I" and "X". The first
 * client has machines of two types, the warehouse has one machine, and the second client has two
 * emplacement authorisations. codes() runs the built query and returns its Codigo column in row
 * order, so order and selection are checked together.
 */
#include <gtest/gtest.h>

#include "parties/clients_listing.h"
#include "platform/database.h"
#include "platform/errors.h"
#include "support/expected_file.h"
#include "support/listing_query.h"
#include "support/qt_print.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::parties;

inline namespace clients_listing_test {

using Choice = ClientsListingChoice;

// Four clients in every state, a machine of each of two types at the first, an emplacement
// authorisation at the second.
struct ClientsListing : ::testing::Test {
    test::TestEnv env;

    void SetUp() override
    {
        execute(env.db(), QStringLiteral("INSERT INTO Empresa (Control, Empresa, EmpresaPredeterminada) VALUES ('E1', 'RECREATIVOS DEL NORTE', 1)"));
        execute(env.db(),
                QStringLiteral(
                    "INSERT INTO Clientes (Codigo, Local, Marca, Zona, Recaudador, Tecnico, Comercial, Empresa, Poblacion, CPostal, FVto, "
                    "Direccion, Telefono, Movil, Nif2, Titular2, Nif, Titular, Email, H) VALUES "
                    "('00001', 'BAR UNO', NULL, 'Z1', 'R1', 'T1', 'C1', 'E1', 'MADRID', '28001', '2027-01-15', 'C/ MAYOR 1', '910000001', "
                    "'600000001', 'B11', 'HOSTELERA UNO SL', 'B12', 'FACTURAS UNO SL', 'uno@bar.es', 'H-001'), "
                    "('00002', 'CAFE DOS', 'A', 'Z2', 'R2', 'T2', 'C2', 'E2', 'L''HOSPITALET', '08901', '2027-03-01', 'RBLA 2', '930000002', "
                    "'600000002', NULL, NULL, NULL, NULL, NULL, NULL), "
                    "('00003', 'ASADOR TRES', 'I', 'Z1', 'R1', 'T1', 'C1', 'E1', 'MADRID', '28002', NULL, NULL, NULL, NULL, NULL, NULL, "
                    "NULL, NULL, NULL, NULL), "
                    "('00004', 'DESCONOCIDO', 'X', 'Z1', 'R1', 'T1', 'C1', 'E1', 'MADRID', '28003', NULL, NULL, NULL, NULL, NULL, NULL, "
                    "NULL, NULL, NULL, NULL)"));
        execute(env.db(), QStringLiteral("INSERT INTO MAQUINAS (Codigo, Tipo, Local, Modelo, Vto, Serie, Permiso, Guia, TasaPdte, Clave, Autorizacion) "
                                         "VALUES ('0001', 'B', '00001', 'CIRSA', '2027-06-30', 'S-1', 'P-1', 'G-1', 12.5, 'K1', 'AUT-1'), "
                                         "('0002', 'A', '00001', 'FRANCO', NULL, 'S-2', 'P-2', 'G-2', 0, NULL, NULL), "
                                         "('0003', 'B', '99999', 'GIGA', NULL, NULL, NULL, NULL, 0, NULL, NULL)"));
        execute(env.db(), QStringLiteral("INSERT INTO Id (Id, Local, Maquina, Modelo, Vto) VALUES "
                                         "('EMP-1', '00002', '0009', 'RULETA', '2027-02-10'), ('EMP-2', '00002', '0008', 'DADOS', '2028-02-10')"));
    }

    QStringList codes(const Choice &c) { return test::columnOf(env.db(), clientsListingQuery(c), QStringLiteral("Codigo")); }
};

// Starts from a default Choice and applies the setter, so each case states only what it changes.
Choice with(const std::function<void(Choice &)> &set) { return test::with<Choice>(set); }

} // namespace

// By default only clients with no mark or "A" are listed. "Only inactive" takes "I" but not "X". A
// filter never brings back the inactive 00003 or 00004, so the collector R1 yields just 00001.
TEST_F(ClientsListing, EachChoiceSelectsAndOrdersTheClients)
{
    const struct {
        const char *name;
        Choice choice;
        QStringList codes;
    } cases[] = {
        // Neither the warehouse nor the scrapyard; only clients with no state or "A".
        {"nothing chosen", Choice{}, {"00001", "00002"}},
        {"inactive included", with([](Choice &c) { c.incluirInactivos = true; }), {"00001", "00002", "00003", "00004"}},
        {"only inactive", with([](Choice &c) { c.soloInactivos = true; }), {"00003"}},
        {"by name", with([](Choice &c) { c.order = Choice::Alfabetico; c.incluirInactivos = true; }), {"00003", "00001", "00002", "00004"}},
        {"zone", with([](Choice &c) { c.zona = "Z2"; }), {"00002"}},
        {"collector", with([](Choice &c) { c.recaudador = "R1"; }), {"00001"}},
        {"company", with([](Choice &c) { c.control = "E2"; }), {"00002"}},
        {"technician", with([](Choice &c) { c.tecnico = "T2"; }), {"00002"}},
        {"commercial", with([](Choice &c) { c.comercial = "C1"; }), {"00001"}},
        {"postcode", with([](Choice &c) { c.cpostal = "08901"; }), {"00002"}},
        // Typed quotes are matched as they are; a column's name is no column.
        {"town with a quote", with([](Choice &c) { c.poblacion = "L'HOSPITALET"; }), {"00002"}},
        {"town named like a column", with([](Choice &c) { c.poblacion = "Poblacion"; }), {}},
        {"town in double quotes", with([](Choice &c) { c.poblacion = "\"MADRID\""; }), {}},
        {"expiry period", with([](Choice &c) { c.desdeFecha = "01/01/2027"; c.hastaFecha = "31/01/2027"; }), {"00001"}},
        {"expiry from", with([](Choice &c) { c.desdeFecha = "01/02/2027"; }), {"00002"}},
        {"emplacements due", with([](Choice &c) { c.emplazamientos = true; c.hastaFecha = "31/12/2027"; }), {"00002"}},
        {"emplacements, none due", with([](Choice &c) { c.emplazamientos = true; c.hastaFecha = "31/12/2026"; }), {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(codes(c.choice), c.codes);
    }
}

// The listing's constructor checks both dates. A field still at its blank mask counts as no date.
// A date cut short or impossible, such as day 31 of February, throws UserError naming the field
// and quoting the text trimmed.
TEST_F(ClientsListing, ADateTypedInPartStopsTheListingNamingItsField)
{
    const struct {
        const char *desde, *hasta, *message;
    } cases[] = {
        {"01/02/202 ", "  /  /    ", "Desde fecha: '01/02/202' no es una fecha válida"},
        {"  /  /    ", "31/02/2027", "Hasta fecha: '31/02/2027' no es una fecha válida"},
    };
    for (const auto &c : cases) {
        Choice choice;
        choice.desdeFecha = c.desde;
        choice.hastaFecha = c.hasta;
        try {
            TFLisClientes listing(env.session(), choice);
            ADD_FAILURE() << c.desde << " " << c.hasta;
        } catch (const UserError &e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message));
        }
    }
}

// As the cases show, the grouping column depends on both the filter and the order rather than on
// either alone. A machine type turns grouping off, while machines of every type keep it.
TEST(ClientsListingRules, TheLastGroupThatHoldsWinsAndAMachineTypeTurnsGroupingOff)
{
    const struct {
        const char *name;
        Choice choice;
        const char *column;   // "" no grouping
    } cases[] = {
        {"code order", Choice{}, ""},
        {"zone filter", with([](Choice &c) { c.zona = "Z1"; }), "Zona"},
        {"zone filter, commercial order", with([](Choice &c) { c.zona = "Z1"; c.order = Choice::Comercial; }), "Comercial"},
        {"collector filter, zone order", with([](Choice &c) { c.recaudador = "R1"; c.order = Choice::Zonas; }), "Recaudador"},
        {"town order, technician filter", with([](Choice &c) { c.order = Choice::Poblacion; c.tecnico = "T1"; }), "Tecnico"},
        {"machine type", with([](Choice &c) { c.order = Choice::Zonas; c.maquinas = true; c.tipo = "B"; }), ""},
        {"machines of every type", with([](Choice &c) { c.order = Choice::Zonas; c.maquinas = true; }), "Zona"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto g = clientsGrouping(c.choice);
        EXPECT_EQ(g ? g->column : QString(), QString::fromLatin1(c.column));
    }
}

// There are always five lines: company, zone and collector, dates, inclusions, and order, with an
// empty line for anything not chosen. A start date with a blank end prints no date line.
// Emplacements print their date line even with both dates blank.
TEST(ClientsListingRules, HeadingLinesSayOnlyWhatWasChosen)
{
    const struct {
        const char *name;
        Choice choice;
        QStringList lines;
    } cases[] = {
        {"nothing chosen", Choice{}, {"", "", "", "", "ORDENADOR POR : CÓDIGO DE LOCAL"}},
        {"collector alone, start date alone", with([](Choice &c) { c.recaudador = "R1"; c.desdeFecha = "01/01/2027"; c.hastaFecha = "  /  /    "; }),
         {"", "RECAUDADOR : R1", "", "", "ORDENADOR POR : CÓDIGO DE LOCAL"}},
        {"zone, collector, both dates, company",
         with([](Choice &c) {
             c.control = "E1"; c.zona = "Z1"; c.recaudador = "R1"; c.desdeFecha = "01/01/2027"; c.hastaFecha = "31/01/2027";
             c.order = Choice::VtoAutorizacion;
         }),
         {"CONTROL : E1", "ZONA : Z1   RECAUDADOR : R1", "VTO. AUTORIZ. : DEL 01/01/2027 AL 31/01/2027", "", "ORDENADOR POR : VTO. AUTORIZACIÓN"}},
        {"emplacements with no dates", with([](Choice &c) { c.emplazamientos = true; c.desdeFecha = c.hastaFecha = "  /  /    "; }),
         {"", "", "DIFERENTES VTO. AUTORIZ. : DEL   /  /     AL   /  /    ", "", "ORDENADOR POR : CÓDIGO DE LOCAL"}},
        {"inactive, machines of a type", with([](Choice &c) { c.incluirInactivos = true; c.maquinas = true; c.tipo = "B"; c.order = Choice::Alfabetico; }),
         {"", "", "", "INCLUIR CLIENTES INACTIVOS / INCLUIR MAQUINAS : B", "ORDENADOR POR : ALFABÉTICO"}},
        {"machines alone", with([](Choice &c) { c.maquinas = true; }), {"", "", "", "INCLUIR MAQUINAS", "ORDENADOR POR : CÓDIGO DE LOCAL"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(clientsHeadingLines(c.choice), c.lines);
    }
}

// Grouped by zone with the holders and the machines under each client; a page per client
// in name order; the emplacement authorisations of the period in place of the machines.
TEST_F(ClientsListing, LayoutsMatchTheirExpectedPages)
{
    const struct {
        const char *file;
        Choice choice;
    } cases[] = {
        {"clients_listing_machines.txt", with([](Choice &c) { c.order = Choice::Zonas; c.maquinas = true; c.titulares = true; })},
        {"clients_listing_page_per_client.txt",
         with([](Choice &c) { c.order = Choice::Alfabetico; c.maquinas = true; c.tipo = "B"; c.paginaPorCliente = true; c.movil = true; })},
        {"clients_listing_emplacements.txt", with([](Choice &c) { c.emplazamientos = true; c.desdeFecha = "01/01/2027"; c.hastaFecha = "31/12/2027"; })},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        TFLisClientes listing(env.session(), c.choice);
        ASSERT_TRUE(listing.hasRows());
        test::expectMatchesFile(test::sourceFolder(__FILE__) + QStringLiteral("/expected/") + QString::fromLatin1(c.file), listing.render()->dump());
    }
    // Nothing to list prints nothing.
    TFLisClientes none(env.session(), with([](Choice &c) { c.zona = "Z9"; }));
    // A choice that matches no client has no rows and renders zero pages.
    EXPECT_FALSE(none.hasRows());
    EXPECT_EQ(none.render()->pageCount(), 0);
}
