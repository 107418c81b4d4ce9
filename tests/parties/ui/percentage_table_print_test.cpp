/*
 * Checks the printing of the percentage table. One test prints straight to a PDF printer and reads
 * the output back as text. The other checks that the company window's print button is enabled once
 * the windows are registered.
 */
#include <QDir>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include "parties/ui/company_window.h"
#include "parties/ui/parties_windows.h"
#include "parties/ui/percentage_table_print.h"
#include "platform/database.h"
#include "platform/ui/window_registry.h"
#include "support/qt_print.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::parties;

namespace {

// Turns a PDF into layout-preserving text with the external pdftotext tool; if the tool cannot
// run, the result is empty and the text checks fail with that empty text shown.
QString pdfText(const QString &file)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    // Waits at most 30 seconds, so a hung converter does not stall the suite.
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

TEST(PercentageTablePrint, GoesStraightToThePrinterAndAnEmptyTableSendsNothing)
{
    test::TestEnv env;
    execute(env.db(), QStringLiteral("INSERT INTO Empresa (Control, Empresa, EmpresaPredeterminada) VALUES ('E1', 'RECREATIVOS DEL NORTE', 1)"));
    const QString file = QDir(env.root()).filePath(QStringLiteral("tabla.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    // An empty Reparto table makes the call return false without starting a print job, so no PDF
    // file exists afterwards.
    EXPECT_FALSE(printPercentageTable(env.session(), &printer));
    EXPECT_FALSE(QFile::exists(file));

    execute(env.db(), QStringLiteral("INSERT INTO Reparto (Hasta, Reparto) VALUES (1200, 60)"));
    EXPECT_TRUE(printPercentageTable(env.session(), &printer));
    const QString text = pdfText(file);
    EXPECT_TRUE(text.contains(QStringLiteral("RECREATIVOS DEL NORTE"))) << text.toStdString();
    // The row of 1200 and 60 must print as 1.200,00 in Spanish format, then 60, then 40.
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("1\\.200,00\\s+60\\s+40")))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("RAVELMON Máquinas"))) << text.toStdString();
    EXPECT_TRUE(env.msg().shown().empty());
}

TEST(PercentageTablePrint, TheCompanyWindowsButtonIsLiveOnceRegistered)
{
    test::TestEnv env;
    env.addUser(QStringLiteral("ana"), 5);
    env.login(QStringLiteral("ana"));
    execute(env.db(), QStringLiteral("INSERT INTO Empresa (Control, Empresa, EmpresaPredeterminada) VALUES ('E1', 'RECREATIVOS DEL NORTE', 1)"));
    WindowRegistry registry;
    registerWindows(registry, env.session());
    bool enabled = false;
    // The callback only records whether the button is enabled and then rejects, so the company
    // dialog closes without acting.
    ModalRunnerOverride runner([&](QDialog &d) -> int {
        // The button is found by its exact caption, trailing space included.
        for (auto *b : d.findChildren<QPushButton *>())
            if (b->text() == QStringLiteral("Imprimir Tabla de porcentajes "))
                enabled = b->isEnabled();
        return int(QDialog::Rejected);
    });
    ASSERT_TRUE(registry.open(QStringLiteral("TFEmpresa")));
    EXPECT_TRUE(enabled);
}
