#pragma once

// The journal entries of the invoices of one company and period, for the accounting programs
// (accounting_formats.h writes them). Read only: nothing is stored, so a run can be repeated.
//
// One entry per invoice, numbered on from the first number the user gives:
// - a regular invoice posts both of its documents. Income (`FacturaEmp`): the sundry-clients
//   sub-account is debited with the income total against each group's income sub-account
//   (base) and, for groups A and J, the output-VAT sub-account (tax); group B (types B, E, C,
//   R and X) carries no tax. Services (`NumFra`): each group's service sub-account (base) and
//   input-VAT sub-account (tax) are debited against the creditor sub-account of the holder
//   invoiced (`Titulares.SubctaCliente` by `Nif`), or of the establishment when the holder has
//   none (`Clientes.SubctaCliente`).
// - a sundry expense invoice ("G") posts like the services of group B; a sundry income invoice
//   ("I") debits its holder's sub-account against the income and output-VAT sub-accounts of
//   group A.
// The company's "Definidas en Clientes" choices take the income, service or sundry-clients
// sub-accounts from the establishment's `EnlaceContable` row instead (the first one entered
// when it has several; none at all counts as every sub-account missing); a sundry income
// invoice, which has no establishment, keeps the company's.
//
// Amounts go to the cent: a group's total and base are rounded and its tax is what is left, so
// every entry balances; a tax more than a cent away from the stored one means the invoice's
// amounts do not add up, and the run stops. A tax line states the invoice's rate (`IvaR` of
// the company for income, `IvaS` for services and sundry invoices); a tax more than a cent away
// from its base at that rate stops the run too, naming the figures: an accounting program takes
// only the rates it has, so a rate worked out from odd amounts would be refused there. Zero
// amounts post no line; negative ones keep their side and sign. An invoice with nothing to post
// makes no entry.

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/money.h"
#include "platform/report/report.h"

namespace ravelmon {
class Session;
namespace invoicing {

struct EntryLine {
    QString account;          // the sub-account posted to
    QString counterpart;      // the invoice's third-party sub-account (on the tax lines)
    Money debe, haber;
    QString concepto;
    QString document;         // the invoice number the line belongs to
    // The line belongs to the invoice the company issued (its income, a sundry income invoice:
    // output tax), not to one it received (the establishment's services, a sundry expense:
    // input tax). With `document` it tells an entry's two invoices apart.
    bool issued = false;
    // Tax lines: the base taxed, the invoice's rate in percent and the third party.
    bool tax = false;
    Money base;
    double rate = 0;
    QString nif, name;
};

struct JournalEntry {
    int number = 0;
    QDate date;
    QString invoice;          // `NumFra`
    QString companyNumber;    // `FacturaEmp`; empty for an invoice the company received alone
    QString client;           // `CodLocal`
    std::vector<EntryLine> lines;
    Money debe() const;
    Money haber() const;
};

// What the window asks: company, period (both ends included), optionally from an invoice
// number on, and the first entry number. From a number on, the run takes the invoices after an
// earlier run that ended before it: the company's series (its numbers, `FacturaEmp`, or the
// `NumFra` of a sundry income invoice without one) from that number, and the invoices the
// company received (sundry expense ones, numbered by their client) dated after the last invoice
// of the series below it.
struct EntryChoice {
    QString empresa;
    QDate desde, hasta;
    qlonglong desdeFactura = 0;    // 0: every invoice
    int primerAsiento = 1;
};
// The refusal of a company and period not fit to run (no company, a date missing or the
// period reversed); empty when they are. Shared by the exports of entries and of invoices.
QString periodProblem(const QString &empresa, const QDate &desde, const QDate &hasta);
// The refusal of an incomplete choice; empty when it may run.
QString entryChoiceProblem(const EntryChoice &c);

struct EntryRun {
    std::vector<JournalEntry> entries;
    // What stops the run (sub-accounts missing, invoices that cannot balance, a tax that is not
    // its base at the invoice's rate), one line each; when not empty there are no entries.
    QStringList missing;
    int invoices = 0;         // invoices read
    bool cancelled = false;
};

// Told before each invoice; false cancels the run.
using RunProgress = std::function<bool(int done, int total)>;

EntryRun buildEntries(Session &s, const EntryChoice &c, const RunProgress &progress = {});

// The message that stops a run with missing sub-accounts or unbalanced invoices.
QString missingMessage(const QStringList &missing);

// A run as the export window makes it: the choice checked, the entries made; a refused choice,
// missing sub-accounts or unbalanced invoices are said, an empty period says "No existen datos
// para Listado". Empty when there is nothing to show or write (cancelled included).
std::optional<EntryRun> prepareEntries(Session &s, const EntryChoice &c, const RunProgress &progress = {});

// The preview listing of a run's entries: one row per line, each entry's totals.
class EntriesListing {
public:
    EntriesListing(Session &s, const EntryRun &run, const QString &target, const EntryChoice &c);
    ~EntriesListing();
    report::Layout &layout() { return lay_; }
    std::shared_ptr<report::Document> render();

private:
    Session &s_;
    report::VectorSource rows_;
    report::Layout lay_;
};

} // namespace invoicing
} // namespace ravelmon
