#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QUrl>
#include <QVariantMap>
#include <optional>
#include <vector>

#include "platform/money.h"
#include "platform/save_settle.h"

namespace ravelmon {
class Dataset;
class Session;
namespace service {

// The kinds of fault offered by the breakdown editors and filters (without the empty item).
const QStringList &faultKinds();
// The states a breakdown is given.
const QStringList &breakdownStates();
// The state filter of the breakdown window: an empty item, then the states as they are
// compared; "DIFERIDA A NUEVA" is a text of its own, not "DIFERIDA".
const QStringList &breakdownStateFilter();

// The codes of the active employees, the technicians a breakdown may name.
QStringList activeEmployeeCodes(Session &s);

// What the test difference needs of a machine, read from `MAQUINAS` by code.
struct BreakdownMachine {
    QString tipo;
    QString activo;
    Money paso;
    Money libN3;
    QString modelo;
    QString permiso;
    // Machines with entry and exit counters.
    bool hasExitCounter() const;
};
std::optional<BreakdownMachine> breakdownMachine(Session &s, const QString &codigo);

// A duration from arrival to departure; a departure before the arrival is taken as the next
// day's, so the duration stays within 24 hours.
QTime breakdownDuration(const QTime &llegada, const QTime &salida);

// The rules of one breakdown record, on any dataset of `Averias` (the breakdown window's own,
// or the clients window's page, where the client comes from its link).
//
// Who calls it: the breakdown editors. What it writes: the edited record's fields, and the
// machine expense ledger (`GastosMaq`) for a cost posting, in one transaction.
class BreakdownEditor {
public:
    // The processes whose right to modify guards a breakdown's writes: the breakdown window's,
    // and the clients window's breakdowns page's.
    static constexpr int BreakdownsProcess = 570, ClientBreakdownsProcess = 135;
    // `process`: that of the window the breakdown is edited in.
    BreakdownEditor(Session &s, Dataset &averias, int process = BreakdownsProcess);

    Dataset &averias() { return ds_; }
    // The machine of the current breakdown, by its code (also one since withdrawn).
    std::optional<BreakdownMachine> machine();

    // A counter the user left while the record is being edited.
    enum class Left { FinalEntry, FinalExit, Retirado };
    // Runs the test difference as leaving that field asks; false when a counter it needs is
    // empty, so the cursor stays where it is.
    bool leave(Left field);
    // The test difference of the current record; false when a counter it needs is empty.
    bool calculaPruebas();
    // Leaving "Hora salida": the duration from arrival to departure.
    void departureLeft();

    // "¿Desea contabilizar este importe...?": appends the cost to the machine's expense ledger
    // and rewrites its balances in ledger order. Posting needs, as stored at that moment, the
    // right to modify the window's process and the machine expenses' (what it writes); so does
    // deleting a breakdown that carries costs. False when nothing was written. The same cost
    // posted again after a commit that went unanswered is found stored, not appended twice.
    // The row names the breakdown (its `Identidad` in `GastosMaq.Averia`): a cost is the
    // breakdown's, whatever its machine, date or kind become. When the breakdown has posted
    // already, the question says so first (postedAlready); one posted on another workstation
    // while the question waited is refused under the machine's locks. Posted while the
    // breakdown is being typed, the cost goes when that typing is cancelled (told); a breakdown
    // deleted takes its costs along, its question naming them (costsGoMessage). A breakdown
    // stored with another machine takes its costs to that machine's ledger in the same
    // transaction, both ledgers walked again; one left without a machine, or naming none that
    // exists, is refused while it carries a cost.
    bool postCost();
    // "El gasto de esta avería ya está contabilizado…" with the rows found, one a line, in the
    // ledger (machine) that holds them.
    static QString postedAlready(const QString &maquina, const QStringList &posted);
    static QString costsGoMessage(const QString &maquina, const QStringList &posted);

    // The location page of the breakdown; empty when it has no position.
    QUrl locationUrl();

    // What goes to the technician: the mail body (six lines joined by CR LF) and the memo of a
    // device's planning entry (one line, each line break of it a "#"). The machine's model is
    // read by its code (empty when none).
    QString mailBody();
    QString deviceMemo();

    static constexpr const char *AskDelete = "¿ESTA SEGURO QUE DESEA BORRAR LA AVERÍA ACTUAL?";
    static constexpr const char *AskCost = "¿Desea contabilizar este importe en Gastos de la Máquina?";

private:
    void onNew(Dataset &d);
    void beforePost(Dataset &d);
    void beforeDelete(Dataset &d);
    void deleteOwnCosts();
    void dropPostedThisEdit();
    void costsFollowMachine(Dataset &d);
    // Throws UserError unless the user may now modify the window's process and the machines'
    // expenses.
    void requireCostRights();

    Session &s_;
    Dataset &ds_;
    int process_;
    SaveSettle settle_;
    // The expense rows posted since the breakdown's edit or insert began, each with the identity
    // it was posted under: one whose commit went unanswered is dropped only if it is that cost.
    struct Posted {
        qlonglong id = 0;
        QString identity;
    };
    std::vector<Posted> postedThisEdit_;
    // The identity of the breakdown being deleted, once its question is answered Yes.
    QString deleting_;
};

// The filters of the breakdown window and of the breakdown listings; an empty one adds nothing.
struct BreakdownFilter {
    QString estado;
    QDate desde;
    QDate hasta;
    QString tipo;
    QString cliente;
    QString maquina;
    QString tecnico;
    bool descending = false;
};

// The WHERE text (without the word) and its binds, for a dataset's filter or a query; the
// columns are prefixed with `qualifier` ("Ave." in a join).
QString breakdownCondition(const BreakdownFilter &f, QVariantMap &binds, const QString &qualifier = {});
// The listing's query: every column of the breakdowns with the machine's model (`Modelo`) and
// the client's name (`NomLocal`), by date and time.
QString breakdownListingSql(const BreakdownFilter &f, QVariantMap &binds);

} // namespace service
} // namespace ravelmon
