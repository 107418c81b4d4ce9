/*
 * Drives the clients window (TFClientes) and the ClientsHub datasets behind it through a test
 * environment with a logged-in user, a temporary documents folder and two clients. Each TEST_F
 * gets a fresh hub and window from SetUp, calls prepare with an OpenRequest, and then works the
 * navigators, grids, menus and keyboard as a user would. It checks both the datasets and the rows
 * written to the database. Document opening is captured in the opened list, and message boxes are
 * answered and read back through env.msg(). The parameterised cases at the end leave a loan row
 * that another workstation deleted, in six different ways.
 */
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QAbstractItemDelegate>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "parties/clients_hub.h"
#include "parties/ui/parties_windows.h"
#include "parties/ui/clients_resident.h"
#include "parties/ledger.h"
#include "parties/ui/clients_window.h"
#include "parties/ui/ledger_grid.h"
#include "parties/ui/ledger_panel.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/ui/attach_dialog.h"
#include "platform/ui/db_navigator.h"
#include "platform/ui/document_menu.h"
#include "platform/ui/window_registry.h"
#include "support/qt_print.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::parties;

inline namespace clients_window_test {

// Shared fixture. The hub is built from env's session and the window is built on *hub, so both
// must be destroyed before env is.
struct ClientsWindowTest : ::testing::Test {
    test::TestEnv env;
    // Temporary folder that SetUp writes into Perundal as the documents path, so the document
    // tests create and list their files here.
    QTemporaryDir docs;
    std::unique_ptr<ClientsHub> hub;
    std::unique_ptr<TFClientes> window;
    // Every path the window asks to open, in order. Tests compare it with the expected files, and
    // its size shows whether anything was opened.
    QStringList opened;
    std::unique_ptr<DocumentOpenerOverride> opener;

    void SetUp() override
    {
        env.addUser("ANA", 5, "clave");
        env.login("ANA");
        // Points the company's documents folder at the temporary directory, where the menu tests
        // expect files named CLI_<code>_<name>.
        execute(env.db(), QStringLiteral("UPDATE Perundal SET RutaDocumentos = :p"), {{":p", docs.path()}});
        // Two clients, 00001 and 00002, that most tests locate by code.
        execute(env.db(), QStringLiteral("INSERT INTO Clientes (Codigo, Local) VALUES ('00001', 'BAR UNO'), ('00002', 'BAR DOS')"));
        hub = std::make_unique<ClientsHub>(env.session());
        window = std::make_unique<TFClientes>(env.session(), *hub, nullptr);
        // The override's callback appends each path to opened and returns true, so the window sees
        // the opening as done.
        opener = std::make_unique<DocumentOpenerOverride>([this](const QString &p) {
            opened << p;
            return true;
        });
    }
    // Destroys the window first and then the hub it was built on, while env and its session are
    // still alive.
    void TearDown() override
    {
        window.reset();
        hub.reset();
    }
    // Builds an OpenRequest that sets only the mode number; the tests pair each number with the
    // page it is expected to open on.
    OpenRequest mode(int m)
    {
        OpenRequest r;
        r.mode = m;
        return r;
    }
};

} // namespace

TEST_F(ClientsWindowTest, OpeningModeShowsItsPageWithItsTablesAndTheTenCaptions)
{
    // Mode 3 is expected to open on the loans page. Only the table of the page in view is open, so
    // a page change closes one table and opens the other.
    window->prepare(mode(3));
    EXPECT_EQ(window->pages()->count(), 10);
    EXPECT_EQ(window->pages()->tabText(5), QStringLiteral("  Préstamos "));
    EXPECT_EQ(window->pages()->tabText(8), QStringLiteral(" Facturas "));
    EXPECT_EQ(window->pages()->currentIndex(), int(PagePrestamos));
    EXPECT_TRUE(hub->TPrestamos().isActive());
    EXPECT_FALSE(hub->TVales().isActive());
    window->pages()->setCurrentIndex(PageVales);
    EXPECT_TRUE(hub->TVales().isActive());
    EXPECT_FALSE(hub->TPrestamos().isActive());
    // finish is expected to close TClientes as well, not only the page tables.
    window->finish();
    EXPECT_FALSE(hub->TClientes().isActive());

    // The history opening shows its page even when the client search gives nothing.
    window->prepare(mode(5));
    EXPECT_EQ(window->pages()->currentIndex(), int(PageHistorico));
    EXPECT_TRUE(hub->THistoricoRec().isActive());
    window->finish();

    // The chart opening positions the client it is given.
    OpenRequest chart = mode(7);
    // The preset client code 00002 must be located before the chart page shows.
    chart.setPreset(preset::Client, QStringLiteral("00002"));
    window->prepare(chart);
    EXPECT_EQ(hub->codigo(), QStringLiteral("00002"));
    EXPECT_EQ(window->pages()->currentIndex(), int(PageGraficos));
    window->finish();
    // The current client survives to the next opening.
    window->prepare(mode(0));
    EXPECT_EQ(hub->codigo(), QStringLiteral("00002"));
}

TEST_F(ClientsWindowTest, BrowseOnlyUserCannotChangeClientsNorUseTheRecordButtons)
{
    env.setRight(101, 0, 9);
    env.setRight(125, 9, 9);
    window->prepare(mode(0));
    EXPECT_EQ(window->Navega1->visibleButtons(), nav::BrowseSet);
    // The first document button and BtPlaning are disabled while the third stays enabled, so the
    // rights act on buttons one by one rather than on the whole row.
    EXPECT_FALSE(window->BotonesDocumentos[0]->isEnabled());
    EXPECT_FALSE(window->BtPlaning->isEnabled());
    EXPECT_TRUE(window->BotonesDocumentos[2]->isEnabled());   // Pdf is not among them
    // The loans tab is hidden outright, while the PageVales tab stays visible.
    EXPECT_FALSE(window->pages()->isTabVisible(PagePrestamos));
    EXPECT_TRUE(window->pages()->isTabVisible(PageVales));
}

TEST_F(ClientsWindowTest, TypingChangesTheClientOnlyAfterEditOrInsert)
{
    window->prepare(mode(0));
    ASSERT_TRUE(hub->locateClient("00001"));
    // Both boxes start read-only in browse state; Insert unlocks the code box.
    EXPECT_TRUE(window->EditNomLocal->isReadOnly());
    EXPECT_TRUE(window->EditCodigo->isReadOnly());
    window->Navega1->click(DbNavigator::Insert);
    EXPECT_FALSE(window->EditCodigo->isReadOnly());
    window->EditCodigo->setFocus();
    // Per the checks after Post, a space typed into the code is stored as an underscore (9 9
    // becomes 9_9), and a straight apostrophe in the name is stored as an acute accent.
    QTest::keyClicks(window->EditCodigo, "9 9");
    QTest::keyClicks(window->EditNomLocal, "BAR D'ALI");
    window->Navega1->click(DbNavigator::Post);
    // If Post fails and leaves the dataset outside Browse, the streamed last message shows why.
    EXPECT_EQ(hub->TClientes().state(), DsState::Browse) << env.msg().last().toStdString();
    EXPECT_EQ(hub->codigo(), QStringLiteral("9_9"));
    EXPECT_EQ(hub->TClientes().field("Local").asString(), QStringLiteral("BAR D´ALI"));
    window->Navega1->click(DbNavigator::Edit);
    EXPECT_TRUE(window->EditCodigo->isReadOnly());   // the code is written only while new
    EXPECT_FALSE(window->EditNomLocal->isReadOnly());
    window->Navega1->click(DbNavigator::Cancel);
}

// Choosing a zone while the client is edited brings the zone's collector and technician, shown
// at once and stored with the client.
TEST_F(ClientsWindowTest, ChosenZoneBringsItsCollectorAndTechnician)
{
    // Three active employees. RECA and TECN belong to zone NORTE, and OTRO is the client's earlier
    // holder of both roles, so any change is visible.
    execute(env.db(), QStringLiteral("INSERT INTO Empleados (Codigo, INACTIVO) VALUES ('RECA', 0), ('TECN', 0), ('OTRO', 0)"));
    execute(env.db(), QStringLiteral("INSERT INTO Zonas (Zona, Recaudador, Tecnico) VALUES ('NORTE', 'RECA', 'TECN')"));
    execute(env.db(), QStringLiteral("UPDATE Clientes SET Recaudador = 'OTRO', Tecnico = 'OTRO' WHERE Codigo = '00001'"));
    window->prepare(mode(0));
    ASSERT_TRUE(hub->locateClient("00001"));
    auto *zona = window->findChild<QComboBox *>(QStringLiteral("Zona"));
    auto *tecnico = window->findChild<QComboBox *>(QStringLiteral("Tecnico"));
    ASSERT_TRUE(zona && tecnico);
    // Besides setting the index, the helper emits textActivated as a user's pick would.
    const auto choose = [zona](const QString &z) {
        zona->setCurrentIndex(zona->findText(z));
        emit zona->textActivated(z);
    };
    window->Navega1->click(DbNavigator::Edit);
    choose(QStringLiteral("NORTE"));
    // The fields change in the dataset before Post, and the Tecnico box shows the new value at
    // once.
    EXPECT_EQ(hub->TClientes().field("Recaudador").asString(), QStringLiteral("RECA"));
    EXPECT_EQ(hub->TClientes().field("Tecnico").asString(), QStringLiteral("TECN"));
    EXPECT_EQ(tecnico->currentText(), QStringLiteral("TECN"));
    window->Navega1->click(DbNavigator::Post);
    // After Post, the row's two codes are read joined by a slash, so RECA/TECN proves both were
    // written.
    EXPECT_EQ(scalar(env.db(), QStringLiteral("SELECT Recaudador || '/' || Tecnico FROM Clientes WHERE Codigo = '00001'")).toString(),
              QStringLiteral("RECA/TECN"));
}

TEST_F(ClientsWindowTest, LedgerGridKeepsTheRunningBalanceAndTheBalanceBox)
{
    window->prepare(mode(3));
    ASSERT_TRUE(hub->locateClient("00001"));
    // The loans panel. Its balance box starts at 0,00 for a client with no loans and is written
    // with a decimal comma.
    LedgerPanel *panel = window->ledgerPanel(int(LedgerKind::Prestamos));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->saldo()->text(), QStringLiteral("0,00"));
    LedgerGridModel *model = panel->grid()->ledgerModel();
    // Inserts through the panel's own navigator, fills the four editable columns of the new last
    // row through the model, then posts the dataset directly.
    auto addRow = [&](const char *fecha, const char *concepto, const char *debe, const char *haber) {
        panel->navigator()->click(DbNavigator::Insert);
        const int r = model->rowCount() - 1;
        EXPECT_TRUE(model->setData(model->index(r, 0), QString::fromLatin1(fecha), Qt::EditRole));
        EXPECT_TRUE(model->setData(model->index(r, 1), QString::fromLatin1(concepto), Qt::EditRole));
        EXPECT_TRUE(model->setData(model->index(r, 2), QString::fromLatin1(debe), Qt::EditRole));
        EXPECT_TRUE(model->setData(model->index(r, 3), QString::fromLatin1(haber), Qt::EditRole));
        hub->TPrestamos().post();
    };
    // The rows go in out of date order. Sorted by date, the balance runs 100,50 on 1 March, then
    // 110,50 after the 10 of 1 April, then 70,50 after the 40 returned on 1 May, which is what the
    // box shows.
    addRow("01/03/2026", "PRESTAMO ", "100.50", "");
    addRow("01/05/2026", "DEVOLUCION", "", "40");
    addRow("01/04/2026", "PRESTAMO INICIAL", "10", "");
    EXPECT_EQ(panel->saldo()->text(), QStringLiteral("70,50"));
    // A point typed into an amount cell is the decimal comma.
    {
        QStyleOptionViewItem opt;
        const QModelIndex debe = model->index(0, 2);
        // Builds the delegate's editor for a Debe cell the way the grid would, so the test can
        // type into it directly.
        std::unique_ptr<QWidget> editor(panel->grid()->itemDelegate()->createEditor(panel->grid()->viewport(), opt, debe));
        auto *line = qobject_cast<QLineEdit *>(editor.get());
        ASSERT_NE(line, nullptr);
        // The point becomes a comma and the letter is dropped, which leaves 12,5.
        QTest::keyClicks(line, "12.5x");
        EXPECT_EQ(line->text(), QStringLiteral("12,5"));
    }
    // Column 4 holds each row's running balance in date order: row 1 (1 April) is 110,50 and row 2
    // (1 May) is 70,50.
    EXPECT_EQ(model->index(2, 4).data().toString(), QStringLiteral("70,50"));
    EXPECT_EQ(model->index(1, 4).data().toString(), QStringLiteral("110,50"));
    // Letters are not an amount: refused with a message, the row left as it was.
    hub->TPrestamos().first();
    EXPECT_FALSE(model->setData(model->index(0, 2), QStringLiteral("12a"), Qt::EditRole));
    EXPECT_EQ(env.msg().last(), QStringLiteral("Debe: '12a' no es un número."));
    // Deleting asks its question and walks the balances again.
    env.msg().answer(MsgResult::Yes);
    panel->navigator()->click(DbNavigator::Delete);
    EXPECT_EQ(env.msg().last(), QStringLiteral("¿ Desea BORRAR el Préstamo seleccionado ?"));
    EXPECT_EQ(panel->saldo()->text(), QStringLiteral("-30,00"));
    // Another client shows its own balance.
    ASSERT_TRUE(hub->locateClient("00002"));
    EXPECT_EQ(panel->saldo()->text(), QStringLiteral("0,00"));
}

TEST_F(ClientsWindowTest, DocumentMenusListTheClientsFilesAndNewNamesStayInTheFolder)
{
    // An empty file for client 00001. The menu is expected to list it without the CLI_00001_
    // prefix.
    QFile(QDir(docs.path()).filePath("CLI_00001_Contrato.doc")).open(QIODevice::WriteOnly);
    // Saved so the end of the test can check that listing left the working folder unchanged.
    const QString workingFolder = QDir::currentPath();
    window->prepare(mode(0));
    ASSERT_TRUE(hub->locateClient("00001"));
    window->rebuildDocumentMenu(0);
    QStringList texts;
    for (QAction *a : window->documentMenu(0)->actions())
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    // Nuevo comes first, then a separator, then the client's files.
    EXPECT_EQ(texts, (QStringList{"Nuevo", "-", "Contrato.doc"}));

    // Triggering a file entry hands its full path to the opener.
    window->documentMenu(0)->actions().at(2)->trigger();
    EXPECT_EQ(opened, QStringList{QDir(docs.path()).filePath("CLI_00001_Contrato.doc")});

    // A name that climbs out of the folder is refused with a message, and nothing is opened.
    env.msg().answerText(QStringLiteral("../../fuera"));
    window->documentMenu(0)->actions().at(0)->trigger();
    EXPECT_EQ(env.msg().last(), QStringLiteral("Nombre de documento no válido"));
    EXPECT_EQ(opened.size(), 1);

    // A plain name creates CLI_00001_Anexo.doc inside the folder and opens it.
    env.msg().answerText(QStringLiteral("Anexo"));
    window->documentMenu(0)->actions().at(0)->trigger();
    const QString anexo = QDir(docs.path()).filePath("CLI_00001_Anexo.doc");
    EXPECT_TRUE(QFile::exists(anexo));
    EXPECT_EQ(opened.last(), anexo);
    EXPECT_EQ(QDir::currentPath(), workingFolder);   // listing never moves the working folder
}

TEST_F(ClientsWindowTest, NavigatorsTakeTheSecondSkinSetFromLookTwoOn)
{
    // Each look value is paired with the skin set every navigator must carry. With no look chosen,
    // or a look below 2, the set is 1; from 2 up it is 2.
    const struct {
        int aspecto;   // -1: none chosen
        int set;
    } cases[] = {{-1, 1}, {0, 1}, {1, 1}, {2, 2}, {12, 2}};
    for (const auto &c : cases) {
        env.session().setUserLook(c.aspecto);
        // The window is prepared anew for each look and finished after its checks.
        window->prepare(mode(0));
        const auto navigators = window->findChildren<DbNavigator *>();
        ASSERT_FALSE(navigators.isEmpty());
        for (DbNavigator *n : navigators)
            EXPECT_EQ(n->property("skinSet").toInt(), c.set) << "look " << c.aspecto << " " << n->objectName().toStdString();
        window->finish();
    }
}

TEST_F(ClientsWindowTest, InactiveClientsShowOnlyWithTheBoxTicked)
{
    execute(env.db(), QStringLiteral("UPDATE Clientes SET Marca = 'I' WHERE Codigo = '00002'"));
    window->prepare(mode(0));
    EXPECT_FALSE(hub->locateClient("00002"));
    window->VerInactivos->setChecked(true);
    EXPECT_TRUE(hub->locateClient("00002"));
}

TEST(PartiesWindows, TheClientsWindowIsRegisteredAndItsTablesAreReachableBeforeItOpens)
{
    test::TestEnv env;
    WindowRegistry registry;
    // registerWindows returns the object that gives the clients hub and window. The pointer is
    // checked before use.
    auto clients = parties::registerWindows(registry, env.session());
    EXPECT_TRUE(registry.has(QStringLiteral("TFClientes")));
    ASSERT_NE(clients, nullptr);
    // Other windows work on the same tables the window shows, made once.
    Dataset &c = clients->hub().TClientes();
    // Two calls yield the same dataset address, so the table is made once and shared.
    EXPECT_EQ(&c, &clients->hub().TClientes());
    // The registered window works on that same hub.
    EXPECT_EQ(&clients->window().hub(), &clients->hub());
}

inline namespace clients_window_test {
// Keys go where a user's keys go: to the widget with the focus (the open cell's editor).
void press(QWidget *fallback, Qt::Key key, Qt::KeyboardModifiers m = Qt::NoModifier)
{
    // Falls back to the given widget when no widget has the focus.
    QWidget *w = QApplication::focusWidget();
    QTest::keyClick(w ? w : fallback, key, m);
}
void typeText(QWidget *fallback, const char *text)
{
    // The first key opens the cell's editor, which takes the focus and the rest.
    for (const QChar ch : QString::fromUtf8(text)) {
        QWidget *w = QApplication::focusWidget();
        QTest::keyClicks(w ? w : fallback, QString(ch));
    }
}
QStringList storedRows(Database &db)
{
    QStringList rows;
    // Id breaks ties between rows of the same date and keeps them in insertion order. Each row
    // formats as day/month, concept, debe, haber and saldo, using Money's formatting with a
    // decimal comma.
    SqlQuery q(db, QStringLiteral("SELECT Fecha, Concepto, Debe, Haber, Saldo FROM Prestamos WHERE Cliente = '00001' ORDER BY Fecha, Id"));
    q.exec();
    while (q.next())
        rows << QStringLiteral("%1 %2 %3 %4 %5")
                    .arg(q.value(0).toDate().toString(QStringLiteral("dd/MM")), q.value(1).toString(),
                         Money::fromDb(q.value(2)).toString(), Money::fromDb(q.value(3)).toString(),
                         Money::fromDb(q.value(4)).toString());
    return rows;
}
} // namespace

// A week of rows typed without the mouse: Tab walks Fecha, Concepto, Debe and Haber, leaving
// the row stores it and opens the next one, the balance shows at once; Shift+Tab goes back a
// row; closing with a cell still open keeps what it holds.
TEST_F(ClientsWindowTest, LedgerRowsAreTypedByKeyboardAndStoredAsTheCursorLeavesTheRow)
{
    window->prepare(mode(3));
    ASSERT_TRUE(hub->locateClient("00001"));
    // Shown and activated so that real focus exists and the typed keys reach the grid's editors.
    window->show();
    QApplication::setActiveWindow(window.get());
    LedgerPanel *panel = window->ledgerPanel(int(LedgerKind::Prestamos));
    LedgerGrid *grid = panel->grid();
    LedgerGridModel *model = grid->ledgerModel();
    // Insert leaves an empty new row, and the cursor is placed on its first column, Fecha.
    panel->navigator()->click(DbNavigator::Insert);
    grid->setFocus();
    grid->setCurrentIndex(model->index(model->rowCount() - 1, 0));

    const struct Row {
        const char *fecha, *concepto, *debe, *haber, *saldo;
    } rows[] = {
        {"01032026", "ENTREGA", "100.5", "", "100,50"},
        {"02032026", "DEVOLUCION", "", "30", "70,50"},
        {"03032026", "AJUSTE", "10", "5", "75,50"},
    };
    for (const Row &r : rows) {
        typeText(grid, r.fecha);
        press(grid, Qt::Key_Tab);
        typeText(grid, r.concepto);
        press(grid, Qt::Key_Tab);
        typeText(grid, r.debe);
        press(grid, Qt::Key_Tab);
        EXPECT_EQ(hub->TPrestamos().state(), DsState::Insert) << r.concepto;   // leaving a cell stores nothing
        EXPECT_EQ(grid->currentIndex().column(), 3) << "Haber is reached by Tab";
        typeText(grid, r.haber);
        press(grid, Qt::Key_Tab);   // leaves the row
        EXPECT_EQ(panel->saldo()->text(), QString::fromLatin1(r.saldo)) << r.concepto;
        EXPECT_EQ(hub->TPrestamos().state(), DsState::Insert) << "a new row is ready";
        EXPECT_EQ(grid->currentIndex().column(), 0);
        EXPECT_EQ(grid->currentIndex().row(), model->rowCount() - 1);
    }
    // Each row was stored once the cursor left it, with the balances walked in date order.
    EXPECT_EQ(storedRows(env.db()), (QStringList{"01/03 ENTREGA 100,50 0,00 100,50", "02/03 DEVOLUCION 0,00 30,00 70,50",
                                                 "03/03 AJUSTE 10,00 5,00 75,50"}));

    // Shift+Tab from the empty new row goes back to the last row's Haber; nothing blank is stored.
    press(grid, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(grid->currentIndex().row(), 2);
    EXPECT_EQ(grid->currentIndex().column(), 3);
    EXPECT_EQ(storedRows(env.db()).size(), 3);
    // A second Shift+Tab stays on that row and moves to Debe.
    press(grid, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(grid->currentIndex().column(), 2);
    // A changed amount, the window closed with the cell still open: stored, balances walked.
    typeText(grid, "40");
    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(storedRows(env.db()).last(), QStringLiteral("03/03 AJUSTE 40,00 5,00 105,50"));
}

// Closing with a client being typed asks; Cancelar keeps the window, No drops it, Sí stores it.
TEST_F(ClientsWindowTest, ClosingWithAClientBeingTypedAsksWhetherToSaveIt)
{
    // For each answer, whether the window stays open and how many rows with code 777 exist
    // afterwards.
    const struct {
        MsgResult answer;
        bool staysOpen;
        int stored;
    } cases[] = {{MsgResult::Cancel, true, 0}, {MsgResult::No, false, 0}, {MsgResult::Yes, false, 1}};
    window->prepare(mode(0));
    for (const auto &c : cases) {
        window->show();
        // After Cancel the insert is still pending, so the next case reuses it instead of starting
        // another.
        if (hub->TClientes().state() != DsState::Insert) {
            window->Navega1->click(DbNavigator::Insert);
            QTest::keyClicks(window->EditCodigo, "777");
            QTest::keyClicks(window->EditNomLocal, "BAR NUEVO");
        }
        env.msg().answer(c.answer);
        window->close();
        EXPECT_EQ(env.msg().last(), QStringLiteral("¿Desea guardar los cambios?"));
        EXPECT_EQ(window->isVisible(), c.staysOpen) << int(c.answer);
        EXPECT_EQ(scalar(env.db(), QStringLiteral("SELECT COUNT(*) FROM Clientes WHERE Codigo = '777'")).toInt(), c.stored)
            << int(c.answer);
    }
    // Nothing being typed: it closes without a question.
    const int asked = env.msg().texts().size();
    window->show();
    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(env.msg().texts().size(), asked);
}

// "Nuevo" Word and Excel: a plain name makes the document; without a documents folder the
// user is told so instead of being told the name is wrong; a missing folder is made.
TEST_F(ClientsWindowTest, NewDocumentNamesInTheRealMenu)
{
    // A subfolder that does not exist yet, so the first case also checks that the folder is made.
    const QString sub = QDir(docs.path()).filePath(QStringLiteral("nueva"));
    const struct {
        const char *folder;   // "" none, "sub" a folder still to be made
        const char *typed;
        int kind;
        const char *message;  // empty when made
        const char *file;
    } cases[] = {
        {"sub", "Contrato", 0, "", "CLI_00001_Contrato.doc"},
        {"sub", "Libro de caja", 1, "", "CLI_00001_Libro de caja.xls"},
        {"sub", "a/b", 0, "Nombre de documento no válido", ""},
        {"sub", "..", 1, "Nombre de documento no válido", ""},
        {"sub", "C:x", 0, "Nombre de documento no válido", ""},
        {"", "Contrato", 0, "No se ha indicado la carpeta de documentos en la configuración de la empresa", ""},
    };
    for (const auto &c : cases) {
        // An empty folder string clears RutaDocumentos, and refresh makes the session read the new
        // value before prepare.
        execute(env.db(), QStringLiteral("UPDATE Perundal SET RutaDocumentos = :p"), {{":p", *c.folder ? sub : QString()}});
        env.session().perundal().refresh();
        window->prepare(mode(0));
        ASSERT_TRUE(hub->locateClient("00001"));
        // As the expected names show, kind 0 gives .doc files and kind 1 gives .xls files.
        window->rebuildDocumentMenu(c.kind);
        const int before = opened.size();
        env.msg().answerText(QString::fromUtf8(c.typed));
        window->documentMenu(c.kind)->actions().at(0)->trigger();
        if (*c.message) {
            EXPECT_EQ(env.msg().last(), QString::fromUtf8(c.message)) << c.typed;
            EXPECT_EQ(opened.size(), before) << c.typed;
        } else {
            // ASSERT stops the case before opened.last() is read on a list that did not grow; the
            // last message is streamed to show why.
            ASSERT_EQ(opened.size(), before + 1) << c.typed << " " << env.msg().last().toStdString();
            EXPECT_EQ(opened.last(), QDir(sub).filePath(QString::fromUtf8(c.file)));
            EXPECT_TRUE(QFile::exists(opened.last()));
        }
        window->finish();
    }
}

// "Adjuntar" opens the attach dialog of its kind for the current client.
TEST_F(ClientsWindowTest, AttachOpensTheAttachDialogForTheCurrentClient)
{
    WindowRegistry registry;
    registerAttachWindows(registry, env.session());
    // A separate window built with a registry, because the fixture's window was given nullptr for
    // it.
    TFClientes w(env.session(), *hub, &registry);
    w.prepare(mode(0));
    ASSERT_TRUE(hub->locateClient("00002"));
    QStringList shown;
    // The runner's callback receives each dialog. It records the attach dialog's object name and
    // the path it gives for x.pdf, then returns Rejected.
    ModalRunnerOverride runner([&](QDialog &d) -> int {
        if (auto *a = qobject_cast<TFAdjuntar *>(&d))
            shown << a->objectName() + QLatin1Char(' ') + a->documents().pathOf(QStringLiteral("x.pdf"));
        return int(QDialog::Rejected);
    });
    // Kind 2 is expected to reach TFAdjuntarPDF, and the recorded path shows the dialog is bound
    // to client 00002.
    w.rebuildDocumentMenu(2);
    w.documentMenu(2)->actions().at(0)->trigger();
    EXPECT_EQ(shown, QStringList{QStringLiteral("TFAdjuntarPDF ") + QDir(docs.path()).filePath(QStringLiteral("CLI_00002_x.pdf"))});
    w.finish();
}

// The window opens on the first real client, never on the warehouse or the scrapyard, and
// opened again on the client last shown.
TEST(PartiesWindows, ClientsWindowOpensOnARealClientThenOnTheLastOneShown)
{
    test::TestEnv env;
    execute(env.db(), QStringLiteral("INSERT INTO Clientes (Codigo, Local) VALUES ('00001', 'BAR UNO'), ('00002', 'BAR DOS')"));
    ASSERT_EQ(scalar(env.db(), QStringLiteral("SELECT COUNT(*) FROM Clientes WHERE Codigo IN ('99998', '99999')")).toInt(), 2);
    WindowRegistry registry;
    auto clients = parties::registerWindows(registry, env.session());
    QStringList shown;
    // Called for each dialog shown. The clients window's current code is noted, and on the first
    // showing the test moves to 00002 so the second opening can be checked against it.
    ModalRunnerOverride runner([&](QDialog &d) {
        auto *w = qobject_cast<TFClientes *>(&d);
        if (!w)
            return int(QDialog::Rejected);
        Dataset &c = w->hub().TClientes();
        shown << c.field(QStringLiteral("Codigo")).asString();
        if (shown.size() == 1)
            c.locate(QStringLiteral("Codigo"), QStringLiteral("00002"));
        return int(QDialog::Rejected);
    });
    // Opened twice through the registry, and both showings reach the runner.
    registry.open(QStringLiteral("TFClientes"));
    registry.open(QStringLiteral("TFClientes"));
    ASSERT_EQ(shown.size(), 2);
    EXPECT_NE(shown[0], QStringLiteral("99998"));
    EXPECT_NE(shown[0], QStringLiteral("99999"));
    EXPECT_EQ(shown[1], QStringLiteral("00002"));
}

// The client's holders are chosen through their searches only (their boxes are never typed):
// each search is a stop of Tab where it stands among the client's boxes, just before the box
// that follows the holder's, not passed by to the end of the record.
TEST(PartiesWindows, TheHolderSearchesStandInTheTabOrderAmongTheClientsBoxes)
{
    test::TestEnv env;
    env.addUser("ANA", 9, "clave");
    env.login("ANA");
    execute(env.db(), QStringLiteral("INSERT INTO Clientes (Codigo, Local) VALUES ('00001', 'BAR UNO')"));
    WindowRegistry registry;
    auto clients = parties::registerWindows(registry, env.session());
    int looked = 0;
    // Puts the record in Edit. Then, for each holder search button, it checks that Tab leaves the
    // button for a data-bound box and that Shift+Tab comes back to it.
    const auto look = [&](QDialog &d) {
        d.show();
        d.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
        auto *nav = d.findChild<DbNavigator *>(QStringLiteral("Navega1"));
        ASSERT_NE(nav, nullptr);
        nav->click(DbNavigator::Edit);
        for (QToolButton *search : d.findChildren<QToolButton *>()) {
            if (!search->toolTip().startsWith(QStringLiteral("Buscar Titular")))
                continue;
            ++looked;
            const std::string which = search->toolTip().toStdString();
            ASSERT_TRUE(search->isEnabled()) << which;
            search->setFocus(Qt::TabFocusReason);
            QTest::keyClick(search, Qt::Key_Tab);
            QWidget *next = QApplication::focusWidget();
            ASSERT_NE(next, nullptr) << which;
            // boundDataset marks a box bound to a dataset; anything else means Tab went past the
            // client's boxes.
            EXPECT_TRUE(next->property("boundDataset").isValid()) << which << ": Tab goes on to " << next->objectName().toStdString();
            QTest::keyClick(next, Qt::Key_Tab, Qt::ShiftModifier);
            EXPECT_EQ(QApplication::focusWidget(), search) << which << ": Shift+Tab from " << next->objectName().toStdString();
        }
        nav->click(DbNavigator::Cancel);
    };
    ModalRunnerOverride runner([&](QDialog &d) {
        if (d.objectName() == QLatin1String("TFClientes"))
            look(d);
        return int(QDialog::Rejected);
    });
    registry.open(QStringLiteral("TFClientes"), OpenRequest{});
    // Exactly two holder searches must have been checked.
    EXPECT_EQ(looked, 2);
}

// A loan row typed into ("Concepto") while another workstation deletes it, then left as a user
// leaves it: by a click on another row, a page change, "Cerrar", the title bar's close or
// Escape. The refusal is told once, the typing goes, the grid shows the rows as stored, and the
// window changes page and closes with nothing more said.
inline namespace clients_window_test {
// The order must match the names in leftByName, which indexes its array by the enum value.
enum class LeftBy { AnotherRow, PageChange, Cerrar, TitleBar, Escape, NextClient };
struct LoanRowDeletedElsewhere : ClientsWindowTest, ::testing::WithParamInterface<LeftBy> {};
std::string leftByName(const ::testing::TestParamInfo<LeftBy> &info)
{
    // Used as the test name suffixes; the array must have one entry for each enum value.
    const char *names[] = {"AnotherRow", "PageChange", "Cerrar", "TitleBar", "Escape", "NextClient"};
    return names[int(info.param)];
}
} // namespace clients_window_test

INSTANTIATE_TEST_SUITE_P(Leaving, LoanRowDeletedElsewhere,
                         ::testing::Values(LeftBy::AnotherRow, LeftBy::PageChange, LeftBy::Cerrar, LeftBy::TitleBar, LeftBy::Escape,
                                           LeftBy::NextClient),
                         leftByName);

TEST_P(LoanRowDeletedElsewhere, IsToldOnceAndTheWindowGoesOnAsUsual)
{
    // Two loans for 00001: ENTREGA of 100 and DEVOLUCION of 30 back, with balances of 100 and then
    // 70.
    execute(env.db(), QStringLiteral("INSERT INTO Prestamos (Cliente, Fecha, Concepto, Debe, Haber, Saldo) VALUES "
                                     "('00001', '2026-03-01', 'ENTREGA', 100, 0, 100), ('00001', '2026-03-02', 'DEVOLUCION', 0, 30, 70)"));
    window->prepare(mode(3));
    ASSERT_TRUE(hub->locateClient("00001"));
    window->show();
    QApplication::setActiveWindow(window.get());
    LedgerGrid *grid = window->ledgerPanel(int(LedgerKind::Prestamos))->grid();
    LedgerGridModel *model = grid->ledgerModel();
    Dataset &prestamos = hub->TPrestamos();
    // Reads the Concepto column of every grid row, to compare the rows shown with those stored.
    const auto shownRows = [&] {
        QStringList rows;
        for (int r = 0; r < model->rowCount(); ++r)
            rows << model->index(r, 1).data().toString();
        return rows;
    };
    // Clicks the centre of the tab on the tab bar, as a user would, instead of setting the index.
    const auto clickTab = [&](int page) {
        QTabBar *bar = window->pages()->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(page).center());
    };

    grid->setFocus();
    grid->setCurrentIndex(model->index(0, 1));
    // Typing into the first row's Concepto puts the loans dataset into Edit.
    typeText(grid, "ENTREGA 2");
    ASSERT_EQ(prestamos.state(), DsState::Edit);
    // The other workstation's "-", "Sí", and its walk of the balances.
    execute(env.db(), QStringLiteral("DELETE FROM Prestamos WHERE Concepto = 'ENTREGA'"));
    // The other side's balance walk. Only DEVOLUCION remains, so 0 - 30 gives -30.
    execute(env.db(), QStringLiteral("UPDATE Prestamos SET Saldo = -30"));
    env.msg().clear();
    QStringList told;
    // Moves the messages so far into told and clears them, so each later check sees only new
    // messages.
    const auto take = [&] {
        told << env.msg().texts();
        env.msg().clear();
    };

    switch (GetParam()) {
    case LeftBy::AnotherRow:
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, grid->visualRect(model->index(1, 1)).center());
        break;
    case LeftBy::PageChange: clickTab(PageVales); break;
    case LeftBy::Cerrar: QTest::mouseClick(window->BotonCerrar, Qt::LeftButton); break;
    case LeftBy::TitleBar: window->close(); break;
    case LeftBy::Escape: QTest::keyClick(window.get(), Qt::Key_Escape); break;
    case LeftBy::NextClient: QTest::mouseClick(window->navigator()->button(DbNavigator::Next), Qt::LeftButton); break;
    }
    // Whichever way is used, the deletion is told exactly once at this point.
    EXPECT_EQ(env.msg().texts(), QStringList{QStringLiteral("El registro de Prestamos ha sido borrado por otro usuario")});
    // Client 00002 has no loans, so the grid is empty. Going back to 00001 must not repeat the
    // message, as the final check of told shows.
    if (GetParam() == LeftBy::NextClient) {
        EXPECT_EQ(hub->TClientes().value(QStringLiteral("Codigo")).toString(), QStringLiteral("00002"));
        EXPECT_TRUE(shownRows().isEmpty());
        take();
        QTest::mouseClick(window->navigator()->button(DbNavigator::Prior), Qt::LeftButton);
        EXPECT_EQ(hub->TClientes().value(QStringLiteral("Codigo")).toString(), QStringLiteral("00001"));
    }
    take();
    EXPECT_FALSE(prestamos.isEditing());
    // For the ways that kept the window open, the test checks the grid, leaves and returns to the
    // loans page, and closes with Escape, all without a further message.
    if (window->isVisible()) {
        if (window->pages()->currentIndex() == PagePrestamos) {
            EXPECT_EQ(shownRows(), QStringList{QStringLiteral("DEVOLUCION")});
            EXPECT_EQ(window->ledgerPanel(int(LedgerKind::Prestamos))->saldo()->text(), QStringLiteral("-30,00"));
            clickTab(PageVales);
        }
        EXPECT_EQ(window->pages()->currentIndex(), int(PageVales));
        clickTab(PagePrestamos);
        EXPECT_EQ(window->pages()->currentIndex(), int(PagePrestamos));
        EXPECT_EQ(shownRows(), QStringList{QStringLiteral("DEVOLUCION")});
        take();
        QTest::keyClick(window.get(), Qt::Key_Escape);
    }
    take();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(told, QStringList{QStringLiteral("El registro de Prestamos ha sido borrado por otro usuario")});
    // Only DEVOLUCION remains in the database, with the -30 balance written by the other side; the
    // typed ENTREGA 2 is gone.
    EXPECT_EQ(storedRows(env.db()), QStringList{QStringLiteral("02/03 DEVOLUCION 0,00 30,00 -30,00")});
}
