#pragma once

// The files the accounting programs import, one layout per target, kept here and described
// with their sources in docs/accounting_exports.md:
// - CONTAPLUS: the fixed-width diary "XDiario.txt" (1189 characters a record, or its first 287
//   characters on request), Windows-1252 text with CR LF line ends;
// - CONTASOL: its own entries import, the spreadsheet "APU.xlsx";
// - EUROCONTA, GEXTOR, LOGIC CONTROL, GLASOF: no published layout was found; they get our own
//   delimited journal ("Asientos_<target>.csv", Windows-1252, CR LF), documented for whoever
//   maps it in the target.
// Each target writes into a folder of its own under the folder the user picks, so one
// target's file never replaces another's and each keeps the name its program expects.
// A value that does not fit its field (a number, a sub-account, an invoice reference) stops
// the file naming the invoice and the field: it is never cut. A tax line of the ContaPlus diary
// without its third party's NIF or name stops that file too, naming the client or supplier.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

#include "invoicing/accounting_entries.h"

namespace ravelmon {
class Session;
namespace invoicing {

enum class AccountingTarget { ContaPlus, EuroConta, Gextor, LogicControl, ContaSol, Glasof };
enum class JournalLayout { ContaPlusDiary, ContaSolEntries, DelimitedJournal };

struct TargetInfo {
    AccountingTarget target;
    QString name;             // as the menu names it: "CONTAPLUS", "LOGIC CONTROL"...
    JournalLayout layout;
    QString folder;           // the target's own folder under the one the user picks
    QString fileName;         // the name the target's import expects
};
const std::vector<TargetInfo> &accountingTargets();
std::optional<TargetInfo> targetNamed(const QString &name);
// Where a target's file goes when the user picks `folder`.
QString targetPath(const TargetInfo &t, const QString &folder);

// What the user may choose about a file: the ContaPlus diary's older record.
struct JournalOptions {
    bool oldRecord = false;   // 287 characters: the fields up to NOCONV
};
inline constexpr int DiaryRecordWidth = 1189;
inline constexpr int OldDiaryRecordWidth = 287;

// A file's bytes, or what stops it (one line per value that does not fit; no bytes then).
struct JournalFile {
    QByteArray data;
    QStringList problems;
};
// The ContaPlus diary: one fixed-width record per entry line.
JournalFile contaPlusDiary(const std::vector<JournalEntry> &entries, const JournalOptions &options = {});
// ContaSOL's entries sheet: one row per entry line.
JournalFile contaSolEntries(const std::vector<JournalEntry> &entries);
// Our delimited journal: a heading line, then one line per entry line.
QByteArray delimitedJournal(const std::vector<JournalEntry> &entries);
JournalFile journalFile(const TargetInfo &t, const std::vector<JournalEntry> &entries, const JournalOptions &options = {});

// Writes `data` as `folder`/`name`, readable by its owner only, replacing what was there only
// once the whole file is written. Throws UserError naming the file when it cannot.
QString writeOwnerOnlyFile(const QString &folder, const QString &name, const QByteArray &data);

// The export window's run for a target: the choice checked, the entries made (a missing
// sub-account, an unbalanced invoice or a value that does not fit the target's file stops it
// with the list, an empty period says "No existen datos para Listado"), their listing handed
// to `preview`, then the write confirmed and done. Returns the file written; empty when
// nothing was.
using ShowListing = std::function<void(report::Layout &listing)>;
QString exportEntries(Session &s, const TargetInfo &t, const EntryChoice &c, const QString &folder, const ShowListing &preview,
                      const RunProgress &progress = {}, const JournalOptions &options = {});

} // namespace invoicing
} // namespace ravelmon
