#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <vector>

#include "platform/money.h"

namespace ravelmon {
class Database;
}

namespace ravelmon::machines {

// The amount the yearly chart draws: gross, operator share plus tax, or operator share.
enum class ChartAmount { Bruta, Neta, Empresa };
ChartAmount chartAmountFromText(const QString &text);   // "BRUTA", "NETA", "EMPRESA"
QStringList chartAmountTexts();
// The years a chart offers: 2000 to the current one.
QList<int> chartYears(int currentYear);

// The bar series of the chart.
enum class ChartSeries { Recaudaciones, MediaSemanal, MediaDiaria };

// One year of collections added up by month: of a machine, of a model (all its machines) or of a
// client (all the machines collected there).
class MachineYear {
public:
    struct Month {
        Money amount;
        int days = 0;
        QStringList machines;   // the distinct machines collected in the month (model charts)
    };

    static MachineYear load(Database &db, const QString &maquina, int year, ChartAmount amount);
    // The collections of every machine of a model.
    static MachineYear loadModel(Database &db, const QString &modelo, int year, ChartAmount amount);
    // The collections made at a client, whatever the machine; averages as a machine's.
    static MachineYear loadClient(Database &db, const QString &codLocal, int year, ChartAmount amount);

    // `maquina` counts the machine once in the month; a machine chart leaves it empty.
    void add(int month, Money amount, std::optional<double> diasMedias, const QString &maquina = {});
    const Month &month(int m) const { return months_[size_t(m - 1)]; }   // 1..12
    // The machines the month's averages are multiplied by: its distinct machines, at least 1.
    int machineCount(int m) const;

    // The three bar series; a month without a positive amount has no point, and a month
    // without days has no average point. A model's averages are per month of all its
    // machines: the mean per day of collection times the number of machines.
    std::optional<double> collection(int m) const;
    std::optional<double> weeklyMean(int m) const;
    std::optional<double> dailyMean(int m) const;

    // The twelve points of a bar series.
    std::vector<std::optional<double>> points(ChartSeries s) const;

    static QStringList monthLabels();   // "Ene" ... "Dic"

private:
    enum class Owner { Machine, Model, Client };
    static MachineYear loadOf(Database &db, Owner owner, const QString &code, int year, ChartAmount amount);
    std::array<Month, 12> months_{};
};

// Which checked bar series the "Media Absoluta" line averages: the collections win over the
// weekly mean, which wins over the daily one; none when no bar series is checked.
std::optional<ChartSeries> absoluteMeanSource(bool recaudaciones, bool semanal, bool diaria);

// The flat "Media Absoluta" line: the mean of the positive points of a series.
std::optional<double> absoluteMean(const std::vector<std::optional<double>> &points);

} // namespace ravelmon::machines
