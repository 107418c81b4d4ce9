#include "day_consult.h"

#include <QSqlRecord>

#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/session.h"

namespace ravelmon::collections {

DayConsult::DayConsult(Session &s) : s_(s) {}
DayConsult::~DayConsult() = default;

Dataset &DayConsult::recaux()
{
    if (!recaux_) {
        Database &temp = s_.tempDb();
        temp.ensureTable(temp.schema().get(QStringLiteral("Recaux")));
        recaux_ = std::make_unique<Dataset>(temp, QStringLiteral("Recaux"));
    }
    return *recaux_;
}

void DayConsult::consult(const QString &client, const QDate &fecha, const QTime &hora, const QString &machine)
{
    Dataset &copy = recaux();
    copy.close();
    Database &temp = copy.database();
    const TableDef &def = copy.def();

    SqlQuery day(s_.db(), QStringLiteral("SELECT r.*, m.Modelo AS vModelo, m.Permiso AS vPermiso FROM Recauda r "
                                         "LEFT JOIN MAQUINAS m ON m.Codigo = r.Maquina "
                                         "WHERE r.CodLocal = :param1 AND r.Fecha = :param2"));
    day.bind(QStringLiteral(":param1"), client).bind(QStringLiteral(":param2"), fecha).exec(QStringLiteral("consultando el día"));

    // Columns paired by name: the copy is right whatever order either table keeps.
    const QSqlRecord rec = day.record();
    QStringList cols, params;
    QList<int> from;
    for (size_t i = 0; i < def.columns().size(); ++i) {
        const int at = rec.indexOf(def.columns()[i].name);
        if (at < 0)
            continue;
        cols << temp.dialect().quoteName(def.columns()[i].name);
        params << QStringLiteral(":c%1").arg(i);
        from << at;
    }
    Transaction tx(temp);
    execute(temp, QStringLiteral("DELETE FROM Recaux"));
    const QString insert = QStringLiteral("INSERT INTO Recaux (%1) VALUES (%2)").arg(cols.join(QLatin1Char(',')), params.join(QLatin1Char(',')));
    while (day.next()) {
        SqlQuery ins(temp, insert);
        for (int k = 0; k < from.size(); ++k)
            ins.bind(params[k], day.value(from[k]));
        ins.exec(QStringLiteral("copiando la recaudación del día"));
    }
    tx.commit();

    copy.open();
    totals_ = {};
    for (int r = 0; r < copy.recordCount(); ++r) {
        const QVector<QVariant> row = copy.rowValues(r);
        auto m = [&](const char *c) { return Money::fromDb(row.value(def.columnIndex(QString::fromLatin1(c)))); };
        totals_.bruto += m("EurBruto");
        totals_.tasas += m("EurTasas");
        totals_.empresa += m("EurEmpresa");
        totals_.local += m("EurLocal");
    }
    copy.locate(QStringLiteral("Maquina"), machine);
    fecha_ = fecha;
    hora_ = hora;
    active_ = true;
}

void DayConsult::leave()
{
    active_ = false;
    totals_ = {};
    if (recaux_)
        recaux_->close();
}

} // namespace ravelmon::collections
