#pragma once

#include <QDate>
#include <QObject>
#include <QString>
#include <memory>

#include "invoicing/invoice_amounts.h"
#include "platform/code_name.h"
#include "platform/money.h"

namespace ravelmon {
class Database;
class Dataset;
class Session;
namespace invoicing {

// Where the invoice dialog's record comes from, by the dialog's opening mode.
enum class InvoiceSource {
    Preliminary = 0,      // the issuing's FactuAux, lines in LineAux
    Maintenance = 1,      // the maintenance list: its posts wait in the list until it saves them
    ClientInvoices = 2,   // the clients window's invoices: a post is written at once
};

// Moves the lines of invoice (numFra, from) to the date `to`: lines are found by number and
// date, so an invoice whose date changes takes its lines along. Runs in the caller's transaction.
void moveInvoiceLines(Database &db, const QString &lineTable, const QString &numFra, const QDate &from, const QDate &to);

// The companies by code, each with its name, for the company selectors.
QList<CodeName> companyChoices(Database &db);

// The invoice dialog's rules over the opener's current invoice record: the recalculation of
// shown amounts, the company rates, the lines of one machine group with their totals, and the
// save, which keeps the lines attached when the date changes. The dialog only displays.
class InvoiceEditor : public QObject {
    Q_OBJECT
public:
    InvoiceEditor(Session &s, Dataset &invoice, InvoiceSource source, QObject *parent = nullptr);
    ~InvoiceEditor() override;

    Dataset &invoice() { return invoice_; }
    Dataset &TLineas() { return *lines_; }
    InvoiceSource source() const { return source_; }
    bool showsSendDate() const { return source_ != InvoiceSource::Preliminary; }

    // Opening: the amounts as shown (only the IvaB rule acts, the company table being still
    // closed), then the company table and the lines.
    void begin();
    // Closing: the lines and the company table close; an edit left open is cancelled.
    void finish();
    // "Grabar": posts the record when it is being edited. From the clients window's invoices
    // (or the issuing) the post and the move of its lines are one transaction; from the
    // maintenance list the post waits in the list. A refusal leaves the record in edit.
    void save();
    // "Cancelar".
    void cancel();

    // The lines viewer: the lines of one group of the invoice, and their totals (empty as 0).
    void showGroup(MachineGroup group);
    struct Totals {
        Money bruto;
        Money local;
    };
    Totals totals();

    // An amount of the invoice as it was issued, to the cent (issuedAmount): what the printed
    // invoice, the listings and the exports show of it, so the dialog's boxes add up as they do.
    Money shownAmount(const QString &field) const;

    // The company choices of the selector, by code.
    QList<CodeName> empresas();
    // The invoice's company rates; none when it names no company.
    std::optional<InvoiceRates> rates();

private:
    void recalculate(const QString &field, bool withRates);
    QString lineTable() const;

    Session &s_;
    Dataset &invoice_;
    InvoiceSource source_;
    std::unique_ptr<Dataset> lines_;
    bool open_ = false;
    bool recalculating_ = false;
};

} // namespace invoicing
} // namespace ravelmon
