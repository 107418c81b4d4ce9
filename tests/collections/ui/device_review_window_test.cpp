#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <gtest/gtest.h>

#include "collections/device_world.h"
#include "support/test_env.h"

#include "collections/ui/device_review_window.h"
#include "platform/open_request.h"
#include "platform/ui/window_registry.h"

using namespace ravelmon;
using namespace ravelmon::collections;
using ravelmon::test::TestEnv;

namespace {

QString S(const char *s) { return QString::fromUtf8(s); }
const QDate Day(2026, 12, 1);

class ReviewWindow : public ::testing::Test {
protected:
    void SetUp() override { test::seedReviewWorld(env); }
    void openWindow(TFImporPDA &w)
    {
        ModalRunnerOverride run([](QDialog &) { return 0; });
        w.open(OpenRequest{});
    }
    TestEnv env;
    WindowRegistry windows;
};

TEST_F(ReviewWindow, RightsDecideWhatShows)
{
    struct Case {
        int process;
        bool settle, save;
    } cases[] = {{0, true, true}, {401, false, true}, {402, true, false}};
    for (const auto &c : cases) {
        TestEnv e;
        e.addUser(S("ANA"), 1);
        e.login(S("ANA"));
        if (c.process)
            e.setRight(c.process, 5, 5);
        TFImporPDA w(e.session(), &windows);
        ModalRunnerOverride run([](QDialog &) { return 0; });
        w.open(OpenRequest{});
        EXPECT_EQ(c.settle, w.settleButton()->isVisibleTo(&w)) << c.process;
        EXPECT_EQ(c.settle, w.previewButton()->isVisibleTo(&w)) << c.process;
        EXPECT_EQ(c.save, w.saveButton()->isVisibleTo(&w)) << c.process;
        EXPECT_FALSE(w.settleButton()->isEnabled());
        EXPECT_FALSE(w.importButton()->isEnabled());
        EXPECT_FALSE(w.exportButton()->isEnabled());   // its window is not there yet
    }
}

TEST_F(ReviewWindow, ChoosingADeviceShowsItsDataAndCancellingLetsGo)
{
    test::stage(env.session(), "RecPDA", S("002"), test::stagedCollection(Day, S("00001"), S("M001"), S("E1"), 1000, 100));
    test::stage(env.session(), "EvenPDA", S("002"), {{S("Fecha"), Day}, {S("Breve"), S("VISITA")}, {S("Operario"), S("PEPE")}});
    TFImporPDA w(env.session(), &windows);
    openWindow(w);
    w.deviceBox()->setCurrentText(S("002"));
    EXPECT_EQ(S("002"), w.review().device());
    EXPECT_TRUE(w.settleButton()->isEnabled());
    EXPECT_EQ(S("DIS002  -  PEPE"), w.planningTitle()->text());
    w.pages()->setCurrentIndex(2);
    EXPECT_TRUE(w.review().isOpen(DeviceReview::Val));
    w.cancelar();
    EXPECT_EQ(QString(), w.deviceBox()->currentText());
    EXPECT_EQ(nullptr, w.review().table(DeviceReview::Rec));
    EXPECT_FALSE(w.settleButton()->isEnabled());
    EXPECT_TRUE(env.msg().shown().empty());
}

TEST_F(ReviewWindow, SecondLayoutInPreviewAndPrintAndNegativeShareOnlyPreviewed)
{
    execute(env.db(), S("UPDATE Perundal SET FormatoLiq = 2"));
    env.session().perundal().close();
    test::stage(env.session(), "RecPDA", S("005"), test::stagedCollection(Day, S("00001"), S("M001"), S("E1"), -500, 100));
    TFImporPDA w(env.session(), &windows);
    w.deviceBox()->setCurrentText(S("005"));
    std::vector<std::pair<int, QString>> shown;
    int details = 0;
    w.output = [&](report::Layout &l, int tag) { shown.push_back({tag, report::render(l)->dump()}); };
    w.outputDetail = [&](const std::vector<report::Layout *> &, int) { ++details; };

    w.chooseDetail = [] { return std::optional<bool>(false); };
    w.liquidacion(0);
    w.liquidacion(1);
    ASSERT_EQ(1u, shown.size());   // previewed, not printed: the company share is negative
    EXPECT_EQ(0, shown[0].first);
    EXPECT_TRUE(shown[0].second.contains(S("\"Ent.\""))) << shown[0].second.toStdString();
    EXPECT_TRUE(shown[0].second.contains(S("RECAUDADOR : JUAN")));

    execute(stagingDatabase(env.session()), S("UPDATE RecPDA005 SET EurEmpresa = 5"));
    w.chooseDetail = [] { return std::optional<bool>(true); };
    w.liquidacion(1);
    ASSERT_EQ(2u, shown.size());
    EXPECT_EQ(1, shown[1].first);
    EXPECT_TRUE(shown[1].second.contains(S("\"Ent.\"")));
    EXPECT_EQ(1, details);

    w.chooseDetail = [] { return std::optional<bool>(); };   // cancelled: nothing
    w.liquidacion(0);
    EXPECT_EQ(2u, shown.size());
    EXPECT_EQ(1, details);
}

TEST_F(ReviewWindow, HelpOpensItsTopic)
{
    QString topic;
    windows.add(S("TFAyuda"), [&](const OpenRequest &r) { topic = r.preset(preset::Topic).toString(); });
    TFImporPDA w(env.session(), &windows);
    w.ayuda();
    EXPECT_EQ(S("PDAIN"), topic);
}

} // namespace
