#include <QApplication>
#include <QTabWidget>
#include <gtest/gtest.h>

#include "app/ui/wiring.h"
#include "machines/ui/machines_page.h"
#include "machines/ui/machines_window.h"
#include "machines/ui/machines_windows.h"
#include "parties/clients_hub.h"
#include "parties/ui/clients_window.h"
#include "platform/database.h"
#include "platform/ui/document_menu.h"
#include "platform/ui/window_registry.h"
#include "support/qt_print.h"
#include "support/test_env.h"
#include "support/ui/widget_fit.h"

using namespace ravelmon;

namespace {

struct WindowFit : ::testing::TestWithParam<QSize> {
    test::TestEnv env;
    WindowRegistry windows;
    void SetUp() override
    {
        env.addUser("ANA", 5, "clave");
        env.login("ANA");
        execute(env.db(), QStringLiteral("INSERT INTO Clientes (Codigo, Local) VALUES ('00001', 'BAR UNO')"));
        execute(env.db(), QStringLiteral("INSERT INTO MAQUINAS (Codigo, Tipo, Local, Modelo, Empresa, Activo) "
                                         "VALUES ('0001', 'B', '00001', 'M', 'E', 'SI')"));
    }
    // Every page of the window in turn, at the screen size, the way a user would see them.
    QStringList narrowOnEveryPage(QWidget &w)
    {
        w.resize(GetParam());
        w.show();
        QStringList narrow;
        for (QTabWidget *tabs : w.findChildren<QTabWidget *>())
            for (int i = 0; i < tabs->count(); ++i) {
                if (!tabs->isTabVisible(i))
                    continue;
                tabs->setCurrentIndex(i);
                QApplication::processEvents();
                // RAVELMON_SCREENSHOTS=<folder> keeps a picture of each page for a look by eye.
                if (const QString dir = qEnvironmentVariable("RAVELMON_SCREENSHOTS"); !dir.isEmpty())
                    w.grab().save(QStringLiteral("%1/%2_%3x%4_%5_%6.png")
                                      .arg(dir, w.objectName())
                                      .arg(GetParam().width())
                                      .arg(GetParam().height())
                                      .arg(tabs->objectName().isEmpty() ? QStringLiteral("tabs") : tabs->objectName())
                                      .arg(i));
                for (const QString &n : test::widgetsNarrowerThanTheirContent(&w))
                    if (!narrow.contains(n))
                        narrow << n;
            }
        w.hide();
        return narrow;
    }
};

} // namespace

TEST_P(WindowFit, ClientsWindowShowsEveryContentWhole)
{
    parties::ClientsHub hub(env.session());
    parties::TFClientes w(env.session(), hub, nullptr);
    machines::plugMachinesPage(w, env.session(), windows);
    OpenRequest r;
    w.prepare(r);
    EXPECT_EQ(narrowOnEveryPage(w), QStringList{});
    w.finish();
}

TEST_P(WindowFit, MachinesWindowShowsEveryContentWhole)
{
    machines::TFMaquinas w(env.session(), windows);
    OpenRequest r;
    w.prepare(r);
    EXPECT_EQ(narrowOnEveryPage(w), QStringList{});
}

TEST_P(WindowFit, InstallationDialogShowsEveryContentWhole)
{
    machines::registerWindows(windows, env.session());
    QStringList narrow;
    bool shown = false;
    ModalRunnerOverride run([&](QDialog &d) {
        shown = true;
        d.show();
        QApplication::processEvents();
        if (const QString dir = qEnvironmentVariable("RAVELMON_SCREENSHOTS"); !dir.isEmpty())
            d.grab().save(QStringLiteral("%1/%2.png").arg(dir, d.objectName()));
        narrow = test::widgetsNarrowerThanTheirContent(&d);
        return 0;
    });
    windows.open(QStringLiteral("TFInstala"), OpenRequest{1, presets({{preset::Machine, QStringLiteral("0001")}, {preset::Client, QStringLiteral("00001")}})});
    EXPECT_TRUE(shown);
    EXPECT_EQ(narrow, QStringList{});
}

TEST_P(WindowFit, SmallMachinesWindowsShowEveryContentWhole)
{
    machines::registerWindows(windows, env.session());
    registerAttachWindows(windows, env.session());
    QMap<QString, QStringList> narrow;
    ModalRunnerOverride run([&](QDialog &d) {
        // At the size it opens with, then every page at the screen's size.
        d.show();
        QApplication::processEvents();
        QStringList n = test::widgetsNarrowerThanTheirContent(&d);
        for (const QString &x : narrowOnEveryPage(d))
            if (!n.contains(x))
                n << x;
        narrow.insert(d.objectName(), n);
        return 0;
    });
    const struct {
        const char *window;
        int mode;
        QVariantMap presets;
    } openings[] = {
        {"TFModelos", 0, {}},
        {"TFModelSel", 0, {}},
        {"TFFabricantes", 0, {}},
        {"TFHistoInstala", 3, presets({{preset::Machine, QStringLiteral("0001")}})},
        {"TFMaquinaSust", 1, presets({{preset::Code, QStringLiteral("0001")}})},
        {"TFAdjuntarPDF", 2, presets({{preset::Folder, QStringLiteral("/docs")}, {preset::Code, QStringLiteral("0001")}})},
    };
    for (const auto &o : openings) {
        EXPECT_TRUE(windows.open(QString::fromLatin1(o.window), OpenRequest{o.mode, o.presets})) << o.window;
        EXPECT_EQ(narrow.value(QString::fromLatin1(o.window), {QStringLiteral("<not shown>")}), QStringList{}) << o.window;
    }
}

// The small maintenance windows of authorisations, zones, client types and staff, as they open.
TEST(LookupWindowsFit, EachShowsEveryContentWhole)
{
    test::TestEnv env;
    env.addUser("ANA", 5, "clave");
    env.login("ANA");
    execute(env.db(), QStringLiteral("INSERT INTO Clientes (Codigo, Local) VALUES ('00001', 'BAR UNO')"));
    execute(env.db(), QStringLiteral("INSERT INTO MAQUINAS (Codigo, Tipo, Local, Modelo) VALUES ('0001', 'B', '00001', 'M')"));
    Wiring wiring(env.session());
    QStringList narrow;
    ModalRunnerOverride run([&](QDialog &d) {
        d.show();
        QApplication::processEvents();
        for (const QString &n : test::widgetsNarrowerThanTheirContent(&d))
            narrow << d.objectName() + QStringLiteral(": ") + n;
        return 0;
    });
    for (const char *name : {"TFId", "TFZonas", "TFTipoLocales", "TFOperarios"})
        EXPECT_TRUE(wiring.windows().open(QString::fromLatin1(name),
                                          OpenRequest{2, presets({{preset::Machine, QStringLiteral("0001")},
                                                                  {preset::Client, QStringLiteral("00001")}})}))
            << name;
    EXPECT_EQ(narrow, QStringList{});
}

INSTANTIATE_TEST_SUITE_P(ScreenSizes, WindowFit, ::testing::Values(QSize(1280, 1024), QSize(1920, 1080)));
