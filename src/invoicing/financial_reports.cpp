/*
 * Builds the financial reports over the loan, voucher, hopper-load and machine-expense ledgers and
 * over the collection transfers. FinancialSelection keeps the form's control rules, financialCheck
 * validates a FinancialRequest, and financialQuery turns the request into SQL with positional
 * binds for the ledger detail, sums and balances, movements and transfers. General balances are
 * not queried that way: generalBalances computes them in memory from per-owner sums of each
 * ledger. FinancialReport picks one of three builders by kind, giving its Layout either a
 * query-backed row source or a vector of balance rows, plus header lines, columns, bands and
 * totals.
 */
#include "financial_reports.h"

#include <QHash>

#include "platform/database.h"
#include "platform/errors.h"
#include "platform/session.h"
#include "platform/sql_condition.h"

namespace ravelmon::invoicing {

// Captions for the seven account choices; everywhere else in this file an account travels as its
// index from 0 to 6.
const QStringList &financialAccounts()
{
    static const QStringList items{QStringLiteral("Préstamos de Empresa"), QStringLiteral("Préstamos de Recaudación"),
                                   QStringLiteral("Préstamos varios"),     QStringLiteral("Vales de cambio"),
                                   QStringLiteral("Vales Varios"),         QStringLiteral("Vales carga de Hopper"),
                                   QStringLiteral("Gastos de maquinas")};
    return items;
}

const QStringList &financialKinds()
{
    static const QStringList items{QStringLiteral("Detalle de una Cuenta"), QStringLiteral("Sumas y Saldos de una Cuenta"),
                                   QStringLiteral("Movimientos generales"), QStringLiteral("Saldos Generales"),
                                   QStringLiteral("Transferencias bancarias")};
    return items;
}

// Maps an account index to its ledger table name; any index outside 0..6, such as the -1 that
// means no account, gives an empty string.
QString accountTable(int account)
{
    static const char *tables[] = {"Prestamos", "PrestamosRec", "PrestamosPer", "Vales", "ValesCarga", "CargasMaq", "GastosMaq"};
    return account >= 0 && account < 7 ? QString::fromLatin1(tables[account]) : QString();
}

// ------------------------------------------------------------------ control rules

void FinancialSelection::shown(int tag)
{
    // Showing the form starts from the ledger detail with no account, so accountChanged below
    // applies its Detalle rules.
    informe = Detalle;
    cuenta = -1;
    // A tag of 0..6 preselects that account; any other tag only empties client and machine.
    if (tag >= 0 && tag < 7)
        accountChanged(tag);
    else {
        cliente.clear();
        maquina.clear();
    }
    // Filters start off whatever the tag was.
    filtrosOn = false;
}

void FinancialSelection::kindChanged(int kind)
{
    informe = kind;
    // Later kind-specific steps override these defaults, so their order matters: for
    // Transferencias, filtrosOn is set true here and set back to false at the end.
    if (kind != Detalle) {
        filtrosOn = true;
        cliente.clear();
        maquina.clear();
        clienteOn = maquinaOn = false;
    } else {
        filtrosOn = false;
        clienteOn = maquinaOn = true;
    }
    // The inactive-clients option is cleared and only shown for general balances, the one kind
    // without a period.
    inactivos = false;
    inactivosShown = kind == SaldosGenerales;
    fechasOn = kind != SaldosGenerales;
    // General balances filter by one client; maquinaOn stays false from the step above.
    if (kind == SaldosGenerales)
        clienteOn = true;
    if (kind == Movimientos)
        clienteOn = maquinaOn = true;
    // Changing the kind always drops the chosen account.
    cuenta = -1;
    if (kind == Transferencias) {
        fechasOn = clienteOn = maquinaOn = true;
        filtrosOn = false;
    }
}

void FinancialSelection::accountChanged(int account)
{
    // Enables and empties the client and machine controls from the kind in effect and from whether
    // the account is kept per client or per machine; kinds not matched below leave the controls
    // untouched.
    cuenta = account;
    const auto noClient = [this] { cliente.clear(); clienteOn = false; };
    const auto noMachine = [this] { maquina.clear(); maquinaOn = false; };
    if (informe == Detalle) {
        // Machine ledger in detail: a machine, no client. Hopper loads also allow a client, which
        // still starts empty because noClient ran first.
        if (machineAccount(account)) {
            noClient();
            maquinaOn = true;
            // The hopper loads keep the client where each load was made.
            if (account == CtaCargasMaq)
                clienteOn = true;
        } else if (clientAccount(account)) {
            clienteOn = true;
            noMachine();
        }
    } else if (informe == Movimientos) {
        // Movements allow both filters except on GastosMaq, which loses the client; client ledgers
        // then lose the machine again.
        if (account != CtaGastosMaq)
            clienteOn = maquinaOn = true;
        else
            noClient();
        if (clientAccount(account))
            noMachine();
    } else if (informe == SumasSaldos && account == CtaCargasMaq) {
        // Of the account choices, only hopper loads reopen both filters for sums and balances.
        clienteOn = maquinaOn = true;
    }
}

// ------------------------------------------------------------------ checks and statements

QString financialCheck(const FinancialRequest &r)
{
    // Checks run in order and only the first failing message is returned; an empty string lets the
    // request go ahead. Kinds whose value is at most Movimientos need an account.
    if (r.cuenta < 0 && r.informe <= Movimientos)
        return QStringLiteral("Debe seleccionar cuenta financiera");
    if (r.informe == Detalle && clientAccount(r.cuenta) && r.cliente.trimmed().isEmpty())
        return QStringLiteral("Debe seleccionar el cliente");
    if (r.informe == Detalle && machineAccount(r.cuenta) && r.maquina.trimmed().isEmpty())
        return QStringLiteral("Debe seleccionar la máquina");
    // Transfers need a minimum above zero and both dates; a zero minimum fails.
    if (r.informe == Transferencias && (r.minimo <= Money() || isEmptyDateText(r.desde) || isEmptyDateText(r.hasta)))
        return QStringLiteral("Obligatorio Periodo e Importe mínimo");
    return {};
}

namespace {

// Ledger order: the date, the time where kept, then the order of writing.
QString finLedgerOrder(int account)
{
    // Only CtaVales and CtaCargasMaq get the Hora key.
    const bool withTime = account == CtaVales || account == CtaCargasMaq;
    return withTime ? QStringLiteral(" ORDER BY Fin.Fecha, Fin.Hora, Fin.Id") : QStringLiteral(" ORDER BY Fin.Fecha, Fin.Id");
}

void finAddPeriod(SqlCondition &c, const FinancialRequest &r)
{
    // A bound that listingDate returns invalid adds no condition, so either end of the period may
    // stay open.
    const QDate desde = parties::listingDate(r.desde, QStringLiteral("Desde fecha "));
    const QDate hasta = parties::listingDate(r.hasta, QStringLiteral("Hasta fecha "));
    if (desde.isValid())
        c.add(QStringLiteral("Fin.Fecha >= ?"), {desde});
    if (hasta.isValid())
        c.add(QStringLiteral("Fin.Fecha <= ?"), {hasta});
}

void finAddCompanyAndZone(SqlCondition &c, const FinancialRequest &r)
{
    // The conditions name the Clientes alias Cli, so only statements that join Clientes as Cli may
    // use this.
    if (!r.empresa.trimmed().isEmpty())
        c.add(QStringLiteral("Cli.Empresa = ?"), {r.empresa.trimmed()});
    if (!r.zona.trimmed().isEmpty())
        c.add(QStringLiteral("Cli.Zona = ?"), {r.zona.trimmed()});
}

} // namespace

// Builds the statement and its binds for every kind but general balances. Each optional filter
// adds a condition only when its text is non-empty after trimming, and c.where() always goes
// between the FROM part and the ORDER BY or GROUP BY.
parties::ListingQuery financialQuery(const FinancialRequest &r)
{
    const QString table = accountTable(r.cuenta);
    const QString cliente = r.cliente.trimmed();
    const QString maquina = r.maquina.trimmed();
    SqlCondition c;
    QString sql;
    switch (r.informe) {
    case Detalle:
    case SumasSaldos:
        // Only sums and balances join Clientes; the detail statement reads the ledger alone, where
        // the company and zone conditions would name a missing alias.
        if (r.informe == SumasSaldos)
            finAddCompanyAndZone(c, r);
        finAddPeriod(c, r);
        if (clientAccount(r.cuenta) && !cliente.isEmpty())
            c.add(QStringLiteral("Fin.Cliente = ?"), {cliente});
        if (machineAccount(r.cuenta) && !maquina.isEmpty())
            c.add(QStringLiteral("Fin.Maquina = ?"), {maquina});
        // Hopper loads keep the client in Fin.Local, so the client filter goes on that column.
        if (r.cuenta == CtaCargasMaq && !cliente.isEmpty())
            c.add(QStringLiteral("Fin.Local = ?"), {cliente});
        if (r.informe == Detalle) {
            sql = QStringLiteral("SELECT Fin.* FROM %1 Fin").arg(table) + c.where() + finLedgerOrder(r.cuenta);
        } else if (clientAccount(r.cuenta)) {
            // One row per client: COALESCE turns a sum with no values into 0, and TSaldo is debe
            // minus haber, e.g. 300 debe and 120 haber give 180.
            sql = QStringLiteral("SELECT Fin.Cliente AS Codigo, Cli.Local AS Local, COALESCE(SUM(Fin.Debe), 0) AS TDebe, "
                                 "COALESCE(SUM(Fin.Haber), 0) AS THaber, "
                                 "COALESCE(SUM(Fin.Debe), 0) - COALESCE(SUM(Fin.Haber), 0) AS TSaldo "
                                 "FROM %1 Fin LEFT JOIN Clientes Cli ON Fin.Cliente = Cli.Codigo")
                      .arg(table)
                  + c.where() + QStringLiteral(" GROUP BY Fin.Cliente, Cli.Local ORDER BY Fin.Cliente");
        } else {
            // The hopper loads name the client of each load; the expenses only the machine,
            // whose client is where it stands now.
            const QString local = r.cuenta == CtaCargasMaq ? QStringLiteral("Fin.Local") : QStringLiteral("Maq.Local");
            // %2 is the client column chosen above and appears in the select, the join, the
            // grouping and the order; for hopper loads a machine that served several clients gives
            // one row per client.
            sql = QStringLiteral("SELECT Fin.Maquina AS Maquina, %2 AS Codigo, Cli.Local AS Local, Maq.Modelo AS Modelo, "
                                 "Maq.Permiso AS Permiso, Maq.Guia AS Guia, Maq.Serie AS Serie, "
                                 "COALESCE(SUM(Fin.Debe), 0) AS TDebe, COALESCE(SUM(Fin.Haber), 0) AS THaber, "
                                 "COALESCE(SUM(Fin.Debe), 0) - COALESCE(SUM(Fin.Haber), 0) AS TSaldo "
                                 "FROM %1 Fin LEFT JOIN MAQUINAS Maq ON Fin.Maquina = Maq.Codigo "
                                 "LEFT JOIN Clientes Cli ON %2 = Cli.Codigo")
                      .arg(table, local)
                  + c.where()
                  + QStringLiteral(" GROUP BY Fin.Maquina, %1, Cli.Local, Maq.Modelo, Maq.Permiso, Maq.Guia, Maq.Serie "
                                   "ORDER BY Fin.Maquina, %1")
                        .arg(local);
        }
        break;
    case Movimientos: {
        // Movements join Clientes for every account, so company and zone always apply here.
        finAddCompanyAndZone(c, r);
        finAddPeriod(c, r);
        if (machineAccount(r.cuenta) && !maquina.isEmpty())
            c.add(QStringLiteral("Fin.Maquina = ?"), {maquina});
        if (clientAccount(r.cuenta) && !cliente.isEmpty())
            c.add(QStringLiteral("Fin.Cliente = ?"), {cliente});
        if (r.cuenta == CtaCargasMaq && !cliente.isEmpty())
            c.add(QStringLiteral("Fin.Local = ?"), {cliente});
        // The shared columns end in a comma; each branch completes them with Maquina and Modelo,
        // as empty strings for client ledgers, so every account yields the same column set.
        const QString cols = QStringLiteral("SELECT Fin.Fecha AS Fecha, Fin.Concepto AS Concepto, Fin.Debe AS Debe, "
                                            "Fin.Haber AS Haber, Cli.Codigo AS CodCli, Cli.Local AS NomCli, ");
        // Three FROM parts: client ledgers reach the client through Fin.Cliente, CargasMaq through
        // Fin.Local, and the remaining case, GastosMaq, through the machine's current Local.
        if (clientAccount(r.cuenta))
            sql = cols + QStringLiteral("'' AS Maquina, '' AS Modelo FROM %1 Fin LEFT JOIN Clientes Cli ON Fin.Cliente = Cli.Codigo")
                             .arg(table);
        else if (r.cuenta == CtaCargasMaq)
            sql = cols + QStringLiteral("Fin.Maquina AS Maquina, Maq.Modelo AS Modelo FROM CargasMaq Fin "
                                        "LEFT JOIN Clientes Cli ON Fin.Local = Cli.Codigo "
                                        "LEFT JOIN MAQUINAS Maq ON Fin.Maquina = Maq.Codigo");
        else
            sql = cols + QStringLiteral("Fin.Maquina AS Maquina, Maq.Modelo AS Modelo FROM GastosMaq Fin "
                                        "LEFT JOIN MAQUINAS Maq ON Fin.Maquina = Maq.Codigo "
                                        "LEFT JOIN Clientes Cli ON Maq.Local = Cli.Codigo");
        sql += c.where() + finLedgerOrder(r.cuenta);
        break;
    }
    case Transferencias:
        finAddPeriod(c, r);
        // Transfers read Recauda, whose client column is CodLocal; no account is involved.
        if (!cliente.isEmpty())
            c.add(QStringLiteral("Fin.CodLocal = ?"), {cliente});
        if (!maquina.isEmpty())
            c.add(QStringLiteral("Fin.Maquina = ?"), {maquina});
        // A zero minimum adds no condition; the amount is bound as a double.
        if (r.minimo > Money())
            c.add(QStringLiteral("Fin.EurLocal >= ?"), {r.minimo.toDouble()});
        // An inactive establishment gives no holder and no account.
        sql = QStringLiteral("SELECT Fin.Fecha AS Fecha, Fin.Hora AS Hora, Fin.CodLocal AS CodLocal, Fin.Maquina AS Maquina, "
                             "Fin.EurLocal AS EurLocal, Tit.Dni AS DNI, Tit.Titular AS TITULAR, Cli.CCC AS Ccc "
                             "FROM Recauda Fin LEFT JOIN Clientes Cli ON Cli.Codigo = Fin.CodLocal "
                             "AND (Cli.Marca IS NULL OR Cli.Marca <> 'I') "
                             "LEFT JOIN Titulares Tit ON Tit.Dni = Cli.Nif")
              + c.where() + QStringLiteral(" ORDER BY Fin.Fecha, Fin.Hora");
        break;
    default:
        // General balances also reach this branch; FinancialReport builds them through
        // generalBalances instead.
        throw UserError(QStringLiteral("Tipo de informe desconocido"));
    }
    return {sql, c.binds()};
}

// ------------------------------------------------------------------ general balances

namespace {

// Balance per owner of one ledger: sum of Debe minus sum of Haber.
QHash<QString, Money> finBalancesBy(Database &db, const QString &table, const QString &owner)
{
    // table and owner are pasted into the SQL text rather than bound; the callers in this file
    // pass fixed names. Each owner's balance is debe minus haber, e.g. 500 and 200 give 300.
    SqlQuery q(db, QStringLiteral("SELECT %2, SUM(Debe), SUM(Haber) FROM %1 GROUP BY %2").arg(table, owner));
    q.exec(QStringLiteral("sumando ") + table);
    QHash<QString, Money> out;
    while (q.next())
        out.insert(q.value(0).toString(), Money::fromDb(q.value(1)) - Money::fromDb(q.value(2)));
    return out;
}

} // namespace

// Reads every client passing the company, zone, client and activity filters, one row per machine
// standing there, each row carrying the client's five ledger balances and that machine's
// hopper-load balance. A client's rows are kept only if any balance on any of them exceeds open.
std::vector<GeneralBalanceRow> generalBalances(Database &db, const FinancialRequest &r)
{
    const Money open = Money::fromUnits(10);   // 0.001
    // Balances of ledgers 0..4, in accountTable order, later copied into pEmp, pRec, pVar, vales
    // and valesV.
    QHash<QString, Money> ledgers[5];
    for (int a = 0; a < 5; ++a)
        ledgers[a] = finBalancesBy(db, accountTable(a), QStringLiteral("Cliente"));
    const QHash<QString, Money> loads = finBalancesBy(db, QStringLiteral("CargasMaq"), QStringLiteral("Maquina"));

    SqlCondition c;
    if (!r.empresa.trimmed().isEmpty())
        c.add(QStringLiteral("Cli.Empresa = ?"), {r.empresa.trimmed()});
    if (!r.zona.trimmed().isEmpty())
        c.add(QStringLiteral("Cli.Zona = ?"), {r.zona.trimmed()});
    if (!r.cliente.trimmed().isEmpty())
        c.add(QStringLiteral("Cli.Codigo = ?"), {r.cliente.trimmed()});
    // Unless inactive clients are asked for, only clients marked A, empty or null are read.
    if (!r.inactivos)
        c.add(QStringLiteral("Cli.Marca = 'A' OR Cli.Marca IS NULL OR Cli.Marca = ''"));
    SqlQuery q(db, QStringLiteral("SELECT Cli.Codigo, Cli.Local, Maq.Codigo, Maq.Modelo FROM Clientes Cli "
                                  "LEFT JOIN MAQUINAS Maq ON Maq.Local = Cli.Codigo")
                       + c.where() + QStringLiteral(" ORDER BY Cli.Codigo, Maq.Codigo"));
    q.bindAll(c.binds()).exec(QStringLiteral("leyendo los clientes y sus máquinas"));

    std::vector<GeneralBalanceRow> out;
    std::vector<GeneralBalanceRow> client;   // the rows of the client being read
    bool anyOpen = false;
    // Appends the buffered client's rows only when one of them was open, then resets buffer and
    // flag; the query orders by client code, so a change of code ends a client.
    const auto flush = [&] {
        if (anyOpen)
            out.insert(out.end(), client.begin(), client.end());
        client.clear();
        anyOpen = false;
    };
    while (q.next()) {
        GeneralBalanceRow row;
        row.codigo = q.value(0).toString();
        // Flushing before the new row's balances are tested keeps one client's open state from
        // carrying into the next.
        if (!client.empty() && client.front().codigo != row.codigo)
            flush();
        row.local = q.value(1).toString();
        row.maquina = q.value(2).toString();
        row.modelo = q.value(3).toString();
        // Pointers let one loop fill the five fields in ledger order; a client with no ledger rows
        // gets the default Money from QHash::value.
        Money *fields[] = {&row.pEmp, &row.pRec, &row.pVar, &row.vales, &row.valesV};
        for (int a = 0; a < 5; ++a) {
            *fields[a] = ledgers[a].value(row.codigo);
            // Only a balance above open marks the client; zero and negative balances do not. The
            // same client balances repeat on every machine row.
            anyOpen = anyOpen || *fields[a] > open;
        }
        // A client with no machine comes from the left join with an empty machine code and keeps
        // the default vc.
        if (!row.maquina.isEmpty()) {
            row.vc = loads.value(row.maquina);
            anyOpen = anyOpen || row.vc > open;
        }
        client.push_back(row);
    }
    // Flushes the last client, which no change of code closes.
    flush();
    return out;
}

// ------------------------------------------------------------------ layouts

QString FinancialReport::titleFor(int kind, int account)
{
    static const char *detail[] = {"Préstamos de Empresa", "Préstamos de Recaudación", "Préstamos varios",
                                   "Vales de cambio a Clientes", "Vales varios a Clientes", "Vales carga de Hopper",
                                   "Detalle de una Cuenta "};
    static const char *sums[] = {"Saldos Préstamos de Empresa", "Saldos Préstamos de Recaudación", "Saldos Préstamos varios",
                                 "Saldos Vales de cambio a Clientes", "Saldos Vales varios a Clientes",
                                 "Saldos Vales carga de Hopper", "Sumas y Saldos "};
    static const char *moves[] = {"Moviminetos de Préstamos de Empresa", "Movimientos de Préstamos de Recaudación",
                                  "Movimientos de Préstamos varios", "Movimientos de Vales de cambio",
                                  "Movimientos de Vales varios", "Movimientos de Cargas de Hopper",
                                  "Movimientos de una Cuenta "};
    // General balances and transfers have fixed titles whatever the account.
    if (kind == SaldosGenerales)
        return QStringLiteral("Saldos Generales");
    if (kind == Transferencias)
        return QStringLiteral("Transferencias bancarias ");
    // Accounts outside 0..6, including -1, fall back to the generic seventh entry; any kind other
    // than Detalle and SumasSaldos takes the movement titles.
    const int a = account < 0 || account > 6 ? 6 : account;
    const char *const *table = kind == Detalle ? detail : kind == SumasSaldos ? sums : moves;
    return QString::fromUtf8(table[a]);
}

namespace {

// "PERIODO : DEL  <from>  AL  <to>", or "PERIODO : HASTA EL  <to>"; today without a to-date.
QString finPeriodLine(const QString &prefix, const FinancialRequest &r, const QDate &today)
{
    QString s = isEmptyDateText(r.desde) ? prefix + QStringLiteral("HASTA EL  ") : prefix + QStringLiteral("DEL  ") + r.desde + QStringLiteral("  AL  ");
    return s + (isEmptyDateText(r.hasta) ? formatDate(today) : r.hasta);
}

QString finJoined(const report::RowSource &row, const char *a, const char *b)
{
    // Trimming drops the joining space when either value is empty, so a code with no name prints
    // just the code.
    return (row.value(QLatin1String(a)).toString() + QLatin1Char(' ') + row.value(QLatin1String(b)).toString()).trimmed();
}

} // namespace

FinancialReport::FinancialReport(Session &s, const FinancialRequest &r) : lay_(QStringLiteral("Informe financiero"))
{
    // Each kind builds its own data source and bands; only the ledger kinds share
    // buildLedgerLayout.
    if (r.informe == SaldosGenerales)
        buildGeneralBalances(s, r);
    else if (r.informe == Transferencias)
        buildTransfers(s, r);
    else
        buildLedgerLayout(s, r);
}

FinancialReport::~FinancialReport() = default;

// Query-backed reports ask their row source; general balances have no rows_ and count the rows
// that generalBalances kept.
bool FinancialReport::hasRows() const { return rows_ ? rows_->hasRows() : balanceRows_ > 0; }

void FinancialReport::buildLedgerLayout(Session &s, const FinancialRequest &r)
{
    using namespace report;
    // rows_ owns the ledger rows and lay_ keeps only a pointer to them.
    rows_ = std::make_unique<parties::ListingRows>(s.db(), financialQuery(r), QStringLiteral("leyendo la cuenta financiera"));
    lay_.setSource(rows_.get());
    // An absent zone or company leaves an empty string among the header lines.
    QStringList lines{finPeriodLine(QStringLiteral("PERIODO : "), r, s.today()),
                      r.zona.trimmed().isEmpty() ? QString() : QStringLiteral("ZONA :  ") + r.zona.trimmed(),
                      r.empresa.trimmed().isEmpty() ? QString() : QStringLiteral("CONTROL : ") + r.empresa.trimmed()};
    if (r.informe == Detalle) {
        QString tit1;
        // A machine filter wins over a client; the client line shows the establishment name read
        // from Clientes.
        if (!r.maquina.trimmed().isEmpty())
            tit1 = QStringLiteral("MAQUINA : ") + r.maquina.trimmed();
        else if (!r.cliente.trimmed().isEmpty())
            tit1 = QStringLiteral("LOCAL : ")
                   + scalar(s.db(), QStringLiteral("SELECT Local FROM Clientes WHERE Codigo = :c"),
                            {{QStringLiteral(":c"), r.cliente.trimmed()}})
                         .toString();
        lines << tit1;
    }
    const QString title = titleFor(r.informe, r.cuenta);
    const QString company = currentCompanyName(s);
    const QString desde = isEmptyDateText(r.desde) ? QString() : r.desde;
    const int kind = r.informe;
    // beforePrint rebuilds the page header on every print pass from the copies captured here, so
    // it no longer depends on the request.
    lay_.beforePrint = [company, title, lines, desde, kind](Layout &l) {
        l.pageHeader = Band();
        l.pageHeader.printableWidth = l.printableWidth();
        l.addStandardHeader(company, title, lines);
        if (kind == Detalle) {
            // The balance before the page's first row: what that row's own movement undid.
            const double y = l.pageHeader.height;
            l.pageHeader.text(0, y, 35, 4.5, QStringLiteral("SALDO INICIAL"), bold(9));
            l.pageHeader.text(36, y, 25, 4.5, desde, plain(9));
            l.pageHeader.expr(150, y, 40, 4.5, [](const RowSource &row) {
                // Saldo is the balance after the row; adding back Haber and taking away Debe
                // undoes that row, e.g. Saldo 150 after a Debe of 50 gives 100.
                const Money m = Money::fromDb(row.value(QStringLiteral("Saldo"))) + Money::fromDb(row.value(QStringLiteral("Haber")))
                                - Money::fromDb(row.value(QStringLiteral("Debe")));
                return m.toString(true);
            }, Align::Right, bold(9));
            l.pageHeader.items.back().format = Format::MoneyEuro;   // a number in a workbook
            l.pageHeader.height = y + 6;
        }
    };
    if (r.informe == Detalle) {
        lay_.setColumns({
            {QStringLiteral("Fecha"), QStringLiteral("Fecha"), 22, Align::Left, Format::Date},
            {QStringLiteral(" Concepto"), QStringLiteral("Concepto"), 78},
            {QStringLiteral("Debe"), QStringLiteral("Debe"), 28, Align::Right, Format::MoneyEuro, true},
            {QStringLiteral("Haber"), QStringLiteral("Haber"), 28, Align::Right, Format::MoneyEuro, true},
            {QStringLiteral("Saldo"), QStringLiteral("Saldo"), 30, Align::Right, Format::MoneyEuro},
        });
        // Each lambda holds its own copy of the shared pointer; every printed detail row stores
        // its Saldo, so after the last row it holds the final balance shown in the summary.
        lastSaldo_ = std::make_shared<Money>();
        auto last = lastSaldo_;
        lay_.detail.onPrint = [last](BandPrint &p) {
            *last = Money::fromDb(p.row->value(QStringLiteral("Saldo")));
            return true;
        };
        // Debe and Haber carry the total flag and Saldo does not; the summary's Saldo cell is
        // added separately from the last printed row.
        lay_.summary.addTotals(lay_.columns(), QStringLiteral("TOTALES "));
        const ColumnDef &saldo = lay_.columns().back();
        lay_.summary.computed(saldo.x, 1, saldo.width, 4.5, [last] { return QVariant::fromValue(*last); }, Format::MoneyEuro, Align::Right,
                              bold());
        lay_.addStandardFooter(QStringLiteral("Máquinas Máquinas"));
    } else if (r.informe == SumasSaldos) {
        // Machine ledgers describe a row by machine data and its client, client ledgers by code
        // and name.
        const bool machine = machineAccount(r.cuenta);
        Expr description = machine ? Expr([](const RowSource &row) {
            QStringList parts;
            for (const char *f : {"Maquina", "Modelo", "Permiso", "Guia", "Serie", "Local"})
                parts << row.value(QLatin1String(f)).toString();
            return parts.join(QStringLiteral("  "));
        })
                                   : Expr([](const RowSource &row) { return finJoined(row, "Codigo", "Local"); });
        lay_.setColumns({
            {QStringLiteral(" Descripción"), QString(), 100, Align::Left, Format::Text, false, description},
            {QStringLiteral("Sumas Debe"), QStringLiteral("TDebe"), 30, Align::Right, Format::MoneyEuro, true},
            {QStringLiteral("Sumas Haber"), QStringLiteral("THaber"), 30, Align::Right, Format::MoneyEuro, true},
            {QStringLiteral("Saldos"), QStringLiteral("TSaldo"), 30, Align::Right, Format::MoneyEuro, true},
        });
        lay_.summary.addTotals(lay_.columns(), QStringLiteral("TOTALES "));
        lay_.addStandardFooter();
    } else {
        // Movements show client and machine as joined code and name, each empty half trimmed away,
        // and total Debe and Haber.
        lay_.setColumns({
            {QStringLiteral("Fecha"), QStringLiteral("Fecha"), 20, Align::Left, Format::Date},
            {QStringLiteral(" Cliente"), QString(), 45, Align::Left, Format::Text, false,
             [](const RowSource &row) { return finJoined(row, "CodCli", "NomCli"); }},
            {QStringLiteral(" Máquina"), QString(), 30, Align::Left, Format::Text, false,
             [](const RowSource &row) { return finJoined(row, "Maquina", "Modelo"); }},
            {QStringLiteral(" Concepto"), QStringLiteral("Concepto"), 45},
            {QStringLiteral("Debe"), QStringLiteral("Debe"), 25, Align::Right, Format::MoneyEuro, true},
            {QStringLiteral("Haber"), QStringLiteral("Haber"), 25, Align::Right, Format::MoneyEuro, true},
        });
        lay_.summary.addTotals(lay_.columns(), QStringLiteral("TOTALES    "));
        lay_.addStandardFooter();
    }
}

void FinancialReport::buildGeneralBalances(Session &s, const FinancialRequest &r)
{
    using namespace report;
    // Rows are computed in memory and copied into a VectorSource under the keys that the bands
    // below read.
    const auto rows = generalBalances(s.db(), r);
    balanceRows_ = int(rows.size());
    balances_ = std::make_unique<VectorSource>();
    for (const GeneralBalanceRow &b : rows)
        balances_->add({{QStringLiteral("codigo"), b.codigo},
                        {QStringLiteral("local"), b.local},
                        {QStringLiteral("maquina"), b.maquina},
                        {QStringLiteral("modelo"), b.modelo},
                        {QStringLiteral("PRec"), QVariant::fromValue(b.pRec)},
                        {QStringLiteral("PEmp"), QVariant::fromValue(b.pEmp)},
                        {QStringLiteral("PVar"), QVariant::fromValue(b.pVar)},
                        {QStringLiteral("Vales"), QVariant::fromValue(b.vales)},
                        {QStringLiteral("ValesV"), QVariant::fromValue(b.valesV)},
                        {QStringLiteral("VC"), QVariant::fromValue(b.vc)}});
    lay_.setSource(balances_.get());
    QStringList lines;
    // The LOCAL line takes the first row's code and name, which under a client filter is that
    // client; with no rows it is left out.
    if (!r.cliente.trimmed().isEmpty() && !rows.empty())
        lines << QStringLiteral("LOCAL: ") + rows.front().codigo + QLatin1Char(' ') + rows.front().local;
    if (!r.zona.trimmed().isEmpty())
        lines << QStringLiteral("ZONA: ") + r.zona.trimmed();
    if (!r.empresa.trimmed().isEmpty())
        lines << QStringLiteral("EMPRESA: ") + r.empresa.trimmed();
    const QString company = currentCompanyName(s);
    // totals_, printed_ and paleBlue_ are reset at the start of every print pass; otherwise a
    // second pass would add onto the first one's totals and shift the colours.
    lay_.beforePrint = [this, company, lines](Layout &l) {
        l.pageHeader = Band();
        l.pageHeader.printableWidth = l.printableWidth();
        l.addStandardHeader(company, QStringLiteral("Saldos Generales"), lines);
        for (Money &t : totals_)
            t = Money();
        printed_ = 0;
        paleBlue_ = false;
    };
    // Amount columns sit every 24 units from 46; e.g. the sixth, V. Carga, starts at 46 + 5 * 24 =
    // 166.
    const double w = 24;
    const char *captions[] = {"P. Recaud.", "P. Empresa", "P. Varios", "V. Cambio", "Vales Varios", "V. Carga"};
    lay_.columnHeader.text(0, 1, 50, 4.5, QStringLiteral("Cliente / Máquina"), bold());
    for (int i = 0; i < 6; ++i)
        lay_.columnHeader.text(46 + i * w, 1, w, 4.5, QString::fromUtf8(captions[i]), bold(), Align::Right);
    lay_.columnHeader.hline(6);
    lay_.columnHeader.height = 7;

    // Grouping on the client code prints the client's balances once in the group header, above one
    // detail line per machine.
    Group &g = lay_.addGroup(QStringLiteral("codigo"));
    g.header.height = 5;
    g.header.field(0, 0.5, 12, 4, QStringLiteral("codigo"), Format::Text, Align::Left, bold());
    g.header.field(12, 0.5, 34, 4, QStringLiteral("local"), Format::Text, Align::Left, bold());
    static const char *const fields[] = {"PRec", "PEmp", "PVar", "Vales", "ValesV"};
    for (int i = 0; i < 5; ++i)
        g.header.field(46 + i * w, 0.5, w, 4, QString::fromLatin1(fields[i]), Format::Money, Align::Right);
    lay_.detail.height = 4.5;
    lay_.detail.field(16, 0.3, 10, 4, QStringLiteral("maquina"), Format::Text);
    lay_.detail.field(27, 0.3, 19, 4, QStringLiteral("modelo"), Format::Text);
    lay_.detail.field(46 + 5 * w, 0.3, w, 4, QStringLiteral("VC"), Format::Money, Align::Right);

    // Clients print on alternating bands, pale blue first; the detail takes its client's colour.
    Band *header = &lay_.groups().front().header;
    Band *detail = &lay_.detail;
    // Toggling first makes the first client pale blue after the reset, and the detail band takes
    // the same fill. Client totals are added here, once per client, since every row of a client
    // repeats the same balances.
    header->onPrint = [this, header, detail](BandPrint &p) {
        paleBlue_ = !paleBlue_;
        header->fill = detail->fill = paleBlue_ ? QColor(232, 243, 255) : QColor(Qt::white);
        for (int i = 0; i < 5; ++i)
            totals_[i] += Money::fromDb(p.row->value(QString::fromLatin1(fields[i])));
        ++printed_;
        return true;
    };
    // Only machine lines add to the hopper total; a zero balance returns false and is not counted
    // in printed_.
    detail->onPrint = [this](BandPrint &p) {
        const Money vc = p.row->value(QStringLiteral("VC")).value<Money>();
        totals_[5] += vc;
        if (vc.isZero())
            return false;
        ++printed_;
        return true;
    };
    lay_.summary.height = 7;
    lay_.summary.text(0, 1, 40, 4.5, QStringLiteral("TOTALES "), bold());
    // V. Carga first, then the client balances.
    for (int i = 0; i < 6; ++i) {
        // Cells are added V. Carga first, yet each lands under its own column: i 0 takes
        // totals_[5] at 166, i 1 takes totals_[0], P. Recaud., at 46.
        const int t = i == 0 ? 5 : i - 1;
        const double x = t == 5 ? 46 + 5 * w : 46 + t * w;
        lay_.summary.computed(x, 1, w, 4.5, [this, t] { return QVariant::fromValue(totals_[t]); }, Format::Money, Align::Right, bold());
    }
    lay_.pageFooter.hline(0.5);
    lay_.pageFooter.system(0, 1.5, 50, 4, Sys::Date, QStringLiteral("Impreso el "), Align::Left, plain(7));
    // Counts the client headers and the non-zero machine lines printed so far in this pass.
    lay_.pageFooter.computed(50, 1.5, 40, 4, [this] { return QStringLiteral("Registros:  ") + QString::number(printed_); },
                             Align::Left, plain(7));
    const double pw = lay_.printableWidth();
    lay_.pageFooter.text(pw / 2 - 5, 1.5, 50, 4, QStringLiteral("Ravelmon Máquinas"), bold(7));
    lay_.pageFooter.system(pw - 35, 1.5, 35, 4, Sys::PageNumber, QStringLiteral(" Página "), Align::Right, plain(7));
    lay_.pageFooter.height = 6;
}

void FinancialReport::buildTransfers(Session &s, const FinancialRequest &r)
{
    using namespace report;
    // Transfers read Recauda rows through financialQuery like the ledger reports.
    rows_ = std::make_unique<parties::ListingRows>(s.db(), financialQuery(r), QStringLiteral("leyendo las recaudaciones"));
    lay_.setSource(rows_.get());
    QStringList lines;
    const QString cliente = r.cliente.trimmed();
    // Each header line is added even when its filter is unset, as an empty string, so the five
    // lines keep fixed positions.
    lines << (cliente.isEmpty() ? QString()
                                : QStringLiteral("LOCAL: ")
                                      + scalar(s.db(), QStringLiteral("SELECT Local FROM Clientes WHERE Codigo = :c"),
                                               {{QStringLiteral(":c"), cliente}})
                                            .toString());
    lines << (r.maquina.trimmed().isEmpty() ? QString() : QStringLiteral("MAQUINA: ") + r.maquina.trimmed());
    lines << finPeriodLine(QStringLiteral("PERIODO: "), r, s.today());
    lines << (r.empresa.trimmed().isEmpty() ? QString() : QStringLiteral("CONTROL: ") + r.empresa.trimmed());
    lines << QStringLiteral("IMPORTE MÍNIMO: ") + r.minimo.toString();
    const QString company = currentCompanyName(s);
    lay_.beforePrint = [company, lines](Layout &l) {
        l.pageHeader = Band();
        l.pageHeader.printableWidth = l.printableWidth();
        l.addStandardHeader(company, QStringLiteral("Transferencias bancarias "), lines);
    };
    lay_.setColumns({
        {QStringLiteral("Fecha"), QStringLiteral("Fecha"), 20, Align::Left, Format::Date},
        {QStringLiteral("Hora"), QStringLiteral("Hora"), 12, Align::Left, Format::Time},
        {QStringLiteral("DNI"), QStringLiteral("DNI"), 22},
        {QStringLiteral(" Titular"), QStringLiteral("TITULAR"), 55},
        {QStringLiteral(" CCC"), QStringLiteral("Ccc"), 50},
        {QStringLiteral("Importe"), QStringLiteral("EurLocal"), 28, Align::Right, Format::Money, true},
    });
    // Only the Importe column carries the total flag, so the summary totals the transferred
    // amounts.
    lay_.summary.addTotals(lay_.columns(), QStringLiteral("TOTAL "));
    lay_.addStandardFooter();
}

} // namespace ravelmon::invoicing
