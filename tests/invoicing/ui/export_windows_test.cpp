/*
 * Drives the export windows (entries and invoice files) and the window that undoes an issuing
 * against a small database of one company, one client and one invoice, checking what each writes
 * and what it tells the user. World builds that database and opens an entries window for a named
 * target program with the output folder set. Answers are queued on env.msg() before an action and
 * its messages are read back afterwards, while PreviewCatcher records every preview and
 * ProgressWatch follows the progress box. An entries export runs in order: an optional warning, a
 * preview, a Yes/No question, then the file and a closing message.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "invoicing/invoice_world.h"
#include "invoicing/ui/export_windows.h"
#include "invoicing/ui/issuing_undo_window.h"
#include "platform/database.h"
#include "platform/ui/input_edits.h"
#include "support/qt_print.h"
#include "support/test_env.h"
#include "support/ui/preview_catcher.h"
#include "support/ui/progress_watch.h"

using namespace ravelmon;
using namespace ravelmon::invoicing;

namespace {

struct World {
    test::TestEnv env;
    // Declared after env, so it binds to a database that already exists.
    Database &db = env.db();
    // Not created here; exports that write nothing must leave it missing.
    QString folder = env.root() + QStringLiteral("/destino");

    World()
    {
        // Default company A, with the accounts an entry posts to.
        execute(db, QStringLiteral("INSERT INTO Empresa (Control, Empresa, EmpresaPredeterminada, IvaS, IvaR, IngresosB, GastosB, "
                                   "IvaSopB, ClientesVarios, FactuCopiasIng, FactuCopiasGas) VALUES ('A', 'OPERADORA', 1, 21, 10, "
                                   "'70500002', '62300002', '47200002', '43000000', 1, 1)"));
        // The sub-account is what the entries need; tests clear it to make an export refuse.
        execute(db, QStringLiteral("INSERT INTO Clientes (Codigo, Local, SubctaCliente) VALUES ('00001', 'BAR UNO', '41000001')"));
        // The one invoice, which gives one entry of five lines in the period.
        test::addInvoice(db, QStringLiteral("00001/2026/1"), QDate(2026, 12, 2), QStringLiteral("00001"),
                         "Nif='12345678Z',RecaudaB=500,ServicioB=100,IvaB=21,TotalB=121");
    }

    std::unique_ptr<TFExportaAsientos> entries(const char *target)
    {
        // targetNamed's result is dereferenced, so target must name a known program.
        auto w = std::make_unique<TFExportaAsientos>(env.session(), *targetNamed(QString::fromLatin1(target)));
        w->EditCarpeta->setText(folder);
        return w;
    }
};

} // namespace

TEST(ExportWindows, EntriesArePreviewedThenWrittenOnlyWhenTheUserSaysSo)
{
    World w;
    auto win = w.entries("CONTAPLUS");
    EXPECT_EQ(win->windowTitle(), QStringLiteral("Exportación de asientos a CONTAPLUS"));
    // The default company, shown by its name as every window shows it, and this month up to today.
    EXPECT_EQ(win->choice().empresa, QStringLiteral("A"));
    EXPECT_EQ(win->EditEmpresa->currentText(), QStringLiteral("OPERADORA"));
    EXPECT_EQ(win->choice().desde, QDate(2026, 12, 1));
    EXPECT_EQ(win->choice().hasta, QDate(2026, 12, 13));
    win->EditAsiento->setText(QStringLiteral("7"));

    test::PreviewCatcher catcher;
    // Declining after the preview writes nothing and returns an empty path; the preview is still
    // shown once.
    w.env.msg().answer(MsgResult::No);
    EXPECT_EQ(win->exportFile(), QString());
    EXPECT_FALSE(QFile::exists(w.folder + QStringLiteral("/CONTAPLUS/XDiario.txt")));
    ASSERT_EQ(catcher.previews.size(), 1u);
    EXPECT_TRUE(catcher.previews[0].contains(QStringLiteral("ASIENTOS PARA CONTAPLUS")));
    EXPECT_TRUE(catcher.previews[0].contains(QStringLiteral("Total asiento")));

    w.env.msg().answer(MsgResult::Yes);
    const QString path = win->exportFile();
    // In CONTAPLUS's own folder, as the window said before writing.
    EXPECT_EQ(path, w.folder + QStringLiteral("/CONTAPLUS/XDiario.txt"));
    EXPECT_EQ(win->EtiquetaFichero->text(), path);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray data = f.readAll();
    // One entry, five lines, each ended by CR LF.
    EXPECT_EQ(data.count("\r\n"), 5);
    // The first record opens with the typed entry number 7 right-aligned in six characters, then
    // the invoice's date.
    EXPECT_TRUE(data.startsWith("     720261202430000"));
    EXPECT_EQ(w.env.msg().last(), QStringLiteral("Fichero %1 generado con 1 asiento").arg(path));
}

// An accounting company holds one exercise: a period over two years is warned of before anything
// is prepared, and the user chooses whether to go on.
TEST(ExportWindows, APeriodOverTwoYearsIsWarnedOfAndGoesOnOnlyWhenTheUserSaysSo)
{
    const QString warning = QStringLiteral(
        "El periodo del 01/12/2026 al 31/01/2027 abarca más de un año (de 2026 a 2027). Una empresa de contabilidad lleva "
        "un solo ejercicio y su importación no admite asientos con fechas fuera de él: exporte cada año por separado.\r"
        "¿Desea exportar el periodo completo de todos modos?");
    struct Case {
        const char *name, *desde, *hasta;
        // Consumed one per question in order; a case that asks fewer questions leaves the rest
        // unused.
        std::vector<MsgResult> answers;   // to each question in turn
        QStringList said;                 // every message, "%1" the folder
        bool written;
    } cases[] = {
        {"one year", "01012026", "31122026", {MsgResult::Yes},
         {QStringLiteral("¿Grabar 1 asiento en el fichero %1/CONTAPLUS/XDiario.txt?"),
          QStringLiteral("Fichero %1/CONTAPLUS/XDiario.txt generado con 1 asiento")},
         true},
        {"two years, not going on", "01122026", "31012027", {MsgResult::No}, {warning}, false},
        {"two years, going on", "01122026", "31012027", {MsgResult::Yes, MsgResult::Yes},
         {warning, QStringLiteral("¿Grabar 1 asiento en el fichero %1/CONTAPLUS/XDiario.txt?"),
          QStringLiteral("Fichero %1/CONTAPLUS/XDiario.txt generado con 1 asiento")},
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        auto win = w.entries("CONTAPLUS");
        // Shown so typed keys reach the date boxes.
        win->show();
        // selectAll makes the typed digits replace the whole date, given as day, month and year.
        for (const auto &[box, typed] : {std::pair{win->DesdeFecha, c.desde}, std::pair{win->HastaFecha, c.hasta}}) {
            box->selectAll();
            QTest::keyClicks(box, QString::fromLatin1(typed));
        }
        for (MsgResult a : c.answers)
            w.env.msg().answer(a);
        test::PreviewCatcher catcher;
        win->Exportar->click();
        QStringList said;
        for (const QString &t : c.said)
            said << (t.contains(QStringLiteral("%1")) ? t.arg(w.folder) : t);
        EXPECT_EQ(w.env.msg().texts(), said);
        // Guards front(), which would be undefined on an empty list.
        if (!w.env.msg().shown().empty()) {
            EXPECT_EQ(w.env.msg().shown().front().buttons, MsgButtons::YesNo);
        }
        // Declining the warning stops before any preview is prepared.
        EXPECT_EQ(catcher.previews.size(), c.written ? 1u : 0u);
        EXPECT_EQ(QFile::exists(w.folder + QStringLiteral("/CONTAPLUS/XDiario.txt")), c.written);
    }
}

// CONTAPLUS and CONTASOL exported to one folder: each file in its program's folder, neither
// replacing the other; the older ContaPlus record when the user ticks it.
TEST(ExportWindows, EachProgramsFileGoesToItsOwnFolderAndTheWindowSaysWhere)
{
    World w;
    test::PreviewCatcher catcher;
    // One Yes is queued for both exports that follow.
    w.env.msg().answer(MsgResult::Yes);
    auto plus = w.entries("CONTAPLUS");
    // Asserted because it is dereferenced on the next line.
    ASSERT_NE(plus->RegistroAntiguo, nullptr);
    plus->RegistroAntiguo->setChecked(true);
    const QString diary = plus->exportFile();
    auto sol = w.entries("CONTASOL");
    EXPECT_EQ(sol->RegistroAntiguo, nullptr);
    // The label shows the target path before anything is written and follows edits to the folder.
    EXPECT_EQ(sol->EtiquetaFichero->text(), w.folder + QStringLiteral("/CONTASOL/APU.xlsx"));
    sol->EditCarpeta->setText(w.folder + QStringLiteral("/otra"));
    EXPECT_EQ(sol->EtiquetaFichero->text(), w.folder + QStringLiteral("/otra/CONTASOL/APU.xlsx"));
    sol->EditCarpeta->setText(w.folder);
    const QString sheet = sol->exportFile();
    EXPECT_EQ(sheet, w.folder + QStringLiteral("/CONTASOL/APU.xlsx"));
    EXPECT_EQ(w.env.msg().last(), QStringLiteral("Fichero %1 generado con 1 asiento").arg(sheet));

    QFile f(diary);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> records = f.readAll().split('\n');
    // Five records plus the empty piece after the last LF; each is 288 bytes with the older record
    // ticked.
    ASSERT_EQ(records.size(), 6);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(records[i].size(), 288) << i;
    QFile s(sheet);
    ASSERT_TRUE(s.open(QIODevice::ReadOnly));
    // An .xlsx workbook is a ZIP archive, which starts with "PK".
    EXPECT_TRUE(s.read(2) == "PK") << "a workbook";
}

TEST(ExportWindows, AMissingSubAccountOrAnEmptyPeriodWritesNothing)
{
    World w;
    execute(w.db, QStringLiteral("UPDATE Clientes SET SubctaCliente = NULL"));
    auto win = w.entries("GLASOF");
    test::PreviewCatcher catcher;
    EXPECT_EQ(win->exportFile(), QString());
    EXPECT_EQ(w.env.msg().last(), QStringLiteral("No se ha generado el fichero. Revise lo siguiente:\n"
                                                 "Cliente 00001 (BAR UNO): falta la Subcuenta Acreedor"));
    // With the sub-account missing, a preview is refused as well, and nothing is caught.
    win->preview();
    EXPECT_TRUE(catcher.previews.empty());

    // A period before the invoice, so there is nothing to export.
    win->DesdeFecha->setDate(QDate(2026, 11, 1));
    win->HastaFecha->setDate(QDate(2026, 11, 30));
    EXPECT_EQ(win->exportFile(), QString());
    EXPECT_EQ(w.env.msg().last(), QStringLiteral("No existen datos para Listado"));
    // No data leaves the folder uncreated.
    EXPECT_FALSE(QFile::exists(w.folder));

    TFExportaFacturas invoices(w.env.session(), nullptr);
    invoices.EditCarpeta->setText(w.folder);
    invoices.DesdeFecha->setDate(QDate(2026, 11, 1));
    invoices.HastaFecha->setDate(QDate(2026, 11, 30));
    EXPECT_EQ(invoices.exportFiles(), QStringList());
    EXPECT_EQ(w.env.msg().last(), QStringLiteral("No existen datos para Listado"));
    EXPECT_FALSE(QFile::exists(w.folder));
}

// What ends an export is said with its progress out of sight, on the real window stack: the
// invoice files written, the entries' missing sub-accounts, the entries previewed, asked and
// written.
TEST(ExportWindows, WhatEndsAnExportIsSaidWithItsProgressOutOfSight)
{
    struct Case {
        const char *name;
        std::function<void(World &)> run;
        QStringList said;
    } cases[] = {
        {"invoices",
         [](World &w) {
             TFExportaFacturas win(w.env.session(), nullptr);
             // Runs the clicks inside the window so the progress box and the closing message come
             // from the real window stack.
             test::ProgressWatch::inWindow(win, [&] {
                 win.EditCarpeta->setText(w.folder);
                 win.Exportar->click();
             });
         },
         {QStringLiteral("Exportación terminada: 1 fichero generado en %1")}},
        {"missing sub-account",
         [](World &w) {
             execute(w.db, QStringLiteral("UPDATE Clientes SET SubctaCliente = NULL"));
             auto win = w.entries("CONTAPLUS");
             test::ProgressWatch::inWindow(*win, [&] { win->Exportar->click(); });
         },
         {QStringLiteral("No se ha generado el fichero. Revise lo siguiente:\nCliente 00001 (BAR UNO): falta la Subcuenta Acreedor")}},
        {"entries",
         [](World &w) {
             auto win = w.entries("CONTAPLUS");
             test::PreviewCatcher catcher;
             test::ProgressWatch::inWindow(*win, [&] { win->Exportar->click(); });
         },
         {QStringLiteral("¿Grabar 1 asiento en el fichero %1/CONTAPLUS/XDiario.txt?"), QStringLiteral("Fichero %1/CONTAPLUS/XDiario.txt generado con 1 asiento")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        // Created before the case runs, so it sees the case's first progress box.
        test::ProgressWatch watch(w.env);
        c.run(w);
        EXPECT_EQ(watch.faults, QStringList{});
        // Exactly one progress box shown, and none left open at the end.
        EXPECT_EQ(watch.progressShown, 1);
        QStringList said;
        for (const QString &t : c.said)
            said << (t.contains(QStringLiteral("%1")) ? t.arg(QDir::toNativeSeparators(w.folder)) : t);
        EXPECT_EQ(watch.messages, said);
        EXPECT_EQ(test::ProgressWatch::progressBoxesLeft(), 0);
    }
}

// "Deshacer una emisión" names each issuing's company as every window shows it, by its name.
TEST(ExportWindows, TheUndoOfAnIssuingNamesItsCompany)
{
    World w;
    TFDeshacerEmision undo(w.env.session());
    ASSERT_EQ(undo.EditEmision->count(), 1);
    // The World's single invoice gives one issuing, shown with its date, its company's name and
    // its invoice count.
    EXPECT_EQ(undo.EditEmision->itemText(0), QStringLiteral("02/12/2026   OPERADORA   (1 factura)"));
}
