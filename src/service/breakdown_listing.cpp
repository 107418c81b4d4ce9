/*
 * Builds the breakdown listing: its three heading lines, its query and its column layout. The
 * constructor looks up the client's and machine's names by code and passes them, with the
 * session's date, to `breakdownHeadings`. The SQL and binds from `breakdownListingSql` go to
 * `QueryListing`, and the columns read each row through `RowSource`.
 */
#include "breakdown_listing.h"

#include "platform/dataset.h"
#include "platform/dates.h"
#include "platform/session.h"

namespace ravelmon::service {

QStringList breakdownHeadings(const BreakdownFilter &f, const QString &clientName, const QString &machineModel,
                              const QDate &today)
{
    QString first;
    // The machine part is appended even when the client part is empty, so a machine-only filter
    // gives a first line that starts with " *  MAQUINA : ".
    if (!f.cliente.isEmpty())
        first = QStringLiteral("LOCAL : ") + clientName;
    if (!f.maquina.isEmpty())
        first += QStringLiteral(" *  MAQUINA : ") + machineModel;
    // With no start date the period reads "HASTA EL" and then the end; with no end date, `today`
    // stands in as the end.
    QString second = f.desde.isValid() ? QStringLiteral("PERIODO : DEL  ") + formatDate(f.desde) + QStringLiteral("  AL  ")
                                       : QStringLiteral("PERIODO : HASTA EL  ");
    second += formatDate(f.hasta.isValid() ? f.hasta : today);
    QString third;
    if (!f.estado.isEmpty())
        third = QStringLiteral("ESTADO : ") + f.estado + QLatin1Char('S');
    if (!f.tipo.isEmpty())
        third += QStringLiteral(" *  TIPO AVERIA : ") + f.tipo;
    if (!f.tecnico.isEmpty())
        third += QStringLiteral(" *  TECNICO : ") + f.tecnico;
    // Always three entries; a line whose filters are all empty is an empty string.
    return {first, second, third};
}

namespace {
QString lookup(Session &s, const QString &sql, const QString &code)
{
    // An empty code gives an empty name without running the query.
    if (code.isEmpty())
        return {};
    return scalar(s.db(), sql, {{QStringLiteral(":c"), code}}).toString();
}

parties::ListingQuery listingQuery(const BreakdownFilter &filter)
{
    QVariantMap binds;
    // `breakdownListingSql` fills `binds` as it builds the SQL, so `binds` is read only after this
    // call.
    QString sql = breakdownListingSql(filter, binds);
    return {sql, binds};
}
} // namespace

TFLisAverias::TFLisAverias(Session &s, const BreakdownFilter &filter)
    : QueryListing(s, listingQuery(filter), QStringLiteral("Listado de Averías"))
{
    using namespace report;
    lay_.title = QStringLiteral("Listado de Averías");
    const QString company = currentCompanyName(s);
    const QString client = lookup(s, QStringLiteral("SELECT Local FROM Clientes WHERE Codigo = :c"), filter.cliente);
    const QString model = lookup(s, QStringLiteral("SELECT Modelo FROM MAQUINAS WHERE Codigo = :c"), filter.maquina);
    lay_.addStandardHeader(company, lay_.title, breakdownHeadings(filter, client, model, s.today()));
    // Makes a column value from two fields joined by two spaces, e.g. Maquina "12" and Modelo "X"
    // give "12  X"; the names are converted once, when the column is made, not for each row.
    auto both = [](const char *a, const char *b) {
        return [a = QString::fromLatin1(a), b = QString::fromLatin1(b)](const RowSource &r) {
            return r.text(a) + QStringLiteral("  ") + r.text(b);
        };
    };
    lay_.setColumns({
        {QStringLiteral("Fecha"), QString(), 30, Align::Left, Format::Auto, false,
         [](const RowSource &r) {
             return formatValue(r.value(QStringLiteral("Fecha")), Format::Date) + QStringLiteral(" ")
                    + r.value(QStringLiteral("Hora")).toString();
         }},
        {QStringLiteral(" Tipo de avería"), QStringLiteral("Tipo"), 40},
        {QStringLiteral(" Técnico"), QStringLiteral("Tecnico"), 25},
        {QStringLiteral(" Tiempo"), QStringLiteral("Tiempo"), 15},
        {QStringLiteral(" Máquina"), QString(), 35, Align::Left, Format::Auto, false, both("Maquina", "Modelo")},
        {QStringLiteral(" Local"), QStringLiteral("NomLocal"), 40},
    });
    // The footer is added after the columns are set.
    lay_.addStandardFooter();
}

} // namespace ravelmon::service
