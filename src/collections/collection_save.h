#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <optional>

#include "collections/coin_counters.h"
#include "platform/money.h"

namespace ravelmon {
class Database;
class Dataset;
class MessageBox;
class SaveSettle;
}

namespace ravelmon::collections {

// What a new collection's save is given besides the row itself.
struct SaveRequest {
    // 1 when the day step found that the machine already holds later readings: the save then
    // leaves the machine's counters alone.
    int windowTag = 0;
    // The new-collection window's save: the day step runs again once the save holds the machine,
    // so a collection of it another workstation stored since the pick counts as it would have
    // for one workstation alone. When its days differ from the entry's, the day step's questions
    // are asked here, and the days, taxes, payout, difference and split (and the window tag) are
    // those computed now, whatever the gross came from. Null: the entry's values stand (a device's collection).
    MessageBox *asks = nullptr;
    bool roundTaxes = true;
    // With `asks`: called holding the machine, before anything is written, when the values the
    // save computes now differ from the entry's (those columns, as they will be stored, and the
    // window tag), with the day step's warnings that go with them. It may refuse the save by
    // throwing: nothing is stored and the warnings are not shown. A save whose key is stored
    // already skips it (the save is refused as a repeated key).
    std::function<void(const QVariantMap &computed, int windowTag, const QStringList &warnings)> figuresNow;
    // A loan repayment typed with the collection (0: none), dated with the collection date of
    // the clients window.
    Money repayment;
    QDate repaymentDate;
    // The board reading fetched for this collection, if any.
    CoinReading reading;
    // The entry's own board counters (ContadoresGPRS) and cash count (Arqueos), column by column;
    // empty when it has none. Stored with the collection, for its machine, date and client.
    QVariantMap counters;
    QVariantMap cashCount;
    // A collection read elsewhere (a device) keeps the control stamps it carries.
    bool keepStamps = false;
    // The clients window's machines table, kept in step with what the save writes (optional).
    Dataset *machines = nullptr;
    // The entry's settle of a save whose commit went unanswered (optional): the save marks its
    // collection row and commits through it.
    SaveSettle *settle = nullptr;
};

struct SaveOutcome {
    // The information message of a fetched reading, to show once the save is committed.
    QString message;
    bool readingsCopied = false;        // the collection's readings went to the machine
    bool boardReadingCopied = false;    // the fetched board reading went to the machine
};

// Stores a new collection and carries it into the machine, its hopper ledger, its pending tax,
// the income book and the client's repayment ledger:
//   1. control stamps of a collection read by hand on the PC (unless the request keeps its own);
//   2. the income row, when the control record asks for one (operator's share plus tax);
//   3. for a machine in service: readings (unless the window tag is 1), hopper count and the
//      collector's load or unload, pending hopper movement rows, pending tax, the fixed tax of a
//      gross of 0, the automatic hopper closing with its check row;
//   4. the collection in Recauda, copied by column name from the entry row;
//   5. the entry's board counters and cash count, as the collection's: refused when another
//      client's collection of the machine and day holds the row; a row of this client's that no
//      stored collection owns (a hopper check of the machine window that day) is replaced;
//   6. the repayment row;
//   7. a fetched board reading into the machine unless a later collection of it exists.
// Everything is one transaction, which first takes the machine's locks (machineLocks) and the
// repayment ledger's, before it reads anything: a failure throws DbError and leaves every table
// as it was. A collection of the window whose days for averages come out below 0 (dated before
// the machine's latest collection at the client) is refused in the day step's own words
// (CollectionArithmetic::TaxDaysWarning), as a UserError, said once: the day step's own warnings
// are then not shown.
// Nothing is shown from here; the caller shows the outcome's message after the commit. The
// collection row marks the save (SaveSettle): once it is stored, its key is never written again.
// Found under its key after an unanswered commit, it is the save's own whatever was corrected in
// it since, unless plainly another workstation's collection stored there after the save did not
// arrive: taken at another time or by a device, or never opened on the PC since and holding
// other readings.
class CollectionSave {
public:
    static inline const QString ReadingStoredEverywhere =
        QStringLiteral("Contadores GPRS grabados en la recaudación y en la máquina");
    static inline const QString ReadingStoredOnlyInCollection =
        QStringLiteral("Contadores GPRS grabados en la recaudación, no grabados en la máquina por no ser la última");
    static inline const QString RepaymentConcept = QStringLiteral("2. DEVOLUCIÓN PRESTAMO");
    static inline const QString CountersOfAnotherClient = QStringLiteral(
        "Los contadores por monedas de esta máquina y fecha pertenecen a la recaudación de otro local. "
        "No se ha grabado nada.");
    static inline const QString CashCountOfAnotherClient = QStringLiteral(
        "El arqueo de esta máquina y fecha pertenece a la recaudación de otro local. No se ha grabado nada.");

    explicit CollectionSave(Database &db) : db_(db) {}

    // The columns of a collection that the new-collection window has typed (its boxes and its
    // cash count); the rest it computes from them. A save found stored after an unanswered
    // commit is set against these, as the window shows them.
    static const QStringList &typedColumns();

    // `entry` is the collection being entered (Reca, or any row with the collection's columns);
    // it is only read.
    SaveOutcome save(const Dataset &entry, const SaveRequest &request);

    // Whether the machine has a collection dated after `fecha`, at any client.
    bool hasLaterCollection(const QString &maquina, const QDate &fecha);
    // Whether a collection is stored under the key of machine `maquina`, day `fecha` and client
    // `codLocal`.
    bool isStored(const QString &maquina, const QDate &fecha, const QString &codLocal);

private:
    Database &db_;
};

} // namespace ravelmon::collections
