/*
 * Drives the breakdown (Averias) windows end to end through Wiring's window registry: the
 * breakdowns window, the breakdowns page of the clients window, the listing selection and the mail
 * window. Each fixture installs a ModalRunnerOverride, so every modal dialog is shown, handed to a
 * one-shot callback that drives and checks it, and then rejected. Dialogs the BreakdownWindows
 * callback does not take are recorded in shown. The parameterised suites repeat the empty-key and
 * duplicate-key cases on the default database and, when a test MariaDB server is available, on it.
 * Two more tests cover an answer lost by the server during a delete and a second click during a
 * mail send.
 */
#include <QApplication>
#include <QButtonGroup>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <gtest/gtest.h>
#include <optional>

#include "app/all_tables.h"
#include "app/ui/wiring.h"
#include "machines/ui/machines_window.h"
#include "parties/clients_hub.h"
#include "parties/database_utilities.h"
#include "parties/ui/clients_window.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/rights.h"
#include "platform/ui/dataset_model.h"
#include "platform/ui/db_navigator.h"
#include "platform/ui/mi_previo.h"
#include "platform/ui/window_registry.h"
#include "service/breakdown_send.h"
#include "service/ui/breakdown_listing_window.h"
#include "service/ui/breakdown_mail_window.h"
#include "service/ui/breakdown_panel.h"
#include "service/ui/breakdowns_page.h"
#include "service/ui/breakdowns_window.h"
#include "support/qt_print.h"
#include "support/shared_database.h"
#include "support/session_on_server.h"
#include "support/smtp_server.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::service;

// Reopened further down, so every fixture and case table in this file shares one namespace that
// other test files' names cannot collide with.
inline namespace breakdowns_window_test {

struct BreakdownWindows : ::testing::Test {
    test::TestEnv env;
    std::unique_ptr<Wiring> wiring;
    // One-shot: the runner takes it out with std::exchange before calling it, so open() can tell
    // the dialog was shown. Any dialog opened while it runs is recorded in shown instead.
    std::function<void(QDialog &)> look;
    std::vector<std::pair<QString, int>> shown;   // window and mode of what else opened
    // Replaces modal execution for as long as it lives; it is created after the data is seeded and
    // reset with the fixture.
    std::unique_ptr<ModalRunnerOverride> runner;

    void SetUp() override
    {
        env.addUser("ANA", 9);
        env.login("ANA");
        execute(env.db(), QStringLiteral("INSERT INTO Clientes (Codigo, Local) VALUES ('00001', 'BAR UNO'), ('00002', 'BAR DOS')"));
        // B009 belongs to client 99999, yet one of client 00001's breakdowns is on it. That row
        // tests that a breakdown uses its own machine rather than the client's.
        execute(env.db(), QStringLiteral("INSERT INTO MAQUINAS (Codigo, Tipo, Activo, Paso, LibN3, Local, Modelo) VALUES "
                                         "('B001', 'B', 'SI', 0.2, 0.5, '00001', 'CIRSA'), "
                                         "('A001', 'A', 'SI', 1, 1, '00001', 'RANA'), "
                                         "('B009', 'B', 'SI', 0.1, 0.1, '99999', 'RETIRADA')"));
        // LUIS is inactive, so only PEPE can be offered as a technician.
        execute(env.db(), QStringLiteral("INSERT INTO Empleados (Codigo, INACTIVO) VALUES ('PEPE', 0), ('LUIS', 1)"));
        // Two of the three breakdowns are ACTIVA. B009's is TERMINADA, and A001's is filed under
        // client 00002 although the machine belongs to 00001.
        const char *rows[][5] = {{"00001", "2026-03-01", "09:00:00", "B001", "ACTIVA"},
                                 {"00001", "2026-03-02", "09:00:00", "B009", "TERMINADA"},
                                 {"00002", "2026-03-03", "09:00:00", "A001", "ACTIVA"}};
        for (const auto &r : rows)
            execute(env.db(), QStringLiteral("INSERT INTO Averias (Cliente, Fecha, Hora, Maquina, Estado, Tecnico) "
                                             "VALUES (:c, :f, :h, :m, :e, 'PEPE')"),
                    {{":c", r[0]}, {":f", r[1]}, {":h", r[2]}, {":m", r[3]}, {":e", r[4]}});
        wiring = std::make_unique<Wiring>(env.session());
        runner = std::make_unique<ModalRunnerOverride>([this](QDialog &d) {
            d.show();
            // A machine window is recorded with its mode before look is considered, so one opened
            // from inside a look callback never consumes it.
            if (auto *m = qobject_cast<machines::TFMaquinas *>(&d))
                shown.emplace_back(QStringLiteral("TFMaquinas"), m->mode());
            else if (look)
                std::exchange(look, nullptr)(d);
            else
                shown.emplace_back(d.objectName(), 0);
            // Every dialog is rejected once handled, so each open() returns to the test and
            // nothing stays open.
            d.reject();
            return int(QDialog::Rejected);
        });
    }
    void open(const char *window, std::function<void(QDialog &)> l, OpenRequest r = {})
    {
        look = std::move(l);
        // ASSERT inside a void helper only leaves the helper; the test body goes on after a failed
        // open.
        ASSERT_TRUE(wiring->windows().open(QString::fromLatin1(window), r));
        EXPECT_FALSE(bool(look)) << window << " did not show";
    }
};

// Reads every row by index through the dataset definition's Maquina column, giving the listed
// machines in display order.
QStringList machinesListed(Dataset &d)
{
    QStringList out;
    for (int i = 0; i < d.recordCount(); ++i)
        out << d.rowValues(i).value(d.def().columnIndex(QStringLiteral("Maquina"))).toString();
    return out;
}

} // namespace

// Walks the breakdowns window from its default filter through a filtered list, the machine button
// and two inserts.
TEST_F(BreakdownWindows, TheWindowListsByItsFiltersAndANewBreakdownClosesTheListUntilItIsStored)
{
    open("TFAverias", [&](QDialog &d) {
        auto &w = dynamic_cast<TFAverias &>(d);
        // Shown on the active breakdowns.
        EXPECT_EQ(w.EditEstado->currentText(), QStringLiteral("ACTIVA"));
        // Only the two ACTIVA breakdowns show; B009's TERMINADA one is filtered out.
        EXPECT_EQ(machinesListed(w.averias()), (QStringList{"B001", "A001"}));
        EXPECT_EQ(w.panel()->ComboTecnico->count(), 2);   // the empty item and the active employee
        w.EditLocal->setText(QStringLiteral("00001"));
        w.EditMaquina->setText(QStringLiteral("B001"));
        w.RadioOrden->button(1)->click();
        w.BotonVerLista->click();
        EXPECT_EQ(machinesListed(w.averias()), QStringList{"B001"});
        EXPECT_EQ(w.panel()->LabelLocal->text(), QStringLiteral("BAR UNO"));
        EXPECT_EQ(w.panel()->LabelModelo->text(), QStringLiteral("CIRSA"));

        // "Acceso a Máquina": the machine window on the counters of the breakdown's machine.
        w.panel()->BotonAccesoMaquina->click();
        // Mode 5 is what the breakdown window passes to TFMaquinas; the runner recorded it without
        // showing any other window.
        EXPECT_EQ(shown, (std::vector<std::pair<QString, int>>{{QStringLiteral("TFMaquinas"), 5}}));

        w.NavegaEdicion->click(DbNavigator::Insert);
        EXPECT_FALSE(w.listShown());
        // The filters are emptied but the client and the technician.
        EXPECT_EQ(w.EditEstado->currentIndex(), 0);
        EXPECT_EQ(w.EditMaquina->text(), QString());
        EXPECT_EQ(w.EditLocal->text(), QStringLiteral("00001"));
        w.averias().setValue(QStringLiteral("Cliente"), QStringLiteral("00001"));
        w.averias().setValue(QStringLiteral("Maquina"), QStringLiteral("A001"));
        w.NavegaEdicion->click(DbNavigator::Post);
        EXPECT_EQ(env.msg().texts(), QStringList{});
        EXPECT_TRUE(w.listShown());
        // Newest first, the new one among the client's.
        EXPECT_EQ(machinesListed(w.averias()), (QStringList{"A001", "B009", "B001"}));

        // A second one with the same key is refused and stays to be corrected.
        w.NavegaEdicion->click(DbNavigator::Insert);
        // Same client and machine as the one just stored. Per the comment above this is the same
        // key, so posting gives one message and the dataset stays in Insert rather than dropping
        // the typing.
        w.averias().setValue(QStringLiteral("Cliente"), QStringLiteral("00001"));
        w.averias().setValue(QStringLiteral("Maquina"), QStringLiteral("A001"));
        w.NavegaEdicion->click(DbNavigator::Post);
        EXPECT_EQ(env.msg().texts().size(), 1);
        EXPECT_EQ(w.averias().state(), DsState::Insert);
        w.NavegaEdicion->click(DbNavigator::Cancel);
    });
}

TEST_F(BreakdownWindows, TheClientsPageKeepsItsClientsBreakdownsAndComputesWithTheBreakdownsOwnMachine)
{
    // OpenRequest 7 with a client preset opens the clients window on 00001, so its page lists only
    // that client's breakdowns.
    open("TFClientes", [&](QDialog &d) {
        auto &w = dynamic_cast<parties::TFClientes &>(d);
        w.pages()->setCurrentIndex(parties::PageAverias);
        auto *page = w.findChild<BreakdownsPage *>();
        ASSERT_NE(page, nullptr);
        Dataset &averias = w.hub().TAverias();
        EXPECT_EQ(machinesListed(averias), (QStringList{"B001", "B009"}));
        // The page's panel is built without a client box or a machine-access button; both pointers
        // are null.
        EXPECT_EQ(page->panel()->EditCliente, nullptr);
        EXPECT_EQ(page->panel()->BotonAccesoMaquina, nullptr);
        Dataset &maquinas = w.hub().TMaquinas();
        const QString current = maquinas.field(QStringLiteral("Codigo")).asString();

        // The withdrawn machine's breakdown computes with that machine's own steps.
        averias.last();
        averias.edit();
        for (const auto &[f, v] : {std::pair{"CEntrada", 100.0}, {"C2Entrada", 150.0}, {"CSalida", 10.0}, {"C2Salida", 20.0}})
            averias.setValue(QString::fromLatin1(f), v);
        // The difference is computed when editing finishes on the last counter box, so the signal
        // is emitted by hand after setting the values directly.
        emit page->panel()->EditC2Salida->editingFinished();
        EXPECT_EQ(averias.field(QStringLiteral("Diferencia")).asMoney(), Money::fromInt(4));
        EXPECT_EQ(maquinas.field(QStringLiteral("Codigo")).asString(), current);
        averias.post();

        // A new one takes the client by the link; the list is hidden until it is stored.
        page->editNavigator()->click(DbNavigator::Insert);
        EXPECT_FALSE(page->listShown());
        averias.setValue(QStringLiteral("Maquina"), QStringLiteral("A001"));
        page->editNavigator()->click(DbNavigator::Post);
        EXPECT_TRUE(page->listShown());
        EXPECT_EQ(averias.recordCount(), 3);
        // Excluding client 00002's seeded A001 row leaves only the new one, proving it took 00001
        // from the page's client link.
        EXPECT_EQ(scalar(env.db(), QStringLiteral("SELECT Cliente FROM Averias WHERE Maquina = 'A001' AND Cliente <> '00002'")).toString(),
                  QStringLiteral("00001"));
    }, OpenRequest{7, presets({{preset::Client, QStringLiteral("00001")}})});
}

// A user who may only browse the clients window's breakdowns (process 135) presses "€" on a
// breakdown with a cost: refused, nothing posted.
TEST_F(BreakdownWindows, TheClientsPageRefusesACostToAUserWhoMayOnlyBrowseIt)
{
    // LUIS logs in with level 3 and the Descri row sets his rights for process 135.
    env.addUser("LUIS", 3);
    env.login("LUIS");
    execute(env.db(), QStringLiteral("INSERT INTO Descri (PR, Ex1, Ex2) VALUES (135, 0, 5)"));
    // Gives B001's breakdown a cost and a type, so the cost button has something to record.
    execute(env.db(), QStringLiteral("UPDATE Averias SET Gasto = 50, Tipo = 'PANTALLA' WHERE Maquina = 'B001'"));
    open("TFClientes", [&](QDialog &d) {
        auto &w = dynamic_cast<parties::TFClientes &>(d);
        w.pages()->setCurrentIndex(parties::PageAverias);
        auto *page = w.findChild<BreakdownsPage *>();
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(w.hub().TAverias().locate(QStringLiteral("Maquina"), QStringLiteral("B001")));
        env.msg().clear();
        page->panel()->BotonGasto->click();
        EXPECT_EQ(env.msg().texts(), QStringList{QString::fromUtf8(Rights::NotAuthorised)});
    }, OpenRequest{7, presets({{preset::Client, QStringLiteral("00001")}})});
    // Checked after the window has closed: the refusal left no GastosMaq row.
    EXPECT_EQ(scalar(env.db(), QStringLiteral("SELECT COUNT(*) FROM GastosMaq")).toInt(), 0);
}

TEST_F(BreakdownWindows, AListingEmptiesTheFiltersButTheTechnicianAndNoRowsPrintsNothing)
{
    // printersInstalled is a replaceable hook; faking "no printers" makes the second listing ask
    // whether to show on screen, and the original is put back afterwards.
    auto wasInstalled = report::printersInstalled();
    report::printersInstalled() = [] { return false; };
    open("TFSelAverias", [&](QDialog &d) {
        auto &w = dynamic_cast<TFSelAverias &>(d);
        w.EditTecnico->setCurrentText(QStringLiteral("PEPE"));
        w.EditEstado->setCurrentText(QStringLiteral("PENDIENTE"));
        // No PENDIENTE breakdown exists, so the listing reports no data and leaves the filters as
        // typed.
        w.BImpresora->click();
        EXPECT_EQ(env.msg().last(), QStringLiteral("No existen datos para Listado"));
        EXPECT_EQ(w.EditEstado->currentText(), QStringLiteral("PENDIENTE"));

        w.EditEstado->setCurrentText(QStringLiteral("ACTIVA"));
        w.EditLocal->setText(QStringLiteral("00001"));
        env.msg().answer(MsgResult::No);   // no printer: not on screen either
        w.BImpresora->click();
        // A listing with rows empties Estado and Local but keeps the technician, even though it
        // was answered No and shows nothing.
        EXPECT_EQ(w.EditEstado->currentText(), QString());
        EXPECT_EQ(w.EditLocal->text(), QString());
        EXPECT_EQ(w.EditTecnico->currentText(), QStringLiteral("PEPE"));
    });
    report::printersInstalled() = wasInstalled;
}

TEST_F(BreakdownWindows, MailAndExportButtonsSendTheBreakdownShownFromBothPlaces)
{
    // Gives PEPE, the technician of every seeded breakdown, a name and a notice address for the
    // mail window to prefill.
    execute(env.db(), QStringLiteral("UPDATE Empleados SET Nombre = 'PEPE PEREZ', EmailAvisosGPRS = 'pepe@tecnicos.es' WHERE Codigo = 'PEPE'"));
    // Run once per place the panel lives; look is set inside so each BotonEmail click has a fresh
    // one-shot callback for its mail dialog.
    auto check = [&](BreakdownPanel *panel) {
        ASSERT_NE(panel, nullptr);
        EXPECT_TRUE(panel->BotonEmail->isEnabled());
        EXPECT_TRUE(panel->BotonExportar->isEnabled());
        EXPECT_TRUE(panel->ComboDispositivo->isEnabled());
        QString para, asunto, texto;
        look = [&](QDialog &d) {
            auto &m = dynamic_cast<TFEmailAverias &>(d);
            para = m.Para->text();
            asunto = m.Asunto->text();
            texto = m.Texto->toPlainText();
            // Clearing the address before sending must give the NoAddress message alone.
            m.Para->clear();
            env.msg().clear();
            m.BotonEnviar->click();
            EXPECT_EQ(env.msg().texts(), QStringList{QString::fromUtf8(BreakdownSender::NoAddress)});
        };
        panel->BotonEmail->click();
        EXPECT_FALSE(bool(look)) << "the mail window did not show";
        EXPECT_EQ(para, QStringLiteral("pepe@tecnicos.es"));
        EXPECT_EQ(asunto, QStringLiteral("Avería"));
        // Any CRLF in mailBody is turned into LF before comparing, to match the line ends the
        // plain-text edit returns.
        EXPECT_EQ(texto, panel->editor().mailBody().replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        EXPECT_TRUE(texto.contains(QStringLiteral("   CLIENTE: 00001 BAR UNO"))) << texto.toStdString();

        env.msg().clear();
        // Index -1 leaves no device chosen, so export must refuse with NoDevice.
        panel->ComboDispositivo->setCurrentIndex(-1);
        panel->BotonExportar->click();
        EXPECT_EQ(env.msg().texts(), QStringList{QString::fromUtf8(BreakdownSender::NoDevice)});
    };
    open("TFAverias", [&](QDialog &d) { check(d.findChild<BreakdownPanel *>()); });
    open("TFClientes", [&](QDialog &d) {
        auto &w = dynamic_cast<parties::TFClientes &>(d);
        w.pages()->setCurrentIndex(parties::PageAverias);
        check(w.findChild<BreakdownsPage *>()->panel());
    }, OpenRequest{7, presets({{preset::Client, QStringLiteral("00001")}})});
}

// "+" swaps the list for an empty one with the same headings in the same place: the panels
// under it stay where the user's next clicks go. A departure time that is refused gives no
// duration; a good one does.
TEST_F(BreakdownWindows, NewBreakdownKeepsTheWindowsLayoutAndRefusedTimesGiveNoDuration)
{
    open("TFAverias", [&](QDialog &d) {
        auto &w = dynamic_cast<TFAverias &>(d);
        // Events are processed first so the layout has settled before positions are taken in
        // window coordinates, and again after insert.
        QApplication::processEvents();
        const QPoint panelAt = w.panel()->mapTo(&w, QPoint());
        const QPoint salidaAt = w.panel()->EditSalida->mapTo(&w, QPoint());
        w.NavegaEdicion->click(DbNavigator::Insert);
        QApplication::processEvents();
        EXPECT_FALSE(w.listShown());
        EXPECT_EQ(w.panel()->mapTo(&w, QPoint()), panelAt);
        EXPECT_EQ(w.panel()->EditSalida->mapTo(&w, QPoint()), salidaAt);
        // The empty table that takes the list's place must show the same headings (first column
        // Fecha) with no rows.
        auto *empty = w.findChild<QTableView *>(QStringLiteral("ListaVacia"));
        ASSERT_NE(empty, nullptr);
        EXPECT_TRUE(empty->isVisible());
        EXPECT_EQ(empty->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Fecha"));
        EXPECT_EQ(empty->model()->rowCount(), 0);

        // Selects the box's text, types over it and finishes editing. The refusal message only
        // appears once queued events run.
        const auto typeTime = [](QLineEdit *e, const QString &t) {
            e->setFocus();
            e->selectAll();
            QTest::keyClicks(e, t);
            emit e->editingFinished();
            QCoreApplication::processEvents();   // a refusal is told once the leave is over
        };
        // Arrival 100000 is 10:00:00. Departure 259900 is refused with one message and leaves
        // Tiempo as it was. Departure 113000 then gives 11:30 − 10:00 = 1:30.
        typeTime(w.panel()->EditLlegada, QStringLiteral("100000"));
        const QVariant before = w.averias().value(QStringLiteral("Tiempo"));
        env.msg().clear();
        typeTime(w.panel()->EditSalida, QStringLiteral("259900"));
        EXPECT_EQ(env.msg().texts().size(), 1);
        EXPECT_EQ(w.averias().value(QStringLiteral("Tiempo")), before);
        typeTime(w.panel()->EditSalida, QStringLiteral("113000"));
        EXPECT_EQ(w.averias().field(QStringLiteral("Tiempo")).asTime(), QTime(1, 30));
        w.NavegaEdicion->click(DbNavigator::Cancel);
    });
}

// A new breakdown typed as a new office user types it: client, machine and the three hours,
// each box left for the next, the last one still holding the cursor at the save. The hours are
// read as typed (1000 is 10:00:00), never replaced by the ones the new record started with.
TEST_F(BreakdownWindows, ANewBreakdownStoresTheHoursTypedIntoIt)
{
    open("TFAverias", [&](QDialog &d) {
        auto &w = dynamic_cast<TFAverias &>(d);
        // The dialog is made the active window so the synthetic key and mouse events reach its
        // widgets.
        QApplication::setActiveWindow(&d);
        QTest::mouseClick(w.NavegaEdicion->button(DbNavigator::Insert), Qt::LeftButton);
        BreakdownPanel *p = w.panel();
        // Ctrl+A before typing replaces whatever the new record put in each box. Post is clicked
        // while EditSalida still has focus, so its text must be taken at the save.
        const std::pair<QLineEdit *, const char *> typed[] = {
            {p->EditCliente, "00001"}, {p->EditMaquina, "B001"}, {p->EditHora, "1000"}, {p->EditLlegada, "1030"}, {p->EditSalida, "1130"}};
        for (const auto &[box, text] : typed) {
            box->setFocus();
            QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(box, QString::fromLatin1(text));
        }
        QTest::mouseClick(w.NavegaEdicion->button(DbNavigator::Post), Qt::LeftButton);
        EXPECT_EQ(env.msg().texts(), QStringList{});
        EXPECT_EQ(w.averias().state(), DsState::Browse);
    });
    QStringList stored;
    // Excluding the seeded 2026-03-01 row leaves the new B001 breakdown; Tiempo 01:00:00 is 11:30
    // − 10:30.
    for (const char *field : {"Hora", "Llegada", "Salida", "Tiempo"})
        stored << scalar(env.db(), QStringLiteral("SELECT %1 FROM Averias WHERE Maquina = 'B001' AND Fecha <> '2026-03-01'")
                                       .arg(QLatin1String(field))).toString();
    EXPECT_EQ(stored, (QStringList{"10:00:00", "10:30:00", "11:30:00", "01:00:00"}));
}

// Nothing refuses a breakdown without its client or machine, or with its hour emptied: a new user
// saves one so, then changes it ("✓") and deletes it ("-" → "Sí") like any other, through the
// window, on the default database and on a server. Each empty part is stored empty.
inline namespace breakdowns_window_test {

enum class Engine { DefaultDatabase, Server };

// One row per parameterised run: which database to use, what to type as client and machine, and
// whether the hour is left empty.
struct EmptyPartCase {
    const char *name;
    Engine engine;
    const char *cliente;   // typed into "Cliente " ("" leaves it empty)
    const char *maquina;
    bool horaEmptied;
};

const EmptyPartCase emptyPartCases[] = {
    {"NoMachine", Engine::DefaultDatabase, "00001", "", false},
    {"HourEmptied", Engine::DefaultDatabase, "00001", "B001", true},
    {"NoClientNoMachineNoHour", Engine::DefaultDatabase, "", "", true},
    {"NoMachineOnServer", Engine::Server, "00001", "", false},
    {"HourEmptiedOnServer", Engine::Server, "00001", "B001", true},
    {"NoClientNoMachineNoHourOnServer", Engine::Server, "", "", true},
};

// Fields set up by the fixture are also used by BreakdownTwins, which derives from it.
struct BreakdownWithEmptyKeyPart : ::testing::TestWithParam<EmptyPartCase> {
    test::TestEnv env;
    Schema schema;
    std::optional<test::SharedDatabase> server;
    std::unique_ptr<Wiring> wiring;
    std::unique_ptr<ModalRunnerOverride> runner;
    std::function<void(TFAverias &)> inside;

    void SetUp() override
    {
        // A server case skips, rather than fails, when no test server runs. Otherwise the full
        // schema is declared and a server database is opened as the session's main database before
        // any data is written.
        if (GetParam().engine == Engine::Server) {
            if (!test::SharedDatabase::serverAvailable())
                GTEST_SKIP() << "no test MariaDB server (scripts/ravelmon.sh test starts one)";
            declareAllTables(schema);
            server.emplace(test::SharedDatabase::Kind::Server, schema);
            env.session().useMainDatabase(server->config());
            env.session().openMain();
        }
        env.addUser("ANA", 9);
        env.login("ANA");
        execute(env.db(), QStringLiteral("INSERT INTO Clientes (Codigo, Local) VALUES ('00001', 'BAR UNO')"));
        execute(env.db(), QStringLiteral("INSERT INTO MAQUINAS (Codigo, Tipo, Activo, Paso, LibN3, Local, Modelo) VALUES "
                                         "('B001', 'B', 'SI', 0.2, 0.5, '00001', 'CIRSA')"));
        wiring = std::make_unique<Wiring>(env.session());
        // Only a TFAverias dialog is handed to inside, once; every dialog is then rejected.
        runner = std::make_unique<ModalRunnerOverride>([this](QDialog &d) {
            d.show();
            QApplication::setActiveWindow(&d);
            if (auto *w = qobject_cast<TFAverias *>(&d); w && inside)
                std::exchange(inside, nullptr)(*w);
            d.reject();
            return int(QDialog::Rejected);
        });
    }
    // The breakdowns as another look at the table sees them: machine, hour and detail.
    QStringList stored()
    {
        QStringList out;
        SqlQuery q(env.db(), QStringLiteral("SELECT Cliente, Maquina, Hora, Detalle FROM Averias"));
        q.exec();
        while (q.next()) {
            QStringList row;
            for (int i = 0; i < 4; ++i)
                row << (q.value(i).isNull() ? QStringLiteral("(vacío)") : q.value(i).toString());
            out << row.join(QLatin1Char(' '));
        }
        return out;
    }
};

} // namespace breakdowns_window_test

// Each case's name becomes its test name suffix.
INSTANTIATE_TEST_SUITE_P(Parts, BreakdownWithEmptyKeyPart, ::testing::ValuesIn(emptyPartCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_P(BreakdownWithEmptyKeyPart, IsSavedChangedAndDeletedLikeAnyOther)
{
    const EmptyPartCase &c = GetParam();
    // The expected stored row: an empty typed part must be stored as NULL, shown as (vacío).
    const QString cliente = QString::fromLatin1(c.cliente).isEmpty() ? QStringLiteral("(vacío)") : QString::fromLatin1(c.cliente);
    const QString maquina = QString::fromLatin1(c.maquina).isEmpty() ? QStringLiteral("(vacío)") : QString::fromLatin1(c.maquina);
    const QString hora = c.horaEmptied ? QStringLiteral("(vacío)") : QStringLiteral("10:00:00");
    bool ran = false;
    inside = [&](TFAverias &w) {
        ran = true;
        BreakdownPanel *p = w.panel();
        QTest::mouseClick(w.NavegaEdicion->button(DbNavigator::Insert), Qt::LeftButton);
        // Each box is emptied with Ctrl+A and Delete before its text is typed. The hour is always
        // emptied first, then gets 1000 only when the case keeps it.
        const std::pair<QLineEdit *, QString> typed[] = {
            {p->EditCliente, QString::fromLatin1(c.cliente)}, {p->EditMaquina, QString::fromLatin1(c.maquina)}, {p->EditHora, QString()}};
        for (const auto &[box, text] : typed) {
            box->setFocus();
            QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(box, Qt::Key_Delete);
            QTest::keyClicks(box, text);
        }
        if (!c.horaEmptied)
            QTest::keyClicks(p->EditHora, QStringLiteral("1000"));
        QTest::mouseClick(w.NavegaEdicion->button(DbNavigator::Post), Qt::LeftButton);
        EXPECT_EQ(env.msg().texts(), QStringList{});
        ASSERT_EQ(w.averias().state(), DsState::Browse);
        EXPECT_EQ(stored(), QStringList{cliente + ' ' + maquina + ' ' + hora + QStringLiteral(" (vacío)")});

        // Changed: the detail typed in, "✓".
        p->MemoDetalle->setFocus();
        QTest::keyClicks(p->MemoDetalle, QStringLiteral("cambiada"));
        // Typing into the detail alone must put the dataset into Edit for the "✓" click to post.
        ASSERT_EQ(w.averias().state(), DsState::Edit);
        QTest::mouseClick(w.NavegaEdicion->button(DbNavigator::Post), Qt::LeftButton);
        EXPECT_EQ(env.msg().texts(), QStringList{});
        EXPECT_EQ(w.averias().state(), DsState::Browse);
        EXPECT_EQ(stored(), QStringList{cliente + ' ' + maquina + ' ' + hora + QStringLiteral(" cambiada")});

        // Deleted: "-", "Sí".
        env.msg().answer(MsgResult::Yes);
        QTest::mouseClick(w.NavegaEdicion->button(DbNavigator::Delete), Qt::LeftButton);
        // The delete question is the only message; with Yes already answered, the row leaves the
        // table and the dataset.
        EXPECT_EQ(env.msg().texts(), QStringList{QString::fromUtf8(BreakdownEditor::AskDelete)});
        EXPECT_EQ(stored(), QStringList{});
        EXPECT_EQ(w.averias().recordCount(), 0);
    };
    ASSERT_TRUE(wiring->windows().open(QStringLiteral("TFAverias")));
    EXPECT_TRUE(ran);
}

// Twins an earlier version stored: the same breakdown twice, its machine empty, which the table's
// key takes twice on a database file and on a server. The window lists both, but an arrival hour
// typed into one, or "-" → "Sí", would be written onto both: refused, naming the breakdown by
// the window's captions, with nothing changed in either. "Comprobar la base de datos" lists them
// with what tells them apart.
inline namespace breakdowns_window_test {

struct BreakdownTwins : BreakdownWithEmptyKeyPart {
    // Ordered by technician, so the twins always read LUIS then PEPE.
    QStringList technicianAndArrival()
    {
        QStringList out;
        SqlQuery q(env.db(), QStringLiteral("SELECT Tecnico, Llegada FROM Averias ORDER BY Tecnico"));
        q.exec();
        while (q.next())
            out << q.value(0).toString() + ' ' + (q.value(1).isNull() ? QStringLiteral("(vacío)") : q.value(1).toString());
        return out;
    }
};

// Only the engine is read for these cases; the client and machine fields are not used by this
// test.
const EmptyPartCase twinCases[] = {
    {"OnTheDefaultDatabase", Engine::DefaultDatabase, "00001", "", false},
    {"OnServer", Engine::Server, "00001", "", false},
};

} // namespace breakdowns_window_test

INSTANTIATE_TEST_SUITE_P(Twins, BreakdownTwins, ::testing::ValuesIn(twinCases), [](const auto &info) { return std::string(info.param.name); });

TEST_P(BreakdownTwins, AChangeOrADeletionIsRefusedWithNothingChangedAndTheCheckListsThem)
{
    // Two rows identical in client, date, hour and NULL machine, differing only in technician.
    execute(env.db(), QStringLiteral("INSERT INTO Averias (Cliente, Fecha, Hora, Maquina, Estado, Tecnico) VALUES "
                                     "('00001', '2026-03-05', '09:00:00', NULL, 'ACTIVA', 'PEPE'), "
                                     "('00001', '2026-03-05', '09:00:00', NULL, 'ACTIVA', 'LUIS')"));
    const QStringList stored{QStringLiteral("LUIS (vacío)"), QStringLiteral("PEPE (vacío)")};
    const QString record = QStringLiteral("el registro de Averias con Cliente «00001», Fecha «05/03/2026», Hora «09:00:00», "
                                          "Máquina (vacío) está guardado 2 veces con la misma clave, y el programa no puede "
                                          "distinguirlos");
    const QString listed = QStringLiteral(" «Comprobar la base de datos», en las utilidades de la empresa, los lista con lo que "
                                          "los distingue.");
    bool ran = false;
    inside = [&](TFAverias &w) {
        ran = true;
        ASSERT_EQ(w.averias().recordCount(), 2);
        QLineEdit *llegada = w.panel()->EditLlegada;
        llegada->setFocus();
        QTest::keyClick(llegada, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(llegada, QStringLiteral("1030"));
        // Posting an arrival hour on one twin is refused with one message. The dataset stays in
        // Edit and both rows keep a NULL arrival; cancel then drops the change.
        QTest::mouseClick(w.NavegaEdicion->button(DbNavigator::Post), Qt::LeftButton);
        EXPECT_EQ(env.msg().texts(), QStringList{QStringLiteral("No se ha guardado nada: ") + record
                                                 + QStringLiteral("; el cambio se habría escrito en todos.") + listed});
        EXPECT_EQ(w.averias().state(), DsState::Edit);
        EXPECT_EQ(technicianAndArrival(), stored);
        QTest::mouseClick(w.NavegaEdicion->button(DbNavigator::Cancel), Qt::LeftButton);

        env.msg().clear();
        env.msg().answer(MsgResult::Yes);
        QTest::mouseClick(w.NavegaEdicion->button(DbNavigator::Delete), Qt::LeftButton);
        // The delete question is asked first, then the refusal follows; both rows remain.
        EXPECT_EQ(env.msg().texts(), (QStringList{QString::fromUtf8(BreakdownEditor::AskDelete),
                                                  QStringLiteral("No se ha borrado nada: ") + record
                                                      + QStringLiteral("; se habrían borrado todos.") + listed}));
        EXPECT_EQ(w.averias().recordCount(), 2);
    };
    ASSERT_TRUE(wiring->windows().open(QStringLiteral("TFAverias")));
    EXPECT_TRUE(ran);
    EXPECT_EQ(technicianAndArrival(), stored);

    env.msg().clear();
    env.msg().answer(MsgResult::Yes);
    // Runs the company utilities' database check after the window has closed, with Yes queued as
    // the answer to any question it asks.
    const UtilityResult r = parties::DatabaseUtilities(env.session()).check();
    // The check names the repeated key and the column whose values tell the rows apart (Tecnico,
    // «PEPE», «LUIS»).
    EXPECT_EQ(r.rows, QList<QStringList>{{QStringLiteral("Tabla Averias, clave Cliente «00001», Fecha «2026-03-05», Hora «09:00:00», "
                                                        "Maquina vacío: 2 filas con la misma clave, que se distinguen por Tecnico "
                                                        "(«PEPE», «LUIS»).")}});
    EXPECT_EQ(r.summary, QStringLiteral("La comprobación ha encontrado un registro guardado más de una vez con la misma clave (la "
                                        "lista dice en qué se distinguen sus filas): el programa no deja cambiarlos ni borrarlos "
                                        "mientras estén repetidos. Avise al servicio técnico para que deje uno solo de cada uno."));
}

// A breakdown deleted ("-" → "Sí") while the server loses the deletion's answer: one message says
// it is not known whether it was deleted, and once it is told the window shows what is stored.
TEST(BreakdownDeletedAtALostAnswer, AfterTheMessageTheWindowShowsWhatIsStored)
{
    if (!test::SharedDatabase::serverAvailable())
        GTEST_SKIP() << "no test MariaDB server (scripts/ravelmon.sh test starts one)";
    // Each pass builds its own environment and server relay, so the two lost-answer cases do not
    // share state.
    for (const bool arrived : {true, false}) {
        SCOPED_TRACE(arrived ? "the deletion arrived, its answer lost" : "the deletion never arrived");
        test::TestEnv env;
        test::MainOnServer onServer(env);
        Database &stored = onServer.stored();
        test::SilentRelay &relay = *onServer.relay;
        env.addUser("ANA", 9);
        env.login("ANA");
        execute(stored, QStringLiteral("INSERT INTO Averias (Cliente, Fecha, Hora, Maquina, Estado, Tipo) VALUES "
                                            "('00001', '2026-03-01', '09:00:00', NULL, 'ACTIVA', 'HOPPER'), "
                                            "('00001', '2026-03-02', '09:00:00', 'B001', 'ACTIVA', 'LUCES')"));
        Wiring wiring(env.session());
        bool ran = false;
        const auto inside = [&](TFAverias *w) {
            ASSERT_EQ(w->averias().recordCount(), 2);
            bool failed = false;
            // Runs after the dataset's delete. On the first call only, it drops the server's
            // answers (the deletion arrived) or cuts the link (it never did); the failed flag
            // keeps later calls from doing it again.
            w->averias().afterDelete.push_back([&](Dataset &) {
                if (!std::exchange(failed, true))
                    arrived ? relay.dropAnswers() : relay.cut();
            });
            env.msg().answer(MsgResult::Yes);
            QTest::mouseClick(w->NavegaEdicion->button(DbNavigator::Delete), Qt::LeftButton);
            // The relay is resumed before waiting, so the window's reload after the message can
            // reach the server again.
            relay.resume();
            QTest::qWait(100);   // the message dismissed, back in the window
            const QStringList told = env.msg().texts();
            ASSERT_EQ(told.size(), 2) << told.join(QStringLiteral(" |\n ")).toStdString();
            EXPECT_EQ(told.front(), QString::fromUtf8(BreakdownEditor::AskDelete));
            EXPECT_TRUE(told.back().contains(QStringLiteral("No se sabe si"))) << told.back().toStdString();
            // The window must show what is stored: one row left (LUCES) if the deletion arrived,
            // both with HOPPER current if not.
            EXPECT_EQ(w->averias().recordCount(), arrived ? 1 : 2);
            EXPECT_EQ(w->averias().value(QStringLiteral("Tipo")).toString(), arrived ? QStringLiteral("LUCES") : QStringLiteral("HOPPER"));
            // The next change goes to the breakdown shown, said as nothing but itself.
            env.msg().clear();
            w->panel()->MemoDetalle->setFocus();
            QTest::keyClicks(w->panel()->MemoDetalle, QStringLiteral("visto"));
            QTest::mouseClick(w->NavegaEdicion->button(DbNavigator::Post), Qt::LeftButton);
            EXPECT_EQ(env.msg().texts(), QStringList{});
        };
        // The ran flag makes only the first TFAverias dialog get driven; later ones are just shown
        // and rejected.
        ModalRunnerOverride runner([&](QDialog &d) {
            d.show();
            if (auto *w = qobject_cast<TFAverias *>(&d); w && !std::exchange(ran, true))
                inside(w);
            d.reject();
            return int(QDialog::Rejected);
        });
        ASSERT_TRUE(wiring.windows().open(QStringLiteral("TFAverias")));
        EXPECT_TRUE(ran);
        // Read straight from the server. COALESCE turns an empty detail into an empty string,
        // hence "LUCES " with its trailing space when only HOPPER got "visto".
        EXPECT_EQ(columnTexts(stored, QStringLiteral("SELECT CONCAT(Tipo, ' ', COALESCE(Detalle, '')) FROM Averias ORDER BY Fecha")),
                  arrived ? QStringList{QStringLiteral("LUCES visto")}
                          : (QStringList{QStringLiteral("HOPPER visto"), QStringLiteral("LUCES ")}));
    }
}

// A breakdown being typed on the clients window's page, as the page or the window goes: stored
// under its client, as a move to another client stores it; refused (an hour that is none), said
// once, the page and the typing staying to be put right. Never dropped without a word.
TEST_F(BreakdownWindows, ABreakdownTypedOnTheClientsPageIsStoredAsThePageOrTheWindowGoes)
{
    // Client 00001 starts with two breakdowns: B001 and B009.
    const auto stored = [&] {
        return scalar(env.db(), QStringLiteral("SELECT COUNT(*) FROM Averias WHERE Cliente = '00001'")).toInt();
    };
    ASSERT_EQ(stored(), 2);
    open("TFClientes", [&](QDialog &d) {
        auto &w = dynamic_cast<parties::TFClientes &>(d);
        d.activateWindow();
        // The window must be active for the mouse clicks on the tab bar to switch pages.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
        w.pages()->setCurrentIndex(parties::PageAverias);
        auto *page = w.findChild<BreakdownsPage *>();
        ASSERT_NE(page, nullptr);
        QTabBar *tabs = w.pages()->tabBar();
        // Starts a new breakdown on the page and types a machine and then an hour over the hour
        // box's contents.
        const auto begin = [&](const char *machine, const char *hour) {
            page->editNavigator()->click(DbNavigator::Insert);
            QLineEdit *maquina = page->panel()->EditMaquina;
            maquina->setFocus();
            QTest::keyClicks(maquina, QString::fromLatin1(machine));
            QLineEdit *hora = page->panel()->EditHora;
            hora->setFocus();
            QTest::keyClick(hora, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(hora, QString::fromLatin1(hour));
        };

        begin("A001", "0800");
        env.msg().clear();
        // Leaving the page with a valid new breakdown stores it silently and lets the page change,
        // so the count goes from 2 to 3.
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(parties::PageGeneral).center());
        QCoreApplication::processEvents();
        EXPECT_EQ(env.msg().texts(), QStringList{});
        EXPECT_EQ(w.pages()->currentIndex(), int(parties::PageGeneral));
        EXPECT_EQ(stored(), 3);

        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(parties::PageAverias).center());
        // Hour 2500 is refused when the page is left: one message, the page stays, the box keeps
        // the typed "25:00:" and nothing is stored.
        begin("B001", "2500");
        env.msg().clear();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(parties::PageGeneral).center());
        QCoreApplication::processEvents();
        EXPECT_EQ(env.msg().texts(), QStringList{QStringLiteral("'25:00' no es una hora válida")});
        EXPECT_EQ(w.pages()->currentIndex(), int(parties::PageAverias));
        EXPECT_EQ(page->panel()->EditHora->text(), QStringLiteral("25:00:"));
        EXPECT_EQ(stored(), 3);

        // Put right, then the window closes.
        QLineEdit *hora = page->panel()->EditHora;
        hora->setFocus();
        QTest::keyClick(hora, Qt::Key_A, Qt::ControlModifier);
        // The corrected hour is left unsaved; closing the window must store it as 10:30:00, making
        // 4.
        QTest::keyClicks(hora, QStringLiteral("1030"));
        env.msg().clear();
    }, OpenRequest{7, presets({{preset::Client, QStringLiteral("00001")}})});
    EXPECT_EQ(env.msg().texts(), QStringList{});
    EXPECT_EQ(stored(), 4);
    EXPECT_EQ(scalar(env.db(), QStringLiteral("SELECT Hora FROM Averias WHERE Maquina = 'B001' AND Cliente = '00001' AND Fecha <> '2026-03-01'")).toString(),
              QStringLiteral("10:30:00"));
}

inline namespace breakdowns_window_test {
// SmtpServerTest provides the test mail account, a per-test token and the mails received.
struct BreakdownMailClicks : test::SmtpServerTest {};
} // namespace breakdowns_window_test

// "Enviar el E-Mail" clicked again while the first send waits for the mail server: the click made
// during the wait is dropped, never run once it is over, and one mail leaves.
TEST_F(BreakdownMailClicks, ASecondClickDuringTheSendSendsNothingMore)
{
    test::TestEnv env;
    const AppPaths &p = env.session().paths();
    // Points the breakdown mail settings at the test server's account.
    p.setSetting(QStringLiteral("SmtpAverias"), QStringLiteral("%1:%2").arg(account.host).arg(account.port));
    p.setSetting(QStringLiteral("BuzonAverias"), account.user);
    p.setSetting(QStringLiteral("ClaveBuzonAverias"), account.password);
    TFEmailAverias w(env.session());
    w.show();
    w.Para->setText(QStringLiteral("pepe@tecnicos.es"));
    w.Asunto->setText(QStringLiteral("Aviso ") + token);
    w.Texto->setPlainText(QStringLiteral("MÁQUINA B001"));
    bool clickedAgain = false;
    // A zero-delay timer only fires when the event loop runs, so the second click lands while the
    // first send is processing events. clickedAgain shows it did happen.
    QTimer::singleShot(0, &w, [&] {
        clickedAgain = true;
        QTest::mouseClick(w.BotonEnviar, Qt::LeftButton);
    });
    QTest::mouseClick(w.BotonEnviar, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_TRUE(clickedAgain);
    EXPECT_EQ(env.msg().texts(), QStringList{});
    // Exactly one mail reached the server, so the second click was never run after the first send
    // ended.
    EXPECT_EQ(received().size(), 1);
}
