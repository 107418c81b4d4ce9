/*
 * Builds three tax dialogs and registers them, together with the return and rates windows, under
 * their window names. TFSelTasas gathers a company, period, year, four amounts and optional client
 * and machine codes into a GamingTaxRequest. It then has prepareGamingTax count the rows and
 * previews or prints TFLisTasasComunidad. TFEnlaceContable binds the sub-account codes of an
 * AccountingLinks dataset to line edits. TFSelMancha2 fills the model 045 boxes with defaults, can
 * list a company's machines in a range beside them, and previews a TFMancha6 built from the boxes
 * and the print adjustments. Each dialog runs modally from open and then schedules its own
 * deletion.
 */
#include "tax_windows.h"

#include "tax_return_windows.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "invoicing/ui/record_foot.h"
#include "invoicing/ui/tax_return_windows.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/errors.h"
#include "platform/guarded.h"
#include "platform/open_request.h"
#include "platform/session.h"
#include "platform/ui/data_binder.h"
#include "platform/ui/db_navigator.h"
#include "platform/ui/heading.h"
#include "platform/ui/input_edits.h"
#include "platform/ui/mi_previo.h"
#include "platform/ui/selector_button.h"
#include "platform/ui/window_registry.h"
#include "platform/wait_cursor.h"

namespace ravelmon::invoicing {

namespace {

// A maxLength of 0 or less leaves Qt's default limit, which is how the unlimited boxes further
// down are made.
QLineEdit *namedEdit(QWidget *parent, const char *name, int maxLength = 0)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    if (maxLength > 0)
        e->setMaxLength(maxLength);
    return e;
}

// The amount an amount box shows; one it does not take is said, once, and stops.
Money shownAmount(MoneyEdit *e)
{
    // Throwing Abort instead of returning stops a caller that fills several amounts at the first
    // refused one. Every caller here runs inside guarded, so nothing is built from a partial
    // request.
    if (!e->commitTyping())
        throw Abort();
    return e->money();
}

// Companies sorted by Control; shared by the gaming-tax and model 045 dialogs.
QStringList companyCodes(Session &s)
{
    return columnTexts(s.db(), QStringLiteral("SELECT Control FROM Empresa ORDER BY Control"));
}

} // namespace

// ------------------------------------------------------------------ gaming tax

TFSelTasas::TFSelTasas(Session &s, const WindowRegistry *windows, QWidget *parent) : QDialog(parent), s_(s), windows_(windows)
{
    setObjectName(QStringLiteral("TFSelTasas"));
    setWindowTitle(QStringLiteral("Listado de Tasas"));
    auto *lay = new QVBoxLayout(this);

    auto *tipo = new QGroupBox(QStringLiteral(" Tipo de listado"), this);
    auto *tl = new QVBoxLayout(tipo);
    // The group holds a single option, "Por Provincias", with id 0, checked from the start.
    RadioTipo = new QButtonGroup(this);
    auto *provincias = new QRadioButton(QStringLiteral("Por Provincias"), tipo);
    provincias->setChecked(true);
    RadioTipo->addButton(provincias, 0);
    tl->addWidget(provincias);
    lay->addWidget(tipo);

    auto *datos = new QGroupBox(this);
    auto *g = new QGridLayout(datos);
    EditEmpresa = new QComboBox(datos);
    EditEmpresa->setObjectName(QStringLiteral("EditEmpresa"));
    g->addWidget(new QLabel(QStringLiteral("Empresa "), datos), 0, 0);
    g->addWidget(EditEmpresa, 0, 1, 1, 2);
    EditTrimestre = new QComboBox(datos);
    EditTrimestre->setObjectName(QStringLiteral("EditTrimestre"));
    EditTrimestre->addItems(accrualPeriods());
    EditEjercicio = new WholeSpinBox(s_.msg(), datos);
    EditEjercicio->setObjectName(QStringLiteral("EditEjercicio"));
    // The range starts at 0, and the special value text shows 0 as a blank box. The current year
    // is the default.
    EditEjercicio->setRange(0, 9999);
    EditEjercicio->setSpecialValueText(QStringLiteral(" "));
    EditEjercicio->setValue(s_.today().year());
    g->addWidget(new QLabel(QStringLiteral("Periodo de devengos "), datos), 1, 0);
    g->addWidget(EditTrimestre, 1, 1);
    g->addWidget(EditEjercicio, 1, 2);
    g->addWidget(new QLabel(QStringLiteral("Trimestre"), datos), 2, 1);
    g->addWidget(new QLabel(QStringLiteral("Semestre"), datos), 2, 2);
    EditImporteTrimestreNormal = new MoneyEdit(s_.msg(), datos, QStringLiteral("EditImporteTrimestreNormal"));
    EditImporteSemestreNormal = new MoneyEdit(s_.msg(), datos, QStringLiteral("EditImporteSemestreNormal"));
    EditImporteTrimestreBaja = new MoneyEdit(s_.msg(), datos, QStringLiteral("EditImporteTrimestreBaja"));
    EditImporteSemestreBaja = new MoneyEdit(s_.msg(), datos, QStringLiteral("EditImporteSemestreBaja"));
    // Each box starts with a preset amount, the semester one twice the quarter one (925 and 1850,
    // 100 and 200). All four can be changed before running and are sent as shown.
    EditImporteTrimestreNormal->setMoney(Money::fromInt(925));
    EditImporteSemestreNormal->setMoney(Money::fromInt(1850));
    EditImporteTrimestreBaja->setMoney(Money::fromInt(100));
    EditImporteSemestreBaja->setMoney(Money::fromInt(200));
    g->addWidget(new QLabel(QStringLiteral("Importe normal "), datos), 3, 0);
    g->addWidget(EditImporteTrimestreNormal, 3, 1);
    g->addWidget(EditImporteSemestreNormal, 3, 2);
    g->addWidget(new QLabel(QStringLiteral("Importe baja temporal "), datos), 4, 0);
    g->addWidget(EditImporteTrimestreBaja, 4, 1);
    g->addWidget(EditImporteSemestreBaja, 4, 2);
    // Client codes take at most 5 characters and machine codes at most 4.
    EditLocal = namedEdit(datos, "EditLocal", 5);
    LupaLocal = new QToolButton(datos);
    LupaLocal->setText(QStringLiteral("..."));
    EditMaquina = namedEdit(datos, "EditMaquina", 4);
    LupaMaquina = new QToolButton(datos);
    LupaMaquina->setText(QStringLiteral("..."));
    g->addWidget(new QLabel(QStringLiteral("Cliente "), datos), 5, 0);
    g->addWidget(EditLocal, 5, 1);
    g->addWidget(LupaLocal, 5, 2, Qt::AlignLeft);
    g->addWidget(new QLabel(QStringLiteral("Máquina "), datos), 6, 0);
    g->addWidget(EditMaquina, 6, 1);
    g->addWidget(LupaMaquina, 6, 2, Qt::AlignLeft);
    lay->addWidget(datos);

    // Binds a search button to a search window opened in the given mode. Picking a row writes its
    // pick::Code value into the target edit. window, mode and into are captured by value because
    // the opener lambda outlives this constructor call.
    auto search = [this](QToolButton *button, const QString &window, int mode, QLineEdit *into) {
        bindOpener(button, windows_, window, [this, window, mode, into] {
            OpenRequest r;
            r.mode = mode;
            r.parent = this;
            r.onPick = [into](const QVariantMap &p) { into->setText(p.value(QString::fromUtf8(pick::Code)).toString()); };
            guarded(s_.msg(), [&] { windows_->open(window, r); });
        });
    };
    search(LupaLocal, QStringLiteral("TFBuscaClientes"), 34, EditLocal);
    search(LupaMaquina, QStringLiteral("TFBuscaMaquinas"), 31, EditMaquina);

    auto *buttons = new QHBoxLayout;
    Pantalla = selectorButton(this, buttons, "Pantalla", QStringLiteral("Pantalla"), QStringLiteral("Visualizar el Listado"),
                          QStyle::SP_FileDialogContentsView);
    BImpresora = selectorButton(this, buttons, "BImpresora", QStringLiteral("Impresora"), QStringLiteral("Imprimir el Listado"),
                            QStyle::SP_DialogSaveButton);
    buttons->addStretch();
    BotonNo = selectorButton(this, buttons, "BotonNo", QStringLiteral("Cerrar"), QStringLiteral("Cerrar"), QStyle::SP_DialogCloseButton);
    lay->addLayout(buttons);
    connect(Pantalla, &QToolButton::clicked, this, [this] { run(0); });
    connect(BImpresora, &QToolButton::clicked, this, [this] { run(1); });
    connect(BotonNo, &QToolButton::clicked, this, &QDialog::reject);

    guarded(s_.msg(), [&] {
        // An empty entry comes first, so the combo starts blank. Left blank, the request carries
        // an empty empresa.
        EditEmpresa->addItem(QString());
        EditEmpresa->addItems(companyCodes(s_));
    });
}

TFSelTasas::~TFSelTasas() = default;

void TFSelTasas::open(const OpenRequest &)
{
    showModal(*this);
    deleteLater();
}

// Every control is read inside guarded. A refused year or amount throws Abort, guarded returns
// false, and the caller gets nullopt with nothing else done. Company, client and machine codes are
// trimmed; the period is taken as the combo shows it.
std::optional<GamingTaxRequest> TFSelTasas::request()
{
    GamingTaxRequest r;
    bool ok = guarded(s_.msg(), [&] {
        r.empresa = EditEmpresa->currentText().trimmed();
        r.periodo = EditTrimestre->currentText();
        if (!EditEjercicio->commitTyping())
            throw Abort();
        r.ejercicio = EditEjercicio->value();
        r.trimestreNormal = shownAmount(EditImporteTrimestreNormal);
        r.semestreNormal = shownAmount(EditImporteSemestreNormal);
        r.trimestreBaja = shownAmount(EditImporteTrimestreBaja);
        r.semestreBaja = shownAmount(EditImporteSemestreBaja);
        r.cliente = EditLocal->text().trimmed();
        r.maquina = EditMaquina->text().trimmed();
    });
    return ok ? std::optional<GamingTaxRequest>(r) : std::nullopt;
}

// prepareGamingTax returns the number of rows prepared. The wait cursor is scoped so it is gone
// before the no-data notice or the preview appears. Zero rows shows the notice and no listing.
void TFSelTasas::run(int tag)
{
    const auto r = request();
    if (!r)
        return;
    guarded(s_.msg(), [&] {
        int rows = 0;
        {
            WaitCursor wait;
            rows = prepareGamingTax(s_, *r);
        }
        if (rows == 0) {
            report::showNoDataForListing(s_);
            return;
        }
        TFLisTasasComunidad listing(s_, *r);
        report::printOrPreview(s_, listing.layout(), tag, this);
    });
}

// ------------------------------------------------------------------ sub-accounts

TFEnlaceContable::TFEnlaceContable(Session &s, const QString &client, QWidget *parent)
    : QDialog(parent), s_(s), logic_(std::make_unique<AccountingLinks>(s, client))
{
    setObjectName(QStringLiteral("TFEnlaceContable"));
    setWindowTitle(QStringLiteral("Añadir subcuentas"));
    // The sub-account codes belong to the client given at registration through the Client preset.
    // All seven edits bind to fields of this one dataset.
    Dataset &d = logic_->TEnlace();
    binder_ = new DataBinder(d, s_.msg(), this);
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(headingLabel(QStringLiteral("ENLACE CONTABLE"), this));
    auto *form = new QFormLayout;
    const std::pair<const char *, const char *> fields[] = {
        {"Ingresos Máquinas tipo A ", "CtaIngresosA"}, {"Ingresos Máquinas tipo B ", "CtaIngresosB"},
        {"Ingresos Máquinas tipo J ", "CtaIngresosJ"}, {"Servicio Máquinas tipo A ", "CtaGastosA"},
        {"Servicio Máquinas tipo B ", "CtaGastosB"},   {"Servicio Máquinas tipo J ", "CtaGastosJ"},
        {"Clientes varios  ", "CtaClientesVarios"},
    };
    // Each caption maps to one field of the dataset, and the edit is named after that field with
    // room for 20 characters.
    for (const auto &[caption, field] : fields) {
        QLineEdit *e = namedEdit(this, field, 20);
        binder_->bind(e, QString::fromLatin1(field));
        form->addRow(QString::fromUtf8(caption), e);
    }
    lay->addLayout(form);
    // Both the navigator and the close button of the record foot are kept.
    const RecordFoot foot = addRecordFoot(*this, *lay, s_, d);
    Navega = foot.navega;
    BCerrar = foot.cerrar;
    // As in the rates dialog, the binder is refreshed only after the links are opened, so the
    // edits show the loaded record.
    binder_->followEditing();
    guarded(s_.msg(), [this] { logic_->open(); });
    binder_->refresh();
}

TFEnlaceContable::~TFEnlaceContable() = default;

void TFEnlaceContable::open(const OpenRequest &)
{
    showModal(*this);
    deleteLater();
}

// The dialog closes only if settleAndRelease agrees for the TEnlace dataset; otherwise it stays
// open.
void TFEnlaceContable::done(int result)
{
    if (settleAndRelease(s_, logic_->TEnlace(), [this] { logic_->close(); }))
        QDialog::done(result);
}

// ------------------------------------------------------------------ model 045

TFSelMancha2::TFSelMancha2(Session &s, QWidget *parent) : QDialog(parent), s_(s)
{
    setObjectName(QStringLiteral("TFSelMancha2"));
    setWindowTitle(QStringLiteral("Modelo 045"));
    auto *top = new QHBoxLayout(this);
    auto *left = new QVBoxLayout;
    top->addLayout(left);
    left->addWidget(headingLabel(QStringLiteral("Castilla - La Mancha"), this));

    auto *sel = new QGroupBox(this);
    auto *sf = new QFormLayout(sel);
    EditEmpresa = new QComboBox(sel);
    EditEmpresa->setObjectName(QStringLiteral("EditEmpresa"));
    sf->addRow(QStringLiteral("Empresa "), EditEmpresa);
    DesdeMaquina = namedEdit(sel, "DesdeMaquina", 4);
    HastaMaquina = namedEdit(sel, "HastaMaquina", 4);
    sf->addRow(QStringLiteral("Desde Máquina "), DesdeMaquina);
    sf->addRow(QStringLiteral("Hasta Máquina "), HastaMaquina);
    auto *tipo = new QRadioButton(QStringLiteral("  Modelo 045"), sel);
    tipo->setChecked(true);
    sf->addRow(tipo);
    left->addWidget(sel);

    // The boxes start with defaults built from the session clock's current time. Every one can be
    // edited before printing.
    const Model045Boxes b = defaultModel045Boxes(s_.clock().now());
    auto *casillas = new QGroupBox(QStringLiteral(" Casillas"), this);
    auto *cg = new QGridLayout(casillas);
    // Each box takes two grid columns, the label at col * 2 and the edit next to it. col 2 puts
    // the label in column 4 and the edit in column 5, leaving column 6 free for the "T" after
    // Periodo.
    auto box = [&](const char *name, const QString &label, const QString &text, int maxLength, int row, int col) {
        QLineEdit *e = namedEdit(casillas, name, maxLength);
        e->setText(text);
        cg->addWidget(new QLabel(label, casillas), row, col * 2);
        cg->addWidget(e, row, col * 2 + 1);
        return e;
    };
    auto money = [&](const char *name, const QString &label, const Money &m, int row, int col) {
        auto *e = new MoneyEdit(s_.msg(), casillas, QString::fromLatin1(name));
        e->setMoney(m);
        cg->addWidget(new QLabel(label, casillas), row, col * 2);
        cg->addWidget(e, row, col * 2 + 1);
        return e;
    };
    // The labels are the form's box numbers and the object names stay as they are. gestor allows 5
    // characters, the period and boxes 20 to 23 and 26 allow one, and a length of 0 means no
    // limit.
    gestor = box("gestor", QStringLiteral("Organo Gestor "), b.gestor, 5, 0, 0);
    Ejercicio = box("Ejercicio", QStringLiteral("Ejercicio "), b.ejercicio, 0, 0, 1);
    Periodo = box("Periodo", QStringLiteral("Periodo "), b.periodo, 1, 0, 2);
    cg->addWidget(new QLabel(QStringLiteral("T"), casillas), 0, 6);
    uno = box("uno", QStringLiteral("20 "), b.uno, 1, 1, 0);
    dos = box("dos", QStringLiteral("21 "), b.dos, 1, 1, 1);
    tres = box("tres", QStringLiteral("22 "), b.tres, 1, 1, 2);
    cuatro = box("cuatro", QStringLiteral("23 "), b.cuatro, 1, 2, 0);
    doce = money("doce", QStringLiteral("25 "), b.doce, 2, 1);
    trece = box("trece", QStringLiteral("26 "), b.trece, 1, 2, 2);
    ventidos = money("ventidos", QStringLiteral("41 "), b.ventidos, 3, 0);
    ventitres = money("ventitres", QStringLiteral("42 "), b.ventitres, 3, 1);
    venticuatro = money("venticuatro", QStringLiteral("43 "), b.venticuatro, 3, 2);
    venticinco = money("venticinco", QStringLiteral("44 "), b.venticinco, 4, 0);
    ventiseis = money("ventiseis", QStringLiteral("45 "), b.ventiseis, 4, 1);
    ventiocho = money("ventiocho", QStringLiteral("46 "), b.ventiocho, 4, 2);
    // The footer boxes fill row 5; PoblaPie has no label.
    PoblaPie = box("PoblaPie", QString(), b.poblaPie, 0, 5, 0);
    MesPie = box("MesPie", QStringLiteral("de"), b.mesPie, 0, 5, 1);
    YearPie = box("YearPie", QStringLiteral("de"), b.yearPie, 0, 5, 2);
    left->addWidget(casillas);

    auto *ajuste = new QGroupBox(QStringLiteral(" Ajuste"), this);
    auto *af = new QHBoxLayout(ajuste);
    auto spin = [&](const char *name, const QString &label, int lo, int hi, int value) {
        auto *sp = new WholeSpinBox(s_.msg(), ajuste);
        sp->setObjectName(QString::fromLatin1(name));
        sp->setRange(lo, hi);
        sp->setValue(value);
        af->addWidget(new QLabel(label, ajuste));
        af->addWidget(sp);
        return sp;
    };
    // Both margins range from 10 to 500 and start at 100. Copies range from 1 to 9.
    MargenTop = spin("MargenTop", QStringLiteral("Margen superior"), 10, 500, 100);
    MargenLeft = spin("MargenLeft", QStringLiteral("Margen izquierdo"), 10, 500, 100);
    Copias = spin("Copias", QStringLiteral("Copias"), 1, 9, 1);
    NombreLocal = new QCheckBox(QStringLiteral("Nombre de Local"), ajuste);
    NombreLocal->setObjectName(QStringLiteral("NombreLocal"));
    NombreLocal->setChecked(true);
    af->addWidget(NombreLocal);
    left->addWidget(ajuste);

    auto *buttons = new QHBoxLayout;
    BVerListas = new QPushButton(QStringLiteral("Ver listas"), this);
    BImpresora = new QPushButton(QStringLiteral("Impresora"), this);
    BCerrar = new QPushButton(QStringLiteral("Cerrar"), this);
    buttons->addWidget(BVerListas);
    buttons->addStretch();
    buttons->addWidget(BImpresora);
    buttons->addWidget(BCerrar);
    left->addLayout(buttons);

    // The machine lists sit to the right of the form and stay hidden until "Ver listas" shows
    // them.
    Listas = new QGroupBox(this);
    auto *ll = new QVBoxLayout(Listas);
    // Each list has two read-only columns, machine and guide, and is selected by whole rows.
    auto grid = [&](const QString &caption) {
        ll->addWidget(new QLabel(caption, Listas));
        auto *t = new QTableWidget(0, 2, Listas);
        t->setHorizontalHeaderLabels({QStringLiteral("Máquina"), QStringLiteral("Guía")});
        t->setEditTriggers(QAbstractItemView::NoEditTriggers);
        t->setSelectionBehavior(QAbstractItemView::SelectRows);
        t->verticalHeader()->hide();
        ll->addWidget(t, 1);
        return t;
    };
    GridMaquinas = grid(QStringLiteral("Máquinas casillas 27 a 30"));
    GridSustitutas = grid(QStringLiteral("Máquinas casillas 31 a 34"));
    auto *lf = new QFormLayout;
    // Titular and Local are filled only by showMachine.
    Titular = namedEdit(Listas, "Titular");
    Local = namedEdit(Listas, "Local");
    Titular->setReadOnly(true);
    Local->setReadOnly(true);
    lf->addRow(QStringLiteral("Titular "), Titular);
    lf->addRow(QStringLiteral("Local "), Local);
    ll->addLayout(lf);
    top->addWidget(Listas, 1);
    Listas->hide();

    connect(BVerListas, &QPushButton::clicked, this, [this] { verListas(); });
    connect(BImpresora, &QPushButton::clicked, this, [this] { imprimir(); });
    connect(BCerrar, &QPushButton::clicked, this, &QDialog::reject);
    // currentCellChanged passes the new row first, and only that argument is forwarded.
    connect(GridMaquinas, &QTableWidget::currentCellChanged, this, [this](int row) { showMachine(row); });
    guarded(s_.msg(), [&] { EditEmpresa->addItems(companyCodes(s_)); });
    // No company is preselected, so checkFields refuses to go on until one is chosen.
    EditEmpresa->setCurrentIndex(-1);
}

TFSelMancha2::~TFSelMancha2() = default;

void TFSelMancha2::open(const OpenRequest &)
{
    showModal(*this);
    deleteLater();
}

// Company, first machine and last machine are all required, after trimming. The same check guards
// both showing the lists and printing.
bool TFSelMancha2::checkFields()
{
    if (EditEmpresa->currentText().trimmed().isEmpty() || DesdeMaquina->text().trimmed().isEmpty()
        || HastaMaquina->text().trimmed().isEmpty()) {
        s_.msg().warning(QStringLiteral("CAMPOS EMPRESA Y MAQUINAS OBLIGATORIOS PARA ESTE DOCUMENTO"));
        return false;
    }
    return true;
}

// The button toggles the lists. A second press clears the machines, the grid and the details, then
// hides the panel. Because checkFields runs first, hiding also needs all three fields filled.
void TFSelMancha2::verListas()
{
    if (!checkFields())
        return;
    if (listsShown_) {
        machines_.clear();
        GridMaquinas->setRowCount(0);
        showMachine(-1);
        Listas->hide();
        listsShown_ = false;
        return;
    }
    guarded(s_.msg(), [&] {
        // Loads the machines for the company and the range, one grid row each with its Codigo and
        // Guia.
        machines_ = model045Machines(s_, EditEmpresa->currentText().trimmed(), DesdeMaquina->text().trimmed(),
                                     HastaMaquina->text().trimmed());
        GridMaquinas->setRowCount(int(machines_.size()));
        for (int r = 0; r < int(machines_.size()); ++r) {
            const QVariantMap &f = machines_[size_t(r)].fields;
            GridMaquinas->setItem(r, 0, new QTableWidgetItem(f.value(QStringLiteral("Codigo")).toString()));
            GridMaquinas->setItem(r, 1, new QTableWidgetItem(f.value(QStringLiteral("Guia")).toString()));
        }
        Listas->show();
        listsShown_ = true;
        // The first machine is selected when there is one. showMachine is also called directly,
        // which covers an empty list and a row that was already current.
        if (!machines_.empty())
            GridMaquinas->setCurrentCell(0, 0);
        showMachine(machines_.empty() ? -1 : 0);
    });
}

// Everything is cleared first, so an out-of-range row such as -1 leaves empty details.
void TFSelMancha2::showMachine(int row)
{
    GridSustitutas->setRowCount(0);
    Titular->clear();
    Local->clear();
    if (row < 0 || row >= int(machines_.size()))
        return;
    const QVariantMap &f = machines_[size_t(row)].fields;
    // A machine has at most one substitute, shown only when Codigo2 is not empty.
    if (!f.value(QStringLiteral("Codigo2")).toString().isEmpty()) {
        GridSustitutas->setRowCount(1);
        GridSustitutas->setItem(0, 0, new QTableWidgetItem(f.value(QStringLiteral("Codigo2")).toString()));
        GridSustitutas->setItem(0, 1, new QTableWidgetItem(f.value(QStringLiteral("Guia2")).toString()));
    }
    // The machine's own establishment.
    Titular->setText(f.value(QStringLiteral("Titular1")).toString());
    Local->setText(f.value(QStringLiteral("Local1")).toString());
}

// Text boxes are copied as typed. Amounts and adjustments go through commitTyping, and a refusal
// throws Abort out to the caller's guarded. The machines are read again from the database rather
// than taken from machines_, so printing does not need the lists shown.
std::unique_ptr<TFMancha6> TFSelMancha2::form()
{
    Model045Boxes b;
    b.gestor = gestor->text();
    b.ejercicio = Ejercicio->text();
    b.periodo = Periodo->text();
    b.uno = uno->text();
    b.dos = dos->text();
    b.tres = tres->text();
    b.cuatro = cuatro->text();
    b.trece = trece->text();
    b.doce = shownAmount(doce);
    b.ventidos = shownAmount(ventidos);
    b.ventitres = shownAmount(ventitres);
    b.venticuatro = shownAmount(venticuatro);
    b.venticinco = shownAmount(venticinco);
    b.ventiseis = shownAmount(ventiseis);
    b.ventiocho = shownAmount(ventiocho);
    b.poblaPie = PoblaPie->text();
    b.mesPie = MesPie->text();
    b.yearPie = YearPie->text();
    // The adjustments as typed, each refused once when it is none.
    for (WholeSpinBox *n : {MargenTop, MargenLeft, Copias})
        if (!n->commitTyping())
            throw Abort();
    Model045Print p;
    p.margenTop = MargenTop->value();
    p.margenLeft = MargenLeft->value();
    p.copias = Copias->value();
    p.nombreLocal = NombreLocal->isChecked();
    p.picture = model045Picture(s_);
    const QString empresa = EditEmpresa->currentText().trimmed();
    return std::make_unique<TFMancha6>(
        s_, empresa, model045Machines(s_, empresa, DesdeMaquina->text().trimmed(), HastaMaquina->text().trimmed()), b, p);
}

void TFSelMancha2::imprimir()
{
    if (!checkFields())
        return;
    guarded(s_.msg(), [&] {
        // The form lives only for the preview. Any exception from building it, including Abort, is
        // handled by guarded.
        std::unique_ptr<TFMancha6> f = form();
        report::TFMiPrevio::preview(s_, f->layout(), this);
    });
}

// ------------------------------------------------------------------ registration

void registerTaxWindows(WindowRegistry &windows, Session &s)
{
    // The gaming-tax dialog also needs the registry, to open the client and machine search
    // windows.
    windows.add(QStringLiteral("TFSelTasas"), freshOpener<TFSelTasas>([&windows, &s](const OpenRequest &r) {
                    return new TFSelTasas(s, &windows, r.parent);
                }));
    windows.add(QStringLiteral("TFEnlaceContable"), freshOpener<TFEnlaceContable>([&s](const OpenRequest &r) {
                    // The client of the sub-accounts comes from the Client preset of the request.
                    return new TFEnlaceContable(s, r.preset(preset::Client).toString(), r.parent);
                }));
    windows.add(QStringLiteral("TFSelMancha2"), freshOpener<TFSelMancha2>([&s](const OpenRequest &r) {
                    return new TFSelMancha2(s, r.parent);
                }));
    // The return and rates windows are registered here too, so a single call registers every tax
    // window.
    registerTaxReturnWindows(windows, s);
}

} // namespace ravelmon::invoicing
