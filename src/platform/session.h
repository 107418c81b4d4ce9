#pragma once

#include <QString>
#include <QVariantMap>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "app_paths.h"
#include "database.h"
#include "database_files.h"
#include "dataset.h"
#include "dates.h"
#include "message_box.h"
#include "server_outage.h"

namespace ravelmon {

class Rights;

// The logged-in user as the login read it. Windows ask this value, never a users cursor,
// so a window browsing the users table cannot change who the session thinks is working.
struct CurrentUser {
    QString name;          // Usuario
    int level = 0;         // Nivel
    int look = -1;         // Aspecto, -1 when empty
    int background = -1;   // FondoPrincipal, -1 when empty
};

// The stored row of the named user (exact name), or nothing when there is none.
std::optional<CurrentUser> readUser(const Database &db, const QString &name);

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
    // The main database opened as it is, neither checked nor brought up to date: for a restore
    // over a database openMain refuses (a damaged one) or that is not there yet.
    void openMainToRestore();
    // Leaves the mark of a run that ended well on the main database (read by the next openMain).
    void markCleanEnd();
    // Device staging (alias "AuxPDAs") and the listings work database, opened on first use.
    Database &auxDb();
    Database &tempDb();
    // Replaces the main connection (tests use an in-memory database).
    void useMainDatabase(DbConfig config);
    // Where the interface shows that a statement on a database server has waited beyond a
    // moment (true) and that the wait ended (false). The databases on a server talk to it from
    // a thread of their own, so the windows keep painting meanwhile (Database::answerOnOwnThread).
    void setServerWaitView(std::function<void(bool waiting)> view) { serverWaitView_ = std::move(view); }

    // Shared tables of the main window; created on first use, opened by the start-up.
    Dataset &procesos();     // rights table "Descri"
    Dataset &perundal();     // control record
    Dataset &empresa();      // company table, on the default company after start-up
    Dataset &ayudas();       // help topics
    Rights &rights();

    QString versionPrograma = QStringLiteral("10.0.0P");
    bool liquiPDF = false;
    bool appComerciales = false;

    // The logged-in user; an empty name, level 0 and look -1 when nobody is logged in.
    const CurrentUser &user() const { return user_; }
    void logIn(CurrentUser u);
    void logOut();
    // One's own level, look or background changed: the caller has stored it in the table.
    void setUserLevel(int level) { user_.level = level; }
    void setUserLook(int look) { user_.look = look; }
    void setUserBackground(int background) { user_.background = background; }

    QString usuarioActual() const { return user_.name; }
    int nivel() const { return user_.level; }
    int aspecto() const { return user_.look; }
    // True once a user passed the login.
    bool loggedIn() const { return loggedIn_; }

    // Whether `server` (a server the program reaches besides its databases, by a name of the
    // caller's) is out: one outage for every window of the session.
    ServerOutage &outage(const QString &server);

    // Runs a statement and returns one field of its first row as text; `current` when no row.
    QString ConsultaCampo(const QString &sql, const QString &field, const QVariantMap &binds = {},
                          const QString &current = {});
    // Moves the company table to the default company (EmpresaPredeterminada = 1), else the first.
    void BuscaEmpresaPredeterminada();

private:
    Dataset &lazy(std::unique_ptr<Dataset> &slot, const QString &table);
    static DatabaseFileMark markOf(const Database &db);
    // Opens a side database by alias, made on first use in the given folder.
    Database &side(std::unique_ptr<Database> &slot, const QString &alias, const QString &folder);
    // Drops the datasets over the main database (they go before its connection).
    void releaseDatasets();
    // A database by alias; on a server, on a thread of its own with its waits shown.
    std::unique_ptr<Database> makeDatabase(const QString &alias, DbConfig config);

    AppPaths paths_;
    const Schema &schema_;
    MessageBox &msg_;
    const Clock &clock_;
    std::function<void(bool)> serverWaitView_;   // outlives the databases that call it
    std::unique_ptr<Database> main_, aux_, temp_;
    // The files of the databases configured and open: never read or written as a user's file.
    DatabaseFileMark mainMark_, auxMark_, tempMark_;
    std::unique_ptr<Dataset> procesos_, perundal_, empresa_, ayudas_;
    std::unique_ptr<Rights> rights_;
    std::map<QString, std::unique_ptr<ServerOutage>> outages_;
    CurrentUser user_;
    bool loggedIn_ = false;
};

// The name of the company the company table stands on (the default one after start-up), read
// when a listing runs; empty when there is no company.
QString currentCompanyName(Session &s);

} // namespace ravelmon
