/*
 * Builds the invoice query dialog and its per-group lines viewer on top of an InvoiceEditor that
 * holds the invoice logic. TFModiFac binds header fields to the invoice dataset through a
 * DataBinder and keeps the group amounts in read-only edits, refilled whenever the dataset changes
 * a field, scrolls or changes state. The calls run in order: prepare() starts the editor and
 * refreshes the binder, the modal run follows, then save or cancel, and finally done(), which
 * calls finish() once. A group's "..." button asks the editor to show that group and then opens
 * TFModiLineas on the editor's lines dataset and totals.
 */
#include "invoice_dialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "invoicing/ui/invoice_pickers.h"
#include "platform/dataset.h"
#include "platform/guarded.h"
#include "platform/pending_edit.h"
#include "platform/session.h"
#include "platform/ui/data_binder.h"
#include "platform/ui/dataset_model.h"
#include "platform/ui/window_registry.h"

namespace ravelmon::invoicing {

// ---------------------------------------------------------------- lines viewer

TFModiLineas::TFModiLineas(InvoiceEditor &editor, MachineGroup group, QWidget *parent)
    : QDialog(parent), editor_(editor), group_(group)
{
    setObjectName(QStringLiteral("FModiLineas"));
    setWindowTitle(QStringLiteral("Consulta de Factura"));
    // The title bar has no close button; Cerrar ends the viewer.
    setWindowFlag(Qt::WindowCloseButtonHint, false);
    auto *lay = new QVBoxLayout(this);
    Grid = new DbGrid(this);
    Grid->setObjectName(QStringLiteral("Grid"));
    // Each column is given as field name, header caption and width.
    Grid->setDataset(editor_.TLineas(), {{QStringLiteral("Maquina"), QStringLiteral("Código"), 60},
                                         {QStringLiteral("Modelo"), QStringLiteral("Modelo"), 160},
                                         {QStringLiteral("Permiso"), QStringLiteral("Permiso"), 100},
                                         {QStringLiteral("Tipo"), QStringLiteral("Tipo"), 40},
                                         {QStringLiteral("Guia"), QStringLiteral("Guia"), 100},
                                         {QStringLiteral("Bruto"), QStringLiteral("Recaudación"), 90},
                                         {QStringLiteral("Local"), QStringLiteral("Servicios"), 90}});
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lay->addWidget(Grid, 1);
    auto *bottom = new QHBoxLayout;
    auto total = [this, bottom](const QString &name) {
        auto *e = new QLineEdit(this);
        e->setObjectName(name);
        e->setReadOnly(true);
        e->setAlignment(Qt::AlignRight);
        bottom->addWidget(e);
        return e;
    };
    bottom->addStretch();
    TotalRecaudacion = total(QStringLiteral("TotalRecaudacion"));
    TotalServicios = total(QStringLiteral("TotalServicios"));
    BotonCerrar = new QPushButton(QStringLiteral("Cerrar"), this);
    BotonCerrar->setObjectName(QStringLiteral("BotonCerrar"));
    bottom->addWidget(BotonCerrar);
    lay->addLayout(bottom);
    connect(BotonCerrar, &QPushButton::clicked, this, [this] {
        // Nothing typed in the lines is kept.
        dropPendingEdit(editor_.TLineas());
        accept();
    });
    // Totals are recomputed when the current column changes. The check covers a grid that has no
    // selection model.
    if (Grid->selectionModel())
        connect(Grid->selectionModel(), &QItemSelectionModel::currentColumnChanged, this, [this] { updateTotals(); });
    updateTotals();
    resize(720, 360);
}

void TFModiLineas::updateTotals()
{
    // The totals come from the editor, not from summing the grid rows.
    const InvoiceEditor::Totals t = editor_.totals();
    TotalRecaudacion->setText(t.bruto.toString());
    TotalServicios->setText(t.local.toString());
}

// ---------------------------------------------------------------- invoice dialog

TFModiFac::TFModiFac(Session &s, Dataset &invoice, InvoiceSource source, const WindowRegistry *windows, QWidget *parent)
    : QDialog(parent), s_(s), windows_(windows), editor_(std::make_unique<InvoiceEditor>(s, invoice, source))
{
    setObjectName(QStringLiteral("FModiFac"));
    setWindowTitle(QStringLiteral("Consulta de Factura"));
    setWindowFlag(Qt::WindowCloseButtonHint, false);
    binder_ = new DataBinder(invoice, s_.msg(), this);
    auto *lay = new QVBoxLayout(this);

    // Creates, names and binds an edit for a dataset field; read-only edits still show the bound
    // value. The rule defaults to free text.
    auto edit = [this](const QString &field, bool editable, TextRule rule = TextRule::FreeText) {
        auto *e = binder_->newEdit(field, this);
        e->setObjectName(field);
        binder_->bind(e, field, rule);
        e->setReadOnly(!editable);
        return e;
    };
    auto *head = new QGridLayout;
    NumFra = edit(QStringLiteral("NumFra"), false);
    FacturaEmp = edit(QStringLiteral("FacturaEmp"), false);
    Fecha = edit(QStringLiteral("Fecha"), true);
    NomCliente = edit(QStringLiteral("NomCliente"), false);
    Nif = edit(QStringLiteral("Nif"), true);
    Titular = edit(QStringLiteral("Titular"), true);
    FechaEnvio = edit(QStringLiteral("FechaEnvio"), true);
    FechaEnvio->setToolTip(QStringLiteral("Fecha de envío de la factura por correo electrónico"));
    Control = new QComboBox(this);
    Control->setObjectName(QStringLiteral("Control"));
    fillCodeCombo(Control, editor_->empresas());
    binder_->bindCode(Control, QStringLiteral("Control"));

    // Nif: the holders window on the left button, the holder search on the right one.
    bindHolderPickers(s_, windows_, Nif, this, 3, [this](const QVariant &dni, const QVariant &titular) {
        // The holder pick puts the invoice into edit mode if needed, then writes Nif and Titular
        // together.
        Dataset &f = editor_->invoice();
        if (!f.isEditing())
            f.edit();
        f.setValue(QStringLiteral("Nif"), dni);
        f.setValue(QStringLiteral("Titular"), titular);
    });

    int row = 0;
    // Puts the caption in column 0, the widget in 1 and an optional second widget in 2, one grid
    // row per call. It returns the label so the send-date caption can be hidden later.
    auto put = [head, &row](const QString &caption, QWidget *w, QWidget *w2 = nullptr) {
        auto *l = new QLabel(caption);
        head->addWidget(l, row, 0);
        head->addWidget(w, row, 1);
        if (w2)
            head->addWidget(w2, row, 2);
        ++row;
        return l;
    };
    put(QStringLiteral("Núm. Factura "), NumFra, FacturaEmp);
    put(QStringLiteral("Fecha Factura "), Fecha);
    put(QStringLiteral("Local "), NomCliente);
    put(QStringLiteral("Nif "), Nif);
    put(QStringLiteral("Titular "), Titular);
    put(QStringLiteral("Empresa "), Control);
    LabelFechaEnvio = put(QStringLiteral("Fecha Envío "), FechaEnvio);
    lay->addLayout(head);

    // The amounts of each group, under "RECAUDACION" and "SERVICIOS"; none is typed. They show
    // as issued, to the cent, as every document of the invoice prints them.
    auto amount = [this](const QString &field) {
        auto *e = new QLineEdit(this);
        e->setObjectName(field);
        e->setReadOnly(true);
        e->setAlignment(Qt::AlignRight);
        amounts_.push_back(e);
        return e;
    };
    struct Amount {
        const char *field;
        const char *caption;
        bool services;
    };
    auto group = [&](const QString &title, std::initializer_list<Amount> amounts, QPushButton *&button, MachineGroup g) {
        auto *box = new QGroupBox(title, this);
        auto *gl = new QGridLayout(box);
        gl->addWidget(new QLabel(QStringLiteral("RECAUDACION")), 0, 0, 1, 2);
        gl->addWidget(new QLabel(QStringLiteral("SERVICIOS")), 0, 2, 1, 2);
        // Collection and services columns keep separate row counters, so each side fills downward
        // from row 1 on its own.
        int rows[2] = {1, 1};
        for (const Amount &a : amounts) {
            const int col = a.services ? 2 : 0;
            int &r = rows[a.services ? 1 : 0];
            gl->addWidget(new QLabel(QString::fromUtf8(a.caption)), r, col);
            const QString field = QString::fromLatin1(a.field);
            // Machine counts are bound edits. Every other field becomes a read-only amount box
            // that showAmounts() fills.
            gl->addWidget(field.startsWith(QLatin1String("CantiMaq")) ? edit(field, false) : amount(field), r, col + 1);
            ++r;
        }
        button = new QPushButton(QStringLiteral("..."), box);
        // The button is named after the group's first type from groupTypes().
        button->setObjectName(QStringLiteral("BotonMaq") + groupTypes(g).front());
        button->setToolTip(QStringLiteral("Modificar lineas de Factura"));
        gl->addWidget(button, 0, 4);
        connect(button, &QPushButton::clicked, this, [this, g] { showLines(g); });
        lay->addWidget(box);
    };
    group(QStringLiteral("Máquinas Tipo   B "),
          {{"RecaudaB", "Ingresos", false}, {"CantiMaqB", "Núm. Máquinas", false}, {"ServicioB", "Base", true},
           {"IvaB", "Impuesto", true}, {"TotalB", "Total Servicios", true}},
          BotonMaqB, MachineGroup::B);
    for (auto [title, g, button, suffix] : {std::tuple{"Máquinas Tipo   A", MachineGroup::A, &BotonMaqA, "A"},
                                           std::tuple{"Máquinas Tipo  J", MachineGroup::J, &BotonMaqJ, "J"}}) {
        // A and J share one layout, with field names built by appending the suffix: "Recauda" +
        // "A" gives RecaudaA. fields[] lives until the end of the loop body, so its constData
        // pointers stay valid during group().
        const QByteArray s = suffix;
        const QByteArray fields[] = {"Recauda" + s, "CantiMaq" + s, "IvaReper" + s, "Ingresos" + s, "Servicio" + s, "Iva" + s, "Total" + s};
        group(QString::fromUtf8(title),
              {{fields[0].constData(), "Base ", false}, {fields[1].constData(), "Núm. Máquinas", false},
               {fields[2].constData(), "Impuesto", false}, {fields[3].constData(), "Total Ingresos", false},
               {fields[4].constData(), "Base", true}, {fields[5].constData(), "Impuesto", true},
               {fields[6].constData(), "Total Servicios", true}},
              *button, g);
    }

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    BotonGrabar = new QPushButton(QStringLiteral("Grabar"), this);
    BotonGrabar->setToolTip(QStringLiteral("Graba provisionalmente los cambios realizados en la Factura"));
    BotonAnular = new QPushButton(QStringLiteral("Cancelar"), this);
    BotonAnular->setToolTip(QStringLiteral("Cerrar sin guardar los cambios realizados"));
    BotonGrabar->setObjectName(QStringLiteral("BotonGrabar"));
    BotonAnular->setObjectName(QStringLiteral("BotonAnular"));
    buttons->addWidget(BotonGrabar);
    buttons->addWidget(BotonAnular);
    lay->addLayout(buttons);
    connect(BotonGrabar, &QPushButton::clicked, this, [this] { save(); });
    connect(BotonAnular, &QPushButton::clicked, this, [this] {
        // The editor's changes are cancelled and the dialog is rejected, even when cancel fails.
        guarded(s_.msg(), [this] { editor_->cancel(); });
        reject();
    });

    // Any field change, scroll or state change refills every amount box.
    connect(&invoice, &Dataset::fieldChanged, this, [this] { showAmounts(); });
    connect(&invoice, &Dataset::scrolled, this, [this] { showAmounts(); });
    connect(&invoice, &Dataset::stateChanged, this, [this] { showAmounts(); });
    showAmounts();

    // The send-date row is shown or hidden once, at construction, as the editor reports.
    LabelFechaEnvio->setVisible(editor_->showsSendDate());
    FechaEnvio->setVisible(editor_->showsSendDate());
}

TFModiFac::~TFModiFac() = default;

void TFModiFac::prepare()
{
    // begin() runs before the binder refresh, so the edits show what begin leaves in the dataset.
    // The refresh runs even if begin fails.
    guarded(s_.msg(), [this] { editor_->begin(); });
    binder_->refresh();
    showAmounts();
}

QLineEdit *TFModiFac::amountBox(const QString &field) const
{
    // Searches by object name, which equals the field name; returns nullptr when no box has that
    // name.
    for (QLineEdit *e : amounts_)
        if (e->objectName() == field)
            return e;
    return nullptr;
}

void TFModiFac::showAmounts()
{
    const Dataset &inv = editor_->invoice();
    // Amounts show only on an active dataset that has a row or is being edited. A null field shows
    // empty, and any other field shows editor_->shownAmount() rather than the raw value.
    const bool shown = inv.isActive() && (!inv.isEmpty() || inv.isEditing());
    for (QLineEdit *e : amounts_)
        e->setText(shown && !inv.value(e->objectName()).isNull() ? editor_->shownAmount(e->objectName()).toEditText() : QString());
}

void TFModiFac::open(const OpenRequest &)
{
    prepare();
    showModal(*this);
    deleteLater();
}

void TFModiFac::save()
{
    // What is still being typed counts, as leaving the field would.
    Nif->setFocus();
    // If the binder cannot commit the typed text, the dialog stays open.
    if (!binder_->commitTyping())
        return;
    // The dialog is accepted only when the editor saves without error.
    if (guarded(s_.msg(), [this] { editor_->save(); }))
        accept();
}

void TFModiFac::showLines(MachineGroup group)
{
    // If the editor cannot show the group, no viewer opens.
    if (!guarded(s_.msg(), [&] { editor_->showGroup(group); }))
        return;
    // The viewer shares this editor, so its lines and totals are the editor's current ones.
    TFModiLineas viewer(*editor_, group, this);
    showModal(viewer);
}

void TFModiFac::keyPressEvent(QKeyEvent *e)
{
    // No close box: Escape does not close it either.
    if (e->key() == Qt::Key_Escape)
        return;
    QDialog::keyPressEvent(e);
}

void TFModiFac::done(int result)
{
    // done() can be reached through both accept and reject. finished_ makes finish() run only on
    // the first call, before the base class closes the dialog.
    if (!finished_) {
        finished_ = true;
        guarded(s_.msg(), [this] { editor_->finish(); });
    }
    QDialog::done(result);
}

} // namespace ravelmon::invoicing
