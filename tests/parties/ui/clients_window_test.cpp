#include <QCheckBox>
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
#include "platform/ui/db_navigator.h"
#include "platform/ui/window_registry.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::parties;

namespace {

struct ClientsWindowTest : ::testing::Test {
    test::TestEnv env;
    QTemporaryDir docs;
    std::unique_ptr<ClientsHub> hub;
    std::unique_ptr<TFClientes> window;
    QStringList opened;

    void SetUp() override
    {
        env.addUser("ANA", 5, "clave");
        env.login("ANA");
        execute(env.db(), QStringLiteral("UPDATE Perundal SET RutaDocumentos = :p"), {{":p", docs.path()}});
        execute(env.db(), QStringLiteral("INSERT INTO Clientes (Codigo, Local) VALUES ('00001', 'BAR UNO'), ('00002', 'BAR DOS')"));
        hub = std::make_unique<ClientsHub>(env.session());
        window = std::make_unique<TFClientes>(env.session(), *hub, nullptr);
        window->openDocument = [this](const QString &p) {
            opened << p;
            return true;
        };
    }
    void TearDown() override
    {
        window.reset();
        hub.reset();
    }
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
    window->finish();
    EXPECT_FALSE(hub->TClientes().isActive());

    // The history opening shows its page even when the client search gives nothing.
    window->prepare(mode(5));
    EXPECT_EQ(window->pages()->currentIndex(), int(PageHistorico));
    EXPECT_TRUE(hub->THistoricoRec().isActive());
    window->finish();

    // The chart opening positions the client it is given.
    OpenRequest chart = mode(7);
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
    EXPECT_FALSE(window->BotonesDocumentos[0]->isEnabled());
    EXPECT_FALSE(window->BtPlaning->isEnabled());
    EXPECT_TRUE(window->BotonesDocumentos[2]->isEnabled());   // Pdf is not among them
    EXPECT_FALSE(window->pages()->isTabVisible(PagePrestamos));
    EXPECT_TRUE(window->pages()->isTabVisible(PageVales));
}

TEST_F(ClientsWindowTest, TypingChangesTheClientOnlyAfterEditOrInsert)
{
    window->prepare(mode(0));
    ASSERT_TRUE(hub->locateClient("00001"));
    EXPECT_TRUE(window->EditNomLocal->isReadOnly());
    EXPECT_TRUE(window->EditCodigo->isReadOnly());
    window->Navega1->click(DbNavigator::Insert);
    EXPECT_FALSE(window->EditCodigo->isReadOnly());
    window->EditCodigo->setFocus();
    QTest::keyClicks(window->EditCodigo, "9 9");
    QTest::keyClicks(window->EditNomLocal, "BAR D'ALI");
    window->Navega1->click(DbNavigator::Post);
    EXPECT_EQ(hub->TClientes().state(), DsState::Browse) << env.msg().last().toStdString();
    EXPECT_EQ(hub->codigo(), QStringLiteral("9_9"));
    EXPECT_EQ(hub->TClientes().field("Local").asString(), QStringLiteral("BAR D´ALI"));
    window->Navega1->click(DbNavigator::Edit);
    EXPECT_TRUE(window->EditCodigo->isReadOnly());   // the code is written only while new
    EXPECT_FALSE(window->EditNomLocal->isReadOnly());
    window->Navega1->click(DbNavigator::Cancel);
}

TEST_F(ClientsWindowTest, LedgerGridKeepsTheRunningBalanceAndTheBalanceBox)
{
    window->prepare(mode(3));
    ASSERT_TRUE(hub->locateClient("00001"));
    LedgerPanel *panel = window->ledgerPanel(int(LedgerKind::Prestamos));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->saldo()->text(), QStringLiteral("0,00"));
    LedgerGridModel *model = panel->grid()->ledgerModel();
    auto addRow = [&](const char *fecha, const char *concepto, const char *debe, const char *haber) {
        panel->navigator()->click(DbNavigator::Insert);
        const int r = model->rowCount() - 1;
        EXPECT_TRUE(model->setData(model->index(r, 0), QString::fromLatin1(fecha), Qt::EditRole));
        EXPECT_TRUE(model->setData(model->index(r, 1), QString::fromLatin1(concepto), Qt::EditRole));
        EXPECT_TRUE(model->setData(model->index(r, 2), QString::fromLatin1(debe), Qt::EditRole));
        EXPECT_TRUE(model->setData(model->index(r, 3), QString::fromLatin1(haber), Qt::EditRole));
        hub->TPrestamos().post();
    };
    addRow("01/03/2026", "PRESTAMO ", "100.50", "");
    addRow("01/05/2026", "DEVOLUCION", "", "40");
    addRow("01/04/2026", "PRESTAMO INICIAL", "10", "");
    EXPECT_EQ(panel->saldo()->text(), QStringLiteral("70,50"));
    // A point typed into an amount cell is the decimal comma.
    {
        QStyleOptionViewItem opt;
        const QModelIndex debe = model->index(0, 2);
        std::unique_ptr<QWidget> editor(panel->grid()->itemDelegate()->createEditor(panel->grid()->viewport(), opt, debe));
        auto *line = qobject_cast<QLineEdit *>(editor.get());
        ASSERT_NE(line, nullptr);
        QTest::keyClicks(line, "12.5x");
        EXPECT_EQ(line->text(), QStringLiteral("12,5"));
    }
    EXPECT_EQ(model->index(2, 4).data().toString(), QStringLiteral("70,50"));
    EXPECT_EQ(model->index(1, 4).data().toString(), QStringLiteral("110,50"));
    // Letters are not an amount: refused with a message, the row left as it was.
    hub->TPrestamos().first();
    EXPECT_FALSE(model->setData(model->index(0, 2), QStringLiteral("12a"), Qt::EditRole));
    EXPECT_EQ(env.msg().last(), QStringLiteral("'12a' no es un importe válido"));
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
    QFile(QDir(docs.path()).filePath("CLI_00001_Contrato.doc")).open(QIODevice::WriteOnly);
    const QString workingFolder = QDir::currentPath();
    window->prepare(mode(0));
    ASSERT_TRUE(hub->locateClient("00001"));
    window->rebuildDocumentMenu(0);
    QStringList texts;
    for (QAction *a : window->documentMenu(0)->actions())
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(texts, (QStringList{"Nuevo", "-", "Contrato.doc"}));

    window->documentMenu(0)->actions().at(2)->trigger();
    EXPECT_EQ(opened, QStringList{QDir(docs.path()).filePath("CLI_00001_Contrato.doc")});

    env.msg().answerText(QStringLiteral("../../fuera"));
    window->documentMenu(0)->actions().at(0)->trigger();
    EXPECT_EQ(env.msg().last(), QStringLiteral("Nombre de documento no válido"));
    EXPECT_EQ(opened.size(), 1);

    env.msg().answerText(QStringLiteral("Anexo"));
    window->documentMenu(0)->actions().at(0)->trigger();
    const QString anexo = QDir(docs.path()).filePath("CLI_00001_Anexo.doc");
    EXPECT_TRUE(QFile::exists(anexo));
    EXPECT_EQ(opened.last(), anexo);
    EXPECT_EQ(QDir::currentPath(), workingFolder);   // listing never moves the working folder
}

TEST_F(ClientsWindowTest, NavigatorsTakeTheSecondSkinSetFromLookTwoOn)
{
    const struct {
        int aspecto;   // -1: none chosen
        int set;
    } cases[] = {{-1, 1}, {0, 1}, {1, 1}, {2, 2}, {12, 2}};
    for (const auto &c : cases) {
        env.session().setUserLook(c.aspecto);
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
    auto clients = parties::registerWindows(registry, env.session());
    EXPECT_TRUE(registry.has(QStringLiteral("TFClientes")));
    ASSERT_NE(clients, nullptr);
    // Other windows work on the same tables the window shows, made once.
    Dataset &c = clients->hub().TClientes();
    EXPECT_EQ(&c, &clients->hub().TClientes());
    EXPECT_EQ(&clients->window().hub(), &clients->hub());
}
