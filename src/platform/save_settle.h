#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <optional>
#include <vector>

namespace ravelmon {

class Database;
class Schema;
class Transaction;

// A save whose commit can go unanswered writes a token of its own in its transaction, in the
// platform's table of save tokens: read at its retry, the token says whether that commit was
// stored, whatever another workstation wrote since under the save's keys or with the same values.
inline constexpr const char *kSaveTokenTable = "SellosGrabacion";
void declareSaveTokens(Schema &schema);
// Inside a transaction of its own on a server: writes a new token, returned. Empty where the
// schema keeps none or a commit is always answered (the local file).
QString writeSaveToken(Database &db);
// Whether the transaction that wrote `token` was stored. A read that fails throws.
bool saveTokenStored(Database &db, const QString &token);
// Tokens of saves older than a week: no window holds a doubt that long. Run as the tables are
// brought up to date.
void dropOldSaveTokens(Database &db);

// A save that runs a transaction of its own for what a user typed (a new collection, a sundry
// invoice, a new user), rather than a dataset's post, which settles itself. Where its commit can
// go unanswered (a server), the save may be stored or not: the next try of the same save reads
// first its token (writeSaveToken, written with its first mark), then the rows it marked, by
// their keys (the key the save gave a row, or the number it took). The token there, the save was
// stored: nothing is written again, and what is stored is set against what is typed now, so the
// window tells which (stored already, stored and changed since by another workstation, or typed
// otherwise since) and never goes on in silence over other values. The token absent, nothing of
// it was: a row found under a marked key is another workstation's, stored there after the save
// did not arrive, and the window says so, with its values; none found, the save runs again. So
// it is stored once, never refused as a repeat of itself, and never takes another's row, however
// alike, for its own.
//
// The save's logic class keeps one for as long as its window holds what was typed:
//   if (const auto found = settle.storedBefore(typed, values)) → stored already, or another's;
//   Transaction t(db); … writes …; settle.mark(table, row, shown); settle.commit(t, then);
class SaveSettle {
public:
    explicit SaveSettle(Database &db) : db_(db) {}
    SaveSettle(const SaveSettle &) = delete;
    SaveSettle &operator=(const SaveSettle &) = delete;

    // What of a marked row the window shows, by the names storedBefore's `values` gives, from
    // the row as the save sent it and as found: what another workstation changed in it since is
    // named with what is typed.
    using Shown = std::function<QVariantMap(const QVariantMap &row)>;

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
        // Stored, and a row of it deleted since by another workstation (`row` is then as the
        // save sent it): nothing of it is written again.
        bool deleted = false;
    };
    // At the start of each try, before its transaction. `typed` names the save (what the user
    // typed that makes it the same one: a collection's machine, date and client; every value of
    // an invoice the save numbers); a try of another leaves the doubt of the earlier one.
    // `values` is the rest of what the user typed, by the name the message gives it. After an
    // unanswered commit of the same save its token and its marked rows are read: the token there
    // and every row found, it was stored, what was to follow its commit runs now, and it comes
    // back as stored; the token absent and a row found under a marked key, that row is another's,
    // it comes back as such and nothing runs. So it does at every later try
    // of the same save, until forget(); a save whose `typed` is empty names nothing that tells it
    // from the next, so it is told once and the next try is a new save. Stored with a row of it
    // deleted since, it comes back as stored (`deleted`), never to be written again. Otherwise
    // nothing comes back and the save runs. A read that fails throws and keeps the doubt for the
    // next try.
    std::optional<Stored> storedBefore(const QVariantMap &typed = {}, const QVariantMap &values = {});
    // Inside the save's transaction, its writes done: the row of `table` under the key `row`
    // holds (the table's declared key) is one the save wrote, read whole now, as the commit will
    // store it; the first mark of a try writes the save's token. `shown` names what the window
    // shows of it (see Shown). A row the save changed (Updated) was there before it: found when
    // the token is not, it tells nothing of another's save.
    enum class Written { Inserted, Updated };
    void mark(const QString &table, const QVariantMap &row, Shown shown = {}, Written written = Written::Inserted);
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
        Shown shown;
        Written written = Written::Inserted;
    };
    struct Sent {
        QString token;
        QVariantMap typed, values;
        std::vector<Mark> marks;
        std::function<void()> then;
    };
    struct Found {
        QVariantMap typed, values, row;
        QVariantMap shownSent, shownFound;   // what the window shows, as sent and as read
        bool own = true;
        bool deleted = false;
    };
    QVariantMap readRow(const Mark &m) const;
    // The save found, set against what is typed now.
    static Stored toldAgainst(const Found &f, const QVariantMap &values);

    Database &db_;
    QVariantMap typed_, values_;   // the try under way
    QString token_;                // ... and its token, once written
    std::vector<Mark> marks_;
    std::optional<Sent> unsure_;   // a try whose commit went unanswered
    std::optional<Found> found_;   // ... read since, and found
};

} // namespace ravelmon
