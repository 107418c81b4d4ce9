#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <functional>

#include "shell/alarms.h"
#include "shell/startup.h"

class QAction;
class QLabel;

namespace ravelmon {
class Session;
namespace shell {

class TFMain;

// What the program wires into the main window: windows of other subsystems it shows during
// the start-up and the builder of its menu, toolbar and quick-access panel.
struct MainWindowHooks {
    std::function<void(TFMain &)> buildMenu;
    std::function<void(TFMain &)> dueDateWarnings;
    std::function<void(TFMain &)> collectorsNotes;
    std::function<void(TFMain &)> startupListing;
    std::function<void(TFMain &)> quickAccess;
    std::function<void(TFMain &)> background;
    // The agenda-of-companies entry's caption was set by the start-up.
    std::function<void(TFMain &, const QString &)> agendaCaption;
};

// The main window: the hub of the program. It runs the start-up when first shown, raises
// today's alarms while the program runs, and ends the program when closed.
class TFMain : public QMainWindow {
    Q_OBJECT
public:
    TFMain(Session &s, MainWindowHooks hooks, QWidget *parent = nullptr);
    ~TFMain() override;

    Session &session() { return s_; }
    StartupOutcome startupOutcome() const { return outcome_; }
    const AlarmSchedule &alarms() const { return alarms_; }
    // Runs the start-up now (tests; the window runs it itself on first showing).
    StartupOutcome runStartup(const StartupUi &ui);
    // Shows every alarm due since the last check.
    void checkAlarms();
    QLabel *background() const { return background_; }

signals:
    // The start-up asked the program to end.
    void endRequested();

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    StartupUi makeUi();
    Session &s_;
    MainWindowHooks hooks_;
    AlarmSchedule alarms_;
    QTimer alarmTimer_;
    QDateTime lastAlarmCheck_;
    StartupOutcome outcome_ = StartupOutcome::Interrupted;
    bool started_ = false;
    QLabel *background_ = nullptr;
};

// The window shown while the program starts.
class TFSplash : public QWidget {
    Q_OBJECT
public:
    explicit TFSplash(QWidget *parent = nullptr);
};

} // namespace shell
} // namespace ravelmon
