#pragma once

// What the office utilities share: who may run them, how they report their progress and what
// they hand back when done (a listing of what they found or changed, and a line with counts).

#include <QList>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>

namespace ravelmon {

class Session;

// Called with the steps done and the steps in all; a long run calls it as it goes.
// Returning false asks the run to stop (it rolls back what it had done).
using Progress = std::function<bool(int done, int total)>;

struct UtilityResult {
    QString title;               // the listing's heading
    QStringList columns;
    QList<QStringList> rows;     // one line per finding or change
    QString summary;             // the counts, in a sentence
};

// The rights a utility needs, by process: opening (`Ex1`) for what only reads, modifying
// (`Ex2`) for what writes. Throws UserError "Usuario no autorizado para este proceso" otherwise.
// Read as stored when the work runs (the process's row and the logged-in user's level), so a
// right withdrawn at another workstation holds at once; a user no longer stored may do nothing.
void requireProcess(Session &s, int process, bool modifies);
// The same for what a process without a row in the rights table must not open to everybody:
// without one, the top level (MaxNivel) both opens and modifies.
void requireProcessOrTop(Session &s, int process, bool modifies);

// A run stopped by the user through its progress: rolled back, nothing changed.
class Cancelled : public std::exception {
public:
    const char *what() const noexcept override { return "cancelled"; }
};

// Reports a step; throws Cancelled when the progress asks to stop.
inline void step(const Progress &p, int done, int total)
{
    if (p && !p(done, total))
        throw Cancelled();
}

} // namespace ravelmon
