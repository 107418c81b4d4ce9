/*
 * Drives the company-agenda windows and their helpers through their visible widgets against a test
 * database, checking both what the screen shows and what lands in the tables. Each test builds its
 * own window on the fixture's logged-in session and registry. Modal dialogs are answered by a
 * ModalRunnerOverride callback, and windows opened by name are answered by stubs added to the
 * registry. Requests to open a file or address on the desktop are caught by a DesktopOpenRecorder,
 * so the tests can check them without anything being launched.
 */
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QUrl>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "parties/other_companies.h"
#include "parties/ui/agenda_labels_windows.h"
#include "parties/ui/listin_window.h"
#include "parties/ui/location_window.h"
#include "parties/ui/other_companies_windows.h"
#include "parties/ui/parties_windows.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/ui/db_navigator.h"
#include "platform/desktop_open.h"
#include "platform/ui/window_registry.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::parties;

inline namespace other_companies_windows_test {

struct CompaniesAgendaTest : ::testing::Test {
    test::TestEnv env;
    WindowRegistry registry;
    std::shared_ptr<ClientsResident> clients;

    void SetUp() override
    {
        env.addUser("ANA", 5);
        env.login("ANA");
        clients = registerWindows(registry, env.session());
    }
    // Reads the stored agenda title straight from the table, so the tests can check what the
    // window wrote, not only what it shows.
    QString t31() { return scalar(env.db(), QStringLiteral("SELECT T31 FROM ConfigAge WHERE Registro = 2")).toString(); }
};

} // namespace

TEST_F(CompaniesAgendaTest, AnEmptyTitleIsStoredAndARenamedOneShowsAtOnce)
{
    // With the title NULL, prepare() must both fill in the default title and save it, which the
    // first expectation reads back.
    execute(env.db(), QStringLiteral("UPDATE ConfigAge SET T31 = NULL, T2 = 'Nombre' WHERE Registro = 2"));
    TFEmpresasVarias w(env.session(), &registry);
    w.prepare();
    EXPECT_EQ(t31(), QStringLiteral("AGENDA DE EMPRESAS"));
    EXPECT_EQ(w.Titulo->text(), QStringLiteral("AGENDA DE EMPRESAS"));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Agenda de Empresas"));
    EXPECT_EQ(w.label(2)->text(), QStringLiteral("Nombre"));

    // A double click on the title opens its editor; what is saved there is the new title.
    ModalRunnerOverride run([](QDialog &d) {
        // The callback receives whatever dialog the window runs modally, so it checks that the
        // dialog is the title editor before using it.
        auto *editor = qobject_cast<TFConfigAgeEmpre *>(&d);
        EXPECT_NE(editor, nullptr);
        // Returning early keeps a wrong dialog from being dereferenced; the EXPECT above has
        // already recorded the failure.
        if (!editor)
            return 0;
        QLineEdit *e = editor->labelEdit(31);
        e->selectAll();
        QTest::keyClicks(e, QStringLiteral("PROVEEDORES"));
        editor->BGuardar->click();
        // A nonzero return answers the dialog as accepted after Guardar has saved the typed title.
        return 1;
    });
    // Once the double click returns, the new title is already in the table, on the label and in
    // the window caption, with no refresh step.
    QTest::mouseDClick(w.Titulo, Qt::LeftButton);
    EXPECT_EQ(t31(), QStringLiteral("PROVEEDORES"));
    EXPECT_EQ(w.Titulo->text(), QStringLiteral("PROVEEDORES"));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("PROVEEDORES"));
}

TEST_F(CompaniesAgendaTest, ABrowseOnlyUserMovesAndSearchesButDoesNotChangeFirms)
{
    execute(env.db(), QStringLiteral("INSERT INTO EmpresasVarias (Empresa, Poblacion) VALUES ('ALFA', 'SORIA'), ('BETA', 'LEON')"));
    // The search window is replaced by a stub that picks BETA at once, so pressing the search
    // button must move the agenda to that firm.
    registry.add(QStringLiteral("TFBuscaEmpVarias"), [](const OpenRequest &r) {
        r.onPick({{QString::fromUtf8(pick::Code), QStringLiteral("BETA")}});
    });
    // With the right set this way, the window is expected to show only the browse buttons and
    // read-only fields, while search stays enabled.
    env.setRight(330, 0, 9);
    TFEmpresasVarias w(env.session(), &registry);
    w.prepare();
    EXPECT_EQ(w.Navegador->visibleButtons(), nav::BrowseSet);
    auto *poblacion = w.findChild<QLineEdit *>(QStringLiteral("Poblacion"));
    ASSERT_NE(poblacion, nullptr);
    EXPECT_TRUE(poblacion->isReadOnly());
    EXPECT_TRUE(w.BtnBuscar->isEnabled());
    w.BtnBuscar->click();
    // LEON belongs to BETA, so this shows the pick moved the current record instead of only
    // filling a field.
    EXPECT_EQ(poblacion->text(), QStringLiteral("LEON"));

    // A second window is opened after the right changes, because the right is read when the window
    // is built.
    env.setRight(330, 0, 0);
    TFEmpresasVarias full(env.session(), &registry);
    full.prepare();
    EXPECT_EQ(full.Navegador->visibleButtons(), nav::FullSet);
    // Poblacion is writable only after Edit; Post then writes the typed value to the current
    // record, ALFA.
    full.Navegador->click(DbNavigator::Edit);
    auto *p2 = full.findChild<QLineEdit *>(QStringLiteral("Poblacion"));
    EXPECT_FALSE(p2->isReadOnly());
    p2->selectAll();
    QTest::keyClicks(p2, QStringLiteral("AVILA"));
    full.Navegador->click(DbNavigator::Post);
    EXPECT_EQ(scalar(env.db(), QStringLiteral("SELECT Poblacion FROM EmpresasVarias WHERE Empresa = 'ALFA'")).toString(),
              QStringLiteral("AVILA"));
}

TEST_F(CompaniesAgendaTest, TheSelectorExportsAndHandsTheFileToTheDesktop)
{
    // Declared before the selector runs, so every desktop open the export asks for is recorded and
    // nothing is launched.
    DesktopOpenRecorder desktop;
    TFSelListin sel(env.session());
    sel.prepare();
    EXPECT_EQ(sel.windowTitle(), QStringLiteral("Listados AGENDA DE EMPRESAS"));
    // With no firms in the table, the listing stops with a message and opens no file.
    sel.run(2);
    EXPECT_EQ(env.msg().last(), QStringLiteral("No existen datos para Listado"));
    EXPECT_TRUE(desktop.opened.isEmpty());

    execute(env.db(), QStringLiteral("INSERT INTO EmpresasVarias (Empresa, Poblacion) VALUES ('ALFA', 'SORIA')"));
    // The lowercase "sor" must still select the SORIA firm for the export to have data.
    sel.EditPoblacion->setText(QStringLiteral("sor"));
    sel.run(2);
    const QString path = QDir(env.session().paths().programDir()).filePath(QStringLiteral("Exportacion13122026_100000.xls"));
    // The message shows the path with native separators, while the desktop gets the same file as a
    // local-file URL.
    EXPECT_EQ(env.msg().last(), QStringLiteral("Fichero generado en ") + QDir::toNativeSeparators(path));
    ASSERT_EQ(desktop.opened.size(), 1);
    EXPECT_EQ(desktop.opened[0], QUrl::fromLocalFile(path));
    EXPECT_TRUE(QFile::exists(path));
}

TEST_F(CompaniesAgendaTest, TheMapShowsTheClientAndAsksForOneWhenNoneIsTyped)
{
    execute(env.db(), QStringLiteral("INSERT INTO Clientes (Codigo, Local, Latitud, Longitud) VALUES "
                                     "('00001', 'UNO', 40.5, -3.5), ('00002', 'DOS', 40.8, -3.6)"));
    TFLocalizacion map(env.session(), &registry);
    OpenRequest r;
    r.setPreset(preset::Client, QStringLiteral("00001"));
    map.prepare(r);
    map.start();
    // The view is filled by start(), after prepare(r) has taken the client preset from the
    // request.
    ASSERT_TRUE(map.Mapa->view().has_value());
    // A single client is shown close up at zoom 16; showing all clients below uses zoom 10 with
    // both points.
    EXPECT_EQ(map.Mapa->view()->zoom, 16);
    ASSERT_EQ(map.Mapa->view()->points.size(), 1u);
    EXPECT_EQ(map.Mapa->view()->points[0].label, QStringLiteral("00001 UNO"));
    EXPECT_FALSE(map.BNavegador->isEnabled());   // no map server set
    map.grab();                                   // draws without a web page

    // The address is kept to prove that a refresh with no client typed leaves the map as it was.
    const QString before = map.Mapa->address();
    map.EditCliente->clear();
    map.actualizarMapa();
    EXPECT_EQ(env.msg().last(), QStringLiteral(" Debe seleccionar un cliente. "));
    EXPECT_EQ(map.Mapa->address(), before);

    map.RadioTodos->setChecked(true);
    // Choosing all clients hides the client field, so the refresh below needs no code.
    EXPECT_FALSE(map.EditCliente->isVisibleTo(&map));
    map.actualizarMapa();
    EXPECT_EQ(map.Mapa->view()->points.size(), 2u);
    EXPECT_EQ(map.Mapa->view()->zoom, 10);

    // With the system's map server named, the same view opens in the browser.
    env.session().paths().setSetting(QStringLiteral("ServidorMapa"), QStringLiteral("http://mapas.example"));
    // The recorder and a new window come after the setting, because the button's state is checked
    // only on a window started once the server is named.
    DesktopOpenRecorder desktop;
    TFLocalizacion web(env.session(), &registry);
    web.prepare(r);
    web.start();
    ASSERT_TRUE(web.BNavegador->isEnabled());
    web.BNavegador->click();
    ASSERT_EQ(desktop.opened.size(), 1);
    // The browser address carries the zoom, the centre and each point as latitude_longitude_label,
    // quoted, percent-encoded and ended with '*', followed by the number of points.
    EXPECT_EQ(desktop.opened[0].toEncoded(),
              QByteArray("http://mapas.example/geolocalizar_clientes2.html?Zoom=16&LatCenter=40.5&LongCenter=-3.5"
                         "&pois=%2240.5_-3.5_00001%20UNO*%22&NumPois=1"));
}
