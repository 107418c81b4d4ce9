#include <QApplication>
#include <QDir>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <gtest/gtest.h>

#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/ui/dataset_model.h"
#include "platform/ui/db_navigator.h"
#include "shell/ui/collectors_notes_window.h"
#include "support/expected_file.h"
#include "support/qt_print.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::shell;

inline namespace collectors_notes_test {

QString S(const char *s) { return QString::fromUtf8(s); }

int count(test::TestEnv &env) { return scalar(env.db(), S("SELECT COUNT(*) FROM Avisos")).toInt(); }

struct Notes : ::testing::Test {
    test::TestEnv env;

    void SetUp() override
    {
        execute(env.db(), S("INSERT INTO Empresa (Control, Empresa, EmpresaPredeterminada) VALUES ('E1', 'RECREATIVOS DEL NORTE', 1)"));
    }
    void addNotes()
    {
        struct N { const char *fecha, *cli, *local, *maq, *modelo, *nota; };
        const N notes[] = {
            {"2026-12-10", "00012", "BAR EL PUERTO", "M120", "CIRSA NEVADA", "Falta el cartel de precios"},
            {"2026-12-11", "00031", "CAFETERÍA SOL", "M044", "FRANCO", "El hopper se atasca con monedas de 2 euros y el "
                                                                       "encargado pide que se pase el técnico esta semana sin falta"},
            {"2026-12-12", "00007", "MESÓN PEPE", "M009", "GIGA", "Cliente quiere cambiar de máquina"},
        };
        for (const N &n : notes)
            execute(env.db(), S("INSERT INTO Avisos (Fecha, CodigoCli, Local, Maquina, Modelo, Nota) VALUES (:f, :c, :l, :m, :o, :n)"),
                    {{S(":f"), S(n.fecha)}, {S(":c"), S(n.cli)}, {S(":l"), S(n.local)}, {S(":m"), S(n.maq)},
                     {S(":o"), S(n.modelo)}, {S(":n"), S(n.nota)}});
    }
};

} // namespace

TEST_F(Notes, ListingMatchesExpectedPagesWithCompanyAndCount)
{
    addNotes();
    CollectorsNotes notes(env.session());
    notes.open();
    TFLisNotas report(env.session(), notes.avisos());
    EXPECT_EQ(S("Listado de Notas"), report.layout().title);
    const auto doc = report.render();
    ASSERT_EQ(1, doc->pageCount());
    test::expectMatchesFile(RAVELMON_EXPECTED("notes_listing.txt"), doc->dump());

    // With no notes the page still carries its headings and a count of 0.
    execute(env.db(), S("DELETE FROM Avisos"));
    notes.avisos().refresh();
    const auto empty = report.render();
    ASSERT_EQ(1, empty->pageCount());
    QStringList texts;
    for (const auto &i : empty->pages[0].items)
        texts << i.text;
    EXPECT_TRUE(texts.contains(S("RECREATIVOS DEL NORTE")));
    EXPECT_TRUE(texts.contains(S("Listado de Notas de Operarios ")));
    EXPECT_TRUE(texts.contains(S("Registros:  0")));
    EXPECT_TRUE(texts.contains(S("Ravelmon Máquinas")));
}

TEST_F(Notes, PrintButtonPrintsTheNotesOnThePrinter)
{
    addNotes();
    CollectorsNotes notes(env.session());
    notes.open();
    TFAvisos w(env.session(), notes);
    const QString file = QDir(env.root()).filePath(S("notas.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    w.imprimir(&printer);
    QProcess p;
    p.start(S("pdftotext"), {S("-layout"), file, S("-")});
    p.waitForFinished(30000);
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_TRUE(text.contains(S("CAFETERÍA SOL")));
    EXPECT_TRUE(text.contains(S("Cliente quiere cambiar de máquina")));
    EXPECT_TRUE(text.contains(QRegularExpression(S("Registros:\\s+3"))));
    EXPECT_TRUE(env.msg().shown().empty());
}

TEST_F(Notes, DeleteOneAtOnceAndAllOnlyWhenConfirmed)
{
    addNotes();
    CollectorsNotes notes(env.session());
    notes.open();
    TFAvisos w(env.session(), notes);
    w.navigator()->click(DbNavigator::Delete);
    EXPECT_EQ(2, count(env));
    EXPECT_TRUE(env.msg().shown().empty());   // no question for one note

    env.msg().answer(MsgResult::No);
    w.borrarTodas();
    EXPECT_EQ(S("¿Desea borrar todas las Notas pendientes?"), env.msg().last());
    EXPECT_EQ(2, count(env));

    env.msg().answer(MsgResult::Yes);
    w.borrarTodas();
    EXPECT_EQ(0, count(env));
    EXPECT_TRUE(notes.avisos().isActive());
    EXPECT_EQ(0, w.grid()->model()->rowCount());

    // Deleting the last note with the navigator leaves an empty grid.
    addNotes();
    notes.avisos().refresh();
    for (int i = 0; i < 3; ++i)
        w.navigator()->click(DbNavigator::Delete);
    EXPECT_EQ(0, count(env));
    EXPECT_EQ(0, w.grid()->model()->rowCount());
}

TEST_F(Notes, StartupShowsTheWindowOnlyWithNotesAndReportsAnUnreadableTable)
{
    int shown = 0;
    auto arm = [&] {
        QTimer::singleShot(0, [&] {
            if (QWidget *w = QApplication::activeModalWidget()) {
                ++shown;
                w->close();
            }
        });
    };
    arm();
    EXPECT_TRUE(showCollectorsNotes(env.session(), nullptr));
    QApplication::processEvents();
    EXPECT_EQ(0, shown);

    addNotes();
    arm();
    EXPECT_TRUE(showCollectorsNotes(env.session(), nullptr));
    EXPECT_EQ(1, shown);
    EXPECT_EQ(3, count(env));   // showing reads only

    execute(env.db(), S("DROP TABLE Avisos"));
    EXPECT_FALSE(showCollectorsNotes(env.session(), nullptr));
    ASSERT_EQ(1u, env.msg().shown().size());
    EXPECT_EQ(MsgKind::Error, env.msg().shown().front().kind);
}
