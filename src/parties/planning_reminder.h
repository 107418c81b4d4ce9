#pragma once

#include <QDate>
#include <QString>

namespace ravelmon {
class Session;
namespace parties {

// One event a record window offers to put in the planning from a date of its own (an agenda
// date, a contract, a machine's guide).
struct PlanningReminder {
    QDate fecha;
    QString tipo;      // "AGENDA", "VENCIMIENTO", "RECORDATORIO"
    QString breve;
    int grupo = 0;
    QString local;     // the client's code, or empty
    QString maquina;   // the machine's code, or empty
};

// Which planning the questions name: the general one or the client's.
enum class PlanningBook { General, Client };

// Nothing was asked or the user said no; the event was added; it was added and the user wants
// to see it in the day-events editor.
enum class Reminder { NotAdded, Added, AddedOpenEditor };

// Asks whether to add the event, appends it to "Even" (today's user as operator, a notice
// without alarm, at 00:00:00) and asks whether to open it. An empty date asks nothing.
Reminder offerPlanningReminder(Session &s, const PlanningReminder &event, PlanningBook book);

} // namespace parties
} // namespace ravelmon
