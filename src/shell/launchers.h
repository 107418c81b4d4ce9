#pragma once

#include <QString>
#include <functional>

namespace ravelmon {
class Session;
namespace shell {

// Starts the two outside programs of the installation: the daily monitor and the
// remote-assistance program. Only the program file named in the settings (or the usual file
// of the installation) is started, as the user running this program: never elevated.
class Launchers {
public:
    explicit Launchers(Session &s);

    // Setting keys of the program files.
    static constexpr const char *MonitorKey = "Monitor";
    static constexpr const char *RemoteHelpKey = "AyudaOnline";

    QString monitorPath() const;
    QString remoteHelpPath() const;

    // "Monitor diario" (after its access test): information when missing, else starts it
    // without waiting. True when it was started.
    bool runMonitor();
    // "Conectar" of the remote-assistance window. A failed start is reported with the
    // system's reason.
    bool runRemoteHelp();

    // How a program is started; tests replace it. Returns an empty text on success, else the reason.
    std::function<QString(const QString &program)> start;

private:
    bool launch(const QString &path, const QString &missingMessage);
    Session &s_;
};

} // namespace shell
} // namespace ravelmon
