/*
 * Checks CompanyHub, the state behind the company window, for a session logged in as a level-5
 * user with two companies and a documents folder. A hub is started with begin(), which puts the
 * control record (Perundal) into edit and opens the percentage steps. finish() saves everything,
 * or returns false and leaves every edit open when a save is refused. The tests call begin() again
 * after each setRight so that the hub reads the new rights.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "parties/company_hub.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/errors.h"
#include "platform/session.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::parties;

inline namespace company_hub_test {

struct CompanyHubTest : ::testing::Test {
    test::TestEnv env;
    // A reference into env, so env must be declared first: members are built in declaration order,
    // and swapping them would bind s to a session not yet built.
    Session &s = env.session();

    void SetUp() override
    {
        // Level 5 is the yardstick for every right set below: a required level of 5 or less
        // passes, and 6 or more does not.
        env.addUser(QStringLiteral("ana"), 5);
        env.login(QStringLiteral("ana"));
        // B is inserted before A and only A is marked default, so both the code-ordered list and
        // the later move of the default to B can be seen.
        execute(env.db(), QStringLiteral("INSERT INTO Empresa (Control, Empresa, EmpresaPredeterminada) VALUES "
                                         "('B', 'Segunda', 0), ('A', 'Primera', 1)"));
        execute(env.db(), QStringLiteral("UPDATE Perundal SET RutaDocumentos = '/docs'"));
    }
    QString control() { return s.empresa().field(QStringLiteral("Control")).asString(); }
};

} // namespace

TEST_F(CompanyHubTest, RequestedPageOrTheCompaniesPageWhenTheRightsKeepItAway)
{
    // Rights of processes 20..40 that hide their pages, or with none of them.
    struct Case { int page; int all; int restricted; };
    // Each row holds the requested page, the page expected with no rights rows, and the page
    // expected once processes 20 to 40 are restricted; -1 and CompanyPageCount are out of range
    // and fall back to the general page in both columns.
    const Case cases[] = {
        {CompanyPageGeneral, CompanyPageGeneral, CompanyPageGeneral},
        {CompanyPageCharts, CompanyPageCharts, CompanyPageGeneral},
        {CompanyPageAccounting, CompanyPageAccounting, CompanyPageAccounting},   // disabled, still shown
        {CompanyPagePercentage, CompanyPagePercentage, CompanyPageGeneral},
        {CompanyPageConfiguration, CompanyPageConfiguration, CompanyPageConfiguration},
        {CompanyPageUtilities, CompanyPageUtilities, CompanyPageGeneral},
        {-1, CompanyPageGeneral, CompanyPageGeneral},
        {CompanyPageCount, CompanyPageGeneral, CompanyPageGeneral},
    };
    CompanyHub hub(s);
    hub.begin();
    for (const auto &c : cases)
        EXPECT_EQ(hub.pageFor(c.page), c.all) << c.page;
    EXPECT_FALSE(hub.pageShown(CompanyPagePercentage));   // never a tab of its own

    // With the user at level 5, processes 20 and 30 need 9 to open, which hides charts and the
    // percentage page. Processes 25 and 35 open at 1 but modify at 9, so accounting and
    // configuration stay shown but read-only. Process 40 hides utilities, so its page falls back
    // to general.
    env.setRight(20, 9, 9);
    env.setRight(25, 1, 9);
    env.setRight(30, 9, 9);
    env.setRight(35, 1, 9);
    env.setRight(40, 9, 9);
    // Rights are only read again by a fresh begin(), so the hub is finished and started again.
    hub.finish();
    hub.begin();
    for (const auto &c : cases)
        EXPECT_EQ(hub.pageFor(c.page), c.restricted) << c.page;
    EXPECT_FALSE(hub.rights().accountingEnabled);
    EXPECT_FALSE(hub.rights().configurationEditable);
}

TEST_F(CompanyHubTest, NewAndDeleteFollowTheRightsAndTheCompanysState)
{
    CompanyHub hub(s);
    hub.begin();
    EXPECT_TRUE(hub.mayAddCompany());
    EXPECT_TRUE(hub.mayDeleteCompany());
    s.empresa().edit();
    EXPECT_FALSE(hub.mayAddCompany());
    EXPECT_FALSE(hub.mayDeleteCompany());
    s.empresa().cancel();

    execute(env.db(), QStringLiteral("DELETE FROM Empresa"));
    // The raw DELETE goes around the cursor, so the cursor is refreshed before the hub is asked
    // again.
    s.empresa().refresh();
    EXPECT_TRUE(hub.mayAddCompany());
    EXPECT_FALSE(hub.mayDeleteCompany());   // nothing to delete
    EXPECT_FALSE(hub.hasCompany());

    // Process 15 at access 1 and modify 9; after begin() reads it again, adding is refused.
    env.setRight(15, 1, 9);   // browse only
    hub.begin();
    EXPECT_FALSE(hub.mayAddCompany());
}

TEST_F(CompanyHubTest, PercentageStepsAreOrderedCheckedAndUnique)
{
    CompanyHub hub(s);
    hub.begin();
    Dataset &r = hub.TReparto();
    ASSERT_TRUE(r.isActive());
    // Posted out of order, 300 then 100; first() landing on 100 shows that the steps are kept
    // sorted by Hasta.
    for (const auto &[hasta, share] : std::vector<std::pair<int, int>>{{300, 40}, {100, 50}}) {
        r.append();
        r.setValue(QStringLiteral("Hasta"), hasta);
        r.setValue(QStringLiteral("Reparto"), share);
        r.post();
    }
    r.first();
    EXPECT_EQ(r.field(QStringLiteral("Hasta")).asMoney(), Money::fromInt(100));

    // A share outside 0..100 would give the establishment a negative part.
    struct Case { int hasta; QVariant share; const char *message; };
    const Case refused[] = {
        {900, 120, "El % Margen Empresa debe estar entre 0 y 100"},
        {900, -1, "El % Margen Empresa debe estar entre 0 y 100"},
        {300, 10, "Ya existe un tramo con ese importe"},
    };
    for (const auto &c : refused) {
        r.append();
        r.setValue(QStringLiteral("Hasta"), c.hasta);
        r.setValue(QStringLiteral("Reparto"), c.share);
        try {
            r.post();
            ADD_FAILURE() << c.hasta << " " << c.share.toInt();
        } catch (const UserError &e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message));
        }
        // The refused append is still pending after the throw; cancel drops it so that the next
        // case starts from a clean append.
        r.cancel();
    }
    int hasta = 1000;
    // Both bounds, 0 and 100, and an empty share are accepted. hasta counts up from 1000 so each
    // step is unique, which brings the table to 2 + 3 = 5 rows.
    for (const QVariant &share : {QVariant(0), QVariant(100), QVariant()}) {
        r.append();
        r.setValue(QStringLiteral("Hasta"), hasta++);
        r.setValue(QStringLiteral("Reparto"), share);
        r.post();
    }
    EXPECT_EQ(scalar(env.db(), QStringLiteral("SELECT COUNT(*) FROM Reparto")).toInt(), 5);
}

TEST_F(CompanyHubTest, ShowingEditsTheControlRecordAndClosingSavesEverything)
{
    CompanyHub hub(s);
    hub.begin();
    EXPECT_TRUE(s.perundal().isEditing());
    EXPECT_EQ(hub.carpetaDocumentos(), QStringLiteral("/docs"));

    s.perundal().setValue(QStringLiteral("DiasNoRec"), 45);
    ASSERT_TRUE(hub.chooseCompany(QStringLiteral("B")));
    s.empresa().edit();
    s.empresa().setValue(QStringLiteral("EmpresaPredeterminada"), 1);
    // A refused step keeps the window open on what was typed.
    hub.TReparto().append();
    hub.TReparto().setValue(QStringLiteral("Hasta"), 100);
    hub.TReparto().setValue(QStringLiteral("Reparto"), 120);
    // finish() reports the refusal through the message sink and returns false without closing
    // anything.
    EXPECT_FALSE(hub.finish());
    EXPECT_EQ(env.msg().last(), QStringLiteral("El % Margen Empresa debe estar entre 0 y 100"));
    EXPECT_TRUE(s.empresa().isEditing());
    EXPECT_TRUE(s.perundal().isEditing());
    EXPECT_TRUE(hub.TReparto().isActive());

    // Correcting the share alone is enough: the pending append is still open, and finish() now
    // posts the step, the company and the control record.
    hub.TReparto().setValue(QStringLiteral("Reparto"), 60);
    EXPECT_TRUE(hub.finish());
    EXPECT_FALSE(s.perundal().isEditing());
    EXPECT_FALSE(hub.TReparto().isActive());
    EXPECT_EQ(scalar(env.db(), QStringLiteral("SELECT DiasNoRec FROM Perundal")).toInt(), 45);
    EXPECT_EQ(scalar(env.db(), QStringLiteral("SELECT Control FROM Empresa WHERE EmpresaPredeterminada = 1")).toString(),
              QStringLiteral("B"));
    // The company table goes back to the default company.
    EXPECT_EQ(control(), QStringLiteral("B"));
}

TEST_F(CompanyHubTest, CodeListDocumentsAndLogo)
{
    QTemporaryDir dir;
    execute(env.db(), QStringLiteral("UPDATE Perundal SET RutaDocumentos = :d"), {{":d", dir.path()}});
    // A document for company A: the code is padded with '#' to 15 characters and followed by an
    // underscore and the name that is shown.
    QFile(QDir(dir.path()).filePath(QStringLiteral("EMP_##############A_Escritura.pdf"))).open(QIODevice::WriteOnly);
    CompanyHub hub(s);
    hub.begin();

    const auto list = hub.companies();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].control, QStringLiteral("A"));
    EXPECT_EQ(list[0].empresa, QStringLiteral("Primera"));
    EXPECT_EQ(list[1].control, QStringLiteral("B"));
    ASSERT_TRUE(hub.chooseCompany(QStringLiteral("A")));
    EXPECT_EQ(hub.documents(QStringLiteral("pdf")), QStringList{"Escritura.pdf"});
    EXPECT_EQ(hub.documentPath(QStringLiteral("Escritura.pdf")),
              QDir(dir.path()).filePath(QStringLiteral("EMP_##############A_Escritura.pdf")));
    EXPECT_TRUE(hub.documents(QStringLiteral("jpg")).isEmpty());
    ASSERT_TRUE(hub.chooseCompany(QStringLiteral("B")));
    EXPECT_TRUE(hub.documents(QStringLiteral("pdf")).isEmpty());
    EXPECT_FALSE(hub.chooseCompany(QStringLiteral("Z")));

    const QString logo = QDir(dir.path()).filePath(QStringLiteral("logo.png"));
    {
        QFile f(logo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("PNG-bytes");
    }
    // loadLogo puts the company into edit and stores the file's bytes unchanged in Logo.
    hub.loadLogo(logo);
    EXPECT_TRUE(s.empresa().isEditing());
    EXPECT_EQ(s.empresa().field(QStringLiteral("Logo")).asBytes(), QByteArray("PNG-bytes"));
    s.empresa().cancel();
    // A missing file raises UserError, and after the cancel above the record is not put back into
    // edit.
    EXPECT_THROW(hub.loadLogo(QDir(dir.path()).filePath(QStringLiteral("falta.png"))), UserError);
    EXPECT_FALSE(s.empresa().isEditing());
    EXPECT_TRUE(hub.finish());
}
