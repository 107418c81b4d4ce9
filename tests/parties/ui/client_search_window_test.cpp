/*
 * Drives the client search dialog (TFBuscaClientes) and the client multi-selection dialog through
 * ModalRunnerOverride callbacks, which click the dialog in place of its modal loop and return its
 * result. The fixture seeds three clients with Marca values '', 'A' and 'I'. Client 00003, marked
 * 'I', is the one the tests treat as inactive: the list hides it, and it is reached only with
 * Visible inactivos or the advanced search. Each registered opener builds a new dialog on the test
 * session, so no state carries from one open to the next.
 */
#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "parties/clients_hub.h"
#include "parties/ui/client_search_window.h"
#include "parties/ui/clients_window.h"
#include "parties/ui/multi_selection_windows.h"
#include "platform/database.h"
#include "platform/sql_condition.h"
#include "platform/ui/window_registry.h"
#include "support/qt_print.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::parties;

inline namespace client_search_window_test {

struct ClientSearchWindowTest : ::testing::Test {
    test::TestEnv env;
    WindowRegistry windows;

    void SetUp() override
    {
        env.addUser(QStringLiteral("ANA"), 5);
        env.login(QStringLiteral("ANA"));
        execute(env.db(), QStringLiteral("INSERT INTO Clientes (Codigo, Local, Marca) VALUES ('00001', 'BAR UNO', ''), "
                                         "('00002', 'BAR DOS', 'A'), ('00003', 'BAR TRES', 'I')"));
        windows.add(QStringLiteral("TFBuscaClientes"), freshOpener<TFBuscaClientes>([this](const OpenRequest &r) {
                        return new TFBuscaClientes(env.session(), r.parent);
                    }));
        windows.add(QStringLiteral("TFClienteSel"), freshOpener<MultiSelectionDialog>([this](const OpenRequest &r) {
                        return new MultiSelectionDialog(env.session(), MultiSelection::Clients, r.parent);
                    }));
    }
};

} // namespace

// The clients window's search: an inactive client picked with "Visible inactivos" ticked is
// shown there, the window's own box ticked too; "Cerrar" leaves the current client.
TEST_F(ClientSearchWindowTest, ClientsWindowShowsTheClientPicked)
{
    ClientsHub hub(env.session());
    TFClientes window(env.session(), hub, &windows);
    window.prepare(OpenRequest{});
    // The client shown on opening, which the cancelled first search must leave current.
    const QString first = hub.codigo();
    int step = 0;
    // The first open is closed with BotonNo and returns 0. The second ticks Visible inactivos and
    // searches bar t, which among the three locals matches only BAR TRES.
    ModalRunnerOverride run([&](QDialog &d) {
        auto &search = dynamic_cast<TFBuscaClientes &>(d);
        if (step++ == 0) {
            search.BotonNo->click();
            return 0;
        }
        search.VerInactivos->click();
        QTest::keyClicks(search.EditBusca, QStringLiteral("bar t"));
        QTest::keyClick(search.EditBusca, Qt::Key_Return);
        return 1;
    });
    window.LupaClientes->click();
    EXPECT_EQ(hub.codigo(), first);
    window.LupaClientes->click();
    // step is 2: the window opened the search once per magnifier click.
    EXPECT_EQ(step, 2);
    EXPECT_EQ(hub.codigo(), QStringLiteral("00003"));
    // Picking an inactive client also ticks the window's own inactive box, so the picked row can
    // be shown there.
    EXPECT_TRUE(window.VerInactivos->isChecked());
}

// The advanced search finds an inactive client the list hides, and its row is the pick.
TEST_F(ClientSearchWindowTest, AdvancedSearchResultIsWhatIsPicked)
{
    QVariantMap picked;
    OpenRequest r;
    r.onPick = [&](const QVariantMap &p) { picked = p; };
    ModalRunnerOverride run([&](QDialog &d) {
        auto &search = dynamic_cast<TFBuscaClientes &>(d);
        // Searching the Local field for tres finds 00003 even though the plain list hides it.
        search.fields->button(ClientSearch::InLocal)->click();
        QTest::keyClicks(search.EditTexto, QStringLiteral("tres"));
        QTest::keyClick(search.EditTexto, Qt::Key_Return);
        search.BotonSi->click();
        return 1;
    });
    windows.open(QStringLiteral("TFBuscaClientes"), r);
    // The pick map carries both the code and the name of the chosen row.
    EXPECT_EQ(picked.value(QString::fromUtf8(pick::Code)).toString(), QStringLiteral("00003"));
    EXPECT_EQ(picked.value(QString::fromUtf8(pick::Name)).toString(), QStringLiteral("BAR TRES"));
}

// An arrow over the grid marks the column of the order, and that of the searched field.
TEST_F(ClientSearchWindowTest, AnArrowMarksTheColumnOfTheOrderOrTheSearchedField)
{
    ModalRunnerOverride run([&](QDialog &d) {
        auto &search = dynamic_cast<TFBuscaClientes &>(d);
        QHeaderView *list = search.gridLista->horizontalHeader();
        QHeaderView *found = search.gridResultados->horizontalHeader();
        EXPECT_TRUE(list->isSortIndicatorShown());
        EXPECT_EQ(1, list->sortIndicatorSection());   // "Local", the first order
        search.orders->button(3)->click();             // "Nif"
        EXPECT_EQ(3, list->sortIndicatorSection());
        search.fields->button(ClientSearch::InLocal)->click();
        EXPECT_TRUE(found->isSortIndicatorShown());
        EXPECT_EQ(1, found->sortIndicatorSection());
        // The last field button searches a field with no column of its own, so the results grid
        // shows no sort arrow.
        search.fields->button(int(search.fields->buttons().size()) - 1)->click();   // "Texto en Población": no column
        EXPECT_FALSE(found->isSortIndicatorShown());
        return 0;
    });
    windows.open(QStringLiteral("TFBuscaClientes"), OpenRequest{});
}

// The client multi-selection hands its picks back on every close; the opener makes one
// bound condition of them.
TEST_F(ClientSearchWindowTest, MultiSelectionReturnsPicksForTheOpenersCondition)
{
    SqlCondition condition;
    OpenRequest r;
    r.onPick = [&](const QVariantMap &p) {
        // anyOf turns the picked codes into one condition over Local, with the values bound rather
        // than written into the text.
        condition = anyOf(QStringLiteral("Local"), p.value(QString::fromUtf8(pick::Codes)).toStringList());
    };
    ModalRunnerOverride run([&](QDialog &d) {
        auto &sel = dynamic_cast<MultiSelectionDialog &>(d);
        // After these adds, the select-all and the removal of the first row, the picks handed back
        // on closing must be just 00001.
        sel.BotonSelec->click();
        sel.BotonSelec->click();
        sel.BotonSelecTodos->click();
        sel.GridSeleccion->setCurrentCell(0, 0);
        sel.BotonQuitar->click();
        sel.BotonCerrar->click();
        return 1;
    });
    windows.open(QStringLiteral("TFClienteSel"), r);
    // The text holds only the placeholder :cv0, and the code travels as its bound value.
    EXPECT_EQ(condition.text(), QStringLiteral("(Local = :cv0)"));
    EXPECT_EQ(condition.binds().value(QStringLiteral(":cv0")).toString(), QStringLiteral("00001"));
}
