/*
 * Runs the entry of a new collection. NewCollectionEntry holds the rules and the collection record
 * (reca), the clients hub supplies the client's machines, and ServerWait runs each act so that a
 * pending telemetry fetch can be waited on or given up. The constructor builds the machine grid,
 * the bound edits and the counter panels, then wires each button and edit to act. act runs the
 * handler through the wait, reloads the bound edits from the record and calls showState, which
 * enables, shows and fills the widgets from the entry's state. open sets the date and typed time
 * before showing; closing asks the entry and the wait first, and either can keep the window open.
 */
#include "new_collection_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "collections/new_collection.h"
#include "parties/clients_hub.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/open_request.h"
#include "platform/session.h"
#include "platform/ui/clickable_label.h"
#include "platform/ui/data_binder.h"
#include "platform/ui/dataset_model.h"
#include "platform/ui/input_edits.h"
#include "platform/guarded.h"
#include "platform/ui/window_registry.h"
#include "telemetry/telemetry_connection.h"
#include "telemetry/ui/server_state_bar.h"
#include "telemetry/ui/server_wait.h"

namespace ravelmon::collections {

namespace {

// Unnamed read-only box for values the rules compute and the user only reads.
QLineEdit *shown(QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setReadOnly(true);
    return e;
}

} // namespace

TFNuevaRec::TFNuevaRec(Session &s, parties::ClientsHub &hub, const WindowRegistry *windows, QWidget *parent)
    : QDialog(parent), s_(s), hub_(hub)
{
    setObjectName(QStringLiteral("TFNuevaRec"));
    setWindowTitle(QStringLiteral("Nueva Recaudación"));
    // entry_ is created first because the wait needs its server and the binder its record.
    entry_ = std::make_unique<NewCollectionEntry>(s, hub.TClientes(), hub.TMaquinas());
    wait_ = std::make_unique<telemetry::ServerWait>(s, *this, entry_->server());
    binder_ = new DataBinder(entry_->reca(), s.msg(), this);

    auto *lay = new QVBoxLayout(this);
    auto *title = new QLabel(QStringLiteral("RECAUDACIÓN"), this);
    title->setAlignment(Qt::AlignCenter);
    lay->addWidget(title);
    auto *middle = new QHBoxLayout;
    lay->addLayout(middle, 1);

    // Left: the client's machines and the three entry buttons.
    grid_ = new DbGrid(this);
    // Each pair gives a dataset field and the column header shown for it.
    grid_->setDataset(hub.TMaquinas(), {{QStringLiteral("Codigo"), QStringLiteral("Máquina")},
                                        {QStringLiteral("Modelo"), QStringLiteral("Modelo")},
                                        {QStringLiteral("Permiso"), QStringLiteral("Permiso")},
                                        {QStringLiteral("Margen"), QStringLiteral("Margen")}});
    middle->addWidget(grid_, 1);
    auto *buttons = new QVBoxLayout;
    // Buttons are appended to the column in the order they are created.
    const auto button = [this, buttons](const QString &text, const QString &hint) {
        auto *b = new QPushButton(text, this);
        b->setToolTip(hint);
        buttons->addWidget(b);
        return b;
    };
    BotonSelec = button(QStringLiteral("Seleccionar"), QStringLiteral("Selecciona la Máquina a Recaudar"));
    BotonGrabar = button(QStringLiteral("Grabar"), QStringLiteral("Guarda los cambios realizados en la actual Recaudación"));
    BotonCancelar = button(QStringLiteral("Cancelar"), QStringLiteral("Cancela la Recaudación introducida"));
    buttons->addStretch();
    middle->addLayout(buttons);

    // Right: the collection.
    auto *right = new QVBoxLayout;
    middle->addLayout(right, 2);
    auto *top = new QFormLayout;
    auto *zona = new QComboBox(this);
    // The leading empty item lets the combo show a record with no zone set.
    zona->addItems(QStringList{QString()} + columnTexts(s.db(), QStringLiteral("SELECT Zona FROM Zonas ORDER BY Zona")));
    auto *recaudador = new QComboBox(this);
    recaudador->addItems(QStringList{QString()} + columnTexts(s.db(), QStringLiteral("SELECT Codigo FROM Empleados ORDER BY Codigo")));
    binder_->bind(zona, QStringLiteral("Zona"));
    binder_->bind(recaudador, QStringLiteral("Recaudador"));
    top->addRow(QStringLiteral("Zona "), zona);
    top->addRow(QStringLiteral("Recaudador "), recaudador);
    // Not bound to the record: open writes fecha_ into it.
    fechaShown_ = shown(this);
    top->addRow(QStringLiteral("Fecha "), fechaShown_);
    EditHora = binder_->newEdit(QStringLiteral("Hora"), this);
    binder_->bind(EditHora, QStringLiteral("Hora"));
    top->addRow(QStringLiteral("Hora "), EditHora);
    maquinaShown_ = new QLabel(this);
    top->addRow(QStringLiteral("Máquina "), maquinaShown_);
    right->addLayout(top);

    // The two-counter panel, with the GPRS button between the last and the new readings.
    PanelB = new QWidget(this);
    // Row 0 holds the captions, row 1 the last readings with the GPRS button between them in
    // column 1, and row 2 the new readings.
    auto *pb = new QGridLayout(PanelB);
    pb->addWidget(new QLabel(QStringLiteral("Entrada"), PanelB), 0, 0);
    pb->addWidget(new QLabel(QStringLiteral("Salida"), PanelB), 0, 2);
    entrada1_ = new QLabel(PanelB);
    salida1_ = new QLabel(PanelB);
    pb->addWidget(entrada1_, 1, 0);
    pb->addWidget(salida1_, 1, 2);
    BotonGprs = new QToolButton(PanelB);
    BotonGprs->setText(QStringLiteral("GPRS"));
    BotonGprs->setToolTip(QStringLiteral("Obtener contadores GPRS de la fecha y hora"));
    pb->addWidget(BotonGprs, 1, 1);
    EditEntrada = new QLineEdit(PanelB);
    EditSalida = new QLineEdit(PanelB);
    binder_->bind(EditEntrada, QStringLiteral("Entrada"));
    binder_->bind(EditSalida, QStringLiteral("Salida"));
    pb->addWidget(EditEntrada, 2, 0);
    pb->addWidget(EditSalida, 2, 2);
    right->addWidget(PanelB);

    // One panel per count of entry counters of A and J machines.
    const char *jFields[] = {"Entrada", "EntradaAJ2", "EntradaAJ3"};
    // These panels hold no edits; showState makes visible only the one whose number matches the
    // current J count.
    for (int n = 0; n < 3; ++n) {
        PanelJ[size_t(n)] = new QWidget(this);
        PanelJ[size_t(n)]->setObjectName(QStringLiteral("PanelJ%1").arg(n + 1));
        PanelJ[size_t(n)]->hide();
        right->addWidget(PanelJ[size_t(n)]);
    }
    // The J panels share their edits: the one shown takes them.
    auto *pj = new QGridLayout;
    auto *jHost = new QWidget(this);
    jHost->setLayout(pj);
    // Column i holds the caption, the last reading and the new reading of the i-th J counter.
    for (int i = 0; i < 3; ++i) {
        jCaption_[size_t(i)] = new QLabel(jHost);
        jLast_[size_t(i)] = new QLabel(jHost);
        EditJ[size_t(i)] = new QLineEdit(jHost);
        binder_->bind(EditJ[size_t(i)], QLatin1String(jFields[i]));
        pj->addWidget(jCaption_[size_t(i)], 0, i);
        pj->addWidget(jLast_[size_t(i)], 1, i);
        pj->addWidget(EditJ[size_t(i)], 2, i);
    }
    jHost->hide();
    right->addWidget(jHost);

    auto *amounts = new QFormLayout;
    EditBruto = new QLineEdit(this);
    EditTasas = new QLineEdit(this);
    // Only the two amounts the user types get the Amount rule; the boxes below are computed and
    // read-only.
    binder_->bind(EditBruto, QStringLiteral("EurBruto"), TextRule::Amount);
    binder_->bind(EditTasas, QStringLiteral("EurTasas"), TextRule::Amount);
    amounts->addRow(QStringLiteral("Importe Bruto "), EditBruto);
    amounts->addRow(QStringLiteral("Tasas  "), EditTasas);
    const std::pair<const char *, const char *> readOnly[] = {
        {"Fallos ", "Picos"}, {"Empresa ", "EurEmpresa"}, {"Diferencia ", "Diferencia"}, {"Pruebas ", "Pruebas"},
        {"Premios % ", "Premios"}, {"Días ", "DiasMedias"}, {"Media ", "MediaDia"}};
    for (const auto &[caption, field] : readOnly) {
        auto *e = shown(this);
        binder_->bind(e, QLatin1String(field));
        amounts->addRow(QString::fromUtf8(caption), e);
    }
    auto *local = shown(this);
    binder_->bind(local, QStringLiteral("EurLocal"));
    auto *localCaption = new ClickableLabel(QStringLiteral("Local "), this);
    amounts->addRow(localCaption, local);
    jackCaption_ = new QLabel(QStringLiteral("JackPot "), this);
    // The text is replaced by showState with the entry's jackpot text, and the row is shown only
    // when the entry says so.
    jackAmount_ = new QLabel(QStringLiteral("0"), this);
    amounts->addRow(jackCaption_, jackAmount_);
    right->addLayout(amounts);

    auto *bottom = new QHBoxLayout;
    RedondeoTasas = new QCheckBox(QStringLiteral("Redondeo de Tasas"), this);
    // Rounding starts on, and its state is passed to the entry only when Seleccionar is pressed,
    // so a change after the pick is not applied until the next one.
    RedondeoTasas->setChecked(true);
    bottom->addWidget(RedondeoTasas);
    devolCaption_ = new QLabel(QStringLiteral("Devolución Préstamo "), this);
    // The repayment is not bound to the record; it is handed to the entry only when saving.
    EditDevolucion = new MoneyEdit(s_.msg(), this, QStringLiteral("EditDevolucion"));
    bottom->addWidget(devolCaption_);
    bottom->addWidget(EditDevolucion);
    BotonArqueo = new QPushButton(QStringLiteral("Arqueo"), this);
    BotonArqueo->setToolTip(QStringLiteral("Introducir desglose de Recaudación "));
    bottom->addWidget(BotonArqueo);
    bottom->addStretch();
    BotonCerrar = new QPushButton(QStringLiteral("Cerrar"), this);
    bottom->addWidget(BotonCerrar);
    // The status line comes from the wait, which keeps it up to date while a fetch runs.
    EstadoServidor = wait_->line();
    lay->addWidget(EstadoServidor);
    lay->addLayout(bottom);
    // While the board's counters are read only the line ("Cancelar") and "Cerrar" answer.
    wait_->holdAllBut({BotonCerrar});

    // Wiring: every act goes to the rules, then the window shows what they left.
    connect(BotonSelec, &QPushButton::clicked, this, [this] {
        act([this] {
            entry_->setRoundTaxes(RedondeoTasas->isChecked());
            // The pick uses the date and typed time that open stored.
            entry_->pick(fecha_, horaTyped_);
        }, true);
    });
    connect(BotonGrabar, &QPushButton::clicked, this, [this] {
        // The repayment as shown; one that is no amount is said, once, and nothing is saved.
        if (!EditDevolucion->commitTyping())
            return;
        // The readings and amounts as shown: one refused is said, not saved with what the
        // collection held before it.
        if (!binder_->commitTyping())
            return;
        // The repayment is cleared only after a save that succeeds, so a failed save keeps it for
        // the next try.
        act([this] {
            entry_->setRepayment(EditDevolucion->money());
            if (entry_->save())
                EditDevolucion->setMoney(Money());
        });
    });
    connect(BotonCancelar, &QPushButton::clicked, this, [this] { act([this] { entry_->cancel(); }); });
    connect(BotonGprs, &QToolButton::clicked, this, [this] { act([this] { entry_->fetch(); }, true); });
    connect(BotonCerrar, &QPushButton::clicked, this, &QDialog::close);
    connect(localCaption, &ClickableLabel::clicked, this, [this] { act([this] { entry_->toggleLocalCaption(); }); });
    // Leaving either reading box lets the rules recompute from the new readings.
    for (auto *e : {EditEntrada, EditSalida})
        connect(e, &QLineEdit::editingFinished, this, [this] { act([this] { entry_->readingLeft(); }); });
    for (auto *e : EditJ)
        connect(e, &QLineEdit::editingFinished, this, [this] { act([this] { entry_->jReadingLeft(); }); });
    for (auto *e : {EditBruto, EditTasas})
        connect(e, &QLineEdit::editingFinished, this, [this] { act([this] { entry_->amountsLeft(); }); });
    // The cash count is its own window; the button waits for it to be registered.
    bindOpener(BotonArqueo, windows, QStringLiteral("TFArqueos"), [this, windows] {
        // After the cash count window is opened, amountsLeft lets the rules recompute the amounts.
        act([this, windows] {
            windows->open(QStringLiteral("TFArqueos"), OpenRequest{2, {}, this});
            entry_->amountsLeft();
        });
    });
    // Kept so showState can show or hide the shared J edits as one block.
    jHost_ = jHost;
    // The filter covers every box in which the rules may leave a bare 0.
    for (QLineEdit *e : {EditEntrada, EditSalida, EditJ[0], EditJ[1], EditJ[2], EditBruto, EditTasas})
        e->installEventFilter(this);
    // Before open there is no entry in progress, so this enables the grid and Seleccionar and
    // disables the rest.
    showState();
}

bool TFNuevaRec::eventFilter(QObject *watched, QEvent *event)
{
    // A box holding only the 0 the rules put there takes what the user types in its place,
    // however the cursor came in ("0" + "670" must not become "6700").
    if (event->type() == QEvent::FocusIn)
        if (auto *e = qobject_cast<QLineEdit *>(watched); e && e->text().trimmed() == QLatin1String("0"))
            QTimer::singleShot(0, e, [e] {
                if (e->hasFocus() && e->text().trimmed() == QLatin1String("0"))
                    e->selectAll();
            });
    // The event is never consumed; the filter only arranges the selection.
    return QDialog::eventFilter(watched, event);
}

TFNuevaRec::~TFNuevaRec() = default;

void TFNuevaRec::open(const OpenRequest &request)
{
    // The date falls back to the session's today; a missing time preset leaves the typed time
    // empty.
    fecha_ = request.preset(preset::Date, s_.today()).toDate();
    horaTyped_ = request.preset(preset::Time).toString();
    fechaShown_->setText(fecha_.toString(QStringLiteral("dd/MM/yyyy")));
    // Shown again so the window matches the entry's state before it becomes modal.
    showState();
    showModal(*this);
}

void TFNuevaRec::done(int r)
{
    // A fetch waiting for the server gives its wait up; the window closes once it has ended.
    if (!wait_->mayClose(r))
        return;
    QDialog::done(r);
}

void TFNuevaRec::act(const std::function<void()> &handler, bool placeFocus)
{
    wait_->act(handler);
    // Refreshed after every handler, because the rules write into the record and the edits would
    // otherwise show stale values.
    binder_->refresh();
    showState();
    // Only a pick or a fetch moves the cursor: leaving a box must not pull it back there.
    if (placeFocus && entry_->entering()) {
        switch (entry_->focus()) {
        case EntryFocus::NewEntrada: EditEntrada->setFocus(); break;
        case EntryFocus::FirstJCounter: EditJ[0]->setFocus(); break;
        case EntryFocus::ImporteBruto: EditBruto->setFocus(); break;
        case EntryFocus::None: break;
        }
    }
}

void TFNuevaRec::showState()
{
    const bool entering = entry_->entering();
    // While entering, the grid and Seleccionar are disabled, so the machine cannot change in
    // mid-entry.
    grid_->setEnabled(!entering);
    BotonSelec->setEnabled(!entering);
    for (QWidget *w : std::initializer_list<QWidget *>{BotonGrabar, BotonCancelar, BotonGprs})
        w->setEnabled(entering);
    allowOpener(BotonArqueo, entering);
    Dataset &m = hub_.TMaquinas();
    // Without an active, non-empty machine dataset the last readings are blanked rather than read.
    const bool onMachine = m.isActive() && !m.isEmpty();
    maquinaShown_->setText(entering && onMachine ? m.value(QStringLiteral("Codigo")).toString() + QStringLiteral("  ")
                                                       + m.value(QStringLiteral("Modelo")).toString()
                                                 : QString());
    entrada1_->setText(onMachine ? m.field(QStringLiteral("Entrada1")).displayText() : QString());
    salida1_->setText(onMachine ? m.field(QStringLiteral("Salida1")).displayText() : QString());

    const CounterPanel panel = entry_->panel();
    // js is the number of J counters, 0 for the two-counter panel; for J2, js is 2: panel B is
    // hidden, the J block and PanelJ2 are shown, columns 0 and 1 are visible and column 2 is
    // hidden.
    const int js = panel == CounterPanel::J1 ? 1 : panel == CounterPanel::J2 ? 2 : panel == CounterPanel::J3 ? 3 : 0;
    PanelB->setVisible(js == 0);
    jHost_->setVisible(js > 0);
    // The first J column shows Entrada1, the same last reading panel B shows for entry.
    const char *lastFields[] = {"Entrada1", "EntradaAJ2", "EntradaAJ3"};
    for (int i = 0; i < 3; ++i) {
        PanelJ[size_t(i)]->setVisible(js == i + 1);
        const bool on = i < js;
        jCaption_[size_t(i)]->setVisible(on);
        jLast_[size_t(i)]->setVisible(on);
        EditJ[size_t(i)]->setVisible(on);
        if (on) {
            // QStringList::value gives an empty caption when the entry supplies fewer captions
            // than columns.
            jCaption_[size_t(i)]->setText(entry_->panelCaptions().value(i));
            jLast_[size_t(i)]->setText(onMachine ? m.field(QLatin1String(lastFields[i])).displayText() : QString());
        }
    }
    jackCaption_->setVisible(entry_->jackpotShown());
    jackAmount_->setVisible(entry_->jackpotShown());
    jackAmount_->setText(entry_->jackpotText());
    devolCaption_->setVisible(entry_->repaymentShown());
    EditDevolucion->setVisible(entry_->repaymentShown());
}

void TFNuevaRec::closeEvent(QCloseEvent *e)
{
    bool closes = true;
    // closes starts true, so if requestClose fails inside guarded the window still closes; only an
    // explicit false keeps it open.
    guarded(s_.msg(), [&] { closes = entry_->requestClose(); });
    if (!closes) {
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

} // namespace ravelmon::collections
