/*
 * Drives the holders window TFTitulares, its holder search, the company agenda search and the
 * holder listings selector through real widgets against the test database. Each test gets a fresh
 * fixture with user ANA logged in, the party windows registered and two holders, B2 BEA and A1
 * CARMEN. Windows opened as modals, through the registry or a button, are caught by a
 * ModalRunnerOverride. Its callback inspects or drives the dialog and returns its result in place
 * of a real event loop. Stored outcomes are read back with SQL, and messages through env.msg(),
 * which also supplies queued answers to questions.
 */
#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "invoicing/invoice_world.h"
#include "invoicing/sundry_invoices.h"
#include "parties/holders.h"
#include "parties/other_companies.h"
#include "parties/other_company_search.h"
#include "parties/ui/holder_search_windows.h"
#include "parties/ui/holders_windows.h"
#include "parties/ui/other_companies_windows.h"
#include "parties/ui/parties_windows.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/pending_edit.h"
#include "platform/rights.h"
#include "platform/ui/db_navigator.h"
#include "platform/ui/window_registry.h"
#include "support/invariants.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::parties;

inline namespace holders_windows_test {

// SetUp runs before each test and inserts the two holders that the tests locate by Dni.
struct HolderWindowsTest : ::testing::Test {
    test::TestEnv env;
    WindowRegistry registry;
    std::shared_ptr<ClientsResident> clients;

    void SetUp() override
    {
        env.addUser("ANA", 5);
        env.login("ANA");
        // The returned clients resident is kept in the fixture so it stays alive for the whole
        // test alongside the registry.
        clients = registerWindows(registry, env.session());
        execute(env.db(), QStringLiteral("INSERT INTO Titulares (Dni, Titular) VALUES ('B2', 'BEA'), ('A1', 'CARMEN')"));
    }
};

} // namespace

TEST_F(HolderWindowsTest, TheHoldersWindowTestsItsRightsWhoeverOpensIt)
{
    // ex1 and ex2 are the levels stored for process 310 before opening; nullopt leaves the right
    // unset. As the rows read, ex1 at 9 refuses the window outright. With ex1 at 0, an ex2 of 9
    // leaves only the browse buttons and disables Word and Excel, while an ex2 of 5 keeps
    // everything.
    struct Case {
        std::optional<int> ex1, ex2;
        bool shows;
        int navigator;
        bool documents;
    } cases[] = {
        {std::nullopt, std::nullopt, true, nav::FullSet, true},
        {9, std::nullopt, false, 0, false},
        {0, 9, true, nav::BrowseSet, false},
        {0, 5, true, nav::FullSet, true},
    };
    for (const Case &c : cases) {
        // Rights are not reset between cases, so only the first row, the single one without ex1,
        // runs with no right stored for 310.
        if (c.ex1)
            env.setRight(310, c.ex1, c.ex2);
        env.msg().clear();
        int shown = 0;
        // Rejecting right after the checks makes open return at once; when the right refuses the
        // window this callback never runs and shown stays 0.
        ModalRunnerOverride run([&](QDialog &d) {
            auto *w = qobject_cast<TFTitulares *>(&d);
            EXPECT_NE(w, nullptr);
            ++shown;
            EXPECT_EQ(w->Navi->visibleButtons(), c.navigator);
            EXPECT_EQ(w->BtnWord->isEnabled(), c.documents);
            EXPECT_EQ(w->BtnExcel->isEnabled(), c.documents);
            return int(QDialog::Rejected);
        });
        registry.open(QStringLiteral("TFTitulares"), OpenRequest{});
        // Processes pending deleteLater requests so a window released by the rejected run is
        // destroyed before the next case opens another.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(shown, c.shows ? 1 : 0);
        // A refused open must show exactly the not-authorised message, and an allowed one no
        // message at all.
        EXPECT_EQ(env.msg().texts(), c.shows ? QStringList{} : QStringList{Rights::NotAuthorised});
    }
}

// Editing starts from the navigator only: a browsed holder takes no typing, so nothing typed is
// dropped by "Cerrar" without a word; a holder being typed is asked about at the close.
TEST_F(HolderWindowsTest, TypingStartsNoEditAndClosingAsksAboutAHolderBeingTyped)
{
    TFTitulares w(env.session(), &registry);
    ASSERT_TRUE(w.prepare());
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    Dataset &t = w.hub().TTitulares();
    auto *titular = w.findChild<QLineEdit *>(QStringLiteral("Titular"));
    ASSERT_NE(titular, nullptr);
    titular->setFocus();
    QTest::keyClicks(titular, "ANA LOPEZ GARCIA");
    // Keystrokes on a browsed record leave the dataset in Browse and Post disabled, and the box
    // still holds BEA, the first record's name, so nothing was taken.
    EXPECT_EQ(t.state(), DsState::Browse);
    EXPECT_FALSE(w.Navi->button(DbNavigator::Post)->isEnabled());
    EXPECT_EQ(titular->text(), QStringLiteral("BEA"));

    // The row order matters: Cancel keeps the edit open for the No row, No discards it and closes,
    // and Yes then reopens, retypes and stores.
    struct Case {
        MsgResult answer;
        bool closes;
        const char *stored;
    } cases[] = {{MsgResult::Cancel, false, "CARMEN"}, {MsgResult::No, true, "CARMEN"}, {MsgResult::Yes, true, "ANA LOPEZ GARCIA"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        // After a closing answer the window is hidden, so it is prepared and shown again before
        // the next row.
        if (!w.isVisible()) {
            ASSERT_TRUE(w.prepare());
            w.show();
        }
        // Cancelar leaves the typing as it was, to be asked about again.
        if (!t.isEditing()) {
            // Locating A1 makes the edit land on CARMEN, the row the query below reads back.
            w.hub().locate(QStringLiteral("A1"));
            w.Navi->click(DbNavigator::Edit);
            titular->setFocus();
            // Selecting all first makes the typing replace CARMEN instead of appending to it.
            titular->selectAll();
            QTest::keyClicks(titular, "ANA LOPEZ GARCIA");
        }
        env.msg().clear();
        // The queued answer goes to the next question, and each close must ask exactly one, the
        // save-changes question.
        env.msg().answer(c.answer);
        w.BotonCerrar->click();
        EXPECT_EQ(env.msg().texts(), QStringList{saveChangesQuestion()});
        EXPECT_EQ(w.isVisible(), !c.closes);
        EXPECT_EQ(scalar(env.db(), QStringLiteral("SELECT Titular FROM Titulares WHERE Dni = 'A1'")).toString(), QString::fromUtf8(c.stored));
    }
}

// A holder's NIF pasted with blanks and a line end is stored as the NIF alone, so "Facturas
// varias" finds the holder by it; the blanks inside a name stay.
TEST_F(HolderWindowsTest, AKeyPastedIsStoredWithoutTheBlanksAroundIt)
{
    // Invoicing needs a default company; with its Factura at 6, the sundry invoice below is
    // expected as A/2026/7.
    execute(env.db(), QStringLiteral("INSERT INTO Empresa (Control, Empresa, IvaS, Factura, EmpresaPredeterminada) VALUES ('A', 'UNA', 21, 6, 1)"));
    TFTitulares w(env.session(), &registry);
    ASSERT_TRUE(w.prepare());
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.Navi->click(DbNavigator::Insert);
    // Each value goes in by a real Ctrl+V paste. Leading and trailing blanks, tabs and line ends
    // must go while inner blanks stay, so ' 91 555 12 34 ' is stored as '91 555 12 34'.
    const std::pair<const char *, const char *> pasted[] = {
        {"Dni", " 12345678Z \n"}, {"Titular", "ANA LOPEZ"}, {"NifRepre", "\t87654321X\r\n"}, {"CPostal", " 28001 "},
        {"Telefono", " 91 555 12 34 "}};
    for (const auto &[field, text] : pasted) {
        auto *box = w.findChild<QLineEdit *>(QString::fromLatin1(field));
        ASSERT_NE(box, nullptr) << field;
        box->setFocus();
        QApplication::clipboard()->setText(QString::fromUtf8(text));
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    }
    // Posting must raise no message; the query then joins the four stored keys with '|' to check
    // them in one comparison.
    w.Navi->click(DbNavigator::Post);
    EXPECT_EQ(env.msg().texts(), QStringList{});
    EXPECT_EQ(scalar(env.db(), QStringLiteral("SELECT Dni || '|' || NifRepre || '|' || CPostal || '|' || Telefono FROM Titulares "
                                              "WHERE Titular = 'ANA LOPEZ'")).toString(),
              QStringLiteral("12345678Z|87654321X|28001|91 555 12 34"));
    // The box shows the trimmed Dni after the post as well.
    EXPECT_EQ(w.findChild<QLineEdit *>(QStringLiteral("Dni"))->text(), QStringLiteral("12345678Z"));

    invoicing::SundryInvoices sundry(env.session());
    // The sundry invoice names the holder by the bare NIF, so it is found only if the Dni was
    // stored trimmed.
    EXPECT_EQ(sundry.save(test::sundryEntry(invoicing::SundryType::Ingresos, QStringLiteral("12345678Z"), QStringLiteral("A"),
                                            QDate(2026, 12, 1))),
              QStringLiteral("A/2026/7"));
    EXPECT_EQ(env.msg().texts(), QStringList{});
    // The paste and the invoice must leave brokenInvariants with nothing to report.
    EXPECT_EQ(test::brokenInvariants(env.db()), QStringList());
}

TEST_F(HolderWindowsTest, TheHolderSearchPositionsTheHoldersWindow)
{
    TFTitulares w(env.session(), &registry);
    ASSERT_TRUE(w.prepare());
    // The window opens on B2, so the move to A1 below can only come from the search.
    EXPECT_EQ(w.hub().TTitulares().field("Dni").asString(), QStringLiteral("B2"));
    ModalRunnerOverride run([](QDialog &d) {
        auto *search = qobject_cast<TFBuscaTitu *>(&d);
        EXPECT_NE(search, nullptr);
        if (!search)
            return int(QDialog::Rejected);
        // 'car' in lower case still leads to CARMEN, and BEA does not contain it.
        QTest::keyClicks(search->EditBusca, "car");
        search->selectCurrent();
        return int(QDialog::Accepted);
    });
    w.LupaTitu->click();
    EXPECT_EQ(w.hub().TTitulares().field("Dni").asString(), QStringLiteral("A1"));
}

TEST_F(HolderWindowsTest, TheAgendaSearchTakesTheUsersLabelsAndPositionsTheAgenda)
{
    // Of the two agenda companies only BETA contains 'et'; the agenda opens on ALFA.
    execute(env.db(), QStringLiteral("INSERT INTO EmpresasVarias (Empresa, CIF) VALUES ('ALFA', 'X1'), ('BETA', 'X2')"));
    struct Case {
        const char *title;
        const char *caption;
    } cases[] = {{"AGENDA DE EMPRESAS", "Búsqueda en Agenda de Empresas"}, {"PROVEEDORES", "Búsqueda en PROVEEDORES"}};
    for (const Case &c : cases) {
        // In ConfigAge row 2, T31 gives the title used in the search caption and T1 the label of
        // the second order button and the second grid column, both NIF here. The row is rewritten
        // before each window is built.
        execute(env.db(), QStringLiteral("UPDATE ConfigAge SET T31 = :t, T1 = 'NIF' WHERE Registro = 2"), {{":t", QString::fromUtf8(c.title)}});
        TFEmpresasVarias agenda(env.session(), &registry);
        agenda.prepare();
        ASSERT_EQ(agenda.hub().TEmpresasVarias().field("Empresa").asString(), QStringLiteral("ALFA"));
        QString caption, orderCaption, columnTitle;
        ModalRunnerOverride run([&](QDialog &d) {
            auto *search = qobject_cast<TFBuscaEmpVarias *>(&d);
            EXPECT_NE(search, nullptr);
            if (!search)
                return int(QDialog::Rejected);
            caption = search->windowTitle();
            orderCaption = search->orders->button(1)->text();
            columnTitle = search->gridLista->model()->headerData(1, Qt::Horizontal).toString();
            // Chooses the first field for the text search; the search then moves to BETA before
            // being accepted.
            search->fields->button(0)->click();
            search->EditTexto->setText("et");
            search->BotonTexto->click();
            search->selectCurrent();
            return int(QDialog::Accepted);
        });
        agenda.BtnBuscar->click();
        EXPECT_EQ(caption, QString::fromUtf8(c.caption));
        EXPECT_EQ(orderCaption, QStringLiteral("NIF"));
        EXPECT_EQ(columnTitle, QStringLiteral("NIF"));
        EXPECT_EQ(agenda.hub().TEmpresasVarias().field("Empresa").asString(), QStringLiteral("BETA"));
    }
}

TEST_F(HolderWindowsTest, TheListingsOrderAndClientExcludeEachOther)
{
    TFSelTitulares w(env.session(), &registry);
    // The order group starts on its first button.
    EXPECT_EQ(w.RadioOrden->checkedId(), 0);
    QTest::keyClicks(w.EditLocal, "00001");
    // Typing a client code clears the order choice, so the two never apply together.
    EXPECT_EQ(w.RadioOrden->checkedId(), -1);
    // An unknown client has nothing to list.
    w.run(0);
    // This fixture inserts no client, so 00001 lists nothing.
    EXPECT_EQ(env.msg().last(), QStringLiteral("No existen datos para Listado"));
    // Picking an order in turn empties the client code.
    w.RadioOrden->button(2)->click();
    EXPECT_EQ(w.EditLocal->text(), QString());
    EXPECT_EQ(w.RadioOrden->checkedId(), 2);
}
