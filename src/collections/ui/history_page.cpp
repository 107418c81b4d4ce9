/*
 * Builds and drives two pages of the clients window: the history of the current client's
 * collections (two grids, an editable detail and the client's accumulated totals) and a read-only
 * consult panel placed on the collections page. Everything on the history side reads the hub's
 * THistoricoRec dataset. HistoryCorrections (rules_) decides what may be edited, what is locked,
 * the theoretical value and what follows when a field is left, and the recomputation and deletion
 * helpers share it. Signals from the dataset, the hub, the tab widget and the window's Show event
 * funnel into stateChanged, refreshDetail and refreshTotals. enterConsult and leaveConsult swap
 * the entry panel and the consult panel, with DayConsult holding the consulted rows.
 */
#include "history_page.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "collections/collection_deletion.h"
#include "collections/collection_history.h"
#include "collections/collection_recompute.h"
#include "collections/day_consult.h"
#include "collections/ui/collection_pages.h"
#include "parties/clients_hub.h"
#include "parties/ui/clients_window.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/dates.h"
#include "platform/guarded.h"
#include "platform/number_text.h"
#include "platform/open_request.h"
#include "platform/session.h"
#include "platform/ui/data_binder.h"
#include "platform/ui/dataset_model.h"
#include "platform/ui/db_navigator.h"
#include "platform/ui/hint_button.h"
#include "platform/ui/window_registry.h"

namespace ravelmon::collections {

namespace {
// Window names handed to bindOpener and windows_.open; each of the four detail and list buttons
// opens the window registered under one of these.
const QString kArqueos = QStringLiteral("TFArqueos");
const QString kAccesos = QStringLiteral("TFAccesos");
const QString kAuxPlaca = QStringLiteral("TFAuxPlaca");
const QString kLocalizacion = QStringLiteral("TFLocalizacion");

// The "alwaysReadOnly" property lets stateChanged put the edit back to read-only after the binder
// unlocks the page's edits for an edit of the row.
QLineEdit *readOnlyEdit(const QString &name, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setReadOnly(true);
    e->setProperty("alwaysReadOnly", true);
    return e;
}


} // namespace

// recomputations_ and deletion_ are built over *rules_, so rules_ has to be created before them in
// this list.
HistoryPage::HistoryPage(parties::TFClientes &w, Session &s, const WindowRegistry &windows)
    : QObject(&w), w_(w), s_(s), windows_(windows),
      rules_(std::make_unique<HistoryCorrections>(s, w.hub().THistoricoRec())),
      recomputations_(std::make_unique<HistoryRecomputations>(s, *rules_)),
      deletion_(std::make_unique<CollectionDeletion>(s, *rules_)),
      consult_(std::make_unique<DayConsult>(s))
{
    // A back-reference given once both objects exist, since the recomputations need rules_ to be
    // constructed.
    rules_->setRecomputations(recomputations_.get());
    // Both pages are built before any connect below, because the handlers use widgets
    // (EditTeorico, VistaTodas, ComboRecaudador) that these calls create.
    buildHistory(w.pages()->widget(parties::PageHistorico));
    buildConsult(w.pages()->widget(parties::PageRecaudaciones));

    Dataset &h = w.hub().THistoricoRec();
    connect(&h, &Dataset::scrolled, this, &HistoryPage::refreshDetail);
    // A changed field makes any theoretical value computed earlier with the calculate action
    // stale, so it is put back to zero before the detail is redrawn.
    connect(&h, &Dataset::fieldChanged, this, [this] {
        EditTeorico->setText(QStringLiteral("0,00"));
        refreshDetail();
    });
    connect(&h, &Dataset::stateChanged, this, &HistoryPage::stateChanged);
    connect(&h, &Dataset::rowsChanged, this, &HistoryPage::refreshTotals);
    connect(rules_.get(), &HistoryCorrections::changed, this, &HistoryPage::stateChanged);
    // A new client always starts in the all-machines view; setViewOne(false) is only asked when
    // the one-machine view is on. setChecked does not emit clicked, so the radio handler does not
    // run a second time.
    connect(&w.hub(), &parties::ClientsHub::clientChanged, this, [this] {
        if (rules_->viewOne()) {
            guarded(s_.msg(), [&] { rules_->setViewOne(false); });
        }
        VistaTodas->setChecked(true);
        refreshTotals();
    });
    // A page made current through the tabs ends the consult.
    connect(w.pages(), &QTabWidget::currentChanged, this, [this] {
        // Leaving the collections page through the tabs closes the consult so the entry panel is
        // back the next time that page is shown.
        if (consult_->active())
            leaveConsult();
        refreshTotals();
        // The navigator's state asks the user's rights of the server.
        guarded(s_.msg(), [&] { stateChanged(); });
    });
    // The window shows the entry panel again at every showing.
    whenEvent(w, QEvent::Show, this, [this] {
        // Reopening the window never lands on a stale consult from an earlier showing.
        if (consult_->active())
            leaveConsult();
        // The blocker keeps the combo's change signals from reaching the binder while its items
        // are replaced; the first, empty item allows a row without a collector, and
        // binder_->refresh then selects the current row's value.
        const QSignalBlocker block(ComboRecaudador);
        ComboRecaudador->clear();
        ComboRecaudador->addItem(QString());
        guarded(s_.msg(), [&] { ComboRecaudador->addItems(w_.hub().empleados()); });
        // Refresh after the combo is filled, otherwise the row's collector could not be found
        // among the items.
        binder_->refresh();
        refreshTotals();
        stateChanged();
    });
    stateChanged();
}

HistoryPage::~HistoryPage() = default;

void HistoryPage::buildHistory(QWidget *page)
{
    // Left half: the list group with grids and browse navigator; right half: the detail group and
    // the accumulated group.
    Dataset &h = w_.hub().THistoricoRec();
    auto *lay = new QHBoxLayout(page);

    // Group " Recaudaciones": the client's collections.
    auto *list = new QGroupBox(QStringLiteral(" Recaudaciones"), page);
    list->setObjectName(QStringLiteral("GrupoRecaudaciones"));
    auto *ll = new QVBoxLayout(list);
    auto *tabs = new QTabWidget(list);
    auto *grid1 = new DbGrid(tabs);
    grid1->setObjectName(QStringLiteral("GridHistorico"));
    // Each column is field, caption and width in pixels.
    grid1->setDataset(h, {{QStringLiteral("Fecha"), QStringLiteral("Fecha"), 80},
                          {QStringLiteral("Maquina"), QStringLiteral("Máquina"), 60},
                          {QStringLiteral("EurBruto"), QStringLiteral("Bruto"), 80},
                          {QStringLiteral("EurEmpresa"), QStringLiteral("Empresa"), 80}});
    tabs->addTab(grid1, QStringLiteral("      Recaudaciones     "));
    auto *grid2 = new DbGrid(tabs);
    // The second tab browses the same dataset with other fields; some captions differ from the
    // field names ("Picos" is shown as "Fallos", "Fijo" as "Hopper").
    grid2->setDataset(h, {{QStringLiteral("Picos"), QStringLiteral("Fallos"), 70},
                          {QStringLiteral("Bote"), QStringLiteral("Bote"), 70},
                          {QStringLiteral("Varios"), QStringLiteral("Varios"), 70},
                          {QStringLiteral("Ajuste"), QStringLiteral("Ajuste"), 70},
                          {QStringLiteral("Fijo"), QStringLiteral("Hopper"), 70}});
    tabs->addTab(grid2, QStringLiteral("        Otros          "));
    for (DbGrid *g : {grid1, grid2})
        g->setMessageBox(&s_.msg());
    ll->addWidget(tabs, 1);
    Navega2 = new DbNavigator(s_.msg(), list);
    Navega2->setObjectName(QStringLiteral("Navega2"));
    // Navega2 only moves through rows; editing and deleting go through Navega3 in the detail, on
    // the same dataset, so both follow the same current row.
    Navega2->setVisibleButtons(nav::BrowseSet);
    Navega2->setDataset(&h);
    ll->addWidget(Navega2);
    auto *vista = new QGroupBox(list);
    vista->setObjectName(QStringLiteral("RadioVista"));
    auto *vl = new QHBoxLayout(vista);
    VistaTodas = new QRadioButton(QStringLiteral("Todas las Máquinas"), vista);
    VistaUna = new QRadioButton(QStringLiteral("Sólo la seleccionada"), vista);
    VistaTodas->setChecked(true);
    vl->addWidget(VistaTodas);
    vl->addWidget(VistaUna);
    ll->addWidget(vista);
    // stateChanged runs after the click even if setViewOne fails, because guarded reports the
    // failure and returns.
    for (QRadioButton *r : {VistaTodas, VistaUna})
        connect(r, &QRadioButton::clicked, this, [this, r] {
            guarded(s_.msg(), [&] { rules_->setViewOne(r == VistaUna); });
            stateChanged();
        });
    auto *row = new QHBoxLayout;
    BConsultaCliente = new QPushButton(QStringLiteral("Consultar Recaudación formato Cliente  "), list);
    BConsultaCliente->setObjectName(QStringLiteral("BConsultaCliente"));
    BConsultaCliente->setToolTip(QStringLiteral("Consultar Recaudación en la pantalla de Recaudaciones"));
    connect(BConsultaCliente, &QPushButton::clicked, this, &HistoryPage::enterConsult);
    row->addWidget(BConsultaCliente);
    BUbicacion = hintButton(QStringLiteral("BUbicacion"), QStringLiteral("Ubicación"),
                            QStringLiteral("Úbicación de la recaudación seleccionada"), list);
    // The location button's action goes through openLocation, which opens nothing when the
    // collection has no RecaudaVarios row.
    bindOpener(BUbicacion, &windows_, kLocalizacion, [this] { openLocation(); });
    row->addWidget(BUbicacion);
    row->addStretch();
    ll->addLayout(row);
    lay->addWidget(list, 1);
    // A click on the group itself shows the grids transparent or opaque.
    whenEvent(*list, QEvent::MouseButtonPress, this, [grid1, grid2] {
        const bool clear = !grid1->property("transparente").toBool();
        for (DbGrid *g : {grid1, grid2}) {
            g->setProperty("transparente", clear);
            g->setStyleSheet(clear ? QStringLiteral("QTableView { background: transparent; }") : QString());
        }
    });

    // Group " Detalle de Recaudación": the current collection.
    auto *right = new QVBoxLayout;
    auto *detail = new QGroupBox(QStringLiteral(" Detalle de Recaudación"), page);
    detail->setObjectName(QStringLiteral("GrupoDetalle"));
    auto *g = new QGridLayout(detail);
    // Every bound edit of the detail writes to and reads from the current row of THistoricoRec
    // through binder_.
    binder_ = new DataBinder(h, s_.msg(), this);
    int r = 0;
    // Each call places a caption in column 0 and the widget in column 1 of a new row, advancing r.
    auto add = [&](const QString &caption, QWidget *widget) {
        g->addWidget(new QLabel(caption, detail), r, 0);
        g->addWidget(widget, r++, 1);
    };
    auto bound = [&](const QString &name, const QString &field, TextRule rule = TextRule::FreeText) {
        auto *e = binder_->newEdit(field, detail);
        e->setObjectName(name);
        binder_->bind(e, field, rule);
        return e;
    };
    // Bound like the others but marked so stateChanged keeps it read-only even while the row is in
    // edit.
    auto shown = [&](const QString &name, const QString &field) {
        auto *e = bound(name, field);
        e->setProperty("alwaysReadOnly", true);
        return e;
    };
    {
        auto *when = new QWidget(detail);
        auto *wl = new QHBoxLayout(when);
        wl->setContentsMargins(0, 0, 0, 0);
        wl->addWidget(shown(QStringLiteral("EditFecha"), QStringLiteral("Fecha")));
        wl->addWidget(new QLabel(QStringLiteral("Hora "), when));
        wl->addWidget(shown(QStringLiteral("EditHoraRec"), QStringLiteral("Hora")));
        add(QStringLiteral("Fecha "), when);
    }
    // Not bound: refreshDetail fills it with the machine and, when known, its model.
    EditMaquina = readOnlyEdit(QStringLiteral("EditMaquina"), detail);
    add(QStringLiteral("Máquina "), EditMaquina);
    ComboRecaudador = new QComboBox(detail);
    ComboRecaudador->setObjectName(QStringLiteral("ComboRecaudador"));
    binder_->bind(ComboRecaudador, QStringLiteral("Recaudador"));
    add(QStringLiteral("Recaudador "), ComboRecaudador);
    EditBruto = bound(QStringLiteral("EditBruto"), QStringLiteral("EurBruto"));
    add(QStringLiteral("Importe Bruto "), EditBruto);
    EditTasas = bound(QStringLiteral("EditTasas"), QStringLiteral("EurTasas"));
    add(QStringLiteral("Tasas "), EditTasas);
    EditEmpresa = bound(QStringLiteral("EditEmpresa"), QStringLiteral("EurEmpresa"));
    add(QStringLiteral("Empresa "), EditEmpresa);
    EditLocal = bound(QStringLiteral("EditLocal"), QStringLiteral("EurLocal"));
    add(QStringLiteral("Local "), EditLocal);
    EditEntrada = bound(QStringLiteral("EditEntrada"), QStringLiteral("Entrada"));
    add(QStringLiteral("Entrada "), EditEntrada);
    EditSalida = bound(QStringLiteral("EditSalida"), QStringLiteral("Salida"));
    add(QStringLiteral("Salida "), EditSalida);
    EditTeorico = readOnlyEdit(QStringLiteral("EditTeorico"), detail);
    EditTeorico->setText(QStringLiteral("0,00"));
    // The theoretical value is only worked out when this trailing action is triggered; when
    // theoretical() gives no value the text stays as it was.
    QAction *calc = EditTeorico->addAction(EditTeorico->style()->standardIcon(QStyle::SP_BrowserReload), QLineEdit::TrailingPosition);
    calc->setObjectName(QStringLiteral("CalculaTeorico"));
    connect(calc, &QAction::triggered, this, [this] {
        guarded(s_.msg(), [&] {
            if (const auto t = rules_->theoretical())
                EditTeorico->setText(t->toString(true));
        });
    });
    add(QStringLiteral("Teórico "), EditTeorico);
    add(QStringLiteral("Diferencia "), shown(QStringLiteral("EditDiferencia"), QStringLiteral("Diferencia")));
    EditPlay10 = bound(QStringLiteral("EditPlay10"), QStringLiteral("Play10"));
    add(QStringLiteral("Play 10 "), EditPlay10);
    add(QStringLiteral("Pruebas "), shown(QStringLiteral("EditPruebas"), QStringLiteral("Pruebas")));
    EditFaltas = bound(QStringLiteral("EditFaltas"), QStringLiteral("Faltas"));
    add(QStringLiteral("Sobras/Faltas "), EditFaltas);
    EditDias = bound(QStringLiteral("EditDias"), QStringLiteral("DiasMedias"));
    add(QStringLiteral("Días "), EditDias);
    add(QStringLiteral("Media "), shown(QStringLiteral("EditMedia"), QStringLiteral("MediaDia")));
    add(QStringLiteral("Premios % "), shown(QStringLiteral("EditPremios"), QStringLiteral("Premios")));

    // Leaving a field while the row is in edit.
    const std::pair<QLineEdit *, HistoryField> exits[] = {
        {EditBruto, HistoryField::Bruto},     {EditTasas, HistoryField::Tasas},   {EditEmpresa, HistoryField::Empresa},
        {EditLocal, HistoryField::Local},     {EditEntrada, HistoryField::Entrada}, {EditSalida, HistoryField::Salida},
        {EditDias, HistoryField::Dias},       {EditFaltas, HistoryField::Faltas}};
    // editingFinished fires on Return or when focus leaves; each edit reports its own field to
    // rules_, and guarded turns a refusal into a message instead of letting it escape the slot.
    for (const auto &[edit, field] : exits)
        connect(edit, &QLineEdit::editingFinished, this, [this, f = field] {
            guarded(s_.msg(), [&] { rules_->fieldLeft(f); });
        });
    // activated is emitted only for the user's choice, so refilling the combo at Show never
    // reaches fieldLeft.
    connect(ComboRecaudador, &QComboBox::activated, this, [this] {
        guarded(s_.msg(), [&] { rules_->fieldLeft(HistoryField::Recaudador); });
    });

    auto *buttons = new QHBoxLayout;
    BArqueo = hintButton(QStringLiteral("BArqueo"), QStringLiteral("Arqueo"), QStringLiteral("Consultar Arqueo de Recaudación"), detail);
    bindOpener(BArqueo, &windows_, kArqueos, [this] { openCashCount(); });
    BAccesos = hintButton(QStringLiteral("BAccesos"), QStringLiteral("Accesos"), QStringLiteral("Informe de accesos y lecturas"), detail);
    bindOpener(BAccesos, &windows_, kAccesos, [this] { openReadReport(); });
    BAuxPlaca = hintButton(QStringLiteral("BAuxPlaca"), QStringLiteral("Placa"),
                           QStringLiteral("Consultar datos auxiliares de la Recaudación seleccionada."), detail);
    bindOpener(BAuxPlaca, &windows_, kAuxPlaca, [this] { openNotes(); });
    for (QToolButton *b : {BArqueo, BAccesos, BAuxPlaca})
        buttons->addWidget(b);
    buttons->addStretch();
    Navega3 = new DbNavigator(s_.msg(), detail);
    Navega3->setObjectName(QStringLiteral("Navega3"));
    // Navega3 shows just the buttons for changing the current row; inserting rows is not offered
    // here.
    Navega3->setVisibleButtons(nav::Delete | nav::Edit | nav::Post | nav::Cancel);
    Navega3->setDataset(&h);
    // A collection's deletion asks its own question and carries its follow-up.
    Navega3->setDeleteAction([this] {
        guarded(s_.msg(), [&] { deletion_->run(); });
        refreshTotals();
        stateChanged();
    });
    buttons->addWidget(Navega3);
    // The button row spans both grid columns below the last field.
    g->addLayout(buttons, r++, 0, 1, 2);
    right->addWidget(detail);

    // Filled only by refreshTotals, from the client's totals rather than from the rows shown.
    auto *acc = new QGroupBox(QStringLiteral("Datos acumulados del Cliente"), page);
    auto *al = new QGridLayout(acc);
    AcumuladoBruto = readOnlyEdit(QStringLiteral("AcumuladoBruto"), acc);
    AcumuladoEmpresa = readOnlyEdit(QStringLiteral("AcumuladoEmpresa"), acc);
    al->addWidget(new QLabel(QStringLiteral("Acumulado Bruto "), acc), 0, 0);
    al->addWidget(AcumuladoBruto, 0, 1);
    al->addWidget(new QLabel(QStringLiteral("Acumulado Empresa "), acc), 1, 0);
    al->addWidget(AcumuladoEmpresa, 1, 1);
    right->addWidget(acc);
    right->addStretch();
    lay->addLayout(right, 1);
}

void HistoryPage::buildConsult(QWidget *page)
{
    // An existing layout on the collections page is taken as a box layout, since the consult panel
    // is inserted into it by index further down.
    auto *lay = page->layout() ? static_cast<QBoxLayout *>(page->layout()) : new QVBoxLayout(page);
    // The entry panel may not exist; every show and hide of it below checks for null first.
    panelEntrada_ = page->findChild<QWidget *>(QStringLiteral("PanelIntroduccion"));
    PanelConsulta = new QGroupBox(QStringLiteral("CONSULTA DE RECAUDACIÓN"), page);
    PanelConsulta->setObjectName(QStringLiteral("PanelConsulta"));
    auto *v = new QVBoxLayout(PanelConsulta);

    Dataset &recaux = consult_->recaux();
    // A second binder over DayConsult's rows, made read-only at the end of this method, so the
    // consult never edits.
    consultBinder_ = new DataBinder(recaux, s_.msg(), this);
    auto bound = [&](const QString &name, const QString &field) {
        auto *e = consultBinder_->newEdit(field, PanelConsulta);
        e->setObjectName(name);
        consultBinder_->bind(e, field);
        return e;
    };
    auto *top = new QHBoxLayout;
    ConsultaFecha = readOnlyEdit(QStringLiteral("ConsultaFecha"), PanelConsulta);
    ConsultaHora = readOnlyEdit(QStringLiteral("ConsultaHora"), PanelConsulta);
    top->addWidget(new QLabel(QStringLiteral("Fecha Recaudación "), PanelConsulta));
    top->addWidget(ConsultaFecha);
    top->addWidget(new QLabel(QStringLiteral("Hora "), PanelConsulta));
    top->addWidget(ConsultaHora);
    top->addWidget(new QLabel(QStringLiteral("Zona "), PanelConsulta));
    top->addWidget(bound(QStringLiteral("ConsultaZona"), QStringLiteral("Zona")));
    top->addWidget(new QLabel(QStringLiteral("Recaudador "), PanelConsulta));
    top->addWidget(bound(QStringLiteral("ConsultaRecaudador"), QStringLiteral("Recaudador")));
    v->addLayout(top);

    auto *gridBox = new QGroupBox(QStringLiteral(" Consulta de Recaudación"), PanelConsulta);
    auto *gl = new QVBoxLayout(gridBox);
    GridConsulta = new DbGrid(gridBox);
    // Counter columns are shown through counterText rather than as plain numbers.
    const auto historyCounterText = [](const QVariant &v) { return counterText(v); };
    GridConsulta->setObjectName(QStringLiteral("GridConsulta"));
    GridConsulta->setDataset(recaux, {{QStringLiteral("vModelo"), QStringLiteral("Modelo"), 140},
                                      {QStringLiteral("vPermiso"), QStringLiteral("Permiso"), 90},
                                      {QStringLiteral("Margen"), QStringLiteral("%"), 40},
                                      {QStringLiteral("EurBruto"), QStringLiteral("Bruto"), 80},
                                      {QStringLiteral("EurTasas"), QStringLiteral("Tasas"), 80},
                                      {QStringLiteral("EurEmpresa"), QStringLiteral("Empresa"), 80},
                                      {QStringLiteral("EurLocal"), QStringLiteral("Local"), 80},
                                      {QStringLiteral("Entrada"), QStringLiteral("C. Entrada"), 80, historyCounterText},
                                      {QStringLiteral("Salida"), QStringLiteral("C. Salida"), 80, historyCounterText}});
    gl->addWidget(GridConsulta);
    auto *tot = new QHBoxLayout;
    tot->addWidget(new QLabel(QStringLiteral("Totales "), gridBox));
    // The four totals are made in one loop through pointers to the members, then named one by one
    // below.
    for (QLineEdit **e : {&TotalBruto, &TotalTasas, &TotalEmpresa, &TotalLocal}) {
        *e = readOnlyEdit(QString(), gridBox);
        (*e)->setAlignment(Qt::AlignRight);
        tot->addWidget(*e);
    }
    TotalBruto->setObjectName(QStringLiteral("TotalBruto"));
    TotalTasas->setObjectName(QStringLiteral("TotalTasas"));
    TotalEmpresa->setObjectName(QStringLiteral("TotalEmpresa"));
    TotalLocal->setObjectName(QStringLiteral("TotalLocal"));
    gl->addLayout(tot);
    v->addWidget(gridBox, 1);

    auto *row = new QGridLayout;
    // Six fields laid out in two rows of three caption and edit pairs: row i / 3, caption column
    // (i % 3) * 2; "Pruebas" (i = 4) lands in row 1, columns 2 and 3.
    const std::pair<const char *, const char *> current[] = {
        {"Diferencia ", "Diferencia"}, {"Premios % ", "Premios"}, {"Días ", "DiasMedias"},
        {"Media diaria ", "MediaDia"}, {"Pruebas ", "Pruebas"},   {"Sobras / Faltas ", "Faltas"}};
    int i = 0;
    for (const auto &[caption, field] : current) {
        row->addWidget(new QLabel(QString::fromUtf8(caption), PanelConsulta), i / 3, (i % 3) * 2);
        // Object names are "Consulta" plus the field, such as "ConsultaDiferencia".
        row->addWidget(bound(QStringLiteral("Consulta") + QLatin1String(field), QString::fromLatin1(field)), i / 3, (i % 3) * 2 + 1);
        ++i;
    }
    v->addLayout(row);
    BVolver = new QPushButton(QStringLiteral("Volver"), PanelConsulta);
    BVolver->setObjectName(QStringLiteral("BVolver"));
    // Volver stays disabled until enterConsult shows the panel.
    BVolver->setEnabled(false);
    // The tab switch back is done with the tab widget's signals blocked so the currentChanged
    // handler does not run leaveConsult a second time.
    connect(BVolver, &QPushButton::clicked, this, [this] {
        leaveConsult();
        const QSignalBlocker block(w_.pages());
        w_.pages()->setCurrentIndex(parties::PageHistorico);
    });
    v->addWidget(BVolver, 0, Qt::AlignRight);
    consultBinder_->setReadOnly(true);
    PanelConsulta->hide();
    // Inserted first in the page's layout and hidden until a consult starts.
    lay->insertWidget(0, PanelConsulta, 1);
}

void HistoryPage::enterConsult()
{
    // With no current history row nothing changes; otherwise the panels are swapped before the
    // query, so if the consult fails guarded reports it and Volver, already enabled, still leads
    // back.
    guarded(s_.msg(), [&] {
        Dataset &h = w_.hub().THistoricoRec();
        if (!h.isActive() || h.isEmpty())
            return;
        if (panelEntrada_)
            panelEntrada_->hide();
        PanelConsulta->show();
        {
            // Not a change of page of the user's: the history keeps its row.
            const QSignalBlocker block(w_.pages());
            // With signals blocked the currentChanged handler does not see this switch, so it
            // neither leaves the consult just entered nor refreshes state.
            w_.pages()->setCurrentIndex(parties::PageRecaudaciones);
        }
        BVolver->setEnabled(true);
        // The consult is keyed by the current row's client code, date, time and machine.
        consult_->consult(h.value(QStringLiteral("CodLocal")).toString(), h.field(QStringLiteral("Fecha")).asDate(),
                          h.field(QStringLiteral("Hora")).asTime(), h.value(QStringLiteral("Maquina")).toString());
        // Date and time are shown from what DayConsult keeps, not read again from the history row.
        ConsultaFecha->setText(formatDate(consult_->fecha()));
        ConsultaHora->setText(formatTime(consult_->hora()));
        const auto &t = consult_->totals();
        TotalBruto->setText(t.bruto.toString());
        TotalTasas->setText(t.tasas.toString());
        TotalEmpresa->setText(t.empresa.toString());
        TotalLocal->setText(t.local.toString());
        // Refresh last, after consult() has loaded recaux, so the bound fields show the consulted
        // rows.
        consultBinder_->refresh();
    });
}

void HistoryPage::leaveConsult()
{
    // Reverses enterConsult; the totals are cleared to a default Money so a later consult never
    // shows old figures.
    PanelConsulta->hide();
    if (panelEntrada_)
        panelEntrada_->show();
    BVolver->setEnabled(false);
    consult_->leave();
    for (QLineEdit *e : {TotalBruto, TotalTasas, TotalEmpresa, TotalLocal})
        e->setText(Money().toString());
}

void HistoryPage::refreshDetail()
{
    Dataset &h = w_.hub().THistoricoRec();
    // Any move to another row or redraw drops the theoretical value until it is calculated again.
    EditTeorico->setText(QStringLiteral("0,00"));
    QString machine;
    if (h.isActive() && !h.isEmpty()) {
        // Machine text is the code, two spaces and the model of THistoMaq's current row: "A12" and
        // "X" give "A12  X"; the model is left out when THistoMaq has no row.
        machine = h.value(QStringLiteral("Maquina")).toString();
        Dataset &m = w_.hub().THistoMaq();
        if (m.isActive() && !m.isEmpty())
            machine += QStringLiteral("  ") + m.value(QStringLiteral("Modelo")).toString();
    }
    EditMaquina->setText(machine);
    // Only a negative shortage is shown in red; zero and positive amounts keep the normal colour,
    // as does an empty dataset.
    const bool negative = h.isActive() && !h.isEmpty() && h.field(QStringLiteral("Faltas")).asMoney() < Money();
    EditFaltas->setStyleSheet(negative ? QStringLiteral("color: red") : QString());
}

void HistoryPage::refreshTotals()
{
    // With no client code no query is made and both fields show a default Money; otherwise the
    // client's totals come from the database through clientTotals.
    guarded(s_.msg(), [&] {
        const QString client = w_.hub().codigo();
        const auto [bruto, empresa] = client.isEmpty() ? std::pair<Money, Money>() : HistoryCorrections::clientTotals(s_, client);
        AcumuladoBruto->setText(bruto.toString());
        AcumuladoEmpresa->setText(empresa.toString());
    });
}

void HistoryPage::stateChanged()
{
    Dataset &h = w_.hub().THistoricoRec();
    const bool editing = h.isEditing();
    // The detail never starts an edit by itself: only the navigator, the cash count and the notes.
    binder_->setReadOnly(!editing);
    for (QLineEdit *e : w_.pages()->widget(parties::PageHistorico)->findChildren<QLineEdit *>())
        if (e->property("alwaysReadOnly").toBool())
            e->setReadOnly(true);
    // Under a lock six of the fields stay read-only while EditEmpresa, EditLocal and EditPlay10
    // remain editable.
    if (editing && rules_->locked())
        for (QLineEdit *e : {EditBruto, EditTasas, EditFaltas, EditDias, EditEntrada, EditSalida})
            e->setReadOnly(true);
    // Whether the navigator is shown and whether it is usable are separate rules_ answers.
    Navega3->setVisible(rules_->mayEdit());
    Navega3->setEnabled(rules_->navigatorEnabled());
    const bool row = h.isActive() && !h.isEmpty();
    // The client-format consult is only offered while there is a current collection, matching the
    // check in enterConsult.
    BConsultaCliente->setEnabled(row);
    refreshDetail();
}

void HistoryPage::openCashCount()
{
    Dataset &h = w_.hub().THistoricoRec();
    if (!h.isActive() || h.isEmpty())
        return;
    guarded(s_.msg(), [&] {
        // The cash count window gets the row's client, machine and date and whether rules_ allows
        // editing; the callback hands back whatever that window returns to rules_.
        OpenRequest r{0,
                      presets({{preset::Client, h.value(QStringLiteral("CodLocal"))},
                               {preset::Machine, h.value(QStringLiteral("Maquina"))},
                               {preset::Date, h.field(QStringLiteral("Fecha")).asDate()},
                               {preset::Editable, rules_->editAllowed()}}),
                      &w_,
                      [this](const QVariantMap &p) {
                          guarded(s_.msg(), [&] { rules_->cashCountReturned(p); });
                      }};
        windows_.open(kArqueos, r);
    });
}

void HistoryPage::openReadReport()
{
    Dataset &h = w_.hub().THistoricoRec();
    // Users below level 3 and an empty history get nothing, without a message.
    if (s_.nivel() < 3 || !h.isActive() || h.isEmpty())
        return;
    guarded(s_.msg(), [&] {
        windows_.open(kAccesos, OpenRequest{0,
                                            presets({{preset::Client, h.value(QStringLiteral("CodLocal"))},
                                                     {preset::Machine, h.value(QStringLiteral("Maquina"))},
                                                     {preset::Date, h.field(QStringLiteral("Fecha")).asDate()}}),
                                            &w_,
                                            {}});
    });
}

void HistoryPage::openNotes()
{
    Dataset &h = w_.hub().THistoricoRec();
    if (!h.isActive() || h.isEmpty())
        return;
    guarded(s_.msg(), [&] {
        windows_.open(kAuxPlaca, OpenRequest{0,
                                             presets({{preset::Client, h.value(QStringLiteral("CodLocal"))},
                                                      {preset::Machine, h.value(QStringLiteral("Maquina"))},
                                                      {preset::Date, h.field(QStringLiteral("Fecha")).asDate()}}),
                                             &w_,
                                             {}});
        // Called once windows_.open returns, for rules_ to take up whatever the notes window
        // changed.
        rules_->notesReturned();
    });
}

void HistoryPage::openLocation()
{
    Dataset &h = w_.hub().THistoricoRec();
    if (!h.isActive() || h.isEmpty())
        return;
    guarded(s_.msg(), [&] {
        const QVariantMap key{{QStringLiteral(":m"), h.value(QStringLiteral("Maquina"))},
                              {QStringLiteral(":f"), h.field(QStringLiteral("Fecha")).asDate()},
                              {QStringLiteral(":c"), h.value(QStringLiteral("CodLocal"))}};
        // Without a RecaudaVarios row for this machine, date and client, the location window is
        // not opened and no message is given.
        if (scalar(s_.db(), QStringLiteral("SELECT COUNT(*) FROM RecaudaVarios WHERE Maquina = :m AND Fecha = :f AND CodLocal = :c"), key)
                .toInt() == 0)
            return;
        // Unlike the other windows, this one also receives the collection's time, passed as
        // formatted text.
        windows_.open(kLocalizacion, OpenRequest{2,
                                                 presets({{preset::Client, h.value(QStringLiteral("CodLocal"))},
                                                          {preset::Machine, h.value(QStringLiteral("Maquina"))},
                                                          {preset::Date, h.field(QStringLiteral("Fecha")).asDate()},
                                                          {preset::Time, formatTime(h.field(QStringLiteral("Hora")).asTime())}}),
                                                 &w_,
                                                 {}});
    });
}

} // namespace ravelmon::collections
