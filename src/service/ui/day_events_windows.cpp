/*
 * DayEventsWindow builds the shared form for one day's events: a heading, a grid over the dataset
 * that its DayEvents logic owns, a detail box of edits bound to that dataset, and a navigator with
 * a close button. open() takes the day from the request, loads it through the logic and shows the
 * window modally. done() keeps the window open until typed values commit and any pending edit is
 * settled, and only then closes the logic. TFEventos adds client, machine and operator rows whose
 * descriptions are looked up as the record changes. TFEventos2 only derives its subject, code and
 * heading from the request's mode.
 */
#include "day_events_windows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/dates.h"
#include "platform/guarded.h"
#include "platform/open_request.h"
#include "platform/pending_edit.h"
#include "platform/session.h"
#include "platform/ui/data_binder.h"
#include "platform/ui/dataset_model.h"
#include "platform/ui/db_navigator.h"
#include "platform/ui/heading.h"
#include "platform/ui/skins.h"
#include "platform/ui/window_registry.h"

namespace ravelmon::service {

// The logic is built in the initializer list so that the body can ask it for the dataset. The
// binder, the grid and the navigator all attach to that same dataset.
DayEventsWindow::DayEventsWindow(Session &s, const WindowRegistry *windows, PlanningSubject subject, const QString &code,
                                 const QString &heading, QWidget *parent)
    : QDialog(parent), s_(s), windows_(windows), logic_(std::make_unique<DayEvents>(s, subject, code))
{
    setWindowTitle(QStringLiteral("RAVELMON"));
    Dataset &ds = logic_->TFiltroDia();
    binder_ = new DataBinder(ds, s_.msg(), this);
    auto *lay = new QVBoxLayout(this);
    LabelDia = headingLabel(QStringLiteral("EVENTOS DEL "), this);
    LabelDia->setObjectName(QStringLiteral("LabelDia"));
    lay->addWidget(LabelDia);
    LabelSujeto = new QLabel(heading, this);
    LabelSujeto->setObjectName(QStringLiteral("LabelSujeto"));
    // The subject line appears for a client, machine or operator day and stays hidden for the
    // general planning.
    LabelSujeto->setVisible(subject != PlanningSubject::General);
    lay->addWidget(LabelSujeto);

    Lista = new DbGrid(this);
    Lista->setObjectName(QStringLiteral("Lista"));
    Lista->setMessageBox(&s_.msg());
    // Each column is given as field, title and width in pixels.
    Lista->setDataset(ds, {{QStringLiteral("Fecha"), QStringLiteral("Fecha"), 80},
                           {QStringLiteral("Hora"), QStringLiteral("Hora"), 70},
                           {QStringLiteral("Breve"), QStringLiteral("Evento"), 320}});
    Lista->setMinimumHeight(110);
    lay->addWidget(Lista, 1);

    auto *box = new QGroupBox(QStringLiteral(" Detalle"), this);
    detail_ = box;
    auto *f = new QFormLayout(box);
    // The binder makes an edit suited to the field and binds it. The edit is returned so that
    // callers can place it in their own row.
    auto edit = [&](const char *name, const char *field) {
        auto *e = binder_->newEdit(QString::fromLatin1(field), box);
        e->setObjectName(QString::fromLatin1(name));
        binder_->bind(e, QString::fromLatin1(field));
        return e;
    };
    EditFecha = edit("EditFecha", "Fecha");
    // The date cannot be typed here; it comes from the record of the day being shown.
    EditFecha->setReadOnly(true);
    EditFecha->setProperty("alwaysReadOnly", true);
    f->addRow(QStringLiteral("Fecha "), EditFecha);
    EditHora = edit("EditHora", "Hora");
    f->addRow(QStringLiteral("Hora "), EditHora);
    ComboTipo = new QComboBox(box);
    ComboTipo->setObjectName(QStringLiteral("ComboTipo"));
    ComboTipo->addItems(logic_->kinds());
    // The kind's group, notice and text follow the record's kind (DayEvents), shown as written.
    binder_->bind(ComboTipo, QStringLiteral("Tipo"));
    f->addRow(QStringLiteral("Tipo "), ComboTipo);
    EditBreve = edit("EditBreve", "Breve");
    f->addRow(QStringLiteral("Evento "), EditBreve);
    MemoAplia = new QPlainTextEdit(box);
    MemoAplia->setObjectName(QStringLiteral("MemoAplia"));
    MemoAplia->setMaximumHeight(80);
    binder_->bind(MemoAplia, QStringLiteral("Aplia"));
    f->addRow(QStringLiteral("Notas o mensaje "), MemoAplia);
    CheckAviso = new QCheckBox(QStringLiteral("Mostrar en pantalla de Avisos iniciales"), box);
    CheckAviso->setObjectName(QStringLiteral("CheckAviso"));
    binder_->bind(CheckAviso, QStringLiteral("Aviso"));
    f->addRow(CheckAviso);
    // The SMS flag and the phone number it sends to share one form row.
    CheckSMS = new QCheckBox(QStringLiteral("Enviiar SMS automáticamente al teléfono móvil "), box);
    CheckSMS->setObjectName(QStringLiteral("CheckSMS"));
    binder_->bind(CheckSMS, QStringLiteral("SMSAuto"));
    EditTelefono = edit("EditTelefono", "Telefono");
    auto *sms = new QHBoxLayout;
    sms->addWidget(CheckSMS);
    sms->addWidget(EditTelefono);
    f->addRow(sms);
    CheckAlarma = new QCheckBox(QStringLiteral("Alarma visual y sonora a la hora indicada"), box);
    CheckAlarma->setObjectName(QStringLiteral("CheckAlarma"));
    binder_->bind(CheckAlarma, QStringLiteral("Alarma"));
    f->addRow(CheckAlarma);
    lay->addWidget(box);

    auto *bottom = new QHBoxLayout;
    Navega = new DbNavigator(s_.msg(), this);
    Navega->setObjectName(QStringLiteral("Navega"));
    Navega->setConfirmDelete(false);   // the deletion asks its own question
    Navega->setDataset(&ds);
    Navega->setSkinSet(navigatorSkinSet(s_));
    bottom->addWidget(Navega);
    bottom->addStretch();
    BotonCerrar = new QPushButton(QStringLiteral("Cerrar"), this);
    BotonCerrar->setObjectName(QStringLiteral("BotonCerrar"));
    connect(BotonCerrar, &QPushButton::clicked, this, &QDialog::close);
    bottom->addWidget(BotonCerrar);
    lay->addLayout(bottom);
}

DayEventsWindow::~DayEventsWindow() = default;

void DayEventsWindow::open(const OpenRequest &request)
{
    // The day is the request's Date preset. The same value titles the window and is passed to the
    // logic.
    const QDate day = request.preset(preset::Date).toDate();
    LabelDia->setText(QStringLiteral("EVENTOS DEL ") + formatDate(day));
    // The window is shown only when loading the day succeeds; a failure is reported through the
    // session's message box instead.
    if (guarded(s_.msg(), [&] { logic_->setDay(day); }))
        showModal(*this);
    // This runs whether or not the window was shown, so a failed load still frees it.
    deleteLater();
}

// The order matters. Typed text is committed first, then a pending edit is settled, then the logic
// is closed. Returning early at either check leaves the dialog open.
void DayEventsWindow::done(int result)
{
    // A date or an hour that is none stays typed, said, for the user to put right.
    if (!binder_->commitTyping())
        return;
    // If the pending edit is neither saved nor dropped, closing stops here.
    if (!settlePendingEdit(s_.msg(), logic_->TFiltroDia()))
        return;
    // An error while closing is reported but does not keep the window open, because QDialog::done
    // still follows.
    guarded(s_.msg(), [this] { logic_->close(); });
    QDialog::done(result);
}

// ------------------------------------------------------------------ general day

TFEventos::TFEventos(Session &s, const WindowRegistry *windows, QWidget *parent)
    : DayEventsWindow(s, windows, PlanningSubject::General, QString(), QString(), parent)
{
    setObjectName(QStringLiteral("FEventos"));
    // The cast relies on the base constructor having given the detail box a QFormLayout.
    auto *f = static_cast<QFormLayout *>(detail()->layout());
    // The edit and the button are written back through references, which fills the subclass's
    // members. The layout holding both is returned.
    auto codeRow = [&](const char *name, const char *field, QLineEdit *&e, QToolButton *&lupa) {
        e = new QLineEdit(detail());
        e->setObjectName(QString::fromLatin1(name));
        binder().bind(e, QString::fromLatin1(field));
        // Chosen through the search, never typed.
        e->setReadOnly(true);
        e->setProperty("alwaysReadOnly", true);
        // ... and it looks so: the window's colour, not a box to type in.
        QPalette look = e->palette();
        // The edit's background takes the window colour so it does not look typeable.
        look.setColor(QPalette::Base, look.color(QPalette::Window));
        e->setPalette(look);
        // With no focus, Tab passes over the edit and stops on its "..." button.
        e->setFocusPolicy(Qt::NoFocus);
        e->setToolTip(QStringLiteral("Se elige con el botón \"...\""));
        lupa = new QToolButton(detail());
        lupa->setText(QStringLiteral("..."));
        // The way to the box's value from the keyboard too: Tab stops here.
        lupa->setProperty("choosesBox", true);
        auto *row = new QHBoxLayout;
        row->addWidget(e);
        row->addWidget(lupa);
        return row;
    };
    auto *cliente = codeRow("EditLocal", "Local", EditLocal, LupaLocal);
    LabelLocal = new QLabel(detail());
    // The stretch of 1 lets the client's name take the remaining width of the row.
    cliente->addWidget(LabelLocal, 1);
    f->addRow(QStringLiteral("Cliente "), cliente);
    auto *maquina = codeRow("EditMaquina", "Maquina", EditMaquina, LupaMaquina);
    LabelModelo = new QLabel(detail());
    LabelPermiso = new QLabel(detail());
    LabelGuia = new QLabel(detail());
    for (QLabel *l : {LabelModelo, LabelPermiso, LabelGuia})
        maquina->addWidget(l);
    f->addRow(QStringLiteral("Máquina "), maquina);
    ComboOperario = new QComboBox(detail());
    ComboOperario->setObjectName(QStringLiteral("ComboOperario"));
    // The blank first item lets an event have no operator.
    ComboOperario->addItem(QString());
    // If the employee query fails, the error is reported and the combo keeps only the blank item;
    // the window is still built.
    guarded(s_.msg(), [this] {
        ComboOperario->addItems(columnTexts(s_.db(), QStringLiteral("SELECT Codigo FROM Empleados ORDER BY Codigo")));
    });
    binder().bind(ComboOperario, QStringLiteral("Operario"));
    f->addRow(QStringLiteral("Operario "), ComboOperario);
    // The numbers are the modes handed to each search window. The field named is where that
    // search's pick is written.
    bindOpener(LupaLocal, windows_, QStringLiteral("TFBuscaClientes"),
               [this] { openSearch(QStringLiteral("TFBuscaClientes"), 16, QStringLiteral("Local")); });
    bindOpener(LupaMaquina, windows_, QStringLiteral("TFBuscaMaquinas"),
               [this] { openSearch(QStringLiteral("TFBuscaMaquinas"), 20, QStringLiteral("Maquina")); });
    Dataset &ds = logic_->TFiltroDia();
    // The lookup labels are refreshed when the dataset scrolls, when its rows change and when a
    // field changes. A code written by a pick therefore shows its description at once.
    connect(&ds, &Dataset::scrolled, this, &TFEventos::showLookups);
    connect(&ds, &Dataset::rowsChanged, this, &TFEventos::showLookups);
    connect(&ds, &Dataset::fieldChanged, this, &TFEventos::showLookups);
    resize(620, 640);
}

void TFEventos::openSearch(const QString &window, int mode, const QString &field)
{
    OpenRequest r;
    r.mode = mode;
    r.parent = this;
    // The pick goes to the event only while it is being edited or inserted.
    r.onPick = [this, field](const QVariantMap &p) {
        Dataset &ds = logic_->TFiltroDia();
        // A pick that arrives while the event is only being browsed is dropped.
        if (!ds.isEditing())
            return;
        ds.setValue(field, p.value(QString::fromUtf8(pick::Code)).toString());
        // The binder is refreshed so the bound edit shows the value just written into the dataset.
        binder().refresh();
    };
    guarded(s_.msg(), [&] { windows_->open(window, r); });
}

void TFEventos::showLookups()
{
    Dataset &ds = logic_->TFiltroDia();
    // Lookups run when there is a record to describe. An empty dataset that is inserting still
    // counts, so a new first event gets its labels.
    const bool has = ds.isActive() && (!ds.isEmpty() || ds.isEditing());
    QString local, modelo, permiso, guia;
    guarded(s_.msg(), [&] {
        // With no record, the four strings stay empty and every label is cleared.
        if (!has)
            return;
        local = scalar(s_.db(), QStringLiteral("SELECT Local FROM Clientes WHERE Codigo = :c"),
                       {{QStringLiteral(":c"), ds.field(QStringLiteral("Local")).asString()}})
                    .toString();
        SqlQuery q(s_.db(), QStringLiteral("SELECT Modelo, Permiso, Guia FROM MAQUINAS WHERE Codigo = :c"));
        q.bind(QStringLiteral(":c"), ds.field(QStringLiteral("Maquina")).asString()).exec(QStringLiteral("leyendo la máquina"));
        // A machine code with no matching row leaves the model, permiso and guia labels empty.
        if (q.next()) {
            modelo = q.value(0).toString();
            permiso = q.value(1).toString();
            guia = q.value(2).toString();
        }
    });
    LabelLocal->setText(local);
    LabelModelo->setText(modelo);
    LabelPermiso->setText(permiso);
    LabelGuia->setText(guia);
}

// ------------------------------------------------------------------ one subject's day

namespace {
// Modes 3 and 4 choose a machine or an operator. Every other mode, 0 to 2 included, means a
// client.
PlanningSubject subjectOf(int mode)
{
    switch (mode) {
    case 3: return PlanningSubject::Machine;
    case 4: return PlanningSubject::Operator;
    default: return PlanningSubject::Client;
    }
}
// Each subject reads its code from a different preset key, keyed on the same mode as subjectOf.
QString codeOf(const OpenRequest &r)
{
    switch (r.mode) {
    case 3: return r.preset(preset::Machine).toString();
    case 4: return r.preset(preset::Code).toString();
    default: return r.preset(preset::Client).toString();
    }
}
QString headingOf(Session &s, const OpenRequest &r)
{
    const QString code = codeOf(r);
    switch (r.mode) {
    case 3: {
        // A model sent with the request is used as it is; only when it is empty is it read from
        // MAQUINAS. For example, code M7 with model X gives the heading "M7  X", with two spaces
        // between them.
        QString modelo = r.preset(preset::Model).toString();
        if (modelo.isEmpty())
            modelo = scalar(s.db(), QStringLiteral("SELECT Modelo FROM MAQUINAS WHERE Codigo = :c"), {{QStringLiteral(":c"), code}})
                         .toString();
        return code + QStringLiteral("  ") + modelo;
    }
    // An operator's heading is the bare code.
    case 4: return code;
    default:
        // A client's heading is its Local name from Clientes, looked up by code.
        return scalar(s.db(), QStringLiteral("SELECT Local FROM Clientes WHERE Codigo = :c"), {{QStringLiteral(":c"), code}})
            .toString();
    }
}
} // namespace

// The subject, code and heading all come from the same request, so they agree on its mode.
TFEventos2::TFEventos2(Session &s, const WindowRegistry *windows, const OpenRequest &request, QWidget *parent)
    : DayEventsWindow(s, windows, subjectOf(request.mode), codeOf(request), headingOf(s, request), parent)
{
    setObjectName(QStringLiteral("FEventos2"));
    resize(560, 560);
}

} // namespace ravelmon::service
