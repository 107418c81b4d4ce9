/*
 * Edits the telemetry web user of one client in a dialog. open() has prepare() open the web
 * database from the settings and load the user for the request's client preset. It then runs the
 * dialog modally and schedules the dialog's deletion. display() is the only place that fills the
 * fields and sets which navigation buttons work, based on editing_ and the loaded user. The
 * buttons run edit, delete, post and cancel through guarded.
 */
#include "web_user_window.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/database.h"
#include "platform/guarded.h"
#include "platform/open_request.h"
#include "platform/session.h"
#include "platform/ui/window_registry.h"
#include "telemetry/web_users.h"

namespace ravelmon::telemetry {

TFUsuarioWebTelemetria::TFUsuarioWebTelemetria(Session &s, QWidget *parent) : QDialog(parent), s_(s)
{
    setObjectName(QStringLiteral("FUsuarioWebTelemetria"));
    setWindowTitle(QStringLiteral("Usuario web telemetría"));
    auto *lay = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    EditUsuario = new QLineEdit(this);
    EditUsuario->setObjectName(QStringLiteral("EditUsuario"));
    EditUsuario->setMaxLength(50);
    EditPass = new QLineEdit(this);
    EditPass->setObjectName(QStringLiteral("EditPass"));
    EditPass->setMaxLength(50);
    EditPass->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("Usuario "), EditUsuario);
    form->addRow(QStringLiteral("Contraseña "), EditPass);
    lay->addLayout(form);

    auto *nav = new QHBoxLayout;
    // Each button runs its handler under guarded, so a thrown error is shown instead of escaping
    // the Qt slot.
    const auto navButton = [&](const char *name, const QString &hint, std::function<void()> handler) {
        auto *b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(hint);
        b->setToolTip(hint);
        connect(b, &QToolButton::clicked, this, [this, handler] { guarded(s_.msg(), handler); });
        nav->addWidget(b);
        return b;
    };
    NavEdit = navButton("NavEdit", QStringLiteral("Modificar"), [this] { display(true); });
    NavDelete = navButton("NavDelete", QStringLiteral("Borrar"), [this] { remove(); });
    NavPost = navButton("NavPost", QStringLiteral("Grabar"), [this] { post(); });
    NavCancel = navButton("NavCancel", QStringLiteral("Cancelar"), [this] { cancel(); });
    nav->addStretch();
    Cerrar = new QPushButton(QStringLiteral("Cerrar"), this);
    Cerrar->setObjectName(QStringLiteral("Cerrar"));
    connect(Cerrar, &QPushButton::clicked, this, &QDialog::reject);
    nav->addWidget(Cerrar);
    lay->addLayout(nav);
    // Until prepare() loads a user, all four navigation buttons stay disabled and the fields stay
    // empty.
    display(false);
}

TFUsuarioWebTelemetria::~TFUsuarioWebTelemetria()
{
    // The user, which was built over the database, is released before the database.
    user_.reset();
    web_.reset();
}

void TFUsuarioWebTelemetria::open(const OpenRequest &request)
{
    prepare(request.preset(preset::Client).toString());
    showModal(*this);
    // The dialog is freed once control returns to the event loop after the modal run.
    deleteLater();
}

bool TFUsuarioWebTelemetria::prepare(const QString &cliente)
{
    const WebUsersSettings settings = readWebUsersSettings(s_.paths());
    web_ = std::make_unique<Database>(QStringLiteral("ConexionWebTelemetria"), settings.config);
    // The user is kept in a local variable and moved into user_ only after the open and the load
    // both succeed.
    auto user = std::make_unique<TelemetryWebUser>(s_, *web_, settings.centralServer, cliente);
    const bool ok = guarded(s_.msg(), [&] {
        web_->open();
        user->load();
    });
    // On failure the dialog still opens, but with no user and every navigation button disabled.
    if (!ok) {
        user_.reset();
        display(false);
        return false;
    }
    user_ = std::move(user);
    // A client with no stored web user goes straight into edit.
    display(user_->isNew());
    return true;
}

void TFUsuarioWebTelemetria::display(bool editing)
{
    // Editing needs a loaded user, so with none, display(true) acts like display(false).
    editing_ = editing && user_;
    EditUsuario->setText(user_ ? user_->usuario() : QString());
    EditPass->setText(user_ ? user_->pass() : QString());
    // The name stays read-only in edit whenever the user reports nameReadOnly().
    EditUsuario->setReadOnly(!editing_ || !user_ || user_->nameReadOnly());
    EditPass->setReadOnly(!editing_);
    NavEdit->setEnabled(user_ && !editing_);
    // A user that has not been stored yet cannot be deleted.
    NavDelete->setEnabled(user_ && !editing_ && !user_->isNew());
    NavPost->setEnabled(editing_);
    NavCancel->setEnabled(editing_);
}

void TFUsuarioWebTelemetria::post()
{
    if (!user_ || !editing_)
        return;
    user_->setUsuario(EditUsuario->text());
    user_->setPass(EditPass->text());
    // A refused name leaves the record in edit for another one.
    if (user_->post())
        display(false);
}

void TFUsuarioWebTelemetria::cancel()
{
    if (!user_)
        return;
    // Cancel reloads the stored user and drops any typed changes; a user that was never stored
    // goes back into edit.
    user_->load();
    display(user_->isNew());
}

void TFUsuarioWebTelemetria::remove()
{
    // After a successful deletion the form opens in edit; a failed one leaves it as it was.
    if (user_ && user_->remove())
        display(true);
}

} // namespace ravelmon::telemetry
