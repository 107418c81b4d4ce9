/*
 * TFOperarios edits employees through the dataset owned by its Operators logic. A DataBinder ties
 * the grouped edits and checkboxes to that dataset's fields. A navigator moves between records and
 * edits them, and a combo of every code jumps straight to an employee. The constructor opens the
 * logic and fills the codes, then sets the navigator's buttons and the Planning opener from
 * browseOnly. done() settles a pending edit before closing the logic.
 */
#include "operators_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "platform/dataset.h"
#include "platform/guarded.h"
#include "platform/pending_edit.h"
#include "platform/session.h"
#include "platform/ui/data_binder.h"
#include "platform/ui/db_navigator.h"
#include "platform/ui/record_finder.h"
#include "platform/ui/heading.h"
#include "platform/ui/skins.h"
#include "platform/ui/window_registry.h"

namespace ravelmon::service {

TFOperarios::TFOperarios(Session &s, const WindowRegistry *windows, QWidget *parent)
    : QDialog(parent), s_(s), windows_(windows), logic_(std::make_unique<Operators>(s))
{
    setObjectName(QStringLiteral("FOperarios"));
    setWindowTitle(QStringLiteral("Mantenimiento de Operarios"));
    Dataset &e = logic_->TEmpleados();
    binder_ = new DataBinder(e, s_.msg(), this);

    auto *lay = new QVBoxLayout(this);
    lay->addWidget(headingLabel(QStringLiteral("OPERARIOS"), this));

    auto *gestion = new QGroupBox(QStringLiteral(" Datos de Gestión"), this);
    auto *fg = new QFormLayout(gestion);
    ComboFuncion = new QComboBox(gestion);
    ComboFuncion->setObjectName(QStringLiteral("ComboFuncion"));
    ComboFuncion->addItems(operatorFunctions());
    binder_->bind(ComboFuncion, QStringLiteral("Tipo"));
    fg->addRow(QStringLiteral("Función "), ComboFuncion);
    EditCodigo = new QLineEdit(gestion);
    EditCodigo->setObjectName(QStringLiteral("EditCodigo"));
    // A code is at most 15 characters and is bound under the Code text rule.
    EditCodigo->setMaxLength(15);
    binder_->bind(EditCodigo, QStringLiteral("Codigo"), TextRule::Code);
    ComboCodigos = new QComboBox(gestion);
    ComboCodigos->setObjectName(QStringLiteral("ComboCodigos"));
    // The edit's button drops the list of every employee's code down.
    auto *drop = EditCodigo->addAction(style()->standardIcon(QStyle::SP_ArrowDown), QLineEdit::TrailingPosition);
    connect(drop, &QAction::triggered, ComboCodigos, &QComboBox::showPopup);
    auto *codeRow = new QHBoxLayout;
    codeRow->addWidget(EditCodigo, 1);
    codeRow->addWidget(ComboCodigos, 1);
    fg->addRow(QStringLiteral("Abreviado "), codeRow);
    lay->addWidget(gestion);

    auto *social = new QGroupBox(QStringLiteral(" Datos sociales"), this);
    auto *fs = new QFormLayout(social);
    const std::pair<const char *, const char *> fields[] = {
        {"Nombre ", "Nombre"},       {"Nif ", "Nif"},           {"S. Social ", "Ssocial"},
        {"Dirección ", "Direccion"}, {"C. Postal ", "CPostal"}, {"Población ", "Poblacion"},
        {"Provincia ", "Provincia"}, {"Teléfono ", "Telefono"}, {"Móvil ", "Movil"},
        {"Email ", "EmailAvisosGPRS"}};
    for (const auto &[label, field] : fields) {
        auto *edit = binder_->newEdit(QString::fromLatin1(field), social);
        // The object names are "Edit" plus the field, for example "EditNombre" or
        // "EditEmailAvisosGPRS".
        edit->setObjectName(QStringLiteral("Edit") + QString::fromLatin1(field));
        binder_->bind(edit, QString::fromLatin1(field), TextRule::FreeText);
        fs->addRow(QString::fromUtf8(label), edit);
    }
    const std::pair<const char *, const char *> flags[] = {
        {" Ocultar información de recaudación anterior en dispositivos", "OCULTARINFOREC"},
        {" Bloquear acceso a resumen de telemetría en dispositivos", "BLOQUEARRESTELEM"},
        {" Operario inactivo", "INACTIVO"}};
    for (const auto &[caption, field] : flags) {
        auto *box = new QCheckBox(QString::fromUtf8(caption), social);
        // Each checkbox is named after its field, for example "INACTIVO".
        box->setObjectName(QString::fromLatin1(field));
        binder_->bind(box, QString::fromLatin1(field));
        fs->addRow(box);
    }
    lay->addWidget(social, 1);

    auto *bottom = new QHBoxLayout;
    Navega = new DbNavigator(s_.msg(), this);
    Navega->setObjectName(QStringLiteral("Navega"));
    Navega->setConfirmDelete(false);   // the deletion asks its own question
    Navega->setDataset(&e);
    bottom->addWidget(Navega);
    bottom->addStretch();
    BotonPlanning = new QPushButton(QStringLiteral("Planning"), this);
    BotonPlanning->setObjectName(QStringLiteral("BotonPlanning"));
    BotonPlanning->setToolTip(QStringLiteral("Abrir Planning del Operario"));
    bindOpener(BotonPlanning, windows_, QStringLiteral("TFPlaningResto"), [this] {
        // Nothing opens when there is no window registry or no employee to plan for.
        if (!windows_ || logic_->TEmpleados().isEmpty())
            return;
        OpenRequest r;
        r.parent = this;
        // The planning receives the current employee's code under the Code preset.
        r.setPreset(preset::Code, logic_->TEmpleados().field(QStringLiteral("Codigo")).asString());
        guarded(s_.msg(), [&] { windows_->open(QStringLiteral("TFPlaningResto"), r); });
    });
    BCerrar = new QPushButton(QStringLiteral("&Cerrar"), this);
    bottom->addWidget(BotonPlanning);
    bottom->addWidget(BCerrar);
    lay->addLayout(bottom);

    // textActivated fires only on a user's choice, and locate then moves the dataset to that code.
    connect(ComboCodigos, &QComboBox::textActivated, this, [this](const QString &codigo) {
        guarded(s_.msg(), [&] { logic_->locate(codigo); });
    });
    connect(BCerrar, &QPushButton::clicked, this, &QDialog::close);
    binder_->followEditing(EditCodigo);
    followRecord(ComboCodigos, e, QStringLiteral("Codigo"));
    // The code list is rebuilt whenever the dataset's rows change. A failure there is reported
    // rather than thrown out of the slot.
    connect(&e, &Dataset::rowsChanged, this, [this] { guarded(s_.msg(), [this] { fillCodes(); }); });

    Navega->setSkinSet(navigatorSkinSet(s_));
    // The dataset is opened and the code list filled before browseOnly is read for the buttons
    // below.
    guarded(s_.msg(), [this] {
        logic_->open();
        fillCodes();
    });
    // In browse-only mode the navigator shows its browsing set of buttons and the Planning button
    // is not enabled.
    Navega->setVisibleButtons(logic_->browseOnly() ? nav::BrowseSet : nav::FullSet);
    allowOpener(BotonPlanning, !logic_->browseOnly());
    resize(560, 620);
}

TFOperarios::~TFOperarios() = default;

void TFOperarios::open(const OpenRequest &)
{
    showModal(*this);
    deleteLater();
}

void TFOperarios::done(int result)
{
    // If the pending edit is not settled, the window stays open. An error while closing the logic
    // is reported, but the window still closes.
    if (!settlePendingEdit(s_.msg(), logic_->TEmpleados()))
        return;
    guarded(s_.msg(), [this] { logic_->close(); });
    QDialog::done(result);
}

void TFOperarios::fillCodes()
{
    // The combo's signals are blocked while it is cleared and refilled, so the rebuild does not
    // reach slots connected to it. The binder refresh afterwards shows the current record again.
    const QSignalBlocker block(ComboCodigos);
    ComboCodigos->clear();
    ComboCodigos->addItems(logic_->codigos());
    binder_->refresh();
}

} // namespace ravelmon::service
