#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

namespace ravelmon {
class Database;
namespace invoicing {

// How the invoices we issue are numbered. Every number has three parts, the last the sequence:
// - `NumFra` (the establishment's services invoice): "<client>/<year>/<n>", n counted in the
//   client's `Factura`;
// - `FacturaEmp` (the company's income invoice): "<year>/<n>", n counted in the company's
//   `Factura`;
// - a sundry income invoice has no client: its `NumFra` is "<company>/<year>/<n>", counted in
//   the company's `Factura` like `FacturaEmp`, so the company's invoices share one sequence.
// A counter holds the last n issued; only saving invoices advances it.
//
// A sequence goes up to LastInvoiceSequence: the issuing writes both numbers of an invoice into
// each collection it bills ("client/year/n*year/m", CollectionLinkWidth characters), and six
// digits each always fit there (a five-character client code and a four-digit year). A number
// beyond it is one the issuing could never continue.
inline constexpr qlonglong LastInvoiceSequence = 999999;
QString clientInvoiceNumber(const QString &client, int year, qlonglong n);
QString companyInvoiceNumber(int year, qlonglong n);
QString companyNumFra(const QString &company, int year, qlonglong n);

// Held while invoices take or give back numbers, so two workstations on a server never
// number at once.
inline const QString NumberingLock = QStringLiteral("NumeracionFacturas");

// What a collection carries in `Recauda.Factura` to name its invoice: NumFra "*" FacturaEmp.
QString collectionLink(const QString &numFra, const QString &facturaEmp);
inline constexpr int CollectionLinkWidth = 30;
bool fitsCollectionLink(const QString &numFra, const QString &facturaEmp);
// The refusal of a pair that does not fit.
QString linkTooLongMessage(const QString &numFra, const QString &facturaEmp);

// The sequence of a number: the digits after its last "/" ("A/2021/15" -> 15, "2021/7" -> 7);
// none when there is none (no digits, a sign, more than a 64-bit number holds).
std::optional<qlonglong> invoiceSequence(const QString &number);
// Whether the issuing can go on after this number: it has no sequence (it moves no counter) or
// its sequence is at most LastInvoiceSequence.
bool continuableInvoiceNumber(const QString &number);
// The sequence after a counter's `last`; none when the counter is at LastInvoiceSequence (or
// beyond, or below 0: set by hand), so nothing overflows.
std::optional<qlonglong> nextInvoiceSequence(qlonglong last);
// The number one below ("A/2021/15" -> "A/2021/14"); none for a number without three parts
// or without a sequence to lower.
std::optional<QString> lowerInvoiceNumber(const QString &number);

// The counter of a client (`Clientes`) or a company (`Empresa`); 0 when empty or missing.
qlonglong clientCounter(Database &db, const QString &client);
qlonglong companyCounter(Database &db, const QString &company);
void setClientCounter(Database &db, const QString &client, qlonglong n);
void setCompanyCounter(Database &db, const QString &company, qlonglong n);
// The counters as a user finds them: "la «Última Factura» del cliente 00001", "el campo
// «Factura» de la empresa E1 (Configuración de Empresa)".
QString clientCounterName(const QString &client);
QString companyCounterName(const QString &company);
// The refusal of an issuing whose counter cannot go on (at LastInvoiceSequence or beyond, or
// below 0), naming the counter.
QString counterAtLastMessage(const QString &counterName, qlonglong last);

// Why a number cannot be issued: a stored invoice already carries it (the same `NumFra`, or the
// same `FacturaEmp` of that company), whatever put it there or moved the counter back. Empty
// when it can. `client` is empty for a company's sundry invoice, whose `NumFra` is the company's.
QString storedNumberClash(Database &db, const QString &numFra, const QString &client, const QString &company,
                          const QString &facturaEmp);

// The refusal of an issued invoice made out to another company: its company number
// (`FacturaEmp`) is one of the series of the company that issued it, and under another company
// it would repeat or skip one of that company's numbers. Empty when it may go (the same company,
// or no company number: a received invoice is numbered by its client). `remedy` ends the message.
QString companyChangeRefusal(const QString &numFra, const QString &facturaEmp, const QString &was, const QString &now,
                             const QString &remedy);

// Moves each counter of these clients and companies up to the highest sequence among the
// numbers stored for it (a client's `NumFra`, a company's `FacturaEmp`), never down. Whatever
// stores invoices numbered elsewhere calls it in its own transaction, so the next issuing
// continues the series. Returns a "cliente 00001: 7" line per counter moved.
QStringList raiseCountersToStored(Database &db, const QSet<QString> &clients, const QSet<QString> &companies);

} // namespace invoicing
} // namespace ravelmon
