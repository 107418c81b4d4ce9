/*
 * Drives the clients window's agenda page: the label editors, the date icons that create an event
 * and ask for the events editor, the rights that hide parts of the page, and how a refused date
 * holds the client, the page and the window until it is put right. The fixture logs in ANA at
 * level 5, seeds clients 00001 and 00002 and labels 1 and 11, and registers the real windows.
 * TFEventos2 requests are recorded rather than opened. A test must call showAgenda before it
 * touches the page: that call prepares the window, finds 00001 and switches to the agenda tab.
 */
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

#include "parties/clients_hub.h"
#include "parties/ui/agenda_labels_windows.h"
#include "parties/ui/clients_resident.h"
#include "parties/ui/clients_window.h"
#include "parties/ui/parties_windows.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/dates.h"
#include "platform/ui/db_navigator.h"
#include "platform/ui/window_registry.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::parties;

inline namespace agenda_windows_test {

struct AgendaPageTest : ::testing::Test {
    test::TestEnv env;
    WindowRegistry registry;
    std::shared_ptr<ClientsResident> clients;
    // Each OpenRequest made for TFEventos2, kept so a test can read its mode and preset date.
    std::vector<OpenRequest> eventEditor;

    void SetUp() override
    {
        env.addUser("ANA", 5);
        env.login("ANA");
        execute(env.db(), QStringLiteral("INSERT INTO Clientes (Codigo, Local) VALUES ('00001', 'BAR UNO'), ('00002', 'BAR DOS')"));
        // Row 1 of ConfigAge holds the page's labels. T1 and T11 show on EtiquetasAgenda[0] and
        // [10], because the widgets are numbered from zero.
        execute(env.db(), QStringLiteral("UPDATE ConfigAge SET T1 = 'Encargado', T11 = 'Revisión' WHERE Registro = 1"));
        clients = registerWindows(registry, env.session());
        // TFEventos2 opens through this recorder, so no events editor is ever built during these
        // tests.
        registry.add(QStringLiteral("TFEventos2"), [this](const OpenRequest &r) { eventEditor.push_back(r); });
    }
    TFClientes &showAgenda()
    {
        TFClientes &w = clients->window();
        w.prepare(OpenRequest{});
        // The agenda shown must be that of 00001, because later checks read its Agenda row by that
        // code.
        EXPECT_TRUE(clients->hub().locateClient("00001"));
        w.pages()->setCurrentIndex(PageAgenda);
        return w;
    }
    // Reads the stored label straight from the table, so a test can tell what was saved apart from
    // what the page shows.
    QString label1() { return scalar(env.db(), QStringLiteral("SELECT T1 FROM ConfigAge WHERE Registro = 1")).toString(); }
};

} // namespace

TEST_F(AgendaPageTest, TheLabelEditorStoresOnlyWhatIsSavedAndThePageRereadsIt)
{
    TFClientes &w = showAgenda();
    EXPECT_EQ(w.EtiquetasAgenda[0]->text(), QStringLiteral("Encargado"));
    EXPECT_EQ(w.EtiquetasAgenda[10]->text(), QStringLiteral("Revisión"));

    struct Case {
        const char *button;
        const char *expected;
    } cases[] = {{"Cancelar", "Encargado"}, {"Cerrar", "Encargado"}, {"Guardar", "Jefe"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button);
        // The lambda stands in for the editor's modal loop: it gets the dialog, acts on it and
        // returns its result.
        ModalRunnerOverride run([&](QDialog &d) {
            auto *editor = qobject_cast<TFConfigAge *>(&d);
            EXPECT_NE(editor, nullptr);
            // Returning 0 when the cast fails stops the null editor from being used below.
            if (!editor)
                return 0;
            EXPECT_EQ(editor->windowTitle(), QStringLiteral("Configuración de texto en etiquetas Agenda "));
            QLineEdit *t1 = editor->labelEdit(1);
            t1->selectAll();
            QTest::keyClicks(t1, QStringLiteral("Jefe"));
            // Label widths: 25 for the long fields, 15 for the short ones.
            EXPECT_EQ(editor->labelEdit(15)->maxLength(), 25);
            EXPECT_EQ(editor->labelEdit(30)->maxLength(), 15);
            QPushButton *b = QString::fromUtf8(c.button) == QLatin1String("Guardar")    ? editor->BGuardar
                             : QString::fromUtf8(c.button) == QLatin1String("Cancelar") ? editor->BCancelar
                                                                                       : editor->BCerrar;
            b->click();
            return d.result();
        });
        w.BtnEtiquetasAgenda->click();
        // Both the table and the page label are checked, so the page is shown to reread ConfigAge
        // once the editor closes.
        EXPECT_EQ(label1(), QString::fromUtf8(c.expected));
        EXPECT_EQ(w.EtiquetasAgenda[0]->text(), QString::fromUtf8(c.expected));
    }
}

TEST_F(AgendaPageTest, ADateIconAsksOnlyForADateAndOffersTheEventsEditorOnThatDay)
{
    TFClientes &w = showAgenda();
    // With no date typed, the icon does nothing and shows no message.
    w.IconosPlanning[0]->trigger();
    EXPECT_EQ(env.msg().texts(), QStringList{});

    auto *fecha1 = qobject_cast<QLineEdit *>(w.CamposAgenda[10]);
    ASSERT_NE(fecha1, nullptr);
    fecha1->setFocus();
    fecha1->selectAll();
    // The date is typed day first, so 04/05/2027 must reach the preset and the table as 4 May
    // 2027.
    QTest::keyClicks(fecha1, QStringLiteral("04/05/2027"));
    // Two Yes answers are queued for the message boxes the next trigger may show.
    env.msg().answer(MsgResult::Yes);
    env.msg().answer(MsgResult::Yes);
    w.IconosPlanning[0]->trigger();
    // The created event's Breve is AGENDA followed by the client's Local.
    EXPECT_EQ(scalar(env.db(), QStringLiteral("SELECT Breve FROM Even")).toString(), QStringLiteral("AGENDA BAR UNO"));
    ASSERT_EQ(eventEditor.size(), 1u);
    // The editor is asked for with mode 1 and the typed date as its preset.
    EXPECT_EQ(eventEditor[0].mode, 1);
    EXPECT_EQ(eventEditor[0].preset(preset::Date).toDate(), QDate(2027, 5, 4));

    // What was typed is stored when another client is shown.
    ASSERT_TRUE(clients->hub().locateClient("00002"));
    EXPECT_EQ(scalar(env.db(), QStringLiteral("SELECT Fecha1 FROM Agenda WHERE Codigo = '00001'")).toString(),
              QStringLiteral("2027-05-04"));
}

TEST_F(AgendaPageTest, RightsHideThePageOrKeepTheLabelsButtonAway)
{
    // With this right set, the page stays but its labels button is disabled. finish and a new
    // prepare make the window read the rights again before the second check.
    env.setRight(335, 9, 9);
    TFClientes &w = showAgenda();
    EXPECT_FALSE(w.BtnEtiquetasAgenda->isEnabled());
    w.finish();
    env.setRight(145, 9, 9);
    w.prepare(OpenRequest{});
    EXPECT_FALSE(w.pages()->isTabVisible(PageAgenda));
}

TEST(AgendaLabelEditor, OneLabelOfTheCompaniesAgendaWithItsLimit)
{
    test::TestEnv env;
    struct Case {
        int n;
        int limit;
    } cases[] = {{2, 25}, {16, 15}, {31, 100}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.n);
        // A new editor per case, so no typing carries over from the previous label.
        TFConfigAgeEmpre editor(env.session());
        OpenRequest r;
        r.mode = c.n;
        editor.prepare(r);
        QLineEdit *e = editor.labelEdit(c.n);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->maxLength(), c.limit);
        EXPECT_EQ(editor.nota->text(), QStringLiteral(" Máximo %1 carácteres").arg(c.limit));
        e->selectAll();
        // 120 characters are more than every limit, so the stored value must be cut to exactly the
        // limit: 15 X for label 16.
        QTest::keyClicks(e, QString(120, QLatin1Char('X')));
        editor.BGuardar->click();
        // This editor writes row 2 of ConfigAge, not row 1 that the agenda page reads.
        EXPECT_EQ(scalar(env.db(), QStringLiteral("SELECT T%1 FROM ConfigAge WHERE Registro = 2").arg(c.n)).toString(),
                  QString(c.limit, QLatin1Char('X')));
    }
}

// A date of the agenda that is none, with the client being edited: each click says it once (the
// client's save, then a move to another client, which waits for it), and the typing stays to
// be put right; put right, the row is stored under its client as the client changes.
TEST_F(AgendaPageTest, ARefusedDateIsSaidOncePerClickAndTheRowIsStoredWhenTheClientChanges)
{
    TFClientes &w = showAgenda();
    // The window is shown and made active so that the focus checks and mouse clicks act as they
    // would for a user.
    w.show();
    QApplication::setActiveWindow(&w);
    auto *fecha = qobject_cast<QLineEdit *>(w.CamposAgenda[10]);
    ASSERT_NE(fecha, nullptr);
    // Clears earlier messages, requires the button to be enabled, and returns only the texts this
    // one click showed.
    const auto click = [&](DbNavigator::Button b) {
        env.msg().clear();
        QAbstractButton *button = w.Navega1->button(b);
        EXPECT_TRUE(button->isEnabled()) << int(b);
        // A click takes the focus from the box before the button sees it, as a mouse's does.
        button->setFocus(Qt::MouseFocusReason);
        QTest::mouseClick(button, Qt::LeftButton);
        QCoreApplication::processEvents();
        return env.msg().texts();
    };
    const auto type = [&](const char *digits) {
        fecha->setFocus();
        // Ctrl+A selects the old text so the digits replace it. The box shows 31042024 as
        // 31/04/2024.
        QTest::keyClick(fecha, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(fecha, QString::fromLatin1(digits));
    };
    // 31 April does not exist, so this date must be refused.
    const QStringList refused{QStringLiteral("'31/04/2024' no es una fecha válida")};

    click(DbNavigator::Edit);
    type("31042024");
    // The client's own save still ends in Browse even though its agenda date was refused.
    EXPECT_EQ(click(DbNavigator::Post), refused);
    EXPECT_EQ(clients->hub().TClientes().state(), DsState::Browse) << "the client's own save";
    EXPECT_EQ(fecha->text(), QStringLiteral("31/04/2024"));
    // The second click shows the refusal once again, and the move is held: still 00001, with the
    // typing and the focus kept.
    EXPECT_EQ(click(DbNavigator::Next), refused);
    EXPECT_EQ(clients->hub().codigo(), QStringLiteral("00001")) << "the client waits for its agenda";
    EXPECT_EQ(fecha->text(), QStringLiteral("31/04/2024"));
    EXPECT_TRUE(fecha->hasFocus());

    type("30042024");
    // Once corrected, the move goes through with no message and the agenda row of 00001 is stored.
    // left(10) keeps only the date part of the stored value.
    EXPECT_EQ(click(DbNavigator::Next), QStringList{});
    EXPECT_EQ(clients->hub().codigo(), QStringLiteral("00002"));
    EXPECT_EQ(scalar(env.db(), QStringLiteral("SELECT Fecha1 FROM Agenda WHERE Codigo = '00001'")).toString().left(10),
              QStringLiteral("2024-04-30"));
    // The new client shows its own empty date, not the text typed for the previous client.
    EXPECT_EQ(fecha->displayText(), EmptyDateText) << "the new client's own agenda";
}

// A date of the agenda that is none, as the page or the window goes: said once, the page and the
// window stay with the typing to be put right, never dropped with the message over a page gone;
// put right, the row is stored as the window closes.
TEST_F(AgendaPageTest, ARefusedDateKeepsItsPageAndItsWindowUntilPutRight)
{
    TFClientes &w = showAgenda();
    w.show();
    QApplication::setActiveWindow(&w);
    auto *fecha = qobject_cast<QLineEdit *>(w.CamposAgenda[10]);
    ASSERT_NE(fecha, nullptr);
    const auto type = [&](const char *digits) {
        fecha->setFocus();
        QTest::keyClick(fecha, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(fecha, QString::fromLatin1(digits));
    };
    const QStringList refused{QStringLiteral("'31/04/2024' no es una fecha válida")};
    // Checks everything a refused leave must keep: one refusal message, the agenda tab, the
    // visible window, the typed text and the focus.
    const auto stays = [&](const char *what) {
        EXPECT_EQ(env.msg().texts(), refused) << what;
        EXPECT_EQ(w.pages()->currentIndex(), int(PageAgenda)) << what;
        EXPECT_TRUE(w.isVisible()) << what;
        EXPECT_EQ(fecha->text(), QStringLiteral("31/04/2024")) << what;
        EXPECT_TRUE(fecha->hasFocus()) << what;
    };

    QTabBar *tabs = w.pages()->tabBar();
    // Finds the window's close button by its caption. The assert below fails the test if no button
    // has it.
    QPushButton *cerrar = nullptr;
    for (QPushButton *b : w.findChildren<QPushButton *>())
        if (b->text() == QLatin1String("&Cerrar"))
            cerrar = b;
    ASSERT_NE(cerrar, nullptr);
    type("31042024");
    env.msg().clear();
    // Clicks the centre of the General tab, the way a user leaves the page.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(PageGeneral).center());
    QCoreApplication::processEvents();
    stays("another page");
    env.msg().clear();
    QTest::mouseClick(cerrar, Qt::LeftButton);
    QCoreApplication::processEvents();
    stays("the window closed");

    // With a valid date, Cerrar closes the window and finish stores the row without any message.
    type("15062025");
    env.msg().clear();
    QTest::mouseClick(cerrar, Qt::LeftButton);
    EXPECT_FALSE(w.isVisible());
    w.finish();
    EXPECT_EQ(env.msg().texts(), QStringList{});
    EXPECT_EQ(scalar(env.db(), QStringLiteral("SELECT Fecha1 FROM Agenda WHERE Codigo = '00001'")).toString().left(10),
              QStringLiteral("2025-06-15"));
}
