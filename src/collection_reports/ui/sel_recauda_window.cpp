/*
 * Builds the window for collection listings and statistical reports: filters on the left, listing
 * types and their options on the right, buttons and a status line below. The options live in
 * hub_.options(), a ListingOptions keyed by widget object names. pull() copies widget values into
 * it, rule() runs one of its handlers between a pull() and a push(), and push() writes values plus
 * enabled and visible flags back to the widgets found by those names. run() commits typed numbers,
 * has hub_ prepare a listing from filterInput() and heading(), then previews or prints it.
 */
#include "sel_recauda_window.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QScopeGuard>
#include <QApplication>
#include <QVBoxLayout>

#include "collection_reports/ui/sel_comparativa_dialog.h"
#include "model_charts.h"
#include "platform/database.h"
#include "platform/guarded.h"
#include "platform/session.h"
#include "platform/ui/mi_previo.h"
#include "platform/ui/window_registry.h"
#include "platform/wait_cursor.h"

namespace ravelmon::collection_reports {

namespace {

// Turns a UTF-8 literal into a QString, for the accented captions.
QString S(const char *s) { return QString::fromUtf8(s); }

LookupCombo *combo(const char *name, QWidget *parent, const QString &hint = {})
{
    auto *c = new LookupCombo(parent, QLatin1String(name));
    c->setToolTip(hint);
    // Codes are up to 15 characters; the lists are filled after the window is laid out.
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    c->setMinimumContentsLength(16);
    return c;
}

QToolButton *toolButton(const char *name, const QString &text, const QString &hint, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(text);
    b->setToolTip(hint);
    return b;
}

} // namespace

// ------------------------------------------------------------------ radio group

RadioGroup::RadioGroup(const QString &name, const QString &caption, const QStringList &items, QWidget *parent)
    : QGroupBox(caption, parent), group_(new QButtonGroup(this)), lay_(new QVBoxLayout(this))
{
    // Starts with the first item checked, or with none when items is empty.
    setObjectName(name);
    lay_->setContentsMargins(6, 2, 6, 2);
    lay_->setSpacing(1);
    // The clicked button's id, its item position, is re-emitted as clicked, which buildOptions()
    // connects to the options' handlers.
    connect(group_, &QButtonGroup::idClicked, this, &RadioGroup::clicked);
    setItems(items);
    setIndex(0);
}

void RadioGroup::setItems(const QStringList &items)
{
    // An unchanged list keeps its buttons and its check, so push() may call this on every pass.
    if (items == items_)
        return;
    // The checked position survives a rebuild when the new list still has it, otherwise the first
    // item is checked: position 3 with a new list of 2 items falls back to 0, while -1 (none
    // checked) stays none.
    const int was = index();
    for (QAbstractButton *b : group_->buttons()) {
        group_->removeButton(b);
        delete b;
    }
    items_ = items;
    for (int i = 0; i < items.size(); ++i) {
        auto *r = new QRadioButton(items[i], this);
        group_->addButton(r, i);
        lay_->addWidget(r);
    }
    setIndex(was < items.size() ? was : 0);
}

int RadioGroup::index() const { return group_->checkedId(); }

// A position with no button, such as -1, leaves every item unchecked.
void RadioGroup::setIndex(int i)
{
    if (QAbstractButton *b = group_->button(i)) {
        b->setChecked(true);
        return;
    }
    // No item chosen: exclusivity is lifted for a moment.
    group_->setExclusive(false);
    for (QAbstractButton *b : group_->buttons())
        b->setChecked(false);
    group_->setExclusive(true);
}

void RadioGroup::setItemEnabled(int i, bool on)
{
    // A position with no button is ignored.
    if (QAbstractButton *b = group_->button(i))
        b->setEnabled(on);
}

// ------------------------------------------------------------------ window

TFSelRecauda::TFSelRecauda(Session &s, const WindowRegistry *windows, QWidget *parent)
    : QDialog(parent), s_(s), windows_(windows), hub_(s)
{
    setObjectName(QStringLiteral("TFSelRecauda"));
    setWindowTitle(S("Listados de Recaudaciones e Informes Estadísticos"));
    // The hub draws its model charts through modelChartPicture.
    hub_.setChartPicture(modelChartPicture);
    auto *lay = new QVBoxLayout(this);
    auto *columns = new QHBoxLayout;
    auto *left = new QVBoxLayout;
    auto *right = new QVBoxLayout;
    buildFilters(left);
    buildTypes(right);
    buildOptions(right);
    left->addStretch();
    right->addStretch();
    columns->addLayout(left);
    columns->addLayout(right, 1);
    lay->addLayout(columns);

    auto *buttons = new QHBoxLayout;
    Pantalla = new QPushButton(QStringLiteral("Pantalla"), this);
    Pantalla->setObjectName(QStringLiteral("Pantalla"));
    Pantalla->setToolTip(QStringLiteral("Visualizar o Exportar el Listado"));
    Impresora = new QPushButton(QStringLiteral("Impresora"), this);
    Impresora->setObjectName(QStringLiteral("Impresora"));
    Impresora->setToolTip(QStringLiteral("Imprimir el Listado"));
    Cerrar = new QPushButton(QStringLiteral("Cerrar"), this);
    Cerrar->setObjectName(QStringLiteral("Cerrar"));
    connect(Pantalla, &QPushButton::clicked, this, [this] { run(0); });
    connect(Impresora, &QPushButton::clicked, this, [this] { run(1); });
    connect(Cerrar, &QPushButton::clicked, this, &QDialog::reject);
    EstadoListado = new QLabel(this);
    EstadoListado->setObjectName(QStringLiteral("EstadoListado"));
    // Its text never widens the window: the buttons stay where they are.
    EstadoListado->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    Progreso = new QProgressBar(this);
    Progreso->setObjectName(QStringLiteral("Progreso"));
    Progreso->setRange(0, 0);   // how many rows there are is known only once they are read
    Progreso->setMaximumWidth(160);
    EstadoListado->hide();
    Progreso->hide();
    buttons->addWidget(EstadoListado, 1);
    buttons->addWidget(Progreso);
    buttons->addWidget(Pantalla);
    buttons->addWidget(Impresora);
    buttons->addWidget(Cerrar);
    lay->addLayout(buttons);
    // The widgets take the options' initial state before they are measured for every listing type.
    push();
    keepLargestTypeSize();
    // The comparison dialog is made on the first request and reused afterwards, parented to this
    // window; each request clears its dates and returns the accepted period or none.
    hub_.setComparisonAsk([this] {
        if (!comparativa_)
            comparativa_ = new TFSelComparativa(s_, this);
        return comparativa_->ask();
    });
}

TFSelRecauda::~TFSelRecauda() = default;

void TFSelRecauda::keepLargestTypeSize()
{
    // Sized once for the listing type with the most options: choosing a type must not grow the
    // window and move "Pantalla", "Impresora" and "Cerrar" from under the pointer.
    // Not shown yet, the layouts keep the sizes they measured before the options changed: each
    // type is measured afresh, or a type's options would be squeezed into another's room.
    const auto measured = [this] {
        for (QWidget *w : findChildren<QWidget *>())
            w->updateGeometry();
        for (QLayout *l : findChildren<QLayout *>())
            l->invalidate();
        return sizeHint();
    };
    // The user's options are copied and restored whole, so trying every type leaves the chosen
    // type and values as they were.
    const ListingOptions before = hub_.options();
    QSize most = measured();
    // Types not built are skipped; their radio buttons are disabled as well.
    for (int t = 0; t < TypeCount; ++t) {
        if (!CollectionListings::built(t))
            continue;
        hub_.options().chooseType(t);
        push();
        // expandedTo keeps the larger width and the larger height separately: 600×500 and 550×620
        // give 600×620.
        most = most.expandedTo(measured());
    }
    hub_.options() = before;
    push();
    // As the minimum, the window can never shrink below the largest type's layout.
    setMinimumSize(most);
    resize(most);
}

void TFSelRecauda::buildFilters(QVBoxLayout *column)
{
    // The period box creates the two date edits into DesdeFecha and HastaFecha.
    column->addWidget(datePeriodBox(s_.msg(), QStringLiteral("Periodo de Recaudaciones"), this, DesdeFecha, HastaFecha));

    auto *box = new QGroupBox(S("Filtros de selección"), this);
    auto *g = new QGridLayout(box);
    g->setVerticalSpacing(3);
    int row = 0;
    // Adds a label in column 0 and the widgets, kept left by a trailing stretch, in column 1 of
    // the next row.
    const auto addRow = [&](const QString &label, std::initializer_list<QWidget *> widgets) {
        g->addWidget(new QLabel(label, box), row, 0);
        auto *h = new QHBoxLayout;
        for (QWidget *w : widgets)
            h->addWidget(w);
        h->addStretch();
        g->addLayout(h, row, 1);
        ++row;
    };

    EditEmpresa = combo("EditEmpresa", box, QStringLiteral("Empresa  (opcional)"));
    EditVariasEmpresas = new QLineEdit(box);
    EditVariasEmpresas->setObjectName(QStringLiteral("EditVariasEmpresas"));
    EditVariasEmpresas->setReadOnly(true);
    BotonVariasEmpresas = toolButton("BotonVariasEmpresas", QStringLiteral("..."), S("Selección de varias Empresas"), box);
    auto *drop = toolButton("BotonListaEmpresas", S("▼"), QStringLiteral("Empresa  (opcional)"), box);
    addRow(QStringLiteral("Control  "), {EditEmpresa, BotonVariasEmpresas, EditVariasEmpresas, drop});
    connect(drop, &QToolButton::clicked, EditEmpresa, &QComboBox::showPopup);
    // filterInput() reads the company from EditVariasEmpresas, never from this combo, so a choice
    // in the combo takes effect only through this copy.
    connect(EditEmpresa, &QComboBox::activated, this, [this] { EditVariasEmpresas->setText(EditEmpresa->currentText()); });
    bindOpener(BotonVariasEmpresas, windows_, QStringLiteral("TFEmpresaSel"), [this] {
        // Not for the hopper listings of one machine's movements nor the single-date one.
        const int t = hub_.options().type();
        if (t == HopperDif || (t == ControlHopper && hub_.options().chosen(QStringLiteral("RadioHopper")) == 0))
            return;
        // The earlier pick is dropped before the search opens.
        hub_.setPickedCompanies({});
        openSearch(QStringLiteral("TFEmpresaSel"), 0, [this](const QVariantMap &p) {
            hub_.setPickedCompanies(p.value(QString::fromUtf8(pick::Codes)).toStringList());
            // A non-empty pick blanks the single-company edit and combo, leaving the list held by
            // the hub as the company filter.
            if (!hub_.pickedCompanies().isEmpty()) {
                EditVariasEmpresas->clear();
                EditEmpresa->setCurrentIndex(0);
            }
        });
    });

    EditZona = combo("EditZona", box, S("Zona de Recaudación (opcional)"));
    addRow(QStringLiteral("Zona "), {EditZona});
    EditRecador = combo("EditRecador", box, QStringLiteral("Recaudador (opcional)"));
    addRow(QStringLiteral("Recaudador "), {EditRecador});
    EditAccesos = new WholeSpinBox(s_.msg(), box);
    EditAccesos->setObjectName(QStringLiteral("EditAccesos"));
    EditAccesos->setRange(0, 9999);
    EditAccesos->setToolTip(S("Número de accesos a Recaudación en PDA"));
    addRow(S("Mínimo de accesos"), {EditAccesos});
    EditComercial = combo("EditComercial", box, QStringLiteral("Filtro de un Comercial (opcional)"));
    addRow(QStringLiteral("Comercial "), {EditComercial});

    EditLocal = new QLineEdit(box);
    EditLocal->setObjectName(QStringLiteral("EditLocal"));
    EditLocal->setMaxLength(5);
    EditLocal->setToolTip(QStringLiteral("Filtro para un Cliente (opcional)"));
    BotonVariosLocales = toolButton("BotonVariosLocales", QStringLiteral("..."), S("Selección de varios Clientes"), box);
    BotonBuscaLocal = toolButton("BotonBuscaLocal", QStringLiteral("?"), QStringLiteral("Buscar Cliente"), box);
    addRow(QStringLiteral("Cliente "), {BotonVariosLocales, EditLocal, BotonBuscaLocal});
    bindOpener(BotonBuscaLocal, windows_, QStringLiteral("TFBuscaClientes"), [this] {
        openSearch(QStringLiteral("TFBuscaClientes"), 1,
                   [this](const QVariantMap &p) { EditLocal->setText(p.value(QString::fromUtf8(pick::Code)).toString()); });
    });
    bindOpener(BotonVariosLocales, windows_, QStringLiteral("TFClienteSel"), [this] {
        // Same pattern as the companies: the old list is dropped, and a non-empty pick blanks the
        // single-client edit.
        hub_.setPickedClients({});
        openSearch(QStringLiteral("TFClienteSel"), 3, [this](const QVariantMap &p) {
            hub_.setPickedClients(p.value(QString::fromUtf8(pick::Codes)).toStringList());
            if (!hub_.pickedClients().isEmpty())
                EditLocal->clear();
        });
    });

    EditMaquina = new QLineEdit(box);
    EditMaquina->setObjectName(QStringLiteral("EditMaquina"));
    EditMaquina->setMaxLength(8);
    BotonBuscaMaquina = toolButton("BotonBuscaMaquina", QStringLiteral("?"), S("Buscar Máquina"), box);
    addRow(S("Máquina "), {EditMaquina, BotonBuscaMaquina});
    // The machine search opens in mode 36; its pick fills the machine edit.
    bindOpener(BotonBuscaMaquina, windows_, QStringLiteral("TFBuscaMaquinas"), [this] {
        openSearch(QStringLiteral("TFBuscaMaquinas"), 36,
                   [this](const QVariantMap &p) { EditMaquina->setText(p.value(QString::fromUtf8(pick::Code)).toString()); });
    });

    EditTipo = combo("EditTipo", box, S("Tipo de Máquinas a incluir en listado"));
    // The blank first entry means no machine type filter.
    EditTipo->addItems({QString(), QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("E"), QStringLiteral("J")});
    addRow(S("Tipo de Máquinas "), {EditTipo});

    EditModelo = new QLineEdit(box);
    EditModelo->setObjectName(QStringLiteral("EditModelo"));
    EditModelo->setToolTip(QStringLiteral("Filtro para uno o varios Modelos (opcional)"));
    ComboModel = combo("ComboModel", box);
    // Wide enough for a model code followed by its name.
    ComboModel->setMinimumContentsLength(40);
    BotonModelos = toolButton("BotonModelos", QStringLiteral("..."), S("Selección de modelos"), box);
    auto *dropModel = toolButton("BotonListaModelos", S("▼"), QStringLiteral("Filtro para uno o varios Modelos (opcional)"), box);
    addRow(QStringLiteral("Modelo  o  Lista "), {BotonModelos, EditModelo, dropModel});
    addRow(QString(), {ComboModel});
    connect(dropModel, &QToolButton::clicked, ComboModel, &QComboBox::showPopup);
    // Picking a model copies its code, held as item data, into EditModelo and sets the family
    // combo back to its first entry; choosing a family clears the model the other way round.
    connect(ComboModel, &QComboBox::activated, this, [this] {
        EditModelo->setText(ComboModel->currentData().toString());
        EditGrupo->setCurrentIndex(0);
    });
    // The combo shows the model the edit filters by, blank when it filters by none.
    connect(EditModelo, &QLineEdit::textChanged, this, [this](const QString &code) {
        // The blocker keeps the combo's own signals quiet while the edit drives it; findData gives
        // -1 for a code not listed, which the clamp turns into the blank entry 0.
        const QSignalBlocker quiet(ComboModel);
        ComboModel->setCurrentIndex(std::max(0, ComboModel->findData(code.trimmed())));
    });
    bindOpener(BotonModelos, windows_, QStringLiteral("TFModelSel"), [this] {
        // The model selection window gets the current machine type as a preset; after the open
        // call, a ModelAux table holding rows clears the single-model edit.
        openSearch(QStringLiteral("TFModelSel"), 0, {}, presets({{preset::EditTipo, EditTipo->currentText()}}));
        guarded(s_.msg(), [&] {
            if (scalar(s_.db(), QStringLiteral("SELECT COUNT(*) FROM ModelAux")).toInt() > 0)
                EditModelo->clear();
        });
    });

    EditGrupo = combo("EditGrupo", box);
    addRow(QStringLiteral("Familia de modelo "), {EditGrupo});
    connect(EditGrupo, &QComboBox::activated, this, [this] {
        // Choosing a non-blank family clears the single-model edit.
        if (!EditGrupo->currentText().isEmpty())
            EditModelo->clear();
    });
    CBTipoCliente = combo("CBTipoCliente", box, QStringLiteral("Tipo de Cliente a incluir en listado"));
    addRow(QStringLiteral("Tipo de cliente "), {CBTipoCliente});
    Nmaq = new WholeSpinBox(s_.msg(), box);
    Nmaq->setObjectName(QStringLiteral("Nmaq"));
    Nmaq->setRange(0, 999);
    addRow(S("Número de máquinas "), {Nmaq});
    EditPDAs = combo("EditPDAs", box);
    EditPDAs->addItem(QString());
    // Device codes run 001 to 199, padded to three digits (7 gives "007"), after a blank entry for
    // any device.
    for (int i = 1; i <= 199; ++i)
        EditPDAs->addItem(QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0')));
    addRow(QStringLiteral("Dispositivo "), {EditPDAs});
    DesdeImporte = new MoneyEdit(s_.msg(), box, QStringLiteral("DesdeImporte"));
    HastaImporte = new MoneyEdit(s_.msg(), box, QStringLiteral("HastaImporte"));
    addRow(QStringLiteral("Desde importe bruto "), {DesdeImporte});
    addRow(QStringLiteral("Hasta importe bruto "), {HastaImporte});
    DesdeMedia = new MoneyEdit(s_.msg(), box, QStringLiteral("DesdeMedia"));
    HastaMedia = new MoneyEdit(s_.msg(), box, QStringLiteral("HastaMedia"));
    addRow(QStringLiteral("Desde media diaria "), {DesdeMedia});
    addRow(QStringLiteral("Hasta media diaria "), {HastaMedia});
    column->addWidget(box);
}

void TFSelRecauda::buildTypes(QVBoxLayout *column)
{
    auto *box = new QGroupBox(QStringLiteral(" Tipo de Listado o Informe"), this);
    auto *v = new QVBoxLayout(box);
    v->setSpacing(1);
    RadioOrden = new QButtonGroup(this);
    // A bold heading is placed before types 0, 4 and 8.
    const std::pair<int, const char *> headings[] = {{0, "Recaudaciones "}, {4, "Estadísticas"}, {8, "Control"}};
    for (int t = 0; t < TypeCount; ++t) {
        for (const auto &[first, caption] : headings)
            if (first == t) {
                auto *l = new QLabel(S(caption), box);
                QFont f = l->font();
                f.setBold(true);
                l->setFont(f);
                v->addWidget(l);
            }
        // Each button's id is its type number, which push() compares with o.type().
        auto *r = new QRadioButton(typeCaption(t), box);
        r->setObjectName(QStringLiteral("Item%1").arg(t));
        // A listing not built yet keeps its box disabled.
        r->setEnabled(CollectionListings::built(t));
        RadioOrden->addButton(r, t);
        v->addWidget(r);
    }
    // A click chooses that type through rule(), so its option rules are applied and shown at once.
    connect(RadioOrden, &QButtonGroup::idClicked, this, [this](int t) { rule([t](ListingOptions &o) { o.chooseType(t); }); });
    column->addWidget(box);
}

void TFSelRecauda::buildOptions(QVBoxLayout *column)
{
    auto *box = new QGroupBox(QStringLiteral("Opciones"), this);
    auto *g = new QGridLayout(box);
    g->setVerticalSpacing(2);
    const auto check = [&](const char *name, const QString &caption, QWidget *parent) {
        auto *c = new QCheckBox(caption, parent);
        c->setObjectName(QLatin1String(name));
        return c;
    };
    // Wraps a checkbox in a named, margin-less widget; both the panel and its checkbox carry
    // object names, so the options can address either one.
    const auto panel = [&](const char *name, QCheckBox *inner) {
        auto *w = new QWidget(box);
        w->setObjectName(QLatin1String(name));
        auto *l = new QHBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        inner->setParent(w);
        l->addWidget(inner);
        return w;
    };
    const auto radios = [&](const char *name, const QString &caption, const QStringList &items) {
        return new RadioGroup(QLatin1String(name), caption, items, box);
    };
    // Connects a RadioGroup's or a checkbox's click to a ListingOptions handler run through
    // rule(); a sender of any other kind gets no connection.
    const auto on = [this](QObject *sender, void (ListingOptions::*handler)()) {
        const auto call = [this, handler] { rule([handler](ListingOptions &o) { (o.*handler)(); }); };
        if (auto *r = qobject_cast<RadioGroup *>(sender))
            connect(r, &RadioGroup::clicked, this, call);
        else if (auto *c = qobject_cast<QCheckBox *>(sender))
            connect(c, &QCheckBox::clicked, this, call);
    };

    auto *calidad = radios("Calidad", QString(), {S(" Informe"), S(" Listado")});
    auto *pagina = check("CheckPagina", S("Pág. por Cliente"), box);
    auto *verNotas2 = panel("VerNotas2", check("CheckNotas2", QStringLiteral("Ver notas"), box));
    auto *paginaMaq = check("CheckMaq", S("Pág. por Máquina"), box);
    auto *ordenado = radios("ROrdenado", QString(), {S(" Por Máquina"), S(" Por Cliente")});
    auto *verNotas = panel("VerNotas", check("CheckNotas", QStringLiteral("Ver notas"), box));
    auto *detalle = check("DetalleRecauda", QStringLiteral("Recaudaciones"), box);
    auto *tasas = check("VerTasas", QStringLiteral("Visible Tasas"), box);
    // Starts with no items; push() fills them when the options supply some.
    auto *agrupar = radios("Agrupar", QString(), {});
    auto *orden2 = radios("OrdenPor2", QString(), {S(" Bruto"), S(" Alfabético")});
    auto *orden = radios("OrdenPor", QStringLiteral("Ordenar por"), {S(" Máq. / Importe"), S(" Cli. / Importe"), S(" Cli. / Código")});
    auto *verMaquinas = panel("VerMaquinas", check("CheckMaquinas", S("Ver Máquinas"), box));
    auto *x5 = check("CheckClienteX5", QStringLiteral("Cliente x5"), box);
    auto *media = radios("RadioMedia", QString(), {S(" Bruta"), S(" Neta"), S(" Empresa"), S(" Tasas")});
    auto *maqNoRec = check("CheckMaqNoRec", S("Ver Máquinas"), box);
    auto *meses = check("MediasMeses", QStringLiteral("Por Meses"), box);
    auto *detallado = check("Detallado", S("Detalle Máq."), box);
    auto *comparativa = check("Comparativa", QStringLiteral("Comparativa"), box);
    auto *ordenCli = radios("ROrdenMediaCli", QString(), {S(" Media Bruta"), S(" Media Neta")});
    auto *difCliente = check("DifCliente", QStringLiteral("Diferenciar Cliente"), box);
    auto *ordenMaq = radios("ROrdenMediaMaq", QString(), {S(" Media Bruta"), S(" Media Neta"), S(" Por Modelo")});
    auto *mascara = check("Mascara", S("Máscara"), box);
    auto *hopper = radios("RadioHopper", QString(), {S(" Movimientos"), S(" Chequeos")});
    auto *verCheck = panel("VerCheck", check("HopperCheck", S(" Sólo Check"), box));
    auto *detalle2 = check("DetalleRecauda2", QStringLiteral("Recaudaciones"), box);

    // Each inner list is a grid column, its controls taking rows from 0 down; the longest has ten,
    // so the stretch on row 10 keeps the spare height below them.
    const QList<QList<QWidget *>> cols = {
        {calidad, pagina, verNotas2, paginaMaq, ordenado, verNotas, mascara, hopper, verCheck},
        {detalle, tasas, agrupar, x5, detalle2, maqNoRec},
        {orden2, orden, verMaquinas, media, meses, detallado, comparativa, ordenCli, difCliente, ordenMaq},
    };
    for (int c = 0; c < cols.size(); ++c)
        for (int r = 0; r < cols[c].size(); ++r)
            g->addWidget(cols[c][r], r, c, Qt::AlignTop);
    g->setRowStretch(10, 1);

    on(agrupar, &ListingOptions::agruparClick);
    on(ordenado, &ListingOptions::agruparClick);
    // The handler is tied to the checkbox inside the VerCheck panel, not to the panel itself.
    on(verCheck->findChild<QCheckBox *>(), &ListingOptions::agruparClick);
    on(detalle, &ListingOptions::detalleRecaudaClick);
    on(detalle2, &ListingOptions::detalleRecauda2Click);
    on(orden, &ListingOptions::ordenPorClick);
    on(orden2, &ListingOptions::ordenPorClick);
    on(x5, &ListingOptions::clienteX5Click);
    on(meses, &ListingOptions::mediasMesesClick);
    on(comparativa, &ListingOptions::comparativaClick);
    on(detallado, &ListingOptions::detalladoClick);
    on(ordenMaq, &ListingOptions::rOrdenMediaMaqClick);
    on(hopper, &ListingOptions::radioHopperClick);
    column->addWidget(box);
}

void TFSelRecauda::rule(const std::function<void(ListingOptions &)> &r)
{
    // pull() first so the handler sees the values on screen, push() after so the screen shows what
    // the handler changed; dropping either loses one side's changes.
    pull();
    r(hub_.options());
    push();
}

void TFSelRecauda::pull()
{
    ListingOptions &o = hub_.options();
    // Option names with no widget of that name are skipped. The stored value's type follows the
    // widget: an int index for a RadioGroup, a bool for a checkbox, text for a line edit or combo,
    // an int for a spin box.
    for (const QString &name : o.names()) {
        QWidget *w = findChild<QWidget *>(name);
        if (!w)
            continue;
        OptionControl &c = o[name];
        if (auto *r = qobject_cast<RadioGroup *>(w))
            c.value = r->index();
        else if (auto *b = qobject_cast<QCheckBox *>(w))
            c.value = b->isChecked();
        else if (auto *e = qobject_cast<QLineEdit *>(w))
            c.value = e->text();
        else if (auto *cb = qobject_cast<QComboBox *>(w))
            c.value = cb->currentText();
        else if (auto *sp = qobject_cast<QSpinBox *>(w))
            c.value = sp->value();
    }
}

void TFSelRecauda::push()
{
    const ListingOptions &o = hub_.options();
    for (const QString &name : o.names()) {
        QWidget *w = findChild<QWidget *>(name);
        if (!w)
            continue;
        const OptionControl &c = o[name];
        // Enabled and visible apply to every named widget; the value is then written by widget
        // kind.
        w->setEnabled(c.enabled);
        w->setVisible(c.visible);
        if (auto *r = qobject_cast<RadioGroup *>(w)) {
            // An option with no items keeps the group's current buttons.
            if (!c.items.isEmpty())
                r->setItems(c.items);
            r->setIndex(c.value.toInt());
        } else if (auto *b = qobject_cast<QCheckBox *>(w)) {
            b->setChecked(c.value.toBool());
        } else if (auto *e = qobject_cast<QLineEdit *>(w)) {
            // An amount set by a rule is a number; a typed one stays as typed.
            const bool number = c.value.typeId() == QMetaType::Int || c.value.typeId() == QMetaType::Double;
            e->setText(number ? Money::fromDouble(c.value.toDouble()).toEditText() : c.value.toString());
        } else if (auto *cb = qobject_cast<QComboBox *>(w)) {
            // A value not in the combo selects entry 0.
            cb->setCurrentIndex(std::max(0, cb->findText(c.value.toString())));
        } else if (auto *sp = qobject_cast<QSpinBox *>(w)) {
            sp->setValue(c.value.toInt());
        }
    }
    // The model combo and the search buttons follow their edits, so a disabled filter cannot be
    // set through them either.
    ComboModel->setEnabled(EditModelo->isEnabled());
    allowOpener(BotonModelos, EditModelo->isEnabled());
    allowOpener(BotonBuscaMaquina, EditMaquina->isEnabled());
    allowOpener(BotonBuscaLocal, EditLocal->isEnabled());
    allowOpener(BotonVariosLocales, EditLocal->isEnabled());
    for (QAbstractButton *b : RadioOrden->buttons())
        b->setChecked(RadioOrden->id(b) == o.type());
    // With NoType no id matches, but an exclusive group keeps its checked button, so every type is
    // unchecked with exclusivity lifted.
    if (o.type() == NoType) {
        RadioOrden->setExclusive(false);
        for (QAbstractButton *b : RadioOrden->buttons())
            b->setChecked(false);
        RadioOrden->setExclusive(true);
    }
}

void TFSelRecauda::loadLookups()
{
    // Each list starts with a blank entry, the no-filter choice, followed by the codes the query
    // returns.
    const auto codes = [this](const char *sql) { return QStringList{QString()} + columnTexts(s_.db(), QString::fromUtf8(sql)); };
    EditEmpresa->setItems(codes("SELECT Control FROM Empresa ORDER BY Control"));
    EditZona->setItems(codes("SELECT Zona FROM Zonas ORDER BY Zona"));
    EditRecador->setItems(codes("SELECT Codigo FROM Empleados WHERE INACTIVO = 0 ORDER BY Codigo"));
    EditComercial->setItems(codes("SELECT Codigo FROM Empleados ORDER BY Codigo"));
    CBTipoCliente->setItems(codes("SELECT TipoCliente FROM TipoLocales ORDER BY TipoCliente"));
    ComboModel->clear();
    // Blank until the user chooses: the first model must not look like a filter.
    ComboModel->addItem(QString(), QString());
    // Shown as the code, two spaces and the Homologacion value; the code alone is the item data
    // that the activated handler and findData use.
    for (const CodeName &m : codeNames(s_.db(), QStringLiteral("SELECT Codigo, Homologacion FROM Modelos ORDER BY Codigo")))
        ComboModel->addItem(m.code + QStringLiteral("  ") + m.name, m.code);
    EditGrupo->clear();
    EditGrupo->addItems(hub_.families());
}

void TFSelRecauda::inicializar()
{
    EditLocal->clear();
    EditTipo->setCurrentIndex(0);
    EditMaquina->clear();
    EditVariasEmpresas->clear();
    EditEmpresa->setCurrentIndex(0);
    EditModelo->clear();
    hub_.setPickedCompanies({});
    EditGrupo->setCurrentIndex(0);
    // Only the end date is reset here, to today; open() deals with the start date.
    HastaFecha->setText(formatDate(s_.today()));
    DesdeImporte->setMoney(Money());
    HastaImporte->setMoney(Money());
    // The reset widget values are pulled into the options before they are edited, or the push()
    // below would write the older values back over the reset.
    pull();
    ListingOptions &o = hub_.options();
    // The per-client page check is forced off and DifCliente on, whatever the type.
    o[QStringLiteral("CheckPagina")].value = false;
    o[QStringLiteral("DifCliente")].value = true;
    // The chosen type's rules settle what the reset leaves enabled.
    if (o.type() != NoType)
        o.chooseType(o.type());
    else
        o[QStringLiteral("EditModelo")].enabled = false;
    push();
    DesdeFecha->setFocus();
}

void TFSelRecauda::open(const OpenRequest &request)
{
    // tag_ is the opening mode: 0 sets today's start date and clears the type on close, 1 runs a
    // listing at once.
    tag_ = request.mode;
    const QVariant type = request.preset(preset::RadioOrden);
    bool ok = guarded(s_.msg(), [&] {
        // A preset type is chosen through rule() before the lookups and reset, so the reset below
        // applies that type's rules.
        if (type.isValid())
            rule([t = type.toInt()](ListingOptions &o) { o.chooseType(t); });
        // Quality starts at 0, the Informe choice.
        hub_.options()[QStringLiteral("Calidad")].value = 0;
        hub_.clearPickedModels();
        loadLookups();
        inicializar();
        if (tag_ == 0)
            DesdeFecha->setText(formatDate(s_.today()));
        // The start-up listing names its period.
        if (const QVariant d = request.preset(preset::DesdeFecha); d.isValid())
            DesdeFecha->setText(d.toString());
        if (const QVariant d = request.preset(preset::HastaFecha); d.isValid())
            HastaFecha->setText(d.toString());
    });
    // When the guarded block fails, the window is not shown.
    if (!ok)
        return;
    if (tag_ == 1) {
        // The start-up listing runs as the window shows, then the window closes.
        QTimer::singleShot(0, this, [this] {
            // The zero-delay timer fires once the modal loop is running; only a listing actually
            // shown closes the window, 100 ms later, otherwise it stays open.
            if (run(0))
                QTimer::singleShot(100, this, &QDialog::reject);
        });
    }
    showModal(*this);
}

void TFSelRecauda::done(int r)
{
    // A menu opening clears the chosen type on close, so the next opening starts with none unless
    // a preset names one; tag_ goes back to 0 either way.
    if (tag_ == 0) {
        hub_.options().clearType();
        push();
    }
    tag_ = 0;
    QDialog::done(r);
}

ListingFilterInput TFSelRecauda::filterInput() const
{
    ListingFilterInput in;
    in.desdeFecha = DesdeFecha->dateText();
    in.hastaFecha = HastaFecha->dateText();
    in.grupo = EditGrupo->currentText();
    in.zona = EditZona->currentText();
    in.recaudador = EditRecador->currentText();
    in.accesos = EditAccesos->value();
    in.comercial = EditComercial->currentText();
    in.maquina = EditMaquina->text().trimmed();
    in.tipo = EditTipo->currentText();
    in.local = EditLocal->text().trimmed();
    // The company filter is the read-only edit, filled by the combo's activated handler or cleared
    // by a multi-company pick.
    in.empresa = EditVariasEmpresas->text().trimmed();
    in.modelo = EditModelo->text().trimmed();
    in.desdeImporte = DesdeImporte->money();
    in.hastaImporte = HastaImporte->money();
    in.desdeMedia = DesdeMedia->money();
    in.hastaMedia = HastaMedia->money();
    in.dispositivo = EditPDAs->currentText();
    in.tipoCliente = CBTipoCliente->currentText();
    in.numMaquinas = Nmaq->value();
    return in;
}

DetailHeading TFSelRecauda::heading() const
{
    // The same texts filterInput() reads, trimmed the same way, for the listing's heading.
    return {EditVariasEmpresas->text().trimmed(), DesdeFecha->dateText(), HastaFecha->dateText(), EditRecador->currentText(),
            EditZona->currentText(), EditLocal->text().trimmed()};
}

void TFSelRecauda::showPreparing(const QString &text)
{
    // An empty text hides both the label and the progress bar.
    EstadoListado->setText(text);
    EstadoListado->setVisible(!text.isEmpty());
    Progreso->setVisible(!text.isEmpty());
    // Painted now: the reading that follows keeps the event loop waiting.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

bool TFSelRecauda::run(int tag)
{
    bool shown = false;
    // The numbers and amounts as shown, each refused once when it is none.
    for (WholeSpinBox *n : {EditAccesos, Nmaq})
        if (!n->commitTyping())
            return false;
    for (MoneyEdit *m : {DesdeImporte, HastaImporte, DesdeMedia, HastaMedia})
        if (!m->commitTyping())
            return false;
    guarded(s_.msg(), [&] {
        // The options take the current widget values before the hub prepares from them.
        pull();
        std::unique_ptr<CollectionListing> listing;
        {
            // The wait cursor and progress display last only for this block, ending before the
            // preview or print dialog appears.
            WaitCursor wait;
            // A long listing reads its rows before its first page: the window says so meanwhile.
            showPreparing(QStringLiteral("Preparando el listado..."));
            QElapsedTimer sinceShown;
            sinceShown.start();
            // Row counts are shown at most once per 100 ms: reports at 40 and 90 ms are skipped,
            // one at 130 ms is shown and restarts the clock.
            hub_.setRowsRead([this, &sinceShown](int read) {
                if (sinceShown.elapsed() < 100)
                    return;
                sinceShown.restart();
                showPreparing(QStringLiteral("Preparando el listado: %L1 recaudaciones leídas").arg(read));
            });
            // The guard removes the callback, which refers to the local timer, and hides the
            // status line even when prepare() throws.
            const auto done = qScopeGuard([this] {
                hub_.setRowsRead({});
                showPreparing(QString());
            });
            listing = hub_.prepare(filterInput(), heading());
        }
        // No listing means nothing to show, and run() returns false.
        if (!listing)
            return;
        // tag is 0 from Pantalla and 1 from Impresora.
        report::printOrPreview(s_, listing->layout(), tag, this);
        shown = true;
    });
    return shown;
}

void TFSelRecauda::openSearch(const QString &window, int mode, std::function<void(const QVariantMap &)> onPick,
                              QVariantMap presets)
{
    // Every search window opens with this window as parent; a failure to open is reported through
    // guarded.
    OpenRequest r;
    r.mode = mode;
    r.parent = this;
    r.presets = std::move(presets);
    r.onPick = std::move(onPick);
    guarded(s_.msg(), [&] { windows_->open(window, r); });
}

} // namespace ravelmon::collection_reports
