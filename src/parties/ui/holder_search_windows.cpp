#include "holder_search_windows.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QLineEdit>

#include "platform/dataset.h"
#include "platform/guarded.h"
#include "platform/session.h"
#include "platform/ui/window_registry.h"

namespace ravelmon::parties {

// ------------------------------------------------------------------ holders

namespace {
QList<GridColumn> holderColumns()
{
    return {{QStringLiteral("Dni"), QStringLiteral("Nif"), 90},           {QStringLiteral("Titular"), QStringLiteral("Titular"), 240},
            {QStringLiteral("Telefono"), QStringLiteral("Teléfono"), 90}, {QStringLiteral("Movil"), QStringLiteral("Móvil"), 90},
            {QStringLiteral("NomRepre"), QStringLiteral("Representante"), 180}};
}
} // namespace

TFBuscaTitu::TFBuscaTitu(Session &s, QWidget *parent) : TFBuscaTitu(s, std::make_unique<HolderSearch>(s.db()), parent) {}

TFBuscaTitu::TFBuscaTitu(Session &s, std::unique_ptr<HolderSearch> search, QWidget *parent)
    : FieldSearchDialog(s, QStringLiteral("Búsqueda de Titulares"), QStringLiteral("TITULARES"),
                        {QStringLiteral("Nombre Titular"), QStringLiteral("NIF")},
                        {QStringLiteral("Texto en Titular"), QStringLiteral("Dígitos en Teléfono"), QStringLiteral("Dígitos en Móvil"),
                         QStringLiteral("Representante")},
                        search->titulares(), search->resultados(), holderColumns(),
                        {[p = search.get()](int o) { p->setOrder(HolderSearch::Order(o)); },
                         [p = search.get()](int f) { p->chooseField(HolderSearch::Field(f)); },
                         [p = search.get()](const QString &t) { p->advancedSearch(t); }},
                        parent),
      search_(std::move(search))
{
    setObjectName(QStringLiteral("TFBuscaTitu"));
}

TFBuscaTitu::~TFBuscaTitu() = default;

void TFBuscaTitu::open(const OpenRequest &request)
{
    const bool ok = guarded(s_.msg(), [&] { search_->begin(); });
    startShowing(request);
    if (ok)
        showModal(*this);
    deleteLater();
}

void TFBuscaTitu::done(int result)
{
    search_->end();
    FieldSearchDialog::done(result);
}

QVariantMap TFBuscaTitu::currentPick()
{
    const QString dni = search_->currentDni();
    if (dni.isEmpty())
        return {};
    return presets({{pick::Code, dni}, {pick::Name, search_->currentTitular()}});
}

bool TFBuscaTitu::incrementalSearch(const QString &typed)
{
    if (search_->showingResults()) {
        search_->setOrder(search_->order());
        showResults(false);
    }
    return search_->search(typed);
}

// ------------------------------------------------------------------ agenda of other companies

TFBuscaEmpVarias::TFBuscaEmpVarias(Session &s, QWidget *parent)
    : TFBuscaEmpVarias(s, std::make_unique<OtherCompanySearch>(s.db()), parent)
{
}

TFBuscaEmpVarias::TFBuscaEmpVarias(Session &s, std::unique_ptr<OtherCompanySearch> search, QWidget *parent)
    : FieldSearchDialog(s, QStringLiteral("Búsqueda en Agenda de Empresas"), QStringLiteral("EMPRESAS"),
                        {QStringLiteral("Empresa"), QStringLiteral("Cif"), QStringLiteral("Tipo")},
                        {QStringLiteral("Texto en Empresa"), QStringLiteral("Texto en Contacto"), QStringLiteral("Dígitos en Teléfono"),
                         QStringLiteral("Texto en Dirección"), QStringLiteral("Dígitos en C.Postal"), QStringLiteral("Texto en Población"),
                         QStringLiteral("Dígitos en Teléfono 2"), QStringLiteral("Texto en Titular")},
                        search->empresas(), search->resultados(),
                        {{QStringLiteral("Tipo"), QStringLiteral("Tipo"), 90},
                         {QStringLiteral("CIF"), QStringLiteral("Cif"), 90},
                         {QStringLiteral("Empresa"), QStringLiteral("Empresa"), 200},
                         {QStringLiteral("PersCon1"), QStringLiteral("Persona contacto"), 150},
                         {QStringLiteral("Tel1"), QStringLiteral("Teléfono"), 90},
                         {QStringLiteral("Tel2"), QStringLiteral("Teléfono 2"), 90},
                         {QStringLiteral("Propietario"), QStringLiteral("Titular"), 150}},
                        {[p = search.get()](int o) { p->setOrder(OtherCompanySearch::Order(o)); },
                         [p = search.get()](int f) { p->chooseField(OtherCompanySearch::Field(f)); },
                         [p = search.get()](const QString &t) { p->advancedSearch(t); }},
                        parent),
      search_(std::move(search))
{
    setObjectName(QStringLiteral("TFBuscaEmpVarias"));
}

TFBuscaEmpVarias::~TFBuscaEmpVarias() = default;

bool TFBuscaEmpVarias::prepare(const OpenRequest &request)
{
    const bool ok = guarded(s_.msg(), [&] { search_->begin(); });
    if (ok) {
        // The user's labels name the choices and the columns.
        setWindowTitle(search_->caption());
        const QStringList o = search_->orderCaptions(), f = search_->fieldCaptions(), c = search_->columnTitles();
        for (int i = 0; i < o.size(); ++i)
            orders->button(i)->setText(o[i]);
        for (int i = 0; i < f.size(); ++i)
            fields->button(i)->setText(f[i]);
        for (DbGrid *g : {gridLista, gridResultados})
            for (int i = 0; i < c.size(); ++i)
                g->datasetModel()->setColumnCaption(i, c[i]);
    }
    startShowing(request);
    return ok;
}

void TFBuscaEmpVarias::open(const OpenRequest &request)
{
    if (prepare(request))
        showModal(*this);
    deleteLater();
}

void TFBuscaEmpVarias::done(int result)
{
    search_->end();
    FieldSearchDialog::done(result);
}

QVariantMap TFBuscaEmpVarias::currentPick()
{
    const QString empresa = search_->currentEmpresa();
    if (empresa.isEmpty())
        return {};
    return presets({{pick::Code, empresa}});
}

bool TFBuscaEmpVarias::incrementalSearch(const QString &typed)
{
    if (search_->showingResults()) {
        search_->setOrder(search_->order());
        showResults(false);
    }
    return search_->search(typed);
}

} // namespace ravelmon::parties
