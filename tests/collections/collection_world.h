#pragma once

// A small world of one machine, one client, the machine's past collections, its load vouchers,
// its breakdowns and the percentage table, written into a test database. The new-collection
// arithmetic tests use it; the corrections of stored collections can seed the same worlds.

#include <QDate>
#include <QTime>
#include <QVariantMap>
#include <optional>
#include <vector>

#include "platform/database.h"
#include "platform/dataset.h"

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

// Writes the world; returns nothing, the rows are read back through datasets as a window would.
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
    for (const auto &l : w.vouchers)
        v.appendRecord({{QStringLiteral("Maquina"), WorldMachine}, {QStringLiteral("Fecha"), l.fecha},
                        {QStringLiteral("Hora"), l.hora}, {QStringLiteral("Debe"), l.debe},
                        {QStringLiteral("Haber"), l.haber}});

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
    for (const auto &l : w.ledger)
        h.appendRecord({{QStringLiteral("Maquina"), WorldMachine}, {QStringLiteral("Fecha"), l.fecha},
                        {QStringLiteral("Concepto"), l.concepto}, {QStringLiteral("Importe"), l.importe},
                        {QStringLiteral("Local"), l.local}});
}

} // namespace ravelmon::test
