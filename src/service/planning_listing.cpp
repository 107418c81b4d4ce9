/*
 * Builds the planning listing report. The typed dates are parsed for the query, an empty or
 * unparseable one leaving that end open, and they are shown as typed in the heading. The layout
 * prints date, time and short text, then the notes in full in a memo that takes the rest of the
 * width.
 */
#include "planning_listing.h"

#include "platform/dates.h"
#include "platform/session.h"
#include "service/planning.h"

namespace ravelmon::service {

namespace {
parties::ListingQuery listingQuery(const PlanningListingFilter &filter)
{
    auto date = [](const QString &text) {
        const auto d = parseDate(text);
        // A text that does not parse gives an invalid date, which planningListingSql treats as no
        // bound.
        return d ? *d : QDate();
    };
    QVariantMap binds;
    QString sql = planningListingSql(date(filter.desdeTexto), date(filter.hastaTexto), filter.local, filter.operario, binds);
    return {sql, binds};
}
} // namespace

TFLisPlaning::TFLisPlaning(Session &s, const PlanningListingFilter &filter)
    : QueryListing(s, listingQuery(filter), QStringLiteral("Listado de eventos de planning"))
{
    using namespace report;
    lay_.title = QStringLiteral("Listado de Clientes");
    // A blank date is printed as EmptyDateText in the period line.
    auto shown = [](const QString &text) { return text.trimmed().isEmpty() ? EmptyDateText : text; };
    lay_.addStandardHeader(QStringLiteral("RAVELMON"), QStringLiteral("Listado de eventos de planning"),
                           {QStringLiteral("PERIODO : DEL ") + shown(filter.desdeTexto) + QStringLiteral(" AL ")
                            + shown(filter.hastaTexto)});
    lay_.setColumns({{QStringLiteral("Fecha"), QStringLiteral("Fecha"), 20, Align::Left, Format::Date},
                     {QStringLiteral("Hora"), QStringLiteral("Hora"), 15},
                     {QStringLiteral(" Evento"), QStringLiteral("Breve"), 70}});
    // The notes start after the three columns' widths (20 + 15 + 70) plus 3, that is at 108, and
    // run to the printable width.
    const double x = 20 + 15 + 70 + 3;
    const double w = lay_.printableWidth() - x;
    lay_.columnHeader.text(x, 0.5, w, 4.5, QStringLiteral(" Notas"), bold());
    lay_.detail.memo(x, 0, w, 4.5, QStringLiteral("Aplia"));
    lay_.addStandardFooter();
}

} // namespace ravelmon::service
