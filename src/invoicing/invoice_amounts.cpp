/*
 * Works out an invoice's amounts per machine group (B, A and J). It maps machine types to groups,
 * splits a total into base and tax at a rate, rounds stored amounts to the cent as issued, and
 * carries line rounding so the rounded parts add up to the rounded sum. invoiceGroupFields names
 * each group's fields in the invoice record, and issuedAmount, groupAmounts and recalculation read
 * and write the record through those names. recalculation returns only the fields that change when
 * one shown field is edited.
 */
#include "invoice_amounts.h"

#include <algorithm>
#include <map>

#include "platform/money.h"

namespace ravelmon::invoicing {

QStringList groupTypes(MachineGroup group)
{
    switch (group) {
    case MachineGroup::B:
        // Group B covers five machine types. A type outside all three groups has no group.
        return {QStringLiteral("B"), QStringLiteral("E"), QStringLiteral("C"), QStringLiteral("R"), QStringLiteral("X")};
    case MachineGroup::A: return {QStringLiteral("A")};
    case MachineGroup::J: return {QStringLiteral("J")};
    }
    return {};
}

std::optional<MachineGroup> groupOf(const QString &tipo)
{
    // Groups are tried in the order B, A, J, and the first whose types contain `tipo` wins.
    for (MachineGroup g : {MachineGroup::B, MachineGroup::A, MachineGroup::J})
        if (groupTypes(g).contains(tipo))
            return g;
    return std::nullopt;
}

const QStringList &recalculatedFields()
{
    static const QStringList fields{QStringLiteral("IvaB"),      QStringLiteral("TotalB"),    QStringLiteral("TotalA"),
                                    QStringLiteral("TotalJ"),    QStringLiteral("IngresosA"), QStringLiteral("IngresosJ")};
    return fields;
}

namespace {

Money amount(const QVariantMap &record, const QString &field) { return Money::fromDb(record.value(field)); }

void split(QVariantMap &out, Money total, double rate, const QString &base, const QString &tax)
{
    const BaseAndTax b = baseAndTax(total, rate);
    out.insert(base, QVariant::fromValue(b.base));
    out.insert(tax, QVariant::fromValue(b.tax));
}

} // namespace

BaseAndTax baseAndTax(Money total, double rate)
{
    // The base is total / (1 + rate/100) and the tax is the remainder, so the two add back up to
    // the total: a total of 121 at 21 gives base 100 and tax 21.
    const Money b = total / (1.0 + rate / 100.0);
    return {b, total - b};
}

const std::vector<GroupFields> &invoiceGroupFields()
{
    static const std::vector<GroupFields> groups{
        {QStringLiteral("B"), "RecaudaB", nullptr, "RecaudaB", "ServicioB", "IvaB", "TotalB", "CantiMaqB"},
        {QStringLiteral("A"), "RecaudaA", "IvaReperA", "IngresosA", "ServicioA", "IvaA", "TotalA", "CantiMaqA"},
        {QStringLiteral("J"), "RecaudaJ", "IvaReperJ", "IngresosJ", "ServicioJ", "IvaJ", "TotalJ", "CantiMaqJ"},
    };
    return groups;
}

Money issuedAmount(const std::function<QVariant(const QString &)> &value, const QString &field)
{
    // Every amount is rounded half-even to cents before it is compared.
    const auto cents = [&value](const char *f) { return Money::fromDb(value(QString::fromLatin1(f))).roundedHalfEven(2); };
    // A tax that does not make its base up to its total (by more than the rounding of the two)
    // was typed so: it stands as stored, and the accounting entries refuse it.
    const auto tax = [&cents](const char *base, const char *tax, const char *total) {
        const Money rest = cents(total) - cents(base), stored = cents(tax);
        const Money oneCent = Money::fromCents(1);
        // Example: base 100.00, total 121.00 and stored tax 20.99 give 21.00, since they differ by
        // one cent. A stored 20.00 is a euro off and is returned as stored.
        return rest - stored <= oneCent && stored - rest <= oneCent ? rest : stored;
    };
    for (const GroupFields &g : invoiceGroupFields()) {
        if (g.incomeTax && field == QLatin1String(g.incomeTax))
            return tax(g.incomeBase, g.incomeTax, g.incomeTotal);
        if (field == QLatin1String(g.serviceTax))
            return tax(g.serviceBase, g.serviceTax, g.serviceTotal);
    }
    // A field that is no group's tax is just its stored value rounded to cents.
    return Money::fromDb(value(field)).roundedHalfEven(2);
}

Money issuedAmount(const QVariantMap &invoice, const QString &field)
{
    return issuedAmount([&invoice](const QString &f) { return invoice.value(f); }, field);
}

std::vector<Money> carriedCents(const std::vector<Money> &amounts)
{
    std::vector<Money> out;
    out.reserve(amounts.size());
    // exact keeps the unrounded running sum and shown what has been emitted so far; each output is
    // the rounded running sum less shown. Three amounts of 0.333 give 0.33, 0.34 and 0.33, which
    // add up to 1.00, the rounded sum 0.999, whereas rounding each alone gives 0.99.
    Money exact, shown;
    for (const Money &a : amounts) {
        exact += a;
        const Money upTo = exact.roundedHalfEven(2);
        out.push_back(upTo - shown);
        shown = upTo;
    }
    return out;
}

void linesToTheCent(std::vector<QVariantMap> &lines)
{
    // The lines of each group in the order they were issued; a type in no group goes alone.
    std::map<QString, std::vector<size_t>> groups;
    for (size_t i = 0; i < lines.size(); ++i) {
        const QString tipo = lines[i].value(QStringLiteral("Tipo")).toString();
        const auto g = groupOf(tipo);
        // Lines of a type in no group are keyed by "?" and their type, which cannot clash with the
        // group keys B, A and J.
        groups[g ? groupTypes(*g).front() : QStringLiteral("?") + tipo].push_back(i);
    }
    for (auto &[group, at] : groups) {
        // Sorting by ID puts each group's lines in the order they were issued, so the carried
        // cents fall on the same lines every time.
        std::stable_sort(at.begin(), at.end(), [&lines](size_t a, size_t b) {
            return lines[a].value(QStringLiteral("ID")).toLongLong() < lines[b].value(QStringLiteral("ID")).toLongLong();
        });
        for (const char *name : {"Bruto", "Local", "Neto"}) {
            const QString field = QString::fromLatin1(name);
            std::vector<Money> exact;
            for (size_t i : at)
                exact.push_back(Money::fromDb(lines[i].value(field)));
            const std::vector<Money> cents = carriedCents(exact);
            for (size_t k = 0; k < at.size(); ++k)
                if (lines[at[k]].contains(field) && !lines[at[k]].value(field).isNull())
                    lines[at[k]].insert(field, QVariant::fromValue(cents[k]));
        }
    }
}

Money taxAtRate(Money base, double rate) { return (base * (rate / 100.0)).roundedHalfEven(2); }

bool taxAgreesWithRate(Money base, Money tax, double rate)
{
    const Money oneCent = Money::fromCents(1);
    const Money expected = taxAtRate(base, rate);
    // Within one cent either way counts as agreeing.
    return expected - tax <= oneCent && tax - expected <= oneCent;
}

double statedRate(Money base, Money tax, double companyRate)
{
    // A zero base, or a tax within a cent of the company rate, keeps the company rate. Otherwise
    // the effective rate is returned to two decimals: base 100.00 with tax 10.00 against a company
    // rate of 21 gives 10.
    if (base.isZero() || taxAgreesWithRate(base, tax, companyRate))
        return companyRate;
    return roundHalfEven(tax.toDouble() / base.toDouble() * 100.0, 2);
}

bool GroupAmounts::isEmpty() const
{
    return machines == 0 && incomeBase.isZero() && incomeTax.isZero() && incomeTotal.isZero() && serviceBase.isZero()
           && serviceTax.isZero() && serviceTotal.isZero();
}

std::vector<GroupAmounts> groupAmounts(const QVariantMap &invoice, const InvoiceRates &rates)
{
    // A null field name, which is group B's income tax, reads as zero.
    auto cents = [&invoice](const char *field) { return field ? issuedAmount(invoice, QString::fromLatin1(field)) : Money(); };
    std::vector<GroupAmounts> out;
    for (const GroupFields &f : invoiceGroupFields()) {
        GroupAmounts g;
        g.group = f.suffix;
        g.machines = invoice.value(QString::fromLatin1(f.machines)).toInt();
        g.incomeBase = cents(f.incomeBase);
        g.incomeTax = cents(f.incomeTax);
        g.incomeTotal = cents(f.incomeTotal);
        // Group B's income is untaxed: its rate is 0 as the income document prints it.
        g.incomeRate = f.incomeTax ? statedRate(g.incomeBase, g.incomeTax, rates.ivaR) : 0;
        g.serviceBase = cents(f.serviceBase);
        g.serviceTax = cents(f.serviceTax);
        g.serviceTotal = cents(f.serviceTotal);
        g.serviceRate = statedRate(g.serviceBase, g.serviceTax, rates.ivaS);
        out.push_back(g);
    }
    return out;
}

QVariantMap recalculation(const QVariantMap &record, const QString &shown, const std::optional<InvoiceRates> &rates)
{
    QVariantMap out;
    if (shown == QLatin1String("IvaB")) {
        // When IvaB is edited and is zero, the service base becomes the whole of TotalB; this
        // branch needs no rates.
        if (amount(record, QStringLiteral("IvaB")) == Money())
            out.insert(QStringLiteral("ServicioB"), QVariant::fromValue(amount(record, QStringLiteral("TotalB")) - amount(record, QStringLiteral("IvaB"))));
    } else if (!rates) {
        // The other fields need the rates; without them, or for a field not handled below, nothing
        // is recalculated.
        return {};
    } else if (shown == QLatin1String("TotalB")) {
        // TotalB is split only when the invoice carries a tax on B.
        if (amount(record, QStringLiteral("IvaB")) != Money())
            split(out, amount(record, shown), rates->ivaS, QStringLiteral("ServicioB"), QStringLiteral("IvaB"));
    } else if (shown == QLatin1String("TotalA") || shown == QLatin1String("TotalJ")) {
        const QString g = shown.right(1);
        // TotalA and TotalJ split at the service rate ivaS into the Servicio and Iva fields of the
        // same letter.
        split(out, amount(record, shown), rates->ivaS, QStringLiteral("Servicio") + g, QStringLiteral("Iva") + g);
    } else if (shown == QLatin1String("IngresosA") || shown == QLatin1String("IngresosJ")) {
        const QString g = shown.right(1);
        // IngresosA and IngresosJ split at the income rate ivaR into the Recauda and IvaReper
        // fields of the same letter.
        split(out, amount(record, shown), rates->ivaR, QStringLiteral("Recauda") + g, QStringLiteral("IvaReper") + g);
    }
    // Only what differs: an invoice already in step is not put into editing.
    for (auto it = out.begin(); it != out.end();) {
        const QVariant was = record.value(it.key());
        // A field stored as null is always returned, even when its new value is zero.
        if (!was.isNull() && Money::fromDb(was) == it.value().value<Money>())
            it = out.erase(it);
        else
            ++it;
    }
    return out;
}

} // namespace ravelmon::invoicing
