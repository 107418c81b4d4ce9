/*
 * Tests the free functions that keep company records and rights consistent. Once
 * installCompanyRules is installed on the session, every way a company row is saved must leave
 * exactly one default company, and saveCompany, deleteCompany and newCompany drive the session's
 * company cursor. CompanyPageRights::read turns the rights rows (Descri, through the procesos
 * cursor) into page flags, and checkRightsRow warns about rows whose modify level is below their
 * access level. readPercentageTable and percentageStepFor choose a share from the Reparto steps by
 * gross amount, and companyDocuments names and lists a company's files in a folder.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

#include "parties/company_record.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/rights.h"
#include "platform/session.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::parties;

inline namespace company_record_test {

// Three companies, A, B and C, with A the only default; the rules are installed before the company
// cursor opens.
struct Companies : ::testing::Test {
    test::TestEnv env;
    Session &s = env.session();

    void SetUp() override
    {
        installCompanyRules(s);
        for (const char *c : {"A", "B", "C"})
            execute(env.db(), QStringLiteral("INSERT INTO Empresa (Control, Empresa, EmpresaPredeterminada) VALUES (:c, :n, :d)"),
                    {{":c", QString::fromLatin1(c)}, {":n", QStringLiteral("Empresa %1").arg(c)}, {":d", c[0] == 'A' ? 1 : 0}});
        s.empresa().open();
    }

    // Returns every Control marked default, in code order and joined by commas, so a result of "C"
    // proves that C is the only one; two marks would read "A,C".
    QString defaults()
    {
        QStringList out;
        SqlQuery q(env.db(), QStringLiteral("SELECT Control FROM Empresa WHERE EmpresaPredeterminada = 1 ORDER BY Control"));
        q.exec();
        while (q.next())
            out << q.value(0).toString();
        return out.join(',');
    }

    // Ticks "Empresa predeterminada" on a company, leaving it in edit.
    void tick(const QString &control, int value = 1)
    {
        // A failed ASSERT here only returns from the helper, and the calling test then goes on.
        ASSERT_TRUE(s.empresa().locate(QStringLiteral("Control"), control));
        s.empresa().edit();
        s.empresa().setValue(QStringLiteral("EmpresaPredeterminada"), value);
    }
};

} // namespace

TEST_F(Companies, EverySavePathLeavesExactlyTheTickedCompanyAsDefault)
{
    struct Path {
        const char *name;
        std::function<void(Session &)> save;
    };
    // Four ways a ticked row leaves edit: a plain post, the window's save, moving the cursor, and
    // the return to the default company on closing; each one must clear the other marks.
    const Path paths[] = {
        {"navigator post", [](Session &s) { s.empresa().post(); }},
        {"save of the window (Cerrar)", [](Session &s) { saveCompany(s); }},
        {"moving to another company", [](Session &s) { s.empresa().first(); }},
        {"back to the default company on closing", [](Session &s) { s.BuscaEmpresaPredeterminada(); }},
    };
    for (const auto &p : paths) {
        // Resets the marks in SQL so that each path starts with A as the only default, then
        // refreshes so that the cursor sees this.
        execute(env.db(), QStringLiteral("UPDATE Empresa SET EmpresaPredeterminada = CASE WHEN Control = 'A' THEN 1 ELSE 0 END"));
        s.empresa().refresh();
        tick(QStringLiteral("C"));
        p.save(s);
        EXPECT_EQ(defaults(), QStringLiteral("C")) << p.name;
        EXPECT_FALSE(s.empresa().isEditing()) << p.name;
        // The cursor's own copy of the other rows is read again.
        ASSERT_TRUE(s.empresa().locate(QStringLiteral("Control"), QStringLiteral("A")));
        EXPECT_EQ(s.empresa().field(QStringLiteral("EmpresaPredeterminada")).asInt(), 0) << p.name;
    }
}

TEST_F(Companies, ADefaultCompanyAlwaysRemains)
{
    // Unticking the only default: the first company in code order takes the mark, as it
    // would act as the default anyway.
    tick(QStringLiteral("A"), 0);
    saveCompany(s);
    EXPECT_EQ(defaults(), QStringLiteral("A"));

    tick(QStringLiteral("B"));
    saveCompany(s);
    EXPECT_EQ(defaults(), QStringLiteral("B"));

    // Deleting the default company (confirmed) hands the mark to the first one left.
    env.msg().answer(MsgResult::Yes);
    ASSERT_TRUE(s.empresa().locate(QStringLiteral("Control"), QStringLiteral("B")));
    EXPECT_TRUE(deleteCompany(s));
    EXPECT_EQ(defaults(), QStringLiteral("A"));
}

TEST_F(Companies, AFailedSaveChangesNoOtherCompany)
{
    // B ticked as default, but its code is changed to one that exists: the save is refused
    // and A keeps the mark.
    tick(QStringLiteral("B"));
    s.empresa().setValue(QStringLiteral("Control"), QStringLiteral("C"));
    // Renaming B to the existing code C fails as a duplicate key. A depth of 0 afterwards shows
    // that no transaction is left open, and A still holding the mark shows that no other row was
    // changed.
    EXPECT_THROW(saveCompany(s), DuplicateKeyError);
    EXPECT_EQ(defaults(), QStringLiteral("A"));
    EXPECT_EQ(env.db().transactionDepth(), 0);
    // The row is still in edit after the throw, so it is cancelled.
    s.empresa().cancel();
}

TEST_F(Companies, DeletionAsksTheMainWindowsQuestionAndStopsUnlessYes)
{
    ASSERT_TRUE(s.empresa().locate(QStringLiteral("Control"), QStringLiteral("C")));
    env.msg().answer(MsgResult::No);
    // A No returns false and deletes nothing; the question asked is checked on the next line.
    EXPECT_FALSE(deleteCompany(s));
    EXPECT_EQ(env.msg().last(), QStringLiteral("¿ ESTA SEGURO QUE DESEA BORRAR LA EMPRESA ACTUAL ?"));
    EXPECT_EQ(scalar(env.db(), QStringLiteral("SELECT COUNT(*) FROM Empresa")).toInt(), 3);

    env.msg().answer(MsgResult::Yes);
    EXPECT_TRUE(deleteCompany(s));
    EXPECT_EQ(scalar(env.db(), QStringLiteral("SELECT COUNT(*) FROM Empresa WHERE Control = 'C'")).toInt(), 0);
}

TEST_F(Companies, NewCompanyStartsWithTheInvoiceAndWarningDefaults)
{
    // The table's own defaults would hide a missing rule: take them away first.
    execute(env.db(), QStringLiteral("DELETE FROM Empresa"));
    s.empresa().refresh();
    // newCompany leaves a new row in edit, and only its code is typed before the save.
    newCompany(s);
    s.empresa().setValue(QStringLiteral("Control"), QStringLiteral("NUEVA"));
    saveCompany(s);

    struct Expect { const char *field; QVariant value; };
    // Each expected value is compared with the stored one as text through QVariant::toString, so
    // the check is on the printed form.
    const Expect expected[] = {
        {"Factura", 0},
        {"Clock1", 15},
        {"Clock2", 15},
        {"NomImpto", QStringLiteral("I.V.A.")},
        {"IvaS", 21.0},
        {"IvaR", 21.0},
        {"ConcepFra", QStringLiteral("Liquidación por servicios prestados, correspondiente a las Máquinas según detalle.")},
        {"FactuFormato", 0},
        {"FactuColor", 0},
        {"FactuDetalleMaq", 0},
        {"FactuLogo", 0},
        {"FactuCopiasIng", 1},
        {"FactuCopiasGas", 2},
        {"Titulo_Formato2", QStringLiteral("Factura")},
        // The only company is the default one.
        {"EmpresaPredeterminada", 1},
    };
    for (const auto &e : expected) {
        const QVariant stored = scalar(env.db(), QStringLiteral("SELECT %1 FROM Empresa WHERE Control = 'NUEVA'").arg(e.field));
        EXPECT_EQ(stored.toString(), e.value.toString()) << e.field;
    }
}

TEST_F(Companies, NewCompanyDefaultsDoNotRestOnTheTableDeclaration)
{
    // A plain Dataset on the table, not the session's cursor, with six fields nulled after append,
    // so only applyNewCompanyDefaults can supply their values.
    Dataset d(env.db(), QStringLiteral("Empresa"));
    d.open();
    d.append();
    for (const char *f : {"Clock1", "Clock2", "IvaS", "IvaR", "FactuCopiasIng", "FactuCopiasGas"})
        d.setValue(QString::fromLatin1(f), QVariant());
    applyNewCompanyDefaults(d);
    EXPECT_EQ(d.field(QStringLiteral("Clock1")).asInt(), 15);
    EXPECT_EQ(d.field(QStringLiteral("Clock2")).asInt(), 15);
    EXPECT_EQ(d.field(QStringLiteral("IvaS")).asFloat(), 21.0);
    EXPECT_EQ(d.field(QStringLiteral("IvaR")).asFloat(), 21.0);
    EXPECT_EQ(d.field(QStringLiteral("FactuCopiasIng")).asInt(), 1);
    EXPECT_EQ(d.field(QStringLiteral("FactuCopiasGas")).asInt(), 2);
    // Cancelled, so nothing of this row reaches the table.
    d.cancel();
}

TEST(CompanyRights, PagesFollowTheRightsOfEachProcess)
{
    struct Case {
        const char *name;
        int process;
        // The access level (ex1) and the modify level (ex2) for the process; with ex1 empty, no
        // row is written.
        std::optional<int> ex1, ex2;
        std::function<bool(const CompanyPageRights &)> holds;
    };
    // The user has level 5.
    const Case cases[] = {
        {"15 absent: full navigator", 15, std::nullopt, std::nullopt,
         [](const CompanyPageRights &r) { return r.companyNavigator == 463 && r.companyEditable; }},
        {"15 modify above level: browse set", 15, 1, 6,
         [](const CompanyPageRights &r) { return r.companyNavigator == 15 && !r.companyEditable; }},
        {"15 modify at level: full", 15, 1, 5,
         [](const CompanyPageRights &r) { return r.companyNavigator == 463 && r.companyEditable; }},
        {"20 access above level: charts hidden", 20, 6, std::nullopt,
         [](const CompanyPageRights &r) { return !r.chartsVisible && r.accountingVisible; }},
        {"20 access at level: charts shown", 20, 5, 9, [](const CompanyPageRights &r) { return r.chartsVisible; }},
        {"25 access above level: accounting hidden", 25, 6, 6,
         [](const CompanyPageRights &r) { return !r.accountingVisible; }},
        {"25 modify above level: accounting disabled", 25, 5, 6,
         [](const CompanyPageRights &r) { return r.accountingVisible && !r.accountingEnabled; }},
        {"30 access above level: no percentage page", 30, 6, std::nullopt,
         [](const CompanyPageRights &r) { return !r.percentageAllowed; }},
        {"35 access above level: configuration hidden", 35, 6, std::nullopt,
         [](const CompanyPageRights &r) { return !r.configurationVisible && r.utilitiesVisible; }},
        {"35 modify above level: configuration shown, not editable", 35, 5, 6,
         [](const CompanyPageRights &r) { return r.configurationVisible && !r.configurationEditable; }},
        {"40 access above level: utilities hidden", 40, 6, std::nullopt,
         [](const CompanyPageRights &r) { return !r.utilitiesVisible && r.configurationVisible; }},
        {"40 modify above level: utilities still shown", 40, 5, 6,
         [](const CompanyPageRights &r) { return r.utilitiesVisible; }},
    };
    test::TestEnv env;
    installCompanyRules(env.session());
    env.addUser(QStringLiteral("ana"), 5);
    env.login(QStringLiteral("ana"));
    // Descri is emptied each time, so only the case's row and the process-1 row exist.
    for (const auto &c : cases) {
        execute(env.db(), QStringLiteral("DELETE FROM Descri"));
        env.setRight(1, 0, 0);   // a first row for the table to go back to
        if (c.ex1)
            env.setRight(c.process, c.ex1, c.ex2);
        const CompanyPageRights r = CompanyPageRights::read(env.session());
        EXPECT_TRUE(c.holds(r)) << c.name;
        // read must leave the procesos cursor back on PR 1 whatever process the case set.
        EXPECT_EQ(env.session().procesos().field(QStringLiteral("PR")).asInt(), 1) << c.name;
        // No case sets Ex2 below Ex1, so read must show no warning.
        EXPECT_TRUE(env.msg().shown().empty()) << c.name;
    }
}

TEST(CompanyRights, ARowThatLetsFewerModifyThanOpenIsWarnedWheneverItBecomesCurrent)
{
    test::TestEnv env;
    installCompanyRules(env.session());
    installCompanyRules(env.session());   // a second installation adds no second watch
    env.addUser(QStringLiteral("ana"), 3);
    env.login(QStringLiteral("ana"));
    env.setRight(1, 0, 0);   // the table opens on a sound row
    // Process 101 allows modifying at level 2 but opening only at 3, so this row must be warned
    // about; 201 has equal levels and 301 has no access level, so neither of those is.
    env.setRight(101, 3, 2);
    env.setRight(201, 3, 3);
    env.setRight(301, std::nullopt, 1);
    const QString warning =
        QStringLiteral("En nivel requerido para Modificaciones no puede ser menor que el requerido para el Acceso");

    // Any window's access test moves the rights table onto the row: warned each time, and
    // the test itself still decides by Ex1.
    EXPECT_TRUE(env.session().rights().ComprobarProceso(101));
    // Level 3 meets Ex1 3, so access is granted even though the row was warned about.
    EXPECT_EQ(env.msg().texts().join('|'), warning);
    // A second access to the same row warns again: the warning comes with each move onto the row,
    // not only the first.
    env.session().rights().access(101);
    EXPECT_EQ(env.msg().texts().join('|'), warning + '|' + warning);

    env.msg().clear();
    env.session().rights().access(201);   // Ex2 equal to Ex1
    env.session().rights().access(301);   // no Ex1 to compare with
    env.session().rights().access(999);   // absent
    EXPECT_TRUE(env.msg().shown().empty());
}

TEST(CompanyRights, PendingChangesOfAWarnedRowAreDropped)
{
    test::TestEnv env;
    installCompanyRules(env.session());
    env.setRight(101, 3, 3);
    Dataset &p = env.session().procesos();
    p.open();
    // The row is found by key and edited so that Ex2 1 falls below Ex1 3 while unsaved.
    ASSERT_TRUE(p.findKey({101}));
    p.edit();
    p.setValue(QStringLiteral("Ex2"), 1);
    // checkRightsRow reports the warned row with true and cancels the edit, so the stored Ex2
    // stays 3.
    EXPECT_TRUE(checkRightsRow(env.session()));
    EXPECT_FALSE(p.isEditing());
    EXPECT_EQ(scalar(env.db(), QStringLiteral("SELECT Ex2 FROM Descri WHERE PR = 101")).toInt(), 3);
}

TEST(PercentageTable, TheFirstStepNotBelowTheGrossAppliesWhateverTheStoredOrder)
{
    test::TestEnv env;
    // Stored out of order on purpose.
    for (const auto &[hasta, share] : std::vector<std::pair<double, int>>{{500, 40}, {20, 60}, {100, 50}})
        execute(env.db(), QStringLiteral("INSERT INTO Reparto (Hasta, Reparto) VALUES (:h, :r)"), {{":h", hasta}, {":r", share}});

    // The rows come back sorted by Hasta, as 20, 100, 500, not in the order they were inserted.
    const auto steps = readPercentageTable(env.db());
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0].hasta, Money::fromInt(20));
    EXPECT_EQ(steps[2].hasta, Money::fromInt(500));

    struct Case { Money gross; std::optional<int> share; };
    // The first step whose Hasta is not below the gross wins: -5, 0 and 20 take the 20 step (60);
    // 20.0001 up to 100 take 50; 100.01 up to 500 take 40; 500.0001 is above every step and gets
    // none.
    const Case cases[] = {
        {Money::fromInt(-5), 60},
        {Money::fromInt(0), 60},
        {Money::fromInt(20), 60},                 // equal is not below
        {Money::fromUnits(200001), 50},           // 20,0001
        {Money::fromInt(100), 50},
        {Money::fromCents(10001), 40},
        {Money::fromInt(500), 40},
        {Money::fromUnits(5000001), std::nullopt}, // above every step
    };
    for (const auto &c : cases) {
        const auto step = percentageStepFor(env.db(), c.gross);
        // An empty optional means that no step applies.
        EXPECT_EQ(step ? std::optional<int>(step->reparto) : std::nullopt, c.share) << c.gross.toString().toStdString();
    }
}

TEST(CompanyDocuments, ListsTheCompanysFilesOfOneKindAndRenamesTheOldSingleFile)
{
    QTemporaryDir dir;
    auto touch = [&](const QString &name) {
        QFile f(QDir(dir.path()).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    };
    // The code 7, padded on the left with '#' to 15 characters.
    const QString pad = QStringLiteral("##############7");
    // Spaces around the code are dropped before padding, and a code that is already 15 characters
    // long is kept as it is.
    EXPECT_EQ(companyDocuments(dir.path(), QStringLiteral(" 7 ")).code(), pad);
    EXPECT_EQ(companyDocuments(dir.path(), QStringLiteral("ABCDEFGHIJKLMNO")).code(), QStringLiteral("ABCDEFGHIJKLMNO"));
    const OwnerDocuments docs = companyDocuments(dir.path(), QStringLiteral("7"));

    // A file with the code but no "_name" part and an upper-case extension: listing Pdf renames it
    // on disk to the name shown and lists it under that name.
    touch(QStringLiteral("EMP_") + pad + QStringLiteral(".PDF"));
    EXPECT_EQ(docs.list(OwnerDocuments::Kind::Pdf).join('|'),
              QStringLiteral("Sin nombre (versión 8).pdf"));
    EXPECT_TRUE(QFile::exists(QDir(dir.path()).filePath(QStringLiteral("EMP_") + pad + QStringLiteral("_Sin nombre (versión 8).pdf"))));

    touch(QStringLiteral("EMP_") + pad + QStringLiteral("_Escritura.pdf"));
    touch(QStringLiteral("EMP_") + pad + QStringLiteral("_Foto.jpg"));
    // Code 17 pads to a different prefix, so its file is never listed for code 7.
    touch(QStringLiteral("EMP_#############17_Otra.pdf"));
    // Names come back sorted and without the prefix, and the Jpg list holds only the photo.
    EXPECT_EQ(docs.list(OwnerDocuments::Kind::Pdf).join('|'),
              QStringLiteral("Escritura.pdf|Sin nombre (versión 8).pdf"));
    EXPECT_EQ(docs.list(OwnerDocuments::Kind::Jpg).join('|'), QStringLiteral("Foto.jpg"));
    // pathOf puts the prefix back to give the full path inside the folder.
    EXPECT_EQ(docs.pathOf(QStringLiteral("Foto.jpg")),
              QDir(dir.path()).filePath(QStringLiteral("EMP_") + pad + QStringLiteral("_Foto.jpg")));
}
