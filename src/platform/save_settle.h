#pragma once

#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>
#include <vector>

namespace ravelmon {

class Database;
class Transaction;

// A save that runs a transaction of its own for what a user typed (a new collection, a sundry
// invoice, a new user), rather than a dataset's post, which settles itself. Where its commit can
// go unanswered (a server), the save may be stored or not: the next try of the same save reads
// first what the unanswered one sent. Found as it was sent, that try was stored: it is told as
// stored and nothing is written again. Not found, nothing of it was, and the save runs again. So
// it is stored once, and never refused as a repeat of itself.
//
// The save's logic class keeps one for as long as its window holds what was typed:
//   if (const auto row = settle.storedBefore(typed)) → stored already;
//   Transaction t(db); … writes …; settle.mark(table, row); settle.commit(t, then);
class SaveSettle {
public:
    explicit SaveSettle(Database &db) : db_(db) {}
    SaveSettle(const SaveSettle &) = delete;
    SaveSettle &operator=(const SaveSettle &) = delete;

    // At the start of each try, before its transaction. `typed` names the save (what the user
    // typed that makes it the same one: a collection's machine, date and client; every value of
    // an invoice the save numbers); a try of another leaves the doubt of the earlier one. After
    // an unanswered commit of the same save its marked rows are read: all found as sent, it was
    // stored, what was to follow its commit runs now, and the first marked row comes back as
    // stored. Otherwise nothing comes back and the save runs. A read that fails throws and keeps
    // the doubt for the next try.
    std::optional<QVariantMap> storedBefore(const QVariantMap &typed = {});
    // Inside the save's transaction, its writes done: the row of `table` under the key `row`
    // holds (the table's declared key) is one the save wrote, read whole now, as the commit will
    // store it. `numbered`: its key is the number the server gave it, never given twice, so the
    // row found under it is the save's own whatever another workstation changed in it since.
    void mark(const QString &table, const QVariantMap &row, bool numbered = false);
    // Commits `t`, then runs `then` (what follows a stored save: the windows kept in step). After
    // a commit that went unanswered the marks and `then` are kept for the next try.
    void commit(Transaction &t, std::function<void()> then = {});
    // What was typed is left (cancelled, or saved otherwise): a doubt left goes with it.
    void forget();
    // The last try's commit went unanswered, and no try has read since.
    bool unsure() const { return unsure_.has_value(); }

private:
    struct Mark {
        QString table;
        QString where;
        QVariantMap binds;
        QVariantMap row;
        bool numbered = false;
    };
    struct Sent {
        QVariantMap typed;
        std::vector<Mark> marks;
        std::function<void()> then;
    };
    QVariantMap readRow(const Mark &m) const;

    Database &db_;
    QVariantMap typed_;            // the try under way
    std::vector<Mark> marks_;
    std::optional<Sent> unsure_;   // a try whose commit went unanswered
};

} // namespace ravelmon
