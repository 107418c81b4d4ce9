#pragma once

// The filter lines every collection listing builds from the listings window's controls.
// Each builder appends its conditions, in a fixed order, to a condition joined by AND; every
// value is bound. A builder that cannot read its controls throws FilterError and the listing
// does not run.

#include <QString>
#include <QStringList>

#include "platform/dates.h"
#include "platform/money.h"
#include "platform/sql_condition.h"

namespace ravelmon {
class Database;
namespace collection_reports {

// The filter controls as typed.
struct ListingFilterInput {
    QString desdeFecha = EmptyDateText;   // dd/mm/yyyy
    QString hastaFecha = EmptyDateText;
    QString grupo;                 // model family
    QString zona;
    QString recaudador;
    int accesos = 0;               // "Mínimo de accesos"
    QString comercial;
    QString maquina;
    bool machineListing = false;   // the machine edit counts only for the machine listing
    QString tipo;                  // machine type
    QString local;                 // one client
    QStringList variosClientes;    // clients picked in the multi-selection
    QString empresa;               // the company shown beside the combo
    QStringList variasEmpresas;    // companies picked in the multi-selection
    QString modelo;                // one model; else the models picked into ModelAux
    Money desdeImporte, hastaImporte;
    Money desdeMedia, hastaMedia;
    QString dispositivo;
    QString tipoCliente;
    int numMaquinas = 0;
};

// "column = ?" bound to the value, only when a value is given.
void addEqual(SqlCondition &c, const char *column, const QString &value);

struct FilterError {
    QString message;
};

// The date typed into the period's box `caption` ("Desde fecha", "Hasta fecha"): an invalid date
// when the box is empty; when it holds no date, a FilterError "Error en los filtros de fechas"
// that names the box and quotes what it holds.
QDate filterDate(const QString &typed, const QString &caption);

class ListingFilters {
public:
    ListingFilters(const Database &db, ListingFilterInput in) : db_(db), in_(std::move(in)) {}
    const ListingFilterInput &input() const { return in_; }

    // "Error en los filtros de fechas" for a date that is not one (filterDate). The hopper
    // ledger's listing bounds its own columns.
    void fechas(SqlCondition &c, const QString &column = QStringLiteral("Rec.Fecha")) const;
    // Family, zone, collector, accesses, sales representative, machine, type, client(s), company(ies).
    void estandar(SqlCondition &c) const;
    // One model, or those picked into ModelAux.
    void modelos(SqlCondition &c) const;
    void importe(SqlCondition &c, const QString &column = QStringLiteral("Rec.EurBruto")) const;
    // Net daily average of each collection.
    void media(SqlCondition &c) const;
    // Device, client type (on the joined clients as Cli) and clients with that many machines.
    void dispositivo(SqlCondition &c) const;
    void tipoCliente(SqlCondition &c) const;
    void numMaquinas(SqlCondition &c) const;

    // The dates as typed, for the headings; an empty one reads "  /  /    ".
    QString desdeTexto() const;
    QString hastaTexto() const;

private:
    const Database &db_;
    ListingFilterInput in_;
};

} // namespace collection_reports
} // namespace ravelmon
