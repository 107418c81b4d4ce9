#include "due_date_warnings.h"

#include "platform/database.h"
#include "platform/dates.h"
#include "platform/errors.h"
#include "platform/session.h"

namespace ravelmon::shell {

// ------------------------------------------------------------------ queries

DueDateWarnings::Horizons DueDateWarnings::horizons()
{
    Horizons h;
    Dataset &emp = s_.empresa();
    if (!emp.isActive())
        emp.open();
    if (emp.isEmpty())
        return h;
    auto days = [](const QVariant &v) { return v.isNull() ? 15 : std::clamp(int(v.toLongLong()), 1, 1000); };
    h.machineDays = days(emp.value(QStringLiteral("Clock1")));
    h.clientDays = days(emp.value(QStringLiteral("Clock2")));
    return h;
}

DueDateWarnings::Rows DueDateWarnings::read(const QString &sql, const QDate &param, const QStringList &dateFields)
{
    Rows rows;
    try {
        SqlQuery q(s_.db(), sql);
        for (const char *p : {":p1", ":p2", ":p3"})
            if (sql.contains(QLatin1String(p)))
                q.bind(QString::fromLatin1(p), param);
        q.exec();
        while (q.next()) {
            QVariantMap r;
            const QSqlRecord rec = q.record();
            for (int i = 0; i < rec.count(); ++i) {
                QVariant v = q.value(i);
                if (dateFields.contains(rec.fieldName(i)) && !v.isNull()) {
                    const QDate d = v.typeId() == QMetaType::QDate ? v.toDate() : dateFromIso(v.toString().left(10));
                    v = d.isValid() ? QVariant(d) : QVariant();
                }
                r.insert(rec.fieldName(i), v);
            }
            rows.push_back(std::move(r));
        }
    } catch (const DbError &e) {
        throw DbError(QStringLiteral("No se han podido leer los próximos vencimientos.\n") + e.message());
    }
    return rows;
}

// An empty Local, Inactivo or Marca must not hide a row: the comparisons read them as "".
DueDateWarnings::Rows DueDateWarnings::machines(int days)
{
    return read(QStringLiteral("SELECT Codigo, Modelo, Guia, Permiso, ConFProxima, VtoPermiso, Vto FROM MAQUINAS "
                               "WHERE (VtoPermiso <= :p1 OR ConFProxima <= :p2 OR Vto <= :p3) "
                               "AND COALESCE(Local, '') <> '99998' AND COALESCE(Local, '') <> '99999' "
                               "AND COALESCE(Inactivo, 0) = 0 "
                               "ORDER BY VtoPermiso, Codigo"),
                s_.today().addDays(days), {QStringLiteral("ConFProxima"), QStringLiteral("VtoPermiso"), QStringLiteral("Vto")});
}

DueDateWarnings::Rows DueDateWarnings::clients(int days)
{
    return read(QStringLiteral("SELECT Codigo, Local, FVto FROM Clientes "
                               "WHERE FVto <= :p1 AND COALESCE(Marca, '') <> 'I' "
                               "ORDER BY FVto, Codigo"),
                s_.today().addDays(days), {QStringLiteral("FVto")});
}

DueDateWarnings::Rows DueDateWarnings::authorisations(int days)
{
    return read(QStringLiteral("SELECT Id.Local AS Local, Clientes.Local AS Local_1, Id.Id AS Id, Id.Vto AS Vto "
                               "FROM Id, Clientes "
                               "WHERE Id.Vto <= :p1 AND COALESCE(Clientes.Marca, '') <> 'I' "
                               "AND Clientes.Codigo = Id.Local "
                               "ORDER BY Id.Vto, Id.Local"),
                s_.today().addDays(days), {QStringLiteral("Vto")});
}

DueDateWarnings::Rows DueDateWarnings::todaysEvents()
{
    return read(QStringLiteral("SELECT Hora, Tipo, Breve FROM Even WHERE Fecha = :p1 AND Aviso = 1 ORDER BY Fecha, Hora"),
                s_.today(), {});
}

} // namespace ravelmon::shell
