#pragma once

#include <QDate>
#include <QString>

#include "platform/money.h"

namespace ravelmon {
class Session;
}

namespace ravelmon::collections {

class HistoryCorrections;

// Deleting the current collection of the clients window's history (the Delete of its editing
// navigator). After the level test and the question, one transaction takes the machine's locks
// (machines::machineLocks) before it reads anything, asks whether a later collection exists
// (refusing a device-read collection that has one), writes the audit row, takes the
// collection's own non-load hopper rows out of the ledger and the machine (when it is the
// machine's latest), deletes its cash count, first board note, coin counters and position (this
// client's only: another client's collection of the machine on that day keeps its rows),
// deletes the row, and brings the machine's collections back into line through the history's
// recomputations:
//  - a later collection here: recomputed against the preceding one (DiferSiguiente) and its
//    collector and surplus/shortfall ledger rows rebuilt (ModiGesHopper2); a count of it that
//    closed the ledger stays a check, its closing made again over the rows up to its day;
//  - the latest: the preceding collection's counters (ModiContadores) and last counted hopper
//    (ModiHopperRevi) become the machine's.
// A collection already invoiced is refused, as its correction is, before the question and again
// under the locks (another workstation may invoice it meanwhile): its invoice holds its money,
// and the issuing is undone first. A failure anywhere leaves every table as it was. Messages
// come after the commit.
class CollectionDeletion {
public:
    static inline const QString NotAuthorised = QStringLiteral("Usuario no autorizado para este proceso");
    static inline const QString AskDelete = QStringLiteral("¿ Desea BORRAR la Recaudación actual de esta Máquina ?");
    static inline const QString LaterCollections =
        QStringLiteral("Imposible borrar la recaudación. Existen recaudaciones posteriores.");
    static inline const QString HopperKept = QStringLiteral(
        "El control de hopper del periodo de la recaudación no se eliminará, deberá modificarlo manualmente.");
    static QString noEarlierMessage(const QString &client);
    // The refusal of a collection carrying an invoice (`factura`: its Recauda.Factura).
    static QString invoicedMessage(const QString &factura);
    static QString logConcept(const QString &machine, const QDate &fecha);

    CollectionDeletion(Session &s, HistoryCorrections &rules) : s_(s), rules_(rules) {}

    // Deletes the history's current row; false when refused or not confirmed.
    bool run();

    // The non-load ledger rows of a collection out of the ledger and the machine's hopper.
    void BorraGesHopper(const QString &machine, const QDate &fecha, const QString &client);
    // The ledger rows of the collection DiferSiguiente just recomputed (TAntesRec's current),
    // rebuilt from its new values; the history's current row is the one before it.
    void ModiGesHopper2();
    // The machine's hopper-check state from its last counted hopper on or before `fecha`.
    void ModiHopperRevi(const QString &machine, const QDate &fecha);

private:
    Session &s_;
    HistoryCorrections &rules_;
};

} // namespace ravelmon::collections
