#pragma once

#include <QDate>
#include <QString>
#include <QTime>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "counter_increments.h"
#include "hopper_estimate.h"

namespace ravelmon {
class Database;
class Session;
}

namespace ravelmon::telemetry {

class TelemetryConnection;

// Route preparation ("Listado de preparación de ruta"): for every machine with a board, the
// money it holds now coin by coin, what a collection can take of it, its hopper and its
// alarms, written into AuxPreparacion (listings database) and listed by establishment or zone.
//
// Who calls it: TFSelPreparacionRuta (ui/route_windows.*). Everything is read in a fixed number
// of statements per run, whatever the number of machines: one per local source over the
// selected machines, and one remote statement for every board on one connection, configured
// and opened once per run. The window gives the connection its reads (RemoteReads), so that
// statement runs off the interface thread while the window answers; the local reads and the
// work table stay on the interface thread, whose connections they are. Nothing is written
// before the server has answered: the work table is emptied and filled in one transaction.

enum RouteOrder { OrdenNombreLocal = 0, OrdenTotalDelLocal = 1, OrdenZona = 2 };

// What the window's controls hold.
struct RouteChoice {
    QString empresa, zona, recaudador, tecnico;   // filters; empty: any
    bool alarmaDias = false;                      // cbRecaudaDias
    QString dias = QStringLiteral("7");           // eDias, as typed
    bool alarmaRecauda = false, alarmaHopper = false, alarmaEfectivo = false;
    int orden = OrdenNombreLocal;
    bool pagina = false;                          // "Pag.": a page per zone
    bool totalEfectivo = false;                   // "Mostrar": the Rec columns hold T instead of K

    bool anyFilter() const;
    bool anyAlarm() const;
};

// What one machine's row is worked out from.
struct RouteMachine {
    QString codLocal, nomLocal, zona, codMaq, modelo, imei;
    QDate fechaRevisado;
    Money hopperChequeado;                       // HopperAut: found at the last check
    qlonglong entrada1 = 0, salida1 = 0;         // general counters at the last collection
    Money paso, libN3;
    CountPerDenomination m{}, mSal{};            // board counters at the last collection
    PerDenomination impAviso{};
    Money recaudaAviso, totalAviso;
    // The last collection, by date and time; fecha invalid when never collected.
    QDate fechaRec;
    QTime horaRec;
    double premios = 0;
    // The board now; without a reading the counters stay those of the last collection.
    bool board = false;
    qlonglong contEntrada = 0, contSalida = 0;
    CountPerDenomination ent{}, pagadas{};
    // What the general counters advanced since the collection, when a reset since then had the
    // board's readings stepped through (counter_increments.h); else worked out from the two.
    std::optional<GeneralCounters> sinceCollection;
    // Hopper at the check, loads since the check, changes since the last collection.
    PerDenomination hopper{}, cargas{}, cambiosIn{}, cambiosOut{};
};

// One row of AuxPreparacion.
struct RouteRow {
    QString codLocal, nomLocal, codMaq, modelo, zona;
    int diasRec = 0, diasCheck = 0, porcen = 0;
    Money ultChequeo, hopperAct, contGen, play10, totalMonedas;
    PerDenomination rec{};
    QString alarmas;
    bool alarmaDias = false, alarmaHopper = false, alarmaRecauda = false, alarmaEfectivo = false;
    double porcenAnt = 0;
};

// The arithmetic of one machine, in Money. `alarmDays` is the whole number of days of the
// collection alarm (nullopt: that alarm is off).
class CalculaMaquinaRuta {
public:
    CalculaMaquinaRuta(const RouteChoice &choice, std::optional<int> alarmDays, const QDate &today);
    RouteRow operator()(const RouteMachine &m) const;

private:
    const RouteChoice &choice_;
    std::optional<int> alarmDays_;
    QDate today_;
};

// The machines of a run with what their rows need: the machines with a board that the filters
// select (all of them when `filtered` is false), not at the warehouse nor the scrapyard, by
// client and machine code. When there is any, the connection is configured and opened once
// and every board's counters come in one statement (through its reads when it has them: a
// server out of reach or a wait given up then throws Abort, the outage told by them).
// Throws DbError.
std::vector<RouteMachine> readRouteMachines(Session &s, TelemetryConnection &conexion, const RouteChoice &choice, bool filtered,
                                            const QDate &today);

// The heading lines of the listings.
struct RouteHeadings {
    QString tit1, tit2, tit3;
};

class PreparacionRuta {
public:
    using Progress = std::function<void(int done, int total)>;
    explicit PreparacionRuta(Session &s);
    ~PreparacionRuta();

    RouteChoice &choice() { return choice_; }
    const RouteChoice &choice() const { return choice_; }
    TelemetryConnection &conexion() { return *conexion_; }

    // "Pantalla" or "Impresora": checks the choice (nothing chosen: "No existen datos para
    // Listado"; days not a whole number: a warning naming the field), fills the work table and
    // reads the listing's rows in its order. Nothing to list: the message, and nullopt.
    // Throws DbError; Abort when the server's read stops (see readRouteMachines).
    std::optional<std::vector<QVariantMap>> run(const Progress &progress = {});
    // PreparaListado: fills AuxPreparacion; returns the listing's rows.
    std::vector<QVariantMap> PreparaListado(std::optional<int> alarmDays, const Progress &progress = {});
    // "CONTROL : " (or "EMPRESA : " for the zone report) with the company; "Zona: ", "Recaudador: ".
    RouteHeadings headings() const;

private:
    Session &s_;
    RouteChoice choice_;
    std::unique_ptr<TelemetryConnection> conexion_;
};

} // namespace ravelmon::telemetry
