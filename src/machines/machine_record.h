#pragma once

#include <QDate>
#include <QString>
#include <QVariantMap>
#include <functional>

#include "machines/machine_types.h"
#include "parties/planning_reminder.h"
#include "platform/money.h"
#include "platform/owner_documents.h"

namespace ravelmon {
class Dataset;
class Database;
class Session;
} // namespace ravelmon

namespace ravelmon::machines {

// Client codes that stand for storage, not for an establishment.
inline const QString Almacen = QStringLiteral("99999");
inline const QString Desguace = QStringLiteral("99998");

// A machine's documents: "MAQ_" + the code padded with "#" to 4 characters.
OwnerDocuments machineDocuments(const QString &folder, const QString &codigo);

// The rules of one machine record, hung on a dataset over MAQUINAS: the values of a new record,
// the required fields, the key message, the model copy, the margin switch and the guarded
// deletion. The machine window owns one; tests build it over a fixture database.
class MachineRecord {
public:
    MachineRecord(Session &s, Dataset &maquinas);
    MachineRecord(const MachineRecord &) = delete;
    MachineRecord &operator=(const MachineRecord &) = delete;

    Dataset &dataset() const { return ds_; }

    // The telemetry server's questions and checks, after the record passed its own and before
    // it is written; a refusal sets IMEI back (ActualizaPlacaGprs, which writes on the server
    // once the record is stored).
    std::function<void(MachineRecord &)> serverUpdate;

    // IMEI and Tipo_Sas as they were when editing of the record began (the server update
    // compares against them). Cleared when the window is shown and by a new record.
    const QString &previousImei() const { return previousImei_; }
    const QString &previousTipoSas() const { return previousTipoSas_; }
    void forgetPrevious();

    // What the window enables for the current record.
    MachineState state() const;
    MachineEnabling enabling() const { return enablingFor(state()); }

    // Copies the model's values into the record being edited (manufacturer, protocol,
    // counters switch, step values, how the counters are read). False when the model is unknown.
    bool copyFromModel(const QString &modelo);

    // The deletion guard: the confirmation, then the user's own password. Throws Abort when
    // the deletion must not go on (after the warning, when there is one).
    void confirmDeletion();

    // The checks before a save, in their order; a failure shows its warning and throws Abort.
    void checkRequired();

    static constexpr const char *DuplicateCode = "EL CODIGO DE LA MAQUINA YA EXISTE";

private:
    Session &s_;
    Dataset &ds_;
    QString previousImei_;
    QString previousTipoSas_;
    bool copying_ = false;
};

// Filter of the machine table for the storage check boxes ("Visible Almacén", "Visible
// Desguace"); an empty text means no filter.
QString storageFilter(bool almacen, bool desguace, QVariantMap &binds);

// "Control de Hopper": true when the hopper ledger may open for the machine. Types without a
// hopper get the warning; for the others the zero-amount rows (check rows excepted) go first.
bool prepareHopperControl(Session &s, const QString &codigo, const QString &tipo);

// "Asignar Autorización" needs an installed machine; false (after the warning) when it is in
// storage or nowhere.
bool canAssignAuthorisation(Session &s, const QString &local);

// A load voucher of the machine dated on the hopper check's date.
bool loadVoucherOnDate(Database &db, const QString &maquina, const QDate &fecha);

// The guide-date reminder of the planning. Returns true when the user then asks to see the
// event in its editor. Nothing happens with an empty date or a "No".
using parties::Reminder;
Reminder addGuideReminder(Session &s, const QDate &fecha, const QString &maquina, const QString &modelo);

// The protocol list of the communications page: "82  CIRSA" and so on.
QStringList protocolList();

} // namespace ravelmon::machines
