#include "program.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTextStream>
#include <QTimer>
#include <cstdio>
#include <functional>

#include "app/all_tables.h"
#include "app/ui/wiring.h"
#include "parties/database_utilities.h"
#include "platform/app_paths.h"
#include "platform/errors.h"
#include "platform/message_box.h"
#include "platform/ui/program_application.h"
#include "platform/ui/qt_message_box.h"
#include "platform/ui/server_wait_line.h"
#include "platform/session.h"
#include "platform/terminal.h"
#include "platform/write_level.h"
#include "shell/login.h"
#include "shell/ui/main_window.h"

namespace ravelmon {

namespace {
QString optionValue(const QStringList &args, const QString &name)
{
    const int i = args.indexOf(name);
    return i >= 0 && i + 1 < args.size() ? args.at(i + 1) : QString();
}

// The first start leaves the settings it uses where an office looks for them. Without the
// file the program works as before, so a folder that refuses it stops nothing here.
void writeSettingsAtFirstStart(const AppPaths &paths)
{
    paths.writeSettingsIfMissing();
}

// What an upgrade of the database put right and no user has seen yet, printed after what the
// command did; marked seen only once printed, so a kill before that leaves it for the next start.
void printUpgradeNotices(Session &s, const QString &who)
{
    const std::vector<UpgradeNotice> notices = unseenUpgradeNotices(s.db());
    if (notices.empty())
        return;
    QTextStream out(stdout);
    for (const UpgradeNotice &n : notices)
        out << '\n' << n.text << '\n';
    out.flush();
    std::fflush(stdout);
    markUpgradeNoticesSeen(s.db(), notices, who);
}

// A command-line run: a session on the installation folder the arguments name, the first
// start's settings written; what refuses it is said on the error output.
int withSession(const QStringList &arguments, const std::function<void(Session &)> &run)
{
    Schema schema;
    declareAllTables(schema);
    ScriptedMessageBox msg;
    Clock clock;
    Session s(AppPaths::fromEnvironment(arguments), schema, msg, clock);
    writeSettingsAtFirstStart(s.paths());
    try {
        run(s);
    } catch (const UserError &e) {
        QTextStream(stderr) << e.message() << '\n';
        return 1;
    }
    return 0;
}
} // namespace

int addUserFromCommandLine(const QStringList &arguments)
{
    QTextStream err(stderr);
    const QString name = optionValue(arguments, QStringLiteral("--add-user"));
    bool ok = false;
    const int level = optionValue(arguments, QStringLiteral("--level")).toInt(&ok);
    if (name.isEmpty() || !ok) {
        err << "uso: ravelmon --add-user NOMBRE --level N   (contraseña por la entrada estándar)\n";
        return 2;
    }
    // Typed at a terminal, the password is not shown.
    const QString password = readSecretLine(QStringLiteral("Contraseña: "));
    return withSession(arguments, [&](Session &s) {
        s.openMain();
        shell::createUser(s, name, level, password, password);
        QTextStream(stdout) << "Usuario " << name << " creado con nivel " << level << '\n';
        printUpgradeNotices(s, QStringLiteral("ravelmon --add-user"));
    });
}

int restoreFromCommandLine(const QStringList &arguments)
{
    const QString file = QFileInfo(optionValue(arguments, QStringLiteral("--restore"))).absoluteFilePath();
    const QString name = readShownLine(QStringLiteral("Usuario: ")).trimmed();
    const QString password = readSecretLine(QStringLiteral("Contraseña: "));
    return withSession(arguments, [&](Session &s) {
        const UtilityResult r = parties::DatabaseUtilities(s).restoreAs(file, name, password);
        QTextStream out(stdout);
        out << r.summary << '\n';
        for (const QStringList &row : r.rows)
            out << "  " << row.join(QStringLiteral(" ")) << '\n';
        out.flush();
        printUpgradeNotices(s, name);
    });
}

int runProgram(ProgramApplication &app, const QStringList &arguments)
{
    auto *splash = new shell::TFSplash;
    splash->show();
    app.processEvents();

    Schema schema;
    declareAllTables(schema);
    QtMessageBox msg;
    app.setMessageBox(&msg);
    const auto forgetBox = qScopeGuard([&app] { app.setMessageBox(nullptr); });
    Clock clock;
    ServerWaitLine waitLine;
    Session session(AppPaths::fromEnvironment(arguments), schema, msg, clock);
    session.setServerWaitView([&waitLine](bool waiting) { waitLine.waiting(waiting); });
    writeSettingsAtFirstStart(session.paths());
    try {
        session.openMain();
    } catch (const UserError &e) {
        splash->close();
        delete splash;
        msg.error(e.message());
        return 1;
    }

    Wiring wiring(session);
    shell::TFMain main(session, wiring.mainWindowHooks());
    msg.setParent(&main);
    splash->close();
    delete splash;

    QObject::connect(&main, &shell::TFMain::endRequested, &app, [&] {
        main.hide();
        QTimer::singleShot(0, &app, &QApplication::quit);
    });
    main.show();
    const int result = app.exec();
    // The run ended well: the next start on this database need not read all its pages again.
    session.markCleanEnd();
    return result;
}

} // namespace ravelmon
