/*
 * Tests the machines page (ClientMachinesPage) of the clients window, which is opened through
 * ClientsResident with the machines windows registered on it. The fixture adds clients 00010 and
 * 00020 and places machines M001 at 00010, M002 at 99999 and M003 at 99998. It also replaces the
 * TFId and TFUsuarioWebTelemetria windows with stubs that log each opening as "name mode client".
 * onPage opens the clients window inside a modal runner, locates a client, switches to the
 * machines tab and hands the page to a callback. The tests check which buttons each client gets,
 * what the authorisation and web-user buttons refuse or open, and how the client's yearly chart
 * reacts to the opening mode.
 */
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTabWidget>

#include "machines/ui/machines_page.h"
#include "machines/ui/machines_windows.h"
#include "machines/ui/year_chart_panel.h"
#include "parties/clients_hub.h"
#include "parties/ui/clients_resident.h"
#include "parties/ui/clients_window.h"
#include "platform/database.h"
#include "platform/ui/window_registry.h"
#include "support/qt_print.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::machines;

inline namespace machines_page_test {

class MachinesPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        env.addUser("ANA", 5);
        env.login("ANA");
        for (const char *codigo : {"00010", "00020"})   // the warehouse and the scrapyard come with the tables
            execute(env.db(), "INSERT INTO Clientes (Codigo, Local) VALUES (:c, 'X')", {{":c", codigo}});
        // The structured bindings pair each machine code with its location.
        for (auto [codigo, local] : {std::pair{"M001", "00010"}, std::pair{"M002", "99999"}, std::pair{"M003", "99998"}})
            execute(env.db(), "INSERT INTO MAQUINAS (Codigo, Tipo, Local, Modelo, Empresa) VALUES (:c, 'B', :l, 'MOD', 'EMP')",
                    {{":c", codigo}, {":l", local}});
        // The clients resident is passed so the machines subsystem can hook its page into the
        // clients window.
        registerWindows(windows, env.session(), clients);
        for (const char *name : {"TFId", "TFUsuarioWebTelemetria"})
            windows.add(name, [this, name](const OpenRequest &r) {
                // For example, opening TFId in mode 2 for client 00010 logs "TFId 2 00010".
                opened << QStringLiteral("%1 %2 %3").arg(name).arg(r.mode).arg(r.preset(preset::Client).toString());
            });
    }
    // Shows the clients window on `cliente`'s machines page and hands the page to `use`.
    void onPage(const QString &cliente, const std::function<void(ClientMachinesPage &)> &use)
    {
        ModalRunnerOverride run([&](QDialog &d) {
            auto &w = dynamic_cast<parties::TFClientes &>(d);
            w.show();
            // The page reflects whichever client is current, so the client is located before the
            // tab is switched.
            EXPECT_TRUE(w.hub().locateClient(cliente));
            w.pages()->setCurrentIndex(parties::PageMaquinas);
            auto *page = w.findChild<ClientMachinesPage *>();
            EXPECT_NE(page, nullptr);
            // The guard lets a missing page fail the expectation above without dereferencing null.
            if (page)
                use(*page);
            return 0;
        });
        // The resident opens the clients window modally, which runs the lambda set up above.
        clients->open(OpenRequest{});
    }

    test::TestEnv env;
    WindowRegistry windows;
    // This initializer uses env and windows, so those members must stay declared above it.
    std::shared_ptr<parties::ClientsResident> clients = std::make_shared<parties::ClientsResident>(env.session(), windows);
    QStringList opened;
};

} // namespace

// A machine can be withdrawn to a place it is not at; the warehouse and the scrapyard take no
// installations.
TEST_F(MachinesPageTest, ButtonsFollowTheClientAndItsMachines)
{
    struct Case {
        const char *cliente;
        bool instalar, almacen, desguace, maquina;
    };
    // 00010 holds M001, so every button works there. 00020 has no machines, so only install is
    // enabled. 99999 holds M002 and cannot withdraw to itself, so only the scrapyard button is
    // enabled. 99998 holds M003, which can only go to the warehouse.
    const Case cases[] = {
        {"00010", true, true, true, true},
        {"00020", true, false, false, false},
        {"99999", false, false, true, true},
        {"99998", false, true, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cliente);
        onPage(c.cliente, [&](ClientMachinesPage &p) {
            EXPECT_EQ(p.BotonInstalar->isEnabled(), c.instalar);
            EXPECT_EQ(p.BotonDesinstalar->isEnabled(), c.almacen);
            EXPECT_EQ(p.BotonDesinstalar2->isEnabled(), c.desguace);
            EXPECT_EQ(p.BotonMaquina->isEnabled(), c.maquina);
            // Authorisation is enabled in exactly the same cases as the machine button.
            EXPECT_EQ(p.BotonAutoriza->isEnabled(), c.maquina);
        });
    }
}

TEST_F(MachinesPageTest, AuthorisationAndWebUserRefuseWhatTheyCannotServe)
{
    // At 99999, authorisation refuses because the machine is not installed. The web-user button
    // refuses because no telemetry server address is configured. Neither window opens.
    onPage("99999", [](ClientMachinesPage &p) {
        p.BotonAutoriza->click();
        p.btnUsuarioWebTelemetria->click();
    });
    EXPECT_EQ(env.msg().texts(), (QStringList{"Actualmente la Máquina no está instalada",
                                              "Solo disponible con placas GPRS (ver configuración telemetría)"}));
    EXPECT_EQ(opened, QStringList());

    env.msg().clear();
    // The control table is replaced by a single row naming a telemetry server, which enables the
    // web-user button for client 00010.
    execute(env.db(), "DELETE FROM Perundal");
    execute(env.db(), "INSERT INTO Perundal (DirBDTelemetria) VALUES ('telemetria.local')");
    onPage("00010", [](ClientMachinesPage &p) {
        p.BotonAutoriza->click();
        p.btnUsuarioWebTelemetria->click();
    });
    EXPECT_EQ(env.msg().texts(), QStringList());
    // Authorisation opens TFId in mode 2, and the web user window opens in mode 0, both for client
    // 00010.
    EXPECT_EQ(opened, (QStringList{"TFId 2 00010", "TFUsuarioWebTelemetria 0 00010"}));
}

// The client's yearly chart: the company charts' click (mode 7) draws the year it brings; the
// menu's mode 2 leaves it to "Ver Gráfico"; another client drops what was drawn.
TEST_F(MachinesPageTest, ClientChartDrawsAtOnceFromTheCompanyCharts)
{
    // Both rows fall in March 2024 at client 00010. Their EurBruto of 70 and 30 make the month-3
    // collection of 100 checked below.
    execute(env.db(), "INSERT INTO Recauda (Fecha, CodLocal, Maquina, EurBruto, EurEmpresa, EurTasas, DiasMedias) VALUES "
                      "('2024-03-05', '00010', 'M001', 70, 30, 5, 7), ('2024-03-12', '00010', 'M002', 30, 10, 5, 3)");
    struct Case {
        int mode;
        bool drawn;
    } cases[] = {{7, true}, {2, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        bool seen = false;
        ModalRunnerOverride run([&](QDialog &d) {
            auto &w = dynamic_cast<parties::TFClientes &>(d);
            EXPECT_EQ(w.pages()->currentIndex(), int(parties::PageGraficos));
            auto *chart = w.findChild<YearChartPanel *>(QStringLiteral("GraficoCliente"));
            EXPECT_NE(chart, nullptr);
            if (!chart)
                return 0;
            seen = true;
            EXPECT_EQ(chart->isDrawn(), c.drawn);
            if (c.drawn) {
                EXPECT_EQ(chart->year(), 2024);
                EXPECT_EQ(chart->data().collection(3), 100.0);
                EXPECT_EQ(chart->data().dailyMean(3), 10.0);
                // Locating another client while the chart is drawn must clear it.
                EXPECT_TRUE(w.hub().locateClient(QStringLiteral("00020")));
                EXPECT_FALSE(chart->isDrawn());
            }
            return 0;
        });
        // Both modes open on client 00010, and the Year preset names the year to chart.
        clients->open(OpenRequest{c.mode, presets({{preset::Client, QStringLiteral("00010")}, {preset::Year, 2024}})});
        EXPECT_TRUE(seen);
    }
}
