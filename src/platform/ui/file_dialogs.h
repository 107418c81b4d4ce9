#pragma once

// The program's file dialogs: Qt's own dialog on every desktop (its list speaks Spanish) with
// a list that never opens a file it shows.
//
// Qt finds a file's icon and type from its contents (the MIME database reads its first bytes).
// A folder listed that way has every file of it opened and closed, the database's own among
// them (the file, its -wal and -shm), and on Linux closing any descriptor of a file drops every
// POSIX lock the process holds on it: SQLite's too. Another workstation then finds the database
// unused, folds its -wal in and deletes it while this one still writes there, and what this one
// saves next is lost. Here icons and types come from the names alone.
//
// Qt keeps the dialogs' recent folders in its own settings file (QtProject.conf); it is kept
// owner-only, as every file the program writes.

#include <QString>
#include <memory>

class QFileDialog;
class QWidget;

namespace ravelmon {

// A dialog of the program's own, set to `start` (a folder, or a file whose folder is shown and
// whose name is proposed) with `filter` ("Copias (*.sqlite);;Todos los ficheros (*)"; the first
// is chosen). Accepts an existing file unless the caller sets otherwise.
std::unique_ptr<QFileDialog> programFileDialog(QWidget *parent, const QString &caption, const QString &start,
                                               const QString &filter = {});

// The choices, empty when cancelled. A save asks before it names a file that exists.
QString chooseOpenFile(QWidget *parent, const QString &caption, const QString &start, const QString &filter = {});
QString chooseSaveFile(QWidget *parent, const QString &caption, const QString &proposed, const QString &filter = {});
QString chooseFolder(QWidget *parent, const QString &caption, const QString &start);

// The file where Qt keeps the dialogs' recent folders, made owner-only (created so when
// missing, so Qt's later writes keep its mode).
void keepRecentFoldersPrivate();

} // namespace ravelmon
