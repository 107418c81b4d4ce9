/*
 * Drives the client search dialog over two datasets on `Clientes`: one lists the whole table in a
 * chosen index order for typed look-ups, the other holds the rows of an advanced search. `begin`
 * resets order, field, filter and mode before the list opens, and `setOrder` always re-applies the
 * inactive filter and leaves result mode. `currentCode` reads whichever of the two the dialog
 * shows, chosen by `showingResults_`.
 */
#include "client_search.h"

#include "platform/sql_condition.h"

namespace ravelmon::parties {

namespace {
// One column the advanced search can look in, and whether `containing` compares it in upper case.
struct FieldRule {
    const char *column;
    bool upper;   // text columns compare in upper case; digit columns as typed
};
// Indexed by `Field`, so the order must follow the enum: `InTelefono` (2) reads "Telefono",
// compared as typed.
constexpr FieldRule kFields[] = {
    {"Local", true},     {"Titular", true},  {"Telefono", false}, {"Movil", false},
    {"Direccion", true}, {"CPostal", false}, {"Poblacion", true},
};
} // namespace

ClientSearch::ClientSearch(Database &db)
    : clientes_(std::make_unique<Dataset>(db, QStringLiteral("Clientes"))),
      resultados_(std::make_unique<Dataset>(db, QStringLiteral("Clientes")))
{
    resultados_->setIndexName(QStringLiteral("iLocal"));
}

ClientSearch::~ClientSearch() = default;

void ClientSearch::begin()
{
    resultados_->close();
    showingResults_ = false;
    field_ = InLocal;
    showInactive_ = false;
    order_ = ByLocal;
    // The list is closed while its index and filter change; with it inactive, `setShowInactive`
    // skips its `first()`, and the list opens only afterwards.
    clientes_->close();
    setOrder(ByLocal);
    clientes_->open();
}

void ClientSearch::end()
{
    clientes_->close();
    resultados_->close();
}

void ClientSearch::setOrder(Order order)
{
    order_ = order;
    showingResults_ = false;
    // Indexed by `Order`; `ByCodigo` takes the empty index name.
    static const char *const indexes[] = {"iLocal", "", "iTitu2", "iNif2"};
    clientes_->setIndexName(QString::fromLatin1(indexes[order]));
    // Re-applies the current filter so a new order keeps inactive clients hidden or shown as
    // before.
    setShowInactive(showInactive_);
}

void ClientSearch::setShowInactive(bool show)
{
    showInactive_ = show;
    if (show)
        clientes_->clearFilter();
    else
        clientes_->setFilter(QStringLiteral("COALESCE(Marca, '') <> 'I'"));
    if (clientes_->isActive())
        clientes_->first();
}

bool ClientSearch::search(const QString &typed)
{
    if (typed.isEmpty() || !clientes_->isActive())
        return false;
    // Indexed by `Order` like the index names, so `ByTitular` searches `Titular2` in `iTitu2`
    // order.
    static const char *const keys[] = {"Local", "Codigo", "Titular2", "Nif2"};
    Dataset::LocateOptions opt;
    opt.partialKey = true;
    opt.caseInsensitive = true;
    return clientes_->locate({QString::fromLatin1(keys[order_])}, {typed}, opt);
}

void ClientSearch::chooseField(Field field)
{
    field_ = field;
}

void ClientSearch::advancedSearch(const QString &text)
{
    const FieldRule &rule = kFields[field_];
    const QString column = QString::fromLatin1(rule.column);
    const SqlCondition where = containing(column, text, rule.upper);
    resultados_->close();
    // The condition's text and its bound values go in separately.
    resultados_->setFilter(where.text(), where.binds());
    resultados_->open();
    showingResults_ = true;
}

QString ClientSearch::currentCode() const
{
    // An empty result picks nothing rather than a row the grid does not show.
    const Dataset &ds = showingResults_ ? *resultados_ : *clientes_;
    if (!ds.isActive() || ds.isEmpty())
        return QString();
    return ds.value(QStringLiteral("Codigo")).toString();
}

} // namespace ravelmon::parties
