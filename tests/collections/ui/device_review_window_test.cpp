/*
 * Drives the device review window (TFImporPDA) and the export window (TFExporPDA) against a seeded
 * TestEnv, with window checks and database checks in the same tests. Rows are staged for a device,
 * the device is chosen through the window's box, and the tests check which buttons show and
 * enable, what the pages and fields display, what liquidacion hands to its output hooks, and what
 * posting writes to the main and staging databases. Answers to message boxes are queued beforehand
 * through env.msg(), and the texts shown are compared afterwards. DeviceWindowsOverFtp adds a
 * local FTP server whose inPC, outPC and Apartados folders the windows read and write, so import,
 * set-aside and posting run end to end.
 */
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

#include "collections/device_world.h"
#include "support/ftp_server.h"
#include "support/invariants.h"
#include "support/test_env.h"

#include "collections/device_files.h"
#include "collections/device_transfer.h"
#include "collections/ui/device_export_window.h"
#include "collections/ui/device_review_window.h"
#include "collections/ui/entry_typing.h"
#include "platform/open_request.h"
#include "platform/ui/window_registry.h"

using namespace ravelmon;
using namespace ravelmon::collections;
using ravelmon::test::TestEnv;

namespace {

// Converts a UTF-8 literal so that accented texts such as "Exportación" or "válido" compare equal
// to what the windows produce.
QString S(const char *s) { return QString::fromUtf8(s); }
// Every staged row uses this day; tests use addDays on it to give later files different rows.
const QDate Day(2026, 12, 1);

// Each test gets a fresh TestEnv seeded by seedReviewWorld and its own WindowRegistry, into which
// tests register fake windows to record what the windows under test open.
class ReviewWindow : public ::testing::Test {
protected:
    void SetUp() override { test::seedReviewWorld(env); }
    void openWindow(TFImporPDA &w)
    {
        // Every modal dialog run while the window opens returns 0 at once, so open does not wait
        // for a user.
        ModalRunnerOverride run([](QDialog &) { return 0; });
        w.open(OpenRequest{});
    }
    TestEnv env;
    WindowRegistry windows;
};

TEST_F(ReviewWindow, RightsDecideWhatShows)
{
    // process 0 means no right is set; otherwise the user gets setRight on that process, and
    // settle/save give the expected visibility of the buttons.
    struct Case {
        int process;
        bool settle, save;
    } cases[] = {{0, true, true}, {401, false, true}, {402, true, false}};
    for (const auto &c : cases) {
        // Each case builds its own TestEnv so one case's right does not carry into the next; only
        // the fixture's window registry is shared.
        TestEnv e;
        e.addUser(S("ANA"), 1);
        e.login(S("ANA"));
        if (c.process)
            e.setRight(c.process, 5, 5);
        TFImporPDA w(e.session(), &windows);
        ModalRunnerOverride run([](QDialog &) { return 0; });
        w.open(OpenRequest{});
        // isVisibleTo(&w) judges visibility relative to the window, so the result does not depend
        // on the window being on screen.
        EXPECT_EQ(c.settle, w.settleButton()->isVisibleTo(&w)) << c.process;
        EXPECT_EQ(c.settle, w.previewButton()->isVisibleTo(&w)) << c.process;
        EXPECT_EQ(c.save, w.saveButton()->isVisibleTo(&w)) << c.process;
        // With no device chosen, settle, import and export stay disabled whatever the rights are.
        EXPECT_FALSE(w.settleButton()->isEnabled());
        EXPECT_FALSE(w.importButton()->isEnabled());
        EXPECT_FALSE(w.exportButton()->isEnabled());   // its window is not there yet
    }
}

TEST_F(ReviewWindow, ChoosingADeviceShowsItsDataAndCancellingLetsGo)
{
    // Device 002 gets one staged collection row and one staged event row; the event's Operario
    // feeds the planning title checked below.
    test::stage(env.session(), "RecPDA", S("002"), test::stagedCollection(Day, S("00001"), S("M001"), S("E1"), 1000, 100));
    test::stage(env.session(), "EvenPDA", S("002"), {{S("Fecha"), Day}, {S("Breve"), S("VISITA")}, {S("Operario"), S("PEPE")}});
    TFImporPDA w(env.session(), &windows);
    openWindow(w);
    // Setting the box's text is what chooses the device; review().device() follows it.
    w.deviceBox()->setCurrentText(S("002"));
    EXPECT_EQ(S("002"), w.review().device());
    EXPECT_TRUE(w.settleButton()->isEnabled());
    // The title is "DIS" plus the device, then two spaces, a dash, two spaces and the event's
    // operator.
    EXPECT_EQ(S("DIS002  -  PEPE"), w.planningTitle()->text());
    // Showing page index 2 is what opens the review's Val table, as the next check relies on.
    w.pages()->setCurrentIndex(2);
    EXPECT_TRUE(w.review().isOpen(DeviceReview::Val));
    // cancelar empties the box, drops the Rec table so table() returns null, disables settle again
    // and shows no message.
    w.cancelar();
    EXPECT_EQ(QString(), w.deviceBox()->currentText());
    EXPECT_EQ(nullptr, w.review().table(DeviceReview::Rec));
    EXPECT_FALSE(w.settleButton()->isEnabled());
    EXPECT_TRUE(env.msg().shown().empty());
}

// A device that brought only a loan can be posted; a batch an interrupted posting already carried
// to the main tables is purged, not posted again, and the user is told.
TEST_F(ReviewWindow, GrabarPostsALoanAloneAndNeverABatchTwice)
{
    // Only a loan is staged, with no collection, so settle stays disabled while save is enabled.
    test::stage(env.session(), "PrePDA", S("002"), test::movement(S("00001"), Day, 0, 1000, S("PRESTAMO")));
    TFImporPDA w(env.session(), &windows);
    openWindow(w);
    w.deviceBox()->setCurrentText(S("002"));
    EXPECT_FALSE(w.settleButton()->isEnabled());
    ASSERT_TRUE(w.saveButton()->isEnabled());
    // Queued Yes answers the confirmation that save asks before posting.
    env.msg().answer(MsgResult::Yes);
    w.saveButton()->click();
    EXPECT_EQ(1, scalar(env.db(), S("SELECT COUNT(*) FROM PrestamosRec")).toInt());
    EXPECT_FALSE(w.saveButton()->isEnabled());

    // What a posting stopped after the main database's commit leaves behind.
    test::stage(env.session(), "PrePDA", S("002"), test::movement(S("00001"), Day, 0, 1000, S("PRESTAMO")));
    // Both marks of the same batch L1: GrabPDA in staging and LotesPDA in the main database, as a
    // posting stopped after the main commit would leave them.
    execute(stagingDatabase(env.session()), S("INSERT INTO GrabPDA (Dispositivo, Lote) VALUES ('002', 'L1')"));
    execute(env.db(), S("INSERT INTO LotesPDA (Lote, Dispositivo) VALUES ('L1', '002')"));
    // chooseDevice re-reads device 002 directly, without going through the box.
    w.review().chooseDevice(S("002"));
    ASSERT_TRUE(w.saveButton()->isEnabled());
    env.msg().answer(MsgResult::Yes);
    w.saveButton()->click();
    // The PostedBefore text names the device; PrestamosRec still holds one row and the staged
    // PrePDA002 rows are gone.
    EXPECT_EQ(PostedBefore.arg(S("002")), env.msg().last());
    EXPECT_EQ(1, scalar(env.db(), S("SELECT COUNT(*) FROM PrestamosRec")).toInt());
    EXPECT_EQ(0, scalar(stagingDatabase(env.session()), S("SELECT COUNT(*) FROM PrePDA002")).toInt());
}

TEST_F(ReviewWindow, SecondLayoutInPreviewAndPrintAndNegativeShareOnlyPreviewed)
{
    // FormatoLiq 2 selects the second layout; perundal() is closed so the updated row is read when
    // it is next needed.
    execute(env.db(), S("UPDATE Perundal SET FormatoLiq = 2"));
    env.session().perundal().close();
    // The -500 figure is what makes the company share negative, which the print refusal below
    // depends on.
    test::stage(env.session(), "RecPDA", S("005"), test::stagedCollection(Day, S("00001"), S("M001"), S("E1"), -500, 100));
    TFImporPDA w(env.session(), &windows);
    // The window is not opened here; choosing the device through its box is enough for
    // liquidacion.
    w.deviceBox()->setCurrentText(S("005"));
    std::vector<std::pair<int, QString>> shown;
    int details = 0;
    // The hooks take the place of real preview and print; the tag received equals the argument
    // passed to liquidacion, 0 for preview and 1 for print.
    w.output = [&](report::Layout &l, int tag) { shown.push_back({tag, report::render(l)->dump()}); };
    w.outputDetail = [&](const std::vector<report::Layout *> &, int) { ++details; };

    // chooseDetail decides the detail report: false means none, true adds one call to
    // outputDetail, and an empty optional cancels the whole run.
    w.chooseDetail = [] { return std::optional<bool>(false); };
    w.liquidacion(0);
    w.liquidacion(1);
    ASSERT_EQ(1u, shown.size());   // previewed, not printed: the company share is negative
    EXPECT_EQ(0, shown[0].first);
    EXPECT_TRUE(shown[0].second.contains(S("\"Ent.\""))) << shown[0].second.toStdString();
    EXPECT_TRUE(shown[0].second.contains(S("RECAUDADOR : JUAN")));

    // A positive EurEmpresa lets the print request (1) go through this time.
    execute(stagingDatabase(env.session()), S("UPDATE RecPDA005 SET EurEmpresa = 5"));
    w.chooseDetail = [] { return std::optional<bool>(true); };
    w.liquidacion(1);
    ASSERT_EQ(2u, shown.size());
    EXPECT_EQ(1, shown[1].first);
    EXPECT_TRUE(shown[1].second.contains(S("\"Ent.\"")));
    // The detail was output only for the run where chooseDetail answered true.
    EXPECT_EQ(1, details);

    w.chooseDetail = [] { return std::optional<bool>(); };   // cancelled: nothing
    w.liquidacion(0);
    EXPECT_EQ(2u, shown.size());
    EXPECT_EQ(1, details);
}

TEST_F(ReviewWindow, CollectionDetailLooksUpItsMachineAndClientAndOffersTheCollectors)
{
    // Two collectors are inserted; the collector combo lists them in alphabetical order with JUAN
    // selected.
    for (const char *code : {"PEPE", "JUAN"})
        execute(env.db(), S("INSERT INTO Empleados (Codigo) VALUES (:c)"), {{S(":c"), S(code)}});
    // Every machine gets this permit, so the Permiso lookup shows it.
    execute(env.db(), S("UPDATE MAQUINAS SET Permiso = 'P-77'"));
    test::stage(env.session(), "RecPDA", S("004"), test::stagedCollection(Day, S("00001"), S("M001"), S("E1"), 1000, 100));
    TFImporPDA w(env.session(), &windows);
    openWindow(w);
    w.deviceBox()->setCurrentText(S("004"));
    // Each lookup is a read-only field filled from the machine and client records of the seeded
    // world, not from the staged row alone.
    const std::pair<const char *, const char *> lookups[] = {
        {"Maquina", "M001"}, {"Modelo", "CIRSA"}, {"Permiso", "P-77"}, {"CodCliente", "00001"}, {"NombreCli", "BAR UNO"}};
    for (const auto &[name, value] : lookups) {
        ASSERT_NE(nullptr, w.lookup(S(name))) << name;
        EXPECT_EQ(S(value), w.lookup(S(name))->text()) << name;
        EXPECT_TRUE(w.lookup(S(name))->isReadOnly()) << name;
    }
    auto *collector = qobject_cast<QComboBox *>(w.collectionField(S("Recaudador")));
    ASSERT_NE(nullptr, collector);
    EXPECT_EQ(S("JUAN"), collector->currentText());
    EXPECT_EQ(S("JUAN"), collector->itemText(0));
    EXPECT_EQ(S("PEPE"), collector->itemText(1));

    // Editing a field changes the staged row only: nothing is recomputed.
    test::enterReading(qobject_cast<QLineEdit *>(w.collectionField(S("Entrada"))), S("1500"));
    w.review().postPending();
    EXPECT_EQ(1500.0, scalar(stagingDatabase(env.session()), S("SELECT Entrada FROM RecPDA004")).toDouble());
    // EurBruto stays at 2100 cents although Entrada went from 1000 to 1500, showing no
    // recalculation.
    EXPECT_EQ(Money::fromCents(2100), Money::fromDb(scalar(stagingDatabase(env.session()), S("SELECT EurBruto FROM RecPDA004"))));
}

TEST_F(ReviewWindow, AStagedBreakdownCanBeReadBeforeItIsPosted)
{
    // One staged breakdown row for device 004, covering times, money and counters as well as text
    // fields.
    test::stage(env.session(), "AvePDA", S("004"),
                {{S("Cliente"), S("00001")}, {S("Fecha"), Day}, {S("Hora"), QTime(9, 30)}, {S("Maquina"), S("M001")},
                 {S("Tecnico"), S("JUAN")}, {S("Tipo"), S("BILLETERO")}, {S("Estado"), S("REPARADA")},
                 {S("Llegada"), QTime(9, 45)}, {S("Salida"), QTime(10, 15)}, {S("Tiempo"), QTime(0, 30)},
                 {S("Gasto"), 12.5}, {S("Detalle"), S("Cambiado el lector")}, {S("CEntrada"), 1000.0},
                 {S("CSalida"), 100.0}, {S("C2Entrada"), 1010.0}, {S("C2Salida"), 104.0}, {S("Carga"), 20.0}});
    TFImporPDA w(env.session(), &windows);
    openWindow(w);
    w.deviceBox()->setCurrentText(S("004"));
    // Fields are found by object name "ave" plus the column; numbers show without decimals (1000.0
    // reads "1000") and values may be padded, hence trimmed().
    const std::pair<const char *, const char *> shown[] = {
        {"aveTipo", "BILLETERO"}, {"aveTecnico", "JUAN"}, {"aveEstado", "REPARADA"}, {"aveCliente", "00001"},
        {"aveNombreCli", "BAR UNO"}, {"aveCEntrada", "1000"}, {"aveC2Salida", "104"}};
    for (const auto &[name, value] : shown) {
        auto *e = w.findChild<QLineEdit *>(S(name));
        ASSERT_NE(nullptr, e) << name;
        EXPECT_EQ(S(value), e->text().trimmed()) << name;
        EXPECT_TRUE(e->isReadOnly()) << name;
    }
    // Time and money fields are only required to be filled, since their format is not pinned here.
    for (const char *name : {"aveLlegada", "aveSalida", "aveTiempo", "aveGasto", "aveCarga"})
        EXPECT_FALSE(w.findChild<QLineEdit *>(S(name))->text().isEmpty()) << name;
    auto *notes = w.findChild<QPlainTextEdit *>(S("aveDetalle"));
    ASSERT_NE(nullptr, notes);
    EXPECT_EQ(S("Cambiado el lector"), notes->toPlainText());
}

TEST_F(ReviewWindow, TheDetailOfCollectionsAndPaymentsIsPrintedFromTheWindow)
{
    // Device 006 has a staged collection and a staged cash movement, so the detail has both kinds
    // of section.
    test::stage(env.session(), "RecPDA", S("006"), test::stagedCollection(Day, S("00001"), S("M001"), S("E1"), 1000, 100));
    test::stage(env.session(), "ValPDA", S("006"), test::movement(S("00001"), Day, 0, 4321, S("VALE COBRADO")));
    TFImporPDA w(env.session(), &windows);
    w.deviceBox()->setCurrentText(S("006"));
    QString detail;
    int tagSeen = -1;
    // output does nothing so that only the detail report is captured.
    w.output = [](report::Layout &, int) {};
    w.outputDetail = [&](const std::vector<report::Layout *> &l, int tag) {
        detail = report::render(l)->dump();
        tagSeen = tag;
    };
    w.chooseDetail = [] { return std::optional<bool>(true); };
    w.liquidacion(1);
    EXPECT_EQ(1, tagSeen);
    // The movement's 4321 appears as "43,21", with a comma as decimal separator.
    for (const char *text : {"Movimientos financieros", "Movimientos de Vales de cambio", "VALE COBRADO", "43,21"})
        EXPECT_TRUE(detail.contains(S(text))) << text << "\n" << detail.toStdString();
}

TEST_F(ReviewWindow, TelemetryConnectionIsConfiguredAtShowButNeverConnected)
{
    struct Case {
        const char *base;
        bool configured;
    } cases[] = {{"", false}, {"telemetria", true}};
    for (const auto &c : cases) {
        execute(env.db(), S("UPDATE Perundal SET BDTelemetria = :b, DirBDTelemetria = '10.0.0.1', DirIntBDTelemetria = '10.0.0.2', "
                            "UserBDTelemetria = 'u', PuertoBDTelemetria = 3306"),
                {{S(":b"), S(c.base)}});
        TFImporPDA w(env.session(), &windows);
        openWindow(w);
        EXPECT_EQ(c.configured, w.review().telemetry().configured()) << c.base;
        // Showing the window reads the settings but never opens the connection, in either case.
        EXPECT_FALSE(w.review().telemetry().isOpen()) << c.base;
        // settings().database carries the configured name, or is empty when telemetry is not
        // configured.
        EXPECT_EQ(c.configured ? S("telemetria") : QString(), w.review().telemetry().settings().database);
    }
}

// The office's whole round: a route out through the export window, the device's answer read
// into staging and posted from the review window.
class DeviceWindowsOverFtp : public ReviewWindow {
protected:
    void SetUp() override
    {
        // When the server cannot start the test fails or is skipped; returning before the base
        // SetUp leaves it unseeded, and googletest then skips the test body.
        server.start();
        if (HasFatalFailure() || IsSkipped())
            return;
        ReviewWindow::SetUp();
        const FtpAccount a = server.account();
        // ID 'X' is the installation prefix in file names such as XDIS002.txt; FTPDISPOSITIVOS 1
        // switches device transfer to FTP with the server's own account.
        execute(env.db(), S("UPDATE Perundal SET ID = 'X', FTPDISPOSITIVOS = 1, DIRFTP = :h, USUARIOFTP = :u, PASSFTP = :p"),
                {{S(":h"), a.host}, {S(":u"), a.user}, {S(":p"), a.password}});
        // Machines are placed at client 00001 so posting their collections is accepted.
        execute(env.db(), S("UPDATE MAQUINAS SET Local = '00001'"));
    }
    test::FtpServer server;
};

TEST_F(DeviceWindowsOverFtp, ARouteGoesOutAndTheDevicesDataComesBackIntoTheMainTables)
{
    {
        TFExporPDA out(env.session(), &windows);
        ModalRunnerOverride run([](QDialog &) { return 0; });
        out.open(OpenRequest{});
        // Before a device is chosen the add button is disabled and the sending line is hidden.
        EXPECT_FALSE(out.addButton()->isEnabled());
        EXPECT_TRUE(out.sendingLine()->isHidden());
        out.deviceBox()->setCurrentText(S("002"));
        // exportar writes the route for device 002 to outPC/XDIS002.txt on the server.
        out.exportar();
        EXPECT_TRUE(QFile::exists(server.local(S("outPC/XDIS002.txt"))));
        EXPECT_TRUE(env.msg().last().contains(S("Exportación de datos realizada con éxito"))) << env.msg().last().toStdString();
        EXPECT_TRUE(out.addButton()->isEnabled());
        // cancelar disables the add button again.
        out.cancelar();
        EXPECT_FALSE(out.addButton()->isEnabled());
    }

    // The device's answer is built in memory: each add names a section and its columns, and rows
    // are appended to it; writeDeviceFile lays each section out as deviceSectionLayout gives it.
    DeviceFile answer;
    answer.installation = S("X");
    answer.device = S("002");
    answer.add(S("RecPDA"), {S("Fecha"), S("CodLocal"), S("Maquina"), S("Hora"), S("Entrada"), S("Salida"), S("EurEmpresa")}).rows
        << QVariantList{Day, S("00001"), S("M001"), QTime(10, 0), 1200.0, 800.0, test::euros(5000)};
    answer.add(S("EvenPDA"), {S("Fecha"), S("Breve"), S("Operario")}).rows << QVariantList{Day, S("VOLVER"), S("PEPE")};
    // The answer goes to inPC under the same name the route used.
    QFile in(server.local(S("inPC/XDIS002.txt")));
    ASSERT_TRUE(in.open(QIODevice::WriteOnly));
    in.write(writeDeviceFile(answer, [this](const QString &s) { return deviceSectionLayout(env.session(), s); }));
    in.close();

    TFImporPDA w(env.session(), &windows);
    openWindow(w);
    // Import stays disabled until a device is chosen.
    EXPECT_FALSE(w.importButton()->isEnabled());
    w.deviceBox()->setCurrentText(S("002"));
    ASSERT_TRUE(w.importButton()->isEnabled());
    w.importButton()->click();
    // A file once imported is removed from the server.
    EXPECT_FALSE(QFile::exists(server.local(S("inPC/XDIS002.txt"))));
    // Because events arrived, the import switches to the planning page.
    EXPECT_EQ(int(DeviceReview::Page::Planning), w.pages()->currentIndex());   // events came: they show
    EXPECT_EQ(S("DIS002  -  PEPE"), w.planningTitle()->text());
    ASSERT_TRUE(w.saveButton()->isEnabled());

    env.msg().answer(MsgResult::Yes);
    w.saveButton()->click();
    // Posting copies the staged collection into Recauda and the event into Even, then empties
    // RecPDA002 and disables save.
    EXPECT_EQ(1, scalar(env.db(), S("SELECT COUNT(*) FROM Recauda WHERE Maquina = 'M001'")).toInt());
    EXPECT_EQ(1, scalar(env.db(), S("SELECT COUNT(*) FROM Even WHERE Breve = 'VOLVER'")).toInt());
    EXPECT_EQ(0, scalar(stagingDatabase(env.session()), S("SELECT COUNT(*) FROM RecPDA002")).toInt());
    EXPECT_FALSE(w.saveButton()->isEnabled());
    EXPECT_TRUE(env.msg().last().contains(S("grabados"))) << env.msg().last().toStdString();
}

// A file the device sends again is told as such, nothing taken from it; a refused file is set
// aside when the user says so, and the device's next file comes in behind it.
TEST_F(DeviceWindowsOverFtp, AFileSentAgainIsToldSoAndARefusedOneIsSetAsideForTheNextToComeIn)
{
    // Writes a device file with one collection and one loan for the given day and client,
    // returning its bytes so the same content can be sent again.
    const auto put = [this](const char *name, const QDate &day, const char *client) {
        DeviceFile f;
        f.installation = S("X");
        f.device = S("002");
        f.add(S("RecPDA"), {S("Fecha"), S("CodLocal"), S("Maquina"), S("Entrada"), S("Salida")}).rows
            << QVariantList{day, S("00001"), S("M001"), 1200.0, 800.0};
        f.add(S("PrePDA"), {S("Cliente"), S("Fecha"), S("Debe"), S("Haber")}).rows
            << QVariantList{S(client), day, test::euros(0), test::euros(1000)};
        const QByteArray data = writeDeviceFile(f, [this](const QString &s) { return deviceSectionLayout(env.session(), s); });
        QFile in(server.local(S("inPC/") + S(name)));
        EXPECT_TRUE(in.open(QIODevice::WriteOnly));
        in.write(data);
        return data;
    };
    TFImporPDA w(env.session(), &windows);
    openWindow(w);
    w.deviceBox()->setCurrentText(S("002"));
    // The first file is imported alone and named in the confirmation.
    const QByteArray first = put("XDIS002_1.txt", Day, "00001");
    w.importButton()->click();
    EXPECT_EQ(S("Datos del dispositivo 002 importados: XDIS002_1.txt"), env.msg().last());

    // File _2 is a byte copy of _1; _3 names client 77777, which does not exist; _4 is valid and
    // dated later.
    QFile again(server.local(S("inPC/XDIS002_2.txt")));
    ASSERT_TRUE(again.open(QIODevice::WriteOnly));
    again.write(first);
    again.close();
    const QByteArray refused = put("XDIS002_3.txt", Day.addDays(1), "77777");
    put("XDIS002_4.txt", Day.addDays(2), "00001");
    env.msg().clear();
    // Yes answers the question whether to set the refused file aside.
    env.msg().answer(MsgResult::Yes);
    w.importButton()->click();
    // Three messages: the refusal question, the set-aside confirmation and the final summary.
    ASSERT_EQ(3u, env.msg().shown().size()) << env.msg().texts().join(S(" | ")).toStdString();
    const QString question = env.msg().shown().at(0).text;
    EXPECT_TRUE(question.startsWith(S("Fichero XDIS002_3.txt no válido, línea 7: el cliente 77777 no existe\n\n¿Desea apartar el "
                                      "fichero XDIS002_3.txt?")))
        << question.toStdString();
    // The import chooses the kept file's name, so it is read from the Apartados folder; its bytes
    // equal those refused.
    const QStringList aside = QDir(server.local(S("Apartados"))).entryList(QDir::Files);
    ASSERT_EQ(1, aside.size());
    EXPECT_EQ(DeviceImport::SetAsideDone.arg(S("XDIS002_3.txt"), S("Apartados"), aside.first()), env.msg().shown().at(1).text);
    QFile kept(server.local(S("Apartados/") + aside.first()));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(refused, kept.readAll());
    EXPECT_EQ(S("Datos del dispositivo 002 importados: XDIS002_4.txt\nYa se habían importado antes; no se ha tomado nada de ellos "
                "y se han quitado del servidor: XDIS002_2.txt"),
              env.msg().last());
    // After the run inPC holds nothing: _2 and _4 were removed and _3 moved aside.
    EXPECT_EQ(QStringList{}, QDir(server.local(S("inPC"))).entryList(QDir::Files));
    // Two loans are staged, from _1 and _4; _2 added nothing and _3 was set aside.
    EXPECT_EQ(2, scalar(stagingDatabase(env.session()), S("SELECT COUNT(*) FROM PrePDA002")).toInt());

    // Sent once more, alone: nothing is taken, and the window says so.
    again.open(QIODevice::WriteOnly);
    again.write(first);
    again.close();
    // A run that takes nothing still reports the removed duplicate.
    w.importButton()->click();
    EXPECT_EQ(S("No se ha importado nada del dispositivo 002.\nYa se habían importado antes; no se ha tomado nada de ellos y se "
                "han quitado del servidor: XDIS002_2.txt"),
              env.msg().last());

    // The machine taken away from the client since: the detail says the posting would refuse it.
    execute(env.db(), S("UPDATE MAQUINAS SET Local = NULL"));
    w.review().chooseDevice(S("002"));
    EXPECT_EQ(S("la máquina M001 no está instalada en ningún cliente"), w.collectionFault()->text());
    EXPECT_TRUE(w.collectionFault()->isVisibleTo(&w));
}

// A loan equal to one taken before from another file may be a second one: after the import the
// window asks, naming both files and lines, and takes it when the user says so; its file leaves
// the server at the next import.
TEST_F(DeviceWindowsOverFtp, ALoanEqualToOneFromAnotherFileIsTakenWhenTheUserSaysSo)
{
    DeviceFile f;
    f.installation = S("X");
    f.device = S("002");
    f.add(S("PrePDA"), {S("Cliente"), S("Fecha"), S("Haber")}).rows << QVariantList{S("00001"), Day, test::euros(5000)};
    const QByteArray data = writeDeviceFile(f, [this](const QString &s) { return deviceSectionLayout(env.session(), s); });
    const auto put = [&](const char *name) {
        QFile in(server.local(S("inPC/") + S(name)));
        ASSERT_TRUE(in.open(QIODevice::WriteOnly));
        in.write(data);
    };
    TFImporPDA w(env.session(), &windows);
    openWindow(w);
    w.deviceBox()->setCurrentText(S("002"));
    put("XDIS002_1.txt");
    w.importButton()->click();
    put("XDIS002_2.txt");
    env.msg().clear();
    w.importButton()->click();   // every answer "Sí"
    // Two messages: the summary saying _2 stays on the server until its held row is decided, and
    // the HeldRowQuestion for that row.
    ASSERT_EQ(2u, env.msg().shown().size()) << env.msg().texts().join(S(" | ")).toStdString();
    EXPECT_TRUE(env.msg().shown().at(0).text.contains(S("Quedan en el servidor hasta que decida sobre sus filas: XDIS002_2.txt")))
        << env.msg().shown().at(0).text.toStdString();
    // The day is shown as dd/MM/yyyy and the Haber of 5000 as "50,00 €".
    EXPECT_EQ(HeldRowQuestion.arg(S("Préstamo de recaudación del %1, cliente 00001 (Haber 50,00 €)\n"
                                    "XDIS002_2.txt, línea 4: igual a la de XDIS002_1.txt, línea 4")
                                      .arg(Day.toString(S("dd/MM/yyyy")))),
              env.msg().shown().at(1).text);
    // After Yes, both loans are staged.
    EXPECT_EQ(2, scalar(stagingDatabase(env.session()), S("SELECT COUNT(*) FROM PrePDA002")).toInt());
    // The next import removes _2 from the server, leaving inPC empty.
    w.importButton()->click();
    EXPECT_EQ(QStringList{}, QDir(server.local(S("inPC"))).entryList(QDir::Files));
}

// A staged collection's date changed in the window ("Fecha", then "Grabar") is posted with its
// board memo and counters under the new date; none stay behind.
TEST_F(DeviceWindowsOverFtp, ACollectionsDateChangedInTheReviewTakesItsCompanionsToThePosting)
{
    DeviceFile f;
    f.installation = S("X");
    f.device = S("002");
    // A collection with its board memo and counters, all for the same machine, day and client.
    f.add(S("RecPDA"), {S("Fecha"), S("CodLocal"), S("Maquina"), S("Hora"), S("Entrada"), S("Salida"), S("EurEmpresa")}).rows
        << QVariantList{Day, S("00001"), S("M001"), QTime(10, 0), 1200.0, 800.0, test::euros(5000)};
    f.add(S("AuxPlacaAux"), {S("Maquina"), S("Fecha"), S("CodLocal"), S("Notas")}).rows
        << QVariantList{S("M001"), Day, S("00001"), S("PLACA CAMBIADA")};
    f.add(S("ContadoresAux"), {S("Maquina"), S("Fecha"), S("CodLocal"), S("Hora"), S("ContEnt100")}).rows
        << QVariantList{S("M001"), Day, S("00001"), QTime(10, 0), 12LL};
    QFile in(server.local(S("inPC/XDIS002.txt")));
    ASSERT_TRUE(in.open(QIODevice::WriteOnly));
    in.write(writeDeviceFile(f, [this](const QString &s) { return deviceSectionLayout(env.session(), s); }));
    in.close();

    TFImporPDA w(env.session(), &windows);
    openWindow(w);
    w.deviceBox()->setCurrentText(S("002"));
    w.importButton()->click();
    auto *fecha = qobject_cast<QLineEdit *>(w.collectionField(S("Fecha")));
    ASSERT_NE(nullptr, fecha);
    // Typed as a user does: the date's digits over what the box holds.
    fecha->setFocus(Qt::MouseFocusReason);
    // Ctrl+A selects what the box holds, the digits are typed day, month, year, and Tab leaves the
    // field so the edit is taken; processEvents lets queued handling run before saving.
    QTest::keyClick(fecha, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(fecha, S("30112026"));
    QTest::keyClick(fecha, Qt::Key_Tab);
    QCoreApplication::processEvents();
    env.msg().answer(MsgResult::Yes);
    w.saveButton()->click();
    EXPECT_TRUE(env.msg().last().contains(S("grabados"))) << env.msg().last().toStdString();
    // The collection, memo and counters are all posted under the day before Day.
    EXPECT_EQ(1, scalar(env.db(), S("SELECT COUNT(*) FROM Recauda WHERE Fecha = '2026-11-30'")).toInt());
    EXPECT_EQ(1, scalar(env.db(), S("SELECT COUNT(*) FROM AuxPlaca WHERE Fecha = '2026-11-30' AND memo1 = 'PLACA CAMBIADA'")).toInt());
    EXPECT_EQ(1, scalar(env.db(), S("SELECT COUNT(*) FROM ContadoresGPRS WHERE Fecha = '2026-11-30' AND ContEnt100 = 12")).toInt());
    // The Aux tables in the main database are left empty after posting.
    for (const char *t : {"AuxPlacaAux", "ContadoresAux"})
        EXPECT_EQ(0, scalar(env.db(), S("SELECT COUNT(*) FROM ") + S(t)).toInt()) << t;
    // Posting leaves no broken invariant in the main database.
    EXPECT_EQ(test::brokenInvariants(env.db()), QStringList());
}

// Answering "No" to setting a refused file aside still ends the run with what it did: the file
// sent again that it removed and the files it staged before the refused one.
TEST_F(DeviceWindowsOverFtp, ARunStoppedAtARefusedFileKeptInPlaceStillSaysWhatItDid)
{
    const auto put = [this](const char *name, const QDate &day, const char *client) {
        DeviceFile f;
        f.installation = S("X");
        f.device = S("002");
        f.add(S("PrePDA"), {S("Cliente"), S("Fecha"), S("Debe"), S("Haber")}).rows
            << QVariantList{S(client), day, test::euros(0), test::euros(1000)};
        const QByteArray data = writeDeviceFile(f, [this](const QString &s) { return deviceSectionLayout(env.session(), s); });
        QFile in(server.local(S("inPC/") + S(name)));
        EXPECT_TRUE(in.open(QIODevice::WriteOnly));
        in.write(data);
        return data;
    };
    TFImporPDA w(env.session(), &windows);
    openWindow(w);
    w.deviceBox()->setCurrentText(S("002"));
    put("XDIS002_1.txt", Day, "00001");
    w.importButton()->click();

    // _1 is written again with the content already imported; _2 and _3 are valid, _4 names a
    // missing client.
    put("XDIS002_1.txt", Day, "00001");   // sent again
    put("XDIS002_2.txt", Day.addDays(1), "00001");
    put("XDIS002_3.txt", Day.addDays(2), "00001");
    put("XDIS002_4.txt", Day.addDays(3), "77777");
    env.msg().clear();
    // No keeps the refused file in place instead of setting it aside.
    env.msg().answer(MsgResult::No);
    w.importButton()->click();
    // Only the refusal question and the summary appear, with no set-aside confirmation.
    ASSERT_EQ(2u, env.msg().shown().size()) << env.msg().texts().join(S(" | ")).toStdString();
    EXPECT_TRUE(env.msg().shown().at(0).text.startsWith(S("Fichero XDIS002_4.txt no válido"))) << env.msg().shown().at(0).text.toStdString();
    EXPECT_EQ(S("Datos del dispositivo 002 importados: XDIS002_2.txt, XDIS002_3.txt\nYa se habían importado antes; no se ha tomado "
                "nada de ellos y se han quitado del servidor: XDIS002_1.txt"),
              env.msg().last());
    // Only the refused _4 stays in inPC.
    EXPECT_EQ(QStringList{S("XDIS002_4.txt")}, QDir(server.local(S("inPC"))).entryList(QDir::Files));
    // Three loans: the first import's plus those of _2 and _3.
    EXPECT_EQ(3, scalar(stagingDatabase(env.session()), S("SELECT COUNT(*) FROM PrePDA002")).toInt());
    EXPECT_EQ(test::brokenInvariants(env.db()), QStringList());
}

TEST_F(ReviewWindow, ExportChoicesZonesAndTypeFollowTheControls)
{
    execute(env.db(), S("INSERT INTO Zonas (Zona) VALUES ('NORTE')"));
    execute(env.db(), S("INSERT INTO Zonas (Zona) VALUES ('SUR')"));
    // The fake zone picker answers every request with both zones as picked codes.
    windows.add(S("TFZonaSel"), [](const OpenRequest &r) {
        r.onPick(presets({{pick::Codes, QStringList{S("NORTE"), S("SUR")}}}));
    });
    TFExporPDA w(env.session(), &windows);
    ModalRunnerOverride run([](QDialog &) { return 0; });
    w.open(OpenRequest{});
    w.zonesEdit()->setText(S("NORTE"));
    // Picking several zones empties the single-zone edit and fills choices().zonas.
    w.pickZones();
    EXPECT_EQ(QString(), w.zonesEdit()->text());   // several zones: the edit empties
    EXPECT_EQ((QStringList{S("NORTE"), S("SUR")}), w.choices().zonas);
    w.zoneBox()->setCurrentText(S("SUR"));
    // Qt emits activated only on user interaction, so setCurrentText needs it emitted by hand.
    emit w.zoneBox()->activated(w.zoneBox()->currentIndex());
    EXPECT_EQ(S("SUR"), w.choices().zona);          // one zone wins over the list
    EXPECT_TRUE(w.choices().zonas.isEmpty());
    EXPECT_EQ((QStringList{S("NORTE"), S("SUR")}), w.zoneList());   // kept until the next pick

    w.kind(RouteChoices::Kind::ConfFtp)->setChecked(true);
    w.iphone()->setChecked(true);
    EXPECT_TRUE(w.kind(RouteChoices::Kind::Todo)->isChecked());
    EXPECT_EQ(DeviceType::Iphone, w.choices().type);

    // Exporting with no device shows a message instead.
    w.exportar();   // no device
    EXPECT_EQ(S("Falta el número de dispositivo"), env.msg().last());
}

TEST_F(ReviewWindow, OpeningTheExportWindowFirstLetsTheDeviceGo)
{
    test::stage(env.session(), "RecPDA", S("002"), test::stagedCollection(Day, S("00001"), S("M001"), S("E1"), 1000, 100));
    QString deviceWhenOpened = S("?");
    TFImporPDA *review = nullptr;
    // The fake export window records which device the review still held when it was opened; review
    // is set just after construction.
    windows.add(S("TFExporPDA"), [&](const OpenRequest &) { deviceWhenOpened = review->review().device(); });
    TFImporPDA w(env.session(), &windows);
    review = &w;
    openWindow(w);
    w.deviceBox()->setCurrentText(S("002"));
    ASSERT_TRUE(w.exportButton()->isEnabled());
    w.exportButton()->click();
    // The device was released before the export window opened: the box is empty and save is
    // disabled.
    EXPECT_EQ(QString(), deviceWhenOpened);
    EXPECT_EQ(QString(), w.deviceBox()->currentText());
    EXPECT_FALSE(w.saveButton()->isEnabled());
}

TEST_F(ReviewWindow, HelpOpensTheTopicOfEachDeviceWindow)
{
    QString topic;
    // The fake help window records the Topic preset of each request.
    windows.add(S("TFAyuda"), [&](const OpenRequest &r) { topic = r.preset(preset::Topic).toString(); });
    TFImporPDA w(env.session(), &windows);
    // Help works without opening the window; each window asks for its own topic.
    w.ayuda();
    EXPECT_EQ(S("PDAIN"), topic);
    TFExporPDA x(env.session(), &windows);
    x.ayuda();
    EXPECT_EQ(S("PDAOUT"), topic);
}

} // namespace
