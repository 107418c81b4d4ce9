#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "shell/alarms.h"
#include "shell/login.h"

namespace ravelmon {
class Session;
namespace shell {

// What the login dialog hands back.
struct LoginInput {
    QString user;
    QString password;
    UserLook look;
};

// The window side of the start-up: dialogs and windows the sequence shows. Empty hooks are
// skipped, so tests drive the sequence without windows.
struct StartupUi {
    std::function<std::optional<LoginInput>()> login;        // nullopt: the login was abandoned
    std::function<bool()> createFirstUser;                     // a new database has no user yet
    std::function<void()> dueDateWarnings;
    std::function<void()> collectorsNotes;
    std::function<void()> startupListing;                      // clients not collected lately
    std::function<void()> quickAccess;                         // the user's quick-access buttons
    std::function<void()> background;                          // background and logos
};

enum class StartupOutcome {
    Ready,        // every step ran
    Ended,        // the program must end (its message was shown, if any)
    Interrupted,  // a database error after the login: the window stays, the rest was skipped
};

// The start-up run when the main window first shows: connect, log in, warnings and notes,
// today's alarms, the start-up listing, captions, default company.
class StartupSequence {
public:
    StartupSequence(Session &s, AlarmSchedule &alarms) : s_(s), alarms_(alarms) {}
    StartupOutcome run(const StartupUi &ui);

    // Results the main window shows.
    const QString &agendaCaption() const { return agendaCaption_; }
    const QString &windowCaption() const { return windowCaption_; }

    // The caption of the other-companies agenda entry from the title of its labels.
    static QString agendaCaptionFor(const QString &t31);
    // True when the control record asks for the start-up listing and the user may see it.
    bool wantsStartupListing();

private:
    Session &s_;
    AlarmSchedule &alarms_;
    QString agendaCaption_ = QStringLiteral("   Agenda de Empresas varias");
    QString windowCaption_;
};

} // namespace shell
} // namespace ravelmon
