#include "collection_save.h"

#include "collections/collection_arithmetic.h"
#include "collections/collection_copy.h"
#include "invoicing/income_expense_book.h"
#include "machines/hopper_ledger.h"
#include "machines/machine_ledgers.h"
#include "parties/ledger.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/errors.h"
#include "platform/message_box.h"
#include "platform/save_settle.h"

namespace ravelmon::collections {

namespace {

std::optional<Money> moneyOf(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    return Money::fromDb(v);
}

bool isNull(const QVariant &v) { return !v.isValid() || v.isNull(); }

// One of the rows an entry stores with its collection (its board counters, its cash count),
// under the table's key of machine and date: refused when another client's collection holds
// that place, else written over whatever stands there for this client.
void storeEntryRow(Database &db, const QString &table, const QString &machineColumn, const QVariantMap &row,
                   const QString &maquina, const QDate &fecha, const QString &codLocal, const QString &refusal)
{
    if (row.isEmpty())
        return;
    const QVariantMap key{{QStringLiteral(":m"), maquina}, {QStringLiteral(":f"), fecha}};
    const QString where = QStringLiteral(" WHERE %1 = :m AND Fecha = :f").arg(machineColumn);
    SqlQuery holder(db, QStringLiteral("SELECT CodLocal FROM %1").arg(table) + where);
    holder.bindAll(key).exec(QStringLiteral("leyendo %1").arg(table));
    if (holder.next() && !holder.value(0).toString().isEmpty() && holder.value(0).toString() != codLocal)
        throw UserError(refusal);
    execute(db, QStringLiteral("DELETE FROM %1").arg(table) + where, key);
    QVariantMap values;
    for (const auto &col : db.schema().get(table).columns())
        for (auto it = row.begin(); it != row.end(); ++it)
            if (it.key().compare(col.name, Qt::CaseInsensitive) == 0)
                values.insert(col.name, it.value());
    values.insert(machineColumn, maquina);
    values.insert(QStringLiteral("Fecha"), fecha);
    values.insert(QStringLiteral("CodLocal"), codLocal);
    insertRow(db, table, values);
}

// What the save reads of the machine, as stored now.
struct MachineNow {
    bool found = false;
    bool active = false;
    std::optional<Money> hopperAut;
    Money hopper, tasaPdte, importeTasa;
    QString tipoTasa;
    QVariant fechaRevisado;   // the last hopper check
};

// From the machine's row as the day step read it again, holding the machine.
MachineNow machineNow(const QVariantMap &row)
{
    MachineNow m;
    if (row.isEmpty())
        return m;
    m.found = true;
    m.active = row.value(QStringLiteral("Activo")).toString() == QLatin1String("SI");
    m.hopperAut = moneyOf(row.value(QStringLiteral("HopperAut")));
    m.hopper = Money::fromDb(row.value(QStringLiteral("Hopper")));
    m.tasaPdte = Money::fromDb(row.value(QStringLiteral("TasaPdte")));
    m.importeTasa = Money::fromDb(row.value(QStringLiteral("ImporteTasa")));
    m.tipoTasa = row.value(QStringLiteral("TipoTasa")).toString();
    m.fechaRevisado = row.value(QStringLiteral("FechaRevisado"));
    return m;
}

MachineNow readMachine(Database &db, const QString &codigo)
{
    SqlQuery q(db, QStringLiteral("SELECT Activo, HopperAut, Hopper, TasaPdte, ImporteTasa, TipoTasa, FechaRevisado FROM MAQUINAS "
                                  "WHERE Codigo = :c"));
    q.bind(QStringLiteral(":c"), codigo).exec(QStringLiteral("leyendo la máquina de la recaudación"));
    MachineNow m;
    if (!q.next())
        return m;
    m.found = true;
    m.active = q.value(0).toString() == QLatin1String("SI");
    m.hopperAut = moneyOf(q.value(1));
    m.hopper = Money::fromDb(q.value(2));
    m.tasaPdte = Money::fromDb(q.value(3));
    m.importeTasa = Money::fromDb(q.value(4));
    m.tipoTasa = q.value(5).toString();
    m.fechaRevisado = q.value(6).isNull() ? QVariant() : QVariant(q.value(6).toDate());
    return m;
}

// One record of `table` by its code, as a window's cursor reads it.
QVariantMap recordOf(Database &db, const QString &table, const QString &codigo)
{
    Dataset d(db, table);
    d.setFilter(QStringLiteral("Codigo = :c"), {{QStringLiteral(":c"), codigo}});
    d.open();
    return d.isEmpty() ? QVariantMap() : d.currentRecord();
}

// Keeps what the day step would show, to be shown only when its outcome is news.
class HeldMessages : public MessageBox {
public:
    MsgResult show(const QString &text, MsgKind kind, MsgButtons buttons) override
    {
        held.push_back({text, kind, buttons});
        return MsgResult::Ok;
    }
    std::optional<QString> askText(const QString &, const QString &, bool, const QString &) override { return std::nullopt; }
    struct Held {
        QString text;
        MsgKind kind;
        MsgButtons buttons;
    };
    std::vector<Held> held;
};

// What the window's day step gives when run again at the save.
struct DaysAgain {
    QVariantMap values;                      // the columns that replace the entry's
    std::vector<HeldMessages::Held> held;    // its questions, when its days are news
    QVariantMap machine;                     // the machine's row it read (empty: not found)
};

// The window's day step run again on the machine and the collections as stored now. When its
// days differ from the entry's (another workstation stored a collection of the machine since
// the pick), its questions are held for the caller and the values it computes, with the gross,
// difference and split that follow from them, replace the entry's; `windowTag` becomes its tag.
// When only the machine's readings differ from the pick's, the gross (when the readings gave
// it), payout, difference and split follow them. No values when the entry's days and readings stand.
DaysAgain daysAgain(Database &db, const Dataset &entry, const SaveRequest &request, int &windowTag)
{
    using Step = CollectionArithmetic::Step;
    const CollectionData typed = CollectionData::fromRecord(entry.currentRecord());
    const QVariantMap machine = recordOf(db, QStringLiteral("MAQUINAS"), typed.maquina);
    const MachineData m = MachineData::fromRecord(machine);
    const ClientData client = ClientData::fromRecord(recordOf(db, QStringLiteral("Clientes"), typed.codLocal));
    SqlCollectionQueries queries(db);
    HeldMessages held;
    CollectionArithmetic calc(queries, held);
    CollectionData c = typed;
    const DaysOutcome d = calc.verDias(c, m, client, request.roundTaxes);
    // Compared as the entry row holds them: amounts to their fourth decimal.
    const auto money = [](const Num &n) { return n ? std::optional(Money::fromDouble(*n)) : std::nullopt; };
    const bool daysStand = c.dias == typed.dias && c.diasMedias == typed.diasMedias && money(c.tasaPdte) == money(typed.tasaPdte)
                           && money(c.pruebas) == money(typed.pruebas);
    const bool picked = request.machines && request.machines->isActive()
                        && request.machines->value(QStringLiteral("Codigo")).toString() == typed.maquina;
    // The readings the gross counts from, as the pick saw them and as stored now (a correction
    // of the latest collection changes them).
    bool readingsStand = true;
    if (picked)
        for (const char *column : {"Entrada1", "Salida1", "EntradaAJ2", "EntradaAJ3"}) {
            const QVariant atPick = request.machines->value(QLatin1String(column)), now = machine.value(QLatin1String(column));
            readingsStand = readingsStand && isNull(atPick) == isNull(now) && atPick.toDouble() == now.toDouble();
        }
    DaysAgain out;
    out.machine = machine;
    if (daysStand && readingsStand)
        return out;
    QStringList columns;
    if (daysStand) {
        c = typed;   // the days and taxes stand as entered; only what the readings give moves
    } else {
        out.held = held.held;
        windowTag = d.windowTag;
        columns = CollectionArithmetic::outputs(Step::VerDias);
    }
    // A gross the entry's counter panel computed from the machine's readings at the pick is
    // computed again from those stored now; one typed over, or counted, stays.
    const int counters = machine.value(QStringLiteral("NContadores")).toInt();
    const Step gross = m.isMultiCounter() && counters >= 1 && counters <= 3 ? Step::VerBrutoJ : Step::VerBruto;
    const auto grossOf = [&](CollectionData &row, const MachineData &on) {
        if (gross == Step::VerBrutoJ)
            calc.verBrutoJ(row, on);
        else
            calc.verBruto(row, on);
    };
    bool grossFromReadings = false;
    if (picked) {
        CollectionData atPick = typed;
        grossOf(atPick, MachineData::fromRecord(request.machines->currentRecord()));
        grossFromReadings = money(atPick.eurBruto) == money(typed.eurBruto);
    }
    if (grossFromReadings) {
        grossOf(c, m);
        columns += CollectionArithmetic::outputs(gross);
    } else {
        // Whatever the gross came from, the payout counts from the readings: the gross keeps
        // its amount, the payout follows the machine's readings as stored now.
        CollectionData payout = c;
        grossOf(payout, m);
        c.premios = payout.premios;
        columns << QStringLiteral("Premios");
    }
    calc.verDifer(c, m, client);
    calc.verReparto(c, m, client);
    for (Step step : {Step::VerDifer, Step::VerReparto})
        columns += CollectionArithmetic::outputs(step);
    columns.removeDuplicates();
    out.values = c.values(columns);
    return out;
}

} // namespace

const QStringList &CollectionSave::typedColumns()
{
    static const QStringList columns{QStringLiteral("Zona"),      QStringLiteral("Recaudador"), QStringLiteral("Hora"),
                                     QStringLiteral("Entrada"),   QStringLiteral("Salida"),     QStringLiteral("EntradaAJ2"),
                                     QStringLiteral("EntradaAJ3"), QStringLiteral("EurBruto"),  QStringLiteral("EurTasas"),
                                     QStringLiteral("Fijo"),      QStringLiteral("Picos"),      QStringLiteral("Bote"),
                                     QStringLiteral("Ajuste"),    QStringLiteral("Varios"),     QStringLiteral("PicosReal")};
    return columns;
}

bool CollectionSave::hasLaterCollection(const QString &maquina, const QDate &fecha)
{
    SqlQuery q(db_, QStringLiteral("SELECT Fecha FROM Recauda WHERE Maquina = :m AND Fecha > :f") + db_.dialect().limit(1));
    q.bind(QStringLiteral(":m"), maquina).bind(QStringLiteral(":f"), fecha).exec(QStringLiteral("buscando recaudaciones posteriores"));
    return q.next();
}

bool CollectionSave::isStored(const QString &maquina, const QDate &fecha, const QString &codLocal)
{
    return scalar(db_, QStringLiteral("SELECT COUNT(*) FROM Recauda WHERE Fecha = :f AND CodLocal = :l AND Maquina = :m"),
                  {{QStringLiteral(":f"), fecha}, {QStringLiteral(":l"), codLocal}, {QStringLiteral(":m"), maquina}})
               .toInt()
           > 0;
}

SaveOutcome CollectionSave::save(const Dataset &entry, const SaveRequest &request)
{
    using namespace machines;
    const QString maquina = entry.value(QStringLiteral("Maquina")).toString();
    const QString codLocal = entry.value(QStringLiteral("CodLocal")).toString();
    const QString tipo = entry.value(QStringLiteral("Tipo")).toString();
    const QString recaudador = entry.value(QStringLiteral("Recaudador")).toString();
    const QDate fecha = entry.value(QStringLiteral("Fecha")).toDate();
    const QVariant hora = entry.value(QStringLiteral("Hora"));
    const bool withHopper = hopper::tipoConVales(tipo);

    SaveOutcome out;
    QStringList machineFieldsWritten;
    const auto storeMachine = [&](const QVariantMap &values) {
        storeMachineFields(db_, nullptr, maquina, values);
        machineFieldsWritten << values.keys();
    };

    Transaction t(db_);
    // Whatever the save reads of the machine (its collections, counters, hopper, pending tax)
    // it reads holding the machine, and the repayment's ledger with it: all taken at once,
    // before the first read, as every other writer of them takes them.
    QStringList locks = machineLocks(maquina);
    if (!request.repayment.isZero())
        locks << lockName(parties::ledgerInfo(parties::LedgerKind::PrestamosRec).table, codLocal);
    db_.lockAllUntilEnd(locks);

    int windowTag = request.windowTag;
    const DaysAgain again = request.asks ? daysAgain(db_, entry, request, windowTag) : DaysAgain();
    const QVariantMap &computed = again.values;
    const auto value = [&](const char *column) {
        const QString name = QLatin1String(column);
        return computed.contains(name) ? computed.value(name) : entry.value(name);
    };
    // Dated before the machine's latest collection at this client: there are no days to average.
    // The refusal is all that is said: the day step's warning in the same words is not repeated.
    if (request.asks && !isNull(value("DiasMedias")) && value("DiasMedias").toDouble() < 0)
        throw UserError(CollectionArithmetic::TaxDaysWarning);
    if (!computed.isEmpty() && request.figuresNow && !isStored(maquina, fecha, codLocal)) {
        QStringList warnings;
        for (const auto &h : again.held)
            warnings << h.text;
        request.figuresNow(computed, windowTag, warnings);
    }
    for (const auto &h : again.held)
        request.asks->show(h.text, h.kind, h.buttons);

    // Stamps of a collection read by hand on the PC; the tax columns may change below.
    QVariantMap collection = computed;
    if (!request.keepStamps)
        collection.insert(QVariantMap{{QStringLiteral("CtrAcc2"), fecha},
                                      {QStringLiteral("CtrAcc2t"), hora},
                                      {QStringLiteral("CtrAcc1"), 1.0},
                                      {QStringLiteral("CtrLec1"), 5.0}});

    // Income row: the operator's share plus the tax as typed, not the gross.
    invoicing::addCollectionIncome(db_, {fecha, codLocal, Money::fromDb(value("EurEmpresa")), Money::fromDb(value("EurTasas"))});

    // Read once: the day step read the machine already, holding it, and nothing since wrote it.
    const MachineNow m = again.machine.isEmpty() ? readMachine(db_, maquina) : machineNow(again.machine);
    if (m.active) {
        QVariantMap fields;
        if (windowTag == 0) {
            for (const auto &[from, to] : {std::pair{"Entrada", "Entrada1"}, std::pair{"Salida", "Salida1"}}) {
                const QVariant v = entry.value(QLatin1String(from));
                if (!isNull(v))
                    fields.insert(QLatin1String(to), v);
            }
            for (const char *c : {"EntradaAJ2", "EntradaAJ3"}) {
                const QVariant v = entry.value(QLatin1String(c));
                if (!isNull(v) && v.toDouble() > 0)
                    fields.insert(QLatin1String(c), v);
            }
            out.readingsCopied = true;
        }

        // Hopper counted now: what it lost since the last count left with the collector. A
        // machine with a hopper ledger has its Hopper derived from the ledger's rows, below; one
        // without keeps the count's arithmetic.
        const bool withLedger = hopper::tipoConHopper(tipo);
        Money hopperNow = m.hopper;
        bool hopperMoved = false;
        Money lost;
        const std::optional<Money> fijo = moneyOf(entry.value(QStringLiteral("Fijo")));
        const bool counted = fijo && !fijo->isZero();
        if (counted) {
            lost = m.hopperAut.value_or(Money()) - *fijo;
            fields.insert(QStringLiteral("HopperAut"), QVariant::fromValue(*fijo));
            fields.insert(QStringLiteral("FechaRevisado"), fecha);
            fields.insert(QStringLiteral("HoraUltChequeo"), hora);
            hopperNow -= lost;
            hopperMoved = true;
        }
        HopperLedger ledger(db_);
        const auto row = [&](const QString &concepto, Money importe) {
            ledger.appendRow(maquina, fecha, concepto, importe, codLocal, recaudador, hora.toTime());
        };
        if (!lost.isZero() && withHopper)
            row(lost > Money() ? hopper::DescargaRecaudador : hopper::CargaRecaudador, -lost);

        // The part of the difference that moved the hopper.
        const std::optional<Money> pending = moneyOf(value("TPendiente"));
        if (pending && !pending->isZero()) {
            hopperNow -= *pending;
            hopperMoved = true;
            if (withHopper) {
                const Money diferencia = Money::fromDb(value("Diferencia"));
                if (*pending != diferencia) {
                    const Money v = *pending - diferencia;   // the load recoveries, negated
                    row(v > Money() ? hopper::SobraPorAjuste : hopper::FaltaPorRecuperacion, -v);
                }
                if (!diferencia.isZero())
                    row(diferencia > Money() ? hopper::SobraEnRecaudacion : hopper::FaltaEnRecaudacion, -diferencia);
            }
        }
        if (hopperMoved && !withLedger)
            fields.insert(QStringLiteral("Hopper"), QVariant::fromValue(hopperNow));

        // Pending tax: what was due and not charged stays on the machine. A tax charged above
        // the due leaves the machine's pending tax as it was.
        const std::optional<Money> bruto = moneyOf(value("EurBruto"));
        Money tasaPdte = Money::fromDb(value("TasaPdte"));
        const Money eurTasas = Money::fromDb(value("EurTasas"));
        std::optional<Money> machinePending;
        if (bruto && *bruto > Money()) {
            tasaPdte = tasaPdte != eurTasas && m.importeTasa >= Money() ? tasaPdte - eurTasas : Money();
            collection.insert(QStringLiteral("TasaPdte"), QVariant::fromValue(tasaPdte));
            if (tasaPdte >= Money() && m.importeTasa >= Money())
                machinePending = tasaPdte;
        } else {
            // No tax is charged on a collection without gross: the whole due stays pending.
            collection.insert(QStringLiteral("EurTasas"), QVariant::fromValue(Money()));
            if (tasaPdte >= Money())
                machinePending = tasaPdte;
        }
        // A fixed-tax machine saved with a gross of 0 carries one more fixed amount forward.
        if (bruto && bruto->isZero() && m.tipoTasa == QLatin1String("Fija"))
            machinePending = machinePending.value_or(m.tasaPdte) + m.importeTasa;
        if (machinePending)
            fields.insert(QStringLiteral("TasaPdte"), QVariant::fromValue(*machinePending));
        storeMachine(fields);

        // Automatic closing: the counted hopper becomes the ledger's check point.
        const bool closes = counted && HopperLedger::automatico(db_);
        if (closes)
            ledger.closeAndCheck({maquina, codLocal, fecha, recaudador, ClosingBasis::Importe, hopper::listaA(), !withHopper, false,
                                  hora.toTime()},
                                 true, withHopper ? std::optional<Money>(*fijo) : std::nullopt);
        if (withLedger) {
            // The rows move the machine's Hopper as they move the ledger's balance: a check row
            // makes it the count, and a collection typed after a later hopper check moves
            // neither, the check having counted it. A machine without counted hopper (X) has
            // no check row: its Hopper stays its ledger's balance.
            ledger.rederive(maquina, fecha);
            machineFieldsWritten << QStringLiteral("Hopper");
        } else if (closes) {
            storeMachine({{QStringLiteral("Hopper"), QVariant::fromValue(*fijo)}});
        }
    }

    // The collection itself, by column name from the entry row.
    {
        Dataset recauda(db_, QStringLiteral("Recauda"));
        recauda.setFilter(QStringLiteral("1 = 0"));
        recauda.open();
        recauda.append();
        copyCollectionByName(entry, recauda);
        for (auto it = collection.begin(); it != collection.end(); ++it)
            recauda.setValue(it.key(), it.value());
        recauda.post();
    }

    // What the entry counted and fetched, now the collection's. Its counters name the machine's
    // last hopper check as it stands now, before this collection's count (another workstation
    // may have deleted the collection that checked it since the fetch).
    QVariantMap counters = request.counters;
    if (!counters.isEmpty())
        counters.insert(QStringLiteral("FUltArqHopper"), m.fechaRevisado);
    storeEntryRow(db_, QStringLiteral("ContadoresGPRS"), QStringLiteral("CodMaq"), counters, maquina, fecha, codLocal,
                  CountersOfAnotherClient);
    storeEntryRow(db_, QStringLiteral("Arqueos"), QStringLiteral("CodMaquina"), request.cashCount, maquina, fecha, codLocal,
                  CashCountOfAnotherClient);

    if (!request.repayment.isZero())
        parties::appendMovement(db_, parties::LedgerKind::PrestamosRec, codLocal,
                                {request.repaymentDate, RepaymentConcept, Money(), request.repayment, QTime()});

    // A fetched board reading is the machine's newest only when no later collection exists.
    if (request.reading.fetched()) {
        if (hasLaterCollection(maquina, fecha)) {
            out.message = ReadingStoredOnlyInCollection;
        } else {
            QVariantMap fields = request.reading.machineColumns();
            fields.insert(QStringLiteral("Entrada1"), double(request.reading.entrada));
            fields.insert(QStringLiteral("Salida1"), double(request.reading.salida));
            storeMachine(fields);
            out.boardReadingCopied = true;
            out.message = ReadingStoredEverywhere;
        }
    }

    SaveSettle once(db_);
    SaveSettle &settle = request.settle ? *request.settle : once;
    // The save's token tells whether it was stored: then the collection under its key is the
    // save's, whatever another workstation has corrected in it since; if not, it is another's,
    // however alike (the same collector's slip typed on two workstations).
    QHash<QString, ColType> types;
    for (const QString &c : typedColumns())
        types.insert(c, db_.schema().get(QStringLiteral("Recauda")).column(c)->type);
    settle.mark(QStringLiteral("Recauda"),
                {{QStringLiteral("Fecha"), fecha}, {QStringLiteral("CodLocal"), codLocal}, {QStringLiteral("Maquina"), maquina}},
                [types](const QVariantMap &row) {
                    QVariantMap shown;
                    for (auto it = types.begin(); it != types.end(); ++it)
                        shown.insert(it.key(), displayText(it.value(), row.value(it.key())));
                    return shown;
                });
    settle.commit(t, [db = &db_, machines = QPointer<Dataset>(request.machines), maquina, fields = machineFieldsWritten] {
        if (machines && !fields.isEmpty())
            syncMachineRecord(*db, machines, maquina, fields);
    });
    return out;
}

} // namespace ravelmon::collections
