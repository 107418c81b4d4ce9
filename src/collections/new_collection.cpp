/*
 * Runs the entry of one new collection in the window. The constructor opens a private in-memory
 * SQLite database that holds the entry's own counter reading (ContadoresGPRS) and cash count
 * (Arqueos), and it empties the shared Reca working table. pick starts an entry by appending a
 * Reca row filled from the picked machine, the client and the date, then computes its days.
 * readingLeft, jReadingLeft and amountsLeft run the arithmetic steps as fields are left, and fetch
 * stores the telemetry counters in the private database. save passes the row, those private rows
 * and the entry's settings to CollectionSave, unless SaveSettle finds the key stored already.
 * Every action except pick needs an entry under way, which pick itself refuses; goIdle ends every
 * entry and drops its private rows.
 */
#include "new_collection.h"

#include <QScopeGuard>
#include <algorithm>
#include <QSqlRecord>

#include "collections/cash_count.h"
#include "collections/collection_arithmetic.h"
#include "collections/collection_save.h"
#include "machines/machine_ledgers.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/dates.h"
#include "platform/errors.h"
#include "platform/guarded.h"
#include "platform/message_box.h"
#include "platform/save_settle.h"
#include "platform/session.h"
#include "platform/sql_dialect.h"
#include "telemetry/remote_telemetry.h"
#include "telemetry/telemetry_connection.h"

namespace ravelmon::collections {

namespace {

// Writes up to ten significant digits with a decimal comma, as the multi-counter captions show
// them: 0.2 becomes "0,2" and 1 becomes "1".
QString plainNumber(double v)
{
    return QString::number(v, 'g', 10).replace(QLatin1Char('.'), QLatin1Char(','));
}

} // namespace

// own_ is built with the session's schema so ContadoresGPRS and Arqueos can be created there with
// their shared layout. Every other helper works on the main database.
NewCollectionEntry::NewCollectionEntry(Session &s, Dataset &clientes, Dataset &maquinas)
    : s_(s), clientes_(clientes), maquinas_(maquinas), reca_(std::make_unique<Dataset>(s.db(), QStringLiteral("Reca"))),
      queries_(std::make_unique<SqlCollectionQueries>(s.db())),
      calc_(std::make_unique<CollectionArithmetic>(*queries_, s.msg())),
      server_(std::make_unique<telemetry::TelemetryConnection>(s, QStringLiteral("ConexionTelemetriaTemporal"))),
      settle_(std::make_unique<SaveSettle>(s.db())),
      own_(std::make_unique<Database>(QStringLiteral("RecaudacionEnCurso"),
                                      DbConfig{QStringLiteral("QSQLITE"), QStringLiteral(":memory:")}, &s.schema()))
{
    // fetch reads through source_, which by default asks the telemetry server through server_.
    source_ = [this](const QString &m, const QDate &d, const QTime &t) { return readFromServer(*server_, m, d, t); };
    own_->open();
    for (const char *table : {"ContadoresGPRS", "Arqueos"})
        own_->ensureTable(s.schema().get(QLatin1String(table)));
    // Showing the window: an empty working table, idle, the two-counter panel.
    execute(s_.db(), QStringLiteral("DELETE FROM Reca"));
    goIdle();
}

// closing can throw UserError while emptying Reca. It is swallowed here because a destructor must
// not throw.
NewCollectionEntry::~NewCollectionEntry()
{
    try {
        closing();
    } catch (const UserError &) {
        // Going away: the working table is emptied again at the next showing.
    }
}

std::optional<CoinReading> NewCollectionEntry::readFromServer(telemetry::TelemetryConnection &server, const QString &machine,
                                                              const QDate &d, const QTime &t)
{
    // The guard closes the connection on every way out, including a read that finds nothing or
    // throws.
    const auto closed = qScopeGuard([&server] { server.close(); });
    server.configureForCounters();
    const auto r = server.read([machine, d, t](Database &db) { return telemetry::RemoteTelemetry(db).lastReadingAtOrBefore(machine, d, t); });
    // No reading at or before the given date and time gives nullopt. Otherwise only the four
    // counters are copied out.
    if (!r)
        return std::nullopt;
    CoinReading out;
    out.entrada = r->contEntrada;
    out.salida = r->contSalida;
    out.ent = r->ent;
    out.pagadas = r->pagadas;
    return out;
}

bool NewCollectionEntry::entering() const
{
    // True only while Reca holds the appended row of an entry. Once that row is canceled or
    // closed, the actions below return at once.
    return reca_->isActive() && reca_->state() == DsState::Insert;
}

QVariantMap NewCollectionEntry::machineRecord() const
{
    // While an entry is under way this is the machine as picked (later refreshed by figuresNow),
    // so moving the list's cursor does not change the figures. When idle it is the list's current
    // row.
    return entering() && !pickedMachine_.isEmpty() ? pickedMachine_ : maquinas_.currentRecord();
}

QVariantMap NewCollectionEntry::collectionKey() const
{
    QVariantMap key;
    // Date, client and machine are the key under which SaveSettle looks for a collection stored
    // already.
    for (const char *c : {"Fecha", "CodLocal", "Maquina"})
        key.insert(QLatin1String(c), reca_->value(QLatin1String(c)));
    return key;
}

QVariantMap NewCollectionEntry::typedValues() const
{
    // What the window computes from these (days, payout, split) is left out: it follows them.
    QVariantMap values;
    // Each typed column is taken as its display text.
    for (const QString &c : CollectionSave::typedColumns())
        values.insert(c, reca_->field(c).displayText());
    // A repayment only when typed: another's collection found under the key is told without it.
    if (!repayment_.isZero())
        values.insert(QStringLiteral("Devolución Préstamo"), repayment_.toString());
    return values;
}

QVariantMap NewCollectionEntry::ownRow(const QString &table) const
{
    // The table name goes into the SQL text, so the dialect quotes it.
    SqlQuery q(*own_, QStringLiteral("SELECT * FROM %1").arg(own_->dialect().quoteName(table)));
    q.exec(QStringLiteral("leyendo %1 de la recaudación").arg(table));
    // An empty map when the table has no row, for example when no counters were fetched.
    return q.next() ? q.row() : QVariantMap();
}

void NewCollectionEntry::dropOwnRows()
{
    // Emptied between entries, so one entry's counters or count never reach the next.
    for (const char *table : {"ContadoresGPRS", "Arqueos"})
        execute(*own_, QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
}

void NewCollectionEntry::goIdle()
{
    // Edits are canceled before the close, so an unfinished appended row is never written.
    if (reca_->isActive()) {
        if (reca_->isEditing())
            reca_->cancel();
        reca_->close();
    }
    windowTag_ = 0;
    reading_ = {};
    dropOwnRows();
    pickedMachine_.clear();
    settle_->forget();
    // Refreshed so the list shows each machine's readings as they are stored now.
    if (maquinas_.isActive())
        maquinas_.refresh();
}

bool NewCollectionEntry::pick(const QDate &fecha, const QString &horaText)
{
    // Does nothing, returning false, while an entry is under way or when the client has no
    // machines.
    if (entering() || maquinas_.isEmpty())
        return false;
    // An empty time is the time of the pick; a half-typed one is completed as typed; one that
    // is not an hour is refused, never replaced.
    const std::optional<QTime> typed = parseTypedTime(horaText);
    if (!typed) {
        s_.msg().warning(notAnHour(horaText));
        return false;
    }
    // The machine as stored now, not as the list read it: another workstation may have
    // collected it since, and its last readings are what this gross counts from.
    if (maquinas_.state() == DsState::Browse) {
        const QString chosen = maquinas_.value(QStringLiteral("Codigo")).toString();
        // The refresh may move the cursor, so the chosen code is located again. When it cannot be
        // found, nothing is picked.
        maquinas_.refresh();
        if (maquinas_.value(QStringLiteral("Codigo")).toString() != chosen && !maquinas_.locate(QStringLiteral("Codigo"), chosen))
            return false;   // gone from the client meanwhile: the list shows it so
    }
    // The previous entry's reading and private rows go before the new entry starts.
    reading_ = {};
    dropOwnRows();
    pickDate_ = fecha;
    const QVariantMap m = machineRecord();
    pickedMachine_ = m;
    const QString maquina = m.value(QStringLiteral("Codigo")).toString();
    const QString local = clientes_.value(QStringLiteral("Codigo")).toString();

    // Reca is emptied before it is opened, so the dataset holds only this new row.
    execute(s_.db(), QStringLiteral("DELETE FROM Reca"));
    reca_->open();
    reca_->append();
    // An empty typed time (an invalid QTime) takes the clock's time at the pick.
    const QTime hora = typed->isValid() ? *typed : s_.clock().now().time();
    Dataset &r = *reca_;
    r.setValue(QStringLiteral("Fecha"), fecha);
    // Milliseconds are dropped, so 10:30:15.250 becomes 10:30:15.
    r.setValue(QStringLiteral("Hora"), QTime(hora.hour(), hora.minute(), hora.second()));
    r.setValue(QStringLiteral("CodLocal"), local);
    r.setValue(QStringLiteral("Maquina"), maquina);
    r.setValue(QStringLiteral("Dispositivo"), QString(QLatin1String("")));
    for (const char *c : {"Entrada", "Salida", "Diferencia", "Premios"})
        r.setValue(QLatin1String(c), 0.0);

    // The key taken: whatever is stored for it stays as it is.
    if (CollectionSave(s_.db()).isStored(maquina, fecha, local)) {
        s_.msg().information(Existing);
        goIdle();
        return false;
    }

    // The jackpot is shown only for a machine whose PorcenJack is above zero.
    jackpotShown_ = Money::fromDb(m.value(QStringLiteral("PorcenJack"))) > Money();
    jackpotText_ = QStringLiteral("0");
    const QVariant grupo = scalar(s_.db(), QStringLiteral("SELECT GrupoModelo FROM Modelos WHERE Codigo = :c"),
                                  {{QStringLiteral(":c"), m.value(QStringLiteral("Modelo"))}});
    // GrupoModelo is set only when the machine's model is found in Modelos.
    if (grupo.isValid())
        r.setValue(QStringLiteral("GrupoModelo"), grupo);
    r.setValue(QStringLiteral("Margen"), m.value(QStringLiteral("Margen")));
    for (const char *c : {"EurBruto", "EurTasas", "EurLocal", "EurEmpresa", "Picos", "Fijo", "Bote", "Ajuste", "Varios",
                          "TPendiente", "TasaPdte", "Faltas", "Iva"})
        r.setValue(QLatin1String(c), 0.0);
    for (const char *c : {"Recaudador", "Zona", "Comercial"})
        r.setValue(QLatin1String(c), clientes_.value(QLatin1String(c)));
    for (const char *c : {"Empresa", "Tipo", "Modelo"})
        r.setValue(QLatin1String(c), m.value(QLatin1String(c)));

    // Needs the date, client and machine set above.
    computeDays();

    // By default the panel is B with focus on the new Entrada. A multi-counter machine with 1 to 3
    // counters gets panel J1 to J3, with one caption per counter taken from Paso, PasoAJ2 and
    // PasoAJ3. For example, n=2 with Paso 0.2 and PasoAJ2 1 gives "Cont. 0,2" and "Cont. 1". Any
    // other count keeps panel B with no captions and no focus.
    panel_ = CounterPanel::B;
    captions_.clear();
    focus_ = EntryFocus::NewEntrada;
    const MachineData md = MachineData::fromRecord(m);
    if (md.isMultiCounter()) {
        const int n = m.value(QStringLiteral("NContadores")).toInt();
        focus_ = EntryFocus::None;
        if (n >= 1 && n <= 3) {
            panel_ = n == 1 ? CounterPanel::J1 : n == 2 ? CounterPanel::J2 : CounterPanel::J3;
            const char *steps[] = {"Paso", "PasoAJ2", "PasoAJ3"};
            for (int i = 0; i < n; ++i)
                captions_ << QStringLiteral("Cont. ") + plainNumber(Money::fromDb(m.value(QLatin1String(steps[i]))).toDouble());
            focus_ = EntryFocus::FirstJCounter;
        }
    }
    return true;
}

void NewCollectionEntry::computeDays()
{
    CollectionData c = CollectionData::fromRecord(reca_->currentRecord());
    // Records the rounding setting in force when the days were computed. save sends this recorded
    // value, not the setting at save time.
    pickRoundedTaxes_ = roundTaxes_;
    const DaysOutcome d = calc_->verDias(c, MachineData::fromRecord(machineRecord()),
                                         ClientData::fromRecord(clientes_.currentRecord()), roundTaxes_);
    // Only the VerDias outputs are written back, so the other fields of the row stay as they are.
    c.writeTo(*reca_, CollectionArithmetic::outputs(CollectionArithmetic::Step::VerDias));
    // The window tag from the days goes to the save, and figuresNow replaces it.
    windowTag_ = d.windowTag;
}

void NewCollectionEntry::readingLeft()
{
    if (!entering())
        return;
    CollectionData c = CollectionData::fromRecord(reca_->currentRecord());
    const GrossOutcome g = calc_->verBruto(c, MachineData::fromRecord(machineRecord()));
    c.writeTo(*reca_, CollectionArithmetic::outputs(CollectionArithmetic::Step::VerBruto));
    // The jackpot text is kept only for display.
    jackpotText_ = g.jackpotText;
}

void NewCollectionEntry::jReadingLeft()
{
    if (!entering())
        return;
    CollectionData c = CollectionData::fromRecord(reca_->currentRecord());
    calc_->verBrutoJ(c, MachineData::fromRecord(machineRecord()));
    c.writeTo(*reca_, CollectionArithmetic::outputs(CollectionArithmetic::Step::VerBrutoJ));
}

void NewCollectionEntry::amountsLeft()
{
    if (!entering())
        return;
    const MachineData m = MachineData::fromRecord(machineRecord());
    const ClientData client = ClientData::fromRecord(clientes_.currentRecord());
    CollectionData c = CollectionData::fromRecord(reca_->currentRecord());
    {
        // The difference's queries and the split's table read as one, let go before the row
        // is written (the split reads none of what the difference writes to it).
        const ReadTogether reads(*queries_);
        calc_->verDifer(c, m, client);
        calc_->verReparto(c, m, client);
    }
    // Written in this order, so a column that both steps output keeps the split's value.
    c.writeTo(*reca_, CollectionArithmetic::outputs(CollectionArithmetic::Step::VerDifer));
    c.writeTo(*reca_, CollectionArithmetic::outputs(CollectionArithmetic::Step::VerReparto));
}

bool NewCollectionEntry::fetch()
{
    if (!entering())
        return false;
    // The user is asked before anything is read. A machine without an IMEI is refused without
    // contacting the server.
    if (!s_.msg().confirm(AskFetch))
        return false;
    const QVariantMap m = machineRecord();
    if (m.value(QStringLiteral("IMEI")).toString().trimmed().isEmpty()) {
        s_.msg().warning(NoBoard);
        return false;
    }
    const QString maquina = reca_->value(QStringLiteral("Maquina")).toString();
    const QString local = reca_->value(QStringLiteral("CodLocal")).toString();
    const QDate fecha = reca_->value(QStringLiteral("Fecha")).toDate();
    const QTime hora = reca_->field(QStringLiteral("Hora")).asTime();
    bool stored = false;
    // guarded reports any error itself, and ran is then false. stored stays false when one of the
    // warnings inside stops the fetch.
    const bool ran = guarded(s_.msg(), [&] {
        const std::optional<CoinReading> r = source_(maquina, fecha, hora);
        if (!r) {
            s_.msg().warning(NoReading);
            return;
        }
        // What is stored already under the place the counters would take tells the user now; the
        // save decides again, holding the machine. Nothing shared is written here.
        Database &db = s_.db();
        const std::optional<QString> holder = CoinCounters(db).holder(maquina, fecha);
        // Counters already held at that machine and date by another client stop the fetch.
        if (holder && *holder != local) {
            s_.msg().warning(CountersOfAnotherClient);
            return;
        }
        if (CollectionSave(db).isStored(maquina, fecha, local)) {
            s_.msg().warning(CountersOfAStoredCollection);
            return;
        }
        const QVariant revisado = m.value(QStringLiteral("FechaRevisado"));
        // Stored only in the private database, with FechaRevisado when the machine has one. save
        // later reads them back as req.counters.
        CoinCounters(*own_).storeForNewCollection(maquina, local, fecha, hora, *r,
                                                  revisado.isNull() ? std::nullopt : std::optional<QDate>(revisado.toDate()));
        reading_ = *r;
        stored = true;
    });
    if (!ran || !stored)
        return false;
    // Entrada and Salida come from the reading, and the gross is recomputed as if the user had
    // left the field. Focus then moves to the gross amount.
    reca_->setValue(QStringLiteral("Entrada"), double(reading_.entrada));
    reca_->setValue(QStringLiteral("Salida"), double(reading_.salida));
    readingLeft();
    focus_ = EntryFocus::ImporteBruto;
    return true;
}

QString NewCollectionEntry::repaymentKept(Money repayment)
{
    // A zero repayment adds nothing. Otherwise it is a sentence naming the amount.
    if (repayment.isZero())
        return {};
    return QStringLiteral(" La devolución de préstamo de %1 que se guardó con ella no se ha anotado de nuevo.").arg(repayment.toString());
}

bool NewCollectionEntry::save()
{
    if (!entering())
        return false;
    SaveRequest req;
    req.windowTag = windowTag_;
    req.repayment = repayment_;
    req.repaymentDate = pickDate_;
    req.reading = reading_;
    req.machines = &maquinas_;
    req.settle = settle_.get();
    req.asks = &s_.msg();
    req.roundTaxes = pickRoundedTaxes_;
    req.figuresNow = [this](const QVariantMap &c, int tag, const QStringList &warnings) { figuresNow(c, tag, warnings); };
    QString told;   // what the save says once done
    // A failure leaves every table as it was and the entry on screen, with its own rows.
    if (!guarded(s_.msg(), [&] {
            // The private rows are read inside guarded, so a failure there is reported like any
            // other.
            req.counters = ownRow(QStringLiteral("ContadoresGPRS"));
            req.cashCount = ownRow(QStringLiteral("Arqueos"));
            // When the key already holds a collection there are four cases. Another's collection
            // is always refused, listing the values that differ or saying they are the same. One
            // deleted since is only told, and the entry ends. One of our own that was retyped with
            // differences is refused. Otherwise it is told as stored already, with the changes
            // made since. In none of these cases is anything saved.
            if (const auto found = settle_->storedBefore(collectionKey(), typedValues())) {
                const QString lines =
                    SaveSettle::otherwiseLines(found->otherwise, [this](const QString &f) { return reca_->captionOf(f); });
                if (!found->own)
                    throw UserError(StoredByAnother
                                    + (lines.isEmpty() ? QStringLiteral(", con los mismos valores.")
                                                       : QStringLiteral(", con otros valores:\n\n") + lines)
                                    + QStringLiteral("\n\n") + StoredByAnotherEnd);
                if (found->deleted) {
                    told = DeletedSince + repaymentKept(repayment_);
                    return;
                }
                if (found->retyped && !lines.isEmpty())
                    throw UserError(StoredOtherwise + QStringLiteral("\n\n") + lines + QStringLiteral("\n\n") + StoredOtherwiseEnd);
                // Typed as it was sent: what differs is another workstation's change since, which stands.
                told = lines.isEmpty() ? StoredAlready : StoredAlready + QLatin1Char(' ') + ChangedSince + QStringLiteral("\n\n") + lines;
                return;
            }
            // Not stored after an unanswered commit, nor another's under its key: saved now, with
            // the entry's own counters and count.
            told = CollectionSave(s_.db()).save(*reca_, req).message;
        }))
        return false;
    // Only after success are the repayment and the caption flags reset and the entry ended. A
    // refusal keeps everything on screen.
    repayment_ = Money();
    jackpotShown_ = false;
    repaymentShown_ = false;
    if (!told.isEmpty())
        s_.msg().information(told);
    goIdle();
    return true;
}

void NewCollectionEntry::cancel()
{
    // Nothing to do when no Reca row is open.
    if (!reca_->isActive())
        return;
    // The entry's own rows go with it; nothing shared is touched.
    goIdle();
}

// The save calls this through req.figuresNow with the figures it computed. The nine shown fields
// are compared by display text before and after the computed values are set. When none differ it
// returns and the save goes on. Otherwise it throws a UserError that starts with the save's
// warnings and lists lines such as "<caption>: se mostraba 100, ahora 120". The save then stops,
// and the row keeps the new figures for the user to see.
void NewCollectionEntry::figuresNow(const QVariantMap &computed, int windowTag, const QStringList &warnings)
{
    // The figures the window shows of the collection.
    static const char *const shown[] = {"EurBruto", "EurTasas", "Diferencia", "Pruebas",   "Premios",
                                        "DiasMedias", "MediaDia", "EurEmpresa", "EurLocal"};
    QStringList before;
    for (const char *f : shown)
        before << reca_->field(QLatin1String(f)).displayText();
    for (auto it = computed.begin(); it != computed.end(); ++it)
        reca_->setValue(it.key(), it.value());
    windowTag_ = windowTag;
    QStringList lines;
    for (size_t i = 0; i < std::size(shown); ++i) {
        const QString field = QLatin1String(shown[i]);
        const QString now = reca_->field(field).displayText();
        if (now != before[int(i)])
            lines << QStringLiteral("%1: se mostraba %2, ahora %3")
                         .arg(reca_->captionOf(field).trimmed(), before[int(i)].isEmpty() ? QStringLiteral("(vacío)") : before[int(i)],
                              now.isEmpty() ? QStringLiteral("(vacío)") : now);
    }
    if (lines.isEmpty())
        return;
    // The machine's last readings as stored now, beside the figures that count from them.
    if (maquinas_.state() == DsState::Browse) {
        // Only when the list is browsing, and the picked machine is replaced only when the cursor
        // is still on it.
        maquinas_.refresh();
        // Counted from now on from the machine as stored, as the save just counted.
        if (maquinas_.value(QStringLiteral("Codigo")) == pickedMachine_.value(QStringLiteral("Codigo")))
            pickedMachine_ = maquinas_.currentRecord();
    }
    QStringList text = warnings;
    text << FiguresChanged + QLatin1Char('\n') + lines.join(QLatin1Char('\n')) << FiguresChangedEnd;
    throw UserError(text.join(QStringLiteral("\n\n")));
}

bool NewCollectionEntry::requestClose()
{
    // Refused while an entry is under way: the user is shown Unfinished and the window stays open.
    if (entering()) {
        s_.msg().show(Unfinished, MsgKind::Confirmation, MsgButtons::Ok);
        return false;
    }
    closing();
    return true;
}

// Unlike goIdle, this leaves the private rows and the picked machine alone and only closes and
// empties Reca.
void NewCollectionEntry::closing()
{
    if (reca_->isActive()) {
        if (reca_->isEditing())
            reca_->cancel();
        reca_->close();
    }
    execute(s_.db(), QStringLiteral("DELETE FROM Reca"));
}

void NewCollectionEntry::toggleLocalCaption()
{
    // Both captions follow the repayment flag, so they always show or hide together.
    const bool show = !repaymentShown_;
    repaymentShown_ = show;
    jackpotShown_ = show;
}

} // namespace ravelmon::collections
