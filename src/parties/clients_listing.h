#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "parties/listing_support.h"
#include "platform/report/report.h"

namespace ravelmon {
class Session;
namespace parties {

// What the clients listing selector ("Listados de Clientes") hands its listing: every choice
// as the user left it, dates as typed.
struct ClientsListingChoice {
    enum Order { Codigo, Alfabetico, Zonas, Recaudador, Poblacion, Tecnico, Comercial, VtoAutorizacion };
    int order = Codigo;
    bool incluirInactivos = false;
    bool soloInactivos = false;
    bool maquinas = false;           // each client's machines under it
    QString tipo;                    // with machines: only this type, and no grouping
    bool paginaPorCliente = false;   // with machines, in name order: a page per client
    bool titulares = false;          // holder, invoice holder, e-mail and authorisation lines
    bool movil = false;              // the mobile in place of the authorisation expiry
    bool emplazamientos = false;     // the emplacement authorisations due in the period
    QString control, zona, recaudador, comercial, tecnico, poblacion, cpostal;
    QString desdeFecha, hastaFecha;  // dd/mm/yyyy or the empty mask
};

// The statement: clients but the warehouse and the scrapyard, active ones (no state or "A")
// unless inactive ones are asked for, each filter bound, in the chosen order. Throws a
// UserError naming the date field typed in part.
ListingQuery clientsListingQuery(const ClientsListingChoice &c);

// The group the listing prints under: the last that holds of zone, collector, town,
// technician and commercial (each by its filter or its order); none with a machine type.
struct ClientsGrouping {
    QString column;
    QString label;
};
std::optional<ClientsGrouping> clientsGrouping(const ClientsListingChoice &c);

// The five heading lines under the title (company, zone and collector, expiry period,
// inactive and machines, order); a line with nothing to say is empty.
QStringList clientsHeadingLines(const ClientsListingChoice &c);

// TFLisClientes: runs the statement when made; with no row, hasRows() is false and nothing
// prints. Machines (or the emplacement authorisations) are read client by client as the
// listing walks, by one prepared statement.
class TFLisClientes {
public:
    TFLisClientes(Session &s, const ClientsListingChoice &choice);
    ~TFLisClientes();
    bool hasRows() const;
    report::Layout &layout() { return lay_; }
    std::shared_ptr<report::Document> render();

private:
    Session &s_;
    std::unique_ptr<report::RowSource> rows_;
    bool hasRows_ = false;
    report::Layout lay_;
};

} // namespace parties
} // namespace ravelmon
