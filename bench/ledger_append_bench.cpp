// Two workstations paying loans into one client's ledger at once, on one SQLite file:
// appends per second with the ledger held while its last balance is read (the program's
// way), beside a loop that reads and inserts without holding anything (fast, and wrong: it
// loses balances). Each workstation is a process of its own, as in an office.
//
//   ledger_append_bench [appends per workstation=2000] [database file; default: a temporary file]

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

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

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.value(1) == QLatin1String("--child"))
        return child(args.value(2), args.value(3), args.value(4).toInt());

    const int n = args.size() > 1 ? args[1].toInt() : 2000;
    QTemporaryDir dir;
    const QString file = args.size() > 2 ? args[2] : dir.filePath(QStringLiteral("ledger_bench.sqlite"));
    std::printf("two workstations, %d appends each, one client's ledger, SQLite file\n", n);
    for (const char *mode : {"locked", "unlocked"}) {
        const Run r = runTwo(QCoreApplication::applicationFilePath(), QString::fromLatin1(mode), file, n);
        std::printf("%-9s %7.0f appends/s  stored %d of %d  failed %d  final balance %s (exact: %d,00)\n", mode,
                    r.stored / r.seconds, r.stored, 2 * n, r.failed, qPrintable(r.balance.toString()), r.stored);
    }
    return 0;
}
