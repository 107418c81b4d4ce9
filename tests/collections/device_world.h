/*
 * Builds the small world the device tests need. seedReviewWorld logs user ANA in at level 1 and
 * puts client 00001 "BAR UNO" and machine M001 of E1 in the main database, installed at that
 * client. Rows are written through a Dataset: addClient and addMachine write to the main tables,
 * and stage writes to the device's table in the staging database. stagedCollection and movement
 * only build rows as column maps, which callers insert themselves, either with stage or with raw
 * SQL.
 */
#pragma once

// A small world for the device data review and settlement: clients and machines in the main
// database, staged rows in the device's tables.

#include "collections/device_staging.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/money.h"
#include "platform/session.h"

#include <QDate>
#include <QTime>

namespace ravelmon::test {

// Amounts are given in cents, so euros(2500) is a Money of 25 € wrapped in a variant, as the
// staging and device files expect.
inline QVariant euros(int64_t cents) { return QVariant::fromValue(Money::fromCents(cents)); }

inline void addClient(Database &db, const QString &code, const QString &name, const QString &company)
{
    Dataset c(db, QStringLiteral("Clientes"));
    c.open();
    c.appendRecord({{QStringLiteral("Codigo"), code}, {QStringLiteral("Local"), name}, {QStringLiteral("Empresa"), company}});
}

inline void addMachine(Database &db, const QString &code, const QString &model, const QString &company)
{
    Dataset m(db, QStringLiteral("MAQUINAS"));
    m.open();
    m.appendRecord({{QStringLiteral("Codigo"), code}, {QStringLiteral("Modelo"), model}, {QStringLiteral("Empresa"), company}});
}

// The user "ANA" (level 1) logged in, client 00001 "BAR UNO" and machine M001 "CIRSA" of E1
// installed there.
template <typename Env>
void seedReviewWorld(Env &env)
{
    env.addUser(QStringLiteral("ANA"), 1);
    env.login(QStringLiteral("ANA"));
    addClient(env.db(), QStringLiteral("00001"), QStringLiteral("BAR UNO"), QStringLiteral("E1"));
    addMachine(env.db(), QStringLiteral("M001"), QStringLiteral("CIRSA"), QStringLiteral("E1"));
    // Installation is a separate update because addMachine sets only code, model and company;
    // without it M001 would stand at no client.
    execute(env.db(), QStringLiteral("UPDATE MAQUINAS SET Local = '00001' WHERE Codigo = 'M001'"));
}

// Adds a row to a staging table of the device.
inline void stage(Session &s, const char *prefix, const QString &device, const QVariantMap &row)
{
    // The table name comes from prefix and device: prefix "RecPDA" with device "003" gives the
    // table the tests query as RecPDA003.
    Dataset t(collections::stagingDatabase(s), collections::stagingTable(prefix, device));
    t.open();
    t.appendRecord(row);
}

inline QVariantMap stagedCollection(const QDate &fecha, const QString &client, const QString &machine,
                                    const QString &company, int64_t empresaCents, int64_t tasasCents,
                                    const QTime &hora = QTime(10, 0))
{
    // Gross is derived as both shares plus taxes. For example, empresaCents 4000 and tasasCents
    // 1000 give EurBruto 9000 cents, with EurEmpresa and EurLocal at 4000 each.
    return {{QStringLiteral("Fecha"), fecha},
            {QStringLiteral("CodLocal"), client},
            {QStringLiteral("Maquina"), machine},
            {QStringLiteral("Hora"), hora},
            {QStringLiteral("Empresa"), company},
            {QStringLiteral("Recaudador"), QStringLiteral("JUAN")},
            {QStringLiteral("EurBruto"), euros(empresaCents * 2 + tasasCents)},
            {QStringLiteral("EurEmpresa"), euros(empresaCents)},
            {QStringLiteral("EurLocal"), euros(empresaCents)},
            {QStringLiteral("EurTasas"), euros(tasasCents)},
            {QStringLiteral("Diferencia"), euros(0)},
            {QStringLiteral("Fijo"), euros(0)},
            {QStringLiteral("Entrada"), 1200.0},
            {QStringLiteral("Salida"), 800.0},
            {QStringLiteral("Premios"), 66.5}};
}

inline QVariantMap movement(const QString &client, const QDate &fecha, int64_t debeCents, int64_t haberCents,
                            const QString &concepto = {})
{
    // Only the five ledger columns are set, so a movement staged from this map carries no Hora or
    // Saldo.
    return {{QStringLiteral("Cliente"), client}, {QStringLiteral("Fecha"), fecha}, {QStringLiteral("Concepto"), concepto},
            {QStringLiteral("Debe"), euros(debeCents)}, {QStringLiteral("Haber"), euros(haberCents)}};
}

} // namespace ravelmon::test
