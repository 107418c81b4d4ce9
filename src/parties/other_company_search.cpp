#include "other_company_search.h"

#include "parties/agenda_labels.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/sql_condition.h"

namespace ravelmon::parties {

OtherCompanySearch::OtherCompanySearch(Database &db)
    : db_(db),
      empresas_(std::make_unique<Dataset>(db, QStringLiteral("EmpresasVarias"))),
      resultados_(std::make_unique<Dataset>(db, QStringLiteral("EmpresasVarias")))
{
    for (int i = 0; i < 31; ++i)
        labels_ << QString();
}

OtherCompanySearch::~OtherCompanySearch() = default;

void OtherCompanySearch::begin()
{
    labels_ = readAgendaLabels(db_, AgendaBook::Companies);
    resultados_->close();
    showingResults_ = false;
    field_ = InEmpresa;
    empresas_->close();
    setOrder(ByEmpresa);
    empresas_->open();
}

void OtherCompanySearch::end()
{
    empresas_->close();
    resultados_->close();
}

QString OtherCompanySearch::caption() const
{
    const QString title = label(31);
    return title == QLatin1String(DefaultCompaniesTitle) ? QStringLiteral("Búsqueda en Agenda de Empresas")
                                                         : QStringLiteral("Búsqueda en ") + title;
}

QStringList OtherCompanySearch::orderCaptions() const { return {label(2), label(1), QStringLiteral("Tipo")}; }

QStringList OtherCompanySearch::fieldCaptions() const
{
    QStringList out;
    for (int n : {2, 19, 6, 4, 17, 5, 7, 3})
        out << label(n);
    return out;
}

QStringList OtherCompanySearch::columnTitles() const
{
    QStringList out{QStringLiteral("Tipo")};
    for (int n : {1, 2, 19, 6, 7, 3})
        out << label(n);
    return out;
}

void OtherCompanySearch::setOrder(Order order)
{
    order_ = order;
    showingResults_ = false;
    resultados_->close();
    static const char *const indexes[] = {"", "iCif", "iTipo"};
    empresas_->setIndexName(QString::fromLatin1(indexes[order]));
    if (empresas_->isActive())
        empresas_->first();
}

bool OtherCompanySearch::search(const QString &typed)
{
    if (typed.isEmpty() || !empresas_->isActive())
        return false;
    static const char *const keys[] = {"Empresa", "CIF", "Tipo"};
    Dataset::LocateOptions opt;
    opt.partialKey = true;
    opt.caseInsensitive = true;
    return empresas_->locate({QString::fromLatin1(keys[order_])}, {typed}, opt);
}

void OtherCompanySearch::advancedSearch(const QString &text)
{
    struct Rule { const char *column; bool upper; };
    static const Rule rules[] = {{"Empresa", true}, {"PersCon1", true}, {"Tel1", false},   {"Domicilio", true},
                                 {"CP", false},     {"Poblacion", true}, {"Tel2", true}, {"Propietario", true}};
    const Rule &r = rules[field_];
    const SqlCondition where = containing(QString::fromLatin1(r.column), text, r.upper);
    resultados_->close();
    resultados_->setFilter(where.text(), where.binds());
    resultados_->open();
    showingResults_ = true;
}

QString OtherCompanySearch::currentEmpresa() const
{
    const Dataset &ds = showingResults_ ? *resultados_ : *empresas_;
    if (!ds.isActive() || ds.isEmpty())
        return {};
    return ds.value(QStringLiteral("Empresa")).toString();
}

} // namespace ravelmon::parties
