/*
 * Fills the clients window's breakdowns page with a list of the hub's breakdowns and its browse
 * navigator, the shared edit panel without the client field, and an edit navigator. The grid, both
 * navigators and the panel work on the same dataset, so moving in the list changes the breakdown
 * shown in the panel. Pressing Insert swaps the grid for an empty table until another button is
 * pressed. Rights, skins and the technician list are applied at construction and again on every
 * Show of the page, through an event filter installed on it.
 */
#include "breakdowns_page.h"

#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "parties/clients_hub.h"
#include "parties/ui/clients_window.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/guarded.h"
#include "platform/session.h"
#include "platform/ui/data_binder.h"
#include "platform/ui/dataset_model.h"
#include "platform/ui/db_navigator.h"
#include "platform/ui/skins.h"
#include "service/breakdowns.h"
#include "service/ui/breakdown_panel.h"

namespace ravelmon::service {

namespace {
// Runs `run` each time `watched` is shown.
struct ShowWatch : QObject {
    std::function<void()> run;
    // Returning false lets the Show event go on to the page; the filter only watches.
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Show)
            run();
        return false;
    }
};
} // namespace

BreakdownsPage::BreakdownsPage(parties::TFClientes &w, Session &s, const WindowRegistry &windows)
    : QObject(&w), w_(w), s_(s)
{
    Dataset &averias = w.hub().TAverias();
    QWidget *page = w.pages()->widget(parties::PageAverias);
    // The page's own layout is reused when it has one, taken to be a box layout; otherwise a
    // vertical one is made.
    auto *lay = page->layout() ? static_cast<QBoxLayout *>(page->layout()) : new QVBoxLayout(page);

    auto *listBox = new QGroupBox(QStringLiteral("   Lista de Averías"), page);
    auto *ll = new QHBoxLayout(listBox);
    grid_ = new DbGrid(listBox);
    grid_->setObjectName(QStringLiteral("ListaAverias"));
    grid_->setMessageBox(&s_.msg());
    grid_->setDataset(averias, {{QStringLiteral("Fecha"), QStringLiteral("Fecha"), 80},
                                {QStringLiteral("Hora"), QStringLiteral("Hora"), 70},
                                {QStringLiteral("Maquina"), QStringLiteral("Máquina"), 70},
                                {QStringLiteral("Tipo"), QStringLiteral("Tipo de Avería"), 200}});
    grid_->setMinimumHeight(120);
    ll->addWidget(grid_, 1);
    emptyGrid_ = new QTableView(listBox);
    emptyGrid_->setObjectName(QStringLiteral("ListaAveriasVacia"));
    emptyGrid_->hide();
    ll->addWidget(emptyGrid_, 1);
    navLista_ = new DbNavigator(s_.msg(), listBox);
    navLista_->setObjectName(QStringLiteral("NavegaListaAverias"));
    navLista_->setVisibleButtons(nav::BrowseSet);
    navLista_->setDataset(&averias);
    ll->addWidget(navLista_, 0, Qt::AlignTop);
    lay->addWidget(listBox, 1);

    // The machine search lists the client's machines only.
    panel_ = new BreakdownPanel(s_, averias, &windows, {false, 1, BreakdownEditor::ClientBreakdownsProcess}, page);
    lay->addWidget(panel_);
    navEdicion_ = new DbNavigator(s_.msg(), page);
    navEdicion_->setObjectName(QStringLiteral("NavegaAverias"));
    navEdicion_->setConfirmDelete(false);   // the deletion asks its own question
    navEdicion_->setDataset(&averias);
    lay->addWidget(navEdicion_, 0, Qt::AlignLeft);

    // "Insert" hides the list until another button of either navigator is used.
    auto showGrid = [this](bool shown) {
        grid_->setVisible(shown);
        emptyGrid_->setVisible(!shown);
    };
    // Insert hides the grid, shows the empty table and puts the cursor in the date box; any other
    // edit button brings the list back.
    connect(navEdicion_, &DbNavigator::clicked, this, [this, showGrid](DbNavigator::Button b) {
        showGrid(b != DbNavigator::Insert);
        if (b == DbNavigator::Insert)
            panel_->EditFecha->setFocus();
    });
    // Any list button shows the list again, even while a new breakdown is being typed.
    connect(navLista_, &DbNavigator::clicked, this, [showGrid](DbNavigator::Button) { showGrid(true); });

    auto *watch = new ShowWatch;
    watch->setParent(this);
    watch->run = [this] { applyRights(); };
    page->installEventFilter(watch);
    // The first application happens here; later ones run on each Show of the page.
    applyRights();
}

bool BreakdownsPage::listShown() const
{
    // isHidden is the widget's own flag, so the answer holds even while the page or the clients
    // window is not on screen.
    return !grid_->isHidden();
}

void BreakdownsPage::applyRights()
{
    guarded(s_.msg(), [this] {
        const bool full = w_.hub().rights().breakdownsNavigator;
        // Without the navigator right the edit navigator shows no buttons and the panel's fields
        // are read-only, leaving only browsing.
        navEdicion_->setVisibleButtons(full ? nav::Insert | nav::Delete | nav::Post | nav::Cancel : 0);
        panel_->binder().setReadOnly(!full);
        const int skin = navigatorSkinSet(s_);
        navLista_->setSkinSet(skin);
        navEdicion_->setSkinSet(skin);
        // The technician list is read again each time, so employee changes appear the next time
        // the page is shown.
        panel_->fillTechnicians(activeEmployeeCodes(s_));
    });
}

} // namespace ravelmon::service
