#include "private_file.h"

#include "database_files.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ravelmon {

namespace {

constexpr mode_t OwnerOnlyMode = S_IRUSR | S_IWUSR;
const QString TemporaryMark = QStringLiteral(".ravelmon-");
const QString TemporaryEnd = QStringLiteral(".part");
// A temporary whose writer could not lock it (a file system without locks) is taken for
// abandoned after this long; one still being made (no mode yet) after a shorter while.
constexpr qint64 UnlockableAgeS = 24 * 3600;
constexpr qint64 UnbornAgeS = 3600;

WholeFile::Hook &hook()
{
    static WholeFile::Hook h;
    return h;
}

// The system's reason, in the user's words for the usual ones.
QString reason(int err)
{
    switch (err) {
    case ENOENT: return QStringLiteral("no existe la carpeta");
    case EACCES:
    case EPERM: return QStringLiteral("no hay permiso para escribir en la carpeta");
    case ENOSPC: return QStringLiteral("no queda espacio en el disco");
    case EDQUOT: return QStringLiteral("se ha agotado el espacio asignado al usuario en el disco");
    case EROFS: return QStringLiteral("el disco es de solo lectura");
    case ENAMETOOLONG: return QStringLiteral("el nombre es demasiado largo");
    case EISDIR: return QStringLiteral("ya hay una carpeta con ese nombre");
    case ENOTDIR: return QStringLiteral("la ruta no es una carpeta");
    default: return QString::fromLocal8Bit(std::strerror(err));
    }
}

QByteArray encoded(const QString &path) { return QFile::encodeName(path); }

const QRegularExpression &temporaryPattern()
{
    static const QRegularExpression re(QStringLiteral("\\.ravelmon-[A-Za-z0-9]{6}\\.part$"));
    return re;
}

QString randomTag()
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString tag;
    for (int i = 0; i < 6; ++i)
        tag += QLatin1Char(letters[QRandomGenerator::system()->bounded(int(sizeof letters) - 1)]);
    return tag;
}

qint64 ageSeconds(const struct stat &st)
{
    return qint64(::time(nullptr)) - qint64(st.st_mtime);
}

} // namespace

QString WholeFile::temporaryNameFor(const QString &name) { return name + TemporaryMark + randomTag() + TemporaryEnd; }

bool WholeFile::isTemporaryName(const QString &fileName)
{
    return temporaryPattern().match(fileName).hasMatch();
}

int WholeFile::removeStale(const QString &folder)
{
    int removed = 0;
    const QStringList names = QDir(folder).entryList({QStringLiteral("*") + TemporaryMark + QStringLiteral("*") + TemporaryEnd},
                                                     QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        if (!isTemporaryName(name))
            continue;
        const QByteArray p = encoded(QDir(folder).filePath(name));
        struct stat before {};
        if (::lstat(p.constData(), &before) != 0 || !S_ISREG(before.st_mode) || before.st_uid != ::geteuid())
            continue;
        // Made a moment ago and not locked yet: its writer gives it its mode once it holds the lock.
        if ((before.st_mode & 0777) == 0 && ageSeconds(before) < UnbornAgeS)
            continue;
        const int fd = ::open(p.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0)
            continue;
        bool abandoned = false;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            abandoned = true;
        else if (errno != EWOULDBLOCK)
            abandoned = ageSeconds(before) >= UnlockableAgeS;
        struct stat held {}, now {};
        // Removed only if the name still is the file found locked-free.
        if (abandoned && ::fstat(fd, &held) == 0 && ::lstat(p.constData(), &now) == 0 && held.st_ino == now.st_ino
            && held.st_dev == now.st_dev && ::unlink(p.constData()) == 0) {
            ++removed;
            // A database built under that name (a restore) goes with its journal files.
            for (const char *side : {"-wal", "-shm", "-journal"})
                ::unlink((p + side).constData());
        }
        ::close(fd);
    }
    // Journal files of a database built under a temporary name that is gone (killed between the
    // two removals, or left by SQLite after it): nothing can ever read them.
    const QStringList sides = QDir(folder).entryList({QStringLiteral("*") + TemporaryMark + QStringLiteral("*") + TemporaryEnd + QStringLiteral("-*")},
                                                     QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : sides) {
        const qsizetype dash = name.lastIndexOf(QLatin1Char('-'));
        const QString side = name.mid(dash);
        if (!isTemporaryName(name.left(dash)) || (side != QLatin1String("-journal") && side != QLatin1String("-wal") && side != QLatin1String("-shm")))
            continue;
        const QByteArray p = encoded(QDir(folder).filePath(name));
        struct stat st {}, base {};
        if (::lstat(p.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        if (::lstat(encoded(QDir(folder).filePath(name.left(dash))).constData(), &base) != 0 && errno == ENOENT && ::unlink(p.constData()) == 0)
            ++removed;
    }
    return removed;
}

void WholeFile::setHook(Hook h) { hook() = std::move(h); }

WholeFile::WholeFile(QString path, Target target)
    : path_(QFileInfo(path).absoluteFilePath()), target_(target), file_(std::make_unique<QFile>())
{
}

WholeFile::~WholeFile()
{
    if (!committed_)
        discard();
}

bool WholeFile::fail(const QString &why)
{
    error_ = why;
    discard();
    return false;
}

bool WholeFile::open()
{
    error_.clear();
    committed_ = false;
    if (path_.isEmpty() || QFileInfo(path_).fileName().isEmpty())
        return fail(QStringLiteral("falta el nombre del fichero"));
    if (target_ == Target::UsersFile)
        if (const QString why = databaseFileRefusal(path_, UserFileUse::Write); !why.isEmpty())
            return fail(why);
    const QFileInfo info(path_);
    const QString folder = info.absolutePath();
    if (!QFileInfo(folder).isDir())
        return fail(reason(ENOENT));
    if (info.isDir())
        return fail(reason(EISDIR));
    removeStale(folder);

    // The temporary keeps enough of the name for a user to tell whose it is.
    const QString base = info.fileName().left(60);
    for (int attempt = 0; attempt < 50 && lock_ < 0; ++attempt) {
        const QString candidate = QDir(folder).filePath(temporaryNameFor(base));
        // Born without any permission, locked, and only then given its owner-only mode: the
        // clean-up of another run never takes a temporary being written for abandoned.
        const int fd = ::open(encoded(candidate).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return fail(reason(errno));
        }
        lock_ = fd;
        temporary_ = candidate;
    }
    if (lock_ < 0)
        return fail(reason(EEXIST));
    // A file system without locks still gets the file; only the clean-up is slower there.
    ::flock(lock_, LOCK_EX | LOCK_NB);
    if (::fchmod(lock_, OwnerOnlyMode) != 0)
        return fail(reason(errno));
    if (hook() && !hook()(Stage::Made, temporary_))
        return fail(QStringLiteral("escritura interrumpida"));
    file_->setFileName(temporary_);
    if (!file_->open(QIODevice::WriteOnly))
        return fail(file_->errorString());
    return true;
}

bool WholeFile::flushWhole()
{
    if (lock_ < 0)
        return fail(error_.isEmpty() ? QStringLiteral("el fichero no se ha abierto") : error_);
    if (file_->isOpen()) {
        const bool flushed = file_->flush();
        const QString why = file_->errorString();
        file_->close();
        if (!flushed || file_->error() != QFileDevice::NoError)
            return fail(why.isEmpty() ? file_->errorString() : why);
    }
    if (hook() && !hook()(Stage::Whole, temporary_))
        return fail(QStringLiteral("escritura interrumpida"));
    // On disk before it takes the name: a power cut after the rename finds the whole file.
    if (::fdatasync(lock_) != 0)
        return fail(reason(errno));
    return true;
}

bool WholeFile::commit()
{
    if (!flushWhole())
        return false;
    if (::rename(encoded(temporary_).constData(), encoded(path_).constData()) != 0)
        return fail(reason(errno));
    ::close(lock_);
    lock_ = -1;
    committed_ = true;
    return true;
}

bool WholeFile::commitIfAbsent(bool &alreadyThere)
{
    alreadyThere = false;
    if (!flushWhole())
        return false;
    // A second name for the whole file, which the system refuses when the name is taken: no
    // moment when another program finds a file of that name it did not write, nor a half one.
    if (::link(encoded(temporary_).constData(), encoded(path_).constData()) != 0) {
        const int err = errno;
        if (err == EEXIST) {
            alreadyThere = true;
            discard();
            return false;
        }
        // A file system without links: taking the name only when free is then the best there is.
        if (err != EPERM && err != EOPNOTSUPP && err != ENOSYS)
            return fail(reason(err));
        if (QFileInfo::exists(path_)) {
            alreadyThere = true;
            discard();
            return false;
        }
        if (::rename(encoded(temporary_).constData(), encoded(path_).constData()) != 0)
            return fail(reason(errno));
    } else {
        ::unlink(encoded(temporary_).constData());
    }
    ::close(lock_);
    lock_ = -1;
    committed_ = true;
    return true;
}

void WholeFile::discard()
{
    if (file_->isOpen())
        file_->close();
    if (lock_ >= 0) {
        ::unlink(encoded(temporary_).constData());
        ::close(lock_);
        lock_ = -1;
    }
}

NewFile writeNewWholeFile(const QString &path, const QByteArray &data, QString *error)
{
    WholeFile f(path);
    bool alreadyThere = false;
    if (f.open() && f.file().write(data) == data.size() && f.commitIfAbsent(alreadyThere))
        return NewFile::Written;
    if (alreadyThere)
        return NewFile::AlreadyThere;
    if (error)
        *error = f.errorString().isEmpty() ? f.file().errorString() : f.errorString();
    return NewFile::Failed;
}

bool writeWholeFile(const QString &path, const QByteArray &data, QString *error)
{
    WholeFile f(path);
    bool ok = f.open();
    if (ok && f.file().write(data) != data.size()) {
        if (error)
            *error = f.file().errorString();
        return false;
    }
    ok = ok && f.commit();
    if (!ok && error)
        *error = f.errorString();
    return ok;
}

bool openUserFile(QFile &file, const QString &path, QString *error)
{
    if (const QString why = databaseFileRefusal(path, UserFileUse::Read); !why.isEmpty()) {
        if (error)
            *error = why;
        return false;
    }
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

bool readUserFile(const QString &path, QByteArray &data, QString *error, qint64 limit)
{
    QFile f;
    if (!openUserFile(f, path, error))
        return false;
    data = limit >= 0 ? f.read(limit) : f.readAll();
    if (f.error() != QFileDevice::NoError) {
        if (error)
            *error = f.errorString();
        return false;
    }
    return true;
}

bool copyWholeFile(const QString &source, const QString &target, QString *error)
{
    QFile in;
    if (!openUserFile(in, source, error))
        return false;
    WholeFile f(target);
    if (!f.open()) {
        if (error)
            *error = f.errorString();
        return false;
    }
    QByteArray chunk;
    while (!(chunk = in.read(1 << 20)).isEmpty()) {
        if (f.file().write(chunk) != chunk.size()) {
            if (error)
                *error = f.file().errorString();
            return false;
        }
    }
    if (in.error() != QFileDevice::NoError) {
        if (error)
            *error = in.errorString();
        return false;
    }
    if (!f.commit()) {
        if (error)
            *error = f.errorString();
        return false;
    }
    return true;
}

bool makeOwnerOnly(const QString &path)
{
    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (path.isEmpty())
        return false;
    if (!QFileInfo::exists(path)) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly | QIODevice::NewOnly, ownerOnly);
    }
    return QFile::setPermissions(path, ownerOnly);
}

} // namespace ravelmon
