#pragma once

// The financial reports on the ledgers kept per client and per machine: the detail of one
// account, its sums and balances, its general movements, the general balances of every
// client and machine, and the bank transfers of the establishments' shares.

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "parties/listing_support.h"
#include "platform/dates.h"
#include "platform/money.h"
#include "platform/report/report.h"

namespace ravelmon {
class Database;
class Session;
namespace invoicing {

// The accounts, by index: 0-4 per client, 5 and 6 per machine.
enum FinancialAccount { CtaPrestamos, CtaPrestamosRec, CtaPrestamosPer, CtaVales, CtaValesCarga, CtaCargasMaq, CtaGastosMaq };
// The report kinds, by index.
enum FinancialKind { Detalle, SumasSaldos, Movimientos, SaldosGenerales, Transferencias };

const QStringList &financialAccounts();   // item texts
const QStringList &financialKinds();
QString accountTable(int account);
inline bool clientAccount(int account) { return account >= 0 && account <= CtaValesCarga; }
inline bool machineAccount(int account) { return account == CtaCargasMaq || account == CtaGastosMaq; }

// The controls of the selector and the rules that enable and empty them.
struct FinancialSelection {
    int cuenta = -1;            // -1: none chosen
    int informe = Detalle;
    QString cliente, maquina;
    bool fechasOn = true, clienteOn = true, maquinaOn = true, filtrosOn = false;   // filtros: company and zone
    bool inactivosShown = false, inactivos = false;

    // Shown by an opener whose mode names the account (-1: none) with the client and machine
    // it preset.
    void shown(int tag);
    void kindChanged(int kind);
    void accountChanged(int account);
};

// What a run asks for.
struct FinancialRequest {
    int cuenta = -1;
    int informe = Detalle;
    QString desde = EmptyDateText, hasta = EmptyDateText;   // dd/mm/yyyy as typed
    QString cliente, maquina, zona, empresa;
    Money minimo = Money::fromInt(1000);
    bool inactivos = false;
};

// The message that refuses the run, empty when it may go on.
QString financialCheck(const FinancialRequest &r);

// The statement of kinds 0, 1, 2 and 4. A date typed in part throws UserError.
parties::ListingQuery financialQuery(const FinancialRequest &r);

// One row of the general balances: a client and one machine it holds (none for a client
// without machines), with the client's five balances and the machine's hopper-load balance.
struct GeneralBalanceRow {
    QString codigo, local, maquina, modelo;
    Money pRec, pEmp, pVar, vales, valesV, vc;
};
// The clients with a balance above 0.001 in any ledger or on a machine's hopper loads, by code,
// each with its machines; one grouped statement per ledger, whatever the number of clients.
std::vector<GeneralBalanceRow> generalBalances(Database &db, const FinancialRequest &r);

// The layout of a run (TFLisFinan1-4, TFLisTransferencias), its rows read when it is made.
class FinancialReport {
public:
    FinancialReport(Session &s, const FinancialRequest &r);
    ~FinancialReport();
    bool hasRows() const;
    report::Layout &layout() { return lay_; }
    // Title label of the layout of `kind` for `account`.
    static QString titleFor(int kind, int account);

private:
    void buildLedgerLayout(Session &s, const FinancialRequest &r);
    void buildGeneralBalances(Session &s, const FinancialRequest &r);
    void buildTransfers(Session &s, const FinancialRequest &r);

    std::unique_ptr<parties::ListingRows> rows_;
    std::unique_ptr<report::VectorSource> balances_;
    int balanceRows_ = 0;
    report::Layout lay_;
    // Detail of an account: the balance of the last row printed.
    std::shared_ptr<Money> lastSaldo_;
    // General balances: the running totals and the printed-row counter.
    Money totals_[6];
    int printed_ = 0;
    bool paleBlue_ = false;
};

} // namespace invoicing
} // namespace ravelmon
