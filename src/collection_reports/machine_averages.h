#pragma once

// The averages of machines, of models and the commercial level of clients.
//
// AuxMedias is the work table of the by-model machine averages and of the commercial level:
// like Meses it belongs to the connection, so two workstations never mix rows, and each
// listing empties it and fills it with one grouped statement. Its rows read in model order;
// a client's row is found by CodLocal.

#include <QImage>
#include <QSizeF>
#include <functional>
#include <optional>
#include <vector>

#include "detailed_listings.h"
#include "listing_filters.h"
#include "listing_heading.h"

namespace ravelmon {
class Database;
namespace collection_reports {

// The daily gross average's range as HAVING bounds, each only when set, bound as numbers.
SqlCondition dailyAverageBounds(Money desde, Money hasta);

// Which models a machine must have now: the one typed, else those picked (when any).
struct ModelChoice {
    QString modelo;
    bool picked = false;   // restrict to the models of ModelAux
};

class AuxMedias {
public:
    explicit AuxMedias(Database &db) : db_(db) {}

    // Empties the table, making it for this connection first when it has none.
    void clear();
    // Per machine and client the period's sums under `where` (Recauda as Rec, Clientes as
    // Cli), keeping machines whose model in the machine file is chosen; that model is the row's.
    void fillMachines(const SqlCondition &where, const SqlCondition &having, const ModelChoice &models);
    // Per client: T2 the machines installed there today (none: empty), T1 the weekly gross
    // per machine over the period times T2.
    void fillClientLevels(const SqlCondition &where);

    struct Row {
        QString maquina, codLocal, modelo;
        Money t1, t2, t3;
        double t4 = 0;
        bool hasT2 = true;
    };
    // In model order (then machine and client).
    std::vector<Row> rows() const;
    // A client's row of the commercial level.
    std::optional<Row> client(const QString &codLocal) const;

private:
    Database &db_;
};

// The commercial level's rating of a weekly amount: one star up to 200, one more above each
// of 200, 300, 400 and 500.
QString stars(Money weekly);

// T1 / T4 and (T2 + T3) / T4; 0 without days.
Money dailyGross(Money t1, double t4);
Money dailyNet(Money t2, Money t3, double t4);

struct AverageOptions {
    bool listado = false;        // " Listado" colour scheme
    bool difCliente = true;      // "Diferenciar Cliente"
    bool neta = false;           // ranked by the net average, else the gross
    bool mascara = true;         // stars over the amounts (commercial level)
};

// " Media Bruta" / " Media Neta": one line per machine (and client), best average first.
class TFLisRecauda7b : public CollectionListing {
public:
    TFLisRecauda7b(Session &s, const SqlCondition &where, const SqlCondition &having, const ListingHeading &h,
                   const AverageOptions &o);
};

// " Por Modelo": the rows of AuxMedias as fillMachines left them, grouped by the machines'
// model, with the "-" mark of a machine no longer at the line's client.
class TFLisRecauda7 : public CollectionListing {
public:
    TFLisRecauda7(Session &s, const ListingHeading &h, const AverageOptions &o);
};

// The two charts of the model averages: one point per model, labelled by it.
struct ChartPoint {
    QString label;
    double value = 0;
};
enum class ChartKind { Pie, Bar };
// Draws a chart into a picture of the given size in millimetres, at print resolution; the
// windows' side provides it (the logic has no charting).
using ChartPicture = std::function<QImage(ChartKind, const QString &title, const std::vector<ChartPoint> &, QSizeF mm)>;

// One line per model, best daily gross per machine first, then the pie and the bar chart of
// that average. The heading and column titles print on the first page only.
class TFLisRecauda8 : public CollectionListing {
public:
    TFLisRecauda8(Session &s, const SqlCondition &where, const SqlCondition &having, const ListingHeading &h,
                  const ChartPicture &picture);
    // T7 of each model, in the listing's order: what both charts draw.
    const std::vector<ChartPoint> &chartPoints() const { return points_; }

private:
    std::vector<ChartPoint> points_;
};

// The clients' weekly level for their machines of today, with each machine's weekly gross;
// with "Máscara" stars in place of every amount.
class TFLisRecauda9 : public CollectionListing {
public:
    TFLisRecauda9(Session &s, const SqlCondition &where, const ListingHeading &h, const AverageOptions &o);
};

} // namespace collection_reports
} // namespace ravelmon
