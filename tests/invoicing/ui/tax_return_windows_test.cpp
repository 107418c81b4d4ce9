/*
 * Tests TFDocumentosTasas, the window that previews a region's tax return or writes its model 045
 * file, and the rates window it opens. The fixture registers the tax return windows and seeds
 * companies, a client, two machines installed at it and one rate. It builds each window on company
 * A and the fourth quarter, the period that every expected amount and file name assumes. Previews
 * are read by a polling timer that captures and closes each preview a click shows, so printed
 * output is compared as text. Each step checks the environment's message log and then clears it,
 * so every expected list holds only that step's messages.
 */
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include "invoicing/model045_files.h"
#include "invoicing/tax_rates.h"
#include "invoicing/ui/tax_return_windows.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/open_request.h"
#include "platform/ui/db_navigator.h"
#include "platform/ui/mi_previo.h"
#include "platform/ui/window_registry.h"
#include "support/qt_print.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::invoicing;

inline namespace tax_return_windows_test {

// The region name is used both as a document name for window() and as the Comunidad of the seeded
// rates, so the return finds its rate only while the two match.
const QString Mancha = QStringLiteral("Comunidad de Castilla - La Mancha");

// One company with two machines in Toledo, one of type C; only type B has a rate.
struct TaxReturnWindows : ::testing::Test {
    test::TestEnv env;
    // Registry the windows under test are opened from; TFDocumentosTasas receives it so it can
    // reach the rates window.
    WindowRegistry windows;

    void SetUp() override
    {
        // Registering first lets the rates button find its window; the rates test shows that a
        // window over an empty registry gets the button disabled.
        registerTaxReturnWindows(windows, env.session());
        // Company B is the default company and is what a window starts on when nothing else is
        // chosen; only A owns machines, so window() switches to A.
        execute(env.db(), QStringLiteral("INSERT INTO Empresa (Control, Empresa, CIF, Provincia, EmpresaPredeterminada) VALUES "
                                         "('A', 'ALFA', 'B45000001', 'Toledo', 0), ('B', 'BETA', 'B45000002', 'Toledo', 1)"));
        execute(env.db(), QStringLiteral("INSERT INTO Clientes (Codigo, Local, Provincia) VALUES ('00001', 'BAR UNO', 'Toledo')"));
        execute(env.db(), QStringLiteral("INSERT INTO MAQUINAS (Codigo, Empresa, Tipo, Permiso) VALUES "
                                         "('0001', 'A', 'B', 'P1'), ('0002', 'A', 'C', 'P2')"));
        // Both machines are installed at client 00001 in Toledo, which puts them in the Castilla -
        // La Mancha return while the Madrid return finds none.
        execute(env.db(), QStringLiteral("INSERT INTO Instala (Maquina, Fecha, CodLocal) VALUES "
                                         "('0001', '2026-01-05', '00001'), ('0002', '2026-01-05', '00001')"));
        // Only type B has a rate for the year (Cuota 925), so machine 0002, of type C, makes this
        // region's return refuse until a C rate is added or the machine's type changes.
        execute(env.db(), QStringLiteral("INSERT INTO TarifasTasas (Comunidad, Tipo, Ejercicio, Cuota, CuotaBaja, Jugadores) "
                                         "VALUES (:r, 'B', 2026, 925, 100, 0)"),
                {{":r", Mancha}});
    }

    std::unique_ptr<TFDocumentosTasas> window(const QString &document)
    {
        // taxDocument is unwrapped with value(), so only document names it knows may be passed
        // here; the unknown-document case goes through the registry instead, where it throws
        // UserError.
        auto w = std::make_unique<TFDocumentosTasas>(env.session(), &windows, taxDocument(document).value());
        w->EditEmpresa->setCurrentText(QStringLiteral("A"));
        w->EditTrimestre->setCurrentIndex(3);   // accrual on 1 October 2026
        return w;
    }

    // The title and the amounts of the first page of each preview a click shows (closed at once).
    QStringList previewed(QToolButton *button)
    {
        QStringList seen;
        QTimer poll;
        // Reads every visible preview that has a document: its title, then the texts on its first
        // page that end in ",00", which picks out formatted amounts such as 925,00 and 1.850,00.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            for (QWidget *top : QApplication::topLevelWidgets())
                if (auto *p = qobject_cast<report::TFMiPrevio *>(top); p && p->isVisible() && p->document()) {
                    seen << p->document()->title;
                    for (const report::PageItem &i : p->document()->pages.front().items)
                        if (i.text.endsWith(QLatin1String(",00")))
                            seen << i.text;
                    // Closing the preview lets the click return; the timer fires only while the
                    // click runs an event loop, so a click that opens no preview leaves the list
                    // empty.
                    p->close();
                }
        });
        poll.start(10);
        button->click();
        return seen;
    }
};

// A file that cannot be opened yields the marker "(ninguno)", so a file never written compares
// unequal to any expected content instead of passing as empty.
QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(ninguno)");
}

} // namespace

TEST_F(TaxReturnWindows, ARegionalReturnIsItsRegionsAndPrintsOnlyWhenEveryMachineHasItsRate)
{
    // A regional document fixes its region: the combo shows it but is disabled, and the file name
    // controls stay hidden because there is no file to write.
    auto w = window(QStringLiteral("Comunidad de Madrid"));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Tasa Fiscal sobre el Juego - Comunidad de Madrid"));
    EXPECT_EQ(w->EditComunidad->currentText(), QStringLiteral("Comunidad de Madrid"));
    EXPECT_FALSE(w->EditComunidad->isEnabled());
    EXPECT_TRUE(w->BFichero->isHidden());
    EXPECT_TRUE(w->EditFichero->isHidden());
    // The default company and the current quarter start the window.
    EXPECT_EQ(TFDocumentosTasas(env.session(), &windows, *taxDocument(QStringLiteral("Junta de Extremadura"))).EditEmpresa->currentText(),
              QStringLiteral("B"));
    EXPECT_EQ(w->EditEjercicio->value(), 2026);

    // No machine of the company in Madrid: nothing to print.
    EXPECT_TRUE(previewed(w->Pantalla).isEmpty());
    EXPECT_EQ(env.msg().texts(), QStringList{"No existen datos para Listado"});
    env.msg().clear();

    auto mancha = window(Mancha);
    // The Castilla - La Mancha return stops at machine 0002, type C with no rate, and names the
    // machine, its type and the year instead of printing a partial return.
    EXPECT_TRUE(previewed(mancha->Pantalla).isEmpty());
    EXPECT_EQ(env.msg().texts(), QStringList{"No se puede hacer la declaración de Comunidad de Castilla - La Mancha:\n"
                                             "Máquina 0002: sin tarifa para el tipo C en 2026"});
    env.msg().clear();
    // Making both machines type B gives each the 925 rate: two lines of 925,00 and a total of 2 ×
    // 925 = 1.850,00, with no message.
    execute(env.db(), QStringLiteral("UPDATE MAQUINAS SET Tipo = 'B'"));
    EXPECT_EQ(previewed(mancha->Pantalla), (QStringList{"Declaración de Tasas", "925,00", "925,00", "1.850,00"}));
    EXPECT_TRUE(env.msg().texts().isEmpty());
}

TEST_F(TaxReturnWindows, AModel045FileIsWrittenWhereTheWindowSaysOrNotAtAll)
{
    QTemporaryDir dir;
    // The model 045 documents are not tied to one region: they start on Castilla - La Mancha, let
    // the user change it, and show the file controls.
    auto w = window(QStringLiteral("Mod. 045 Soporte magnético"));
    EXPECT_EQ(w->EditComunidad->currentText(), Mancha);
    EXPECT_TRUE(w->EditComunidad->isEnabled());
    EXPECT_FALSE(w->BFichero->isHidden());
    // The proposed name follows the period, in the exports folder.
    EXPECT_EQ(QFileInfo(w->EditFichero->text()).fileName(), QStringLiteral("Modelo045_2026_4T.txt"));
    EXPECT_EQ(QFileInfo(QDir::fromNativeSeparators(w->EditFichero->text())).absolutePath(),
              QFileInfo(env.session().paths().impresionesDir()).absoluteFilePath());
    // Changing the year rewrites the proposed name, so 2025 gives Modelo045_2025_4T.txt; the year
    // is then set back so the rest of the test runs on the seeded rates.
    w->EditEjercicio->setValue(2025);
    EXPECT_EQ(QFileInfo(w->EditFichero->text()).fileName(), QStringLiteral("Modelo045_2025_4T.txt"));
    w->EditEjercicio->setValue(2026);

    // Refused: the machine without a rate is named and the file there stays as it was.
    const QString path = QDir(dir.path()).filePath(QStringLiteral("modelo.txt"));
    {
        // A file with known content shows whether a refused write touched it.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("anterior");
    }
    w->EditFichero->setText(QDir::toNativeSeparators(path));
    // writeFile returns false when the return is refused, and its message names the machine
    // without a rate in the same words as the preview.
    EXPECT_FALSE(w->writeFile());
    EXPECT_EQ(env.msg().texts(), QStringList{"No se puede hacer la declaración de Comunidad de Castilla - La Mancha:\n"
                                             "Máquina 0002: sin tarifa para el tipo C en 2026"});
    EXPECT_EQ(contents(path), QByteArray("anterior"));
    env.msg().clear();

    // No machine of the company in the region: said as the screen and the print say it, and
    // no file made or replaced.
    w->EditComunidad->setCurrentText(QStringLiteral("Comunidad de Madrid"));
    const QString none = QDir(dir.path()).filePath(QStringLiteral("madrid.txt"));
    // Both a new path and an existing file are tried, so the test catches a refused write that
    // would create the new file or empty the old one.
    for (const QString &target : {none, path}) {
        w->EditFichero->setText(QDir::toNativeSeparators(target));
        EXPECT_FALSE(w->writeFile());
        EXPECT_EQ(env.msg().texts(), QStringList{"No existen datos para Listado"});
        env.msg().clear();
    }
    EXPECT_FALSE(QFile::exists(none));
    EXPECT_EQ(contents(path), QByteArray("anterior"));
    w->EditComunidad->setCurrentText(Mancha);
    w->EditFichero->setText(QDir::toNativeSeparators(path));

    // Written: the return's records, and said where.
    execute(env.db(), QStringLiteral("INSERT INTO TarifasTasas (Comunidad, Tipo, Ejercicio, Cuota) VALUES (:r, 'C', 2026, 1200)"),
            {{":r", Mancha}});
    EXPECT_TRUE(w->writeFile());
    // The written bytes must equal model045Magnetic applied to the same return built directly for
    // that region, company A, quarter 4 and the year.
    EXPECT_EQ(contents(path), model045Magnetic(buildTaxReturn(env.session(), {Mancha, QStringLiteral("A"), 4, 2026})));
    EXPECT_EQ(env.msg().texts(), QStringList{"Fichero generado: " + QDir::toNativeSeparators(path)
                                             + "\nMáquinas: 2   Importe: 2.125,00 €"});

    // The XML document writes its own kind of file.
    auto x = window(QStringLiteral("Mod. 045 xml"));
    EXPECT_EQ(QFileInfo(x->EditFichero->text()).fileName(), QStringLiteral("Modelo045_2026_4T.xml"));
    const QString xml = QDir(dir.path()).filePath(QStringLiteral("modelo.xml"));
    // The path is given as it is, without native separators, and the write still succeeds.
    x->EditFichero->setText(xml);
    EXPECT_TRUE(x->writeFile());
    // Only the XML declaration at the start is checked, not the records.
    EXPECT_TRUE(contents(xml).startsWith("<?xml"));
}

TEST_F(TaxReturnWindows, TheRatesWindowOpensOnTheChosenRegionAndKeepsOneRatePerTypeAndYear)
{
    int opened = 0;
    // Every modal dialog's exec is routed to this lambda: a dialog that is not the rates window is
    // rejected at once, and the rates window is driven in place and counted.
    ModalRunnerOverride runner([&](QDialog &d) {
        auto *t = qobject_cast<TFTarifasTasas *>(&d);
        if (!t)
            return int(QDialog::Rejected);
        ++opened;
        Dataset &rates = t->logic().TTarifas();
        // The rates window opens on the region chosen in the return window just before the click,
        // Murcia.
        EXPECT_EQ(t->logic().region(), QStringLiteral("Comunidad de Murcia"));
        EXPECT_TRUE(rates.isEmpty()) << "another region's rates are not this one's";
        // No rate, no year shown.
        auto *ejercicio = t->findChild<QSpinBox *>(QStringLiteral("Ejercicio"));
        EXPECT_EQ(ejercicio->text().trimmed(), QString());
        // Inserting fills Ejercicio with the window's year, 2026, so the spin box shows it.
        t->Navega->click(DbNavigator::Insert);
        EXPECT_EQ(rates.value(QStringLiteral("Ejercicio")).toInt(), 2026);
        EXPECT_EQ(ejercicio->text(), QStringLiteral("2026"));
        // Typed as lowercase b; the count after the dialog expects the row stored as B with
        // CuotaBaja 0.
        rates.setValue(QStringLiteral("Tipo"), QStringLiteral("b"));
        rates.setValue(QStringLiteral("Cuota"), 800);
        t->Navega->click(DbNavigator::Post);
        // The same type and year again, a negative amount, a missing type: each refused.
        for (const QVariantMap &row : {QVariantMap{{"Tipo", "B"}, {"Cuota", 1}}, QVariantMap{{"Tipo", "C"}, {"Cuota", -1}},
                                       QVariantMap{{"Tipo", ""}, {"Cuota", 1}}}) {
            t->Navega->click(DbNavigator::Insert);
            for (auto it = row.begin(); it != row.end(); ++it)
                rates.setValue(it.key(), it.value());
            t->Navega->click(DbNavigator::Post);
            t->Navega->click(DbNavigator::Cancel);
        }
        // Rejecting closes the dialog; the row posted earlier stays in the database.
        t->reject();
        return int(QDialog::Rejected);
    });
    auto w = window(QStringLiteral("Mod. 045 xml"));
    w->EditComunidad->setCurrentText(QStringLiteral("Comunidad de Murcia"));
    ASSERT_TRUE(w->BTarifas->isEnabled());
    w->BTarifas->click();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(env.msg().texts(), (QStringList{"Ya existe una tarifa de ese tipo de máquina para ese ejercicio",
                                              "Las cuotas no pueden ser negativas", "TIPO DE MAQUINA ES UN CAMPO OBLIGATORIO"}));
    EXPECT_EQ(scalar(env.db(), QStringLiteral("SELECT COUNT(*) FROM TarifasTasas WHERE Comunidad = 'Comunidad de Murcia' "
                                              "AND Tipo = 'B' AND Ejercicio = 2026 AND Cuota = 800 AND CuotaBaja = 0")).toInt(),
              1);
    // Two rows in all, the seeded Castilla - La Mancha rate and the Murcia one posted above, so
    // none of the refused rows reached the table.
    EXPECT_EQ(scalar(env.db(), QStringLiteral("SELECT COUNT(*) FROM TarifasTasas")).toInt(), 2);

    // Without the rates window registered its button is off; an unknown document opens nothing.
    WindowRegistry none;
    // An empty registry has no rates window to open, so the button is disabled.
    TFDocumentosTasas bare(env.session(), &none, *taxDocument(Mancha));
    EXPECT_FALSE(bare.BTarifas->isEnabled());
    OpenRequest r;
    r.setPreset(preset::Document, QStringLiteral("Comunidad de Aragón"));
    // Opening by name with a document preset that the tax documents do not know throws UserError
    // instead of building a window.
    EXPECT_THROW(windows.open(QStringLiteral("TFDocumentosTasas"), r), UserError);
}

// The window says what the files are for and what Castilla - La Mancha and Galicia ask, as the
// region chosen changes; a region with nothing to add says nothing.
TEST_F(TaxReturnWindows, TheHelpTextSaysWhatTheFilesAreForAndWhatTheRegionAsks)
{
    auto w = window(QStringLiteral("Mod. 045 xml"));
    EXPECT_FALSE(w->TextoAyuda->isHidden());
    // The help for the file documents begins with what the file is for and then adds the chosen
    // region's own note.
    EXPECT_TRUE(w->TextoAyuda->text().startsWith(QStringLiteral("El fichero del modelo 045 es para el archivo de la empresa y para su asesor")));
    EXPECT_TRUE(w->TextoAyuda->text().contains(QStringLiteral("censo fiscal, publicado en el DOCM tras cada devengo (Ley 5/2021, art. 51.3.a)")));
    // Switching the region replaces its note: Galicia's note appears and the Castilla - La Mancha
    // law reference goes away.
    w->EditComunidad->setCurrentText(QStringLiteral("Comunidad de Galicia"));
    EXPECT_TRUE(w->TextoAyuda->text().contains(QStringLiteral("En «Tarifas» ponga los jugadores y la cuota de sus máquinas B")));
    EXPECT_FALSE(w->TextoAyuda->text().contains(QStringLiteral("Ley 5/2021")));

    auto madrid = window(QStringLiteral("Comunidad de Madrid"));
    // A regional print document shows no help at all: the label is hidden and empty.
    EXPECT_TRUE(madrid->TextoAyuda->isHidden());
    EXPECT_EQ(madrid->TextoAyuda->text(), QString());
}
