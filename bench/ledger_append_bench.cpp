// Two workstations paying loans into one client's ledger at once, on one SQLite file:
// appends per second with the ledger held while its last balance is read (the program's
// way), beside a loop that reads and inserts without holding anything (fast, and wrong: it
// loses balances). Each workstation is a process of its own, as in an office. The two ways
// take turns over several rounds, the order swapped each round, on the same emptied ledger;
// each is told as the median and range of its rounds, and the locked way's time over the
// unlocked one's as the median and range of the rounds' ratios.
//
//   ledger_append_bench [appends per workstation=2000] [rounds=7] [database file; default: a temporary file]

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/all_tables.h"
#include "parties/ledger.h"
#include "platform/database.h"
#include "platform/schema.h"

using namespace ravelmon;
using namespace ravelmon::parties;

namespace {

const QString Client = QStringLiteral("00010");

DbConfig sqlite(const QString &file)
{
    DbConfig c;
    c.database = file;
    return c;
}

// One workstation's loop.
int child(const QString &mode, const QString &file, int n)
{
    Schema schema;
    declareAllTables(schema);
    Database db(QStringLiteral("Ravelmon"), sqlite(file), &schema);
    db.open();
    int failures = 0;
    for (int i = 0; i < n; ++i) {
        try {
            if (mode == QLatin1String("locked")) {
                appendMovement(db, LedgerKind::Prestamos, Client, {QDate(2026, 12, 13), QStringLiteral("PRESTAMO"), Money::fromDouble(1), Money()});
            } else {
                const Money saldo = lastBalance(db, LedgerKind::Prestamos, Client) + Money::fromDouble(1);
                execute(db, QStringLiteral("INSERT INTO Prestamos (Cliente, Fecha, Concepto, Debe, Haber, Saldo) "
                                           "VALUES (:c, '2026-12-13', 'PRESTAMO', 1, 0, :s)"),
                        {{QStringLiteral(":c"), Client}, {QStringLiteral(":s"), saldo.toDouble()}});
            }
        } catch (const std::exception &) {
            ++failures;
        }
    }
    return failures > 255 ? 255 : failures;
}

struct Run {
    double seconds = 0;
    int stored = 0;
    int failed = 0;
    Money balance;
};

Run runTwo(const QString &exe, const QString &mode, const QString &file, int n)
{
    {
        Schema schema;
        declareAllTables(schema);
        Database db(QStringLiteral("Ravelmon"), sqlite(file), &schema);
        db.open();
        db.ensureSchema();
        execute(db, QStringLiteral("DELETE FROM Prestamos"));
    }
    QElapsedTimer t;
    t.start();
    QProcess a, b;
    const QStringList args{QStringLiteral("--child"), mode, file, QString::number(n)};
    a.start(exe, args);
    b.start(exe, args);
    a.waitForFinished(-1);
    b.waitForFinished(-1);
    Run r;
    r.seconds = t.elapsed() / 1000.0;
    r.failed = a.exitCode() + b.exitCode();
    Schema schema;
    declareAllTables(schema);
    Database db(QStringLiteral("Ravelmon"), sqlite(file), &schema);
    db.open();
    r.stored = scalar(db, QStringLiteral("SELECT COUNT(*) FROM Prestamos")).toInt();
    r.balance = lastBalance(db, LedgerKind::Prestamos, Client);
    return r;
}

struct Spread {
    double median, low, high;
};

Spread spread(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v.front(), v.back()};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.value(1) == QLatin1String("--child"))
        return child(args.value(2), args.value(3), args.value(4).toInt());

    const int n = args.size() > 1 ? args[1].toInt() : 2000;
    const int rounds = std::max(1, args.size() > 2 ? args[2].toInt() : 7);
    QTemporaryDir dir;
    const QString file = args.size() > 3 ? args[3] : dir.filePath(QStringLiteral("ledger_bench.sqlite"));
    std::printf("two workstations, %d appends each, one client's ledger, SQLite file, %d rounds in turn\n", n, rounds);
    const QString exe = QCoreApplication::applicationFilePath();
    std::vector<double> locked, unlocked, ratio;
    int lostBalances = 0, wrongLocked = 0, failed = 0;
    for (int i = 0; i < rounds; ++i) {
        const bool lockedFirst = i % 2 == 0;
        Run first = runTwo(exe, lockedFirst ? QStringLiteral("locked") : QStringLiteral("unlocked"), file, n);
        Run second = runTwo(exe, lockedFirst ? QStringLiteral("unlocked") : QStringLiteral("locked"), file, n);
        const Run &l = lockedFirst ? first : second;
        const Run &u = lockedFirst ? second : first;
        locked.push_back(l.stored / l.seconds);
        unlocked.push_back(u.stored / u.seconds);
        ratio.push_back(l.seconds / u.seconds);
        failed += l.failed + u.failed;
        if (l.balance != Money::fromDouble(l.stored))
            ++wrongLocked;
        if (u.balance != Money::fromDouble(u.stored))
            ++lostBalances;
        std::printf("round %d: locked %.0f appends/s (balance %s of %d,00), unlocked %.0f appends/s (balance %s of %d,00)\n", i + 1,
                    l.stored / l.seconds, qPrintable(l.balance.toString()), l.stored, u.stored / u.seconds,
                    qPrintable(u.balance.toString()), u.stored);
        std::fflush(stdout);
    }
    const Spread sl = spread(locked), su = spread(unlocked), sr = spread(ratio);
    std::printf("locked:   median %.0f appends/s (%.0f-%.0f)\n", sl.median, sl.low, sl.high);
    std::printf("unlocked: median %.0f appends/s (%.0f-%.0f)\n", su.median, su.low, su.high);
    std::printf("locked time / unlocked time, per round: median %.2fx (%.2f-%.2f)\n", sr.median, sr.low, sr.high);
    std::printf("balances wrong: locked %d of %d rounds, unlocked %d of %d; failed appends %d\n", wrongLocked, rounds, lostBalances,
                rounds, failed);
    return 0;
}
