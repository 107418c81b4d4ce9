/*
 * Builds the gaming-tax listing in two steps. prepareGamingTax finds, for each machine, the
 * installation in force on the accrual date of the chosen period. It writes one row per machine,
 * with the quarterly and half-yearly amounts, into the listings database's TasasComunidad table.
 * TFLisTasasComunidad then reads that table back, sorted by province, and prints it with province
 * and overall totals. The table is the only state the two share, so the listing shows whatever the
 * last preparation wrote and must be made after it.
 */
#include "gaming_tax.h"

#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/errors.h"
#include "platform/schema.h"
#include "platform/session.h"

namespace ravelmon::invoicing {

namespace {
// Client code whose installations are left out of the listing entirely.
const QString Desguace = QStringLiteral("99998");
// Client code whose machines get the reduced amounts (trimestreBaja, semestreBaja) instead of the
// normal ones.
const QString BajaTemporal = QStringLiteral("99997");
} // namespace

const QStringList &accrualPeriods()
{
    static const QStringList periods{QStringLiteral("1T"), QStringLiteral("2T"), QStringLiteral("3T"),
                                     QStringLiteral("4T"), QStringLiteral("1S"), QStringLiteral("2S")};
    return periods;
}

std::optional<QDate> accrualDate(const QString &periodo, int ejercicio)
{
    // The period must be one of accrualPeriods(). "1T", "2T" and "1S" fall due in January and the
    // rest in July, so "2S" with year Y gives 1 July of Y.
    const int at = int(accrualPeriods().indexOf(periodo));
    if (at < 0 || ejercicio < 1)
        return std::nullopt;
    const bool july = periodo == QLatin1String("3T") || periodo == QLatin1String("4T") || periodo == QLatin1String("2S");
    return QDate(ejercicio, july ? 7 : 1, 1);
}

int prepareGamingTax(Session &s, const GamingTaxRequest &r)
{
    const auto accrual = accrualDate(r.periodo, r.ejercicio);
    if (!accrual) {
        s.msg().warning(QStringLiteral(" Debe especificar el periodo de devengos "));
        throw Abort();
    }
    // The company only names the rows: the chosen one, else the first.
    QVariant empresa = scalar(s.db(), QStringLiteral("SELECT Empresa FROM Empresa WHERE Control = :c"),
                              {{QStringLiteral(":c"), r.empresa}});
    // An empty company code, or one with no row in Empresa, falls back to the company with the
    // lowest Control.
    if (r.empresa.isEmpty() || empresa.isNull())
        empresa = scalar(s.db(), QStringLiteral("SELECT Empresa FROM Empresa ORDER BY Control"));

    // Each machine's last installation on or before the accrual date, where it then stood.
    QString sql = QStringLiteral("SELECT i.Maquina, m.Modelo, m.Serie, c.Local, c.Provincia, i.CodLocal FROM Instala i "
                                 "JOIN (SELECT Maquina, MAX(Fecha) AS Fecha FROM Instala WHERE Fecha <= :fecha");
    // The subquery keeps each machine's latest date on or before the accrual date, and the join
    // back on machine and date gives that installation's row. The machine filter goes inside the
    // subquery, so only that machine's history is searched.
    QVariantMap binds{{QStringLiteral(":fecha"), *accrual}, {QStringLiteral(":desguace"), Desguace}};
    if (!r.maquina.isEmpty()) {
        sql += QStringLiteral(" AND Maquina = :maquina");
        binds.insert(QStringLiteral(":maquina"), r.maquina);
    }
    // The inner join to Clientes drops installations whose client code is not in Clientes, while
    // the left join keeps machines missing from MAQUINAS, with an empty model and serial. The
    // excluded client is removed only after the latest installation is chosen, so a machine last
    // moved there before the date is listed nowhere.
    sql += QStringLiteral(" GROUP BY Maquina) u ON u.Maquina = i.Maquina AND u.Fecha = i.Fecha "
                          "JOIN Clientes c ON c.Codigo = i.CodLocal "
                          "LEFT JOIN MAQUINAS m ON m.Codigo = i.Maquina "
                          "WHERE i.CodLocal <> :desguace");
    // The client test applies to the installation already chosen, so a machine that left this
    // client before the accrual date is not listed for it.
    if (!r.cliente.isEmpty()) {
        sql += QStringLiteral(" AND i.CodLocal = :cliente");
        binds.insert(QStringLiteral(":cliente"), r.cliente);
    }
    sql += QStringLiteral(" ORDER BY i.Maquina");
    SqlQuery q(s.db(), sql);
    q.bindAll(binds).exec(QStringLiteral("buscando las instalaciones a la fecha de devengo"));

    // ensureTable creates TasasComunidad in the listings database when it is missing. The delete
    // and every insert run in one transaction, committed once after the last row.
    Database &temp = s.tempDb();
    temp.ensureTable(temp.schema().get(QStringLiteral("TasasComunidad")));
    Transaction tx(temp);
    execute(temp, QStringLiteral("DELETE FROM TasasComunidad"));
    int rows = 0;
    while (q.next()) {
        // Column 5 is the installation's client code, which decides between the reduced and the
        // normal amounts.
        const bool baja = q.value(5).toString() == BajaTemporal;
        SqlQuery ins(temp, QStringLiteral("INSERT INTO TasasComunidad (Codigo, Modelo, Serie, Cliente, Provincia, Empresa, "
                                          "CuotaTri, CuotaSem) VALUES (:c, :m, :s, :l, :p, :e, :t, :h)"));
        ins.bindAll({{QStringLiteral(":c"), q.value(0)},
                     {QStringLiteral(":m"), q.value(1)},
                     {QStringLiteral(":s"), q.value(2)},
                     {QStringLiteral(":l"), q.value(3)},
                     {QStringLiteral(":p"), q.value(4)},
                     {QStringLiteral(":e"), empresa},
                     {QStringLiteral(":t"), QVariant::fromValue(baja ? r.trimestreBaja : r.trimestreNormal)},
                     {QStringLiteral(":h"), QVariant::fromValue(baja ? r.semestreBaja : r.semestreNormal)}})
            .exec(QStringLiteral("llenando la tabla de tasas"));
        ++rows;
    }
    tx.commit();
    return rows;
}

// ------------------------------------------------------------------ layout

TFLisTasasComunidad::TFLisTasasComunidad(Session &s, const GamingTaxRequest &request)
    : s_(s), lay_(QStringLiteral("Listado de Máquinas"))
{
    using namespace report;
    // Sorted by province first because the group below breaks on Provincia; rows out of that order
    // would split one province into several groups.
    query_ = std::make_unique<SqlQuery>(s_.tempDb(), QStringLiteral("SELECT * FROM TasasComunidad ORDER BY Provincia, Codigo"));
    rows_ = std::make_unique<QuerySource>(*query_);
    lay_.setSource(rows_.get());
    const QString control = request.empresa.isEmpty() ? QString() : QStringLiteral("CONTROL : ") + request.empresa;
    // On each print the page header starts again from an empty band and takes the session's
    // current company name. The control subtitle is empty when no company was asked for.
    lay_.beforePrint = [this, control](Layout &l) {
        l.pageHeader = Band();
        l.pageHeader.printableWidth = l.printableWidth();
        l.addStandardHeader(currentCompanyName(s_), QStringLiteral("Listado de Tasas"), {control, QStringLiteral("TIPO LISTADO: POR PROVINCIA")});
    };
    lay_.setColumns({
        {QStringLiteral("Cód."), QStringLiteral("Codigo"), 12},
        {QStringLiteral("Modelo"), QStringLiteral("Modelo"), 34},
        {QStringLiteral("Serie"), QStringLiteral("Serie"), 22},
        {QStringLiteral("Empresa"), QStringLiteral("Empresa"), 34},
        {QStringLiteral("Ubicación actual"), QStringLiteral("Cliente"), 40},
        {QStringLiteral("Cuota trim."), QStringLiteral("CuotaTri"), 20, Align::Right, Format::MoneyEuro, true},
        {QStringLiteral("Cuota Sem"), QStringLiteral("CuotaSem"), 20, Align::Right, Format::MoneyEuro, true},
    });
    Group &g = lay_.addGroup(QStringLiteral("Provincia"));
    g.header.field(0, 1, 100, 5, QStringLiteral("Provincia"), Format::Text, Align::Left, bold(9));
    g.header.height = 6.5;
    g.footer.field(0, 1, 60, 4.5, QStringLiteral("Provincia"), Format::Text, Align::Left, bold());
    g.footer.addTotals(lay_.columns(), QString());
    g.footer.text(62, 1, 40, 4.5, QStringLiteral("TOTALES "), bold(), Align::Right);
    lay_.summary.addTotals(lay_.columns(), QStringLiteral("TOTALES ACUMULADOS "));
    lay_.addStandardFooter();
}

TFLisTasasComunidad::~TFLisTasasComunidad() = default;

std::shared_ptr<report::Document> TFLisTasasComunidad::render()
{
    report::RenderOptions opt;
    // The printed time comes from the session's clock.
    opt.printedAt = s_.clock().now();
    return report::render(lay_, opt);
}

} // namespace ravelmon::invoicing
