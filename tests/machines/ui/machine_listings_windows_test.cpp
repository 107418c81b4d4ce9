/*
 * Tests the machine and installation listing windows, TFSelMaquinas and TFSelInstala. The fixture
 * adds two clients, BAR UNO and CAFE DOS, one machine 0001 at client 00001, and one installation
 * of it. It registers the parties windows first and passes their result on to the machines
 * registration, so the client searches opened from the listings are the real ones. previewsOf()
 * clicks a listing button and returns the titles of the previews that appeared. An empty result
 * means the listing stopped before any preview, and the tests then check the message it gave.
 */
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include "machines/installation_listings.h"
#include "machines/machine_listings.h"
#include "machines/ui/machine_listings_windows.h"
#include "machines/ui/machines_windows.h"
#include "parties/ui/client_search_window.h"
#include "parties/ui/multi_selection_windows.h"
#include "parties/ui/parties_windows.h"
#include "platform/database.h"
#include "platform/ui/mi_previo.h"
#include "platform/ui/window_registry.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::machines;

inline namespace machine_listings_windows_test {

struct MachineListingsWindows : ::testing::Test {
    test::TestEnv env;
    WindowRegistry windows;

    void SetUp() override
    {
        env.addUser(QStringLiteral("Ana"), 5);
        env.login(QStringLiteral("Ana"));
        execute(env.db(), QStringLiteral("INSERT INTO Clientes (Codigo, Local) VALUES ('00001', 'BAR UNO'), ('00002', 'CAFE DOS')"));
        execute(env.db(), QStringLiteral("INSERT INTO MAQUINAS (Codigo, Tipo, Local, Modelo) VALUES ('0001', 'B', '00001', 'M1')"));
        execute(env.db(), QStringLiteral("INSERT INTO Instala (Maquina, Fecha, CodLocal, Local, Modelo, Tipo) "
                                         "VALUES ('0001', '2026-01-01', '00001', 'BAR UNO', 'M1', 'B')"));
        // The client windows are registered first because the machines registration takes their
        // result.
        auto clients = parties::registerWindows(windows, env.session());
        registerWindows(windows, env.session(), clients);
    }

    // Runs a listing button and returns the titles of the previews it showed, each closed at once.
    QStringList previewsOf(QPushButton *button)
    {
        QStringList titles;
        QTimer poll;
        // The click does not return while a preview is open. A 10 ms timer records each visible
        // preview's title and closes it so the click can return.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            for (QWidget *top : QApplication::topLevelWidgets())
                if (auto *p = qobject_cast<report::TFMiPrevio *>(top); p && p->isVisible() && p->document()) {
                    titles << p->document()->title;
                    p->close();
                }
        });
        poll.start(10);
        button->click();
        return titles;
    }
};

} // namespace

TEST_F(MachineListingsWindows, TheListingTypeSetsTheOrderAndThePeriod)
{
    TFSelMaquinas w(env.session(), &windows);
    w.prepare();
    // For each listing type: whether the first order button stays enabled, which order ends up
    // checked, the period box's title, and whether the date filter is shown.
    const struct {
        int type;
        bool orderFree;
        int order;
        const char *period;
        bool filter;
    } cases[] = {
        {MachineListingChoice::Canjes, false, MachineListingChoice::Cliente, " Periodo de Vencimientos", false},
        {MachineListingChoice::ComprasVentas, true, MachineListingChoice::Cliente, " Periodo de Compras - Ventas", true},
        {MachineListingChoice::ValesCarga, false, MachineListingChoice::Cliente, " Periodo de Vencimientos", false},
        {MachineListingChoice::ConfAlertas, false, MachineListingChoice::Cliente, " Periodo de Vencimientos", false},
        {MachineListingChoice::Permisos, true, MachineListingChoice::Cliente, " Periodo de Vencimientos", false},
    };
    for (const auto &c : cases) {
        // The types are clicked in sequence on one window, so each case also checks that the
        // previous type's settings are replaced.
        w.RadioTipo->button(c.type)->click();
        EXPECT_EQ(w.RadioOrden->button(0)->isEnabled(), c.orderFree) << c.type;
        EXPECT_EQ(w.RadioOrden->checkedId(), c.order) << c.type;
        EXPECT_EQ(w.Periodo->title(), QString::fromUtf8(c.period)) << c.type;
        EXPECT_EQ(w.FiltroFechas->isVisibleTo(&w), c.filter) << c.type;
    }
    // The scrapyard brings the inactive machines with it; another place leaves them out.
    w.EditUbica->setCurrentText(QStringLiteral("DESGUACE"));
    // setCurrentText does not emit activated, so the signal is emitted by hand to run the window's
    // reaction.
    emit w.EditUbica->activated(w.EditUbica->currentIndex());
    EXPECT_TRUE(w.CheckInactivos->isChecked());
    w.EditUbica->setCurrentText(QStringLiteral("ALMACEN"));
    emit w.EditUbica->activated(w.EditUbica->currentIndex());
    EXPECT_FALSE(w.CheckInactivos->isChecked());
    // One view of the fourth column at a time.
    w.CheckInfo->click();
    w.CheckImei->click();
    // Checking Imei after Info unchecks Info, so only one of the three is checked at a time.
    EXPECT_EQ(std::make_tuple(w.CheckInfo->isChecked(), w.CheckRecauda->isChecked(), w.CheckImei->isChecked()),
              std::make_tuple(false, false, true));
}

// The client filter's two buttons go through the real searches: one client, or several picked,
// which empty the single client.
TEST_F(MachineListingsWindows, TheClientFilterTakesTheSearchAndTheMultiSelection)
{
    TFSelMaquinas w(env.session(), &windows);
    w.prepare();
    QStringList shown;
    ModalRunnerOverride run([&](QDialog &d) {
        shown << d.objectName();
        // Searching CAFE finds only CAFE DOS, and BotonSi takes it, so the single client becomes
        // 00002.
        if (auto *search = qobject_cast<parties::TFBuscaClientes *>(&d)) {
            search->search().search(QStringLiteral("CAFE"));
            search->BotonSi->click();
        } else if (auto *multi = qobject_cast<parties::MultiSelectionDialog *>(&d)) {
            // Selecting all gives both clients, 00001 and 00002.
            multi->BotonSelecTodos->click();
            multi->accept();
        }
        return 0;
    });
    ASSERT_TRUE(w.BuscaLocal->isEnabled());
    w.BuscaLocal->click();
    EXPECT_EQ(w.EditLocal->text(), QStringLiteral("00002"));
    w.VariosLocales->click();
    EXPECT_EQ(shown, (QStringList{"TFBuscaClientes", "TFClienteSel"}));
    EXPECT_EQ(w.FiltroVariosClientes, (QStringList{"00001", "00002"}));
    // Picking several clients empties the single client field, and the choice carries the list
    // instead.
    EXPECT_EQ(w.EditLocal->text(), QString());
    EXPECT_EQ(w.choice().clientes, (QStringList{"00001", "00002"}));
}

TEST_F(MachineListingsWindows, AListingResetsTypeAndOrderAnEmptyOneLeavesThem)
{
    TFSelMaquinas w(env.session(), &windows);
    w.prepare();
    w.RadioTipo->button(MachineListingChoice::TasasPendientes)->click();
    w.RadioOrden->button(MachineListingChoice::Modelo)->click();
    // TasasPendientes finds no rows for this data, so no preview opens and the chosen type and
    // order are left as they were.
    EXPECT_EQ(previewsOf(w.Pantalla), QStringList{});
    EXPECT_EQ(env.msg().last(), QStringLiteral("No existen datos para Listado"));
    EXPECT_EQ(std::make_pair(w.RadioTipo->checkedId(), w.RadioOrden->checkedId()),
              std::make_pair(int(MachineListingChoice::TasasPendientes), int(MachineListingChoice::Modelo)));

    w.RadioTipo->button(MachineListingChoice::Contadores)->click();
    QTest::keyClicks(w.EditLocal, QStringLiteral("00001"));
    EXPECT_EQ(previewsOf(w.Pantalla), QStringList{"Listado de Máquinas"});
    // A listing that does show resets type and order to 0 but keeps the client filter 00001.
    EXPECT_EQ(std::make_pair(w.RadioTipo->checkedId(), w.RadioOrden->checkedId()), std::make_pair(0, 0));
    EXPECT_EQ(w.EditLocal->text(), QStringLiteral("00001"));

    // A date typed in part stops the listing with a message naming the field.
    w.DesdeFecha->setText(QStringLiteral("01/02/202"));
    env.msg().clear();
    EXPECT_EQ(previewsOf(w.Pantalla), QStringList{});
    EXPECT_EQ(env.msg().last(), QStringLiteral("Desde fecha: '01/02/202' no es una fecha válida"));
}

TEST_F(MachineListingsWindows, TheLocationsAskForAPeriodAndHaveNoClientFilter)
{
    TFSelInstala w(env.session(), &windows);
    w.prepare();
    QTest::keyClicks(w.EditLocal, QStringLiteral("00001"));
    w.RadioTipo->button(InstallationListingChoice::Ubicaciones)->click();
    EXPECT_EQ(w.Periodo->title(), QStringLiteral(" Periodo de ubicaciones"));
    // Ubicaciones disables the client filter and clears the 00001 typed into it.
    EXPECT_FALSE(w.EditLocal->isEnabled());
    EXPECT_EQ(w.EditLocal->text(), QString());

    EXPECT_EQ(previewsOf(w.Pantalla), QStringList{});
    EXPECT_EQ(env.msg().last(), QStringLiteral("Las fechas del periodo de ubicaciones son obligatorias."));
    // Setting only the end date is enough for the listing to run.
    w.HastaFecha->setText(QStringLiteral("31/12/2026"));
    EXPECT_EQ(previewsOf(w.Pantalla), QStringList{"Listado de Ubicaciones de Máquinas"});

    w.RadioTipo->button(InstallationListingChoice::Instalaciones)->click();
    EXPECT_TRUE(w.EditLocal->isEnabled());
    QTest::keyClicks(w.EditLocal, QStringLiteral("00002"));
    env.msg().clear();
    // Client 00002 has no installations, so no preview opens. Clearing the filter lists the one
    // installation.
    EXPECT_EQ(previewsOf(w.Pantalla), QStringList{});
    EXPECT_EQ(env.msg().last(), QStringLiteral("No existen datos para Listado"));
    w.EditLocal->clear();
    EXPECT_EQ(previewsOf(w.Pantalla), QStringList{"Listado de Instalaciones de Máquinas"});
}
