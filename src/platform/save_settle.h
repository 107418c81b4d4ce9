#pragma once

#include <QString>
#include <QStringList>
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
// first the rows the unanswered one marked, by their keys (the key the save gave a row, or the
// number it took). Found, and the save's own, it was stored: nothing is written again, and what
// is stored is set against what is typed now, so the window tells which (stored already, stored
// and changed since by another workstation, or typed otherwise since) and never goes on in
// silence over other values. Found, but plainly another workstation's row stored under that key
// after the save did not arrive, the window says so, with its values. Not found, nothing of it
// was, and the save runs again. So it is stored once, and never refused as a repeat of itself.
//
// The save's logic class keeps one for as long as its window holds what was typed:
//   if (const auto found = settle.storedBefore(typed, values)) → stored already, or another's;
//   Transaction t(db); … writes …; settle.mark(table, row, own, shown); settle.commit(t, then);
class SaveSettle {
public:
    explicit SaveSettle(Database &db) : db_(db) {}
    SaveSettle(const SaveSettle &) = delete;
    SaveSettle &operator=(const SaveSettle &) = delete;

    // Whether a row found under a marked row's key after an unanswered commit is the save's own:
    // `sent` is the row as the save's transaction left it, `found` as read now. Not its own,
    // another workstation stored a row of its own under that key, so the save was not stored.
    using Own = std::function<bool(const QVariantMap &sent, const QVariantMap &found)>;
    // What of a marked row the window shows, by the names storedBefore's `values` gives, from
    // the row as the save sent it and as found: what another workstation changed in it since is
    // named with what is typed.
    using Shown = std::function<QVariantMap(const QVariantMap &row)>;
    // An Own that knows the row by these columns as sent, whatever else changed in it since.
    static Own sameIn(const QStringList &columns);

    // A field stored otherwise than typed now: as it is stored, as typed now (or, for what the
    // window shows and nobody typed, as the save wrote it).
    struct Otherwise {
        QString field;
        QVariant stored, typed;
    };
    struct Stored {
        QVariantMap row;                    // the first marked row, as read
        std::vector<Otherwise> otherwise;
        // False: the row under the save's key is another workstation's, and the save was not
        // stored (`otherwise` then names its values against those typed).
        bool own = true;
        // What is typed now differs from what the save was given.
        bool retyped = false;
    };
    // At the start of each try, before its transaction. `typed` names the save (what the user
    // typed that makes it the same one: a collection's machine, date and client; every value of
    // an invoice the save numbers); a try of another leaves the doubt of the earlier one.
    // `values` is the rest of what the user typed, by the name the message gives it. After an
    // unanswered commit of the same save its marked rows are read: all found, and the save's own
    // (Own), it was stored, what was to follow its commit runs now, and it comes back as stored;
    // found but another's, it comes back as such and nothing runs. So it does at every later try
    // of the same save, until forget(). Otherwise nothing comes back and the save runs. A read
    // that fails throws and keeps the doubt for the next try.
    std::optional<Stored> storedBefore(const QVariantMap &typed = {}, const QVariantMap &values = {});
    // Inside the save's transaction, its writes done: the row of `table` under the key `row`
    // holds (the table's declared key) is one the save wrote, read whole now, as the commit will
    // store it. Found under its key after an unanswered commit, it is the save's own when `own`
    // says so; without one, by its key alone (a number the server gave; a key the save took, so
    // another workstation's change of the row since never makes it "not stored"). `shown` names
    // what the window shows of it (see Shown).
    void mark(const QString &table, const QVariantMap &row, Own own = {}, Shown shown = {});
    // Commits `t`, then runs `then` (what follows a stored save: the windows kept in step). After
    // a commit that went unanswered the marks and `then` are kept for the next try.
    void commit(Transaction &t, std::function<void()> then = {});
    // What was typed is left (cancelled, or saved otherwise): a doubt left goes with it.
    void forget();
    // The last try's commit went unanswered, and no try has read since.
    bool unsure() const { return unsure_.has_value(); }
    // A try found the save stored (or another's row under its key), and what was typed has not
    // been left since.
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
        Own own;
        Shown shown;
    };
    struct Sent {
        QVariantMap typed, values;
        std::vector<Mark> marks;
        std::function<void()> then;
    };
    struct Found {
        QVariantMap typed, values, row;
        QVariantMap shownSent, shownFound;   // what the window shows, as sent and as read
        bool own = true;
    };
    QVariantMap readRow(const Mark &m) const;
    // The save found, set against what is typed now.
    static Stored toldAgainst(const Found &f, const QVariantMap &values);

    Database &db_;
    QVariantMap typed_, values_;   // the try under way
    std::vector<Mark> marks_;
    std::optional<Sent> unsure_;   // a try whose commit went unanswered
    std::optional<Found> found_;   // ... read since, and found
};

} // namespace ravelmon
