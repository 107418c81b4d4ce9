#pragma once

#include <QDate>
#include <QString>
#include <memory>
#include <optional>

#include "platform/code_name.h"
#include "platform/money.h"
#include "platform/sql_condition.h"

namespace ravelmon {
class Dataset;
class SaveSettle;
class Session;
namespace invoicing {

// A sundry invoice's base, tax and total at a rate in percent (decimals allowed): the factor is
// (rate + 100) / 100. Invoices are in cents: the computed amount is rounded to the cent and the
// tax is what makes base + tax = total.
struct SundryAmounts {
    Money base, tax, total;
};
// From the base: total = base × factor.
SundryAmounts sundryFromBase(Money base, double rate);
// From the total: base = total / factor.
SundryAmounts sundryFromTotal(Money total, double rate);
// The rate an issued invoice was made at, from its base and tax (no rate is stored with it):
// percent to two decimals; 0 without a base.
double sundryRateOf(Money base, Money tax);

// Expense invoices ("Gastos", `TipoFactuVaria` "G") are addressed to a client, income invoices
// ("Ingresos", "I") to a holder.
enum class SundryType { Gastos = 0, Ingresos = 1 };
QString sundryTypeCode(SundryType t);
SundryType sundryTypeOf(const QString &code);

// What the list page lists: sundry invoices of one type, of a client (expense) or a holder's
// `Dni` (income), of a company, between two dates (an empty date adds no condition).
struct SundryListChoice {
    SundryType tipo = SundryType::Gastos;
    QString destino;   // client code or holder Dni
    QString empresa;
    QDate desde, hasta;
};
SqlCondition sundryListCondition(const SundryListChoice &c);

// A new sundry invoice as the entry page holds it.
struct SundryEntry {
    SundryType tipo = SundryType::Gastos;
    QDate fecha;
    QString empresa;
    QString destino;         // client code (expense) or holder Dni (income)
    QString concepto;
    Money base, tax, total;
};

// The sundry-invoices window's data and rules: the entry's save with its number, and the list.
class SundryInvoices {
public:
    explicit SundryInvoices(Session &s);
    ~SundryInvoices();

    // The list (regular invoices never in it).
    Dataset &TFacturasVarias() { return *list_; }
    QList<CodeName> empresas();
    // `IvaS` of a company; of the default company when `code` is empty. None when unknown.
    std::optional<double> rateOf(const QString &code);

    // "Grabar" on the entry page: one `Facturas` record, numbered like a regular invoice
    // (expense: the client's sequence; income: the company's). The client or holder is looked
    // up; the expense invoice takes the client's holder too. A missing date, company, client or
    // holder, or a zero total, is refused with its message (empty result). Returns `NumFra`.
    // Saved again after a commit that went unanswered: the invoice found stored under the number
    // it took is not numbered again. As it was sent, that is told (with what another workstation
    // changed in it since) and its number comes back (foundStored()); typed otherwise since, the
    // fields are named and nothing is saved, and the next "Grabar" saves what is typed as a new
    // invoice.
    QString save(const SundryEntry &e);
    // The last save found its invoice stored already (and said so).
    bool foundStored() const { return foundStored_; }

    // "Filtrar lista"; an empty list says "No existen datos para Listado" (false) and stays open.
    bool buildList(const SundryListChoice &c);
    // Opening a sundry invoice needs level 2; a lower user is told and false comes back.
    bool mayOpenInvoice();

private:
    Session &s_;
    std::unique_ptr<Dataset> list_;
    std::unique_ptr<SaveSettle> settle_;
    bool foundStored_ = false;
};

// The sundry invoice dialog's rules: one sundry invoice found by number and date among the
// sundry invoices only, in edit from the start; its company, concept and holder may change. Its
// amounts are what was issued: shown with the rate they were made at, never worked out again
// (the boxes are read-only). An income invoice, numbered in its company's series, keeps its
// company.
class SundryInvoiceEditor {
public:
    SundryInvoiceEditor(Session &s, const QString &numFra, const QDate &fecha);
    ~SundryInvoiceEditor();

    Dataset &invoice() { return *invoice_; }
    // The invoice was found (and is in edit).
    bool found() const;
    QList<CodeName> empresas();
    // The rate the invoice was issued at (sundryRateOf its stored base and tax).
    double rate();
    // "Grabar" posts the edit; "Cancelar" drops it.
    void save();
    void cancel();

private:
    Session &s_;
    std::unique_ptr<Dataset> invoice_;
};

} // namespace invoicing
} // namespace ravelmon
