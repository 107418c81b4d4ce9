#include "zones_window.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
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

namespace ravelmon::parties {

TFZonas::TFZonas(Session &s, QWidget *parent) : QDialog(parent), s_(s), logic_(std::make_unique<Zones>(s))
{
    setObjectName(QStringLiteral("TFZonas"));
    setWindowTitle(QStringLiteral("Mantenimiento de Zonas"));
    Dataset &z = logic_->TZonas();
    binder_ = new DataBinder(z, s_.msg(), this);

    auto *lay = new QVBoxLayout(this);
    lay->addWidget(headingLabel(QStringLiteral("ZONAS"), this));

    auto *form = new QFormLayout;
    ComboZonas = new QComboBox(this);
    ComboZonas->setObjectName(QStringLiteral("ComboZonas"));
    form->addRow(QStringLiteral("Buscar Zona "), ComboZonas);
    EditZona = new QLineEdit(this);
    EditZona->setObjectName(QStringLiteral("EditZona"));
    EditZona->setMaxLength(15);
    binder_->bind(EditZona, QStringLiteral("Zona"), TextRule::Code);
    // The edit's button drops the zone list down.
    auto *drop = EditZona->addAction(style()->standardIcon(QStyle::SP_ArrowDown), QLineEdit::TrailingPosition);
    connect(drop, &QAction::triggered, ComboZonas, &QComboBox::showPopup);
    form->addRow(QStringLiteral("Zona "), EditZona);
    ComboRecaudador = new QComboBox(this);
    ComboRecaudador->setObjectName(QStringLiteral("ComboRecaudador"));
    binder_->bind(ComboRecaudador, QStringLiteral("Recaudador"));
    form->addRow(QStringLiteral("Recaudador "), ComboRecaudador);
    ComboTecnico = new QComboBox(this);
    ComboTecnico->setObjectName(QStringLiteral("ComboTecnico"));
    binder_->bind(ComboTecnico, QStringLiteral("Tecnico"));
    form->addRow(QStringLiteral("Técnico "), ComboTecnico);
    auto *notas = new QPlainTextEdit(this);
    notas->setObjectName(QStringLiteral("Descripcion"));
    binder_->bind(notas, QStringLiteral("Descripcion"));
    form->addRow(QStringLiteral("  Descripción / Notas"), notas);
    lay->addLayout(form, 1);

    auto *bottom = new QHBoxLayout;
    Navega = new DbNavigator(s_.msg(), this);
    Navega->setObjectName(QStringLiteral("Navega"));
    Navega->setConfirmDelete(false);   // the deletion asks its own question
    Navega->setDataset(&z);
    bottom->addWidget(Navega);
    bottom->addStretch();
    BActualizar = new QPushButton(QStringLiteral("Actualizar Clientes"), this);
    BActualizar->setObjectName(QStringLiteral("BActualizar"));
    BActualizar->setToolTip(QStringLiteral("Actualizar Recaudador y Técnico en todos los Clientes de la Zona"));
    BCerrar = new QPushButton(QStringLiteral("&Cerrar"), this);
    bottom->addWidget(BActualizar);
    bottom->addWidget(BCerrar);
    lay->addLayout(bottom);

    connect(ComboZonas, &QComboBox::textActivated, this, [this](const QString &zona) {
        guarded(s_.msg(), [&] { logic_->locate(zona); });
    });
    connect(BActualizar, &QPushButton::clicked, this, [this] { guarded(s_.msg(), [this] { logic_->updateClients(); }); });
    connect(BCerrar, &QPushButton::clicked, this, &QDialog::close);
    binder_->followEditing(EditZona);
    followRecord(ComboZonas, z, QStringLiteral("Zona"));
    // A stored or deleted zone shows in the picker at once.
    connect(&z, &Dataset::rowsChanged, this, [this] { guarded(s_.msg(), [this] { fillLists(); }); });

    Navega->setSkinSet(navigatorSkinSet(s_));
    guarded(s_.msg(), [this] {
        logic_->open();
        fillLists();
    });
    Navega->setVisibleButtons(logic_->browseOnly() ? nav::BrowseSet : nav::FullSet);
    BActualizar->setEnabled(!logic_->browseOnly());
    resize(520, 420);
}

TFZonas::~TFZonas() = default;

void TFZonas::open(const OpenRequest &)
{
    showModal(*this);
    deleteLater();
}

void TFZonas::done(int result)
{
    if (!settlePendingEdit(s_.msg(), logic_->TZonas()))
        return;
    guarded(s_.msg(), [this] { logic_->close(); });
    QDialog::done(result);
}

void TFZonas::fillLists()
{
    auto refill = [](QComboBox *c, const QStringList &items, bool blank) {
        const QSignalBlocker block(c);
        c->clear();
        if (blank)
            c->addItem(QString());
        c->addItems(items);
    };
    refill(ComboZonas, logic_->zonas(), false);
    const QStringList emp = logic_->empleados();
    refill(ComboRecaudador, emp, true);
    refill(ComboTecnico, emp, true);
    binder_->refresh();
}

} // namespace ravelmon::parties
