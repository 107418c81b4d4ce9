#pragma once

#include <QString>
#include <QStringList>

#include "database.h"
#include "private_file.h"

namespace ravelmon {

// The installation's folders. The root holds the settings file, the base folder (with
// "IMPRESIONES" for report exports and "DATA" for the main database) and the program's
// own writable folder ("Temp_Listados", "Pdf_Facturas", "DIS").
//
// The root is, in order: the --home option, the RAVELMON_HOME variable, the user's data folder.
class AppPaths {
public:
    explicit AppPaths(QString root);
    static AppPaths fromEnvironment(const QStringList &arguments);

    const QString &root() const { return root_; }
    QString baseDir() const;            // stands for the installation's base folder
    QString impresionesDir() const;     // report exports
    QString dataDir() const;            // main data
    QString programDir() const;         // the program's own folder
    QString settingsFile() const;
    QString pdfFacturasDir() const;
    QString disDir() const;
    // Left by a run of the program that ended well, naming the main database it used; the next
    // start takes it away and, finding none, checks the database file's pages before using it.
    QString cleanEndFile() const;

    // Creates a folder if missing; false when it can't be made.
    static bool ensureDir(const QString &path);

    // The alias map: "Ravelmon", "AuxPDAs" and "Temp_Listados" go to SQLite files under the
    // installation unless the settings file names another driver.
    DbConfig aliasConfig(const QString &alias) const;

    // True when the main database lives in this computer's data folder (the telemetry host rule).
    bool dataIsOnThisComputer() const;

    // The aliases of the databases the installation keeps, in the settings' order.
    static QStringList databaseAliases();
    // The program's start writes the settings file when there is none, with the databases it
    // uses (an [Alias_...] group each, its driver, and its file, the installation folder's, in
    // a comment), for an office to edit (another workstation's database on a server). Whole or
    // not at all and owner-only; a file that is there, or that another start writes meanwhile,
    // stays as it is. Failed, with `error`, when it cannot be written: the program goes on
    // without it.
    NewFile writeSettingsIfMissing(QString *error = nullptr) const;

    // A plain setting of the [Programa] group (launcher paths and the like).
    QString setting(const QString &key, const QString &fallback = {}) const;
    void setSetting(const QString &key, const QString &value) const;

private:
    QString root_;
};

} // namespace ravelmon
