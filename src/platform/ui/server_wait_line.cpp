#include "server_wait_line.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <algorithm>

#include "platform/server_link.h"
#include "platform/ui/window_registry.h"

namespace ravelmon {

ServerWaitLine::ServerWaitLine() : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("EsperaServidor"));
    // Never takes the focus from the window the user is in.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    auto *lay = new QHBoxLayout(this);
    lay->setContentsMargins(10, 6, 10, 6);
    Texto = new QLabel(this);
    Texto->setObjectName(QStringLiteral("EsperaServidorTexto"));
    lay->addWidget(Texto);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#EsperaServidor { background: #fff6cc; border: 1px solid #b08800; }"));
    seconds_ = new QTimer(this);
    seconds_->setInterval(1000);
    connect(seconds_, &QTimer::timeout, this, &ServerWaitLine::showSeconds);
}

void ServerWaitLine::waiting(bool on)
{
    if (on) {
        since_.start();
        showSeconds();
        placeOverWorkingWindow();
        show();
        raise();
        seconds_->start();
        if (!cursor_)
            cursor_.emplace();
        return;
    }
    seconds_->stop();
    hide();
    cursor_.reset();
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w != this && w->isVisible())
            w->update();
}

void ServerWaitLine::showSeconds()
{
    // Counted from when the statement went out, not from when the line showed.
    const qint64 seconds = (since_.elapsed() + ServerLink::kShowAfterMs) / 1000;
    Texto->setText(seconds > 0 ? QStringLiteral("Esperando respuesta del servidor de base de datos… %1 s").arg(seconds)
                               : QStringLiteral("Esperando respuesta del servidor de base de datos…"));
    adjustSize();
}

void ServerWaitLine::placeOverWorkingWindow()
{
    adjustSize();
    QRect over;
    if (QWidget *w = workingWindow())
        over = w->window()->frameGeometry();
    else if (QScreen *s = QGuiApplication::primaryScreen())
        over = s->availableGeometry();
    const int width = std::max(sizeHint().width(), std::min(over.width(), 480));
    resize(width, sizeHint().height());
    move(over.center().x() - width / 2, over.bottom() - height() - 12);
}

} // namespace ravelmon
