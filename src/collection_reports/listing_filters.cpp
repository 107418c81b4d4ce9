/*
 * Turns the typed filters in ListingFilterInput into bound conditions appended to a caller's
 * SqlCondition. Each builder method reads only its own fields, so a listing calls just the
 * builders it needs. Most builders add nothing when their input is empty, zero or not above
 * Money(). Two cases throw FilterError: a date box that does not parse, and a failed read of the
 * ModelAux model list. desdeTexto and hastaTexto give the dates back for the headings.
 */
#include "listing_filters.h"

#include "platform/database.h"

namespace ravelmon::collection_reports {

namespace {

// Any text that isEmptyDateText accepts is shown as the EmptyDateText mask.
QString shownDate(const QString &typed) { return isEmptyDateText(typed) ? EmptyDateText : typed; }

// A bound number: amounts compare as numbers, whatever the locale typed them with.
QVariant amount(Money m) { return SqlQuery::toDb(QVariant::fromValue(m)); }

} // namespace

QDate filterDate(const QString &typed, const QString &caption)
{
    const auto d = parseDate(typed);
    // parseDate gives no value when the text holds no date; the message names the box through
    // refusedIn and quotes the text through notADate.
    if (!d)
        throw FilterError{QStringLiteral("Error en los filtros de fechas\n") + refusedIn(caption, notADate(typed))};
    return *d;
}

void ListingFilters::fechas(SqlCondition &c, const QString &column) const
{
    // Both read before either is added: a bad date adds nothing.
    const QDate desde = filterDate(in_.desdeFecha, QStringLiteral("Desde fecha")),
                hasta = filterDate(in_.hastaFecha, QStringLiteral("Hasta fecha"));
    // An invalid date bounds nothing, so either side can be left open; both bounds are inclusive.
    if (desde.isValid())
        c.add(column + QStringLiteral(" >= ?"), {desde});
    if (hasta.isValid())
        c.add(column + QStringLiteral(" <= ?"), {hasta});
}

void addEqual(SqlCondition &c, const char *column, const QString &value)
{
    // An empty value leaves the column unconstrained instead of matching empty text.
    if (!value.isEmpty())
        c.add(QString::fromLatin1(column) + QStringLiteral(" = ?"), {value});
}

void ListingFilters::estandar(SqlCondition &c) const
{
    const auto equal = [&c](const char *column, const QString &value) { addEqual(c, column, value); };
    equal("Rec.GrupoModelo", in_.grupo);
    equal("Rec.Zona", in_.zona);
    equal("Rec.Recaudador", in_.recaudador);
    if (in_.accesos > 0)
        c.add(QStringLiteral("Rec.CtrAcc1 >= ?"), {in_.accesos});
    equal("Rec.Comercial", in_.comercial);
    // The machine code filters only when machineListing is set; every other listing ignores the
    // machine edit.
    if (in_.machineListing)
        equal("Rec.Maquina", in_.maquina);
    equal("Rec.Tipo", in_.tipo);
    // A single typed client takes precedence over the multi-selection; the picked list is applied
    // through anyOf only when the single client is empty.
    if (!in_.local.isEmpty())
        equal("Rec.CodLocal", in_.local);
    else
        c.add(anyOf(QStringLiteral("Rec.CodLocal"), in_.variosClientes));
    if (!in_.empresa.isEmpty())
        equal("Rec.Empresa", in_.empresa);
    else
        c.add(anyOf(QStringLiteral("Rec.Empresa"), in_.variasEmpresas));
}

void ListingFilters::modelos(SqlCondition &c) const
{
    if (!in_.modelo.isEmpty()) {
        c.add(QStringLiteral("Rec.Modelo = ?"), {in_.modelo});
        return;
    }
    // Any std::exception while reading ModelAux becomes a FilterError, so the listing stops with
    // the models message.
    try {
        c.add(anyOf(QStringLiteral("Rec.Modelo"), columnTexts(db_, QStringLiteral("SELECT Codigo FROM ModelAux"))));
    } catch (const std::exception &) {
        throw FilterError{QStringLiteral("Error en los filtros de modelos")};
    }
}

void ListingFilters::importe(SqlCondition &c, const QString &column) const
{
    // Bounds at or below Money() count as unset, so a zero lower bound cannot be asked for.
    if (in_.desdeImporte > Money())
        c.add(column + QStringLiteral(" >= ?"), {amount(in_.desdeImporte)});
    if (in_.hastaImporte > Money())
        c.add(column + QStringLiteral(" <= ?"), {amount(in_.hastaImporte)});
}

void ListingFilters::media(SqlCondition &c) const
{
    // The average of each collection is company plus tax amount divided by DiasMedias, and it is
    // compared against the bound.
    if (in_.desdeMedia > Money())
        c.add(QStringLiteral("((Rec.EurEmpresa + Rec.EurTasas) / Rec.DiasMedias) >= ?"), {amount(in_.desdeMedia)});
    if (in_.hastaMedia > Money())
        c.add(QStringLiteral("((Rec.EurEmpresa + Rec.EurTasas) / Rec.DiasMedias) <= ?"), {amount(in_.hastaMedia)});
}

void ListingFilters::dispositivo(SqlCondition &c) const
{
    if (!in_.dispositivo.isEmpty())
        c.add(QStringLiteral("Rec.Dispositivo = ?"), {in_.dispositivo});
}

void ListingFilters::tipoCliente(SqlCondition &c) const
{
    if (!in_.tipoCliente.isEmpty())
        c.add(QStringLiteral("Cli.TipoCliente = ?"), {in_.tipoCliente});
}

void ListingFilters::numMaquinas(SqlCondition &c) const
{
    // Keeps clients whose MAQUINAS rows number exactly the requested count; for example, 3 keeps
    // only locals with three machines.
    if (in_.numMaquinas > 0)
        c.add(QStringLiteral("Rec.CodLocal IN (SELECT Local FROM MAQUINAS GROUP BY Local HAVING COUNT(Codigo) = ?)"),
              {in_.numMaquinas});
}

QString ListingFilters::desdeTexto() const { return shownDate(in_.desdeFecha); }
QString ListingFilters::hastaTexto() const { return shownDate(in_.hastaFecha); }

} // namespace ravelmon::collection_reports
