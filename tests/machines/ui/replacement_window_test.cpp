/*
 * Checks the two replacement fields of the machines window. The search button works only while the
 * machine is in edit, and it copies the picked machine's code into Sustituida. The information
 * buttons open a view of the other machine and show nothing when their field is empty. The
 * fixture's runner intercepts every modal: it records each showing and makes the search window
 * select its current row.
 */
#include <QLineEdit>
#include <QToolButton>
#include <gtest/gtest.h>

#include "machines/ui/machine_search_window.h"
#include "machines/ui/machines_window.h"
#include "machines/ui/machines_windows.h"
#include "machines/ui/replacement_window.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/ui/window_registry.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::machines;

namespace {
// Machine 0002 replaced 0001; nothing is recorded for 0003.
struct Replacement {
    test::TestEnv env;
    WindowRegistry windows;
    QStringList shown;   // "window mode" of each modal showing
    QString viewed;      // the replacement view's code and model
    // Every modal goes through here. The replacement view's title and three shown fields are
    // recorded, the search window picks its current row, and each dialog returns Rejected so none
    // blocks.
    ModalRunnerOverride runner{[this](QDialog &d) {
        if (auto *v = qobject_cast<TFMaquinaSust *>(&d)) {
            shown << QStringLiteral("TFMaquinaSust ") + d.windowTitle();
            viewed = v->shown("Codigo") + QLatin1Char(' ') + v->shown("Modelo") + QLatin1Char(' ') + v->shown("VtoPermiso");
        } else if (auto *s = qobject_cast<TFBuscaMaquinas *>(&d)) {
            shown << QStringLiteral("TFBuscaMaquinas");
            s->selectCurrent();   // the first machine of the list: 0001
        }
        return int(QDialog::Rejected);
    }};

    // Machine 0003 names a replaced code that no machine row has, which the information test uses
    // to get an empty view.
    Replacement()
    {
        env.addUser(QStringLiteral("Ana"), 5);
        env.login(QStringLiteral("Ana"));
        execute(env.db(), "INSERT INTO MAQUINAS (Codigo, Tipo, Local, Modelo, Empresa, Activo, VtoPermiso, Sustituye) VALUES "
                          "('0001', 'B', '00001', 'CIRSA', 'E', 'SI', '2027-03-31', NULL), "
                          "('0002', 'B', '00001', 'FRANCO', 'E', 'SI', NULL, '0001'), "
                          "('0003', 'B', '00001', 'FRANCO', 'E', 'SI', NULL, '0404')");
        registerWindows(windows, env.session());
    }
};

// Opens the window with mode 1 and a code preset, which is how the tests place it on one machine.
void show(TFMaquinas &w, const char *codigo)
{
    OpenRequest r;
    r.mode = 1;
    r.setPreset(preset::Code, QString::fromLatin1(codigo));
    w.prepare(r);
}
} // namespace

// Clicking search outside edit shows the reminder and opens nothing. After edit(), the search
// picks 0001, which lands in both the dataset field and its edit. The edit is cancelled before
// finish, so nothing is posted.
TEST(ReplacementButtons, SearchWorksOnlyWhileEditingAndFillsTheField)
{
    Replacement f;
    TFMaquinas w(f.env.session(), f.windows);
    show(w, "0002");
    auto *search = w.findChild<QToolButton *>("BotonBuscaSustituida");
    ASSERT_NE(search, nullptr);
    search->click();
    EXPECT_EQ(f.env.msg().last(), QStringLiteral("Pulse el botón editar primero"));
    EXPECT_EQ(f.shown, QStringList());

    w.maquinas().edit();
    search->click();
    EXPECT_EQ(f.shown, QStringList{"TFBuscaMaquinas"});
    EXPECT_EQ(w.maquinas().field("Sustituida").asString(), QStringLiteral("0001"));
    EXPECT_EQ(w.findChild<QLineEdit *>("EditSustituida")->text(), QStringLiteral("0001"));
    w.maquinas().cancel();
    w.finish();
}

// On 0002, Sustituida is empty, so its button opens nothing, while Sustituye opens the view titled
// for it. That view shows 0001's code, model and permit expiry, with the expiry in day/month/year
// form.
TEST(ReplacementButtons, InformationShowsTheOtherMachineAndNothingForAnEmptyField)
{
    Replacement f;
    TFMaquinas w(f.env.session(), f.windows);
    show(w, "0002");
    w.findChild<QToolButton *>("BotonInfoSustituida")->click();   // empty: nothing
    EXPECT_EQ(f.shown, QStringList());
    w.findChild<QToolButton *>("BotonInfoSustituye")->click();
    EXPECT_EQ(f.shown, QStringList{"TFMaquinaSust Máquina Sustituye"});
    EXPECT_EQ(f.viewed, QStringLiteral("0001 CIRSA 31/03/2027"));

    // A code the machines table lacks shows empty fields.
    show(w, "0003");
    w.findChild<QToolButton *>("BotonInfoSustituye")->click();
    // Three empty fields joined by the two separating spaces.
    EXPECT_EQ(f.viewed, QStringLiteral("  "));
    w.finish();
}
