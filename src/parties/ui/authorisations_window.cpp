#include "authorisations_window.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "parties/clients_hub.h"
#include "platform/dataset.h"
#include "platform/guarded.h"
#include "platform/pending_edit.h"
#include "platform/session.h"
#include "platform/ui/data_binder.h"
#include "platform/ui/dataset_model.h"
#include "platform/ui/db_navigator.h"
#include "platform/ui/heading.h"
#include "platform/ui/skins.h"
#include "platform/ui/window_registry.h"

namespace ravelmon::parties {

namespace {
// The client and the machine an opening names.
std::pair<QString, QString> clientAndMachine(Session &s, ClientsHub *clients, const OpenRequest &r)
{
    QString maquina = r.preset(preset::Machine).toString();
    if (r.mode == int(AuthorisationsMode::Machine)) {
        const QString local = s.ConsultaCampo(QStringLiteral("SELECT Local FROM MAQUINAS WHERE Codigo = :c"),
                                              QStringLiteral("Local"), {{QStringLiteral(":c"), maquina}});
        return {local, maquina};
    }
    QString cliente = r.preset(preset::Client).toString();
    if (cliente.isEmpty() && clients)
        cliente = clients->codigo();
    if (maquina.isEmpty() && clients) {
        Dataset &m = clients->TMaquinas();
        if (m.isActive() && !m.isEmpty())
            maquina = m.field(QStringLiteral("Codigo")).asString();
    }
    return {cliente, maquina};
}

AuthorisationsMode modeOf(int mode)
{
    if (mode == int(AuthorisationsMode::ClientMachine) || mode == int(AuthorisationsMode::Machine))
        return AuthorisationsMode(mode);
    return AuthorisationsMode::Client;
}
} // namespace

TFId::TFId(Session &s, ClientsHub *clients, const OpenRequest &request, QWidget *parent)
    : QDialog(parent), s_(s), clients_(clients)
{
    setObjectName(QStringLiteral("TFId"));
    setWindowTitle(QStringLiteral("Mantenimiento de Autorizaciones"));
    const auto [cliente, maquina] = clientAndMachine(s_, clients_, request);
    logic_ = std::make_unique<Authorisations>(s_, modeOf(request.mode), cliente, maquina);
    logic_->machineStored = [this](const QString &codigo, const QStringList &fields) {
        if (clients_)
            clients_->machineFieldsStored(codigo, fields);
    };
    Dataset &id = logic_->TId();

    auto *lay = new QVBoxLayout(this);
    LabelTitulo = headingLabel(QString(), this, 0);
    LabelTitulo->setObjectName(QStringLiteral("LabelTitulo"));
    lay->addWidget(LabelTitulo);

    Grid = new DbGrid(this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->setMessageBox(&s_.msg());
    Grid->setDataset(id, {{QStringLiteral("Id"), QStringLiteral("Autorización"), 120},
                          {QStringLiteral("Local"), QStringLiteral("local"), 60},
                          {QStringLiteral("Tipo"), QStringLiteral("Tipo"), 40},
                          {QStringLiteral("Maquina"), QStringLiteral("Máq."), 50},
                          {QStringLiteral("Modelo"), QStringLiteral("Modelo"), 120}});
    lay->addWidget(Grid, 1);

    binder_ = new DataBinder(id, s_.msg(), this);
    auto *datos = new QGroupBox(QStringLiteral(" Datos de la Autorización"), this);
    auto *fd = new QFormLayout(datos);
    auto edit = [&](DataBinder *b, const QString &label, const QString &field, TextRule rule = TextRule::FreeText) {
        auto *e = b->newEdit(field, datos);
        e->setObjectName(QStringLiteral("Edit") + field);
        b->bind(e, field, rule);
        fd->addRow(label, e);
        return e;
    };
    edit(binder_, QStringLiteral("Fecha alta "), QStringLiteral("Fecha"));
    edit(binder_, QStringLiteral("Vencimiento "), QStringLiteral("Vto"));
    nombreLocal_ = new QLabel(datos);
    nombreLocal_->setObjectName(QStringLiteral("NombreLocal"));
    fd->addRow(QStringLiteral("Local "), nombreLocal_);
    EditId = edit(binder_, QStringLiteral("Autorización "), QStringLiteral("Id"), TextRule::Code);
    EditId->setMaxLength(15);
    edit(binder_, QStringLiteral("Tipo "), QStringLiteral("Tipo"))->setMaxLength(1);
    auto *empresa = edit(binder_, QStringLiteral("Empresa "), QStringLiteral("Empresa"));
    empresa->setProperty("alwaysReadOnly", true);
    edit(binder_, QStringLiteral("Notas "), QStringLiteral("Notas"));
    auto *activa = new QCheckBox(QStringLiteral("Activa"), datos);
    activa->setObjectName(QStringLiteral("Activa"));
    binder_->bind(activa, QStringLiteral("Activo"));
    fd->addRow(activa);
    lay->addWidget(datos);

    // The machine the authorisation is assigned to, shown only.
    machineBinder_ = new DataBinder(logic_->TMaquina(), s_.msg(), this);
    auto *maq = new QGroupBox(QStringLiteral(" Datos  de la Máquina"), this);
    auto *fm = new QFormLayout(maq);
    const std::pair<const char *, const char *> machineFields[] = {
        {"Permiso ", "Permiso"}, {"Guía ", "Guia"}, {"F. Instalación ", "FechaInsta"}, {"Modelo  ", "Modelo"}};
    for (const auto &[label, field] : machineFields) {
        auto *e = machineBinder_->newEdit(QString::fromLatin1(field), maq);
        e->setObjectName(QStringLiteral("Maquina") + QString::fromLatin1(field));
        machineBinder_->bind(e, QString::fromLatin1(field));
        fm->addRow(QString::fromUtf8(label), e);
    }
    machineBinder_->setReadOnly(true);
    lay->addWidget(maq);

    auto *bottom = new QHBoxLayout;
    Navega = new DbNavigator(s_.msg(), this);
    Navega->setObjectName(QStringLiteral("Navega"));
    Navega->setConfirmDelete(false);   // the deletion asks its own question
    Navega->setDataset(&id);
    bottom->addWidget(Navega);
    bottom->addStretch();
    BAsignar = new QPushButton(QStringLiteral("Asignar Autorización"), this);
    BAsignar->setObjectName(QStringLiteral("BAsignar"));
    BAsignar->setToolTip(QStringLiteral("Asignar a la Máquina la Autorización seleccionada"));
    BRetirar = new QPushButton(QStringLiteral("Retirar Autorización"), this);
    BRetirar->setObjectName(QStringLiteral("BRetirar"));
    BRetirar->setToolTip(QStringLiteral("Retirar la  Autorización a Máquina"));
    BCerrar = new QPushButton(QStringLiteral("&Cerrar"), this);
    BCerrar->setObjectName(QStringLiteral("BCerrar"));
    bottom->addWidget(BAsignar);
    bottom->addWidget(BRetirar);
    bottom->addWidget(BCerrar);
    lay->addLayout(bottom);

    connect(BAsignar, &QPushButton::clicked, this, [this] {
        guarded(s_.msg(), [this] { logic_->assign(); });
        updateButtons();
    });
    connect(BRetirar, &QPushButton::clicked, this, [this] {
        guarded(s_.msg(), [this] { logic_->withdraw(); });
        updateButtons();
    });
    connect(BCerrar, &QPushButton::clicked, this, &QDialog::close);
    binder_->followEditing();
    connect(&id, &Dataset::stateChanged, this, &TFId::stateChanged);
    connect(&id, &Dataset::scrolled, this, &TFId::updateButtons);
    connect(&id, &Dataset::rowsChanged, this, &TFId::updateButtons);

    guarded(s_.msg(), [this] {
        logic_->open();
        LabelTitulo->setText(logic_->title());
        nombreLocal_->setText(logic_->nombreCliente());
    });
    Navega->setSkinSet(navigatorSkinSet(s_));
    Navega->setVisibleButtons(logic_->browseOnly() ? nav::BrowseSet : nav::FullSet);
    BAsignar->setVisible(logic_->assignOffered() && !logic_->browseOnly());
    BRetirar->setVisible(!logic_->browseOnly());
    resize(620, 560);
    stateChanged();
}

TFId::~TFId() = default;

void TFId::open(const OpenRequest &)
{
    showModal(*this);
    deleteLater();
}

void TFId::done(int result)
{
    // A number being typed is neither stored nor dropped without asking.
    if (!settlePendingEdit(s_.msg(), logic_->TId()))
        return;
    guarded(s_.msg(), [this] { logic_->close(); });
    QDialog::done(result);
}

void TFId::stateChanged()
{
    Dataset &id = logic_->TId();
    // A new authorisation is typed apart from the list, starting with its number.
    const bool inserting = id.state() == DsState::Insert;
    Grid->setEnabled(!inserting);
    if (inserting && isVisible())
        EditId->setFocus();
    updateButtons();
}

void TFId::updateButtons()
{
    const Dataset &id = logic_->TId();
    BRetirar->setEnabled(logic_->withdrawAllowed());
    BAsignar->setEnabled(id.isActive() && !id.isEditing());
}

} // namespace ravelmon::parties
