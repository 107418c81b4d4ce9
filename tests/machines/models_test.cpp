/*
 * Tests the models window (ModelsHub), the yearly collection chart of a model and ModelPicker. The
 * Models fixture logs in a user and inserts two models and three machines, and its collection
 * helper adds Recauda rows. The tests cover the record rules on post, code exit, reading method
 * and delete. They also cover the family update, which needs a confirmation before the group is
 * written into collections, and the picker, which copies models into ModelAux.
 */
#include <gtest/gtest.h>

#include "machines/machine_chart_data.h"
#include "machines/models.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/rights.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::machines;

namespace {

// Model CIR has machines 0001 and 0002, model FRA machine 0003.
struct Models {
    test::TestEnv env;
    // The default level 5 lets the family update through unless a right for ModelsHub::Process is
    // set.
    explicit Models(int nivel = 5)
    {
        env.addUser(QStringLiteral("Ana"), nivel);
        env.login(QStringLiteral("Ana"));
        // Only CIR has a group, RODILLOS. FRA's null group matters when the family is written.
        execute(env.db(), "INSERT INTO Modelos (Codigo, Modelo, GrupoModelo, LEC, ID) VALUES "
                          "('CIR', 'CIRSA', 'RODILLOS', 3, 7), ('FRA', 'FRANCO', NULL, 1, NULL)");
        execute(env.db(), "INSERT INTO MAQUINAS (Codigo, Tipo, Local, Modelo, Empresa) VALUES "
                          "('0001', 'B', '00001', 'CIR', 'E'), ('0002', 'B', '00002', 'CIR', 'E'), ('0003', 'A', '00001', 'FRA', 'E')");
    }
    // Every row goes to local 00001 with company and tax amounts at zero. An empty QVariant stores
    // null days.
    void collection(const char *fecha, const char *maq, double bruto, QVariant dias, const char *modelo = "CIR")
    {
        execute(env.db(),
                "INSERT INTO Recauda (Fecha, CodLocal, Maquina, Modelo, EurBruto, EurEmpresa, EurTasas, DiasMedias) "
                "VALUES (:f, '00001', :m, :mo, :b, 0, 0, :d)",
                {{":f", fecha}, {":m", maq}, {":mo", modelo}, {":b", bruto}, {":d", dias}});
    }
};

} // namespace

TEST(ModelChart, MonthsCountTheirOwnMachinesAndAMonthWithoutDaysHasNoMean)
{
    Models m;
    m.collection("2026-01-10", "0001", 100, 10);
    m.collection("2026-02-10", "0001", 60, 10);
    m.collection("2026-02-12", "0002", 40, 10);
    m.collection("2026-03-10", "0002", 50, QVariant());
    m.collection("2026-02-10", "0003", 999, 10, "FRA");   // another model
    m.collection("2025-02-10", "0001", 999, 10);           // another year
    // Only CIR rows from 2026 count, so the FRA row and the 2025 row are left out.
    const MachineYear y = MachineYear::loadModel(m.env.db(), "CIR", 2026, ChartAmount::Bruta);
    struct Case {
        int month;
        std::optional<double> collection, daily, weekly;
        int machines;
    } cases[] = {
        {1, 100, 10, 70, 1},
        // Two machines in February, the first of them already counted in January.
        {2, 100, 10, 70, 2},
        {3, 50, std::nullopt, std::nullopt, 1},
        {4, std::nullopt, std::nullopt, std::nullopt, 1},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(y.collection(c.month), c.collection) << c.month;
        EXPECT_EQ(y.dailyMean(c.month), c.daily) << c.month;
        EXPECT_EQ(y.weeklyMean(c.month), c.weekly) << c.month;
        EXPECT_EQ(y.machineCount(c.month), c.machines) << c.month;
    }
}

TEST(Models, RecordRulesOnPostCodeAndReadingMethod)
{
    Models m;
    ModelsHub hub(m.env.session());
    hub.open();
    Dataset &t = hub.modelos();
    t.append();
    t.setValue("Homologacion", "H-1");
    // Posting without a code aborts and shows CodeRequired.
    EXPECT_THROW(t.post(), Abort);
    EXPECT_EQ(m.env.msg().last(), QString::fromUtf8(ModelsHub::CodeRequired));
    // A new model's code left names the model when it has no name yet.
    t.setValue("Codigo", "NUEVO");
    // codeLeft copies the code into Modelo only while Modelo is empty. The second call keeps OTRO.
    hub.codeLeft();
    EXPECT_EQ(t.field("Modelo").asString(), QStringLiteral("NUEVO"));
    t.setValue("Modelo", "OTRO");
    hub.codeLeft();
    EXPECT_EQ(t.field("Modelo").asString(), QStringLiteral("OTRO"));
    t.post();

    // Another reading method drops the protocol.
    ASSERT_TRUE(hub.moveTo("CIR"));
    t.edit();
    // Changing the reading method clears the protocol as soon as the field is set, before post.
    t.setValue("LEC", 4);
    EXPECT_TRUE(t.isNull("ID"));
    t.post();

    m.env.msg().answer(MsgResult::No);
    // Answering No to the delete question aborts, and all three models (CIR, FRA and NUEVO)
    // remain.
    EXPECT_THROW(t.remove(), Abort);
    EXPECT_EQ(m.env.msg().last(), QString::fromUtf8(ModelsHub::DeleteQuestion));
    EXPECT_EQ(scalar(m.env.db(), "SELECT COUNT(*) FROM Modelos").toInt(), 3);
}

TEST(Models, FamilyUpdateNeedsLevelThreeAndTheRightToModify)
{
    struct Case {
        int nivel;
        std::optional<int> ex2;
        bool allowed;
    } cases[] = {{3, std::nullopt, true}, {2, std::nullopt, false}, {5, 6, false}, {5, 5, true}};
    for (const auto &c : cases) {
        Models m(c.nivel);
        if (c.ex2)
            m.env.setRight(ModelsHub::Process, 0, c.ex2);
        m.collection("2026-01-10", "0001", 100, 10);
        m.collection("2026-01-10", "0003", 100, 10, "FRA");
        ModelsHub hub(m.env.session());
        hub.open();
        EXPECT_EQ(hub.rights().familyUpdate, c.allowed) << c.nivel;
        EXPECT_EQ(hub.confirmFamilyUpdate(), c.allowed) << c.nivel;
        // Only the CIR collection is written, because FRA has no group. That gives one row, or
        // none when refused.
        EXPECT_EQ(hub.writeFamily(), c.allowed ? 1 : 0) << c.nivel;
        EXPECT_EQ(scalar(m.env.db(), "SELECT COUNT(*) FROM Recauda WHERE GrupoModelo = 'RODILLOS'").toInt(), c.allowed ? 1 : 0);
    }
    // Answered No: nothing is asked to be written.
    Models m;
    ModelsHub hub(m.env.session());
    hub.open();
    // Even at level 5 with no right set, a No answer stops the update and shows FamilyQuestion.
    m.env.msg().answer(MsgResult::No);
    EXPECT_FALSE(hub.confirmFamilyUpdate());
    EXPECT_EQ(m.env.msg().last(), QString::fromUtf8(ModelsHub::FamilyQuestion));
}

TEST(Models, RightsOfTheWindow)
{
    struct Case {
        std::optional<int> ex2of300, ex1of305;
        int mask;
        bool chart;
    } cases[] = {{std::nullopt, std::nullopt, nav::FullSet, true}, {6, std::nullopt, nav::BrowseSet, true}, {std::nullopt, 6, nav::FullSet, false}};
    for (const auto &c : cases) {
        Models m;
        if (c.ex2of300)
            m.env.setRight(ModelsHub::Process, 0, c.ex2of300);
        if (c.ex1of305)
            m.env.setRight(ModelsHub::ChartProcess, c.ex1of305, 0);
        ModelsHub hub(m.env.session());
        hub.open();
        EXPECT_EQ(hub.rights().navigatorMask, c.mask);
        EXPECT_EQ(hub.rights().chartVisible, c.chart);
    }
}

TEST(ModelPicker, SameModelChosenTwiceIsListedOnceAndTheTypeNarrowsTheList)
{
    Models m;
    ModelPicker all(m.env.session(), QString());
    all.open();
    EXPECT_EQ(all.models().recordCount(), 2);
    EXPECT_EQ(all.groupTitle(), QStringLiteral(" Modelos"));
    // Choosing CIR twice and then FRA leaves each of them once in ModelAux.
    all.choose();
    all.choose();
    all.models().next();
    all.choose();
    EXPECT_EQ(columnTexts(m.env.db(), "SELECT Codigo FROM ModelAux ORDER BY Codigo"), (QStringList{"CIR", "FRA"}));
    // clear empties the chosen list.
    all.clear();
    EXPECT_EQ(all.chosen().recordCount(), 0);
    all.close();

    // The type narrows the list to models that have a machine of that type. Only 0003, model FRA,
    // is type A.
    ModelPicker typeA(m.env.session(), QStringLiteral("A"));
    typeA.open();
    EXPECT_EQ(typeA.groupTitle(), QStringLiteral("Modelos de Tipo A"));
    ASSERT_EQ(typeA.models().recordCount(), 1);
    EXPECT_EQ(typeA.models().field("Codigo").asString(), QStringLiteral("FRA"));
}
