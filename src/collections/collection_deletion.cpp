#include "collection_deletion.h"

#include <QPointer>
#include <QStringList>
#include <optional>

#include "collections/cash_count.h"
#include "collections/coin_counters.h"
#include "collections/collection_arithmetic.h"
#include "collections/collection_history.h"
#include "collections/collection_recompute.h"
#include "machines/hopper_ledger.h"
#include "machines/machine_ledgers.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/dates.h"
#include "platform/errors.h"
#include "platform/message_box.h"
#include "platform/session.h"

namespace ravelmon::collections {

namespace {

const QString colMaquina = QStringLiteral("Maquina");
const QString colFecha = QStringLiteral("Fecha");
const QString colCodLocal = QStringLiteral("CodLocal");

QVariantMap keyBinds(const QString &machine, const QDate &fecha, const QString &client)
{
    return {{QStringLiteral(":m"), machine}, {QStringLiteral(":f"), fecha}, {QStringLiteral(":c"), client}};
}

// Takes a collection's ledger rows other than loads out of the ledger.
void removeNonLoadRows(Database &db, const QString &machine, const QDate &fecha, const QString &client)
{
    using namespace machines;
    QVariantMap binds = keyBinds(machine, fecha, client);
    binds.insert(QStringLiteral(":load"), hopper::CargaHopper);
    binds.insert(QStringLiteral(":recovery"), hopper::RecuperacionHopper);
    execute(db, QStringLiteral("DELETE FROM Hopper WHERE Maquina = :m AND Fecha = :f AND Local = :c "
                               "AND (Concepto IS NULL OR Concepto NOT IN (:load, :recovery))"),
            binds);
}

// The invoice a stored collection carries; empty when none (or when it is gone).
QString invoiceOf(Database &db, const QVariantMap &key)
{
    return scalar(db, QStringLiteral("SELECT Factura FROM Recauda WHERE Maquina = :m AND Fecha = :f AND CodLocal = :c"), key)
        .toString()
        .trimmed();
}

} // namespace

QString CollectionDeletion::noEarlierMessage(const QString &client)
{
    return QStringLiteral("No existe una Recaudación anterior de esta Máquina en el LOCAL ") + client
           + QStringLiteral(" - No se recalculará Diferencia de Recaudación posterior");
}

QString CollectionDeletion::invoicedMessage(const QString &factura)
{
    // The link is NumFra "*" FacturaEmp: the client's number names the invoice.
    return QStringLiteral("Imposible borrar una recaudación ya facturada (factura %1).\n\n"
                          "Para borrarla, deshaga antes la emisión de su factura con «Deshacer una emisión», "
                          "en las utilidades de la empresa.")
        .arg(factura.section(QLatin1Char('*'), 0, 0).trimmed());
}

QString CollectionDeletion::logConcept(const QString &machine, const QDate &fecha)
{
    return QStringLiteral("Borrada Recaudación Máquina ") + machine + QStringLiteral(" de Fecha ") + formatDate(fecha);
}

bool CollectionDeletion::run()
{
    Dataset &h = rules_.historico();
    if (!h.isActive() || h.isEmpty())
        return false;
    if (h.isEditing())
        h.cancel();
    Database &db = s_.db();
    if (s_.nivel() < 2) {
        s_.msg().information(NotAuthorised);
        return false;
    }
    if (const QString factura = h.value(QStringLiteral("Factura")).toString().trimmed(); !factura.isEmpty()) {
        s_.msg().information(invoicedMessage(factura));
        return false;
    }
    if (!s_.msg().confirm(AskDelete))
        return false;
    const QString machine = h.value(colMaquina).toString();
    const QString client = h.value(colCodLocal).toString();
    const QDate fecha = h.field(colFecha).asDate();
    const bool byDevice = readByDevice(h.value(QStringLiteral("CtrLec1")));

    QStringList messages;
    try {
        Transaction tx(db);
        // Whether a later collection exists is asked under the machine's locks, taken before
        // anything is read: a new collection another workstation is saving is either stored
        // already and seen here, or waits until this deletion is.
        db.lockAllUntilEnd(machines::machineLocks(machine));
        const bool later = scalar(db, QStringLiteral("SELECT COUNT(*) FROM Recauda WHERE Maquina = :m AND Fecha > :f"),
                                  {{QStringLiteral(":m"), machine}, {QStringLiteral(":f"), fecha}})
                               .toInt()
                           > 0;
        if (byDevice && later) {
            tx.rollbackNow();   // nothing written: the refusal holds no lock while it is read
            s_.msg().information(LaterCollections);
            return false;
        }
        // Invoiced since the history was read: the stored row decides.
        const QVariantMap key = keyBinds(machine, fecha, client);
        if (const QString factura = invoiceOf(db, key); !factura.isEmpty()) {
            tx.rollbackNow();
            s_.msg().information(invoicedMessage(factura));
            return false;
        }
        const QDateTime now = s_.clock().now();
        execute(db, QStringLiteral("INSERT INTO Log (Fecha, Hora, Usuario, Concepto) VALUES (:f, :h, :u, :c)"),
                {{QStringLiteral(":f"), now.date()},
                 {QStringLiteral(":h"), now.time()},
                 {QStringLiteral(":u"), s_.usuarioActual()},
                 {QStringLiteral(":c"), logConcept(machine, fecha)}});
        if (later)
            messages << HopperKept;
        else
            BorraGesHopper(machine, fecha, client);

        // The collection's own rows in the other tables.
        CashCount::removeFor(db, machine, fecha, client);
        const QVariant note = scalar(db, QStringLiteral("SELECT MIN(Id) FROM AuxPlaca WHERE Maquina = :m AND Fecha = :f "
                                                        "AND CodLocal = :c"),
                                     key);
        if (!note.isNull())
            execute(db, QStringLiteral("DELETE FROM AuxPlaca WHERE Id = :id"), {{QStringLiteral(":id"), note}});
        CoinCounters(db).removeFor(machine, fecha, client);
        execute(db, QStringLiteral("DELETE FROM RecaudaVarios WHERE Maquina = :m AND Fecha = :f AND CodLocal = :c"), key);

        const bool preceding = rules_.openPreceding(machine, fecha, client);
        const bool posterior = rules_.tienePosterior();
        const QDate before = preceding ? rules_.TAntesRec().field(colFecha).asDate() : QDate();
        if (!preceding)
            messages << noEarlierMessage(client);

        // Only while it is not invoiced: an issuing saved on another workstation meanwhile (it
        // does not wait on the machine's locks) leaves it in its invoice and this deletion undone.
        if (execute(db, QStringLiteral("DELETE FROM Recauda WHERE Maquina = :m AND Fecha = :f AND CodLocal = :c "
                                       "AND COALESCE(Factura, '') = ''"),
                    key)
            == 0) {
            if (const QString factura = invoiceOf(db, key); !factura.isEmpty())
                throw UserError(invoicedMessage(factura));
            throw DbError(QStringLiteral("El registro de Recauda ha sido borrado por otro usuario"));
        }
        h.refresh();

        // The machine's collections brought back into line from the one before.
        if (preceding) {
            h.locate(QStringList{colFecha, colMaquina}, {before, machine}, {});
            CorrectionRecomputations *r = rules_.recomputations();
            if (posterior) {
                if (r && r->DiferSiguiente())
                    ModiGesHopper2();
            } else {
                if (r)
                    messages << r->ModiContadores();
                ModiHopperRevi(machine, before);
            }
        }
        tx.commit();
    } catch (const ServerUnreachable &e) {
        // The server lost: the history read inside the transaction shows the row gone, and a read
        // now meets the same loss. It shows what is stored once the connection may be made again,
        // and the loss is told as what it was: at the commit, a deletion that may be stored or not.
        // Nothing here may read, nor tell a window that would (the history's page reads the
        // rights as its marks change): that failure would stand for this one, and the history
        // would never be read again. The marks go with the read, after the message.
        db.afterLostAction(&h, [history = QPointer<Dataset>(&h), rules = QPointer<HistoryCorrections>(&rules_)] {
            try {
                if (rules)
                    rules->clearMarks();
                if (history)
                    history->refresh();
            } catch (const std::exception &) {
                // Still unreachable: the next action on the history reads it again.
            }
        });
        if (dynamic_cast<const SaveOutcomeUnknown *>(&e))
            throw unansweredSave(e.reason(), Unanswered::Deletion);
        throw;
    } catch (...) {
        rules_.clearMarks();
        h.refresh();
        throw;
    }
    rules_.clearMarks();
    h.refresh();
    for (const QString &m : messages)
        s_.msg().information(m);
    return true;
}

void CollectionDeletion::BorraGesHopper(const QString &machine, const QDate &fecha, const QString &client)
{
    // The machine's Hopper goes back as far as the ledger's balance does.
    removeNonLoadRows(s_.db(), machine, fecha, client);
    machines::HopperLedger(s_.db()).rederive(machine, fecha);
}

void CollectionDeletion::ModiGesHopper2()
{
    using namespace machines;
    Dataset &before = rules_.historico();
    Dataset &next = rules_.TAntesRec();
    if (!next.isActive() || next.isEmpty() || next.value(colCodLocal).toString() != before.value(colCodLocal).toString())
        return;
    if (next.isNull(QStringLiteral("Fijo")))
        return;
    Database &db = s_.db();
    const QString machine = next.value(colMaquina).toString();
    const QDate fecha = next.field(colFecha).asDate();
    const QString client = next.value(colCodLocal).toString();
    // The rows are the next collection's, at its hour.
    const QTime hora = next.value(QStringLiteral("Hora")).toTime();
    HopperLedger ledger(db);
    const QString recaudador = next.value(QStringLiteral("Recaudador")).toString();
    // A count that closed the ledger stays a check: its rows are written again in their order,
    // movement, difference, the closing of what they leave since the check before, the count.
    const std::optional<HopperLedger::CheckRow> check = ledger.collectionCheck(machine, fecha, client, recaudador);
    removeNonLoadRows(db, machine, fecha, client);
    const Money fijo = next.field(QStringLiteral("Fijo")).asMoney();
    if (fijo > Money()) {
        // Against the last count before this collection, as its save took the machine's and as
        // its recomputed difference does. With no count before it at all, what the ledger holds
        // before it stands for the missing count: taken as 0, the whole count would be booked as
        // a load that never happened.
        SqlCollectionQueries queries(db);
        const Num beforeFijo = before.isNull(QStringLiteral("Fijo")) ? Num() : Num(before.field(QStringLiteral("Fijo")).asMoney().toDouble());
        const bool countBefore = (beforeFijo && *beforeFijo != 0) || queries.lastCountedHopper(machine, fecha.addDays(-1));
        const Money previous = countBefore ? Money::fromDouble(hopperBeforeNext(queries, machine, fecha, beforeFijo))
                                           : ledger.balanceBefore(machine, fecha, hora);
        const Money movement = previous - fijo;
        if (!movement.isZero())
            ledger.appendRow(machine, fecha, movement > Money() ? hopper::DescargaRecaudador : hopper::CargaRecaudador, -movement,
                             client, recaudador, hora);
    }
    const Money pending = next.field(QStringLiteral("TPendiente")).asMoney();
    if (!pending.isZero())
        ledger.appendRow(machine, fecha, pending > Money() ? hopper::SobraEnRecaudacion : hopper::FaltaEnRecaudacion, -pending,
                         client, s_.usuarioActual(), hora);
    if (check) {
        ClosingRequest closing{machine, client, fecha, recaudador, ClosingBasis::Importe, hopper::listaA()};
        closing.throughDate = true;
        closing.hora = hora;
        ledger.closeAndCheck(closing, true, check->importe);
    }
    // The machine's Hopper is the ledger's balance from these rows on.
    ledger.rederive(machine, fecha);
}

void CollectionDeletion::ModiHopperRevi(const QString &machine, const QDate &fecha)
{
    const auto last = SqlCollectionQueries(s_.db()).lastCountedHopper(machine, fecha);
    if (!last)
        return;
    machines::storeMachineFields(s_.db(), nullptr, machine,
                                 {{QStringLiteral("HopperAut"), QVariant::fromValue(Money::fromDouble(last->fijo))},
                                  {QStringLiteral("FechaRevisado"), last->fecha},
                                  {QStringLiteral("HoraUltChequeo"), last->hora ? QVariant(*last->hora) : QVariant()}});
}

} // namespace ravelmon::collections
