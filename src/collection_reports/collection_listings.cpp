/*
 * Turns the listings window's chosen type, options and filter input into one ready listing, or
 * into nothing after a message. prepare first checks the options that refuse a run. It asks for a
 * last year when the five-year listing needs one, builds the condition through filters(), then
 * picks the listing class by type and grouping. The statistics types go to prepareStatistics and
 * the client averages to clientAverages. The picked clients and companies, the comparison prompt,
 * the progress callback and the chart drawer are set on the object beforehand and only read here.
 * Every listing that gets made passes one shared check that it has rows.
 */
#include "collection_listings.h"

#include "average_listings.h"
#include "control_listings.h"
#include "monthly_listings.h"
#include "not_collected.h"
#include "yearly_listings.h"

#include "platform/database.h"
#include "platform/errors.h"
#include "platform/message_box.h"
#include "platform/session.h"

namespace ravelmon::collection_reports {

CollectionListings::CollectionListings(Session &s) : s_(s) {}

bool CollectionListings::built(int type)
{
    // Relies on the order of the type enumeration: a type counts as built when it lies between
    // ClientesDetalle and HopperDif, both ends included.
    return type >= ClientesDetalle && type <= HopperDif;
}

// Empties ModelAux, whose row count prepareStatistics later reads to tell whether models were
// picked for the machine averages.
void CollectionListings::clearPickedModels() { execute(s_.db(), QStringLiteral("DELETE FROM ModelAux")); }

QStringList CollectionListings::families() const
{
    // The leading empty string gives the family box a "no family" item; the query skips empty
    // family names but neither trims nor orders them.
    return QStringList{QString()}
           + columnTexts(s_.db(), QStringLiteral("SELECT DISTINCT GrupoModelo FROM Modelos WHERE GrupoModelo <> ''"));
}

SqlCondition CollectionListings::filters(int type, const ListingFilterInput &in) const
{
    // Each ListingFilters call appends its lines to c, so the order of the calls below is the
    // order of the condition's lines; a bad value throws FilterError, which prepare turns into a
    // warning.
    const ListingFilters f(s_.db(), in);
    SqlCondition c;
    // The hopper controls filter the ledger and the machines, not the collections.
    if (type == HopperDif)
        return hopperDifConditions(in);
    if (type == ControlHopper && options_.chosen(QStringLiteral("RadioHopper")) == 0)
        return hopperMovementConditions(f, options_.checked(QStringLiteral("HopperCheck")));
    if (type == SinDetalle) {
        // By machine the gross bounds apply to each machine's sum only.
        const int g = options_.chosen(QStringLiteral("Agrupar"));
        // By years the dates are left out, so the yearly listings get collections of every date
        // the other filters allow.
        if (g != agrupar::Anyos)
            f.fechas(c);
        f.estandar(c);
        f.dispositivo(c);
        f.tipoCliente(c);
        f.numMaquinas(c);
        // For agrupar::Maquinas the amount bounds come back as the HAVING that prepare builds with
        // grossBounds; by zones they apply both here and there.
        if (g != agrupar::Maquinas)
            f.importe(c);
        return c;
    }
    f.fechas(c);
    f.estandar(c);
    f.importe(c);
    // Uncollected listings stop at dates, standard filters and amount; the client averages add
    // only client type and machine count.
    if (type == NoRecaudados)
        return c;
    if (type == MediasClientes) {
        f.tipoCliente(c);
        f.numMaquinas(c);
        return c;
    }
    // Only the machine detail filters by average and model, and the model averages by model alone;
    // every remaining type gets device and client type, and ClientesDetalle also gets machine
    // count.
    if (type == MaquinasDetalle) {
        f.media(c);
        f.modelos(c);
    }
    if (type == MediasModelos)
        f.modelos(c);
    f.dispositivo(c);
    f.tipoCliente(c);
    if (type == ClientesDetalle)
        f.numMaquinas(c);
    return c;
}

std::unique_ptr<CollectionListing> CollectionListings::prepare(ListingFilterInput in, const DetailHeading &heading)
{
    // The refusals below end the run with a message and come before built(), so an unbuilt type
    // that passes them returns null silently.
    const int type = options_.type();
    if (type == NoType) {
        s_.msg().information(QStringLiteral("Seleccione un tipo de Listado"));
        return nullptr;
    }
    if (type == MediasClientes && options_.checked(QStringLiteral("MediasMeses"))) {
        // If either date fails to parse, the same-year check is skipped and the bad date is left
        // to filters().
        const auto desde = parseDate(in.desdeFecha), hasta = parseDate(in.hastaFecha);
        if (desde && hasta && desde->year() != hasta->year()) {
            s_.msg().warning(QStringLiteral("El Periodo de Recaudaciones debe corresponder al mismo ejercicio"));
            return nullptr;
        }
    }
    if (type == SinDetalle && options_.chosen(QStringLiteral("Agrupar")) == agrupar::Anyos
        && options_.checked(QStringLiteral("CheckClienteX5")) && in.local.isEmpty()) {
        s_.msg().warning(QStringLiteral("Debe seleccionar un cliente para el listado actual"));
        return nullptr;
    }
    const int grouping = options_.chosen(QStringLiteral("Agrupar"));
    if (!built(type))
        return nullptr;
    int lastYear = 0;
    // The last year is asked before the filters are built, so a cancel ends the run before any
    // condition is made.
    if (type == SinDetalle && grouping == agrupar::Anyos) {
        const auto year = askLastYear();
        if (!year)
            return nullptr;
        lastYear = *year;
    }
    in.machineListing = type == MaquinasDetalle;
    // A single chosen client overrides the multi-selection; the picked companies are passed on
    // whatever the company field holds.
    if (in.local.isEmpty())
        in.variosClientes = clients_;
    in.variasEmpresas = companies_;
    SqlCondition where;
    try {
        where = filters(type, in);
    } catch (const FilterError &e) {
        // A listing on part of its filters would list what was not asked for.
        s_.msg().warning(e.message);
        return nullptr;
    }
    DetailOptions o;
    o.listado = options_.chosen(QStringLiteral("Calidad")) == 1;
    std::unique_ptr<CollectionListing> listing;
    // Relies on the enumeration's order: every type from MediasMaquinas on is handled by
    // prepareStatistics.
    if (type >= MediasMaquinas) {
        listing = prepareStatistics(type, in, where, heading);
        if (!listing)
            return nullptr;
    } else if (type == SinDetalle) {
        if (grouping == agrupar::Meses) {
            MonthlySums sums(s_.db());
            MonthlyOptions mo;
            // The RadioMedia and OrdenPor choices are cast straight to the MonthlySums enums, so
            // the options' order must match the enums'.
            mo.amount = MonthlySums::Amount(options_.chosen(QStringLiteral("RadioMedia")));
            mo.order = MonthlySums::Order(options_.chosen(QStringLiteral("OrdenPor")));
            mo.verMaquinas = options_.checked(QStringLiteral("CheckMaquinas"));
            // The sums are filled before they are ranked, and both happen before the listing is
            // built from them.
            sums.fillSums(where, mo.amount);
            sums.rank(mo.order);
            listing = std::make_unique<TFLisRecauda13>(s_, sums, heading, mo);
        } else if (grouping == agrupar::Anyos) {
            YearlyOptions yo;
            yo.lastYear = lastYear;
            yo.amount = MonthlySums::Amount(options_.chosen(QStringLiteral("RadioMedia")));
            yo.totalesCaption = options_.checked(QStringLiteral("CheckMaquinas"));
            yo.verTasas = options_.checked(QStringLiteral("VerTasas"));
            // The single-client variant reads in.local, which the check at the top made sure is
            // not empty on this path.
            if (options_.checked(QStringLiteral("CheckClienteX5"))) {
                listing = std::make_unique<TFLisRecauda4_5anyos>(s_, where, in.local, yo);
            } else {
                MonthlySums sums(s_.db());
                listing = std::make_unique<TFLisRecauda13B>(s_, sums, where, heading, yo);
            }
        } else if (grouping == agrupar::Maquinas || grouping == agrupar::Zonas) {
            // The gross bounds become a HAVING on the grouped sums rather than a row condition.
            const SqlCondition having = grossBounds(in.desdeImporte, in.hastaImporte);
            if (grouping == agrupar::Maquinas)
                listing = std::make_unique<TFLisRecMediaMaq>(s_, where, having, heading);
            else
                listing = std::make_unique<TFLisRecMediaZona>(s_, where, having, heading);
        } else {
            SinDetalleOptions so;
            so.recaudaciones = options_.checked(QStringLiteral("DetalleRecauda"));
            // The clients grouping and any other leftover grouping share TFLisRecauda4, told apart
            // only by porClientes.
            so.porClientes = grouping == agrupar::Clientes;
            so.verMaquinas = options_.checked(QStringLiteral("CheckMaquinas"));
            so.verTasas = options_.checked(QStringLiteral("VerTasas"));
            so.alfabetico = options_.chosen(QStringLiteral("OrdenPor2")) == 1;
            so.tipo = in.tipo;
            so.empresa = in.empresa;
            listing = std::make_unique<TFLisRecauda4>(s_, where, heading, so);
        }
    } else if (type == NoRecaudados) {
        // With CheckMaqNoRec the whole input is passed; otherwise only company, zone and collector
        // reach TFLisRecauda5.
        if (options_.checked(QStringLiteral("CheckMaqNoRec")))
            listing = std::make_unique<TFLisRecauda5b>(s_, in, where, heading);
        else
            listing = std::make_unique<TFLisRecauda5>(s_, where, ClientChoice{in.empresa, in.zona, in.recaudador}, heading);
    } else if (type == MediasClientes) {
        listing = clientAverages(in, where, heading);
        // Stopped by its own message, or by a cancelled comparison.
        if (!listing)
            return nullptr;
    } else if (type == ClientesDetalle) {
        o.rowsRead = rowsRead_;
        o.pagePerGroup = options_.checked(QStringLiteral("CheckPagina"));
        o.verNotas = options_.checked(QStringLiteral("CheckNotas2"));
        listing = std::make_unique<TFLisRecauda1>(s_, where, heading, o);
    } else {
        o.rowsRead = rowsRead_;
        o.pagePerGroup = options_.checked(QStringLiteral("CheckMaq"));
        o.porCliente = options_.chosen(QStringLiteral("ROrdenado")) == 1;
        o.verNotas = options_.checked(QStringLiteral("CheckNotas"));
        listing = std::make_unique<TFLisRecauda2>(s_, where, heading, o);
    }
    // The monthly client averages were already checked for rows inside clientAverages; this check
    // repeats it harmlessly.
    if (!listing->hasRows()) {
        s_.msg().information(QStringLiteral("No existen datos para Listado"));
        return nullptr;
    }
    return listing;
}

std::optional<int> CollectionListings::askLastYear()
{
    // The prompt is prefilled with the year of the session's current date.
    const auto typed = s_.msg().askText(QStringLiteral("Listado por años"), QStringLiteral("Introduzca el último año para el cálculo:"),
                                        false, QString::number(s_.today().year()));
    if (!typed)
        return std::nullopt;
    bool ok = false;
    // Spaces around the text are trimmed before parsing; a typed 87 parses but is below 1905 and
    // gets the warning, while a cancel returns nothing with no message.
    const int year = typed->trimmed().toInt(&ok);
    // Five years back must still be a year.
    if (!ok || year < 1905 || year > 9999) {
        s_.msg().warning(QStringLiteral("El año debe ser un número entero de cuatro cifras: \"") + typed->trimmed()
                         + QStringLiteral("\" no es válido"));
        return std::nullopt;
    }
    return year;
}

std::unique_ptr<CollectionListing> CollectionListings::clientAverages(const ListingFilterInput &in, const SqlCondition &where,
                                                                      const DetailHeading &heading)
{
    ClientAverageOptions o;
    o.detallado = options_.checked(QStringLiteral("Detallado"));
    // The monthly variant ranks by client code, lists machines when Detallado is on and checks for
    // rows itself; the order choice and the comparison play no part in it.
    if (options_.checked(QStringLiteral("MediasMeses"))) {
        MonthlySums sums(s_.db());
        MonthlyOptions mo;
        mo.amount = MonthlySums::Amount(options_.chosen(QStringLiteral("RadioMedia")));
        mo.order = MonthlySums::Order::CliCodigo;
        mo.verMaquinas = o.detallado;
        mo.dailyAverages = true;
        sums.fillDailyAverages(where, mo.amount);
        sums.rank(mo.order);
        auto monthly = std::make_unique<TFLisRecauda13>(s_, sums, heading, mo);
        if (!monthly->hasRows()) {
            s_.msg().information(QStringLiteral("No existen datos para Listado"));
            return nullptr;
        }
        return monthly;
    }
    o.mediaNeta = options_.chosen(QStringLiteral("ROrdenMediaCli")) == 1;
    o.listado = options_.chosen(QStringLiteral("Calidad")) == 1;
    AveragesHeading h;
    h.empresa = heading.empresa;
    h.desdeFecha = heading.desdeFecha;
    h.hastaFecha = heading.hastaFecha;
    h.recaudador = heading.recaudador;
    h.zona = heading.zona;
    // The commercial comes from the filter input; the other heading fields are copied from the
    // detail heading.
    h.comercial = in.comercial;
    h.cliente = heading.local;
    const SqlCondition having = averageBounds(in.desdeMedia, in.hastaMedia);
    // The period by client and machine is read first, so an empty period ends the run before the
    // comparison is ever asked for.
    const std::vector<MachineAverage> machines = periodAverages(s_.db(), where, having, true);
    if (machines.empty()) {
        s_.msg().information(QStringLiteral("No existen datos para Listado"));
        return nullptr;
    }
    if (!options_.checked(QStringLiteral("Comparativa")))
        return std::make_unique<TFLisRecauda6>(s_, machines, h, o);
    // With no prompt set, the comparison counts as cancelled and the run ends with no message.
    const std::optional<ComparisonPeriod> period = askComparison_ ? askComparison_() : std::nullopt;
    if (!period)
        return nullptr;
    h.desdeFecha2 = period->desde;
    h.hastaFecha2 = period->hasta;
    const SqlCondition compared = comparisonFilters(in, *period);
    // Without machine detail the comparison is read by client; with it, the period is read again
    // by client under the average bounds to give the blocks, and the comparison by machine with no
    // bounds.
    if (!o.detallado)
        return std::make_unique<TFLisRecauda6b>(s_, machines, periodAverages(s_.db(), compared, SqlCondition(), false), h, o);
    return std::make_unique<TFLisRecauda6c>(s_, periodAverages(s_.db(), where, having, false), machines,
                                            periodAverages(s_.db(), compared, SqlCondition(), true), h, o);
}

std::unique_ptr<CollectionListing> CollectionListings::prepareStatistics(int type, const ListingFilterInput &in,
                                                                        const SqlCondition &where, const DetailHeading &heading)
{
    // The statistics heading is the detail heading's fields plus the commercial from the input.
    const ListingHeading h{heading.empresa, heading.desdeFecha, heading.hastaFecha, heading.recaudador, heading.zona,
                           in.comercial, heading.local};
    AverageOptions o;
    o.listado = options_.chosen(QStringLiteral("Calidad")) == 1;
    switch (type) {
    case MediasMaquinas: {
        const int order = options_.chosen(QStringLiteral("ROrdenMediaMaq"));
        o.difCliente = options_.checked(QStringLiteral("DifCliente"));
        o.neta = order == 1;
        const SqlCondition having = dailyAverageBounds(in.desdeMedia, in.hastaMedia);
        // Choices 0 and 1 (gross or net order) go to TFLisRecauda7b; choice 2 fills the auxiliary
        // averages first, and TFLisRecauda7 gets no condition of its own.
        if (order != 2)
            return std::make_unique<TFLisRecauda7b>(s_, where, having, h, o);
        AuxMedias aux(s_.db());
        // Picked models count only when no single model is chosen and ModelAux holds rows.
        const bool picked = in.modelo.isEmpty() && scalar(s_.db(), QStringLiteral("SELECT COUNT(*) FROM ModelAux")).toInt() > 0;
        aux.fillMachines(where, having, {in.modelo, picked});
        return std::make_unique<TFLisRecauda7>(s_, h, o);
    }
    case MediasModelos:
        return std::make_unique<TFLisRecauda8>(s_, where, dailyAverageBounds(in.desdeMedia, in.hastaMedia), h, chartPicture_);
    case NivelComercial: {
        o.mascara = options_.checked(QStringLiteral("Mascara"));
        try {
            // The levels are filled before the listing is made; handlers are tried in order, so
            // ServerUnreachable is matched ahead of the general std::exception handler.
            AuxMedias(s_.db()).fillClientLevels(where);
        } catch (const ServerUnreachable &) {
            // A lost server is told as such: the averages are not the trouble.
            throw;
        } catch (const std::exception &) {
            s_.msg().warning(QStringLiteral("Imposible calcular medias de recaudación"));
            return nullptr;
        }
        return std::make_unique<TFLisRecauda9>(s_, where, h, o);
    }
    case Diferencias:
        return std::make_unique<TFLisRecauda10>(s_, where, h);
    case ControlHopper:
        // Choice 0 matches the movement condition filters() built for it and takes the full detail
        // heading.
        if (options_.chosen(QStringLiteral("RadioHopper")) == 0)
            return std::make_unique<HopperMovements>(s_, where, heading);
        return std::make_unique<TFLisRecauda11>(s_, where, h);
    case FallosBote: {
        FallosOptions fo;
        fo.recaudaciones = options_.checked(QStringLiteral("DetalleRecauda2"));
        fo.porClientes = options_.chosen(QStringLiteral("Agrupar")) == agrupar::Clientes;
        fo.verMaquinas = options_.checked(QStringLiteral("CheckMaquinas"));
        return std::make_unique<TFLisRecauda12>(s_, where, h, fo);
    }
    case AccesosPDA:
        return std::make_unique<TFLisRecauda14>(s_, where, h);
    case HopperDif: {
        QDate d;
        try {
            // The date is parsed again under the label "Hasta fecha", so a refused date shows its
            // FilterError message.
            d = filterDate(in.hastaFecha, QStringLiteral("Hasta fecha"));
        } catch (const FilterError &e) {
            s_.msg().warning(e.message);
            return nullptr;
        }
        return std::make_unique<TFLisHopperDif>(s_, where, d, h);
    }
    default:
        // An unknown type gives null, which prepare returns without a message.
        return nullptr;
    }
}

} // namespace ravelmon::collection_reports
