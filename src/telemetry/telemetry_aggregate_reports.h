#pragma once

#include "collection_data_reports.h"
#include "telemetry_reports.h"

namespace ravelmon::telemetry {

// The reports of the collection data and time control tabs. Each reads its working table from
// the listings database (Session::tempDb()) as it stands when the report is built, with its
// totals and charts, and takes its titles, amount word, dates and filters from the heading of
// the display that filled the table, never from the tab's controls at print time. The tab
// checks there is something to list before building one; an empty table prints nothing.
//
// Every layout carries the heading lines "PERIODO : ...", "CLIENTE:  " + client and
// "MÁQUINA:  " + machine (the last two only with their filter) and the footer "Impreso el ",
// "Ravelmon Máquinas " + version, " Página " and "Registros:  " (not in the week-by-hour
// report).

// Telemetria: a group per establishment (name and code in bold) of its machines, with the
// establishment's totals and the grand totals of Apostado, Pagado and Bruto. Heading tag 0 is
// the since-last-collection view ("AL " the display's day: `hasta`, or today when empty),
// 1 the period view. Rows that are establishments (verMaquinas false) print one line each,
// without the establishment totals and without the "%" and "Media" columns.
class TFLisInforme1Telemetria : public TelemetryListing {
public:
    TFLisInforme1Telemetria(Session &s, const AggregateHeading &h);
};

// TelemetriaDia: a line per day, the totals and the chart "DATOS  POR DÍAS" (Apostado, Pagado
// and Bruto, a group of bars per day).
class TFLisInformeDiaTelemetria : public TelemetryListing {
public:
    TFLisInformeDiaTelemetria(Session &s, const AggregateHeading &h);
};

// TelemetriaSemMaq: the heading's amount per machine and weekday, the column totals and a
// chart of the weekday totals in the amount's colour.
class TFLisInformeSemMaqTelemetria : public TelemetryListing {
public:
    TFLisInformeSemMaqTelemetria(Session &s, const AggregateHeading &h);
};

// TelemetriaSemHora, landscape: the 24 hours of the day (an hour missing from the table prints
// as zeros), the column totals, a chart of the seven weekdays by hour and one of the hours'
// totals in the amount's colour.
class TFLisInformeSemHoraTelemetria : public TelemetryListing {
public:
    TFLisInformeSemHoraTelemetria(Session &s, const AggregateHeading &h);
};

// TempControlHoras by day and machine (or by machine and day with porMaquina), under the chart
// of MinutosJuego, most played first.
class TFLisInformeMinutosJuego : public TelemetryListing {
public:
    TFLisInformeMinutosJuego(Session &s, const AggregateHeading &h);
};

// The colour of an amount's charts: Apostado orange, Pagado red, Bruto green.
QColor amountColour(AggregateAmount a);

} // namespace ravelmon::telemetry
