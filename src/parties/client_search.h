#pragma once

#include <QString>
#include <QStringList>
#include <memory>

#include "platform/dataset.h"

namespace ravelmon::parties {

// The rows, orders and searches of the client search dialog; the dialog only shows them.
// The list hides inactive clients unless asked; the advanced search never does.
class ClientSearch {
public:
    enum Order { ByLocal, ByCodigo, ByTitular, ByNif };
    // "Búsqueda avanzada": which column holds the text.
    enum Field { InLocal, InTitular, InTelefono, InMovil, InDireccion, InCPostal, InPoblacion };

    explicit ClientSearch(Database &db);
    ~ClientSearch();

    Dataset &clientes() { return *clientes_; }
    Dataset &resultados() { return *resultados_; }

    // A showing: by name, inactive clients hidden, no search result.
    void begin();
    void end();

    // Leaves the search result and lists the table in that order.
    void setOrder(Order order);
    Order order() const { return order_; }
    void setShowInactive(bool show);
    bool showInactive() const { return showInactive_; }

    // Moves to the first row of the list, in its order, whose key begins with `typed` (case
    // ignored); false and no move when none does.
    bool search(const QString &typed);

    // Enters the advanced-search mode on a column.
    void chooseField(Field field);
    Field field() const { return field_; }
    // Lists every client, inactive ones too, whose column contains the text ("%" and "_" taken
    // literally; case ignored on the text columns).
    void advancedSearch(const QString &text);
    bool showingResults() const { return showingResults_; }

    // The code of the row shown current: the result's while a result shows, otherwise the
    // list's; empty when the grid shows no row.
    QString currentCode() const;

private:
    std::unique_ptr<Dataset> clientes_;
    std::unique_ptr<Dataset> resultados_;
    Order order_ = ByLocal;
    Field field_ = InLocal;
    bool showInactive_ = false;
    bool showingResults_ = false;
};

} // namespace ravelmon::parties
