/*
 * Tests the finance windows that registerFinanceWindows adds, each driven in place of a user.
 * TFSelFinanciero is opened by name with a mode and account presets. TFModFinanciero is built
 * directly and fills its income book through BookEntryWindow dialogs. The fixture seeds two
 * clients with one voucher each. Its `open` helper swaps the modal runner so that each dialog is
 * shown, handed to a callback when it has the expected type, then hidden. Previews caught by
 * PreviewCatcher and the texts of the scripted message box are checked after the windows close,
 * and those texts are checked in the order they were said.
 */
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include "invoicing/ui/finance_windows.h"
#include "platform/database.h"
#include "platform/open_request.h"
#include "platform/ui/input_edits.h"
#include "platform/ui/mi_previo.h"
#include "platform/ui/window_registry.h"
#include "support/test_env.h"
#include "support/ui/preview_catcher.h"

using namespace ravelmon;
using namespace ravelmon::invoicing;

inline namespace finance_windows_test {

// The fields come from the test support: env holds the database and session, and windows is the
// registry that the finance windows are added to in SetUp.
struct FinanceWindows : ::testing::Test {
    test::TestEnv env;
    WindowRegistry windows;
    test::PreviewCatcher catcher;
    // This is an alias of the catcher's list, so the tests read each caught preview as one
    // QStringList of its texts.
    std::vector<QStringList> &previews = catcher.previews;

    void SetUp() override
    {
        // There are two clients so that a listing filtered to one account can be seen to leave out
        // the other client's voucher.
        execute(env.db(), QStringLiteral("INSERT INTO Clientes (Codigo, Local) VALUES ('00001', 'BAR UNO'), ('00002', 'BAR DOS')"));
        // Each client gets one voucher, and the first test expects only 00001's "VALE UNO" in its
        // preview.
        execute(env.db(), QStringLiteral("INSERT INTO Vales (Cliente, Fecha, Concepto, Debe, Haber, Saldo) VALUES "
                                         "('00001', '2026-01-02', 'VALE UNO', 30, 0, 30), "
                                         "('00002', '2026-01-03', 'VALE DOS', 40, 0, 40)"));
        registerFinanceWindows(windows, env.session());
    }

    // W is the dialog type the caller expects; `look` runs only when the shown dialog casts to W,
    // and any other dialog is just shown and hidden.
    template <typename W>
    void open(const QString &name, const OpenRequest &r, const std::function<void(W &)> &look)
    {
        // The override is a local object, so it stays alive for the whole of windows.open below.
        ModalRunnerOverride runner([&](QDialog &d) {
            d.show();
            if (auto *w = qobject_cast<W *>(&d))
                look(*w);
            d.hide();
            // 0 is QDialog::Rejected, so every modal showing ends as if it had been dismissed.
            return 0;
        });
        windows.open(name, r);
    }
};

// mode becomes the checked RadioTipo id (-1 leaves none checked), and both account boxes are
// preset, even with empty text.
OpenRequest opening(int mode, const char *cliente, const char *maquina)
{
    OpenRequest r;
    r.mode = mode;
    r.presets = presets({{preset::EditLocal, QString::fromLatin1(cliente)}, {preset::EditMaquina, QString::fromLatin1(maquina)}});
    return r;
}

} // namespace

// Three openings: a client account (mode 3), a machine account with no data (mode 5), and no
// account at all (mode -1). Only the first produces a preview; the other two each end in a
// message.
TEST_F(FinanceWindows, EachOpenerPresetsItsAccountAndTheDetailRunsAtOnce)
{
    open<TFSelFinanciero>(QStringLiteral("TFSelFinanciero"), opening(3, "00001", ""), [&](TFSelFinanciero &w) {
        EXPECT_EQ(w.RadioTipo->checkedId(), 3);
        EXPECT_EQ(w.RadioInforme->checkedId(), 0);
        EXPECT_EQ(w.EditLocal->text(), QStringLiteral("00001"));
        // With a client preset, the machine and zone boxes are disabled.
        EXPECT_FALSE(w.EditMaquina->isEnabled());
        EXPECT_FALSE(w.EditZona->isEnabled());
        EXPECT_TRUE(w.DesdeFecha->isEmpty());
        EXPECT_TRUE(w.Pantalla->isEnabled());
        w.Pantalla->click();
    });
    // The detail ran on the click, so its preview is already caught when the window closes.
    ASSERT_EQ(previews.size(), 1u);
    EXPECT_TRUE(previews[0].contains(QStringLiteral("VALE UNO")));
    EXPECT_FALSE(previews[0].contains(QStringLiteral("VALE DOS")));
    EXPECT_TRUE(previews[0].contains(QStringLiteral("Vales de cambio a Clientes")));

    open<TFSelFinanciero>(QStringLiteral("TFSelFinanciero"), opening(5, "", "0001"), [&](TFSelFinanciero &w) {
        EXPECT_EQ(w.RadioTipo->checkedId(), 5);
        EXPECT_EQ(w.EditMaquina->text(), QStringLiteral("0001"));
        EXPECT_EQ(w.EditLocal->text(), QString());
        // With only the machine preset, the client box stays empty but can still be edited.
        EXPECT_TRUE(w.EditLocal->isEnabled());
        // No hopper loads for the machine.
        w.Pantalla->click();
    });
    open<TFSelFinanciero>(QStringLiteral("TFSelFinanciero"), opening(-1, "", ""), [&](TFSelFinanciero &w) {
        EXPECT_EQ(w.RadioTipo->checkedId(), -1);
        // With no account chosen, this click is refused with "Debe seleccionar cuenta financiera".
        w.Pantalla->click();
        // General balances run without an account; the inactive box shows for them only.
        w.RadioInforme->button(3)->click();
        // Report 3 shows the inactive box and disables the from-date; report 4 hides the box
        // again.
        EXPECT_FALSE(w.chInactivos->isHidden());
        EXPECT_FALSE(w.DesdeFecha->isEnabled());
        w.RadioInforme->button(4)->click();
        EXPECT_TRUE(w.chInactivos->isHidden());
        // A minimum amount alone is not enough: without a period the printer run is refused.
        w.ImporteMinimo->setText(QStringLiteral("0"));
        w.BImpresora->click();
    });
    // The count is still one: neither of the later openings added a preview.
    EXPECT_EQ(previews.size(), 1u);
    // The messages come in the order the clicks were made: mode 5's empty listing first, then the
    // two refusals from the mode -1 opening.
    EXPECT_EQ(env.msg().texts(), (QStringList{"No existen datos para Listado", "Debe seleccionar cuenta financiera",
                                              "Obligatorio Periodo e Importe mínimo"}));
}

TEST_F(FinanceWindows, TheBookAddsChangesAndDeletesThroughItsWindows)
{
    // One runner serves every entry dialog, and `entry` is set before each click to script the
    // dialog that the click opens.
    std::function<void(QDialog &)> entry;
    ModalRunnerOverride runner([&](QDialog &d) {
        d.show();
        if (entry)
            entry(d);
        d.hide();
        return 0;
    });
    // The book window is built directly rather than through the registry, with the registry passed
    // so it can open its entry dialogs.
    TFModFinanciero w(env.session(), &windows);
    // Index 0 of the button arrays is the income book, as the "Ingreso" question below shows.
    EXPECT_FALSE(w.BEliminar[0]->isEnabled()) << "an empty list has nothing to delete";

    entry = [](QDialog &d) {
        auto *e = qobject_cast<BookEntryWindow *>(&d);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(d.objectName(), QStringLiteral("TFIngresos"));
        e->EditFecha->setText(QStringLiteral("05/06/2026"));
        e->EditConcepto->setCurrentText(QStringLiteral("RECAUDACIÓN"));
        // A non-numeric amount makes Grabar refuse with a message and keeps the dialog open.
        e->EditImporte->setText(QStringLiteral("ciento"));
        e->EditCli->setText(QStringLiteral("00002"));
        e->BGrabar->click();
        EXPECT_TRUE(e->isVisible()) << "refused, the row kept";
        // Amounts are typed with a decimal comma.
        e->EditImporte->setText(QStringLiteral("120,50"));
        e->BGrabar->click();
    };
    w.BNuevo[0]->click();
    ASSERT_EQ(w.grid(Book::Ingresos)->rowCount(), 1);
    // Column 3 shows the client's Local name looked up from code 00002, and column 2 shows the
    // amount.
    EXPECT_EQ(w.grid(Book::Ingresos)->item(0, 3)->text(), QStringLiteral("BAR DOS"));
    EXPECT_EQ(w.grid(Book::Ingresos)->item(0, 2)->text(), QStringLiteral("120,50"));
    EXPECT_TRUE(w.BEliminar[0]->isEnabled());

    entry = [](QDialog &d) {
        auto *e = qobject_cast<BookEntryWindow *>(&d);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->EditImporte->text(), QStringLiteral("120,50"));
        // "99" comes back as "99,00": the grid always shows two decimals.
        e->EditImporte->setText(QStringLiteral("99"));
        e->BGrabar->click();
    };
    w.grid(Book::Ingresos)->selectRow(0);
    w.BModificar[0]->click();
    EXPECT_EQ(w.grid(Book::Ingresos)->item(0, 2)->text(), QStringLiteral("99,00"));

    // Only the next question is answered No. The first delete is declined, and the second one,
    // asked again, goes through.
    env.msg().answer(MsgResult::No);
    w.BEliminar[0]->click();
    EXPECT_EQ(w.grid(Book::Ingresos)->rowCount(), 1);
    w.BEliminar[0]->click();
    EXPECT_EQ(w.grid(Book::Ingresos)->rowCount(), 0);
    // Once the list is empty again, delete is disabled.
    EXPECT_FALSE(w.BEliminar[0]->isEnabled());
    EXPECT_EQ(env.msg().texts(), (QStringList{"Importe: 'ciento' no es un número.", "¿ Desea BORRAR el Ingreso seleccionado ?",
                                              "¿ Desea BORRAR el Ingreso seleccionado ?"}));
}
