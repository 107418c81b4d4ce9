#pragma once

#include <QString>
#include <optional>

#include "platform/rights.h"
#include "platform/save_settle.h"

namespace ravelmon {
class Session;
namespace shell {

// The look a user chose last time: skin position 0-12 and background set 0-4.
struct UserLook {
    int aspecto = 1;
    int fondo = 0;
};

enum class LoginOutcome { Accepted, NoUser, WrongPassword };

// The login's rules, apart from its dialog.
class Login {
public:
    explicit Login(Session &s) : s_(s) {}

    // Leaving the user field: the stored look of an existing user ("Metal + color" and the
    // first background when none was chosen yet); nothing for an unknown name.
    std::optional<UserLook> lookFor(const QString &name);

    // "Aceptar": finds the user by the exact name, checks the password against its hash and,
    // only when it is right, stores the chosen look and makes the user the session's user.
    LoginOutcome accept(const QString &name, const QString &password, UserLook chosen);

    static QString message(LoginOutcome o);

private:
    Session &s_;
};

// The levels a user can have: MinNivel to MaxNivel (platform/rights.h).

// The processes a new database reserves to its first user's level: the company window's
// configuration page, which shows the servers' accounts. (The users and rights maintenance
// already needs the highest level present.)
inline constexpr int FirstUserProcesses[] = {35};

// Adds a user with a hashed password. Throws UserError with the reason when refused (a level
// outside MinNivel..MaxNivel among them). The first user of a database without rights rows
// also gets FirstUserProcesses reserved to their level. With `settle`, the window's, the same
// name saved again after a commit that went unanswered is found stored, not refused as taken
// (tellUserStored).
void createUser(Session &s, const QString &name, int nivel, const QString &password, const QString &repeated,
                SaveSettle *settle = nullptr);
// A new user's save found stored after a commit that went unanswered (SaveSettle::storedBefore):
// typed as it was stored (the password checked against the stored one), that is said once and
// the save goes on as done, naming what another workstation changed in it since; typed
// otherwise, UserError names what is stored otherwise and nothing is written.
void tellUserStored(Session &s, const QString &name, const SaveSettle::Stored &found, const QString &password);
bool hasUsers(Session &s);

} // namespace shell
} // namespace ravelmon
