#pragma once

// Meses: the monthly sums the monthly and yearly collection listings print, one row per
// client and machine with twelve monthly amounts and a print order. It is a work table of the
// connection (each workstation has its own, so two never mix rows), emptied before each fill.
// Fills are set-based: one grouped statement, never a look-up per collection.

#include <QStringList>
#include <vector>

#include "platform/money.h"
#include "platform/sql_condition.h"

namespace ravelmon {
class Database;
namespace collection_reports {

class MonthlySums {
public:
    // Which amount a month adds up.
    enum class Amount { Bruta, Neta, Empresa, Tasas };
    // How the rows are ranked for print.
    enum class Order { MaqImporte, CliImporte, CliCodigo };

    explicit MonthlySums(Database &db) : db_(db) {}

    // Empties the table, making it for this connection first when it has none.
    void clear();
    // Sums per client, machine and month of the collections under `where` (over Recauda as
    // Rec joined to Clientes as Cli); rows ranked in the order they first appear by month,
    // client and machine.
    void fillSums(const SqlCondition &where, Amount amount);
    // The same months as daily averages: each month's amount over its days, wherever the days
    // are above 0.
    void fillDailyAverages(const SqlCondition &where, Amount amount);
    // Print order: by client total (a client's machines share its rank) or by client code, or
    // one rank per row by the machine's total.
    void rank(Order order);
    // The client list of the five-year listing: the clients of each year's result in turn, a
    // client once, the first year's with their names.
    void fillClients(const std::vector<QStringList> &clientsByYear);

    struct Row {
        QString codLocal, maquina, local, modelo;
        Money months[12];
        int ranking = 0;
    };
    // The rows in print order (ranking, then client and machine).
    std::vector<Row> rows() const;


private:
    void fill(const SqlCondition &where, Amount amount, bool averages);
    void rankByInsertion();
    Database &db_;
};

// The amount's name in the headings: "BRUTA", "NETA", "EMPRESA"; nothing for the tax.
QString amountHeading(MonthlySums::Amount a);

} // namespace collection_reports
} // namespace ravelmon
