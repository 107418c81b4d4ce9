/*
 * Builds, for each table, a driver that tests what follows a save, and gives the seeding and login
 * helpers those drivers use. Each driver holds, in order, two optional seeding functions, a
 * factory that opens screen objects on a session and returns a Ruled, a change for one single
 * save, a query with its expected rows, and a check that takes the number of records per
 * workstation. A Ruled owns what its factory built through `kept`, in `keep`, and destroys it
 * newest first. It exposes the edited dataset as `ds` and a `store` closure that saves record `i`
 * of workstation `tag`. The checks walk running balances and require every workstation record
 * exactly once. They return fault texts, and an empty list means the check passed.
 */
#include "support/saves/after_save_drivers.h"

#include <QHash>
#include <QTime>

#include "collections/cash_count.h"
#include "collections/collection_history.h"
#include "collections/collection_recompute.h"
#include "machines/hopper_ledger.h"
#include "machines/hopper_movements.h"
#include "machines/machine_ledgers.h"
#include "parties/company_record.h"
#include "parties/holders.h"
#include "parties/ledger.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/errors.h"
#include "platform/password.h"
#include "platform/session.h"
#include "service/breakdowns.h"

namespace ravelmon::test {

// Empties the owned objects newest first before taking other's, so objects built over this
// bundle's cursors are gone before those cursors. `ds` is copied as a pointer, while `keep` and
// `store` are moved.
Ruled &Ruled::operator=(Ruled &&other)
{
    while (!keep.empty())
        keep.pop_back();
    ds = other.ds;
    keep = std::move(other.keep);
    store = std::move(other.store);
    return *this;
}

// Popping from the back destroys objects in the reverse of their creation by `kept`, so this order
// does not rest on the order in which a vector destroys its own elements.
Ruled::~Ruled()
{
    // Those that follow others go first.
    while (!keep.empty())
        keep.pop_back();
}

namespace {

// The day every scenario turns on: seedWorld's collection, the single-save changes and most
// expected rows use it.
const QDate Dec1(2026, 12, 1);

// Builds a T whose ownership is shared with `r.keep`, so it lives as long as the bundle, and
// returns a handle to it. Call it in dependency order, because destruction runs in reverse.
template <class T, class... Args>
std::shared_ptr<T> kept(Ruled &r, Args &&...args)
{
    auto p = std::make_shared<T>(std::forward<Args>(args)...);
    r.keep.push_back(p);
    return p;
}

// A cursor on `table` standing on the row whose key is `key`.
std::shared_ptr<Dataset> cursorOn(Ruled &r, Session &s, const QString &table, const QString &key)
{
    // Kept before anything built over it, so it outlives those objects.
    auto d = kept<Dataset>(r, s.db(), table);
    d->open();
    // A missing key throws a UserError naming the table and key, instead of returning a cursor on
    // no row.
    if (!d->findKey({key}))
        throw UserError(QStringLiteral("%1 %2 no está").arg(table, key));
    return d;
}

// Record `i` of workstation `tag`, as its name or concept says it.
QString recordName(int tag, int i) { return QStringLiteral("W%1-%2").arg(tag).arg(i); }

// Dates around the 1st of December, out of order: most records land among those stored already.
QDate mixedDate(int tag, int i) { return Dec1.addDays((i * 7 + tag * 3) % 23 - 11); }

// Whole euros as the QVariant the datasets take. For example, euros(1 + i % 7) gives 1 to 7, and i
// = 9 gives 3.
QVariant euros(int n) { return QVariant::fromValue(Money::fromInt(n)); }

// Changes the current record and saves it; a change another workstation stored first refuses the
// save and shows the record as stored: changed again over it.
void changeAndSave(Dataset &d, const std::function<void()> &change, const std::function<void()> &save)
{
    // `tries` counts refused saves: there are 101 attempts in all, and the last refusal is
    // rethrown and fails the store.
    for (int tries = 0;; ++tries) {
        try {
            // Edit mode is entered only when not already active, so a retry after a refusal
            // reapplies the change over the record as stored.
            if (!d.isEditing())
                d.edit();
            change();
            save();
            return;
        } catch (const RecordChangedError &) {
            if (tries == 100)
                throw;
        }
    }
}

// Rows read in ledger order as (label, amount, balance): each balance must be the sum of the
// amounts up to its row.
QStringList walkFaults(Database &db, const QString &table, const QString &sql, Money *total = nullptr)
{
    QStringList out;
    SqlQuery q(db, sql);
    q.exec();
    Money running;
    while (q.next()) {
        // Column 1 is the amount and column 2 the stored balance. Amounts of 50 then 100 with
        // balances 50 and 150 pass. A second balance of 140 reports "saldo 140, la suma es 150",
        // and a null balance is always a fault.
        running += Money::fromDb(q.value(1));
        if (q.value(2).isNull() || Money::fromDb(q.value(2)) != running)
            out << QStringLiteral("%1 %2: saldo %3, la suma es %4")
                       .arg(table, q.value(0).toString(), q.value(2).isNull() ? QStringLiteral("(vacío)") : Money::fromDb(q.value(2)).toString(),
                            running.toString());
    }
    // Hands back the final running sum for callers that compare it with a stored total, as the
    // Hopper check does.
    if (total)
        *total = running;
    return out;
}

// Every record workstations 1 and 2 stored (recordName in `column` of the rows `where` picks)
// is there exactly once.
QStringList onceEach(Database &db, const QString &table, const QString &column, int each, const QString &where = QStringLiteral("1 = 1"),
                     const QVariantMap &binds = {})
{
    QHash<QString, int> seen;
    // `%1` appears twice, so the column is both selected and limited to texts starting with W.
    // `where`, filled from `binds`, narrows the rows further.
    for (const QString &name : columnTexts(db, QStringLiteral("SELECT %1 FROM %2 WHERE %1 LIKE 'W%' AND %3").arg(column, table, where), binds))
        ++seen[name];
    QStringList out;
    // Only workstations 1 and 2 are expected, with `each` records apiece.
    for (int tag : {1, 2})
        for (int i = 0; i < each; ++i)
            if (const int n = int(seen.take(recordName(tag, i))); n != 1)
                out << QStringLiteral("%1 %2: guardado %3 veces").arg(table, recordName(tag, i)).arg(n);
    for (auto it = seen.cbegin(); it != seen.cend(); ++it)
        out << QStringLiteral("%1 %2: no lo guardó nadie, y está %3 veces").arg(table, it.key()).arg(it.value());
    return out;
}

// `what` must be `expected`.
QStringList unless(bool right, const QString &what) { return right ? QStringList() : QStringList{what}; }

// Reads the query's single value as Money.
Money moneyOf(Database &db, const QString &sql) { return Money::fromDb(scalar(db, sql)); }

} // namespace

// One client 00001 and one machine M001 with hopper 100 and counters 1000/500. Company A is the
// default. One collection of M001 on the 1st of December has EurBruto 100 and correction count
// CtrAcc1 at 0. The Recauda and CargasMaq expectations start from these values.
void seedWorld(Database &db)
{
    execute(db, QStringLiteral("INSERT INTO Clientes (Codigo, Local) VALUES ('00001', 'BAR UNO')"));
    execute(db, QStringLiteral("INSERT INTO MAQUINAS (Codigo, Tipo, Activo, Local, Modelo, Empresa, Hopper, Entrada1, Salida1) "
                               "VALUES ('M001', 'B', 'SI', '00001', 'MOD', 'A', 100, 1000, 500)"));
    execute(db, QStringLiteral("INSERT INTO Empresa (Control, Empresa, EmpresaPredeterminada) VALUES ('A', 'UNA', 1)"));
    execute(db, QStringLiteral("INSERT INTO Recauda (Fecha, CodLocal, Maquina, EurBruto, Entrada, Salida, CtrAcc1) "
                               "VALUES ('2026-12-01', '00001', 'M001', 100, 1000, 500, 0)"));
}

// Gives M001's hopper ledger an initial load of 100 on 1 January and rederives the machine. The
// CargasMaq check adds this 100 to the mirrored vouchers.
void seedFirstHopperLoad(Database &db)
{
    machines::HopperLedger h(db);
    h.appendRow(QStringLiteral("M001"), QDate(2026, 1, 1), machines::hopper::CargaInicial, Money::fromInt(100), QStringLiteral("00001"),
                QStringLiteral("PC"));
    h.rederive(QStringLiteral("M001"));
}

void addSaver(Database &db)
{
    // The user the sessions log in as: ANA at level 9, with the password stored through
    // hashPassword.
    execute(db, QStringLiteral("INSERT INTO Usuarios (Usuario, Pass, Nivel, FondoPrincipal, MostrarAccesosRapidos) VALUES ('ANA', :p, 9, 0, 0)"),
            {{QStringLiteral(":p"), hashPassword(QStringLiteral("x"))}});
}

void logInSaver(Session &s)
{
    const auto user = readUser(s.db(), QStringLiteral("ANA"));
    // A missing user throws, so no scenario runs on a session with nobody logged in.
    if (!user)
        throw UserError(QStringLiteral("Falta el usuario ANA"));
    s.logIn(*user);
}

std::map<QString, SaveDriver> afterSaveDrivers()
{
    // Keyed by the table each driver saves into; each entry below is one scenario.
    std::map<QString, SaveDriver> out;
    // A client's five ledgers: a new movement after an earlier one, its balance walked.
    for (parties::LedgerKind k : parties::allLedgers()) {
        const parties::LedgerInfo &info = parties::ledgerInfo(k);
        // The ledger's own sort columns, so balances are walked in the order the ledger keeps.
        QString order = parties::ledgerOrder(k).join(QStringLiteral(", "));
        out[info.table] = {
            [info](Database &db) {
                // One movement dated before every mixed date (the earliest is 20 November): Debe
                // 50 and balance 50 on 1 November, so every stored row's balance builds on 50.
                execute(db, QStringLiteral("INSERT INTO %1 (Cliente, Fecha, Concepto, Debe, Haber, Saldo) "
                                           "VALUES ('00001', '2026-11-01', 'ANTES', 50, 0, 50)").arg(info.table));
            },
            {},
            [k, info](Session &s) {
                Ruled r;
                auto clientes = cursorOn(r, s, QStringLiteral("Clientes"), QStringLiteral("00001"));
                // The book is built over the client cursor, so it is kept after the cursor and
                // destroyed before it.
                auto book = kept<parties::LedgerBook>(r, s.db(), s.msg(), k, *clientes);
                book->open();
                r.ds = &book->dataset();
                // `book` is captured as a raw pointer. The bundle's `keep` holds it for as long as
                // the closure can run.
                r.store = [book = book.get(), info](int tag, int i) {
                    Dataset &d = book->dataset();
                    d.append();
                    d.setValue(QStringLiteral("Fecha"), mixedDate(tag, i));
                    if (info.hasTime)
                        d.setValue(QStringLiteral("Hora"), QTime(10, 0).addSecs(60 * ((i * 13 + tag) % 50)));
                    d.setValue(QStringLiteral("Concepto"), recordName(tag, i));
                    // Debe cycles through 1 to 7 euros, so amounts repeat across records while
                    // names stay distinct.
                    d.setValue(QStringLiteral("Debe"), euros(1 + i % 7));
                    book->rowLeft();   // the page stores the row as the cursor leaves it
                };
                return r;
            },
            [info](Dataset &d) {
                // The single save: NUEVO for 100 on the 1st, whose expected balance is 50 + 100 =
                // 150.
                d.append();
                d.setValue(QStringLiteral("Fecha"), Dec1);
                if (info.hasTime)
                    d.setValue(QStringLiteral("Hora"), QTime(10, 0));
                d.setValue(QStringLiteral("Concepto"), QStringLiteral("NUEVO"));
                d.setValue(QStringLiteral("Debe"), QVariant::fromValue(Money::fromDouble(100)));
            },
            QStringLiteral("SELECT CONCAT_WS(' ', Cliente, Concepto, Debe, Saldo) FROM %1 ORDER BY Fecha").arg(info.table),
            {QStringLiteral("00001 ANTES 50 50"), QStringLiteral("00001 NUEVO 100 150")},
            [info, order](Database &db, int each) {
                // Walks the client's rows in ledger order, then requires each workstation record
                // exactly once.
                return walkFaults(db, info.table,
                                  QStringLiteral("SELECT Concepto, COALESCE(Debe, 0) - COALESCE(Haber, 0), Saldo FROM %1 WHERE Cliente = '00001' "
                                                 "ORDER BY %2").arg(info.table, order))
                       + onceEach(db, info.table, QStringLiteral("Concepto"), each);
            }};
    }
    // A machine's expenses: the same walk.
    out[QStringLiteral("GastosMaq")] = {
        [](Database &db) {
            // ANTES with 50 on 1 November, before every mixed date, so stored balances build on
            // 50.
            execute(db, QStringLiteral("INSERT INTO GastosMaq (Maquina, Fecha, Concepto, Debe, Saldo) VALUES ('M001', '2026-11-01', 'ANTES', 50, 50)"));
        },
        {},
        [](Session &s) {
            Ruled r;
            auto maquinas = cursorOn(r, s, QStringLiteral("MAQUINAS"), QStringLiteral("M001"));
            // Built over the machine cursor, so it is kept after it.
            auto gastos = kept<machines::MachineExpenses>(r, s, *maquinas);
            gastos->open();
            r.ds = &gastos->dataset();
            r.store = [d = r.ds](int tag, int i) {
                d->append();
                d->setValue(QStringLiteral("Fecha"), mixedDate(tag, i));
                d->setValue(QStringLiteral("Concepto"), recordName(tag, i));
                d->setValue(QStringLiteral("Debe"), euros(1 + i % 7));
                // Saved with post directly; unlike the client ledgers, there is no row-leaving
                // step.
                d->post();
            };
            return r;
        },
        [](Dataset &d) {
            d.append();
            d.setValue(QStringLiteral("Fecha"), Dec1);
            d.setValue(QStringLiteral("Concepto"), QStringLiteral("REPARACION"));
            d.setValue(QStringLiteral("Debe"), QVariant::fromValue(Money::fromDouble(100)));
        },
        QStringLiteral("SELECT CONCAT_WS(' ', Maquina, Concepto, Debe, Saldo) FROM GastosMaq ORDER BY Fecha"),
        {QStringLiteral("M001 ANTES 50 50"), QStringLiteral("M001 REPARACION 100 150")},
        [](Database &db, int each) {
            // The walk orders by Fecha, Id, so Id settles rows that share a day.
            return walkFaults(db, QStringLiteral("GastosMaq"),
                              QStringLiteral("SELECT Concepto, COALESCE(Debe, 0) - COALESCE(Haber, 0), Saldo FROM GastosMaq "
                                             "WHERE Maquina = 'M001' ORDER BY Fecha, Id"))
                   + onceEach(db, QStringLiteral("GastosMaq"), QStringLiteral("Concepto"), each);
        }};
    // A breakdown with a cost posted, stored with another machine: its cost moves to that
    // machine's expenses, both ledgers walked.
    out[QStringLiteral("Averias")] = {
        [](Database &db) {
            // A second machine for breakdowns to move to. AVERIA-1 is on M001, and its cost of 30
            // sits in M001's expenses after ANTES: 50 + 30 = 80.
            execute(db, QStringLiteral("INSERT INTO MAQUINAS (Codigo, Tipo, Activo, Local, Modelo, Empresa) "
                                       "VALUES ('M002', 'B', 'SI', '00001', 'MOD', 'A')"));
            execute(db, QStringLiteral("INSERT INTO Averias (Cliente, Fecha, Hora, Maquina, Estado, Tipo, Identidad) "
                                       "VALUES ('00001', '2026-11-20', '09:00:00', 'M001', 'ACTIVA', 'HOPPER', 'AVERIA-1')"));
            execute(db, QStringLiteral("INSERT INTO GastosMaq (Maquina, Fecha, Concepto, Debe, Saldo, Averia) VALUES "
                                       "('M001', '2026-11-01', 'ANTES', 50, 50, NULL), "
                                       "('M001', '2026-11-20', 'GASTO AVERIA HOPPER', 30, 80, 'AVERIA-1'), "
                                       "('M002', '2026-11-05', 'SEGURO', 10, 10, NULL)"));
        },
        {},
        [](Session &s) {
            Ruled r;
            auto averias = kept<Dataset>(r, s.db(), QStringLiteral("Averias"));
            // The editor is built over the Averias cursor before the cursor opens, and is kept
            // after it.
            auto editor = kept<service::BreakdownEditor>(r, s, *averias);
            averias->open();
            r.ds = averias.get();
            r.store = [d = r.ds, editor = editor.get()](int tag, int i) {
                d->append();
                d->setValue(QStringLiteral("Cliente"), QStringLiteral("00001"));
                d->setValue(QStringLiteral("Maquina"), QStringLiteral("M001"));
                d->setValue(QStringLiteral("Fecha"), mixedDate(tag, i));
                // The time is 8:00 plus tag * 1000 + i seconds, which keeps the two workstations'
                // times apart while `each` stays below 1000.
                d->setValue(QStringLiteral("Hora"), QTime(8, 0).addSecs(tag * 1000 + i));
                d->setValue(QStringLiteral("Tipo"), recordName(tag, i));
                d->setValue(QStringLiteral("Gasto"), euros(1 + i % 7));
                // The cost is posted while the breakdown still names M001. A false result throws,
                // so a store without a cost fails.
                if (!editor->postCost())
                    throw UserError(QStringLiteral("no se contabilizó el gasto"));
                // The machine changes to M002 before the post, so each save moves a cost that
                // already sits in M001's ledger.
                d->setValue(QStringLiteral("Maquina"), QStringLiteral("M002"));
                d->post();
            };
            return r;
        },
        [](Dataset &d) {
            // Moves AVERIA-1, the first and only seeded breakdown, to M002. The expected rows show
            // its 30 leaving M001, which falls back to 50, and following SEGURO in M002: 10 + 30 =
            // 40.
            d.first();
            d.edit();
            d.setValue(QStringLiteral("Maquina"), QStringLiteral("M002"));
        },
        QStringLiteral("SELECT CONCAT_WS(' ', Maquina, Concepto, Debe, Saldo) FROM GastosMaq ORDER BY Maquina, Fecha"),
        {QStringLiteral("M001 ANTES 50 50"), QStringLiteral("M002 SEGURO 10 10"), QStringLiteral("M002 GASTO AVERIA HOPPER 30 40")},
        [](Database &db, int each) {
            QStringList out;
            // Both machines' ledgers are walked, since a moved cost changes balances in each.
            for (const char *m : {"M001", "M002"})
                out += walkFaults(db, QStringLiteral("GastosMaq"),
                                  QStringLiteral("SELECT Concepto, COALESCE(Debe, 0) - COALESCE(Haber, 0), Saldo FROM GastosMaq "
                                                 "WHERE Maquina = '%1' ORDER BY Fecha, Id").arg(QLatin1String(m)));
            // Costs whose breakdown now names another machine; there must be none.
            const int apart = scalar(db, QStringLiteral("SELECT COUNT(*) FROM GastosMaq G JOIN Averias A ON A.Identidad = G.Averia "
                                                        "WHERE G.Maquina <> A.Maquina")).toInt();
            // Cost rows of stored breakdowns must number 2 * each: both workstations store `each`
            // breakdowns, and each breakdown should carry one cost.
            const int costs = scalar(db, QStringLiteral("SELECT COUNT(*) FROM GastosMaq WHERE Averia IS NOT NULL AND Averia <> 'AVERIA-1'")).toInt();
            return out + onceEach(db, QStringLiteral("Averias"), QStringLiteral("Tipo"), each)
                   + unless(apart == 0, QStringLiteral("gastos en otra máquina que su avería: %1").arg(apart))
                   + unless(costs == 2 * each, QStringLiteral("gastos de averías: %1, debían ser %2").arg(costs).arg(2 * each));
        }};
    // A machine's load voucher: its hopper mirror row, the machine's hopper, the balance.
    out[QStringLiteral("CargasMaq")] = {
        seedFirstHopperLoad,
        {},
        [](Session &s) {
            Ruled r;
            auto maquinas = cursorOn(r, s, QStringLiteral("MAQUINAS"), QStringLiteral("M001"));
            // The vouchers are built over the machine cursor and kept after it.
            auto vales = kept<machines::LoadVouchers>(r, s, *maquinas);
            vales->open();
            r.ds = &vales->dataset();
            r.store = [d = r.ds](int tag, int i) {
                d->append();
                d->setValue(QStringLiteral("Fecha"), mixedDate(tag, i));
                d->setValue(QStringLiteral("Concepto"), recordName(tag, i));
                // Debe cycles through 1 to 5 euros.
                d->setValue(QStringLiteral("Debe"), euros(1 + i % 5));
                d->post();
            };
            return r;
        },
        [](Dataset &d) {
            // Only an amount is set. The expected rows show the voucher with the hopper-load
            // concept and balance 100, one mirror row of 100, and the machine's hopper at the
            // seeded 100 plus 100 = 200.
            d.append();
            d.setValue(QStringLiteral("Debe"), QVariant::fromValue(Money::fromDouble(100)));
        },
        QStringLiteral("SELECT CONCAT_WS(' ', 'vale', Maquina, Concepto, Debe, Saldo) FROM CargasMaq "
                       "UNION ALL SELECT CONCAT_WS(' ', 'hopper', Maquina, Concepto, Importe) FROM Hopper "
                       "UNION ALL SELECT CONCAT_WS(' ', 'maquina', Codigo, Hopper) FROM MAQUINAS ORDER BY 1"),
        {QStringLiteral("hopper M001 ") + machines::hopper::CargaHopper + QStringLiteral(" 100"),
         QStringLiteral("hopper M001 ") + machines::hopper::CargaInicial + QStringLiteral(" 100"), QStringLiteral("maquina M001 200"),
         QStringLiteral("vale M001 ") + machines::hopper::CargaHopper + QStringLiteral(" 100 100")},
        [](Database &db, int each) {
            // Vouchers are walked by Fecha, Hora, Id, then each workstation record must appear
            // once.
            QStringList faults = walkFaults(db, QStringLiteral("CargasMaq"),
                                            QStringLiteral("SELECT Concepto, COALESCE(Debe, 0) - COALESCE(Haber, 0), Saldo FROM CargasMaq "
                                                           "WHERE Maquina = 'M001' ORDER BY Fecha, Hora, Id"))
                                 + onceEach(db, QStringLiteral("CargasMaq"), QStringLiteral("Concepto"), each);
            // Each voucher's one mirror row, of its amount.
            SqlQuery q(db, QStringLiteral("SELECT c.Concepto, COALESCE(c.Debe, 0) - COALESCE(c.Haber, 0), COUNT(h.Id), SUM(h.Importe) "
                                          "FROM CargasMaq c LEFT JOIN Hopper h ON h.IdCarga = c.Id GROUP BY c.Id, c.Concepto, c.Debe, c.Haber"));
            // The LEFT JOIN keeps vouchers without a mirror row, so a count of 0 is reported like
            // a count of 2.
            q.exec();
            while (q.next())
                if (q.value(2).toInt() != 1 || Money::fromDb(q.value(3)) != Money::fromDb(q.value(1)))
                    faults << QStringLiteral("vale %1: %2 movimientos de hopper").arg(q.value(0).toString()).arg(q.value(2).toInt());
            // Sums only the hopper rows tied to a voucher through IdCarga.
            const Money mirrored = moneyOf(db, QStringLiteral("SELECT SUM(Importe) FROM Hopper WHERE Maquina = 'M001' AND IdCarga IS NOT NULL"));
            const Money hopper = moneyOf(db, QStringLiteral("SELECT Hopper FROM MAQUINAS WHERE Codigo = 'M001'"));
            // The machine's hopper must be the seeded load of 100 plus the mirrored sum, so
            // vouchers of 3 and 4 give 107.
            return faults + unless(hopper == Money::fromInt(100) + mirrored,
                                   QStringLiteral("MAQUINAS.Hopper %1, debe ser 100 + %2").arg(hopper.toString(), mirrored.toString()));
        }};
    // A hopper check typed in the machine's hopper window, the automatic closing on: the
    // closing's rows, the balances, the machine's hopper and last check.
    out[QStringLiteral("Hopper")] = {
        [](Database &db) {
            // Turns on the automatic closing in every row of Perundal.
            execute(db, QStringLiteral("UPDATE Perundal SET HopperAutomatico = 1"));
            machines::HopperLedger h(db);
            // A check of 100 on 1 November and a load of 20 on 20 November leave a balance of 120
            // before any new check.
            h.appendRow(QStringLiteral("M001"), QDate(2026, 11, 1), machines::hopper::ChequeoHopper, Money::fromInt(100),
                        QStringLiteral("00001"), QStringLiteral("PC"));
            h.appendRow(QStringLiteral("M001"), QDate(2026, 11, 20), machines::hopper::CargaRecaudador, Money::fromInt(20),
                        QStringLiteral("00001"), QStringLiteral("PC"));
            h.rederive(QStringLiteral("M001"));
        },
        {},
        [](Session &s) {
            Ruled r;
            auto maquinas = cursorOn(r, s, QStringLiteral("MAQUINAS"), QStringLiteral("M001"));
            auto movements = kept<machines::HopperMovements>(r, s, *maquinas);
            // The window is shown and a movement is started before its ledger is taken as `ds`.
            movements->show();
            movements->newMovement();
            r.ds = &movements->ledger();
            // A check every third movement, loads between; the window's save.
            r.store = [m = movements.get()](int tag, int i) {
                // When the last save left the ledger out of edit mode, the window's state is
                // cancelled and a new movement is started, so every store writes a fresh row.
                if (!m->ledger().isEditing()) {
                    m->cancel();
                    m->newMovement();
                }
                Dataset &h = m->ledger();
                // i = 0, 3, 6 and so on are checks of 100 to 112 euros. The others are loads of 5
                // to 15.
                const bool check = i % 3 == 0;
                h.setValue(QStringLiteral("Concepto"), check ? machines::hopper::ChequeoHopper : machines::hopper::CargaRecaudador);
                h.setValue(QStringLiteral("Importe"), euros(check ? 100 + i % 13 : 5 + i % 11));
                // The concept is fixed per kind, so Usuario carries the record name for the
                // once-each count.
                h.setValue(QStringLiteral("Usuario"), recordName(tag, i));
                m->save();
            };
            return r;
        },
        [](Dataset &d) {
            // Reuses the movement the factory already opened, appending only when none is being
            // edited.
            if (!d.isEditing())
                d.append();
            d.setValue(QStringLiteral("Fecha"), Dec1);
            d.setValue(QStringLiteral("Concepto"), machines::hopper::ChequeoHopper);
            // A check of 130 against a balance of 120. The expected closing row is -120, taking
            // the balance to 0, and the check then sets it to 130, which the machine's Hopper and
            // HopperAut also show.
            d.setValue(QStringLiteral("Importe"), 130.0);
        },
        QStringLiteral("SELECT CONCAT_WS(' ', 'hopper', Fecha, Concepto, Importe, Saldo) FROM Hopper "
                       "UNION ALL SELECT CONCAT_WS(' ', 'maquina', Codigo, Hopper, HopperAut, FechaRevisado) FROM MAQUINAS ORDER BY 1"),
        {QStringLiteral("hopper 2026-11-01 CHEQUEO HOPPER 100 100"), QStringLiteral("hopper 2026-11-20 CARGA DE RECAUDADOR 20 120"),
         QStringLiteral("hopper 2026-12-01 CHEQUEO HOPPER 130 130"), QStringLiteral("hopper 2026-12-01 REGULARIZACION HOPPER -120 0"),
         QStringLiteral("maquina M001 130 130 2026-12-01")},
        [](Database &db, int each) {
            Money total;
            QStringList faults = walkFaults(db, QStringLiteral("Hopper"),
                                            QStringLiteral("SELECT Id, Importe, Saldo FROM Hopper WHERE Maquina = 'M001' ORDER BY Fecha, Id"), &total);
            const QVariantMap stored{{QStringLiteral(":chequeo"), machines::hopper::ChequeoHopper},
                                     {QStringLiteral(":carga"), machines::hopper::CargaRecaudador}};
            // Only check and load rows are counted, so the closing rows the rule writes are left
            // out.
            faults += onceEach(db, QStringLiteral("Hopper"), QStringLiteral("Usuario"), each,
                               QStringLiteral("Concepto IN (:chequeo, :carga)"), stored);
            // The closing before a check cancels what the hopper held: the check starts it again.
            Money lastCheck;
            // Every check row's balance must equal its own amount. `lastCheck` ends as the latest
            // check in Fecha, Id order.
            SqlQuery q(db, QStringLiteral("SELECT Usuario, Importe, Saldo FROM Hopper WHERE Concepto = :c ORDER BY Fecha, Id"));
            q.bind(QStringLiteral(":c"), machines::hopper::ChequeoHopper).exec();
            while (q.next()) {
                lastCheck = Money::fromDb(q.value(1));
                if (Money::fromDb(q.value(2)) != lastCheck)
                    faults << QStringLiteral("chequeo %1 de %2: saldo %3").arg(q.value(0).toString(), lastCheck.toString(),
                                                                               Money::fromDb(q.value(2)).toString());
            }
            const Money hopper = moneyOf(db, QStringLiteral("SELECT Hopper FROM MAQUINAS WHERE Codigo = 'M001'"));
            const Money hopperAut = moneyOf(db, QStringLiteral("SELECT HopperAut FROM MAQUINAS WHERE Codigo = 'M001'"));
            // Hopper must equal the ledger's final balance, and HopperAut must equal the latest
            // check's amount.
            return faults + unless(hopper == total, QStringLiteral("MAQUINAS.Hopper %1, el saldo es %2").arg(hopper.toString(), total.toString()))
                   + unless(hopperAut == lastCheck,
                            QStringLiteral("MAQUINAS.HopperAut %1, el último chequeo %2").arg(hopperAut.toString(), lastCheck.toString()));
        }};
    // A new client with its holder, or a change of holder: the holders' history.
    out[QStringLiteral("Clientes")] = {
        {},
        {},
        [](Session &s) {
            Ruled r;
            auto clientes = cursorOn(r, s, QStringLiteral("Clientes"), QStringLiteral("00001"));
            // Built over the client cursor and held for the bundle's life; nothing here calls it
            // after construction.
            kept<parties::HolderChangeRecorder>(r, s, *clientes);
            r.ds = clientes.get();
            r.store = [d = r.ds](int tag, int i) {
                // Each store sets a new holder on client 00001. A save refused for an earlier
                // change is retried over the stored record.
                changeAndSave(*d, [&] { d->setValue(QStringLiteral("Titular2"), recordName(tag, i)); }, [d] { d->post(); });
            };
            return r;
        },
        [](Dataset &d) {
            // The single save: a new client 00002 with holder PEPE, expected both on the client
            // and as its one history row. Client 00001 shows its code alone.
            d.append();
            d.setValue(QStringLiteral("Codigo"), QStringLiteral("00002"));
            d.setValue(QStringLiteral("Local"), QStringLiteral("BAR DOS"));
            d.setValue(QStringLiteral("Titular2"), QStringLiteral("PEPE"));
        },
        QStringLiteral("SELECT CONCAT_WS(' ', 'cliente', Codigo, Titular2) FROM Clientes WHERE Codigo < '99998' "
                       "UNION ALL SELECT CONCAT_WS(' ', 'historico', Local, Titular) FROM HisTitu ORDER BY 1"),
        {QStringLiteral("cliente 00001"), QStringLiteral("cliente 00002 PEPE"), QStringLiteral("historico 00002 PEPE")},
        [](Database &db, int each) {
            // History rows of 00001 still without a leaving date. Exactly one may remain, and it
            // must be the client's current holder.
            const QStringList open = columnTexts(db, QStringLiteral("SELECT Titular FROM HisTitu WHERE Local = '00001' AND FBaja IS NULL"));
            const QString holder = scalar(db, QStringLiteral("SELECT Titular2 FROM Clientes WHERE Codigo = '00001'")).toString();
            // Each workstation's holder must appear once in 00001's history.
            return onceEach(db, QStringLiteral("HisTitu"), QStringLiteral("Titular"), each, QStringLiteral("Local = '00001'"))
                   + unless(open == QStringList{holder},
                            QStringLiteral("titulares sin fecha de baja: %1; el del cliente es %2").arg(open.join(QStringLiteral(", ")), holder));
        }};
    // The first company, saved without the default mark: the rule gives it the mark. New
    // companies saved as the default: the one default company.
    out[QStringLiteral("Empresa")] = {
        [](Database &db) { execute(db, QStringLiteral("DELETE FROM Empresa")); },
        {},
        [](Session &s) {
            // The company rules are installed on the session before its company dataset is opened
            // and used.
            parties::installCompanyRules(s);
            s.empresa().open();
            Ruled r{};
            r.ds = &s.empresa();
            // Every store asks for the default mark, so the check's single-default rule is tested
            // against competing defaults.
            r.store = [s = &s](int tag, int i) {
                parties::newCompany(*s);
                Dataset &e = s->empresa();
                e.setValue(QStringLiteral("Control"), recordName(tag, i));
                e.setValue(QStringLiteral("Empresa"), QStringLiteral("EMPRESA ") + recordName(tag, i));
                e.setValue(QStringLiteral("EmpresaPredeterminada"), 1);
                // Saved through saveCompany and not through a post on the dataset.
                parties::saveCompany(*s);
            };
            return r;
        },
        [](Dataset &d) {
            // Saved without the default mark into an emptied table. The expected row shows the
            // mark set to 1.
            d.append();
            d.setValue(QStringLiteral("Control"), QStringLiteral("A"));
            d.setValue(QStringLiteral("Empresa"), QStringLiteral("UNA"));
        },
        QStringLiteral("SELECT CONCAT_WS(' ', Control, Empresa, EmpresaPredeterminada) FROM Empresa ORDER BY Control"),
        {QStringLiteral("A UNA 1")},
        [](Database &db, int each) {
            // Exactly one company may carry the default mark at the end.
            const QStringList defaults = columnTexts(db, QStringLiteral("SELECT Control FROM Empresa WHERE EmpresaPredeterminada = 1"));
            return onceEach(db, QStringLiteral("Empresa"), QStringLiteral("Control"), each)
                   + unless(defaults.size() == 1, QStringLiteral("empresas predeterminadas: %1").arg(defaults.join(QStringLiteral(", "))));
        }};
    // A stored collection's cash count with its hopper: the machine's hopper and the day's check.
    out[QStringLiteral("Arqueos")] = {
        {},
        [](Database &db) {
            // A stored count of M001 on the 1st for the store closure to change, since it is the
            // only row the cursor opens on.
            execute(db, QStringLiteral("INSERT INTO Arqueos (CodMaquina, Fecha, CodLocal, Hopper) VALUES ('M001', '2026-12-01', '00001', 0)"));
            // The collection's own check row, written by its collector.
            machines::HopperLedger h(db);
            // The day's check row carries a default Money amount and user COB1, and is then
            // rederived into the machine.
            h.appendRow(QStringLiteral("M001"), Dec1, machines::hopper::ChequeoHopper, Money(), QStringLiteral("00001"), QStringLiteral("COB1"));
            h.rederive(QStringLiteral("M001"));
        },
        [](Session &s) {
            Ruled r;
            const QVariantMap collection{{QStringLiteral("Maquina"), QStringLiteral("M001")},
                                         {QStringLiteral("Fecha"), Dec1},
                                         {QStringLiteral("CodLocal"), QStringLiteral("00001")}};
            // The cash count in history mode for M001's collection on the 1st, attached to the
            // Arqueos cursor before the cursor opens.
            auto count = kept<collections::CashCount>(r, s, collections::CashCount::Mode::History, collection);
            auto arqueos = kept<Dataset>(r, s.db(), QStringLiteral("Arqueos"));
            count->attach(*arqueos, {});
            arqueos->open();
            r.ds = arqueos.get();
            r.store = [d = r.ds](int tag, int i) {
                // The hopper is 10 + tag * 100 + i, so tag 2, i 5 gives 215: distinct per record
                // while `i` stays below 100.
                changeAndSave(*d, [&] { d->setValue(QStringLiteral("Hopper"), euros(10 + tag * 100 + i)); }, [d] { d->post(); });
            };
            return r;
        },
        [](Dataset &d) {
            d.append();
            d.setValue(QStringLiteral("20Euros"), QVariant::fromValue(Money::fromDouble(100)));
            d.setValue(QStringLiteral("Hopper"), QVariant::fromValue(Money::fromDouble(40)));
        },
        QStringLiteral("SELECT CONCAT_WS(' ', 'arqueo', CodMaquina, Fecha, `20Euros`, Hopper) FROM Arqueos "
                       "UNION ALL SELECT CONCAT_WS(' ', 'maquina', Codigo, Hopper, HopperAut) FROM MAQUINAS ORDER BY 1"),
        // One save alone has no check row of the day: the count goes to HopperAut, and the
        // Hopper stays its ledger's.
        {QStringLiteral("arqueo M001 2026-12-01 100 40"), QStringLiteral("maquina M001 100 40")},
        [](Database &db, int) {
            // After all stores, the machine's Hopper and HopperAut and the day's check amount must
            // each equal the count's stored hopper.
            const Money counted = moneyOf(db, QStringLiteral("SELECT Hopper FROM Arqueos WHERE CodMaquina = 'M001' AND Fecha = '2026-12-01'"));
            const Money hopper = moneyOf(db, QStringLiteral("SELECT Hopper FROM MAQUINAS WHERE Codigo = 'M001'"));
            const Money hopperAut = moneyOf(db, QStringLiteral("SELECT HopperAut FROM MAQUINAS WHERE Codigo = 'M001'"));
            const Money check = moneyOf(db, QStringLiteral("SELECT Importe FROM Hopper WHERE Maquina = 'M001' AND Fecha = '2026-12-01'"));
            return unless(hopper == counted && hopperAut == counted && check == counted,
                          QStringLiteral("arqueo %1; MAQUINAS.Hopper %2, HopperAut %3; chequeo del día %4")
                              .arg(counted.toString(), hopper.toString(), hopperAut.toString(), check.toString()));
        }};
    // A correction of the machine's latest collection: its audit row and stamps, the machine's
    // counters.
    out[QStringLiteral("Recauda")] = {
        {},
        {},
        [](Session &s) {
            Ruled r;
            auto historico = kept<Dataset>(r, s.db(), QStringLiteral("Recauda"));
            // The correction rules are built over the collection cursor and the recomputations
            // over the rules. Then setRecomputations links the two, so both must exist first.
            auto rules = kept<collections::HistoryCorrections>(r, s, *historico);
            auto recomputations = kept<collections::HistoryRecomputations>(r, s, *rules);
            rules->setRecomputations(recomputations.get());
            historico->open();
            r.ds = historico.get();
            r.store = [d = r.ds](int tag, int i) {
                changeAndSave(
                    *d,
                    [&] {
                        // EurBruto and Entrada get distinct values per record: tag 1, i 2 gives
                        // 202 and 1102.
                        d->setValue(QStringLiteral("EurBruto"), euros(100 + tag * 100 + i));
                        d->setValue(QStringLiteral("Entrada"), 1000.0 + tag * 100 + i);
                    },
                    [d] { d->post(); });
            };
            return r;
        },
        [](Dataset &d) {
            // Edits seedWorld's collection: EurBruto goes from 100 to 120 and Entrada from 1000 to
            // 1100. The expected rows show one log row, CtrAcc1 from 0 to 1, and Entrada1 on the
            // machine following to 1100 while Salida1 stays 500.
            d.edit();
            d.setValue(QStringLiteral("EurBruto"), QVariant::fromValue(Money::fromDouble(120)));
            d.setValue(QStringLiteral("Entrada"), 1100.0);
        },
        QStringLiteral("SELECT CONCAT_WS(' ', 'recauda', Maquina, EurBruto, Entrada, CtrAcc1) FROM Recauda "
                       "UNION ALL SELECT CONCAT_WS(' ', 'log', Concepto) FROM Log "
                       "UNION ALL SELECT CONCAT_WS(' ', 'maquina', Codigo, Entrada1, Salida1) FROM MAQUINAS ORDER BY 1"),
        {QStringLiteral("log ") + collections::HistoryCorrections::logConcept(QStringLiteral("M001"), Dec1),
         QStringLiteral("maquina M001 1100 500"), QStringLiteral("recauda M001 120 1100 1")},
        [](Database &db, int each) {
            // CtrAcc1 starts at 0 and must end at one per save: 2 * each.
            const int corrections = scalar(db, QStringLiteral("SELECT CtrAcc1 FROM Recauda WHERE Maquina = 'M001'")).toInt();
            const int logged = scalar(db, QStringLiteral("SELECT COUNT(*) FROM Log WHERE Concepto = :c"),
                                      {{QStringLiteral(":c"), collections::HistoryCorrections::logConcept(QStringLiteral("M001"), Dec1)}})
                                   .toInt();
            // Reads the first row's two columns as "a b" numbers, or an empty text when there is
            // no row, so collection and machine counters compare as texts.
            const auto pair = [&db](const QString &sql) {
                SqlQuery q(db, sql);
                q.exec();
                return q.next() ? QStringLiteral("%1 %2").arg(q.value(0).toDouble()).arg(q.value(1).toDouble()) : QString();
            };
            const QString counters = pair(QStringLiteral("SELECT Entrada, Salida FROM Recauda WHERE Maquina = 'M001'"));
            const QString machine = pair(QStringLiteral("SELECT Entrada1, Salida1 FROM MAQUINAS WHERE Codigo = 'M001'"));
            // The correction counter and the log must each count every save, and the machine's
            // counters must match the collection's.
            return unless(corrections == 2 * each && logged == 2 * each,
                          QStringLiteral("%1 correcciones: %2 contadas en la recaudación, %3 en el registro").arg(2 * each).arg(corrections).arg(logged))
                   + unless(counters == machine, QStringLiteral("contadores de la recaudación %1, de la máquina %2").arg(counters, machine));
        }};
    // Every driver above is keyed by the table its saves land in.
    return out;
}

} // namespace ravelmon::test
