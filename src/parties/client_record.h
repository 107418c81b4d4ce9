#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "platform/owner_documents.h"

namespace ravelmon {
class Database;
class Dataset;
class Session;
namespace parties {

// The two pseudo-clients that receive withdrawn machines.
inline const QString CodigoAlmacen = QStringLiteral("99999");
inline const QString CodigoDesguace = QStringLiteral("99998");
bool isReservedClient(const QString &codigo);

// The autonomous communities offered for `Comunidad` (the first is the blank choice).
const QStringList &comunidades();

// A client's documents: "CLI_" + the code padded with "#" to 5 characters.
OwnerDocuments clientDocuments(const QString &folder, const QString &codigo);

// Fields of a client whose typed text never keeps an apostrophe or an asterisk.
const QStringList &clientFreeTextFields();

// What keeps a client from being deleted: installed machines and open balances in its
// ledgers, each as a phrase ("tiene 2 máquinas instaladas"); empty when nothing does.
QStringList clientDeletionBlockers(Database &db, const QString &codigo);
// Rows of other tables that still carry a client code (collections, ledgers, invoices...),
// named by what they are; a new client may not take a code while any remain.
QStringList rowsLeftUnderClientCode(Database &db, const QString &codigo);

// The rules of a client record, hung on a dataset over `Clientes`: the values of a new
// client, the required code and name, the duplicate-code message, the guarded deletion
// and the zone choice that brings the zone's collector and technician.
class ClientRecord {
public:
    // Asks the deletion password; nullopt when the dialog was cancelled.
    using PasswordPrompt = std::function<std::optional<QString>()>;

    ClientRecord(Session &s, Dataset &clientes);

    // Replaces the "Seguridad" dialog (tests, or a window with its own dialog).
    void setPasswordPrompt(PasswordPrompt prompt) { prompt_ = std::move(prompt); }

    // The browsing filter hides inactive clients ("I") unless they are asked for.
    void setShowInactive(bool show);
    bool showInactive() const { return showInactive_; }

    static QString inactiveFilter();

private:
    void onNew(Dataset &d);
    void beforePost(Dataset &d);
    void beforeDelete(Dataset &d);
    void zoneChosen(Dataset &d);

    Session &s_;
    Dataset &ds_;
    PasswordPrompt prompt_;
    bool showInactive_ = false;
};

} // namespace parties
} // namespace ravelmon
