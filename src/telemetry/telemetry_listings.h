#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QVariantMap>
#include <array>
#include <functional>
#include <vector>

#include "collection_data_reports.h"

class QWidget;

namespace ravelmon {
class Session;
}

namespace ravelmon::telemetry {

class TelemetryConnection;

// The first tab of the telemetry listings window: six listings of the machines that carry a
// board. This hub holds the tab's rules so tests drive them without widgets; the window only
// shows the state it keeps and forwards clicks.
//
// Who calls it: TFSelRemotas (ui/sel_remotas_window.*), on the user-interface thread. Local
// reads run on the session's database, remote ones through the window's ConexionMySQL (off the
// interface thread, see RemoteReads); every value is bound. The reports are not built here: each type hands its data to a builder registered
// in ListingReports, and a type without one stays disabled in the window.

enum ListingType {
    EstadoRecaudacion = 0,  // latest readings of every listed board
    EstadoMaquina = 1,      // money state of one machine over a period
    EventosMaquina = 2,     // events of one machine over a period
    HopperConf = 3,         // hopper estimate (alarms only, or all)
    EstadoActividad = 4,    // activity of every listed board
    ArqueoActual = 5,       // estimate of every denomination
};
inline constexpr int kListingTypes = 6;
// The captions of the type selector, in order.
QStringList listingTypeCaptions();

// What the tab's selectors hold. An invalid date is an empty date field; an invalid time an
// emptied time field (the period then starts at 00:00:00 or ends at 23:59:59).
struct ListingChoice {
    int tipo = EstadoRecaudacion;
    QString cliente;
    QString maquina;
    QDate desdeFecha, hastaFecha;
    QTime desdeHora{0, 0, 0}, hastaHora{23, 59, 59};
    bool ultRecaudacion = true;   // "Poner automaticamente la fecha desde última recaudación"
    bool soloAlarmas = true;      // "Solo con alarmas"
};

// Which period selectors may be used, as the type and the check box leave them.
struct PeriodControls {
    bool periodo = false;          // the group " Periodo del listado"
    bool ultRecaudacion = false;   // its check box
    bool desde = false;            // "Desde" date, time and the last-collections list
    bool hasta = false;            // "Hasta" date and time
    bool soloAlarmasVisible = false;
};

// The heading lines Tit1..Tit5 a report prints under its title (index 0 is Tit1).
struct ListingHeadings {
    std::array<QString, 5> tit;
    QString title;                 // a title the dispatch sets ("Arqueo actual"), else empty
    const QString &Tit(int n) const { return tit.at(size_t(n - 1)); }
};

// What the query builder read for a listing. Rows are maps by column name as the servers
// return them.
struct ListingData {
    std::vector<QVariantMap> maquinas;         // QMaqCli: machines with a board and their client
    std::vector<QVariantMap> lecturas;         // QLecturas (type 0: latest readings; 1, 2, 5: the reading at the start)
    std::vector<QVariantMap> ultLectura;       // QUltLectura: last reading of the period
    std::vector<QVariantMap> ultLecturaDesde;  // QUltLecturaDesde: the reading before the period
    std::vector<QVariantMap> eventos;          // QEventos: the period's events
};

// One listing run handed to its report.
struct ListingJob {
    Session &session;
    TelemetryConnection &conexion;   // ConexionMySQL, open
    const ListingChoice &choice;
    ListingData &data;
    const ListingHeadings &headings;
    int tag = 0;                     // 0 preview, 1 print on the current printer
    QWidget *parent = nullptr;       // the window, for the preview
};

// A type's report: reads the job, builds whatever else it needs and previews or prints.
// False when it found nothing to list (the dispatch then says "No existen datos para Listado").
using ListingBuilder = std::function<bool(ListingJob &)>;

// The report of each listing type; filled when the windows are registered.
struct ListingReports {
    std::array<ListingBuilder, kListingTypes> builders;
    AggregateReports aggregates;   // the collection data and time control tabs' reports
    bool has(int tipo) const { return tipo >= 0 && tipo < kListingTypes && bool(builders[size_t(tipo)]); }
};

// The machines with a board (a non-empty IMEI), of the client and the machine given (empty: any),
// as the FROM and WHERE of a statement over MAQUINAS Maq and its client Cli.
struct BoardMachinesFrom {
    QString sql;
    QVariantMap binds;
};
BoardMachinesFrom boardMachinesFrom(const QString &cliente, const QString &maquina);

class TelemetryListings {
public:
    TelemetryListings(Session &s, TelemetryConnection &conexion, const ListingReports &reports);

    ListingChoice &choice() { return choice_; }
    const ListingChoice &choice() const { return choice_; }
    const PeriodControls &controls() const { return controls_; }
    bool typeAvailable(int tipo) const { return reports_.has(tipo); }

    // Runs when the activity grid should reload: after every listing and after the warning
    // "Debe seleccionar la máquina.".
    std::function<void()> refreshGrid;

    // The window is shown: times back to 00:00:00 and 23:59:59.
    void Inicializar();
    // A type was chosen: enables the period selectors, clears the filters and dates the type
    // does not use, and fills the period from the machine's last check.
    void RTipoClick(int tipo);
    // "Poner automaticamente la fecha desde última recaudación" ticked or cleared.
    void cbUltRecaudacionClick(bool checked);
    // The machine filter changed.
    void setMaquina(const QString &maquina);
    // Type 1 with the box ticked and a machine: "Desde" becomes the earliest collection of the
    // machine on the day of its last hopper check, "Hasta" now. True when it changed them.
    bool PonFechasMaquina();
    // The machine's last collections, latest first, at most four, as "dd/MM/yyyy hh:mm:ss".
    QStringList lastCollections() const;
    // One of those items chosen: it becomes the "Desde" date and time.
    void chooseLastCollection(const QString &item);

    // PreparaQueryLecturas: checks the selection (false after its warning) and reads the data
    // of the chosen type. Throws DbError when a statement fails.
    bool PreparaQueryLecturas(ListingData &data);
    // The heading lines the dispatch fills for types 1, 2, 4 and 5 (empty for 0 and 3).
    ListingHeadings headings() const;

    // "Pantalla" (tag 0) or "Impresora" (tag 1). A server out of reach refuses the listing
    // with "NO SE HA PODIDO CONECTAR CON EL SERVIDOR" (in the window the outage's message, told
    // by its reads once per outage, and the run stops with Abort; so it does when the wait is
    // given up). Throws DbError when a statement fails.
    enum class Outcome { Listed, Refused, Invalid, NoData };
    Outcome run(int tag, QWidget *parent = nullptr);

private:
    // The period bounds as CONCAT(FECHA,' ',HORA) renders them.
    QString desdeMoment() const;
    QString hastaMoment() const;
    void readMachines(ListingData &data) const;
    void readRemote(ListingData &data);

    Session &s_;
    TelemetryConnection &conexion_;
    const ListingReports &reports_;
    ListingChoice choice_;
    PeriodControls controls_;
};

} // namespace ravelmon::telemetry
