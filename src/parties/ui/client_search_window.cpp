#include "client_search_window.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>

#include "platform/session.h"
#include "platform/guarded.h"
#include "platform/ui/window_registry.h"

namespace ravelmon::parties {

TFBuscaClientes::TFBuscaClientes(Session &s, QWidget *parent) : TFBuscaClientes(s, std::make_unique<ClientSearch>(s.db()), parent) {}

TFBuscaClientes::TFBuscaClientes(Session &s, std::unique_ptr<ClientSearch> search, QWidget *parent)
    : FieldSearchDialog(s, QStringLiteral("Selección de Cliente"), QStringLiteral("CLIENTES"),
                        {QStringLiteral("Local"), QStringLiteral("Código"), QStringLiteral("Titular"), QStringLiteral("Nif")},
                        {QStringLiteral("Texto en Local"), QStringLiteral("Texto en Titular"), QStringLiteral("Dígitos en Teléfono"),
                         QStringLiteral("Dígitos en Móvil"), QStringLiteral("Texto en Dirección"), QStringLiteral("Dígitos en C.Postal"),
                         QStringLiteral("Texto en Población")},
                        search->clientes(), search->resultados(),
                        {{QStringLiteral("Codigo"), QStringLiteral("Código"), 50},
                         {QStringLiteral("Local"), QStringLiteral("Local"), 200},
                         {QStringLiteral("Titular2"), QStringLiteral("Titular"), 180},
                         {QStringLiteral("Nif2"), QStringLiteral("Nif"), 80},
                         {QStringLiteral("Telefono"), QStringLiteral("Teléfono"), 80},
                         {QStringLiteral("Movil"), QStringLiteral("Móvil"), 80}},
                        {[p = search.get()](int o) { p->setOrder(ClientSearch::Order(o)); },
                         [p = search.get()](int f) { p->chooseField(ClientSearch::Field(f)); },
                         [p = search.get()](const QString &t) { p->advancedSearch(t); }},
                        parent),
      search_(std::move(search))
{
    setObjectName(QStringLiteral("TFBuscaClientes"));
    gridLista->setObjectName(QStringLiteral("GridClientes"));
    VerInactivos = new QCheckBox(QStringLiteral("Visible inactivos"), this);
    VerInactivos->setObjectName(QStringLiteral("VerInactivos"));
    connect(VerInactivos, &QCheckBox::clicked, this, [this](bool on) {
        EditBusca->clear();
        EditBusca->setFocus();
        guarded(s_.msg(), [&] { search_->setShowInactive(on); });
    });
    orderRow()->addWidget(VerInactivos);
    orderRow()->addStretch();
}

TFBuscaClientes::~TFBuscaClientes() = default;

void TFBuscaClientes::open(const OpenRequest &request)
{
    {
        const QSignalBlocker block(VerInactivos);
        VerInactivos->setChecked(false);
    }
    const bool ok = guarded(s_.msg(), [&] { search_->begin(); });
    startShowing(request);
    if (ok)
        showModal(*this);
    deleteLater();
}

void TFBuscaClientes::done(int result)
{
    search_->end();
    FieldSearchDialog::done(result);
}

QVariantMap TFBuscaClientes::currentPick()
{
    const QString code = search_->currentCode();
    if (code.isEmpty())
        return {};
    Dataset &ds = search_->showingResults() ? search_->resultados() : search_->clientes();
    return presets({{pick::Code, code},
                    {pick::Name, ds.value(QStringLiteral("Local"))},
                    {pick::ShowInactive, VerInactivos->isChecked()}});
}

bool TFBuscaClientes::incrementalSearch(const QString &typed)
{
    // Typing searches the list again, not a search result.
    if (search_->showingResults()) {
        search_->setOrder(search_->order());
        showResults(false);
    }
    return search_->search(typed);
}

} // namespace ravelmon::parties
