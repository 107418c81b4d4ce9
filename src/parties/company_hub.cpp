/*
 * Keeps the company window's data work apart from its widgets. The constructor hangs the shared
 * company rules on the session and opens a percentage table of its own with a 0..100 check on each
 * step. begin() readies the tables and reads the rights, folder and certificate at each showing,
 * and finish() settles pending edits and releases them at the closing. The page, add and delete
 * checks use the rights cached by begin(), so before it runs they answer from the all-true
 * defaults of CompanyPageRights. Document lookups use the folder that begin() read from the
 * control record.
 */
#include "company_hub.h"

#include <QFile>
#include <exception>
#include <functional>

#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/errors.h"
#include "platform/guarded.h"
#include "platform/mail.h"
#include "platform/message_box.h"
#include "platform/pending_edit.h"
#include "platform/private_file.h"
#include "platform/session.h"

namespace ravelmon::parties {

namespace {

// Builds a QString from a literal's UTF-8 bytes, as the Spanish messages here are written.
QString tr8(const char *s) { return QString::fromUtf8(s); }

} // namespace

CompanyHub::CompanyHub(Session &s, QObject *parent) : QObject(parent), s_(s)
{
    // Hung before any table is opened; a second window installing again changes nothing, because
    // the rules sit on the session's shared company table.
    installCompanyRules(s_);
    reparto_ = std::make_unique<Dataset>(s_.db(), QStringLiteral("Reparto"));
    // The collection split reads the steps in ascending Hasta; show them the same way.
    reparto_->setOrderBy({QStringLiteral("Hasta")});
    reparto_->setDuplicateKeyMessage(tr8("Ya existe un tramo con ese importe"));
    // Checked before each step is posted: a null share passes, and a value such as 120 or -5
    // throws a UserError so the row is not stored.
    reparto_->beforePost.push_back([](Dataset &ds) {
        const QVariant share = ds.value(QStringLiteral("Reparto"));
        if (!share.isNull() && (share.toLongLong() < 0 || share.toLongLong() > 100))
            throw UserError(tr8("El % Margen Empresa debe estar entre 0 y 100"));
    });
}

CompanyHub::~CompanyHub() = default;

Dataset &CompanyHub::TEmpresa() { return s_.empresa(); }
Dataset &CompanyHub::Perundal() { return s_.perundal(); }

void CompanyHub::begin()
{
    Dataset &empresa = s_.empresa();
    // A table already open is refreshed so rows saved elsewhere since the last showing appear; the
    // first showing opens it.
    if (empresa.isActive())
        empresa.refresh();
    else
        empresa.open();
    if (reparto_->isActive())
        reparto_->refresh();
    else
        reparto_->open();

    // The control record is edited from each showing to the next closing.
    Dataset &perundal = s_.perundal();
    // A record still in edit from an earlier showing is left as it is rather than refreshed, so
    // its pending values stay.
    if (!perundal.isActive())
        perundal.open();
    else if (!perundal.isEditing())
        perundal.refresh();
    // The result of guarded is not checked, so the folder and certificate below are read whether
    // or not the edit was granted.
    guarded(s_.msg(), [&] { perundal.edit(); });
    // Read only here, so a folder changed on the configuration page takes effect for documents()
    // and documentPath() at the next showing.
    carpetaDocumentos_ = perundal.field(QStringLiteral("RutaDocumentos")).asString();
    mailCertificate_ = mailCertificateFile(s_.paths());

    rights_ = CompanyPageRights::read(s_);
}

bool CompanyHub::pageShown(int page) const
{
    // CompanyPagePercentage falls to the default case and so never gets a tab.
    switch (page) {
    case CompanyPageGeneral: return true;
    case CompanyPageCharts: return rights_.chartsVisible;
    case CompanyPageAccounting: return rights_.accountingVisible;
    case CompanyPageConfiguration: return rights_.configurationVisible;
    case CompanyPageUtilities: return rights_.utilitiesVisible;
    default: return false;
    }
}

int CompanyHub::pageFor(int requested) const
{
    // An index such as -1 or CompanyPageCount is not a page and gives the companies page.
    if (requested < CompanyPageGeneral || requested >= CompanyPageCount)
        return CompanyPageGeneral;
    // The percentage page has no tab, so its own right decides; the rest go through pageShown. For
    // example, requesting accounting with accountingVisible false returns CompanyPageGeneral.
    const bool reachable = requested == CompanyPagePercentage ? rights_.percentageAllowed : pageShown(requested);
    return reachable ? requested : CompanyPageGeneral;
}

bool CompanyHub::mayAddCompany() const
{
    const Dataset &e = s_.empresa();
    return rights_.companyEditable && e.isActive() && !e.isEditing();
}

bool CompanyHub::mayDeleteCompany() const
{
    const Dataset &e = s_.empresa();
    return rights_.companyEditable && e.isActive() && !e.isEmpty() && !e.isEditing();
}

std::vector<CompanyEntry> CompanyHub::companies() const
{
    std::vector<CompanyEntry> out;
    SqlQuery q(s_.db(), QStringLiteral("SELECT Control, Empresa FROM Empresa ORDER BY Control"));
    q.exec(QStringLiteral("leyendo las empresas"));
    while (q.next())
        out.push_back({q.value(0).toString(), q.value(1).toString()});
    return out;
}

bool CompanyHub::chooseCompany(const QString &control)
{
    return s_.empresa().locate(QStringLiteral("Control"), control);
}

bool CompanyHub::hasCompany() const
{
    const Dataset &e = s_.empresa();
    return e.isActive() && !e.isEmpty();
}

QStringList CompanyHub::documents(const QString &extension) const
{
    if (!hasCompany())
        return {};
    // Any extension but "jpg", compared without case so "JPG" counts, lists PDF documents.
    const auto kind = extension.compare(QLatin1String("jpg"), Qt::CaseInsensitive) == 0 ? OwnerDocuments::Kind::Jpg : OwnerDocuments::Kind::Pdf;
    return companyDocuments(carpetaDocumentos_, s_.empresa().field(QStringLiteral("Control")).asString()).list(kind);
}

QString CompanyHub::documentPath(const QString &document) const
{
    return companyDocuments(carpetaDocumentos_, s_.empresa().field(QStringLiteral("Control")).asString()).pathOf(document);
}

void CompanyHub::loadLogo(const QString &file)
{
    QByteArray logo;
    QString why;
    if (!readUserFile(file, logo, &why))
        throw UserError(tr8("No se puede leer %1: %2").arg(file, why));
    Dataset &emp = s_.empresa();
    // The company is put in edit only if it is not already, so the logo is stored with the next
    // save or settled by the closing question.
    if (!emp.isEditing())
        emp.edit();
    emp.setValue(QStringLiteral("Logo"), logo);
}

bool CompanyHub::finish()
{
    MessageBox &msg = s_.msg();
    // A percentage step or a company still being typed is stored or dropped as the user says
    // ("Cerrar" has stored the company already); the control record is always stored.
    if (!settlePendingEdit(msg, *reparto_))
        return false;
    // The percentage table is settled before the company; a refusal on either stops here with
    // nothing after it done.
    if (!settlePendingEdit(msg, s_.empresa()))
        return false;
    // The certificate setting is stored before the control record leaves edit; a refused file
    // keeps the window open with the record still in edit.
    if (!guarded(msg, [this] { setMailCertificateFile(s_.paths(), mailCertificate_); }))
        return false;
    if (!guarded(msg, [this] { s_.perundal().checkBrowseMode(); }))
        return false;
    // Closed only once every save has succeeded, so a failed closing leaves the steps open as they
    // were typed.
    reparto_->close();
    // The outcome is only reported: moving back to the default company cannot stop the closing.
    guarded(msg, [this] { s_.BuscaEmpresaPredeterminada(); });
    return true;
}

} // namespace ravelmon::parties
