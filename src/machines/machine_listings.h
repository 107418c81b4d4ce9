#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "parties/listing_support.h"
#include "platform/report/report.h"

namespace ravelmon {
class Session;
namespace machines {

// What the machine listings selector ("Listado de Máquinas") hands its listing: every choice
// as the user left it, dates as typed.
struct MachineListingChoice {
    enum Type { Permisos, Contadores, ComprasVentas, Canjes, TasasPendientes, ValesCarga, ConfAlertas };
    enum Order { CodigoMaquina, Modelo, Cliente, Permiso, VtoPermiso, VtoAutInstalacion, VtoGuia };
    int tipoListado = Permisos;
    int order = CodigoMaquina;
    QString desdeFecha, hastaFecha;   // dd/mm/yyyy or the empty mask
    bool ventas = false;              // purchases and sales: the period is of the sales
    QString control;                  // company
    QString tipo;                     // machine type
    QString ubicacion;                // "", "CLIENTES", "ALMACEN", "CLIENTES Y ALMACEN", "DESGUACE"
    QString modelo, grupo;            // model code, model family
    QString fabricante;               // manufacturer's name
    QString local;                    // one client; it wins over `clientes`
    QStringList clientes;             // clients picked in the multi-selection
    QString recaudador, zona;
    QString comunidad;                // region; the blank entry is none
    bool inactivas = false;           // inactive machines too
    bool info = false, fechaRec = false, imei = false;   // the permits listing's fourth column
};

// The listings whose order is fixed to the client's.
bool orderedByClient(int tipoListado);
// The order a listing really runs in.
int effectiveOrder(const MachineListingChoice &c);

// The statement: the machines with their client's name as LocalCli, each filter bound.
// Throws a UserError naming the date field typed in part.
parties::ListingQuery machineListingQuery(const MachineListingChoice &c);

// The heading lines under the title, per listing type.
QStringList machineHeadingLines(const MachineListingChoice &c);

// The layout of a type, by the name it goes by ("TFLisMaquinas", "TFLisCompraVenta"...).
QString machineLayoutName(int tipoListado);
// Its title, which also names exported files.
QString machineListingTitle(int tipoListado);

// One run of the listing of the choice's type: the statement runs when made; with no row,
// hasRows() is false and nothing prints. The client, last collection, replaced machine and
// hopper look-ups are prepared once and run row by row as the listing walks.
class MachineListing {
public:
    MachineListing(Session &s, const MachineListingChoice &choice);
    ~MachineListing();
    bool hasRows() const;
    report::Layout &layout() { return lay_; }
    std::shared_ptr<report::Document> render();

private:
    struct Lookups;
    Session &s_;
    std::unique_ptr<parties::ListingRows> rows_;
    std::unique_ptr<Lookups> lookups_;
    report::Layout lay_;
};

} // namespace machines
} // namespace ravelmon
