#pragma once

#include <QString>
#include <QVariantMap>
#include <memory>

#include "app_paths.h"
#include "database.h"
#include "dataset.h"
#include "dates.h"
#include "message_box.h"

namespace ravelmon {

class Rights;

// What every window reaches through the main window: the connections, the logged-in user,
// the control record, the company table, the rights, the message box. One is made at start
// and passed to every window; tests make their own.
class Session {
public:
    Session(AppPaths paths, const Schema &schema, MessageBox &msg, const Clock &clock);
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    const AppPaths &paths() const { return paths_; }
    const Schema &schema() const { return schema_; }
    MessageBox &msg() const { return msg_; }
    const Clock &clock() const { return clock_; }
    QDate today() const { return clock_.today(); }

    // The main database, alias "Ravelmon". Open it with openMain().
    Database &db() { return *main_; }
    void openMain();                   // throws DbError
    // Device staging (alias "AuxPDAs") and the listings work database, opened on first use.
    Database &auxDb();
    Database &tempDb();
    // Replaces the main connection (tests use an in-memory database).
    void useMainDatabase(DbConfig config);

    // Shared tables of the main window; created on first use, opened by the start-up.
    Dataset &usuarios();     // current record = logged-in user
    Dataset &procesos();     // rights table "Descri"
    Dataset &perundal();     // control record
    Dataset &empresa();      // company table, on the default company after start-up
    Dataset &ayudas();       // help topics
    Rights &rights();

    QString usuarioActual;
    QString versionPrograma = QStringLiteral("10.0.0P");
    bool liquiPDF = false;
    bool appComerciales = false;

    // The logged-in user's level and look (0 when nobody is logged in or the field is empty).
    int nivel();
    int aspecto();                     // -1 when empty
    // True once a user passed the login.
    bool loggedIn() const { return loggedIn_; }
    void setLoggedIn(bool v) { loggedIn_ = v; }

    // Runs a statement and returns one field of its first row as text; `current` when no row.
    QString ConsultaCampo(const QString &sql, const QString &field, const QVariantMap &binds = {},
                          const QString &current = {});
    // Moves the company table to the default company (EmpresaPredeterminada = 1), else the first.
    void BuscaEmpresaPredeterminada();

private:
    Dataset &lazy(std::unique_ptr<Dataset> &slot, const QString &table);
    // Opens a side database by alias, made on first use in the given folder.
    Database &side(std::unique_ptr<Database> &slot, const QString &alias, const QString &folder);
    // Drops the datasets over the main database (they go before its connection).
    void releaseDatasets();

    AppPaths paths_;
    const Schema &schema_;
    MessageBox &msg_;
    const Clock &clock_;
    std::unique_ptr<Database> main_, aux_, temp_;
    std::unique_ptr<Dataset> usuarios_, procesos_, perundal_, empresa_, ayudas_;
    std::unique_ptr<Rights> rights_;
    bool loggedIn_ = false;
};

} // namespace ravelmon
