#pragma once

// A small world of one machine, one client, the machine's past collections, its load vouchers,
// its breakdowns and the percentage table, written into a test database. The new-collection
// arithmetic tests use it; the corrections of stored collections can seed the same worlds.

#include <QDate>
#include <QTime>
#include <QVariantMap>
#include <algorithm>
#include <optional>
#include <vector>

#include "machines/hopper_ledger.h"
#include "parties/ledger.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/money.h"

namespace ravelmon::test {

struct PastCollection {
    QDate fecha;
    QString codLocal = QStringLiteral("00001");
    QVariant eurBruto;                       // null = empty
    QTime hora = QTime(9, 0);
    QVariantMap more;                        // any other column
};

struct LoadVoucher {
    QDate fecha;
    QTime hora;
    QVariant debe, haber;                    // null = empty
};

struct Breakdown {
    QDate fecha;
    double diferencia = 0;
};

struct Installation {
    QDate fecha;
    QVariant entrada, salida;                // null = empty
    QString codLocal = QStringLiteral("00001");
};

struct LedgerRow {                           // hopper ledger
    QDate fecha;
    QString concepto;
    double importe = 0;
    QString local = QStringLiteral("00001");
};

struct World {
    QVariantMap machine;                     // MAQUINAS columns over the new-record values
    QVariantMap client;                      // Clientes columns
    std::vector<PastCollection> history;
    std::vector<LoadVoucher> vouchers;
    std::vector<Breakdown> breakdowns;
    std::vector<std::pair<double, int>> percentages;   // Hasta, Reparto
    std::vector<Installation> installations;
    std::vector<LedgerRow> ledger;
};

inline const QString WorldMachine = QStringLiteral("M001");
inline const QString WorldClient = QStringLiteral("00001");
// The day of the machine's first load: what of its Hopper the world's hopper rows leave out.
inline const QDate WorldOpening = QDate(2000, 1, 1);

// Writes the world; returns nothing, the rows are read back through datasets as a window would.
// The world is a sound office, so a path's test can end with the invariant check: every client
// a row names exists, the load vouchers carry their running balance, and a machine with a
// counted hopper holds its ledger's balance: what of its Hopper the world's hopper rows leave
// out (with no count among them) is a first load, "CARGA INICIAL" of WorldOpening.
inline void seedWorld(Database &db, const World &w)
{
    Dataset m(db, QStringLiteral("MAQUINAS"));
    m.open();
    m.append();
    m.setValue(QStringLiteral("Codigo"), WorldMachine);
    m.setValue(QStringLiteral("Local"), WorldClient);
    m.setValue(QStringLiteral("Empresa"), QStringLiteral("E1"));
    m.setValue(QStringLiteral("Modelo"), QStringLiteral("MOD"));
    for (auto it = w.machine.begin(); it != w.machine.end(); ++it)
        m.setValue(it.key(), it.value());
    m.post();

    Dataset c(db, QStringLiteral("Clientes"));
    c.open();
    c.append();
    c.setValue(QStringLiteral("Codigo"), WorldClient);
    c.setValue(QStringLiteral("Local"), QStringLiteral("BAR PRUEBA"));
    c.setValue(QStringLiteral("FactuFallos"), QStringLiteral("S"));
    for (auto it = w.client.begin(); it != w.client.end(); ++it)
        c.setValue(it.key(), it.value());
    c.post();
    QStringList named;
    for (const auto &p : w.history)
        named << p.codLocal;
    for (const auto &in : w.installations)
        named << in.codLocal;
    for (const auto &l : w.ledger)
        named << l.local;
    named.removeDuplicates();
    for (const QString &codigo : named) {
        if (codigo.isEmpty() || c.locate(QStringLiteral("Codigo"), codigo))
            continue;
        c.append();
        c.setValue(QStringLiteral("Codigo"), codigo);
        c.setValue(QStringLiteral("Local"), QStringLiteral("BAR ") + codigo);
        c.post();
    }

    Dataset r(db, QStringLiteral("Recauda"));
    r.open();
    for (const auto &p : w.history) {
        QVariantMap row = p.more;
        row.insert(QStringLiteral("Fecha"), p.fecha);
        row.insert(QStringLiteral("CodLocal"), p.codLocal);
        row.insert(QStringLiteral("Maquina"), WorldMachine);
        row.insert(QStringLiteral("Hora"), p.hora);
        row.insert(QStringLiteral("EurBruto"), p.eurBruto);
        r.appendRecord(row);
    }

    Dataset v(db, QStringLiteral("CargasMaq"));
    v.open();
    std::vector<LoadVoucher> byDate = w.vouchers;
    std::stable_sort(byDate.begin(), byDate.end(),
                     [](const LoadVoucher &a, const LoadVoucher &b) { return std::pair(a.fecha, a.hora) < std::pair(b.fecha, b.hora); });
    Money saldo;
    for (const auto &l : byDate) {
        saldo = parties::balanceAfter(saldo, Money::fromDb(l.debe), Money::fromDb(l.haber));
        v.appendRecord({{QStringLiteral("Maquina"), WorldMachine}, {QStringLiteral("Fecha"), l.fecha},
                        {QStringLiteral("Hora"), l.hora}, {QStringLiteral("Debe"), l.debe},
                        {QStringLiteral("Haber"), l.haber}, {QStringLiteral("Saldo"), saldo.toDouble()}});
    }

    Dataset a(db, QStringLiteral("Averias"));
    a.open();
    int n = 0;
    for (const auto &b : w.breakdowns)
        a.appendRecord({{QStringLiteral("Cliente"), WorldClient}, {QStringLiteral("Maquina"), WorldMachine},
                        {QStringLiteral("Fecha"), b.fecha}, {QStringLiteral("Hora"), QTime(8, 0).addSecs(60 * n++)},
                        {QStringLiteral("Diferencia"), b.diferencia}});

    Dataset t(db, QStringLiteral("Reparto"));
    t.open();
    for (const auto &[hasta, pct] : w.percentages)
        t.appendRecord({{QStringLiteral("Hasta"), hasta}, {QStringLiteral("Reparto"), pct}});

    Dataset i(db, QStringLiteral("Instala"));
    i.open();
    for (const auto &in : w.installations)
        i.appendRecord({{QStringLiteral("Maquina"), WorldMachine}, {QStringLiteral("Fecha"), in.fecha},
                        {QStringLiteral("CodLocal"), in.codLocal}, {QStringLiteral("Entrada"), in.entrada},
                        {QStringLiteral("Salida"), in.salida}});

    Dataset h(db, QStringLiteral("Hopper"));
    h.open();
    std::vector<LedgerRow> rows = w.ledger;
    std::stable_sort(rows.begin(), rows.end(), [](const LedgerRow &a, const LedgerRow &b) { return a.fecha < b.fecha; });
    Money balance;
    bool checked = false;
    for (const auto &l : rows) {
        balance = machines::hopper::balanceAfter(balance, l.concepto, Money::fromDouble(l.importe));
        checked = checked || machines::hopper::setsBalance(l.concepto);
    }
    const Money opening = Money::fromDb(m.value(QStringLiteral("Hopper"))) - balance;
    if (!checked && !opening.isZero() && machines::hopper::tipoConVales(m.value(QStringLiteral("Tipo")).toString()))
        h.appendRecord({{QStringLiteral("Maquina"), WorldMachine}, {QStringLiteral("Fecha"), WorldOpening},
                        {QStringLiteral("Concepto"), QStringLiteral("CARGA INICIAL")},
                        {QStringLiteral("Importe"), opening.toDouble()}, {QStringLiteral("Local"), WorldClient}});
    for (const auto &l : w.ledger)
        h.appendRecord({{QStringLiteral("Maquina"), WorldMachine}, {QStringLiteral("Fecha"), l.fecha},
                        {QStringLiteral("Concepto"), l.concepto}, {QStringLiteral("Importe"), l.importe},
                        {QStringLiteral("Local"), l.local}});
    // The rows' balances, as every writer of the ledger leaves them.
    if (h.recordCount() > 0)
        machines::HopperLedger(db).rederive(WorldMachine);
}

} // namespace ravelmon::test
