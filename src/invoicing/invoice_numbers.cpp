#include "invoice_numbers.h"

#include <QStringList>

#include "platform/database.h"

namespace ravelmon::invoicing {

QString clientInvoiceNumber(const QString &client, int year, qlonglong n)
{
    return QStringLiteral("%1/%2/%3").arg(client.trimmed()).arg(year).arg(n);
}

QString companyInvoiceNumber(int year, qlonglong n) { return QStringLiteral("%1/%2").arg(year).arg(n); }

QString companyNumFra(const QString &company, int year, qlonglong n) { return clientInvoiceNumber(company, year, n); }

QString collectionLink(const QString &numFra, const QString &facturaEmp) { return numFra + QLatin1Char('*') + facturaEmp; }

bool fitsCollectionLink(const QString &numFra, const QString &facturaEmp)
{
    return collectionLink(numFra, facturaEmp).size() <= CollectionLinkWidth;
}

QString linkTooLongMessage(const QString &numFra, const QString &facturaEmp)
{
    return QStringLiteral("La factura %1 con la de empresa %2 ocupa más de %3 caracteres y no puede anotarse en sus "
                          "recaudaciones. No se ha preparado ninguna factura.")
        .arg(numFra, facturaEmp)
        .arg(CollectionLinkWidth);
}

std::optional<qlonglong> invoiceSequence(const QString &number)
{
    const int slash = number.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return std::nullopt;
    bool ok = false;
    const qlonglong n = number.mid(slash + 1).trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return n;
}

std::optional<QString> lowerInvoiceNumber(const QString &number)
{
    const auto n = invoiceSequence(number);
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

void insertRow(Database &db, const QString &table, const QVariantMap &values)
{
    const auto &d = db.dialect();
    QStringList cols, params;
    QVariantMap binds;
    int i = 0;
    for (auto it = values.begin(); it != values.end(); ++it, ++i) {
        cols << d.quoteName(it.key());
        params << QStringLiteral(":v%1").arg(i);
        binds.insert(params.back(), it.value());
    }
    execute(db, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(d.quoteName(table), cols.join(QLatin1Char(',')), params.join(QLatin1Char(','))),
            binds);
}

} // namespace ravelmon::invoicing
