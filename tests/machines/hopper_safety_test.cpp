/*
 * Runs a separate workstation process over a new SQLite database with automatic hopper closing on
 * and one machine, M001, and kills it at a random moment in each of 15 trials. After every kill,
 * brokenInvariants must report nothing. The final row count shows the process stored enough for
 * the kills to land while saves were under way.
 */
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include "app/all_tables.h"
#include "platform/database.h"
#include "support/invariants.h"
#include "support/workstation.h"

using namespace ravelmon;

// A workstation that loses power while saving hopper checks: the machine's Hopper always
// is its ledger's balance, and every row's balance follows from the rows before it.
TEST(HopperSafety, ACrashDuringAHopperCheckNeverLeavesTheMachineApartFromItsLedger)
{
    QTemporaryDir dir;
    Schema schema;
    declareAllTables(schema);
    DbConfig config;
    config.database = dir.filePath(QStringLiteral("Ravelmon.sqlite"));
    Database db(QStringLiteral("Ravelmon"), config, &schema);
    db.open();
    // ensureSchema creates the declared tables in the new file before any rows are inserted.
    db.ensureSchema();
    execute(db, QStringLiteral("INSERT INTO Clientes (Codigo, Local) VALUES ('00010', 'BAR PEPE')"));
    execute(db, QStringLiteral("INSERT INTO MAQUINAS (Codigo, Tipo, Local, Modelo, Empresa, Hopper, HopperAut) "
                               "VALUES ('M001', 'B', '00010', 'MOD', 'EMP', 0, 0)"));
    execute(db, QStringLiteral("UPDATE Perundal SET HopperAutomatico = 1"));

    int rows = 0;
    for (int trial = 0; trial < 15; ++trial) {
        test::Workstation w(config, {QStringLiteral("hopper-loop"), QStringLiteral("M001")});
        ASSERT_TRUE(w.waitReady()) << w.errors().toStdString();
        // Waits between 20 and 219 milliseconds, so each kill falls at a different point of the
        // loop.
        QThread::msleep(20 + QRandomGenerator::global()->bounded(200));
        w.kill();

        // Only the count taken after the last trial reaches the final check.
        rows = scalar(db, QStringLiteral("SELECT COUNT(*) FROM Hopper")).toInt();
        EXPECT_EQ(test::brokenInvariants(db), QStringList()) << "trial " << trial;
    }
    EXPECT_GT(rows, 15) << "the workstation stored too little for the trials to mean anything";
}
