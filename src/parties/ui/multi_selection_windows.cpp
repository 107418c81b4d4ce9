/*
 * Builds one selection dialog for clients, companies or zones, chosen by kind. A MultiSelection
 * made in the constructor holds both the source dataset and the ordered list of picks. The grid on
 * the left shows the source, and after every button showPicks rewrites the table on the right from
 * the picks. open keeps the caller's onPick, opens the selection and shows the dialog modally,
 * then frees it. On close, done closes the selection and passes the codes to onPick once.
 */
#include "multi_selection_windows.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/session.h"
#include "platform/ui/dataset_model.h"
#include "platform/guarded.h"
#include "platform/ui/hint_button.h"
#include "platform/ui/window_registry.h"

namespace ravelmon::parties {

MultiSelectionDialog::MultiSelectionDialog(Session &s, MultiSelection::Kind kind, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), s_(s),
      selection_(std::make_unique<MultiSelection>(s.db(), kind))
{
    // Only clients get the ">>" and "<" buttons, a two-column pick table, and sorting by column
    // title.
    const bool clients = kind == MultiSelection::Clients;
    switch (kind) {
    case MultiSelection::Clients:
        setObjectName(QStringLiteral("TFClienteSel"));
        setWindowTitle(QStringLiteral("Selección de clientes"));
        break;
    case MultiSelection::Companies:
        setObjectName(QStringLiteral("TFEmpresaSel"));
        setWindowTitle(QStringLiteral("Selección de empresas"));
        break;
    case MultiSelection::Zones:
        setObjectName(QStringLiteral("TFZonaSel"));
        setWindowTitle(QStringLiteral("Selección de zonas"));
        break;
    }
    auto *rows = new QVBoxLayout(this);
    auto *frames = new QHBoxLayout;
    rows->addLayout(frames, 1);

    static const char *const sourceCaptions[] = {" Clientes", " Empresas", " Zonas"};
    // The caption array is indexed by kind, so it must follow the order and values of
    // MultiSelection::Kind's enumerators.
    auto *source = new QGroupBox(QString::fromLatin1(sourceCaptions[kind]), this);
    auto *sl = new QVBoxLayout(source);
    grid = new DbGrid(source);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    switch (kind) {
    case MultiSelection::Clients:
        grid->setObjectName(QStringLiteral("GridClientes"));
        // Each column is given as field, title and width in pixels.
        grid->setDataset(selection_->source(), {{QStringLiteral("Codigo"), QStringLiteral("Código"), 55},
                                                {QStringLiteral("Local"), QStringLiteral("Local"), 200}});
        // A click on a column title orders the source by it; the picks stay.
        connect(grid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
            // Column 0 ("Código") orders the source by code; any other column orders it by the
            // other field.
            guarded(s_.msg(), [&] { selection_->orderSourceByCode(section == 0); });
        });
        break;
    case MultiSelection::Companies:
        grid->setObjectName(QStringLiteral("GridEmpresas"));
        grid->setDataset(selection_->source(), {{QStringLiteral("Control"), QStringLiteral("Control"), 120}});
        break;
    case MultiSelection::Zones:
        grid->setObjectName(QStringLiteral("GridZonas"));
        grid->setDataset(selection_->source(), {{QStringLiteral("Zona"), QStringLiteral("Zona"), 120}});
        break;
    }
    sl->addWidget(grid);
    frames->addWidget(source, 1);

    auto *middle = new QVBoxLayout;
    BotonSelec = hintButton(QStringLiteral("BotonSelec"), QStringLiteral(">"),
                        clients ? QStringLiteral("Traspasa a la lista el cliente seleccionado") : QStringLiteral("Traspasa a la lista"), this);
    connect(BotonSelec, &QToolButton::clicked, this, [this] {
        // showPicks runs even when the pick fails, so the table always matches the model.
        guarded(s_.msg(), [&] { selection_->pickCurrent(); });
        showPicks();
    });
    middle->addWidget(BotonSelec);
    if (clients) {
        BotonSelecTodos = hintButton(QStringLiteral("BotonSelecTodos"), QStringLiteral(">>"),
                                 QStringLiteral("Traspasa todos los clientes a la lista de selección"), this);
        connect(BotonSelecTodos, &QToolButton::clicked, this, [this] {
            guarded(s_.msg(), [&] { selection_->pickAll(); });
            showPicks();
        });
        middle->addWidget(BotonSelecTodos);
        BotonQuitar = hintButton(QStringLiteral("BotonQuitar"), QStringLiteral("<"), QStringLiteral("Elimina de la lista el cliente seleccionado"), this);
        connect(BotonQuitar, &QToolButton::clicked, this, [this] {
            // The row index is passed straight to the model; it lines up with the picks because
            // showPicks writes them in order.
            selection_->removeAt(GridSeleccion->currentRow());
            showPicks();
        });
        middle->addWidget(BotonQuitar);
    }
    BotonAnular = hintButton(QStringLiteral("BotonAnular"), QStringLiteral("<<"), QStringLiteral("Borra la lista de selección"), this);
    connect(BotonAnular, &QToolButton::clicked, this, [this] {
        selection_->clear();
        showPicks();
    });
    middle->addWidget(BotonAnular);
    middle->addStretch();
    frames->addLayout(middle);

    auto *picked = new QGroupBox(QStringLiteral(" Selección"), this);
    auto *pl = new QVBoxLayout(picked);
    // Clients show code and name; the other kinds show the code only. Both headers are hidden.
    GridSeleccion = new QTableWidget(0, clients ? 2 : 1, picked);
    GridSeleccion->setObjectName(clients ? QStringLiteral("GridSeleccion") : QStringLiteral("Lista1"));
    GridSeleccion->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GridSeleccion->setSelectionBehavior(QAbstractItemView::SelectRows);
    GridSeleccion->horizontalHeader()->hide();
    GridSeleccion->verticalHeader()->hide();
    GridSeleccion->setColumnWidth(0, clients ? 55 : 120);
    if (clients)
        GridSeleccion->setColumnWidth(1, 178);
    pl->addWidget(GridSeleccion);
    frames->addWidget(picked, 1);

    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    BotonCerrar = hintButton(QStringLiteral("BotonCerrar"), QStringLiteral("Cerrar"), QString(), this);
    // Cerrar accepts. Every way of closing passes through done, which delivers the picks.
    connect(BotonCerrar, &QToolButton::clicked, this, &QDialog::accept);
    bottom->addWidget(BotonCerrar);
    rows->addLayout(bottom);
    resize(560, 420);
}

MultiSelectionDialog::~MultiSelectionDialog() = default;

void MultiSelectionDialog::open(const OpenRequest &request)
{
    onPick_ = request.onPick;
    // When the selection fails to open, the dialog is never shown, so done is not reached and
    // onPick is not called; the object is still freed.
    const bool ok = guarded(s_.msg(), [&] { selection_->open(); });
    showPicks();
    grid->setFocus();
    if (ok)
        showModal(*this);
    deleteLater();
}

void MultiSelectionDialog::done(int result)
{
    // Every close hands the list on, an empty one too.
    selection_->close();
    if (onPick_) {
        // The callback is moved out and cleared before it is called, so a second done delivers
        // nothing.
        auto deliver = std::move(onPick_);
        onPick_ = nullptr;
        // The codes travel in a map under pick::Codes.
        guarded(s_.msg(), [&] { deliver(presets({{pick::Codes, selection_->codes()}})); });
    }
    QDialog::done(result);
}

void MultiSelectionDialog::showPicks()
{
    const auto &picks = selection_->picks();
    const bool clients = selection_->kind() == MultiSelection::Clients;
    // The client list shows one empty row when nothing is picked.
    GridSeleccion->setRowCount(picks.empty() && clients ? 1 : int(picks.size()));
    if (picks.empty() && clients) {
        // The placeholder row gets empty items in both columns.
        GridSeleccion->setItem(0, 0, new QTableWidgetItem);
        GridSeleccion->setItem(0, 1, new QTableWidgetItem);
    }
    for (int i = 0; i < int(picks.size()); ++i) {
        // Each call rewrites every row, and setItem replaces the items from before.
        GridSeleccion->setItem(i, 0, new QTableWidgetItem(picks[size_t(i)].code));
        if (clients)
            GridSeleccion->setItem(i, 1, new QTableWidgetItem(picks[size_t(i)].name));
    }
    // The last pick becomes current; for example, with three picks row 2 is selected, showing the
    // newest addition.
    if (!picks.empty())
        GridSeleccion->setCurrentCell(int(picks.size()) - 1, 0);
}

} // namespace ravelmon::parties
