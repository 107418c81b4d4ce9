/*
 * Turns one year of collection rows into the monthly points of the machine, model and client
 * charts. The three public loaders all go through loadOf, which reads the year's collections for
 * the owner and feeds each row to add. add sums the chosen amount and the rounded days per month,
 * and for a model it also counts the distinct machines. collection, dailyMean and weeklyMean each
 * read one month, points gathers twelve of them for one series, and absoluteMean averages the
 * positive points into the flat line. absoluteMeanSource picks which series that line averages.
 */
#include "machine_chart_data.h"

#include "platform/database.h"

namespace ravelmon::machines {

// Any other text, empty text included, falls back to the gross amount.
ChartAmount chartAmountFromText(const QString &text)
{
    if (text == QLatin1String("NETA"))
        return ChartAmount::Neta;
    if (text == QLatin1String("EMPRESA"))
        return ChartAmount::Empresa;
    return ChartAmount::Bruta;
}

QStringList chartAmountTexts()
{
    // These are in the enum's order, and each one is a text that chartAmountFromText recognises.
    return {QStringLiteral("BRUTA"), QStringLiteral("NETA"), QStringLiteral("EMPRESA")};
}

// A current year before 2000 gives an empty list; 2003 gives 2000, 2001, 2002 and 2003.
QList<int> chartYears(int currentYear)
{
    QList<int> out;
    for (int y = 2000; y <= currentYear; ++y)
        out << y;
    return out;
}

namespace {
// Neta is the operator share plus the taxes, so a 40 € share and 10 € of tax give 50 €. The
// trailing return is reached only by a value outside the three cases.
Money chartAmount(const SqlQuery &q, ChartAmount amount)
{
    const auto money = [&](const char *f) { return Money::fromDb(q.value(QString::fromLatin1(f))); };
    switch (amount) {
    case ChartAmount::Bruta: return money("EurBruto");
    case ChartAmount::Neta: return money("EurEmpresa") + money("EurTasas");
    case ChartAmount::Empresa: return money("EurEmpresa");
    }
    return {};
}

// A null DiasMedias gives no value rather than zero, so add leaves the month's day count
// unchanged.
std::optional<double> diasMedias(const SqlQuery &q)
{
    const QVariant dias = q.value(QStringLiteral("DiasMedias"));
    return dias.isNull() ? std::nullopt : std::optional<double>(dias.toDouble());
}
} // namespace

MachineYear MachineYear::loadOf(Database &db, Owner owner, const QString &code, int year, ChartAmount amount)
{
    const SqlDialect &d = db.dialect();
    // A model's months are of all its machines, so its averages count them; a machine's and a
    // client's months are drawn as they come.
    const bool model = owner == Owner::Model;
    // Only the model filter needs MAQUINAS, joined to match each collection's machine to the
    // model. A machine or a client filters Recauda directly.
    const QString where = owner == Owner::Machine ? QStringLiteral("Rec.Maquina = :c")
                          : owner == Owner::Client ? QStringLiteral("Rec.CodLocal = :c")
                                                   : QStringLiteral("Maq.Codigo = Rec.Maquina AND Maq.Modelo = :c");
    // Month and year are extracted through the dialect, so the SQL suits the database in use. Rows
    // come ordered by month and then by machine, and the month is read back by index 0.
    SqlQuery q(db, QStringLiteral("SELECT %1 AS nMes, Rec.EurBruto, Rec.EurEmpresa, Rec.EurTasas, Rec.DiasMedias, Rec.Maquina "
                                  "FROM Recauda AS Rec%2 WHERE %3 AND %4 = :y ORDER BY nMes, Rec.Maquina")
                       .arg(d.month(QStringLiteral("Rec.Fecha")), model ? QStringLiteral(", MAQUINAS AS Maq") : QString(), where,
                            d.year(QStringLiteral("Rec.Fecha"))));
    q.bind(QStringLiteral(":c"), code).bind(QStringLiteral(":y"), year).exec(QStringLiteral("leyendo las recaudaciones del año"));
    MachineYear y;
    // Only model charts pass the machine code, so only they count distinct machines per month.
    while (q.next())
        y.add(q.value(0).toInt(), chartAmount(q, amount), diasMedias(q),
              model ? q.value(QStringLiteral("Maquina")).toString() : QString());
    return y;
}

MachineYear MachineYear::load(Database &db, const QString &maquina, int year, ChartAmount amount)
{
    return loadOf(db, Owner::Machine, maquina, year, amount);
}

MachineYear MachineYear::loadModel(Database &db, const QString &modelo, int year, ChartAmount amount)
{
    return loadOf(db, Owner::Model, modelo, year, amount);
}

MachineYear MachineYear::loadClient(Database &db, const QString &codLocal, int year, ChartAmount amount)
{
    return loadOf(db, Owner::Client, codLocal, year, amount);
}

// The count is never below 1, so machine and client charts, which record no machines, multiply
// their means by 1.
int MachineYear::machineCount(int m) const
{
    return std::max(1, int(month(m).machines.size()));
}

void MachineYear::add(int month, Money amount, std::optional<double> diasMedias, const QString &maquina)
{
    // A month outside 1..12 is dropped silently, which keeps the index into months_ in range.
    if (month < 1 || month > 12)
        return;
    Month &m = months_[size_t(month - 1)];
    m.amount += amount;
    // A machine already listed for the month is not added again, so two collections of one machine
    // count once.
    if (!maquina.isEmpty() && !m.machines.contains(maquina))
        m.machines << maquina;
    // The days are counted in whole days, each collection's rounded on its own.
    if (diasMedias)
        m.days += int(roundHalfEven(*diasMedias));
}

std::optional<double> MachineYear::collection(int m) const
{
    const Month &x = month(m);
    // A month whose total is zero or negative gives no bar.
    if (x.amount <= Money())
        return std::nullopt;
    return x.amount.toDouble();
}

std::optional<double> MachineYear::dailyMean(int m) const
{
    const Month &x = month(m);
    // Without days there is no mean to draw.
    if (x.amount <= Money() || x.days <= 0)
        return std::nullopt;
    // Example: 300 € over 20 days with 3 machines gives 300 / 20 * 3 = 45 per day.
    return x.amount.toDouble() / x.days * machineCount(m);
}

std::optional<double> MachineYear::weeklyMean(int m) const
{
    const auto d = dailyMean(m);
    if (!d)
        return std::nullopt;
    // The weekly point is seven times the daily mean, so 45 gives 315. It is absent exactly when
    // the daily point is.
    return *d * 7;
}

std::vector<std::optional<double>> MachineYear::points(ChartSeries s) const
{
    std::vector<std::optional<double>> p;
    // The result always has twelve entries, January first, with an empty entry where a month has
    // no point.
    for (int m = 1; m <= 12; ++m)
        switch (s) {
        case ChartSeries::Recaudaciones: p.push_back(collection(m)); break;
        case ChartSeries::MediaSemanal: p.push_back(weeklyMean(m)); break;
        case ChartSeries::MediaDiaria: p.push_back(dailyMean(m)); break;
        }
    return p;
}

std::optional<ChartSeries> absoluteMeanSource(bool recaudaciones, bool semanal, bool diaria)
{
    // The boxes are read in the order daily, weekly, collections, each checked one taking the
    // place of the one before: the last checked in that order wins.
    if (recaudaciones)
        return ChartSeries::Recaudaciones;
    if (semanal)
        return ChartSeries::MediaSemanal;
    if (diaria)
        return ChartSeries::MediaDiaria;
    return std::nullopt;
}

QStringList MachineYear::monthLabels()
{
    return {QStringLiteral("Ene"), QStringLiteral("Feb"), QStringLiteral("Mar"), QStringLiteral("Abr"),
            QStringLiteral("May"), QStringLiteral("Jun"), QStringLiteral("Jul"), QStringLiteral("Ago"),
            QStringLiteral("Sep"), QStringLiteral("Oct"), QStringLiteral("Nov"), QStringLiteral("Dic")};
}

std::optional<double> absoluteMean(const std::vector<std::optional<double>> &points)
{
    double sum = 0;
    int n = 0;
    for (const auto &p : points)
        if (p && *p > 0) {
            sum += *p;
            ++n;
        }
    if (n == 0)
        return std::nullopt;
    return sum / n;
}

} // namespace ravelmon::machines
