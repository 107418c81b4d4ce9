#include "client_search_window.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStackedWidget>
#include <QToolButton>

#include "platform/session.h"
#include "platform/ui/dataset_model.h"
#include "platform/guarded.h"
#include "platform/ui/window_registry.h"

namespace ravelmon::parties {

namespace {
QList<GridColumn> clientColumns()
{
    return {{QStringLiteral("Codigo"), QStringLiteral("Código"), 50}, {QStringLiteral("Local"), QStringLiteral("Local"), 200},
            {QStringLiteral("Titular2"), QStringLiteral("Titular"), 180}, {QStringLiteral("Nif2"), QStringLiteral("Nif"), 80},
            {QStringLiteral("Telefono"), QStringLiteral("Teléfono"), 80}, {QStringLiteral("Movil"), QStringLiteral("Móvil"), 80}};
}
} // namespace

TFBuscaClientes::TFBuscaClientes(Session &s, QWidget *parent)
    : SearchDialog(s, QStringLiteral("Selección de Cliente"), QStringLiteral("CLIENTES"), parent),
      search_(std::make_unique<ClientSearch>(s.db()))
{
    setObjectName(QStringLiteral("TFBuscaClientes"));

    auto *top = new QHBoxLayout;
    controls()->addLayout(top);
    auto *orderBox = new QGroupBox(QStringLiteral("Ordenar y buscar por:"), this);
    auto *ol = new QHBoxLayout(orderBox);
    orders = new QButtonGroup(this);
    const QStringList orderCaptions{QStringLiteral("Local"), QStringLiteral("Código"), QStringLiteral("Titular"), QStringLiteral("Nif")};
    for (int i = 0; i < orderCaptions.size(); ++i) {
        auto *r = new QRadioButton(orderCaptions[i], orderBox);
        orders->addButton(r, i);
        ol->addWidget(r);
    }
    connect(orders, &QButtonGroup::idClicked, this, [this](int order) {
        EditBusca->clear();
        EditTexto->clear();
        EditBusca->setFocus();
        guarded(s_.msg(), [&] { search_->setOrder(ClientSearch::Order(order)); });
        showResults(false);
    });
    top->addWidget(orderBox);
    VerInactivos = new QCheckBox(QStringLiteral("Visible inactivos"), this);
    VerInactivos->setObjectName(QStringLiteral("VerInactivos"));
    connect(VerInactivos, &QCheckBox::clicked, this, [this](bool on) {
        EditBusca->clear();
        EditBusca->setFocus();
        guarded(s_.msg(), [&] { search_->setShowInactive(on); });
    });
    top->addWidget(VerInactivos);
    top->addStretch();

    auto *advanced = new QGroupBox(QStringLiteral("Búsqueda avanzada"), this);
    auto *al = new QGridLayout(advanced);
    fields = new QButtonGroup(this);
    const QStringList fieldCaptions{QStringLiteral("Texto en Local"),     QStringLiteral("Texto en Titular"),
                                    QStringLiteral("Dígitos en Teléfono"), QStringLiteral("Dígitos en Móvil"),
                                    QStringLiteral("Texto en Dirección"), QStringLiteral("Dígitos en C.Postal"),
                                    QStringLiteral("Texto en Población")};
    for (int i = 0; i < fieldCaptions.size(); ++i) {
        auto *r = new QRadioButton(fieldCaptions[i], advanced);
        fields->addButton(r, i);
        al->addWidget(r, i / 4, i % 4);
    }
    connect(fields, &QButtonGroup::idClicked, this, [this](int f) {
        search_->chooseField(ClientSearch::Field(f));
        EditBusca->clear();
        EditTexto->setReadOnly(false);
        EditTexto->setFocus();
    });
    auto *texto = new QHBoxLayout;
    texto->addWidget(new QLabel(QStringLiteral("Texto o dígitos contenidos"), advanced));
    EditTexto = new QLineEdit(advanced);
    EditTexto->setObjectName(QStringLiteral("EditTexto"));
    EditTexto->installEventFilter(this);
    texto->addWidget(EditTexto, 1);
    BotonTexto = new QToolButton(advanced);
    BotonTexto->setObjectName(QStringLiteral("BotonTexto"));
    BotonTexto->setText(QStringLiteral("Buscar"));
    connect(BotonTexto, &QToolButton::clicked, this, &TFBuscaClientes::runAdvancedSearch);
    texto->addWidget(BotonTexto);
    al->addLayout(texto, 2, 0, 1, 4);
    controls()->addWidget(advanced);

    pages_ = new QStackedWidget(this);
    gridClientes = new DbGrid(pages_);
    gridClientes->setObjectName(QStringLiteral("GridClientes"));
    gridClientes->setDataset(search_->clientes(), clientColumns());
    gridResultados = new DbGrid(pages_);
    gridResultados->setObjectName(QStringLiteral("GridResultados"));
    gridResultados->setDataset(search_->resultados(), clientColumns());
    for (DbGrid *g : {gridClientes, gridResultados}) {
        g->setSelectionBehavior(QAbstractItemView::SelectRows);
        g->setEditTriggers(QAbstractItemView::NoEditTriggers);
        watchGrid(g);
        pages_->addWidget(g);
    }
    grids()->addWidget(pages_);
    navigate(&search_->clientes());
}

TFBuscaClientes::~TFBuscaClientes() = default;

void TFBuscaClientes::open(const OpenRequest &request)
{
    {
        const QSignalBlocker block(VerInactivos);
        VerInactivos->setChecked(false);
    }
    orders->button(0)->setChecked(true);
    EditTexto->clear();
    const bool ok = guarded(s_.msg(), [&] { search_->begin(); });
    showResults(false);
    beginOpening(request);
    if (ok)
        showModal(*this);
    deleteLater();
}

bool TFBuscaClientes::eventFilter(QObject *watched, QEvent *event)
{
    // Enter in the text edit searches; in "Buscar" and the grids it selects.
    if (watched == EditTexto && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            runAdvancedSearch();
            gridResultados->setFocus();
            return true;
        }
        return false;
    }
    return SearchDialog::eventFilter(watched, event);
}

void TFBuscaClientes::done(int result)
{
    search_->end();
    SearchDialog::done(result);
}

void TFBuscaClientes::showResults(bool on)
{
    pages_->setCurrentWidget(on ? gridResultados : gridClientes);
}

void TFBuscaClientes::runAdvancedSearch()
{
    if (guarded(s_.msg(), [&] { search_->advancedSearch(EditTexto->text()); }))
        showResults(true);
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
