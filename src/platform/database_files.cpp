/*
 * Keeps a process-wide, mutex-guarded list of the program's database files: each DatabaseFileMark
 * adds an entry, and removes it again when it is destroyed or assigned over. programDatabaseOf
 * copies that list and compares a path with each database file and its -wal, -shm and -journal
 * companions, both by inode and by every name either side answers to through symbolic links.
 * databaseFileRefusal turns a match into the clause a reader or writer puts after the file's name.
 * Only stat and path resolution are used; no file is opened.
 */
#include "database_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStringList>
#include <sys/stat.h>
#include <vector>

namespace ravelmon {

namespace {

// The id lets release remove only its own mark's entry, even when two marks name the same file.
struct Marked {
    quint64 id;
    QString alias, file;
};

struct Registry {
    QMutex lock;
    // Starts at 1 because an id of 0 means a mark that holds nothing.
    quint64 next = 1;
    std::vector<Marked> files;
};

Registry &registry()
{
    static Registry r;
    return r;
}

// The path with its folder's links resolved (the file itself may not be there).
QString spelled(const QString &file)
{
    const QFileInfo i(file);
    // canonicalFilePath is empty when the folder does not exist; the absolute path is then used as
    // it is.
    const QString folder = QFileInfo(i.absolutePath()).canonicalFilePath();
    return QDir::cleanPath((folder.isEmpty() ? i.absolutePath() : folder) + QLatin1Char('/') + i.fileName());
}

// Every name `file` answers to: itself and, when it is a symbolic link, what it leads to, link
// after link (a link to a -wal that is not there at the moment still leads to it).
QStringList spellings(const QString &file)
{
    QStringList names{spelled(file)};
    QString at = QFileInfo(file).absoluteFilePath();
    // Capped at 40 hops, and a target already listed ends the walk, so a loop of links ends.
    for (int hop = 0; hop < 40; ++hop) {
        const QFileInfo i(at);
        if (!i.isSymLink())
            break;
        at = i.symLinkTarget();
        if (at.isEmpty() || names.contains(spelled(at)))
            break;
        names << spelled(at);
    }
    return names;
}

bool sameInode(const QString &a, const QString &b)
{
    // Fails when either file is missing, such as a -wal not there yet; the name comparison below
    // still covers that case.
    struct stat sa {}, sb {};
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 && ::stat(QFile::encodeName(b).constData(), &sb) == 0
           && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

} // namespace

DatabaseFileMark::DatabaseFileMark(const QString &alias, const QString &file)
{
    // These mark nothing: id_ stays 0, so release does nothing either.
    if (file.trimmed().isEmpty() || file == QLatin1String(":memory:") || file.startsWith(QLatin1String("file::memory:")))
        return;
    Registry &r = registry();
    QMutexLocker hold(&r.lock);
    id_ = r.next++;
    r.files.push_back({id_, alias, QFileInfo(file).absoluteFilePath()});
}

DatabaseFileMark::~DatabaseFileMark() { release(); }

// The moved-from mark gets 0, so its destructor leaves the entry alone.
DatabaseFileMark::DatabaseFileMark(DatabaseFileMark &&other) noexcept : id_(other.id_) { other.id_ = 0; }

DatabaseFileMark &DatabaseFileMark::operator=(DatabaseFileMark &&other) noexcept
{
    if (this != &other) {
        release();
        id_ = other.id_;
        other.id_ = 0;
    }
    return *this;
}

void DatabaseFileMark::release()
{
    if (id_ == 0)
        return;
    Registry &r = registry();
    QMutexLocker hold(&r.lock);
    std::erase_if(r.files, [this](const Marked &m) { return m.id == id_; });
    id_ = 0;
}

QString programDatabaseOf(const QString &path)
{
    if (path.trimmed().isEmpty())
        return {};
    std::vector<Marked> files;
    {
        Registry &r = registry();
        QMutexLocker hold(&r.lock);
        // Copied under the lock, so stat and link resolution run without holding it.
        files = r.files;
    }
    const QStringList names = spellings(path);
    for (const Marked &m : files) {
        const QStringList databaseNames = spellings(m.file);
        // Example: for database /d/main.db, the path /d/main.db-wal matches through the "-wal"
        // suffix, by name or by inode.
        for (const char *side : {"", "-wal", "-shm", "-journal"}) {
            const QString suffix = QString::fromLatin1(side);
            if (sameInode(path, m.file + suffix))
                return m.alias;
            for (const QString &name : databaseNames)
                if (names.contains(name + suffix))
                    return m.alias;
        }
    }
    return {};
}

QString databaseFileRefusal(const QString &path, UserFileUse use)
{
    const QString alias = programDatabaseOf(path);
    if (alias.isEmpty())
        return {};
    if (use == UserFileUse::Write)
        return QStringLiteral("es un fichero de la base de datos %1, que usa el programa, y escribir en él la destruiría. "
                              "No se ha escrito nada: elija otro nombre.").arg(alias);
    return QStringLiteral("es un fichero de la base de datos %1, que usa el programa, y no se abre como fichero suyo: "
                          "abrirlo así pondría en peligro lo que se guarda en ella. Elija otro fichero.").arg(alias);
}

} // namespace ravelmon
