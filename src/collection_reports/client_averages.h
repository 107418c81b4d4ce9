#pragma once

// The client averages listing: per client the gross, tax, company share and days of the period
// with their daily and weekly averages, best average first (TFLisRecauda6, each client's
// machines under it with "Detalle Máq."); or, set against a comparison period, one block per
// client with the period's and the comparison's lines (TFLisRecauda6b), or with the machines of
// both periods under it (TFLisRecauda6c).
//
// The period's machines are read with one query (client name, model and the "-" mark joined
// in); the comparison period with one more. Everything the layouts print is worked out when
// they are made.

#include <QDate>
#include <optional>
#include <vector>

#include "average_report_style.h"
#include "detailed_listings.h"
#include "listing_filters.h"

namespace ravelmon {
class Database;
class MessageBox;
namespace collection_reports {

// One machine of one client over a period: T1–T4 as summed, with its model now and the mark.
struct MachineAverage {
    QString codLocal, maquina, local, modelo, marca;
    Money bruto, gastos, empresa;
    double dias = 0;
    Money diaBruta() const { return dias != 0 ? bruto / dias : Money(); }
    Money diaNeta() const { return dias != 0 ? (gastos + empresa) / dias : Money(); }
};

// One client's line: its machines' sums, the days as a whole number, and the four averages.
struct ClientAverage {
    QString codLocal, local;
    Money bruto, gastos, empresa;
    qint64 dias = 0;
    Money diaBruta, diaNeta, semBruta, semNeta;
};

// The clients of machine lines that come ordered by client, best daily average first (gross or
// net); clients with the same average keep their code order. A client of one machine has that
// machine's averages; of several, its sums' averages over its whole days (0 without days).
std::vector<ClientAverage> clientAverages(const std::vector<MachineAverage> &machines, bool byNet);

// The daily gross average's bounds of a grouped line, bound as numbers; each only when set.
SqlCondition averageBounds(Money desde, Money hasta);

// The lines of a period under `where` (over Recauda as Rec joined to Clientes as Cli), grouped
// by client and machine (or by client alone), kept by the average bounds, ordered by client;
// also the comparison period's, with its own filters and no bounds.
std::vector<MachineAverage> periodAverages(Database &db, const SqlCondition &where, const SqlCondition &having, bool byMachine);

// The comparison period as typed in its dialog.
struct ComparisonPeriod {
    QString desde, hasta;   // dd/mm/yyyy
    QDate desdeDate, hastaDate;
};
// The dialog's "Aceptar": both dates are needed and must be dates; otherwise its message and
// nothing (the dialog stays open).
std::optional<ComparisonPeriod> acceptComparison(const QString &desde, const QString &hasta, MessageBox &msg);

// The comparison period's filters: only the window's company, zone, collector, accesses,
// sales representative, client and machine type, and the dialog's dates; all bound.
SqlCondition comparisonFilters(const ListingFilterInput &in, const ComparisonPeriod &p);

struct ClientAverageOptions {
    bool detallado = true;    // "Detalle Máq."
    bool mediaNeta = false;   // "Ordenado" by the net average, else the gross
    bool listado = false;     // " Listado" colours
};

// The heading of these listings: the window's choices and the comparison period.
using AveragesHeading = ListingHeading;

class TFLisRecauda6 : public CollectionListing {
public:
    TFLisRecauda6(Session &s, const std::vector<MachineAverage> &machines, const AveragesHeading &heading,
                  const ClientAverageOptions &o);
};

class TFLisRecauda6b : public CollectionListing {
public:
    // `machines`: the period by client and machine; `comparison`: by client.
    TFLisRecauda6b(Session &s, const std::vector<MachineAverage> &machines, const std::vector<MachineAverage> &comparison,
                   const AveragesHeading &heading, const ClientAverageOptions &o);
};

class TFLisRecauda6c : public CollectionListing {
public:
    // `clients`: the period by client, which gives the blocks (the average bounds apply to it);
    // `machines` and `comparison`: by client and machine.
    TFLisRecauda6c(Session &s, const std::vector<MachineAverage> &clients, const std::vector<MachineAverage> &machines,
                   const std::vector<MachineAverage> &comparison, const AveragesHeading &heading, const ClientAverageOptions &o);

    // The report's sums of the period and the comparison: machines whose gross is not above 0
    // print but add to no total.
    const averages::AverageSums &periodTotals() const { return period_; }
    const averages::AverageSums &comparisonTotals() const { return comparison_; }

private:
    averages::AverageSums period_, comparison_;
};

} // namespace collection_reports
} // namespace ravelmon
