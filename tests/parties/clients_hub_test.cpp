/*
 * Exercises the clients window logic: mass updates that copy a client's Comercial, Zona or
 * Recaudador into its Recauda rows, the opening modes, the access rights that shape the window,
 * pages that open their tables for the current client, and the lookup of a client's document
 * files. The fixture seeds two clients and three Recauda rows, two of them for the first client,
 * all carrying old values. That lets a test see exactly which rows an update reached. column()
 * reads one column of a client's Recauda rows ordered by machine, showing null as a visible
 * marker.
 */
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include "parties/client_mass_update.h"
#include "parties/client_record.h"
#include "parties/clients_hub.h"
#include "parties/ledger.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::parties;

inline namespace clients_hub_test {

struct HubTest : ::testing::Test {
    test::TestEnv env;

    void SetUp() override
    {
        execute(env.db(), QStringLiteral("INSERT INTO Clientes (Codigo, Local, Comercial, Zona, Recaudador) VALUES "
                                         "('00001', 'UNO', 'COM1', 'NORTE', 'REC1'), ('00002', 'DOS', 'COM2', 'SUR', 'REC2')"));
        // Each string fills the date, client and machine, while the old Comercial, Zona and
        // Recaudador values stay literal in the statement.
        for (const char *row : {"'2026-01-01', '00001', '0001'", "'2026-02-01', '00001', '0002'", "'2026-01-01', '00002', '0003'"})
            execute(env.db(), QStringLiteral("INSERT INTO Recauda (Fecha, CodLocal, Maquina, Comercial, Zona, Recaudador) "
                                             "VALUES (%1, 'VIEJO', 'VIEJA', 'VIEJO')").arg(QString::fromLatin1(row)));
    }
    QStringList column(const QString &col, const QString &cliente)
    {
        QStringList out;
        // The column name is spliced in with arg because only values, not column names, can be
        // bound.
        SqlQuery q(env.db(), QStringLiteral("SELECT %1 FROM Recauda WHERE CodLocal = :c ORDER BY Maquina").arg(col));
        q.bind(":c", cliente).exec();
        while (q.next())
            out << (q.value(0).isNull() ? QStringLiteral("<vacío>") : q.value(0).toString());
        return out;
    }
};

} // namespace

// A level 3 user gets one confirmation per update and a count of 2, the first client's rows. A
// quote is stored as typed, a null value stores null, and the second client's rows keep their old
// values.
TEST_F(HubTest, MassUpdatesCopyTheClientsValueIntoAllItsCollectionsOnly)
{
    env.addUser("JEFE", 3);
    env.login("JEFE");
    struct Case { CollectionField field; const char *column; QVariant value; const char *stored; };
    const Case cases[] = {
        {CollectionField::Comercial, "Comercial", QStringLiteral("O'NEIL"), "O'NEIL"},
        {CollectionField::Zona, "Zona", QStringLiteral("NORTE"), "NORTE"},
        {CollectionField::Recaudador, "Recaudador", QVariant(), "<vacío>"},
    };
    for (const auto &c : cases) {
        env.msg().clear();
        EXPECT_EQ(updateClientCollections(env.session(), c.field, "00001", c.value), 2) << c.column;
        EXPECT_EQ(env.msg().texts(), QStringList{massUpdateQuestion(c.field)});
        const QString stored = QString::fromUtf8(c.stored);
        EXPECT_EQ(column(c.column, "00001"), (QStringList{stored, stored})) << c.column;
        // Only Zona holds the feminine form of the old value in the seed, so the expected text
        // depends on the field.
        EXPECT_EQ(column(c.column, "00002"), QStringList{c.field == CollectionField::Zona ? "VIEJA" : "VIEJO"}) << c.column;
    }
}

// Both refusals return -1. Below level 3 the user sees an information message, and at level 3 a
// "No" to the question leaves every row unchanged.
TEST_F(HubTest, MassUpdateIsRefusedBelowLevelThreeAndStopsOnNo)
{
    env.addUser("ANA", 2);
    env.login("ANA");
    EXPECT_EQ(updateClientCollections(env.session(), CollectionField::Zona, "00001", QStringLiteral("NORTE")), -1);
    EXPECT_EQ(env.msg().texts(), QStringList{"Usuario no autorizado para este proceso"});
    EXPECT_EQ(env.msg().shown().back().kind, MsgKind::Information);

    env.addUser("JEFE", 3);
    env.login("JEFE");
    env.msg().clear();
    env.msg().answer(MsgResult::No);
    EXPECT_EQ(updateClientCollections(env.session(), CollectionField::Zona, "00001", QStringLiteral("NORTE")), -1);
    EXPECT_EQ(column("Zona", "00001"), (QStringList{"VIEJA", "VIEJA"}));
}

TEST(ClientsOpening, ModesChooseThePageAndWhetherTheSearchComesFirst)
{
    struct Case { int mode; int page; bool search; };
    // Mode 0 opens the general page without searching first, modes 1 to 6 open their own page
    // after a search, and mode 7 opens the graphs page without one.
    const Case cases[] = {{0, PageGeneral, false},      {1, PageRecaudaciones, true}, {2, PageGraficos, true},
                          {3, PagePrestamos, true},     {4, PageAverias, true},       {5, PageHistorico, true},
                          {6, PageVales, true},         {7, PageGraficos, false}};
    for (const auto &c : cases) {
        EXPECT_EQ(clientsOpening(c.mode).page, c.page) << c.mode;
        EXPECT_EQ(clientsOpening(c.mode).searchFirst, c.search) << c.mode;
    }
}

TEST_F(HubTest, RightsOfTheProcessesShapeTheWindow)
{
    env.addUser("ANA", 2);
    env.login("ANA");
    ClientsHub hub(env.session());
    ClientsRights r = hub.rights();
    // With no rights set, the user gets the full navigator and full access to every page.
    EXPECT_EQ(r.navigatorMask, nav::FullSet);
    for (int p = 0; p < PageCount; ++p)
        EXPECT_EQ(r.pages[size_t(p)], Access::Full) << p;

    env.setRight(101, 0, 3);    // may browse clients, not change them
    env.setRight(125, 3, 3);    // loans hidden
    env.setRight(130, 1, 3);    // vouchers browse-only
    env.setRight(115, 1, 3);    // history shown without its navigator
    env.setRight(505, 3, 3);
    env.setRight(407, 3, 3);
    // Rights are read again on each call, so the settings above show up without building a new
    // hub. Pages with no setting, such as Machines, stay Full.
    r = hub.rights();
    EXPECT_EQ(r.navigatorMask, nav::BrowseSet);
    EXPECT_FALSE(r.recordButtons);
    EXPECT_FALSE(r.bulletins);
    EXPECT_EQ(r.pages[PagePrestamos], Access::Hidden);
    EXPECT_EQ(r.pages[PageVales], Access::BrowseOnly);
    EXPECT_EQ(r.pages[PageHistorico], Access::Full);
    EXPECT_FALSE(r.historyNavigator);
    EXPECT_FALSE(r.invoiceConsult);
    EXPECT_EQ(r.pages[PageMaquinas], Access::Full);
}

// A level 1 user on the first client.
TEST_F(HubTest, PagesOpenTheirTablesAndFollowTheCurrentClient)
{
    env.addUser("ANA", 1);
    env.login("ANA");
    execute(env.db(), QStringLiteral("INSERT INTO Facturas (NumFra, CodLocal, NomCliente, Fecha, FacturaVaria) VALUES "
                                     "('A/1/1', '00001', 'UNO', '2026-01-31', 0), ('G/1/1', '00001', 'UNO', '2026-01-31', 1), "
                                     "('A/1/2', '00002', 'DOS', '2026-01-31', 0)"));
    ClientsHub hub(env.session());
    hub.openMainTables();
    ASSERT_TRUE(hub.locateClient("00001"));
    EXPECT_TRUE(hub.installAllowed());

    // The invoices page splits the client's invoices by FacturaVaria into two tables and leaves
    // out the other client's invoice.
    hub.showPage(PageFacturas);
    ASSERT_TRUE(hub.TFacturas()->isActive());
    EXPECT_EQ(hub.TFacturas()->recordCount(), 1);
    EXPECT_EQ(hub.TFacturas()->field("NumFra").asString(), QStringLiteral("A/1/1"));
    EXPECT_EQ(hub.TFacturasVarias()->field("NumFra").asString(), QStringLiteral("G/1/1"));
    // Asking to consult an invoice is refused with the unauthorised message.
    EXPECT_FALSE(hub.mayConsultInvoice());
    EXPECT_EQ(env.msg().last(), QStringLiteral("Usuario no autorizado para este proceso"));

    // Choosing another page closes the tables of the one left, and pages never shown stay closed.
    hub.showPage(PageVales);
    EXPECT_FALSE(hub.TFacturas()->isActive());
    EXPECT_TRUE(hub.TVales().isActive());
    EXPECT_FALSE(hub.TPrestamos().isActive());

    ASSERT_TRUE(hub.locateClient("99999"));
    // Installing is refused on 99999.
    EXPECT_FALSE(hub.installAllowed());
    hub.closeAll();
    EXPECT_FALSE(hub.TClientes().isActive());
}

// A page whose tables could not be read as it was chosen (the server gone) reads the rows and the
// balance of the next client reached once they can be read, without being chosen again.
TEST_F(HubTest, APageLeftUnreadShowsTheNextClientsRowsOnceTheyCanBeRead)
{
    // Only the second client has a voucher, with a balance of 40.
    execute(env.db(), QStringLiteral("INSERT INTO Vales (Cliente, Fecha, Concepto, Debe, Haber, Saldo) VALUES "
                                     "('00002', '2026-12-01', 'VALE', 40, 0, 40)"));
    ClientsHub hub(env.session());
    hub.openMainTables();
    ASSERT_TRUE(hub.locateClient("00001"));
    // Renaming the table makes the page's tables unreadable while that page is chosen.
    execute(env.db(), QStringLiteral("ALTER TABLE Vales RENAME TO ValesFuera"));
    EXPECT_ANY_THROW(hub.showPage(PageVales));
    EXPECT_FALSE(hub.TVales().isActive());
    execute(env.db(), QStringLiteral("ALTER TABLE ValesFuera RENAME TO Vales"));

    // Moving to the next client retries the page left unread and opens its two ledgers. The
    // balance prints with a decimal comma and two decimals. Loans are never chosen and stay
    // closed.
    hub.TClientes().next();
    ASSERT_EQ(hub.codigo(), QStringLiteral("00002"));
    ASSERT_TRUE(hub.TVales().isActive());
    EXPECT_EQ(hub.TVales().recordCount(), 1);
    const std::optional<Money> saldo = hub.ledger(LedgerKind::Vales).balance();
    EXPECT_EQ(saldo ? saldo->toString() : QStringLiteral("(vacío)"), QStringLiteral("40,00"));
    EXPECT_TRUE(hub.ledger(LedgerKind::ValesCarga).isOpen());
    EXPECT_FALSE(hub.TPrestamos().isActive());
}

TEST(ClientDocumentsTest, ListsTheClientsDocumentsByTheirPaddedCode)
{
    QTemporaryDir dir;
    // ASSERT_TRUE inside the lambda only returns from the lambda, so a file that fails to open is
    // reported but the test goes on.
    auto touch = [&](const QString &name) {
        QFile f(QDir(dir.path()).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    };
    for (const char *n : {"CLI_####7_Contrato.doc", "CLI_####7_Anexo.DOC", "CLI_####7_Foto.jpg", "CLI_00007_Otro.doc",
                          "CLI_###77_Otro.doc"})
        touch(QString::fromLatin1(n));
    // The code is trimmed and padded on the left with '#' to five characters, so " 7 " becomes
    // "####7", while a code that already has five digits is kept. Only files with that exact
    // padded code belong to the client, which excludes "CLI_00007" and "CLI_###77".
    EXPECT_EQ(clientDocuments(QString(), " 7 ").code(), QStringLiteral("####7"));
    EXPECT_EQ(clientDocuments(QString(), "00007").code(), QStringLiteral("00007"));
    const OwnerDocuments docs = clientDocuments(dir.path(), "7");
    // The kind is judged by extension regardless of case, and names are listed without the prefix,
    // sorted. pathOf maps a listed name back to its full file.
    EXPECT_EQ(docs.list(OwnerDocuments::Kind::Word), (QStringList{"Anexo.DOC", "Contrato.doc"}));
    EXPECT_EQ(docs.list(OwnerDocuments::Kind::Jpg), QStringList{"Foto.jpg"});
    EXPECT_EQ(docs.pathOf("Anexo.DOC"), QDir(dir.path()).filePath("CLI_####7_Anexo.DOC"));

    // A lone document named after its client alone gets a name first.
    touch("CLI_####8.XLS");
    const OwnerDocuments eight = clientDocuments(dir.path(), "8");
    // A file named after the code alone is renamed on disk to the shown name, with its extension
    // in lower case.
    EXPECT_EQ(eight.list(OwnerDocuments::Kind::Excel), QStringList{QStringLiteral("Sin nombre (versión 8).xls")});
    EXPECT_TRUE(QFile::exists(QDir(dir.path()).filePath(QStringLiteral("CLI_####8_Sin nombre (versión 8).xls"))));
}
