#include "invoice_amounts.h"

#include "platform/money.h"

namespace ravelmon::invoicing {

QStringList groupTypes(MachineGroup group)
{
    switch (group) {
    case MachineGroup::B:
        return {QStringLiteral("B"), QStringLiteral("E"), QStringLiteral("C"), QStringLiteral("R"), QStringLiteral("X")};
    case MachineGroup::A: return {QStringLiteral("A")};
    case MachineGroup::J: return {QStringLiteral("J")};
    }
    return {};
}

std::optional<MachineGroup> groupOf(const QString &tipo)
{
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
    const Money b = total / (1.0 + rate / 100.0);
    return {b, total - b};
}

QVariantMap recalculation(const QVariantMap &record, const QString &shown, const std::optional<InvoiceRates> &rates)
{
    QVariantMap out;
    if (shown == QLatin1String("IvaB")) {
        if (amount(record, QStringLiteral("IvaB")) == Money())
            out.insert(QStringLiteral("ServicioB"), QVariant::fromValue(amount(record, QStringLiteral("TotalB")) - amount(record, QStringLiteral("IvaB"))));
    } else if (!rates) {
        return {};
    } else if (shown == QLatin1String("TotalB")) {
        if (amount(record, QStringLiteral("IvaB")) != Money())
            split(out, amount(record, shown), rates->ivaS, QStringLiteral("ServicioB"), QStringLiteral("IvaB"));
    } else if (shown == QLatin1String("TotalA") || shown == QLatin1String("TotalJ")) {
        const QString g = shown.right(1);
        split(out, amount(record, shown), rates->ivaS, QStringLiteral("Servicio") + g, QStringLiteral("Iva") + g);
    } else if (shown == QLatin1String("IngresosA") || shown == QLatin1String("IngresosJ")) {
        const QString g = shown.right(1);
        split(out, amount(record, shown), rates->ivaR, QStringLiteral("Recauda") + g, QStringLiteral("IvaReper") + g);
    }
    // Only what differs: an invoice already in step is not put into editing.
    for (auto it = out.begin(); it != out.end();) {
        const QVariant was = record.value(it.key());
        if (!was.isNull() && Money::fromDb(was) == it.value().value<Money>())
            it = out.erase(it);
        else
            ++it;
    }
    return out;
}

} // namespace ravelmon::invoicing
