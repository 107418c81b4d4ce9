#pragma once

#include <algorithm>
#include <optional>
#include <vector>

namespace ravelmon {

// The levels a user can have, the same in the users window, the first user's dialog, the
// command line and the schema's columns; the first user of a new database gets the highest. A
// level stored beyond them (a copy edited by hand) counts as the nearest of them, so that no
// level nobody can type outranks the highest one.
constexpr int MinNivel = 0;
constexpr int MaxNivel = 9;
constexpr int boundedLevel(int nivel) { return std::clamp(nivel, MinNivel, MaxNivel); }

class Database;
class Dataset;
class Session;

enum class Access { Full, BrowseOnly, Hidden };

// Navigator button sets: First 1, Prior 2, Next 4, Last 8, Insert 16, Delete 32, Edit 64,
// Post 128, Cancel 256, Refresh 512.
namespace nav {
constexpr int First = 1, Prior = 2, Next = 4, Last = 8, Insert = 16, Delete = 32, Edit = 64, Post = 128,
              Cancel = 256, Refresh = 512;
constexpr int BrowseSet = 15;   // first, prior, next, last
constexpr int FullSet = 511;    // all but refresh
} // namespace nav

// The rights table "Descri": each process has the lowest level that may open it (Ex1) and the
// lowest that may modify its data (Ex2). A process missing from the table is open to everybody.
class Rights {
public:
    explicit Rights(Session &s) : s_(s) {}

    struct Row {
        int ex1 = 0;
        std::optional<int> ex2;
    };
    // Moves the rights table to the process (its watchers see the row) and returns it.
    std::optional<Row> find(int process);

    // The menus' test: shows "Usuario no autorizado para este proceso" and returns false when refused.
    bool ComprobarProceso(int process);
    // The same test without a message.
    bool allowed(int process);
    // The window-level test.
    Access access(int process);
    // Navigator set for a guarded window: browse set when browse-only, `fullSet` otherwise.
    int navigatorMask(int process, int fullSet = nav::FullSet);

    static constexpr const char *NotAuthorised = "Usuario no autorizado para este proceso";

private:
    Session &s_;
};

// The highest level among the users of `db`, each held to MinNivel..MaxNivel; -1 without users.
// The top level: only its users administer users and rights.
int highestLevel(Database &db);

// A table a window changes, held at each save and deletion to the rights that guard its writes
// (requireProcess, modifying, for each of `processes`), as stored at that moment: a window
// opened from another keeps the rights of what it changes, and a right withdrawn while it
// stands open holds at once.
void guardWrites(Session &s, Dataset &ds, std::vector<int> processes);

} // namespace ravelmon
