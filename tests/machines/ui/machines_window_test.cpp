/*
 * Tests the machines window TFMaquinas directly, outside the registry. Each test builds it on a
 * fixture session, calls prepare with an OpenRequest whose mode and presets choose the page and
 * machine, and calls finish to close it. finish cancels unsaved edits and returns the mode to 0.
 * The fixture logs in a user at a chosen level and inserts machines 0001 (type B at 99999), 0002
 * (type A at 00007) and 0003 (type X at 99998). The tests cover opening modes, navigator buttons
 * and pages by level and rights, counter panels by type and Activo, the storage filter kept
 * between openings, creating and deleting through the navigator, the yearly chart, the hopper
 * ledger button, UI texts, pasting into the guide and the history sums after a lost server
 * connection.
 */
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QToolTip>
#include <QLabel>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <gtest/gtest.h>
#include <QTest>

#include "machines/ui/machines_windows.h"
#include "machines/ui/machines_window.h"
#include "machines/ui/hopper_window.h"
#include "platform/dataset.h"
#include "platform/database.h"
#include "platform/ui/db_navigator.h"
#include "platform/ui/window_registry.h"
#include "support/session_on_server.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::machines;

namespace {

// Each test gets a fresh environment and registry, so rights and rows set by one test never reach
// another.
struct Fixture {
    test::TestEnv env;
    WindowRegistry windows;

    // The password given here is the one typed back when the navigator deletes a machine.
    Fixture(int nivel = 5)
    {
        env.addUser(QStringLiteral("Ana"), nivel, QStringLiteral("secreta"));
        env.login(QStringLiteral("Ana"));
        machine("0001", "B", "99999");
        machine("0002", "A", "00007");
        machine("0003", "X", "99998");
    }
    void machine(const char *codigo, const char *tipo, const char *local)
    {
        execute(env.db(), QStringLiteral("INSERT INTO MAQUINAS (Codigo, Tipo, Local, Modelo, Empresa, Activo) "
                                         "VALUES (:c, :t, :l, 'M', 'E', 'SI')"),
                {{":c", codigo}, {":t", tipo}, {":l", local}});
    }
    // An empty code leaves out the Code preset, so the window stays on its first machine.
    OpenRequest request(int mode, const QString &codigo = {})
    {
        OpenRequest r;
        r.mode = mode;
        if (!codigo.isEmpty())
            r.setPreset(preset::Code, codigo);
        return r;
    }
};

// Reads the code of the record the window currently shows.
QString current(TFMaquinas &w)
{
    return w.maquinas().field(QStringLiteral("Codigo")).asString();
}

} // namespace

TEST(MachinesWindow, OpeningModesChooseThePageAndTheMachine)
{
    Fixture f;
    TFMaquinas w(f.env.session(), f.windows);
    struct Case {
        int mode;
        const char *codigo;
        int page;
        const char *shown;
    } cases[] = {
        {0, "", TFMaquinas::General, "0001"},
        {1, "0002", TFMaquinas::General, "0002"},
        {1, "0404", TFMaquinas::General, "0001"},   // unknown machine: the first stays
        {2, "", TFMaquinas::Graficos, "0001"},
        {3, "", TFMaquinas::Historico, "0001"},
        {4, "", TFMaquinas::Financiero, "0001"},
        {5, "0002", TFMaquinas::Controles, "0002"},
        {6, "", TFMaquinas::GestionHopper, "0001"},
        {7, "0002", TFMaquinas::GestionHopper, "0002"},
    };
    for (const auto &c : cases) {
        // One window is reused for every case, so finish must fully reset it before the next
        // prepare.
        w.prepare(f.request(c.mode, QString::fromLatin1(c.codigo)));
        EXPECT_EQ(w.pages()->currentIndex(), c.page) << c.mode;
        EXPECT_EQ(current(w).toStdString(), c.shown) << c.mode;
        w.finish();
        EXPECT_EQ(w.mode(), 0);
    }
}

TEST(MachinesWindow, NavigatorAndPagesFollowLevelAndRights)
{
    // A level-1 user without right 201 gets only these buttons.
    constexpr int Low = nav::First | nav::Prior | nav::Next | nav::Last | nav::Insert | nav::Post | nav::Cancel;
    struct Case {
        int nivel;
        std::optional<int> ex1_201, ex2_201;
        int mask;
        bool linkFields;
    } cases[] = {
        {1, std::nullopt, std::nullopt, Low, false},     // 201 absent: the level decides
        {2, std::nullopt, std::nullopt, nav::FullSet, true},
        {1, 0, 1, nav::FullSet, false},                  // 201 present, may modify: full set
        {5, 0, 6, nav::BrowseSet, true},                 // 201 present, may not modify
    };
    for (const auto &c : cases) {
        Fixture f(c.nivel);
        // When a case gives no value for right 201, it is left absent and the user level decides.
        if (c.ex1_201)
            f.env.setRight(201, c.ex1_201, c.ex2_201);
        // The planning is there: only the rights decide its button.
        f.windows.add(QStringLiteral("TFPlaning"), [](const OpenRequest &) {});
        TFMaquinas w(f.env.session(), f.windows);
        w.prepare(f.request(0));
        EXPECT_EQ(w.navigator()->visibleButtons(), c.mask) << c.nivel;
        // The link fields are judged by whether the container of EditLibC2 is hidden.
        EXPECT_EQ(!w.widgetNamed("EditLibC2")->parentWidget()->isHidden(), c.linkFields) << c.nivel;
        // The planning button is disabled exactly when the navigator only browses.
        EXPECT_EQ(w.widgetNamed("BotonPlanning")->isEnabled(), c.mask != nav::BrowseSet);
        w.finish();
    }

    // At level 3 with these rights, the Controles and Graficos pages are hidden, expenses are
    // read-only and the hopper control is disabled.
    Fixture f(3);
    f.env.setRight(205, 4, 4);
    f.env.setRight(215, 9, 9);
    f.env.setRight(220, 1, 5);
    f.env.setRight(225, 1, 5);
    TFMaquinas w(f.env.session(), f.windows);
    w.prepare(f.request(2));
    EXPECT_FALSE(w.pageVisible(TFMaquinas::Controles));
    EXPECT_TRUE(w.pageVisible(TFMaquinas::Historico));
    EXPECT_FALSE(w.pageVisible(TFMaquinas::Graficos));
    EXPECT_TRUE(w.pageVisible(TFMaquinas::Financiero));
    EXPECT_FALSE(w.expensesEditable());
    EXPECT_FALSE(w.widgetNamed("BotonControlHopper")->isEnabled());
    // The chart page is hidden, so mode 2 stays on the first page.
    EXPECT_EQ(w.pages()->currentIndex(), TFMaquinas::General);
    w.finish();
}

TEST(MachinesWindow, CounterPanelAndHopperFollowTheMachineType)
{
    Fixture f;
    TFMaquinas w(f.env.session(), f.windows);
    // Machine 0002 is of type A, so its counters use the three-counter panel and its hopper field
    // is disabled.
    w.prepare(f.request(1, "0002"));
    auto *panels = qobject_cast<QStackedWidget *>(w.widgetNamed("PanelContadores"));
    ASSERT_NE(panels, nullptr);
    // A type A machine shows its three counters from the first showing on.
    EXPECT_EQ(panels->currentWidget()->objectName(), QStringLiteral("PanelAJ"));
    EXPECT_FALSE(w.widgetNamed("EditHopperAut")->isEnabled());
    EXPECT_TRUE(w.widgetNamed("EditAJ_EntradaAJ2")->isEnabled());

    // Showing 0001, of type B, switches to the entry/exit panel, enables the hopper field and
    // disables EditJuego.
    ASSERT_TRUE(w.showMachine("0001"));
    EXPECT_EQ(panels->currentWidget()->objectName(), QStringLiteral("PanelEntradaSalida"));
    EXPECT_TRUE(w.widgetNamed("EditHopperAut")->isEnabled());
    EXPECT_FALSE(w.widgetNamed("EditJuego")->isEnabled());

    // Switching the counters off locks them while the record is edited.
    w.maquinas().edit();
    // Setting Activo to anything other than SI disables the counter and step fields at once, while
    // still in edit.
    w.maquinas().setValue("Activo", "NO");
    EXPECT_FALSE(w.widgetNamed("EditSalida1")->isEnabled());
    EXPECT_FALSE(w.widgetNamed("EditPaso")->isEnabled());
    // Type E enables EditJuego on the same record.
    w.maquinas().setValue("Tipo", "E");
    EXPECT_TRUE(w.widgetNamed("EditJuego")->isEnabled());
    w.finish();
    // Closing cancels what was not saved.
    EXPECT_EQ(scalar(f.env.db(), "SELECT Tipo FROM MAQUINAS WHERE Codigo = '0001'").toString(), QStringLiteral("B"));
}

TEST(MachinesWindow, StorageFilterIsKeptBetweenOpenings)
{
    Fixture f;
    TFMaquinas w(f.env.session(), f.windows);
    w.prepare(f.request(0));
    auto *almacen = qobject_cast<QCheckBox *>(w.widgetNamed("VerAlmacen"));
    // 0003 at 99998 is hidden at first, so two of the three machines are listed.
    EXPECT_EQ(w.maquinas().recordCount(), 2);   // the scrapyard starts hidden
    // Ticking VerAlmacen also hides 0001, which sits at 99999, and leaves only 0002.
    almacen->click();
    EXPECT_EQ(w.maquinas().recordCount(), 1);
    EXPECT_EQ(current(w), QStringLiteral("0002"));
    w.finish();
    // The filter survives finish. The requested 0001 stays hidden, so the window remains on 0002.
    w.prepare(f.request(1, "0001"));
    EXPECT_EQ(w.maquinas().recordCount(), 1);
    EXPECT_EQ(current(w), QStringLiteral("0002"));
    w.finish();
}

TEST(MachinesWindow, NewMachineIsCreatedEditedAndDeletedThroughTheNavigator)
{
    Fixture f;
    TFMaquinas w(f.env.session(), f.windows);
    w.prepare(f.request(0));
    w.navigator()->click(DbNavigator::Insert);
    auto *codigo = qobject_cast<QLineEdit *>(w.widgetNamed("EditCodigo"));
    // A new record's code can be typed until it is posted, and is read-only afterwards.
    EXPECT_FALSE(codigo->isReadOnly());
    w.maquinas().setValue("Codigo", "0009");
    w.maquinas().setValue("Tipo", "J");
    w.maquinas().setValue("Modelo", "M");
    w.navigator()->click(DbNavigator::Post);
    // Posting without Empresa shows the message and keeps the record in edit, so the user can fill
    // it in.
    EXPECT_EQ(f.env.msg().last(), QStringLiteral("EMPRESA ES UN CAMPO OBLIGATORIO"));
    EXPECT_TRUE(w.maquinas().isEditing());
    w.maquinas().setValue("Empresa", "E");
    w.navigator()->click(DbNavigator::Post);
    EXPECT_FALSE(w.maquinas().isEditing());
    EXPECT_TRUE(codigo->isReadOnly());
    // The machine was saved without a location, and the stored Local is 99999.
    EXPECT_EQ(scalar(f.env.db(), "SELECT Local FROM MAQUINAS WHERE Codigo = '0009'").toString(), QStringLiteral("99999"));

    // Deletion asks for confirmation and then the password. Both answers are queued before the
    // click.
    f.env.msg().answer(MsgResult::Yes);
    f.env.msg().answerText(QStringLiteral("secreta"));
    w.navigator()->click(DbNavigator::Delete);
    EXPECT_EQ(scalar(f.env.db(), "SELECT COUNT(*) FROM MAQUINAS WHERE Codigo = '0009'").toInt(), 0);
    w.finish();
}

TEST(MachinesWindow, ChartDrawsTheMonthsOfTheChosenYear)
{
    Fixture f;
    // A single February 2024 row with EurBruto 80 makes month 2 of that year read 80.
    execute(f.env.db(), "INSERT INTO Recauda (Fecha, CodLocal, Maquina, EurBruto, EurEmpresa, EurTasas, DiasMedias) "
                        "VALUES ('2024-02-03', '00007', '0001', 80, 30, 5, 8)");
    TFMaquinas w(f.env.session(), f.windows);
    w.prepare(f.request(2));
    auto *anyo = qobject_cast<QComboBox *>(w.widgetNamed("EditAnyo"));
    EXPECT_EQ(anyo->currentText(), QStringLiteral("2026"));   // the current year, past a fixed list's end
    anyo->setCurrentText("2024");
    // Drawing ticks the collections series and disables the draw button until something changes.
    w.drawChart();
    EXPECT_EQ(w.chartYear().collection(2), 80.0);
    EXPECT_TRUE(qobject_cast<QCheckBox *>(w.widgetNamed("Ver_Recaudaciones"))->isChecked());
    EXPECT_FALSE(w.widgetNamed("BotonGrafico")->isEnabled());
    // Another machine closes the chart until it is drawn again.
    w.showMachine("0002");
    EXPECT_TRUE(w.widgetNamed("BotonGrafico")->isEnabled());
    // After switching machines, month 2 holds no value, no longer the previous machine's 80.
    EXPECT_EQ(w.chartYear().collection(2), std::nullopt);
    w.finish();
}

TEST(MachinesWindow, HopperControlOpensTheLedgerOnlyForHopperTypes)
{
    Fixture f;
    QStringList opened;
    // The stub stands in for the ledger window and records which machine it was opened for.
    f.windows.add(QStringLiteral("TFHopper"), [&](const OpenRequest &r) {
        opened << r.preset(preset::Machine).toString();
    });
    // This zero-amount load row has disappeared once the ledger opens, even though the stub itself
    // does nothing with it.
    execute(f.env.db(), "INSERT INTO Hopper (Maquina, Fecha, Concepto, Importe) VALUES ('0001', '2026-01-01', 'CARGA HOPPER', 0)");
    TFMaquinas w(f.env.session(), f.windows);
    w.prepare(f.request(1, "0002"));
    auto *button = qobject_cast<QPushButton *>(w.widgetNamed("BotonControlHopper"));
    button->click();
    // Type A is refused with a message, and the stub is never called.
    EXPECT_EQ(f.env.msg().last(), QStringLiteral("SOLO DISPONIBLE PARA MÁQUINAS TIPO B y X"));
    EXPECT_TRUE(opened.isEmpty());
    w.showMachine("0001");
    button->click();
    EXPECT_EQ(opened, QStringList{"0001"});
    EXPECT_EQ(scalar(f.env.db(), "SELECT COUNT(*) FROM Hopper").toInt(), 0);
    // A machine with a telemetry board has its hopper checked by the board.
    w.maquinas().edit();
    // Setting an IMEI while in edit hides the ledger button and makes the automatic hopper field
    // read-only.
    w.maquinas().setValue("IMEI", "35000");
    EXPECT_TRUE(button->isHidden());
    EXPECT_TRUE(qobject_cast<QLineEdit *>(w.widgetNamed("EditHopperAut"))->isReadOnly());
    w.finish();
}

TEST(MachinesWindow, RegisteredAsResidentWindow)
{
    test::TestEnv env;
    WindowRegistry windows;
    registerWindows(windows, env.session());
    // Registration must make the window openable by this name.
    EXPECT_TRUE(windows.has(QStringLiteral("TFMaquinas")));
}

TEST(MachinesWindow, CountersAreLockedAndSayWhyUnlessActivoIsSI)
{
    Fixture f;
    // A model that leaves "Lectura de contadores activa" empty hands its machines an empty Activo.
    execute(f.env.db(), "INSERT INTO Modelos (Codigo, Modelo, Paso1) VALUES ('M', 'SIN LECTURA', 0.2)");
    TFMaquinas w(f.env.session(), f.windows);
    // Mode 5 opens on the Controles page. The window is shown so the note's isVisible can become
    // true.
    w.prepare(f.request(5, "0001"));
    w.show();
    auto *note = w.widgetNamed("AvisoContadores");
    ASSERT_NE(note, nullptr);

    // Typed keys reach a counter only while it may be typed.
    const auto typeInto = [&](const char *edit) {
        // Selecting all before typing makes a successful entry replace the preset 5 with 777.
        auto *e = qobject_cast<QLineEdit *>(w.widgetNamed(QString::fromLatin1(edit)));
        e->setFocus();
        e->selectAll();
        QTest::keyClicks(e, "777");
    };
    const struct {
        const char *machine, *activo, *edit, *field;
        bool typed;
    } cases[] = {
        {"0001", "NO", "EditEntrada1", "Entrada1", false},
        {"0001", "", "EditSalida1", "Salida1", false},
        {"0001", "", "EditPaso", "Paso", false},
        {"0002", "NO", "EditAJ_EntradaAJ2", "EntradaAJ2", false},   // the three counters of an A machine
        {"0001", "SI", "EditEntrada1", "Entrada1", true},
        {"0002", "SI", "EditAJ_EntradaAJ2", "EntradaAJ2", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.machine) + " Activo '" + c.activo + "' " + c.edit);
        ASSERT_TRUE(w.showMachine(QString::fromLatin1(c.machine)));
        w.maquinas().edit();
        // An empty activo in the table becomes a null value, which is how the model above leaves
        // Activo.
        w.maquinas().setValue("Activo", *c.activo ? QVariant(QString::fromLatin1(c.activo)) : QVariant());
        w.maquinas().setValue(QString::fromLatin1(c.field), 5);
        typeInto(c.edit);
        // If the field still reads 5, the keys were refused. If it reads 777, they got in.
        EXPECT_EQ(w.maquinas().field(QString::fromLatin1(c.field)).asInt(), c.typed ? 777 : 5);
        EXPECT_EQ(note->isVisible(), !c.typed);
        // A locked counter carries a tooltip explaining why, while an editable one has none.
        EXPECT_EQ(w.widgetNamed(QString::fromLatin1(c.edit))->toolTip().isEmpty(), c.typed);
        // Cancelling before the next case keeps the case's values from being saved.
        w.maquinas().cancel();
    }

    // A new machine reads its counters; choosing the model above switches them off, and says so.
    w.navigator()->click(DbNavigator::Insert);
    // A new machine starts with Activo set to SI.
    EXPECT_EQ(w.maquinas().field("Activo").asString(), QStringLiteral("SI"));
    EXPECT_TRUE(w.widgetNamed("EditEntrada1")->isEnabled());
    EXPECT_FALSE(note->isVisible());
    auto *modelo = qobject_cast<QComboBox *>(w.widgetNamed("EditModelo"));
    // activated is emitted by hand because changing the index in code does not emit it. The
    // model's empty setting is then copied into Activo.
    emit modelo->activated(modelo->findData(QStringLiteral("M")));
    EXPECT_EQ(w.maquinas().field("Activo").asString(), QString());
    EXPECT_FALSE(w.widgetNamed("EditEntrada1")->isEnabled());
    EXPECT_TRUE(note->isVisible());
    w.finish();
}

// The texts the users read on the machines window and the hopper ledger window.
TEST(MachinesWindow, HintsAndCaptionsReadAsTheProgramWritesThem)
{
    Fixture f;
    TFMaquinas w(f.env.session(), f.windows);
    w.prepare(f.request(1, "0001"));
    Dataset maquinas(f.env.db(), "MAQUINAS");
    maquinas.open();
    // The ledger window is built on its own dataset over MAQUINAS, separate from the machine
    // window's one.
    TFHopper h(f.env.session(), maquinas);
    auto *title = h.findChild<QLabel *>("LabelTitulo");
    ASSERT_TRUE(title);
    const struct {
        const char *what;
        QString shown;
        const char *text;
    } cases[] = {
        {"hint of \"Configurar alarmas GPRS\"", w.widgetNamed("BotonAlarmasGPRS")->toolTip(),
         "Si la máquina tiene un hopper inferior a los configurados, aparecerá en el listado de alarmas de hopper, dentro de los "
         "listados de telemetría"},
        {"hopper ledger's caption", h.windowTitle(), "Control de movimientos de Hopper "},
        {"hopper ledger's title", title->text(), "CONTROL DE HOPPER"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.shown, QString::fromUtf8(c.text)) << c.what;
    w.finish();
}

// A paste into the machine's guide (ten characters) becomes one line first, then is cut to the
// width, and the cut is told as a key typed into a full box is: by the keys and by the box's
// own menu. A paste that fits says nothing.
TEST(MachinesWindow, APasteIntoTheGuideIsOneLineThenCutToItsWidthAndTheCutIsTold)
{
    Fixture f;
    TFMaquinas w(f.env.session(), f.windows);
    w.prepare(f.request(0));
    w.show();
    // The window must be exposed before focus, key shortcuts and tooltips work on it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    auto *guia = qobject_cast<QLineEdit *>(w.widgetNamed("EditGuia"));
    ASSERT_NE(guia, nullptr);
    ASSERT_EQ(guia->maxLength(), 10);

    guia->setFocus();
    // A tip of its own before each paste: what shows after it is what the paste told.
    const auto markTip = [guia] { QToolTip::showText(guia->mapToGlobal(QPoint(0, 0)), QStringLiteral("·"), guia); };
    markTip();
    // The line break and the tab each become one space, giving 18 characters. The first 10 are
    // kept, which ends on the S of the second line.
    QApplication::clipboard()->setText(QStringLiteral("BAR PEPE\r\nSEGUNDA\tX"));
    QTest::keyClick(guia, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(guia->text(), QStringLiteral("BAR PEPE S"));
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Máximo 10 caracteres"));

    // "Pegar" from the box's menu, over the whole text.
    markTip();
    guia->selectAll();
    QApplication::clipboard()->setText(QStringLiteral("GUÍA\r\nDOS\tTRES"));
    // The context menu is opened with a synthetic event. The menu it pops up becomes the active
    // popup widget.
    QContextMenuEvent menuAsked(QContextMenuEvent::Mouse, QPoint(5, 5), guia->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(guia, &menuAsked);
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    QAction *pegar = nullptr;
    for (QAction *a : menu->actions())
        if (a->text().endsWith(QLatin1Char('\t') + QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText)))
            pegar = a;
    ASSERT_NE(pegar, nullptr);
    pegar->trigger();
    menu->close();
    // From the 13 characters left after the breaks become spaces, the first 10 are kept, ending on
    // the T of the third word.
    EXPECT_EQ(guia->text(), QStringLiteral("GUÍA DOS T"));
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Máximo 10 caracteres"));

    // What fits goes in whole and says nothing.
    markTip();
    guia->selectAll();
    // The trailing line break leaves no trailing space, so the text fits in 3 characters and no
    // tip appears.
    QApplication::clipboard()->setText(QStringLiteral("G-1\r\n"));
    QTest::keyClick(guia, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(guia->text(), QStringLiteral("G-1"));
    EXPECT_EQ(QToolTip::text(), QStringLiteral("·"));

    QApplication::clipboard()->setText(QStringLiteral("BAR PEPE\r\nSEGUNDA\tX"));
    guia->selectAll();
    QTest::keyClick(guia, Qt::Key_V, Qt::ControlModifier);
    // Posting saves the cut text as it stands, with no message about its length.
    w.navigator()->click(DbNavigator::Post);
    EXPECT_EQ(scalar(f.env.db(), "SELECT Guia FROM MAQUINAS WHERE Codigo = '0001'").toString(), QStringLiteral("BAR PEPE S"));
    EXPECT_EQ(f.env.msg().texts(), QStringList{});
    w.finish();
}

// "Acumulado Bruto" and "Acumulado Empresa" of the history's page shown while the server is
// gone: empty, never the sums of the machine shown before (0001's 100,00 under 0002, which has
// no collections); once the server answers, the machine's own.
TEST(MachinesWindowServerLoss, TheHistorysSumsThatCouldNotBeReadShowEmpty)
{
    // Without a test MariaDB server, this test is skipped rather than failed.
    if (!test::SharedDatabase::serverAvailable())
        GTEST_SKIP() << "no test MariaDB server (scripts/ravelmon.sh test starts one)";
    // Machine 0001 has a single collection of 100 gross and 40 company. Machine 0002, at another
    // location, has none.
    test::SessionOnServer w([](Database &db) {
        execute(db, QStringLiteral("INSERT INTO MAQUINAS (Codigo, Tipo, Local, Modelo, Empresa, Activo) VALUES "
                                   "('0001', 'B', '00007', 'M', 'E', 'SI'), ('0002', 'B', '00008', 'M', 'E', 'SI')"));
        execute(db, QStringLiteral("INSERT INTO Recauda (Fecha, Hora, CodLocal, Maquina, Modelo, Tipo, Empresa, EurBruto, EurEmpresa) "
                                   "VALUES ('2026-12-01', '10:00:00', '00007', '0001', 'M', 'B', 'E', 100, 40)"));
    });
    WindowRegistry windows;
    TFMaquinas m(w.env.session(), windows);
    m.prepare(OpenRequest{});
    m.show();
    const auto sums = [&] {
        QStringList out;
        for (const char *sum : {"Detalle_Acumulado Bruto", "Detalle_Acumulado Empresa"})
            out << m.findChild<QLabel *>(QString::fromLatin1(sum))->text();
        return out;
    };
    m.pages()->setCurrentIndex(TFMaquinas::Historico);
    ASSERT_EQ(current(m), QStringLiteral("0001"));
    ASSERT_EQ(sums(), (QStringList{QStringLiteral("100,00"), QStringLiteral("40,00")}));
    // Leaving the history page first means that coming back to it reads the sums again.
    m.pages()->setCurrentIndex(TFMaquinas::General);
    m.maquinas().next();
    ASSERT_EQ(current(m), QStringLiteral("0002"));
    // The relay drops the server connection before the history page is entered for 0002.
    w.main->relay->cut();
    w.env.msg().clear();
    m.pages()->setCurrentIndex(TFMaquinas::Historico);
    // Exactly one message is shown. The joined texts are printed if the count differs.
    EXPECT_EQ(w.env.msg().shown().size(), 1u) << w.env.msg().texts().join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(sums(), (QStringList{QString(), QString()}));
    w.main->relay->resume();
    // The wait lets the relay's reconnection settle before the page is read again.
    QTest::qWait(50);   // the user's next action
    w.env.msg().clear();
    // Switching pages away and back makes the history read again, now for 0002, which has no
    // collections and shows zero sums.
    m.pages()->setCurrentIndex(TFMaquinas::General);
    m.pages()->setCurrentIndex(TFMaquinas::Historico);
    EXPECT_EQ(sums(), (QStringList{QStringLiteral("0,00"), QStringLiteral("0,00")}));
    m.hide();
}
