#pragma once

// The import of a RAVELMON file (written by exportData) into this installation's main database.
//
// checkRavelmonFile reads the whole file and writes nothing: the header against the body
// (checksum, tables and rows of each), every value against its column's type, width and range
// (a refused file names the line and the field), the records it gives more than once (read
// again, and the file judged again, only when some identity comes twice), and what the import
// would add. Then importRavelmonFile adds, in one transaction:
//  - a record the file gives more than once (named by recordColumns) is taken once when its
//    copies are alike; with other contents the file contradicts itself: no copy is written, the
//    record is listed once (FileFault) and every copy counts as a conflict;
//  - a row whose key is already here is never written again: identical, it is "already here";
//    with other content, it is a conflict, listed with both values, and the file is not taken
//    as imported. Clients, holders, models and machines here are this office's own records and
//    are kept as they are;
//  - an invoice travels whole, with its lines, or not at all: one whose number (or company
//    number) is here with other content is a conflict, and so is a new one whose lines do not
//    make its totals and machine counts as the issuing makes them; a collection is taken with
//    its invoice's stamp only when that invoice (in the file, else here) is of its client and
//    company number and bills its machine;
//  - an invoice number or a client's counter the issuing could never continue (beyond
//    invoicing::LastInvoiceSequence) refuses the file, naming line and field;
//  - rows without a key of their own (ledgers) are added only as many times as the file holds
//    them beyond the identical rows already here;
//  - clients and machines not known here only when the caller agrees (the plan lists those that
//    point to a company, zone, collector or model this database lacks); rows that need a client
//    or machine that is neither here nor added are left out;
//  - the running balances of every client and machine that got ledger rows are walked again,
//    and the invoice counters of every client and company that got invoices are moved up to
//    the highest number stored;
//  - the file's checksum is recorded when nothing was left out, and a second import of that
//    file is refused.
// Both need the rights of the import's process (opening to check, modifying to import). A
// cancel through the progress callback rolls everything back.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <array>
#include <memory>
#include <vector>

#include "data_export.h"
#include "ravelmon_file.h"

namespace ravelmon {
class Session;
}

namespace ravelmon::collections {

// The rights process of the import (docs/ravelmon_files.md).
inline constexpr int ImportProcess = 915;

struct ImportTableCount {
    QString table;
    QString caption;
    qint64 inFile = 0;
    qint64 fresh = 0;          // would be added
    qint64 present = 0;        // already here, the same (and the copies of a record given again alike)
    qint64 conflicts = 0;      // here with other content: never written
    qint64 needsUnknown = 0;   // added only with the unknown clients and machines
    qint64 leftOut = 0;        // needs what is neither here nor in the file
};

// Why a row is not imported though it could be added, each listed under its own heading:
// - Differs: its key (or its invoice's number) is here with other content, or it carries the
//   number of an invoice here that is not its own;
// - FileFault: the file disagrees with itself (a record, in any table, given twice with other
//   contents; an invoice numbered out of its series, whose lines do not make it; a collection
//   stamped with an invoice of the file that does not bill it), whatever is here;
// - InvoiceMissing: a collection stamped with an invoice that is neither here nor in the file.
enum class ConflictKind { Differs, FileFault, InvoiceMissing };
inline constexpr size_t ConflictKindCount = 3;

// The records a file gives more than once, as its check found them.
struct RepeatedRecords;

struct ConflictGroup {
    qint64 count = 0;
    QStringList list;   // the first ones
};

struct ImportPlan {
    QString path;
    RavelmonHeader header;
    std::vector<ImportTableCount> tables;
    qint64 presentCollections = 0;
    QStringList presentCollectionList;   // "dd/mm/yyyy  cliente  máquina", the first ones
    qint64 conflictCount = 0;
    QStringList conflictList;            // what differs, with both values, the first ones
    std::array<ConflictGroup, ConflictKindCount> conflictGroups;   // the same, by kind
    QStringList unknownClients;          // "código  nombre"
    QStringList unknownMachines;         // "código  modelo"
    // Unknown clients and machines that point to records this database lacks:
    // "Cliente 00007  BAR SIETE: empresa E1, zona NORTE".
    QStringList dangling;
    // For the import: the records the file gives more than once (the import reads the file the
    // check read: it refuses one whose checksum is not the checked one).
    std::shared_ptr<const RepeatedRecords> repeated;

    const ImportTableCount *table(const QString &name) const;
    const ConflictGroup &conflicts(ConflictKind kind) const { return conflictGroups[size_t(kind)]; }
    // Rows the import adds with or without the unknown clients and machines.
    qint64 rowsToAdd(bool addUnknown) const;
};

// How many collections already here, and how many conflicts, the plan lists one by one.
inline constexpr int PresentCollectionsListed = 200;
inline constexpr int ConflictsListed = 200;

ImportPlan checkRavelmonFile(Session &s, const QString &path, const TransferProgress &progress = {});

struct ImportResult {
    std::vector<std::pair<QString, qint64>> added;   // rows added per table, file order
    qint64 leftOut = 0;
    qint64 conflicts = 0;
    std::array<qint64, ConflictKindCount> conflictsByKind{};   // rows of each kind
    QStringList counters;                            // invoice counters moved: "cliente 00001: 7"
    bool cancelled = false;
    qint64 total() const;
};

// Imports as the user of the session, at the session's time.
ImportResult importRavelmonFile(Session &s, const ImportPlan &plan, bool addUnknown, const TransferProgress &progress = {});

} // namespace ravelmon::collections
