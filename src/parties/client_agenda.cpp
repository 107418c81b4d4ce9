/*
 * Maps agenda label numbers to field names and turns a client date into a planning event. It also
 * keeps the current client's Agenda row as a detail of the clients dataset. open reads the labels
 * and then opens the detail, and store posts pending typing. close stores and, when that throws,
 * cancels and closes before passing the error on.
 */
#include "client_agenda.h"

#include "parties/agenda_labels.h"
#include "platform/dataset.h"
#include "platform/session.h"

namespace ravelmon::parties {

QString clientAgendaField(int label)
{
    // For example, 7 gives Largo7, 12 gives Fecha2 and 20 gives Corto5. Any value of 10 or below,
    // zero and negatives included, lands in Largo.
    if (label <= 10)
        return QStringLiteral("Largo%1").arg(label);
    if (label <= 15)
        return QStringLiteral("Fecha%1").arg(label - 10);
    return QStringLiteral("Corto%1").arg(label - 15);
}

PlanningReminder agendaReminder(AgendaDate kind, const QDate &fecha, const QString &codigo, const QString &local)
{
    PlanningReminder e;
    e.fecha = fecha;
    // The event's local carries the client code, while the client's name goes only into the short
    // text.
    e.local = codigo;
    switch (kind) {
    case AgendaDate::Agenda:
        e.tipo = QStringLiteral("AGENDA");
        e.breve = QStringLiteral("AGENDA ") + local;
        break;
    case AgendaDate::Contract:
        e.tipo = QStringLiteral("VENCIMIENTO");
        e.breve = QStringLiteral("CONTRATO ") + local;
        // Only contract events set grupo; the other kinds leave it as PlanningReminder builds it.
        e.grupo = 1;
        break;
    case AgendaDate::Authorisation:
        e.tipo = QStringLiteral("RECORDATORIO");
        e.breve = QStringLiteral("F. AUTORIZACIÓN ") + local;
        break;
    }
    return e;
}

ClientAgenda::ClientAgenda(Session &s, Dataset &clientes) : s_(s), clientes_(clientes)
{
    agenda_ = std::make_unique<Dataset>(s.db(), QStringLiteral("Agenda"));
    agenda_->setMaster(&clientes_, {QStringLiteral("Codigo")}, {QStringLiteral("Codigo")});
    // Thirty empty labels let labels() be indexed before open has read the real ones.
    for (int i = 0; i < 30; ++i)
        labels_ << QString();
}

ClientAgenda::~ClientAgenda() = default;

void ClientAgenda::reloadLabels()
{
    // The list is capped at 30, but a shorter read leaves a shorter list.
    labels_ = readAgendaLabels(s_.db(), AgendaBook::Clients).mid(0, 30);
}

void ClientAgenda::open()
{
    reloadLabels();
    agenda_->open();
}

bool ClientAgenda::isOpen() const { return agenda_->isActive(); }

void ClientAgenda::store()
{
    if (agenda_->isActive())
        agenda_->checkBrowseMode();
}

void ClientAgenda::close()
{
    try {
        store();
    } catch (...) {
        agenda_->cancel();
        agenda_->close();
        throw;
    }
    agenda_->close();
}

Reminder ClientAgenda::insertarEventoPlanning(AgendaDate kind, const QDate &fecha)
{
    // An invalid date, or no current client, returns NotAdded without offering anything.
    if (!fecha.isValid() || !clientes_.isActive() || clientes_.isEmpty())
        return Reminder::NotAdded;
    const PlanningReminder e = agendaReminder(kind, fecha, clientes_.field(QStringLiteral("Codigo")).asString(),
                                              clientes_.field(QStringLiteral("Local")).asString());
    // The day the events editor shows is set as soon as the event is agreed.
    const Reminder r = offerPlanningReminder(s_, e, PlanningBook::Client);
    if (r != Reminder::NotAdded)
        fechaPlaning_ = fecha;
    return r;
}

} // namespace ravelmon::parties
