#pragma once

#include <QDate>
#include <QString>
#include <QVariantMap>
#include <array>
#include <functional>

#include "collection_data_reports.h"
#include "platform/money.h"

namespace ravelmon {
class Session;
namespace telemetry {

class TelemetryConnection;

// The collection data tab's views that spread the board counters' money over time:
//   porDia         TelemetriaDia: money in, paid out and gross for every day of the period;
//   semanaMaquina  TelemetriaSemMaq: one amount per machine and weekday;
//   semanaHora     TelemetriaSemHora: one amount per hour of the day and weekday, all machines.
//
// Who calls it: the tab's panels (ui/aggregate_panels.*) after "Mostrar" has checked the dates.
// The server does the grouping: one row per machine and day (or day and hour) with its highest
// counters comes back, never the raw readings, and the rows are read one at a time, so memory
// does not grow with the readings. A machine's first row counts from its last reading before
// the period; a machine without readings before the period counts from its first reading in
// it. Every further row counts from the row before. A machine whose counters fell in the period
// (a reset, counter_increments.h) has its readings stepped through one by one instead.
//
// Amounts are the counter steps times the server copy's step values, four decimals, added as
// such. The working table is rebuilt and written in one transaction once the readings are all
// read, so a statement that fails leaves the former table (and grid) as it was. Errors throw
// DbError.
enum class AggregateView { PorDia, SemanaMaquina, SemanaHora };

// A statement on the telemetry server and its bound values.
struct ServerStatement {
    QString sql;
    QVariantMap binds;
};

// The counters of each machine's last reading before the period (CodMaq, Entrada, Salida).
ServerStatement countersBeforeStatement(const CollectionFilter &f);
// The counters of each machine's first reading in the period (CodMaq, Entrada, Salida).
ServerStatement firstReadingsStatement(const CollectionFilter &f);
// The server copies of the machines the filters select (CODIGO, PASOENT1, PASOSAL1, MODELO, IMEI).
// Readings and machines meet by the machine code the reading carries: a board moved to another
// machine never lends the new machine's steps to the old one's readings.
ServerStatement aggregateMachinesStatement(const CollectionFilter &f);
// The view's readings, grouped by machine and day (and hour for the week by hour), ordered
// by machine and time.
ServerStatement aggregateReadingsStatement(AggregateView v, const CollectionFilter &f);

// Steps of a counter times its step value, exact to the fourth decimal.
Money stepsMoney(qint64 steps, Money paso);
// The amount a weekly view adds for one reading.
Money aggregateAmount(AggregateAmount a, qint64 diffIn, qint64 diffOut, Money pasoEnt, Money pasoSal);

// Index 0 is Monday ... 6 Sunday, as the weekly tables' columns.
int weekdayColumn(const QDate &d);

struct WeekdayTotals {
    std::array<Money, 7> dia{};
    Money total() const;
};

class TelemetryAggregates {
public:
    TelemetryAggregates(Session &s, TelemetryConnection &conexion);

    // Every few reading rows (about 200 times a run) and after the last: rows done and rows in
    // all (the gauge's maximum). In the window the reading runs off the interface thread and
    // the gauge follows it every tenth of a second.
    std::function<void(int done, int total)> progress;

    void porDia(const CollectionFilter &f);
    void semanaMaquina(const CollectionFilter &f, AggregateAmount a);
    void semanaHora(const CollectionFilter &f, AggregateAmount a);

    // The per-day view's running totals.
    Money totApostado() const { return apostado_; }
    Money totPagado() const { return pagado_; }
    Money totBruto() const { return bruto_; }
    // The weekly views' weekday totals.
    const WeekdayTotals &semana() const { return semana_; }

private:
    Session &s_;
    TelemetryConnection &conexion_;
    Money apostado_, pagado_, bruto_;
    WeekdayTotals semana_;
};

} // namespace telemetry
} // namespace ravelmon
