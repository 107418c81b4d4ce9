#include <QCheckBox>
#include <QLabel>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <gtest/gtest.h>

#include "machines/ui/machines_windows.h"
#include "machines/ui/machines_window.h"
#include "machines/ui/hopper_window.h"
#include "platform/dataset.h"
#include "platform/database.h"
#include "platform/ui/db_navigator.h"
#include "platform/ui/window_registry.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::machines;

namespace {

struct Fixture {
    test::TestEnv env;
    WindowRegistry windows;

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
    OpenRequest request(int mode, const QString &codigo = {})
    {
        OpenRequest r;
        r.mode = mode;
        if (!codigo.isEmpty())
            r.setPreset(preset::Code, codigo);
        return r;
    }
};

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
        w.prepare(f.request(c.mode, QString::fromLatin1(c.codigo)));
        EXPECT_EQ(w.pages()->currentIndex(), c.page) << c.mode;
        EXPECT_EQ(current(w).toStdString(), c.shown) << c.mode;
        w.finish();
        EXPECT_EQ(w.mode(), 0);
    }
}

TEST(MachinesWindow, NavigatorAndPagesFollowLevelAndRights)
{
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
        if (c.ex1_201)
            f.env.setRight(201, c.ex1_201, c.ex2_201);
        // The planning is there: only the rights decide its button.
        f.windows.add(QStringLiteral("TFPlaning"), [](const OpenRequest &) {});
        TFMaquinas w(f.env.session(), f.windows);
        w.prepare(f.request(0));
        EXPECT_EQ(w.navigator()->visibleButtons(), c.mask) << c.nivel;
        EXPECT_EQ(!w.widgetNamed("EditLibC2")->parentWidget()->isHidden(), c.linkFields) << c.nivel;
        EXPECT_EQ(w.widgetNamed("BotonPlanning")->isEnabled(), c.mask != nav::BrowseSet);
        w.finish();
    }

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
    w.prepare(f.request(1, "0002"));
    auto *panels = qobject_cast<QStackedWidget *>(w.widgetNamed("PanelContadores"));
    ASSERT_NE(panels, nullptr);
    // A type A machine shows its three counters from the first showing on.
    EXPECT_EQ(panels->currentWidget()->objectName(), QStringLiteral("PanelAJ"));
    EXPECT_FALSE(w.widgetNamed("EditHopperAut")->isEnabled());
    EXPECT_TRUE(w.widgetNamed("EditAJ_EntradaAJ2")->isEnabled());

    ASSERT_TRUE(w.showMachine("0001"));
    EXPECT_EQ(panels->currentWidget()->objectName(), QStringLiteral("PanelEntradaSalida"));
    EXPECT_TRUE(w.widgetNamed("EditHopperAut")->isEnabled());
    EXPECT_FALSE(w.widgetNamed("EditJuego")->isEnabled());

    // Switching the counters off locks them while the record is edited.
    w.maquinas().edit();
    w.maquinas().setValue("Activo", "NO");
    EXPECT_FALSE(w.widgetNamed("EditSalida1")->isEnabled());
    EXPECT_FALSE(w.widgetNamed("EditPaso")->isEnabled());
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
    EXPECT_EQ(w.maquinas().recordCount(), 2);   // the scrapyard starts hidden
    almacen->click();
    EXPECT_EQ(w.maquinas().recordCount(), 1);
    EXPECT_EQ(current(w), QStringLiteral("0002"));
    w.finish();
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
    EXPECT_FALSE(codigo->isReadOnly());
    w.maquinas().setValue("Codigo", "0009");
    w.maquinas().setValue("Tipo", "J");
    w.maquinas().setValue("Modelo", "M");
    w.navigator()->click(DbNavigator::Post);
    EXPECT_EQ(f.env.msg().last(), QStringLiteral("EMPRESA ES UN CAMPO OBLIGATORIO"));
    EXPECT_TRUE(w.maquinas().isEditing());
    w.maquinas().setValue("Empresa", "E");
    w.navigator()->click(DbNavigator::Post);
    EXPECT_FALSE(w.maquinas().isEditing());
    EXPECT_TRUE(codigo->isReadOnly());
    EXPECT_EQ(scalar(f.env.db(), "SELECT Local FROM MAQUINAS WHERE Codigo = '0009'").toString(), QStringLiteral("99999"));

    f.env.msg().answer(MsgResult::Yes);
    f.env.msg().answerText(QStringLiteral("secreta"));
    w.navigator()->click(DbNavigator::Delete);
    EXPECT_EQ(scalar(f.env.db(), "SELECT COUNT(*) FROM MAQUINAS WHERE Codigo = '0009'").toInt(), 0);
    w.finish();
}

TEST(MachinesWindow, ChartDrawsTheMonthsOfTheChosenYear)
{
    Fixture f;
    execute(f.env.db(), "INSERT INTO Recauda (Fecha, CodLocal, Maquina, EurBruto, EurEmpresa, EurTasas, DiasMedias) "
                        "VALUES ('2024-02-03', '00007', '0001', 80, 30, 5, 8)");
    TFMaquinas w(f.env.session(), f.windows);
    w.prepare(f.request(2));
    auto *anyo = qobject_cast<QComboBox *>(w.widgetNamed("EditAnyo"));
    EXPECT_EQ(anyo->currentText(), QStringLiteral("2026"));   // the current year, past a fixed list's end
    anyo->setCurrentText("2024");
    w.drawChart();
    EXPECT_EQ(w.chartYear().collection(2), 80.0);
    EXPECT_TRUE(qobject_cast<QCheckBox *>(w.widgetNamed("Ver_Recaudaciones"))->isChecked());
    EXPECT_FALSE(w.widgetNamed("BotonGrafico")->isEnabled());
    // Another machine closes the chart until it is drawn again.
    w.showMachine("0002");
    EXPECT_TRUE(w.widgetNamed("BotonGrafico")->isEnabled());
    EXPECT_EQ(w.chartYear().collection(2), std::nullopt);
    w.finish();
}

TEST(MachinesWindow, HopperControlOpensTheLedgerOnlyForHopperTypes)
{
    Fixture f;
    QStringList opened;
    f.windows.add(QStringLiteral("TFHopper"), [&](const OpenRequest &r) {
        opened << r.preset(preset::Machine).toString();
    });
    execute(f.env.db(), "INSERT INTO Hopper (Maquina, Fecha, Concepto, Importe) VALUES ('0001', '2026-01-01', 'CARGA HOPPER', 0)");
    TFMaquinas w(f.env.session(), f.windows);
    w.prepare(f.request(1, "0002"));
    auto *button = qobject_cast<QPushButton *>(w.widgetNamed("BotonControlHopper"));
    button->click();
    EXPECT_EQ(f.env.msg().last(), QStringLiteral("SOLO DISPONIBLE PARA MÁQUINAS TIPO B y X"));
    EXPECT_TRUE(opened.isEmpty());
    w.showMachine("0001");
    button->click();
    EXPECT_EQ(opened, QStringList{"0001"});
    EXPECT_EQ(scalar(f.env.db(), "SELECT COUNT(*) FROM Hopper").toInt(), 0);
    // A machine with a telemetry board has its hopper checked by the board.
    w.maquinas().edit();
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
    EXPECT_TRUE(windows.has(QStringLiteral("TFMaquinas")));
}

// The texts the users read on the machines window and the hopper ledger window.
TEST(MachinesWindow, HintsAndCaptionsReadAsTheProgramWritesThem)
{
    Fixture f;
    TFMaquinas w(f.env.session(), f.windows);
    w.prepare(f.request(1, "0001"));
    Dataset maquinas(f.env.db(), "MAQUINAS");
    maquinas.open();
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
