// Start-up benchmark: from starting the program to its login dialog on screen, on an empty
// database and on the collections database of 260,000 collections (built when the file given
// is empty), each start a process of its own running the program's own start (splash, session,
// main window, start-up sequence). The first start of each database follows a run that did not
// end well (no clean-end mark: the file's pages are checked); the next ones follow a clean end.
// Beside it, the floor: the bare process (Qt Widgets loaded, a plain dialog shown).
//
//   startup_bench [db-file] [starts=5] [folder for the homes; default: a temporary one]
//   startup_bench run HOME | bare        one start, printing the monotonic time of the dialog

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "app/ui/program.h"
#include "platform/app_paths.h"
#include "platform/session.h"
#include "platform/ui/program_application.h"
#include "platform/ui/spanish.h"
#include "shell/login.h"
#include "shell/ui/password_dialog.h"

#include "collection_database.h"

using namespace ravelmon;

namespace {

qint64 monotonicNs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Notes when a dialog of the watched kind is first shown, then closes it the user's way
// (Cancelar), so the program ends as after an abandoned login.
class FirstDialogShown : public QObject {
public:
    explicit FirstDialogShown(bool login) : login_(login) {}
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Show && !seen_) {
            QDialog *d = login_ ? qobject_cast<shell::TFPassword *>(o) : qobject_cast<QDialog *>(o);
            if (d) {
                seen_ = true;
                // Once the show is processed and the dialog painted.
                QTimer::singleShot(0, d, [d] {
                    std::printf("%lld\n", monotonicNs());
                    std::fflush(stdout);
                    d->reject();
                });
            }
        }
        return false;
    }

private:
    bool login_;
    bool seen_ = false;
};

int runOnce(int argc, char **argv, bool bare)
{
    ProgramApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("RAVELMON ver. 9"));
    FirstDialogShown watch(!bare);
    app.installEventFilter(&watch);
    if (bare) {
        QDialog d;
        d.resize(400, 200);
        return d.exec();
    }
    useSpanish(app);
    return runProgram(app, {app.applicationFilePath(), QStringLiteral("--home"), QString::fromLocal8Bit(argv[2])});
}

// A home with the given database file (an empty one when none) and one user.
void prepareHome(const QString &home, const QString &dbFile)
{
    const AppPaths paths(home);
    AppPaths::ensureDir(paths.dataDir());
    const QString target = paths.aliasConfig(QStringLiteral("Ravelmon")).database;
    QFile::remove(target);
    if (!dbFile.isEmpty())
        QFile::copy(dbFile, target);
    Schema schema;
    declareAllTables(schema);
    ScriptedMessageBox msg;
    Clock clock;
    Session s(paths, schema, msg, clock);
    s.openMain();
    if (!shell::hasUsers(s))
        shell::createUser(s, QStringLiteral("BENCH"), 9, QStringLiteral("clave-bench"), QStringLiteral("clave-bench"));
}

// Milliseconds from starting the process to its dialog on screen; -1 when it did not show.
double startOnce(const QStringList &args)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    const qint64 start = monotonicNs();
    p.start(QCoreApplication::applicationFilePath(), args);
    p.waitForFinished(-1);
    bool ok = false;
    const qint64 shown = QString::fromLatin1(p.readAllStandardOutput()).trimmed().section(QLatin1Char('\n'), -1).toLongLong(&ok);
    if (!ok) {
        std::printf("start failed: %s\n", p.readAllStandardError().constData());
        return -1;
    }
    return (shown - start) / 1e6;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "run") == 0 && argc > 2)
        return runOnce(argc, argv, false) < 0 ? 1 : 0;
    if (argc > 1 && std::strcmp(argv[1], "bare") == 0)
        return runOnce(argc, argv, true) < 0 ? 1 : 0;

    QCoreApplication app(argc, argv);
    QTemporaryDir tmp;
    const QDir dir(argc > 3 ? QString::fromLocal8Bit(argv[3]) : tmp.path());
    const QString big = argc > 1 ? QString::fromLocal8Bit(argv[1]) : dir.filePath(QStringLiteral("collections.db"));
    const int starts = argc > 2 ? std::max(2, std::atoi(argv[2])) : 5;
    {
        Schema schema;
        declareAllTables(schema);
        const auto db = bench::openBenchDatabase(big, schema);
        bench::buildIfEmpty(*db);
        std::printf("collections database: %lld collections, %.0f MB\n",
                    scalar(*db, QStringLiteral("SELECT COUNT(*) FROM Recauda")).toLongLong(), QFileInfo(big).size() / 1e6);
    }

    std::vector<double> bare;
    for (int i = 0; i < starts; ++i)
        bare.push_back(startOnce({QStringLiteral("bare")}));
    std::printf("\n%-40s %14s %22s\n", "start to the dialog, ms", "unclean end", "clean end (median)");
    std::printf("%-40s %14s %15.0f (%.0f-%.0f)\n", "bare Qt process, a plain dialog", "-", median(bare),
                *std::min_element(bare.begin(), bare.end()), *std::max_element(bare.begin(), bare.end()));
    for (const auto &[label, file] : {std::pair{"program, empty database", QString()}, std::pair{"program, 260,000 collections", big}}) {
        const QString home = dir.filePath(QString::fromLatin1(label).section(QLatin1Char(','), 1).simplified().replace(' ', '_'));
        prepareHome(home, file);
        QFile::remove(AppPaths(home).cleanEndFile());
        const double unclean = startOnce({QStringLiteral("run"), home});
        std::vector<double> clean;
        for (int i = 1; i < starts; ++i) {
            if (!QFile::exists(AppPaths(home).cleanEndFile()))
                std::printf("(no clean-end mark after start %d)\n", i);
            clean.push_back(startOnce({QStringLiteral("run"), home}));
        }
        std::printf("%-40s %14.0f %15.0f (%.0f-%.0f)\n", label, unclean, median(clean),
                    *std::min_element(clean.begin(), clean.end()), *std::max_element(clean.begin(), clean.end()));
    }
    return 0;
}
