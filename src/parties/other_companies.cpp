#include "other_companies.h"

#include "parties/agenda_labels.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/errors.h"
#include "platform/rights.h"
#include "platform/session.h"

namespace ravelmon::parties {

QString otherCompanyField(int label)
{
    static const char *fields[26] = {"CIF",      "Empresa",  "Propietario", "Domicilio", "Poblacion",      "Tel1",
                                     "Tel2",     "Tel3",     "Tel4",        "Tel5",      "Fax",            "Web",
                                     "NombreContacto", "AntPropietario", "Notas", "Tipo", "CP", "Provincia",
                                     "PersCon1", "PersCon2", "PersCon3",    "PersCon4",  "PersCon5",       "EMail",
                                     "Referencia", "Fecha"};
    return label >= 1 && label <= 26 ? QString::fromLatin1(fields[label - 1]) : QString();
}

namespace {
void askBeforeDelete(Session &s, Dataset &ds, const QString &question)
{
    ds.beforeDelete.push_back([&s, question](Dataset &) {
        if (!s.msg().confirm(question))
            throw Abort();
    });
}
} // namespace

std::unique_ptr<Dataset> otherCompanyTypes(Session &s)
{
    auto ds = std::make_unique<Dataset>(s.db(), QStringLiteral("TiposEmpreVarias"));
    // Firms keep a deleted type's name: nothing else changes with it.
    askBeforeDelete(s, *ds, QStringLiteral("¿DESEA BORRAR EL TIPO?"));
    return ds;
}

OtherCompaniesHub::OtherCompaniesHub(Session &s) : s_(s)
{
    empresas_ = std::make_unique<Dataset>(s.db(), QStringLiteral("EmpresasVarias"));
    askBeforeDelete(s, *empresas_, QStringLiteral("¿DESEA BORRAR ESTA EMPRESA DE SU AGENDA?"));
    tipos_ = std::make_unique<Dataset>(s.db(), QStringLiteral("TiposEmpreVarias"));
    for (int i = 0; i < 31; ++i)
        labels_ << QString();
}

OtherCompaniesHub::~OtherCompaniesHub() = default;

void OtherCompaniesHub::begin()
{
    companiesAgendaTitle(s_.db());
    reloadLabels();
    empresas_->open();
    tipos_->open();
    navigatorMask_ = s_.rights().navigatorMask(330, nav::FullSet);
}

void OtherCompaniesHub::reloadLabels()
{
    labels_ = readAgendaLabels(s_.db(), AgendaBook::Companies);
}

QString OtherCompaniesHub::caption() const { return companiesAgendaCaption(title()); }

QStringList OtherCompaniesHub::tipos()
{
    return columnTexts(s_.db(), QStringLiteral("SELECT Tipo FROM TiposEmpreVarias ORDER BY Tipo"));
}

bool OtherCompaniesHub::locate(const QString &empresa)
{
    return empresas_->isActive() && empresas_->findKey({empresa});
}

void OtherCompaniesHub::finish()
{
    if (empresas_->isEditing())
        empresas_->cancel();
    empresas_->close();
    tipos_->close();
}

} // namespace ravelmon::parties
