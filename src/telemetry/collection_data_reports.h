#pragma once

#include <QDate>
#include <QString>
#include <array>
#include <functional>

class QWidget;

namespace ravelmon {
class Session;
namespace telemetry {

// What the collection data and time control tabs share with their reports.

// The tab's filters as "Mostrar" read them: client and machine codes (empty: any) and the
// period (an invalid date is an empty date field).
struct CollectionFilter {
    QString cliente;
    QString maquina;
    QDate desde, hasta;
};

// The amount a weekly view spreads over the weekdays ("Importe a mostrar").
enum class AggregateAmount { Apostado = 0, Pagado = 1, Bruto = 2 };

inline QString amountWord(AggregateAmount a)
{
    switch (a) {
    case AggregateAmount::Apostado: return QStringLiteral("Apostado");
    case AggregateAmount::Pagado: return QStringLiteral("Pagado");
    case AggregateAmount::Bruto: return QStringLiteral("Bruto");
    }
    return {};
}

// What the last "Mostrar" showed, as its report prints it: a report never reads the controls
// at print time, so changing a selector after a display cannot retitle its figures.
struct AggregateHeading {
    QString desde, hasta;       // the period as the date fields showed it, "dd/MM/yyyy"
    QString cliente, maquina;   // the filters, empty when not given
    bool verMaquinas = true;    // rows are machines (else establishments)
    int tag = 0;                // the collection report: 0 since last collection, 1 a period
    AggregateAmount importe = AggregateAmount::Bruto;   // the weekly views' amount
    bool porMaquina = false;    // time control: ordered by machine (else by day)
};

// The reports of the two tabs, each over its working table as it stands.
enum class AggregateReport {
    Informe1,        // Telemetria: since last collection or a period
    PorDia,          // TelemetriaDia
    SemanaMaquina,   // TelemetriaSemMaq
    SemanaHora,      // TelemetriaSemHora
    MinutosJuego,    // TempControlHoras and MinutosJuego
};
inline constexpr int kAggregateReports = 5;

struct AggregateReportJob {
    Session &session;
    const AggregateHeading &heading;
    QWidget *parent = nullptr;   // the window, for the preview
};

// Builds the report and previews it. The tab has already checked there is something to list.
using AggregateReportBuilder = std::function<void(const AggregateReportJob &)>;

// Filled when the windows are registered; an "Informe" button without its builder stays disabled.
struct AggregateReports {
    std::array<AggregateReportBuilder, kAggregateReports> builders;
    bool has(AggregateReport r) const { return bool(builders[size_t(r)]); }
    const AggregateReportBuilder &operator[](AggregateReport r) const { return builders[size_t(r)]; }
    AggregateReportBuilder &operator[](AggregateReport r) { return builders[size_t(r)]; }
};

} // namespace telemetry
} // namespace ravelmon
