#include <QButtonGroup>
#include <QCheckBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

#include "platform/open_request.h"
#include "platform/ui/input_edits.h"
#include "platform/ui/window_registry.h"
#include "support/qt_print.h"
#include "support/test_env.h"
#include "telemetry/ui/route_windows.h"
#include "telemetry/ui/telemetry_windows.h"

using namespace ravelmon;
using namespace ravelmon::telemetry;

namespace {

QString S(const char *text)
{
    return QString::fromUtf8(text);
}

// Opens a window through the telemetry registration and runs `look` on it as it shows.
template <typename Window>
void openAndLook(test::TestEnv &env, const char *name, const std::function<void(Window &)> &look)
{
    WindowRegistry windows;
    registerWindows(windows, env.session());
    int shown = 0;
    ModalRunnerOverride runner([&](QDialog &d) {
        ++shown;
        auto *w = qobject_cast<Window *>(&d);
        EXPECT_NE(w, nullptr);
        if (w)
            look(*w);
        return int(QDialog::Rejected);
    });
    windows.open(S(name), OpenRequest{});
    EXPECT_EQ(shown, 1);
}

TEST(RouteWindows, PreparationOffersPagesOnlyByZoneAndDeleteClearsAFilter)
{
    test::TestEnv env;
    execute(env.db(), S("INSERT INTO Zonas (Zona) VALUES ('NORTE')"));
    openAndLook<TFSelPreparacionRuta>(env, "TFSelPreparacionRuta", [&](TFSelPreparacionRuta &w) {
        EXPECT_EQ(w.windowTitle(), S("Listado de preparación de ruta"));
        EXPECT_EQ(w.eDias->text(), S("7"));
        EXPECT_FALSE(w.cbPagina->isVisibleTo(&w));
        w.OrdenPor->button(OrdenZona)->click();
        EXPECT_TRUE(w.cbPagina->isVisibleTo(&w));
        w.cbPagina->setChecked(true);
        w.OrdenPor->button(OrdenTotalDelLocal)->click();
        EXPECT_FALSE(w.cbPagina->isVisibleTo(&w));
        EXPECT_FALSE(w.cbPagina->isChecked());

        w.EditZona->setCurrentText(S("NORTE"));
        EXPECT_EQ(w.EditZona->currentText(), S("NORTE"));
        QTest::keyClick(w.EditZona, Qt::Key_Delete);
        EXPECT_EQ(w.EditZona->currentText(), QString());
        // No filter and no alarm: nothing is computed.
        w.Pantalla->click();
        EXPECT_EQ(env.msg().texts(), QStringList{S("No existen datos para Listado")});
        EXPECT_FALSE(w.Barra->isVisibleTo(&w));
    });
}

TEST(RouteWindows, CheckOpensOnTodayAndNeedsBothDates)
{
    test::TestEnv env;
    openAndLook<TFSelComprobacion>(env, "TFSelComprobacion", [&](TFSelComprobacion &w) {
        EXPECT_EQ(w.windowTitle(), S("Listado de comprobación de recaudaciones"));
        EXPECT_EQ(w.DesdeFecha->date(), env.session().today());
        EXPECT_EQ(w.HastaFecha->date(), env.session().today());
        w.HastaFecha->clear();
        w.Pantalla->click();
        w.HastaFecha->setDate(env.session().today());
        w.BImpresora->click();
        EXPECT_EQ(env.msg().texts(), (QStringList{S("Debe rellenar la fecha desde y hasta"), S("No existen datos para Listado")}));
    });
}

} // namespace
