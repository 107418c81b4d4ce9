#pragma once

// The five-year collection listings: the last year asked for and the four before it side by
// side. TFLisRecauda13B gives one line per client found in any of the five years, with the
// year-on-year differences (blue when 0 or more, red when negative) and the totals;
// TFLisRecauda4_5anyos gives one client's five years, one line each.
//
// Every year is read under the same filter lines, so the years compare like with like.

#include <QHash>
#include <QString>

#include "detailed_listings.h"
#include "monthly_sums.h"

namespace ravelmon {
class Database;
class Session;
namespace collection_reports {

// One client's sums over a calendar year.
struct YearSums {
    Money bruto, local, empresa, tasas;
    Money neto() const { return empresa + tasas; }
};

// Sums per client of the collections of `year` under `where` (over Recauda as Rec joined to
// Clientes as Cli), keyed by client code.
QHash<QString, YearSums> yearSums(Database &db, const SqlCondition &where, int year);

// The amount a five-year line shows for a client's year.
Money yearAmount(const YearSums &y, MonthlySums::Amount amount);

struct YearlyOptions {
    int lastYear = 0;
    MonthlySums::Amount amount = MonthlySums::Amount::Bruta;
    // The line reads "Totales  <name>  " while the window's "Ver Máquinas" is checked,
    // otherwise the client's code and name.
    bool totalesCaption = true;
    bool verTasas = true;   // one client's listing: the expenses and net columns
};

class TFLisRecauda13B : public CollectionListing {
public:
    // Fills the monthly sums table with the clients found in any of the five years.
    TFLisRecauda13B(Session &s, MonthlySums &sums, const SqlCondition &where, const DetailHeading &heading,
                    const YearlyOptions &o);
};

class TFLisRecauda4_5anyos : public CollectionListing {
public:
    // Empty (no rows) when the client has no collection in any of the five years.
    TFLisRecauda4_5anyos(Session &s, const SqlCondition &where, const QString &client, const YearlyOptions &o);
};

} // namespace collection_reports
} // namespace ravelmon
