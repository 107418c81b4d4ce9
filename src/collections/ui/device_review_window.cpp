/*
 * Pulls a device's data into staging tables, shows it on four pages, prints its settlement and
 * posts it. The staged datasets belong to review_. build() only records grid specifications in
 * grids_ and the field lists recFields_, aveFields_, evenFields_ and lookups_. On each
 * deviceChanged signal, rebind() creates grids, navigators and DataBinders for every table review_
 * currently has, and detach() drops them on aboutToClose. importar() runs DeviceImport and then
 * decidirFilas(); grabar() posts through DevicePosting; liquidacion() builds reports through the
 * replaceable output, outputDetail, chooseDetail and ftp members set in the constructor.
 */
#include "device_review_window.h"

#include "collections/device_settlement.h"
#include "collections/device_staging.h"
#include "collections/device_transfer.h"

#include "platform/dataset.h"
#include "platform/guarded.h"
#include "platform/number_text.h"
#include "platform/open_request.h"
#include "platform/report/report.h"
#include "platform/session.h"
#include "platform/ui/data_binder.h"
#include "platform/ui/dataset_model.h"
#include "platform/ui/input_edits.h"
#include "platform/ui/db_navigator.h"
#include "platform/ui/mi_previo.h"
#include "platform/ui/report_print.h"
#include "platform/ui/skins.h"
#include "platform/ui/window_registry.h"
#include "platform/database.h"
#include "platform/rights.h"
#include "platform/wait_cursor.h"

#include <map>
#include <tuple>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace ravelmon::collections {

namespace {
// Converts UTF-8 literals so accented captions reach Qt intact.
QString rw(const char *s) { return QString::fromUtf8(s); }
}

TFImporPDA::TFImporPDA(Session &s, const WindowRegistry *windows, QWidget *parent)
    : QDialog(parent), s_(s), windows_(windows), review_(s)
{
    setObjectName(rw("TFImporPDA"));
    setWindowTitle(rw("IMPORTACIÓN DISPOSITIVO"));
    // The tag is passed on unchanged: liquidacion uses 0 for preview and 1 for print.
    output = [this](report::Layout &l, int tag) { report::printOrPreview(s_, l, tag, this); };
    // Tag 0 previews all detail layouts together. Any other tag renders them into one document and
    // prints it at high resolution, with errors reported by guarded.
    outputDetail = [this](const std::vector<report::Layout *> &l, int tag) {
        if (tag == 0) {
            report::TFMiPrevio::preview(s_, l, this);
            return;
        }
        QPrinter printer(QPrinter::HighResolution);
        guarded(s_.msg(), [&] { report::printDocument(*report::render(l), printer); });
    };
    // liquidacion calls the member rather than askDetail directly, so the question can be
    // replaced.
    chooseDetail = [this] { return askDetail(); };
    ftp = [this] { return deviceFtp(s_); };
    build();
    // Grids, navigators and binders are dropped before review_ closes the datasets they point at.
    connect(&review_, &DeviceReview::aboutToClose, this, &TFImporPDA::detach);
    connect(&review_, &DeviceReview::deviceChanged, this, &TFImporPDA::rebind);
    connect(&review_, &DeviceReview::enablingChanged, this, [this] { updateButtons(); });
}

TFImporPDA::~TFImporPDA()
{
    // The destructor body runs before the members are destroyed, so the widgets go while review_
    // still exists. A detach already done by aboutToClose leaves null pointers, and deleting null
    // is harmless.
    detach();
}

void TFImporPDA::build()
{
    auto *root = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    root->addLayout(top);

    auto *dev = new QGroupBox(rw(" Dispositivo"));
    auto *devLay = new QHBoxLayout(dev);
    auto *idBox = new QGroupBox(rw(" Identificación "));
    auto *idLay = new QHBoxLayout(idBox);
    device_ = new QComboBox;
    device_->addItem(QString());
    device_->addItems(stagingDevices());
    idLay->addWidget(device_);
    // The caption width is added to the content's width so the "Identificación" caption is not
    // cut.
    idBox->setMinimumWidth(idBox->minimumSizeHint().width() + idBox->fontMetrics().horizontalAdvance(idBox->title()));
    devLay->addWidget(idBox);
    auto *typeBox = new QGroupBox(rw(" Tipo"));
    auto *typeLay = new QVBoxLayout(typeBox);
    android_ = new QRadioButton(rw(" Android"));
    android_->setChecked(true);
    typeLay->addWidget(android_);
    // This radio is not kept: importar only asks whether android_ is checked.
    typeLay->addWidget(new QRadioButton(rw(" Iphone")));
    devLay->addWidget(typeBox);
    top->addWidget(dev);

    auto *buttons = new QVBoxLayout;
    auto button = [&](const char *text, const char *hint) {
        auto *b = new QPushButton(rw(text));
        if (hint)
            b->setToolTip(rw(hint));
        buttons->addWidget(b);
        return b;
    };
    export_ = button("     Acceso a Exportación de datos", "Abrir la Ficha de exportación de datos para un dispositivo");
    import_ = button("        Importar datos de DISPOSITIVO a fichero auxiliar",
                     "Graba en un Fichero temporal los datos contenidos en el dispositivo");
    top->addLayout(buttons);
    auto *actions = new QVBoxLayout;
    // The button lambda captures buttons by reference, so from here on new buttons go into the
    // actions column.
    buttons = actions;
    settle_ = button("Liquidación", "Imprimr Liquidación");
    preview_ = button("Previo", "Ver previo de Liquidación");
    save_ = button("Grabar", nullptr);
    cancel_ = button("Cancelar", nullptr);
    close_ = button("Cerrar", nullptr);
    help_ = button("Ayuda", nullptr);
    top->addLayout(actions);

    // Both stay off until updateButtons runs for a chosen device.
    import_->setEnabled(false);
    save_->setEnabled(false);

    pages_ = new QTabWidget;
    root->addWidget(pages_);

    // Collections.
    auto *recPage = new QWidget;
    auto *recLay = new QHBoxLayout(recPage);
    auto *recGrid = new QGroupBox(rw(" Recaudaciones en fichero auxiliar"));
    recLay->addWidget(recGrid, 1);
    auto *recDetail = new QGroupBox(rw(" Detalle de Recaudación"));
    auto *recForm = new QFormLayout(recDetail);
    recLay->addWidget(recDetail, 1);
    recDetail_ = recDetail;
    recFault_ = new QLabel;
    recFault_->setObjectName(rw("avisoRecaudacion"));
    recFault_->setWordWrap(true);
    recFault_->setStyleSheet(rw("color: #b00000"));
    recFault_->hide();
    // A hidden red line at the top of the detail form. showLookups shows it when review_ reports a
    // problem with the current collection.
    recForm->addRow(recFault_);
    // What the staged collection names, looked up in the main tables.
    for (const auto &[caption, name] : std::vector<std::pair<const char *, const char *>>{
             {"Máquina ", "Maquina"}, {"Modelo ", "Modelo"}, {"Permiso ", "Permiso"}, {"Cód. Cliente ", "CodCliente"},
             {"Local ", "NombreCli"}}) {
        auto *e = new QLineEdit;
        e->setReadOnly(true);
        e->setObjectName(rw("lookup") + rw(name));
        recForm->addRow(rw(caption), e);
        // showLookups fills every edit with values.at(name), so each name listed here must also be
        // a key of its map, or at() throws.
        lookups_.push_back({rw(name), e});
    }
    for (const auto &[caption, field] : std::vector<std::pair<const char *, const char *>>{
             {"Fecha ", "Fecha"}, {"Hora ", "Hora"}, {"Entrada ", "Entrada"}, {"Salida ", "Salida"},
             {"Recaudador ", "Recaudador"}, {"Importe Bruto ", "EurBruto"}, {"Tasas  ", "EurTasas"},
             {"Empresa ", "EurEmpresa"}, {"Local ", "EurLocal"}, {"Diferencia ", "Diferencia"},
             {"Pruebas ", "Pruebas"}, {"Días ", "DiasMedias"}, {"Media ", "MediaDia"}, {"Fallos y Bote ", "Picos"},
             {"", "Bote"}, {"Premios ", "Premios"}}) {
        QWidget *w = nullptr;
        // The collector list is editable and lists every employee, with no INACTIVO filter.
        if (QLatin1String(field) == QLatin1String("Recaudador")) {
            auto *c = new QComboBox;
            c->setEditable(true);
            guarded(s_.msg(), [&] {
                c->addItems(columnTexts(s_.db(), rw("SELECT Codigo FROM Empleados ORDER BY Codigo")));
            });
            w = c;
        } else {
            // The staged collection's date and hour are typed into the date and hour boxes.
            QLineEdit *e = QLatin1String(field) == QLatin1String("Fecha") ? new DateEdit(s_.msg())
                           : QLatin1String(field) == QLatin1String("Hora") ? new TimeEdit
                                                                           : new QLineEdit;
            // Only "Premios" is read-only; the other fields can be edited through the binder.
            e->setReadOnly(QLatin1String(field) == QLatin1String("Premios"));
            w = e;
        }
        w->setObjectName(rw(field));
        recForm->addRow(rw(caption), w);
        // rebind binds each widget to its field according to the widget's type.
        recFields_.push_back({w, rw(field)});
    }
    addGrid(recGrid, DeviceReview::Rec, nav::BrowseSet | nav::Delete | nav::Post | nav::Cancel,
            [this](DbGrid &g, Dataset &ds) {
                g.setDataset(ds, {{rw("Fecha"), rw("Fecha")},
                                  {rw("CodLocal"), rw("Cliente"), 0, [this](const QVariant &v) { return review_.clientName(v.toString()); }},
                                  {rw("Maquina"), rw("Máquina")},
                                  {rw("EurBruto"), rw("Bruto")}});
            });
    pages_->addTab(recPage, rw("    Recaudaciones    "));

    // Breakdowns.
    auto *avePage = new QWidget;
    auto *aveLay = new QHBoxLayout(avePage);
    auto *aveGrid = new QGroupBox(rw(" Averías en fichero auxiliar"));
    aveLay->addWidget(aveGrid, 1);
    auto *aveSide = new QVBoxLayout;
    aveLay->addLayout(aveSide, 1);
    // What the device wrote of the visit, to be read before it is posted (changed only on the
    // device: the page deletes rows, it does not edit them).
    auto *aveDetail = new QGroupBox(rw(" Detalle de Avería"));
    aveSide->addWidget(aveDetail);
    auto *aveForm = new QFormLayout(aveDetail);
    // Uses the edit passed in if there is one, otherwise creates a plain QLineEdit, and makes it
    // read-only.
    auto readOnlyEdit = [](const QString &name, QLineEdit *e = nullptr) {
        if (!e)
            e = new QLineEdit;
        e->setReadOnly(true);
        e->setObjectName(name);
        return e;
    };
    for (const auto &[caption, field] : std::vector<std::pair<const char *, const char *>>{
             {"Fecha ", "Fecha"}, {"Hora ", "Hora"}, {" Tipo de Avería ", "Tipo"}, {"Técnico ", "Tecnico"},
             {" Estado ", "Estado"}, {" Cliente ", "Cliente"}, {"Hora llegada", "Llegada"}, {"Hora salida", "Salida"},
             {"Duración", "Tiempo"}, {"Gasto a Máquina", "Gasto"}}) {
        const QString f = rw(field);
        const bool hour = f == QLatin1String("Hora") || f == QLatin1String("Llegada") || f == QLatin1String("Salida")
                          || f == QLatin1String("Tiempo");
        // The casts give both branches of the conditional the common type QLineEdit*. A nullptr
        // makes readOnlyEdit create a plain edit.
        auto *e = readOnlyEdit(rw("ave") + f, f == QLatin1String("Fecha") ? static_cast<QLineEdit *>(new DateEdit(s_.msg()))
                                                           : hour ? static_cast<QLineEdit *>(new TimeEdit) : nullptr);
        // The client row holds the code and, three times wider, the name. The name edit is not
        // bound and is filled by showBreakdownClient.
        if (QLatin1String(field) == QLatin1String("Cliente")) {
            auto *row = new QHBoxLayout;
            row->addWidget(e, 1);
            aveClientName_ = readOnlyEdit(rw("aveNombreCli"));
            row->addWidget(aveClientName_, 3);
            aveForm->addRow(rw(caption), row);
        } else {
            aveForm->addRow(rw(caption), e);
        }
        aveFields_.push_back({e, rw(field)});
    }
    auto *aveNotes = new QPlainTextEdit;
    aveNotes->setReadOnly(true);
    aveNotes->setObjectName(rw("aveDetalle"));
    aveNotes->setMaximumHeight(80);
    aveForm->addRow(aveNotes);
    // The notes box is bound to the "Detalle" field like the other breakdown fields.
    aveFields_.push_back({aveNotes, rw("Detalle")});

    auto *aveCounters = new QGroupBox(rw(" Movimiento de contadores por pruebas"));
    aveSide->addWidget(aveCounters);
    auto *counterGrid = new QGridLayout(aveCounters);
    counterGrid->addWidget(new QLabel(rw("Cont. Entrada")), 0, 1);
    counterGrid->addWidget(new QLabel(rw("Cont. Salida")), 0, 2);
    int counterRow = 1;
    for (const auto &[caption, entry, exit] : std::vector<std::tuple<const char *, const char *, const char *>>{
             {"Iniciales ", "CEntrada", "CSalida"}, {"Finales ", "C2Entrada", "C2Salida"}}) {
        counterGrid->addWidget(new QLabel(rw(caption)), counterRow, 0);
        // col counts the entry and exit fields, so they land in grid columns 1 and 2 of this row.
        for (int col = 0; const char *field : {entry, exit}) {
            auto *e = readOnlyEdit(rw("ave") + rw(field));
            counterGrid->addWidget(e, counterRow, 1 + col++);
            aveFields_.push_back({e, rw(field)});
        }
        ++counterRow;
    }
    counterGrid->addWidget(new QLabel(rw("Carga de Hopper ")), counterRow, 0);
    auto *carga = readOnlyEdit(rw("aveCarga"));
    counterGrid->addWidget(carga, counterRow, 1);
    // The hopper load sits alone in column 1 of the row after the two counter rows.
    aveFields_.push_back({carga, rw("Carga")});
    aveSide->addStretch(1);
    // Breakdowns can only be browsed and deleted, matching the read-only detail form.
    addGrid(aveGrid, DeviceReview::Ave, nav::BrowseSet | nav::Delete, [](DbGrid &g, Dataset &ds) {
        g.setDataset(ds, {{rw("Fecha"), rw("Fecha")}, {rw("Hora"), rw("Hora")}, {rw("Maquina"), rw("Máquina")},
                          {rw("Tipo"), rw("Tipo de Avería")}});
    });
    pages_->addTab(avePage, rw("    Averías      "));

    // Financial ledgers.
    auto *finPage = new QWidget;
    // Two by two, so each ledger keeps room for its rows on a small screen.
    auto *finLay = new QGridLayout(finPage);
    int ledger = 0;
    for (const auto &[caption, table] : std::vector<std::pair<const char *, DeviceReview::Staged>>{
             {"  Préstamos de Recaudación", DeviceReview::Pre},
             {" Vales de cambio", DeviceReview::Val},
             {" Otros vales", DeviceReview::Car}}) {
        auto *box = new QGroupBox(rw(caption));
        // ledger/2 and ledger%2 place Pre at (0,0), Val at (0,1) and Car at (1,0), leaving (1,1)
        // for the load vouchers below.
        finLay->addWidget(box, ledger / 2, ledger % 2);
        ++ledger;
        addGrid(box, table, nav::FullSet, [this](DbGrid &g, Dataset &ds) {
            g.setDataset(ds, {{rw("Fecha"), rw("Fecha")},
                              {rw("Cliente"), rw("Código")},
                              {rw("Cliente"), rw("Cliente"), 0, [this](const QVariant &v) { return review_.clientName(v.toString()); }},
                              {rw("Debe"), rw("Debe")},
                              {rw("Haber"), rw("Haber")}});
        });
    }
    auto *cargas = new QGroupBox(rw(" Vales de carga"));
    finLay->addWidget(cargas, 1, 1);
    addGrid(cargas, DeviceReview::CarMaq, nav::FullSet, [this](DbGrid &g, Dataset &ds) {
        g.setDataset(ds, {{rw("Fecha"), rw("Fecha")},
                          {rw("Maquina"), rw("Código")},
                          {rw("Maquina"), rw("Modelo"), 0, [this](const QVariant &v) { return review_.machineModel(v.toString()); }},
                          {rw("Debe"), rw("Carga")},
                          {rw("Haber"), rw("Recuper.")}});
    });
    pages_->addTab(finPage, rw("    Financiero    "));

    // Planning.
    auto *evenPage = new QWidget;
    auto *evenLay = new QVBoxLayout(evenPage);
    // "OPERARIO" is only a placeholder until rebind and each scroll of the planning table replace
    // it with review_.planningTitle().
    planningTitle_ = new QLabel(rw("OPERARIO"));
    evenLay->addWidget(planningTitle_);
    auto *evenRow = new QHBoxLayout;
    evenLay->addLayout(evenRow);
    auto *evenGrid = new QWidget;
    evenRow->addWidget(evenGrid, 1);
    auto *evenDetail = new QGroupBox(rw(" Detalle"));
    evenDetail_ = evenDetail;
    auto *evenForm = new QFormLayout(evenDetail);
    evenRow->addWidget(evenDetail, 1);
    for (const auto &[caption, field] : std::vector<std::pair<const char *, const char *>>{
             {"Fecha ", "Fecha"}, {"Hora ", "Hora"}, {"Evento ", "Breve"}, {"Notas o mensaje ", "Aplia"},
             {"Mostrar en pantalla de Avisos iniciales", "Aviso"},
             {"Enviiar SMS automáticamente al teléfono móvil ", "SMSAuto"}, {"", "Telefono"},
             {"Alarma visual y sonora a la hora indicada", "Alarma"}, {"Operario ", "Operario"}}) {
        QWidget *w = nullptr;
        const QString f = rw(field);
        // The three flags are check boxes carrying their own caption, with an empty row label.
        if (f == QLatin1String("Aviso") || f == QLatin1String("SMSAuto") || f == QLatin1String("Alarma")) {
            w = new QCheckBox(rw(caption));
            evenForm->addRow(QString(), w);
        } else if (f == QLatin1String("Aplia")) {
            w = new QPlainTextEdit;
            evenForm->addRow(rw(caption), w);
        } else if (f == QLatin1String("Operario")) {
            auto *c = new QComboBox;
            c->setEditable(true);
            guarded(s_.msg(), [&] {
                c->addItems(columnTexts(s_.db(), rw("SELECT Codigo FROM Empleados ORDER BY Codigo")));
            });
            w = c;
            evenForm->addRow(rw(caption), w);
        } else {
            w = f == QLatin1String("Fecha") ? static_cast<QLineEdit *>(new DateEdit(s_.msg()))
                : f == QLatin1String("Hora") ? static_cast<QLineEdit *>(new TimeEdit) : new QLineEdit;
            evenForm->addRow(rw(caption), w);
        }
        w->setObjectName(f);
        evenFields_.push_back({w, f});
    }
    // Planning is the only page whose grid also allows editing.
    addGrid(evenGrid, DeviceReview::Even,
            nav::BrowseSet | nav::Delete | nav::Edit | nav::Post | nav::Cancel, [](DbGrid &g, Dataset &ds) {
                g.setDataset(ds, {{rw("Fecha"), rw("Fecha")}, {rw("Hora"), rw("Hora")}, {rw("Breve"), rw("Evento")}});
            });
    pages_->addTab(evenPage, rw("     Planing     "));

    connect(device_, &QComboBox::currentTextChanged, this, [this] { deviceChosen(); });
    connect(pages_, &QTabWidget::currentChanged, this, &TFImporPDA::pageChanged);
    // Tag 1 prints the settlement and tag 0 previews it.
    connect(settle_, &QPushButton::clicked, this, [this] { liquidacion(1); });
    connect(preview_, &QPushButton::clicked, this, [this] { liquidacion(0); });
    connect(cancel_, &QPushButton::clicked, this, &TFImporPDA::cancelar);
    connect(import_, &QPushButton::clicked, this, &TFImporPDA::importar);
    connect(save_, &QPushButton::clicked, this, &TFImporPDA::grabar);
    connect(close_, &QPushButton::clicked, this, &QDialog::reject);
    bindOpener(help_, windows_, rw("TFAyuda"), [this] { ayuda(); });
    bindOpener(export_, windows_, rw("TFExporPDA"), [this] {
        // Clearing the device fires currentTextChanged, so deviceChosen runs with empty text
        // before the export window opens.
        device_->setCurrentIndex(0);
        windows_->open(rw("TFExporPDA"), OpenRequest{0, {}, this});
    });
}

// Only records the table, host, navigator buttons and column setup. The widgets are created in
// rebind once the table exists. A host without a layout gets a vertical one here.
void TFImporPDA::addGrid(QWidget *host, DeviceReview::Staged table, int buttons,
                         std::function<void(DbGrid &, Dataset &)> columns)
{
    if (!host->layout())
        new QVBoxLayout(host);
    grids_.push_back({table, host, buttons, std::move(columns)});
}

void TFImporPDA::detach()
{
    for (auto &g : grids_) {
        // The pointers are nulled after deletion so a second detach, such as the destructor's,
        // deletes nothing twice.
        delete g.grid;
        delete g.nav;
        g.grid = nullptr;
        g.nav = nullptr;
    }
    binders_.clear();
}

void TFImporPDA::rebind()
{
    // Starts from detach so repeated signals never stack a second grid in the same host.
    detach();
    for (auto &g : grids_) {
        Dataset *ds = review_.table(g.table);
        // A table review_ has not opened for this device or page is skipped, leaving its host
        // empty.
        if (!ds)
            continue;
        g.grid = new DbGrid;
        g.grid->setObjectName(ds->tableName());
        g.columns(*g.grid, *ds);
        g.nav = new DbNavigator(s_.msg());
        g.nav->setVisibleButtons(g.buttons);
        g.nav->setSkinSet(navigatorSkinSet(s_));
        // Rows are deleted without a confirmation question.
        g.nav->setConfirmDelete(false);
        g.nav->setDataset(ds);
        g.host->layout()->addWidget(g.grid);
        g.host->layout()->addWidget(g.nav);
    }
    // DateEdit and TimeEdit are QLineEdit subclasses, so the first cast catches them. A widget of
    // any other type is left unbound.
    auto bindAll = [this](Dataset *ds, const std::vector<std::pair<QWidget *, QString>> &fields) {
        if (!ds)
            return;
        auto b = std::make_unique<DataBinder>(*ds, s_.msg());
        for (const auto &[w, f] : fields) {
            if (auto *e = qobject_cast<QLineEdit *>(w))
                b->bind(e, f);
            else if (auto *c = qobject_cast<QComboBox *>(w))
                b->bind(c, f);
            else if (auto *x = qobject_cast<QCheckBox *>(w))
                b->bind(x, f);
            else if (auto *p = qobject_cast<QPlainTextEdit *>(w))
                b->bind(p, f);
        }
        binders_.push_back(std::move(b));
    };
    bindAll(review_.table(DeviceReview::Rec), recFields_);
    bindAll(review_.table(DeviceReview::Even), evenFields_);
    bindAll(review_.table(DeviceReview::Ave), aveFields_);
    if (auto *ave = review_.table(DeviceReview::Ave))
        connect(ave, &Dataset::scrolled, this, &TFImporPDA::showBreakdownClient);
    if (auto *even = review_.table(DeviceReview::Even))
        connect(even, &Dataset::scrolled, this, [this] { planningTitle_->setText(review_.planningTitle()); });
    if (auto *rec = review_.table(DeviceReview::Rec))
        connect(rec, &Dataset::scrolled, this, &TFImporPDA::showLookups);
    // The scroll signals have not fired for the current row yet, so the title, lookups, client
    // name and buttons are filled here once.
    planningTitle_->setText(review_.planningTitle());
    showLookups();
    showBreakdownClient();
    updateButtons();
}

void TFImporPDA::showBreakdownClient()
{
    Dataset *ave = review_.table(DeviceReview::Ave);
    // With no active, non-empty breakdown table the name edit is cleared.
    const bool on = ave && ave->isActive() && !ave->isEmpty();
    aveClientName_->setText(on ? review_.clientName(ave->value(rw("Cliente")).toString()) : QString());
}

void TFImporPDA::showLookups()
{
    Dataset *rec = review_.table(DeviceReview::Rec);
    // With no current collection row, every lookup edit is cleared and the warning line hidden.
    const bool on = rec && rec->isActive() && !rec->isEmpty();
    const QString machine = on ? rec->value(rw("Maquina")).toString() : QString();
    const QString client = on ? rec->value(rw("CodLocal")).toString() : QString();
    QString model, permit;
    if (on)
        guarded(s_.msg(), [&] {
            // Model and permit stay empty when the machine code has no row in MAQUINAS or the
            // query fails; guarded reports the error.
            SqlQuery q(s_.db(), rw("SELECT Modelo, Permiso FROM MAQUINAS WHERE Codigo = :m"));
            q.bind(rw(":m"), machine).exec(rw("leyendo la máquina de la recaudación"));
            if (q.next()) {
                model = q.value(0).toString();
                permit = q.value(1).toString();
            }
        });
    const std::map<QString, QString> values{{rw("Maquina"), machine}, {rw("Modelo"), model}, {rw("Permiso"), permit},
                                            {rw("CodCliente"), client},
                                            {rw("NombreCli"), on ? review_.clientName(client) : QString()}};
    for (const auto &[name, edit] : lookups_)
        edit->setText(values.at(name));
    // A collection the posting would refuse says so where it is read.
    QString fault;
    if (on)
        guarded(s_.msg(), [&] { fault = review_.collectionFault(); });
    recFault_->setText(fault);
    recFault_->setVisible(!fault.isEmpty());
}

void TFImporPDA::updateButtons()
{
    // The settle and preview buttons follow canSettle, save follows canPost, and import needs only
    // a chosen device.
    const bool on = review_.canSettle();
    settle_->setEnabled(on);
    preview_->setEnabled(on);
    save_->setEnabled(review_.canPost());
    import_->setEnabled(!review_.device().isEmpty());
}

QLineEdit *TFImporPDA::lookup(const QString &name) const
{
    // A linear search through the lookup edits; nullptr when no edit has that name.
    for (const auto &[n, e] : lookups_)
        if (n == name)
            return e;
    return nullptr;
}

QWidget *TFImporPDA::collectionField(const QString &field) const
{
    // Same for the collection detail fields; nullptr for an unknown field.
    for (const auto &[w, f] : recFields_)
        if (f == field)
            return w;
    return nullptr;
}

void TFImporPDA::importar()
{
    const QString device = review_.device();
    if (device.isEmpty())
        return;
    std::optional<DeviceImport> imp;
    // If the import cannot be created, done is false, the loop is skipped and imp stays empty, so
    // the function returns after reloading the device.
    bool done = guarded(s_.msg(), [&] { imp.emplace(s_, ftp()); });
    // Each pass runs the import again. The loop ends when a run finishes without a refusal, when
    // an error is reported, or when the user declines setting a file aside. After a file is set
    // aside, the next pass continues with the device's later files.
    while (done) {
        // A file refused stops the device's later ones: the user may set it aside and go on.
        QString refusal;
        done = guarded(s_.msg(), [&] {
            WaitCursor wait;
            try {
                imp->run(device, android_->isChecked() ? DeviceType::Android : DeviceType::Iphone);
            } catch (const UserError &e) {
                // A UserError with no refused file is rethrown so guarded reports it as an
                // ordinary error.
                if (!imp->refusedFile())
                    throw;
                refusal = e.message();
            }
        });
        if (!done || refusal.isEmpty())
            break;
        const QString name = imp->refusedFile()->name;
        // Set to false first, so every break below marks the run as stopped.
        done = false;
        if (!s_.msg().confirm(DeviceImport::SetAsideQuestion.arg(refusal, name, kFolderSetAside)))
            break;
        QString copy;
        if (!guarded(s_.msg(), [&] { copy = imp->setAside(); }))
            break;
        s_.msg().information(DeviceImport::SetAsideDone.arg(name, kFolderSetAside, copy));
        done = true;
    }
    // Whatever was staged before a failure is shown too.
    guarded(s_.msg(), [&] { review_.chooseDevice(device); });
    if (!imp)
        return;
    // The run ends with what it did, also when it stopped at a file left where it was.
    const DeviceImport::Result &r = imp->result();
    // A stopped run that staged nothing, repeated nothing and recovered no posting ends silently,
    // for example when the first file's set-aside is declined.
    if (!done && r.staged.isEmpty() && r.repeated.isEmpty() && !r.recoveredPosting)
        return;
    if (r.recoveredPosting)
        s_.msg().information(PostedBefore.arg(device));
    // Imported events switch to the Planning page, which fires pageChanged if that page was not
    // already shown.
    if (r.events > 0)
        pages_->setCurrentIndex(int(DeviceReview::Page::Planning));
    s_.msg().information(DeviceImport::summary(device, r));
    // After the summary, the user is asked about the rows held back.
    decidirFilas();
}

void TFImporPDA::decidirFilas()
{
    const QString device = review_.device();
    if (device.isEmpty())
        return;
    QList<DeviceHeldRow> rows;
    // A read error or an empty list means there is nothing to ask.
    if (!guarded(s_.msg(), [&] { rows = heldRows(s_, device); }) || rows.isEmpty())
        return;
    // Without the right to change, the user is told so and every row stays held.
    if (!review_.mayChange()) {
        s_.msg().information(rw(ravelmon::Rights::NotAuthorised));
        return;
    }
    bool changed = false;
    for (const DeviceHeldRow &h : rows) {
        const QString where = h.file.isEmpty() ? h.why : rw("%1, línea %2: %3").arg(h.file).arg(h.line).arg(h.why);
        const MsgResult a = s_.msg().show(HeldRowQuestion.arg(h.name + rw("\n") + where), MsgKind::Confirmation, MsgButtons::YesNoCancel);
        // Cancel, or closing the question, stops the round; the rows not yet answered stay held.
        if (a != MsgResult::Yes && a != MsgResult::No)
            break;
        // Yes and No are both decisions, passed as true and false; an error stops the round.
        if (!guarded(s_.msg(), [&] { decideHeldRow(s_, device, h.id, a == MsgResult::Yes); }))
            break;
        changed = true;
    }
    // The staging is reloaded only if at least one row was decided.
    if (changed)
        guarded(s_.msg(), [&] { review_.chooseDevice(device); });
}

void TFImporPDA::grabar()
{
    const QString device = review_.device();
    if (device.isEmpty() || !review_.canPost())
        return;
    int collections = 0;
    bool posted = false;
    bool recovered = false;
    QStringList heldBack;
    // Held rows are decided before posting so the posting sees those decisions.
    decidirFilas();
    guarded(s_.msg(), [&] {
        // Pending edits are saved before the question. A "no" returns with posted false, so there
        // is no reload and no message.
        review_.postPending();
        if (!s_.msg().confirm(rw("¿Desea grabar los datos del dispositivo %1?").arg(device)))
            return;
        WaitCursor wait;
        DevicePosting posting(s_);
        collections = posting.post(device);
        recovered = posting.recovered();
        heldBack = posting.heldBack();
        posted = true;
    });
    if (!posted)
        return;
    // Reloaded after posting so the pages show what is still staged.
    guarded(s_.msg(), [&] { review_.chooseDevice(device); });
    if (recovered)
        s_.msg().information(PostedBefore.arg(device));
    else
        s_.msg().information(rw("Datos del dispositivo %1 grabados (%2)").arg(device, countOf(collections, rw("recaudación"), rw("recaudaciones"))));
    // What the posting held back waits for the user, who decides now or at the next import.
    if (!heldBack.isEmpty()) {
        s_.msg().warning(DevicePosting::HeldBack + heldBack.join(QLatin1Char('\n')));
        decidirFilas();
    }
}

void TFImporPDA::open(const OpenRequest &)
{
    // A failure here is reported, and the window still opens.
    guarded(s_.msg(), [&] { review_.prepareTelemetry(); });
    // Show: everything starts closed; the rights decide what is there at all.
    device_->setFocus();
    settle_->setEnabled(false);
    preview_->setEnabled(false);
    pages_->setCurrentIndex(0);
    // Without the rights, settle, preview and save are hidden altogether, and the export opener
    // follows exportAccess.
    const auto r = review_.rights();
    settle_->setVisible(r.settlement);
    preview_->setVisible(r.settlement);
    save_->setVisible(r.save);
    allowOpener(export_, r.exportAccess);
    showModal(*this);
}

void TFImporPDA::deviceChosen()
{
    // Errors are reported by guarded, and the buttons are updated either way.
    guarded(s_.msg(), [&] { review_.chooseDevice(device_->currentText()); });
    updateButtons();
}

void TFImporPDA::pageChanged(int index)
{
    guarded(s_.msg(), [&] {
        // Errors in changing page or rebinding are reported by guarded, leaving the earlier grids
        // or none.
        review_.setPage(DeviceReview::Page(index));
        // The ledgers open and close with the page.
        rebind();
    });
}

void TFImporPDA::cancelar()
{
    // Blocks currentTextChanged so deviceChosen does not run for the blank item; review_.abandon()
    // does the clearing instead.
    const QSignalBlocker block(device_);
    device_->setEnabled(true);
    device_->setCurrentIndex(0);
    device_->setFocus();
    review_.abandon();
    updateButtons();
}

void TFImporPDA::ayuda()
{
    windows_->open(rw("TFAyuda"), OpenRequest{0, presets({{preset::Topic, rw("PDAIN")}}), this});
}

// Returns nullopt when the question is dismissed, and true only when the second of the settlement
// choices is picked.
std::optional<bool> TFImporPDA::askDetail()
{
    QInputDialog d(this);
    d.setWindowTitle(DeviceSettlement::ChoiceCaption);
    d.setLabelText(DeviceSettlement::ChoicePrompt);
    d.setComboBoxItems(DeviceSettlement::choices());
    d.setComboBoxEditable(false);
    if (showModal(d) != QDialog::Accepted)
        return std::nullopt;
    return d.textValue() == DeviceSettlement::choices().at(1);
}

void TFImporPDA::liquidacion(int tag)
{
    guarded(s_.msg(), [&] {
        // Pending edits are saved so the settlement reads them.
        review_.postPending();
        const auto detail = chooseDetail();
        if (!detail)
            return;
        Dataset *rec = review_.table(DeviceReview::Rec);
        // The collector comes from the current collection row; it is empty when the table is not
        // open.
        const QString collector = rec && rec->isActive() ? rec->value(rw("Recaudador")).toString() : QString();
        DeviceSettlement st(s_, review_.device(), collector);
        for (const auto &unit : st.build(*detail)) {
            // Tag 0 outputs the units that preview; any other tag outputs those that print.
            if (tag == 0 ? unit->previews() : unit->prints())
                output(*unit->settlement, tag);
            // Detail reports are produced only when the detailed choice was made.
            if (*detail)
                outputDetail(unit->detailReports(), tag);
        }
    });
}

} // namespace ravelmon::collections
