/*
 * Builds the data for a company's collection charts from the Recauda rows joined to their
 * machines, filtered by year, company and machine type, each only when set and each value bound.
 * companyChart sends the month charts to monthlyChart, which fills one point per month. It sends
 * the rankings by model, client or commercial to rankingChart, which fills one point per key in
 * order of gross per month. Both fill bars keyed by series id, labels and a pie. The remaining
 * functions choose the boxes a chart starts with, the series shown and the series that gives the
 * absolute mean.
 */
#include "company_charts.h"

#include <algorithm>
#include <array>

#include "platform/database.h"
#include "platform/money.h"

namespace ravelmon::collection_reports {

using machines::ChartAmount;

QString companySeriesTitle(int s)
{
    // Both monthly-mean series share one caption; an id not listed gives an empty title.
    switch (s) {
    case serie::Recaudaciones: return QStringLiteral("Recaudaciones");
    case serie::MediaDiaria: return QStringLiteral("Media Diaria");
    case serie::LineaMediaDiaria: return QStringLiteral("Linea Media Diaria");
    case serie::MediaSemanal: return QStringLiteral("Media Semanal");
    case serie::MediaMensualModelos:
    case serie::MediaMensual: return QStringLiteral("Media Mensual");
    case serie::TartaModelos: return QStringLiteral("Tarta de Modelos");
    case serie::NumMaquinas: return QStringLiteral("Núm. Máquinas");
    case serie::TartaClientes: return QStringLiteral("Tarta de Clientes");
    case serie::MediaAbsoluta: return QStringLiteral("Media Absoluta");
    case serie::TartaMeses: return QStringLiteral("Tarta Meses Recauda");
    default: return {};
    }
}

ChartAmount companyChartAmount(const QString &importe)
{
    // Any other text, an empty one included, selects the company share.
    if (importe == QLatin1String("BRUTA"))
        return ChartAmount::Bruta;
    if (importe == QLatin1String("NETA"))
        return ChartAmount::Neta;
    return ChartAmount::Empresa;
}

namespace {

const char *const monthNames[12] = {"Enero", "Febrero", "Marzo", "Abril", "Mayo", "Junio", "Julio", "Agosto",
                                    "Septiembre", "Octubre", "Noviembre", "Diciembre"};

// The filter every chart query shares, each value bound.
struct Filter {
    QString where;
    QVariantMap binds;
};
Filter filter(Database &db, const CompanyChartInput &in)
{
    Filter f;
    // The join condition always leads, so each optional filter is appended with AND; a year of 0
    // or less adds no year filter.
    f.where = QStringLiteral("WHERE Maq.Codigo = Rec.Maquina");
    if (in.year > 0) {
        f.where += QStringLiteral(" AND %1 = :anyo").arg(db.dialect().year(QStringLiteral("Rec.Fecha")));
        f.binds.insert(QStringLiteral(":anyo"), in.year);
    }
    if (!in.empresa.isEmpty()) {
        f.where += QStringLiteral(" AND Rec.Empresa = :empresa");
        f.binds.insert(QStringLiteral(":empresa"), in.empresa);
    }
    if (!in.tipo.isEmpty()) {
        f.where += QStringLiteral(" AND Maq.Tipo = :tipo");
        f.binds.insert(QStringLiteral(":tipo"), in.tipo);
    }
    return f;
}

// The amount of a row of sums, by the kind chosen.
Money amountOf(const SqlQuery &q, ChartAmount a)
{
    // Net is company share plus taxes: Bruto 100, Empresa 40, Tasas 10 gives 100 gross, 50 net, 40
    // company.
    const Money bruto = Money::fromDb(q.value(QStringLiteral("Bruto")));
    const Money empresa = Money::fromDb(q.value(QStringLiteral("Empresa")));
    const Money tasas = Money::fromDb(q.value(QStringLiteral("Tasas")));
    switch (a) {
    case ChartAmount::Bruta: return bruto;
    case ChartAmount::Neta: return empresa + tasas;
    case ChartAmount::Empresa: return empresa;
    }
    return {};
}

QString sums()
{
    // The aliases are read back by name in amountOf and both charts; Dias sums DiasMedias over
    // every row of the group.
    return QStringLiteral("SUM(Rec.EurBruto) AS Bruto, SUM(Rec.EurEmpresa) AS Empresa, SUM(Rec.EurTasas) AS Tasas, "
                          "SUM(Rec.DiasMedias) AS Dias, COUNT(DISTINCT Rec.Maquina) AS Maquinas");
}

// A year of 0 or less leaves the titles without a year.
QString yearText(const CompanyChartInput &in) { return in.year > 0 ? QString::number(in.year) : QString(); }

void monthlyChart(Database &db, CompanyChart chart, const CompanyChartInput &in, CompanyChartData &out)
{
    const Filter f = filter(db, in);
    const QString month = db.dialect().month(QStringLiteral("Rec.Fecha"));
    // Grouped by month number alone, so with no year set the same month of different years falls
    // into one group.
    SqlQuery q(db, QStringLiteral("SELECT %1 AS nMes, %2 FROM Recauda AS Rec, MAQUINAS AS Maq %3 GROUP BY %1")
                       .arg(month, sums(), f.where));
    q.bindAll(f.binds).exec(QStringLiteral("leyendo las recaudaciones de la empresa por meses"));
    std::array<Money, 12> s{};
    std::array<double, 12> d{};
    std::array<int, 12> n{};
    const ChartAmount amount = companyChartAmount(in.importe);
    while (q.next()) {
        const int m = q.value(0).toInt();
        // Months outside 1 to 12 are dropped; months with no rows keep zero amount, days and
        // machines.
        if (m < 1 || m > 12)
            continue;
        s[size_t(m - 1)] = amountOf(q, amount);
        d[size_t(m - 1)] = q.value(QStringLiteral("Dias")).toDouble();
        n[size_t(m - 1)] = q.value(QStringLiteral("Maquinas")).toInt();
    }

    const bool perMachine = chart == CompanyChart::MediaDia;
    const QString kind = in.importe;
    out.pointsPerPage = 12;
    // The amount text is made plural in the titles, so BRUTA reads BRUTAS.
    out.axisTitle = QStringLiteral("RECAUDACION ") + kind;
    out.labels = machines::MachineYear::monthLabels();
    if (perMachine) {
        out.title = QStringLiteral("MEDIAS ") + kind + QStringLiteral("S POR MAQUINA  ") + in.empresa + QStringLiteral("  ") + yearText(in);
        out.pieTitle = out.title;
    } else {
        out.title = QStringLiteral("RECAUDACIONES Y MEDIAS ") + kind + QStringLiteral("S ") + yearText(in) + QLatin1Char(' ') + in.empresa;
        out.pieTitle = QStringLiteral("RECAUDACIONES ") + kind + QStringLiteral("S  ") + yearText(in) + QStringLiteral("  ") + in.empresa;
    }
    out.pieSerie = serie::TartaMeses;
    Points &rec = out.bars[serie::Recaudaciones], &dia = out.bars[serie::MediaDiaria], &sem = out.bars[serie::MediaSemanal],
           &maq = out.bars[serie::NumMaquinas];
    for (size_t m = 0; m < 12; ++m) {
        // A month without machines is drawn as one, so its means stay the month's own.
        const int machines = std::max(1, n[m]);
        // A month is drawn only with a positive amount, and has a daily mean only with days as
        // well: 3000 over 60 days with 4 machines gives a daily 50, drawn on MediaDia as 50 and
        // weekly 350, otherwise as 200 and 1400.
        const bool shown = s[m] > Money();
        const double amountM = s[m].toDouble();
        std::optional<double> daily;
        if (shown && d[m] > 0)
            daily = amountM / d[m];
        rec.push_back(shown ? std::optional<double>(amountM) : std::nullopt);
        const double times = perMachine ? 1 : machines;
        dia.push_back(daily ? std::optional<double>(*daily * times) : std::nullopt);
        sem.push_back(daily ? std::optional<double>(*daily * 7 * times) : std::nullopt);
        maq.push_back(double(machines));
        out.pieLabels << QString::fromUtf8(monthNames[m]);
        // The pie takes the daily mean for MediaDia, otherwise the month's amount even when no bar
        // was drawn for it.
        out.pie.push_back(perMachine ? daily : std::optional<double>(amountM));
    }
    // The line series is a copy of the daily bars, only on the MediaDia chart.
    if (perMachine)
        out.bars[serie::LineaMediaDiaria] = dia;
}

void rankingChart(Database &db, CompanyChart chart, const CompanyChartInput &in, CompanyChartData &out)
{
    const Filter f = filter(db, in);
    const QString month = db.dialect().month(QStringLiteral("Rec.Fecha"));
    // A null commercial becomes an empty key, so those rows group together and are labelled
    // DESCONOCIDO below.
    const QString key = chart == CompanyChart::Modelos    ? QStringLiteral("Rec.Modelo")
                        : chart == CompanyChart::Clientes ? QStringLiteral("Rec.CodLocal")
                                                          : QStringLiteral("COALESCE(Rec.Comercial, '')");
    // Meses counts distinct month numbers and T8 is gross per such month; only keys with positive
    // gross appear, ranked by T8 and then key, whatever amount the chart shows.
    SqlQuery q(db, QStringLiteral("SELECT %1 AS Clave, %2, COUNT(DISTINCT %3) AS Meses, "
                                  "SUM(Rec.EurBruto) * 1.0 / COUNT(DISTINCT %3) AS T8 "
                                  "FROM Recauda AS Rec, MAQUINAS AS Maq %4 GROUP BY %1 HAVING SUM(Rec.EurBruto) > 0 "
                                  "ORDER BY T8 DESC, Clave")
                       .arg(key, sums(), month, f.where));
    q.bindAll(f.binds).exec(QStringLiteral("leyendo las recaudaciones de la empresa"));

    const QString kind = in.importe;
    out.pointsPerPage = 6;
    out.axisTitle = QStringLiteral("RECAUDACION ") + kind;
    switch (chart) {
    case CompanyChart::Modelos:
        out.title = QStringLiteral("MEDIA MENSUAL ") + kind + QStringLiteral("  DE MODELOS ") + in.empresa + QLatin1Char(' ') + yearText(in);
        out.hint = QStringLiteral("Haga clic para acceder al Gráfico del Modelo");
        break;
    case CompanyChart::Clientes:
        out.title = QStringLiteral("MEDIA MENSUAL ") + kind + QStringLiteral(" DE CLIENTES ") + in.empresa + QLatin1Char(' ') + yearText(in);
        out.hint = QStringLiteral("Haga clic para acceder al Gráfico del Cliente");
        break;
    default:
        out.title = QStringLiteral("MEDIA MENSUAL ") + kind + QStringLiteral(" DE COMERCIALES ") + in.empresa + QLatin1Char(' ') + yearText(in);
        out.hint = QStringLiteral("Haga clic para acceder al Gráfico del Comercial");
        break;
    }
    out.pieTitle = out.title;
    const int monthly = chart == CompanyChart::Modelos ? serie::MediaMensualModelos : serie::MediaMensual;
    out.pieSerie = chart == CompanyChart::Modelos ? serie::TartaModelos : serie::TartaClientes;
    Points &rec = out.bars[serie::Recaudaciones], &dia = out.bars[serie::MediaDiaria], &men = out.bars[monthly],
           &sem = out.bars[serie::MediaSemanal], &maq = out.bars[serie::NumMaquinas];
    const ChartAmount amount = companyChartAmount(in.importe);
    SqlQuery name(db, QStringLiteral("SELECT Local FROM Clientes WHERE Codigo = :c"));
    // Only the client ranking stops after 50 keys; the others read every row.
    const int most = chart == CompanyChart::Clientes ? 50 : -1;
    while ((most < 0 || out.codes.size() < most) && q.next()) {
        const QString code = q.value(QStringLiteral("Clave")).toString();
        const Money total = amountOf(q, amount);
        const int months = std::max(1, q.value(QStringLiteral("Meses")).toInt());
        const double t = total.toDouble();
        const double m = (total / double(months)).toDouble();
        const double days = q.value(QStringLiteral("Dias")).toDouble();
        const double n = std::max(1, q.value(QStringLiteral("Maquinas")).toInt());
        // A plain flag and value: GCC's optimiser takes an optional built by a conditional for
        // maybe-uninitialized.
        const bool hasDays = days > 0;
        const double perDay = hasDays ? t / days : 0;
        QString label = code;
        if (chart == CompanyChart::Clientes) {
            // A code with no client row gets an empty label; codes keeps the key itself, in step
            // with labels.
            name.bind(QStringLiteral(":c"), code).exec(QStringLiteral("leyendo el cliente"));
            label = name.next() ? name.value(0).toString() : QString();
        } else if (chart == CompanyChart::Comercial && code.trimmed().isEmpty()) {
            label = QStringLiteral("DESCONOCIDO");
        }
        out.labels << label;
        out.codes << code;
        // With perMachine the totals and monthly means are divided by the machine count; otherwise
        // the daily means are multiplied by it instead. For 1200 over 3 months, 40 days and 2
        // machines, per machine gives 600, 200, 30 daily and 210 weekly; otherwise 1200, 400, 60
        // and 420.
        const double per = in.perMachine ? n : 1;
        const double times = in.perMachine ? 1 : n;
        rec.push_back(t / per);
        dia.push_back(hasDays ? std::optional<double>(perDay * times) : std::nullopt);
        men.push_back(m / per);
        sem.push_back(hasDays ? std::optional<double>(perDay * 7 * times) : std::nullopt);
        maq.push_back(n);
        out.pieLabels << label;
        out.pie.push_back(m / per);
    }
}

std::optional<double> positiveMean(const Points &points)
{
    return machines::absoluteMean(points);
}

} // namespace

CompanyChartData companyChart(Database &db, CompanyChart chart, const CompanyChartInput &in)
{
    CompanyChartData out;
    if (isRanking(chart))
        rankingChart(db, chart, in, out);
    else
        monthlyChart(db, chart, in, out);
    return out;
}

ChartBoxes resetBoxes(CompanyChart chart)
{
    ChartBoxes b;
    // Each chart starts with one box: collections for Meses, daily mean for MediaDia, machine
    // count for Modelos; other fields keep ChartBoxes' defaults.
    b.recaudacion = chart == CompanyChart::Meses;
    b.mediaDiaria = chart == CompanyChart::MediaDia;
    b.numMaquinas = chart == CompanyChart::Modelos;
    return b;
}

ChartEnabling chartEnabling(CompanyChart chart, bool pie)
{
    // The first flag is off while the pie is shown; the second is on only for rankings.
    return {!pie, isRanking(chart)};
}

std::vector<int> visibleSeries(CompanyChart chart, const ChartBoxes &b)
{
    // Series come in a fixed order: collections, daily mean (with its line on MediaDia), weekly,
    // the monthly mean each ranking shows whatever the boxes, then machines.
    std::vector<int> out;
    if (b.recaudacion)
        out.push_back(serie::Recaudaciones);
    if (b.mediaDiaria) {
        out.push_back(serie::MediaDiaria);
        if (chart == CompanyChart::MediaDia)
            out.push_back(serie::LineaMediaDiaria);
    }
    if (b.mediaSemanal)
        out.push_back(serie::MediaSemanal);
    if (chart == CompanyChart::Modelos)
        out.push_back(serie::MediaMensualModelos);
    else if (isRanking(chart))
        out.push_back(serie::MediaMensual);
    if (b.numMaquinas)
        out.push_back(serie::NumMaquinas);
    return out;
}

std::optional<double> companyAbsoluteMean(const CompanyChartData &data, CompanyChart chart, const ChartBoxes &b)
{
    const auto points = [&](int s) {
        const auto it = data.bars.find(s);
        // A series the chart never filled gives an empty copy.
        return it == data.bars.end() ? Points() : it->second;
    };
    // A ranking without the collections box takes its mean from its monthly series; otherwise the
    // checked boxes pick the series, and none checked gives no mean.
    if (isRanking(chart) && !b.recaudacion)
        return positiveMean(points(chart == CompanyChart::Modelos ? serie::MediaMensualModelos : serie::MediaMensual));
    const auto source = machines::absoluteMeanSource(b.recaudacion, b.mediaSemanal, b.mediaDiaria);
    if (!source)
        return std::nullopt;
    switch (*source) {
    case machines::ChartSeries::Recaudaciones: return positiveMean(points(serie::Recaudaciones));
    case machines::ChartSeries::MediaSemanal: return positiveMean(points(serie::MediaSemanal));
    case machines::ChartSeries::MediaDiaria: return positiveMean(points(serie::MediaDiaria));
    }
    return std::nullopt;
}

} // namespace ravelmon::collection_reports
