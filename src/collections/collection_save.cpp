#include "collection_save.h"

#include "collections/collection_copy.h"
#include "invoicing/income_expense_book.h"
#include "machines/hopper_ledger.h"
#include "parties/ledger.h"
#include "platform/database.h"
#include "platform/dataset.h"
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

// What the save reads of the machine, as stored now.
struct MachineNow {
    bool found = false;
    bool active = false;
    std::optional<Money> hopperAut;
    Money hopper, tasaPdte, importeTasa;
    QString tipoTasa;
};

MachineNow readMachine(Database &db, const QString &codigo)
{
    SqlQuery q(db, QStringLiteral("SELECT Activo, HopperAut, Hopper, TasaPdte, ImporteTasa, TipoTasa FROM MAQUINAS "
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
    return m;
}

} // namespace

bool CollectionSave::hasLaterCollection(const QString &maquina, const QDate &fecha)
{
    SqlQuery q(db_, QStringLiteral("SELECT Fecha FROM Recauda WHERE Maquina = :m AND Fecha > :f") + db_.dialect().limit(1));
    q.bind(QStringLiteral(":m"), maquina).bind(QStringLiteral(":f"), fecha).exec(QStringLiteral("buscando recaudaciones posteriores"));
    return q.next();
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

    // Stamps of a collection read by hand on the PC; the tax columns may change below.
    QVariantMap collection;
    if (!request.keepStamps)
        collection = {{QStringLiteral("CtrAcc2"), fecha},
                      {QStringLiteral("CtrAcc2t"), hora},
                      {QStringLiteral("CtrAcc1"), 1.0},
                      {QStringLiteral("CtrLec1"), 5.0}};

    // Income row: the operator's share plus the tax as typed, not the gross.
    invoicing::addCollectionIncome(db_, {fecha, codLocal, Money::fromDb(entry.value(QStringLiteral("EurEmpresa"))),
                                         Money::fromDb(entry.value(QStringLiteral("EurTasas")))});

    const MachineNow m = readMachine(db_, maquina);
    if (m.active) {
        QVariantMap fields;
        if (request.windowTag == 0) {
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

        // Hopper counted now: what it lost since the last count left with the collector.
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
            ledger.appendRow(maquina, fecha, concepto, importe, codLocal, recaudador);
        };
        if (!lost.isZero() && withHopper)
            row(lost > Money() ? hopper::DescargaRecaudador : hopper::CargaRecaudador, -lost);

        // The part of the difference that moved the hopper.
        const std::optional<Money> pending = moneyOf(entry.value(QStringLiteral("TPendiente")));
        if (pending && !pending->isZero()) {
            hopperNow -= *pending;
            hopperMoved = true;
            if (withHopper) {
                const Money diferencia = Money::fromDb(entry.value(QStringLiteral("Diferencia")));
                if (*pending != diferencia) {
                    const Money v = *pending - diferencia;   // the load recoveries, negated
                    row(v > Money() ? hopper::SobraPorAjuste : hopper::FaltaPorRecuperacion, -v);
                }
                if (!diferencia.isZero())
                    row(diferencia > Money() ? hopper::SobraEnRecaudacion : hopper::FaltaEnRecaudacion, -diferencia);
            }
        }
        if (hopperMoved)
            fields.insert(QStringLiteral("Hopper"), QVariant::fromValue(hopperNow));

        // Pending tax: what was due and not charged stays on the machine. A tax charged above
        // the due leaves the machine's pending tax as it was.
        const std::optional<Money> bruto = moneyOf(entry.value(QStringLiteral("EurBruto")));
        Money tasaPdte = Money::fromDb(entry.value(QStringLiteral("TasaPdte")));
        const Money eurTasas = Money::fromDb(entry.value(QStringLiteral("EurTasas")));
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
        if (counted && HopperLedger::automatico(db_)) {
            ledger.closeAndCheck({maquina, codLocal, fecha, recaudador, ClosingBasis::Importe, hopper::listaA(), !withHopper},
                                 true, withHopper ? std::optional<Money>(*fijo) : std::nullopt);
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
    // The collection's key is the save's: found under it, the collection is stored, whatever
    // another workstation has corrected in it since.
    settle.mark(QStringLiteral("Recauda"), {{QStringLiteral("Fecha"), fecha}, {QStringLiteral("CodLocal"), codLocal},
                                            {QStringLiteral("Maquina"), maquina}},
                true);
    settle.commit(t, [db = &db_, machines = QPointer<Dataset>(request.machines), maquina, fields = machineFieldsWritten] {
        if (machines && !fields.isEmpty())
            syncMachineRecord(*db, machines, maquina, fields);
    });
    return out;
}

} // namespace ravelmon::collections
