/*
 * Opens the parties' lookup windows, authorisations TFId, client types TFTipoLocales and zones
 * TFZonas, through the window registry or the clients window. It checks what rights and opening
 * mode let them show and store. The Registered fixture seeds client 00001 BAR UNO, machines 0001
 * and 0002 and authorisation A-1, then registers the windows. Its member ModalRunnerOverride
 * catches every modal, hands it to the test's look callback when one is set, then rejects it, so
 * each open returns once look has inspected or driven the window. Results are read from the
 * clients hub, the database and env.msg().
 */
#include <QComboBox>
#include <QLineEdit>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

#include "parties/clients_hub.h"
#include "parties/ui/authorisations_window.h"
#include "parties/ui/client_types_window.h"
#include "parties/ui/clients_resident.h"
#include "parties/ui/clients_window.h"
#include "parties/ui/parties_windows.h"
#include "parties/ui/zones_window.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/ui/dataset_model.h"
#include "platform/ui/db_navigator.h"
#include "platform/ui/window_registry.h"
#include "support/qt_print.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::parties;

inline namespace lookup_windows_test {

// The parties' windows as registered, with every modal showing handed to `look`.
struct Registered : ::testing::Test {
    test::TestEnv env;
    WindowRegistry windows;
    std::shared_ptr<ClientsResident> clients;
    // Empty until a test sets it, and while empty modals are simply rejected; tests reassign it
    // per case, capturing loop variables by reference.
    std::function<void(QDialog &)> look;
    ModalRunnerOverride runner{[this](QDialog &d) {
        if (look)
            look(d);
        // Rejecting after look closes the window as its user would, whatever look did to it.
        d.reject();
        return int(QDialog::Rejected);
    }};

    void SetUp() override
    {
        env.addUser("ANA", 5);
        env.login("ANA");
        execute(env.db(), QStringLiteral("INSERT INTO Clientes (Codigo, Local, Empresa) VALUES ('00001', 'BAR UNO', 'E1')"));
        execute(env.db(), QStringLiteral("INSERT INTO MAQUINAS (Codigo, Tipo, Local, Modelo, Activo) VALUES "
                                         "('0001', 'B', '00001', 'CIRSA', 'SI'), ('0002', 'B', '00001', 'FRANCO', 'SI')"));
        // A-1 is the only authorisation and belongs to 00001, so each TFId mode lists one row and
        // the assign test has A-1 to give.
        execute(env.db(), QStringLiteral("INSERT INTO Id (Id, Local, Activo, Vto) VALUES ('A-1', '00001', 1, '2027-01-01')"));
        clients = registerWindows(windows, env.session());
    }
    // Builds an open request with the given mode and presets, the form every registry open in this
    // file uses.
    OpenRequest request(int mode, QVariantMap presets = {})
    {
        OpenRequest r;
        r.mode = mode;
        r.presets = std::move(presets);
        return r;
    }
};

} // namespace

TEST_F(Registered, TheAuthorisationsWindowShowsWhatItsModeAndTheOpenersRightsAllow)
{
    // Modes 1 and 2 run under process 101 and mode 3 under 201; browseOnly stores 9 as Ex2 for
    // that process. Mode 1 titles the client and shows only Retirar. Modes 2 and 3 title machine
    // 0002 from the preset and show both buttons, and browse-only hides both and leaves the browse
    // navigator.
    struct Case {
        int mode;
        const char *title;
        bool browseOnly;     // the opener's process asks a higher level to modify
        bool asignar, retirar;
        int navigator;
    } cases[] = {
        {1, "Autorizaciones de Cliente  00001  BAR UNO", false, false, true, nav::FullSet},
        {2, "Asignar Autorización a Máquina  0002  FRANCO", false, true, true, nav::FullSet},
        {3, "Asignar Autorización a Máquina  0002  FRANCO", false, true, true, nav::FullSet},
        {1, "Autorizaciones de Cliente  00001  BAR UNO", true, false, false, nav::BrowseSet},
        {2, "Asignar Autorización a Máquina  0002  FRANCO", true, false, false, nav::BrowseSet},
        {3, "Asignar Autorización a Máquina  0002  FRANCO", true, false, false, nav::BrowseSet},
    };
    for (const Case &c : cases) {
        const int process = c.mode == 3 ? 201 : 101;
        env.setRight(process, 0, c.browseOnly ? 9 : 0);
        int shown = 0;
        look = [&](QDialog &d) {
            auto *w = qobject_cast<TFId *>(&d);
            ASSERT_NE(w, nullptr);
            ++shown;
            EXPECT_EQ(w->LabelTitulo->text(), QString::fromUtf8(c.title)) << c.mode;
            EXPECT_EQ(w->BAsignar->isVisibleTo(w), c.asignar) << c.mode << c.browseOnly;
            EXPECT_EQ(w->BRetirar->isVisibleTo(w), c.retirar) << c.mode << c.browseOnly;
            EXPECT_EQ(w->Navega->visibleButtons(), c.navigator) << c.mode << c.browseOnly;
            // One record, A-1, whatever the mode.
            EXPECT_EQ(w->logic().TId().recordCount(), 1) << c.mode;
            // A new authorisation is typed apart from the list.
            if (!c.browseOnly) {
                w->Navega->click(DbNavigator::Insert);
                EXPECT_FALSE(w->Grid->isEnabled());
                EXPECT_FALSE(w->EditId->isReadOnly());
                // Cancelling the insert gives the grid back.
                w->Navega->click(DbNavigator::Cancel);
                EXPECT_TRUE(w->Grid->isEnabled());
            }
        };
        windows.open(QStringLiteral("TFId"), request(c.mode, presets({{preset::Client, QStringLiteral("00001")},
                                                                       {preset::Machine, QStringLiteral("0002")}})));
        EXPECT_EQ(shown, 1);
        // The process's right is put back to full, so the rights test ends with full rights
        // stored.
        env.setRight(process, 0, 0);
    }
    // No case, browse-only included, may raise a message.
    EXPECT_EQ(env.msg().texts(), QStringList{});
}

TEST_F(Registered, AssigningFromTheMachinesPageShowsInTheClientsMachineTable)
{
    // The clients window's tables as its machines page has them, on machine 0002.
    ClientsHub &hub = clients->hub();
    // Opening the tables and showing the machines page puts the hub in the state the clients
    // window has there, which TFId reads when no machine is preset.
    hub.openMainTables();
    hub.showPage(PageMaquinas);
    ASSERT_TRUE(hub.TMaquinas().locate(QStringLiteral("Codigo"), QStringLiteral("0002")));
    look = [&](QDialog &d) {
        auto *w = qobject_cast<TFId *>(&d);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->LabelTitulo->text(), QStringLiteral("Asignar Autorización a Máquina  0002  FRANCO"));
        // Assigning asks its confirmation question, the only message the test expects, and the
        // button stays shown afterwards.
        w->BAsignar->click();
        EXPECT_FALSE(w->BAsignar->isHidden());
        // The assigned machine's data shows in the window.
        EXPECT_EQ(w->logic().TMaquina().field(QStringLiteral("Modelo")).asString(), "FRANCO");
        EXPECT_TRUE(w->BRetirar->isEnabled());
    };
    // No machine preset: the clients window's current machine.
    windows.open(QStringLiteral("TFId"), request(2, presets({{preset::Client, QStringLiteral("00001")}})));
    EXPECT_EQ(env.msg().texts(), QStringList{"¿ Desea asignar la Autorización  A-1  a la Máquina  0002 ?"});
    // The hub's machine table stays on 0002 and shows the authorisation code and its expiry taken
    // from the A-1 row.
    EXPECT_EQ(hub.TMaquinas().field(QStringLiteral("Codigo")).asString(), "0002");
    EXPECT_EQ(hub.TMaquinas().field(QStringLiteral("Autorizacion")).asString(), "A-1");
    EXPECT_EQ(hub.TMaquinas().field(QStringLiteral("Vto")).asDate(), QDate(2027, 1, 1));
    // Closes the hub's tables opened above.
    hub.closeAll();
}

TEST_F(Registered, ANewTypeOfClientShowsInTheClientsWindowOnceTheTypesGridCloses)
{
    // BAR is there before the grid opens, so the inserted row is the second and a second BAR is a
    // duplicate.
    execute(env.db(), QStringLiteral("INSERT INTO TipoLocales (TipoCliente) VALUES ('BAR')"));
    TFClientes &w = clients->window();
    w.prepare(request(0));
    EXPECT_EQ(w.ComboTipo->findText(QStringLiteral("SALON")), -1);
    look = [&](QDialog &d) {
        auto *t = qobject_cast<TFTipoLocales *>(&d);
        ASSERT_NE(t, nullptr);
        t->Navega->click(DbNavigator::Insert);
        DatasetModel *m = t->Grid->datasetModel();
        // Two rows: BAR and the inserted empty one.
        ASSERT_EQ(m->rowCount(), 2);
        EXPECT_TRUE(m->flags(m->index(1, 0)) & Qt::ItemIsEditable);
        EXPECT_TRUE(m->setData(m->index(1, 0), QStringLiteral("SALON"), Qt::EditRole));
        // A repeated type is refused with its message and left for correction.
        t->Navega->click(DbNavigator::Insert);
        EXPECT_FALSE(m->setData(m->index(2, 0), QStringLiteral("BAR"), Qt::EditRole));
        EXPECT_EQ(env.msg().last(), QStringLiteral("YA EXISTE ESE TIPO DE CLIENTE"));
        // Cancel drops the refused duplicate row, leaving SALON as the only addition.
        t->Navega->click(DbNavigator::Cancel);
    };
    ASSERT_TRUE(w.BtnTipoLocal->isEnabled());
    w.BtnTipoLocal->click();
    // The combo is refilled once the types grid closes, so SALON is offered without preparing the
    // clients window again.
    EXPECT_NE(w.ComboTipo->findText(QStringLiteral("SALON")), -1);
    // Two rows, BAR and SALON: the duplicate BAR was never stored.
    EXPECT_EQ(scalar(env.db(), QStringLiteral("SELECT COUNT(*) FROM TipoLocales")).toInt(), 2);
    w.finish();
}

// "Tipos Cliente", opened from the clients window, keeps the clients' rights (process 101): a
// browse-only user sees the browse buttons only, and a type typed all the same is refused at its
// save; a user whose right another workstation withdraws while the window stands open is refused
// at the save too, the right read there as stored. Nothing is stored either way.
TEST_F(Registered, TheTypesOfClientKeepTheClientsRights)
{
    execute(env.db(), QStringLiteral("INSERT INTO TipoLocales (TipoCliente) VALUES ('BAR')"));
    TFClientes &w = clients->window();
    w.prepare(request(0));
    // The first row is limited at open time to the browse set; the second opens with full rights
    // and loses them while open.
    struct Case {
        bool browseOnlyAtOpen, withdrawnWhileOpen;
        int navigator;
    } cases[] = {{true, false, nav::BrowseSet}, {false, true, nav::FullSet}};
    for (const Case &c : cases) {
        env.setRight(ClientsHub::ClientsProcess, 0, c.browseOnlyAtOpen ? 9 : 0);
        int shown = 0;
        look = [&](QDialog &d) {
            auto *t = qobject_cast<TFTipoLocales *>(&d);
            ASSERT_NE(t, nullptr);
            ++shown;
            EXPECT_EQ(t->Navega->visibleButtons(), c.navigator) << c.browseOnlyAtOpen;
            if (c.withdrawnWhileOpen)
                execute(env.db(), QStringLiteral("UPDATE Descri SET Ex2 = 9 WHERE PR = 101"));
            env.msg().clear();
            Dataset &types = clients->hub().TTipoLocales();
            // Appended on the dataset itself, since the browse set offers no Insert button; the
            // save is still tried through the grid.
            types.append();
            DatasetModel *m = t->Grid->datasetModel();
            // The refusal comes from setData on the last row, with exactly the not-authorised
            // message.
            EXPECT_FALSE(m->setData(m->index(m->rowCount() - 1, 0), QStringLiteral("SALON"), Qt::EditRole));
            EXPECT_EQ(env.msg().texts(), QStringList{QString::fromUtf8(Rights::NotAuthorised)}) << c.browseOnlyAtOpen;
            t->Navega->click(DbNavigator::Cancel);
        };
        w.BtnTipoLocal->click();
        EXPECT_EQ(shown, 1);
        // Only BAR remains after either case.
        EXPECT_EQ(columnTexts(env.db(), QStringLiteral("SELECT TipoCliente FROM TipoLocales")), QStringList{QStringLiteral("BAR")});
    }
    w.finish();
}

TEST_F(Registered, TheZonesWindowFollowsProcess320AndOffersEveryEmployee)
{
    execute(env.db(), QStringLiteral("INSERT INTO Empleados (Codigo, INACTIVO) VALUES ('ACTIVO', 0), ('BAJA', 1)"));
    execute(env.db(), QStringLiteral("INSERT INTO Zonas (Zona) VALUES ('NORTE'), ('SUR')"));
    // ex2 is the level stored for process 320: unset or 5 keeps the full navigator and Actualizar,
    // while 6 leaves browsing only.
    struct Case { std::optional<int> ex2; int navigator; bool actualizar; } cases[] = {
        {std::nullopt, nav::FullSet, true},
        {5, nav::FullSet, true},
        {6, nav::BrowseSet, false},
    };
    for (const Case &c : cases) {
        env.setRight(320, 0, c.ex2);
        look = [&](QDialog &d) {
            auto *z = qobject_cast<TFZonas *>(&d);
            ASSERT_NE(z, nullptr);
            EXPECT_EQ(z->Navega->visibleButtons(), c.navigator);
            EXPECT_EQ(z->BActualizar->isEnabled(), c.actualizar);
            // BAJA, marked INACTIVO, is still offered, at index 2 of the technicians combo.
            EXPECT_EQ(z->ComboTecnico->findText(QStringLiteral("BAJA")), 2);
            // The picker moves the window to the chosen zone.
            z->ComboZonas->setCurrentIndex(1);
            // setCurrentIndex does not emit textActivated, which Qt sends only on a user's choice,
            // so the test emits it to act as the picker.
            emit z->ComboZonas->textActivated(QStringLiteral("SUR"));
            EXPECT_EQ(z->EditZona->text(), QStringLiteral("SUR"));
        };
        windows.open(QStringLiteral("TFZonas"), request(0));
    }
    // No case may raise a message.
    EXPECT_EQ(env.msg().texts(), QStringList{});
}
