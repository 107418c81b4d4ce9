#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <memory>

#include "parties/planning_reminder.h"

namespace ravelmon {
class Dataset;
class Session;
namespace parties {

// The field of the client agenda that label n (1 to 30) names: "Largo1".."Largo10" for
// 1-10, "Fecha1".."Fecha5" for 11-15, "Corto1".."Corto15" for 16-30.
QString clientAgendaField(int label);

// The dates a client's planning event can come from, and the event each one makes.
enum class AgendaDate { Agenda, Contract, Authorisation };
PlanningReminder agendaReminder(AgendaDate kind, const QDate &fecha, const QString &codigo, const QString &local);

// The agenda page of the clients window: the current client's row of "Agenda" (made when
// something is first typed for a client that has none) and the labels of record 1.
//
// What is typed is stored when the current client changes (the row follows the client),
// when the page is left and when the window closes (`close`).
class ClientAgenda {
public:
    ClientAgenda(Session &s, Dataset &clientes);
    ~ClientAgenda();

    Dataset &TAgenda() { return *agenda_; }
    // Labels T1 to T30 of record 1, as last read.
    const QStringList &labels() const { return labels_; }

    // Showing the page: the labels read, the client's row opened.
    void open();
    void reloadLabels();
    // Stores what was typed (nothing when nothing was).
    void store();
    // Leaving the page or closing the window: stores, then closes. When storing is refused,
    // the typing is dropped, the table closed and the refusal passed on.
    void close();
    bool isOpen() const;

    // "Insertar evento en el Planning": the event of a date for the current client. The date
    // is remembered as the day the events editor then shows.
    Reminder insertarEventoPlanning(AgendaDate kind, const QDate &fecha);
    QDate fechaPlaning() const { return fechaPlaning_; }

private:
    Session &s_;
    Dataset &clientes_;
    std::unique_ptr<Dataset> agenda_;
    QStringList labels_;
    QDate fechaPlaning_;
};

} // namespace parties
} // namespace ravelmon
