#include "launchers.h"

#include <QFileInfo>
#include <QProcess>

#include "platform/session.h"

namespace ravelmon::shell {

Launchers::Launchers(Session &s) : s_(s)
{
    start = [](const QString &program) -> QString {
        QProcess p;
        p.setProgram(program);
        p.setWorkingDirectory(QFileInfo(program).absolutePath());
        qint64 pid = 0;
        if (p.startDetached(&pid))
            return {};
        return p.errorString().isEmpty() ? QStringLiteral("No se pudo iniciar %1").arg(program) : p.errorString();
    };
}

QString Launchers::monitorPath() const
{
    return s_.paths().setting(QString::fromUtf8(MonitorKey), s_.paths().programDir() + QStringLiteral("/Monitor.exe"));
}

QString Launchers::remoteHelpPath() const
{
    return s_.paths().setting(QString::fromUtf8(RemoteHelpKey),
                              s_.paths().baseDir() + QStringLiteral("/Solbrena Help/SolbrenaHelp.exe"));
}

bool Launchers::launch(const QString &path, const QString &missingMessage)
{
    const QFileInfo fi(path);
    if (path.isEmpty() || !fi.isFile()) {
        s_.msg().information(missingMessage);
        return false;
    }
    const QString failure = start(fi.absoluteFilePath());
    if (!failure.isEmpty()) {
        s_.msg().error(failure);
        return false;
    }
    return true;
}

bool Launchers::runMonitor()
{
    return launch(monitorPath(), QStringLiteral("No existe la aplicación Monitor, consulte con Solbrena."));
}

bool Launchers::runRemoteHelp()
{
    return launch(remoteHelpPath(), QStringLiteral("No está instalada la aplicación de ayuda online."));
}

} // namespace ravelmon::shell
