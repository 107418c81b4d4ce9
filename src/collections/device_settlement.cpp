/*
 * Builds the printed settlement of one device's staged data. It reads totals from the staged
 * voucher, loan, load, collection and count tables. It lists the collections with client and
 * machine names taken from the main database, and it can add movement reports. The constructor
 * reads the format, the order and per-company printing from the settings record. build then makes
 * one SettlementUnit per company in the staged collections, or one unit for the whole device. Each
 * unit owns its row sources next to the layouts that read them through raw pointers, so the two
 * live and die together.
 */
#include "device_settlement.h"

#include "device_staging.h"

#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/session.h"
#include "platform/sql_condition.h"

#include <QSqlRecord>

namespace ravelmon::collections {

using namespace report;

namespace {

QString stl(const char *s) { return QString::fromUtf8(s); }

// A SUM over no rows returns NULL, which reads here as zero money.
Money sumOf(const QVariant &v) { return v.isNull() ? Money() : Money::fromDb(v); }
QString euros(Money m) { return formatValue(QVariant::fromValue(m), Format::MoneyEuro); }

// A condition over a list of codes; an empty list matches nothing.
struct CodeList {
    QString where;
    QVariantMap binds;
    bool none = false;
};
CodeList inList(const QString &column, const QStringList &codes)
{
    if (codes.isEmpty())
        return {{}, {}, true};
    // Callers append the condition's text right after the table name and pass its binds alongside.
    const SqlCondition c = anyOf(column, codes);
    return {c.where(), c.binds(), false};
}

std::vector<QVariantMap> rowsOf(SqlQuery &q)
{
    std::vector<QVariantMap> rows;
    while (q.next()) {
        QVariantMap m;
        // Each row becomes a map keyed by the query's field names.
        const QSqlRecord r = q.record();
        for (int i = 0; i < r.count(); ++i)
            m.insert(r.fieldName(i), q.value(i));
        rows.push_back(std::move(m));
    }
    return rows;
}

void moneyFields(std::vector<QVariantMap> &rows, const QStringList &fields)
{
    // Missing or null fields are left as they are. The others become Money, so the layouts format
    // and total them as money.
    for (auto &r : rows)
        for (const QString &f : fields)
            if (r.contains(f) && !r.value(f).isNull())
                r[f] = QVariant::fromValue(Money::fromDb(r.value(f)));
}

QString dateText(const QVariant &v) { return formatValue(v, Format::Date); }

} // namespace

std::vector<report::Layout *> SettlementUnit::detailReports() const
{
    std::vector<Layout *> out;
    // The unit keeps ownership; the pointers are valid only while the unit lives.
    for (const auto &l : detail)
        out.push_back(l.get());
    return out;
}

QStringList DeviceSettlement::choices()
{
    return {stl("Imprimir sólo Recaudaciones y Liquidación"), stl("Imprimir también detalle de Cobros y Pagos")};
}

DeviceSettlement::DeviceSettlement(Session &s, QString device, QString collector)
    : s_(s), device_(std::move(device)), collector_(std::move(collector))
{
    // Called only for its check, which refuses a device outside the list before any setting is
    // read.
    stagingTable("RecPDA", device_);   // refuses a device outside the list
    Dataset &p = s_.perundal();
    if (!p.isActive())
        p.open();
    // When the settings record has no row, the format, the order and per-company printing keep
    // their defaults.
    if (!p.isEmpty()) {
        format_ = int(p.field(stl("FormatoLiq")).asInt());
        order_ = int(p.field(stl("OrdenLiqui")).asInt());
        perCompany_ = p.field(stl("ImpLiquiPorEmpresa")).asBool();
    }
}

QStringList DeviceSettlement::companies() const
{
    // Distinct companies of the device's staged collections, sorted. A company with only vouchers
    // or loans staged is not listed.
    return columnTexts(stagingDatabase(s_),
                       stl("SELECT DISTINCT Empresa FROM ") + stagingTable("RecPDA", device_) + stl(" ORDER BY Empresa"));
}

QStringList DeviceSettlement::companyClients(const QString &company) const
{
    // Read from the main database: every client of the company, whether staged or not.
    return columnTexts(s_.db(), stl("SELECT Codigo FROM Clientes WHERE Empresa = :e"), {{stl(":e"), company}});
}

QStringList DeviceSettlement::companyMachines(const QString &company) const
{
    return columnTexts(s_.db(), stl("SELECT Codigo FROM MAQUINAS WHERE Empresa = :e"), {{stl(":e"), company}});
}

SettlementSums DeviceSettlement::sums(const QString &company, bool perCompany) const
{
    Database &aux = stagingDatabase(s_);
    SettlementSums out;
    // Per company, vouchers and loans are filtered by client, hopper loads by machine and counts
    // by CodMaquina, each through the company's codes in the main database. Collections are
    // filtered by their own Empresa column instead. For example, a company with no machines keeps
    // its load and count sums at zero, while its vouchers still add up.
    const CodeList clients = perCompany ? inList(stl("Cliente"), companyClients(company)) : CodeList{};
    const CodeList machines = perCompany ? inList(stl("Maquina"), companyMachines(company)) : CodeList{};
    const CodeList countMachines = perCompany ? inList(stl("CodMaquina"), companyMachines(company)) : CodeList{};

    // Fills one Debe/Haber pair from a staged table. An empty code list leaves the pair at zero
    // without running a query.
    auto pair = [&](const char *prefix, const CodeList &cond, Money &debe, Money &haber) {
        if (cond.none)
            return;
        SqlQuery q(aux, stl("SELECT SUM(Debe), SUM(Haber) FROM ") + stagingTable(prefix, device_) + cond.where);
        q.bindAll(cond.binds).exec(stl("leer las sumas de la liquidación"));
        if (q.next()) {
            debe = sumOf(q.value(0));
            haber = sumOf(q.value(1));
        }
    };
    pair("ValPDA", clients, out.valesDebe, out.valesHaber);
    pair("CarPDA", clients, out.otrosDebe, out.otrosHaber);
    pair("PrePDA", clients, out.prestDebe, out.prestHaber);
    pair("CarMaqPDA", machines, out.cargaDebe, out.cargaHaber);

    {
        SqlQuery q(aux, stl("SELECT SUM(EurEmpresa), SUM(EurTasas) FROM ") + stagingTable("RecPDA", device_)
                            + (perCompany ? stl(" WHERE Empresa = :e") : QString()));
        if (perCompany)
            q.bind(stl(":e"), company);
        q.exec(stl("leer las sumas de la liquidación"));
        if (q.next()) {
            out.empresa = sumOf(q.value(0));
            out.tasas = sumOf(q.value(1));
        }
    }
    // When the company has no machines, this is skipped and the five count totals stay at zero.
    if (!countMachines.none) {
        SqlQuery q(aux, stl("SELECT SUM(Fallos), SUM(Picos), SUM(Varios), SUM(Bote), SUM(Ajuste) FROM ")
                            + stagingTable("ArqPDA", device_) + countMachines.where);
        q.bindAll(countMachines.binds).exec(stl("leer las sumas de la liquidación"));
        if (q.next()) {
            out.fallos = sumOf(q.value(0));
            out.picos = sumOf(q.value(1));
            out.varios = sumOf(q.value(2));
            out.bote = sumOf(q.value(3));
            out.ajuste = sumOf(q.value(4));
        }
    }
    return out;
}

QString DeviceSettlement::companyLine(const QString &company, bool perCompany) const
{
    // Per company, the line is the company itself. Otherwise it is the single company of the
    // staged collections, or "LIQUIDACIÓN" when there are none or several.
    if (perCompany)
        return company;
    const QStringList all = companies();
    return all.size() == 1 ? all.first() : stl("LIQUIDACIÓN");
}

QStringList DeviceSettlement::headerLines(const QString &company, bool perCompany) const
{
    return {companyLine(company, perCompany), stl("DISPOSITIVO : ") + device_, stl("RECAUDADOR : ") + collector_};
}

std::vector<QVariantMap> DeviceSettlement::collections(const QString &company, bool perCompany) const
{
    // Collections of the same date and hour both print: the order is the query's, not an index's.
    const QString order = order_ == 1 ? stl(" ORDER BY Fecha, Hora, CodLocal, Maquina")
                                      : stl(" ORDER BY Fecha, CodLocal, Maquina");
    // Order setting 1 adds the hour within each date; any other setting sorts by date, client and
    // machine only. Per company, only rows whose Empresa matches are taken.
    SqlQuery q(stagingDatabase(s_), stl("SELECT * FROM ") + stagingTable("RecPDA", device_)
                                        + (perCompany ? stl(" WHERE Empresa = :e") : QString()) + order);
    if (perCompany)
        q.bind(stl(":e"), company);
    q.exec(stl("leer las recaudaciones del dispositivo"));
    auto rows = rowsOf(q);
    moneyFields(rows, {stl("EurBruto"), stl("EurTasas"), stl("EurEmpresa"), stl("EurLocal"), stl("Diferencia"), stl("Fijo")});
    // Names come from the main database, one query per row. An unknown client or machine gives an
    // empty name.
    for (auto &r : rows) {
        r[stl("NombreCli")] = scalar(s_.db(), stl("SELECT Local FROM Clientes WHERE Codigo = :c"),
                                   {{stl(":c"), r.value(stl("CodLocal"))}}).toString();
        r[stl("ModeloMaq")] = scalar(s_.db(), stl("SELECT Modelo FROM MAQUINAS WHERE Codigo = :m"),
                                   {{stl(":m"), r.value(stl("Maquina"))}}).toString();
    }
    return rows;
}

std::vector<QVariantMap> DeviceSettlement::movements(const char *prefix, const QString &company, bool perCompany,
                                                     bool byMachine) const
{
    // When not per company, the empty condition takes the whole table. Per company, an empty code
    // list returns no rows.
    CodeList cond;
    if (perCompany)
        cond = byMachine ? inList(stl("Maquina"), companyMachines(company)) : inList(stl("Cliente"), companyClients(company));
    if (cond.none)
        return {};
    SqlQuery q(stagingDatabase(s_), stl("SELECT * FROM ") + stagingTable(prefix, device_) + cond.where);
    q.bindAll(cond.binds).exec(stl("leer los movimientos del dispositivo"));
    auto rows = rowsOf(q);
    moneyFields(rows, {stl("Debe"), stl("Haber")});
    // Hopper loads name their client in Local, the other tables in Cliente. NombreCli is looked up
    // from that code.
    const QString clientField = byMachine ? stl("Local") : stl("Cliente");
    for (auto &r : rows)
        r[stl("NombreCli")] = scalar(s_.db(), stl("SELECT Local FROM Clientes WHERE Codigo = :c"),
                                   {{stl(":c"), r.value(clientField)}}).toString();
    return rows;
}

void DeviceSettlement::settlementLayout(SettlementUnit &u, std::vector<QVariantMap> rows) const
{
    // Format 2 selects layout B: no date column, narrower money columns, and added entry, exit and
    // payout columns.
    const bool b = format_ == 2;
    auto src = std::make_unique<VectorSource>(std::move(rows));
    // Layout B's average payout, over the lines printed.
    double premios = 0;
    int n = 0;
    // Walks the source once to count the rows and add up the payouts. For example, three rows at
    // 10, 20 and 30 give n = 3 and an average of 20,00 under the % column.
    for (bool more = src->first(); more; more = src->next(), ++n)
        premios += src->value(stl("Premios")).toDouble();

    auto lay = std::make_unique<Layout>(stl("Liquidación"));
    lay->setSource(src.get());
    // A non-empty company marks a per-company unit, so the header names it.
    const QStringList lines = headerLines(u.company, !u.company.isEmpty());
    lay->addStandardHeader(lines.first(), stl("Liquidación de Recaudaciones"), lines.mid(1));

    std::vector<ColumnDef> cols;
    if (!b)
        cols.push_back({stl("Fecha"), {}, 24, Align::Left, Format::Auto, false, [](const RowSource &r) {
                            return dateText(r.value(stl("Fecha"))) + ' ' + formatValue(r.value(stl("Hora")), Format::Time);
                        }});
    cols.push_back({stl("Cliente"), {}, b ? 42.0 : 42.0, Align::Left, Format::Auto, false, [](const RowSource &r) {
                        return r.value(stl("CodLocal")).toString() + ' ' + r.value(stl("NombreCli")).toString();
                    }});
    cols.push_back({stl("Máquina"), {}, b ? 26.0 : 28.0, Align::Left, Format::Auto, false, [](const RowSource &r) {
                        return r.value(stl("Maquina")).toString() + ' ' + r.value(stl("ModeloMaq")).toString();
                    }});
    const double w = b ? 13 : 15;
    cols.push_back({stl("Bruto"), stl("EurBruto"), w, Align::Right, Format::Money});
    cols.push_back({stl("Gastos"), stl("EurTasas"), w, Align::Right, Format::Money});
    cols.push_back({stl("Empresa"), stl("EurEmpresa"), w, Align::Right, Format::Money});
    cols.push_back({stl("Local"), stl("EurLocal"), w, Align::Right, Format::Money});
    cols.push_back({stl("Difer."), stl("Diferencia"), w, Align::Right, Format::Money});
    if (b) {
        auto whole = [](const char *f) {
            return [f](const RowSource &r) { return QString::number(qRound64(r.value(stl(f)).toDouble())); };
        };
        cols.push_back({stl("Ent."), {}, 10, Align::Right, Format::Auto, false, whole("Entrada")});
        cols.push_back({stl("Sal."), {}, 10, Align::Right, Format::Auto, false, whole("Salida")});
        cols.push_back({stl("%"), stl("Premios"), 10, Align::Right, Format::Decimal2});
    }
    // The cheque column is money, but it is left out of the totals below.
    cols.push_back({stl("Cheq."), stl("Fijo"), b ? 12.0 : 13.0, Align::Right, Format::Money});
    lay->setColumns(cols);

    // Totals under their columns.
    Band &sm = lay->summary;
    sm.hline(0.5);
    sm.text(0, 1, 30, 4.5, stl("Totales    "), bold());
    // Every money column except Fijo gets a sum that starts 8 units to the column's left and is 8
    // units wider. Layout B's % column shows the average payout instead of a sum.
    for (const auto &c : lay->columns()) {
        if (c.field == stl("Premios"))
            sm.text(c.x, 1, c.width, 4.5, n ? formatValue(premios / n, Format::Decimal2) : stl("0,00"), bold(), Align::Right);
        else if (c.format == Format::Money && c.field != stl("Fijo"))
            sm.sum(c.x - 8, 1, c.width + 8, 4.5, c.field, Format::MoneyEuro, Align::Right, bold());
    }

    // The box: vouchers and loans, collections, information, settlement.
    const SettlementSums &t = u.sums;
    // The box is laid out in band units from y = 8, below the totals line. boxTop records where
    // the frame starts.
    double y = 8;
    auto row = [&](double x, const QString &label, const QString &value, double valueX, Font f = plain()) {
        sm.text(x, y, 45, 4.5, label, f);
        sm.text(valueX, y, 28, 4.5, value, f, Align::Right);
    };
    const double boxTop = y - 1;
    sm.text(2, y, 60, 4.5, stl("VALES Y PRÉSTAMOS"), bold());
    sm.text(50, y, 28, 4.5, stl("Cobros"), bold(), Align::Right);
    sm.text(80, y, 28, 4.5, stl("Pagos"), bold(), Align::Right);
    y += 5;
    // Cobros show the Haber side of each staged table, and Pagos its Debe side.
    const std::vector<std::tuple<QString, Money, Money>> vales{
        {stl("Vales de cambio "), t.valesHaber, t.valesDebe},
        {stl("Otros vales "), t.otrosHaber, t.otrosDebe},
        {stl("Préstamos "), t.prestHaber, t.prestDebe},
        {stl("Vales carga de Hopper"), t.cargaHaber, t.cargaDebe}};
    for (const auto &[label, cobro, pago] : vales) {
        row(2, label, formatValue(QVariant::fromValue(cobro), Format::Money), 50);
        sm.text(80, y, 28, 4.5, formatValue(QVariant::fromValue(pago), Format::Money), plain(), Align::Right);
        y += 4.5;
    }
    row(2, stl("Total Cobros y Pagos "), euros(t.cobros()), 50, bold());
    sm.text(80, y, 28, 4.5, euros(t.pagos()), bold(), Align::Right);
    y += 7;

    const double top = y;
    sm.text(2, y, 60, 4.5, stl("RECAUDACIONES"), bold());
    y += 5;
    row(2, stl("Total Empresa  "), formatValue(QVariant::fromValue(t.empresa), Format::Money), 50);
    y += 4.5;
    row(2, stl("Total Tasas "), formatValue(QVariant::fromValue(t.tasas), Format::Money), 50);
    y += 4.5;
    row(2, stl("Total Recaudaciones "), formatValue(QVariant::fromValue(t.recaudaciones()), Format::Money), 50);

    // The information block starts at the same height as the collections block, to its right at x
    // 112. Its five rows end lower than the collections' three, so the settlement part, placed
    // after it, sits below both.
    y = top;
    sm.text(112, y, 60, 4.5, stl("INFORMACIÓN"), bold());
    y += 5;
    for (const auto &[label, value] : std::vector<std::pair<QString, Money>>{
             {stl("Fallos "), t.fallos}, {stl("Picos "), t.picos}, {stl("Varios "), t.varios}, {stl("Bote "), t.bote},
             {stl("Ajuste "), t.ajuste}}) {
        row(112, label, formatValue(QVariant::fromValue(value), Format::Money), 150);
        y += 4.5;
    }

    y += 2;
    sm.text(2, y, 60, 4.5, stl("LIQUIDACIÓN"), bold());
    y += 5;
    row(2, stl("Total Recaudaciones "), euros(t.recaudaciones()), 50);
    y += 4.5;
    row(2, stl("Total Cobros "), euros(t.cobros()), 50);
    y += 4.5;
    row(2, stl("Total Pagos "), euros(t.pagos()), 50);
    y += 4.5;
    row(2, stl("TOTAL A LIQUIDAR "), euros(t.aLiquidar()), 50, bold(9));
    // The frame spans the printable width and reaches 6 units below the last line; the band ends 2
    // units lower still.
    sm.box(0, boxTop, lay->printableWidth(), y + 6 - boxTop);
    sm.height = y + 8;

    lay->addStandardFooter();
    // The source is stored in the unit beside the layout that points at it. Moving the unique_ptr
    // leaves that pointer valid.
    u.sources.push_back(std::move(src));
    u.settlement = std::move(lay);
}

void DeviceSettlement::detailLayouts(SettlementUnit &u, bool perCompany) const
{
    // Title page.
    auto titleRows = std::make_unique<VectorSource>(std::vector<QVariantMap>{QVariantMap{}});
    auto title = std::make_unique<Layout>(stl("Informe financiero"));
    title->setSource(titleRows.get());
    title->detail.text(0, 20, title->printableWidth(), 8, stl("Movimientos financieros"), bold(14), Align::Center);
    double y = 32;
    for (const QString &line : headerLines(u.company, perCompany)) {
        title->detail.text(0, y, title->printableWidth(), 6, line, bold(10), Align::Center);
        y += 7;
    }
    title->detail.height = y;
    title->detail.newPageAfter = true;
    u.sources.push_back(std::move(titleRows));
    u.detail.push_back(std::move(title));

    struct Kind {
        const char *prefix;
        const char *heading;
        bool byMachine;
    };
    // Four movement reports, with hopper loads taken by machine. Each report is built even when it
    // has no rows.
    for (const Kind &k : {Kind{"PrePDA", "Movimientos de Préstamos Recaudación", false},
                          Kind{"ValPDA", "Movimientos de Vales de cambio", false},
                          Kind{"CarPDA", "Movimientos de Vales varios", false},
                          Kind{"CarMaqPDA", "Movimientos de Vales de carga de Hopper", true}}) {
        auto src = std::make_unique<VectorSource>(movements(k.prefix, u.company, perCompany, k.byMachine));
        auto lay = std::make_unique<Layout>(stl(k.heading));
        lay->setSource(src.get());
        lay->addStandardHeader(QString(), stl(k.heading));
        const QString clientField = k.byMachine ? stl("Local") : stl("Cliente");
        std::vector<ColumnDef> cols{
            {stl("Fecha"), stl("Fecha"), 22, Align::Left, Format::Date},
            {stl(" Cliente"), {}, 60, Align::Left, Format::Auto, false, [clientField](const RowSource &r) {
                 return r.value(clientField).toString() + ' ' + r.value(stl("NombreCli")).toString();
             }},
        };
        // By machine, a 14-wide Máq. column is added and the concept narrows from 58 to 44, so
        // both kinds total 184 wide.
        if (k.byMachine)
            cols.push_back({stl("Máq."), stl("Maquina"), 14});
        cols.push_back({stl(" Concepto"), stl("Concepto"), k.byMachine ? 44.0 : 58.0});
        // Pagos read Debe and Cobros read Haber, as in the settlement box.
        cols.push_back({stl("Pagos"), stl("Debe"), 22, Align::Right, Format::Money});
        cols.push_back({stl("Cobros"), stl("Haber"), 22, Align::Right, Format::Money});
        lay->setColumns(cols);
        Band &sm = lay->summary;
        sm.hline(0.5);
        sm.text(0, 1, 40, 4.5, stl("TOTALES    "), bold());
        for (const auto &c : lay->columns())
            if (c.format == Format::Money)
                sm.sum(c.x - 8, 1, c.width + 8, 4.5, c.field, Format::MoneyEuro, Align::Right, bold());
        sm.count(0, 6, 40, 4.5, stl("Registros:  "));
        sm.height = 11;
        lay->addStandardFooter();
        u.sources.push_back(std::move(src));
        u.detail.push_back(std::move(lay));
    }
}

std::unique_ptr<SettlementUnit> DeviceSettlement::buildUnit(const QString &company, bool perCompany,
                                                            bool withDetail) const
{
    auto u = std::make_unique<SettlementUnit>();
    // When not per company, the company is left empty; settlementLayout and the header read that
    // as a whole-device unit.
    u->company = perCompany ? company : QString();
    u->sums = sums(company, perCompany);
    auto rows = collections(company, perCompany);
    u->collections = int(rows.size());
    // With no collections, no settlement layout is made. The unit still carries its sums and its
    // count, and its detail when asked for.
    if (!rows.empty())
        settlementLayout(*u, std::move(rows));
    if (withDetail)
        detailLayouts(*u, perCompany);
    return u;
}

std::vector<std::unique_ptr<SettlementUnit>> DeviceSettlement::build(bool withDetail) const
{
    std::vector<std::unique_ptr<SettlementUnit>> out;
    // Per company, this makes one unit for each company in the staged collections, or none when no
    // collection is staged. Otherwise it makes a single unit for the whole device.
    if (perCompany_) {
        for (const QString &c : companies())
            out.push_back(buildUnit(c, true, withDetail));
    } else {
        out.push_back(buildUnit(QString(), false, withDetail));
    }
    return out;
}

} // namespace ravelmon::collections
