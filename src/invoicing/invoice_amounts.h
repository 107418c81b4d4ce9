#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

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
