/*
 * Builds the breakdown maintenance dialog: filters on top, a breakdown list with look-up columns,
 * the shared edit panel and an edit navigator, all working on one dataset the dialog owns.
 * Filtering turns the filter boxes into a condition, binds and an order, then opens or refreshes
 * the dataset and goes to its first row. Starting an insert swaps the list for an empty grid with
 * the same headings and clears part of the filters; a stored or deleted breakdown rebuilds the
 * list through the filters. Closing first commits the panel's typing and settles a pending edit,
 * then closes the dataset; open shows the dialog modally and deletes it afterwards.
 */
#include "breakdowns_window.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/dates.h"
#include "platform/guarded.h"
#include "platform/pending_edit.h"
#include "platform/session.h"
#include "platform/ui/data_binder.h"
#include "platform/ui/dataset_model.h"
#include "platform/ui/db_navigator.h"
#include "platform/ui/input_edits.h"
#include "platform/ui/skins.h"
#include "platform/ui/window_registry.h"
#include "platform/wait_cursor.h"
#include "service/breakdowns.h"
#include "service/ui/breakdown_panel.h"
#include "service/ui/listing_selector.h"

namespace ravelmon::service {

namespace {
// Names of codes read once per list, for the list's look-up columns.
std::function<QString(const QVariant &)> lookupColumn(Session &s, const QString &sql, int width)
{
    // The cache is shared by every copy of the returned function, so each column keeps its own
    // answers for as long as its grid keeps the function.
    auto cache = std::make_shared<QHash<QString, QString>>();
    // The session is captured by reference and must outlive the grid that paints this column.
    return [&s, sql, cache, width](const QVariant &v) {
        const QString code = v.toString();
        auto it = cache->find(code);
        if (it == cache->end()) {
            // Asked by a paint: during a wait for the server, or once it is lost, the cell stays
            // empty until the grid paints again.
            try {
                // The answer is cut to `width` characters before it is kept: with width 15, a
                // model name of 20 characters shows its first 15.
                it = cache->insert(code, scalar(s.db(), sql, {{QStringLiteral(":c"), code}}).toString().left(width));
            } catch (const std::exception &) {
                return QString();
            }
        }
        return *it;
    };
}
} // namespace

TFAverias::TFAverias(Session &s, const WindowRegistry *windows, QWidget *parent)
    : QDialog(parent), s_(s), windows_(windows), averias_(std::make_unique<Dataset>(s.db(), QStringLiteral("Averias")))
{
    setObjectName(QStringLiteral("FAverias"));
    setWindowTitle(QStringLiteral("Mantenimiento de Averías"));
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(buildFilters());

    auto *listBox = new QGroupBox(QStringLiteral("   Lista de Averías"), this);
    auto *ll = new QHBoxLayout(listBox);
    // The list and the empty grid that stands in for it during an insert share one place, so
    // nothing around them moves when they swap.
    listStack_ = new QStackedWidget(listBox);
    Lista = new DbGrid(listStack_);
    Lista->setObjectName(QStringLiteral("Lista"));
    Lista->setMessageBox(&s_.msg());
    Lista->setMinimumHeight(140);
    listStack_->addWidget(Lista);
    ll->addWidget(listStack_, 1);
    // Two columns are look-ups: Maquina shows the machine's model and Cliente the client's Local,
    // each through its own cached query.
    Lista->setDataset(*averias_, {{QStringLiteral("Fecha"), QStringLiteral("Fecha"), 80},
                                  {QStringLiteral("Hora"), QStringLiteral("Hora"), 70},
                                  {QStringLiteral("Maquina"), QStringLiteral("Modelo"), 120,
                                   lookupColumn(s_, QStringLiteral("SELECT Modelo FROM MAQUINAS WHERE Codigo = :c"), 15)},
                                  {QStringLiteral("Tipo"), QStringLiteral("Tipo de Avería"), 180},
                                  {QStringLiteral("Tecnico"), QStringLiteral("Técnico"), 120},
                                  {QStringLiteral("Cliente"), QStringLiteral("Local"), 260,
                                   lookupColumn(s_, QStringLiteral("SELECT Local FROM Clientes WHERE Codigo = :c"), 40)}});
    listaVacia_ = new QTableView(listStack_);
    listaVacia_->setObjectName(QStringLiteral("ListaVacia"));
    // The same headings and widths as the list, without rows.
    auto *emptyModel = new QStandardItemModel(0, Lista->model()->columnCount(), listaVacia_);
    for (int c = 0; c < Lista->model()->columnCount(); ++c)
        emptyModel->setHeaderData(c, Qt::Horizontal, Lista->model()->headerData(c, Qt::Horizontal));
    listaVacia_->setModel(emptyModel);
    for (int c = 0; c < emptyModel->columnCount(); ++c)
        listaVacia_->setColumnWidth(c, Lista->columnWidth(c));
    listaVacia_->verticalHeader()->hide();
    listStack_->addWidget(listaVacia_);
    NavegaLista = new DbNavigator(s_.msg(), listBox);
    NavegaLista->setObjectName(QStringLiteral("NavegaLista"));
    NavegaLista->setVisibleButtons(nav::BrowseSet);
    NavegaLista->setDataset(averias_.get());
    ll->addWidget(NavegaLista, 0, Qt::AlignTop);
    lay->addWidget(listBox, 1);
    showList(true);

    // Default options: with the client field, machine search mode 3, and writes guarded by the
    // breakdowns process right.
    panel_ = new BreakdownPanel(s_, *averias_, windows_, {}, this);
    lay->addWidget(panel_);

    auto *bottom = new QHBoxLayout;
    NavegaEdicion = new DbNavigator(s_.msg(), this);
    NavegaEdicion->setObjectName(QStringLiteral("NavegaEdicion"));
    // All four edit buttons are always shown here, unlike on the clients page, which hides them by
    // rights.
    NavegaEdicion->setVisibleButtons(nav::Insert | nav::Delete | nav::Post | nav::Cancel);
    NavegaEdicion->setConfirmDelete(false);   // the deletion asks its own question
    NavegaEdicion->setDataset(averias_.get());
    bottom->addWidget(NavegaEdicion);
    bottom->addStretch();
    BotonCerrar = new QPushButton(QStringLiteral("Cerrar"), this);
    BotonCerrar->setObjectName(QStringLiteral("BotonCerrar"));
    bottom->addWidget(BotonCerrar);
    lay->addLayout(bottom);

    connect(BotonCerrar, &QPushButton::clicked, this, &QDialog::close);
    // BotonVerLista was made by buildFilters above, so it exists when this connection is made.
    connect(BotonVerLista, &QPushButton::clicked, this, &TFAverias::refrescaLista);
    connect(averias_.get(), &Dataset::stateChanged, this, &TFAverias::stateChanged);
    connect(NavegaEdicion, &DbNavigator::clicked, this, [this](DbNavigator::Button b) {
        // A stored or deleted breakdown shows in the list rebuilt by the filters; a cancelled
        // new one leaves the list closed until it is filtered again. The breakdown just stored
        // stays the one shown, when the filters keep it.
        // A save or deletion that lost the server is not followed by a read: the breakdowns are
        // shown as stored once the loss has been told.
        if ((b == DbNavigator::Post || b == DbNavigator::Delete) && !averias_->isEditing() && !s_.db().connectionLost()) {
            // The key is read before refrescaLista, which goes to the first row; locate then moves
            // back to the stored breakdown.
            const QVariantList stored = b == DbNavigator::Post ? averias_->currentKey() : QVariantList();
            refrescaLista();
            // A deletion leaves the key list empty, so the list stays on its first row.
            if (!stored.isEmpty())
                guarded(s_.msg(), [&] { averias_->locate(averias_->def().primaryKey(), stored, {}); });
        }
    });

    const int skin = navigatorSkinSet(s_);
    NavegaLista->setSkinSet(skin);
    NavegaEdicion->setSkinSet(skin);
    // Filling the filter's technician box is done with its signals blocked; findText gives -1 when
    // no ACTIVA entry exists, which leaves the state box without a selection before the first
    // read.
    guarded(s_.msg(), [this] {
        panel_->fillTechnicians(activeEmployeeCodes(s_));
        const QSignalBlocker block(EditTecnico);
        // The box already holds an empty first item, so the empty choice stays first before the
        // codes.
        EditTecnico->addItems(activeEmployeeCodes(s_));
        EditEstado->setCurrentIndex(EditEstado->findText(QStringLiteral("ACTIVA")));
        refrescaLista();
    });
    resize(980, 760);
}

TFAverias::~TFAverias() = default;

QWidget *TFAverias::buildFilters()
{
    auto *box = new QGroupBox(QStringLiteral(" Filtros de selección"), this);
    auto *g = new QGridLayout(box);
    g->addWidget(new QLabel(QStringLiteral(" Estado "), box), 0, 0);
    EditEstado = new QComboBox(box);
    EditEstado->setObjectName(QStringLiteral("EditEstado"));
    EditEstado->addItems(breakdownStateFilter());
    g->addWidget(EditEstado, 0, 1);
    g->addWidget(new QLabel(QStringLiteral("Rango Fechas "), box), 0, 2);
    DesdeFecha = filterDateEdit(s_.msg(), box, "DesdeFecha");
    HastaFecha = filterDateEdit(s_.msg(), box, "HastaFecha");
    auto *dates = new QHBoxLayout;
    dates->addWidget(DesdeFecha);
    dates->addWidget(HastaFecha);
    g->addLayout(dates, 0, 3);
    g->addWidget(new QLabel(QStringLiteral("Tipo de Avería"), box), 0, 4);
    EditTipo = new QComboBox(box);
    EditTipo->setObjectName(QStringLiteral("EditTipo"));
    // The empty first entry is the one limpiaFiltros goes back to.
    EditTipo->addItem(QString());
    EditTipo->addItems(faultKinds());
    g->addWidget(EditTipo, 0, 5);

    g->addWidget(new QLabel(QStringLiteral("Cliente "), box), 1, 0);
    // codeFilter sets EditLocal and LupaLocal through its reference arguments; filter() reads
    // EditLocal afterwards.
    g->addLayout(codeFilter(box, s_, windows_, {"EditLocal", 5, QStringLiteral("TFBuscaClientes"), 42}, EditLocal, LupaLocal), 1, 1);
    g->addWidget(new QLabel(QStringLiteral("Máquina "), box), 1, 2);
    g->addLayout(codeFilter(box, s_, windows_, {"EditMaquina", 4, QStringLiteral("TFBuscaMaquinas"), 2}, EditMaquina, LupaMaquina),
                 1, 3);
    g->addWidget(new QLabel(QStringLiteral("Técnico"), box), 1, 4);
    EditTecnico = new QComboBox(box);
    EditTecnico->setObjectName(QStringLiteral("EditTecnico"));
    EditTecnico->addItem(QString());
    g->addWidget(EditTecnico, 1, 5);

    auto *orden = new QGroupBox(QStringLiteral("Orden de fecha:"), box);
    auto *ol = new QHBoxLayout(orden);
    RadioOrden = new QButtonGroup(orden);
    const char *orders[] = {"Ascendente", "Descendente"};
    // Button ids follow the array: 0 is ascending and 1 descending, the id filter() checks.
    for (int i = 0; i < 2; ++i) {
        auto *r = new QRadioButton(QString::fromLatin1(orders[i]), orden);
        RadioOrden->addButton(r, i);
        ol->addWidget(r);
    }
    // Ascending order is the starting choice.
    RadioOrden->button(0)->setChecked(true);
    g->addWidget(orden, 0, 6, 2, 1);
    BotonVerLista = new QPushButton(QStringLiteral("Filtrar lista"), box);
    BotonVerLista->setObjectName(QStringLiteral("BotonVerLista"));
    g->addWidget(BotonVerLista, 0, 7, 2, 1);
    return box;
}

BreakdownFilter TFAverias::filter() const
{
    BreakdownFilter f;
    f.estado = EditEstado->currentText();
    f.desde = typedDate(DesdeFecha);
    f.hasta = typedDate(HastaFecha);
    f.tipo = EditTipo->currentText();
    // Client and machine codes are trimmed; the other values are taken just as the boxes show
    // them.
    f.cliente = EditLocal->text().trimmed();
    f.maquina = EditMaquina->text().trimmed();
    f.tecnico = EditTecnico->currentText();
    f.descending = RadioOrden->checkedId() == 1;
    return f;
}

void TFAverias::refrescaLista()
{
    // A date filter that is none filters nothing: said, and the list stays as it was filtered.
    if (!datesTaken(s_.msg(), {DesdeFecha, HastaFecha}))
        return;
    guarded(s_.msg(), [this] {
        WaitCursor wait;
        // A breakdown being typed is stored before the list is read again.
        averias_->checkBrowseMode();
        const BreakdownFilter f = filter();
        QVariantMap binds;
        // breakdownCondition fills binds with the named values its condition uses, and both are
        // handed to the dataset together.
        averias_->setFilter(breakdownCondition(f, binds), binds);
        // Hora is the second key, so breakdowns of the same day keep their time order in either
        // direction.
        averias_->setOrderBy(f.descending ? QStringList{QStringLiteral("Fecha DESC"), QStringLiteral("Hora DESC")}
                                          : QStringList{QStringLiteral("Fecha"), QStringLiteral("Hora")});
        // The first filter opens the dataset; every later one refreshes it.
        if (averias_->isActive())
            averias_->refresh();
        else
            averias_->open();
        // The list starts at its first row in the chosen order, so the newest breakdown comes
        // first when descending.
        averias_->first();
        // Also ends the empty-grid state left by a cancelled insert.
        showList(true);
    });
    // The focus goes to the list even when the read failed inside guarded.
    Lista->setFocus();
}

void TFAverias::limpiaFiltros()
{
    // Only state, dates, type and machine are cleared; client code, technician and order keep
    // their values.
    EditEstado->setCurrentIndex(0);
    DesdeFecha->clear();
    HastaFecha->clear();
    EditTipo->setCurrentIndex(0);
    EditMaquina->clear();
}

void TFAverias::showList(bool shown)
{
    // The list is closed while a new breakdown is typed: an empty grid stands in its place.
    listShown_ = shown;
    // The cast gives both branches of the conditional one pointer type.
    listStack_->setCurrentWidget(shown ? static_cast<QWidget *>(Lista) : listaVacia_);
}

void TFAverias::stateChanged()
{
    // inserting_ keeps the previous state, so the swap and clearing happen once on entering
    // insert, not on each later state change.
    const bool inserting = averias_->state() == DsState::Insert;
    if (inserting && !inserting_) {
        showList(false);
        limpiaFiltros();
        // EditCliente stays null when a panel is built without the client field.
        if (panel_->EditCliente)
            panel_->EditCliente->setFocus();
    }
    inserting_ = inserting;
}

void TFAverias::open(const OpenRequest &)
{
    showModal(*this);
    // deleteLater runs once the modal show has returned, freeing the dialog from the event loop.
    deleteLater();
}

void TFAverias::done(int result)
{
    // Returning without QDialog::done keeps the dialog open while typing can't be committed or a
    // pending edit isn't settled.
    if (!panel_->binder().commitTyping())
        return;
    if (!settlePendingEdit(s_.msg(), *averias_))
        return;
    // The dataset is closed before the dialog finishes, and a failure there is reported without
    // stopping the close.
    guarded(s_.msg(), [this] { averias_->close(); });
    QDialog::done(result);
}

} // namespace ravelmon::service
