#include <QButtonGroup>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "parties/holders.h"
#include "parties/other_companies.h"
#include "parties/other_company_search.h"
#include "parties/ui/holder_search_windows.h"
#include "parties/ui/holders_windows.h"
#include "parties/ui/other_companies_windows.h"
#include "parties/ui/parties_windows.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/rights.h"
#include "platform/ui/db_navigator.h"
#include "platform/ui/window_registry.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::parties;

inline namespace holders_windows_test {

struct HolderWindowsTest : ::testing::Test {
    test::TestEnv env;
    WindowRegistry registry;
    std::shared_ptr<ClientsResident> clients;

    void SetUp() override
    {
        env.addUser("ANA", 5);
        env.login("ANA");
        clients = registerWindows(registry, env.session());
        execute(env.db(), QStringLiteral("INSERT INTO Titulares (Dni, Titular) VALUES ('B2', 'BEA'), ('A1', 'CARMEN')"));
    }
};

} // namespace

TEST_F(HolderWindowsTest, TheHoldersWindowTestsItsRightsWhoeverOpensIt)
{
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
        if (c.ex1)
            env.setRight(310, c.ex1, c.ex2);
        env.msg().clear();
        int shown = 0;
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
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(shown, c.shows ? 1 : 0);
        EXPECT_EQ(env.msg().texts(), c.shows ? QStringList{} : QStringList{Rights::NotAuthorised});
    }
}

TEST_F(HolderWindowsTest, TheHolderSearchPositionsTheHoldersWindow)
{
    TFTitulares w(env.session(), &registry);
    ASSERT_TRUE(w.prepare());
    EXPECT_EQ(w.hub().TTitulares().field("Dni").asString(), QStringLiteral("B2"));
    ModalRunnerOverride run([](QDialog &d) {
        auto *search = qobject_cast<TFBuscaTitu *>(&d);
        EXPECT_NE(search, nullptr);
        if (!search)
            return int(QDialog::Rejected);
        QTest::keyClicks(search->EditBusca, "car");
        search->selectCurrent();
        return int(QDialog::Accepted);
    });
    w.LupaTitu->click();
    EXPECT_EQ(w.hub().TTitulares().field("Dni").asString(), QStringLiteral("A1"));
}

TEST_F(HolderWindowsTest, TheAgendaSearchTakesTheUsersLabelsAndPositionsTheAgenda)
{
    execute(env.db(), QStringLiteral("INSERT INTO EmpresasVarias (Empresa, CIF) VALUES ('ALFA', 'X1'), ('BETA', 'X2')"));
    struct Case {
        const char *title;
        const char *caption;
    } cases[] = {{"AGENDA DE EMPRESAS", "Búsqueda en Agenda de Empresas"}, {"PROVEEDORES", "Búsqueda en PROVEEDORES"}};
    for (const Case &c : cases) {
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
    EXPECT_EQ(w.RadioOrden->checkedId(), 0);
    QTest::keyClicks(w.EditLocal, "00001");
    EXPECT_EQ(w.RadioOrden->checkedId(), -1);
    // An unknown client has nothing to list.
    w.run(0);
    EXPECT_EQ(env.msg().last(), QStringLiteral("No existen datos para Listado"));
    w.RadioOrden->button(2)->click();
    EXPECT_EQ(w.EditLocal->text(), QString());
    EXPECT_EQ(w.RadioOrden->checkedId(), 2);
}
