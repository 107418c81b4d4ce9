#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <optional>
#include <vector>

#include "platform/money.h"

namespace ravelmon::invoicing {

// The three machine groups of an invoice, by the line's `Tipo`: B gathers "B", "E", "C", "R"
// and "X"; A and J are their own type. An "X" machine goes with B: a gaming machine, as the
// collection arithmetic treats it (its faults and test plays count in its difference, which A
// and J leave out; it keeps a hopper ledger) and as the gaming-tax returns count it, so its
// income carries no tax.
enum class MachineGroup { B = 1, A = 2, J = 3 };
QStringList groupTypes(MachineGroup group);
// The group of a machine type; none for a type no group takes (its money would be in no total).
std::optional<MachineGroup> groupOf(const QString &tipo);

// Tax rates of the invoicing company, in percent: `IvaS` on services, `IvaR` on income.
struct InvoiceRates {
    double ivaS = 0;
    double ivaR = 0;
};

// Base and tax of a total at `rate` percent: base = total / (1 + rate/100), tax = the rest.
struct BaseAndTax {
    Money base, tax;
};
BaseAndTax baseAndTax(Money total, double rate);

// The fields of one machine group on an invoice record: the company's income (group B's
// carries no tax, so it has no tax field) and the establishment's services.
struct GroupFields {
    QString suffix;           // "B", "A", "J"
    const char *incomeBase, *incomeTax, *incomeTotal;   // tax null for group B
    const char *serviceBase, *serviceTax, *serviceTotal;
    const char *machines;
};
// B, A, J: the order the invoices print them in.
const std::vector<GroupFields> &invoiceGroupFields();

// An invoice's amount as issued, to the cent: a base or a total rounded half to even, a tax what
// its total and its base leave, so base + tax = total on every document. The listings, the
// accounting entries and the exports sum these, never the stored four decimals, so they agree to
// the cent. `value` reads a field of the invoice record.
Money issuedAmount(const std::function<QVariant(const QString &)> &value, const QString &field);
Money issuedAmount(const QVariantMap &invoice, const QString &field);

// Amounts to the cent that add up to their exact sum to the cent (halves to even, as
// issuedAmount rounds a total): each is rounded with what the ones before it left over carried
// into it, so a list of them shown to the cent adds up to its total shown to the cent.
std::vector<Money> carriedCents(const std::vector<Money> &amounts);

// An invoice's machine lines (rows of `Lineas` or `LineAux` with "ID", "Tipo", "Bruto", "Local"
// and "Neto") as every output shows them: the three amounts to the cent, carried (carriedCents)
// through the lines of each machine group in `ID` order, so a group's lines add up to its total
// as issued and the invoice's to the invoice's total, and one line shows the same cents in every
// output whatever order that lists them in. The stored lines keep their fractions of a cent (the
// sums of their collections); an empty amount stays empty.
void linesToTheCent(std::vector<QVariantMap> &lines);

// The tax of `base` at `rate` percent, to the cent.
Money taxAtRate(Money base, double rate);
// Whether a tax is its base at `rate` percent: at most one cent away from taxAtRate (base and
// tax are rounded apart, so a total split by a rate may leave one).
bool taxAgreesWithRate(Money base, Money tax, double rate);

// The rate in percent a base and its tax state: the company's when they agree with it to the
// cent (or there is no base to tell), else the one the amounts show (an invoice issued under
// another rate), to two decimals.
double statedRate(Money base, Money tax, double companyRate);

// One group of an invoice as its printed summary shows it, amounts to the cent: the income and
// the establishment's services, each with base, rate, tax and total, and the machines counted.
struct GroupAmounts {
    QString group;   // "B", "A", "J"
    int machines = 0;
    Money incomeBase, incomeTax, incomeTotal;
    double incomeRate = 0;
    Money serviceBase, serviceTax, serviceTotal;
    double serviceRate = 0;
    // Nothing invoiced in the group: the printed invoice leaves its block out.
    bool isEmpty() const;
};
// The three groups of an invoice record (fields by name) under the company's rates.
std::vector<GroupAmounts> groupAmounts(const QVariantMap &invoice, const InvoiceRates &rates);

// What the invoice dialog recalculates when it shows a new value of `shown`, as the fields to
// set (empty when the field has no rule or nothing changes). Empty amounts count as 0.
// - `IvaB` 0: `ServicioB` = `TotalB` - `IvaB`; needs no rates, so it acts when the dialog opens.
// - `TotalB` with `IvaB` not 0, `TotalA`, `TotalJ`: services base and tax from `IvaS`.
// - `IngresosA`, `IngresosJ`: income base and tax from `IvaR`.
// The rules with rates act only when `rates` is given (the company table is open).
QVariantMap recalculation(const QVariantMap &record, const QString &shown, const std::optional<InvoiceRates> &rates);

// The fields whose showing runs a rule, in the order the dialog shows them.
const QStringList &recalculatedFields();

} // namespace ravelmon::invoicing
