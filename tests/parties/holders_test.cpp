/*
 * Tests the holder side of the parties code: how a holder pick on the clients dataset writes rows
 * into the HisTitu history table, how the history window seeds and guards its rows, how the
 * holders dataset validates, stores and opens per-holder documents, how the holders listing orders
 * its rows, and how the holder and other-company searches order, filter and caption. Each fixture
 * gets a fresh TestEnv database. HolderHistoryTest seeds two clients and keeps a ClientsHub on
 * client 00001. HoldersTest points the document folder at a Docs directory under the environment
 * root and seeds three holders. The table-driven loops reuse one fixture, so each case first
 * resets the shared tables and cursor.
 */
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include "parties/clients_hub.h"
#include "parties/holders.h"
#include "parties/other_company_search.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/errors.h"
#include "platform/owner_documents.h"
#include "support/expected_file.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::parties;

// Helpers and fixtures sit in an inline namespace so the tests below can name them unqualified.
inline namespace holders_test {

// A history row as "Dni|Titular|FAlta|FBaja", dates yyyy-MM-dd, an empty date as "-".
QStringList historyOf(Database &db, const QString &local)
{
    // Rows are read in Id order, which is insertion order, so an expected list reads in the order
    // the code wrote the rows.
    QStringList out;
    SqlQuery q(db, QStringLiteral("SELECT Dni, Titular, FAlta, FBaja FROM HisTitu WHERE Local = :l ORDER BY Id"));
    q.bind(QStringLiteral(":l"), local).exec();
    while (q.next()) {
        // Keeps the first ten characters of the driver's string form, the yyyy-MM-dd part, so a
        // date or datetime column compares the same way.
        auto date = [&](int i) { return q.value(i).isNull() ? QStringLiteral("-") : q.value(i).toString().left(10); };
        out << q.value(0).toString() + QLatin1Char('|') + q.value(1).toString() + QLatin1Char('|') + date(2) + QLatin1Char('|') + date(3);
    }
    return out;
}

struct HolderHistoryTest : ::testing::Test {
    test::TestEnv env;
    std::unique_ptr<ClientsHub> hub;

    void SetUp() override
    {
        // HisTitu.Local holds the client's Codigo, not the Clientes.Local name. Client 00002 is
        // there so each case can check that no row leaks to another client.
        execute(env.db(), QStringLiteral("INSERT INTO Clientes (Codigo, Local, Nif2, Titular2) VALUES "
                                         "('00001', 'UNO', 'A1', 'ANA'), ('00002', 'DOS', 'B2', 'BEA')"));
        // The hub is built after the insert so the dataset it opens already holds both clients.
        hub = std::make_unique<ClientsHub>(env.session());
        clientes().open();
        clientes().locate(QStringLiteral("Codigo"), QStringLiteral("00001"));
    }
    Dataset &clientes() { return hub->TClientes(); }
    // A full edit, establishment pick and post, because the history is only written when the
    // client is stored.
    void changeHolder(const QString &nif, const QString &name)
    {
        clientes().edit();
        deliverHolderPick(clientes(), HolderPick::Establishment, nif, name);
        clientes().post();
    }
};

} // namespace

TEST_F(HolderHistoryTest, AHolderChangeIsRecordedOnlyWhenTheClientIsStoredWithAnotherHolder)
{
    struct Case {
        const char *name;
        QStringList before;   // rows of client 00001 already there: Dni|Titular|FAlta|FBaja
        std::function<void(HolderHistoryTest &)> steps;
        QStringList after;
    };
    // Traced cases: the starting holder A1 has no row, so a first change only opens C3 and a
    // second change on the same day closes C3 and opens D4. An open row, with a null FBaja, gets
    // today's end, while an already closed row is left as it is. Cancelling, reposting the same
    // holder, an invoice pick and moving the cursor all write nothing.
    const Case cases[] = {
        {"two changes on one day", {},
         [](HolderHistoryTest &t) {
             t.changeHolder("C3", "CARLOS");
             t.changeHolder("D4", "DORA");
         },
         {"C3|CARLOS|2026-12-13|2026-12-13", "D4|DORA|2026-12-13|-"}},
        {"the open holding is closed today", {"A1|ANA|-|-"},
         [](HolderHistoryTest &t) { t.changeHolder("C3", "CARLOS"); },
         {"A1|ANA|-|2026-12-13", "C3|CARLOS|2026-12-13|-"}},
        {"a last row already closed keeps its end", {"A1|ANA|2020-01-01|2021-06-30"},
         [](HolderHistoryTest &t) { t.changeHolder("C3", "CARLOS"); },
         {"A1|ANA|2020-01-01|2021-06-30", "C3|CARLOS|2026-12-13|-"}},
        {"a cancelled edit leaves nothing", {},
         [](HolderHistoryTest &t) {
             t.clientes().edit();
             deliverHolderPick(t.clientes(), HolderPick::Establishment, "C3", "CARLOS");
             t.clientes().cancel();
         },
         {}},
        {"storing the same holder again leaves nothing", {},
         [](HolderHistoryTest &t) {
             t.clientes().edit();
             t.clientes().setValue("Local", "UNO BIS");
             t.clientes().post();
         },
         {}},
        {"the invoice holder is no holding", {},
         [](HolderHistoryTest &t) {
             t.clientes().edit();
             deliverHolderPick(t.clientes(), HolderPick::Invoice, "C3", "CARLOS");
             t.clientes().post();
         },
         {}},
        {"browsing writes nothing", {},
         [](HolderHistoryTest &t) {
             t.clientes().last();
             t.clientes().first();
             t.clientes().next();
         },
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The steps below post to the client, so the history and both holder columns are reset on
        // every client before each case.
        execute(env.db(), QStringLiteral("DELETE FROM HisTitu"));
        execute(env.db(), QStringLiteral("UPDATE Clientes SET Nif2 = 'A1', Titular2 = 'ANA'"));
        // Refresh drops values left by a previous case's post, and the cursor is placed again
        // because the refresh may move it.
        clientes().refresh();
        clientes().locate(QStringLiteral("Codigo"), QStringLiteral("00001"));
        for (const QString &row : c.before) {
            const QStringList f = row.split(QLatin1Char('|'));
            // A "-" becomes a null QVariant, so FAlta or FBaja is stored as NULL, the open or
            // undated case.
            auto date = [](const QString &d) { return d == QLatin1String("-") ? QVariant() : QVariant(QDate::fromString(d, Qt::ISODate)); };
            execute(env.db(), QStringLiteral("INSERT INTO HisTitu (Local, Dni, Titular, FAlta, FBaja) VALUES ('00001', :d, :t, :a, :b)"),
                    {{":d", f[0]}, {":t", f[1]}, {":a", date(f[2])}, {":b", date(f[3])}});
        }
        c.steps(*this);
        EXPECT_EQ(historyOf(env.db(), "00001"), c.after);
        // Client 00002 must stay without history in every case.
        EXPECT_EQ(historyOf(env.db(), "00002"), QStringList{});
    }
}

TEST_F(HolderHistoryTest, ANewClientsHolderIsRecordedOnceItIsStoredUnderItsCode)
{
    // A cancelled insert writes no history, even after a holder pick.
    clientes().append();
    deliverHolderPick(clientes(), HolderPick::Establishment, "C3", "CARLOS");
    clientes().cancel();
    EXPECT_EQ(scalar(env.db(), "SELECT COUNT(*) FROM HisTitu").toInt(), 0);

    clientes().append();
    deliverHolderPick(clientes(), HolderPick::Establishment, "C3", "CARLOS");
    // The code is set after the pick, so the row is keyed by the Codigo the client has when it is
    // posted.
    clientes().setValue("Codigo", "00003");
    clientes().setValue("Local", "TRES");
    clientes().post();
    EXPECT_EQ(historyOf(env.db(), "00003"), QStringList{"C3|CARLOS|2026-12-13|-"});
    // On a new client the holder is the invoice holder too.
    EXPECT_EQ(scalar(env.db(), "SELECT Nif || Titular FROM Clientes WHERE Codigo = '00003'").toString(), QStringLiteral("C3CARLOS"));
}

TEST_F(HolderHistoryTest, AHolderPickReachesTheClientOnlyWhileItIsEdited)
{
    // In browse state the pick is ignored. In edit state an establishment pick sets Nif2/Titular2
    // and an invoice pick sets Nif/Titular. In insert state an establishment pick sets both pairs.
    struct Case {
        const char *name;
        DsState state;
        HolderPick to;
        const char *expected;   // Nif2|Titular2|Nif|Titular
    };
    const Case cases[] = {
        {"browsing", DsState::Browse, HolderPick::Establishment, "A1|ANA||"},
        {"browsing, invoice", DsState::Browse, HolderPick::Invoice, "A1|ANA||"},
        {"editing", DsState::Edit, HolderPick::Establishment, "C3|CARLOS||"},
        {"editing, invoice", DsState::Edit, HolderPick::Invoice, "A1|ANA|C3|CARLOS"},
        {"inserting", DsState::Insert, HolderPick::Establishment, "C3|CARLOS|C3|CARLOS"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        clientes().locate(QStringLiteral("Codigo"), QStringLiteral("00001"));
        if (c.state == DsState::Edit)
            clientes().edit();
        if (c.state == DsState::Insert) {
            clientes().append();
            // The new row starts with the same holder as client 00001, so only the pick accounts
            // for any difference.
            clientes().setValue("Nif2", "A1");
            clientes().setValue("Titular2", "ANA");
        }
        deliverHolderPick(clientes(), c.to, "C3", "CARLOS");
        const QString seen = QStringList{clientes().field("Nif2").asString(), clientes().field("Titular2").asString(),
                                         clientes().field("Nif").asString(), clientes().field("Titular").asString()}
                                 .join(QLatin1Char('|'));
        EXPECT_EQ(seen, QString::fromLatin1(c.expected));
        // The dataset goes back to browse state so the next case starts from the same state. The
        // browse cases leave nothing to cancel.
        if (clientes().isEditing())
            clientes().cancel();
    }
}

TEST_F(HolderHistoryTest, TheFirstOpeningOfAClientsHistoryAddsOneUndatedRow)
{
    HolderHistoryHub history(env.session());
    // Not while the client is being edited.
    history.begin("00001", "A1", "ANA", false);
    EXPECT_EQ(history.THisTitu().recordCount(), 0);
    history.finish();
    // A first opening outside an edit seeds one row from the passed holder, with both dates null.
    history.begin("00001", "A1", "ANA", true);
    EXPECT_EQ(historyOf(env.db(), "00001"), QStringList{"A1|ANA|-|-"});
    history.finish();
    // A second opening finds that row and adds none, so the count stays at one.
    history.begin("00001", "A1", "ANA", true);
    EXPECT_EQ(history.THisTitu().recordCount(), 1);
    EXPECT_EQ(historyOf(env.db(), "00002"), QStringList{});

    // Deleting asks; a "No" keeps the row.
    env.msg().answer(MsgResult::No);
    EXPECT_THROW(history.THisTitu().remove(), Abort);
    EXPECT_EQ(env.msg().last(), QStringLiteral("¿ Desea eliminar del Histórico este registro ?"));
    EXPECT_EQ(history.THisTitu().recordCount(), 1);

    // The browse-only right of the clients window leaves the four moving buttons.
    env.addUser("VISTA", 1);
    env.login("VISTA");
    env.setRight(101, 0, 2);
    // begin is called again after the login so the navigator mask reflects the new user's rights.
    history.begin("00001", "A1", "ANA", true);
    EXPECT_EQ(history.navigatorMask(), nav::BrowseSet);
}

// ------------------------------------------------------------------ holders

inline namespace holders_test {
struct HoldersTest : ::testing::Test {
    test::TestEnv env;
    QString folder;
    void SetUp() override
    {
        // Documents are made under this folder, which is set in Perundal.RutaDocumentos.
        folder = QDir(env.root()).filePath(QStringLiteral("Docs"));
        execute(env.db(), QStringLiteral("UPDATE Perundal SET RutaDocumentos = :f"), {{":f", folder}});
        // Dni, name, postal code and town orders each give a different sequence of the three
        // holders, so each listing order can be told apart.
        execute(env.db(), QStringLiteral("INSERT INTO Titulares (Dni, Titular, CPostal, Poblacion, Telefono) VALUES "
                                         "('B2', 'BEA', '28002', 'MADRID', '912'), ('A1', 'CARMEN', '08001', 'BARCELONA', '933'), "
                                         "('C3', 'ANA', '41001', 'ALMERIA', '954')"));
    }
};
} // namespace

TEST_F(HoldersTest, AHolderNeedsItsOwnDniAndDeletingAsks)
{
    HoldersHub hub(env.session());
    hub.begin();
    Dataset &t = hub.TTitulares();
    // The dataset opens ordered by name, so ANA comes before BEA and CARMEN.
    EXPECT_EQ(t.field("Titular").asString(), QStringLiteral("ANA"));   // by name

    t.append();
    t.setValue("Titular", "O'BRIEN * HIJOS");
    // A missing Dni aborts the post with a message and leaves the row in insert state, so it can
    // be completed.
    EXPECT_THROW(t.post(), Abort);
    EXPECT_EQ(env.msg().last(), QStringLiteral("NIF / CIF DEL TITULAR OBLIGATORIO"));
    EXPECT_EQ(t.state(), DsState::Insert);

    t.setValue("Dni", "A1");
    // A1 already exists, so the post throws DuplicateKeyError and the row stays in insert state.
    try {
        t.post();
        ADD_FAILURE() << "a repeated Dni was stored";
    } catch (const DuplicateKeyError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("YA EXISTE UN TITULAR CON ESE NIF / CIF"));
    }
    EXPECT_EQ(t.state(), DsState::Insert);

    t.setValue("Dni", "D4");
    t.post();
    // The stored name shows the apostrophe and the asterisk replaced.
    EXPECT_EQ(scalar(env.db(), "SELECT Titular FROM Titulares WHERE Dni = 'D4'").toString(), QStringLiteral("O´BRIEN + HIJOS"));

    env.msg().answer(MsgResult::No);
    EXPECT_THROW(t.remove(), Abort);
    EXPECT_EQ(env.msg().last(), QStringLiteral("¿ESTA SEGURO QUE DESEA BORRAR EL TITULAR ACTUAL?"));
    // Four rows means the three seeded holders plus D4, with none removed.
    EXPECT_EQ(scalar(env.db(), "SELECT COUNT(*) FROM Titulares").toInt(), 4);
}

TEST_F(HoldersTest, AHoldersDocumentIsMadeOnceThenOpened)
{
    QStringList opened;
    // The override records each path instead of launching it, and reports success.
    DocumentOpenerOverride opener([&](const QString &path) {
        opened << path;
        return true;
    });
    HoldersHub hub(env.session());
    hub.begin();
    ASSERT_TRUE(hub.locate("B2"));
    // The document is named TIT_ followed by the Dni, in the configured folder.
    const QString word = QDir(folder).filePath("TIT_B2.doc");
    EXPECT_EQ(hub.openDocument(HoldersHub::Document::Word, env.msg()), word);
    ASSERT_TRUE(QFile::exists(word));
    QFile f(word);
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("texto");
    f.close();
    EXPECT_EQ(hub.openDocument(HoldersHub::Document::Word, env.msg()), word);
    // The file was made empty, so after appending five bytes its size is 5. A second open that
    // made it again would change that size.
    EXPECT_EQ(QFileInfo(word).size(), 5);   // opened, not made again
    EXPECT_EQ(hub.openDocument(HoldersHub::Document::Excel, env.msg()), QDir(folder).filePath("TIT_B2.xls"));
    // The opener runs on every call, including the second Word open of a file that already exists.
    EXPECT_EQ(opened, (QStringList{word, word, QDir(folder).filePath("TIT_B2.xls")}));

    // Nothing while a new holder is being inserted.
    hub.TTitulares().append();
    hub.TTitulares().setValue("Dni", "E5");
    // While a new holder is being inserted, no path is returned and nothing is opened.
    EXPECT_EQ(hub.openDocument(HoldersHub::Document::Word, env.msg()), QString());
    hub.TTitulares().cancel();

    // A Dni that would leave the folder opens nothing and says so.
    execute(env.db(), QStringLiteral("INSERT INTO Titulares (Dni, Titular) VALUES ('../X', 'FUERA')"));
    hub.TTitulares().refresh();
    // Joined to the folder, "../X" would point outside it.
    ASSERT_TRUE(hub.locate("../X"));
    env.msg().clear();
    EXPECT_EQ(hub.openDocument(HoldersHub::Document::Word, env.msg()), QString());
    EXPECT_EQ(env.msg().last(), HoldersHub::refusedDniMessage());
    EXPECT_EQ(opened.size(), 3);
    // No file is made under the root either, and the opener count stays at three.
    EXPECT_FALSE(QFile::exists(QDir(env.root()).filePath("TIT_../X.doc")));
}

TEST_F(HoldersTest, TheListingFollowsTheOrderOrListsOneClientsHistoryByStartDate)
{
    struct Case {
        HolderListingChoice choice;
        QStringList names;
        QString heading;
    };
    execute(env.db(), QStringLiteral("INSERT INTO HisTitu (Local, Dni, Titular, FAlta, FBaja) VALUES "
                                     "('00001', 'Z9', 'ZOE', '2024-05-01', NULL), ('00001', 'Y8', 'YAGO', '2020-01-01', '2024-04-30'), "
                                     "('00002', 'X7', 'OTRO', '2019-01-01', NULL)"));
    // With the seeded holders: by Dni, A1 CARMEN, B2 BEA, C3 ANA. By postal code, 08001, 28002,
    // 41001. By town, ALMERIA, BARCELONA, MADRID. For client 00001, YAGO starting in 2020 comes
    // before ZOE starting in 2024.
    const Case cases[] = {
        {{0, {}}, {"CARMEN", "BEA", "ANA"}, "ORDENADOR POR NIF / CIF"},
        {{1, {}}, {"ANA", "BEA", "CARMEN"}, "ORDENADOR POR TITULAR"},
        {{2, {}}, {"CARMEN", "BEA", "ANA"}, "ORDENADOR POR CÓD. POSTAL"},
        {{3, {}}, {"ANA", "CARMEN", "BEA"}, "ORDENADOR POR POBLACION"},
        {{1, "00001"}, {"YAGO", "ZOE"}, "LOCAL: '00001'"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.heading.toStdString());
        TFLisTitulares listing(env.session(), c.choice);
        const QString dump = listing.render()->dump();
        EXPECT_TRUE(dump.contains(c.heading)) << dump.toStdString();
        // Each name is searched from where the previous one was found. A missing name gives -1,
        // which fails the check even when at is 0.
        qsizetype at = 0;
        for (const QString &name : c.names) {
            const qsizetype found = dump.indexOf(name, at);
            EXPECT_GT(found, at - 1) << name.toStdString();
            at = std::max(at, found);
        }
        // The title depends only on whether a client code is given.
        EXPECT_EQ(listing.layout().title, c.choice.local.isEmpty() ? QStringLiteral("Listado de Titulares") : QStringLiteral("Histórico de Titulares"));
    }
    // An order of -1 with a client code is rendered and compared against the stored expected
    // output.
    TFLisTitulares history(env.session(), {-1, "00001"});
    test::expectMatchesFile(RAVELMON_EXPECTED("holders_history_listing.txt"), history.render()->dump());

    // A client code is bound, never spliced into the statement.
    EXPECT_FALSE(TFLisTitulares(env.session(), {-1, "' OR ''='"}).hasRows());
    // A code with no history gives no rows.
    EXPECT_FALSE(TFLisTitulares(env.session(), {-1, "99"}).hasRows());
}

TEST(HolderSearchTest, SearchesByNameDniAndContainedText)
{
    test::TestEnv env;
    execute(env.db(), QStringLiteral("INSERT INTO Titulares (Dni, Titular, Telefono, NomRepre) VALUES "
                                     "('B2', 'BEATRIZ', '912000', 'PEPE'), ('A1', 'CARMEN', '933111', 'ANA MARIA')"));
    HolderSearch search(env.db());
    search.begin();
    // BEATRIZ comes before CARMEN by name, so B2 is current after begin.
    EXPECT_EQ(search.currentDni(), QStringLiteral("B2"));   // by name first
    // The lower-case "car" finds CARMEN, so the search ignores case.
    EXPECT_TRUE(search.search("car"));
    EXPECT_EQ(search.currentTitular(), QStringLiteral("CARMEN"));
    search.setOrder(HolderSearch::ByDni);
    EXPECT_EQ(search.currentDni(), QStringLiteral("A1"));
    search.chooseField(HolderSearch::InRepresentante);
    // "maria" is contained in "ANA MARIA", so the match is on contained text, not on a prefix.
    search.advancedSearch("maria");
    EXPECT_EQ(search.currentDni(), QStringLiteral("A1"));
    search.chooseField(HolderSearch::InTelefono);
    // Both phone numbers would match if "%" were a wildcard. The result is empty, so it is matched
    // as plain text and no holder is current.
    search.advancedSearch("%");
    EXPECT_EQ(search.currentDni(), QString());   // an empty result picks nothing
}

TEST(OtherCompanySearchTest, CaptionsComeFromTheAgendasLabels)
{
    test::TestEnv env;
    OtherCompanySearch search(env.db());
    search.begin();
    // With ConfigAge not yet updated, the captions fall back to these defaults.
    EXPECT_EQ(search.caption(), QStringLiteral("Búsqueda en Agenda de Empresas"));
    EXPECT_EQ(search.orderCaptions(), (QStringList{"Empresa", "C.I.F.", "Tipo"}));

    execute(env.db(), QStringLiteral("UPDATE ConfigAge SET T31 = 'PROVEEDORES', T1 = 'NIF', T2 = 'Razón', T19 = 'Contacto', "
                                     "T6 = 'Tel', T4 = 'Calle', T17 = 'CP', T5 = 'Pueblo', T7 = 'Tel2', T3 = 'Dueño' WHERE Registro = 2"));
    execute(env.db(), QStringLiteral("INSERT INTO EmpresasVarias (Empresa, CIF, Tipo, Poblacion) VALUES "
                                     "('BETA', 'a1', 'Z', 'LUGO'), ('ALFA', 'b2', 'y', 'SORIA')"));
    // begin is called again so the search reads the labels updated in ConfigAge row 2.
    search.begin();
    EXPECT_EQ(search.caption(), QStringLiteral("Búsqueda en PROVEEDORES"));
    EXPECT_EQ(search.orderCaptions(), (QStringList{"Razón", "NIF", "Tipo"}));
    // Field captions follow T2, T19, T6, T4, T17, T5, T7, T3. The column titles keep "Tipo" and
    // take T1, T2, T19, T6, T7, T3.
    EXPECT_EQ(search.fieldCaptions(), (QStringList{"Razón", "Contacto", "Tel", "Calle", "CP", "Pueblo", "Tel2", "Dueño"}));
    EXPECT_EQ(search.columnTitles(), (QStringList{"Tipo", "NIF", "Razón", "Contacto", "Tel", "Tel2", "Dueño"}));

    EXPECT_EQ(search.currentEmpresa(), QStringLiteral("ALFA"));
    search.setOrder(OtherCompanySearch::ByCif);
    // By CIF, 'a1' (BETA) comes before 'b2' (ALFA).
    EXPECT_EQ(search.currentEmpresa(), QStringLiteral("BETA"));
    search.setOrder(OtherCompanySearch::ByTipo);
    // By type, 'y' (ALFA) comes before 'Z' (BETA), so the order ignores case. A binary order would
    // put 'Z' first.
    EXPECT_EQ(search.currentEmpresa(), QStringLiteral("ALFA"));
    search.chooseField(OtherCompanySearch::InPoblacion);
    search.advancedSearch("ug");
    // "ug" is found inside LUGO, so the town search matches contained text regardless of case.
    EXPECT_EQ(search.currentEmpresa(), QStringLiteral("BETA"));
}
