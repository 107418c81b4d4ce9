/*
 * Builds and drives the machine installation dialog. The constructor pairs a MachineInstallation
 * over the opener's machine table with a private MAQUINAS dataset for the machine's own row. build
 * lays out the widgets and binds the correctable fields to that row. prepare reads the machine and
 * fills the dialog from the installation sheet, and onAccept commits the typing, checks the date
 * and hands choices() to install or withdraw. open runs prepare and shows the dialog modally only
 * when the machine exists. If a move was written it then runs the location hook and the pick
 * callback, and in every case it schedules the dialog's deletion.
 */
#include "install_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/dates.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/guarded.h"
#include "platform/pending_edit.h"
#include "platform/session.h"
#include "platform/ui/data_binder.h"
#include "platform/ui/input_edits.h"
#include "platform/ui/window_registry.h"

namespace ravelmon::machines {

namespace {

// The machine's fields the user may correct in place; they are stored with the move.
const QStringList Correctable = {QStringLiteral("VtoPermiso"), QStringLiteral("Vto"), QStringLiteral("Activo"),
                                 QStringLiteral("Entrada1"), QStringLiteral("Salida1")};

// Creates an option box with its object name set alongside its caption, as every other widget here
// has one.
QCheckBox *optionBox(const QString &name, const QString &caption, QWidget *parent)
{
    auto *b = new QCheckBox(caption, parent);
    b->setObjectName(name);
    return b;
}

// Copies the sheet's checked and enabled state onto a box. setChecked fires toggled, so the mutual
// exclusion connected in build also runs here.
void applyBox(QCheckBox *box, const OptionBox &o)
{
    box->setChecked(o.checked);
    box->setEnabled(o.enabled);
}

} // namespace

// record_ is a separate MAQUINAS dataset, not the opener's `maquinas`; it is filtered and opened
// only in prepare.
TFInstala::TFInstala(Session &s, const WindowRegistry *windows, Dataset *maquinas, Hook ubicacion, QWidget *parent)
    : QDialog(parent), s_(s), windows_(windows), ubicacion_(std::move(ubicacion)),
      inst_(std::make_unique<MachineInstallation>(s, maquinas)),
      record_(std::make_unique<Dataset>(s.db(), QStringLiteral("MAQUINAS")))
{
    setObjectName(QStringLiteral("TFInstala"));
    setWindowTitle(QStringLiteral("Instalación de Máquina"));
    // The binder must exist before build, which asks it for the date edits and binds the machine's
    // fields to record_.
    binder_ = new DataBinder(*record_, s_.msg(), this);
    build();
}

TFInstala::~TFInstala() = default;

void TFInstala::build()
{
    auto *lay = new QVBoxLayout(this);
    Titulo = new QLabel(this);
    Titulo->setObjectName(QStringLiteral("Titulo"));
    QFont f = Titulo->font();
    f.setBold(true);
    Titulo->setFont(f);
    lay->addWidget(Titulo);
    cOrigen = new QLabel(this);
    cOrigen->setObjectName(QStringLiteral("cOrigen"));
    cDestino = new QLabel(this);
    cDestino->setObjectName(QStringLiteral("cDestino"));
    lay->addWidget(cOrigen);
    lay->addWidget(cDestino);

    auto *top = new QHBoxLayout;
    lay->addLayout(top);

    auto *datos = new QGroupBox(QStringLiteral(" Datos de la Máquina"), this);
    auto *fd = new QFormLayout(datos);
    // Typed like every other date box of the program.
    EditFecha = new DateEdit(s_.msg(), datos, QStringLiteral("EditFecha"));
    fd->addRow(QStringLiteral("Fecha de instalación "), EditFecha);
    // newEdit supplies the edit for the field, and binding ties it to record_, so what is typed
    // lands in the copy row that choices() reads back.
    EditVtoPermiso = binder_->newEdit(QStringLiteral("VtoPermiso"), datos);
    EditVtoPermiso->setObjectName(QStringLiteral("EditVtoPermiso"));
    binder_->bind(EditVtoPermiso, QStringLiteral("VtoPermiso"));
    fd->addRow(QStringLiteral("Vto.  de Permiso "), EditVtoPermiso);
    EditVto = binder_->newEdit(QStringLiteral("Vto"), datos);
    EditVto->setObjectName(QStringLiteral("EditVto"));
    binder_->bind(EditVto, QStringLiteral("Vto"));
    fd->addRow(QStringLiteral("Vto. Autorización inst. "), EditVto);
    top->addWidget(datos);

    auto *contadores = new QGroupBox(QStringLiteral(" Contadores actuales"), this);
    auto *fc = new QFormLayout(contadores);
    ComboActivo = new QComboBox(contadores);
    ComboActivo->setObjectName(QStringLiteral("ComboActivo"));
    ComboActivo->addItems({QStringLiteral("SI"), QStringLiteral("NO")});
    binder_->bind(ComboActivo, QStringLiteral("Activo"));
    fc->addRow(QStringLiteral("Activar contadores "), ComboActivo);
    EditEntrada = new QLineEdit(contadores);
    EditEntrada->setObjectName(QStringLiteral("EditEntrada"));
    binder_->bind(EditEntrada, QStringLiteral("Entrada1"));
    fc->addRow(QStringLiteral("Contador de Entrada  "), EditEntrada);
    EditSalida = new QLineEdit(contadores);
    EditSalida->setObjectName(QStringLiteral("EditSalida"));
    binder_->bind(EditSalida, QStringLiteral("Salida1"));
    // Kept in labelSalida_ so that prepare can disable it together with EditSalida when the sheet
    // has no vouchers.
    labelSalida_ = new QLabel(QStringLiteral("Contador de Salida "), contadores);
    fc->addRow(labelSalida_, EditSalida);
    top->addWidget(contadores);

    auto *middle = new QHBoxLayout;
    lay->addLayout(middle);
    auto *recaudacion = new QGroupBox(QStringLiteral("Datos  de Recaudación"), this);
    auto *fr = new QFormLayout(recaudacion);
    EditMargen = new QLineEdit(recaudacion);
    EditMargen->setObjectName(QStringLiteral("EditMargen"));
    // Three characters at most; the margin is passed on as typed text for the installation to
    // judge.
    EditMargen->setMaxLength(3);
    fr->addRow(QStringLiteral("Margen Empresa "), EditMargen);
    EditImporteTasa = new MoneyEdit(s_.msg(), recaudacion, QStringLiteral("EditImporteTasa"));
    fr->addRow(QStringLiteral("Importe Tasa "), EditImporteTasa);
    ComboTipoTasas = new QComboBox(recaudacion);
    ComboTipoTasas->setObjectName(QStringLiteral("ComboTipoTasas"));
    ComboTipoTasas->addItems({QStringLiteral("Diaria"), QStringLiteral("Semanal"), QStringLiteral("Fija")});
    ComboTipoTasas->setToolTip(QStringLiteral("Tipo de Tasa que se aplicará a la máquina"));
    fr->addRow(QStringLiteral("Tipo Tasa "), ComboTipoTasas);
    middle->addWidget(recaudacion);

    GrupoHopper = new QGroupBox(QStringLiteral("Nuevo Hopper (opcional)"), this);
    GrupoHopper->setObjectName(QStringLiteral("GrupoHopper"));
    auto *fh = new QFormLayout(GrupoHopper);
    EditInicial = new MoneyEdit(s_.msg(), GrupoHopper, QStringLiteral("EditInicial"));
    fh->addRow(QStringLiteral("Carga inicial "), EditInicial);
    EditVale = new MoneyEdit(s_.msg(), GrupoHopper, QStringLiteral("EditVale"));
    fh->addRow(QStringLiteral("Vale a recuperar "), EditVale);
    middle->addWidget(GrupoHopper);

    auto *opciones = new QGroupBox(QStringLiteral("Opciones de instalación"), this);
    auto *go = new QGridLayout(opciones);
    EditSaldoVales = new QLineEdit(opciones);
    EditSaldoVales->setObjectName(QStringLiteral("EditSaldoVales"));
    EditSaldoTasas = new QLineEdit(opciones);
    EditSaldoTasas->setObjectName(QStringLiteral("EditSaldoTasas"));
    // The pending balances are for reading only; the boxes below decide what happens to them.
    for (QLineEdit *e : {EditSaldoVales, EditSaldoTasas}) {
        e->setReadOnly(true);
        e->setAlignment(Qt::AlignRight);
    }
    go->addWidget(new QLabel(QStringLiteral("Pendiente Vales de carga "), opciones), 0, 0);
    go->addWidget(EditSaldoVales, 0, 1);
    go->addWidget(new QLabel(QStringLiteral("Pendiente de Tasas "), opciones), 0, 2);
    go->addWidget(EditSaldoTasas, 0, 3);
    CheckSaldoVales = optionBox(QStringLiteral("CheckSaldoVales"),
                                QStringLiteral("Traspasar saldo pendiente de Vales de carga al Cliente de origen como Vales varios"),
                                opciones);
    go->addWidget(CheckSaldoVales, 1, 0, 1, 4);
    CheckSaldoVales2 = optionBox(QStringLiteral("CheckSaldoVales2"),
                                 QStringLiteral("Traspasar saldo pdte. de Vales de carga a la máquina:"), opciones);
    EditMaquina = new QLineEdit(opciones);
    EditMaquina->setObjectName(QStringLiteral("EditMaquina"));
    EditMaquina->setReadOnly(true);
    BotonDestino = new QToolButton(opciones);
    BotonDestino->setObjectName(QStringLiteral("BotonDestino"));
    BotonDestino->setText(QStringLiteral("..."));
    // The button reaches the destination search through the registry. openDestinationSearch does
    // nothing unless CheckSaldoVales2 is ticked and a registry exists.
    bindOpener(BotonDestino, windows_, QStringLiteral("TFBuscaDestino"), [this] { openDestinationSearch(); });
    go->addWidget(CheckSaldoVales2, 2, 0, 1, 2);
    go->addWidget(EditMaquina, 2, 2);
    go->addWidget(BotonDestino, 2, 3);
    CheckSaldoTasas = optionBox(QStringLiteral("CheckSaldoTasas"),
                                QStringLiteral("Traspasar importe pendiente de Tasas al Cliente de origen como Vales varios"),
                                opciones);
    go->addWidget(CheckSaldoTasas, 3, 0, 1, 4);
    CheckBorrarVales =
        optionBox(QStringLiteral("CheckBorrarVales"), QStringLiteral("Borrar los Vales de carga históricos de la Máquina"), opciones);
    go->addWidget(CheckBorrarVales, 4, 0, 1, 4);
    CheckBorrarHopper = optionBox(QStringLiteral("CheckBorrarHopper"),
                                  QStringLiteral("Borrar los movimientos históricos del Control de  Hopper"), opciones);
    go->addWidget(CheckBorrarHopper, 5, 0, 1, 4);
    lay->addWidget(opciones);
    // One destination for the voucher balance: the client or another machine.
    connect(CheckSaldoVales, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            CheckSaldoVales2->setChecked(false);
    });
    connect(CheckSaldoVales2, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            CheckSaldoVales->setChecked(false);
    });

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    BotonAceptar = new QPushButton(QStringLiteral("Instalar"), this);
    BotonAceptar->setObjectName(QStringLiteral("BotonAceptar"));
    // With autoDefault off, Enter in an edit presses neither Instalar nor Cancelar.
    BotonAceptar->setAutoDefault(false);
    BotonNo = new QPushButton(QStringLiteral("Cancelar"), this);
    BotonNo->setObjectName(QStringLiteral("BotonNo"));
    BotonNo->setAutoDefault(false);
    // Instalar does not accept directly: onAccept decides, so a refusal leaves the dialog open.
    connect(BotonAceptar, &QPushButton::clicked, this, &TFInstala::onAccept);
    connect(BotonNo, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(BotonAceptar);
    buttons->addWidget(BotonNo);
    lay->addLayout(buttons);
}

bool TFInstala::prepare(const OpenRequest &request)
{
    // Mode 1 is the warehouse and 2 the scrapyard. Any other value, 0 included, means installation
    // at a client.
    mode_ = request.mode == 1 ? InstallMode::Almacen : request.mode == 2 ? InstallMode::Desguace : InstallMode::Cliente;
    maquina_ = request.preset(preset::Machine).toString();
    cliente_ = request.preset(preset::Client).toString();
    record_->setFilter(QStringLiteral("Codigo = :c"), {{QStringLiteral(":c"), maquina_}});
    record_->open();
    // No such machine: open then skips the modal but still deletes the dialog.
    if (record_->isEmpty())
        return false;
    // This is a snapshot of the correctable fields as read, which choices() compares against. It
    // is cleared first so that a second prepare keeps no stale values.
    shownValues_.clear();
    for (const QString &f : Correctable)
        shownValues_.insert(f, record_->value(f));

    // The sheet carries everything that depends on the mode: title, origin and destination
    // captions, defaults, pending balances and each option box's state.
    const InstallSheet sh = inst_->sheet(mode_, maquina_, cliente_);
    origen_ = sh.codOrigen;
    Titulo->setText(sh.titulo);
    cOrigen->setText(sh.origen);
    cDestino->setText(sh.destino);
    EditSalida->setEnabled(sh.conVales);
    labelSalida_->setEnabled(sh.conVales);
    // The new hopper applies only when installing at a client whose machine takes vouchers. A
    // withdrawal never loads one.
    GrupoHopper->setEnabled(mode_ == InstallMode::Cliente && sh.conVales);

    EditFecha->setDate(s_.today());
    EditMargen->setText(sh.defaults.margen);
    EditImporteTasa->setText(sh.defaults.importeTasa);
    // findText gives -1 when the default is not one of the three types, which leaves the combo
    // with no selection.
    ComboTipoTasas->setCurrentIndex(ComboTipoTasas->findText(sh.defaults.tipoTasa));
    // Both hopper amounts restart empty, which choices() reads as no load.
    EditInicial->setMoney(Money());
    EditVale->setMoney(Money());
    EditSaldoVales->setText(sh.options.pendienteVales.toString());
    EditSaldoTasas->setText(sh.options.pendienteTasas.toString());
    // Order matters. Ticking CheckSaldoVales clears CheckSaldoVales2 through its toggled handler,
    // and the next call then sets CheckSaldoVales2 from the sheet. If the sheet ticks both,
    // CheckSaldoVales2 ends ticked and CheckSaldoVales cleared.
    applyBox(CheckSaldoVales, sh.options.saldoVales);
    applyBox(CheckSaldoVales2, sh.options.saldoVales2);
    applyBox(CheckSaldoTasas, sh.options.saldoTasas);
    applyBox(CheckBorrarVales, sh.options.borrarVales);
    applyBox(CheckBorrarHopper, sh.options.borrarHopper);
    // The destination machine is set only by the search's pick, so it starts blank each time.
    EditMaquina->clear();
    return true;
}

void TFInstala::open(const OpenRequest &request)
{
    // ok is set only when prepare returns, so a failure inside guarded leaves it false and nothing
    // is shown.
    bool ok = false;
    guarded(s_.msg(), [&] { ok = prepare(request); });
    if (ok)
        showModal(*this);
    // moved_ is set only by onAccept after a written move, so Cancelar or closing the window skips
    // both follow-ups.
    if (moved_) {
        // The location hook runs after the modal has closed, in a guarded call of its own, once
        // the move is already written.
        if (ubicacionDue_ && ubicacion_)
            guarded(s_.msg(), [&] { ubicacion_(maquina_); });
        if (request.onPick)
            request.onPick(presets({{pick::Code, maquina_}}));
    }
    // The dialog is deleted on every path, shown or not, so callers must not keep the pointer once
    // open returns.
    deleteLater();
}

InstallChoices TFInstala::choices() const
{
    InstallChoices c;
    // A missing date becomes a null QDate; onAccept refuses that case before calling choices().
    c.fecha = EditFecha->date().value_or(QDate());
    c.margen = EditMargen->text();
    c.importeTasa = EditImporteTasa->text();
    c.tipoTasa = ComboTipoTasas->currentText();
    // An empty amount is no load.
    c.cargaInicial = EditInicial->money();
    c.valeRecuperar = EditVale->money();
    c.saldoVales = CheckSaldoVales->isChecked();
    c.saldoVales2 = CheckSaldoVales2->isChecked();
    c.saldoTasas = CheckSaldoTasas->isChecked();
    c.borrarVales = CheckBorrarVales->isChecked();
    c.borrarHopper = CheckBorrarHopper->isChecked();
    c.maquinaDestino = EditMaquina->text();
    // Corrections are gathered only while the record is open and being edited; otherwise
    // correcciones stays empty.
    if (record_->isActive() && record_->isEditing())
        for (const QString &f : Correctable) {
            const QVariant v = record_->value(f);
            // Only changed fields are sent. For example, Entrada1 read as 100 and typed as 120
            // yields the single correction {Entrada1: 120}, and the other four fields are left
            // out.
            if (v != shownValues_.value(f))
                c.correcciones.insert(f, SqlQuery::toDb(v));
        }
    return c;
}

void TFInstala::onAccept()
{
    // The hopper's amounts as shown, each refused once when it is none; the tax's is the
    // installation's to judge with the rest of its data.
    for (MoneyEdit *m : {EditInicial, EditVale})
        if (!m->commitTyping())
            return;
    // The machine's boxes as shown too: one refused (a counter's "1,2.3") is said, not installed
    // with what the record held before it.
    if (!binder_->commitTyping())
        return;
    // The date is checked after both commits, so refusals are reported in turn: amounts first,
    // then the machine's fields, then the date.
    const std::optional<QDate> fecha = EditFecha->date();
    if (!fecha || !fecha->isValid()) {
        s_.msg().warning(EditFecha->refusal());
        EditFecha->setFocus();
        return;
    }
    bool done = false;
    // choices() and the write run inside the same guarded call: a failure leaves done false and
    // the dialog open.
    guarded(s_.msg(), [&] {
        const InstallChoices c = choices();
        // Installing needs the client. Withdrawing takes the mode instead, which tells the
        // warehouse from the scrapyard.
        done = mode_ == InstallMode::Cliente ? inst_->install(maquina_, cliente_, c) : inst_->withdraw(mode_, maquina_, c);
    });
    if (!done)
        return;
    moved_ = true;
    // Read now so that open can run the telemetry hook after the modal closes.
    ubicacionDue_ = inst_->actualizarTelemetria();
    // The corrections went with the move; the row shown here is only a copy.
    dropPendingEdit(s_.msg(), *record_);
    accept();
}

void TFInstala::openDestinationSearch()
{
    // Without the second voucher option there is no destination machine to choose, and without a
    // registry there is no search window.
    if (!CheckSaldoVales2->isChecked() || !windows_)
        return;
    OpenRequest r;
    // The search gets this dialog's mode, the origin code from the sheet and this machine.
    r.mode = int(mode_);
    r.parent = this;
    r.setPreset(preset::Origin, origen_);
    r.setPreset(preset::Machine, maquina_);
    // The pick fills EditMaquina, which choices() passes on as maquinaDestino.
    r.onPick = [this](const QVariantMap &p) { EditMaquina->setText(p.value(QString::fromUtf8(pick::Code)).toString()); };
    guarded(s_.msg(), [&] { windows_->open(QStringLiteral("TFBuscaDestino"), r); });
}

} // namespace ravelmon::machines
