/*
 * Tests the data export window TFExportaDatos in its three modes, the device export TFExporPDA's
 * date boxes, and the import window TFImportaDatos, all driven through their widgets on TestEnv
 * databases. The helpers count a table's rows, open a window with a modal run that returns at
 * once, and export through the window to a folder, returning the one file written. Import tests
 * first export a seeded office database in mode 2 to get a file. They then check and import it
 * into a second environment and read the window's summary and the messages shown. The last tests
 * cover the rights of each process and the progress boxes on the real window stack.
 */
#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QGroupBox>
#include <QTest>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "collections/office_world.h"
#include "collections/ui/data_transfer_windows.h"
#include "collections/ui/device_export_window.h"
#include "platform/database.h"
#include "platform/open_request.h"
#include "platform/ui/window_registry.h"
#include "shell/menu_entries.h"
#include "support/test_env.h"
#include "support/ui/progress_watch.h"

using namespace ravelmon;
using namespace ravelmon::collections;
using ravelmon::test::S;
using ravelmon::test::TestEnv;

namespace {

// The table name is pasted into the SQL as it stands, so it must be a bare table name.
qint64 rows(Database &db, const char *table) { return scalar(db, S("SELECT COUNT(*) FROM ") + S(table)).toLongLong(); }

// Shows the window as the registry would and leaves it open for the test.
template <typename W>
void show(W &w)
{
    // The run returns 0 instead of blocking, so open() sets the window up and returns with it
    // still alive.
    ModalRunnerOverride run([](QDialog &) { return 0; });
    w.open(OpenRequest{});
}

// Returns an empty string unless the folder holds exactly one file afterwards. A failed export and
// a folder with leftovers both read as no file, so each call needs a fresh folder.
QString exportThroughTheWindow(TestEnv &env, int mode, const QString &folder, const std::function<void(TFExportaDatos &)> &set = {})
{
    WindowRegistry windows;
    TFExportaDatos w(env.session(), &windows, mode);
    show(w);
    w.DesdeFecha->setDate(test::From);
    w.HastaFecha->setDate(test::To);
    w.EditCarpeta->setText(QDir::toNativeSeparators(folder));
    // The optional tweak runs after the defaults and before the click, so it may override the
    // period or the tables.
    if (set)
        set(w);
    w.BotonExportar->click();
    const QStringList files = QDir(folder).entryList(QDir::Files);
    return files.size() == 1 ? QDir(folder).filePath(files.front()) : QString();
}

} // namespace

TEST(ExportWindow, OpensOnThisMonthAndTheDefaultFolderWithEveryTableTicked)
{
    TestEnv env;   // its clock stands on 13/12/2026
    WindowRegistry windows;
    for (int mode : {0, 1, 2}) {
        TFExportaDatos w(env.session(), &windows, mode);
        show(w);
        EXPECT_EQ(w.mode(), mode);
        // The period runs from the first of the clock's month, 1/12/2026, to the clock's day,
        // 13/12/2026.
        EXPECT_EQ(w.DesdeFecha->date(), QDate(2026, 12, 1));
        EXPECT_EQ(w.HastaFecha->date(), QDate(2026, 12, 13));
        EXPECT_EQ(QDir::fromNativeSeparators(w.EditCarpeta->text()),
                  QDir(env.session().paths().impresionesDir()).filePath(S("Exportaciones")));
        // Every transfer table starts ticked.
        EXPECT_EQ(w.choices().tables.size(), qsizetype(transferTables().size()));
        // The period holds only the dates a user may type, which a RAVELMON file's reader reads.
        w.HastaFecha->setDate(QDate(2150, 1, 1));
        // A date past the range is clamped to its end, 31/12/2099; the start is clamped the same
        // way, to 1/1/1900.
        EXPECT_EQ(w.HastaFecha->date(), QDate(2099, 12, 31));
        w.DesdeFecha->setDate(QDate(1850, 1, 1));
        EXPECT_EQ(w.DesdeFecha->date(), QDate(1900, 1, 1));
    }
}

// Every date box of the data export and of the device export takes a date typed over its
// selected text, as the collection's date box does; the export reads the date typed.
TEST(ExportWindow, EveryDateBoxTakesADateTypedOverItsText)
{
    TestEnv env;
    WindowRegistry windows;
    TFExportaDatos data(env.session(), &windows, 0);
    TFExporPDA device(env.session(), &windows);
    show(data);
    show(device);
    for (QDialog *w : {static_cast<QDialog *>(&data), static_cast<QDialog *>(&device)}) {
        // The device export's optional periods, switched on.
        for (QGroupBox *g : w->findChildren<QGroupBox *>())
            if (g->isCheckable())
                g->setChecked(true);
        // Each window must have at least two date boxes once its checkable groups are on.
        const auto boxes = w->findChildren<QDateEdit *>();
        EXPECT_GE(boxes.size(), 2) << w->objectName().toStdString();
        for (QDateEdit *d : boxes) {
            // Ctrl+A selects the whole text, the eight digits fill day, month and year, and Tab
            // commits the typed date.
            QTest::keyClick(d, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(d, S("01012024"));
            QTest::keyClick(d, Qt::Key_Tab);
            EXPECT_EQ(d->date(), QDate(2024, 1, 1)) << d->objectName().toStdString();
        }
    }
    EXPECT_EQ(data.choices().desde, QDate(2024, 1, 1));
    EXPECT_EQ(data.choices().hasta, QDate(2024, 1, 1));
    const RouteChoices route = device.choices();
    // The planning period and the rest day are present only because their groups were switched on
    // above.
    ASSERT_TRUE(route.planning.has_value());
    EXPECT_EQ(route.planning->desde, QDate(2024, 1, 1));
    EXPECT_EQ(route.restDay, std::optional<QDate>(QDate(2024, 1, 1)));
}

TEST(ExportWindow, EachModeWritesItsFormatWithTheChosenTablesAndSaysWhere)
{
    struct Case {
        int mode;
        const char *extension;
    } cases[] = {{0, ".xlsx"}, {1, ".xml"}, {2, ".rvm"}};
    for (const Case &c : cases) {
        TestEnv env;
        test::seedOffice(env.db());
        QTemporaryDir out;
        // Tables are told apart by the name kept in each item's UserRole data, not by the shown
        // text.
        const QString file = exportThroughTheWindow(env, c.mode, out.path(), [](TFExportaDatos &w) {
            // Only the collections and their clients.
            for (int i = 0; i < w.Tablas->count(); ++i) {
                const QString t = w.Tablas->item(i)->data(Qt::UserRole).toString();
                w.Tablas->item(i)->setCheckState(t == QLatin1String("Recauda") || t == QLatin1String("Clientes") ? Qt::Checked
                                                                                                                : Qt::Unchecked);
            }
        });
        ASSERT_TRUE(file.endsWith(S(c.extension))) << c.mode << " " << file.toStdString();
        // The message uses \r as its line break; 6 is the number of records exported from the two
        // ticked tables.
        EXPECT_EQ(env.msg().last(), S("Exportación de datos realizada con éxito.\r\rFichero: %1\rRegistros: 6")
                                        .arg(QDir::toNativeSeparators(file)))
            << c.mode;
    }
}

TEST(ExportWindow, BadChoicesShowTheirMessageAndWriteNothing)
{
    TestEnv env;
    QTemporaryDir out;
    // A start of 1/1/2027 falls after the period's end, so the export is refused with the message
    // and writes no file.
    const QString file = exportThroughTheWindow(env, 0, out.path(), [](TFExportaDatos &w) { w.DesdeFecha->setDate(QDate(2027, 1, 1)); });
    EXPECT_EQ(file, QString());
    EXPECT_EQ(env.msg().last(), S("La fecha Desde no puede ser posterior a la fecha Hasta."));
}

TEST(ImportWindow, ChecksShowsWhatItAddsAndImportsOnlyOnce)
{
    TestEnv office;
    test::seedOffice(office.db());
    QTemporaryDir out;
    // Mode 2 writes the .rvm RAVELMON file that the import windows read.
    const QString file = exportThroughTheWindow(office, 2, out.path());
    ASSERT_FALSE(file.isEmpty());

    TestEnv env;
    TFImportaDatos w(env.session());
    show(w);
    // Import stays disabled until a check succeeds.
    EXPECT_FALSE(w.BotonImportar->isEnabled());
    w.EditFichero->setText(QDir::toNativeSeparators(file));
    w.BotonComprobar->click();
    // A clean check shows no message; everything it finds goes to the Resumen text.
    EXPECT_EQ(env.msg().texts(), QStringList{});
    const QString summary = w.Resumen->toPlainText();
    EXPECT_TRUE(summary.contains(S("Fichero de la instalación DELEGACION-2"))) << summary.toStdString();
    EXPECT_TRUE(summary.contains(S("Clientes que no existen aquí (2):\n00007  BAR SIETE"))) << summary.toStdString();
    EXPECT_TRUE(summary.contains(S("Máquinas que no existen aquí (2):"))) << summary.toStdString();
    // This database has none of the company, zones and collectors they point to.
    EXPECT_TRUE(summary.contains(S("Clientes y máquinas nuevos con datos que no existen aquí (4):\n"
                                   "Cliente 00007  BAR SIETE: empresa E1, zona NORTE, recaudador LUIS")))
        << summary.toStdString();
    EXPECT_TRUE(w.AnadirDesconocidos->isEnabled());
    EXPECT_TRUE(w.BotonImportar->isEnabled());

    // Answered No: nothing. Then with the new clients and machines, answered Yes; the question
    // says what they point to.
    env.msg().answer(MsgResult::No);
    w.AnadirDesconocidos->setChecked(true);
    w.BotonImportar->click();
    // The question counts the 22 records to add and the 4 new clients and machines that point to
    // data missing here.
    EXPECT_EQ(env.msg().last(), S("Se van a añadir 22 registros del fichero. 4 clientes y máquinas nuevos señalan empresas, "
                                  "zonas, recaudadores o modelos que no existen aquí (vea la lista) y se añaden tal como "
                                  "vienen. ¿Desea continuar?"));
    EXPECT_EQ(rows(env.db(), "Recauda"), 0);
    // The next click is answered Yes and adds the file's 4 collections.
    w.BotonImportar->click();
    EXPECT_EQ(rows(env.db(), "Recauda"), 4);
    EXPECT_TRUE(env.msg().last().startsWith(S("Importación realizada con éxito: "))) << env.msg().last().toStdString();
    // After a full import the button turns off until another check.
    EXPECT_FALSE(w.BotonImportar->isEnabled());

    // The same file again: refused at the check.
    w.BotonComprobar->click();
    // A second check of the same file is refused with the date of the first import, the clock's
    // 13/12/2026, and the table stays at 4 rows.
    EXPECT_TRUE(env.msg().last().startsWith(S("Este fichero ya se importó el 13/12/2026"))) << env.msg().last().toStdString();
    EXPECT_FALSE(w.BotonImportar->isEnabled());
    EXPECT_EQ(rows(env.db(), "Recauda"), 4);
}

TEST(ImportWindow, AFileThatIsNotThereOrNotChosenIsAskedFor)
{
    TestEnv env;
    TFImportaDatos w(env.session());
    show(w);
    // An empty path and a missing file both make comprobar() fail with the same request for a
    // file.
    for (const QString &f : {QString(), S("/no/existe.rvm")}) {
        w.EditFichero->setText(f);
        EXPECT_FALSE(w.comprobar());
        EXPECT_EQ(env.msg().last(), S("Elija el fichero RAVELMON que quiere importar."));
    }
}

TEST(ImportWindow, ConflictsAreListedApartAndTheResultSaysTheFileCanComeAgain)
{
    TestEnv office;
    test::seedOffice(office.db());
    QTemporaryDir out;
    const QString file = exportThroughTheWindow(office, 2, out.path());

    TestEnv env;
    test::seedOffice(env.db());
    // One collection is changed here and another deleted, so the check finds one row differing and
    // one to add.
    execute(env.db(), S("UPDATE Recauda SET EurBruto = 1 WHERE Fecha = '2026-11-02'"));
    execute(env.db(), S("DELETE FROM Recauda WHERE Fecha = '2026-11-09'"));
    TFImportaDatos w(env.session());
    show(w);
    w.EditFichero->setText(QDir::toNativeSeparators(file));
    w.BotonComprobar->click();
    const QString summary = w.Resumen->toPlainText();
    EXPECT_TRUE(summary.contains(S("Datos que aquí son distintos y no se importan (1):\n"
                                   "Recaudaciones 02/11/2026 00007 0001: Bruto aquí 1,00 €, en el fichero 120,50 €")))
        << summary.toStdString();
    EXPECT_TRUE(summary.contains(S("Recaudaciones                    4         1            2           1"))) << summary.toStdString();
    w.BotonImportar->click();
    EXPECT_EQ(env.msg().last(), S("Importación realizada con éxito: 1 registro añadido.\r1 registro no se ha importado por ser "
                                  "aquí distinto.\rEl fichero no queda como importado: puede volver a importarlo."));
    // Because one row was held back, the file is not recorded in Importaciones and may be imported
    // again.
    EXPECT_EQ(rows(env.db(), "Importaciones"), 0);
}

// Rows that differ here, rows the file contradicts itself on, and collections waiting for an
// invoice that is nowhere are listed and counted apart; a sender without an installation ID is
// not named as one.
TEST(ImportWindow, EachReasonNotToImportHasItsOwnHeadingAndTheHeaderOnlyWhatTheFileNames)
{
    TestEnv office;
    test::seedOffice(office.db());
    // With an empty installation ID, the header's first line names no installation.
    execute(office.db(), S("UPDATE Perundal SET ID = ''"));
    // An invoice without its lines, and a collection stamped with an invoice that is nowhere.
    execute(office.db(), S("INSERT INTO Facturas (NumFra, Fecha, CodLocal, NomCliente, RecaudaB, CantiMaqB) "
                           "VALUES ('F-002', '2026-11-20', '00007', 'BAR SIETE', 50, 1)"));
    // The asterisk is part of the stamped invoice; the summary names it as F-009.
    execute(office.db(), S("UPDATE Recauda SET Factura = 'F-009*' WHERE Fecha = '2026-11-09'"));
    // This new collection on 20/11 is the one record the import adds.
    execute(office.db(), S("INSERT INTO Recauda (Fecha, CodLocal, Maquina, EurBruto) VALUES ('2026-11-20', '00007', '0001', 5)"));
    QTemporaryDir out;
    const QString file = exportThroughTheWindow(office, 2, out.path());

    TestEnv env;
    test::seedOffice(env.db());
    execute(env.db(), S("UPDATE Recauda SET EurBruto = 1 WHERE Fecha = '2026-11-02'"));
    execute(env.db(), S("DELETE FROM Recauda WHERE Fecha = '2026-11-09'"));
    TFImportaDatos w(env.session());
    show(w);
    w.EditFichero->setText(QDir::toNativeSeparators(file));
    w.BotonComprobar->click();
    const QString summary = w.Resumen->toPlainText();
    // Only the summary's first line is compared, to check that it names no sender.
    EXPECT_EQ(summary.section(QLatin1Char('\n'), 0, 0), S("Fichero sin instalación ni empresa en su cabecera"));
    for (const char *listed :
         {"Datos que aquí son distintos y no se importan (1):\n"
          "Recaudaciones 02/11/2026 00007 0001: Bruto aquí 1,00 €, en el fichero 120,50 €\n\n",
          "Datos del fichero que no concuerdan entre sí y no se importan (1):\n"
          "Factura F-002 (cliente 00007): sus líneas no dan sus importes: Recaudación B en la factura 50,00 €, según sus "
          "líneas 0,00 €; Máquinas B en la factura 1, según sus líneas 0\n\n",
          "Recaudaciones que esperan su factura, que no está ni aquí ni en el fichero (1):\n"
          "Recaudaciones 09/11/2026 00007 0001: lleva la factura F-009, que no está ni aquí ni en el fichero\n\n"})
        EXPECT_TRUE(summary.contains(S(listed))) << summary.toStdString();

    // The result counts each reason apart, one record for each, and again leaves the file
    // importable.
    w.BotonImportar->click();
    EXPECT_EQ(env.msg().last(), S("Importación realizada con éxito: 1 registro añadido.\r"
                                  "1 registro no se ha importado por ser aquí distinto.\r"
                                  "1 registro no se ha importado por no concordar con el resto del fichero.\r"
                                  "1 recaudación no se ha importado por no estar su factura ni aquí ni en el fichero.\r"
                                  "El fichero no queda como importado: puede volver a importarlo."));
}

// Where the rights reserve them, the windows do not open for a user below; a user who may only
// look checks a file but cannot import it.
TEST(TransferWindows, TheRightsOfTheirProcessesAreCheckedWhenTheyOpen)
{
    // The menu entries run the same processes as the work.
    for (int mode : {0, 1, 2}) {
        // Each export mode's menu entry must carry the same process that the window checks for
        // that format.
        const auto it = std::find_if(shell::menuEntries().begin(), shell::menuEntries().end(), [&](const shell::MenuEntry &e) {
            return e.window == QLatin1String("TFExportaDatos") && e.mode == mode;
        });
        ASSERT_NE(it, shell::menuEntries().end());
        EXPECT_EQ(it->process, exportProcess(ExportFormat(mode)));
    }
    EXPECT_EQ(shell::findEntry(S("   Importación de datos de ficheros RAVELMON"))->process, ImportProcess);

    TestEnv office;
    test::seedOffice(office.db());
    QTemporaryDir out;
    const QString file = exportThroughTheWindow(office, 2, out.path());
    // ex1 and ex2 are the two levels set on the import process and on the RAVELMON export process;
    // the test user is level 0. A window opens only when ex1 allows level 0, and the import runs
    // only when ex2 allows it too.
    struct Case {
        const char *name;
        int ex1, ex2;
        bool opens, imports;
    } cases[] = {
        {"reserved to level 3", 3, 3, false, false},
        {"only looking allowed", 0, 3, true, false},
        {"open to level 0", 0, 0, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestEnv env;
        env.addUser(S("Pepe"), 0);
        env.login(S("Pepe"));
        env.setRight(ImportProcess, c.ex1, c.ex2);
        env.setRight(exportProcess(ExportFormat::Ravelmon), c.ex1, c.ex2);
        bool shown = false;
        // shown is set only if the dialog reaches its modal run, which tells whether open() got
        // past the rights check.
        ModalRunnerOverride run([&shown](QDialog &) {
            shown = true;
            return 0;
        });
        TFImportaDatos w(env.session());
        w.open(OpenRequest{});
        EXPECT_EQ(shown, c.opens);
        EXPECT_EQ(env.msg().texts().contains(S("Usuario no autorizado para este proceso")), !c.opens);
        if (c.opens) {
            w.EditFichero->setText(QDir::toNativeSeparators(file));
            w.BotonComprobar->click();
            EXPECT_EQ(w.BotonImportar->isEnabled(), c.imports);
            // A user who may only look still gets the summary, with a line saying that the file
            // can be checked but not imported.
            EXPECT_EQ(w.Resumen->toPlainText().contains(S("Su nivel de usuario permite comprobar el fichero, no importarlo.")),
                      !c.imports);
        }
        WindowRegistry windows;
        shown = false;
        env.msg().clear();
        TFExportaDatos e(env.session(), &windows, 2);
        e.open(OpenRequest{});
        // The export opens only when ex1 is 0; ex2 plays no part in opening.
        EXPECT_EQ(shown, c.ex1 == 0);
        EXPECT_EQ(env.msg().texts().contains(S("Usuario no autorizado para este proceso")), c.ex1 != 0);
    }
}

// Every end of an export or an import is said with its progress out of sight, on the real
// window stack: each export's file, the import's question and count, a file imported before.
TEST(DataTransferProgress, EachEndIsSaidWithTheProgressOutOfSight)
{
    TestEnv office;
    test::seedOffice(office.db());
    QTemporaryDir out;
    QString file;
    for (int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        // The watch gathers faults, the number of progress boxes shown and the messages said while
        // the window works.
        test::ProgressWatch watch(office);
        WindowRegistry windows;
        TFExportaDatos w(office.session(), &windows, mode);
        const QString folder = out.filePath(QString::number(mode));
        test::ProgressWatch::inWindow(w, [&] {
            w.DesdeFecha->setDate(test::From);
            w.HastaFecha->setDate(test::To);
            w.EditCarpeta->setText(QDir::toNativeSeparators(folder));
            w.BotonExportar->click();
        });
        EXPECT_EQ(watch.faults, QStringList{});
        EXPECT_GE(watch.progressShown, 1);
        ASSERT_EQ(watch.messages.size(), 1);
        EXPECT_TRUE(watch.messages[0].startsWith(S("Exportación de datos realizada con éxito."))) << watch.messages[0].toStdString();
        // No progress box may remain once each export has told its end.
        EXPECT_EQ(test::ProgressWatch::progressBoxesLeft(), 0);
        // Each round keeps its folder's file; the last round's .rvm file feeds the import below.
        file = QDir(folder).filePath(QDir(folder).entryList(QDir::Files).value(0));
    }

    TestEnv env;
    test::ProgressWatch watch(env);
    TFImportaDatos w(env.session());
    test::ProgressWatch::inWindow(w, [&] {
        w.EditFichero->setText(QDir::toNativeSeparators(file));
        w.BotonComprobar->click();
        w.AnadirDesconocidos->setChecked(true);
        w.BotonImportar->click();
        // The second check repeats the check of a file that is already imported, which yields the
        // third message.
        w.BotonComprobar->click();
    });
    EXPECT_EQ(watch.faults, QStringList{});
    EXPECT_GE(watch.progressShown, 2);   // the check and the import; a file imported before is refused at once
    ASSERT_EQ(watch.messages.size(), 3) << watch.messages.join(S(" | ")).toStdString();
    EXPECT_TRUE(watch.messages[0].endsWith(S("¿Desea continuar?")));
    EXPECT_TRUE(watch.messages[1].startsWith(S("Importación realizada con éxito: ")));
    // The three messages come in order: the import's question, its result, and the refusal of the
    // file already imported.
    EXPECT_TRUE(watch.messages[2].startsWith(S("Este fichero ya se importó el 13/12/2026")));
    EXPECT_EQ(test::ProgressWatch::progressBoxesLeft(), 0);
}
