#include <QAbstractButton>
#include <QAbstractProxyModel>
#include <map>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QWheelEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <QTest>
#include <QFile>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTimer>
#include <QApplication>
#include <gtest/gtest.h>

#include "platform/app_paths.h"
#include "platform/errors.h"
#include "platform/ui/mi_previo.h"
#include "support/qt_print.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::report;

inline namespace mi_previo_test {

QString S(const char *s) { return QString::fromUtf8(s); }

QString pdfText(const QString &file)
{
    QProcess p;
    p.start(S("pdftotext"), {S("-layout"), file, S("-")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Rows that close the preview after a number of them, as a user closing it mid-run would.
class ClosingSource : public VectorSource {
public:
    ClosingSource(std::vector<QVariantMap> rows, int closeAfter) : VectorSource(std::move(rows)), closeAfter_(closeAfter) {}
    TFMiPrevio *window = nullptr;
    int read = 0;
    bool next() override
    {
        if (++read == closeAfter_ && window)
            window->close();
        return VectorSource::next();
    }
private:
    int closeAfter_;
};

struct Preview : ::testing::Test {
    test::TestEnv env;
    std::vector<QVariantMap> data;
    std::unique_ptr<VectorSource> rows;
    Layout lay{S("Listado de Averías")};

    void SetUp() override
    {
        for (int i = 1; i <= 80; ++i)
            data.push_back({{S("Maquina"), S("M%1").arg(i, 3, 10, QLatin1Char('0'))}, {S("Nota"), S("Avería %1").arg(i)}});
        rows = std::make_unique<VectorSource>(data);
        lay.setSource(rows.get());
        lay.addStandardHeader(S("EMPRESA"), S("Listado de Notas"));
        lay.setColumns({{S("Máquina"), S("Maquina"), 20}, {S("Nota"), S("Nota"), 100}});
        lay.addStandardFooter();
    }
};

} // namespace

TEST_F(Preview, PagesArriveThenPrintingIsEnabledAndThePageFieldStaysInRange)
{
    TFMiPrevio w(env.session());
    EXPECT_EQ(QString(), w.stateText());
    w.setInforme(lay);
    EXPECT_EQ(S("Listo"), w.stateText());   // given its report, not made yet
    EXPECT_FALSE(w.printEnabled());
    ASSERT_TRUE(w.prepare());
    EXPECT_EQ(S("Visualización del listado"), w.windowTitle());
    EXPECT_EQ(S("Finalizado"), w.stateText());
    EXPECT_TRUE(w.printEnabled());
    ASSERT_EQ(2, w.pageCount());
    EXPECT_EQ(S("Página   1  de  2"), w.pageLabel());

    const struct { const char *action; int from; int expected; } moves[] = {
        {"field", 0, 1},    {"field", 99, 2},  {"field", 1, 1},  {"next", 1, 2}, {"next", 2, 2},
        {"prior", 2, 1},    {"prior", 1, 1},   {"last", 1, 2},   {"first", 2, 1},
    };
    for (const auto &m : moves) {
        w.setPageField(m.from);
        const QString a = S(m.action);
        if (a == S("next")) w.paginaSiguiente();
        else if (a == S("prior")) w.paginaAnterior();
        else if (a == S("last")) w.ultimaPagina();
        else if (a == S("first")) w.primeraPagina();
        EXPECT_EQ(m.expected, w.currentPage()) << m.action << " from " << m.from;
        EXPECT_EQ(S("Página   %1  de  2").arg(m.expected), w.pageLabel()) << m.action;
    }

    const int z = w.zoom();
    w.ampliar();
    w.ampliar();
    EXPECT_EQ(z + 20, w.zoom());
    w.disminuir();
    EXPECT_EQ(z + 10, w.zoom());
}

TEST_F(Preview, PrintsThePreparedPagesOnThePrinterWithItsPageRange)
{
    TFMiPrevio w(env.session());
    w.setInforme(lay);
    EXPECT_FALSE(w.imprimir());   // nothing prepared yet
    ASSERT_TRUE(w.prepare());
    const QString all = QDir(env.root()).filePath(S("todo.pdf"));
    w.printer().setOutputFormat(QPrinter::PdfFormat);
    w.printer().setOutputFileName(all);
    ASSERT_TRUE(w.imprimir());
    const QString text = pdfText(all);
    EXPECT_TRUE(text.contains(S("Avería 80")));
    EXPECT_TRUE(text.contains(S("Impreso el 13/12/2026")));
    EXPECT_EQ(2, text.count(QLatin1Char('\f')));

    const QString second = QDir(env.root()).filePath(S("segunda.pdf"));
    w.printer().setOutputFileName(second);
    w.printer().setPrintRange(QPrinter::PageRange);
    w.printer().setFromTo(2, 2);
    ASSERT_TRUE(w.imprimir());
    const QString t2 = pdfText(second);
    EXPECT_EQ(1, t2.count(QLatin1Char('\f')));
    EXPECT_TRUE(t2.contains(S("Página 2")));
    EXPECT_FALSE(t2.contains(S("Avería 1 ")));
}

TEST_F(Preview, ExportProposesTheTitleInTheExportFolderAndClosesThePreview)
{
    const struct { int tag; const char *ext; const char *filter; } cases[] = {
        {0, ".pdf", "Todos (*);;PDF (*.pdf)"},
        {1, ".xlsx", "Todos (*);;Excel (*.xlsx)"},
        {2, ".rtf", "Todos (*);;Word (*.rtf)"},
        {3, ".htm", "Todos (*);;Html (*.htm)"},
        {4, ".xlsx", "Todos (*);;Excel (*.xlsx)"},
    };
    for (const auto &c : cases) {
        TFMiPrevio w(env.session());
        w.setInforme(lay);
        w.show();
        ASSERT_TRUE(w.prepare());
        QString proposed, filter;
        w.setFileChooser([&](const QString &p, const QString &f) { proposed = p; filter = f; return p; });
        QSignalSpy closed(&w, &TFMiPrevio::closed);
        ASSERT_TRUE(w.exportar(c.tag)) << c.tag;
        EXPECT_EQ(QDir(env.session().paths().impresionesDir()).filePath(S("Listado de Averías") + S(c.ext)), proposed);
        EXPECT_EQ(S(c.filter), filter);
        EXPECT_TRUE(QFile::exists(proposed)) << c.tag;
        EXPECT_GT(QFile(proposed).size(), 100) << c.tag;
        EXPECT_EQ(1, closed.count()) << c.tag;
        QFile::remove(proposed);
    }
    EXPECT_TRUE(env.msg().shown().empty());
}

// The save dialog keeps the proposed name's extension with "Todos" chosen, lists the folder in
// Spanish, and a name typed without extension is written with the format's one.
TEST_F(Preview, ExportDialogKeepsTheExtensionAndTheFileGetsIt)
{
    const QString folder = env.session().paths().impresionesDir();
    AppPaths::ensureDir(folder);
    QFile old(QDir(folder).filePath(S("anterior.pdf")));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write(QByteArray(2048, 'x'));
    old.close();

    const auto dlg = TFMiPrevio::exportDialog(nullptr, proposedExportName(folder, S("Listado de Recaudaciones"), ExportFormat::Pdf),
                                              exportFilter(ExportFormat::Pdf));
    dlg->show();
    EXPECT_EQ(S("Todos (*)"), dlg->selectedNameFilter());
    auto *name = dlg->findChild<QLineEdit *>(S("fileNameEdit"));
    ASSERT_NE(nullptr, name);
    EXPECT_EQ(S("Listado de Recaudaciones.pdf"), name->text());
    dlg->selectNameFilter(S("PDF (*.pdf)"));
    dlg->selectNameFilter(S("Todos (*)"));
    EXPECT_EQ(S("Listado de Recaudaciones.pdf"), name->text());

    auto *proxy = qobject_cast<QAbstractProxyModel *>(dlg->proxyModel());
    ASSERT_NE(nullptr, proxy);
    auto *files = qobject_cast<QFileSystemModel *>(proxy->sourceModel());
    ASSERT_NE(nullptr, files);
    QModelIndex row;
    for (int i = 0; i < 200 && !row.isValid(); ++i) {
        QTest::qWait(10);
        row = proxy->mapFromSource(files->index(old.fileName()));
    }
    ASSERT_TRUE(row.isValid());
    EXPECT_EQ(S("2,0 kB"), proxy->index(row.row(), 1, row.parent()).data().toString());
    EXPECT_EQ(QFileInfo(old).lastModified().toString(S("dd/MM/yyyy HH:mm")),
              proxy->index(row.row(), 3, row.parent()).data().toString());

    TFMiPrevio w(env.session());
    w.setInforme(lay);
    w.show();
    ASSERT_TRUE(w.prepare());
    const QString typed = QDir(folder).filePath(S("Factura_00001"));
    w.setFileChooser([&](const QString &, const QString &) { return typed; });
    ASSERT_TRUE(w.exportar(0));
    EXPECT_TRUE(QFile::exists(typed + S(".pdf")));
    EXPECT_FALSE(QFile::exists(typed));
}

TEST_F(Preview, CancelledExportKeepsThePreviewAndAFailedOneSaysSo)
{
    TFMiPrevio w(env.session());
    w.setInforme(lay);
    w.show();
    ASSERT_TRUE(w.prepare());
    QSignalSpy closed(&w, &TFMiPrevio::closed);
    w.setFileChooser([](const QString &, const QString &) { return QString(); });
    EXPECT_FALSE(w.exportar(0));
    EXPECT_EQ(0, closed.count());
    EXPECT_TRUE(env.msg().shown().empty());

    w.setFileChooser([&](const QString &, const QString &) { return QDir(env.root()).filePath(S("no/existe/x.pdf")); });
    EXPECT_FALSE(w.exportar(0));
    EXPECT_EQ(S("Atención, no se ha podido exportar el archivo Listado de Averías"), env.msg().last());
    EXPECT_EQ(1, closed.count());
}

TEST_F(Preview, ClosingWhilePreparingStopsTheRun)
{
    std::vector<QVariantMap> many(3000, QVariantMap{{S("Maquina"), S("M")}, {S("Nota"), S("n")}});
    ClosingSource src(many, 200);
    lay.setSource(&src);
    TFMiPrevio w(env.session());
    src.window = &w;
    w.setInforme(lay);
    w.show();
    EXPECT_FALSE(w.prepare());
    EXPECT_FALSE(w.printEnabled());
    EXPECT_LT(src.read, 400);
    ASSERT_NE(nullptr, w.document());
    EXPECT_FALSE(w.document()->finished);
}

TEST_F(Preview, ListingSelectorPrintsStraightToThePrinter)
{
    const QString file = QDir(env.root()).filePath(S("directo.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    ASSERT_TRUE(printReport(env.session(), lay, printer));
    const QString text = pdfText(file);
    EXPECT_TRUE(text.contains(S("Listado de Notas")));
    EXPECT_TRUE(text.contains(QRegularExpression(S("Registros:\\s+80")))) << text.toStdString();

    showNoDataForListing(env.session());
    EXPECT_EQ(S("No existen datos para Listado"), env.msg().last());
}

// "Pantalla": the selector's call returns once the user has closed the preview.
TEST_F(Preview, ListingSelectorPreviewReturnsWhenThePreviewIsClosed)
{
    int seenPages = 0;
    bool closedByUser = false;
    // The user closes the preview once it has finished preparing.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *p = qobject_cast<TFMiPrevio *>(w); p && p->isVisible() && p->printEnabled()) {
                seenPages = p->pageCount();
                closedByUser = true;
                p->close();
            }
    });
    poll.start(10);
    printOrPreview(env.session(), lay, 0, nullptr);
    EXPECT_TRUE(closedByUser);
    EXPECT_EQ(2, seenPages);
}

// No printer installed: a listing sent to the printer says so and offers the preview, which
// cannot print either but still exports. A PDF printer is not a printer that must be installed.
TEST_F(Preview, WithoutPrinterTheListingOffersThePreviewWhoseExportsWork)
{
    const auto installed = printersInstalled();
    printersInstalled() = [] { return false; };
    bool printRefused = false;
    bool exported = false;
    const QString file = QDir(env.root()).filePath(S("sin_impresora.pdf"));
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *p = qobject_cast<TFMiPrevio *>(w); p && p->isVisible() && p->printEnabled()) {
                printRefused = !p->imprimir();
                p->setFileChooser([&](const QString &, const QString &) { return file; });
                exported = p->exportar(0);
            }
    });
    poll.start(10);
    env.msg().answer(MsgResult::Yes);
    printOrPreview(env.session(), lay, 1, nullptr);
    poll.stop();
    EXPECT_TRUE(printRefused);
    EXPECT_TRUE(exported);
    EXPECT_TRUE(QFile::exists(file));
    const QStringList shown = env.msg().texts();
    ASSERT_GE(shown.size(), 2) << shown.join(S("|")).toStdString();
    EXPECT_EQ(shown.at(shown.size() - 2), S("No hay ninguna impresora instalada. ¿Desea ver el listado en pantalla?"));
    EXPECT_EQ(shown.last(), S("No hay ninguna impresora instalada"));

    // Answered No: nothing opens, nothing is printed.
    env.msg().answer(MsgResult::No);
    QPrinter current(QPrinter::HighResolution);
    EXPECT_FALSE(printReport(env.session(), lay, current));

    // A file printer needs no installed printer.
    const QString pdf = QDir(env.root()).filePath(S("a_fichero.pdf"));
    current.setOutputFormat(QPrinter::PdfFormat);
    current.setOutputFileName(pdf);
    EXPECT_TRUE(printReport(env.session(), lay, current));
    printersInstalled() = installed;
}

TEST_F(Preview, TheLayoutsCopiesGoToThePreviewsPrinterAndToAStraightPrint)
{
    lay.copies = 3;
    TFMiPrevio w(env.session());
    w.setInforme(lay);
    EXPECT_EQ(w.printer().copyCount(), 3);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QDir(env.root()).filePath(S("copias.pdf")));
    ASSERT_TRUE(printReport(env.session(), lay, printer));
    EXPECT_EQ(printer.copyCount(), 3);
}

inline namespace mi_previo_test {
// Rows that, once a number of them are laid out, let the window's events run the user's turns:
// what a user does while the rest of the pages are made.
class UserMidRun : public VectorSource {
public:
    UserMidRun(std::vector<QVariantMap> rows, std::map<int, std::function<void()>> turns)
        : VectorSource(std::move(rows)), turns_(std::move(turns)) {}
    int read = 0;
    bool next() override
    {
        if (auto it = turns_.find(++read); it != turns_.end())
            QTimer::singleShot(0, it->second);
        return VectorSource::next();
    }
private:
    std::map<int, std::function<void()>> turns_;
};

QAbstractButton *toolButton(QWidget &w, const char *hint)
{
    for (QAbstractButton *b : w.findChildren<QAbstractButton *>())
        if (b->toolTip() == QString::fromUtf8(hint))
            return b;
    return nullptr;
}
} // namespace

// A listing of hundreds of pages: while they are made the user turns to the pages already
// there, with the buttons, the page field and the wheel, the page stays where the user put it
// as more arrive, and "Salir" stops the run at once.
TEST_F(Preview, PagesAlreadyMadeArePagedWhileTheRestAreMade)
{
    std::vector<QVariantMap> many;
    for (int i = 0; i < 40000; ++i)
        many.push_back({{S("Maquina"), S("M%1").arg(i)}, {S("Nota"), S("Nota %1").arg(i)}});
    TFMiPrevio w(env.session());
    QStringList seen;
    int readAtClose = 0, lastTurnedTo = 0;
    UserMidRun *source = nullptr;
    std::map<int, std::function<void()>> turns;
    turns[2000] = [&] {
        ASSERT_TRUE(w.preparing());
        ASSERT_GT(w.pageCount(), 3);
        QAbstractButton *next = toolButton(w, "Página siguiente");
        ASSERT_NE(next, nullptr);
        QTest::mouseClick(next, Qt::LeftButton);
        QTest::mouseClick(next, Qt::LeftButton);
    };
    turns[4000] = [&] {
        // More pages made since; the user is still on the third.
        seen << w.pageLabel();
        lastTurnedTo = w.pageCount();
        w.findChild<QSpinBox *>(S("PaginaNro1"))->setValue(lastTurnedTo);
    };
    turns[6000] = [&] {
        seen << QString::number(w.currentPage() == lastTurnedTo);
        // The wheel scrolls the page shown.
        auto *view = w.findChild<QScrollArea *>();
        for (int i = 0; i < 8; ++i)
            w.ampliar();
        const int before = view->verticalScrollBar()->value();
        QWheelEvent wheel(QPointF(20, 20), view->mapToGlobal(QPointF(20, 20)), {}, QPoint(0, -120), Qt::NoButton, {},
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(view->viewport(), &wheel);
        seen << QString::number(view->verticalScrollBar()->value() > before);
        EXPECT_FALSE(w.printEnabled());
        readAtClose = source->read;
        toolButton(w, "Salir")->click();
    };
    UserMidRun src(many, turns);
    source = &src;
    lay.setSource(&src);
    w.setInforme(lay);
    w.show();
    EXPECT_FALSE(w.prepare());
    ASSERT_EQ(seen.size(), 3);
    EXPECT_TRUE(seen[0].startsWith(S("Página   3  de  "))) << seen[0].toStdString();
    EXPECT_EQ(seen[1], S("1"));
    EXPECT_EQ(seen[2], S("1"));
    // Stopped within a few pages of "Salir".
    EXPECT_LT(src.read - readAtClose, 500);
    EXPECT_FALSE(w.document()->finished);
}

inline namespace mi_previo_test {
// Rows whose reading fails once a number of them are laid out: a lookup that meets a lost
// server (or any other failure of the database) in the middle of the run.
class FailingSource : public VectorSource {
public:
    FailingSource(std::vector<QVariantMap> rows, int failAt, std::function<void()> fail)
        : VectorSource(std::move(rows)), failAt_(failAt), fail_(std::move(fail)) {}
    bool next() override
    {
        if (++read_ == failAt_)
            fail_();
        return VectorSource::next();
    }
private:
    int failAt_;
    int read_ = 0;
    std::function<void()> fail_;
};

QStringList statusTexts(TFMiPrevio &w)
{
    QStringList texts;
    for (QLabel *l : w.statusBar()->findChildren<QLabel *>())
        if (!l->text().trimmed().isEmpty())
            texts << l->text();
    return texts;
}
} // namespace

// A run that fails after its first pages were shown leaves the preview empty: the view lets go
// of the pages that went with the run (it would draw freed memory at the next repaint), no sheet,
// no state or page label, nothing to print or export. A failure to show is told once; a silent
// one (an abandon) goes on to the caller.
TEST_F(Preview, ARunThatFailsMidwayLeavesThePreviewEmpty)
{
    const struct {
        const char *name;
        std::function<void()> fail;
        QStringList told;
        bool rethrown;
    } cases[] = {
        {"lost server", [] { throw ServerUnreachable(S("Se ha perdido la conexión con el servidor"), S("perdida")); },
         {S("Se ha perdido la conexión con el servidor")}, false},
        {"abandoned", [] { throw Abort(); }, {}, true},
    };
    std::vector<QVariantMap> many(3000, QVariantMap{{S("Maquina"), S("M")}, {S("Nota"), S("n")}});
    // The size a window with its pages asks for (one opened without a window manager takes it).
    TFMiPrevio whole(env.session());
    whole.setInforme(lay);
    ASSERT_TRUE(whole.prepare());
    const QSize wholeHint = whole.sizeHint();
    for (const auto &c : cases) {
        FailingSource src(many, 600, c.fail);
        lay.setSource(&src);
        TFMiPrevio w(env.session());
        w.setInforme(lay);
        w.setEventsEvery(0);
        w.show();
        auto *view = w.findChild<PageView *>();
        bool pagesShown = false;
        env.msg().clear();
        // Under the message (whose loop repaints the window) the view reads nothing any more.
        // Nothing here repaints: a view still reading freed pages fails the test rather than
        // crashing the program (the listings' test runs that repaint in a process of its own).
        env.msg().onShow = [&](const ScriptedMessageBox::Shown &) { EXPECT_EQ(view->document(), nullptr) << c.name; };
        QTimer user;
        user.setInterval(0);
        user.callOnTimeout([&] { pagesShown = pagesShown || (w.preparing() && view->document() && w.pageCount() > 1); });
        user.start();
        if (c.rethrown) {
            EXPECT_THROW(w.prepare(), Abort) << c.name;
        } else {
            EXPECT_FALSE(w.prepare()) << c.name;
        }
        user.stop();
        env.msg().onShow = nullptr;
        EXPECT_TRUE(pagesShown) << c.name;
        EXPECT_EQ(env.msg().texts(), c.told) << c.name;
        EXPECT_EQ(view->document(), nullptr) << c.name;
        EXPECT_FALSE(view->widget()->isVisible()) << c.name;
        EXPECT_EQ(w.sizeHint().height(), wholeHint.height()) << c.name << ": the empty window as large as a full one";
        EXPECT_EQ(w.sizeHint().width(), wholeHint.width()) << c.name;
        EXPECT_EQ(w.document(), nullptr) << c.name;
        EXPECT_EQ(w.pageCount(), 0) << c.name;
        EXPECT_EQ(statusTexts(w).join(S(" | ")), QString()) << c.name;
        EXPECT_FALSE(w.printEnabled()) << c.name;
        for (QAction *a : w.findChildren<QAction *>())
            if (a->toolTip().startsWith(S("Exportar"))) {
                EXPECT_FALSE(a->isEnabled()) << c.name << " " << a->toolTip().toStdString();
            }
    }
}
