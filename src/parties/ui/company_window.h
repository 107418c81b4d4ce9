#pragma once

#include <QDialog>
#include <QMap>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

#include "parties/company_hub.h"
#include "parties/company_record.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabWidget;
class QToolButton;
class QVBoxLayout;

namespace ravelmon {
struct OpenRequest;
class DataBinder;
class Dataset;
class DbGrid;
class DbNavigator;
class Session;

namespace parties {

// "Mantenimiento de Empresa Operadora y Sub-Empresas": the company records (over the
// session's company table), the collection percentage table, the accounting sub-accounts,
// the configuration page (the only editor of the control record and of the company's
// invoice, e-mail and due-date settings) and the utilities page. Resident: made on first
// opening and shown modally again on every later one. Its tables, rights and rules are in
// CompanyHub; the window displays them and forwards what the user does.
//
// Opening through the window registry as "TFEmpresa":
//   preset::Page  = page to show: 0 companies (default), 1 charts, 2 accounting link,
//                      3 percentage table (it has no tab: only this preset reaches it),
//                      4 configuration, 5 utilities.
//   preset::Radio = chart kind 0..4 for page 1 (kept for the charts page: `chartKind()`).
// The mode is not used.
class TFEmpresa : public QDialog {
    Q_OBJECT
public:
    enum Page {
        General = CompanyPageGeneral, Charts = CompanyPageCharts, Accounting = CompanyPageAccounting,
        Percentage = CompanyPagePercentage, Configuration = CompanyPageConfiguration, Utilities = CompanyPageUtilities
    };

    TFEmpresa(Session &s, QWidget *parent = nullptr);
    ~TFEmpresa() override;

    // What the registry's opener does: prepare on the requested page, then show modally.
    void open(const OpenRequest &request);
    // The showing steps: company table refreshed, percentage table opened, control record put
    // in edit, documents folder read, page rights applied; then the page is made current.
    void prepare(int page = General);
    // "Cerrar": saves the company being edited, then closes.
    void cerrar();
    // The mail server's certificate file the chooser picked ("Quitar": empty, the system's);
    // stored at the closing with the control record.
    void chooseMailCertificate(const QString &file);
    // Closing by any path: the pending records are saved and the company table goes back to
    // the default company. Refused (the window stays) when a save fails.
    void done(int result) override;

    // Optional services that later parts of the program plug in.
    std::function<void()> printPercentageTable;                        // "Imprimir Tabla de porcentajes "
    std::function<void(const QString &extension)> attachDocument;      // "Adjuntar" ("pdf" / "jpg")
    // Adds a tool to the utilities page, under its group ("Recaudaciones", "Facturación"...),
    // with a line saying what it does. Its button is enabled when the user may open
    // `process` (and modify it, for a tool that writes). The tool checks again when it runs.
    struct Utility {
        QString group;
        QString caption;
        QString description;
        int process = 0;
        bool modifies = false;
        std::function<void()> action;
    };
    QPushButton *addUtility(Utility utility);
    // The utilities page's buttons, in the order they were added.
    QList<QPushButton *> utilityButtons() const;

    // For the tests and the other windows.
    QTabWidget *PageControl = nullptr;
    CompanyHub &hub() { return *hub_; }
    Dataset &TReparto() { return hub_->TReparto(); }
    DbNavigator *companyNavigator() const { return navEmpresa_; }
    DbNavigator *percentageNavigator() const { return navReparto_; }
    QPushButton *newCompanyButton() const { return nuevaBtn_; }
    QPushButton *deleteCompanyButton() const { return borrarBtn_; }
    const CompanyPageRights &pageRights() const { return hub_->rights(); }
    const QString &carpetaDocumentos() const { return hub_->carpetaDocumentos(); }
    int currentPage() const;
    int chartKind() const { return chartKind_; }
    // Whether a page's tab is offered (the percentage page never has one).
    bool tabVisible(int page) const;
    // Rebuilds a document menu ("pdf" or "jpg") the way the mouse over its button does.
    QMenu *documentMenu(const QString &extension);

signals:
    // An opening is about to show (page chosen, chart kind preset): the charts page draws the
    // chart kind the menu asked for.
    void opened(int page, int chartKind);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildGeneralPage();
    QWidget *buildChartsPage();
    QWidget *buildAccountingPage();
    QWidget *buildPercentagePage();
    QWidget *buildConfigurationPage();
    QWidget *buildUtilitiesPage();
    QLineEdit *companyEdit(DataBinder *binder, const QString &field, int width = 0);
    void applyRights();
    void showPage(int page);
    void fillCodeMenu();
    void rebuildDocumentMenu(const QString &extension, QMenu *menu);
    void updateCompanyButtons();

    Session &s_;
    std::unique_ptr<CompanyHub> hub_;
    bool closing_ = false;
    int chartKind_ = 0;

    DbNavigator *navEmpresa_ = nullptr;
    DbNavigator *navReparto_ = nullptr;
    DataBinder *binderGeneral_ = nullptr;
    DataBinder *binderAccounting_ = nullptr;
    DataBinder *binderSettings_ = nullptr;
    DataBinder *binderPerundal_ = nullptr;
    DataBinder *binderReparto_ = nullptr;
    QPushButton *nuevaBtn_ = nullptr;
    QPushButton *borrarBtn_ = nullptr;
    QPushButton *printBtn_ = nullptr;
    QLabel *certificadoCorreo_ = nullptr;   // the mail server's own certificate (this workstation's)
    QToolButton *codeBtn_ = nullptr;
    QToolButton *pdfBtn_ = nullptr;
    QToolButton *jpgBtn_ = nullptr;
    QMenu *codeMenu_ = nullptr;
    QMenu *pdfMenu_ = nullptr;
    QMenu *jpgMenu_ = nullptr;
    QVBoxLayout *utilitiesLayout_ = nullptr;
    QMap<QString, QGroupBox *> utilityGroups_;
    std::vector<std::pair<QPushButton *, Utility>> utilities_;
    void applyUtilityRights();
    QGroupBox *gastosMaquinas_ = nullptr;
    QPushButton *logoBtn_ = nullptr;
};

} // namespace parties
} // namespace ravelmon
