#pragma once

// The exports of collections and the records they stand on to files: an Excel workbook, the
// same data for older office suites, and the program's own transfer file (read back by
// data_import.h). Files are written beside their final name and renamed when complete, so a
// cancelled or failed export leaves nothing; they are readable by their owner only.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <utility>
#include <vector>

#include "platform/schema.h"

namespace ravelmon {
class AppPaths;
class Database;
class Session;
}

namespace ravelmon::collections {

// One table a transfer carries, and how it follows the chosen collections.
struct TransferTable {
    enum class Scope {
        Collections,   // the chosen collections themselves
        Clients,       // rows of the clients of those collections
        Machines,      // rows of their machines
        Models,        // the models of those machines
        Holders,       // the holders (by NIF) of those clients
    };
    QString table;
    QString caption;        // sheet name and the choice's label
    Scope scope;
    QString scopeColumn;    // column holding the client or machine code the scope follows
    QString dateColumn;     // movements: only the period's rows; empty for records
    QString clientColumn;   // on import: the row needs this client (empty: none)
    QString machineColumn;  // ... and this machine
};
// In file order: a record comes before the rows that need it.
const std::vector<TransferTable> &transferTables();
const TransferTable *findTransferTable(const QString &table);
// The columns a transfer carries (all but pictures), in stored order.
std::vector<const Column *> transferColumns(const TableDef &t);
// The columns that name one record of a transfer table: an invoice's number (an office never
// gives one number to two invoices), else the table's key; a ledger's key is the sending
// installation's row number, which names its row within the file.
QStringList recordColumns(const TableDef &t);

// The Spanish caption of a column in the workbooks' header row.
QString columnCaption(const QString &column);

enum class ExportFormat { Excel = 0, ExcelOlder = 1, Ravelmon = 2 };

// The rights processes of the exports (docs/ravelmon_files.md): 910 the Excel workbook, 911 the
// older one, 912 the RAVELMON file. Opening needs `Ex1`; nothing an export does modifies data.
inline constexpr int ExportProcessFirst = 910;
int exportProcess(ExportFormat format);

struct ExportChoices {
    QDate desde, hasta;                 // collections of this period (both days included)
    QString empresa, zona, recaudador, maquina;   // empty: any
    QStringList clientes;               // one or several clients; empty: any
    QStringList tables;                 // chosen tables by name; sent in transferTables() order
    QString folder;
};

// Called every few hundred rows with the rows written and the total; false cancels.
using TransferProgress = std::function<bool(qint64 done, qint64 total)>;

struct ExportResult {
    QString file;                                   // empty when cancelled
    std::vector<std::pair<QString, qint64>> counts; // rows of each table written
    bool cancelled = false;
};

// The file name of an export made at `at`: "Datos" + DDMMYYYY_hhmmss + ".xlsx" / ".xml", or
// "RAVELMON" + DDMMYYYY_hhmmss + ".rvm".
QString exportFileName(ExportFormat format, const QDateTime &at);
// "Exportaciones" under the IMPRESIONES folder.
QString defaultExportFolder(const AppPaths &paths);

// Writes the chosen tables in one file of the format. Throws UserError on bad choices (with
// the Spanish message), when the user may not run the export, and when the file cannot be
// written.
ExportResult exportData(Session &s, ExportFormat format, const ExportChoices &choices, const TransferProgress &progress = {});

// What exportData reads, for the benchmark's bare loop: the SELECT of one table and its binds.
std::pair<QString, QVariantMap> exportQuery(Database &db, const TransferTable &t, const ExportChoices &choices);
// A stored value in its program type (dates as QDate, money as Money...), null kept.
QVariant typedValue(const QVariant &stored, ColType type);

} // namespace ravelmon::collections
