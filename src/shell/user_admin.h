#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <map>
#include <optional>
#include <vector>

#include "platform/save_settle.h"
#include "shell/menu_entries.h"

namespace ravelmon {
class Session;
namespace shell {

// A user as the maintenance window edits it. The password is asked twice; when editing,
// both empty keep the stored one.
struct UserData {
    QString usuario;
    int nivel = 0;
    QString password;
    QString repeated;
    bool mostrarAccesosRapidos = false;
    std::array<QString, QuickAccessButtons> botones{};
    friend bool operator==(const UserData &, const UserData &) = default;
};

struct RightRow {
    int pr = 0;
    std::optional<int> ex1;
    std::optional<int> ex2;
    friend bool operator==(const RightRow &, const RightRow &) = default;
};

// The rules of the users and rights maintenance. Only a user of the highest level present
// may use it; nobody deletes themselves or lowers their own level, and the last user of the
// highest level is never deleted nor lowered, so the table always keeps someone who can come
// back to it. Every write (a user added, changed or deleted, a right saved or deleted) checks
// the acting user's level as stored at the save, in its transaction and under the users' lock,
// before anything else it reads: a level lowered at another workstation while the window stood
// open holds at once.
class UserAdmin {
public:
    explicit UserAdmin(Session &s);

    static bool mayOpen(Session &s);

    QStringList userNames();
    // What it returns is what the window shows: a change saved later is set against it.
    UserData load(const QString &usuario);
    // A new user with what else the row holds, in one transaction. Added again after a commit
    // that went unanswered, the user found stored is not refused as taken: it is told as stored
    // already, or, typed otherwise since, refused naming what is stored otherwise.
    void add(const UserData &u);
    // Writes what is typed otherwise than load() showed, while the row still holds what was
    // shown: another workstation's change since is kept, and refused with its values where the
    // same field is typed otherwise. Saved again after an unanswered commit, known by the save's
    // token: stored, it is told so (tellUserStored), with what another changed since.
    void update(const UserData &u);
    // Asks for confirmation; false when not confirmed.
    bool remove(const QString &usuario);

    std::vector<RightRow> rights();
    // Ex1 is needed; Ex2, when given, is not below Ex1. Set against the row rights() showed, and
    // settled after an unanswered commit, as update() is.
    void saveRight(const RightRow &r);
    bool removeRight(int pr);

    static constexpr const char *Ex2BelowEx1 =
        "En nivel requerido para Modificaciones no puede ser menor que el requerido para el Acceso";

private:
    // The start of every write, inside its transaction: the users' lock, then the acting user's
    // stored level checked (UserError when no longer the highest). Returns the highest level.
    int beginWrite();
    // After a write: UserError when no user of level `top` is left.
    void keepTopLevel(int top);
    void writeExtras(const UserData &u);
    // What the window shows of a user or a process, by caption: what a save sets against what
    // is stored.
    static QVariantMap shownOf(const UserData &u);
    static QVariantMap shownOf(const RightRow &r);
    // Refuses, naming them, the fields typed otherwise than `shown` that another workstation
    // has stored otherwise since.
    static void refuseChangedMeanwhile(const QString &record, const QVariantMap &shown, const QVariantMap &stored,
                                       const QVariantMap &typed);
    // The session's rights table follows the changes.
    void resync();
    Session &s_;
    SaveSettle settle_;
    std::map<QString, UserData> shownUsers_;
    std::map<int, RightRow> shownRights_;
};

} // namespace shell
} // namespace ravelmon
