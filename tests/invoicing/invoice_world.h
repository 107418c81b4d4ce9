#pragma once

#include <QDate>
#include <QString>

#include "invoicing/sundry_invoices.h"
#include "platform/database.h"

namespace ravelmon::test {

// An invoice row of `table` with the amounts given as "Field=value,Field=value" (plain SQL
// numbers); the rest of the key fixed by the client code.
inline void addInvoice(Database &db, const QString &numFra, const QDate &fecha, const QString &local,
                       const QString &amounts = {}, const QString &table = QStringLiteral("Facturas"))
{
    QStringList cols{"NumFra", "Fecha", "CodLocal", "NomCliente", "Control", "FacturaVaria"};
    QStringList params{":n", ":f", ":l", ":nc", "'A'", "0"};
    QVariantMap binds{{":n", numFra}, {":f", fecha}, {":l", local}, {":nc", QStringLiteral("BAR ") + local}};
    for (const QString &pair : amounts.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList kv = pair.split(QLatin1Char('='));
        cols << kv[0];
        params << kv[1];
    }
    execute(db, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, cols.join(','), params.join(',')), binds);
}

inline void addLine(Database &db, const QString &factura, const QDate &fecha, const QString &maquina, const QString &tipo,
                    const QString &bruto, const QString &local, const QString &table = QStringLiteral("Lineas"))
{
    execute(db,
            QStringLiteral("INSERT INTO %1 (Factura, Fecha, Maquina, Tipo, Bruto, Local) VALUES (:f, :d, :m, :t, %2, %3)")
                .arg(table, bruto.isEmpty() ? QStringLiteral("NULL") : bruto, local.isEmpty() ? QStringLiteral("NULL") : local),
            {{":f", factura}, {":d", fecha}, {":m", maquina}, {":t", tipo}});
}

// The machines of the lines of invoice (factura, fecha), in order.
inline QStringList linesOf(Database &db, const QString &factura, const QDate &fecha)
{
    QStringList out;
    SqlQuery q(db, QStringLiteral("SELECT Maquina FROM Lineas WHERE Factura = :f AND Fecha = :d ORDER BY Maquina"));
    q.bind(QStringLiteral(":f"), factura).bind(QStringLiteral(":d"), fecha).exec();
    while (q.next())
        out << q.value(0).toString();
    return out;
}

// A sundry invoice as the entry page holds it: base 100,00 at 21 %.
inline invoicing::SundryEntry sundryEntry(invoicing::SundryType t, const QString &destino, const QString &empresa, const QDate &d)
{
    invoicing::SundryEntry e;
    e.tipo = t;
    e.fecha = d;
    e.empresa = empresa;
    e.destino = destino;
    e.concepto = QStringLiteral("Reparación");
    const invoicing::SundryAmounts a = invoicing::sundryFromBase(Money::fromInt(100), 21);
    e.base = a.base;
    e.tax = a.tax;
    e.total = a.total;
    return e;
}

} // namespace ravelmon::test
