/*
 * Builds the page layouts of the route preparation listing, optionally grouped by zone, and of the
 * collection check listing. Each constructor moves its rows into the member source_ and points the
 * layout at it. It then places headings on the column header band and fields on the detail band at
 * fixed millimetre positions, and adds the establishment group (with the zone group before it when
 * asked) and the standard footer. The anonymous helpers give the denomination headings, the Money
 * read of a row field, and the machine code and model text that both detail bands start with.
 */
#include "route_reports.h"

#include "collectable_cash.h"
#include "platform/session.h"

namespace ravelmon::telemetry {

using namespace report;

namespace {

const QColor kZoneGrey(233, 233, 233);
const QColor kTheoreticalGrey(98, 98, 98);

// "0,10 €" ... "50 €".
QString denominationHeading(size_t d)
{
    // Two-digit zero padding keeps small coins aligned: 5 cents gives "0,05 €", 10 gives "0,10 €",
    // and 200 goes through the euro branch as "2 €".
    const int cents = kDenominationTable[d].cents;
    return cents < 100 ? QStringLiteral("0,%1 €").arg(cents, 2, 10, QLatin1Char('0')) : QStringLiteral("%1 €").arg(cents / 100);
}

Money amount(const RowSource &r, const QString &field)
{
    return Money::fromDb(r.value(field));
}

Band &machineText(Band &b, double x, double y, double w, Font f)
{
    // Code and model share one cell, 36 wide in the preparation and 30 in the check, at the detail
    // line height of 4.5.
    return b.expr(
        x, y, w, 4.5, [](const RowSource &r) { return r.text(QStringLiteral("CodMaq")) + QStringLiteral("  ") + r.text(QStringLiteral("Modelo")); },
        Align::Left, f);
}

} // namespace

// ------------------------------------------------------------------ route preparation

TFLisPreparacion::TFLisPreparacion(Session &s, std::vector<QVariantMap> rows, const RouteHeadings &headings, bool totalEfectivo)
    : TFLisPreparacion(s, std::move(rows), headings, totalEfectivo, false, false)
{
}

TFLisPreparacion::TFLisPreparacion(Session &s, std::vector<QVariantMap> rows, const RouteHeadings &headings, bool totalEfectivo, bool byZone,
                                   bool paginaPorZona)
    : TelemetryListing(s)
{
    // The layout is given the address of the member source_, so the rows live as long as the
    // listing does.
    source_ = VectorSource(std::move(rows));
    lay_.title = QStringLiteral("Listado de preparación de ruta");
    lay_.setLandscape();
    lay_.setSource(&source_);
    listingHeader(s, lay_, QStringLiteral("Listado de preparación de ruta"), {headings.tit1, headings.tit2, headings.tit3});

    const Font regular = plain(8);
    const Font marked = bold(7);
    // Makes a per-field font chooser: bold 7 when that row's amount is below a default-constructed
    // Money, regular 8 otherwise.
    auto negativeBold = [regular, marked](const QString &field) {
        return [field, regular, marked](const RowSource &r) { return amount(r, field) < Money() ? marked : regular; };
    };

    Band &ch = lay_.columnHeader;
    Band &det = lay_.detail;
    det.height = 4.5;
    // Heading on the lower header line at y 5 over a detail field of the same x and width; text
    // fields align left, figures right. It returns the detail item so callers can attach a fontOf.
    auto column = [&](double x, double w, const QString &heading, const QString &field, Format f) -> Item & {
        ch.text(x, 5, w, 5, heading, bold(7), f == Format::Text ? Align::Left : Align::Right);
        det.field(x, 0, w, 4.5, field, f, f == Format::Text ? Align::Left : Align::Right, regular);
        return det.items.back();
    };
    ch.text(0, 5, 36, 5, QStringLiteral("Cliente / Máquina"), bold(7));
    machineText(det, 0, 0, 36, regular);
    // Spanning headings sit on the upper line at y 0 over their sub-columns: 36 + 22 covers Días
    // (8) and Hop. (14).
    ch.text(36, 0, 22, 5, QStringLiteral("Últ. cheq."), bold(7), Align::Center);
    column(36, 8, QStringLiteral("Días"), QStringLiteral("DiasCheck"), Format::Integer);
    column(44, 14, QStringLiteral("Hop."), QStringLiteral("UltChequeo"), Format::Money);
    ch.text(58, 0, 9, 5, QStringLiteral("%"), bold(7), Align::Center);
    column(58, 9, QStringLiteral("Ant."), QStringLiteral("PorcenAnt"), Format::Decimal2);
    // 45 wide from 67 covers Hop. 14, Bruto 14, Días 7 and % 10, ending at 112 where the
    // denominations begin.
    ch.text(67, 0, 45, 5, QStringLiteral("Estado actual"), bold(7), Align::Center);
    column(67, 14, QStringLiteral("Hop."), QStringLiteral("HopperAct"), Format::Money).fontOf = [regular, marked](const RowSource &r) {
        // The hopper holds less now than at the last check.
        return amount(r, QStringLiteral("HopperAct")) < amount(r, QStringLiteral("UltChequeo")) ? marked : regular;
    };
    column(81, 14, QStringLiteral("Bruto"), QStringLiteral("ContGen"), Format::Money).fontOf = negativeBold(QStringLiteral("ContGen"));
    // The days end short of the "%" column, whose figure fills its width: "9" and "63,00" apart.
    column(95, 7, QStringLiteral("Días"), QStringLiteral("DiasRec"), Format::Integer);
    column(102, 10, QStringLiteral("%"), QStringLiteral("Porcen"), Format::Decimal2);
    const double w = 13;
    // 9 × 13 + 29 = 146, from 112 to 258: nine 13-wide denomination columns, then Play (14) and
    // Total (15).
    ch.text(112, 0, 9 * w + 29, 5, totalEfectivo ? QStringLiteral("Total efectivo") : QStringLiteral("Recaudación actual"), bold(7), Align::Center);
    for (size_t d = 0; d < kDenominationTable.size(); ++d) {
        const QString field = QStringLiteral("Rec") + suffixOf(d);
        // Column d starts at 112 + 13·d, so d = 2 sits at 138 and d = 8 ends at 229, where Play
        // starts.
        column(112 + double(d) * w, w, denominationHeading(d), field, Format::Money).fontOf = negativeBold(field);
    }
    column(229, 14, QStringLiteral("Play"), QStringLiteral("Play10"), Format::Money);
    column(243, 15, QStringLiteral("Total"), QStringLiteral("TotalMonedas"), Format::Money);
    ch.text(260, 5, 17, 5, QStringLiteral("Nota"), bold(7));
    // A long note wraps within the right margin; the row grows with it.
    det.field(260, 0, 17, 4.5, QStringLiteral("Alarmas"), Format::Text, Align::Left, plain(6));
    // Only this item stretches, so the Alarmas text alone sets how much a row grows.
    det.items.back().stretch = true;
    // The rule runs under both header lines, and the band height leaves 1 below it.
    ch.hline(10.5);
    ch.height = 11.5;

    if (byZone) {
        Group &z = lay_.addGroup(QStringLiteral("Zona"));
        z.header.fill = kZoneGrey;
        // The label and the zone field share the grey band, both bold 9, chained on the same band.
        z.header.text(0, 1, 12, 5, QStringLiteral("Zona:"), bold(9)).field(12, 1, 100, 5, QStringLiteral("Zona"), Format::Text, Align::Left, bold(9));
        z.header.height = 7;
        if (paginaPorZona)
            z.header.onPrint = [](BandPrint &p) {
                p.newPageBefore = true;
                return true;
            };
    }
    // Added after the zone group, so establishments nest inside zones; its header shows NomLocal.
    Group &g = lay_.addGroup(QStringLiteral("CodLocal"));
    g.header.field(0, 1, 120, 5, QStringLiteral("NomLocal"), Format::Text, Align::Left, bold(9));
    g.header.height = 6;
    lay_.addStandardFooter();
}

// ------------------------------------------------------------------ collection check

TFLisComprobacion::TFLisComprobacion(Session &s, std::vector<QVariantMap> rows, const QStringList &headings) : TelemetryListing(s)
{
    source_ = VectorSource(std::move(rows));
    lay_.title = QStringLiteral("Listado de Máquinas");
    lay_.setLandscape();
    lay_.setSource(&source_);
    listingHeader(s, lay_, QStringLiteral("Comprobación de recaudaciones"), headings);

    Band &ch = lay_.columnHeader;
    Band &det = lay_.detail;
    // Room for two 4.5-high lines: the theoretical line at y 0 and the real line at y 4.5.
    det.height = 9.5;
    const Font f = plain(7);
    // The theoretical line on top in grey, the real one under it in black.
    auto cell = [&](double x, double w, int line, const QString &field, Format fmt, Font font) {
        det.field(x, line * 4.5, w, 4.5, field, fmt, fmt == Format::Text ? Align::Left : Align::Right, font);
        if (line == 0)
            det.items.back().color = kTheoreticalGrey;
    };
    auto heading = [&](double x, double w, const QString &text, Align a = Align::Right) { ch.text(x, 5, w, 5, text, bold(7), a); };

    heading(0, 30, QStringLiteral("Cliente / Máquina"), Align::Left);
    machineText(det, 0, 0, 30, f);
    // The machine text sits on the theoretical line, so it is greyed like that line.
    det.items.back().color = kTheoreticalGrey;
    ch.text(30, 0, 21, 5, QStringLiteral("Últ. cheq."), bold(7), Align::Center);
    heading(30, 8, QStringLiteral("Días"));
    cell(30, 8, 0, QStringLiteral("DiasCheck"), Format::Integer, f);
    heading(38, 13, QStringLiteral("Hop."));
    cell(38, 13, 0, QStringLiteral("UltChequeoTeorico"), Format::Money, f);
    ch.text(51, 0, 21, 5, QStringLiteral("Estado actual"), bold(7), Align::Center);
    heading(51, 13, QStringLiteral("Hop."));
    cell(51, 13, 0, QStringLiteral("HopperActTeorico"), Format::Money, f);
    cell(51, 13, 1, QStringLiteral("HopperActReal"), Format::Money, f);
    heading(64, 8, QStringLiteral("Cheq."));
    // Placed directly rather than through cell so it can be centred; it only has a real-line
    // value.
    det.field(64, 4.5, 8, 4.5, QStringLiteral("ChequeadoReal"), Format::Text, Align::Center, f);
    heading(72, 14, QStringLiteral("Bruto"));
    cell(72, 14, 0, QStringLiteral("ContGenTeorico"), Format::Money, f);
    cell(72, 14, 1, QStringLiteral("ContGenReal"), Format::Money, f);
    heading(86, 8, QStringLiteral("Días"));
    cell(86, 8, 0, QStringLiteral("DiasRecTeorico"), Format::Integer, f);
    heading(94, 8, QStringLiteral("%"));
    cell(94, 8, 0, QStringLiteral("PorcenTeorico"), Format::Integer, f);
    const double w = 12;
    // 9 × 12 = 108 from 102 ends at 210, where Play begins.
    ch.text(102, 0, 9 * w, 5, QStringLiteral("Recaudación teórica / Recaudación real"), bold(7), Align::Center);
    for (size_t d = 0; d < kDenominationTable.size(); ++d) {
        const double x = 102 + double(d) * w;
        heading(x, w, denominationHeading(d));
        cell(x, w, 0, QStringLiteral("Rec%1Teorico").arg(suffixOf(d)), Format::Money, f);
        cell(x, w, 1, QStringLiteral("Rec%1Real").arg(suffixOf(d)), Format::Money, f);
    }
    heading(210, 13, QStringLiteral("Play"));
    cell(210, 13, 0, QStringLiteral("Play10Teorico"), Format::Money, f);
    cell(210, 13, 1, QStringLiteral("Play10Real"), Format::Money, f);
    heading(223, 14, QStringLiteral("Total"));
    // Both totals print bold at size 7; every other figure here is plain 7.
    cell(223, 14, 0, QStringLiteral("TotalMonedasTeorico"), Format::Money, bold(7));
    cell(223, 14, 1, QStringLiteral("TotalMonedasReal"), Format::Money, bold(7));
    heading(237, 13, QStringLiteral("Difer."));
    // Difference and recovery exist only on the real line; the theoretical line leaves them blank.
    cell(237, 13, 1, QStringLiteral("DiferReal"), Format::Money, f);
    heading(250, 13, QStringLiteral("Recup."));
    cell(250, 13, 1, QStringLiteral("RecupReal"), Format::Money, f);
    ch.hline(10.5);
    ch.height = 11.5;

    Group &g = lay_.addGroup(QStringLiteral("CodLocal"));
    g.header.field(0, 1, 120, 5, QStringLiteral("NomLocal"), Format::Text, Align::Left, bold(9));
    g.header.height = 6;
    lay_.addStandardFooter();
}

} // namespace ravelmon::telemetry
