#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "collection_reports/ui/collection_reports_windows.h"
#include "collection_reports/ui/sel_comparativa_dialog.h"
#include "collection_reports/ui/sel_recauda_window.h"
#include "platform/database.h"
#include "platform/ui/mi_previo.h"
#include "platform/ui/window_registry.h"
#include "support/test_env.h"
#include "support/ui/preview_catcher.h"
#include "support/ui/widget_fit.h"

using namespace ravelmon;
using namespace ravelmon::collection_reports;

inline namespace sel_recauda_window_test {

// Two clients collected in February; every preview is read and closed as it shows.
struct SelRecaudaWindow : ::testing::Test {
    test::TestEnv env;
    WindowRegistry windows;
    test::PreviewCatcher catcher;
    std::vector<QStringList> &previews = catcher.previews;   // the texts of each previewed listing

    void SetUp() override
    {
        execute(env.db(), QStringLiteral("INSERT INTO Empresa (Control, Empresa, EmpresaPredeterminada) VALUES ('E1', 'RECREATIVOS', 1)"));
        execute(env.db(), QStringLiteral("INSERT INTO Clientes (Codigo, Local) VALUES ('00001', 'BAR ALFA'), ('00002', 'BAR BETA')"));
        execute(env.db(), QStringLiteral("INSERT INTO MAQUINAS (Codigo, Tipo, Local, Modelo) VALUES ('0001', 'B', '00001', 'M1'), "
                                         "('0002', 'B', '00002', 'M2')"));
        execute(env.db(), QStringLiteral("INSERT INTO Recauda (Fecha, CodLocal, Maquina, DiasMedias, EurBruto, EurEmpresa, EurTasas) VALUES "
                                         "('2026-02-02', '00001', '0001', 7, 100, 40, 10), ('2026-02-03', '00002', '0002', 7, 200, 80, 20)"));
        registerWindows(windows, env.session());
    }

    // Opens the window as the registry does and runs `look` on it while it shows.
    void open(const OpenRequest &r, const std::function<void(TFSelRecauda &)> &look)
    {
        ModalRunnerOverride runner([&](QDialog &d) {
            d.show();
            look(*qobject_cast<TFSelRecauda *>(&d));
            d.hide();
            return 0;
        });
        windows.open(QStringLiteral("TFSelRecauda"), r);
    }
};

} // namespace

TEST_F(SelRecaudaWindow, ChoosesFiltersAndPreviewsTheChosenListing)
{
    QStringList picked;
    windows.add(QStringLiteral("TFBuscaClientes"), [&](const OpenRequest &r) {
        picked << QString::number(r.mode);
        r.onPick(presets({{pick::Code, QStringLiteral("00002")}}));
    });
    open({}, [&](TFSelRecauda &w) {
        // Only the listings built so far may be chosen.
        QStringList enabled;
        for (int t = 0; t < TypeCount; ++t)
            if (w.findChild<QRadioButton *>(QStringLiteral("Item%1").arg(t))->isEnabled())
                enabled << QString::number(t);
        EXPECT_EQ(enabled, (QStringList{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"}));
        EXPECT_EQ(w.DesdeFecha->text(), QStringLiteral("13/12/2026"));

        // No type: the message, nothing previewed.
        w.Pantalla->click();
        EXPECT_EQ(env.msg().texts(), QStringList{"Seleccione un tipo de Listado"});

        w.findChild<QRadioButton *>(QStringLiteral("Item1"))->click();
        EXPECT_TRUE(w.EditMaquina->isEnabled());
        EXPECT_TRUE(w.findChild<QWidget *>(QStringLiteral("ROrdenado"))->isVisibleTo(&w));
        w.findChild<QRadioButton *>(QStringLiteral("Item0"))->click();
        EXPECT_FALSE(w.EditMaquina->isEnabled());
        EXPECT_FALSE(w.findChild<QWidget *>(QStringLiteral("ROrdenado"))->isVisibleTo(&w));

        w.DesdeFecha->setText(QStringLiteral("01/02/2026"));
        w.HastaFecha->setText(QStringLiteral("28/02/2026"));
        w.BotonBuscaLocal->click();
        EXPECT_EQ(w.EditLocal->text(), QStringLiteral("00002"));
        w.Pantalla->click();

        // An impossible date: its message and no listing.
        env.msg().clear();
        w.HastaFecha->setText(QStringLiteral("30/02/2026"));
        w.Pantalla->click();
        EXPECT_EQ(env.msg().texts(), QStringList{"Error en los filtros de fechas\nHasta fecha: '30/02/2026' no es una fecha válida"});
    });
    EXPECT_EQ(picked, QStringList{"1"});
    ASSERT_EQ(previews.size(), 1u);
    EXPECT_TRUE(previews[0].contains(QStringLiteral("BAR BETA")));
    EXPECT_FALSE(previews[0].contains(QStringLiteral("BAR ALFA")));
    EXPECT_TRUE(previews[0].contains(QStringLiteral("LOCAL : 00002")));
}

// The picked clients stand for the client edit, and picking some empties it.
TEST_F(SelRecaudaWindow, PickedClientsFilterTheListing)
{
    windows.add(QStringLiteral("TFClienteSel"), [](const OpenRequest &r) {
        EXPECT_EQ(r.mode, 3);
        r.onPick(presets({{pick::Codes, QStringList{QStringLiteral("00001")}}}));
    });
    open(OpenRequest{0, presets({{preset::RadioOrden, 1}})}, [&](TFSelRecauda &w) {
        EXPECT_TRUE(w.findChild<QRadioButton *>(QStringLiteral("Item1"))->isChecked());
        w.DesdeFecha->setText(QStringLiteral("01/02/2026"));
        w.EditLocal->setText(QStringLiteral("00002"));
        w.BotonVariosLocales->click();
        EXPECT_EQ(w.EditLocal->text(), QString());
        w.Pantalla->click();
    });
    ASSERT_EQ(previews.size(), 1u);
    EXPECT_TRUE(previews[0].contains(QStringLiteral("BAR ALFA")));
    EXPECT_FALSE(previews[0].contains(QStringLiteral("BAR BETA")));
    EXPECT_TRUE(previews[0].contains(QStringLiteral("ORDENADOR POR : MÁQUINA")));
}

// The statistics entries open the window on their type, which previews as it is; the model
// averages draw their charts into the listing.
TEST_F(SelRecaudaWindow, StatisticsPresetsPreviewTheirListing)
{
    struct Case { int type; QString text; } cases[] = {
        {5, "Medias de Máquinas"}, {6, "Medias de Modelos"}, {7, "Nivel Comercial de Clientes"}};
    for (const Case &c : cases) {
        previews.clear();
        open(OpenRequest{0, presets({{preset::RadioOrden, c.type}})}, [&](TFSelRecauda &w) {
            EXPECT_EQ(w.listingType(), c.type);
            w.DesdeFecha->setText(QStringLiteral("01/02/2026"));
            w.Pantalla->click();
        });
        ASSERT_EQ(previews.size(), 1u) << c.type;
        EXPECT_TRUE(previews[0].contains(c.text)) << c.type;
        EXPECT_EQ(previews[0].count(QStringLiteral("<picture>")), c.type == 6 ? 2 : 0) << c.type;
    }
}

// Opened at start-up the window runs its listing as it shows and then closes by itself;
// when nothing is found it says so and stays.
TEST_F(SelRecaudaWindow, StartUpOpeningPreviewsAndCloses)
{
    struct Case {
        const char *desde;
        size_t previews;
        bool closes;
        QStringList messages;
    } cases[] = {
        {"01/02/2026", 1, true, {}},
        {"01/03/2026", 0, false, {"No existen datos para Listado"}},
    };
    for (const Case &c : cases) {
        previews.clear();
        env.msg().clear();
        bool closed = false;
        open(OpenRequest{1, presets({{preset::RadioOrden, 0}})}, [&](TFSelRecauda &w) {
            w.DesdeFecha->setText(QString::fromLatin1(c.desde));
            (void)QTest::qWaitFor([&] { return !w.isVisible() || !env.msg().texts().isEmpty(); }, 5000);
            closed = !w.isVisible();
        });
        EXPECT_EQ(previews.size(), c.previews) << c.desde;
        EXPECT_EQ(closed, c.closes) << c.desde;
        EXPECT_EQ(env.msg().texts(), c.messages) << c.desde;
    }
}

// The client averages against a comparison period: a blank date keeps the dialog open with its
// message, "Cancelar" ends the run silently, and the one dialog is asked again each time.
TEST_F(SelRecaudaWindow, ClientAveragesAskTheComparisonPeriodAgainEachRun)
{
    std::vector<TFSelComparativa *> dialogs;
    int step = 0;
    ModalRunnerOverride runner([&](QDialog &d) {
        d.show();
        if (auto *c = qobject_cast<TFSelComparativa *>(&d)) {
            dialogs.push_back(c);
            EXPECT_EQ(c->DesdeFecha->dateText(), EmptyDateText);
            if (step++ == 0) {
                c->HastaFecha->setText(QStringLiteral("28/02/2025"));
                c->BotonSi->click();
                EXPECT_TRUE(c->isVisible());
                EXPECT_EQ(env.msg().texts(), QStringList{"Las Fechas son obligatorias"});
                c->DesdeFecha->setText(QStringLiteral("01/02/2025"));
                c->BotonSi->click();
            } else {
                c->BotonAnular->click();
            }
            EXPECT_FALSE(c->isVisible());
            return 0;
        }
        auto &w = *qobject_cast<TFSelRecauda *>(&d);
        EXPECT_TRUE(w.findChild<QRadioButton *>(QStringLiteral("Item4"))->isChecked());
        w.DesdeFecha->setText(QStringLiteral("01/02/2026"));
        w.HastaFecha->setText(QStringLiteral("28/02/2026"));
        w.findChild<QCheckBox *>(QStringLiteral("Comparativa"))->click();
        w.findChild<QCheckBox *>(QStringLiteral("Detallado"))->click();
        w.Pantalla->click();
        w.Pantalla->click();
        d.hide();
        return 0;
    });
    windows.open(QStringLiteral("TFSelRecauda"), OpenRequest{0, presets({{preset::RadioOrden, 4}})});
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(dialogs[0], dialogs[1]);
    ASSERT_EQ(previews.size(), 1u);
    EXPECT_TRUE(previews[0].contains(QStringLiteral("COMPARATIVA : DEL 01/02/2025 AL 28/02/2025")));
    EXPECT_TRUE(previews[0].contains(QStringLiteral(" Total comparativa ")));
    EXPECT_TRUE(previews[0].contains(QStringLiteral("BAR BETA")));
    EXPECT_EQ(env.msg().texts(), QStringList{"Las Fechas son obligatorias"});
}

// Nothing filters by model until the user chooses one, and choosing listing types one after
// another leaves the window's size and its buttons where they were.
TEST_F(SelRecaudaWindow, OpensWithoutModelAndKeepsItsSizeAcrossTypes)
{
    execute(env.db(), QStringLiteral("INSERT INTO Modelos (Codigo, Homologacion) VALUES ('M1', 'H1'), ('M2', 'H2')"));
    execute(env.db(), QStringLiteral("UPDATE Recauda SET Modelo = CASE Maquina WHEN '0001' THEN 'M1' ELSE 'M2' END"));
    open({}, [&](TFSelRecauda &w) {
        EXPECT_EQ(w.EditModelo->text(), QString());
        EXPECT_EQ(w.ComboModel->currentText(), QString());
        const QSize size = w.size();
        const QPoint pantalla = w.Pantalla->mapTo(&w, QPoint());
        const QPoint cerrar = w.Cerrar->mapTo(&w, QPoint());
        for (int t = 0; t < TypeCount; ++t) {
            QTest::mouseClick(w.findChild<QRadioButton *>(QStringLiteral("Item%1").arg(t)), Qt::LeftButton);
            QApplication::processEvents();
            EXPECT_EQ(w.size(), size) << "type " << t;
            EXPECT_EQ(w.Pantalla->mapTo(&w, QPoint()), pantalla) << "type " << t;
            EXPECT_EQ(w.Cerrar->mapTo(&w, QPoint()), cerrar) << "type " << t;
        }

        // The listing by machine, which the model filters.
        w.findChild<QRadioButton *>(QStringLiteral("Item1"))->click();
        ASSERT_TRUE(w.EditModelo->isEnabled());
        w.DesdeFecha->setText(QStringLiteral("01/02/2026"));
        w.HastaFecha->setText(QStringLiteral("28/02/2026"));
        w.Pantalla->click();

        // Chosen in the combo, the model goes into the edit; emptying the edit blanks the combo.
        w.ComboModel->setCurrentIndex(w.ComboModel->findData(QStringLiteral("M2")));
        emit w.ComboModel->activated(w.ComboModel->currentIndex());
        EXPECT_EQ(w.EditModelo->text(), QStringLiteral("M2"));
        w.Pantalla->click();
        w.EditModelo->clear();
        EXPECT_EQ(w.ComboModel->currentText(), QString());
    });
    ASSERT_EQ(previews.size(), 2u);
    EXPECT_TRUE(previews[0].contains(QStringLiteral("BAR ALFA")));
    EXPECT_TRUE(previews[0].contains(QStringLiteral("BAR BETA")));
    EXPECT_FALSE(previews[1].contains(QStringLiteral("BAR ALFA"))) << previews[1].join(QStringLiteral("|")).toStdString();
    EXPECT_TRUE(previews[0].contains(QStringLiteral("0001")));
    EXPECT_TRUE(previews[1].contains(QStringLiteral("BAR BETA")));
}

// A listing of thousands of collections reads them before its first page: from the click on
// "Pantalla" the window says it is preparing the listing, and says nothing once the preview
// shows.
TEST_F(SelRecaudaWindow, SaysItIsPreparingTheListingUntilThePreviewShows)
{
    execute(env.db(), QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 6000) "
                                     "INSERT INTO Recauda (Fecha, CodLocal, Maquina, DiasMedias, EurBruto, EurEmpresa, EurTasas) "
                                     "SELECT date('2020-01-01', '+' || i || ' days'), '00001', '0009', 7, 100, 40, 10 FROM n"));
    QStringList whilePreparing;
    open({}, [&](TFSelRecauda &w) {
        w.findChild<QRadioButton *>(QStringLiteral("Item0"))->click();
        w.DesdeFecha->setText(QStringLiteral("01/01/2020"));
        w.HastaFecha->setText(QStringLiteral("31/12/2037"));
        QTimer::singleShot(0, &w, [&] {
            bool preview = false;
            for (QWidget *top : QApplication::topLevelWidgets())
                preview = preview || (qobject_cast<report::TFMiPrevio *>(top) && top->isVisible());
            whilePreparing << (w.EstadoListado->isVisible() ? w.EstadoListado->text() : QStringLiteral("<oculto>"))
                           << QString::number(w.Progreso->isVisible()) << QString::number(preview);
        });
        w.Pantalla->click();
        EXPECT_FALSE(w.EstadoListado->isVisible());
        EXPECT_FALSE(w.Progreso->isVisible());
    });
    ASSERT_EQ(previews.size(), 1u);
    ASSERT_EQ(whilePreparing.size(), 3);
    EXPECT_TRUE(whilePreparing[0].startsWith(QStringLiteral("Preparando el listado"))) << whilePreparing[0].toStdString();
    EXPECT_EQ(whilePreparing[1], QStringLiteral("1"));
    EXPECT_EQ(whilePreparing[2], QStringLiteral("0"));
}

// Every type's options show whole (the machines listing's "Ordenar por" with its three
// choices); closed and opened again from the menu, the window shows none of the options of the
// type chosen before, as at its first opening.
TEST_F(SelRecaudaWindow, EveryTypesOptionsShowWholeAndAReopeningShowsNoneOfTheLastType)
{
    const auto optionsShown = [](TFSelRecauda &w) {
        QStringList shown;
        for (const QString &name : w.hub().options().names())
            if (auto *c = w.findChild<QWidget *>(name); c && c->isVisibleTo(&w) && c->isEnabled())
                shown << name;
        shown.sort();
        return shown;
    };
    QStringList first;
    open({}, [&](TFSelRecauda &w) {
        first = optionsShown(w);
        for (int t = 0; t < TypeCount; ++t) {
            QTest::mouseClick(w.findChild<QRadioButton *>(QStringLiteral("Item%1").arg(t)), Qt::LeftButton);
            QApplication::processEvents();
            EXPECT_EQ(test::widgetsNarrowerThanTheirContent(&w), QStringList{}) << "type " << t;
            // Nor squeezed: every choice of a group shows whole, one under the other.
            for (QGroupBox *g : w.findChildren<QGroupBox *>())
                if (g->isVisibleTo(&w)) {
                    EXPECT_GE(g->height(), g->minimumSizeHint().height()) << "type " << t << " " << g->objectName().toStdString();
                }
        }
        QTest::mouseClick(w.findChild<QRadioButton *>(QStringLiteral("Item1")), Qt::LeftButton);
        EXPECT_NE(optionsShown(w), first);
        w.Cerrar->click();
    });
    open({}, [&](TFSelRecauda &w) {
        EXPECT_EQ(w.listingType(), NoType);
        EXPECT_EQ(optionsShown(w), first);
    });
}
