/*
 * Builds and parses the invoice number forms, reads and writes the per-client and per-company
 * counters, and words the refusals of an issuing. Numbers are joined with "/", and their sequence
 * is the digit run after the last "/", parsed by one helper that invoiceSequence,
 * continuableInvoiceNumber and lowerInvoiceNumber share. Counter reads and writes go through one
 * pair of helpers binding ":c" and ":n". storedNumberClash checks the stored invoices before a
 * number is used, and raiseCountersToStored pulls counters up to the highest stored sequence,
 * visiting codes in sorted order.
 */
#include "invoice_numbers.h"

#include <QStringList>
#include <algorithm>

#include "platform/database.h"
#include "platform/dates.h"

namespace ravelmon::invoicing {

QString clientInvoiceNumber(const QString &client, int year, qlonglong n)
{
    // The code is trimmed and nothing is padded: " A1 " with sequence 15 gives "A1/<year>/15".
    return QStringLiteral("%1/%2/%3").arg(client.trimmed()).arg(year).arg(n);
}

QString companyInvoiceNumber(int year, qlonglong n) { return QStringLiteral("%1/%2").arg(year).arg(n); }

QString companyNumFra(const QString &company, int year, qlonglong n) { return clientInvoiceNumber(company, year, n); }

QString collectionLink(const QString &numFra, const QString &facturaEmp) { return numFra + QLatin1Char('*') + facturaEmp; }

bool fitsCollectionLink(const QString &numFra, const QString &facturaEmp)
{
    // The length is counted in QString characters: "A/2021/15" with "2021/7" gives
    // "A/2021/15*2021/7", 16 of the 30.
    return collectionLink(numFra, facturaEmp).size() <= CollectionLinkWidth;
}

QString linkTooLongMessage(const QString &numFra, const QString &facturaEmp)
{
    return QStringLiteral("La factura %1 con la de empresa %2 ocupa más de %3 caracteres y no puede anotarse en sus "
                          "recaudaciones. No se ha preparado ninguna factura.")
        .arg(numFra, facturaEmp)
        .arg(CollectionLinkWidth);
}

namespace {

// The digits after a number's last "/"; empty when it has none or anything else is there.
QString sequenceDigits(const QString &number)
{
    const qsizetype slash = number.lastIndexOf(QLatin1Char('/'));
    // Blanks around the digits are dropped, so "A/2021/ 15 " yields "15"; a number without "/"
    // yields nothing.
    const QString digits = slash < 0 ? QString() : number.mid(slash + 1).trimmed();
    // all_of is true for an empty text, which returns the empty text; "1a" or "-3" fail the test
    // and give empty as well.
    return std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }) ? digits : QString();
}

} // namespace

std::optional<qlonglong> invoiceSequence(const QString &number)
{
    bool ok = false;
    // toLongLong fails on the empty text and on digit runs too long for 64 bits, and both come
    // back as none.
    const qlonglong n = sequenceDigits(number).toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return n;
}

bool continuableInvoiceNumber(const QString &number)
{
    // A number without a sequence moves no counter, so nothing stops the issuing after it.
    if (sequenceDigits(number).isEmpty())
        return true;
    // Digits beyond what a 64-bit number holds are beyond the last all the same.
    const auto n = invoiceSequence(number);
    return n && *n <= LastInvoiceSequence;
}

std::optional<qlonglong> nextInvoiceSequence(qlonglong last)
{
    // A counter at 41 gives 42; one at 999999 or at -1 gives none.
    if (last < 0 || last >= LastInvoiceSequence)
        return std::nullopt;
    return last + 1;
}

std::optional<QString> lowerInvoiceNumber(const QString &number)
{
    const auto n = invoiceSequence(number);
    // Exactly two "/" and a sequence of at least 1: "A/2021/0" gives none, and "A/2021/007" gives
    // "A/2021/6", its leading zeros lost.
    if (number.count(QLatin1Char('/')) != 2 || !n || *n < 1)
        return std::nullopt;
    return number.left(number.lastIndexOf(QLatin1Char('/')) + 1) + QString::number(*n - 1);
}

namespace {

qlonglong counter(Database &db, const QString &sql, const QString &code)
{
    return scalar(db, sql, {{QStringLiteral(":c"), code}}).toLongLong();
}

void setCounter(Database &db, const QString &sql, const QString &code, qlonglong n)
{
    execute(db, sql, {{QStringLiteral(":c"), code}, {QStringLiteral(":n"), n}});
}

} // namespace

qlonglong clientCounter(Database &db, const QString &client)
{
    return counter(db, QStringLiteral("SELECT Factura FROM Clientes WHERE Codigo = :c"), client);
}

qlonglong companyCounter(Database &db, const QString &company)
{
    return counter(db, QStringLiteral("SELECT Factura FROM Empresa WHERE Control = :c"), company);
}

void setClientCounter(Database &db, const QString &client, qlonglong n)
{
    setCounter(db, QStringLiteral("UPDATE Clientes SET Factura = :n WHERE Codigo = :c"), client, n);
}

void setCompanyCounter(Database &db, const QString &company, qlonglong n)
{
    setCounter(db, QStringLiteral("UPDATE Empresa SET Factura = :n WHERE Control = :c"), company, n);
}

QString clientCounterName(const QString &client) { return QStringLiteral("la «Última Factura» del cliente %1").arg(client); }

QString companyCounterName(const QString &company)
{
    return QStringLiteral("el campo «Factura» de la empresa %1 (Configuración de Empresa)").arg(company);
}

namespace {

// A whole number grouped by thousands, exactly (a double would round the largest).
QString grouped(qlonglong n)
{
    QString digits = QString::number(n);
    // Dots go in every three digits from the right, stopping before the sign: -1234567 becomes
    // "-1.234.567", not "-.1.234.567"; 999999 becomes "999.999".
    for (qsizetype at = digits.size() - 3; at > (n < 0 ? 1 : 0); at -= 3)
        digits.insert(at, QLatin1Char('.'));
    return digits;
}

} // namespace

QString counterAtLastMessage(const QString &counterName, qlonglong last)
{
    // A negative counter is shown ungrouped and called invalid rather than full.
    if (last < 0)
        return QStringLiteral("No se puede emitir la factura: %1 tiene el número %2, que no es válido. Corríjalo antes de emitir.")
            .arg(counterName, QString::number(last));
    return QStringLiteral("No se puede emitir la factura: %1 va por el número %2 y la numeración de facturas llega hasta el "
                          "%3, no admite otro.")
        .arg(counterName, grouped(last), grouped(LastInvoiceSequence));
}

QString storedNumberClash(Database &db, const QString &numFra, const QString &client, const QString &company,
                          const QString &facturaEmp)
{
    // Its "%1" is filled with the name of the counter that fell behind.
    const QString behind = QStringLiteral(" Su numeración va por detrás de las facturas guardadas: corrija %1 antes de emitir.");
    {
        // The first query lives in its own block, ending before the second is made.
        SqlQuery q(db, QStringLiteral("SELECT Fecha, CodLocal FROM Facturas WHERE NumFra = :n"));
        q.bind(QStringLiteral(":n"), numFra).exec(QStringLiteral("buscando la factura %1").arg(numFra));
        if (q.next())
            return QStringLiteral("La factura %1 ya existe (del %2).").arg(numFra, formatDate(dateFromIso(q.value(0).toString())))
                   + behind.arg(client.isEmpty() ? companyCounterName(company) : clientCounterName(client));
    }
    // Without a company number only NumFra can clash.
    if (facturaEmp.isEmpty())
        return {};
    SqlQuery q(db, QStringLiteral("SELECT NumFra, Fecha FROM Facturas WHERE Control = :c AND FacturaEmp = :e"));
    q.bind(QStringLiteral(":c"), company).bind(QStringLiteral(":e"), facturaEmp).exec(QStringLiteral("buscando la factura %1").arg(facturaEmp));
    if (q.next())
        return QStringLiteral("El número de factura %1 de la empresa %2 ya lo tiene la factura %3 (del %4).")
                   .arg(facturaEmp, company, q.value(0).toString(), formatDate(dateFromIso(q.value(1).toString())))
               + behind.arg(companyCounterName(company));
    return {};
}

QString companyChangeRefusal(const QString &numFra, const QString &facturaEmp, const QString &was, const QString &now,
                             const QString &remedy)
{
    // Keeping the company, or having only blanks as company number, lets the change go.
    if (now == was || facturaEmp.trimmed().isEmpty())
        return {};
    return QStringLiteral("La factura %1 lleva el número %2 de la empresa %3: no puede pasar a la empresa %4. ")
               .arg(numFra, facturaEmp, was, now)
           + remedy;
}

QStringList raiseCountersToStored(Database &db, const QSet<QString> &clients, const QSet<QString> &companies)
{
    // The highest sequence among the numbers a statement returns; `prefix` keeps to one series.
    auto highest = [&db](const QString &sql, const QString &code, const QString &prefix) {
        // Starting at 0 means a series with no readable sequence yields 0, which still lifts a
        // counter stored below 0 up to 0.
        qlonglong top = 0;
        SqlQuery q(db, sql);
        q.bind(QStringLiteral(":c"), code).exec(QStringLiteral("leyendo la numeración de las facturas"));
        while (q.next()) {
            const QString number = q.value(0).toString();
            // Only numbers in the client's own series ("code/") count, so another series stored
            // under the client moves nothing.
            if (!prefix.isEmpty() && !number.startsWith(prefix))
                continue;
            if (const auto n = invoiceSequence(number))
                top = std::max(top, *n);
        }
        return top;
    };
    auto exists = [&db](const QString &sql, const QString &code) {
        return scalar(db, sql, {{QStringLiteral(":c"), code}}).toLongLong() > 0;
    };
    QStringList moved;
    // Sorting fixes the order of the updates and of the returned lines, whatever order the set
    // holds them in.
    QStringList sorted(clients.begin(), clients.end());
    sorted.sort();
    for (const QString &c : sorted) {
        const qlonglong top = highest(QStringLiteral("SELECT NumFra FROM Facturas WHERE CodLocal = :c"), c, c.trimmed() + QLatin1Char('/'));
        // A code without a row reads as 0 and would update nothing, so it is neither written nor
        // reported.
        if (top > clientCounter(db, c) && exists(QStringLiteral("SELECT COUNT(*) FROM Clientes WHERE Codigo = :c"), c)) {
            setClientCounter(db, c, top);
            moved << QStringLiteral("cliente %1: %2").arg(c).arg(top);
        }
    }
    sorted = QStringList(companies.begin(), companies.end());
    sorted.sort();
    for (const QString &e : sorted) {
        // FacturaEmp has no code before it, so every number of the company counts; an empty one
        // parses to nothing.
        const qlonglong top = highest(QStringLiteral("SELECT FacturaEmp FROM Facturas WHERE Control = :c"), e, {});
        if (top > companyCounter(db, e) && exists(QStringLiteral("SELECT COUNT(*) FROM Empresa WHERE Control = :c"), e)) {
            setCompanyCounter(db, e, top);
            moved << QStringLiteral("empresa %1: %2").arg(e).arg(top);
        }
    }
    return moved;
}

} // namespace ravelmon::invoicing
