#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "collections/collection_arithmetic.h"
#include "collections/collection_history.h"

namespace ravelmon {
class Session;
}

namespace ravelmon::collections {

// The arithmetic of a stored collection that was corrected, and of the collection after it.
// It means what the new-collection steps mean, but the previous readings come from the history:
//  - previous counters: the preceding collection at the same client, or the machine's latest
//    installation there (counters 2 and 3 are then 0); an empty previous reading counts 0;
//  - recoveries: from the day after that reference to the collection's date;
//  - hopper: the last counted hopper at this client walking back from the reference (or the
//    installation's "CHEQUEO HOPPER"), checked since the last collection with a counted hopper
//    here (a missing hour counts as 00:00:01);
//  - payout together with the difference; an empty operand in the hopper-machine block stops
//    the block with payout 0 and keeps what it had reached; no change of the entry counter
//    gives payout 0;
//  - a negative gross (for the next collection: 0 or less) gives difference, payout and pending 0;
//  - machines without a hopper: faults added when not billed (corrected collection only), tests
//    never, payout and pending 0; with a hopper: tests added when present;
//  - the split takes the machine's current margin, also on a negative gross and a margin of 0,
//    and moves the surplus or shortfall (Faltas) from the establishment to the operator.
class CorrectionArithmetic {
public:
    explicit CorrectionArithmetic(CollectionQueries &queries) : q_(queries) {}

    // Columns the difference writes (NuevaDifer and DiferSiguiente).
    static const QStringList &differenceOutputs();
    // Columns the split writes, the defaults of its empty inputs included.
    static const QStringList &splitOutputs();

    // The corrected collection's difference, payout and pending amount against `preceding`
    // (the collection before it at this client, if any). False when the machine has no
    // installation at the client: nothing is computed.
    bool nuevaDifer(CollectionData &c, const MachineData &m, const ClientData &client,
                    const std::optional<CollectionData> &preceding);
    // The corrected collection's split.
    void calcuReparto(CollectionData &c, const MachineData &m, const ClientData &client);
    // The difference, payout and pending amount of `next` against the reference collection `ref`.
    void diferSiguiente(CollectionData &next, const CollectionData &ref, const MachineData &m);

private:
    CollectionQueries &q_;
};

// The counted hopper the next collection's count is compared with: the reference collection's
// own count, or else the machine's last count before the next collection's day (what the
// machine's last counted hopper was when the next one was saved); 0 when there is none.
// The difference (DiferSiguiente) and the rebuilt ledger rows (ModiGesHopper2) both take it,
// so the change of the hopper is counted once.
double hopperBeforeNext(CollectionQueries &q, const QString &machine, const QDate &next, Num referenceFijo);

// Reads what the arithmetic takes of a machine and of a client, as stored.
MachineData readMachineData(Database &db, const QString &codigo);
ClientData readClientData(Database &db, const QString &codigo);

// The recomputations of the history page over its datasets: the row in edit (the history),
// the collection before it (TAntesRec of the rules) and the stored machine. DiferSiguiente
// and ModiContadores write at once: called inside the post's (or the deletion's) transaction,
// under the machine's locks it took before its first read, they stand or fall with it; which of
// the two runs is decided there, under those locks.
class HistoryRecomputations : public CorrectionRecomputations {
public:
    static QString countersMessage(const QString &machine);

    HistoryRecomputations(Session &s, HistoryCorrections &rules);
    ~HistoryRecomputations() override;

    void NuevaDifer() override;
    void CalcuReparto() override;
    // The collection after the current history row (the reference), left current in TAntesRec.
    bool DiferSiguiente() override;
    QString ModiContadores() override;

private:
    Session &s_;
    HistoryCorrections &rules_;
    SqlCollectionQueries queries_;
    CorrectionArithmetic calc_;
};

} // namespace ravelmon::collections
