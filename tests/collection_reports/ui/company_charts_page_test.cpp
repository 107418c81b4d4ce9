/*
 * Drives the company window's charts page and the bulletin selection through the window registry,
 * with modal dialogs caught by ModalRunnerOverride so a test can act on the live dialog and then
 * close it. SetUp logs a user in, fixes the clock in June 2026, inserts two clients with one
 * February collection each, registers the real windows and adds recorders for TFClientes,
 * TFModelos and TFMaquinas that append name, mode, client or model, and year to opened. Tests open
 * TFEmpresa with presets, act on the page, then compare opened or the messages.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include "collection_reports/ui/collection_reports_windows.h"
#include "collection_reports/ui/company_charts_page.h"
#include "collection_reports/ui/sel_boletines_window.h"
#include "parties/ui/company_window.h"
#include "parties/ui/parties_windows.h"
#include "platform/database.h"
#include "platform/report/report.h"
#include "platform/rights.h"
#include "platform/session.h"
#include "platform/ui/mi_previo.h"
#include "platform/ui/window_registry.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::collection_reports;

inline namespace company_charts_page_test {

// The company window with the collection reports plugged in; the chart windows a click opens
// are stand-ins that note how they were asked.
struct CompanyChartsWindow : ::testing::Test {
    test::TestEnv env;
    WindowRegistry windows;
    QStringList opened;

    void SetUp() override
    {
        env.addUser(QStringLiteral("ana"), 5);
        env.login(QStringLiteral("ana"));
        // The clock makes 2026 the current year, which the page starts on.
        env.clock().set(QDateTime(QDate(2026, 6, 1), QTime(9, 0)));
        execute(env.db(), QStringLiteral("INSERT INTO Empresa (Control, Empresa, EmpresaPredeterminada) VALUES ('E1', 'RECREATIVOS', 1)"));
        execute(env.db(), QStringLiteral("INSERT INTO Clientes (Codigo, Local) VALUES ('00001', 'BAR ALFA'), ('00002', 'BAR BETA')"));
        execute(env.db(), QStringLiteral("INSERT INTO MAQUINAS (Codigo, Tipo, Local) VALUES ('0001', 'B', '00001'), ('0002', 'B', '00002')"));
        // BAR BETA's 200 gross beats BAR ALFA's 100, which orders the client chart.
        execute(env.db(), QStringLiteral("INSERT INTO Recauda (Fecha, CodLocal, Maquina, Modelo, Empresa, DiasMedias, EurBruto, EurEmpresa, EurTasas) VALUES "
                                         "('2026-02-02', '00001', '0001', 'CIRSA', 'E1', 7, 100, 40, 10), "
                                         "('2026-02-03', '00002', '0002', 'FRANCO', 'E1', 7, 200, 80, 20)"));
        env.session().empresa().open();
        parties::registerWindows(windows, env.session());
        registerWindows(windows, env.session());
        // Added after the registrations, so the page's clicks reach these recorders.
        for (const char *name : {"TFClientes", "TFModelos", "TFMaquinas"})
            windows.add(QString::fromLatin1(name), [this, name](const OpenRequest &r) {
                // The client preset falls back to the model preset, so a model click fills the
                // same slot and a machines click with neither leaves it empty, as in "TFMaquinas 2
                // 2026".
                opened << QStringLiteral("%1 %2 %3 %4")
                              .arg(QString::fromLatin1(name))
                              .arg(r.mode)
                              .arg(r.preset(preset::Client, r.preset(preset::Model)).toString(), r.preset(preset::Year).toString());
            });
    }

    // Opens the company window as the menu does and hands its charts page to `look`.
    void open(const QVariantMap &presets, const std::function<void(parties::TFEmpresa &, CompanyChartsPage &)> &look)
    {
        bool seen = false;
        // Replaces the modal loop: the dialog is shown, its charts page found and handed to look,
        // then closed with done(0) so open returns.
        ModalRunnerOverride runner([&](QDialog &d) {
            d.show();
            auto &w = dynamic_cast<parties::TFEmpresa &>(d);
            auto *page = w.findChild<CompanyChartsPage *>();
            EXPECT_NE(page, nullptr);
            if (page) {
                seen = true;
                look(w, *page);
            }
            w.done(0);
            return 0;
        });
        windows.open(QStringLiteral("TFEmpresa"), OpenRequest{0, presets});
        // Fails when the dialog never ran or had no charts page.
        EXPECT_TRUE(seen);
    }
};

} // namespace

// The menu's entries open the page on a chart kind and draw it at once; a click on a model or
// a client opens its own chart with the year chosen here.
TEST_F(CompanyChartsWindow, MenuPresetsDrawAndClicksOpenTheirCharts)
{
    // Page 1 opens on the charts tab and Radio 3 picks the clients chart, drawn without a click.
    open(presets({{preset::Page, 1}, {preset::Radio, 3}}), [&](parties::TFEmpresa &w, CompanyChartsPage &p) {
        EXPECT_EQ(w.currentPage(), int(parties::TFEmpresa::Charts));
        EXPECT_TRUE(p.isDrawn());
        EXPECT_EQ(p.chart(), CompanyChart::Clientes);
        // Clients ranked by gross: BAR BETA 200, BAR ALFA 100.
        EXPECT_EQ(p.data().labels, QStringList({QStringLiteral("BAR BETA"), QStringLiteral("BAR ALFA")}));
        // Drawn already, so the draw button stays off until something changes.
        EXPECT_FALSE(p.BotonVer->isEnabled());

        p.EditAnyo->setCurrentText(QStringLiteral("2026"));
        // Index 1 is BAR ALFA, which opens TFClientes in mode 7 for 00001 with the year set just
        // before.
        p.pointClicked(1);
        p.setChart(2);
        p.draw();
        // The models chart lists FRANCO before CIRSA, 200 against 100.
        EXPECT_EQ(p.data().codes, QStringList({QStringLiteral("FRANCO"), QStringLiteral("CIRSA")}));
        EXPECT_TRUE(p.VerCantiMaq->isChecked());
        // Index 0 is FRANCO, opening TFModelos in mode 2; the machines button then opens
        // TFMaquinas in mode 2 with no code.
        p.pointClicked(0);
        p.BotonMaquinas->click();
        // The representatives' bars open nothing.
        p.setChart(4);
        p.draw();
        // Nothing is recorded for this click, so opened ends with three entries.
        p.pointClicked(0);

        // Another year asks for the chart to be drawn again.
        p.EditAnyo->setCurrentIndex(1);
        // setCurrentIndex does not emit activated in Qt, so the signal is emitted as a user's pick
        // would.
        emit p.EditAnyo->activated(1);
        // Until redrawn, the draw button is on and VerRecauda off.
        EXPECT_TRUE(p.BotonVer->isEnabled());
        EXPECT_FALSE(p.VerRecauda->isEnabled());
    });
    EXPECT_EQ(opened, QStringList({QStringLiteral("TFClientes 7 00001 2026"), QStringLiteral("TFModelos 2 FRANCO 2026"),
                                   QStringLiteral("TFMaquinas 2  2026")}));
}

// By its tab the page asks for process 20 and starts on this year's gross; the menu's
// opening went through the menu's own test.
TEST_F(CompanyChartsWindow, ReachedByItsTabThePageAsksForItsProcess)
{
    for (bool allowed : {false, true}) {
        SCOPED_TRACE(allowed);
        // The right is granted before each opening; the tab click then meets the right the case
        // sets, 1 allowing and 9 refusing.
        env.setRight(20, 1, 1);
        // Counting refusal messages rather than reading the last one tells whether this pass added
        // one.
        const auto refusals = [&] { return env.msg().texts().count(QString::fromUtf8(Rights::NotAuthorised)); };
        const auto before = refusals();
        open({}, [&](parties::TFEmpresa &w, CompanyChartsPage &p) {
            env.setRight(20, allowed ? 1 : 9, 9);
            QTabBar *bar = w.PageControl->tabBar();
            // A mouse click at the tab's centre goes through the tab bar as a user's would.
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(parties::TFEmpresa::Charts).center());
            // Refused, the window stays on General and the year and amount boxes stay empty;
            // allowed, they start on 2026 and BRUTA.
            EXPECT_EQ(w.currentPage(), allowed ? int(parties::TFEmpresa::Charts) : int(parties::TFEmpresa::General));
            EXPECT_EQ(p.EditAnyo->currentText(), allowed ? QStringLiteral("2026") : QString());
            EXPECT_EQ(p.EditImporte->currentText(), allowed ? QStringLiteral("BRUTA") : QString());
        });
        EXPECT_EQ(refusals() - before, allowed ? 0 : 1);
    }
}

TEST(CompanyChartPrint, OneLandscapePageWithThePicture)
{
    // The layout is filled from a 300 × 200 picture; the render must give one landscape page
    // holding exactly one picture item.
    report::Layout lay;
    chartPrintLayout(lay, QImage(300, 200, QImage::Format_RGB32));
    const auto doc = report::render(lay);
    ASSERT_EQ(doc->pageCount(), 1);
    EXPECT_EQ(doc->pageLayout.orientation(), QPageLayout::Landscape);
    int pictures = 0;
    for (const auto &i : doc->pages.front().items)
        pictures += i.kind == report::PageItem::Kind::Picture;
    EXPECT_EQ(pictures, 1);
}

// From the clients window the bulletins ask for process 407 and start on its client; nothing
// matching says so.
TEST_F(CompanyChartsWindow, BulletinsFromTheClientsWindow)
{
    int shown = 0;
    // Counts the openings and checks the dialog on the one that happens.
    ModalRunnerOverride runner([&](QDialog &d) {
        ++shown;
        auto &b = dynamic_cast<TFSelBoletines &>(d);
        EXPECT_EQ(b.EditLocal->text(), QStringLiteral("00009"));
        EXPECT_EQ(b.RadioTipo->checkedId(), 2);
        // run(0) fails because no bulletins exist for 00009, and the client field keeps its value
        // afterwards.
        EXPECT_FALSE(b.run(0));
        EXPECT_EQ(env.msg().last(), QStringLiteral("No existen Boletines para imprimir"));
        EXPECT_EQ(b.EditLocal->text(), QStringLiteral("00009"));
        return 0;
    });
    // Mode 1 with the client preset is how the clients window asks.
    const OpenRequest fromClients{1, presets({{preset::Client, QStringLiteral("00009")}})};
    // With right 9 the registry shows no dialog and leaves the not-authorised message; with 1 the
    // dialog runs once.
    env.setRight(407, 9, 9);
    windows.open(QStringLiteral("TFSelBoletines"), fromClients);
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(env.msg().last(), QString::fromUtf8(Rights::NotAuthorised));
    env.setRight(407, 1, 1);
    windows.open(QStringLiteral("TFSelBoletines"), fromClients);
    EXPECT_EQ(shown, 1);
}
