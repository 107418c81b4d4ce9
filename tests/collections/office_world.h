#pragma once

// A second office's data for the transfer tests: two clients (one code with leading zeros, one
// name with a tab, a backslash and a line break), two machines with their models, the holders,
// collections inside and outside November 2026, ledgers with two identical rows, a load voucher
// and its hopper mirror, an installation, a breakdown and an invoice with its line.

#include <QDate>
#include <QTime>

#include "machines/hopper_ledger.h"
#include "machines/machine_ledgers.h"
#include "parties/ledger.h"
#include "platform/database.h"
#include "platform/money.h"

namespace ravelmon::test {

inline const QDate From(2026, 11, 1);
inline const QDate To(2026, 11, 30);

inline QString S(const char *s) { return QString::fromUtf8(s); }

inline void run(Database &db, const char *sql, const QVariantMap &binds = {}) { execute(db, S(sql), binds); }

inline void seedOffice(Database &db)
{
    run(db, "UPDATE Perundal SET ID = 'DELEGACION-2'");
    run(db, "INSERT INTO Clientes (Codigo, Local, Nif, Empresa, Zona, Recaudador) VALUES "
            "('00007', 'BAR SIETE', 'B07', 'E1', 'NORTE', 'LUIS'), ('00120', 'CAFE\tTAB \\ Y\nLINEA', 'B12', 'E1', 'SUR', 'ANA')");
    run(db, "INSERT INTO Titulares (Dni, Titular) VALUES ('B07', 'PEPE SIETE'), ('B12', 'MARIA DOCE')");
    run(db, "INSERT INTO Modelos (Codigo, Modelo, Paso1) VALUES ('MOD1', 'Modelo uno', 0.2), ('MOD2', 'Modelo dos', 0.5)");
    run(db, "INSERT INTO MAQUINAS (Codigo, Tipo, Local, Modelo, Empresa, Activo) VALUES "
            "('0001', 'B', '00007', 'MOD1', 'E1', 'SI'), ('0002', 'B', '00120', 'MOD2', 'E1', 'SI')");
    const struct {
        const char *fecha, *cliente, *maquina, *zona, *recaudador;
        QVariant bruto;
    } collections[] = {
        {"2026-11-02", "00007", "0001", "NORTE", "LUIS", 120.5},
        {"2026-11-09", "00007", "0001", "NORTE", "LUIS", 1234.5678},
        {"2026-11-03", "00120", "0002", "SUR", "ANA", -3.25},
        {"2026-11-10", "00120", "0002", "SUR", "ANA", QVariant()},   // empty gross stays empty
        {"2026-10-31", "00007", "0001", "NORTE", "LUIS", 99.0},       // before the period
    };
    for (const auto &c : collections)
        run(db, "INSERT INTO Recauda (Fecha, CodLocal, Maquina, Hora, Zona, Recaudador, Empresa, EurBruto, Dias, Tipo, "
                "Modelo) VALUES (:f, :c, :m, '09:30:00', :z, :r, 'E1', :b, 7, 'B', 'MOD1')",
            {{S(":f"), S(c.fecha)}, {S(":c"), S(c.cliente)}, {S(":m"), S(c.maquina)}, {S(":z"), S(c.zona)},
             {S(":r"), S(c.recaudador)}, {S(":b"), c.bruto}});
    for (int i = 0; i < 2; ++i)   // two identical loans of one day: both must arrive
        parties::appendMovement(db, parties::LedgerKind::Prestamos, S("00007"), {QDate(2026, 11, 4), S("PRESTAMO"), Money::fromInt(50), {}, {}});
    parties::appendMovement(db, parties::LedgerKind::Prestamos, S("00007"), {QDate(2026, 11, 8), S("DEVOLUCION"), {}, Money::fromInt(30), {}});
    parties::appendMovement(db, parties::LedgerKind::Vales, S("00120"), {QDate(2026, 11, 5), S("VALE"), Money::fromCents(1050), {}, QTime(10, 15)});
    run(db, "INSERT INTO CargasMaq (Maquina, Fecha, Hora, Concepto, Local, Debe, Haber) "
            "VALUES ('0002', '2026-11-06', '11:00:00', 'CARGA', '00120', 40, 0)");
    const QVariant voucher = scalar(db, S("SELECT MAX(Id) FROM CargasMaq"));
    // Ids differ between offices: the mirror must follow its voucher, not the number.
    run(db, "INSERT INTO Hopper (Maquina, Fecha, Hora, Concepto, Importe, Local, Usuario, IdCarga) "
            "VALUES ('0002', '2026-11-06', '11:00:00', 'CARGA HOPPER', 40, '00120', 'ANA', :id)", {{S(":id"), voucher}});
    machines::recomputeLedgerBalance(db, S("CargasMaq"), S("0002"));
    machines::HopperLedger(db).CalcuSaldo(S("0002"));
    run(db, "INSERT INTO Instala (Maquina, Fecha, CodLocal, Local, Modelo, Tipo, Entrada) "
            "VALUES ('0001', '2026-11-01', '00007', 'BAR SIETE', 'MOD1', 'B', 1000)");
    run(db, "INSERT INTO Averias (Cliente, Fecha, Hora, Maquina) VALUES ('00007', '2026-11-07', '08:00:00', '0001')");
    run(db, "INSERT INTO Facturas (NumFra, Fecha, CodLocal, NomCliente, RecaudaB, CantiMaqB) VALUES ('F-001', '2026-11-15', '00120', 'CAFE', 12.34, 1)");
    run(db, "INSERT INTO Lineas (Factura, Fecha, Cli, Maquina, Tipo, Bruto) VALUES ('F-001', '2026-11-15', '00120', '0002', 'B', 12.34)");
}

} // namespace ravelmon::test
