/*
 * Builds and runs the dialog that sends route data to a hand-held device. build() creates every
 * control once; open() resets the dates, the device and the progress line, then shows the dialog
 * modally. Both "Exportar" and "Agregar" go through send(). send() commits the typed dates, reads
 * the controls into a RouteChoices through choices(), and passes it, with the client returned by
 * the ftp member, to RouteExport's exportRoute or addRoute. updateAdd() ties the "Agregar" button
 * to route_.canAdd for the device shown, and runs again after each device change, send and cancel.
 */
#include "device_export_window.h"

#include "platform/database.h"
#include "platform/guarded.h"
#include "platform/message_box.h"
#include "platform/open_request.h"
#include "platform/session.h"
#include "platform/ui/input_edits.h"
#include "platform/ui/window_registry.h"
#include "platform/wait_cursor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace ravelmon::collections {

namespace {
// Converts UTF-8 literals so that accented captions such as "Técnico" reach Qt intact.
QString ex(const char *s) { return QString::fromUtf8(s); }

// Each date box reports through the session's message box and gets the given object name.
CalendarDateEdit *dateBox(MessageBox &msg, const char *name) { return new CalendarDateEdit(msg, nullptr, ex(name)); }

// A group switched on by the tick box in its caption; its controls follow the tick.
QGroupBox *optional(const char *title)
{
    auto *g = new QGroupBox(ex(title));
    // Starts unticked: choices() reads a group's fields only when isChecked(), so a freshly built
    // window sends none of these options.
    g->setCheckable(true);
    g->setChecked(false);
    return g;
}
} // namespace

TFExporPDA::TFExporPDA(Session &s, const WindowRegistry *windows, QWidget *parent)
    : QDialog(parent), s_(s), windows_(windows), route_(s)
{
    setObjectName(ex("TFExporPDA"));
    setWindowTitle(ex("Exportación de datos para DISPOSITIVOS"));
    // Assigned before build() and replaceable afterwards. send() calls it on every sending, so the
    // latest assignment is the one used.
    ftp = [this] { return deviceFtp(s_); };
    build();
}

// Creates every control; the layouts hand ownership to the dialog. It ends by widening each group
// box so its caption fits.
void TFExporPDA::build()
{
    auto *root = new QVBoxLayout(this);
    auto *title = new QLabel(ex("EXPORTACIÓN"));
    title->setObjectName(ex("Titulo"));
    root->addWidget(title);
    auto *top = new QHBoxLayout;
    root->addLayout(top);

    auto *dev = new QGroupBox(ex(" Dispositivo"));
    auto *devLay = new QHBoxLayout(dev);
    auto *idForm = new QFormLayout;
    device_ = new QComboBox;
    device_->setObjectName(ex("Dispositivo"));
    // The blank first item means "no device". open() and cancelar() go back to index 0, and send()
    // refuses an empty device text.
    device_->addItem(QString());
    device_->addItems(RouteExport::exportDevices());
    idForm->addRow(ex("Identificación "), device_);
    devLay->addLayout(idForm);
    auto *typeBox = new QGroupBox(ex(" Tipo"));
    auto *typeLay = new QVBoxLayout(typeBox);
    android_ = new QRadioButton(ex(" Android"));
    iphone_ = new QRadioButton(ex(" Iphone"));
    android_->setChecked(true);
    typeLay->addWidget(android_);
    typeLay->addWidget(iphone_);
    devLay->addWidget(typeBox);
    auto *kindBox = new QGroupBox(ex(" Exportar"));
    auto *kindLay = new QVBoxLayout(kindBox);
    const char *kindTexts[] = {"Todo", "Solo Planing", "Conf. FTP"};
    for (int i = 0; i < 3; ++i) {
        kinds_[i] = new QRadioButton(ex(kindTexts[i]));
        kindLay->addWidget(kinds_[i]);
    }
    kinds_[0]->setChecked(true);
    devLay->addWidget(kindBox);
    top->addWidget(dev);

    auto *buttons = new QVBoxLayout;
    // Buttons stack in the order they are created, and each one is added to the vertical column on
    // the right.
    const auto button = [&](const char *text, const char *hint) {
        auto *b = new QPushButton(ex(text));
        if (hint)
            b->setToolTip(ex(hint));
        buttons->addWidget(b);
        return b;
    };
    export_ = button("Exportar", "Exportar a PDA los Clientes y Máquinas según los filtros seleccionados");
    add_ = button("Agregar", "Añadir a la Exportación ya realizada una nueva Ruta");
    cancel_ = button("Cancelar", nullptr);
    close_ = button("Cerrar", nullptr);
    help_ = button("Ayuda", nullptr);
    buttons->addStretch();
    top->addLayout(buttons);

    // Selection filters.
    auto *filters = new QGroupBox(ex(" Filtros de selección"));
    auto *ff = new QFormLayout(filters);
    // Each filter list starts with a blank item meaning "no filter". A query error is reported by
    // guarded and leaves only that blank item. The :off value 0 is what the employees query
    // compares against COALESCE(INACTIVO, 0), so only active employees are listed.
    const auto codes = [this](const QString &sql, const char *name) {
        auto *c = new QComboBox;
        c->setObjectName(ex(name));
        c->addItem(QString());
        guarded(s_.msg(), [&] { c->addItems(columnTexts(s_.db(), sql, {{ex(":off"), 0}})); });
        return c;
    };
    // One query serves four lists: recaudador, técnico, the other collector and the operator.
    const QString employees = ex("SELECT Codigo FROM Empleados WHERE COALESCE(INACTIVO, 0) = :off ORDER BY Codigo");
    zona_ = codes(ex("SELECT Zona FROM Zonas ORDER BY Zona"), "Zona");
    recaudador_ = codes(employees, "Recaudador");
    tecnico_ = codes(employees, "Tecnico");
    empresa_ = codes(ex("SELECT Control FROM Empresa ORDER BY Control"), "Control");
    ff->addRow(ex(" Zona "), zona_);
    ff->addRow(ex("Recaudador "), recaudador_);
    ff->addRow(ex("Técnico "), tecnico_);
    ff->addRow(ex("Control "), empresa_);
    auto *zonesRow = new QHBoxLayout;
    auto *several = new QToolButton;
    several->setObjectName(ex("VariasZonas"));
    several->setText(ex("..."));
    zonesEdit_ = new QLineEdit;
    zonesEdit_->setObjectName(ex("EditZonas"));
    zonesEdit_->setToolTip(ex("Filtro para un Cliente (opcional)"));
    auto *drop = new QToolButton;
    drop->setArrowType(Qt::DownArrow);
    zonesRow->addWidget(several);
    zonesRow->addWidget(zonesEdit_, 1);
    zonesRow->addWidget(drop);
    ff->addRow(QString(), zonesRow);
    root->addWidget(filters);
    // Several zones come from the TFZonaSel multi-selection window opened here.
    bindOpener(several, windows_, ex("TFZonaSel"), [this] { pickZones(); });
    connect(drop, &QToolButton::clicked, this, &TFExporPDA::dropZoneList);
    // Choosing one zone copies it into the edit. choices() prefers non-empty edit text over
    // zonas_, so this single zone then replaces any earlier list.
    connect(zona_, &QComboBox::activated, this, [this] { zonesEdit_->setText(zona_->currentText()); });

    // Optional groups.
    otroBox_ = optional(" Recaudador distinto del habitual");
    auto *of = new QFormLayout(otroBox_);
    otro_ = codes(employees, "OtroRecaudador");
    of->addRow(ex("Recaudador "), otro_);
    root->addWidget(otroBox_);

    planningBox_ = optional(" Exportar Clientes de Recaudación por Planning");
    auto *pl = new QHBoxLayout(planningBox_);
    auto *opts = new QGroupBox(ex(" Opciones de Planning "));
    auto *ol = new QVBoxLayout(opts);
    const char *optionTexts[] = {"Incluir en Exportación todos los Clientes de Planning ",
                                 "Incluir en Exportación los Clientes de Planning según filtros",
                                 "Exportar sólo los Clientes de Planning", "Exportar sólo los Clientes de Planning según filtros"};
    for (int i = 0; i < 4; ++i) {
        planningOptions_[i] = new QRadioButton(ex(optionTexts[i]));
        ol->addWidget(planningOptions_[i]);
    }
    planningOptions_[0]->setChecked(true);
    pl->addWidget(opts);
    auto *must = new QGroupBox(ex(" Obligatorio para cualquier opción de Planning "));
    auto *mf = new QFormLayout(must);
    planDesde_ = dateBox(s_.msg(), "PlanDesde");
    planHasta_ = dateBox(s_.msg(), "PlanHasta");
    mf->addRow(ex("Desde Fecha"), planDesde_);
    mf->addRow(ex("Hasta Fecha"), planHasta_);
    pl->addWidget(must);
    root->addWidget(planningBox_);

    operatorBox_ = optional(" Exportar Planning de Operarios");
    auto *opf = new QFormLayout(operatorBox_);
    operario_ = codes(employees, "Operario");
    opDesde_ = dateBox(s_.msg(), "OpDesde");
    opHasta_ = dateBox(s_.msg(), "OpHasta");
    opf->addRow(ex("Operario "), operario_);
    opf->addRow(ex("Desde Fecha"), opDesde_);
    opf->addRow(ex("Hasta Fecha"), opHasta_);
    root->addWidget(operatorBox_);

    restBox_ = optional(" No Exportar Clientes de descanso");
    auto *rf = new QFormLayout(restBox_);
    rest_ = dateBox(s_.msg(), "Descanso");
    rf->addRow(ex("Con Fecha de descanso"), rest_);
    root->addWidget(restBox_);

    breakdowns_ = new QCheckBox(ex("Mostrar listado de Averías desde la última recaudación"));
    root->addWidget(breakdowns_);

    sending_ = new QLabel(ex("Enviando datos ... "));
    gauge_ = new QProgressBar;
    // With the range 0..1 the bar shows only two states: 0 before the server call and 1 after it
    // returns.
    gauge_->setRange(0, 1);
    root->addWidget(sending_);
    root->addWidget(gauge_);

    connect(android_, &QRadioButton::toggled, this, [this] { kinds_[0]->setChecked(true); });
    connect(device_, &QComboBox::currentTextChanged, this, &TFExporPDA::updateAdd);
    connect(export_, &QPushButton::clicked, this, &TFExporPDA::exportar);
    connect(add_, &QPushButton::clicked, this, &TFExporPDA::agregar);
    connect(cancel_, &QPushButton::clicked, this, &TFExporPDA::cancelar);
    connect(close_, &QPushButton::clicked, this, &QDialog::reject);
    bindOpener(help_, windows_, ex("TFAyuda"), [this] { ayuda(); });

    // A caption wider than the group's controls is never cut: room for the tick box too.
    for (QGroupBox *g : findChildren<QGroupBox *>()) {
        // Checkable groups get 40 extra pixels for the tick box, others 20. For example, a
        // 200-pixel caption on a checkable group needs at least 240.
        const int caption = g->fontMetrics().horizontalAdvance(g->title()) + (g->isCheckable() ? 40 : 20);
        g->setMinimumWidth(std::max(g->minimumSizeHint().width(), caption));
    }
}

void TFExporPDA::open(const OpenRequest &)
{
    // Show: every date today, no device, nothing sent yet.
    sending_->hide();
    const QDate today = s_.clock().today();
    // All five date boxes start at today's date, including those in groups that are switched off.
    for (CalendarDateEdit *d : {planDesde_, planHasta_, opDesde_, opHasta_, rest_})
        d->setDate(today);
    device_->setCurrentIndex(0);
    gauge_->reset();
    kinds_[0]->setChecked(true);
    kinds_[0]->setEnabled(true);
    // Re-evaluated because the device was just reset to blank.
    updateAdd();
    showModal(*this);
}

RouteChoices TFExporPDA::choices() const
{
    RouteChoices c;
    c.device = device_->currentText();
    c.type = iphone_->isChecked() ? DeviceType::Iphone : DeviceType::Android;
    // The radio buttons are exclusive, so at most one index matches. If none were checked, kind
    // would keep its RouteChoices default.
    for (int i = 0; i < 3; ++i)
        if (kinds_[i]->isChecked())
            c.kind = RouteChoices::Kind(i);
    // One zone in the edit wins over an earlier list.
    c.zona = zonesEdit_->text().trimmed();
    // The multi-zone list is sent only when the edit is empty after trimming.
    if (c.zona.isEmpty())
        c.zonas = zonas_;
    c.recaudador = recaudador_->currentText();
    c.tecnico = tecnico_->currentText();
    c.empresa = empresa_->currentText();
    // The other collector is set only when the group is ticked and a non-blank code is chosen;
    // otherwise it keeps its RouteChoices default.
    if (otroBox_->isChecked() && !otro_->currentText().isEmpty())
        c.otroRecaudador = otro_->currentText();
    if (planningBox_->isChecked()) {
        RouteChoices::Planning p;
        // option is the index 0..3 of the checked planning radio, in the order of optionTexts.
        for (int i = 0; i < 4; ++i)
            if (planningOptions_[i]->isChecked())
                p.option = i;
        p.desde = planDesde_->date();
        p.hasta = planHasta_->date();
        c.planning = p;
    }
    if (operatorBox_->isChecked())
        c.operatorPlanning = RouteChoices::OperatorPlanning{operario_->currentText(), opDesde_->date(), opHasta_->date()};
    if (restBox_->isChecked())
        c.restDay = rest_->date();
    c.breakdowns = breakdowns_->isChecked();
    return c;
}

void TFExporPDA::send(bool adding)
{
    // A date refused in a period in use stops the sending (a period switched off is not read).
    for (CalendarDateEdit *d : {planDesde_, planHasta_, opDesde_, opHasta_, rest_})
        if (d->isEnabled() && !d->commitTyping())
            return;
    // Read only after the date commits, so the dates reflect what was typed.
    const RouteChoices c = choices();
    // Nothing is sent without a device. Focus returns to the list so the user can pick one.
    if (c.device.isEmpty()) {
        s_.msg().warning(ex("Falta el número de dispositivo"));
        device_->setFocus();
        return;
    }
    QString name;
    // guarded reports any exception and returns false, so sent is true only when the export or add
    // call finished.
    const bool sent = guarded(s_.msg(), [&] {
        WaitCursor wait;
        sending_->show();
        gauge_->setValue(0);
        // Asked for a new client on each sending, so a replaced ftp member takes effect on the
        // next click.
        const FtpClient server = ftp();
        name = adding ? route_.addRoute(c, server) : route_.exportRoute(c, server);
        gauge_->setValue(1);
    });
    // Runs whether or not the sending worked: the label is hidden and "Agregar" follows route_'s
    // state after the attempt.
    sending_->hide();
    updateAdd();
    if (sent)
        s_.msg().information(ex("Exportación de datos realizada con éxito.\r\rEn el DISPOSITIVO %1 pulse el botón Recibir datos ")
                                 .arg(c.device));
}

// "Exportar" builds a new export, while "Agregar" adds a route to the one already sent.
void TFExporPDA::exportar() { send(false); }
void TFExporPDA::agregar() { send(true); }

// "Agregar" is enabled only when route_.canAdd accepts the device text, which for the blank item
// is the empty string.
void TFExporPDA::updateAdd() { add_->setEnabled(route_.canAdd(device_->currentText())); }

// Clears only the device and the progress line. The filters, the optional groups and zonas_ stay
// as they were.
void TFExporPDA::cancelar()
{
    device_->setCurrentIndex(0);
    gauge_->reset();
    sending_->hide();
    updateAdd();
}

void TFExporPDA::ayuda()
{
    // Opens the help window on the "PDAOUT" topic, with this dialog as the opener.
    windows_->open(ex("TFAyuda"), OpenRequest{0, presets({{preset::Topic, ex("PDAOUT")}}), this});
}

// The pick callback replaces zonas_ with the chosen codes. A non-empty pick clears the edit so
// choices() sends the list; an empty pick leaves the edit untouched.
void TFExporPDA::pickZones()
{
    OpenRequest r{0, {}, this};
    r.onPick = [this](const QVariantMap &p) {
        zonas_ = p.value(QString::fromUtf8(pick::Codes)).toStringList();
        if (!zonas_.isEmpty())
            zonesEdit_->clear();
    };
    windows_->open(ex("TFZonaSel"), r);
}

void TFExporPDA::dropZoneList()
{
    // Focus first, so the popup of the single-zone list opens from the focused control.
    zona_->setFocus();
    zona_->showPopup();
}

} // namespace ravelmon::collections
