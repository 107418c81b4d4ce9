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
// first the rows the unanswered one marked. Found, it was stored: nothing is written again, and
// what is typed now is set against what that save was given, so the window tells which (stored
// already, or stored with other values) and never goes on in silence over other typing. Not
// found, nothing of it was, and the save runs again. So it is stored once, and never refused as
// a repeat of itself.
//
// The save's logic class keeps one for as long as its window holds what was typed:
//   if (const auto found = settle.storedBefore(typed, values)) → stored already (found->otherwise);
//   Transaction t(db); … writes …; settle.mark(table, row); settle.commit(t, then);
class SaveSettle {
public:
    explicit SaveSettle(Database &db) : db_(db) {}
    SaveSettle(const SaveSettle &) = delete;
    SaveSettle &operator=(const SaveSettle &) = delete;

    // A save found stored: the first row it marked, as read then, and each of the values given
    // now (by name) that differs from what that save was given: as it was stored, as typed now.
    struct Otherwise {
        QString field;
        QVariant stored, typed;
    };
    struct Stored {
        QVariantMap row;
        std::vector<Otherwise> otherwise;
    };
    // At the start of each try, before its transaction. `typed` names the save (what the user
    // typed that makes it the same one: a collection's machine, date and client; every value of
    // an invoice the save numbers); a try of another leaves the doubt of the earlier one.
    // `values` is the rest of what the user typed, by the name the message gives it. After an
    // unanswered commit of the same save its marked rows are read: all found, it was stored, what
    // was to follow its commit runs now, and it comes back as stored; so it does at every later
    // try of the same save, until forget(). Otherwise nothing comes back and the save runs. A read
    // that fails throws and keeps the doubt for the next try.
    std::optional<Stored> storedBefore(const QVariantMap &typed = {}, const QVariantMap &values = {});
    // Inside the save's transaction, its writes done: the row of `table` under the key `row`
    // holds (the table's declared key) is one the save wrote, read whole now, as the commit will
    // store it. `created`: the save inserted it, so the row found under its key is the save's
    // own whatever another workstation changed in it since (a number the server gave; a key
    // nobody else could have stored unless this save was not, and then what it holds is what is
    // stored under it all the same). Otherwise (a row the save changed) it was stored only when
    // found whole as it was sent.
    void mark(const QString &table, const QVariantMap &row, bool created = false);
    // Commits `t`, then runs `then` (what follows a stored save: the windows kept in step). After
    // a commit that went unanswered the marks and `then` are kept for the next try.
    void commit(Transaction &t, std::function<void()> then = {});
    // What was typed is left (cancelled, or saved otherwise): a doubt left goes with it.
    void forget();
    // The last try's commit went unanswered, and no try has read since.
    bool unsure() const { return unsure_.has_value(); }
    // A try found the save stored, and what was typed has not been left since.
    bool found() const { return found_.has_value(); }

    // The lines that name what is stored otherwise: "Salida: guardado 600, escrito ahora 650",
    // each field by `caption` (its name when none).
    static QString otherwiseLines(const std::vector<Otherwise> &otherwise,
                                  const std::function<QString(const QString &)> &caption = {});

private:
    struct Mark {
        QString table;
        QString where;
        QVariantMap binds;
        QVariantMap row;
        bool created = false;
    };
    struct Sent {
        QVariantMap typed, values;
        std::vector<Mark> marks;
        std::function<void()> then;
    };
    struct Found {
        QVariantMap typed, values, row;
    };
    QVariantMap readRow(const Mark &m) const;

    Database &db_;
    QVariantMap typed_, values_;   // the try under way
    std::vector<Mark> marks_;
    std::optional<Sent> unsure_;   // a try whose commit went unanswered
    std::optional<Found> found_;   // ... read since, and stored
};

} // namespace ravelmon
