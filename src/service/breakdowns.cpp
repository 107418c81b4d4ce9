/*
 * Keeps the records of machine breakdowns: fixed lists for their kinds and states, lookups of the
 * machine and the employees, and the SQL that lists and filters them. BreakdownEditor hooks itself
 * into the breakdown dataset's events: a new record gets an identity and defaults, a closing one
 * gets its departure time, and counter readings turn into a difference in money. Its cost button
 * writes a row in the machine's expense ledger (GastosMaq) that names the breakdown's identity.
 * That identity lets the editor move those rows when the machine changes, delete them with the
 * breakdown, and remove the ones posted during an edit that is cancelled. The mail body and the
 * device memo are built from the same record.
 */
#include "breakdowns.h"

#include <QRegularExpression>
#include <QUuid>
#include <QUrlQuery>

#include "machines/machine_ledgers.h"
#include "platform/app_paths.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/dates.h"
#include "platform/errors.h"
#include "platform/utility_run.h"
#include "platform/message_box.h"
#include "platform/session.h"
#include "platform/sql_condition.h"

namespace ravelmon::service {

// Built once, on the first call, and shared by every caller after that; the names are plain ASCII,
// so Latin-1 reads them as written.
const QStringList &faultKinds()
{
    static const QStringList kinds = [] {
        const char *names[] = {
            "ARQUEO", "BAJANTE", "BILLETERO", "BLOQUEO", "BOTON", "CABLEADO", "CAMBIO BILLETES", "CAMBIO MONEDAS",
            "CERRADURA", "CONTADORES", "CPU", "DESVIADOR", "FALLOS PREMIOS", "FUENTE DE ALIMENTACION",
            "FUTBOLIN BARRA", "FUTBOLIN JUGADOR", "HOPPER", "LIMPIEZA", "LUCES", "MANTENIMIENTO GENERAL",
            "MAQUINA VACIA", "MEMORIA", "MICRO", "MONEDERO", "RECARGA VACACIONES", "RECARGA ROBO", "RED ELECTRICA",
            "REPOSICION MATERIAL", "ROBO", "RODILLOS", "SUBIR MONEDAS", "VARIOS", "SIN DINERO", "CERRADO",
            "CERRADO VACACIONES", "CERRADO CESE", "CAPTACION INICIAL", "DOCUMENTACION", "MANTENIMIENTO CLIENTE",
            "MAQUINA DE CAMBIO", "PAGO MANUAL", "PANTALLA VIDEO", "TACTIL PANTALLA", "RULETA LIMPIEZA BOLA",
            "RULETA LIMPIEZA CENTRO", "RULETA LIMPIEZA FILTRO", "RULETA CAMBIO FILTRO", "RULETA CAMBIO BOLA",
            "MAQUINA APUESTAS"};
        QStringList out;
        for (const char *n : names)
            out << QString::fromLatin1(n);
        return out;
    }();
    return kinds;
}

// The states a breakdown takes: onNew starts it ACTIVA, and beforePost stamps the departure for
// TERMINADA and DIFERIDA.
const QStringList &breakdownStates()
{
    static const QStringList states{QStringLiteral("ACTIVA"), QStringLiteral("TERMINADA"), QStringLiteral("PENDIENTE"),
                                    QStringLiteral("DIFERIDA")};
    return states;
}

// The choices for filtering by state: the first one is empty, and breakdownCondition adds no
// condition for an empty value, so it stands for every state.
const QStringList &breakdownStateFilter()
{
    static const QStringList states{QString(), QStringLiteral("ACTIVA"), QStringLiteral("TERMINADA"),
                                    QStringLiteral("PENDIENTE"), QStringLiteral("DIFERIDA A NUEVA")};
    return states;
}

// Codes of employees whose INACTIVO is null or 0, in code order.
QStringList activeEmployeeCodes(Session &s)
{
    return columnTexts(s.db(), QStringLiteral("SELECT Codigo FROM Empleados WHERE COALESCE(INACTIVO, 0) = 0 ORDER BY Codigo"));
}

// Machines of these four types also carry exit counters: calculaPruebas then needs CSalida and
// C2Salida too, and leave waits for the exit counter before it computes.
bool BreakdownMachine::hasExitCounter() const
{
    return tipo == QLatin1String("B") || tipo == QLatin1String("E") || tipo == QLatin1String("C")
           || tipo == QLatin1String("R");
}

// No machine for a blank code or for a code that has no row; the fields are taken in the order of
// the SELECT's columns.
std::optional<BreakdownMachine> breakdownMachine(Session &s, const QString &codigo)
{
    if (codigo.trimmed().isEmpty())
        return std::nullopt;
    SqlQuery q(s.db(), QStringLiteral("SELECT Tipo, Activo, Paso, LibN3, Modelo, Permiso FROM MAQUINAS WHERE Codigo = :c"));
    q.bind(QStringLiteral(":c"), codigo).exec(QStringLiteral("leyendo la máquina de la avería"));
    if (!q.next())
        return std::nullopt;
    return BreakdownMachine{q.value(0).toString(), q.value(1).toString(), Money::fromDb(q.value(2)),
                            Money::fromDb(q.value(3)),  q.value(4).toString(), q.value(5).toString()};
}

// An invalid time counts as midnight, and the result wraps past midnight. For example, arrival
// 23:30 and departure 00:15 give 900000 − 84600000 = −83700000 ms. C++ % keeps that sign, so
// adding a day gives 2700000 ms, which is 00:45.
QTime breakdownDuration(const QTime &llegada, const QTime &salida)
{
    const int from = llegada.isValid() ? llegada.msecsSinceStartOfDay() : 0;
    const int to = salida.isValid() ? salida.msecsSinceStartOfDay() : 0;
    constexpr int day = 24 * 3600 * 1000;
    return QTime::fromMSecsSinceStartOfDay(((to - from) % day + day) % day);
}

namespace {

// A UUID without braces: it is stored in the breakdown's Identidad and in the Averia column of
// each ledger row it posts.
QString newIdentity() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// The rows a breakdown's cost button wrote (they name its identity), as the ledger keeps them:
// each with the machine whose ledger holds it, "03/12/2026 GASTO AVERIA HOPPER 45,50", in
// ledger order.
struct PostedCost {
    QString maquina;
    QString line;
};
// `condition` is appended to the SQL as given and takes its values from `binds`; ordering by Id
// gives the rows in the order they were written.
std::vector<PostedCost> postedCosts(Database &db, const QString &condition, const QVariantMap &binds)
{
    std::vector<PostedCost> out;
    SqlQuery q(db, QStringLiteral("SELECT Maquina, Fecha, Concepto, Debe FROM GastosMaq WHERE ") + condition
                       + QStringLiteral(" ORDER BY Id"));
    q.bindAll(binds).exec(QStringLiteral("leyendo los gastos de la avería"));
    while (q.next())
        out.push_back({q.value(0).toString(), QStringLiteral("%1 %2 %3").arg(formatDate(q.value(1).toDate()), q.value(2).toString(),
                                                                            Money::fromDb(q.value(3)).toString())});
    return out;
}
// An empty identity yields no rows instead of matching every row whose Averia is empty.
std::vector<PostedCost> postedCosts(Database &db, const QString &identity)
{
    if (identity.isEmpty())
        return {};
    return postedCosts(db, QStringLiteral("Averia = :a"), {{QStringLiteral(":a"), identity}});
}

// A message about posted rows, once for each ledger that holds some: `text` names the machine.
QString byLedger(const std::vector<PostedCost> &rows, const std::function<QString(const QString &, const QStringList &)> &text)
{
    // Machines in the order their first row appears, so the message lists the ledgers as the rows
    // first name them.
    QStringList machines, parts;
    for (const PostedCost &r : rows)
        if (!machines.contains(r.maquina))
            machines << r.maquina;
    for (const QString &m : machines) {
        QStringList lines;
        for (const PostedCost &r : rows)
            if (r.maquina == m)
                lines << r.line;
        parts << text(m, lines);
    }
    return parts.join(QLatin1Char('\n'));
}

// Deletes expense rows (a condition on GastosMaq with its binds) in the caller's transaction,
// under their machines' locks, and walks those machines' balances again.
void deleteCosts(Database &db, const QString &where, const QVariantMap &binds)
{
    // The machines are read before the delete, because once their rows are gone nothing tells
    // which ledgers need their balances walked again.
    QStringList machines;
    {
        SqlQuery q(db, QStringLiteral("SELECT DISTINCT Maquina FROM GastosMaq WHERE ") + where);
        q.bindAll(binds).exec(QStringLiteral("leyendo los gastos de la avería"));
        while (q.next())
            machines << q.value(0).toString();
    }
    // Sorted, so every deletion takes the machines' locks in the same order.
    machines.sort();
    for (const QString &m : machines)
        db.lockAllUntilEnd(machines::machineLocks(m));
    // Uses the same condition and binds as the SELECT, so exactly the rows whose machines were
    // locked are deleted.
    execute(db, QStringLiteral("DELETE FROM GastosMaq WHERE ") + where, binds);
    for (const QString &m : machines)
        machines::recomputeLedgerBalance(db, QStringLiteral("GastosMaq"), m);
}

} // namespace

// The hooks work in pairs across a record's life: beforeEdit, afterPost and afterCancel decide
// what happens to costs posted during an edit, and beforeDelete records the identity that
// afterDelete then uses.
BreakdownEditor::BreakdownEditor(Session &s, Dataset &averias, int process)
    : s_(s), ds_(averias), process_(process), settle_(s.db())
{
    ds_.onNewRecord.push_back([this](Dataset &d) { onNew(d); });
    // A new edit starts with an empty list, so a later cancel never removes costs posted during an
    // earlier edit that was stored.
    ds_.beforeEdit.push_back([this](Dataset &) { postedThisEdit_.clear(); });
    ds_.beforePost.push_back([this](Dataset &d) { beforePost(d); });
    // Stored, the breakdown keeps what it posted; dropped, what it posted goes with it.
    ds_.afterPost.push_back([this](Dataset &) { postedThisEdit_.clear(); });
    ds_.afterCancel.push_back([this](Dataset &) { dropPostedThisEdit(); });
    ds_.beforeDelete.push_back([this](Dataset &d) { beforeDelete(d); });
    ds_.afterDelete.push_back([this](Dataset &) { deleteOwnCosts(); });
    // A cost is the breakdown's: it stays in the ledger of the machine the breakdown names.
    ds_.addAfterSaveRule([this](Dataset &d) { costsFollowMachine(d); });
}

// Posting or deleting a cost needs the right to this window's process and the right to the machine
// ledger's expenses process.
void BreakdownEditor::requireCostRights()
{
    requireProcess(s_, process_, true);
    requireProcess(s_, machines::MachineLedger::ExpensesProcess, true);
}

// Runs after a save. It finds this breakdown's cost rows that sit in any ledger other than the
// machine it now names, and moves them there. For example, a breakdown with a cost on M1 whose
// machine is changed to M2 locks both ledgers, updates the rows to M2 and walks the balances of M1
// and M2. A blank or unknown machine throws instead, and the message lists the rows that stay
// where they are.
void BreakdownEditor::costsFollowMachine(Dataset &d)
{
    const QString identity = d.field(QStringLiteral("Identidad")).asString();
    if (identity.isEmpty())
        return;
    Database &db = s_.db();
    const QString maquina = d.field(QStringLiteral("Maquina")).asString();
    // Without a machine every cost of it is elsewhere.
    const bool none = maquina.trimmed().isEmpty();
    QVariantMap binds{{QStringLiteral(":a"), identity}};
    if (!none)
        binds.insert(QStringLiteral(":m"), maquina);
    // With no machine, every row of the identity counts as elsewhere, and :m is not bound.
    const QString elsewhere = none ? QStringLiteral("Averia = :a") : QStringLiteral("Averia = :a AND Maquina <> :m");
    const std::vector<PostedCost> moving = postedCosts(db, elsewhere, binds);
    if (moving.empty())
        return;
    // Checked only for a non-blank machine; a blank one is already not a place the rows can go.
    const bool exists = !none
                        && scalar(db, QStringLiteral("SELECT COUNT(*) FROM MAQUINAS WHERE Codigo = :m"), {{QStringLiteral(":m"), maquina}})
                                   .toInt()
                               > 0;
    if (!exists)
        throw UserError(byLedger(moving, [](const QString &m, const QStringList &lines) {
                            return QStringLiteral("El gasto de esta avería está contabilizado en Gastos de la Máquina %1:\n%2").arg(m, lines.join(QLatin1Char('\n')));
                        })
                        + (maquina.trimmed().isEmpty()
                               ? QStringLiteral("\n\nUna avería con gasto contabilizado no puede quedar sin máquina: no se ha guardado.")
                               : QStringLiteral("\n\nNo existe la máquina %1: el gasto no puede pasar a ella, y la avería no se ha guardado.").arg(maquina)));
    // Under the locks of every ledger it touches (the new machine's are the save's own).
    QStringList machines{maquina};
    for (const PostedCost &r : moving)
        machines << r.maquina;
    QStringList locks;
    for (const QString &m : machines)
        locks << machines::machineLocks(m);
    db.lockAllUntilEnd(locks);
    execute(db, QStringLiteral("UPDATE GastosMaq SET Maquina = :m WHERE ") + elsewhere, binds);
    machines.removeDuplicates();
    for (const QString &m : machines)
        machines::recomputeLedgerBalance(db, QStringLiteral("GastosMaq"), m);
}

// The list of costs posted during an edit starts empty, and each new record gets a fresh identity
// for its costs.
void BreakdownEditor::onNew(Dataset &d)
{
    postedThisEdit_.clear();
    d.setValue(QStringLiteral("Identidad"), newIdentity());
    const QDateTime now = s_.clock().now();
    d.setValue(QStringLiteral("Fecha"), now.date());
    d.setValue(QStringLiteral("Estado"), QStringLiteral("ACTIVA"));
    // Milliseconds are dropped, so Llegada and Hora hold whole seconds.
    const QTime time(now.time().hour(), now.time().minute(), now.time().second());
    d.setValue(QStringLiteral("Llegada"), time);
    d.setValue(QStringLiteral("Hora"), time);
    // Midnight marks a departure not yet recorded; beforePost treats it like an invalid time.
    d.setValue(QStringLiteral("Salida"), QTime(0, 0));
    d.setValue(QStringLiteral("Tiempo"), QTime(0, 0));
    for (const char *f : {"Gasto", "Hopper", "Carga", "Diferencia", "LibreCur"})
        d.setValue(QString::fromLatin1(f), QVariant::fromValue(Money()));
    for (const char *f : {"CEntrada", "CSalida", "C2Entrada", "C2Salida", "PasosE", "PasosS", "Latitud", "Longitud"})
        d.setValue(QString::fromLatin1(f), 0.0);
}

// A breakdown that is closed or deferred without a departure gets the current time as its
// departure, and its Tiempo is computed from that. For example, arrival 10:00 closed at 11:20
// stores Salida 11:20 and Tiempo 01:20. An existing departure other than midnight is kept.
void BreakdownEditor::beforePost(Dataset &d)
{
    const QString estado = d.field(QStringLiteral("Estado")).asString();
    if (estado != QLatin1String("TERMINADA") && estado != QLatin1String("DIFERIDA"))
        return;
    const QTime salida = d.field(QStringLiteral("Salida")).asTime();
    if (salida.isValid() && salida != QTime(0, 0))
        return;
    const QTime now = s_.clock().now().time();
    d.setValue(QStringLiteral("Salida"), QTime(now.hour(), now.minute(), now.second()));
    departureLeft();
}

void BreakdownEditor::beforeDelete(Dataset &d)
{
    // Cleared first, so that a refused confirmation or a missing right leaves no identity for
    // afterDelete to act on.
    deleting_.clear();
    const QString identity = d.field(QStringLiteral("Identidad")).asString();
    // The rights are checked only when the breakdown has posted costs, because only then does
    // deleting it delete ledger rows.
    const std::vector<PostedCost> posted = postedCosts(s_.db(), identity);
    // Its costs go with it: a deletion of the ledger's rows.
    if (!posted.empty())
        requireCostRights();
    const QString ask = QString::fromUtf8(AskDelete);
    // The question lists, by ledger, the costs that will go; a No throws Abort, which stops the
    // deletion.
    if (!s_.msg().confirm(posted.empty() ? ask : ask + QStringLiteral("\n\n") + byLedger(posted, costsGoMessage)))
        throw Abort();
    // Set only once the user has confirmed; deleteOwnCosts reads it after the deletion.
    deleting_ = identity;
}

// Passed to byLedger to build the part of the delete question that names one ledger.
QString BreakdownEditor::costsGoMessage(const QString &maquina, const QStringList &posted)
{
    return QStringLiteral("Su gasto contabilizado en Gastos de la Máquina %1 se borra con ella:\n%2").arg(maquina, posted.join(QLatin1Char('\n')));
}

// std::exchange clears deleting_, so one deletion deletes its costs once.
void BreakdownEditor::deleteOwnCosts()
{
    // In the deletion's transaction: the breakdown and its costs go together.
    const QString identity = std::exchange(deleting_, QString());
    if (!identity.isEmpty())
        deleteCosts(s_.db(), QStringLiteral("Averia = :a"), {{QStringLiteral(":a"), identity}});
}

// Removes the costs posted during an edit that was cancelled. Each row is matched by its Id and by
// the identity it was posted under, so a row whose Averia has changed since is left alone. For two
// rows the condition is ((Id = :i0 AND Averia = :a0) OR (Id = :i1 AND Averia = :a1)).
void BreakdownEditor::dropPostedThisEdit()
{
    if (postedThisEdit_.empty())
        return;
    const std::vector<Posted> posted = std::exchange(postedThisEdit_, {});
    Database &db = s_.db();
    QStringList where;
    QVariantMap binds;
    for (size_t i = 0; i < posted.size(); ++i) {
        where << QStringLiteral("(Id = :i%1 AND Averia = :a%1)").arg(i);
        binds.insert(QStringLiteral(":i%1").arg(i), posted[i].id);
        binds.insert(QStringLiteral(":a%1").arg(i), posted[i].identity);
    }
    const QString condition = QStringLiteral("(%1)").arg(where.join(QStringLiteral(" OR ")));
    // Read first, both for the message and to do nothing when none of the rows is left.
    const std::vector<PostedCost> rows = postedCosts(db, condition, binds);
    if (rows.empty())
        return;
    // The deletion runs in a transaction of its own, which is committed before the user is told.
    Transaction t(db);
    deleteCosts(db, condition, binds);
    t.commit();
    s_.msg().information(QStringLiteral("La avería no se ha guardado: ")
                         + byLedger(rows, [](const QString &m, const QStringList &lines) {
                               return QStringLiteral("se ha quitado de Gastos de la Máquina %1 el gasto que se contabilizó mientras se "
                                                     "editaba:\n%2")
                                   .arg(m, lines.join(QLatin1Char('\n')));
                           }));
}

// No machine when the dataset is closed, or when it is empty and not inserting; otherwise the
// lookup of the record's Maquina.
std::optional<BreakdownMachine> BreakdownEditor::machine()
{
    if (!ds_.isActive() || (ds_.isEmpty() && ds_.state() != DsState::Insert))
        return std::nullopt;
    return breakdownMachine(s_, ds_.field(QStringLiteral("Maquina")).asString());
}

// Outside editing nothing is computed and leaving is allowed. Otherwise the result is that of
// calculaPruebas, which is false while a counter it needs is null.
bool BreakdownEditor::leave(Left field)
{
    if (!ds_.isEditing())
        return true;
    // For a machine with exit counters, leaving the final entry field computes nothing; the
    // computation waits for the exit counter.
    if (field == Left::FinalEntry) {
        const auto m = machine();
        // Machines with an exit counter compute when that one is left.
        if (m && m->hasExitCounter())
            return true;
    }
    return calculaPruebas();
}

// Computes the steps and the difference from the counters. The steps are PasosE = C2Entrada −
// CEntrada, and diferencia = paso × PasosE. A machine with exit counters also subtracts libN3 ×
// PasosS and adds LibreCur. For example, paso 0.20 and entry counters 1000 to 1250 give 250 steps,
// worth 50.00; exit counters 300 to 340 with libN3 0.50 subtract 20.00; LibreCur 5.00 brings the
// difference to 35.00.
bool BreakdownEditor::calculaPruebas()
{
    const auto m = machine();
    const bool both = m && m->hasExitCounter();
    QStringList needed{QStringLiteral("CEntrada"), QStringLiteral("C2Entrada")};
    if (both)
        needed << QStringLiteral("CSalida") << QStringLiteral("C2Salida");
    // A null counter that is needed returns false, and nothing is written.
    for (const QString &f : needed)
        if (ds_.isNull(f))
            return false;
    // An unknown machine, or one whose Activo is not "SI", accepts the counters without computing
    // anything.
    if (!m || m->activo != QLatin1String("SI"))
        return true;
    auto num = [this](const char *f) { return ds_.field(QString::fromLatin1(f)).asFloat(); };
    const double pasosE = num("C2Entrada") - num("CEntrada");
    ds_.setValue(QStringLiteral("PasosE"), pasosE);
    Money diferencia = m->paso * pasosE;
    if (both) {
        const double pasosS = num("C2Salida") - num("CSalida");
        ds_.setValue(QStringLiteral("PasosS"), pasosS);
        diferencia -= m->libN3 * pasosS;
        if (!ds_.isNull(QStringLiteral("LibreCur")))
            diferencia += ds_.field(QStringLiteral("LibreCur")).asMoney();
    }
    ds_.setValue(QStringLiteral("Diferencia"), QVariant::fromValue(diferencia));
    return true;
}

// Recomputes Tiempo from the record's arrival and departure.
void BreakdownEditor::departureLeft()
{
    ds_.setValue(QStringLiteral("Tiempo"), breakdownDuration(ds_.field(QStringLiteral("Llegada")).asTime(),
                                                             ds_.field(QStringLiteral("Salida")).asTime()));
}

// Passed to byLedger to say, for one ledger, which costs are posted already.
QString BreakdownEditor::postedAlready(const QString &maquina, const QStringList &posted)
{
    return QStringLiteral("El gasto de esta avería ya está contabilizado en Gastos de la Máquina %1:\n%2")
        .arg(maquina, posted.join(QLatin1Char('\n')));
}

bool BreakdownEditor::postCost()
{
    // Posted already (the ledger holds the row this button writes for it): said with the
    // question, so a second press posts again only when the user answers Yes knowing it.
    const bool open = ds_.isActive() && !(ds_.isEmpty() && ds_.state() != DsState::Insert);
    // Read only when there is a record; otherwise each value stays empty, and postable is false.
    const Money gasto = open ? ds_.field(QStringLiteral("Gasto")).asMoney() : Money();
    const QString maquina = open ? ds_.field(QStringLiteral("Maquina")).asString() : QString();
    const QDate fecha = open ? ds_.field(QStringLiteral("Fecha")).asDate() : QDate();
    const QString concepto = open ? QStringLiteral("GASTO AVERIA ") + ds_.field(QStringLiteral("Tipo")).asString() : QString();
    // Nothing is posted for a zero cost or a blank machine. The question is still asked, and the
    // method then returns false.
    const bool postable = open && !gasto.isZero() && !maquina.trimmed().isEmpty();
    // It writes the machine's expenses for this window's breakdown: both rights, read now.
    if (open)
        requireCostRights();
    const QString identity = open ? ds_.field(QStringLiteral("Identidad")).asString() : QString();
    const std::vector<PostedCost> posted = postable ? postedCosts(s_.db(), identity) : std::vector<PostedCost>();
    const QString ask = QString::fromUtf8(AskCost);
    if (!s_.msg().confirm(posted.empty() ? ask : byLedger(posted, postedAlready) + QStringLiteral("\n\n") + ask))
        return false;
    if (!postable)
        return false;
    // The breakdown's next post of its cost after an unanswered commit is that save's again:
    // found stored, it is told, with what is typed otherwise, and never posted again in silence.
    // Told once: posted again, it is another cost.
    QVariantMap breakdown;
    // The breakdown's key fields, together with the values typed now, are what settle_ compares
    // against an earlier save whose answer was lost.
    for (const char *k : {"Cliente", "Fecha", "Hora", "Maquina"})
        breakdown.insert(QLatin1String(k), ds_.value(QLatin1String(k)));
    const auto found = settle_.storedBefore(breakdown, {{QStringLiteral("Máquina"), maquina},
                                                        {QStringLiteral("Fecha"), formatDate(fecha)},
                                                        {QStringLiteral("Concepto"), concepto},
                                                        {QStringLiteral("Gasto"), gasto.toString()}});
    // Not stored (a row under its number is another's): it is posted now.
    if (found && !found->own)
        settle_.forget();
    else if (found) {
        // Forgotten in both found branches, so the earlier save is consulted only once.
        settle_.forget();
        if (found->retyped)
            throw UserError(QStringLiteral("El gasto de la avería ya estaba contabilizado, con otros valores:\n\n%1\n\nNo se ha "
                                           "contabilizado lo escrito después; contabilícelo otra vez para guardarlo como otro gasto.")
                                .arg(SaveSettle::otherwiseLines(found->otherwise)));
        // Typed as it was sent: what differs is another workstation's change since, which stands.
        const QString already = QStringLiteral("El gasto de la avería ya estaba contabilizado: no se ha guardado de nuevo.");
        s_.msg().information(found->otherwise.empty() ? already
                                                      : already + QStringLiteral(" Otro puesto lo ha cambiado después:\n\n")
                                                            + SaveSettle::otherwiseLines(found->otherwise));
        return true;
    }
    // A breakdown stored before breakdowns had an identity is given one now, so its costs are its.
    QString own = identity;
    // The rows need an identity to name. While browsing, the record is edited and posted at once
    // to store it. While editing, it is stored with the edit; should that edit be cancelled,
    // postedThisEdit_ still holds this identity, so the rows go with it.
    if (own.isEmpty()) {
        own = newIdentity();
        const bool browsing = !ds_.isEditing();
        if (browsing)
            ds_.edit();
        ds_.setValue(QStringLiteral("Identidad"), own);
        if (browsing)
            ds_.post();
    }
    Database &db = s_.db();
    // Under the machine's ledger locks until the end of the transaction; the check below and the
    // insert see the same ledger.
    Transaction t(db);
    db.lockAllUntilEnd(machines::machineLocks(maquina));
    // Posted on another workstation while the question waited: the answer did not know it.
    if (const std::vector<PostedCost> now = postedCosts(db, own); now.size() > posted.size())
        throw UserError(byLedger(now, postedAlready)
                        + QStringLiteral("\n\nSe ha contabilizado desde otro puesto mientras se preguntaba: no se ha contabilizado "
                                         "de nuevo. Si es otro gasto, contabilícelo otra vez."));
    // The balance is first written as the last balance plus this cost, and then set right by the
    // recomputation below.
    const Money saldo = machines::lastLedgerBalance(db, QStringLiteral("GastosMaq"), maquina) + gasto;
    SqlQuery ins(db, QStringLiteral("INSERT INTO GastosMaq (Maquina, Fecha, Concepto, Debe, Saldo, Averia) VALUES (:m, :f, :c, :d, :s, :a)"));
    ins.bind(QStringLiteral(":m"), maquina)
        .bind(QStringLiteral(":a"), own)
        .bind(QStringLiteral(":f"), fecha)
        .bind(QStringLiteral(":c"), concepto)
        .bind(QStringLiteral(":d"), gasto.toDouble())
        .bind(QStringLiteral(":s"), saldo.toDouble())
        .exec(QStringLiteral("guardando en GastosMaq"));
    // The server's number for the row: settle_ marks it, and postedThisEdit_ keeps it so that a
    // cancel can find the row.
    const QVariant id = ins.lastInsertId();
    // An older breakdown's row lands before later ones: their balances follow.
    machines::recomputeLedgerBalance(db, QStringLiteral("GastosMaq"), maquina);
    // The number the server gave the row is the save's; what the window shows of it is named
    // against what is typed, should another workstation change it before a retry reads it.
    settle_.mark(QStringLiteral("GastosMaq"), {{QStringLiteral("Id"), id}}, [](const QVariantMap &row) {
        return QVariantMap{{QStringLiteral("Máquina"), row.value(QStringLiteral("Maquina")).toString()},
                           {QStringLiteral("Fecha"), formatDate(row.value(QStringLiteral("Fecha")).toDate())},
                           {QStringLiteral("Concepto"), row.value(QStringLiteral("Concepto")).toString()},
                           {QStringLiteral("Gasto"), Money::fromDb(row.value(QStringLiteral("Debe"))).toString()}};
    });
    // Posted while the breakdown is being typed: it goes with the typing if that is dropped,
    // also when its commit's answer is lost (stored or not, it is known by its identity).
    if (ds_.isEditing())
        postedThisEdit_.push_back({id.toLongLong(), own});
    // settle_ commits the transaction, together with the mark made above.
    settle_.commit(t);
    return true;
}

// No URL without a record, or when either coordinate is zero, which is what onNew stores.
QUrl BreakdownEditor::locationUrl()
{
    if (!ds_.isActive() || ds_.isEmpty())
        return {};
    const double lat = ds_.field(QStringLiteral("Latitud")).asFloat();
    const double lon = ds_.field(QStringLiteral("Longitud")).asFloat();
    if (lat == 0 || lon == 0)
        return {};
    // Trailing slashes are stripped from the ServidorWeb setting, so the path joins it with a
    // single slash.
    QString host = s_.paths().setting(QStringLiteral("ServidorWeb")).trimmed();
    while (host.endsWith(QLatin1Char('/')))
        host.chop(1);
    QUrl url(QStringLiteral("http://") + host + QStringLiteral("/geolocalizar.html"));
    QUrlQuery q;
    // Fifteen significant digits keep the coordinates at the precision of a double.
    q.addQueryItem(QStringLiteral("latitud"), QString::number(lat, 'g', 15));
    q.addQueryItem(QStringLiteral("longitud"), QString::number(lon, 'g', 15));
    q.addQueryItem(QStringLiteral("descrip"), QStringLiteral("\"AVERÍA\" "));
    // The query is encoded in full and set in strict mode; the description goes as written, quotes
    // and trailing space included.
    url.setQuery(q.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return url;
}

namespace {
// A blank machine code gives an empty model without a query.
QString modelOf(Session &s, const QString &maquina)
{
    if (maquina.trimmed().isEmpty())
        return {};
    return scalar(s.db(), QStringLiteral("SELECT Modelo FROM MAQUINAS WHERE Codigo = :c"), {{QStringLiteral(":c"), maquina}})
        .toString();
}
} // namespace

// The mail body, one line per item joined with CR LF, with a blank line before the detail. For
// example: AVERÍA / TIPO: HOPPER / CLIENTE: 12 Bar Sol / MAQUINA: 7 model / (blank) / DETALLE:
// text.
QString BreakdownEditor::mailBody()
{
    auto f = [this](const char *name) { return ds_.field(QString::fromLatin1(name)).asString(); };
    const QString cliente = f("Cliente");
    const QString local = scalar(s_.db(), QStringLiteral("SELECT Local FROM Clientes WHERE Codigo = :c"),
                                 {{QStringLiteral(":c"), cliente}}).toString();
    const QStringList lines{QStringLiteral("AVERÍA"),
                            QStringLiteral("   TIPO:    ") + f("Tipo"),
                            QStringLiteral("   CLIENTE: ") + cliente + QLatin1Char(' ') + local,
                            QStringLiteral("   MAQUINA: ") + f("Maquina") + QLatin1Char(' ') + modelOf(s_, f("Maquina")),
                            QString(),
                            QStringLiteral("   DETALLE: ") + f("Detalle")};
    return lines.join(QStringLiteral("\r\n"));
}

// The memo for the device's record: the machine and its model, then the kind, then the detail.
QString BreakdownEditor::deviceMemo()
{
    auto f = [this](const char *name) { return ds_.field(QString::fromLatin1(name)).asString(); };
    const QString text = QStringLiteral("MAQ: ") + f("Maquina") + QLatin1Char(' ') + modelOf(s_, f("Maquina"))
                         + QLatin1Char('\n') + f("Tipo") + QLatin1Char('\n') + f("Detalle");
    // The whole memo goes on the record's one line.
    return text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n"))).join(QLatin1Char('#'));
}

// Each text field of the filter adds an equality only when it is not empty, and each date only
// when it is valid; the values go in as positional binds. `qualifier` prefixes every column, and
// `binds` is replaced with the condition's own.
QString breakdownCondition(const BreakdownFilter &f, QVariantMap &binds, const QString &qualifier)
{
    SqlCondition c;
    auto text = [&](const char *column, const QString &value) {
        if (!value.isEmpty())
            c.add(QStringLiteral("%1%2 = ?").arg(qualifier, QLatin1String(column)), {value});
    };
    text("Estado", f.estado);
    if (f.desde.isValid())
        c.add(qualifier + QStringLiteral("Fecha >= ?"), {f.desde});
    if (f.hasta.isValid())
        c.add(qualifier + QStringLiteral("Fecha <= ?"), {f.hasta});
    text("Tipo", f.tipo);
    text("Cliente", f.cliente);
    text("Maquina", f.maquina);
    text("Tecnico", f.tecnico);
    binds = c.binds();
    return c.text();
}

// The left joins keep breakdowns whose machine or client has no row. The WHERE is added only for a
// non-empty condition, and the list runs by date, then by time.
QString breakdownListingSql(const BreakdownFilter &f, QVariantMap &binds)
{
    const QString where = breakdownCondition(f, binds, QStringLiteral("Ave."));
    return QStringLiteral("SELECT Ave.*, M.Modelo AS Modelo, C.Local AS NomLocal FROM Averias Ave "
                          "LEFT JOIN MAQUINAS M ON M.Codigo = Ave.Maquina LEFT JOIN Clientes C ON C.Codigo = Ave.Cliente")
           + (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where)
           + QStringLiteral(" ORDER BY Ave.Fecha, Ave.Hora");
}

} // namespace ravelmon::service
