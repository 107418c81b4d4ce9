#pragma once

#include <QDate>
#include <QObject>
#include <QString>
#include <QStringList>
#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "machines/machine_chart_data.h"
#include "machines/machine_mass_update.h"
#include "machines/machine_record.h"
#include "machines/machine_server_rows.h"
#include "platform/code_name.h"
#include "platform/money.h"
#include "platform/rights.h"

namespace ravelmon {
class Dataset;
class Session;
namespace telemetry {
class TelemetryConnection;
}
namespace machines {

// Pages of the machine window, by index.
enum MachinesPage {
    PageGeneral = 0, PageControles, PageHistorico, PageGraficos, PageFinanciero, PageGestionHopper, MachinesPageCount
};
QString machinesPageCaption(int page);
// The page an opening mode (0..7) starts on, when the user may see it.
int machinesFirstPage(int mode);

// The rights of the machine window, as it applies them when shown.
struct MachinesRights {
    // Process 201 when it is in the rights table, otherwise the user's level: below level 2
    // the navigator has no edit and no delete.
    int navigatorMask = nav::FullSet;
    bool browseOnly = false;               // process 201 asks a higher level to modify
    bool linkFields = true;                // the Bluetooth link fields, from level 2
    std::array<bool, MachinesPageCount> pages{}; // page shown (processes 205..225)
    bool expensesEditable = true;          // process 220 at full access
    bool hopperControl = true;             // process 225 at full access
};

// A model as the model list offers it.
struct ModelEntry {
    QString codigo;
    QString caption;   // "Modelo   Homologacion"
};
struct ModelInfo {
    QString fabricante;
    QString homologacion;
};

// Takings of the machine over all its collections.
struct MachineSums {
    Money bruto;
    Money empresa;
};

// The machine window's tables, lookups, sums and rules apart from its widgets. It lives with
// the resident window; the ledger pages plugged into the window work on its machine table.
class MachinesHub : public QObject {
    Q_OBJECT
public:
    explicit MachinesHub(Session &s, QObject *parent = nullptr);
    ~MachinesHub() override;

    Session &session() { return s_; }
    Dataset &TMaquinas() { return *maquinas_; }
    Dataset &TRecauda() { return *recauda_; }
    MachineRecord &record() { return *record_; }
    // The window's own telemetry connection: configured when shown, opened only by the
    // operations that need the server.
    telemetry::TelemetryConnection &conexionTelemetria() { return *conexion_; }
    // The telemetry server rows of the machine, brought in line by every save.
    ActualizaPlacaGprs &placaGprs() { return *placa_; }
    // "Resetear contadores de telemetría" of the communications page.
    void resetBoardCounters();
    // The hidden bulk buttons, with the current machine's company or model; the tables shown
    // are read again afterwards. Returns the rows changed, -1 when refused or not confirmed.
    int massUpdate(MassUpdate what);
    // "Borrar Diferencias en Recaudaciones de Máquina": rewriting collections needs the
    // window's modify right; browse-only users are refused silently (the button is off).
    int clearDifferences();
    const QString &carpetaDocumentos() const { return carpetaDocumentos_; }
    int mode() const { return mode_; }

    // The first steps of a showing: the mode, the telemetry settings, the documents folder
    // and the machine table closed so it starts again on the first machine by code.
    void begin(int mode);
    // Opens the machine table with the storage filter of the two check boxes (or applies it
    // to the open table).
    void applyStorageFilter(bool almacen, bool desguace);
    // Makes a machine current; false when it is not among the machines browsed.
    bool showMachine(const QString &codigo);
    // The closing steps: pending edits cancelled, tables closed. Returns the mode the window
    // was opened with and forgets it.
    int finish();

    // Reads the rights for this showing; the rules below follow them until the next reading.
    const MachinesRights &readRights();
    const MachinesRights &rights() const { return rights_; }
    bool browseOnly() const { return rights_.browseOnly; }
    // The link fields' button shows or hides them only from level 2.
    bool mayToggleLinkFields() const;

    // Changing page: only the history page keeps the collections open.
    void showPage(int page);
    // The year the chart page shows on becoming current; none once after an opening in mode
    // 2, which comes to the chart of the year already chosen.
    std::optional<int> chartPageYear();
    // The years of the chart's list: from 2000 to the current year at least.
    QList<int> chartYears() const;
    MachineYear loadChart(int year, ChartAmount amount) const;

    // The current machine ("" when none).
    QString codigo() const;
    bool hasMachine() const;
    MachineEnabling enabling() const;
    // The code is typed only into a new record.
    bool codeEditable() const;
    // Hopper checked minus the theoretical hopper.
    Money hopperDifference() const;
    bool repartoChecked() const;
    // "Lectura de contadores" entry index (-1 when empty).
    int counterReadingIndex() const;

    // Lookups.
    std::vector<ModelEntry> models() const;
    // Companies by code, each with its name, for the company look-up.
    QList<CodeName> empresas() const;
    std::optional<ModelInfo> modelInfo(const QString &modelo) const;
    QString clientName(const QString &codigo) const;
    // Takings of the current machine; none without a machine.
    std::optional<MachineSums> sums() const;
    // The last balances of the machine's expenses and load vouchers.
    Money expensesBalance() const;
    Money vouchersBalance() const;

    // Edits of the current record from the lists and switches of the window; nothing when
    // browse-only. Each puts the record in edit first.
    void chooseModel(const QString &modelo);
    void chooseProtocol(const QString &entry);
    void chooseCounterReading(int index);
    void setReparto(bool on);
    // Blanks around a board's identifier would make two boards of one.
    void tidyImei(const QString &typed);

    // Rules of the buttons; each says (through the message box) why it refuses.
    Reminder addGuideReminder();
    bool mayAssignAuthorisation();
    bool mayShowHopperBreakdown();
    bool prepareHopperControl();
    // A hopper check dated like a load voucher must already count that load: the reminder.
    void checkHopperDate(const QString &typedDate);

    // Documents of the current machine.
    QStringList documents(OwnerDocuments::Kind k) const;
    QString documentPath(const QString &entry) const;
    // The current machine's documents (new, open, attach go through it).
    OwnerDocuments ownDocuments() const;

private:
    Session &s_;
    std::unique_ptr<Dataset> maquinas_, recauda_;
    std::unique_ptr<MachineRecord> record_;
    std::unique_ptr<telemetry::TelemetryConnection> conexion_;
    std::unique_ptr<ActualizaPlacaGprs> placa_;
    QString carpetaDocumentos_;
    MachinesRights rights_;
    int mode_ = 0;
    bool keepYearOnce_ = false;
};

} // namespace machines
} // namespace ravelmon
