#include <gtest/gtest.h>

#include "invoicing/invoice_amounts.h"
#include "platform/money.h"

using namespace ravelmon;
using namespace ravelmon::invoicing;

namespace {

QVariant money(const char *text) { return QVariant::fromValue(*Money::parse(QString::fromLatin1(text))); }

// "Field=amount" pairs, amounts with two decimals, in field order.
QString describe(const QVariantMap &m)
{
    QStringList out;
    for (auto it = m.begin(); it != m.end(); ++it)
        out << it.key() + QLatin1Char('=') + Money::fromDb(it.value()).toEditText();
    return out.join(QLatin1Char(' '));
}

} // namespace

TEST(InvoiceRecalculation, EachShownAmountRecalculatesItsGroupWithTheCompanyRates)
{
    const InvoiceRates rates{21, 10};
    struct Case {
        const char *name;
        QVariantMap record;
        const char *shown;
        bool companyOpen;
        const char *changes;
    } cases[] = {
        {"IvaB 0 puts the whole total in the base, even before the company is open",
         {{"IvaB", money("0")}, {"TotalB", money("50")}, {"ServicioB", money("41,32")}}, "IvaB", false, "ServicioB=50,00"},
        {"IvaB 0 with the base already right changes nothing",
         {{"IvaB", money("0")}, {"TotalB", money("50")}, {"ServicioB", money("50")}}, "IvaB", false, ""},
        {"IvaB not 0 is left to the total's rule", {{"IvaB", money("8,68")}, {"TotalB", money("50")}}, "IvaB", true, ""},
        {"TotalB with tax splits at IvaS", {{"IvaB", money("1")}, {"TotalB", money("121")}}, "TotalB", true,
         "IvaB=21,00 ServicioB=100,00"},
        {"TotalB without the company does nothing", {{"IvaB", money("1")}, {"TotalB", money("121")}}, "TotalB", false, ""},
        {"TotalA splits at IvaS", {{"TotalA", money("60,50")}}, "TotalA", true, "IvaA=10,50 ServicioA=50,00"},
        {"TotalJ likewise", {{"TotalJ", money("121")}}, "TotalJ", true, "IvaJ=21,00 ServicioJ=100,00"},
        {"IngresosA splits at IvaR", {{"IngresosA", money("110")}}, "IngresosA", true, "IvaReperA=10,00 RecaudaA=100,00"},
        {"empty amounts count as 0", {}, "TotalA", true, "IvaA=0,00 ServicioA=0,00"},
        {"an empty IvaB is 0 too", {{"TotalB", money("30")}}, "IvaB", false, "ServicioB=30,00"},
        {"a field without a rule", {{"RecaudaB", money("30")}}, "RecaudaB", true, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(describe(recalculation(c.record, QString::fromLatin1(c.shown), c.companyOpen ? std::optional(rates) : std::nullopt)),
                  QString::fromLatin1(c.changes))
            << c.name;
}

TEST(InvoiceRecalculation, EveryMachineTypeOfTheProgramHasOneGroup)
{
    const std::pair<const char *, std::optional<MachineGroup>> cases[] = {
        {"B", MachineGroup::B}, {"E", MachineGroup::B}, {"C", MachineGroup::B}, {"R", MachineGroup::B}, {"X", MachineGroup::B},
        {"A", MachineGroup::A}, {"J", MachineGroup::J}, {"", std::nullopt},     {"b", std::nullopt},    {"Z", std::nullopt},
    };
    for (const auto &[tipo, group] : cases) {
        EXPECT_EQ(groupOf(QString::fromLatin1(tipo)), group) << tipo;
        if (group) {
            EXPECT_TRUE(groupTypes(*group).contains(QString::fromLatin1(tipo))) << tipo;
        }
    }
}
