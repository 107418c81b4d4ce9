#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "parties/company_record.h"

namespace ravelmon {
class Dataset;
class Session;
namespace parties {

// Pages of the company window, by index. The percentage table has no tab: only an opening
// request reaches it.
enum CompanyPage {
    CompanyPageGeneral = 0, CompanyPageCharts, CompanyPageAccounting, CompanyPagePercentage,
    CompanyPageConfiguration, CompanyPageUtilities, CompanyPageCount
};

// A company as the code list offers it.
struct CompanyEntry {
    QString control;
    QString empresa;
};

// The company window's tables, rights, lookups and rules apart from its widgets: the
// session's company table and control record, and the collection percentage table with its
// checks. Made with the resident window; the company table's rules are installed at once, so
// they hold wherever a company is saved.
class CompanyHub : public QObject {
    Q_OBJECT
public:
    explicit CompanyHub(Session &s, QObject *parent = nullptr);
    ~CompanyHub() override;

    Session &session() { return s_; }
    Dataset &TEmpresa();
    Dataset &Perundal();
    Dataset &TReparto() { return *reparto_; }

    // The showing's steps: company and percentage tables opened or refreshed, the control
    // record put in edit until the closing (a refusal is reported and the showing goes on),
    // the documents folder read and the rights read.
    void begin();
    const CompanyPageRights &rights() const { return rights_; }
    const QString &carpetaDocumentos() const { return carpetaDocumentos_; }

    // Whether a page has its tab under the rights read (the percentage page never has one).
    bool pageShown(int page) const;
    // The page an opening request shows: an unknown page, or one the rights keep away,
    // gives the companies page.
    int pageFor(int requested) const;

    // "Nueva empresa" and "Borrar empresa" are offered to a user who may change companies,
    // while no company is being edited (deleting needs a company).
    bool mayAddCompany() const;
    bool mayDeleteCompany() const;

    // The code list; choosing a code makes that company current.
    std::vector<CompanyEntry> companies() const;
    bool chooseCompany(const QString &control);

    // Documents of the current company ("pdf", "jpg"); none without a company.
    bool hasCompany() const;
    QStringList documents(const QString &extension) const;
    QString documentPath(const QString &document) const;

    // The invoice logo, read from an image file into the company being edited.
    void loadLogo(const QString &file);

    // The mail server's own certificate (a PEM file) of this workstation's settings, as the
    // configuration page shows it beside the outgoing mail account: read at each showing, and
    // what the page holds stored with the control record at the closing.
    const QString &mailCertificate() const { return mailCertificate_; }
    void setMailCertificate(const QString &file) { mailCertificate_ = file.trimmed(); }

    // The closing steps: a percentage step or a company being typed stored or dropped after
    // "¿Desea guardar los cambios?" (the default rule goes with a stored company), the control
    // record saved, the percentage table closed and the company table back on the default
    // company. A certificate file that cannot serve is refused first, by name. False when the
    // question is cancelled or a save fails (after its message): whatever was typed is kept
    // and the window stays open on it.
    bool finish();

private:
    Session &s_;
    std::unique_ptr<Dataset> reparto_;
    QString carpetaDocumentos_;
    QString mailCertificate_;
    CompanyPageRights rights_;
};

} // namespace parties
} // namespace ravelmon
