/*
 * Drives the models window and the model picker over a small seeded database: two models, one
 * manufacturer, and one type B machine of the second model with two collection rows in different
 * years. The opening mode chooses the general or chart page and, with presets, the model and year.
 * Moving to another model undraws the chart, and the reading-method combo stores a number derived
 * from its index. A family button toggles behind a clickable label, and the picker keeps a model
 * once however often select is pressed. A typed new model takes the user's name, and closing it
 * asks before anything is dropped.
 */
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

#include "machines/models.h"
#include "machines/ui/machines_windows.h"
#include "machines/ui/models_window.h"
#include "machines/ui/year_chart_panel.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/ui/clickable_label.h"
#include "platform/ui/dataset_model.h"
#include "platform/ui/db_navigator.h"
#include "platform/ui/window_registry.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::machines;

namespace {
// The first model has reading method 3 and a manufacturer numbered 17; the second has none and is
// the model of the only machine. That machine's two collection rows (80 and 30 gross) fall in
// different years, so the chart year decides which one appears.
struct Models {
    test::TestEnv env;
    Models()
    {
        env.addUser(QStringLiteral("Ana"), 5);
        env.login(QStringLiteral("Ana"));
        execute(env.db(), "INSERT INTO Fabricantes (Codigo, Numero, Fabricante) VALUES ('C', '17', 'CIRSA SA')");
        execute(env.db(), "INSERT INTO Modelos (Codigo, Modelo, LEC, Fabricante) VALUES ('CIR', 'CIRSA', 3, 'CIRSA SA'), ('FRA', 'FRANCO', 1, NULL)");
        execute(env.db(), "INSERT INTO MAQUINAS (Codigo, Tipo, Local, Modelo, Empresa) VALUES ('0001', 'B', '00001', 'FRA', 'E')");
        execute(env.db(), "INSERT INTO Recauda (Fecha, CodLocal, Maquina, EurBruto, DiasMedias) VALUES "
                          "('2024-05-10', '00001', '0001', 80, 8), ('2026-05-10', '00001', '0001', 30, 3)");
    }
};
} // namespace

TEST(ModelsWindow, OpeningModesChooseThePageTheModelAndTheYear)
{
    Models m;
    // Mode 0 stays on the general page without drawing. Mode 2 with model and year presets opens
    // the chart for that model and year, where collection(5) reads 80 from the matching row. Mode
    // 3 draws the chart for the first model, whose lack of machines leaves that slot empty.
    struct Case {
        int mode;
        QVariantMap presets;
        int page;
        const char *modelo;
        int year;
        std::optional<double> may;
    } cases[] = {
        {0, {}, TFModelos::General, "CIR", 2026, std::nullopt},
        // From the company statistics: that window's model and year.
        {2, presets({{preset::Model, "FRA"}, {preset::Year, 2024}}), TFModelos::Grafico, "FRA", 2024, 80},
        {3, {}, TFModelos::Grafico, "CIR", 2026, std::nullopt},
    };
    for (const auto &c : cases) {
        // A new window per case, so neither the page nor the chart state carries over.
        TFModelos w(m.env.session());
        OpenRequest r;
        r.mode = c.mode;
        r.presets = c.presets;
        w.prepare(r);
        EXPECT_EQ(w.pages()->currentIndex(), c.page) << c.mode;
        EXPECT_EQ(w.hub().modelos().field("Codigo").asString(), QString::fromLatin1(c.modelo)) << c.mode;
        EXPECT_EQ(w.chart()->year(), c.year) << c.mode;
        // Only mode 0 leaves the chart undrawn.
        EXPECT_EQ(w.chart()->isDrawn(), c.mode != 0) << c.mode;
        EXPECT_EQ(w.chart()->data().collection(5), c.may) << c.mode;
    }
}

// Opening in mode 3 on the first model shows its reading method as text and its manufacturer's
// number, which is looked up from the manufacturers table. Moving to the second model undraws the
// chart and switches the shown method to the one stored for that model.
TEST(ModelsWindow, AnotherModelClosesTheChartAndTheReadingMethodShowsItsStoredNumber)
{
    Models m;
    TFModelos w(m.env.session());
    OpenRequest r;
    r.mode = 3;
    w.prepare(r);
    auto *lectura = w.findChild<QComboBox *>("EditLectura");
    EXPECT_EQ(lectura->currentText(), QStringLiteral("Cable serie o Jack"));
    EXPECT_EQ(w.findChild<QComboBox *>("EditFabricante")->currentText(), QStringLiteral("CIRSA SA"));
    EXPECT_EQ(w.findChild<QLabel *>("LabelNumero")->text(), QStringLiteral("17"));
    w.hub().moveTo("FRA");
    EXPECT_FALSE(w.chart()->isDrawn());
    EXPECT_EQ(lectura->currentText(), QStringLiteral("Manual mecánicos"));
    // Emitting the signal stands in for the user's pick: index 3 writes 4 into LEC, one more than
    // the index.
    lectura->activated(3);
    EXPECT_EQ(w.hub().modelos().field("LEC").asInt(), 4);
}

TEST(ModelsWindow, FamilyButtonHidesBehindItsLabel)
{
    Models m;
    TFModelos w(m.env.session());
    // The family button starts hidden, and each click of its label flips its visibility.
    EXPECT_TRUE(w.familyButton()->isHidden());
    ClickableLabel *label = nullptr;
    // Found by its text; if several labels shared it, the last match would win.
    for (auto *l : w.findChildren<ClickableLabel *>())
        if (l->text() == QStringLiteral("Familia (opcional)"))
            label = l;
    ASSERT_NE(label, nullptr);
    emit label->clicked();
    EXPECT_FALSE(w.familyButton()->isHidden());
    emit label->clicked();
    EXPECT_TRUE(w.familyButton()->isHidden());
}

// Opened through the registry with a type B preset, the picker lists only the model of the one
// type B machine. Pressing select twice still leaves one chosen row, and ModelAux then holds that
// single code even though the dialog is rejected.
TEST(ModelPickerWindow, SelectTwiceListsOnceAndTheRegistryPassesTheType)
{
    Models m;
    WindowRegistry windows;
    registerWindows(windows, m.env.session());
    int seen = 0;
    ModalRunnerOverride runner([&](QDialog &d) {
        auto *w = qobject_cast<TFModelSel *>(&d);
        // Other dialogs the registry might run are rejected without being counted.
        if (!w)
            return int(QDialog::Rejected);
        ++seen;
        EXPECT_EQ(w->modelsGrid()->model()->rowCount(), 1);   // only the type B machine's model
        EXPECT_EQ(w->chosenGrid()->focusPolicy(), Qt::NoFocus);
        w->selectButton()->click();
        w->selectButton()->click();
        EXPECT_EQ(w->chosenGrid()->model()->rowCount(), 1);
        return int(QDialog::Rejected);
    });
    OpenRequest r;
    r.setPreset(preset::EditTipo, QStringLiteral("B"));
    EXPECT_TRUE(windows.open(QStringLiteral("TFModelSel"), r));
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(columnTexts(m.env.db(), "SELECT Codigo FROM ModelAux"), QStringList{"FRA"});
}

// A new model typed by the user: the name proposed from the code is replaced by what is typed
// next, and "Cerrar" with the model still in edit asks before anything is dropped.
TEST(ModelsWindow, TypedModelIsNamedByTheUserAndNotDroppedOnClose)
{
    Models m;
    // Answers to the save question: Cancel keeps the window open with nothing stored, No closes
    // without storing, and Yes closes and stores the typed model.
    const struct { MsgResult answer; bool closes; int stored; } cases[] = {
        {MsgResult::Cancel, false, 0},
        {MsgResult::No, true, 0},
        {MsgResult::Yes, true, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.answer));
        // Removes the row a previous case stored, so every case counts from zero.
        execute(m.env.db(), "DELETE FROM Modelos WHERE Codigo = 'NUE'");
        TFModelos w(m.env.session());
        w.prepare({});
        // The window lives on the stack, so deletion on close is switched off; otherwise closing
        // would delete a stack object and the later visibility checks would read freed memory.
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        w.show();
        w.activateWindow();
        // Real mouse and key events need the window active, so the test stops here if it never
        // becomes active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        w.navigator()->click(DbNavigator::Insert);
        auto *code = w.findChild<QLineEdit *>("EditCodigo");
        QTest::mouseClick(code, Qt::LeftButton);
        QTest::keyClicks(code, "NUE");
        // Leaving the code field for the name field proposes the code as the name, and
        // processEvents lets that proposal run before it is checked.
        QTest::mouseClick(w.nameEdit(), Qt::LeftButton);
        QApplication::processEvents();
        EXPECT_EQ(w.nameEdit()->text(), QStringLiteral("NUE"));
        // The typed text must replace the proposed name, not append to it.
        QTest::keyClicks(w.nameEdit(), "NUEVO MODELO");
        EXPECT_EQ(w.nameEdit()->text(), QStringLiteral("NUEVO MODELO"));

        // Earlier messages are cleared, so only the close question is recorded.
        m.env.msg().clear();
        m.env.msg().answer(c.answer);
        w.close();
        EXPECT_EQ(m.env.msg().texts(), QStringList{QStringLiteral("¿Desea guardar los cambios?")});
        EXPECT_EQ(w.isVisible(), !c.closes);
        EXPECT_EQ(scalar(m.env.db(), "SELECT COUNT(*) FROM Modelos WHERE Codigo = 'NUE' AND Modelo = 'NUEVO MODELO'").toInt(), c.stored);
        // After Cancel the typed name survives. Cancelling the insert lets the second close go
        // through, so the next case starts with a closed window.
        if (!c.closes) {
            EXPECT_EQ(w.nameEdit()->text(), QStringLiteral("NUEVO MODELO"));
            w.navigator()->click(DbNavigator::Cancel);
            w.close();
        }
        EXPECT_FALSE(w.isVisible());
    }
}

// A new model's Activar combo starts at SI, and posting writes that value to the row.
TEST(ModelsWindow, NewModelStartsWithItsCountersRead)
{
    Models m;
    TFModelos w(m.env.session());
    w.prepare({});
    w.navigator()->click(DbNavigator::Insert);
    EXPECT_EQ(w.findChild<QComboBox *>("EditActivar")->currentText(), QStringLiteral("SI"));
    w.hub().modelos().setValue("Codigo", "NUE");
    w.navigator()->click(DbNavigator::Post);
    EXPECT_EQ(scalar(m.env.db(), "SELECT Activar FROM Modelos WHERE Codigo = 'NUE'").toString(), QStringLiteral("SI"));
}
