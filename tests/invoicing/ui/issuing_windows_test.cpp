/*
 * Tests TFEmifac, which prepares a period's invoices from collections, and TFEmifacVarias, which
 * issues single sundry invoices. Opened<Window> logs in a user, seeds two companies, a client, a
 * holder, two models and one collection, then registers the windows. It replaces the holder and
 * client searches with stubs that pick fixed codes. Its runner keeps the first showing of Window
 * and hands every later modal dialog to `look`. The tests cover preparing, correcting and saving,
 * refused closing, filters and concepts, sundry entry and list, the level check, mailing through a
 * test SMTP server and cancelled batches.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include "invoicing/invoicing_tables.h"
#include "invoicing/ui/invoice_dialog.h"
#include "invoicing/ui/invoice_issuing_window.h"
#include "invoicing/ui/invoice_maintenance_window.h"
#include "invoicing/ui/invoicing_windows.h"
#include "invoicing/ui/sundry_invoice_windows.h"
#include "platform/dataset.h"
#include "platform/ui/dataset_model.h"
#include "platform/ui/input_edits.h"
#include "platform/ui/mi_previo.h"
#include "platform/ui/window_registry.h"
#include "support/qt_print.h"
#include "support/slow_smtp.h"
#include "support/smtp_server.h"
#include "support/test_env.h"
#include "support/ui/progress_watch.h"

using namespace ravelmon;
using namespace ravelmon::invoicing;

inline namespace issuing_windows_test {

const QDate Nov10(2021, 11, 10);

// The invoicing windows through their registration, with a holder search that always picks one
// holder; every modal showing is handed to `look` instead of waiting for a user.
template <typename Window>
struct Opened {
    test::TestEnv env{QDateTime(Nov10, QTime(9, 0))};
    WindowRegistry windows;
    QStringList shown;
    std::function<void(QDialog &)> look;
    // A QPointer, so it turns null if the window is destroyed; the tests check that it was
    // captured before using it.
    QPointer<Window> w;
    ModalRunnerOverride runner{[this](QDialog &d) {
        // `!w` captures only the first showing of Window; later dialogs of the same type go to
        // `look` like any other.
        if (auto *m = qobject_cast<Window *>(&d); m && !w) {
            w = m;
            return int(QDialog::Rejected);
        }
        shown << d.objectName();
        if (look)
            look(d);
        // The dialog's own result is returned, so a `look` that accepts is seen as accepted by the
        // caller.
        return d.result();
    }};

    Opened(const QString &name, int nivel = 2)
    {
        env.addUser("Ana", nivel);
        env.login("Ana");
        // Company A is the default one with rates 21/10, and B has 10,5/21; the tests expect the
        // rate box to follow whichever is chosen.
        execute(env.db(), "INSERT INTO Empresa (Control, Empresa, IvaS, IvaR, Factura, FactuCopiasGas, EmpresaPredeterminada) VALUES "
                          "('A', 'UNA', 21, 10, 6, 2, 1), ('B', 'OTRA', 10.5, 21, 0, 0, 0)");
        execute(env.db(), "INSERT INTO Clientes (Codigo, Local, Nif, Titular, Factura) VALUES ('00001', 'BAR UNO', '11A', 'PEPE', 0)");
        execute(env.db(), "INSERT INTO Titulares (Dni, Titular) VALUES ('12345678Z', 'ANA SL')");
        execute(env.db(), "INSERT INTO Modelos (Codigo) VALUES ('M1'), ('M2')");
        // One collection of 100 gross for client 00001 and company A inside November, which the
        // period test totals as SumaB 100,00.
        execute(env.db(), "INSERT INTO Recauda (Fecha, CodLocal, Maquina, Tipo, Modelo, Empresa, EurBruto, EurLocal) "
                          "VALUES ('2021-11-05', '00001', '0001', 'B', 'M1', 'A', 100, 40)");
        registerWindows(windows, env.session(), nullptr);
        // The stubs answer at once through onPick, so triggering a search fills the box without
        // any dialog.
        windows.add("TFBuscaTitu", [](const OpenRequest &r) {
            r.onPick(presets({{pick::Code, QStringLiteral("12345678Z")}, {pick::Name, QStringLiteral("ANA SL")}}));
        });
        windows.add("TFBuscaClientes", [](const OpenRequest &r) { r.onPick(presets({{pick::Code, QStringLiteral("00001")}})); });
        windows.open(name);
    }
};

// An expense invoice of 121,00 for client 00001, entered and saved on the entry page.
void enterExpense(TFEmifacVarias &w)
{
    w.EditLocal->setText("00001");
    w.FechaFac->setText("10/11/2021");
    w.EditControl->setCurrentIndex(w.EditControl->findData("A"));
    w.eTotal->setText("121");
    // leaveTotal is called directly to run what leaving the total box does, namely working out
    // base and tax from it.
    w.leaveTotal();
    w.BtnGrabar->click();
}

// Builds one character per button, '1' if it is enabled, in the order given.
QString states(std::initializer_list<QPushButton *> buttons)
{
    QString s;
    for (QPushButton *b : buttons)
        s += b->isEnabled() ? '1' : '0';
    return s;
}

} // namespace

TEST(IssuingWindow, PreparesCorrectsAndSavesTheInvoicesOfAPeriodAndStaysWhileAnyIsPending)
{
    Opened<TFEmifac> o("TFEmifac");
    ASSERT_NE(o.w, nullptr);
    TFEmifac &w = *o.w;
    auto enabled = [&w] {
        return states({w.BotonGenerar, w.BModificar, w.BotonConce, w.BotonAnular, w.BotonGrabar, w.BotonImprimir, w.PantaFactu,
                       w.BotonListado, w.BotonPanta});
    };
    // Only Generar is enabled before anything is prepared.
    EXPECT_EQ(enabled(), "100000000");

    // The invoice date is missing.
    w.DesdeFecha->setText("01/11/2021");
    w.HastaFecha->setText("30/11/2021");
    w.EditControl->setCurrentIndex(w.EditControl->findData("A"));
    emit w.EditControl->activated(w.EditControl->currentIndex());
    w.BotonGenerar->click();
    EXPECT_EQ(o.env.msg().texts(), QStringList{"Debe indicar la fecha de las facturas"});
    EXPECT_EQ(enabled(), "100000000");

    w.FechaFra->setText("30/11/2021");
    w.BotonGenerar->click();
    // Generar fills the preliminary table, enabling every button except Generar itself.
    ASSERT_TRUE(w.hub().preliminaryOpen());
    EXPECT_EQ(enabled(), "011111111");
    EXPECT_EQ(w.SumaB->text(), "100,00");
    // "Listado" and "Facturas" (Formato 1: one summary document) go to the printer; with none
    // installed each offers the preview (declined here).
    o.env.msg().clear();
    const auto installed = report::printersInstalled();
    // The printer check is replaced and restored after the two clicks; both preview offers are
    // declined by the two queued No answers.
    report::printersInstalled() = [] { return false; };
    o.env.msg().answer(MsgResult::No);
    o.env.msg().answer(MsgResult::No);
    w.BotonListado->click();
    w.BotonImprimir->click();
    report::printersInstalled() = installed;
    EXPECT_EQ(o.env.msg().texts(), QStringList(2, report::noPrinterPreviewQuestion()));

    // The invoice dialog on the current preliminary invoice, its holder changed.
    o.look = [](QDialog &d) {
        auto *f = qobject_cast<TFModiFac *>(&d);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->NumFra->text(), "00001/2021/1");
        EXPECT_TRUE(f->FechaEnvio->isHidden());
        f->Titular->setText("ANA");
        emit f->Titular->textEdited("ANA");
        f->BotonGrabar->click();
    };
    w.BModificar->click();
    EXPECT_EQ(o.shown, QStringList{"FModiFac"});
    // The dialog's Grabar writes to the preliminary table, not yet to Facturas.
    EXPECT_EQ(scalar(invoicing::preliminaryDatabase(o.env.session()), "SELECT Titular FROM FactuAux").toString(), "ANA");

    // Closing is refused while they wait.
    o.env.msg().clear();
    // Closing while preliminary invoices wait is refused: the result stays Rejected and a message
    // says why.
    static_cast<QDialog &>(w).done(QDialog::Accepted);
    EXPECT_EQ(w.result(), QDialog::Rejected);
    EXPECT_EQ(o.env.msg().texts(), QStringList{"Hay facturas sin grabar, para salir debe guardar o cancelar las facturas."});

    // By the time it says so, the window shows the invoices saved: no totals, nothing to save.
    QString whenSaid;
    // onShow samples the window's state at the moment the message appears.
    o.env.msg().onShow = [&](const ScriptedMessageBox::Shown &) { whenSaid = enabled() + " " + w.SumaB->text(); };
    w.BotonGrabar->click();
    o.env.msg().onShow = nullptr;
    EXPECT_EQ(o.env.msg().last(), "Se ha grabado 1 factura.");
    EXPECT_EQ(whenSaid, "100000000 ");
    // The list is emptied and its totals with it.
    EXPECT_EQ(w.Grid->model()->rowCount(), 0);
    EXPECT_EQ(w.SumaB->text(), "");
    EXPECT_EQ(scalar(o.env.db(), "SELECT Titular || ' ' || NumFra FROM Facturas").toString(), "ANA 00001/2021/1");
    // Saving also writes the invoice number into the collection's Factura column.
    EXPECT_EQ(scalar(o.env.db(), "SELECT Factura FROM Recauda").toString(), "00001/2021/1*2021/7");
    EXPECT_EQ(enabled(), "100000000");
    EXPECT_TRUE(w.FechaFra->isEmpty());
    // With nothing pending, the same close is now accepted.
    static_cast<QDialog &>(w).done(QDialog::Accepted);
    EXPECT_EQ(w.result(), QDialog::Accepted);
}

TEST(IssuingWindow, ClosingRightAfterOpeningSucceeds)
{
    Opened<TFEmifac> o("TFEmifac");
    ASSERT_NE(o.w, nullptr);
    static_cast<QDialog *>(o.w.data())->done(QDialog::Accepted);
    EXPECT_EQ(o.w->result(), QDialog::Accepted);
    EXPECT_EQ(o.env.msg().texts(), QStringList{});
}

TEST(IssuingWindow, TheFilterDialogReplacesBothFiltersAndTheConceptWaitsForCopies)
{
    Opened<TFEmifac> o("TFEmifac");
    TFEmifac &w = *o.w;
    QStringList models;
    o.look = [&](QDialog &d) {
        auto *f = qobject_cast<TFFiltrosFac *>(&d);
        ASSERT_NE(f, nullptr);
        for (int i = 0; i < f->EditModelo->count(); ++i)
            models << f->EditModelo->itemText(i);
        f->EditTipo->setCurrentText("A");
        f->EditModelo->setCurrentText("M2");
        f->BotonAceptar->click();
    };
    w.BtnFiltros->click();
    // The model list starts with a blank entry for "no model", then each model.
    EXPECT_EQ(models, (QStringList{"", "M1", "M2"}));
    EXPECT_EQ(w.filtroTipoMaquina() + '/' + w.filtroModelo(), "A/M2");
    // Nothing chosen empties both.
    o.look = [](QDialog &d) { qobject_cast<TFFiltrosFac *>(&d)->BotonAceptar->click(); };
    w.BtnFiltros->click();
    EXPECT_EQ(w.filtroTipoMaquina() + '/' + w.filtroModelo(), "/");

    // Company B prints no copies: "Concepto " does nothing.
    o.shown.clear();
    w.DesdeFecha->setText("01/11/2021");
    w.HastaFecha->setText("30/11/2021");
    w.FechaFra->setText("30/11/2021");
    w.CheckEmpresa->setChecked(false);
    w.EditControl->setCurrentIndex(w.EditControl->findData("B"));
    emit w.EditControl->activated(w.EditControl->currentIndex());
    w.BotonGenerar->click();
    ASSERT_TRUE(w.BotonConce->isEnabled());
    w.BotonConce->click();
    // For company B the concept button opens no dialog.
    EXPECT_EQ(o.shown, QStringList{});
    // A's concept for the period.
    w.EditControl->setCurrentIndex(w.EditControl->findData("A"));
    emit w.EditControl->activated(w.EditControl->currentIndex());
    o.look = [](QDialog &d) { qobject_cast<TFConceFac *>(&d)->BotonAceptar->click(); };
    w.BotonConce->click();
    EXPECT_EQ(o.shown, QStringList{"FConceFac"});
    w.BotonAnular->click();
    // Anular empties the preliminary table.
    EXPECT_EQ(scalar(invoicing::preliminaryDatabase(o.env.session()), "SELECT COUNT(*) FROM FactuAux").toInt(), 0);
}

TEST(SundryInvoicesWindow, AnIncomeInvoiceTakesTheHoldersWholeDniAndTheListOpensItsDialog)
{
    Opened<TFEmifacVarias> o("TFEmifacVarias");
    ASSERT_NE(o.w, nullptr);
    TFEmifacVarias &w = *o.w;
    EXPECT_EQ(w.Paginas->currentIndex(), 0);
    // The rate starts at 21, the default company's.
    EXPECT_EQ(w.eTipoIva->text(), "21");
    auto printing = [&w] {
        return states({w.BtnGrabar, w.BtnImprimir, w.BtnPantaFactu, w.BtnEnviar, w.BtnImprimirTodo, w.BtnPantaFactus, w.BtnEnviarTodas});
    };
    EXPECT_EQ(printing(), "1000000");

    w.TipoIngresos->setChecked(true);
    // The box's first action runs the holder search; for an income invoice the stub's whole DNI
    // goes into the box and the holder's name is kept.
    w.EditLocal->actions().front()->trigger();
    EXPECT_EQ(w.EditLocal->text(), "12345678Z");
    EXPECT_EQ(w.nombreTitular(), "ANA SL");
    w.FechaFac->setText("10/11/2021");
    w.EditControl->setCurrentIndex(w.EditControl->findData("B"));
    emit w.EditControl->activated(w.EditControl->currentIndex());
    EXPECT_EQ(w.eTipoIva->text(), "10,5");
    w.eBase->setMoney(Money::fromInt(100));
    // Base 100 at 10,5 gives tax 10,50 and total 110,50.
    w.leaveBase();
    EXPECT_EQ(w.eTotal->text(), "110,50");
    EXPECT_EQ(w.eIva->text(), "10,50");
    w.eTotal->setText("221");
    // Going the other way, total 221 divided by 1,105 gives base 200,00.
    w.leaveTotal();
    EXPECT_EQ(w.eBase->text(), "200,00");
    w.EditConcepto->setPlainText("Alquiler");
    w.BtnGrabar->click();
    EXPECT_EQ(o.env.msg().texts(), QStringList{"Factura grabada con el número B/2021/1"});
    EXPECT_EQ(scalar(o.env.db(), "SELECT Nif || ' ' || Titular || ' ' || TotalB FROM Facturas WHERE NumFra = 'B/2021/1'").toString(),
              "12345678Z ANA SL 221.0");

    // The list page: its invoice opens in the dialog, which shows the rate it was issued at, the
    // company's being another now; leaving its read-only amounts rewrites nothing.
    execute(o.env.db(), "UPDATE Empresa SET IvaS = 21.125 WHERE Control = 'B'");
    w.Paginas->setCurrentIndex(1);
    // On the list page Grabar is disabled and every output button is enabled.
    EXPECT_EQ(printing(), "0111111");
    w.BotonConsular->click();
    EXPECT_TRUE(w.GridIngresos->isVisibleTo(&w));
    EXPECT_FALSE(w.GridGastos->isVisibleTo(&w));
    QString rate;
    o.look = [&](QDialog &d) {
        auto *f = qobject_cast<TFModiFacVarias *>(&d);
        ASSERT_NE(f, nullptr);
        rate = f->Iva->text() + ' ' + f->NumFra->text();
        // Sending focus-out to the read-only amount boxes must not recompute them: the stored
        // 200/21/221 stays as it was.
        for (QLineEdit *box : {f->ServicioB, f->TotalB}) {
            QFocusEvent out(QEvent::FocusOut);
            QCoreApplication::sendEvent(box, &out);
        }
        f->ConceptoFactuVarias->setPlainText("Alquiler de local");
        f->BotonGrabar->click();
    };
    w.consultar();
    EXPECT_EQ(o.shown, QStringList{"FModiFacVarias"});
    EXPECT_EQ(rate, "10,5 B/2021/1");
    EXPECT_EQ(w.hub().TFacturasVarias().field("ConceptoFactuVarias").asString(), "Alquiler de local");
    EXPECT_EQ(scalar(o.env.db(), "SELECT ServicioB || ' ' || IvaB || ' ' || TotalB FROM Facturas WHERE NumFra = 'B/2021/1'").toString(),
              "200.0 21.0 221.0");

    o.env.msg().clear();
    const auto installed = report::printersInstalled();
    report::printersInstalled() = [] { return false; };
    o.env.msg().answer(MsgResult::No);
    // Printing everything with no printer asks once about the preview, declined here.
    w.BtnImprimirTodo->click();
    report::printersInstalled() = installed;
    EXPECT_EQ(o.env.msg().texts(), QStringList{report::noPrinterPreviewQuestion()});
}

TEST(SundryInvoicesWindow, AUserBelowLevelTwoCannotOpenASundryInvoice)
{
    Opened<TFEmifacVarias> o("TFEmifacVarias", 1);
    TFEmifacVarias &w = *o.w;
    enterExpense(w);
    w.Paginas->setCurrentIndex(1);
    w.BotonConsular->click();
    o.env.msg().clear();
    w.consultar();
    EXPECT_EQ(o.shown, QStringList{});
    EXPECT_EQ(o.env.msg().texts(), QStringList{"Usuario no autorizado para este proceso"});
}

inline namespace issuing_windows_test {
// The SMTP fixture provides the account, a token and the mails received.
struct SundryInvoicesMail : test::SmtpServerTest {};
} // namespace

TEST_F(SundryInvoicesMail, TheListPagesButtonsMailTheCurrentInvoiceAndThenEveryUnsentOne)
{
    Opened<TFEmifacVarias> o("TFEmifacVarias");
    TFEmifacVarias &w = *o.w;
    // The mail settings are written into the Perundal table from the test server's account.
    execute(o.env.db(), "UPDATE Perundal SET SmtpServidor = :h, SmtpPuerto = :p, SmtpRemitente = :s, SmtpUsuario = :u, SmtpPassword = :w",
            {{":h", account.host}, {":p", account.port}, {":s", account.sender}, {":u", account.user}, {":w", account.password}});
    execute(o.env.db(), "UPDATE Clientes SET Email = 'bar@x.es'");
    execute(o.env.db(), "UPDATE Empresa SET EMailAsunto = :a", {{":a", QStringLiteral("Fra. ZZ ") + token}});
    enterExpense(w);
    enterExpense(w);
    w.Paginas->setCurrentIndex(1);
    ASSERT_TRUE(w.BtnEnviar->isEnabled() && w.BtnEnviarTodas->isEnabled());
    w.BotonConsular->click();
    o.env.msg().clear();
    // One click mails the current invoice and the other mails the rest still unsent; each click
    // ends with the same message.
    w.BtnEnviar->click();
    w.BtnEnviarTodas->click();
    EXPECT_EQ(o.env.msg().texts(), (QStringList{"Envio de facturas finalizado.", "Envio de facturas finalizado."}));
    QStringList files;
    for (const QByteArray &m : received()) {
        EXPECT_TRUE(m.contains("X-Envelope-To: bar@x.es\r\n"));
        // The offset 10 is the length of `filename="`, so `at` points at the first character of
        // the attachment's name.
        const int at = m.indexOf("filename=\"") + 10;
        files << QString::fromLatin1(m.mid(at, m.indexOf('"', at) - at));
    }
    // Sorted so the check does not depend on the order the mails arrived.
    files.sort();
    EXPECT_EQ(files, (QStringList{"00001-2021-1.pdf", "00001-2021-2.pdf"}));
    // Both invoices are marked with a send date.
    EXPECT_EQ(scalar(o.env.db(), "SELECT COUNT(*) FROM Facturas WHERE FechaEnvio IS NOT NULL").toInt(), 2);
}

// "Cancelar" of the sundry invoices' "Enviando facturas" clicked while the first mail waits for
// the server: the batch ends after that mail and says how many went and which did not.
TEST(SundryInvoicesWindow, CancelarDuringAMailEndsTheBatchAfterItSayingWhatWasLeft)
{
    Opened<TFEmifacVarias> o("TFEmifacVarias");
    TFEmifacVarias &w = *o.w;
    const test::SlowSmtp server(150);
    execute(o.env.db(), "UPDATE Clientes SET Email = 'bar@x.es'");
    for (int i = 0; i < 3; ++i)
        enterExpense(w);
    w.output().setMailAccount({QStringLiteral("127.0.0.1"), server.port(), QStringLiteral("operadora@una.es"), {}, {}, {}});
    w.Paginas->setCurrentIndex(1);
    w.BotonConsular->click();
    o.env.msg().clear();
    {
        // Scoped so that the canceller is gone before the results are checked.
        const test::CancelDuringWait cancel;
        w.BtnEnviarTodas->click();
        EXPECT_TRUE(cancel.pressed);
    }
    EXPECT_EQ(server.taken(), 1);
    // The test does not fix which two are left, so the message is checked to name each of them.
    const QStringList left = columnTexts(o.env.db(), "SELECT NumFra FROM Facturas WHERE FechaEnvio IS NULL ORDER BY NumFra");
    ASSERT_EQ(left.size(), 2);
    ASSERT_EQ(o.env.msg().texts().size(), 1);
    const QString said = o.env.msg().texts().first();
    EXPECT_TRUE(said.startsWith(QStringLiteral("Envío cancelado: se han enviado 1 de 3 facturas.\r\nSin enviar: "))) << said.toStdString();
    for (const QString &n : left)
        EXPECT_TRUE(said.contains(n)) << said.toStdString();
}
