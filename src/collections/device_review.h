#pragma once

// What the device data review window works on: the chosen device's staging tables, the rights
// that guard them, and the rules that run when a staged row is edited, added or deleted.
//
// Every staged table is a dataset over the staging database; choosing a device makes a new set.
// Deleting a staged collection also deletes, in the main database, the memo, counters and place
// that came with that collection (same device, machine, date and client), each statement on its
// own; changing its machine, date or client moves them to its new key. Another device's
// collection of the same machine, day and client keeps its own.

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <array>
#include <memory>

#include "telemetry/telemetry_connection.h"

namespace ravelmon {
class Dataset;
class Session;
}

namespace ravelmon::collections {

class DeviceReview : public QObject {
    Q_OBJECT
public:
    enum Staged { Rec, Ave, Pre, Val, Car, CarMaq, Arq, Even, Cambios, StagedCount };
    enum class Page { Collections = 0, Breakdowns = 1, Financial = 2, Planning = 3 };

    struct Rights {
        bool settlement = true;   // 401: the settlement buttons are shown
        bool save = true;         // 402: "Grabar" is shown
        bool exportAccess = true; // 405: the export window may be opened from here
    };

    static inline const QString LoadConcept = QStringLiteral("CARGA HOPPER");

    explicit DeviceReview(Session &s);
    ~DeviceReview() override;

    Rights rights() const;
    // Whether process 403 lets this user change staged rows.
    bool mayChange() const;

    // Closes the staged tables of the device chosen before; with a device, opens its own.
    // A device outside the list is refused (UserError) and nothing is opened.
    void chooseDevice(const QString &device);
    // Back to no device: every staged table and companion closed.
    void abandon();
    const QString &device() const { return device_; }

    // The staged table of the chosen device; nullptr when no device is chosen.
    Dataset *table(Staged which) const { return tables_[which].get(); }
    bool isOpen(Staged which) const;

    // Opens or closes the ledgers as the page shown needs them.
    void setPage(Page page);
    Page page() const { return page_; }
    // The planning page's title: "DIS" + device + "  -  " + the current event's operator.
    QString planningTitle() const;

    // The settlement buttons act while collections or coin changes are staged.
    bool canSettle() const { return canSettle_; }
    // "Grabar" acts while anything postable is staged (loans, vouchers, events, notes too).
    bool canPost() const { return canPost_; }

    // The model of a machine for the load vouchers grid ("" when the machine is unknown).
    QString machineModel(const QString &machine) const;
    // The name of a client ("" when unknown).
    QString clientName(const QString &client) const;

    // Why the posting would refuse the staged collection at hand (stagedRowFault), empty when it
    // would take it or none is at hand.
    QString collectionFault() const;

    // Stores a pending edit of any staged table.
    void postPending();

    // Show: with telemetry in the control record, the window's connection takes its settings
    // (never connecting); the posting may use it.
    void prepareTelemetry();
    const telemetry::TelemetryConnection &telemetry() const { return telemetry_; }

signals:
    // Before the staged tables of a device go: whatever shows them lets go first.
    void aboutToClose();
    void deviceChanged();
    void enablingChanged(bool canSettle);

private:
    void wire(Staged which);
    void stateChanged();
    void refuseUnlessAllowed();
    void deleteCompanions(const QString &machine, const QVariant &fecha, const QString &client);
    void moveCompanions(Dataset &collection);
    void closeAll();
    void openIfRows(Staged which);
    void updateEnabling();

    Session &s_;
    QString device_;
    std::array<std::unique_ptr<Dataset>, StagedCount> tables_;
    Page page_ = Page::Collections;
    bool canSettle_ = false;
    bool canPost_ = false;
    bool refusing_ = false;
    QVariantMap deleting_;   // the staged collection being deleted
    QVariantMap moving_;     // the key of the staged collection being edited, as stored
    telemetry::TelemetryConnection telemetry_;
};

} // namespace ravelmon::collections
