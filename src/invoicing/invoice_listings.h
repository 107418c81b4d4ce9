#pragma once

// The listings of the invoice tables: invoices issued and received, totals per holder by
// quarter (model 347), invoices with tax detail, invoice lines by machine and the sundry
// invoices of expenses and of income.

#include <QString>
#include <QStringList>
#include <memory>
#include <tuple>
#include <vector>

#include "parties/listing_support.h"
#include "platform/dates.h"
#include "platform/money.h"
#include "platform/report/report.h"

namespace ravelmon {
class Database;
class Session;
namespace invoicing {

enum InvoiceListingType { FacturasMaquinas, Modelo347, FacturasImpuestos, LineasMaquinas, VariasGastos, VariasIngresos };
enum InvoiceMachines { MaqTodas, MaqAyJ, MaqB };

const QStringList &invoiceListingTypes();   // item texts
const QStringList &invoiceListingOrders();

// The controls of the selector and the rules the listing type sets on them.
struct InvoiceListingSelection {
    int tipo = FacturasMaquinas;
    bool ordenOn = true;
    bool tresmilOn = false, tresmil = false;
    bool panel347 = false, facturasVarias = false;
    bool maquinasShown = false;            // the machine-type group
    bool tipo2On = false;                  // "Ver sólo Servicios", "Ver Titular", "Ver Núm. Factura Empresa"
    bool servicios = false, verTitular = false, nEmpresa = false;
    bool detalleOn = false, detalle = false;   // "Ver detalle de máquinas"
    bool filtrosOn = true;                 // company and client
    QString empresa, cliente;

    void typeChanged(int type);
};

// What a run asks for.
struct InvoiceListingRequest {
    int tipo = FacturasMaquinas;
    QString desde = EmptyDateText, hasta = EmptyDateText;   // dd/mm/yyyy as typed
    QString empresa, cliente;
    int orden = 0;
    int maquinas = MaqTodas;
    bool servicios = false, verTitular = false, nEmpresa = false, detalle = false;
    bool tresmil = false, facturasVarias = false;
};

// The message that refuses the run, empty when it may go on: the holders' listing needs a
// from-date, whose year names its quarters.
QString invoiceListingCheck(const InvoiceListingRequest &r);

// The invoices of types 0, 2, 4 and 5; a date typed in part throws UserError.
parties::ListingQuery invoiceQuery(const InvoiceListingRequest &r);
// The invoice lines by client and machine of type 3.
parties::ListingQuery invoiceLinesQuery(const InvoiceListingRequest &r);

// Collections and service totals of one holder in a span.
struct Amounts347 {
    Money rb, ra, rj, sb, sa, sj;
};
// One holder of the model 347 listing: the period's totals, the four quarters of the
// from-date's year (inside the period) and the exclusivity expenses of its first client that
// has them.
struct Holder347 {
    QString nif, titular, cpostal, poblacion;
    Amounts347 total;
    Amounts347 quarter[4];
    Money exclusiva;
    int exclusivaQuarter = -1;    // 0-3, -1 when none
    int exclusivaType = -1;       // 0 B, 1 A, 2 J, -1 none
    // The service of quarter q and type t (0 B, 1 A, 2 J), exclusivity included.
    Money service(int q, int t) const;
    // What the operator kept of quarter q and type t: collection minus service, without the
    // exclusivity.
    Money income(int q, int t) const;
};
// The holders by tax identifier; with "+ 3000" only those whose three service totals reach
// 3000 in the period. Invoices of one identifier under several names add up together.
std::vector<Holder347> model347(Database &db, const InvoiceListingRequest &r);

// The layout of a run (TFLisFacturas, 2, 3, 4, TFLisFacturasVarias), its rows read when made.
class InvoiceListing {
public:
    InvoiceListing(Session &s, const InvoiceListingRequest &r);
    ~InvoiceListing();
    bool hasRows() const;
    report::Layout &layout() { return lay_; }

private:
    void frame(Session &s, const InvoiceListingRequest &r, const QString &title, const QString &brand);
    void buildInvoices(const InvoiceListingRequest &r);
    void build347(Session &s, const InvoiceListingRequest &r);
    void buildTaxDetail(Session &s, const InvoiceListingRequest &r);
    void buildLines();
    void buildSundry(const InvoiceListingRequest &r);

    std::unique_ptr<parties::ListingRows> rows_;
    std::unique_ptr<report::VectorSource> holders_;
    std::unique_ptr<parties::RowLookup> lines_;
    int holderCount_ = 0;
    // Titles over groups of columns: x, width, text.
    std::vector<std::tuple<double, double, QString>> captions_;
    report::Layout lay_;
};

} // namespace invoicing
} // namespace ravelmon
