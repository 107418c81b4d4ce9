/*
 * Builds the clients listing: the SQL chosen from the selector, the optional grouping, the heading
 * lines and the report layout. `ClientRows` interleaves each client row with its sub-rows (its
 * machines, or its emplacement authorisations), fetched per client through a `RowLookup` bound to
 * the client's code. "Linea" tells the two kinds apart, so the detail band prints only client
 * lines and the "Fila" group header prints only sub-rows. The groups nest in order: the grouping
 * column when there is one, the client code, then "Fila".
 */
#include "clients_listing.h"

#include "platform/dates.h"
#include "platform/session.h"
#include "platform/sql_condition.h"

namespace ravelmon::parties {

using namespace report;

namespace {

// Names handed to `listingDate` with each date text of the selector.
const QString Desde = QStringLiteral("Desde fecha");
const QString Hasta = QStringLiteral("Hasta fecha");

struct OrderItem {
    const char *column;
    const char *heading;
};
// Indexed by the selector's order number; `orderOf` falls back to the first entry, the code, for
// any number outside the table.
const OrderItem Orders[] = {
    {"Cli.Codigo", "CÓDIGO DE LOCAL"}, {"Cli.Local", "ALFABÉTICO"},   {"Cli.Zona", "ZONAS"},
    {"Cli.Recaudador", "RECAUDADOR"},  {"Cli.Poblacion", "POBLACIÓN"}, {"Cli.Tecnico", "TÉCNICO"},
    {"Cli.Comercial", "COMERCIAL"},    {"Cli.FVto", "VTO. AUTORIZACIÓN"},
};

const OrderItem &orderOf(const ClientsListingChoice &c)
{
    return Orders[c.order >= 0 && c.order < int(std::size(Orders)) ? c.order : 0];
}

// A page per client only where the selector offers it.
bool pagePerClient(const ClientsListingChoice &c)
{
    // Both the machines and the alphabetical order are required, besides the option itself.
    return c.paginaPorCliente && c.maquinas && c.order == ClientsListingChoice::Alfabetico;
}

// The machine type counts only when machines are listed; otherwise it is blank.
QString typeOf(const ClientsListingChoice &c) { return c.maquinas ? c.tipo.trimmed() : QString(); }

// The listing's rows: each client, then the rows read for it (its machines, or its emplacement
// authorisations), one after another. "Linea" tells a client row ("C") from one of its rows
// ("S", whose columns are read as "Sub." + column); "Fila" numbers the rows.
class ClientRows : public RowSource {
public:
    ClientRows(ListingRows &clients, std::unique_ptr<RowLookup> subs, QVariantMap subBinds)
        : clients_(clients), subs_(std::move(subs)), subBinds_(std::move(subBinds))
    {
    }
    // Starts on the first client line, with the row counter and sub-row index reset.
    bool first() override
    {
        fila_ = 0;
        sub_ = -1;
        return clients_.first();
    }
    // Steps through the current client's sub-rows before moving to the next client. A client with
    // two machines gives C (Fila 0), S (1), S (2), and the next client is Fila 3. "Fila" grows on
    // every row.
    bool next() override
    {
        ++fila_;
        if (sub_ + 1 < int(current().size())) {
            ++sub_;
            return true;
        }
        sub_ = -1;
        return clients_.next();
    }
    QVariant value(const QString &field) const override
    {
        if (field == QLatin1String("Linea"))
            return sub_ < 0 ? QStringLiteral("C") : QStringLiteral("S");
        if (field == QLatin1String("Fila"))
            return fila_;
        if (field.startsWith(QLatin1String("Sub.")))
            return sub_ < 0 ? QVariant() : current()[size_t(sub_)].value(field.mid(4));
        return clients_.value(field);
    }
    QVariantMap snapshot() const override
    {
        // The snapshot carries the client's columns and "Linea", but neither "Fila" nor any "Sub."
        // value.
        QVariantMap m = clients_.snapshot();
        m.insert(QStringLiteral("Linea"), value(QStringLiteral("Linea")));
        return m;
    }

private:
    // Binds the client's code as `:c` beside the fixed `:d`, `:h` or `:t` values. Without a lookup
    // the list is empty, so every row is a client line.
    const std::vector<QVariantMap> &current() const
    {
        static const std::vector<QVariantMap> none;
        if (!subs_)
            return none;
        QVariantMap binds = subBinds_;
        binds.insert(QStringLiteral(":c"), clients_.value(QStringLiteral("Codigo")));
        return subs_->rows(binds);
    }
    ListingRows &clients_;
    std::unique_ptr<RowLookup> subs_;
    QVariantMap subBinds_;
    int fila_ = 0;
    int sub_ = -1;
};

// Keeps the client statement alive beside the rows that walk it.
class OwnedClientRows : public ClientRows {
public:
    // The base is built from `*clients` before `owned_` takes the pointer. Moving the `unique_ptr`
    // does not move the object, so the base's reference stays valid.
    OwnedClientRows(std::unique_ptr<ListingRows> clients, std::unique_ptr<RowLookup> subs, QVariantMap binds)
        : ClientRows(*clients, std::move(subs), std::move(binds)), owned_(std::move(clients))
    {
    }
private:
    std::unique_ptr<ListingRows> owned_;
};

QString text(const RowSource &r, const char *field) { return r.value(QString::fromLatin1(field)).toString(); }

} // namespace

ListingQuery clientsListingQuery(const ClientsListingChoice &c)
{
    // A date that `listingDate` returns as invalid adds no bound below.
    const QDate desde = listingDate(c.desdeFecha, Desde);
    const QDate hasta = listingDate(c.hastaFecha, Hasta);
    // With the emplacements the rows are distinct clients of the authorisations in the period;
    // the columns are those the listing prints, groups and orders by.
    QString sql = c.emplazamientos
                      ? QStringLiteral("SELECT DISTINCT Cli.Codigo, Cli.Local, Cli.Direccion, Cli.Poblacion, Cli.Telefono, Cli.CPostal, "
                                       "Cli.FVto, Cli.Comercial, Cli.Tecnico, Cli.Email, Cli.H, Cli.Zona, Cli.Recaudador, Cli.Movil, "
                                       "Cli.Nif, Cli.Titular, Cli.Nif2, Cli.Titular2 FROM Clientes Cli, Id")
                      : QStringLiteral("SELECT Cli.* FROM Clientes Cli");
    SqlCondition where;
    if (c.soloInactivos)
        where.add(QStringLiteral("Cli.Marca = ?"), {QStringLiteral("I")});
    where.add(QStringLiteral("Cli.Codigo <> ?"), {QStringLiteral("99999")});
    where.add(QStringLiteral("Cli.Codigo <> ?"), {QStringLiteral("99998")});
    // A client never given a state counts as active (a null text would bind as NULL).
    if (!c.soloInactivos && !c.incluirInactivos) {
        const QString none = QStringLiteral("");
        where.add(QStringLiteral("COALESCE(Cli.Marca, ?) IN (?, ?)"), {none, none, QStringLiteral("A")});
    }
    const std::pair<const char *, const QString *> filters[] = {
        {"Cli.Zona", &c.zona},           {"Cli.Recaudador", &c.recaudador}, {"Cli.Empresa", &c.control},
        {"Cli.Poblacion", &c.poblacion}, {"Cli.CPostal", &c.cpostal},       {"Cli.Tecnico", &c.tecnico},
        {"Cli.Comercial", &c.comercial},
    };
    // Each filter is trimmed, and a blank one adds nothing.
    for (const auto &[column, value] : filters)
        if (!value->trimmed().isEmpty())
            where.add(QString::fromLatin1(column) + QStringLiteral(" = ?"), {value->trimmed()});
    // With emplazamientos the period tests the authorisation's due date; otherwise it tests the
    // client's `FVto`.
    const QString vto = c.emplazamientos ? QStringLiteral("Id.Vto") : QStringLiteral("Cli.FVto");
    if (c.emplazamientos)
        where.add(QStringLiteral("Cli.Codigo = Id.Local"));
    if (desde.isValid())
        where.add(vto + QStringLiteral(" >= ?"), {desde});
    if (hasta.isValid())
        where.add(vto + QStringLiteral(" <= ?"), {hasta});
    sql += QStringLiteral(" WHERE ") + where.text() + QStringLiteral(" ORDER BY ") + QString::fromLatin1(orderOf(c).column);
    return {sql, where.binds()};
}

std::optional<ClientsGrouping> clientsGrouping(const ClientsListingChoice &c)
{
    // A chosen machine type turns grouping off.
    if (!typeOf(c).isEmpty())
        return std::nullopt;
    using O = ClientsListingChoice;
    const struct {
        bool holds;
        const char *column;
        const char *label;
    } rules[] = {
        {!c.zona.trimmed().isEmpty() || c.order == O::Zonas, "Zona", "  Zona"},
        {!c.recaudador.trimmed().isEmpty() || c.order == O::Recaudador, "Recaudador", " Recaudador"},
        {!c.poblacion.trimmed().isEmpty() || c.order == O::Poblacion, "Poblacion", " Población"},
        {!c.tecnico.trimmed().isEmpty() || c.order == O::Tecnico, "Tecnico", " Técnico"},
        {!c.comercial.trimmed().isEmpty() || c.order == O::Comercial, "Comercial", " Comercial"},
    };
    std::optional<ClientsGrouping> out;
    // Every rule that holds overwrites the one before, so the last one wins: a zone and a
    // technician both given group by "Tecnico".
    for (const auto &r : rules)
        if (r.holds)
            out = ClientsGrouping{QString::fromLatin1(r.column), QString::fromUtf8(r.label)};
    return out;
}

QStringList clientsHeadingLines(const ClientsListingChoice &c)
{
    // Empty parts stay in their place among the five lines.
    const QString control = c.control.trimmed().isEmpty() ? QString() : QStringLiteral("CONTROL : ") + c.control.trimmed();
    QString zona;
    if (!c.zona.trimmed().isEmpty())
        zona = QStringLiteral("ZONA : ") + c.zona.trimmed();
    if (!c.recaudador.trimmed().isEmpty())
        zona += (zona.isEmpty() ? QString() : QStringLiteral("   ")) + QStringLiteral("RECAUDADOR : ") + c.recaudador.trimmed();
    const bool bothDates = !isEmptyDateText(c.desdeFecha) && !isEmptyDateText(c.hastaFecha);
    QString periodo;
    // With emplazamientos the period line is printed even when a date is blank.
    if (c.emplazamientos)
        periodo = QStringLiteral("DIFERENTES VTO. AUTORIZ. : DEL ") + c.desdeFecha + QStringLiteral(" AL ") + c.hastaFecha;
    else if (bothDates)
        periodo = QStringLiteral("VTO. AUTORIZ. : DEL ") + c.desdeFecha + QStringLiteral(" AL ") + c.hastaFecha;
    QString opciones = c.incluirInactivos ? QStringLiteral("INCLUIR CLIENTES INACTIVOS") : QString();
    if (c.maquinas) {
        opciones += (opciones.isEmpty() ? QString() : QStringLiteral(" / ")) + QStringLiteral("INCLUIR MAQUINAS");
        if (!typeOf(c).isEmpty())
            opciones += QStringLiteral(" : ") + typeOf(c);
    }
    return {control, zona, periodo, opciones, QStringLiteral("ORDENADOR POR : ") + QString::fromUtf8(orderOf(c).heading)};
}

// ---------------------------------------------------------------------------------------------

TFLisClientes::TFLisClientes(Session &s, const ClientsListingChoice &c) : s_(s), lay_(QStringLiteral("Listado de Clientes"))
{
    auto clients = std::make_unique<ListingRows>(s.db(), clientsListingQuery(c), QStringLiteral("Listado de clientes"));
    // Read before `clients` is moved into the row source.
    hasRows_ = clients->hasRows();

    // What each client carries under it: its machines (of the type), or with the emplacements
    // its authorisations due in the period.
    std::unique_ptr<RowLookup> subs;
    QVariantMap subBinds;
    if (c.emplazamientos) {
        // The sub-rows use the same period as the client query, bound per client together with
        // `:c`.
        QString sql = QStringLiteral("SELECT Maquina, Modelo, Vto, Id FROM Id WHERE Local = :c");
        if (const QDate d = listingDate(c.desdeFecha, Desde); d.isValid()) {
            sql += QStringLiteral(" AND Vto >= :d");
            subBinds.insert(QStringLiteral(":d"), d);
        }
        if (const QDate h = listingDate(c.hastaFecha, Hasta); h.isValid()) {
            sql += QStringLiteral(" AND Vto <= :h");
            subBinds.insert(QStringLiteral(":h"), h);
        }
        subs = std::make_unique<RowLookup>(s.db(), sql + QStringLiteral(" ORDER BY Registro"));
    } else if (c.maquinas) {
        QString sql = QStringLiteral("SELECT Codigo, Modelo, Vto, Serie, Permiso, Guia, TasaPdte, Clave, Autorizacion "
                                     "FROM MAQUINAS WHERE Local = :c");
        if (!typeOf(c).isEmpty()) {
            sql += QStringLiteral(" AND Tipo = :t");
            subBinds.insert(QStringLiteral(":t"), typeOf(c));
        }
        subs = std::make_unique<RowLookup>(s.db(), sql + QStringLiteral(" ORDER BY Codigo"));
    }
    // `subBinds` is copied into the rows, which add `:c` to it for each client.
    rows_ = std::make_unique<OwnedClientRows>(std::move(clients), std::move(subs), subBinds);
    lay_.setSource(rows_.get());

    lay_.addStandardHeader(currentCompanyName(s), QStringLiteral("Listado de Clientes"), clientsHeadingLines(c));
    // The printable width sizes the holder lines that run to the right edge.
    const double w = lay_.printableWidth();
    struct Col {
        const char *heading;
        double x, width;
    };
    // The third column's heading switches with `movil`, as the detail field does below.
    const Col cols[] = {{"Cód.", 0, 10},         {" Local", 11, 50},     {c.movil ? "Móvil" : "Vto. Autoriz.", 62, 18},
                        {" Dirección", 81, 50}, {" Población", 132, 30}, {"C.Postal", 163, 12},
                        {"Teléfono", 176, 14}};
    for (const Col &col : cols)
        lay_.columnHeader.text(col.x, 0.5, col.width, 4.5, QString::fromUtf8(col.heading), bold());
    lay_.columnHeader.hline(5.5);
    lay_.columnHeader.height = 6;

    // Added first, so this is the outermost group, around the client groups.
    if (const auto g = clientsGrouping(c)) {
        Group &group = lay_.addGroup(g->column);
        group.header.text(0, 1, 25, 5, g->label, bold(9));
        group.header.field(26, 1, 100, 5, g->column, Format::Text, Align::Left, bold(9));
        group.header.height = 6.5;
    }
    // The client's rows close with a page break when each client goes on a page of its own.
    Group &client = lay_.addGroup(QStringLiteral("Codigo"));
    if (pagePerClient(c)) {
        client.footer.height = 0.1;
        client.footer.newPageAfter = true;
    }
    // Each machine or authorisation: a group of one row, whose header is its line.
    Group &sub = lay_.addGroup(QStringLiteral("Fila"));
    sub.header.printIf = [](const RowSource &r) { return text(r, "Linea") == QLatin1String("S"); };
    const Font small = plain(7);
    // Each call adds a header text: the prefix followed by the "Sub."-prefixed value in the given
    // format.
    auto subText = [&sub, small](double x, double y, double width, const char *prefix, const char *field, Format f = Format::Text) {
        const QString p = QString::fromUtf8(prefix), name = QStringLiteral("Sub.") + QString::fromLatin1(field);
        sub.header.expr(x, y, width, 4, [p, name, f](const RowSource &r) { return p + formatValue(r.value(name), f); },
                        Align::Left, small);
    };
    if (c.emplazamientos) {
        subText(4, 0, 25, "· Maq.:  ", "Maquina");
        subText(30, 0, 30, "", "Modelo");
        subText(61, 0, 18, "", "Vto", Format::Date);
        subText(80, 0, 40, "", "Id");
        sub.header.height = 4;
    } else {
        subText(4, 0, 20, "· Máq.:  ", "Codigo");
        subText(25, 0, 28, "", "Modelo");
        subText(54, 0, 16, "", "Vto", Format::Date);
        subText(71, 0, 32, "Serie: ", "Serie");
        subText(104, 0, 32, "Permiso: ", "Permiso");
        subText(137, 0, 30, "Guía: ", "Guia");
        // A second line at y 4 gives the 8.5 height.
        subText(25, 4, 45, "Tasas pdtes: ", "TasaPdte", Format::Money);
        subText(71, 4, 32, "· Info:  ", "Clave");
        subText(104, 4, 60, "Aut. Instalac.: ", "Autorizacion");
        sub.header.height = 8.5;
    }

    // The client line, and with the holders three more.
    Band &d = lay_.detail;
    // Only client lines print here; sub-rows print in the "Fila" header.
    d.printIf = [](const RowSource &r) { return text(r, "Linea") == QLatin1String("C"); };
    d.field(0, 0, 10, 4.5, QStringLiteral("Codigo"), Format::Text);
    d.field(11, 0, 50, 4.5, QStringLiteral("Local"), Format::Text);
    if (c.movil)
        d.field(62, 0, 18, 4.5, QStringLiteral("Movil"), Format::Text);
    else
        d.field(62, 0, 18, 4.5, QStringLiteral("FVto"), Format::Date);
    d.field(81, 0, 50, 4.5, QStringLiteral("Direccion"), Format::Text);
    d.field(132, 0, 30, 4.5, QStringLiteral("Poblacion"), Format::Text);
    d.field(163, 0, 12, 4.5, QStringLiteral("CPostal"), Format::Text);
    d.field(176, 0, 14, 4.5, QStringLiteral("Telefono"), Format::Text);
    d.height = 4.5;
    if (c.titulares) {
        // Joins the fields with two spaces: Nif2 "A1" and Titular2 "B" print "Titular:  A1  B".
        auto line = [&d, small](double x, double y, double width, const QString &prefix, QStringList fields) {
            d.expr(x, y, width, 4, [prefix, fields](const RowSource &r) {
                QStringList parts;
                for (const QString &f : fields)
                    parts << r.value(f).toString();
                return prefix + parts.join(QStringLiteral("  "));
            }, Align::Left, small);
        };
        line(11, 4.5, w - 11, QStringLiteral("Titular:  "), {QStringLiteral("Nif2"), QStringLiteral("Titular2")});
        line(11, 8.5, w - 11, QStringLiteral("Titular de facturación:  "), {QStringLiteral("Nif"), QStringLiteral("Titular")});
        line(11, 12.5, 90, QStringLiteral("Email:  "), {QStringLiteral("Email")});
        line(102, 12.5, w - 102, QStringLiteral("Autorización:  "), {QStringLiteral("H")});
        // Three extra lines below the client line make the 17 height.
        d.height = 17;
    }
    lay_.addStandardFooter();
}

TFLisClientes::~TFLisClientes() = default;

bool TFLisClientes::hasRows() const { return hasRows_; }

// Rendering depends on whether the query returned any client when the listing was built.
std::shared_ptr<Document> TFLisClientes::render() { return renderIfAny(lay_, hasRows_, listingRenderOptions(s_)); }

} // namespace ravelmon::parties
