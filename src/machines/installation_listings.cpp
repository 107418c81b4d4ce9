/*
 * Builds the installations and locations listings of machines from the Instala moves.
 * installationsQuery turns the user's choice into a filtered read ordered by machine and date.
 * TFLisInstala prints that read, with a daily-average column from Recauda sums when both dates are
 * given. locationsWalk reads the moves up to the end of the period and keeps, for each machine,
 * the moves in the period plus the one in force when it began; TFLisUbica prints the result. Both
 * layouts share the heading and machine-group helpers.
 */
#include "installation_listings.h"

#include <QLocale>
#include <algorithm>

#include "platform/database.h"
#include "platform/dates.h"
#include "platform/errors.h"
#include "platform/money.h"
#include "platform/session.h"
#include "platform/sql_condition.h"

namespace ravelmon::machines {

using namespace report;
using parties::ListingQuery;

namespace {

using C = InstallationListingChoice;

// Field labels handed to parties::listingDate with each typed date.
const QString Desde = QStringLiteral("Desde fecha");
const QString Hasta = QStringLiteral("Hasta fecha");

// Whitespace-only filter text counts as not given.
bool given(const QString &s) { return !s.trimmed().isEmpty(); }

// The conditions both listings share: type, model and the end of the period.
void commonConditions(SqlCondition &where, const C &c, const QDate &hasta)
{
    // Each value is trimmed and bound as a parameter, never spliced into the SQL.
    if (given(c.tipo))
        where.add(QStringLiteral("Tipo = ?"), {c.tipo.trimmed()});
    if (given(c.modelo))
        where.add(QStringLiteral("Modelo = ?"), {c.modelo.trimmed()});
    if (hasta.isValid())
        where.add(QStringLiteral("Fecha <= ?"), {hasta});
}

QString typedDate(const QString &d) { return isEmptyDateText(d) ? EmptyDateText : d; }

QString periodLine(const C &c)
{
    return QStringLiteral("PERIODO : DEL ") + typedDate(c.desdeFecha) + QStringLiteral(" AL ") + typedDate(c.hastaFecha);
}

// Code, model and type of the machine heading its moves.
void machineGroup(Layout &lay)
{
    Group &g = lay.addGroup(QStringLiteral("Maquina"));
    g.header.field(0, 1, 15, 5, QStringLiteral("Maquina"), Format::Text, Align::Left, bold(9));
    g.header.field(16, 1, 60, 5, QStringLiteral("Modelo"), Format::Text, Align::Left, bold(9));
    g.header.field(103, 1, 8, 5, QStringLiteral("Tipo"), Format::Text, Align::Left, bold(9));
    g.header.height = 6.5;
}

// Each heading spans from its own x to one unit before the next heading's x; the last one reaches
// the printable width. For example, "Tipo" at 103 followed by a heading at 112 gets a width of 8.
void columnHeadings(Layout &lay, const std::vector<std::pair<const char *, double>> &headings)
{
    double x = 0;
    for (size_t i = 0; i < headings.size(); ++i) {
        const double next = i + 1 < headings.size() ? headings[i + 1].second : lay.printableWidth() + 1;
        x = headings[i].second;
        lay.columnHeader.text(x, 0.5, next - x - 1, 4.5, QString::fromUtf8(headings[i].first), bold());
    }
    lay.columnHeader.hline(5.5);
    lay.columnHeader.height = 6;
}

} // namespace

QString locationsNeedDatesMessage() { return QStringLiteral("Las fechas del periodo de ubicaciones son obligatorias."); }

ListingQuery installationsQuery(const InstallationListingChoice &c)
{
    const QDate desde = parties::listingDate(c.desdeFecha, Desde);
    const QDate hasta = parties::listingDate(c.hastaFecha, Hasta);
    SqlCondition where;
    // An invalid end date is passed, so the shared conditions add no end bound; this listing adds
    // both bounds itself below.
    commonConditions(where, c, QDate());
    if (given(c.local))
        where.add(QStringLiteral("CodLocal = ?"), {c.local.trimmed()});
    if (given(c.maquina))
        where.add(QStringLiteral("Maquina = ?"), {c.maquina.trimmed()});
    if (desde.isValid())
        where.add(QStringLiteral("Fecha >= ?"), {desde});
    if (hasta.isValid())
        where.add(QStringLiteral("Fecha <= ?"), {hasta});
    return {QStringLiteral("SELECT * FROM Instala") + where.where() + QStringLiteral(" ORDER BY Maquina, Fecha"), where.binds()};
}

// The end date goes into the SQL, so later moves are never read. The start date is applied per
// machine in flush, because the move just before it must be kept.
std::vector<LocationRow> locationsWalk(const Database &db, const InstallationListingChoice &c)
{
    const QDate desde = parties::listingDate(c.desdeFecha, Desde);
    const QDate hasta = parties::listingDate(c.hastaFecha, Hasta);
    SqlCondition where;
    commonConditions(where, c, hasta);
    // One reading of every move in machine and date order, walked machine by machine; the
    // moves of codes that are no machine are left out unless that code is the one asked for.
    if (given(c.maquina))
        where.add(QStringLiteral("Maquina = ?"), {c.maquina.trimmed()});
    else
        where.add(QStringLiteral("Maquina IN (SELECT Codigo FROM MAQUINAS)"));
    SqlQuery q(db, QStringLiteral("SELECT Maquina, Fecha, CodLocal, Local, Modelo, Tipo FROM Instala") + where.where() +
                       QStringLiteral(" ORDER BY Maquina, Fecha"));
    q.bindAll(where.binds()).exec(QStringLiteral("Listado de ubicaciones"));

    std::vector<LocationRow> out;
    std::vector<LocationRow> moves;
    // Skips the moves dated before the start, then steps back one. With moves on 1 Jan, 1 Mar and
    // 1 May and a start of 1 Apr, the loop stops at index 2 and steps back to 1, keeping March and
    // May. If every move is earlier, only the last is kept. With no start date, all are kept.
    const auto flush = [&] {
        if (moves.empty())
            return;
        size_t from = 0;
        while (from < moves.size() && desde.isValid() && moves[from].fecha < desde)
            ++from;
        // The move in force when the period began comes first.
        if (from > 0)
            --from;
        out.insert(out.end(), moves.begin() + qsizetype(from), moves.end());
        moves.clear();
    };
    while (q.next()) {
        // Only the first ten characters are parsed, which is the date part of an ISO date-time
        // text.
        LocationRow r{q.value(0).toString(), dateFromIso(q.value(1).toString().left(10)), q.value(2).toString(),
                      q.value(3).toString(), q.value(4).toString(), q.value(5).toString()};
        // A machine change closes the previous machine's moves; this relies on the ORDER BY
        // Maquina.
        if (!moves.empty() && moves.front().maquina != r.maquina)
            flush();
        moves.push_back(std::move(r));
    }
    // The last machine is never followed by a change, so it is flushed here.
    flush();
    return out;
}

// ---------------------------------------------------------------------------------------------

DailyAverage::DailyAverage(const Database &db)
    : sums_(db, QStringLiteral("SELECT CodLocal, SUM(EurBruto) AS T1, SUM(DiasMedias) AS T4 FROM Recauda WHERE Maquina = :m "
                               "GROUP BY CodLocal"))
{
}

// Gives the machine's gross takings per counted day at the destination client, as text for the
// listing cell.
QString DailyAverage::operator()(const QString &destination, const QString &machine)
{
    // These two destination codes get an empty cell rather than an average.
    if (destination == QLatin1String("99999") || destination == QLatin1String("99998"))
        return {};
    const QString none = QStringLiteral("0 €");
    try {
        // The sums of a machine at each of its clients, read once for all its moves.
        const auto &rows = sums_.rows({{QStringLiteral(":m"), machine}});
        const auto at = std::find_if(rows.begin(), rows.end(), [&](const QVariantMap &r) {
            return r.value(QStringLiteral("CodLocal")).toString() == destination;
        });
        if (at == rows.end())
            return none;
        const QVariant t1 = at->value(QStringLiteral("T1")), t4 = at->value(QStringLiteral("T4"));
        const Money bruto = Money::fromDb(t1);
        const double dias = t4.toDouble();
        // A missing sum, zero takings or zero days print "0 €". For example, 300 over 12 days
        // prints 25 with two decimals followed by " €".
        if (t1.isNull() || t4.isNull() || bruto.isZero() || dias == 0)
            return none;
        return formatValue(bruto.toDouble() / dias, Format::Decimal2) + QStringLiteral(" €");
    } catch (const DbError &) {
        return none;
    }
}

// ---------------------------------------------------------------------------------------------

TFLisInstala::TFLisInstala(Session &s, const InstallationListingChoice &c)
    : s_(s), average_(std::make_unique<DailyAverage>(s.db())), lay_(QStringLiteral("Listado de Instalaciones de Máquinas"))
{
    rows_ = std::make_unique<parties::ListingRows>(s.db(), installationsQuery(c), QStringLiteral("Listado de instalaciones"));
    lay_.setSource(rows_.get());
    lay_.addStandardHeader(currentCompanyName(s), QStringLiteral("Listado de Instalaciones de Máquinas"),
                           {QStringLiteral("TIPO LISTADO : INSTALACIONES"), periodLine(c)});
    // The average column, and its heading, appear only when both period dates were typed.
    const bool average = !isEmptyDateText(c.desdeFecha) && !isEmptyDateText(c.hastaFecha);
    std::vector<std::pair<const char *, double>> headings{
        {"Código", 0}, {"Modelo / Fecha", 16}, {"Ubicación origen", 47}, {"Tipo", 103}, {"Ubicación destino", 112}};
    if (average)
        headings.emplace_back("M. Diaria", 168);
    columnHeadings(lay_, headings);
    machineGroup(lay_);
    Band &d = lay_.detail;
    d.field(16, 0, 30, 4.5, QStringLiteral("Fecha"), Format::Date);
    d.field(47, 0, 10, 4.5, QStringLiteral("CodOrigen"), Format::Text);
    d.field(58, 0, 44, 4.5, QStringLiteral("LocalOrigen"), Format::Text);
    d.field(112, 0, 10, 4.5, QStringLiteral("CodLocal"), Format::Text);
    d.field(123, 0, 44, 4.5, QStringLiteral("Local"), Format::Text);
    if (average) {
        // The closure holds a raw pointer to the average held in average_, which lives as long as
        // this listing object.
        DailyAverage *avg = average_.get();
        d.expr(168, 0, 22, 4.5, [avg](const RowSource &r) {
            return (*avg)(r.value(QStringLiteral("CodLocal")).toString(), r.value(QStringLiteral("Maquina")).toString());
        }, Align::Right);
    }
    d.height = 4.5;
    lay_.addStandardFooter();
}

TFLisInstala::~TFLisInstala() = default;

bool TFLisInstala::hasRows() const { return rows_->hasRows(); }

std::shared_ptr<Document> TFLisInstala::render() { return renderIfAny(lay_, hasRows(), parties::listingRenderOptions(s_)); }

TFLisUbica::TFLisUbica(Session &s, const InstallationListingChoice &c) : s_(s), lay_(QStringLiteral("Listado de Ubicaciones de Máquinas"))
{
    // The walk is done once here and copied into the in-memory source the layout reads.
    for (const LocationRow &r : locationsWalk(s.db(), c))
        source_.add({{QStringLiteral("Maquina"), r.maquina},
                     {QStringLiteral("Fecha"), r.fecha},
                     {QStringLiteral("CodLocal"), r.codLocal},
                     {QStringLiteral("Local"), r.local},
                     {QStringLiteral("Modelo"), r.modelo},
                     {QStringLiteral("Tipo"), r.tipo}});
    lay_.setSource(&source_);
    lay_.addStandardHeader(currentCompanyName(s), QStringLiteral("Listado de Ubicaciones de Máquinas"),
                           {QStringLiteral("TIPO LISTADO : UBICACIONES"), periodLine(c)});
    // The move date prints in its own column at 112.
    columnHeadings(lay_, {{"Código", 0}, {"Modelo / Fecha", 16}, {"Ubicación", 47}, {"Tipo", 103}, {"Fecha", 112}});
    machineGroup(lay_);
    Band &d = lay_.detail;
    d.field(47, 0, 10, 4.5, QStringLiteral("CodLocal"), Format::Text);
    d.field(58, 0, 44, 4.5, QStringLiteral("Local"), Format::Text);
    d.field(112, 0, 25, 4.5, QStringLiteral("Fecha"), Format::Date);
    d.height = 4.5;
    lay_.addStandardFooter();
}

std::shared_ptr<Document> TFLisUbica::render() { return renderIfAny(lay_, hasRows(), parties::listingRenderOptions(s_)); }

} // namespace ravelmon::machines
