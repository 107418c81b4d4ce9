/*
 * Maintains Meses, the connection's work table of monthly amounts. fill builds all twelve months
 * for each client and machine in one INSERT … SELECT over Recauda, then sets Ranking from the
 * month each pair first appears in. rank rewrites Ranking for a chosen print order, fillClients
 * stores only codes and names, and rows reads the table back in Ranking order. Every fill calls
 * clear first, so the table holds only the last fill, and rank works on whatever that fill left.
 * MonthNames gives the column names that the table definition, fill, monthsTotal and rows all use
 * in the same order.
 */
#include "monthly_sums.h"

#include "platform/database.h"
#include "platform/schema.h"
#include "platform/sql_dialect.h"

namespace ravelmon::collection_reports {

namespace {

// Both the Meses column names and, by position, the order rows() reads the months in; index 0 is
// the first month.
const char *const MonthNames[12] = {"Ene", "Feb", "Mar", "Abr", "May", "Jun", "Jul", "Ago", "Sep", "Oct", "Nov", "Dic"};

const TableDef &mesesTable()
{
    // Built once on first use, as a local static. It has four text columns with their lengths, one
    // money column per month and the integer Ranking.
    static const TableDef t = [] {
        TableDef d(QStringLiteral("Meses"));
        d.text(QStringLiteral("CodLocal"), 5).text(QStringLiteral("Maquina"), 4).text(QStringLiteral("Local"), 40)
            .text(QStringLiteral("Modelo"), 30);
        for (const char *m : MonthNames)
            d.money(QLatin1String(m));
        d.integer(QStringLiteral("Ranking"));
        return d;
    }();
    return t;
}

// The SQL expression each month adds up. The net amount is the company's part plus the taxes.
QString amountOf(MonthlySums::Amount a)
{
    switch (a) {
    case MonthlySums::Amount::Bruta: return QStringLiteral("Rec.EurBruto");
    case MonthlySums::Amount::Neta: return QStringLiteral("Rec.EurEmpresa + Rec.EurTasas");
    case MonthlySums::Amount::Empresa: return QStringLiteral("Rec.EurEmpresa");
    case MonthlySums::Amount::Tasas: return QStringLiteral("Rec.EurTasas");
    }
    return {};
}

// Gives "SUM(Ene)+SUM(Feb)+…+SUM(Dic)", the year's total that rank orders by.
QString monthsTotal()
{
    QStringList parts;
    for (const char *m : MonthNames)
        parts << QStringLiteral("SUM(%1)").arg(QLatin1String(m));
    return parts.join(QLatin1Char('+'));
}

} // namespace

void MonthlySums::clear()
{
    // The dialect's statement is made to read IF NOT EXISTS, so clearing a second time on the same
    // connection reuses the table instead of failing.
    QString create = db_.dialect().createTemporaryTable(mesesTable());
    create.replace(QStringLiteral("CREATE TEMPORARY TABLE"), QStringLiteral("CREATE TEMPORARY TABLE IF NOT EXISTS"));
    execute(db_, create);
    execute(db_, QStringLiteral("DELETE FROM Meses"));
}

void MonthlySums::fillSums(const SqlCondition &where, Amount amount) { fill(where, amount, false); }

void MonthlySums::fillDailyAverages(const SqlCondition &where, Amount amount) { fill(where, amount, true); }

void MonthlySums::fill(const SqlCondition &where, Amount amount, bool averages)
{
    clear();
    const SqlDialect &d = db_.dialect();
    // The dialect's expression for the month number of the collection date, compared with 1..12
    // below.
    const QString month = d.month(QStringLiteral("Rec.Fecha"));
    // A collection counts only when the amount it adds is known (and its days, for averages).
    const QString known = averages ? QStringLiteral("Rec.EurBruto IS NOT NULL AND Rec.DiasMedias IS NOT NULL AND ") : QString();
    QStringList sums, outs, cols;
    for (int m = 1; m <= 12; ++m) {
        const QString name = QLatin1String(MonthNames[m - 1]);
        cols << name;
        // For the third month of the gross amount this gives "SUM(CASE WHEN <month> = 3 THEN
        // Rec.EurBruto END) AS S3". The first arg fills %1 and %2, the next fills both %3, and the
        // last fills %4.
        sums << QStringLiteral("SUM(CASE WHEN %1%2 = %3 THEN %4 END) AS S%3").arg(known, month).arg(m).arg(amountOf(amount));
        if (averages) {
            sums << QStringLiteral("SUM(CASE WHEN %1%2 = %3 THEN Rec.DiasMedias END) AS D%3").arg(known, month).arg(m);
            // A month's average is its sum over its days. For example, 300 over 30 days gives 10.
            // Without days the sum itself is kept, and a month with no collections gives 0.
            outs << QStringLiteral("CASE WHEN D%1 > 0 THEN COALESCE(S%1, 0) / D%1 ELSE COALESCE(S%1, 0) END").arg(m);
        } else {
            outs << QStringLiteral("COALESCE(S%1, 0)").arg(m);
        }
    }
    // The inner query groups each client and machine pair and picks a name and a model with MAX.
    // WHERE 1 = 1 lets the condition be appended with AND. The outer query turns the S and D sums
    // into the stored months, with Ranking 0 until the pass below.
    const QString sql = QStringLiteral("INSERT INTO Meses (CodLocal, Maquina, Local, Modelo, %1, Ranking) "
                                       "SELECT CodLocal, Maquina, Local, Modelo, %2, 0 FROM ("
                                       "SELECT Rec.CodLocal AS CodLocal, Rec.Maquina AS Maquina, MAX(Cli.Local) AS Local, "
                                       "MAX(Maq.Modelo) AS Modelo, %3 FROM Recauda AS Rec "
                                       "LEFT JOIN Clientes AS Cli ON Rec.CodLocal = Cli.Codigo "
                                       "LEFT JOIN MAQUINAS AS Maq ON Maq.Codigo = Rec.Maquina WHERE 1 = 1%4 "
                                       "GROUP BY Rec.CodLocal, Rec.Maquina) AS T")
                            .arg(cols.join(QStringLiteral(", ")), outs.join(QStringLiteral(", ")), sums.join(QStringLiteral(", ")),
                                 where.isEmpty() ? QString() : QStringLiteral(" AND ") + where.text());
    execute(db_, sql, where.binds());
    // First appearance by month, then client and machine: the order rows came in one by one.
    SqlQuery q(db_, QStringLiteral("SELECT Rec.CodLocal, Rec.Maquina, MIN(%1) AS m FROM Recauda AS Rec "
                                   "LEFT JOIN Clientes AS Cli ON Rec.CodLocal = Cli.Codigo WHERE 1 = 1%2 "
                                   "GROUP BY Rec.CodLocal, Rec.Maquina ORDER BY m, Rec.CodLocal, Rec.Maquina")
                        .arg(month, where.isEmpty() ? QString() : QStringLiteral(" AND ") + where.text()));
    // This uses the same condition and binds as the insert, so it finds the same client and
    // machine pairs.
    q.bindAll(where.binds()).exec(QStringLiteral("Orden de las sumas mensuales"));
    // Ranks count from 1, with one UPDATE per pair. A pair first seen in the second month ranks
    // before one first seen in the third, and ties go by client and then machine.
    int n = 0;
    while (q.next())
        execute(db_, QStringLiteral("UPDATE Meses SET Ranking = :r WHERE CodLocal = :c AND Maquina = :m"),
                {{QStringLiteral(":r"), ++n}, {QStringLiteral(":c"), q.value(0)}, {QStringLiteral(":m"), q.value(1)}});
}

void MonthlySums::rank(Order order)
{
    const bool byClient = order != Order::MaqImporte;
    // By client, a client's months are summed over all its machines and every row of the client
    // gets the same rank. For example, client B with 800 ranks 1 and client A with 500 ranks 2
    // under CliImporte, while CliCodigo ranks by code alone. By machine, each pair ranks by its
    // own total, ties going by client and machine.
    QString sql = byClient ? QStringLiteral("SELECT CodLocal, %1 AS T1 FROM Meses GROUP BY CodLocal ORDER BY %2")
                                 .arg(monthsTotal(), order == Order::CliImporte ? QStringLiteral("T1 DESC, CodLocal")
                                                                                : QStringLiteral("CodLocal"))
                           : QStringLiteral("SELECT CodLocal, Maquina, %1 AS T1 FROM Meses GROUP BY Maquina, CodLocal "
                                            "ORDER BY T1 DESC, CodLocal, Maquina")
                                 .arg(monthsTotal());
    SqlQuery q(db_, sql);
    q.exec(QStringLiteral("Orden de las sumas mensuales"));
    int n = 0;
    while (q.next()) {
        if (byClient)
            execute(db_, QStringLiteral("UPDATE Meses SET Ranking = :r WHERE CodLocal = :c"),
                    {{QStringLiteral(":r"), ++n}, {QStringLiteral(":c"), q.value(0)}});
        else
            execute(db_, QStringLiteral("UPDATE Meses SET Ranking = :r WHERE CodLocal = :c AND Maquina = :m"),
                    {{QStringLiteral(":r"), ++n}, {QStringLiteral(":c"), q.value(0)}, {QStringLiteral(":m"), q.value(1)}});
    }
}

void MonthlySums::fillClients(const std::vector<QStringList> &clientsByYear)
{
    clear();
    QSet<QString> seen;
    int n = 0;
    // Years are taken in the order given, and each client code enters once at its first
    // appearance. Ranks count only new codes, so they follow that first appearance.
    for (size_t y = 0; y < clientsByYear.size(); ++y)
        for (const QString &code : clientsByYear[y]) {
            if (seen.contains(code))
                continue;
            // Maquina is stored empty. The subquery finds the name only when :first is 1, that is,
            // for the year at index 0; for other years it finds no row and Local stays NULL.
            seen.insert(code);
            // The last year's clients carry their names; the others only their code.
            execute(db_, QStringLiteral("INSERT INTO Meses (CodLocal, Maquina, Local, Ranking) VALUES (:c, '', "
                                        "(SELECT Local FROM Clientes WHERE Codigo = :c2 AND :first = 1), :r)"),
                    {{QStringLiteral(":c"), code}, {QStringLiteral(":c2"), code}, {QStringLiteral(":first"), y == 0 ? 1 : 0},
                     {QStringLiteral(":r"), ++n}});
        }
}

// Columns are read by position: 0–3 are text, 4–15 the months in MonthNames order and 16 the rank.
// Ties in rank are ordered by client and machine.
std::vector<MonthlySums::Row> MonthlySums::rows() const
{
    std::vector<Row> out;
    SqlQuery q(db_, QStringLiteral("SELECT CodLocal, Maquina, Local, Modelo, %1, Ranking FROM Meses "
                                   "ORDER BY Ranking, CodLocal, Maquina")
                        .arg(QStringList([] {
                                 QStringList l;
                                 for (const char *m : MonthNames)
                                     l << QLatin1String(m);
                                 return l;
                             }())
                                 .join(QStringLiteral(", "))));
    q.exec(QStringLiteral("Sumas mensuales"));
    while (q.next()) {
        Row r;
        r.codLocal = q.value(0).toString();
        r.maquina = q.value(1).toString();
        r.local = q.value(2).toString();
        r.modelo = q.value(3).toString();
        for (int m = 0; m < 12; ++m)
            r.months[m] = Money::fromDb(q.value(4 + m));
        r.ranking = q.value(16).toInt();
        out.push_back(std::move(r));
    }
    return out;
}

QString MonthlySums::heading(Amount a)
{
    switch (a) {
    case Amount::Bruta: return QStringLiteral("BRUTA");
    case Amount::Neta: return QStringLiteral("NETA");
    case Amount::Empresa: return QStringLiteral("EMPRESA");
    // The tax amount has no heading word, so an empty string is returned.
    case Amount::Tasas: break;
    }
    return {};
}

} // namespace ravelmon::collection_reports
