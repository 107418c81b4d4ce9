/*
 * Builds and runs two route listing windows, route preparation and the collection check, which
 * share the helpers of the anonymous namespace. Each constructor fills its filter combos from the
 * session database and lays out a hidden gauge, the ServerWait line and Pantalla/Impresora/Cerrar
 * buttons. A button click reads the controls into the hub's choice, then hands a fill and a
 * listing factory to fillAndPrint inside ServerWait::act. fillAndPrint shows the gauge under the
 * wait cursor while the hub fills its rows, then prints or previews the listing.
 * registerRouteWindows adds both windows to the registry under their class names.
 */
#include "route_windows.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QFormLayout>
#include <QGuiApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "platform/database.h"
#include "platform/errors.h"
#include "platform/guarded.h"
#include "platform/session.h"
#include "platform/ui/input_edits.h"
#include "platform/ui/mi_previo.h"
#include "platform/ui/window_registry.h"
#include "platform/wait_cursor.h"
#include "telemetry/route_reports.h"
#include "telemetry/telemetry_connection.h"
#include "telemetry/ui/server_state_bar.h"
#include "telemetry/ui/server_wait.h"

namespace ravelmon::telemetry {

namespace {

// The Delete key clears a filter's choice.
class ClearOnDelete : public QObject {
public:
    using QObject::QObject;
    // Only QComboBoxes may carry this filter, and filterCombos installs it on its four combos
    // alone. Delete selects index 0, the empty item each combo starts with, and the key is
    // consumed; every other event goes on to the combo.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete) {
            static_cast<QComboBox *>(watched)->setCurrentIndex(0);
            return true;
        }
        return false;
    }
};

// The four combos made by filterCombos, which each window copies into its fields of the same
// names.
struct Filters {
    LookupCombo *empresa, *zona, *recaudador, *tecnico;
};

// The four filter drop-downs, each starting empty, in a form.
Filters filterCombos(Session &s, QWidget *parent, QFormLayout *form)
{
    // One filter object serves all four combos, and it is parented to their parent so it lives as
    // long as they do.
    auto *clear = new ClearOnDelete(parent);
    auto combo = [&](const char *name, const QString &label, const QString &hint, const QStringList &items) {
        auto *c = new LookupCombo(parent, QString::fromLatin1(name));
        // The leading empty item is index 0, so a combo starts with no choice and its
        // currentText() reads as an empty string.
        c->setItems(QStringList{QString()} + items);
        c->setToolTip(hint);
        c->setMinimumContentsLength(12);
        c->installEventFilter(clear);
        form->addRow(label, c);
        return c;
    };
    // The employee codes are read once and offered both as collector and as technician.
    const QStringList staff = columnTexts(s.db(), QStringLiteral("SELECT Codigo FROM Empleados ORDER BY Codigo"));
    Filters f;
    f.empresa = combo("EditEmpresa", QStringLiteral("Control  "), QStringLiteral("Empresa  (opcional)"),
                      columnTexts(s.db(), QStringLiteral("SELECT Control FROM Empresa ORDER BY Control")));
    f.zona = combo("EditZona", QStringLiteral("Zona "), QStringLiteral("Zona de Recaudación (opcional)"),
                   columnTexts(s.db(), QStringLiteral("SELECT Zona FROM Zonas ORDER BY Zona")));
    f.recaudador = combo("EditRecaudador", QStringLiteral("Recaudador "), QStringLiteral("Recaudador (opcional)"), staff);
    f.tecnico = combo("EditTecnico", QStringLiteral("Técnico "), QStringLiteral("Técnico (opcional)"), staff);
    return f;
}

QPushButton *button(QWidget *parent, const char *name, const QString &text, const QString &hint)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(hint);
    return b;
}

// The buttons go on the left in the order given, then a stretch, then the close button at the
// right edge.
QHBoxLayout *buttonRow(std::initializer_list<QPushButton *> left, QPushButton *close)
{
    auto *row = new QHBoxLayout;
    for (QPushButton *b : left)
        row->addWidget(b);
    row->addStretch();
    row->addWidget(close);
    return row;
}

// The gauge while the work table fills: the window answers between machines.
std::function<void(int, int)> gauge(QProgressBar *bar)
{
    return [bar](int done, int total) {
        // A QProgressBar whose minimum and maximum are both 0 becomes a busy indicator, so a total
        // of 0 still gives a maximum of 1. For 0 of 0 the bar shows empty; for 3 of 12 it shows a
        // quarter.
        bar->setMaximum(std::max(total, 1));
        bar->setValue(done);
        // Processing events here repaints the bar but also lets clicks through in the middle of
        // the fill, which is why runListing checks acting() first.
        QCoreApplication::processEvents();
    };
}

// Runs a fill under the wait cursor with the gauge shown, then prints or previews.
template <typename Fill, typename Make>
void fillAndPrint(Session &s, QDialog *d, QProgressBar *bar, int tag, Fill fill, Make make)
{
    // Errors from the fill, from the listing factory or from printing are caught by guarded and
    // reported through the session's messages.
    guarded(s.msg(), [&] {
        std::optional<std::vector<QVariantMap>> rows;
        {
            // The inner scope ends the wait cursor and hides the gauge before the listing is made,
            // so a preview opens without them.
            WaitCursor wait;
            bar->setValue(0);
            bar->show();
            // Hide's destructor also hides the gauge when fill throws, as the stack unwinds.
            struct Hide {
                QProgressBar *b;
                ~Hide() { b->hide(); }
            } hide{bar};
            rows = fill(gauge(bar));
        }
        // A fill that returns no rows object stops here. An empty vector still goes on to the
        // listing and is printed.
        if (!rows)
            return;
        // The rows are moved into the listing. tag is passed unchanged to printOrPreview: 0 from
        // Pantalla, 1 from Impresora.
        auto listing = make(std::move(*rows));
        report::printOrPreview(s, listing->layout(), tag, d);
    });
}

} // namespace

// ------------------------------------------------------------------ route preparation

TFSelPreparacionRuta::TFSelPreparacionRuta(Session &s, QWidget *parent)
    : QDialog(parent), s_(s), hub_(std::make_unique<PreparacionRuta>(s)),
      wait_(std::make_unique<ServerWait>(s, *this, hub_->conexion()))
{
    // hub_ is initialised before wait_ because wait_ reads through hub_->conexion(). The members
    // are declared in that order, which is the order that counts for initialisation.
    setObjectName(QStringLiteral("TFSelPreparacionRuta"));
    setWindowTitle(QStringLiteral("Listado de preparación de ruta"));
    auto *rows = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    rows->addLayout(top);

    auto *form = new QFormLayout;
    top->addLayout(form);
    const Filters f = filterCombos(s, this, form);
    EditEmpresa = f.empresa;
    EditZona = f.zona;
    EditRecaudador = f.recaudador;
    EditTecnico = f.tecnico;

    auto *alarms = new QGroupBox(QStringLiteral(" Incluir además locales con"), this);
    auto *al = new QVBoxLayout(alarms);
    auto *days = new QHBoxLayout;
    cbRecaudaDias = new QCheckBox(QStringLiteral(" Ult. recaudación hace mas de                 días"), alarms);
    cbRecaudaDias->setObjectName(QStringLiteral("cbRecaudaDias"));
    // The day count starts at 7 and goes into the choice as raw text (readChoice).
    eDias = new QLineEdit(QStringLiteral("7"), alarms);
    eDias->setObjectName(QStringLiteral("eDias"));
    eDias->setMaximumWidth(50);
    days->addWidget(cbRecaudaDias);
    days->addWidget(eDias);
    days->addStretch();
    al->addLayout(days);
    auto check = [&](const char *name, const QString &text) {
        auto *c = new QCheckBox(text, alarms);
        c->setObjectName(QString::fromLatin1(name));
        al->addWidget(c);
        return c;
    };
    cbRecaudacion = check("cbRecaudacion", QStringLiteral(" Alarmas de recaudación"));
    cbHopper = check("cbHopper", QStringLiteral(" Alarmas hopper mínimo"));
    cbEfectivo = check("cbEfectivo", QStringLiteral(" Alarmas de efectivo"));
    top->addWidget(alarms);

    auto *options = new QHBoxLayout;
    rows->addLayout(options);
    // Each radio's id is its position in items, and the first radio starts checked, so a group
    // begins with id 0.
    auto radios = [&](const QString &title, const QStringList &items, QButtonGroup *&group) {
        auto *box = new QGroupBox(title, this);
        auto *bl = new QVBoxLayout(box);
        group = new QButtonGroup(this);
        for (int i = 0; i < items.size(); ++i) {
            auto *r = new QRadioButton(items[i], box);
            group->addButton(r, i);
            bl->addWidget(r);
        }
        group->button(0)->setChecked(true);
        options->addWidget(box);
        return bl;
    };
    // OrdenPor ids: 0 Nombre local, 1 Total del local, 2 Zona. readChoice copies the checked id
    // into the choice's orden.
    QVBoxLayout *orderLayout = radios(QStringLiteral("Ordenar por"), {QStringLiteral(" Nombre local"), QStringLiteral(" Total del local"), QStringLiteral(" Zona")}, OrdenPor);
    // "Pag." starts hidden because the starting order is Nombre local; the OrdenPor handler shows
    // it only for OrdenZona.
    cbPagina = new QCheckBox(QStringLiteral("Pag."), this);
    cbPagina->setObjectName(QStringLiteral("cbPagina"));
    cbPagina->setVisible(false);
    orderLayout->addWidget(cbPagina);
    // In readChoice, rgMostrar id 1 (Total efectivo) sets totalEfectivo and id 0 (Recaudación)
    // clears it.
    radios(QStringLiteral("Mostrar"), {QStringLiteral(" Recaudación"), QStringLiteral(" Total efectivo")}, rgMostrar);

    Barra = new QProgressBar(this);
    Barra->setObjectName(QStringLiteral("Barra"));
    Barra->hide();
    rows->addWidget(Barra);
    // The server line belongs to wait_; here it is only placed in the layout.
    EstadoServidor = wait_->line();
    rows->addWidget(EstadoServidor);
    Pantalla = button(this, "Pantalla", QStringLiteral("&Pantalla"), QStringLiteral("Visualizar o Exportar el Listado"));
    Impresora = button(this, "Impresora", QStringLiteral("&Impresora"), QStringLiteral("Imprimir el Listado"));
    Cerrar = button(this, "Cerrar", QStringLiteral("&Cerrar"), QStringLiteral("Cerrar"));
    rows->addLayout(buttonRow({Pantalla, Impresora}, Cerrar));
    // While the boards are read only the line ("Cancelar") and "Cerrar" answer.
    wait_->holdAllBut({Cerrar});
    // waiting() joins the handlers that RemoteReads calls when a read starts or stops waiting on
    // the server.
    wait_->reads().onWaiting.push_back([this](bool on) { waiting(on); });

    // A new order clears "Pag.", which only the zone order offers.
    connect(OrdenPor, &QButtonGroup::idClicked, this, [this](int id) {
        cbPagina->setChecked(false);
        cbPagina->setVisible(id == OrdenZona);
    });
    connect(Pantalla, &QPushButton::clicked, this, [this] { runListing(0); });
    connect(Impresora, &QPushButton::clicked, this, [this] { runListing(1); });
    connect(Cerrar, &QPushButton::clicked, this, &QDialog::reject);
}

TFSelPreparacionRuta::~TFSelPreparacionRuta() = default;

void TFSelPreparacionRuta::open(const OpenRequest &)
{
    // After showModal, the wait is stopped before deleteLater, so no ServerWait work goes on for a
    // window queued for deletion.
    showModal(*this);
    wait_->stop();
    deleteLater();
}

void TFSelPreparacionRuta::done(int r)
{
    // A run waiting for the server gives its wait up; the window closes once it has ended.
    if (!wait_->mayClose(r))
        return;
    QDialog::done(r);
}

// Qt keeps override cursors on a stack. Turning on pushes an arrow, and turning off pops it, which
// restores whatever cursor was in force before.
void TFSelPreparacionRuta::waiting(bool on)
{
    // The window answers meanwhile: the pointer is not the hourglass of the run.
    if (on)
        QGuiApplication::setOverrideCursor(QCursor(Qt::ArrowCursor));
    else
        QGuiApplication::restoreOverrideCursor();
}

void TFSelPreparacionRuta::readChoice()
{
    // The controls are written straight into the hub's own choice; runListing then copies it for
    // the listing.
    RouteChoice &c = hub_->choice();
    c.empresa = EditEmpresa->currentText();
    c.zona = EditZona->currentText();
    c.recaudador = EditRecaudador->currentText();
    c.tecnico = EditTecnico->currentText();
    c.alarmaDias = cbRecaudaDias->isChecked();
    c.dias = eDias->text();
    c.alarmaRecauda = cbRecaudacion->isChecked();
    c.alarmaHopper = cbHopper->isChecked();
    c.alarmaEfectivo = cbEfectivo->isChecked();
    c.orden = OrdenPor->checkedId();
    c.pagina = cbPagina->isChecked();
    c.totalEfectivo = rgMostrar->checkedId() == 1;
}

void TFSelPreparacionRuta::runListing(int tag)
{
    // The gauge lets clicks in while the work table fills: one run at a time.
    if (wait_->acting())
        return;
    // The choice and the headings are copied before the run, so the listing is built from the
    // values of this click even while events are processed during the fill.
    readChoice();
    const RouteChoice c = hub_->choice();
    const RouteHeadings h = hub_->headings();
    // The handler given to act is the run that acting() reports, so a second click is ignored
    // until this one has ended.
    wait_->act([&] {
        fillAndPrint(
            s_, this, Barra, tag, [this](const PreparacionRuta::Progress &p) { return hub_->run(p); },
            [&](std::vector<QVariantMap> rows) -> std::unique_ptr<TelemetryListing> {
                // Closed while the table filled: no listing after it.
                if (wait_->closing())
                    throw Abort();
                // The zone order picks the zone layout, the only layout given the "Pag." flag;
                // every other order uses TFLisPreparacion.
                if (c.orden == OrdenZona)
                    return std::make_unique<TFLisPreparacionZona>(s_, std::move(rows), h, c.totalEfectivo, c.pagina);
                return std::make_unique<TFLisPreparacion>(s_, std::move(rows), h, c.totalEfectivo);
            });
    });
}

// ------------------------------------------------------------------ collection check

TFSelComprobacion::TFSelComprobacion(Session &s, QWidget *parent)
    : QDialog(parent), s_(s), hub_(std::make_unique<ComprobacionRecaudaciones>(s)),
      wait_(std::make_unique<ServerWait>(s, *this, hub_->conexion()))
{
    // Built like the route preparation window, with a period in place of alarms and orders. hub_
    // again comes before wait_, which reads through the hub's connection.
    setObjectName(QStringLiteral("TFSelComprobacion"));
    setWindowTitle(QStringLiteral("Listado de comprobación de recaudaciones"));
    auto *rows = new QVBoxLayout(this);

    // datePeriodBox sets DesdeFecha and HastaFecha through its parameters, and open() and
    // runListing use them afterwards.
    rows->addWidget(datePeriodBox(s_.msg(), QStringLiteral(" Periodo"), this, DesdeFecha, HastaFecha));

    auto *filters = new QGroupBox(QStringLiteral(" Filtros de selección"), this);
    auto *form = new QFormLayout(filters);
    const Filters f = filterCombos(s, filters, form);
    EditEmpresa = f.empresa;
    EditZona = f.zona;
    EditRecaudador = f.recaudador;
    EditTecnico = f.tecnico;
    rows->addWidget(filters);
    rows->addWidget(new QLabel(QStringLiteral("Aviso: Se mostrará sólo la última recaudación del periodo"), this));

    Barra = new QProgressBar(this);
    Barra->setObjectName(QStringLiteral("Barra"));
    Barra->hide();
    rows->addWidget(Barra);
    EstadoServidor = wait_->line();
    rows->addWidget(EstadoServidor);
    Pantalla = button(this, "Pantalla", QStringLiteral("&Pantalla"), QStringLiteral("Visualizar o Exportar el Listado"));
    BImpresora = button(this, "BImpresora", QStringLiteral("&Impresora"), QStringLiteral("Imprimir el Listado"));
    BotonNo = button(this, "BotonNo", QStringLiteral("&Cerrar"), QStringLiteral("Cerrar"));
    rows->addLayout(buttonRow({Pantalla, BImpresora}, BotonNo));
    // While the readings between collections are read only the line ("Cancelar") and "Cerrar" answer.
    wait_->holdAllBut({BotonNo});
    wait_->reads().onWaiting.push_back([this](bool on) { waiting(on); });
    connect(Pantalla, &QPushButton::clicked, this, [this] { runListing(0); });
    connect(BImpresora, &QPushButton::clicked, this, [this] { runListing(1); });
    connect(BotonNo, &QPushButton::clicked, this, &QDialog::reject);
}

TFSelComprobacion::~TFSelComprobacion() = default;

void TFSelComprobacion::open(const OpenRequest &)
{
    // Each opening starts with both dates on the session's today, which gives a one-day period.
    DesdeFecha->setDate(s_.today());
    HastaFecha->setDate(s_.today());
    showModal(*this);
    wait_->stop();
    deleteLater();
}

void TFSelComprobacion::done(int r)
{
    // A run waiting for the server gives its wait up; the window closes once it has ended.
    if (!wait_->mayClose(r))
        return;
    QDialog::done(r);
}

void TFSelComprobacion::waiting(bool on)
{
    // The window answers meanwhile: the pointer is not the hourglass of the run.
    if (on)
        QGuiApplication::setOverrideCursor(QCursor(Qt::ArrowCursor));
    else
        QGuiApplication::restoreOverrideCursor();
}

void TFSelComprobacion::runListing(int tag)
{
    // The gauge lets clicks in while the work table fills: one run at a time.
    if (wait_->acting())
        return;
    // The run stops when datesTaken refuses either date; it is given the session's messages to
    // report with.
    if (!datesTaken(s_.msg(), {DesdeFecha, HastaFecha}))
        return;
    CheckChoice &c = hub_->choice();
    // value_or(QDate()) gives an invalid QDate for a box that holds no date.
    c.desde = DesdeFecha->date().value_or(QDate());
    c.hasta = HastaFecha->date().value_or(QDate());
    c.empresa = EditEmpresa->currentText();
    c.zona = EditZona->currentText();
    c.recaudador = EditRecaudador->currentText();
    c.tecnico = EditTecnico->currentText();
    // Unlike the route window, the choice is written here but not copied; only the headings are
    // copied for the listing.
    const QStringList h = hub_->headings();
    wait_->act([&] {
        fillAndPrint(
            s_, this, Barra, tag, [this](const ComprobacionRecaudaciones::Progress &p) { return hub_->run(p); },
            [&](std::vector<QVariantMap> rows) -> std::unique_ptr<TelemetryListing> {
                // Closed while the table filled: no listing after it.
                if (wait_->closing())
                    throw Abort();
                return std::make_unique<TFLisComprobacion>(s_, std::move(rows), h);
            });
    });
}

// ------------------------------------------------------------------ registration

void registerRouteWindows(WindowRegistry &windows, Session &s)
{
    // Each name is registered with freshOpener and a factory that builds the window on the
    // session, with the request's parent.
    windows.add(QStringLiteral("TFSelPreparacionRuta"),
                freshOpener<TFSelPreparacionRuta>([&s](const OpenRequest &r) { return new TFSelPreparacionRuta(s, r.parent); }));
    windows.add(QStringLiteral("TFSelComprobacion"),
                freshOpener<TFSelComprobacion>([&s](const OpenRequest &r) { return new TFSelComprobacion(s, r.parent); }));
}

} // namespace ravelmon::telemetry
