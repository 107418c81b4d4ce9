#pragma once

#include <QDate>
#include <QVariantMap>
#include <functional>
#include <vector>

namespace ravelmon {
class Session;
namespace shell {

// What falls due soon: machines (permit, counter inspection, installation authorisation),
// clients (their single authorisation), authorisations of the several-per-client system, and
// today's planned events marked to be shown. It only reads.
class DueDateWarnings {
public:
    using Rows = std::vector<QVariantMap>;

    explicit DueDateWarnings(Session &s) : s_(s) {}

    // Days ahead from the current company record: Clock1 for machines, Clock2 for clients and
    // authorisations; an empty one counts as 15 days, and both stay within 1..1000.
    struct Horizons { int machineDays = 15; int clientDays = 15; };
    Horizons horizons();

    // Each reads its rows now; a database error is thrown as DbError. Dates come as QDate.
    Rows machines(int days);         // Codigo, Modelo, Guia, Permiso, ConFProxima, VtoPermiso, Vto
    Rows clients(int days);          // Codigo, Local, FVto
    Rows authorisations(int days);   // Local, Local_1 (the client's name), Id, Vto
    Rows todaysEvents();             // Hora, Tipo, Breve

private:
    Rows read(const QString &sql, const QDate &param, const QStringList &dateFields);
    Session &s_;
};

} // namespace shell
} // namespace ravelmon
