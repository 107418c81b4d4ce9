#include "holder_search_windows.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStackedWidget>
#include <QToolButton>

#include "platform/dataset.h"
#include "platform/guarded.h"
#include "platform/session.h"
#include "platform/ui/window_registry.h"

namespace ravelmon::parties {

// ------------------------------------------------------------------ shared part

FieldSearchDialog::FieldSearchDialog(Session &s, const QString &caption, const QString &title, const QStringList &orderCaptions,
                                     const QStringList &fieldCaptions, Dataset &list, Dataset &results,
                                     const QList<GridColumn> &columns, Hooks hooks, QWidget *parent)
    : SearchDialog(s, caption, title, parent), hooks_(std::move(hooks))
{
    auto *orderBox = new QGroupBox(QStringLiteral("Ordenar y buscar por:"), this);
    auto *ol = new QHBoxLayout(orderBox);
    orders = new QButtonGroup(this);
    for (int i = 0; i < orderCaptions.size(); ++i) {
        auto *r = new QRadioButton(orderCaptions[i], orderBox);
        orders->addButton(r, i);
        ol->addWidget(r);
    }
    ol->addStretch();
    connect(orders, &QButtonGroup::idClicked, this, [this](int order) {
        EditBusca->clear();
        EditTexto->clear();
        EditBusca->setFocus();
        guarded(s_.msg(), [&] { hooks_.setOrder(order); });
        showResults(false);
    });
    controls()->addWidget(orderBox);

    auto *advanced = new QGroupBox(QStringLiteral("Búsqueda avanzada"), this);
    auto *al = new QGridLayout(advanced);
    fields = new QButtonGroup(this);
    for (int i = 0; i < fieldCaptions.size(); ++i) {
        auto *r = new QRadioButton(fieldCaptions[i], advanced);
        fields->addButton(r, i);
        al->addWidget(r, i / 4, i % 4);
    }
    connect(fields, &QButtonGroup::idClicked, this, [this](int f) {
        hooks_.chooseField(f);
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
    connect(BotonTexto, &QToolButton::clicked, this, &FieldSearchDialog::runAdvancedSearch);
    texto->addWidget(BotonTexto);
    al->addLayout(texto, (int(fieldCaptions.size()) + 3) / 4, 0, 1, 4);
    controls()->addWidget(advanced);

    pages_ = new QStackedWidget(this);
    gridLista = new DbGrid(pages_);
    gridLista->setObjectName(QStringLiteral("GridLista"));
    gridLista->setDataset(list, columns);
    gridResultados = new DbGrid(pages_);
    gridResultados->setObjectName(QStringLiteral("GridResultados"));
    gridResultados->setDataset(results, columns);
    for (DbGrid *g : {gridLista, gridResultados}) {
        g->setSelectionBehavior(QAbstractItemView::SelectRows);
        g->setEditTriggers(QAbstractItemView::NoEditTriggers);
        watchGrid(g);
        pages_->addWidget(g);
    }
    grids()->addWidget(pages_);
    navigate(&list);
}

void FieldSearchDialog::startShowing(const OpenRequest &request, bool)
{
    orders->button(0)->setChecked(true);
    fields->setExclusive(false);
    for (QAbstractButton *b : fields->buttons())
        b->setChecked(false);
    fields->setExclusive(true);
    EditTexto->clear();
    EditTexto->setReadOnly(true);
    showResults(false);
    beginOpening(request);
}

void FieldSearchDialog::showResults(bool on)
{
    pages_->setCurrentWidget(on ? gridResultados : gridLista);
}

void FieldSearchDialog::runAdvancedSearch()
{
    if (guarded(s_.msg(), [&] { hooks_.advancedSearch(EditTexto->text()); }))
        showResults(true);
}

bool FieldSearchDialog::eventFilter(QObject *watched, QEvent *event)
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
    startShowing(request, ok);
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
    startShowing(request, ok);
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
