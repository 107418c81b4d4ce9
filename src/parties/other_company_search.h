#pragma once

#include <QString>
#include <QStringList>
#include <memory>

namespace ravelmon {
class Database;
class Dataset;
namespace parties {

// The rows, orders and searches of the search dialog of the agenda of other companies, and
// the captions it takes from the agenda's labels (ConfigAge record 2).
class OtherCompanySearch {
public:
    enum Order { ByEmpresa, ByCif, ByTipo };
    // "Búsqueda avanzada", by position: what each choice searches.
    enum Field { InEmpresa, InContacto, InTelefono, InDomicilio, InCP, InPoblacion, InTelefono2, InPropietario };

    explicit OtherCompanySearch(Database &db);
    ~OtherCompanySearch();

    Dataset &empresas() { return *empresas_; }
    Dataset &resultados() { return *resultados_; }

    // A showing: the labels read, the table in key order, no search result.
    void begin();
    void end();

    // "Búsqueda en " + the title, or "Búsqueda en Agenda de Empresas" while it is the default.
    QString caption() const;
    // The order choices: T2, T1, "Tipo".
    QStringList orderCaptions() const;
    // The search choices in order: T2, T19, T6, T4, T17, T5, T7, T3.
    QStringList fieldCaptions() const;
    // Grid titles of Tipo, CIF, Empresa, PersCon1, Tel1, Tel2, Propietario.
    QStringList columnTitles() const;

    void setOrder(Order order);
    Order order() const { return order_; }
    bool search(const QString &typed);
    void chooseField(Field field) { field_ = field; }
    void advancedSearch(const QString &text);
    bool showingResults() const { return showingResults_; }
    // `Empresa` of the row shown current; empty when there is none.
    QString currentEmpresa() const;

private:
    QString label(int n) const { return labels_.value(n - 1); }
    Database &db_;
    std::unique_ptr<Dataset> empresas_, resultados_;
    QStringList labels_;
    Order order_ = ByEmpresa;
    Field field_ = InEmpresa;
    bool showingResults_ = false;
};

} // namespace parties
} // namespace ravelmon
