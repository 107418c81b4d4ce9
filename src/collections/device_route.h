#pragma once

// The route data the office sends to a device before it goes out: the chosen clients with their
// machines, recent collections, load vouchers, ledgers, agenda and planning, and the operator's
// planning, as one device file (device_files.h) in the server's "outPC" folder, named ID + "DIS"
// + device + ".txt".
//
// What the choices mean:
// - the type (" Android", " Iphone") is written in the file's header; the device's answer names
//   its type too, and an import with the other type chosen is refused;
// - "Todo" sends the clients and everything of theirs; "Solo Planing" only planning events
//   (the operator's and the planning clients'); "Conf. FTP" only the header with the device file
//   server's account, so a device can be set up; no other secret (telemetry, users, board
//   passwords) is ever written;
// - one zone typed or picked wins over an earlier list of zones;
// - a client rests on a day when its planning has a "DESCANSO" event that day;
// - the planning clients are those with a "RECAUDACION" event between the two planning dates:
//   option 0 adds all of them to the filtered clients, 1 keeps the filtered clients (their
//   planning events go along), 2 sends only the planning clients, 3 only those that also pass
//   the filters.
// The file is written in the program's "DIS" folder first and removed once sent; a failed upload
// leaves it there and says so.

#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>

#include "device_files.h"
#include "device_transfer.h"

namespace ravelmon::collections {

struct RouteChoices {
    enum class Kind { Todo, SoloPlaning, ConfFtp };
    QString device;
    DeviceType type = DeviceType::Android;
    Kind kind = Kind::Todo;
    QString zona;              // one zone; wins over `zonas`
    QStringList zonas;         // several zones picked at once
    QString recaudador, tecnico, empresa;
    std::optional<QString> otroRecaudador;   // the collector who takes the route, when not the usual one
    struct Planning {
        int option = 0;
        QDate desde, hasta;
    };
    std::optional<Planning> planning;
    struct OperatorPlanning {
        QString operario;
        QDate desde, hasta;
    };
    std::optional<OperatorPlanning> operatorPlanning;
    std::optional<QDate> restDay;
    bool breakdowns = false;   // breakdowns with a difference since each machine's last collection
};

class RouteExport {
public:
    explicit RouteExport(Session &s) : s_(s) {}

    // How many collections of each machine, and rows of each ledger, go with a route.
    static constexpr int kRecentRows = 5;
    static constexpr int kLedgerRows = 20;

    // Builds the route (no upload). Refuses a device outside "001"–"030".
    DeviceFile build(const RouteChoices &c);
    // The clients the choices select, in code order.
    QStringList clients(const RouteChoices &c);

    // "Exportar": builds the route and sends it, starting this run's file of the device.
    // Returns the file name.
    QString exportRoute(const RouteChoices &c, const FtpClient &ftp);
    // "Agregar": adds a route to this run's file of the device and sends it again.
    QString addRoute(const RouteChoices &c, const FtpClient &ftp);
    bool canAdd(const QString &device) const { return !device.isEmpty() && device == lastDevice_; }

    static const QStringList &exportDevices();   // "001" ... "030"
    static inline const QString NotSent = QStringLiteral(
        "No se ha podido enviar el fichero %1 al dispositivo: %2\nEl fichero queda en la carpeta DIS.");
    static inline const QString NoPlanning = QStringLiteral(
        "Para exportar sólo el planning marque \" Exportar Planning de Operarios\" o \" Exportar Clientes de Recaudación por Planning\"");
    static inline const QString NoClients = QStringLiteral("No hay clientes que exportar con esos filtros");

private:
    QString send(const DeviceFile &f, const FtpClient &ftp);
    Session &s_;
    DeviceFile last_;
    QString lastDevice_;
};

// The layout of a section of a route file.
const TableDef *routeSectionLayout(Session &s, const QString &section);

} // namespace ravelmon::collections
