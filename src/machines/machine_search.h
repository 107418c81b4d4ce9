#pragma once

#include <QHash>
#include <QString>
#include <memory>
#include <vector>

#include "platform/dataset.h"
#include "platform/sql_condition.h"

namespace ravelmon::machines {

// What an opening of the machine search lists besides the user's own filters.
struct MachineSearchScope {
    // One client's machines only. With `orderFixed` the list is that client's for good (the
    // order choice does nothing and no filter lifts it); without it the restriction is the
    // starting filter, which the visibility boxes keep and the user's filters replace.
    QString onlyClient;
    bool orderFixed = false;
    // The destination of a load-voucher balance: the warehouse and the origin client, never the
    // machine being moved. The user's filters replace it.
    bool destination = false;
    QString origin;
    QString movingMachine;
};

// The rows, orders and filters of the machine search dialogs; the dialogs only show them.
// Warehouse "99999" and scrapyard "99998" are the reserved client codes.
class MachineSearch {
public:
    enum Order { ByCodigo, ByGuia, ByPermiso, BySerie, ByModelo };

    explicit MachineSearch(Database &db);
    ~MachineSearch();

    Dataset &maquinas() { return *maquinas_; }
    const MachineSearchScope &scope() const { return scope_; }

    // A showing: order by code (the destination starts in client order), warehouse shown and
    // scrapyard hidden, or the scope's restriction; the client names read for the grid.
    void begin(const MachineSearchScope &scope = {});
    void end();

    Order order() const { return order_; }
    // Drops any filter and applies the visibility boxes again (the destination list its
    // restriction); ignored for a fixed list.
    void setOrder(Order order, bool almacen = true, bool desguace = false);
    // The visibility table; ignored while a one-client list or a destination list stands.
    void setVisibility(bool almacen, bool desguace);

    // Each filter replaces the previous one. Empty text leaves the list as it is, except for
    // the serial and IMEI filters, where it lists every machine.
    void filterModel(const QString &modelCode);
    void filterClient(const QString &client);
    void filterType(const QString &tipo);
    // Rows whose serial (IMEI) begins with the text, "%" and "_" taken literally.
    void filterSerie(const QString &text);
    void filterImei(const QString &text);
    // A filter group unticked: every machine but the scrapyard's.
    void dropFilter();

    // Moves to the first row, in the current order, whose key begins with `typed` (case
    // ignored for serial and model); false and no move when none does.
    bool search(const QString &typed);

    QString currentCode() const;

    struct ModelChoice {
        QString codigo, modelo, homologacion;
    };
    // The model filter's choices, by name.
    std::vector<ModelChoice> models() const;
    // The establishment name of a client code, for the grid's "Ubicación actual".
    QString clientName(const QString &code) const { return names_.value(code); }

private:
    void apply(const SqlCondition &filter);
    SqlCondition destinationFilter() const;
    QString orderField() const;

    Database &db_;
    std::unique_ptr<Dataset> maquinas_;
    MachineSearchScope scope_;
    Order order_ = ByCodigo;
    QHash<QString, QString> names_;
};

} // namespace ravelmon::machines
