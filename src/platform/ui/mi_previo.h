#pragma once

// The shared print preview of every listing: pages, zoom, print, printer set-up and export.

#include <QMainWindow>
#include <QScrollArea>
#include <functional>
#include <memory>
#include <vector>

#include "platform/report/report.h"
#include "platform/report/report_export.h"
#include "platform/ui/whole_spin_box.h"

class QAction;
class QFileDialog;
class QLabel;
class QPrinter;
class QProgressBar;

namespace ravelmon {
class Session;
}

namespace ravelmon::report {

// Shows one page of a run at a zoom; the wheel scrolls six lines per notch.
class PageView : public QScrollArea {
    Q_OBJECT
public:
    explicit PageView(QWidget *parent = nullptr);
    // The pages shown; null shows none. The view reads them as they are made, so whoever frees
    // them detaches the view first.
    void setDocument(const Document *doc) { doc_ = doc; updateCanvas(); }
    const Document *document() const { return doc_; }
    void showPage(int number);         // 1-based
    int page() const { return page_; }
    void setZoom(int percent);
    int zoom() const { return zoom_; }
    int zoomToFitPage() const;         // the zoom at which a whole page fits
    int zoomToFitWidth() const;
    void updateCanvas();
    // As large with no page as with one: the window keeps its size whatever it shows.
    QSize sizeHint() const override;
protected:
    void wheelEvent(QWheelEvent *e) override;
private:
    friend class PageCanvas;
    const Document *doc_ = nullptr;
    int page_ = 1;
    int zoom_ = 100;
};

class TFMiPrevio : public QMainWindow {
    Q_OBJECT
public:
    explicit TFMiPrevio(Session &session, QWidget *parent = nullptr);
    ~TFMiPrevio() override;

    // The preview handler of every report: shows a new preview (maximised, not modal), prepares
    // the report in it and returns when the window has been closed.
    static void preview(Session &session, Layout &informe, QWidget *parent = nullptr);
    static void preview(Session &session, const std::vector<Layout *> &informe, QWidget *parent = nullptr);

    void setInforme(Layout &informe) { setInforme(std::vector<Layout *>{&informe}); }
    // The printer starts with the first layout's copies.
    void setInforme(const std::vector<Layout *> &informe);
    // Renders the report, showing pages as they arrive: the user pages through the pages made
    // while the rest are made. False when the window was closed first (the run stops) or the
    // data could not be read (the error has been shown).
    bool prepare();
    // How often, at most, the window answers the user while pages are made (milliseconds; 0
    // after every page, as it once did: the benchmark compares the two).
    static constexpr int EventsEveryMs = 40;
    void setEventsEvery(int ms) { eventsEveryMs_ = ms; }
    bool preparing() const { return preparing_; }

    const Document *document() const { return doc_.get(); }
    QString title() const;
    int pageCount() const;
    int currentPage() const;
    QString stateText() const;         // "En Proceso", "Finalizado"
    QString pageLabel() const;         // "Página   3  de  12"
    bool printEnabled() const;
    int zoom() const;

    // Toolbar actions.
    void verPaginaCompleta();
    void ajustarPagina();
    void ampliar();
    void disminuir();
    void primeraPagina();
    void paginaAnterior();
    void paginaSiguiente();
    void ultimaPagina();
    // The page field: out-of-range numbers are brought to the first or last page.
    void setPageField(int number);
    // Prints the prepared pages on the report's printer (its set-up's page range and copies).
    bool imprimir();
    void configurarImpresora();
    // One handler for the five export buttons (tag 0 PDF, 1 Excel, 2 Word, 3 HTML, 4 plain Excel).
    // Asks for the file, writes it (the format's extension added when missing) and closes the
    // preview; false when nothing was written.
    bool exportar(int tag);

    // The report's printer, made at its first use.
    QPrinter &printer();
    // The save dialog; tests put their own. Gets the proposed name and the filter, returns the
    // chosen name or "" when cancelled.
    using FileChooser = std::function<QString(const QString &proposed, const QString &filter)>;
    void setFileChooser(FileChooser f) { chooser_ = std::move(f); }

signals:
    void closed();

public:
    // The save dialog of the exports: titled "Exportar listado", the proposed name selected,
    // "Todos" chosen, sizes and dates of the files in Spanish. The caller runs it.
    static std::unique_ptr<QFileDialog> exportDialog(QWidget *parent, const QString &proposed, const QString &filter);

protected:
    void closeEvent(QCloseEvent *e) override;

private:
    // A run that failed: no page, no state, nothing to print or export.
    void showNothing();
    void pagesAvailable(int count, const QString &state);
    void progress(int percent);
    void refreshPageLabel();
    void pageFieldChanged(int value);

    Session &session_;
    std::vector<Layout *> informe_;
    std::shared_ptr<Document> doc_;
    std::unique_ptr<QPrinter> printer_;
    int copies_ = 1;
    FileChooser chooser_;
    bool closed_ = false;
    bool preparing_ = false;
    int eventsEveryMs_ = EventsEveryMs;

    PageView *preview_ = nullptr;
    WholeSpinBox *paginaNro1_ = nullptr;
    QLabel *statePanel_ = nullptr;
    QLabel *pagePanel_ = nullptr;
    QProgressBar *gauge_ = nullptr;
    QAction *imprimirAction_ = nullptr;
    std::vector<QAction *> exportActions_;
};

// What a listing selector's buttons do, by their number: 0 previews through the shared preview,
// 1 prints on the current printer.
void printOrPreview(Session &session, Layout &layout, int tag, QWidget *parent = nullptr);
// Prints a report on a printer without preview; false (after a message) when it could not.
// With no printer installed it says so and offers the preview, whose exports still work.
bool printReport(Session &session, Layout &layout, QPrinter &printer);

// Whether this computer has a printer installed. A seam: tests put in an answer of their own.
std::function<bool()> &printersInstalled();
// Said when a listing is sent to a printer and there is none.
QString noPrinterMessage();
QString noPrinterPreviewQuestion();
} // namespace ravelmon::report
