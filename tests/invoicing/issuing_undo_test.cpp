#include <gtest/gtest.h>

#include "invoicing/invoice_issuing.h"
#include "invoicing/issuing_undo.h"
#include "platform/errors.h"
#include "platform/rights.h"
#include "support/invariants.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::invoicing;

namespace {

const QDate Nov10(2021, 11, 10), Nov30(2021, 11, 30), Dec1(2021, 12, 1);

// Company A (counter 6) issues on 30 November for 00001 (counter 14, one collection invoiced
// before with its invoice) and 00002 (counter 0): "00001/2021/15" with "2021/7", "00002/2021/1" with "2021/8".
struct Issued {
    test::TestEnv env{QDateTime(Dec1, QTime(9, 0))};
    // Every issuing and undoing ends with the office sound; a test that leaves a collection naming
    // an invoice it lacks sets this off.
    bool endsSound = true;
    ~Issued()
    {
        if (endsSound) {
            EXPECT_EQ(test::brokenInvariants(env.db()), QStringList());
        }
    }

    Issued()
    {
        env.addUser("Ana", 5);
        env.login("Ana");
        Database &db = env.db();
        execute(db, "INSERT INTO Empresa (Control, Empresa, IvaS, IvaR, Factura) VALUES ('A', 'UNA', 21, 10, 6)");
        execute(db, "INSERT INTO Clientes (Codigo, Local, Nif, Factura) VALUES ('00001', 'BAR UNO', '11A', 14), ('00002', 'BAR DOS', '22B', 0)");
        execute(db, "INSERT INTO MAQUINAS (Codigo, Tipo, Modelo) VALUES ('0001', 'B', 'M1'), ('0002', 'A', 'M2'), ('0004', 'B', 'M1')");
        execute(db, "INSERT INTO Recauda (Fecha, CodLocal, Maquina, Tipo, Modelo, Empresa, EurBruto, EurLocal, EurEmpresa, EurTasas, Factura) VALUES "
                    "('2021-11-10', '00001', '0001', 'B', 'M1', 'A', 100, 40, 45, 15, NULL), "
                    "('2021-11-10', '00001', '0002', 'A', 'M2', 'A', 110, 33, 60, 17, NULL), "
                    "('2021-11-10', '00002', '0004', 'B', 'M1', 'A', 10, 5, 5, 0, NULL), "
                    "('2021-10-10', '00001', '0001', 'B', 'M1', 'A', 9, 9, 0, 0, '00001/2021/14*2021/6')");
        execute(db, "INSERT INTO Facturas (NumFra, FacturaEmp, Fecha, CodLocal, Control, RecaudaB, TotalB, CantiMaqB, FacturaVaria) "
                    "VALUES ('00001/2021/14', '2021/6', '2021-10-31', '00001', 'A', 9, 9, 1, 0)");
        execute(db, "INSERT INTO Lineas (Factura, Fecha, Cli, Maquina, Tipo, Bruto, Local, Neto) "
                    "VALUES ('00001/2021/14', '2021-10-31', '00001', '0001', 'B', 9, 9, 0)");
        EXPECT_EQ(issue(), 2);
    }
    int issue(const QDate &desde = QDate(2021, 11, 1), const QDate &hasta = Nov30, const QString &empresa = "A")
    {
        InvoiceIssuing hub(env.session());
        hub.begin();
        IssuingChoice c;
        c.desde = desde;
        c.hasta = hasta;
        c.fechaFra = Nov30;
        c.empresa = empresa;
        return hub.prepare(c) ? hub.save() : 0;
    }
    QStringList state()
    {
        Database &db = env.db();
        return {columnTexts(db, "SELECT NumFra || ' ' || FacturaEmp FROM Facturas ORDER BY NumFra").join(","),
                scalar(db, "SELECT COUNT(*) FROM Lineas").toString(),
                columnTexts(db, "SELECT Maquina || ':' || COALESCE(Factura, '') FROM Recauda ORDER BY Fecha, CodLocal, Maquina").join(","),
                columnTexts(db, "SELECT Codigo || '=' || Factura FROM Clientes WHERE Codigo < '9' ORDER BY Codigo").join(","),
                scalar(db, "SELECT Factura FROM Empresa").toString()};
    }
};

const QStringList IssuedState{"00001/2021/14 2021/6,00001/2021/15 2021/7,00002/2021/1 2021/8", "4",
                              "0001:00001/2021/14*2021/6,0001:00001/2021/15*2021/7,0002:00001/2021/15*2021/7,0004:00002/2021/1*2021/8",
                              "00001=15,00002=1", "8"};
const QStringList UndoneState{"00001/2021/14 2021/6", "1", "0001:00001/2021/14*2021/6,0001:,0002:,0004:", "00001=14,00002=0", "6"};

struct UndoCase {
    const char *name;
    const char *setup;        // SQL run after the issuing; empty for none
    QDate fecha;
    const char *refusal;      // start of the refusal; empty when allowed
};

} // namespace

// Allowed: everything the issuing wrote goes and the numbering goes back, so issuing again
// gives the same numbers. Refused: the reason, and nothing changed.
TEST(IssuingUndoTest, UndoesOnlyAnIssuingWhoseInvoicesWereNotSentNorFollowed)
{
    const UndoCase cases[] = {
        {"untouched", "", Nov30, ""},
        {"one invoice sent", "UPDATE Facturas SET FechaEnvio = '2021-12-01' WHERE NumFra = '00002/2021/1'", Nov30,
         "La factura 00002/2021/1 ya se envió el 01/12/2021"},
        {"client numbered after it", "UPDATE Clientes SET Factura = 16 WHERE Codigo = '00001'", Nov30,
         "El cliente 00001 tiene facturas con números posteriores a la 00001/2021/15"},
        {"company numbered after it", "UPDATE Empresa SET Factura = 9", Nov30,
         "La empresa A tiene facturas con números posteriores"},
        {"company number in between", "UPDATE Facturas SET FacturaEmp = '2021/6' WHERE NumFra = '00001/2021/15'", Nov30,
         "La empresa A tiene facturas con números posteriores o intercalados"},
        {"no issuing that day", "", Nov10, "No hay facturas emitidas el 10/11/2021 por la empresa A"},
    };
    for (const UndoCase &c : cases) {
        SCOPED_TRACE(c.name);
        Issued w;
        if (*c.setup)
            execute(w.env.db(), QString::fromUtf8(c.setup));
        // Invoice 15 renumbered by hand: its collections name the number it had.
        w.endsSound = QByteArray(c.name) != "company number in between";
        const QStringList before = w.state();
        IssuingUndo undo(w.env.session());
        const QString refusal = QString::fromUtf8(c.refusal);
        EXPECT_EQ(undo.refusal(c.fecha, "A").left(refusal.size()), refusal);
        if (refusal.isEmpty()) {
            EXPECT_EQ(before, IssuedState);
            const UtilityResult r = undo.undo(c.fecha, "A");
            EXPECT_EQ(w.env.msg().texts(), QStringList{IssuingUndo::question(c.fecha, "A", 2)});
            EXPECT_EQ(r.rows.size(), 2);
            EXPECT_EQ(r.summary, "Emisión del 30/11/2021 de la empresa A deshecha. Borradas: 2 facturas y 3 líneas. "
                                 "Pendientes de facturar de nuevo: 3 recaudaciones.");
            EXPECT_EQ(w.state(), UndoneState);
            EXPECT_EQ(w.issue(), 2);
            EXPECT_EQ(w.state(), IssuedState);
        } else {
            try {
                undo.undo(c.fecha, "A");
                ADD_FAILURE() << "not refused";
            } catch (const UserError &e) {
                EXPECT_EQ(e.message().left(refusal.size()), refusal);
            }
            EXPECT_EQ(w.env.msg().texts(), QStringList{}) << "asked before refusing";
            EXPECT_EQ(w.state(), before);
        }
    }
}

// Issued again the same day, A's invoices of the day are one issuing to undo: 00001's numbers
// 15 and 16 follow one another and nothing outside them is later. Another company's invoice of
// the client between them (00001/2021/16 of B) stays, so neither company's can be undone.
TEST(IssuingUndoTest, AnIssuingOfTheSameDayIsUndoneWithItUnlessAnotherInvoiceIsBetween)
{
    const struct {
        const char *name;
        const char *between;   // the company issuing between A's two; empty for none
        const char *refusalA;  // empty when A's issuings are undone
        const char *refusalB;
    } cases[] = {
        {"twice by A", "", "", ""},
        {"B between A's", "B", "El cliente 00001 tiene facturas con números posteriores a la 00001/2021/15",
         "El cliente 00001 tiene facturas con números posteriores a la 00001/2021/16"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Issued w;
        Database &db = w.env.db();
        execute(db, "INSERT INTO Empresa (Control, Empresa, IvaS, IvaR, Factura) VALUES ('B', 'OTRA', 21, 10, 0)");
        execute(db, "INSERT INTO Recauda (Fecha, CodLocal, Maquina, Tipo, Modelo, Empresa, EurBruto, EurLocal, EurEmpresa, EurTasas) VALUES "
                    "('2021-10-20', '00001', '0001', 'B', 'M1', 'A', 20, 8, 9, 3), ('2021-10-21', '00001', '0004', 'B', 'M1', 'B', 30, 10, 15, 5)");
        if (*c.between) {
            EXPECT_EQ(w.issue(QDate(2021, 10, 1), QDate(2021, 10, 31), "B"), 1);
        }
        EXPECT_EQ(w.issue(QDate(2021, 10, 1), QDate(2021, 10, 31), "A"), 1);
        IssuingUndo undo(w.env.session());
        const QString refusalA = QString::fromUtf8(c.refusalA);
        EXPECT_EQ(undo.refusal(Nov30, "A").left(refusalA.size()), refusalA);
        if (*c.between) {
            const QString refusalB = QString::fromUtf8(c.refusalB);
            EXPECT_EQ(undo.refusal(Nov30, "B").left(refusalB.size()), refusalB);
            EXPECT_EQ(w.state()[3], "00001=17,00002=1");
            continue;
        }
        const UtilityResult r = undo.undo(Nov30, "A");
        EXPECT_EQ(r.rows.size(), 3);
        EXPECT_EQ(w.state(), (QStringList{"00001/2021/14 2021/6", "1", "0001:00001/2021/14*2021/6,0001:,0004:,0001:,0002:,0004:", "00001=14,00002=0", "6"}));
    }
}

// The right to modify invoices (505) is needed, and the question must be answered Yes.
TEST(IssuingUndoTest, NeedsTheRightToModifyInvoicesAndAYes)
{
    Issued w;
    w.env.setRight(IssuingUndo::Process, 1, 9);
    EXPECT_THROW(IssuingUndo(w.env.session()).undo(Nov30, "A"), UserError);
    EXPECT_EQ(w.state(), IssuedState);
    w.env.setRight(IssuingUndo::Process, 1, 5);
    w.env.msg().answer(MsgResult::No);
    EXPECT_THROW(IssuingUndo(w.env.session()).undo(Nov30, "A"), Abort);
    EXPECT_EQ(w.state(), IssuedState);
    EXPECT_EQ(IssuingUndo(w.env.session()).issuings().size(), 2u);   // October's and this one
}
