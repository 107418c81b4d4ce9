/*
 * Renders a report into pages and shows them in a print preview window, then prints or exports
 * them. A scroll area holds a canvas that paints one page of the document at a zoom. The window's
 * toolbar pages through the document, zooms, prints and exports. `prepare()` drives the render
 * through a progress callback, which attaches the growing document to the view, widens the page
 * field and processes events at intervals until the window is closed. The static `preview()` opens
 * the window, prepares the report and waits in a local event loop for `closed()`. The free
 * functions print without a preview and offer the preview when no printer is installed.
 */
#include "mi_previo.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProgressBar>
#include <QScrollBar>
#include <QSpinBox>
#include <QStatusBar>
#include <QToolBar>
#include <QWheelEvent>

#include "platform/errors.h"
#include "platform/session.h"
#include "platform/report/report_paint.h"
#include "platform/ui/batch_progress.h"
#include "platform/ui/file_dialogs.h"
#include "platform/ui/report_print.h"
#include "platform/ui/window_registry.h"

namespace ravelmon::report {

namespace {
// A printer that writes to a named file needs no installed printer; any other does (without
// a print system Qt hands out a PDF printer with no file, which prints nowhere).
bool goesToPaper(const QPrinter &p)
{
    // A native-format printer counts as paper even with a file name set, and so does a PDF printer
    // whose file name is empty.
    return p.outputFormat() == QPrinter::NativeFormat || p.outputFileName().isEmpty();
}
} // namespace

// ------------------------------------------------------------------ page view

class PageCanvas : public QWidget {
public:
    // The canvas keeps no state of its own: on each paint it reads the view's document, page and
    // zoom through friendship.
    explicit PageCanvas(PageView *view) : QWidget(view), view_(view) {}
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        const Document *doc = view_->doc_;
        // Page numbers outside 1..pageCount leave a blank white sheet; this is the state while the
        // run has made no page yet.
        if (!doc || view_->page_ < 1 || view_->page_ > doc->pageCount())
            return;
        // Pixels per millimetre are zoom/100 × dpi/25.4. At 100% and 96 dpi that is about 3.78, so
        // a 210 mm wide page paints about 793 pixels wide.
        paintPage(p, doc->pages[size_t(view_->page_ - 1)], view_->zoom_ / 100.0 * logicalDpiX() / 25.4);
    }
private:
    PageView *view_;
};

PageView::PageView(QWidget *parent) : QScrollArea(parent)
{
    setBackgroundRole(QPalette::Dark);
    setAlignment(Qt::AlignCenter);
    setWidget(new PageCanvas(this));
    // Called once here so that a view with no document starts with its canvas hidden and sized
    // 0×0.
    updateCanvas();
}

void PageView::showPage(int number)
{
    page_ = number;
    // Only a repaint is needed, because the canvas size depends on the document and the zoom, not
    // on the page number.
    widget()->update();
}

void PageView::setZoom(int percent)
{
    // Any requested zoom is held to 10..500%, so the toolbar's ±10 steps stop at the ends.
    zoom_ = std::clamp(percent, 10, 500);
    updateCanvas();
}

int PageView::zoomToFitPage() const
{
    if (!doc_)
        return zoom_;
    const QSizeF mm = doc_->pageSizeMm();
    const double dpmm = logicalDpiX() / 25.4;
    // Leaves an 8-pixel margin on each axis of the viewport.
    const QSize vp = viewport()->size() - QSize(8, 8);
    // Takes the smaller of the two axis ratios, floored at 10%. Example: an A4 page (210×297 mm)
    // at 96 dpi in an 800×600 viewport gives 792/793.7 and 592/1122.5, that is min(0.998, 0.527),
    // so 52%.
    return std::max(10, int(std::min(vp.width() / (mm.width() * dpmm), vp.height() / (mm.height() * dpmm)) * 100));
}

int PageView::zoomToFitWidth() const
{
    if (!doc_)
        return zoom_;
    const double dpmm = logicalDpiX() / 25.4;
    // Takes off the vertical scroll bar's width even when the bar is not visible, so the page
    // still fits once a tall page makes the bar appear.
    const int w = viewport()->width() - verticalScrollBar()->sizeHint().width() - 8;
    return std::max(10, int(w / (doc_->pageSizeMm().width() * dpmm) * 100));
}

void PageView::updateCanvas()
{
    // No document, no sheet (a blank page would pass for an empty listing) and nothing to scroll.
    if (!doc_) {
        widget()->hide();
        widget()->resize(0, 0);
        return;
    }
    const QSizeF mm = doc_->pageSizeMm();
    const double dpmm = zoom_ / 100.0 * logicalDpiX() / 25.4;
    // The canvas pixel size is truncated to whole pixels; the scroll area scrolls whatever exceeds
    // the viewport.
    widget()->resize(int(mm.width() * dpmm), int(mm.height() * dpmm));
    widget()->show();
    widget()->update();
}

QSize PageView::sizeHint() const
{
    // A scroll area asks for its page's size up to this bound, which any page reaches.
    const int h = fontMetrics().height();
    return QSize(36 * h, 24 * h);
}

void PageView::wheelEvent(QWheelEvent *e)
{
    // angleDelta is in eighths of a degree and one standard notch is 120. Smaller deltas, as from
    // fine-grained touchpads, give 0 notches and fall through to the default scrolling.
    const int notches = e->angleDelta().y() / 120;
    if (notches == 0) {
        QScrollArea::wheelEvent(e);
        return;
    }
    QScrollBar *bar = verticalScrollBar();
    // A positive delta (the wheel turned away) lowers the value and scrolls up. One notch moves 6
    // single steps of the bar.
    bar->setValue(bar->value() - notches * 6 * bar->singleStep());
    e->accept();
}

// ------------------------------------------------------------------ preview window

TFMiPrevio::TFMiPrevio(Session &session, QWidget *parent)
    : QMainWindow(parent), session_(session)
{
    setWindowTitle(QStringLiteral("Visualización del listado"));
    setWindowFlag(Qt::Window);
    preview_ = new PageView(this);
    setCentralWidget(preview_);

    auto *bar = addToolBar(QStringLiteral("Listado"));
    bar->setMovable(false);
    // Returns the action so callers can keep it. The slot may be a member pointer or a lambda;
    // `bar` is captured by reference and used only while the constructor runs.
    auto add = [&](const QString &text, const QString &hint, auto slot) {
        QAction *a = bar->addAction(text);
        a->setToolTip(hint);
        a->setStatusTip(hint);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    add(QStringLiteral("Página"), QStringLiteral("Ver página completa"), &TFMiPrevio::verPaginaCompleta);
    add(QStringLiteral("Ancho"), QStringLiteral("Ajustar página"), &TFMiPrevio::ajustarPagina);
    add(QStringLiteral("+"), QStringLiteral("Ampliar"), &TFMiPrevio::ampliar);
    add(QStringLiteral("-"), QStringLiteral("Disminuir"), &TFMiPrevio::disminuir);
    bar->addSeparator();
    add(QStringLiteral("|<"), QStringLiteral("Primera página"), &TFMiPrevio::primeraPagina);
    add(QStringLiteral("<"), QStringLiteral("Página anterior"), &TFMiPrevio::paginaAnterior);
    add(QStringLiteral(">"), QStringLiteral("Página siguiente"), &TFMiPrevio::paginaSiguiente);
    add(QStringLiteral(">|"), QStringLiteral("Última página"), &TFMiPrevio::ultimaPagina);
    bar->addWidget(new QLabel(QStringLiteral("Página :  "), bar));
    paginaNro1_ = new WholeSpinBox(session_.msg(), bar);
    paginaNro1_->setObjectName(QStringLiteral("PaginaNro1"));
    // The range is 1..1 until pages arrive. With keyboard tracking off, a typed number fires
    // valueChanged only on Enter or on focus loss, not after every digit.
    paginaNro1_->setRange(1, 1);
    paginaNro1_->setKeyboardTracking(false);
    bar->addWidget(paginaNro1_);
    connect(paginaNro1_, &QSpinBox::valueChanged, this, &TFMiPrevio::pageFieldChanged);
    bar->addSeparator();
    imprimirAction_ = add(QStringLiteral("Imprimir"), QStringLiteral("Imprimir"), [this] { imprimir(); });
    // Print and the exports stay disabled until pagesAvailable receives the "Finalizado" state.
    imprimirAction_->setEnabled(false);
    add(QStringLiteral("Impresora"), QStringLiteral("Configurar Impresora"), &TFMiPrevio::configurarImpresora);
    bar->addSeparator();
    // Each tag is cast to ExportFormat in exportar. The toolbar order differs from the tag order:
    // plain Excel, tag 4, is shown third.
    const struct { const char *text; const char *hint; int tag; } exports[] = {
        {"PDF", "Exportar Acrobat", 0},
        {"Excel", "Exportar Excel", 1},
        {"Excel (texto)", "Exportar a Excel (sin texto enriquecido)", 4},
        {"Word", "Exportar Word", 2},
        {"Html", "Exportar Html", 3},
    };
    for (const auto &e : exports) {
        const int tag = e.tag;
        QAction *a = add(QString::fromUtf8(e.text), QString::fromUtf8(e.hint), [this, tag] { exportar(tag); });
        a->setEnabled(false);
        exportActions_.push_back(a);
    }
    bar->addSeparator();
    // Salir goes through close(), so closeEvent sets closed_ and emits closed().
    add(QStringLiteral("Salir"), QStringLiteral("Salir"), &QWidget::close);

    statePanel_ = new QLabel(this);
    statePanel_->setFixedWidth(100);
    pagePanel_ = new QLabel(this);
    gauge_ = new QProgressBar(this);
    gauge_->setRange(0, 100);
    gauge_->setMaximumWidth(200);
    gauge_->hide();
    statusBar()->addWidget(statePanel_);
    statusBar()->addWidget(pagePanel_, 1);
    statusBar()->addPermanentWidget(gauge_);

    // The default chooser runs the export dialog over the working window. It returns the first
    // selected file, or an empty string when the dialog is cancelled; setFileChooser replaces it.
    chooser_ = [this](const QString &proposed, const QString &filter) {
        const auto dlg = exportDialog(this, proposed, filter);
        keepOverWorkingWindow(*dlg);
        if (dlg->exec() != QDialog::Accepted || dlg->selectedFiles().isEmpty())
            return QString();
        return dlg->selectedFiles().constFirst();
    };
}

TFMiPrevio::~TFMiPrevio() = default;

QPrinter &TFMiPrevio::printer()
{
    // Made when first needed: a printer asks the print system for its default queue, which
    // can take seconds, and most previews are only looked at or exported.
    if (!printer_) {
        printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
        // Copies chosen by setInforme before the printer existed are carried onto it here.
        printer_->setCopyCount(copies_);
    }
    return *printer_;
}

std::unique_ptr<QFileDialog> TFMiPrevio::exportDialog(QWidget *parent, const QString &proposed, const QString &filter)
{
    auto dlg = programFileDialog(parent, QStringLiteral("Exportar listado"), proposed, filter);
    // The dialog does not ask before overwriting an existing file.
    dlg->setOption(QFileDialog::DontConfirmOverwrite);
    dlg->setAcceptMode(QFileDialog::AcceptSave);
    dlg->setFileMode(QFileDialog::AnyFile);
    // A proposed name in a folder not made yet: its folder is still shown.
    dlg->setDirectory(QFileInfo(proposed).absolutePath());
    dlg->selectFile(QFileInfo(proposed).fileName());
    return dlg;
}

void TFMiPrevio::setInforme(const std::vector<Layout *> &informe)
{
    // Only the pointers are kept, so the layouts must outlive the window.
    informe_ = informe;
    // Given its report, the preview is ready to make it.
    if (!informe_.empty())
        statePanel_->setText(QStringLiteral("Listo"));
    if (!informe_.empty()) {
        // A layout with 0 or negative copies gives 1. Its caption replaces the window title only
        // when the caption is not empty.
        copies_ = std::max(1, informe_.front()->copies);
        if (!informe_.front()->caption.isEmpty())
            setWindowTitle(informe_.front()->caption);
    }
    // A printer that already exists gets the new copy count as well.
    if (printer_)
        printer_->setCopyCount(copies_);
}

QString TFMiPrevio::title() const
{
    return informe_.empty() ? QString() : informe_.front()->title;
}

bool TFMiPrevio::prepare()
{
    if (informe_.empty())
        return false;
    doc_.reset();
    preview_->setDocument(nullptr);
    // While preparing_ is set, pageCount reads the page field's maximum, and pageFieldChanged does
    // not process events itself.
    preparing_ = true;
    pagesAvailable(0, QStringLiteral("En Proceso"));
    RenderOptions opt;
    opt.printedAt = session_.clock().now();
    int shown = 0;
    bool attached = false;
    QElapsedTimer sinceEvents;
    sinceEvents.start();
    // Returning false asks the render to stop; the callback returns false once the window has been
    // closed.
    opt.progress = [&](const Document &doc, int percent) {
        if (!attached) {
            // The document is being filled; the view reads it as pages arrive.
            attached = true;
            preview_->setDocument(&doc);
        }
        // The window answers the user (pages, wheel, "Salir") a few times a second while the
        // pages are made; answering after every page would take longer than making them.
        if (shown > 0 && sinceEvents.elapsed() < eventsEveryMs_ && !doc.finished)
            return !closed_;
        sinceEvents.restart();
        if (doc.pageCount() != shown) {
            shown = doc.pageCount();
            // Finished only once the run has handed the document over, below.
            pagesAvailable(shown, QStringLiteral("En Proceso"));
        }
        progress(percent);
        QApplication::processEvents();
        return !closed_;
    };
    try {
        // When stopped early, the render can return a document that is not finished.
        doc_ = report::render(informe_, opt);
    } catch (const UserError &e) {
        // The pages the view was reading went with the run: it lets go of them before the
        // message, whose loop repaints the window.
        showNothing();
        session_.msg().error(e.message());
        return false;
    } catch (...) {
        // Any other exception also detaches the view before it propagates.
        showNothing();
        throw;
    }
    preparing_ = false;
    preview_->setDocument(doc_.get());
    // An unfinished document means the run stopped because the window closed: the state stays "En
    // Proceso" and print and export stay disabled.
    if (!doc_->finished)
        return false;
    pagesAvailable(doc_->pageCount(), QStringLiteral("Finalizado"));
    progress(100);
    return !closed_;
}

void TFMiPrevio::showNothing()
{
    preparing_ = false;
    doc_.reset();
    preview_->setDocument(nullptr);
    // Blocking signals keeps the reset of the field from calling pageFieldChanged.
    const QSignalBlocker block(paginaNro1_);
    paginaNro1_->setRange(1, 1);
    paginaNro1_->setValue(1);
    preview_->showPage(1);
    statePanel_->clear();
    pagePanel_->clear();
    progress(0);
    imprimirAction_->setEnabled(false);
    for (QAction *a : exportActions_)
        a->setEnabled(false);
}

void TFMiPrevio::pagesAvailable(int count, const QString &state)
{
    // The page the user is on stays; the first page shows as soon as it is made.
    const bool first = paginaNro1_->maximum() <= 1 && preview_->page() <= 1;
    const QSignalBlocker block(paginaNro1_);
    paginaNro1_->setMinimum(1);
    paginaNro1_->setMaximum(std::max(1, count));
    if (count == 0 || first) {
        paginaNro1_->setValue(1);
        preview_->showPage(1);
    }
    statePanel_->setText(state);
    // Only the final state hides the gauge and enables printing and exporting.
    if (state == QLatin1String("Finalizado")) {
        gauge_->hide();
        imprimirAction_->setEnabled(true);
        for (QAction *a : exportActions_)
            a->setEnabled(true);
    }
    refreshPageLabel();
}

void TFMiPrevio::progress(int percent)
{
    // Both 0 and 100 reset and hide the bar; any value in between shows it.
    if (percent <= 0 || percent >= 100) {
        gauge_->reset();
        gauge_->hide();
    } else {
        gauge_->setValue(percent);
        gauge_->show();
    }
}

void TFMiPrevio::refreshPageLabel()
{
    pagePanel_->setText(pageLabel());
}

int TFMiPrevio::pageCount() const
{
    if (doc_)
        return doc_->pageCount();
    // While the pages are made, those shown so far; a run that failed left none.
    return preparing_ ? paginaNro1_->maximum() : 0;
}
int TFMiPrevio::currentPage() const { return paginaNro1_->value(); }
QString TFMiPrevio::stateText() const { return statePanel_->text(); }
bool TFMiPrevio::printEnabled() const { return imprimirAction_->isEnabled(); }
int TFMiPrevio::zoom() const { return preview_->zoom(); }

QString TFMiPrevio::pageLabel() const
{
    return QStringLiteral("Página   %1  de  %2").arg(paginaNro1_->value()).arg(paginaNro1_->maximum());
}

void TFMiPrevio::verPaginaCompleta()
{
    QApplication::processEvents();
    preview_->setZoom(preview_->zoomToFitPage());
}

void TFMiPrevio::ajustarPagina()
{
    QApplication::processEvents();
    preview_->setZoom(preview_->zoomToFitWidth());
}

void TFMiPrevio::ampliar()
{
    QApplication::processEvents();
    // Steps 10 points at a time; setZoom keeps the result within 10..500.
    preview_->setZoom(preview_->zoom() + 10);
}

void TFMiPrevio::disminuir()
{
    QApplication::processEvents();
    preview_->setZoom(preview_->zoom() - 10);
}

void TFMiPrevio::primeraPagina() { setPageField(1); }

void TFMiPrevio::paginaAnterior()
{
    if (currentPage() > 1)
        setPageField(currentPage() - 1);
}

void TFMiPrevio::paginaSiguiente()
{
    if (currentPage() < paginaNro1_->maximum())
        setPageField(currentPage() + 1);
}

void TFMiPrevio::ultimaPagina() { setPageField(paginaNro1_->maximum()); }

void TFMiPrevio::setPageField(int number)
{
    // Example: 99 with 12 pages becomes 12.
    const int n = std::clamp(number, paginaNro1_->minimum(), paginaNro1_->maximum());
    // setValue with the current value emits no valueChanged, so the handler is called directly to
    // still redraw and refresh the label.
    if (n == paginaNro1_->value())
        pageFieldChanged(n);
    else
        paginaNro1_->setValue(n);
}

void TFMiPrevio::pageFieldChanged(int value)
{
    // While pages are being made the run handles the events: a page turned then is drawn at
    // once, not after another turn of the loop (which would make the next pages first).
    if (!preparing_)
        QApplication::processEvents();
    preview_->showPage(value);
    refreshPageLabel();
}

bool TFMiPrevio::imprimir()
{
    if (!doc_ || !doc_->finished)
        return false;
    // from and to stay 0 unless the printer's set-up chose a page range.
    int from = 0, to = 0;
    QPrinter &p = printer();
    if (p.printRange() == QPrinter::PageRange) {
        from = p.fromPage();
        to = p.toPage();
    }
    // The outer call fetches the function object and the inner one asks it; a printer that writes
    // to a named file skips the check.
    if (goesToPaper(p) && !printersInstalled()()) {
        // The exports of this same window are the way out.
        session_.msg().warning(noPrinterMessage());
        return false;
    }
    if (!printDocument(*doc_, p, from, to)) {
        session_.msg().warning(QStringLiteral("No se ha podido imprimir el listado ") + title());
        return false;
    }
    return true;
}

void TFMiPrevio::configurarImpresora()
{
    // The dialog edits the window's own printer, so the range, copies and queue it sets are used
    // by later imprimir calls.
    QPrintDialog dlg(&printer(), this);
    dlg.setOption(QAbstractPrintDialog::PrintPageRange, true);
    // The bounds are at least 1..1 even when there are no pages yet.
    dlg.setMinMax(1, std::max(1, pageCount()));
    dlg.exec();
}

bool TFMiPrevio::exportar(int tag)
{
    // A tag outside 0..4, or a document that is missing or unfinished, does nothing.
    if (tag < 0 || tag > 4 || !doc_ || !doc_->finished)
        return false;
    const auto fmt = ExportFormat(tag);
    const QString folder = session_.paths().impresionesDir();
    AppPaths::ensureDir(folder);
    const QString file = withExportExtension(
        chooser_ ? chooser_(proposedExportName(folder, title(), fmt), exportFilter(fmt)) : QString(), fmt);
    // A cancelled choice returns false and leaves the preview open.
    if (file.isEmpty())
        return false;
    const bool ok = exportDocument(*doc_, fmt, file);
    if (!ok)
        session_.msg().warning(QStringLiteral("Atención, no se ha podido exportar el archivo ") + title());
    // The preview closes after any attempted write, whether or not it succeeded.
    close();
    return ok;
}

void TFMiPrevio::closeEvent(QCloseEvent *e)
{
    // closed_ stops the running render through the progress callback, and it tells preview() not
    // to enter its loop.
    closed_ = true;
    QMainWindow::closeEvent(e);
    // Emitted after the base handling; it quits the loop in preview().
    emit closed();
}

void TFMiPrevio::preview(Session &session, Layout &informe, QWidget *parent)
{
    preview(session, std::vector<Layout *>{&informe}, parent);
}

void TFMiPrevio::preview(Session &session, const std::vector<Layout *> &informe, QWidget *parent)
{
    putProgressAway();
    // Opened from a modal window, the preview must be its own modal window over it: otherwise
    // the modal one blocks it and hides it.
    QWidget *over = workingWindow();
    // Used only when the caller gave no parent.
    if (!parent && over)
        parent = over->window();
    // The window is destroyed when this function returns, after its loop has ended.
    auto w = std::make_unique<TFMiPrevio>(session, parent);
    // Made application-modal whenever any modal widget is active.
    if (QApplication::activeModalWidget())
        w->setWindowModality(Qt::ApplicationModal);
    w->setInforme(informe);
    keepOverWorkingWindow(*w);
    w->showMaximized();
    QEventLoop loop;
    connect(w.get(), &TFMiPrevio::closed, &loop, &QEventLoop::quit);
    // prepare processes events, so the window may already be closed when it returns. In that case
    // closed() has already fired, and entering the loop would wait forever.
    w->prepare();
    // The listing selector goes on once the preview has been closed.
    if (!w->closed_)
        loop.exec();
}

// ------------------------------------------------------------------ selectors

std::function<bool()> &printersInstalled()
{
    // A function-local static; tests replace it through the returned reference.
    static std::function<bool()> installed = [] { return !QPrinterInfo::availablePrinters().isEmpty(); };
    return installed;
}

QString noPrinterMessage() { return QStringLiteral("No hay ninguna impresora instalada"); }

QString noPrinterPreviewQuestion()
{
    return noPrinterMessage() + QStringLiteral(". ¿Desea ver el listado en pantalla?");
}

bool printReport(Session &session, Layout &layout, QPrinter &printer)
{
    // A printer that writes to a named file skips the installed-printer check.
    if (goesToPaper(printer) && !printersInstalled()()) {
        // Nothing can go to paper: the preview shows it and exports it instead.
        if (session.msg().confirm(noPrinterPreviewQuestion()))
            TFMiPrevio::preview(session, layout, nullptr);
        return false;
    }
    RenderOptions opt;
    opt.printedAt = session.clock().now();
    std::shared_ptr<Document> doc;
    try {
        doc = render(layout, opt);
    } catch (const UserError &e) {
        session.msg().error(e.message());
        return false;
    }
    // A layout with 0 or negative copies prints one copy.
    printer.setCopyCount(std::max(1, layout.copies));
    if (!printDocument(*doc, printer)) {
        session.msg().warning(QStringLiteral("No se ha podido imprimir el listado ") + layout.title);
        return false;
    }
    return true;
}

void printOrPreview(Session &session, Layout &layout, int tag, QWidget *parent)
{
    // Tag 1 prints on a new high-resolution printer; any other tag opens the preview.
    if (tag == 1) {
        QPrinter printer(QPrinter::HighResolution);
        printReport(session, layout, printer);
    } else {
        TFMiPrevio::preview(session, layout, parent);
    }
}

} // namespace ravelmon::report
