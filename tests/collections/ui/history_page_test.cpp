/*
 * Tests for the history page of the clients window. The `Wired` fixture seeds a database,
 * registers the parties' and collections' windows, and opens the clients window through a
 * modal-runner override that shows the history page and runs each test's steps inside that modal
 * call. Steps move the page by locating rows in the hub's history dataset, act on the page's
 * widgets, and read back the row, the messages and the stored tables. Dialogs the page opens in
 * turn go to `others`, or registry entries are replaced to capture their open requests. The last
 * test drives a server whose commit or commit answer is lost during a deletion.
 */
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <gtest/gtest.h>

#include "collections/collection_deletion.h"
#include "collections/collection_history.h"
#include "collections/collection_recompute.h"
#include "collections/collection_world.h"
#include "collections/day_consult.h"
#include "collections/ui/cash_count_window.h"
#include "collections/ui/collection_pages.h"
#include "collections/ui/history_page.h"
#include "collections/ui/history_windows.h"
#include "parties/clients_hub.h"
#include "parties/ui/clients_resident.h"
#include "parties/ui/clients_window.h"
#include "parties/ui/parties_windows.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/open_request.h"
#include "platform/ui/dataset_model.h"
#include "platform/ui/db_navigator.h"
#include "platform/ui/window_registry.h"
#include "support/invariants.h"
#include "support/server_thread_check.h"
#include "support/session_on_server.h"
#include "support/shared_database.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::collections;

namespace {

// Every seeded and checked date in this file comes from here, so the year is fixed at 2026.
QDate d(int month, int day) { return QDate(2026, month, day); }

// Imitates keyboard typing more closely than a bare setText, which emits neither textEdited nor
// editingFinished. It gives focus first and marks the edit modified, so the page reacts as it
// would to typed text.
void type(QLineEdit *e, const QString &text)
{
    e->setFocus();
    e->setText(text);
    e->setModified(true);
    emit e->textEdited(text);
    emit e->editingFinished();
}

// The clients window as the program wires it, with the collections' plug; each test runs its
// steps on the history page of the world's client.
struct Wired {
    // Supplies the database, the session and the captured messages (env.msg()) that the tests
    // read.
    test::TestEnv env;
    // Tests may add a name again to replace the wired opener (TFArqueos, TFLocalizacion) and see
    // what it is opened with.
    WindowRegistry registry;
    // Kept so that h() reaches the hub's history dataset, which is the one the page shows.
    std::shared_ptr<parties::ClientsResident> clients;

    Wired()
    {
        // M001 gets two collections, 1 Dec with gross 50 and 5 Dec with gross 100. The 5 Dec row
        // carries the negative Faltas shown in red and CtrAcc1 = 1, which a correction later
        // raises to 2.
        test::seedWorld(env.db(), {.machine = {{"Tipo", "B"}, {"Paso", 0.2}, {"LibN3", 0.2}},
                                   .history = {{.fecha = d(12, 1), .eurBruto = 50.0, .more = {{"Entrada", 1000.0}, {"Salida", 400.0}}},
                                               {.fecha = d(12, 5),
                                                .eurBruto = 100.0,
                                                .more = {{"Entrada", 1500.0}, {"Salida", 600.0}, {"EurEmpresa", 30.0},
                                                         {"EurLocal", 50.0}, {"EurTasas", 20.0}, {"CtrAcc1", 1.0},
                                                         {"Faltas", -2.0}}}}});
        // A second machine at the same establishment, with a 5 Dec collection of gross 40. With it
        // the client's history has three rows (50 + 100 + 40 = 190 accumulated) and the day
        // consult lists two machines.
        execute(env.db(), QStringLiteral("INSERT INTO MAQUINAS (Codigo, Local, Modelo, Permiso) VALUES ('M002', '00001', 'RULETA', 'P-22')"));
        execute(env.db(), QStringLiteral("INSERT INTO Recauda (Fecha, CodLocal, Maquina, EurBruto, EurTasas, EurEmpresa, EurLocal) "
                                         "VALUES ('2026-12-05', '00001', 'M002', 40, 10, 15, 15)"));
        // The resident returned here is passed to the collections' registration, so the parties'
        // windows must be registered first.
        clients = parties::registerWindows(registry, env.session());
        collections::registerWindows(registry, env.session(), clients);
    }

    // Opens the clients window on the world's client, shows the history page, runs `steps`.
    void run(const std::function<void(parties::TFClientes &, HistoryPage &)> &steps)
    {
        // Makes the steps run once, for the first clients window only; every other dialog goes to
        // `others` or is rejected.
        bool ran = false;
        ModalRunnerOverride runner([&](QDialog &dlg) {
            auto *c = qobject_cast<parties::TFClientes *>(&dlg);
            if (!c || ran)
                return others ? others(dlg) : int(QDialog::Rejected);
            ran = true;
            // The page is made current before it is looked up, so the steps act on the history
            // page as a user would see it.
            c->pages()->setCurrentIndex(parties::PageHistorico);
            auto *page = c->findChild<HistoryPage *>();
            EXPECT_TRUE(page);
            if (page)
                steps(*c, *page);
            // The steps run inside this modal call, so everything they do has happened by the time
            // registry.open returns and the test reads the database.
            return int(QDialog::Rejected);
        });
        OpenRequest r;
        // Every test in this file opens the clients window with mode 7 and the world's client
        // preset.
        r.mode = 7;
        r.setPreset(preset::Client, test::WorldClient);
        registry.open(QStringLiteral("TFClientes"), r);
        // Fails the test when the clients window never opened, since the steps would then have
        // been skipped silently.
        EXPECT_TRUE(ran);
    }
    // Handles every modal dialog other than the first clients window, such as the cash count, the
    // accesses report or the board notes. When it is left empty, those dialogs are rejected at
    // once.
    std::function<int(QDialog &)> others;

    // This is the same dataset the page's navigator moves, so locating a row here changes the row
    // the page shows.
    Dataset &h() { return clients->hub().THistoricoRec(); }
    // Returns false when no row has that date and machine; the callers ASSERT on it so they never
    // act on the wrong row.
    bool at(const QDate &fecha, const QString &machine = test::WorldMachine)
    {
        return h().locate(QStringList{"Fecha", "Maquina"}, {fecha, machine}, {});
    }
};

TEST(HistoryPage, ACorrectionThroughTheNavigatorIsLoggedAndStampedAndAmountsTakeACommaForAFullStop)
{
    Wired t;
    t.run([&](parties::TFClientes &, HistoryPage &p) {
        EXPECT_EQ(t.h().recordCount(), 3);
        // The accumulated gross covers all three rows of the client: 50 + 100 + 40 = 190,00.
        EXPECT_EQ(p.AcumuladoBruto->text(), QStringLiteral("190,00"));
        ASSERT_TRUE(t.at(d(12, 5)));
        EXPECT_EQ(p.EditMaquina->text(), QStringLiteral("M001  MOD"));
        EXPECT_NE(p.EditFaltas->styleSheet().indexOf(QStringLiteral("red")), -1);
        // Browsing: the detail does not start an edit by itself.
        EXPECT_TRUE(p.EditBruto->isReadOnly());
        // The window may not be on screen, so not-hidden counts as shown here.
        ASSERT_TRUE(p.Navega3->isVisible() || !p.Navega3->isHidden());
        p.Navega3->click(DbNavigator::Edit);
        ASSERT_TRUE(t.h().isEditing());
        EXPECT_FALSE(p.EditBruto->isReadOnly());
        type(p.EditBruto, QStringLiteral("120.5"));
        // The full stop is read as the decimal comma, and the value is shown with two decimals:
        // 120.5 becomes 120,50.
        EXPECT_EQ(p.EditBruto->text(), QStringLiteral("120,50"));
        EXPECT_TRUE(p.rules().importesCambiados());
        // The company exit balances the establishment against gross and taxes.
        type(p.EditEmpresa, QStringLiteral("40"));
        // The establishment's share is gross minus taxes minus company: 120,50 − 20 − 40 = 60,50,
        // or 6050 cents.
        EXPECT_EQ(t.h().field("EurLocal").asMoney(), Money::fromCents(6050));
        // Letters are refused by the amount edits, said, and undone with Escape.
        t.env.msg().clear();
        type(p.EditTasas, QStringLiteral("2x"));
        QCoreApplication::processEvents();
        // The refused text leaves the field at its earlier 20. The message is read only after
        // processEvents, so it may be emitted queued.
        EXPECT_EQ(t.env.msg().texts(), QStringList{QStringLiteral("Tasas: '2x' no es un número.")});
        EXPECT_EQ(t.h().field("EurTasas").asMoney(), Money::fromInt(20));
        QTest::keyClick(p.EditTasas, Qt::Key_Escape);
        p.Navega3->click(DbNavigator::Post);
        EXPECT_FALSE(t.h().isEditing());
    });
    // Exactly one log row for the one posted correction. The CtrAcc1 check below shows the stamp,
    // which raises the row's counter from 1 to 2.
    EXPECT_EQ(scalar(t.env.db(), QStringLiteral("SELECT COUNT(*) FROM Log")).toInt(), 1);
    EXPECT_EQ(scalar(t.env.db(), QStringLiteral("SELECT EurBruto FROM Recauda WHERE Maquina = 'M001' AND Fecha = '2026-12-05'")).toDouble(),
              120.5);
    EXPECT_EQ(scalar(t.env.db(), QStringLiteral("SELECT CtrAcc1 FROM Recauda WHERE Maquina = 'M001' AND Fecha = '2026-12-05'")).toDouble(),
              2.0);
}

TEST(HistoryPage, ACorrectionRecomputesTheNextCollectionAndDeleteOnTheNavigatorDeletesTheLatest)
{
    Wired t;
    execute(t.env.db(), QStringLiteral("INSERT INTO Recauda (Fecha, CodLocal, Maquina, Hora, EurBruto, Entrada, Salida) "
                                       "VALUES ('2026-12-09', '00001', 'M001', '09:00:00', 35, 1700, 700)"));
    // The correction and deletion below are made by a logged-in level-2 user rather than the
    // default session.
    t.env.addUser(QStringLiteral("ANA"), 2);
    t.env.login(QStringLiteral("ANA"));
    t.run([&](parties::TFClientes &, HistoryPage &p) {
        ASSERT_TRUE(t.at(d(12, 5)));
        p.Navega3->click(DbNavigator::Edit);
        type(p.EditEntrada, QStringLiteral("1450"));
        p.Navega3->click(DbNavigator::Post);
        // The correction changed readings that a later collection (9 Dec) depends on, so posting
        // it reports the hopper message about the next collection.
        EXPECT_EQ(t.env.msg().last(), HistoryCorrections::HopperAfterNext);
        // 9 Dec against the corrected 5 Dec: (1700 - 1450) x 0,20 - (700 - 600) x 0,20 = 30 counted, 35 in hand.
        ASSERT_TRUE(t.at(d(12, 9)));
        // The 9 Dec difference is 35 in hand minus 30 counted, which gives 5.
        EXPECT_EQ(t.h().field("Diferencia").asMoney(), Money::fromInt(5));
        EXPECT_EQ(t.h().field("Premios").asFloat(), 40.0);

        QToolButton *del = p.Navega3->button(DbNavigator::Delete);
        ASSERT_FALSE(del->isHidden());
        EXPECT_TRUE(del->isEnabled());
        t.env.msg().clear();
        // Delete asks first and then reports the counters of the world machine, because the latest
        // collection's readings no longer stand on the machine.
        del->click();
        EXPECT_EQ(t.env.msg().texts(),
                  (QStringList{CollectionDeletion::AskDelete, HistoryRecomputations::countersMessage(test::WorldMachine)}));
        // With 9 Dec gone, the three seeded rows remain and the accumulated gross is back to
        // 190,00.
        EXPECT_EQ(t.h().recordCount(), 3);
        EXPECT_EQ(t.h().field("Fecha").asDate(), d(12, 5));
        EXPECT_EQ(p.AcumuladoBruto->text(), QStringLiteral("190,00"));
    });
    // The machine's Entrada1 now holds the corrected 1450 of 5 Dec, the latest collection left.
    EXPECT_EQ(scalar(t.env.db(), QStringLiteral("SELECT Entrada1 FROM MAQUINAS WHERE Codigo = 'M001'")).toDouble(), 1450.0);
    // Two log rows: one for the correction and one for the deletion.
    EXPECT_EQ(scalar(t.env.db(), QStringLiteral("SELECT COUNT(*) FROM Log")).toInt(), 2);
}

TEST(HistoryPage, TheOneMachineViewCancelsAnEditAndDisablesTheEditingNavigator)
{
    Wired t;
    t.run([&](parties::TFClientes &c, HistoryPage &p) {
        ASSERT_TRUE(t.at(d(12, 5)));
        p.Navega3->click(DbNavigator::Edit);
        ASSERT_TRUE(t.h().isEditing());
        // The one-machine view leaves only the world machine's two rows. It drops the open edit
        // and disables Navega3 until VistaTodas brings back all three rows.
        p.VistaUna->click();
        EXPECT_FALSE(t.h().isEditing());
        EXPECT_EQ(t.h().recordCount(), 2);
        EXPECT_FALSE(p.Navega3->isEnabled());
        p.VistaTodas->click();
        EXPECT_EQ(t.h().recordCount(), 3);
        EXPECT_TRUE(p.Navega3->isEnabled());

        // A click on the group turns the grid transparent, the next one opaque again.
        auto *group = c.findChild<QGroupBox *>(QStringLiteral("GrupoRecaudaciones"));
        auto *grid = c.findChild<QWidget *>(QStringLiteral("GridHistorico"));
        // Each click on the group toggles the grid's `transparente` property.
        QTest::mouseClick(group, Qt::LeftButton);
        EXPECT_TRUE(grid->property("transparente").toBool());
        QTest::mouseClick(group, Qt::LeftButton);
        EXPECT_FALSE(grid->property("transparente").toBool());
    });
}

TEST(HistoryPage, DayConsultListsTheDaysMachinesWithTotalsAndVolverReturnsToTheSameRow)
{
    Wired t;
    // Five-digit readings check that the consult grid shows counters unformatted.
    execute(t.env.db(), QStringLiteral("UPDATE Recauda SET Entrada = 12000, Salida = 6000 WHERE Maquina = 'M001' AND Fecha = '2026-12-05'"));
    t.run([&](parties::TFClientes &c, HistoryPage &p) {
        // Starting from M002 checks that Volver comes back to this row and not to the world
        // machine's row.
        ASSERT_TRUE(t.at(d(12, 5), QStringLiteral("M002")));
        EXPECT_FALSE(p.BVolver->isEnabled());
        p.BConsultaCliente->click();
        EXPECT_EQ(c.pages()->currentIndex(), int(parties::PageRecaudaciones));
        EXPECT_TRUE(p.PanelConsulta->isVisibleTo(&c));
        EXPECT_FALSE(c.findChild<QWidget *>(QStringLiteral("PanelIntroduccion"))->isVisibleTo(&c));
        EXPECT_TRUE(p.BVolver->isEnabled());
        EXPECT_EQ(p.consult().recaux().recordCount(), 2);
        EXPECT_EQ(p.consult().recaux().field("vModelo").asString(), QStringLiteral("RULETA"));
        EXPECT_EQ(p.ConsultaFecha->text(), QStringLiteral("05/12/2026"));
        // Totals of the day's two machines: gross 100 + 40 = 140, taxes 20 + 10 = 30, company 30 +
        // 15 = 45, establishment 50 + 15 = 65.
        EXPECT_EQ(p.TotalBruto->text(), QStringLiteral("140,00"));
        EXPECT_EQ(p.TotalTasas->text(), QStringLiteral("30,00"));
        EXPECT_EQ(p.TotalEmpresa->text(), QStringLiteral("45,00"));
        EXPECT_EQ(p.TotalLocal->text(), QStringLiteral("65,00"));
        // Counters show as read, however many digits they have.
        QStringList counters;
        // The last two columns hold the counters. M002 has no readings, so two entries are empty
        // and they sort first.
        const QAbstractItemModel *grid = p.GridConsulta->model();
        for (int row = 0; row < grid->rowCount(); ++row)
            for (int col = grid->columnCount() - 2; col < grid->columnCount(); ++col)
                counters << grid->index(row, col).data().toString();
        counters.sort();
        EXPECT_EQ(counters, (QStringList{"", "", "12000", "6000"}));
        p.BVolver->click();
        EXPECT_EQ(c.pages()->currentIndex(), int(parties::PageHistorico));
        EXPECT_FALSE(p.BVolver->isEnabled());
        // Volver clears the totals, which shows the consult was ended rather than just hidden.
        EXPECT_EQ(p.TotalBruto->text(), QStringLiteral("0,00"));
        EXPECT_EQ(t.h().field("Maquina").asString(), QStringLiteral("M002"));
        EXPECT_EQ(t.h().field("Fecha").asDate(), d(12, 5));

        // A change of page through the tabs ends the consult too.
        p.BConsultaCliente->click();
        c.pages()->setCurrentIndex(parties::PageGeneral);
        EXPECT_FALSE(p.consult().active());
        EXPECT_FALSE(p.PanelConsulta->isVisibleTo(&c));
    });
}

// The seam with the cash count: what it is opened with, and what its pick does to the row. A
// stand-in takes the real window's place in the registry.
TEST(HistoryPage, TheCashCountOpensOnTheRowAndItsReturnPutsTheCountIntoTheRowInEdit)
{
    Wired t;
    ASSERT_TRUE(t.registry.has(QStringLiteral("TFArqueos")));
    OpenRequest seen;
    // The replaced opener records the request and answers at once through onPick, with gross 105,
    // Fijo 5 and both flags set, while the history row is still current.
    t.registry.add(QStringLiteral("TFArqueos"), [&](const OpenRequest &r) {
        seen = r;
        r.onPick({{QStringLiteral("EurBruto"), 105.0}, {QStringLiteral("Fijo"), 5.0},
                  {QString::fromUtf8(pick::AmountsChanged), true}, {QString::fromUtf8(pick::SplitPending), true}});
    });
    t.run([&](parties::TFClientes &, HistoryPage &p) {
        ASSERT_TRUE(t.at(d(12, 5)));
        ASSERT_TRUE(p.BArqueo->isEnabled());
        p.BArqueo->click();
        // The cash count is opened in mode 0 with the row's client, machine and date, and as
        // editable because the row is not invoiced.
        EXPECT_EQ(seen.mode, 0);
        EXPECT_EQ(seen.preset(preset::Client).toString(), test::WorldClient);
        EXPECT_EQ(seen.preset(preset::Machine).toString(), test::WorldMachine);
        EXPECT_EQ(seen.preset(preset::Date).toDate(), d(12, 5));
        EXPECT_TRUE(seen.preset(preset::Editable).toBool());
        // The pick puts the row into edit by itself, so the page's Post is what stores Fijo = 5.
        EXPECT_TRUE(t.h().isEditing());
        EXPECT_EQ(p.EditBruto->text(), QStringLiteral("105,00"));
        EXPECT_TRUE(p.rules().importesCambiados());
        p.Navega3->click(DbNavigator::Post);
    });
    EXPECT_EQ(scalar(t.env.db(), QStringLiteral("SELECT Fijo FROM Recauda WHERE Maquina = 'M001' AND Fecha = '2026-12-05'")).toDouble(),
              5.0);

    // An invoiced collection: the count opens view-only.
    execute(t.env.db(), QStringLiteral("UPDATE Recauda SET Factura = 'F1*E1' WHERE Maquina = 'M001' AND Fecha = '2026-12-05'"));
    t.run([&](parties::TFClientes &, HistoryPage &p) {
        ASSERT_TRUE(t.at(d(12, 5)));
        p.BArqueo->click();
        // The second open overwrites `seen`. An invoiced row opens the count with Editable false.
        EXPECT_FALSE(seen.preset(preset::Editable).toBool());
    });
}

// The real cash count from the history page: the count stored there comes back into the row in
// edit, and the correction's post writes it with its log row.
TEST(HistoryPage, ACountStoredInTheRealCashCountIsPostedWithTheCorrection)
{
    Wired t;
    // A count stored for the same machine and date, so the real cash count window opens on an
    // existing record that the test edits.
    execute(t.env.db(), QStringLiteral("INSERT INTO Arqueos (CodMaquina, Fecha, CodLocal, \"20Euros\", Hopper, Fallos, Bote, "
                                       "Varios, Ajuste, Picos) VALUES ('M001', '2026-12-05', '00001', 100, 0, 0, 0, 0, 0, 0)"));
    int counts = 0;
    t.others = [&](QDialog &dlg) {
        if (auto *a = qobject_cast<TFArqueos *>(&dlg)) {
            ++counts;
            // Runs inside the real window: edit, type Fallos 7, post, close. The count it stores
            // then comes back into the history row as Picos.
            a->navigator()->click(DbNavigator::Edit);
            type(a->edit(QStringLiteral("Fallos")), QStringLiteral("7"));
            a->navigator()->click(DbNavigator::Post);
            a->close();
        }
        return int(QDialog::Rejected);
    };
    t.run([&](parties::TFClientes &, HistoryPage &p) {
        ASSERT_TRUE(t.at(d(12, 5)));
        p.BArqueo->click();
        ASSERT_TRUE(t.h().isEditing());
        EXPECT_EQ(t.h().field("Picos").asMoney(), Money::fromInt(7));
        EXPECT_TRUE(p.rules().importesCambiados());
        p.Navega3->click(DbNavigator::Post);
        EXPECT_FALSE(t.h().isEditing());
    });
    // The count window opened once only, so the pick did not reopen it.
    EXPECT_EQ(counts, 1);
    EXPECT_EQ(scalar(t.env.db(), QStringLiteral("SELECT Picos FROM Recauda WHERE Maquina = 'M001' AND Fecha = '2026-12-05'")).toDouble(),
              7.0);
    // One log row, written by the correction's post that stores Picos.
    EXPECT_EQ(scalar(t.env.db(), QStringLiteral("SELECT COUNT(*) FROM Log")).toInt(), 1);
}

TEST(HistoryPage, ReadReportFromLevelThreeShowsTheCodeTexts)
{
    Wired t;
    execute(t.env.db(), QStringLiteral("UPDATE Recauda SET CtrLec1 = 9, CtrErr1 = 6 WHERE Maquina = 'M001' AND Fecha = '2026-12-05'"));
    QStringList texts;
    int shown = 0;
    t.others = [&](QDialog &dlg) {
        if (auto *a = qobject_cast<TFAccesos *>(&dlg)) {
            ++shown;
            texts << a->field(QStringLiteral("TipoLectura"))->text() << a->field(QStringLiteral("TipoError"))->text()
                  << a->field(QStringLiteral("CtrAcc1"))->text();
        }
        return int(QDialog::Rejected);
    };
    t.env.addUser(QStringLiteral("ANA"), 2);
    t.env.login(QStringLiteral("ANA"));
    // A level-2 user's click opens no report.
    t.run([&](parties::TFClientes &, HistoryPage &p) {
        ASSERT_TRUE(t.at(d(12, 5)));
        p.BAccesos->click();
    });
    EXPECT_EQ(shown, 0);
    t.env.addUser(QStringLiteral("EVA"), 3);
    t.env.login(QStringLiteral("EVA"));
    // A level-3 user gets one report per click: 5 Dec first, then 1 Dec.
    t.run([&](parties::TFClientes &, HistoryPage &p) {
        ASSERT_TRUE(t.at(d(12, 5)));
        p.BAccesos->click();
        ASSERT_TRUE(t.at(d(12, 1)));
        p.BAccesos->click();
    });
    // Three texts per report in the order TipoLectura, TipoError, CtrAcc1. The first three come
    // from the 5 Dec row with its updated codes, the last three from 1 Dec, which has none set.
    EXPECT_EQ(texts, (QStringList{"", "Modificada desde PC", "1", "DESCONOCIDA", "", ""}));
}

TEST(HistoryPage, BoardNotesEditableWithTheRightAndTheirReturnPutsTheRowIntoEdit)
{
    Wired t;
    // Two notes for the same machine and date but at different establishments. Only the client's
    // own note ('00001', memo "propia") is expected to open.
    execute(t.env.db(), QStringLiteral("INSERT INTO AuxPlaca (Fecha, Hora, CodLocal, Maquina, memo1) VALUES "
                                       "('2026-12-05', '09:00:00', '00001', 'M001', 'propia'), "
                                       "('2026-12-05', '18:00:00', '00002', 'M001', 'ajena')"));
    QStringList memos;
    int buttons = -1;
    t.others = [&](QDialog &dlg) {
        if (auto *n = qobject_cast<TFAuxPlaca *>(&dlg)) {
            memos << n->Memo->toPlainText();
            buttons = n->Navegador->visibleButtons();
        }
        return int(QDialog::Rejected);
    };
    t.run([&](parties::TFClientes &, HistoryPage &p) {
        ASSERT_TRUE(t.at(d(12, 5)));
        p.BAuxPlaca->click();
        EXPECT_TRUE(t.h().isEditing());
        // Cancelled so that this first run stores nothing and the second run starts from the
        // seeded row.
        t.h().cancel();
    });
    EXPECT_EQ(memos, QStringList{"propia"});
    EXPECT_EQ(buttons, nav::Delete | nav::Edit | nav::Post | nav::Cancel);

    // Without the right to correct: view-only notes, and the return changes nothing.
    t.env.addUser(QStringLiteral("ANA"), 1);
    t.env.login(QStringLiteral("ANA"));
    // After these settings the user lacks the right to correct. Navega3 is hidden and the notes
    // open with no buttons.
    t.env.setRight(115, 0, 5);
    t.run([&](parties::TFClientes &, HistoryPage &p) {
        EXPECT_TRUE(p.Navega3->isHidden());
        ASSERT_TRUE(t.at(d(12, 5)));
        p.BAuxPlaca->click();
        EXPECT_FALSE(t.h().isEditing());
    });
    // `buttons` is overwritten by the second run's dialog, so 0 is that view-only opening.
    EXPECT_EQ(buttons, 0);
}

TEST(HistoryPage, TheLocationOpensTheMapInModeTwoOnlyWithAPositionOfThisCollection)
{
    Wired t;
    // The real map is wired; a stand-in takes its place to see what it is opened with.
    ASSERT_TRUE(t.registry.has(QStringLiteral("TFLocalizacion")));
    QList<OpenRequest> opened;
    t.registry.add(QStringLiteral("TFLocalizacion"), [&](const OpenRequest &r) { opened << r; });
    // One position at another establishment on 1 Dec, one at the client's own on 5 Dec. Only the 5
    // Dec row should open the map.
    execute(t.env.db(), QStringLiteral("INSERT INTO RecaudaVarios (CodLocal, Maquina, Fecha, Hora, Latitud, Longitud) VALUES "
                                       "('00002', 'M001', '2026-12-01', '09:00:00', 40.1, -3.2), "
                                       "('00001', 'M001', '2026-12-05', '09:00:00', 40.4, -3.7)"));
    t.run([&](parties::TFClientes &, HistoryPage &p) {
        refreshOpener(p.BUbicacion);
        ASSERT_TRUE(t.at(d(12, 1)));
        p.BUbicacion->click();   // another client's position only
        ASSERT_TRUE(t.at(d(12, 5)));
        p.BUbicacion->click();
    });
    // The 1 Dec click opened nothing, so a single request was captured, in mode 2, with the
    // position's date and time.
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].mode, 2);
    EXPECT_EQ(opened[0].preset(preset::Date).toDate(), d(12, 5));
    EXPECT_EQ(opened[0].preset(preset::Time).toString(), QStringLiteral("09:00:00"));
}

} // namespace

// "^" on the machine's first collection here says nothing will be recomputed, and then the
// correction the user types with the keyboard is kept, shown and stored.
TEST(HistoryPage, EditingTheFirstCollectionWarnsAndKeepsWhatIsTyped)
{
    Wired t;
    t.run([&](parties::TFClientes &c, HistoryPage &p) {
        // The window is shown and made active so that the real mouse and key events below reach
        // EditBruto.
        c.show();
        c.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&c));
        ASSERT_TRUE(t.at(d(12, 1)));
        t.env.msg().clear();
        p.Navega3->click(DbNavigator::Edit);
        ASSERT_TRUE(t.h().isEditing());
        // 1 Dec is the machine's first collection, so starting the edit reports that nothing
        // earlier exists to recompute from.
        EXPECT_EQ(t.env.msg().texts(), QStringList{HistoryCorrections::noEarlierMessage(test::WorldClient)});
        QTest::mouseClick(p.EditBruto, Qt::LeftButton);
        p.EditBruto->selectAll();
        QTest::keyClicks(p.EditBruto, QStringLiteral("65"));
        QTest::keyClick(p.EditBruto, Qt::Key_Tab);
        // Tab leaves the edit; "65" is then shown as 65,00 and written into the row before the
        // post.
        EXPECT_EQ(p.EditBruto->text(), QStringLiteral("65,00"));
        EXPECT_EQ(t.h().field("EurBruto").asMoney(), Money::fromInt(65));
        p.Navega3->click(DbNavigator::Post);
        EXPECT_FALSE(t.h().isEditing());
        c.hide();
    });
    EXPECT_EQ(scalar(t.env.db(), QStringLiteral("SELECT EurBruto FROM Recauda WHERE Maquina = 'M001' AND Fecha = '2026-12-01'")).toDouble(),
              65.0);
}

// "Borrar" on the clients window's history, the server's answer to its commit lost (the deletion
// stored) or the commit itself lost (nothing stored): told as a deletion whose outcome is not
// known, never as a plain loss, and at the next action the history shows what is stored.
TEST(HistoryPageOnServer, ADeletionWhoseCommitGoesUnansweredIsToldSoAndTheHistoryShowsWhatIsStored)
{
    // Needs a real test MariaDB server, so the commit exchange can be interrupted through a relay.
    if (!test::SharedDatabase::serverAvailable())
        GTEST_SKIP() << "no test MariaDB server (scripts/ravelmon.sh test starts one)";
    for (const bool answerLost : {true, false}) {
        SCOPED_TRACE(answerLost ? "the answer lost" : "the commit lost");
        test::TestEnv env;
        test::MainOnServer onServer(env, [](Database &db) {
            // The machine's counters already match its latest collection (1500/600), so deleting 5
            // Dec has to roll them back.
            test::seedWorld(db, {.machine = {{"Tipo", "B"}, {"Paso", 0.2}, {"LibN3", 0.2}, {"Entrada1", 1500.0}, {"Salida1", 600.0}},
                                 .history = {{.fecha = d(12, 1), .eurBruto = 50.0, .more = {{"Entrada", 1000.0}, {"Salida", 400.0}}},
                                             {.fecha = d(12, 5), .eurBruto = 100.0, .more = {{"Entrada", 1500.0}, {"Salida", 600.0}}}}});
        });
        env.addUser(QStringLiteral("ANA"), 9);
        env.login(QStringLiteral("ANA"));
        WindowRegistry registry;
        const auto clients = parties::registerWindows(registry, env.session());
        collections::registerWindows(registry, env.session(), clients);
        bool ran = false;
        ModalRunnerOverride runner([&](QDialog &dlg) {
            auto *c = qobject_cast<parties::TFClientes *>(&dlg);
            // std::exchange returns the old flag and sets it, so only the first clients window
            // runs the steps.
            if (!c || std::exchange(ran, true))
                return int(QDialog::Rejected);
            c->pages()->setCurrentIndex(parties::PageHistorico);
            auto *page = c->findChild<HistoryPage *>();
            EXPECT_TRUE(page);
            if (!page)
                return int(QDialog::Rejected);
            Dataset &h = clients->hub().THistoricoRec();
            EXPECT_TRUE(h.locate(QStringList{"Fecha", "Maquina"}, {d(12, 5), test::WorldMachine}, {}));
            env.msg().clear();
            {
                bool played = false;
                // Runs before the first COMMIT sent to the server. With `answerLost` the commit is
                // stored but its answer is dropped; otherwise the connection is cut and nothing is
                // stored. `played` keeps the fault to one COMMIT.
                test::BeforeServerStatement atCommit("COMMIT", [&] {
                    if (!std::exchange(played, true))
                        answerLost ? onServer.relay->dropAnswers() : onServer.relay->cut();
                });
                // The block ends right after the click, removing the hook before the recovery
                // below sends any statement.
                page->Navega3->button(DbNavigator::Delete)->click();
            }
            QStringList told = env.msg().texts();
            // The confirmation question is removed, so exactly one message, the unknown-outcome
            // one, must be left.
            told.removeAll(CollectionDeletion::AskDelete);
            EXPECT_EQ(told.size(), 1) << told.join(QStringLiteral(" | ")).toStdString();
            EXPECT_TRUE(!told.isEmpty() && told.front().startsWith(QStringLiteral("No se sabe si se ha borrado el registro")))
                << told.join(QStringLiteral(" | ")).toStdString();
            // The connection works again; the processed events stand for the user's next action,
            // after which the history must match the server.
            onServer.relay->resume();
            QCoreApplication::processEvents();   // the next action
            const int stored = scalar(onServer.stored(), QStringLiteral("SELECT COUNT(*) FROM Recauda")).toInt();
            // Answer lost: the deletion was stored and one collection remains. Commit lost: both
            // remain.
            EXPECT_EQ(stored, answerLost ? 1 : 2);
            EXPECT_EQ(h.recordCount(), stored);
            return int(QDialog::Rejected);
        });
        OpenRequest r;
        r.mode = 7;
        r.setPreset(preset::Client, test::WorldClient);
        registry.open(QStringLiteral("TFClientes"), r);
        EXPECT_TRUE(ran);
        // Whatever the outcome, the stored tables must still pass the invariant checks.
        EXPECT_EQ(test::brokenInvariants(onServer.stored()), QStringList());
    }
}
