#include "main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QLabel>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QVBoxLayout>

#include "platform/session.h"
#include "platform/guarded.h"
#include "platform/off_thread.h"
#include "shell/ui/password_dialog.h"
#include "shell/ui/pictures.h"

namespace ravelmon::shell {

TFMain::TFMain(Session &s, MainWindowHooks hooks, QWidget *parent)
    : QMainWindow(parent), s_(s), hooks_(std::move(hooks))
{
    setObjectName(QStringLiteral("FMain"));
    setWindowTitle(QStringLiteral("RAVELMON MÁQUINAS"));
    resize(1024, 700);
    background_ = new QLabel(this);
    background_->setAlignment(Qt::AlignCenter);
    background_->setObjectName(QStringLiteral("Fondo"));
    // The picture is made for the whole screen; the window, with its menu and toolbar, never
    // grows past the screen to show all of it.
    background_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    setCentralWidget(background_);
    if (hooks_.buildMenu) {
        hooks_.buildMenu(*this);
    } else {
        QMenu *m = menuBar()->addMenu(QStringLiteral("&Archivo"));
        QAction *quit = m->addAction(QStringLiteral("   &Salir"));
        quit->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
        connect(quit, &QAction::triggered, this, &QWidget::close);
    }
    alarmTimer_.setInterval(15000);
    connect(&alarmTimer_, &QTimer::timeout, this, &TFMain::checkAlarms);
}

TFMain::~TFMain() = default;

StartupUi TFMain::makeUi()
{
    StartupUi ui;
    ui.createFirstUser = [this] { return FirstUserDialog(s_, this).run(); };
    ui.login = [this] {
        TFPassword dlg(s_, this);
        return dlg.ask();
    };
    auto wrap = [this](const std::function<void(TFMain &)> &f) -> std::function<void()> {
        if (!f)
            return {};
        return [this, f] { f(*this); };
    };
    ui.dueDateWarnings = wrap(hooks_.dueDateWarnings);
    ui.collectorsNotes = wrap(hooks_.collectorsNotes);
    ui.startupListing = wrap(hooks_.startupListing);
    ui.quickAccess = wrap(hooks_.quickAccess);
    ui.background = wrap(hooks_.background);
    return ui;
}

StartupOutcome TFMain::runStartup(const StartupUi &ui)
{
    StartupSequence seq(s_, alarms_);
    outcome_ = seq.run(ui);
    if (outcome_ == StartupOutcome::Ended)
        return outcome_;
    if (hooks_.agendaCaption)
        hooks_.agendaCaption(*this, seq.agendaCaption());
    if (!seq.windowCaption().isEmpty())
        setWindowTitle(seq.windowCaption());
    lastAlarmCheck_ = s_.clock().now();
    alarmTimer_.start();
    return outcome_;
}

void TFMain::showEvent(QShowEvent *e)
{
    QMainWindow::showEvent(e);
    if (started_)
        return;
    started_ = true;
    // Run once the window is on screen, so the start-up's dialogs show over it.
    QTimer::singleShot(0, this, [this] {
        if (runStartup(makeUi()) == StartupOutcome::Ended)
            emit endRequested();
    });
}

void TFMain::checkAlarms()
{
    // An alarm due while the program waits (the database server, a mail, a worker) shows at the
    // next tick after it: its box would keep the wait from ending until answered.
    if (s_.db().waitingForServer() || waitGoingOn())
        return;
    const QDateTime now = s_.clock().now();
    const auto due = alarms_.firingBetween(lastAlarmCheck_, now);
    lastAlarmCheck_ = now;
    for (const qlonglong key : due)
        guarded(s_.msg(), [&] { s_.msg().information(AlarmSchedule::message(s_, key)); });
}

void TFMain::closeEvent(QCloseEvent *e)
{
    alarmTimer_.stop();
    // An updater file may lie in the installation folder; nothing starts it, so it goes.
    const QString updater = s_.paths().baseDir() + QStringLiteral("/Trebolin.exe");
    if (QFile::exists(updater))
        QFile::remove(updater);
    s_.ayudas().close();
    s_.empresa().close();
    s_.procesos().close();
    QMainWindow::closeEvent(e);
}

namespace {

QLabel *picture(const QPixmap &pm, const QString &name)
{
    auto *l = new QLabel;
    l->setPixmap(pm);
    l->setObjectName(name);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

} // namespace

TFSplash::TFSplash(QWidget *parent) : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setWindowTitle(QStringLiteral("RAVELMON versión 10"));
    setObjectName(QStringLiteral("FSplash"));
    setStyleSheet(QStringLiteral("QWidget#FSplash { background: #1f3a5a; } QLabel { color: white; }"));
    auto *outer = new QHBoxLayout(this);
    outer->addWidget(picture(makerLogo(), QStringLiteral("logo")));
    auto *lay = new QVBoxLayout;
    outer->addLayout(lay, 1);
    lay->addWidget(picture(logoLetrero(), QStringLiteral("sign")));
    auto *title = new QLabel(QStringLiteral("RAVELMON"));
    QFont f = title->font();
    f.setPointSize(28);
    f.setBold(true);
    title->setFont(f);
    title->setAlignment(Qt::AlignCenter);
    lay->addWidget(title);
    for (const char *line : {"GESTIÓN EMPRESAS OPERADORAS", "DE MÁQUINAS RECREATIVAS Y DE AZAR", "Versión 10"}) {
        auto *l = new QLabel(QString::fromUtf8(line));
        l->setAlignment(Qt::AlignCenter);
        lay->addWidget(l);
    }
    resize(520, 280);
}

} // namespace ravelmon::shell
