/*
 * Tests the invoice maintenance window TFSelModiFac and the invoice dialog TFModiFac. The
 * MaintenanceWindow helper logs in a user, seeds one company and invoice "1" with two machine
 * lines, and opens the window through the registry. Its runner keeps the window itself and returns
 * at once; every other modal dialog is recorded by name and handed to `look`. The tests cover
 * button states, changes that wait in the list until Grabar, the user-level check, date refusal,
 * the line viewer's totals and rounded amounts. They also cover output through a replaced
 * presenter and mail batches that fail or are cancelled.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "invoicing/invoice_world.h"
#include "invoicing/invoicing_tables.h"
#include "invoicing/ui/invoice_dialog.h"
#include "invoicing/ui/invoice_maintenance_window.h"
#include "invoicing/ui/invoicing_windows.h"
#include "platform/dataset.h"
#include "platform/ui/window_registry.h"
#include "support/slow_smtp.h"
#include "support/test_env.h"
#include "support/ui/progress_watch.h"

using namespace ravelmon;
using namespace ravelmon::invoicing;

namespace {

// This date is both the clock of the environment and the date of the seeded invoices, so a period
// left empty lists them.
const QDate Nov15(2021, 11, 15);

// The maintenance window through its registration; each modal showing of another window is
// handed to `look` instead of waiting for a user.
struct MaintenanceWindow {
    test::TestEnv env{QDateTime(Nov15, QTime(9, 0))};
    WindowRegistry windows;
    QStringList shown;
    std::function<void(QDialog &)> look;
    TFSelModiFac *w = nullptr;
    // The first branch keeps the maintenance window and returns at once without running it, so the
    // test drives it after windows.open returns.
    ModalRunnerOverride runner{[this](QDialog &d) {
        if (auto *m = qobject_cast<TFSelModiFac *>(&d)) {
            w = m;
            return int(QDialog::Rejected);
        }
        shown << d.objectName();
        if (look)
            look(d);
        return int(QDialog::Rejected);
    }};

    // The default level is 2; the level-1 test expects opening an invoice to be refused.
    explicit MaintenanceWindow(int nivel = 2)
    {
        env.addUser("Ana", nivel);
        env.login("Ana");
        execute(env.db(), QStringLiteral("INSERT INTO Empresa (Control, Empresa, IvaS, IvaR) VALUES ('A', 'UNA', 21, 10)"));
        // ServicioB is stored as 40. The test below expects the opened dialog's record to read 50,
        // and that value to be the one saved.
        test::addInvoice(env.db(), "1", Nov15, "00001", "IvaB=0,TotalB=50,ServicioB=40,RecaudaB=80");
        test::addLine(env.db(), "1", Nov15, "0001", "B", "60", "30");
        // Two lines of different machine types, B and E. The viewer test expects the B group to
        // total 80,00/30,00.
        test::addLine(env.db(), "1", Nov15, "0002", "E", "20", "");
        registerWindows(windows, env.session(), nullptr);
        windows.open(QStringLiteral("TFSelModiFac"));
    }
    // Reads one column of invoice "1" straight from the database, so it shows only what has been
    // saved, not what waits in the list.
    QString stored(const QString &field)
    {
        return scalar(env.db(), QStringLiteral("SELECT %1 FROM Facturas WHERE NumFra = '1'").arg(field)).toString();
    }
};

} // namespace

TEST(InvoiceMaintenanceWindow, TheListsButtonsFollowItAndPendingChangesWaitForGrabar)
{
    MaintenanceWindow m;
    ASSERT_NE(m.w, nullptr);
    TFSelModiFac &w = *m.w;
    // The result is one character per button in this order, '1' if enabled; "10000" means only
    // Generar can be pressed.
    auto enabled = [&w] {
        QString s;
        for (QPushButton *b : {w.BotonGenerar, w.BModificar, w.BotonConce, w.BotonAnular, w.BotonGrabar})
            s += b->isEnabled() ? '1' : '0';
        return s;
    };
    EXPECT_EQ(enabled(), QStringLiteral("10000"));

    // An empty period says so; empty dates list today's invoices.
    w.DesdeFecha->setText("01/01/2020");
    w.HastaFecha->setText("31/01/2020");
    w.BotonGenerar->click();
    EXPECT_EQ(m.env.msg().texts(), QStringList{"No existen Facturas de este periodo"});
    EXPECT_EQ(enabled(), QStringLiteral("10000"));
    w.DesdeFecha->clear();
    w.HastaFecha->clear();
    // Empty dates are filled with today, and the list of that day's invoices enables everything
    // except Generar.
    w.BotonGenerar->click();
    EXPECT_EQ(w.DesdeFecha->text(), QStringLiteral("15/11/2021"));
    EXPECT_EQ(enabled(), QStringLiteral("01111"));

    // The dialog on the list's invoice: its B amounts put it into edit, the holder is typed,
    // "Grabar" keeps it in the list only.
    m.look = [](QDialog &d) {
        auto *f = qobject_cast<TFModiFac *>(&d);
        ASSERT_NE(f, nullptr);
        EXPECT_FALSE(f->FechaEnvio->isHidden());
        EXPECT_EQ(f->editor().invoice().field("ServicioB").asString(), QStringLiteral("50"));
        f->Titular->setText("ANA");
        // setText does not emit textEdited in Qt, so the edit signal is sent by hand.
        emit f->Titular->textEdited("ANA");
        f->BotonGrabar->click();
    };
    w.BModificar->click();
    EXPECT_EQ(m.shown, QStringList{"FModiFac"});
    // The change waits in the list's table and nothing is written yet.
    EXPECT_EQ(w.hub().TFacturas().pendingCount(), 1);
    EXPECT_EQ(m.stored("Titular"), QString());

    w.BotonGrabar->click();
    EXPECT_EQ(m.stored("Titular"), QStringLiteral("ANA"));
    EXPECT_EQ(m.stored("ServicioB").toDouble(), 50);
    // Saved, the list stays and "Filtrar lista" still waits for "Cancelar".
    EXPECT_EQ(enabled(), QStringLiteral("01111"));
    // Anular drops the list and returns the buttons to their first state.
    w.BotonAnular->click();
    EXPECT_EQ(enabled(), QStringLiteral("10000"));
}

TEST(InvoiceMaintenanceWindow, AUserBelowLevelTwoCannotOpenAnInvoice)
{
    MaintenanceWindow m(1);
    // Generar fills the list so that Modificar has an invoice; the refusal comes from the user's
    // level.
    m.w->BotonGenerar->click();
    m.w->BModificar->click();
    EXPECT_EQ(m.shown, QStringList{});
    EXPECT_EQ(m.env.msg().texts(), QStringList{"Usuario no autorizado para este proceso"});
}

TEST(InvoiceDialog, AnImpossibleDateIsRefusedWithTheRecordStillInEditAndTheViewerTotalsAGroup)
{
    MaintenanceWindow m;
    m.w->BotonGenerar->click();
    QStringList totals;
    m.look = [&](QDialog &d) {
        if (auto *v = qobject_cast<TFModiLineas *>(&d)) {
            totals << v->TotalRecaudacion->text() + '/' + v->TotalServicios->text();
            return;
        }
        auto *f = qobject_cast<TFModiFac *>(&d);
        ASSERT_NE(f, nullptr);
        Dataset &inv = f->editor().invoice();
        ASSERT_EQ(inv.state(), DsState::Edit);
        f->Fecha->setText("31/02/2021");
        f->Fecha->setModified(true);
        // Marking the box modified and sending editingFinished stands in for a user typing and
        // leaving the box.
        emit f->Fecha->editingFinished();
        // The refusal is shown only after queued events run, so the message is checked after this
        // call.
        QCoreApplication::processEvents();   // the refusal is told once the leave is over
        EXPECT_EQ(inv.state(), DsState::Edit);
        EXPECT_EQ(inv.field("Fecha").asDate(), Nov15);
        // Each machine-group button opens a TFModiLineas viewer, which look records at its first
        // branch: B then J.
        f->BotonMaqB->click();
        f->BotonMaqJ->click();
        f->BotonAnular->click();
    };
    m.w->BModificar->click();
    EXPECT_EQ(m.env.msg().texts(), QStringList{"'31/02/2021' no es una fecha válida"});
    // Group B totals 80,00 collected and 30,00 service; group J has no lines.
    EXPECT_EQ(totals, (QStringList{"80,00/30,00", "0,00/0,00"}));
    // Anular in the dialog leaves nothing pending in the list.
    EXPECT_EQ(m.w->hub().TFacturas().pendingCount(), 0);
}

TEST(InvoiceDialog, ThePreliminaryInvoiceHidesItsSendDate)
{
    test::TestEnv env;
    test::addInvoice(invoicing::preliminaryDatabase(env.session()), "1", Nov15, "00001", "IvaB=1", QStringLiteral("FactuAux"));
    Dataset aux(invoicing::preliminaryDatabase(env.session()), QStringLiteral("FactuAux"));
    aux.open();
    WindowRegistry windows;
    // The Preliminary source is what hides the send date and its label.
    TFModiFac f(env.session(), aux, InvoiceSource::Preliminary, &windows);
    f.prepare();
    EXPECT_TRUE(f.FechaEnvio->isHidden());
    EXPECT_TRUE(f.LabelFechaEnvio->isHidden());
    EXPECT_EQ(f.NumFra->text(), QStringLiteral("1"));
}

TEST(InvoiceMaintenanceWindow, TheOutputButtonsPreviewAndPrintThroughTheInvoicingCompanysLayouts)
{
    MaintenanceWindow m;
    TFSelModiFac &w = *m.w;
    QStringList presented;
    // The presenter is replaced so that each output only records the layout name and mode: 0 for
    // screen and 1 for printer in the expectation below.
    w.output().setPresent([&](InvoiceDocument &d, int mode) { presented << d.name() + QLatin1Char(' ') + QString::number(mode); });
    EXPECT_TRUE(w.PantaFactu->isEnabled() && w.BtnEnviar->isEnabled() && w.BtnImprimirTodo->isEnabled());
    EXPECT_FALSE(w.BotonImprimir->isEnabled());

    // With no company chosen, this click gives the first message. Choosing company A and printing
    // everything with an empty list gives the second.
    w.PantaFactu->click();
    w.EditControl->setCurrentIndex(w.EditControl->findData(QStringLiteral("A")));
    // setCurrentIndex does not emit activated, so the signal that a user's choice would send is
    // emitted here.
    emit w.EditControl->activated(w.EditControl->currentIndex());
    w.BtnImprimirTodo->click();
    EXPECT_EQ(m.env.msg().texts(), (QStringList{"DEBE INTRODUCIR EMPRESA DE FACTURACION",
                                                "No hay ninguna factura en la lista: pulse \"Filtrar lista\" primero"}));
    w.BotonGenerar->click();
    ASSERT_TRUE(w.BotonImprimir->isEnabled());
    for (QPushButton *b : {w.PantaFactu, w.BotonImprimir, w.BtnImprimirTodo})
        b->click();
    // Screen, current-invoice print and print-all all use the same layout.
    EXPECT_EQ(presented, (QStringList{"TFFacturas2 0", "TFFacturas2 1", "TFFacturas2 1"}));

    // A company whose invoices are receipts sends nothing.
    execute(m.env.db(), QStringLiteral("UPDATE Empresa SET FactuFormato = 3"));
    w.EditEmpresa->setCurrentIndex(w.EditEmpresa->findData(QStringLiteral("A")));
    // Choosing the company again re-reads its format, and format 3 disables both send buttons.
    emit w.EditEmpresa->activated(w.EditEmpresa->currentIndex());
    EXPECT_FALSE(w.BtnEnviar->isEnabled());
    EXPECT_FALSE(w.BtnEnviarTodas->isEnabled());
}

// "Enviar todas" whose mail cannot leave: the server's reason is said with the batch's progress
// out of sight, on the real window stack, and the progress goes.
TEST(InvoiceMaintenanceWindow, AFailedBatchSaysWhyWithItsProgressOutOfSight)
{
    MaintenanceWindow m;
    TFSelModiFac &w = *m.w;
    execute(m.env.db(), QStringLiteral("INSERT INTO Clientes (Codigo, Local, Email) VALUES ('00001', 'BAR UNO', 'bar@uno.es')"));
    // Nothing listens there: the first mail fails at once.
    w.output().setMailAccount({QStringLiteral("127.0.0.1"), 1, QStringLiteral("operadora@una.es"), {}, {}, {}});
    w.show();
    w.EditControl->setCurrentIndex(w.EditControl->findData(QStringLiteral("A")));
    emit w.EditControl->activated(w.EditControl->currentIndex());
    w.BotonGenerar->click();
    // The watch records progress showings, the messages said and any faults while the batch runs.
    test::ProgressWatch watch(m.env);
    w.BtnEnviarTodas->click();
    EXPECT_EQ(watch.faults, QStringList{});
    EXPECT_EQ(watch.progressShown, 1);
    ASSERT_EQ(watch.messages.size(), 1);
    // The one message must name the server that failed.
    EXPECT_TRUE(watch.messages[0].contains(QStringLiteral("127.0.0.1"))) << watch.messages[0].toStdString();
    EXPECT_EQ(test::ProgressWatch::progressBoxesLeft(), 0);
    // The failed invoice gets no send date.
    EXPECT_EQ(m.stored(QStringLiteral("FechaEnvio")), QString());
}

// Stored to four decimals (the sums of collections with half cents), the amounts show as
// issued: base and total to the cent, the tax what they leave, as the printed invoice, the
// listings and the exports show them, so each group's boxes add up.
TEST(InvoiceDialog, TheAmountsShowAsIssuedSoEachGroupAddsUp)
{
    test::TestEnv env;
    execute(env.db(), QStringLiteral("INSERT INTO Empresa (Control, Empresa, IvaS, IvaR) VALUES ('A', 'UNA', 21, 10)"));
    // The test expects base and total rounded to the cent and tax shown as their difference. For
    // example, TotalB 1130,48 minus ServicioB 934,29 shows IvaB 196,19, and TotalA 50,00 minus
    // ServicioA 41,32 shows IvaA 8,68.
    test::addInvoice(env.db(), "1", Nov15, "00001",
                     "ServicioB=934.2851,IvaB=196.1999,TotalB=1130.485,CantiMaqB=2,"
                     "RecaudaA=100.0045,IvaReperA=10.0005,IngresosA=110.005,ServicioA=41.3225,IvaA=8.6775,TotalA=50.0");
    Dataset facturas(env.db(), QStringLiteral("Facturas"));
    facturas.open();
    WindowRegistry windows;
    TFModiFac f(env.session(), facturas, InvoiceSource::ClientInvoices, &windows);
    f.prepare();
    const struct {
        const char *field, *shown;
    } cases[] = {{"ServicioB", "934,29"}, {"IvaB", "196,19"},      {"TotalB", "1130,48"}, {"RecaudaA", "100,00"},
                 {"IvaReperA", "10,00"},  {"IngresosA", "110,00"}, {"ServicioA", "41,32"}, {"IvaA", "8,68"},
                 {"TotalA", "50,00"}};
    for (const auto &c : cases) {
        QLineEdit *box = f.amountBox(QString::fromLatin1(c.field));
        ASSERT_NE(box, nullptr) << c.field;
        EXPECT_EQ(box->text(), QString::fromLatin1(c.shown)) << c.field;
        // Every amount box is read-only.
        EXPECT_TRUE(box->isReadOnly()) << c.field;
    }
    EXPECT_EQ(f.findChild<QLineEdit *>("CantiMaqB")->text(), "2");
}

// "Cancelar" of "Enviando facturas" clicked while the first mail waits for the server: the batch
// ends after that mail and says how many went and which did not; those keep no send date.
TEST(InvoiceMaintenanceWindow, CancelarDuringAMailEndsTheBatchAfterItSayingWhatWasLeft)
{
    MaintenanceWindow m;
    TFSelModiFac &w = *m.w;
    for (const char *n : {"2", "3"}) {
        // Invoices 2 and 3 go to clients 00002 and 00003, so all three have an e-mail address.
        test::addInvoice(m.env.db(), n, Nov15, QStringLiteral("0000") + QLatin1String(n), "IvaB=0,TotalB=50,ServicioB=40,RecaudaB=80");
        test::addLine(m.env.db(), n, Nov15, "0001", "B", "60", "30");
    }
    execute(m.env.db(), QStringLiteral("INSERT INTO Clientes (Codigo, Local, Email) VALUES ('00001', 'BAR UNO', 'bar@uno.es'), "
                                       "('00002', 'BAR DOS', 'bar@dos.es'), ('00003', 'BAR TRES', 'bar@tres.es')"));
    // A slow server keeps the first mail waiting long enough for Cancelar to be pressed during it.
    const test::SlowSmtp server(150);
    w.output().setMailAccount({QStringLiteral("127.0.0.1"), server.port(), QStringLiteral("operadora@una.es"), {}, {}, {}});
    w.show();
    w.EditControl->setCurrentIndex(w.EditControl->findData(QStringLiteral("A")));
    emit w.EditControl->activated(w.EditControl->currentIndex());
    w.BotonGenerar->click();
    test::ProgressWatch watch(m.env);
    // While it is alive, the canceller presses the progress dialog's Cancelar during the wait, and
    // `pressed` says whether it did.
    const test::CancelDuringWait cancel;
    w.BtnEnviarTodas->click();
    EXPECT_TRUE(cancel.pressed);
    // Only the first mail reached the server.
    EXPECT_EQ(server.taken(), 1);
    EXPECT_EQ(m.env.msg().texts(), QStringList{QStringLiteral("Envío cancelado: se han enviado 1 de 3 facturas.\r\nSin enviar: 2, 3.")});
    EXPECT_EQ(watch.messages.size(), 1);
    EXPECT_EQ(watch.faults, QStringList{});
    // The two unsent invoices keep no send date.
    EXPECT_EQ(columnTexts(m.env.db(), QStringLiteral("SELECT NumFra FROM Facturas WHERE FechaEnvio IS NULL ORDER BY NumFra")),
              (QStringList{QStringLiteral("2"), QStringLiteral("3")}));
}
