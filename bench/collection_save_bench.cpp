// New-collection save benchmark: N saves through CollectionSave (mixed machine types, the
// automatic hopper closing on, one transaction each) on a database of 1,000 machines with five
// years of weekly collections and on a tenth of it, beside a bare loop of the same kind of
// statements (no datasets, no closing walk). Each run is a process of its own, so its peak
// memory is its own.
//
//   collection_save_bench [saves=10000]
//   collection_save_bench service|bare MACHINES SAVES   one run, as "saves seconds peak_kib"

#include <sys/resource.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <random>

#include "app/all_tables.h"
#include "collections/collection_save.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/schema.h"

using namespace ravelmon;
using namespace ravelmon::collections;

namespace {

constexpr int Weeks = 5 * 52;
const QDate FirstDay(2021, 1, 4);

long peakKib()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

QString machineCode(int i) { return QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0')); }
QString clientCode(int i) { return QStringLiteral("%1").arg(i / 3 + 1, 5, 10, QLatin1Char('0')); }
// 12 B, 2 A, 2 J, 3 X and 1 inactive B in every 20.
QString typeOf(int i)
{
    const int k = i % 20;
    return k < 13 ? QStringLiteral("B") : k < 15 ? QStringLiteral("A") : k < 17 ? QStringLiteral("J") : QStringLiteral("X");
}

void buildDatabase(Database &db, int machines)
{
    Transaction tx(db);
    execute(db, QStringLiteral("UPDATE Perundal SET HopperAutomatico = 1, IngresosConRecauda = 1"));
    SqlQuery mq(db, QStringLiteral("INSERT INTO MAQUINAS (Codigo, Local, Tipo, Activo, Entrada1, Salida1, Paso, LibN3, Margen, "
                                   "TipoTasa, ImporteTasa, Hopper, HopperAut, IMEI) "
                                   "VALUES (:c, :l, :t, :a, 1000, 700, 0.2, 0.2, 50, 'Diaria', 6.5, 300, 200, '35')"));
    SqlQuery cq(db, QStringLiteral("INSERT INTO Clientes (Codigo, Local, FactuFallos) VALUES (:c, 'BAR', 'S')"));
    SqlQuery rec(db, QStringLiteral("INSERT INTO Recauda (Fecha, CodLocal, Maquina, Hora, EurBruto, Fijo, Entrada, Salida) "
                                    "VALUES (:f, :c, :m, :h, :b, :fi, :e, :s)"));
    for (int i = 0; i < machines; ++i) {
        mq.bind(QStringLiteral(":c"), machineCode(i)).bind(QStringLiteral(":l"), clientCode(i)).bind(QStringLiteral(":t"), typeOf(i));
        mq.bind(QStringLiteral(":a"), i % 20 == 12 ? QStringLiteral("NO") : QStringLiteral("SI")).exec();
        if (i % 3 == 0)
            cq.bind(QStringLiteral(":c"), clientCode(i)).exec();
        for (int w = 0; w < Weeks; ++w) {
            rec.bind(QStringLiteral(":f"), FirstDay.addDays(7 * w + i % 5)).bind(QStringLiteral(":c"), clientCode(i));
            rec.bind(QStringLiteral(":m"), machineCode(i)).bind(QStringLiteral(":h"), QTime(9 + i % 8, 0));
            rec.bind(QStringLiteral(":b"), 100.0 + w).bind(QStringLiteral(":fi"), w % 8 == 0 ? 180.0 : 0.0);
            rec.bind(QStringLiteral(":e"), 1000.0 * w).bind(QStringLiteral(":s"), 700.0 * w).exec();
        }
    }
    tx.commit();
}

// The entry row of save n: a collection after the history, a key of its own.
struct Entry {
    int machine;
    QDate fecha;
    QString tipo;
    double fijo, tPendiente, diferencia;
};
Entry entryOf(int n, int machines)
{
    const int i = n % machines;
    return {i, FirstDay.addDays(7 * Weeks + n / machines), typeOf(i), n % 5 == 0 ? 150.0 + n % 40 : 0.0,
            n % 3 == 0 ? 4.0 : 0.0, n % 3 == 0 ? 6.0 : 0.0};
}

double runService(Database &db, int machines, int saves)
{
    Dataset reca(db, QStringLiteral("Reca"));
    reca.open();
    CollectionSave service(db);
    QElapsedTimer t;
    t.start();
    for (int n = 0; n < saves; ++n) {
        const Entry e = entryOf(n, machines);
        reca.append();
        const QVariantMap v{{"Fecha", e.fecha}, {"Hora", QTime(10, 30)}, {"CodLocal", clientCode(e.machine)},
                            {"Maquina", machineCode(e.machine)}, {"Tipo", e.tipo}, {"Recaudador", "COB"},
                            {"Entrada", 2000.0}, {"Salida", 1300.0}, {"EurBruto", 60.0}, {"EurTasas", 45.5},
                            {"TasaPdte", 45.5}, {"EurEmpresa", 7.25}, {"EurLocal", 7.25}, {"Fijo", e.fijo},
                            {"TPendiente", e.tPendiente}, {"Diferencia", e.diferencia}};
        for (auto it = v.begin(); it != v.end(); ++it)
            reca.setValue(it.key(), it.value());
        SaveRequest r;
        r.repayment = n % 10 == 0 ? Money::fromInt(5) : Money();
        r.repaymentDate = e.fecha;
        service.save(reca, r);
        reca.cancel();
    }
    return t.nsecsElapsed() / 1e9;
}

double runBare(Database &db, int machines, int saves)
{
    SqlQuery control(db, QStringLiteral("SELECT IngresosConRecauda, HopperAutomatico FROM Perundal"));
    SqlQuery income(db, QStringLiteral("INSERT INTO Ingresos (Fecha, Concepto, Observaciones, Importe, Local) VALUES (:f, 'R', 'R', 52.75, :l)"));
    SqlQuery machine(db, QStringLiteral("SELECT Activo, HopperAut, Hopper, TasaPdte, ImporteTasa, TipoTasa FROM MAQUINAS WHERE Codigo = :c"));
    SqlQuery update(db, QStringLiteral("UPDATE MAQUINAS SET Entrada1 = :e, Salida1 = :s, HopperAut = :ha, Hopper = :h, TasaPdte = 0 "
                                       "WHERE Codigo = :c"));
    SqlQuery ledger(db, QStringLiteral("INSERT INTO Hopper (Maquina, Fecha, Concepto, Importe, Local, Usuario) "
                                       "VALUES (:m, :f, :c, :i, :l, 'COB')"));
    SqlQuery recauda(db, QStringLiteral("INSERT INTO Recauda (Fecha, CodLocal, Maquina, Hora, Tipo, Entrada, Salida, EurBruto, "
                                        "EurTasas, TasaPdte, EurEmpresa, EurLocal, Fijo, TPendiente, Diferencia, CtrLec1, CtrAcc1, "
                                        "CtrAcc2, CtrAcc2t) VALUES (:f, :l, :m, '10:30:00', :t, 2000, 1300, 60, 45.5, 0, 7.25, 7.25, "
                                        ":fi, :tp, :d, 5, 1, :f2, '10:30:00')"));
    QElapsedTimer t;
    t.start();
    for (int n = 0; n < saves; ++n) {
        const Entry e = entryOf(n, machines);
        const QString m = machineCode(e.machine), l = clientCode(e.machine);
        Transaction tx(db);
        control.exec();
        control.next();
        income.bind(QStringLiteral(":f"), e.fecha).bind(QStringLiteral(":l"), l).exec();
        machine.bind(QStringLiteral(":c"), m).exec();
        machine.next();
        update.bind(QStringLiteral(":e"), 2000.0).bind(QStringLiteral(":s"), 1300.0).bind(QStringLiteral(":ha"), e.fijo);
        update.bind(QStringLiteral(":h"), 300.0).bind(QStringLiteral(":c"), m).exec();
        if (e.fijo != 0) {
            for (const char *c : {"DESCARGA DE RECAUDADOR", "CHEQUEO HOPPER"}) {
                ledger.bind(QStringLiteral(":m"), m).bind(QStringLiteral(":f"), e.fecha).bind(QStringLiteral(":c"), QLatin1String(c));
                ledger.bind(QStringLiteral(":i"), e.fijo).bind(QStringLiteral(":l"), l).exec();
            }
        }
        recauda.bind(QStringLiteral(":f"), e.fecha).bind(QStringLiteral(":l"), l).bind(QStringLiteral(":m"), m);
        recauda.bind(QStringLiteral(":t"), e.tipo).bind(QStringLiteral(":fi"), e.fijo).bind(QStringLiteral(":tp"), e.tPendiente);
        recauda.bind(QStringLiteral(":d"), e.diferencia).bind(QStringLiteral(":f2"), e.fecha).exec();
        tx.commit();
    }
    return t.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTemporaryDir dir;
    if (args.size() > 3) {
        const bool service = args[1] == QLatin1String("service");
        const int machines = args[2].toInt();
        const int saves = args[3].toInt();
        Schema schema;
        declareAllTables(schema);
        DbConfig cfg;
        cfg.database = dir.filePath(QStringLiteral("save.db"));
        Database db(QStringLiteral("Ravelmon"), cfg, &schema);
        db.open();
        db.ensureSchema();
        buildDatabase(db, machines);
        const double secs = service ? runService(db, machines, saves) : runBare(db, machines, saves);
        std::printf("%d %.3f %ld\n", saves, secs, peakKib());
        return 0;
    }
    const int saves = args.size() > 1 ? args[1].toInt() : 10000;
    std::printf("%d new-collection saves, one transaction each (each run in its own process)\n\n", saves);
    std::printf("%-36s %9s %10s %10s\n", "", "seconds", "saves/s", "peak MiB");
    for (int machines : {1000, 100}) {
        for (const char *mode : {"service", "bare"}) {
            QProcess p;
            p.start(app.applicationFilePath(), {QString::fromLatin1(mode), QString::number(machines), QString::number(saves)});
            p.waitForFinished(-1);
            const QStringList out = QString::fromLatin1(p.readAllStandardOutput()).split(QLatin1Char(' '));
            if (out.size() < 3) {
                std::printf("%s failed: %s\n", mode, p.readAllStandardError().constData());
                return 1;
            }
            const double secs = out[1].toDouble();
            const QString label = QStringLiteral("%1, %2 machines (%3 collections)")
                                      .arg(QLatin1String(mode))
                                      .arg(machines)
                                      .arg(machines * Weeks);
            std::printf("%-36s %9.2f %10.0f %10.1f\n", qPrintable(label), secs, saves / secs,
                        out[2].trimmed().toDouble() / 1024.0);
        }
    }
    return 0;
}
