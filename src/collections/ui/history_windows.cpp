/*
 * Builds and fills two modal dialogs on one stored collection, picked by the request's Date,
 * Client and Machine presets. TFAccesos builds its read-only boxes in the constructor, each named
 * after what it shows, and load finds the matching Recauda row and writes formatted dates, times
 * and numbers into the boxes by name. TFAuxPlaca builds its whole layout in load, after BoardNotes
 * has opened the notes for that board, and binds the memo to the notes dataset. In both, open runs
 * load under guarded; if load fails, the dialog deletes itself instead of showing. TFAuxPlaca lets
 * the notes react through closing before the dialog finishes.
 */
#include "history_windows.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include "collections/board_notes.h"
#include "collections/collection_history.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/dates.h"
#include "platform/guarded.h"
#include "platform/open_request.h"
#include "platform/session.h"
#include "platform/ui/data_binder.h"
#include "platform/ui/db_navigator.h"
#include "platform/ui/skins.h"
#include "platform/ui/window_registry.h"

namespace ravelmon::collections {

namespace {
// The object name given here is the key field() later uses to find the box, so it must match the
// names load writes to.
QLineEdit *shown(const QString &name, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setReadOnly(true);
    return e;
}
// A null value stays empty rather than showing "0"; 'g' with 15 significant digits shows 12 as
// "12" and 3.5 as "3.5", with no trailing zeros.
QString number(const QVariant &v) { return v.isNull() ? QString() : QString::number(v.toDouble(), 'g', 15); }
QString when(const QVariant &date, const QVariant &time)
{
    // When either part formats to an empty text, trimmed removes the leftover separating space.
    return (formatDate(date.toDate()) + QLatin1Char(' ') + formatTime(time.toTime())).trimmed();
}
} // namespace

TFAccesos::TFAccesos(Session &s, QWidget *parent) : QDialog(parent), s_(s)
{
    setObjectName(QStringLiteral("TFAccesos"));
    setWindowTitle(QStringLiteral("Control de accesos desde Dispositivo"));
    auto *lay = new QVBoxLayout(this);
    auto *title = new QLabel(QStringLiteral("INFORME DE ACCESOS Y LECTURAS"), this);
    title->setAlignment(Qt::AlignCenter);
    lay->addWidget(title);
    // The second string of each row becomes the box's object name, and load looks the box up by
    // it, so renaming one here means renaming it in load too.
    auto section = [&](const QString &caption, const QList<std::pair<QString, QString>> &rows) {
        auto *box = new QGroupBox(caption, this);
        auto *f = new QFormLayout(box);
        for (const auto &[label, name] : rows)
            f->addRow(label, shown(name, box));
        lay->addWidget(box);
    };
    section(QStringLiteral("ACCESOS A ESTA RECAUDACIÓN"),
            {{QStringLiteral("Fecha y hora de Recaudación"), QStringLiteral("Recaudacion")},
             {QStringLiteral("Número de accesos"), QStringLiteral("CtrAcc1")},
             {QStringLiteral("Fecha y hora de salida último acceso"), QStringLiteral("CtrAcc2")},
             {QStringLiteral("Tipo de lectura realizada"), QStringLiteral("TipoLectura")},
             {QStringLiteral("Tipo de Error / Acceso"), QStringLiteral("TipoError")}});
    // Two rows of this section share the caption "Fecha y hora de último intento"; only their
    // object names, CtrLec5 and CtrLec6, tell them apart.
    section(QStringLiteral("INTENTOS DE LECTURA BLUETOOTH"),
            {{QStringLiteral("Número de intentos"), QStringLiteral("CtrLec2")},
             {QStringLiteral("Forzar conexión"), QStringLiteral("CtrLec3")},
             {QStringLiteral("Fecha y hora de último intento"), QStringLiteral("CtrLec5")},
             {QStringLiteral("Configuración dispositivo"), QStringLiteral("CtrLec4")},
             {QStringLiteral("Fecha y hora de último intento"), QStringLiteral("CtrLec6")}});
    auto *cerrar = new QPushButton(QStringLiteral("Cerrar"), this);
    connect(cerrar, &QPushButton::clicked, this, &QDialog::close);
    lay->addWidget(cerrar, 0, Qt::AlignRight);
}

// findChild gives null for a name no box carries, and load dereferences the result directly.
QLineEdit *TFAccesos::field(const QString &name) const { return findChild<QLineEdit *>(name); }

void TFAccesos::load(const OpenRequest &request)
{
    Dataset r(s_.db(), QStringLiteral("Recauda"));
    // The three presets fill the named parameters; the texts below are read from the dataset's
    // current row after it opens.
    r.setFilter(QStringLiteral("Fecha = :f AND CodLocal = :c AND Maquina = :m"),
                {{QStringLiteral(":f"), request.preset(preset::Date)},
                 {QStringLiteral(":c"), request.preset(preset::Client)},
                 {QStringLiteral(":m"), request.preset(preset::Machine)}});
    r.open();
    // With no matching collection every box stays empty, but the dialog is still shown.
    if (r.isEmpty())
        return;
    auto v = [&](const char *c) { return r.value(QString::fromLatin1(c)); };
    field(QStringLiteral("Recaudacion"))->setText(when(v("Fecha"), v("Hora")));
    field(QStringLiteral("CtrAcc1"))->setText(number(v("CtrAcc1")));
    // The last access keeps its date in CtrAcc2 and its time in CtrAcc2t; when joins them into one
    // text.
    field(QStringLiteral("CtrAcc2"))->setText(when(v("CtrAcc2"), v("CtrAcc2t")));
    field(QStringLiteral("TipoLectura"))->setText(readingTypeText(v("CtrLec1")));
    field(QStringLiteral("TipoError"))->setText(accessErrorText(v("CtrErr1")));
    field(QStringLiteral("CtrLec2"))->setText(number(v("CtrLec2")));
    field(QStringLiteral("CtrLec3"))->setText(number(v("CtrLec3")));
    field(QStringLiteral("CtrLec5"))->setText(when(v("CtrLec5"), v("CtrLec5t")));
    field(QStringLiteral("CtrLec4"))->setText(number(v("CtrLec4")));
    field(QStringLiteral("CtrLec6"))->setText(when(v("CtrLec6"), v("CtrLec6t")));
}

void TFAccesos::open(const OpenRequest &request)
{
    // A failed load never reaches showModal: the dialog is scheduled for deletion instead, so a
    // caller must not keep using it.
    if (!guarded(s_.msg(), [&] { load(request); })) {
        deleteLater();
        return;
    }
    showModal(*this);
}

// Only the title is set here; the layout waits for load, because it needs the notes opened for the
// request's board, client and date.
TFAuxPlaca::TFAuxPlaca(Session &s, QWidget *parent) : QDialog(parent), s_(s)
{
    setObjectName(QStringLiteral("TFAuxPlaca"));
    setWindowTitle(QStringLiteral(" Datos auxiliares de placa"));
}

TFAuxPlaca::~TFAuxPlaca() = default;

void TFAuxPlaca::load(const OpenRequest &request)
{
    const QString maquina = request.preset(preset::Machine).toString();
    const QString local = request.preset(preset::Client).toString();
    const QDate fecha = request.preset(preset::Date).toDate();
    notes_ = std::make_unique<BoardNotes>(s_, fecha, maquina, local);
    notes_->open();

    auto *lay = new QVBoxLayout(this);
    auto *title = new QLabel(QStringLiteral("DATOS AUXILIARES"), this);
    title->setAlignment(Qt::AlignCenter);
    lay->addWidget(title);
    auto *f = new QFormLayout;
    EditMaquina = shown(QStringLiteral("EditMaquina"), this);
    EditMaquina->setText(maquina + QStringLiteral("  ") + notes_->machineModel());
    EditLocal = shown(QStringLiteral("EditLocal"), this);
    EditLocal->setText(local + QStringLiteral("  ") + notes_->clientName());
    EditFecha = shown(QStringLiteral("EditFecha"), this);
    Dataset &n = notes_->notes();
    // With no notes row the time is a null QTime, so the line ends up showing only the date.
    const QTime hora = n.isEmpty() ? QTime() : n.field(QStringLiteral("Hora")).asTime();
    EditFecha->setText((formatDate(fecha) + QLatin1Char(' ') + formatTime(hora)).trimmed());
    f->addRow(QStringLiteral("Máquina "), EditMaquina);
    f->addRow(QStringLiteral("Local "), EditLocal);
    f->addRow(QStringLiteral("Fecha "), EditFecha);
    lay->addLayout(f);

    auto *box = new QGroupBox(QStringLiteral(" Datos auxiliares"), this);
    auto *bl = new QVBoxLayout(box);
    Memo = new QTextEdit(box);
    Memo->setObjectName(QStringLiteral("Memo"));
    binder_ = new DataBinder(n, s_.msg(), this);
    binder_->bind(Memo, QStringLiteral("memo1"));
    bl->addWidget(Memo);
    lay->addWidget(box, 1);

    auto *row = new QHBoxLayout;
    Navegador = new DbNavigator(s_.msg(), this);
    Navegador->setObjectName(QStringLiteral("Navegador"));
    Navegador->setSkinSet(navigatorSkinSet(s_));
    Navegador->setConfirmDelete(false);   // the notes ask their own question
    // Editing needs both mode 0 in the request and permission from the notes; otherwise the
    // navigator shows no buttons at all.
    const bool mayEdit = request.mode == 0 && notes_->mayEdit();
    Navegador->setVisibleButtons(mayEdit ? nav::Delete | nav::Edit | nav::Post | nav::Cancel : 0);
    Navegador->setDataset(&n);
    // With no notes row there is nothing to edit, so the memo stays read-only even when editing is
    // allowed.
    binder_->setReadOnly(!mayEdit || n.isEmpty());
    row->addWidget(Navegador);
    row->addStretch();
    auto *cerrar = new QPushButton(QStringLiteral("Cerrar"), this);
    connect(cerrar, &QPushButton::clicked, this, &QDialog::close);
    row->addWidget(cerrar);
    lay->addLayout(row);
}

void TFAuxPlaca::open(const OpenRequest &request)
{
    if (!guarded(s_.msg(), [&] { load(request); })) {
        deleteLater();
        return;
    }
    showModal(*this);
}

void TFAuxPlaca::done(int result)
{
    // notes_ is null when load never ran or failed before creating it; a failure inside closing is
    // handled by guarded and does not stop the dialog from finishing.
    if (notes_)
        guarded(s_.msg(), [&] { notes_->closing(); });
    QDialog::done(result);
}

} // namespace ravelmon::collections
