/*
 * Tests InvoiceEditor working on a Facturas dataset. It checks the rebased total when IvaB is 0
 * with save and cancel, the viewer's lines and totals per machine group, the refusal of new lines,
 * a date change that moves the lines or is refused, and the preliminary source that reads FactuAux
 * and LineAux. The fixture adds a company with rates 21 and 10 and creates the dataset. openOn
 * opens it, refreshes, locates the invoice number and then calls begin on a new editor, the order
 * every test here follows.
 */
#include <gtest/gtest.h>

#include "invoicing/invoice_editor.h"
#include "invoicing/invoicing_tables.h"
#include "invoicing/invoice_world.h"
#include "platform/dataset.h"
#include "platform/errors.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::invoicing;

inline namespace invoice_editor_test {

// Two dates, so that the same invoice number can exist twice.
const QDate D1(2021, 11, 30), D2(2021, 12, 31);

struct InvoiceEditorTest : ::testing::Test {
    test::TestEnv env;
    std::unique_ptr<Dataset> facturas;

    void SetUp() override
    {
        // Gives the company rates that the editor's recalculation reads.
        execute(env.db(), QStringLiteral("INSERT INTO Empresa (Control, Empresa, IvaS, IvaR) VALUES ('A', 'UNA', 21, 10)"));
        facturas = std::make_unique<Dataset>(env.db(), QStringLiteral("Facturas"));
    }
    // refresh follows open so that invoices added after SetUp are seen. The locate uses EXPECT, so
    // a missing number is reported without stopping the test.
    std::unique_ptr<InvoiceEditor> openOn(const QString &numFra, InvoiceSource source = InvoiceSource::ClientInvoices)
    {
        facturas->open();
        facturas->refresh();
        EXPECT_TRUE(facturas->locate(QStringLiteral("NumFra"), numFra));
        auto e = std::make_unique<InvoiceEditor>(env.session(), *facturas, source);
        e->begin();
        return e;
    }
    // Reads the column straight from the table, bypassing the dataset's buffer.
    QString stored(const QString &numFra, const QString &field)
    {
        return scalar(env.db(), QStringLiteral("SELECT %1 FROM Facturas WHERE NumFra = :n").arg(field), {{":n", numFra}}).toString();
    }
};

} // namespace

// IvaB is 0, so begin puts the record in Edit with ServicioB set to the whole TotalB (41,32
// becomes 50). Cancel leaves 41,32 stored, while save writes 50.
TEST_F(InvoiceEditorTest, AnInvoiceWithoutServiceTaxOpensInEditWithItsWholeTotalAsBaseAndCancelLeavesItAlone)
{
    test::addInvoice(env.db(), "1/1/1", D1, "00001", "IvaB=0,TotalB=50,ServicioB=41.32");
    // Cancel runs first, so the save round starts from the unchanged stored value.
    for (bool save : {false, true}) {
        auto e = openOn("1/1/1");
        EXPECT_EQ(facturas->state(), DsState::Edit) << save;
        EXPECT_EQ(facturas->field("ServicioB").asMoney(), Money::fromInt(50)) << save;
        save ? e->save() : e->cancel();
        // finish closes each round's editor after its save or cancel.
        e->finish();
        EXPECT_EQ(stored("1/1/1", "ServicioB").toDouble(), save ? 50 : 41.32) << save;
    }
}

TEST_F(InvoiceEditorTest, TheViewerShowsOneGroupsLinesWithTheirTotalsAndTakesNoNewLine)
{
    test::addInvoice(env.db(), "1/1/1", D1, "00001", "IvaB=1");
    // Another invoice with the same number on another date keeps its lines apart.
    test::addInvoice(env.db(), "1/1/1", D2, "00001", "IvaB=1");
    // Group B gathers types B, E, C and R: bruto 100 + 10,5 + 1 + 2 = 113,50 and local 40 + 1 + 2
    // = 43, since the empty local adds nothing. Group A holds one line, and group J none.
    const struct { const char *maq, *tipo, *bruto, *local; } lines[] = {
        {"0001", "B", "100", "40"}, {"0002", "E", "10.5", ""}, {"0003", "C", "1", "1"}, {"0004", "R", "2", "2"}, {"0005", "A", "7", "3"}};
    for (const auto &l : lines)
        test::addLine(env.db(), "1/1/1", D1, l.maq, l.tipo, l.bruto, l.local);
    // A line of the same number on the other date, which must stay out of every group shown below.
    test::addLine(env.db(), "1/1/1", D2, "0009", "B", "1000", "1000");
    facturas->open();
    // Locates on both number and date, since the number alone matches two invoices.
    ASSERT_TRUE(facturas->locate(QStringList{"NumFra", "Fecha"}, {"1/1/1", D1}, {}));
    InvoiceEditor e(env.session(), *facturas, InvoiceSource::Maintenance);
    e.begin();

    const struct {
        MachineGroup group;
        int count;
        Money bruto, local;
    } cases[] = {
        {MachineGroup::B, 4, *Money::parse("113,50"), Money::fromInt(43)},
        {MachineGroup::A, 1, Money::fromInt(7), Money::fromInt(3)},
        {MachineGroup::J, 0, Money(), Money()},
    };
    for (const auto &c : cases) {
        e.showGroup(c.group);
        EXPECT_EQ(e.TLineas().recordCount(), c.count) << int(c.group);
        EXPECT_EQ(e.totals().bruto, c.bruto) << int(c.group);
        EXPECT_EQ(e.totals().local, c.local) << int(c.group);
    }
    e.showGroup(MachineGroup::B);
    // The viewer refuses a new line with Abort, stays in Browse and writes nothing: 5 + 1 = 6
    // lines.
    EXPECT_THROW(e.TLineas().append(), Abort);
    EXPECT_EQ(e.TLineas().state(), DsState::Browse);
    EXPECT_EQ(scalar(env.db(), QStringLiteral("SELECT COUNT(*) FROM Lineas")).toInt(), 6);
}

// Moving to D2 collides with the other invoice, so it throws DuplicateKeyError, stays in Edit and
// leaves the line under D1. An empty date throws UserError, and a free date saves and takes the
// line along.
TEST_F(InvoiceEditorTest, ADateChangeWrittenAtOnceTakesTheLinesAlongAndACollidingDateWritesNothing)
{
    test::addInvoice(env.db(), "1/1/1", D1, "00001", "IvaB=1");
    test::addInvoice(env.db(), "1/1/1", D2, "00001", "IvaB=1");   // the same invoice key but for the date
    test::addLine(env.db(), "1/1/1", D1, "0001", "B", "1", "1");

    auto e = openOn("1/1/1");
    ASSERT_EQ(facturas->field("Fecha").asDate(), D1);
    facturas->edit();
    facturas->setValue("Fecha", D2);
    EXPECT_THROW(e->save(), DuplicateKeyError);
    EXPECT_EQ(facturas->state(), DsState::Edit);
    EXPECT_EQ(test::linesOf(env.db(), "1/1/1", D1), QStringList{"0001"});

    // An emptied date is refused too, and the record stays in edit.
    facturas->setValue("Fecha", QVariant());
    EXPECT_THROW(e->save(), UserError);
    EXPECT_EQ(facturas->state(), DsState::Edit);

    const QDate d3(2022, 1, 15);
    facturas->setValue("Fecha", d3);
    e->save();
    EXPECT_EQ(facturas->state(), DsState::Browse);
    EXPECT_EQ(test::linesOf(env.db(), "1/1/1", D1), QStringList{});
    EXPECT_EQ(test::linesOf(env.db(), "1/1/1", d3), QStringList{"0001"});
}

TEST_F(InvoiceEditorTest, ThePreliminaryInvoiceReadsItsLinesFromThePreliminaryTable)
{
    Database &work = preliminaryDatabase(env.session());
    test::addInvoice(work, "1/1/1", D1, "00001", "IvaB=1", QStringLiteral("FactuAux"));
    test::addLine(work, "1/1/1", D1, "0007", "J", "5", "2", QStringLiteral("LineAux"));
    test::addLine(env.db(), "1/1/1", D1, "0008", "J", "5", "2");
    Dataset aux(work, QStringLiteral("FactuAux"));
    aux.open();
    InvoiceEditor e(env.session(), aux, InvoiceSource::Preliminary);
    e.begin();
    EXPECT_FALSE(e.showsSendDate());
    e.showGroup(MachineGroup::J);
    ASSERT_EQ(e.TLineas().recordCount(), 1);
    EXPECT_EQ(e.TLineas().field("Maquina").asString(), QStringLiteral("0007"));
}
