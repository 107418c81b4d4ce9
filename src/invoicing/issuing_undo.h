#pragma once

// "Deshacer una emisión" of the utilities page (process 505): the invoices one issuing saved
// (their date and company, so the company's issuings of one day go together; never sundry
// invoices) are deleted with their lines, their collections become pending again (`Factura`
// emptied) and the numbering goes back to before them, in one transaction under the numbering
// lock. Refused, saying why, when the issuing has an invoice already sent, or a client or the
// company has numbered an invoice outside it after or between its numbers (its numbers must be
// the last ones, or giving them back would number two invoices alike).

#include <QDate>
#include <QString>
#include <map>
#include <vector>

#include "platform/utility_run.h"

namespace ravelmon {
class Session;
class Transaction;
namespace invoicing {

class IssuingUndo {
public:
    static constexpr int Process = 505;

    explicit IssuingUndo(Session &s) : s_(s) {}

    // The issuings on record, newest first: date, company and how many invoices.
    struct Issuing {
        QDate fecha;
        QString empresa;
        int facturas = 0;
    };
    std::vector<Issuing> issuings();

    // Why the issuing cannot be undone; empty when it can.
    QString refusal(const QDate &fecha, const QString &empresa);
    // Checks the rights, refuses with the reason (UserError), asks, then undoes exactly the
    // invoices the question counted: should another workstation store or delete invoices of that
    // issuing while the question waits, nothing is deleted and the question is asked again,
    // naming the invoices stored or gone since.
    UtilityResult undo(const QDate &fecha, const QString &empresa);

    static QString question(const QDate &fecha, const QString &empresa, int facturas);

    struct Invoice {
        QString numFra, facturaEmp, local;
        QDate enviada;
    };

private:
    // The issuing's invoices, with the first company number and each client's first number
    // among them; throws UserError with the refusal.
    std::vector<Invoice> undoable(const QDate &fecha, const QString &empresa, qlonglong *companyFirst,
                                  std::map<QString, qlonglong> *clientFirst);
    // Deletes the invoices, gives their collections back and moves the counters back, in `t`.
    UtilityResult undoInvoices(Transaction &t, const QDate &fecha, const QString &empresa, const std::vector<Invoice> &invoices,
                               qlonglong companyFirst, const std::map<QString, qlonglong> &clientFirst);
    Session &s_;
};

} // namespace invoicing
} // namespace ravelmon
