/*
 * Tests three invoice amount helpers. recalculation works out a group's base and tax when a shown
 * amount changes, using the company's rates only when a company is open. groupOf and groupTypes
 * sort machine types into groups. carriedCents and linesToTheCent round lines to the cent so that
 * they add up to their rounded total. money turns a decimal-comma text into a Money QVariant, and
 * describe prints a map of changed fields for comparison.
 */
#include <gtest/gtest.h>

#include "invoicing/invoice_amounts.h"
#include "platform/money.h"

using namespace ravelmon;
using namespace ravelmon::invoicing;

namespace {

// Dereferences the parse result, so the text given must be a valid amount.
QVariant money(const char *text) { return QVariant::fromValue(*Money::parse(QString::fromLatin1(text))); }

// "Field=amount" pairs, amounts with two decimals, in field order.
QString describe(const QVariantMap &m)
{
    // QVariantMap iterates in key order, so the changes print alphabetically, as in "IvaB=21,00
    // ServicioB=100,00".
    QStringList out;
    for (auto it = m.begin(); it != m.end(); ++it)
        out << it.key() + QLatin1Char('=') + Money::fromDb(it.value()).toEditText();
    return out.join(QLatin1Char(' '));
}

} // namespace

// Traced with rates 21 and 10. A TotalB of 121 at 21 % splits into a base of 100 and a tax of 21,
// and a TotalA of 60,50 into 50 and 10,50. An IngresosA of 110 at 10 % splits into 100 and 10. An
// IvaB of 0 sets the base to the total even without an open company.
TEST(InvoiceRecalculation, EachShownAmountRecalculatesItsGroupWithTheCompanyRates)
{
    // The cases apply the first rate to the Total amounts and the second to the Ingresos amounts.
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
    // A closed company is passed as nullopt. An empty expected text means recalculation returned
    // no changes.
    for (const Case &c : cases)
        EXPECT_EQ(describe(recalculation(c.record, QString::fromLatin1(c.shown), c.companyOpen ? std::optional(rates) : std::nullopt)),
                  QString::fromLatin1(c.changes))
            << c.name;
}

// B, E, C, R and X belong to group B, while A and J form groups of their own. An empty, lower-case
// or unknown type has no group, so matching is case-sensitive.
TEST(InvoiceRecalculation, EveryMachineTypeOfTheProgramHasOneGroup)
{
    const std::pair<const char *, std::optional<MachineGroup>> cases[] = {
        {"B", MachineGroup::B}, {"E", MachineGroup::B}, {"C", MachineGroup::B}, {"R", MachineGroup::B}, {"X", MachineGroup::B},
        {"A", MachineGroup::A}, {"J", MachineGroup::J}, {"", std::nullopt},     {"b", std::nullopt},    {"Z", std::nullopt},
    };
    for (const auto &[tipo, group] : cases) {
        EXPECT_EQ(groupOf(QString::fromLatin1(tipo)), group) << tipo;
        // Each type that has a group must appear in that group's own list of types.
        if (group) {
            EXPECT_TRUE(groupTypes(*group).contains(QString::fromLatin1(tipo))) << tipo;
        }
    }
}

// Lines stored with fractions of a cent (sums of collections with half cents) show to the cent
// adding up to their total to the cent, halves to even as the issued totals round.
TEST(LinesToTheCent, EachAmountCarriesWhatTheOnesBeforeItLeftSoTheyAddUpToTheTotal)
{
    const struct {
        const char *name;
        std::vector<const char *> amounts, cents;
    } cases[] = {
        {"one line rounds alone", {"506,725"}, {"506,72"}},
        {"the half cent carried to the next", {"569,99", "506,725"}, {"569,99", "506,73"}},
        {"halves that meet make a cent", {"0,005", "0,005", "0,005"}, {"0,00", "0,01", "0,01"}},
        {"negative amounts", {"-10,005", "-0,0025"}, {"-10,00", "-0,01"}},
        {"whole cents stay", {"1,10", "2,20"}, {"1,10", "2,20"}},
    };
    // The expected cents match rounding each running total half to even and taking the difference.
    // For 569,99 then 506,725, the total 1076,715 rounds to 1076,72, which leaves 506,73. Three
    // amounts of 0,005 give totals of 0,00, 0,01 and 0,02, so the lines are 0,00, 0,01 and 0,01.
    for (const auto &c : cases) {
        std::vector<Money> in;
        for (const char *a : c.amounts)
            in.push_back(*Money::parse(QString::fromLatin1(a)));
        QStringList shown, expected;
        Money sum, exact;
        for (const Money &m : carriedCents(in)) {
            // Four decimals, so an amount left unrounded would show in the comparison.
            shown << m.toString(false, 4);
            sum += m;
        }
        for (const Money &m : in)
            exact += m;
        for (const char *e : c.cents)
            expected << Money::parse(QString::fromLatin1(e))->toString(false, 4);
        EXPECT_EQ(shown, expected) << c.name;
        // The shown lines always add up to the exact sum rounded half to even.
        EXPECT_EQ(sum, exact.roundedHalfEven(2)) << c.name;
    }
}

// Each group of an invoice carries apart, in the order its lines were issued (ID), whatever
// order an output lists them in; an empty amount stays empty.
TEST(LinesToTheCent, EachGroupCarriesApartInTheOrderItsLinesWereIssued)
{
    auto line = [](int id, const char *tipo, const char *local) {
        return QVariantMap{{"ID", id}, {"Tipo", tipo}, {"Bruto", QVariant()},
                           {"Local", QVariant::fromValue(*Money::parse(QString::fromLatin1(local)))}, {"Neto", 1.0}};
    };
    // Listed by machine, not by ID.
    std::vector<QVariantMap> lines{line(3, "A", "0,005"), line(2, "E", "506,725"), line(1, "B", "569,99"), line(4, "A", "0,005")};
    // Changes the lines in place.
    linesToTheCent(lines);
    QStringList shown;
    for (const QVariantMap &l : lines)
        shown << l.value("Local").value<Money>().toString() + (l.value("Bruto").isNull() ? "" : " bruto");
    EXPECT_EQ(shown, (QStringList{"0,00", "506,73", "569,99", "0,01"}));
    // The double Neto of 1.0 still reads as a Money of 1.
    EXPECT_EQ(lines[0].value("Neto").value<Money>(), Money::fromInt(1));
}
