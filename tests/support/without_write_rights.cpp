#include "without_write_rights.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ravelmon::test {

namespace without_write_rights {

// What the child writes back: 'R' and the body's text, or 'N' and why it could not begin.
void tell(int fd, char what, const QString &text)
{
    const QByteArray out = what + text.toUtf8();
    for (qsizetype done = 0; done < out.size();) {
        const ssize_t n = ::write(fd, out.constData() + done, size_t(out.size() - done));
        if (n <= 0)
            break;
        done += n;
    }
}

QString systemError(const char *what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

// Runs `body` in a child process after `prepare` (in the child); empty `why` when it ran.
QString inChild(const std::function<QString()> &prepare, const std::function<QString()> &body, QString &result)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return systemError("pipe");
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return systemError("fork");
    }
    if (pid == 0) {
        ::close(fds[0]);
        if (const QString why = prepare(); !why.isEmpty()) {
            tell(fds[1], 'N', why);
            ::_exit(3);
        }
        QString text;
        try {
            text = body();
        } catch (...) {
            text = QStringLiteral("(excepción en el proceso hijo)");
        }
        tell(fds[1], 'R', text);
        ::_exit(0);
    }
    ::close(fds[1]);
    QByteArray got;
    char buf[4096];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        got.append(buf, n);
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (got.startsWith('R')) {
        result = QString::fromUtf8(got.mid(1));
        return QString();
    }
    if (got.startsWith('N'))
        return QString::fromUtf8(got.mid(1));
    return QStringLiteral("el proceso hijo terminó sin decir nada (estado %1)").arg(status);
}

} // namespace without_write_rights

RunWithoutWriteRights runWithoutWriteRights(const QString &folder, const std::function<QString()> &body)
{
    using namespace without_write_rights;
    RunWithoutWriteRights run;
    const QByteArray path = QFile::encodeName(QDir(folder).absolutePath());

    // First way: an ordinary user, who owns the folder and its files but may not write a file
    // whose mode forbids it.
    uid_t uid = 65534;
    gid_t gid = 65534;
    if (const passwd *pw = ::getpwnam("nobody")) {
        uid = pw->pw_uid;
        gid = pw->pw_gid;
    }
    QStringList entries{QString::fromLocal8Bit(path)};
    for (const QString &f : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
        entries << QDir(folder).absoluteFilePath(f);
    QString asUser;
    for (const QString &e : std::as_const(entries))
        if (::lchown(QFile::encodeName(e).constData(), uid, gid) != 0 && asUser.isEmpty())
            asUser = systemError("chown");
    if (asUser.isEmpty()) {
        asUser = inChild(
            [&] {
                if (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 || ::setresuid(uid, uid, uid) != 0)
                    return systemError("setresuid");
                if (::geteuid() == 0)
                    return QStringLiteral("el proceso sigue siendo root");
                // The way down to the folder must be open to that user (a temporary folder
                // under a private home is not).
                if (::access(path.constData(), W_OK | X_OK) != 0)
                    return systemError("access");
                return QString();
            },
            body, run.result);
    }
    for (const QString &e : std::as_const(entries))
        (void)::lchown(QFile::encodeName(e).constData(), ::getuid(), ::getgid());
    if (asUser.isEmpty()) {
        run.ran = true;
        run.how = QStringLiteral("as the unprivileged user %1").arg(uid);
        return run;
    }

    // Second way: root still, the folder mounted read-only where only the child sees it.
    const QString inNamespace = inChild(
        [&] {
            if (::unshare(CLONE_NEWNS) != 0)
                return systemError("unshare");
            if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
                return systemError("mount private");
            if (::mount(path.constData(), path.constData(), nullptr, MS_BIND, nullptr) != 0)
                return systemError("mount bind");
            if (::mount(nullptr, path.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
                return systemError("mount read-only");
            return QString();
        },
        body, run.result);
    if (inNamespace.isEmpty()) {
        run.ran = true;
        run.how = QStringLiteral("as root with the folder mounted read-only in a private mount namespace");
        return run;
    }
    run.why = QStringLiteral("as an unprivileged user: %1; read-only mount: %2").arg(asUser, inNamespace);
    return run;
}

} // namespace ravelmon::test
