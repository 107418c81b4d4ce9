#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <map>
#include <memory>
#include <vector>

#include "invoicing/invoice_amounts.h"
#include "invoicing/invoice_maintenance.h"
#include "invoicing/issuing_listing.h"
#include "platform/code_name.h"
#include "platform/money.h"
#include "platform/save_settle.h"
#include "platform/sql_condition.h"

namespace ravelmon {
class Dataset;
class Session;
namespace invoicing {

// What "Generar Facturas previas" invoices: the collections of a period (both ends included),
// of the invoicing company when `soloEmpresa`, of one client or of a multi-selection, of one
// machine type and model when given. The invoices are dated `fechaFra` and made out by `empresa`.
struct IssuingChoice {
    QDate desde, hasta, fechaFra;
    QString empresa;
    bool soloEmpresa = true;   // "CheckEmpresa"
    QString local;             // one client; wins over `clientes`
    QStringList clientes;      // the client multi-selection's codes
    QString tipo, modelo;      // the filter dialog's machine type and model
};

// The collections that qualify: the choice's filters, never the warehouse or the scrapyard, and
// only while their `Factura` is empty, so a collection is invoiced once. Every value bound.
SqlCondition qualifyingCollections(const IssuingChoice &c);

// One machine's line of an invoice, summed over its collections.
struct MachineLine {
    QString maquina, tipo, modelo, permiso, guia, serie;
    Money bruto;   // Σ EurBruto
    Money local;   // Σ EurLocal: the establishment's services
    Money neto;    // Σ (EurEmpresa + EurTasas): the operator's share
};

// An invoice's group amounts and machine counts from its lines, as "Field" -> value:
// - group B: `RecaudaB` = Σ Bruto (its income carries no tax), services `TotalB` = Σ Local
//   split by `IvaS` into `ServicioB` and `IvaB`;
// - groups A and J: income `Ingresos` = Σ Bruto split by `IvaR` into `Recauda` and `IvaReper`,
//   services `Total` = Σ Local split by `IvaS`;
// - `CantiMaq` counts the group's lines. A line of a type in no group counts in none (the
//   preparation refuses such a line before it is invoiced).
QVariantMap groupAmounts(const std::vector<MachineLine> &lines, const InvoiceRates &rates);

// The issuing window's data and rules: the preliminary invoices in `FactuAux` and `LineAux`,
// prepared from the collections, corrected through the invoice dialog, then saved as one
// transaction or dropped. The window only displays and forwards. The preliminary invoices are
// this workstation's (its listings database, see preliminaryDatabase): another workstation
// opening the window or preparing its own never touches them.
//
// Numbering (see invoice_numbers.h): preparing gives each invoice the next numbers of its
// client and of the company without advancing the counters; saving advances them, and refuses
// when another save moved them meanwhile (other invoices stored since: generate again). The
// company number is given again as the save stores it, from the series of the company each
// invoice is made out to then: a draft moved to another company in its dialog continues that
// company's series.
class InvoiceIssuing {
public:
    explicit InvoiceIssuing(Session &s);
    ~InvoiceIssuing();

    // The preliminary invoices, open only between a preparation and its save or cancel.
    Dataset &TFactuaux() { return *factuAux_; }
    Dataset &TLineAux() { return *lineAux_; }
    // All companies; its current record is the invoicing company.
    Dataset &TEmpresa() { return *empresa_; }
    InvoicePrintSettings &settings() { return settings_; }
    QList<CodeName> empresas();
    // The model codes the filter dialog offers.
    QStringList modelos();

    // Opening the window: the companies open, then `initialize`.
    void begin();
    // Closing it: the tables close.
    void finish();
    // The preliminary tables close and are emptied.
    void initialize();
    bool preliminaryOpen() const;

    // The invoicing company: its print settings are loaded and it becomes current. An unknown
    // code changes nothing.
    void chooseCompany(const QString &code);

    // "Generar Facturas previas": one preliminary invoice per establishment, one line per
    // machine. A missing period, company or invoice date, a period with nothing to invoice, a
    // number too long for its collections or a machine whose type is in no group (its money would
    // be in no total: UnplacedTypes, naming every such machine) stops with a message and
    // prepares nothing (false).
    // Prepared, the invoices whose client has no holder (no NIF) are named (WithoutNif): they
    // would be issued without one.
    bool prepare(const IssuingChoice &choice);
    static inline const QString WithoutNif =
        QStringLiteral("Estas facturas van sin NIF porque su cliente no tiene titular: déles su titular con el botón "
                       "«Titular» antes de grabarlas, o póngaselo al cliente y genere de nuevo las facturas previas.");
    static inline const QString UnplacedTypes =
        QStringLiteral("No se han preparado las facturas: estas máquinas son de un tipo que no pertenece a ningún grupo "
                       "de facturación (B, E, C, R, X, A o J) y sus recaudaciones no entrarían en ningún total:");

    // The three totals under the list: Σ RecaudaB, Σ IngresosA, Σ IngresosJ.
    struct Sums {
        Money b, a, j;
    };
    Sums sums();

    // The company, period and date of the preliminary invoices, for the list of them.
    IssuingHeading heading() const { return plan_.heading; }

    // Lowers the sequence of a preliminary invoice's number by one in both preliminary tables
    // ("A/2021/15" -> "A/2021/14"); a number without three parts is left alone.
    void RetrodecerNumFra(const QString &numFra);

    // "Grabar", all or nothing in one transaction: the invoices and lines copied to `Facturas`
    // and `Lineas`, every collection invoiced stamped with NumFra "*" FacturaEmp, the counters
    // advanced; then this workstation's preliminary tables are emptied. A collection that cannot
    // be stamped (invoiced, removed or its amounts corrected meanwhile), a counter moved by another
    // save or a number too long throws UserError and nothing is written. Nothing prepared says so (NothingToSave).
    // Returns how many invoices were saved. Saved again after a commit that went unanswered, the
    // invoices found stored under the numbers they took (known by the save's token, whatever
    // another workstation changed in them since) are told as stored already (StoredAlready,
    // foundStored()) and the drafts go, never refused for the counters their own save moved;
    // another's invoice under the first number (StoredByAnother) leaves the drafts as they are.
    int save();
    bool foundStored() const { return foundStored_; }
    static inline const QString NothingToSave = QStringLiteral("No hay facturas previas que grabar.");
    static inline const QString StoredAlready = QStringLiteral("Las facturas ya estaban guardadas: no se han guardado de nuevo.");
    // ... the save did not arrive, and another workstation has stored an invoice under the number
    // the first one took: what it holds follows.
    static inline const QString StoredByAnother =
        QStringLiteral("Las facturas no se han guardado: otro puesto ha guardado entretanto la factura %1, con otros valores:\n\n");
    static inline const QString StoredByAnotherEnd =
        QStringLiteral("No se ha guardado nada. Cancele y genere de nuevo las facturas previas.");
    // "Cancelar": the preliminary invoices go.
    void cancel();
    // Closing is refused, with its message, while preliminary invoices exist.
    bool mayClose();

private:
    // A collection invoiced, with the amounts its invoice was made of: the save stamps it only
    // while it still holds them.
    struct CollectionKey {
        QDate fecha;
        QString codLocal, maquina;
        Money bruto, local, empresa, tasas;
    };
    // What a preparation counted on: the counters it started from and the collections of each
    // client's invoice.
    struct Plan {
        IssuingHeading heading;
        QString company;
        qlonglong companyStart = 0;
        std::map<QString, qlonglong> clientStart;
        std::map<QString, std::vector<CollectionKey>> collections;
        // Names one preparation's drafts: their save, whatever its answer, is never another's.
        QString drafts;
    };
    void emptyPreliminary();

    Session &s_;
    std::unique_ptr<Dataset> factuAux_, lineAux_, empresa_;
    InvoicePrintSettings settings_;
    Plan plan_;
    SaveSettle settle_;
    bool foundStored_ = false;
};

} // namespace invoicing
} // namespace ravelmon
