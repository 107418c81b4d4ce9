#include "alarms.h"

#include "platform/database.h"
#include "platform/session.h"

namespace ravelmon::shell {

void AlarmSchedule::load(Session &s)
{
    alarms_.clear();
    SqlQuery q(s.db(), QStringLiteral("SELECT Auto, Fecha, Hora FROM Even "
                                      "WHERE Fecha = :hoy AND Alarma = 1 AND COALESCE(Terminado, 0) = 0 "
                                      "ORDER BY Hora, Auto"));
    q.bind(QStringLiteral(":hoy"), s.today()).exec(QStringLiteral("leyendo las alarmas de hoy"));
    while (q.next()) {
        const QDate d = QDate::fromString(q.value(1).toString(), Qt::ISODate);
        QTime t = QTime::fromString(q.value(2).toString(), QStringLiteral("hh:mm:ss"));
        if (!t.isValid())
            t = QTime(0, 0);
        alarms_.push_back({QDateTime(d, t), q.value(0).toLongLong()});
    }
}

std::vector<qlonglong> AlarmSchedule::firingBetween(const QDateTime &from, const QDateTime &to) const
{
    std::vector<qlonglong> out;
    for (const auto &a : alarms_) {
        if (a.at > to)
            continue;
        // The latest firing at or before `to` is the alarm time plus whole hours.
        const qint64 secs = a.at.secsTo(to);
        const QDateTime last = a.at.addSecs((secs / 3600) * 3600);
        if (last > from)
            out.push_back(a.eventKey);
    }
    return out;
}

QString AlarmSchedule::message(Session &s, qlonglong eventKey)
{
    SqlQuery q(s.db(), QStringLiteral("SELECT Breve FROM Even WHERE Auto = :k"));
    q.bind(QStringLiteral(":k"), eventKey).exec(QStringLiteral("leyendo la alarma"));
    if (!q.next())
        return QStringLiteral("ALARMA SIN DESCRIPCIÓN PROGRAMADA PARA HOY, CONSULTE PLANNING");
    return QStringLiteral("ALARMA : ") + q.value(0).toString();
}

} // namespace ravelmon::shell
