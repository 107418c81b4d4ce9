#pragma once

// Every file the program writes for a user (report and invoice exports, invoice PDFs,
// accounting and tax files, device files, data exports, copies of the database, documents)
// is written whole or not at all, and readable by its owner only:
// - it is written under a temporary name in its own folder ("<name>.ravelmon-XXXXXX.part"),
//   made owner-only (0600) before its first byte whatever the umask, and locked while it is
//   being written;
// - only once whole (flushed to disk) does it take its name, in one rename that replaces the
//   previous file: a cancel, a failure or a kill leaves the previous file as it was, and no
//   file under the name when there was none;
// - a temporary left by a run that was killed is removed at the next write into its folder
//   (one still locked belongs to a write going on, here or on another workstation, and stays),
//   with the journal files of a database built under its name (and those whose temporary is
//   gone); the program's start does the same beside the main database.
//
// - it is never one of the program's databases nor their journal files (database_files.h): the
//   write is refused before anything is made, whatever writes it;
//
// A writer that writes through a QIODevice uses `file()`; a library that opens a path itself
// (libxlsxwriter, SQLite's VACUUM INTO) writes `temporaryPath()`. Both end with `commit()`.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <functional>
#include <memory>

namespace ravelmon {

class WholeFile {
public:
    // What the file is: a user's file, never a database's; or a database's own file, which only
    // its restore writes whole in its place.
    enum class Target { UsersFile, DatabaseInPlace };
    explicit WholeFile(QString path, Target target = Target::UsersFile);
    // A temporary not committed is removed.
    ~WholeFile();
    WholeFile(const WholeFile &) = delete;
    WholeFile &operator=(const WholeFile &) = delete;

    // Makes the temporary (removing stale ones of earlier runs in the folder first) and opens
    // `file()` on it for writing. False, with `errorString()`, when the folder refuses it or
    // the file is one of the program's databases.
    bool open();
    // The temporary, open for writing; a writer may close it before `commit()`.
    QFile &file() { return *file_; }
    const QString &temporaryPath() const { return temporary_; }
    const QString &path() const { return path_; }

    // Gives the written file its name, replacing a file of that name. False, with
    // `errorString()`, when it cannot: the temporary is removed and the previous file stays.
    bool commit();
    // Gives the written file its name only when no file has it. False with `alreadyThere` when
    // one has (the temporary is removed and that file stays as it is), else as `commit()`.
    bool commitIfAbsent(bool &alreadyThere);
    // Removes the temporary; the previous file stays.
    void discard();
    const QString &errorString() const { return error_; }

    // For tests: called once the temporary is made and again once it is whole, just before it
    // takes its name; returning false makes the write fail there. Empty: none.
    enum class Stage { Made, Whole };
    using Hook = std::function<bool(Stage, const QString &temporary)>;
    static void setHook(Hook hook);

    // The temporaries of this helper's naming left in `folder` by writes that are not going on
    // any more (a run killed), removed. Done by `open()`; returns how many went.
    static int removeStale(const QString &folder);
    static bool isTemporaryName(const QString &fileName);
    // A name of this helper's naming for a file `name` being written (also on an FTP server).
    static QString temporaryNameFor(const QString &name);

private:
    bool fail(const QString &why);
    // Closes the temporary and puts it on disk, ready to take its name.
    bool flushWhole();

    QString path_, temporary_, error_;
    Target target_;
    std::unique_ptr<QFile> file_;
    int lock_ = -1;      // held on the temporary while it is written
    bool committed_ = false;
};

// Writes `data` as the whole of `path`, by the rules above. False with `error` set (the
// system's reason) when it cannot.
bool writeWholeFile(const QString &path, const QByteArray &data, QString *error = nullptr);

// Writes `data` as the whole of `path`, by the rules above, only when there is no file of
// that name: a file there (or written there meanwhile by another program) stays as it is.
enum class NewFile { Written, AlreadyThere, Failed };
NewFile writeNewWholeFile(const QString &path, const QByteArray &data, QString *error = nullptr);

// Copies `source` (a user's file, read by `openUserFile`) as the whole of `target`, by the
// rules above.
bool copyWholeFile(const QString &source, const QString &target, QString *error = nullptr);

// Opens `file` on `path`, a file a user named or picked, for reading: the one door every read
// of such a file passes. One of the program's databases or their journal files is refused
// before it is opened (database_files.h). False with `error` set (a clause that follows the
// file's name: "No se puede leer X: <why>") when it cannot be read.
bool openUserFile(QFile &file, const QString &path, QString *error = nullptr);
// The whole of `path`, a user's file, read by `openUserFile`; at most `limit` bytes when given.
bool readUserFile(const QString &path, QByteArray &data, QString *error = nullptr, qint64 limit = -1);

// Makes `path` a file only its owner may read and write: created empty with that mode when
// missing (never readable by others, not even for a moment), its mode narrowed when it is
// there. For files written in place afterwards (the databases, the settings). False when it
// cannot be done.
bool makeOwnerOnly(const QString &path);

} // namespace ravelmon
