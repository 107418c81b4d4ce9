/*
 * Shows one line about the telemetry server's state, with a "Cancelar" button. RemoteReads reports
 * through its onWaiting callbacks when a wait starts and ends, and ServerOutage emits changed when
 * an outage starts or ends. refresh() then redraws the bar: the wait message, the outage message,
 * or nothing, with the bar hidden.
 */
#include "server_state_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include "telemetry/telemetry_connection.h"

namespace ravelmon::telemetry {

ServerStateBar::ServerStateBar(RemoteReads &reads, ServerOutage &outage, QWidget *parent)
    : QWidget(parent), reads_(reads), outage_(outage)
{
    setObjectName(QStringLiteral("EstadoServidor"));
    auto *lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    Estado = new QLabel(this);
    Estado->setObjectName(QStringLiteral("EstadoServidorTexto"));
    Estado->setWordWrap(true);
    Cancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    Cancelar->setObjectName(QStringLiteral("CancelarEspera"));
    Cancelar->setToolTip(QStringLiteral("Dejar de esperar al servidor de telemetría"));
    lay->addWidget(Estado, 1);
    lay->addWidget(Cancelar);
    // Cancelar only gives up the reads' current wait; the bar updates when onWaiting(false)
    // arrives.
    connect(Cancelar, &QPushButton::clicked, this, [this] { reads_.abandon(); });

    delay_ = new QTimer(this);
    delay_->setSingleShot(true);
    delay_->setInterval(kShowAfterMs);
    // The wait message appears only if a wait lasts kShowAfterMs. On timeout, waiting() is checked
    // again rather than assumed true.
    connect(delay_, &QTimer::timeout, this, [this] {
        waitShown_ = reads_.waiting();
        refresh();
    });
    // The bar goes with its window; the reads (and the session's outage) may outlive it.
    QPointer<ServerStateBar> self(this);
    reads_.onWaiting.push_back([self](bool on) {
        if (!self)
            return;
        if (on) {
            self->delay_->start();
        } else {
            // Stopping the pending delay keeps short waits from ever showing the message.
            self->delay_->stop();
            self->waitShown_ = false;
            self->refresh();
        }
    });
    connect(&outage_, &ServerOutage::changed, this, &ServerStateBar::refresh);
    refresh();
}

void ServerStateBar::refresh()
{
    // A shown wait outranks an outage. Clearing the style sheet drops the outage's red text.
    if (waitShown_) {
        Estado->setText(QStringLiteral("Esperando respuesta del servidor de telemetría…"));
        Estado->setStyleSheet(QString());
        Cancelar->show();
        show();
    } else if (outage_.active()) {
        Estado->setText(QStringLiteral("Sin respuesta del servidor de telemetría desde las %1; se sigue intentando.")
                            .arg(outage_.since().toString(QStringLiteral("HH:mm:ss"))));
        Estado->setStyleSheet(QStringLiteral("color: #b00000"));
        Cancelar->hide();
        show();
    } else {
        Estado->clear();
        hide();
    }
}

} // namespace ravelmon::telemetry
