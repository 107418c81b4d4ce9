/*
 * Builds the machine listings: it turns a MachineListingChoice into a parameterised query over
 * MAQUINAS left-joined to Clientes, plus the heading lines, layout name and title for the chosen
 * listing type. machineListingQuery gathers every filter in one SqlCondition, bounds a date column
 * picked from the type and the effective order, and sorts by a fixed ORDER BY. The MachineListing
 * constructor runs that query through ListingRows, makes it the layout's source, and then adds the
 * header, groups and columns for the type. Per-row look-ups come from a Lookups object whose
 * prepared queries the column expressions read while the layout renders.
 */
#include "machine_listings.h"

#include "platform/dates.h"
#include "platform/errors.h"
#include "platform/money.h"
#include "platform/session.h"
#include "platform/sql_condition.h"

namespace ravelmon::machines {

using namespace report;
using parties::ListingQuery;
using parties::RowLookup;

namespace {

using C = MachineListingChoice;

// Names passed to parties::listingDate with each date text. A bound is applied only when the date
// it returns is valid.
const QString Desde = QStringLiteral("Desde fecha");
const QString Hasta = QStringLiteral("Hasta fecha");

// Headings hold accented text such as "Guía", so they are read as UTF-8. Field names are ASCII and
// use fromLatin1.
QString t(const char *s) { return QString::fromUtf8(s); }

// The date column the period bounds for an order, if any.
const char *orderDateColumn(int order)
{
    // Only the three expiry orders bound a date column; for any other order the period filters
    // nothing unless the listing type adds its own column.
    switch (order) {
    case C::VtoPermiso: return "Maq.VtoPermiso";
    case C::VtoAutInstalacion: return "Maq.Vto";
    case C::VtoGuia: return "Maq.FGuia";
    default: return nullptr;
    }
}

// Text made only of spaces counts as not given, so a blank filter adds no condition.
bool given(const QString &s) { return !s.trimmed().isEmpty(); }

QString value(const RowSource &r, const char *field) { return r.value(QString::fromLatin1(field)).toString(); }

} // namespace

// These three types are always grouped by client, whatever order was picked.
bool orderedByClient(int tipoListado)
{
    return tipoListado == C::Canjes || tipoListado == C::ValesCarga || tipoListado == C::ConfAlertas;
}

// For example, a ValesCarga listing asked for in VtoPermiso order becomes Cliente, so
// orderDateColumn returns null and no expiry column is bounded.
int effectiveOrder(const MachineListingChoice &c) { return orderedByClient(c.tipoListado) ? int(C::Cliente) : c.order; }

ListingQuery machineListingQuery(const MachineListingChoice &c)
{
    const QDate desde = parties::listingDate(c.desdeFecha, Desde);
    const QDate hasta = parties::listingDate(c.hastaFecha, Hasta);
    // Conditions are joined with AND, and each add keeps its binds in order, so binds() matches
    // the ? marks of text().
    SqlCondition where;
    // Collector and zone are client fields, so they filter machines through a subquery on the
    // client code in Maq.Local.
    if (given(c.recaudador))
        where.add(QStringLiteral("Maq.Local IN (SELECT Codigo FROM Clientes WHERE Recaudador = ?)"), {c.recaudador.trimmed()});
    if (given(c.zona))
        where.add(QStringLiteral("Maq.Local IN (SELECT Codigo FROM Clientes WHERE Zona = ?)"), {c.zona.trimmed()});
    if (given(c.grupo))
        where.add(QStringLiteral("Maq.Modelo IN (SELECT Codigo FROM Modelos WHERE GrupoModelo = ?)"), {c.grupo.trimmed()});
    if (given(c.tipo))
        where.add(QStringLiteral("Maq.Tipo = ?"), {c.tipo.trimmed()});
    if (given(c.modelo))
        where.add(QStringLiteral("Maq.Modelo = ?"), {c.modelo.trimmed()});
    // Case-insensitive prefix match: the trimmed text, cut to 20 characters and followed by %.
    if (given(c.fabricante))
        where.add(likeIgnoringCase(QStringLiteral("Maq.Marca")), {likeLiteral(c.fabricante.trimmed().left(20)) + QLatin1Char('%')});
    // The blank region is no region.
    if (given(c.comunidad))
        where.add(QStringLiteral("Cli.Comunidad = ?"), {c.comunidad.trimmed()});
    // Location uses the client codes the code names almacen and desguace. Any other ubicacion
    // text, empty included, adds no location condition.
    const QString almacen = QStringLiteral("99999"), desguace = QStringLiteral("99998");
    if (c.ubicacion == QLatin1String("CLIENTES")) {
        where.add(QStringLiteral("Maq.Local <> ?"), {almacen});
        where.add(QStringLiteral("Maq.Local <> ?"), {desguace});
    } else if (c.ubicacion == QLatin1String("ALMACEN")) {
        where.add(QStringLiteral("Maq.Local = ?"), {almacen});
    } else if (c.ubicacion == QLatin1String("CLIENTES Y ALMACEN")) {
        where.add(QStringLiteral("Maq.Local <> ?"), {desguace});
    } else if (c.ubicacion == QLatin1String("DESGUACE")) {
        where.add(QStringLiteral("Maq.Local = ?"), {desguace});
    }
    // COALESCE turns a NULL Inactivo into false, so machines never marked are kept when inactive
    // ones are left out.
    if (!c.inactivas)
        where.add(QStringLiteral("COALESCE(Maq.Inactivo, ?) = ?"), {false, false});
    if (given(c.control))
        where.add(QStringLiteral("Maq.Empresa = ?"), {c.control.trimmed()});
    // A single local replaces the client list; without one, the machine's Local must be one of
    // c.clientes.
    if (given(c.local))
        where.add(QStringLiteral("Maq.Local = ?"), {c.local.trimmed()});
    else
        where.add(anyOf(QStringLiteral("Maq.Local"), c.clientes));

    // Canjes bounds only the replacement date. ComprasVentas bounds the sale or purchase date, and
    // also the order's date column when it has one. For example, Permisos in VtoPermiso order from
    // 01/01 to 31/12 adds Maq.VtoPermiso >= ? and <= ?.
    QStringList periodColumns;
    if (c.tipoListado == C::Canjes) {
        periodColumns << QStringLiteral("Maq.FSustituida");
    } else {
        if (c.tipoListado == C::ComprasVentas)
            periodColumns << (c.ventas ? QStringLiteral("Maq.FVenta") : QStringLiteral("Maq.Fecha"));
        if (const char *col = orderDateColumn(effectiveOrder(c)))
            periodColumns << QString::fromLatin1(col);
    }
    // Each column gets both bounds, so when two columns are listed, both must fall inside the
    // period.
    for (const QString &col : periodColumns) {
        if (desde.isValid())
            where.add(col + QStringLiteral(" >= ?"), {desde});
        if (hasta.isValid())
            where.add(col + QStringLiteral(" <= ?"), {hasta});
    }
    // Pending-tax listing keeps only machines with a positive TasaPdte.
    if (c.tipoListado == C::TasasPendientes)
        where.add(QStringLiteral("Maq.TasaPdte > ?"), {0});
    // A machine is kept when any alert amount is non-zero. The OR group is added as one condition,
    // so it stays apart from the surrounding ANDs.
    if (c.tipoListado == C::ConfAlertas) {
        SqlCondition any(SqlCondition::Join::Or);
        for (const char *f : {"TotalAviso", "ImpAviso010", "ImpAviso020", "ImpAviso050", "ImpAviso1", "ImpAviso2", "ImpAviso5",
                              "ImpAviso10", "ImpAviso20", "ImpAviso50", "RecaudaAviso"})
            any.add(QStringLiteral("Maq.") + QString::fromLatin1(f) + QStringLiteral(" <> ?"), {0});
        where.add(any);
    }

    // Indexed by the effective order clamped to 0..6, so an out-of-range order takes the first or
    // last line. Each line ends in Maq.Codigo, which fixes the order of ties.
    static const char *const orderLines[] = {"Maq.Codigo",        "Maq.Modelo, Maq.Codigo",   "Cli.Local, Maq.Codigo",
                                             "Maq.Permiso, Maq.Codigo", "Maq.VtoPermiso, Maq.Codigo", "Maq.Vto, Maq.Codigo",
                                             "Maq.FGuia, Maq.Codigo"};
    QString order;
    // These two sort by client code because their groups break on the Local field.
    if (c.tipoListado == C::Canjes || c.tipoListado == C::ValesCarga)
        order = QStringLiteral("Maq.Local, Maq.Codigo");
    else
        order = QString::fromLatin1(orderLines[std::clamp(effectiveOrder(c), 0, 6)]);

    // The LEFT JOIN keeps machines whose Local has no client record; their LocalCli is then NULL,
    // which the Fecha Rec. column checks.
    QString sql = QStringLiteral("SELECT Maq.*, Cli.Local AS LocalCli FROM MAQUINAS Maq LEFT JOIN Clientes Cli ON Maq.Local = Cli.Codigo");
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where.text();
    sql += QStringLiteral(" ORDER BY ") + order;
    return {sql, where.binds()};
}

// ---------------------------------------------------------------------------------------------

namespace {

// Type names by listing type clamped to 0..6. A blank entry gives just the "TIPO LISTADO: "
// prefix.
QString typePiece(int tipo)
{
    static const char *const names[] = {"PERMISOS", "CONTADORES (AGENDA)", "", "", "", "VALES DE CARGA", "CONFIGURACIÓN DE ALARMAS"};
    return QStringLiteral("TIPO LISTADO: ") + t(names[std::clamp(tipo, 0, 6)]);
}

// Leading spaces let the order follow typePiece on one line; TasasPendientes trims them because
// the order starts its line.
QString orderPiece(int order)
{
    static const char *const names[] = {"CÓD. MÁQUINA", "MODELO", "CLIENTE", "PERMISO", "VTO. PERMISO", "VTO. AUT. INSTALACIÓN", "VTO. GUÍA"};
    return QStringLiteral("    ORDEN: ") + t(names[std::clamp(order, 0, 6)]);
}

// Each piece is empty when its filter is not given, and starts with spaces so the pieces can be
// concatenated directly.
QString collectorPiece(const C &c) { return given(c.recaudador) ? QStringLiteral("    RECAUDADOR: ") + c.recaudador.trimmed() : QString(); }
QString zonePiece(const C &c) { return given(c.zona) ? QStringLiteral("    ZONA: ") + c.zona.trimmed() : QString(); }

// Shown only when both dates are filled in; the date texts are printed as typed.
QString periodPiece(const C &c)
{
    if (isEmptyDateText(c.desdeFecha) || isEmptyDateText(c.hastaFecha))
        return {};
    return QStringLiteral("PERIODO DE VENCIMIENTOS : DEL ") + c.desdeFecha + QStringLiteral(" AL ") + c.hastaFecha;
}

// The three-space separator goes in only when the line already has text, so a manufacturer alone
// starts the line.
QString withManufacturer(QString line, const C &c)
{
    if (given(c.fabricante))
        line += (line.isEmpty() ? QString() : QStringLiteral("   ")) + QStringLiteral("FABRICANTE: ") + c.fabricante.trimmed();
    return line;
}

// Model, family and local, in that order, joined by three spaces, with the manufacturer appended
// last.
QString filtersPiece(const C &c)
{
    QStringList parts;
    if (given(c.modelo))
        parts << QStringLiteral("MODELO: ") + c.modelo.trimmed();
    if (given(c.grupo))
        parts << QStringLiteral("FAMILIA DE MODELO: ") + c.grupo.trimmed();
    if (given(c.local))
        parts << QStringLiteral("LOCAL: ") + c.local.trimmed();
    return withManufacturer(parts.join(QStringLiteral("   ")), c);
}

// Either part may be missing; with neither, the line is empty.
QString typeAndLocationPiece(const C &c)
{
    QString s = given(c.tipo) ? QStringLiteral("TIPO: ") + c.tipo.trimmed() : QString();
    if (given(c.ubicacion))
        s += QStringLiteral("    UBICACIÓN: ") + c.ubicacion.trimmed();
    return s;
}

} // namespace

// Returns a different number of lines per type, and empty strings are kept as lines. For example,
// ValesCarga always gives five lines, the third of them empty.
QStringList machineHeadingLines(const MachineListingChoice &c)
{
    const QString control = given(c.control) ? QStringLiteral("CONTROL : ") + c.control.trimmed() : QString();
    const int order = effectiveOrder(c);
    switch (c.tipoListado) {
    // Purchase/sale heading: the period line is labelled VENTAS or COMPRAS by c.ventas, and is
    // empty unless both dates are filled in.
    case C::ComprasVentas: {
        QString period;
        if (!isEmptyDateText(c.desdeFecha) && !isEmptyDateText(c.hastaFecha))
            period = (c.ventas ? QStringLiteral("VENTAS : DEL ") : QStringLiteral("COMPRAS : DEL ")) + c.desdeFecha + QStringLiteral(" AL ") +
                     c.hastaFecha;
        return {control, period};
    }
    case C::Canjes: return {control, QStringLiteral("ORDENADO POR : CLIENTE") + collectorPiece(c) + zonePiece(c)};
    case C::TasasPendientes: return {control, orderPiece(order).trimmed() + collectorPiece(c) + zonePiece(c)};
    case C::ConfAlertas: {
        // The last of model, family and client that was chosen.
        QString which;
        // Later checks overwrite earlier ones, so a chosen local wins over family, and family over
        // model.
        if (given(c.modelo))
            which = QStringLiteral("MODELO: ") + c.modelo.trimmed();
        if (given(c.grupo))
            which = QStringLiteral("FAMILIA DE MODELO: ") + c.grupo.trimmed();
        if (given(c.local))
            which = QStringLiteral("LOCAL: ") + c.local.trimmed();
        return {control, typePiece(c.tipoListado) + orderPiece(order) + collectorPiece(c), zonePiece(c).trimmed(),
                withManufacturer(which, c), typeAndLocationPiece(c)};
    }
    case C::ValesCarga:
        return {control, typePiece(c.tipoListado) + orderPiece(order) + collectorPiece(c) + zonePiece(c), QString(), filtersPiece(c),
                typeAndLocationPiece(c)};
    default:
        return {control, typePiece(c.tipoListado) + orderPiece(order) + collectorPiece(c) + zonePiece(c), periodPiece(c), filtersPiece(c),
                typeAndLocationPiece(c)};
    }
}

// Name of the layout for each type; every type not listed uses the general machine layout.
QString machineLayoutName(int tipoListado)
{
    switch (tipoListado) {
    case C::ComprasVentas: return QStringLiteral("TFLisCompraVenta");
    case C::Canjes: return QStringLiteral("TFLisCanjes");
    case C::TasasPendientes: return QStringLiteral("TFLisTasasPendientes");
    case C::ValesCarga: return QStringLiteral("TFLisMaquinasHopper");
    case C::ConfAlertas: return QStringLiteral("TFLisMaquinasAlertas");
    default: return QStringLiteral("TFLisMaquinas");
    }
}

// Two titles end in a space. The constructor trims the title for the layout's own name, but the
// header receives it untrimmed.
QString machineListingTitle(int tipoListado)
{
    switch (tipoListado) {
    case C::ComprasVentas: return QStringLiteral("Listado de Compras - Ventas de máquinas");
    case C::Canjes: return QStringLiteral("Listado de Canjes de máquinas");
    case C::TasasPendientes: return QStringLiteral("Listado de Tasas Pendientes");
    case C::ValesCarga: return QStringLiteral("Listado de Máquinas (Hopper) ");
    case C::ConfAlertas: return QStringLiteral("Listado de Conf. Alertas ");
    default: return QStringLiteral("Listado de Máquinas");
    }
}

// ---------------------------------------------------------------------------------------------

// The per-row look-ups, each prepared once.
struct MachineListing::Lookups {
    // Each query is prepared once with named binds and run again for every row or group that needs
    // it.
    explicit Lookups(const Database &db)
        : lastCollection(db, QStringLiteral("SELECT MAX(Fecha) AS Fecha FROM Recauda WHERE Maquina = :m AND CodLocal = :c")),
          replaced(db, QStringLiteral("SELECT Codigo, Modelo, Serie, Guia, Permiso FROM MAQUINAS WHERE Codigo = :c")),
          client(db, QStringLiteral("SELECT Local, Nif2, Titular2, Direccion, CPostal, Poblacion, Provincia FROM Clientes WHERE Codigo = :c")),
          hopper(db, QStringLiteral("SELECT Concepto, SUM(Importe) AS Suma FROM Hopper WHERE Maquina = :m "
                                    "AND Concepto IN (:ci, :ch, :rh) GROUP BY Concepto"))
    {
    }
    RowLookup lastCollection, replaced, client, hopper;

    // Runs the grouped query, which returns at most one row per concept, and keeps the requested
    // one. It returns Money() when the machine has no rows for that concept. Each call reads the
    // query again.
    Money hopperSum(const QString &maquina, const char *concepto)
    {
        // The three sums of a machine in one reading.
        const QVariantMap binds{{QStringLiteral(":m"), maquina},
                                {QStringLiteral(":ci"), QStringLiteral("CARGA INICIAL")},
                                {QStringLiteral(":ch"), QStringLiteral("CARGA HOPPER")},
                                {QStringLiteral(":rh"), QStringLiteral("RECUPERACION HOPPER")}};
        for (const QVariantMap &r : hopper.rows(binds))
            if (r.value(QStringLiteral("Concepto")).toString() == QLatin1String(concepto))
                return Money::fromDb(r.value(QStringLiteral("Suma")));
        return Money();
    }
};

namespace {

// Every listing type gets the same standard header: company, title and the lines from
// machineHeadingLines.
void header(Layout &lay, const QString &company, const QString &title, const QStringList &lines)
{
    lay.addStandardHeader(company, title, lines);
}

// Text format and left alignment unless told otherwise; the heading is read as UTF-8.
ColumnDef col(const char *heading, const char *field, double width, Format f = Format::Text, Align a = Align::Left)
{
    return {t(heading), QString::fromLatin1(field), width, a, f};
}

// The column has no field name; its value comes from the expression on each row.
ColumnDef exprCol(const char *heading, double width, Expr e, Align a = Align::Left)
{
    ColumnDef d{t(heading), QString(), width, a};
    d.value = std::move(e);
    return d;
}

// A group per client code showing the code and the client's name.
void clientGroup(Layout &lay)
{
    // Groups break on the client code; the header shows the code and, beside it, the client's name
    // from the join.
    Group &g = lay.addGroup(QStringLiteral("Local"));
    g.header.field(0, 1, 12, 5, QStringLiteral("Local"), Format::Text, Align::Left, bold(9));
    g.header.field(13, 1, 100, 5, QStringLiteral("LocalCli"), Format::Text, Align::Left, bold(9));
    g.header.height = 6.5;
}

} // namespace

// The layout takes the trimmed title. rows_ is built from the same choice before it becomes the
// layout's source.
MachineListing::MachineListing(Session &s, const MachineListingChoice &c)
    : s_(s), lookups_(std::make_unique<Lookups>(s.db())), lay_(machineListingTitle(c.tipoListado).trimmed())
{
    rows_ = std::make_unique<parties::ListingRows>(s.db(), machineListingQuery(c), QStringLiteral("Listado de máquinas"));
    lay_.setSource(rows_.get());
    // Alert configuration needs landscape: its captions and nine coin columns reach past x = 85 +
    // 180.
    if (c.tipoListado == C::ConfAlertas)
        lay_.setLandscape();
    const QString company = currentCompanyName(s);
    const QString title = machineListingTitle(c.tipoListado);
    const QStringList lines = machineHeadingLines(c);
    // Column expressions capture this raw pointer; lookups_ is owned by the listing, so it stays
    // valid for as long as the listing lives.
    Lookups *lk = lookups_.get();
    const int order = effectiveOrder(c);

    switch (c.tipoListado) {
    case C::Permisos:
    case C::Contadores: {
        header(lay_, company, title, lines);
        // Permits and counters are grouped by model or by client name only when sorted that way;
        // other orders have no group.
        if (order == C::Modelo) {
            Group &g = lay_.addGroup(QStringLiteral("Modelo"));
            g.header.field(0, 1, 60, 5, QStringLiteral("Modelo"), Format::Text, Align::Left, bold(9));
            g.header.height = 6.5;
        } else if (order == C::Cliente) {
            Group &g = lay_.addGroup(QStringLiteral("Local"));
            g.header.field(0, 1, 100, 5, QStringLiteral("LocalCli"), Format::Text, Align::Left, bold(9));
            g.header.height = 6.5;
        }
        std::vector<ColumnDef> cols{col("Cód.", "Codigo", 10), col("Modelo", "Modelo", 24), col("Serie", "Serie", 20)};
        // Counters replace the permit columns with authorisation and counter-revision columns.
        if (c.tipoListado == C::Contadores) {
            cols.insert(cols.end(), {col("Autoriz.", "Autorizacion", 22), col("Serie Cont.", "ConSerie", 22),
                                     col("F. Ult. Rev.", "ConFUltima", 17, Format::Date), col("F. Prox. Rev.", "ConFProxima", 18, Format::Date)});
        } else {
            // Info, IMEI and last collection are exclusive, and the first one set wins; with none
            // set, the guide column is shown.
            if (c.info)
                cols.push_back(col("Info", "Clave", 20));
            else if (c.imei)
                cols.push_back(col("Imei", "IMEI", 20));
            else if (c.fechaRec)
                // The last collection of the machine at the client it stands in; none, or no
                // client record, or a failed look-up: empty.
                cols.push_back(exprCol("Fecha Rec.", 20, [lk](const RowSource &r) {
                    // A NULL LocalCli means the LEFT JOIN found no client for the machine's Local.
                    if (r.value(QStringLiteral("LocalCli")).isNull())
                        return QString();
                    // A failed read leaves just that cell empty, so the rest of the report still
                    // prints.
                    try {
                        return formatValue(lk->lastCollection.first({{QStringLiteral(":m"), value(r, "Codigo")}, {QStringLiteral(":c"), value(r, "Local")}},
                                                                     QStringLiteral("Fecha")),
                                           Format::Date);
                    } catch (const DbError &) {
                        return QString();
                    }
                }));
            else
                cols.push_back(col("Guía", "Guia", 20));
            cols.push_back(col("Permiso", "Permiso", 20));
            cols.push_back(col("V. Permiso", "VtoPermiso", 17, Format::Date));
            // When sorted by guide expiry, the guide expiry date replaces the
            // installation-authorisation expiry, so the shown date matches the sort and the
            // period.
            if (order == C::VtoGuia)
                cols.push_back(col("Vto. Guía", "FGuia", 17, Format::Date));
            else
                cols.push_back(col("V. Aut. Inst.", "Vto", 17, Format::Date));
        }
        // Each column takes its width plus one of gap, and the location column gets what is left.
        // For permits with the guide column: 10+24+20+20+20+17+17 = 128, plus 7 gaps = 135, so
        // location is printableWidth − 135 wide.
        double used = 0;
        for (const ColumnDef &d : cols)
            used += d.width + 1;
        cols.push_back(col("Ubicación actual", "LocalCli", lay_.printableWidth() - used));
        lay_.setColumns(cols);
        break;
    }
    case C::ComprasVentas: {
        header(lay_, company, title, lines);
        // Purchase and sale columns under their own headings, and a second line per machine
        // with the notes under the dates.
        Band &h = lay_.columnHeader;
        // Captions on the first row sit over the purchase columns (104 to 148) and the sale
        // columns (148 to 190), matching the detail x positions below.
        h.text(104, 0, 44, 4, QStringLiteral(" Compra"), bold(), Align::Center);
        h.text(148, 0, 42, 4, QStringLiteral(" Venta"), bold(), Align::Center);
        const struct {
            const char *heading;
            double x, w;
            Align a;
        } heads[] = {{"Cód.", 0, 10, Align::Left},     {"Modelo", 11, 26, Align::Left},  {"Serie", 38, 20, Align::Left},
                     {"Guía", 59, 20, Align::Left},    {"Permiso", 80, 22, Align::Left}, {"Fecha", 104, 20, Align::Left},
                     {"Precio", 125, 22, Align::Right}, {"Fecha", 148, 20, Align::Left}, {"Precio", 169, 21, Align::Right}};
        for (const auto &x : heads)
            h.text(x.x, 4, x.w, 4.5, t(x.heading), bold(), x.a);
        h.hline(9);
        h.height = 9.5;
        Band &d = lay_.detail;
        d.field(0, 0, 10, 4.5, QStringLiteral("Codigo"), Format::Text);
        d.field(11, 0, 26, 4.5, QStringLiteral("Modelo"), Format::Text);
        d.field(38, 0, 20, 4.5, QStringLiteral("Serie"), Format::Text);
        d.field(59, 0, 20, 4.5, QStringLiteral("Guia"), Format::Text);
        d.field(80, 0, 22, 4.5, QStringLiteral("Permiso"), Format::Text);
        d.field(104, 0, 20, 4.5, QStringLiteral("Fecha"), Format::Date);
        d.field(125, 0, 22, 4.5, QStringLiteral("Compra"), Format::Money, Align::Right);
        d.field(148, 0, 20, 4.5, QStringLiteral("FVenta"), Format::Date);
        d.field(169, 0, 21, 4.5, QStringLiteral("PVenta"), Format::Money, Align::Right);
        // Notes go on a second line at y = 4.5 in a 7-point font, under the purchase and sale
        // dates, which is why the detail is 9 high.
        d.field(104, 4.5, 43, 4, QStringLiteral("Not1"), Format::Text, Align::Left, plain(7));
        d.field(148, 4.5, 42, 4, QStringLiteral("Not3"), Format::Text, Align::Left, plain(7));
        d.height = 9;
        Band &sum = lay_.summary;
        sum.hline(0.5);
        sum.text(80, 1, 22, 5, QStringLiteral("TOTALES  "), bold(), Align::Right);
        // Each total spans both columns of its block: date and price, 43 and 42 wide.
        sum.sum(104, 1, 43, 5, QStringLiteral("Compra"), Format::MoneyEuro, Align::Right, bold());
        sum.sum(148, 1, 42, 5, QStringLiteral("PVenta"), Format::MoneyEuro, Align::Right, bold());
        sum.height = 7;
        break;
    }
    case C::Canjes: {
        header(lay_, company, title, lines);
        // The client of each group, read once per group; all empty when it has no record.
        Group &g = lay_.addGroup(QStringLiteral("Local"));
        g.header.field(0, 1, 12, 5, QStringLiteral("Local"), Format::Text, Align::Left, bold(9));
        // Returns one expression per client field, each reading that field of the group's client
        // by its code in Local.
        const auto clientField = [lk](const char *field) {
            return [lk, field](const RowSource &r) {
                return lk->client.first({{QStringLiteral(":c"), value(r, "Local")}}, QString::fromLatin1(field)).toString();
            };
        };
        g.header.expr(13, 1, 80, 5, clientField("Local"), Align::Left, bold(9));
        g.header.expr(94, 1, 25, 5, clientField("Nif2"), Align::Left, plain(8));
        g.header.expr(120, 1, 70, 5, clientField("Titular2"), Align::Left, plain(8));
        g.header.expr(13, 6, 80, 4.5, clientField("Direccion"), Align::Left, plain(8));
        g.header.expr(94, 6, 15, 4.5, clientField("CPostal"), Align::Left, plain(8));
        g.header.expr(110, 6, 40, 4.5, clientField("Poblacion"), Align::Left, plain(8));
        g.header.expr(151, 6, 39, 4.5, clientField("Provincia"), Align::Left, plain(8));
        g.header.height = 11;
        lay_.setColumns({col("Cód.", "Codigo", 10), col("Modelo", "Modelo", 24), col("Serie", "Serie", 20), col("Guía", "Guia", 18),
                         col("Permiso", "Permiso", 20), col("Autorización", "Autorizacion", 24), col("Vto. Autoriz.", "Vto", 18, Format::Date),
                         col("Sustituye a", "Sustituye", 18), col("Fecha", "FSustituida", 29, Format::Date)});
        // The replaced machine under it; empty when it replaced none.
        const auto replacedField = [lk](const char *field) {
            // The replaced machine's code is trimmed; a blank Sustituye gives an empty cell with
            // no look-up.
            return [lk, field](const RowSource &r) {
                const QString code = value(r, "Sustituye").trimmed();
                return code.isEmpty() ? QString() : lk->replaced.first({{QStringLiteral(":c"), code}}, QString::fromLatin1(field)).toString();
            };
        };
        // Read after setColumns, so the replaced machine's values line up with the laid-out x
        // positions of the first five columns (Cód. to Permiso).
        const auto &cols = lay_.columns();
        const char *replacedFields[] = {"Codigo", "Modelo", "Serie", "Guia", "Permiso"};
        // Five matches the length of replacedFields and the five columns it is placed under.
        for (int i = 0; i < 5; ++i)
            lay_.detail.expr(cols[size_t(i)].x, 4.5, cols[size_t(i)].width, 4.5, replacedField(replacedFields[i]), Align::Left, plain(7));
        lay_.detail.height = 9.5;
        break;
    }
    case C::TasasPendientes:
        header(lay_, company, title, lines);
        lay_.setColumns({col("Cód.", "Codigo", 10), col("Modelo", "Modelo", 26), col("Serie", "Serie", 20), col("Guía", "Guia", 20),
                         col("Permiso", "Permiso", 20), col("Autorización", "Autorizacion", 24), col("Tipo Tasa", "TipoTasa", 18),
                         col("Importe Tasa", "ImporteTasa", 22, Format::Money, Align::Right),
                         col("Tasas Pend.", "TasaPdte", 22, Format::Money, Align::Right)});
        break;
    case C::ValesCarga: {
        header(lay_, company, title, lines);
        clientGroup(lay_);
        // 0 gives the initial load and 1 the hopper loads. 2 gives the recovery sum negated. Any
        // other value gives loads plus the raw recovery sum, leaving out the initial load. For
        // example, loads 300 and a recovery sum of −120 show Recuperado 120,00 and Saldo 180,00.
        const auto hopper = [lk](int what) {
            return [lk, what](const RowSource &r) {
                const QString m = value(r, "Codigo");
                Money v;
                switch (what) {
                case 0: v = lk->hopperSum(m, "CARGA INICIAL"); break;
                case 1: v = lk->hopperSum(m, "CARGA HOPPER"); break;
                case 2: v = -lk->hopperSum(m, "RECUPERACION HOPPER"); break;
                default: v = lk->hopperSum(m, "CARGA HOPPER") + lk->hopperSum(m, "RECUPERACION HOPPER"); break;
                }
                // The trailing space keeps right-aligned amounts off the column edge.
                return v.toString() + QLatin1Char(' ');   // "#,##0.00 "
            };
        };
        lay_.setColumns({col("Cód.", "Codigo", 10), col("Modelo", "Modelo", 25), col("Serie", "Serie", 20), col("Guía", "Guia", 20),
                         col("Permiso", "Permiso", 20), exprCol("Carga Ini. ", 22, hopper(0), Align::Right),
                         exprCol("Carga Hopper", 22, hopper(1), Align::Right), exprCol("Recuperado ", 22, hopper(2), Align::Right),
                         exprCol("Saldo ", 21, hopper(3), Align::Right)});
        break;
    }
    case C::ConfAlertas: {
        header(lay_, company, title, lines);
        clientGroup(lay_);
        Band &h = lay_.columnHeader;
        // Column positions: Cód. 0+10, gap, Modelo 11+25, gap. So Efectivo starts at 37 and
        // Recaud. ends at 82, under this 46-wide caption.
        h.text(37, 0, 46, 4, QStringLiteral("Dinero en máquina"), bold(), Align::Center);
        h.text(85, 0, 180, 4, QStringLiteral("Alerta hopper mínimo"), bold(), Align::Center);
        std::vector<ColumnDef> cols{col("Cód.", "Codigo", 10), col("Modelo", "Modelo", 25),
                                    col("Efectivo", "TotalAviso", 22, Format::Money, Align::Right),
                                    col("Recaud.", "RecaudaAviso", 22, Format::Money, Align::Right)};
        const std::pair<const char *, const char *> coins[] = {{"10 cts", "ImpAviso010"}, {"20 cts", "ImpAviso020"}, {"50 cts", "ImpAviso050"},
                                                               {"1 €", "ImpAviso1"},      {"2 €", "ImpAviso2"},      {"5 €", "ImpAviso5"},
                                                               {"10 €", "ImpAviso10"},    {"20 €", "ImpAviso20"},    {"50 €", "ImpAviso50"}};
        for (const auto &[heading, field] : coins)
            cols.push_back(col(heading, field, 19, Format::Money, Align::Right));
        // A DesactivarAlarmas of 0, or NULL (toInt gives 0), shows the alarms as active.
        cols.push_back(exprCol("Activa", 14, [](const RowSource &r) {
            return r.value(QStringLiteral("DesactivarAlarmas")).toInt() == 0 ? QStringLiteral("SI") : QStringLiteral("NO");
        }, Align::Center));
        // The headings sit under the two captions.
        lay_.setColumns(cols, 4.5, 10);
        // Text items at the top taller than 4.5 are the column headings, not the 4-high captions.
        // They move down to y = 4.5 with height 4.5, under the captions.
        for (Item &i : lay_.columnHeader.items)
            if (i.kind == Item::Kind::Text && i.rect.top() < 1 && i.rect.height() > 4.5)
                i.rect = QRectF(i.rect.left(), 4.5, i.rect.width(), 4.5);
        break;
    }
    default: break;
    }
    // Every listing type, default included, ends with the standard footer.
    lay_.addStandardFooter();
}

MachineListing::~MachineListing() = default;

// Reports whether the query returned rows; render passes this to renderIfAny.
bool MachineListing::hasRows() const { return rows_->hasRows(); }

// The render options come from the session through parties::listingRenderOptions, shared with the
// other listings.
std::shared_ptr<Document> MachineListing::render() { return renderIfAny(lay_, hasRows(), parties::listingRenderOptions(s_)); }

} // namespace ravelmon::machines
