#include "password_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "platform/errors.h"
#include "platform/session.h"
#include "platform/ui/skins.h"
#include "platform/guarded.h"

namespace ravelmon::shell {

TFPassword::TFPassword(Session &s, QWidget *parent) : QDialog(parent), s_(s)
{
    setWindowTitle(QStringLiteral("Control de Usuario"));
    setObjectName(QStringLiteral("FPassword"));
    auto *form = new QFormLayout;
    EditUsuario = new QLineEdit;
    EditUsuario->setObjectName(QStringLiteral("EditUsuario"));
    Edit2 = new QLineEdit;
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setEchoMode(QLineEdit::Password);
    EditLista = new QComboBox;
    EditLista->setObjectName(QStringLiteral("EditLista"));
    EditLista->addItems(skinNames());
    CBFondo = new QComboBox;
    CBFondo->setObjectName(QStringLiteral("CBFondo"));
    CBFondo->addItems({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5")});
    form->addRow(QStringLiteral("Usuario "), EditUsuario);
    form->addRow(QStringLiteral("Contraseña "), Edit2);
    form->addRow(QStringLiteral("Aspecto "), EditLista);
    form->addRow(QStringLiteral("Fondo principal "), CBFondo);

    BotonSi = new QPushButton(QStringLiteral("Aceptar"));
    BotonSi->setObjectName(QStringLiteral("BotonSi"));
    BotonAnular = new QPushButton(QStringLiteral("Cancelar"));
    BotonAnular->setObjectName(QStringLiteral("BotonAnular"));
    auto *sampleButton = new QPushButton(QStringLiteral("Ver ejemplo de aspecto"));
    sampleButton->setFlat(true);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(sampleButton);
    buttons->addStretch();
    buttons->addWidget(BotonSi);
    buttons->addWidget(BotonAnular);

    // A small sample of controls to judge the chosen look.
    sample_ = new QGroupBox(QStringLiteral("EJEMPLO DE ASPECTO"));
    auto *sl = new QHBoxLayout(sample_);
    auto *g1 = new QGroupBox(QStringLiteral("Entrada"));
    auto *g1l = new QVBoxLayout(g1);
    g1l->addWidget(new QLineEdit(QStringLiteral("Texto de ejemplo")));
    g1l->addWidget(new QComboBox);
    auto *g2 = new QGroupBox(QStringLiteral("Selección"));
    auto *g2l = new QVBoxLayout(g2);
    g2l->addWidget(new QRadioButton(QStringLiteral("Opción 1")));
    g2l->addWidget(new QRadioButton(QStringLiteral("Opción 2")));
    auto *g3 = new QGroupBox(QStringLiteral("Marcas"));
    auto *g3l = new QVBoxLayout(g3);
    g3l->addWidget(new QCheckBox(QStringLiteral("Marca 1")));
    g3l->addWidget(new QCheckBox(QStringLiteral("Marca 2")));
    sl->addWidget(g1);
    sl->addWidget(g2);
    sl->addWidget(g3);
    sample_->hide();

    auto *lay = new QVBoxLayout(this);
    lay->addLayout(form);
    lay->addLayout(buttons);
    lay->addWidget(sample_);

    connect(EditUsuario, &QLineEdit::returnPressed, this, [this] { Edit2->setFocus(); });
    connect(EditUsuario, &QLineEdit::editingFinished, this, &TFPassword::userLeft);
    connect(Edit2, &QLineEdit::returnPressed, BotonSi, &QPushButton::click);
    connect(EditLista, qOverload<int>(&QComboBox::currentIndexChanged), this, [](int i) { applySkin(i); });
    connect(BotonSi, &QPushButton::clicked, this, [this] {
        accepted_ = true;
        accept();
    });
    connect(BotonAnular, &QPushButton::clicked, this, [this] {
        accepted_ = false;
        reject();
    });
    connect(sampleButton, &QPushButton::clicked, this, [this] {
        sample_->show();
        resize(700, 430);
    });
}

void TFPassword::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    EditUsuario->setFocus();
    EditLista->setCurrentIndex(11);
    applySkin(11);
    // A name already in the box (a second login) brings its saved look with it.
    if (!EditUsuario->text().trimmed().isEmpty())
        userLeft();
}

void TFPassword::userLeft()
{
    guarded(s_.msg(), [&] {
        if (const auto look = Login(s_).lookFor(EditUsuario->text())) {
            EditLista->setCurrentIndex(look->aspecto);
            CBFondo->setCurrentIndex(look->fondo);
        }
    });
}

std::optional<LoginInput> TFPassword::ask()
{
    accepted_ = false;
    exec();
    if (!accepted_)
        return std::nullopt;
    LoginInput in;
    in.user = EditUsuario->text();
    in.password = Edit2->text();
    in.look.aspecto = std::max(0, EditLista->currentIndex());
    in.look.fondo = std::max(0, CBFondo->currentIndex());
    Edit2->clear();
    return in;
}

FirstUserDialog::FirstUserDialog(Session &s, QWidget *parent) : QDialog(parent), s_(s), settle_(s.db())
{
    setWindowTitle(QStringLiteral("Primer usuario"));
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(new QLabel(QStringLiteral("La base de datos no tiene usuarios.\n"
                                             "Indique el primer usuario, que tendrá el nivel más alto (%1).").arg(MaxNivel)));
    auto *form = new QFormLayout;
    name_ = new QLineEdit;
    pass_ = new QLineEdit;
    pass_->setEchoMode(QLineEdit::Password);
    pass2_ = new QLineEdit;
    pass2_->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("Usuario "), name_);
    form->addRow(QStringLiteral("Contraseña "), pass_);
    form->addRow(QStringLiteral("Repita la contraseña "), pass2_);
    lay->addLayout(form);
    auto *ok = new QPushButton(QStringLiteral("Aceptar"));
    auto *cancel = new QPushButton(QStringLiteral("Cancelar"));
    auto *bl = new QHBoxLayout;
    bl->addStretch();
    bl->addWidget(ok);
    bl->addWidget(cancel);
    lay->addLayout(bl);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ok, &QPushButton::clicked, this, [this] {
        if (guarded(s_.msg(), [&] { createUser(s_, name_->text(), MaxNivel, pass_->text(), pass2_->text(), &settle_); }))
            accept();
    });
}

bool FirstUserDialog::run()
{
    return exec() == QDialog::Accepted;
}

} // namespace ravelmon::shell
