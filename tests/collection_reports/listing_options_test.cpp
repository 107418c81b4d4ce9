#include <gtest/gtest.h>

#include "collection_reports/listing_options.h"

using namespace ravelmon::collection_reports;

namespace {

// "+" enabled, "-" disabled; "v" visible, "h" hidden.
QString state(const OptionControl &c) { return QString(c.enabled ? '+' : '-') + QString(c.visible ? 'v' : 'h'); }

} // namespace

TEST(ListingOptions, EachTypeEnablesAndShowsItsOwnOptions)
{
    struct Case {
        int type;
        const char *control;
        const char *state;
    };
    const Case cases[] = {
        {ClientesDetalle, "CheckPagina", "+v"},  {ClientesDetalle, "VerNotas2", "+v"},  {ClientesDetalle, "CheckMaq", "-v"},
        {ClientesDetalle, "VerNotas", "+h"},     {ClientesDetalle, "Calidad", "+v"},    {ClientesDetalle, "EditPDAs", "+v"},
        {ClientesDetalle, "EditMaquina", "-v"},  {ClientesDetalle, "Nmaq", "+v"},       {ClientesDetalle, "DesdeMedia", "-v"},
        {ClientesDetalle, "EditModelo", "-v"},   {ClientesDetalle, "Agrupar", "+h"},
        {MaquinasDetalle, "CheckMaq", "+v"},     {MaquinasDetalle, "ROrdenado", "+v"},  {MaquinasDetalle, "VerNotas", "+v"},
        {MaquinasDetalle, "VerNotas2", "+h"},    {MaquinasDetalle, "CheckPagina", "-v"}, {MaquinasDetalle, "EditMaquina", "+v"},
        {MaquinasDetalle, "EditModelo", "+v"},   {MaquinasDetalle, "DesdeMedia", "+v"}, {MaquinasDetalle, "Nmaq", "-v"},
        {MaquinasDetalle, "EditPDAs", "+v"},
        {SinDetalle, "Agrupar", "+v"},           {SinDetalle, "DetalleRecauda", "+v"},  {SinDetalle, "VerTasas", "+v"},
        {SinDetalle, "CheckMaquinas", "+v"},     {SinDetalle, "Calidad", "+h"},         {SinDetalle, "EditPDAs", "+v"},
        {NoRecaudados, "EditLocal", "-v"},       {NoRecaudados, "EditTipo", "-v"},      {NoRecaudados, "CheckMaqNoRec", "+v"},
        {NoRecaudados, "EditPDAs", "-v"},        {NoRecaudados, "DetalleRecauda", "-v"},
        {MediasClientes, "ROrdenMediaCli", "+v"}, {MediasClientes, "MediasMeses", "+v"}, {MediasClientes, "Comparativa", "+v"},
        {MediasClientes, "RadioMedia", "+h"},    {MediasClientes, "Nmaq", "+v"},        {MediasClientes, "DesdeMedia", "+v"},
        {MediasMaquinas, "ROrdenMediaMaq", "+v"}, {MediasMaquinas, "DifCliente", "+v"}, {MediasMaquinas, "EditModelo", "+v"},
        {NivelComercial, "Mascara", "+v"},       {NivelComercial, "Calidad", "+v"},     {NivelComercial, "EditModelo", "-v"},
        {ControlHopper, "RadioHopper", "+v"},    {ControlHopper, "VerCheck", "+v"},     {ControlHopper, "HopperCheck", "+v"},
        {ControlHopper, "EditGrupo", "-v"},      {ControlHopper, "Mascara", "-v"},
        {FallosBote, "DetalleRecauda2", "+v"},   {FallosBote, "Agrupar", "-v"},         {FallosBote, "VerMaquinas", "+v"},
        {HopperDif, "EditGrupo", "-v"},          {HopperDif, "RadioHopper", "+h"},      {AccesosPDA, "EditGrupo", "+v"},
    };
    for (const Case &c : cases) {
        ListingOptions o;
        o.chooseType(c.type);
        EXPECT_EQ(state(o[QString::fromLatin1(c.control)]), QString::fromLatin1(c.state)) << c.type << " " << c.control;
    }
}

// Choosing another type leaves nothing of the one before: values it set go back.
TEST(ListingOptions, LeavingATypeClearsWhatOnlyItUses)
{
    ListingOptions o;
    o.chooseType(MaquinasDetalle);
    o[QStringLiteral("EditModelo")].value = QStringLiteral("M1");
    o[QStringLiteral("DesdeMedia")].value = 30;
    o[QStringLiteral("EditTipo")].value = QStringLiteral("B");
    o[QStringLiteral("EditPDAs")].value = QStringLiteral("003");
    o.chooseType(ClientesDetalle);
    EXPECT_EQ(o[QStringLiteral("EditModelo")].value.toString(), QString());
    EXPECT_EQ(o[QStringLiteral("DesdeMedia")].value.toInt(), 0);
    EXPECT_EQ(o[QStringLiteral("EditTipo")].value.toString(), QString());
    EXPECT_EQ(o[QStringLiteral("EditPDAs")].value.toString(), QString());
    o[QStringLiteral("Nmaq")].value = 3;
    o.chooseType(MaquinasDetalle);
    EXPECT_EQ(o[QStringLiteral("Nmaq")].value.toInt(), 0);
    EXPECT_EQ(o[QStringLiteral("Agrupar")].items.size(), 2);
}

TEST(ListingOptions, GroupingsOfTheListingWithoutDetail)
{
    struct Case {
        int grouping;
        bool radioMedia, ordenPor, clienteX5, recaudaciones;
    } cases[] = {
        {agrupar::Fechas, false, false, false, true},
        {agrupar::Meses, true, true, false, true},
        {agrupar::Anyos, true, false, true, true},
        {agrupar::Maquinas, false, false, false, false},
        {agrupar::Zonas, false, false, false, false},
    };
    for (const Case &c : cases) {
        ListingOptions o;
        o.chooseType(SinDetalle);
        o[QStringLiteral("Agrupar")].value = c.grouping;
        o.agruparClick();
        EXPECT_EQ(o[QStringLiteral("RadioMedia")].visible, c.radioMedia) << c.grouping;
        EXPECT_EQ(o[QStringLiteral("OrdenPor")].visible, c.ordenPor) << c.grouping;
        EXPECT_EQ(o[QStringLiteral("CheckClienteX5")].visible, c.clienteX5) << c.grouping;
        EXPECT_EQ(o.checked(QStringLiteral("DetalleRecauda")), c.recaudaciones) << c.grouping;
        if (c.radioMedia) {
            EXPECT_EQ(o.chosen(QStringLiteral("RadioMedia")), 2) << "Empresa";
        }
    }
    // By months the machines are always shown, and may be left out unless ordered by machine.
    ListingOptions o;
    o.chooseType(SinDetalle);
    o[QStringLiteral("Agrupar")].value = agrupar::Meses;
    o[QStringLiteral("CheckMaquinas")].value = false;
    o.agruparClick();
    EXPECT_TRUE(o.checked(QStringLiteral("CheckMaquinas")));
    EXPECT_FALSE(o[QStringLiteral("CheckMaquinas")].enabled);
    o[QStringLiteral("OrdenPor")].value = 1;
    o.ordenPorClick();
    EXPECT_TRUE(o[QStringLiteral("CheckMaquinas")].enabled);
    // Without "Recaudaciones" the grouping is cleared, except by machines or zones.
    o[QStringLiteral("DetalleRecauda")].value = false;
    o.detalleRecaudaClick();
    EXPECT_EQ(o.chosen(QStringLiteral("Agrupar")), -1);
    EXPECT_TRUE(o[QStringLiteral("OrdenPor2")].visible);
}

TEST(ListingOptions, MonthsAndComparisonOfTheClientAveragesExcludeEachOther)
{
    ListingOptions o;
    o.chooseType(MediasClientes);
    o[QStringLiteral("Comparativa")].value = true;
    o.comparativaClick();
    o[QStringLiteral("MediasMeses")].value = true;
    o.mediasMesesClick();
    EXPECT_FALSE(o.checked(QStringLiteral("Comparativa")));
    EXPECT_TRUE(o[QStringLiteral("RadioMedia")].visible);
    EXPECT_FALSE(o[QStringLiteral("Calidad")].visible);
    EXPECT_FALSE(o[QStringLiteral("ROrdenMediaCli")].visible);
    o.chooseType(MediasClientes);
    EXPECT_FALSE(o[QStringLiteral("Comparativa")].enabled);

    o.chooseType(MediasMaquinas);
    o[QStringLiteral("ROrdenMediaMaq")].value = 2;
    o.rOrdenMediaMaqClick();
    EXPECT_EQ(state(o[QStringLiteral("DifCliente")]), QStringLiteral("-v"));
    EXPECT_FALSE(o.checked(QStringLiteral("DifCliente")));
}
