#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <memory>

#include "platform/report/report.h"

namespace ravelmon {
class Database;
class Dataset;
class MessageBox;
class Session;
namespace parties {

// Fields of a holder whose typed text never keeps an apostrophe or an asterisk: every text
// field but the postcode and the accounting sub-account.
const QStringList &holderFreeTextFields();

// ------------------------------------------------------------------ history of holders

// Closes the client's current holding today (unless it is closed already) and opens one for
// the holder given, from today. Runs in the caller's transaction.
void recordHolderChange(Database &db, const QString &local, const QString &dni, const QString &titular, const QDate &today);

// Hung on the clients dataset: when a post stores a `Titular2` other than the one the record
// had, the change goes into the history in the post's own transaction. A cancelled edit, or
// a new client never posted, leaves nothing. A history row that cannot be written is dropped
// without a word; the client's post stands.
class HolderChangeRecorder {
public:
    HolderChangeRecorder(Session &s, Dataset &clientes);

private:
    Session &s_;
    bool changed_ = false;
};

// The history window's rows: the current client's holdings in the order written. Deleting asks.
class HolderHistoryHub {
public:
    explicit HolderHistoryHub(Session &s);
    ~HolderHistoryHub();

    Dataset &THisTitu() { return *rows_; }

    // Opening for a client. A client browsed without any history gets one undated row for
    // its present holder (`Nif2`, `Titular2`); one being edited or inserted gets none.
    void begin(const QString &local, const QString &nif2, const QString &titular2, bool clientBrowsing);
    // The navigator's set: all nine, or the four that move for a user whose clients are
    // browse-only.
    int navigatorMask() const { return navigatorMask_; }
    void finish();

private:
    Session &s_;
    std::unique_ptr<Dataset> rows_;
    QString rangeLocal_;
    int navigatorMask_ = 0;
};

// ------------------------------------------------------------------ holders

// The holders window's table and rules: the key is required and unique, deleting asks,
// typed text is normalised again on save. Documents: "TIT_" + Dni + ".doc"/".xls" in the
// documents folder.
class HoldersHub {
public:
    enum class Document { Word, Excel };

    explicit HoldersHub(Session &s);
    ~HoldersHub();

    Dataset &TTitulares() { return *titulares_; }

    // Showing: the documents folder, the table by name, the rights of the holders process.
    void begin();
    void finish();
    bool locate(const QString &dni);

    int navigatorMask() const { return navigatorMask_; }
    bool documentsEnabled() const { return documentsEnabled_; }
    const QString &documentsFolder() const { return folder_; }

    // The file of the current holder's document; empty while inserting or with no `Dni`.
    // Throws UserError for a `Dni` that would reach outside the folder.
    QString documentPath(Document kind) const;
    // "&Word"/"&Excel": made empty when missing, then opened with the desktop's application.
    // Returns the path opened ("" when nothing was to be done or it was refused, said in a warning).
    QString openDocument(Document kind, MessageBox &msg);

    static QString refusedDniMessage() { return QStringLiteral("El Nif / Cif no sirve como nombre de documento"); }

private:
    Session &s_;
    std::unique_ptr<Dataset> titulares_;
    QString folder_;
    int navigatorMask_ = 0;
    bool documentsEnabled_ = true;
};

// ------------------------------------------------------------------ holder search

// The rows and searches of the holder search dialog.
class HolderSearch {
public:
    enum Order { ByTitular, ByDni };
    enum Field { InTitular, InTelefono, InMovil, InRepresentante };

    explicit HolderSearch(Database &db);
    ~HolderSearch();

    Dataset &titulares() { return *titulares_; }
    Dataset &resultados() { return *resultados_; }

    void begin();
    void end();
    void setOrder(Order order);
    Order order() const { return order_; }
    bool search(const QString &typed);
    void chooseField(Field field) { field_ = field; }
    Field field() const { return field_; }
    void advancedSearch(const QString &text);
    bool showingResults() const { return showingResults_; }
    // Dni and name of the row shown current; empty strings when there is none.
    QString currentDni() const;
    QString currentTitular() const;

private:
    const Dataset *shown() const;
    std::unique_ptr<Dataset> titulares_, resultados_;
    Order order_ = ByTitular;
    Field field_ = InTitular;
    bool showingResults_ = false;
};

// Where a holder picked for a client goes: `Invoice` the invoice holder (`Nif`, `Titular`),
// `Establishment` the establishment's holder (`Nif2`, `Titular2`, and on a new client the
// invoice holder too). Nothing while the client is only browsed.
enum class HolderPick { Invoice = 1, Establishment = 2 };
void deliverHolderPick(Dataset &clientes, HolderPick to, const QString &dni, const QString &titular);

// ------------------------------------------------------------------ listing

// The holders listing's choice: one of the orders (-1 for none), or one client's history.
struct HolderListingChoice {
    int order = 0;        // 0 Dni, 1 Titular, 2 CPostal, 3 Poblacion, -1 none
    QString local;        // with a client: its history of holders, by start date
};

QString holderListingSql(const HolderListingChoice &choice, QVariantMap &binds);

class TFLisTitulares {
public:
    TFLisTitulares(Session &s, const HolderListingChoice &choice);
    // False when there is no row to list.
    bool hasRows() const { return source_.size() > 0; }
    report::Layout &layout() { return lay_; }
    std::shared_ptr<report::Document> render();

private:
    Session &s_;
    report::VectorSource source_;
    report::Layout lay_;
};

} // namespace parties
} // namespace ravelmon
