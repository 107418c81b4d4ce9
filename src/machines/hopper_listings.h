#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "platform/report/report.h"

namespace ravelmon {
class Session;
class SqlQuery;
namespace machines {

// The two "Control de Hopper" listings of the hopper ledger. Each reads its rows once, when
// made; with no rows it prints nothing at all (hasRows() false, render() gives no page).

// TFLisHopper: the ledger of one machine in ledger order, with the balance stored in each row
// as "Arrastre". The ledger window runs CalcuSaldo before making it.
class TFLisHopper {
public:
    TFLisHopper(Session &s, const QString &maquina, const QString &modelo);
    report::Layout &layout() { return lay_; }
    bool hasRows() const { return source_.size() > 0; }
    std::shared_ptr<report::Document> render();

private:
    Session &s_;
    report::VectorSource source_;
    report::Layout lay_;
};

// The filter fields of the collection listings window that the many-machine listing names
// in its title lines, as typed there.
struct HopperListingFilter {
    QString empresa;
    QString desdeFecha;      // dd/mm/yyyy; empty reads "  /  /    "
    QString hastaFecha;
    QString recaudador;
    QString zona;
    QString local;
};
// The three title lines: company, period, and collector with zone unless a client replaces them.
QStringList hopperTitleLines(const HopperListingFilter &f);

// TFLisHopper2: ledger rows of many machines from the collection listings window's query
// (Hopper joined with MAQUINAS and Clientes, in client, machine and date order), one group
// each time the machine changes in that order; "Arrastre" is each row's stored balance, the
// ledger's own, as in the one-machine listing.
class TFLisHopper2 {
public:
    // `query` is executed (or executes here) and read to its end.
    TFLisHopper2(Session &s, SqlQuery &query, const HopperListingFilter &filter);
    report::Layout &layout() { return lay_; }
    bool hasRows() const { return source_.size() > 0; }
    std::shared_ptr<report::Document> render();

private:
    Session &s_;
    report::VectorSource source_;
    report::Layout lay_;
};

} // namespace machines
} // namespace ravelmon
