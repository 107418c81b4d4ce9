/*
 * Works out the money state of one machine over a period and lays it out as a one-page listing.
 * moneyState binds the machine and the period once. It then reads the last hopper check, loads,
 * coin changes, cash counts and discharges from local tables with one statement each. It combines
 * these per denomination with the start and end board readings, then derives the general counter
 * steps and the theoretical collection, taking the steps from the telemetry server when a
 * connection and an end reading are given. TFLisRemotoEstadoDinero only prints a finished
 * MoneyState, so every figure is computed before the report is built.
 */
#include "money_state.h"

#include "counter_increments.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/dates.h"
#include "platform/number_text.h"
#include "platform/session.h"
#include "telemetry_connection.h"

namespace ravelmon::telemetry {

using namespace report;

namespace {

// Suffix of denomination `d` as the column names carry it, e.g. index 2 gives "050", so "Hopper" +
// sfx(2) names Hopper050.
QString sfx(size_t d)
{
    return QLatin1String(kDenominationTable[d].suffix);
}

// Count of pieces times face value in cents: 15 coins of index 3 (100 cents) give fromCents(1500),
// and a negative count gives a negative amount.
Money times(size_t d, qlonglong count)
{
    return Money::fromCents(kDenominationTable[d].cents * count);
}

// Sums per denomination of one local statement whose columns come in denomination order.
PerDenomination sums(Session &s, const QString &sql, const QVariantMap &binds, const QString &what)
{
    PerDenomination out{};
    SqlQuery q(s.db(), sql);
    q.bindAll(binds).exec(what);
    // Only the first row is read; with no row all nine amounts stay zero. Column d is taken as
    // denomination d, so every select list passed in must keep kDenominationTable order.
    if (q.next())
        for (size_t d = 0; d < out.size(); ++d)
            out[d] = Money::fromDb(q.value(int(d)));
    return out;
}

} // namespace

MoneyState moneyState(Session &s, const ListingChoice &choice, const QVariantMap &start, const QVariantMap &end, TelemetryConnection *server)
{
    MoneyState st;
    const QString m = choice.maquina;
    const QString d = choice.desdeFecha.toString(Qt::ISODate);
    const QString h = choice.hastaFecha.toString(Qt::ISODate);
    // Without a start hour the period starts at midnight, and without an end hour it runs to
    // 23:59:59, so whole days are covered; the same strings feed every statement through `period`.
    const QString dh = (choice.desdeHora.isValid() ? choice.desdeHora : QTime(0, 0)).toString(QStringLiteral("HH:mm:ss"));
    const QString hh = (choice.hastaHora.isValid() ? choice.hastaHora : QTime(23, 59, 59)).toString(QStringLiteral("HH:mm:ss"));
    const QVariantMap period{{QStringLiteral(":m"), m}, {QStringLiteral(":d"), d}, {QStringLiteral(":dh"), dh},
                             {QStringLiteral(":h"), h}, {QStringLiteral(":hh"), hh}};
    const SqlDialect &dialect = s.db().dialect();

    // 1. The hopper contents at the last check up to the start.
    QStringList hopper, anyHopper;
    // Hopper010 up to Hopper50 in table order, so result column i is denomination i.
    for (size_t i = 0; i < 9; ++i)
        hopper << QStringLiteral("Hopper") + sfx(i);
    // A check row counts only if at least one of these hopper columns holds a value, so rows
    // carrying counters alone are passed over.
    for (const char *c : {"Hopper100", "Hopper50", "Hopper20", "Hopper10", "Hopper5", "Hopper2", "Hopper1", "Hopper050", "Hopper020", "Hopper010"})
        anyHopper << QLatin1String(c) + QStringLiteral(" IS NOT NULL");
    // With a start hour, a check on the start day counts up to that hour and any earlier day
    // counts whole; without one, the whole start day counts.
    const QString startBound = choice.desdeHora.isValid() ? QStringLiteral("((Fecha = :d AND Hora <= :dh) OR Fecha < :d)")
                                                          : QStringLiteral("Fecha <= :d");
    // Newest first and limited to one row, so this is the latest check at or before the start;
    // when there is none, every denomination starts from zero.
    const PerDenomination ini = sums(s,
                                     QStringLiteral("SELECT %1 FROM ContadoresGPRS WHERE CodMaq = :m AND %2 AND (%3) ORDER BY Fecha DESC, Hora DESC")
                                             .arg(hopper.join(QStringLiteral(", ")), startBound, anyHopper.join(QStringLiteral(" OR ")))
                                         + dialect.limit(1),
                                     period, QStringLiteral("Última revisión de hopper de la máquina %1").arg(m));

    // 12, 13. Loads and coin changes between the two moments.
    const QString between = QStringLiteral("(Fecha > :d OR (Fecha = :d AND Hora >= :dh)) AND (Fecha < :h OR (Fecha = :h AND Hora <= :hh))");
    QStringList e, c, r, arq, negs;
    // Each denomination adds five expressions in the same order: its load column, changes put in,
    // changes taken out, its cash-count column quoted through the dialect since those names begin
    // with digits, and the sum of its negative cash counts alone.
    for (size_t i = 0; i < 9; ++i) {
        e << QStringLiteral("SUM(E%1)").arg(sfx(i));
        c << QStringLiteral("SUM(IMP%1C)").arg(sfx(i));
        r << QStringLiteral("SUM(IMP%1R)").arg(sfx(i));
        const QString col = dialect.quoteName(QLatin1String(kDenominationTable[i].arqueo));
        arq << QStringLiteral("SUM(%1)").arg(col);
        // Counts of -20, 5 and -10 for one denomination sum to -30 here, while the plain sum in
        // `arq` is -25.
        negs << QStringLiteral("SUM(CASE WHEN %1 < 0 THEN %1 ELSE 0 END)").arg(col);
    }
    const PerDenomination cargas = sums(s, QStringLiteral("SELECT %1 FROM CargasMaq WHERE Maquina = :m AND %2").arg(e.join(QStringLiteral(", ")), between),
                                        period, QStringLiteral("Vales de carga del periodo"));
    const PerDenomination puestos = sums(s, QStringLiteral("SELECT %1 FROM Cambios WHERE CODMAQ = :m AND %2").arg(c.join(QStringLiteral(", ")), between),
                                         period, QStringLiteral("Cambios de monedas del periodo"));
    // Both change statements read the same rows. Put-in and taken-out amounts are kept apart
    // because HeldInputs takes them separately, while the listing shows only their difference.
    const PerDenomination quitados = sums(s, QStringLiteral("SELECT %1 FROM Cambios WHERE CODMAQ = :m AND %2").arg(r.join(QStringLiteral(", ")), between),
                                          period, QStringLiteral("Cambios de monedas del periodo"));
    // 14. Cash counts after the start date up to the end date.
    const PerDenomination arqueos = sums(s, QStringLiteral("SELECT %1 FROM Arqueos WHERE CodMaquina = :m AND Fecha > :d AND Fecha <= :h")
                                                .arg(arq.join(QStringLiteral(", "))),
                                         period, QStringLiteral("Arqueos del periodo"));
    // 15. Hopper discharges: the negative cash counts since the last count up to the start.
    const QVariant last = scalar(s.db(), QStringLiteral("SELECT MAX(Fecha) FROM Arqueos WHERE CodMaquina = :m AND Fecha <= :d"),
                                 {{QStringLiteral(":m"), m}, {QStringLiteral(":d"), d}});
    // The discharge window runs from the last cash count on or before the start date to the end
    // date, or from the start date itself when there is no earlier count. `:ref` replaces the
    // start binds, which that statement does not name.
    QVariantMap fromLast = period;
    fromLast.insert(QStringLiteral(":ref"), last.isNull() ? QVariant(d) : QVariant(last.toDate().toString(Qt::ISODate)));
    fromLast.remove(QStringLiteral(":d"));
    fromLast.remove(QStringLiteral(":dh"));
    fromLast.remove(QStringLiteral(":hh"));
    const PerDenomination descargas = sums(s, QStringLiteral("SELECT %1 FROM Arqueos WHERE CodMaquina = :m AND Fecha > :ref AND Fecha <= :h")
                                                  .arg(negs.join(QStringLiteral(", "))),
                                           fromLast, QStringLiteral("Descargas de hopper del periodo"));

    // 2 to 7, 16: the denominations.
    const bool hasEnd = !end.isEmpty();
    for (size_t i = 0; i < 9; ++i) {
        MoneyStateLine &l = st.lines[i];
        l.ini = ini[i];
        l.entIni = start.value(QStringLiteral("ENT") + sfx(i)).toLongLong();
        l.salIni = start.value(QStringLiteral("PAGADAS") + sfx(i)).toLongLong();
        // Without an end reading the current counters equal the start ones, so every increment,
        // and the money the board moved, comes out zero.
        l.entAct = hasEnd ? end.value(QStringLiteral("ENT") + sfx(i)).toLongLong() : l.entIni;
        l.salAct = hasEnd ? end.value(QStringLiteral("PAGADAS") + sfx(i)).toLongLong() : l.salIni;
        // The two readings only; a counter lower at the end was reset and counts from 0.
        l.entP = counterIncrement(l.entIni, l.entAct);
        l.salP = counterIncrement(l.salIni, l.salAct);
        l.entD = times(i, l.entP);
        l.salD = times(i, l.salP);
        // 20 one-euro coins in and 5 paid out give p = 15 and recTeo = 15.00.
        l.p = l.entP - l.salP;
        l.recTeo = times(i, l.p);
        l.carga = cargas[i];
        l.cambio = puestos[i] - quitados[i];
        // A negative cash-count sum shows as nothing collected; the negative counts enter through
        // `neg` instead.
        l.rec = arqueos[i] < Money() ? Money() : arqueos[i];
        l.neg = descargas[i];
        // HeldInputs is filled only at index i, and moneyHeld is asked for that index alone, so
        // the other eight slots stay zero.
        HeldInputs in;
        in.hopper[i] = l.ini;
        in.contEnt[i] = l.entIni;
        in.ent[i] = l.entAct;
        in.contSal[i] = l.salIni;
        in.pagadas[i] = l.salAct;
        in.cargas[i] = l.carga;
        in.cambiosIn[i] = puestos[i];
        in.cambiosOut[i] = quitados[i];
        // What was collected leaves the machine; a discharge (negative count) is added as it is.
        in.arqueos[i] = l.rec - l.neg;
        l.tot = moneyHeld(in, i);
        // `act` is the board's view only: check contents plus money in less money out, without the
        // loads, changes and counts that `tot` includes.
        l.act = l.ini + l.entD - l.salD;
        st.totIni += l.ini;
        st.totEnt += l.entD;
        st.totSal += l.salD;
        st.totAct += l.act;
        st.cargaTot += l.carga;
        st.cambioTot += l.cambio;
        st.recTot += l.rec;
        st.negTot += l.neg;
        st.totTot += l.tot;
        st.recTeoDesglose += l.recTeo;
    }
    // The board's money in less its money out over all denominations: 120.00 in and 80.00 paid
    // give 40.00.
    st.recaudaEstimada = st.totEnt - st.totSal;

    // 8 to 11: the general counters and the theoretical collection.
    st.genEntIni = start.value(QStringLiteral("CONTENTRADA")).toLongLong();
    st.genSalIni = start.value(QStringLiteral("CONTSALIDA")).toLongLong();
    st.genEntAct = hasEnd ? end.value(QStringLiteral("CONTENTRADA")).toLongLong() : st.genEntIni;
    st.genSalAct = hasEnd ? end.value(QStringLiteral("CONTSALIDA")).toLongLong() : st.genSalIni;
    const GeneralCounters from{st.genEntIni, st.genSalIni}, to{st.genEntAct, st.genSalAct};
    // By default the steps come from the two readings alone. They are replaced by the server's
    // stepping only when a connection and an end reading exist, because the span needs the end
    // reading's date and hour.
    GeneralCounters steps = counterIncrement(from, to);
    if (server && hasEnd) {
        // The readings between the two, as every other view steps through them.
        const ReadingSpan span{start.value(QStringLiteral("FECHA")).toDate(), start.value(QStringLiteral("HORA")).toTime(),
                               end.value(QStringLiteral("FECHA")).toDate(), end.value(QStringLiteral("HORA")).toTime()};
        // The lambda captures by value what the statement needs and receives the server's Database
        // from read.
        steps = server->read([m, span, from, to](Database &db) { return countedBetween(db, m, span, from, to); });
    }
    st.genEntPasos = steps.entrada;
    st.genSalPasos = steps.salida;
    st.genDifPasos = st.genEntPasos - st.genSalPasos;
    // Steps out as a percentage of steps in: 800 out of 1000 give 80.0. It is 0 when the board
    // took no money in or no step went in, so there is never a division by zero.
    st.porcPremio = st.totEnt.isZero() || st.genEntPasos == 0 ? 0.0 : double(st.genSalPasos) / double(st.genEntPasos) * 100;
    SqlQuery pasos(s.db(), QStringLiteral("SELECT Paso, LibN3 FROM MAQUINAS WHERE Codigo = :m"));
    pasos.bind(QStringLiteral(":m"), m).exec(QStringLiteral("Valores de paso de la máquina %1").arg(m));
    Money paso, libN3;
    // A machine missing from MAQUINAS leaves both step values at zero, and so the theoretical
    // collection is zero.
    if (pasos.next()) {
        paso = Money::fromDb(pasos.value(0));
        libN3 = Money::fromDb(pasos.value(1));
    }
    // Step value times steps in, less LibN3 times steps out, multiplied in Money's units: with
    // 0.20 and 1000 in, and 0.20 and 800 out, 200.00 less 160.00 give 40.00.
    st.recTeorica = Money::fromUnits(paso.units() * st.genEntPasos) - Money::fromUnits(libN3.units() * st.genSalPasos);
    // Positive when the per-denomination breakdown exceeds what the general counters give.
    st.difPlay10 = st.recTeoDesglose - st.recTeorica;
    return st;
}

// ------------------------------------------------------------------ report

TFLisRemotoEstadoDinero::TFLisRemotoEstadoDinero(Session &s, const MoneyState &st, const ListingHeadings &headings) : TelemetryListing(s)
{
    // The figures print in the title band; one empty row makes the page.
    source_.add({});
    lay_.title = QStringLiteral("Listado de Recaudaciones");
    lay_.caption = QStringLiteral("Listado de lecturas remotas");
    lay_.setSource(&source_);
    // `headings` is copied because beforePrint runs at print time, after the constructor's
    // reference may be gone. The session is captured by reference and must outlive the layout.
    ListingHeadings h = headings;
    lay_.beforePrint = [&s, h](Layout &l) {
        l.pageHeader = Band();
        // The header is rebuilt on every print, so it takes the layout's current printable width.
        l.pageHeader.printableWidth = l.printableWidth();
        l.addStandardHeader(currentCompanyName(s), QStringLiteral("Estado de la Máquina"),
                            {h.Tit(1), h.Tit(4), h.Tit(2), h.Tit(3)});
    };
    // Whole counts with digit grouping and no decimals.
    auto n = [](qlonglong v) { return groupedNumber(double(v), 0); };
    auto money = [](const Money &v) { return v.toString(); };

    Band &b = lay_.titleBand;
    double y = 2;
    // Draws one line of cells at the running y, with the caption cell at x 0 aligned left and
    // every figure aligned right in a cell `w` wide, then moves y down 4.5.
    auto row = [&](const std::vector<std::pair<double, QString>> &cells, double w, Font f = {}) {
        for (const auto &[x, text] : cells)
            b.text(x, y, w, 4.5, text, f, x == 0 ? Align::Left : Align::Right);
        y += 4.5;
    };
    // The money table: 11 columns after the caption.
    const double cw = 15.4;
    // Column 0 starts at 20 and column 10 at 174, ending at 189.4, inside the band's 190 width.
    auto xs = [&](int col) { return 20 + cw * col; };
    b.text(0, y, 190, 5, QStringLiteral("DINERO"), bold(9));
    y += 6;
    // What the collector did by hand, over its four columns.
    b.text(xs(6), y, cw * 4, 4.5, QStringLiteral("Operaciones manuales"), bold(7), Align::Center);
    b.hline(y + 4.2, xs(6) + 2, xs(10));
    y += 4.5;
    row({{0, QStringLiteral("Tipo de")}, {xs(0), QStringLiteral("Último")}, {xs(1), QStringLiteral("Entradas")}, {xs(3), QStringLiteral("Salidas")},
         {xs(5), QStringLiteral("Total")}, {xs(6), QStringLiteral("Vales")}, {xs(8), QStringLiteral("Rec. sin")}, {xs(9), QStringLiteral("Desc.")}},
        cw, bold(7));
    row({{0, QStringLiteral("moneda")}, {xs(0), QStringLiteral("chequeo")}, {xs(1), QStringLiteral("Pasos")}, {xs(2), QStringLiteral("Dinero")},
         {xs(3), QStringLiteral("Pasos")}, {xs(4), QStringLiteral("Dinero")}, {xs(5), QStringLiteral("efectivo")}, {xs(6), QStringLiteral("carga")},
         {xs(7), QStringLiteral("Cambios")}, {xs(8), QStringLiteral("chequeo")}, {xs(9), QStringLiteral("hopper")}, {xs(10), QStringLiteral("Total")}},
        cw, bold(7));
    b.hline(y);
    y += 0.5;
    // Counts i from 8 down to 0, so the largest denomination prints first.
    for (size_t i = 9; i-- > 0;) {
        const MoneyStateLine &l = st.lines[i];
        row({{0, Money::fromCents(kDenominationTable[i].cents).toString(true)}, {xs(0), money(l.ini)}, {xs(1), n(l.entP)}, {xs(2), money(l.entD)},
             {xs(3), n(l.salP)}, {xs(4), money(l.salD)}, {xs(5), money(l.act)}, {xs(6), money(l.carga)}, {xs(7), money(l.cambio)},
             {xs(8), money(l.rec)}, {xs(9), money(l.neg)}, {xs(10), money(l.tot)}},
            cw, plain(7));
    }
    // The piece-count columns 1 and 3 stay blank, since counts of different denominations do not
    // add up.
    row({{0, QStringLiteral("TOTALES")}, {xs(0), money(st.totIni)}, {xs(2), money(st.totEnt)}, {xs(4), money(st.totSal)}, {xs(5), money(st.totAct)},
         {xs(6), money(st.cargaTot)}, {xs(7), money(st.cambioTot)}, {xs(8), money(st.recTot)}, {xs(9), money(st.negTot)}, {xs(10), money(st.totTot)}},
        cw, bold(7));
    y += 2;
    b.text(0, y, 80, 5, QStringLiteral("Recaudación estimada del periodo:"), bold(8));
    b.text(80, y, 30, 5, st.recaudaEstimada.toString(true), bold(8), Align::Right);
    y += 9;

    // The counter table.
    const double kw = 20;
    // Eight columns 20 wide from 20, the last one starting at 160.
    auto kx = [&](int col) { return 20 + kw * col; };
    b.text(0, y, 190, 5, QStringLiteral("CONTADORES"), bold(9));
    y += 6;
    row({{0, QStringLiteral("Tipo de")}, {kx(0), QStringLiteral("Entradas")}, {kx(3), QStringLiteral("Salidas")}, {kx(6), QStringLiteral("Diferencia")},
         {kx(7), QStringLiteral("Recaudación")}},
        kw, bold(7));
    row({{0, QStringLiteral("contador")}, {kx(0), QStringLiteral("Iniciales")}, {kx(1), QStringLiteral("actuales")}, {kx(2), QStringLiteral("Pasos")},
         {kx(3), QStringLiteral("Iniciales")}, {kx(4), QStringLiteral("Actuales")}, {kx(5), QStringLiteral("Pasos")}, {kx(6), QStringLiteral("pasos")},
         {kx(7), QStringLiteral("teórica")}},
        kw, bold(7));
    b.hline(y);
    y += 0.5;
    row({{0, QStringLiteral("General")}, {kx(0), QString::number(st.genEntIni)}, {kx(1), QString::number(st.genEntAct)},
         {kx(2), QString::number(st.genEntPasos)}, {kx(3), QString::number(st.genSalIni)}, {kx(4), QString::number(st.genSalAct)},
         {kx(5), QString::number(st.genSalPasos)}, {kx(6), QString::number(st.genDifPasos)}, {kx(7), money(st.recTeorica)}},
        kw, plain(7));
    for (size_t i = 9; i-- > 0;) {
        const MoneyStateLine &l = st.lines[i];
        row({{0, Money::fromCents(kDenominationTable[i].cents).toString(true)}, {kx(0), QString::number(l.entIni)}, {kx(1), QString::number(l.entAct)},
             {kx(2), QString::number(l.entP)}, {kx(3), QString::number(l.salIni)}, {kx(4), QString::number(l.salAct)}, {kx(5), QString::number(l.salP)},
             {kx(6), QString::number(l.p)}, {kx(7), money(l.recTeo)}},
            kw, plain(7));
    }
    // Only the breakdown total, under the theoretical-collection column.
    row({{kx(7), money(st.recTeoDesglose)}}, kw, bold(7));
    y += 2;
    const std::pair<QString, QString> notes[] = {
        {QStringLiteral("Recaudación teórica:"), st.recTeorica.toString(true)},
        {QStringLiteral("Diferencias Play10:"), st.difPlay10.toString(true)},
        {QStringLiteral("Porcentaje premio:"), plainNumber(st.porcPremio, 2) + QStringLiteral(" %")},
    };
    for (const auto &[label, value] : notes) {
        b.text(0, y, 60, 5, label, bold(8));
        b.text(60, y, 30, 5, value, bold(8), Align::Right);
        y += 5;
    }
    // The band is made as tall as the text drawn on it, plus a margin of 2.
    b.height = y + 2;
    lay_.addStandardFooter();
}

} // namespace ravelmon::telemetry
