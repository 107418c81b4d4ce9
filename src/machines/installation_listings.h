#pragma once

#include <QDate>
#include <QString>
#include <memory>
#include <vector>

#include "parties/listing_support.h"
#include "platform/report/report.h"

namespace ravelmon {
class Database;
class Session;
namespace machines {

// What the installation and location listings selector hands its listing.
struct InstallationListingChoice {
    enum Type { Instalaciones, Ubicaciones };
    int tipoListado = Instalaciones;
    QString desdeFecha, hastaFecha;   // dd/mm/yyyy or the empty mask
    QString tipo, modelo;             // machine type and model at the move
    QString maquina;                  // one machine
    QString local;                    // destination client (moves only)
};

// Said when the locations are asked for with no date at all.
QString locationsNeedDatesMessage();

// The moves, by machine and date, each filter bound. Throws a UserError naming the date
// field typed in part.
parties::ListingQuery installationsQuery(const InstallationListingChoice &c);

// One line of the locations listing: where a machine stood from a date.
struct LocationRow {
    QString maquina;
    QDate fecha;
    QString codLocal, local, modelo, tipo;
};

// Where each machine stood over the period: walking each machine's moves (by type, model and
// up to the end date) in date order, the move in force when the period began, then every move
// from its start on. A machine whose moves all come before the start stood at its last
// destination the whole period: that move alone. Machines in code order; the one machine
// when given.
std::vector<LocationRow> locationsWalk(const Database &db, const InstallationListingChoice &c);

// "M. Diaria" of a move: the machine's collections at the destination (all of them, whatever
// their date) as gross over days; empty for the warehouse and the scrapyard, "0 €" with no
// sums. A machine's sums per client are read once, for all its moves in a row.
class DailyAverage {
public:
    explicit DailyAverage(const Database &db);
    QString operator()(const QString &destination, const QString &machine);

private:
    parties::RowLookup sums_;
};

// TFLisInstala: the moves; the daily average only when both dates are given.
class TFLisInstala {
public:
    TFLisInstala(Session &s, const InstallationListingChoice &choice);
    ~TFLisInstala();
    bool hasRows() const;
    report::Layout &layout() { return lay_; }
    std::shared_ptr<report::Document> render();

private:
    Session &s_;
    std::unique_ptr<parties::ListingRows> rows_;
    std::unique_ptr<DailyAverage> average_;
    report::Layout lay_;
};

// TFLisUbica: the locations walk.
class TFLisUbica {
public:
    TFLisUbica(Session &s, const InstallationListingChoice &choice);
    bool hasRows() const { return source_.size() > 0; }
    report::Layout &layout() { return lay_; }
    std::shared_ptr<report::Document> render();

private:
    Session &s_;
    report::VectorSource source_;
    report::Layout lay_;
};

} // namespace machines
} // namespace ravelmon
