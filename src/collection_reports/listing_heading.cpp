/*
 * Builds the three or four text lines printed under the company name, using the typed heading
 * choices and the wording that HeadingStyle selects.
 */
#include "listing_heading.h"

namespace ravelmon::collection_reports {

namespace {
QString shown(const QString &date) { return isEmptyDateText(date) ? EmptyDateText : date; }
} // namespace

QStringList listingHeadingLines(const ListingHeading &h, HeadingStyle style)
{
    QString third;
    // The third line joins collector, zone and, when the style allows, the sales representative;
    // for example, collector R1 and zone 04 give "RECAUDADOR : R1   ZONA : 04".
    if (!h.recaudador.isEmpty())
        third = QStringLiteral("RECAUDADOR : ") + h.recaudador;
    if (!h.zona.isEmpty())
        third += QStringLiteral("   ZONA : ") + h.zona;
    if (style.comercial && !h.comercial.isEmpty())
        third += QStringLiteral("  COMERCIAL : ") + h.comercial;
    // A non-blank client replaces the whole third line, which drops collector, zone and
    // representative.
    if (!h.cliente.trimmed().isEmpty())
        third = (style.client == HeadingStyle::Cliente ? QStringLiteral("CLIENTE : ") : QStringLiteral("LOCAL : ")) + h.cliente;
    QStringList lines{QStringLiteral("CONTROL : ") + h.empresa,
                      QStringLiteral("PERIODO : DEL ") + shown(h.desdeFecha) + QStringLiteral(" AL ") + shown(h.hastaFecha),
                      third};
    if (style.comparison)
        lines << QStringLiteral("COMPARATIVA : DEL ") + shown(h.desdeFecha2) + QStringLiteral(" AL ") + shown(h.hastaFecha2);
    return lines;
}

} // namespace ravelmon::collection_reports
