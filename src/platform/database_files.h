#pragma once

// The files of the program's own SQLite databases (the main one, AuxPDAs, Temp_Listados: those
// a session has open or has configured), which no file a user names or picks may ever be.
//
// Written over as a user's file (a tax return, an export, a PDF) a database is lost. Read as a
// user's file (a logo, a document to attach, a file to import, a certificate) it is opened and
// closed outside SQLite, and on Linux closing any descriptor of a file drops every lock the
// process holds on it: another workstation then takes the database for unused, folds its -wal
// in and deletes the -wal and -shm this process still writes, and what it saves next is lost.
// So the platform's one writer (private_file.h, WholeFile) and its one reader of a user's file
// (openUserFile, readUserFile) ask `databaseFileRefusal` before they touch anything.
//
// A file is one of them when it is a database's file or its -wal, -shm or -journal by path (any
// spelling of its folder), through a symbolic link, or by inode (a hard link). Nothing is opened
// to find it out.

#include <QString>

namespace ravelmon {

// While it lives, `file` is a database of the program, known by `alias`. Kept by whoever opens
// or configures the database (the session). Empty files and in-memory databases mark nothing.
class DatabaseFileMark {
public:
    DatabaseFileMark() = default;
    DatabaseFileMark(const QString &alias, const QString &file);
    ~DatabaseFileMark();
    DatabaseFileMark(DatabaseFileMark &&other) noexcept;
    DatabaseFileMark &operator=(DatabaseFileMark &&other) noexcept;
    DatabaseFileMark(const DatabaseFileMark &) = delete;
    DatabaseFileMark &operator=(const DatabaseFileMark &) = delete;

private:
    void release();
    quint64 id_ = 0;
};

// The alias of the database whose file (or -wal, -shm, -journal) `path` is; empty when none.
QString programDatabaseOf(const QString &path);

enum class UserFileUse { Read, Write };
// Why `path` may not be read or written as a user's file, as a clause that follows the file's
// name ("No se puede escribir el fichero X: <why>"); empty when it may.
QString databaseFileRefusal(const QString &path, UserFileUse use);

} // namespace ravelmon
