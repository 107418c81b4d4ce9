#include <gtest/gtest.h>

#include "collections/collection_arithmetic.h"
#include "collections/device_files.h"
#include "collections/device_review.h"
#include "collections/device_staging.h"
#include "collections/device_transfer.h"
#include "collections/device_world.h"
#include "machines/hopper_ledger.h"
#include "parties/ledger.h"
#include "platform/errors.h"
#include "support/invariants.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::collections;
using ravelmon::test::TestEnv;

namespace {

QString S(const char *s) { return QString::fromUtf8(s); }
const QDate Day(2026, 12, 1);

QVariant cell(Database &db, const char *sql) { return scalar(db, S(sql)); }

// A device's answer: one collection with everything that comes with it.
class DeviceData : public ::testing::Test {
protected:
    // Every test of this path ends with the office sound.
    void TearDown() override { EXPECT_EQ(test::brokenInvariants(env.db()), QStringList()); }
    void SetUp() override
    {
        test::seedReviewWorld(env);
        execute(env.db(), S("UPDATE Perundal SET ID = 'X'"));
        execute(env.db(), S("UPDATE MAQUINAS SET Local = '00001', Entrada1 = 1000, Salida1 = 700"));
        // A hopper of 100, first loaded before the device's day.
        machines::HopperLedger hopper(env.db());
        hopper.appendRow(S("M001"), Day.addDays(-30), S("CARGA INICIAL"), Money::fromInt(100), S("00001"), S("ANA"));
        hopper.rederive(S("M001"));
        // The client already owes 10 in vouchers: the posted movement's balance follows on from it.
        parties::appendMovement(env.db(), parties::LedgerKind::Vales, S("00001"), {Day.addDays(-5), S("VALE"), Money::fromInt(10), {}, {}});
    }

    DeviceFile answer(const QString &device = S("003"), const QDate &fecha = Day) const
    {
        DeviceFile f;
        f.installation = S("X");
        f.device = device;
        f.add(S("Dispositivo"), {S("Tipo")}).rows << QVariantList{S("ANDROID")};
        f.add(S("RecPDA"), {S("Fecha"), S("CodLocal"), S("Maquina"), S("Hora"), S("Empresa"), S("Recaudador"), S("Entrada"),
                            S("Salida"), S("EurBruto"), S("EurEmpresa"), S("EurLocal"), S("EurTasas"), S("CtrLec1"), S("CtrAcc1"),
                            S("Tipo")})
                .rows << QVariantList{fecha, S("00001"), S("M001"), QTime(10, 30), S("E1"), S("JUAN"), 1200.0, 800.0,
                                      test::euros(10000), test::euros(4000), test::euros(4000), test::euros(2000), 2.0, 3.0, S("B")};
        f.add(S("ValPDA"), {S("Cliente"), S("Fecha"), S("Hora"), S("Concepto"), S("Debe"), S("Haber"), S("Saldo")}).rows
            << QVariantList{S("00001"), fecha, QTime(10, 31), S("VALE"), test::euros(2500), test::euros(0), test::euros(99900)};
        f.add(S("PrePDA"), {S("Cliente"), S("Fecha"), S("Concepto"), S("Debe"), S("Haber")}).rows
            << QVariantList{S("00001"), fecha, S("PRESTAMO"), test::euros(0), test::euros(1000)};
        f.add(S("CarMaqPDA"), {S("Maquina"), S("Fecha"), S("Hora"), S("Local"), S("Debe"), S("Haber"), S("E100")}).rows
            << QVariantList{S("M001"), fecha, QTime(10, 32), S("00001"), test::euros(5000), test::euros(0), test::euros(0)};
        f.add(S("ArqPDA"), {S("CodMaquina"), S("Fecha"), S("CodLocal"), S("Fallos")}).rows
            << QVariantList{S("M001"), fecha, S("00001"), test::euros(300)};
        f.add(S("AvePDA"), {S("Cliente"), S("Fecha"), S("Hora"), S("Maquina"), S("Tipo")}).rows
            << QVariantList{S("00001"), fecha, QTime(11, 0), S("M001"), S("HOPPER")};
        f.add(S("EvenPDA"), {S("Fecha"), S("Hora"), S("Breve"), S("Operario")}).rows
            << QVariantList{fecha, QTime(12, 0), S("VOLVER"), S("PEPE")};
        f.add(S("CambiosPDA"), {S("CODMAQ"), S("Fecha"), S("Hora"), S("IMP5R"), S("IMP1C")}).rows
            << QVariantList{S("M001"), fecha, QTime(10, 40), test::euros(500), test::euros(500)};
        f.add(S("AviPDA"), {S("Fecha"), S("CodigoCli"), S("Maquina"), S("Nota")}).rows
            << QVariantList{fecha, S("00001"), S("M001"), S("FALTA PAPEL")};
        f.add(S("AuxPlacaAux"), {S("Maquina"), S("Fecha"), S("CodLocal"), S("Notas")}).rows
            << QVariantList{S("M001"), fecha, S("00001"), S("PUERTA ABIERTA")};
        f.add(S("ContadoresAux"), {S("Maquina"), S("Fecha"), S("CodLocal"), S("Hora"), S("ContEnt1")}).rows
            << QVariantList{S("M001"), fecha, S("00001"), QTime(10, 30), 77};
        f.add(S("RecaudaVariosAux"), {S("Maquina"), S("Fecha"), S("CodLocal"), S("Latitud")}).rows
            << QVariantList{S("M001"), fecha, S("00001"), 40.5};
        return f;
    }

    QByteArray bytes(const DeviceFile &f)
    {
        return writeDeviceFile(f, [this](const QString &s) { return deviceSectionLayout(env.session(), s); });
    }

    Database &aux() { return stagingDatabase(env.session()); }
    int count(Database &db, const QString &table) { return scalar(db, S("SELECT COUNT(*) FROM ") + table).toInt(); }

    TestEnv env;
};

TEST_F(DeviceData, AFileIsStagedOnceAndItsCompanionsWaitInTheMainDatabase)
{
    DeviceImport imp(env.session(), FtpClient({}));
    int events = 0;
    EXPECT_TRUE(imp.stage(S("003"), DeviceType::Android, S("XDIS003.txt"), bytes(answer()), &events));
    EXPECT_EQ(1, events);
    EXPECT_EQ(1, count(aux(), S("RecPDA003")));
    EXPECT_EQ(S("003"), cell(aux(), "SELECT Dispositivo FROM RecPDA003").toString());
    EXPECT_EQ(1, count(aux(), S("AviPDA003")));
    EXPECT_EQ(1, count(env.db(), S("AuxPlacaAux")));
    // The same content again, under any name, is not staged twice.
    EXPECT_FALSE(imp.stage(S("003"), DeviceType::Android, S("XDIS003_2.txt"), bytes(answer()), &events));
    EXPECT_EQ(1, count(aux(), S("RecPDA003")));
    EXPECT_EQ(1, count(env.db(), S("AuxPlacaAux")));
    // Another file of the collection already staged, with a new place: the place is taken, all of
    // the file's companions of that collection with it, and nothing else twice.
    DeviceFile moved = answer();
    moved.sections.last().rows.first()[3] = 41.0;
    EXPECT_TRUE(imp.stage(S("003"), DeviceType::Android, S("XDIS003_4.txt"), bytes(moved)));
    EXPECT_EQ(41.0, cell(env.db(), "SELECT Latitud FROM RecaudaVariosAux").toDouble());
    EXPECT_EQ(1, count(env.db(), S("RecaudaVariosAux")));
    EXPECT_EQ(1, count(aux(), S("AviPDA003")));
    EXPECT_EQ(1, count(aux(), S("RecPDA003")));
    // Companions staged again for the same collection (a staging that failed after them) replace theirs.
    DeviceFile again;
    again.installation = S("X");
    again.device = S("003");
    again.add(S("AuxPlacaAux"), {S("Maquina"), S("Fecha"), S("CodLocal"), S("Notas")}).rows
        << QVariantList{S("M001"), Day, S("00001"), S("OTRA NOTA")};
    EXPECT_TRUE(imp.stage(S("003"), DeviceType::Android, S("XDIS003_3.txt"), bytes(again)));
    EXPECT_EQ(S("OTRA NOTA"), cell(env.db(), "SELECT Notas FROM AuxPlacaAux").toString());
    EXPECT_EQ(1, count(env.db(), S("AuxPlacaAux")));
}

TEST_F(DeviceData, AFileForAnotherDeviceTypeOrInstallationIsRefusedAndNothingStaged)
{
    DeviceImport imp(env.session(), FtpClient({}));
    DeviceFile other = answer();
    other.installation = S("Y");
    struct Case {
        const char *name;
        QString device;
        DeviceType type;
        QByteArray data;
    } cases[] = {
        {"type", S("003"), DeviceType::Iphone, bytes(answer())},
        {"device", S("004"), DeviceType::Android, bytes(answer())},
        {"installation", S("003"), DeviceType::Android, bytes(other)},
        {"device outside the list", S("011"), DeviceType::Android, bytes(answer(S("011")))},
    };
    for (const auto &c : cases) {
        EXPECT_THROW(imp.stage(c.device, c.type, S("XDIS.txt"), c.data), UserError) << c.name;
        EXPECT_EQ(0, count(aux(), S("RecPDA003"))) << c.name;
        EXPECT_EQ(0, count(env.db(), S("AuxPlacaAux"))) << c.name;
    }
}

TEST_F(DeviceData, PostingCarriesEverythingIntoTheMainTablesAndEmptiesTheStaging)
{
    DeviceImport(env.session(), FtpClient({})).stage(S("003"), DeviceType::Android, S("XDIS003.txt"), bytes(answer()));
    EXPECT_EQ(1, DevicePosting(env.session()).post(S("003")));

    Database &db = env.db();
    // The collection, with the device's own stamps, and its readings in the machine.
    EXPECT_EQ(2.0, cell(db, "SELECT CtrLec1 FROM Recauda WHERE Maquina = 'M001'").toDouble());
    EXPECT_EQ(3.0, cell(db, "SELECT CtrAcc1 FROM Recauda WHERE Maquina = 'M001'").toDouble());
    EXPECT_EQ(1200.0, cell(db, "SELECT Entrada1 FROM MAQUINAS WHERE Codigo = 'M001'").toDouble());
    // Ledgers keep their own balances: 10 owed before, 25 more now; the device's 999 is ignored.
    EXPECT_EQ(Money::fromInt(35), Money::fromDb(cell(db, "SELECT Saldo FROM Vales ORDER BY Id DESC LIMIT 1")));
    EXPECT_EQ(Money::fromInt(-10), Money::fromDb(cell(db, "SELECT Saldo FROM PrestamosRec")));
    // The load voucher, its concept, its balance and its hopper mirror.
    EXPECT_EQ(S("CARGA HOPPER"), cell(db, "SELECT Concepto FROM CargasMaq").toString());
    EXPECT_EQ(Money::fromInt(50), Money::fromDb(cell(db, "SELECT Saldo FROM CargasMaq")));
    EXPECT_EQ(Money::fromInt(50),
              Money::fromDb(cell(db, "SELECT Importe FROM Hopper WHERE IdCarga = (SELECT Id FROM CargasMaq)")));
    EXPECT_EQ(Money::fromInt(150), Money::fromDb(cell(db, "SELECT Hopper FROM MAQUINAS")));
    // The rest, and the companions of the collection.
    for (const char *table : {"Arqueos", "Averias", "Even", "Cambios", "Avisos", "AuxPlaca", "ContadoresGPRS", "RecaudaVarios"})
        EXPECT_EQ(1, count(db, S(table))) << table;
    EXPECT_EQ(S("PUERTA ABIERTA"), cell(db, "SELECT memo1 FROM AuxPlaca").toString());
    EXPECT_EQ(77, cell(db, "SELECT ContEnt1 FROM ContadoresGPRS").toInt());
    for (const char *table : {"AuxPlacaAux", "ContadoresAux", "RecaudaVariosAux"})
        EXPECT_EQ(0, count(db, S(table))) << table;
    for (const char *p : kStagingPrefixes)
        EXPECT_EQ(0, count(aux(), stagingTable(p, S("003")))) << p;
    EXPECT_EQ(0, count(aux(), S("AviPDA003")));
}

TEST_F(DeviceData, ReadingsReachTheMachineOnlyWithoutALaterCollection)
{
    struct Case {
        const char *name;
        bool later;
        double entrada;
    } cases[] = {{"newest", false, 1200.0}, {"a later collection at another client", true, 1000.0}};
    for (const auto &c : cases) {
        TestEnv e;
        test::seedReviewWorld(e);
        execute(e.db(), S("UPDATE Perundal SET ID = 'X'"));
        execute(e.db(), S("UPDATE MAQUINAS SET Local = '00001', Entrada1 = 1000"));
        if (c.later)
            execute(e.db(), S("INSERT INTO Recauda (Fecha, CodLocal, Maquina) VALUES ('2026-12-05', '00002', 'M001')"));
        DeviceFile f;
        f.installation = S("X");
        f.device = S("001");
        f.add(S("RecPDA"), {S("Fecha"), S("CodLocal"), S("Maquina"), S("Entrada"), S("Salida")}).rows
            << QVariantList{Day, S("00001"), S("M001"), 1200.0, 800.0};
        const auto layout = [&e](const QString &s) { return deviceSectionLayout(e.session(), s); };
        DeviceImport(e.session(), FtpClient({})).stage(S("001"), DeviceType::Android, S("f.txt"), writeDeviceFile(f, layout));
        DevicePosting(e.session()).post(S("001"));
        EXPECT_EQ(c.entrada, scalar(e.db(), S("SELECT Entrada1 FROM MAQUINAS")).toDouble()) << c.name;
    }
}

TEST_F(DeviceData, AnAlreadyPostedKeyOrAFailedWriteLeavesEverythingAsItWas)
{
    struct Case {
        const char *name;
        const char *before;     // what the main database already holds
        const char *message;
    } cases[] = {
        {"key in Recauda", "INSERT INTO Recauda (Fecha, CodLocal, Maquina) VALUES ('2026-12-01', '00001', 'M001')",
         "01/12/2026 00001 M001"},
    };
    for (const auto &c : cases) {
        TestEnv e;
        test::seedReviewWorld(e);
        execute(e.db(), S("UPDATE Perundal SET ID = 'X'"));
        const auto layout = [&e](const QString &s) { return deviceSectionLayout(e.session(), s); };
        DeviceImport(e.session(), FtpClient({})).stage(S("003"), DeviceType::Android, S("f.txt"), writeDeviceFile(answer(), layout));
        // Stored after the import took the file (typed in the collection window meanwhile).
        execute(e.db(), S(c.before));
        const int recauda = count(e.db(), S("Recauda"));
        try {
            DevicePosting(e.session()).post(S("003"));
            ADD_FAILURE() << c.name << ": posted";
        } catch (const UserError &err) {
            EXPECT_TRUE(err.message().contains(S(c.message))) << c.name << ": " << err.message().toStdString();
        }
        EXPECT_EQ(recauda, count(e.db(), S("Recauda"))) << c.name;
        EXPECT_EQ(0, count(e.db(), S("Vales"))) << c.name;
        EXPECT_EQ(0, count(e.db(), S("Hopper"))) << c.name;
        EXPECT_EQ(1, count(e.db(), S("AuxPlacaAux"))) << c.name;
        EXPECT_EQ(1, count(stagingDatabase(e.session()), S("RecPDA003"))) << c.name;
    }
}

// Staged rows the posting would file where they do not belong (typed in the review's grids, left
// by an earlier version, or made wrong by a change in the office since the import) refuse the
// whole posting, each named, with nothing written; the review shows a refused collection's reason.
TEST_F(DeviceData, APostingRefusesEveryStagedRowTheMainTablesWouldNotTakeAndWritesNothing)
{
    // M001 stands at 00001, collected there on 18 December; 0004 stands at 00002.
    execute(env.db(), S("INSERT INTO Recauda (Fecha, CodLocal, Maquina) VALUES ('2026-12-18', '00001', 'M001')"));
    test::addClient(env.db(), S("00002"), S("BAR DOS"), S("E1"));
    test::addMachine(env.db(), S("0004"), S("CIRSA"), S("E1"));
    execute(env.db(), S("UPDATE MAQUINAS SET Local = '00002' WHERE Codigo = '0004'"));
    const auto collection = [](const QDate &fecha, const char *machine) {
        return test::stagedCollection(fecha, S("00001"), S(machine), S("E1"), 4000, 1000);
    };
    struct Case {
        const char *name;
        const char *prefix;
        QVariantMap row;
        const char *refused;  // the row as the refusal names it
        QString why;
    } cases[] = {
        {"a collection of a machine installed at another client", "RecPDA", collection(Day, "0004"),
         "Recaudación del 01/12/2026, cliente 00001, máquina 0004",
         S("la máquina 0004 está instalada en el cliente 00002 (BAR DOS), no en el 00001 (BAR UNO)")},
        {"a loan of a client the office does not have", "PrePDA", test::movement(S("77777"), Day, 0, 1000),
         "Préstamo de recaudación del 01/12/2026, cliente 77777", S("el cliente 77777 no existe")},
        {"a collection dated before the machine's latest at its client", "RecPDA", collection(Day, "M001"),
         "Recaudación del 01/12/2026, cliente 00001, máquina M001",
         CollectionArithmetic::TaxDaysWarning + S(" La máquina tiene una recaudación del 18/12/2026 en el cliente 00001.")},
        {"a loan beyond what an amount may be", "PrePDA", test::movement(S("00001"), Day, 250000000, 0),
         "Préstamo de recaudación del 01/12/2026, cliente 00001",
         S("el campo Debe tiene «2.500.000,00 €», fuera de lo admitido para importes (de -1.000.000 € a 1.000.000 €)")},
        {"a collection of another century", "RecPDA", collection(QDate(2150, 1, 1), "M001"),
         "Recaudación del 01/01/2150, cliente 00001, máquina M001",
         S("el campo Fecha tiene «01/01/2150», fuera de lo admitido para fechas (del 01/01/1900 al 31/12/2099)")},
        {"a load voucher of a machine under a client it is not installed at", "CarMaqPDA",
         {{S("Maquina"), S("M001")}, {S("Local"), S("00002")}, {S("Fecha"), Day}, {S("Debe"), test::euros(5000)}},
         "Vale de carga del 01/12/2026, cliente 00002, máquina M001",
         S("la máquina M001 está instalada en el cliente 00001 (BAR UNO), no en el 00002 (BAR DOS)")},
    };
    Database &ax = aux();
    // As a grid or an earlier version leaves it: straight into the staging table.
    const auto stageRaw = [&ax](const QString &table, const QVariantMap &row) {
        QStringList marks;
        QVariantMap binds;
        for (const QString &column : row.keys()) {
            marks << S(":p") + QString::number(marks.size());
            binds.insert(marks.last(), row.value(column));
        }
        execute(ax, S("INSERT INTO %1 (%2) VALUES (%3)").arg(table, row.keys().join(S(", ")), marks.join(S(", "))), binds);
    };
    const QString counts = S("SELECT (SELECT COUNT(*) FROM Recauda) || '/' || (SELECT COUNT(*) FROM PrestamosRec) || '/' || "
                             "(SELECT COUNT(*) FROM Avisos) || '/' || (SELECT COUNT(*) FROM Ingresos) || '/' || "
                             "(SELECT Entrada1 FROM MAQUINAS WHERE Codigo = 'M001') || '/' || (SELECT COUNT(*) FROM CargasMaq)");
    const QString before = scalar(env.db(), counts).toString();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (const char *table : {"RecPDA003", "PrePDA003", "AviPDA003", "CarMaqPDA003"})
            execute(ax, S("DELETE FROM ") + S(table));
        stageRaw(stagingTable(c.prefix, S("003")), c.row);
        stageRaw(S("PrePDA003"), test::movement(S("00001"), Day, 0, 500, S("PRESTAMO")));
        stageRaw(S("AviPDA003"), {{S("Fecha"), Day}, {S("CodigoCli"), S("00001")}, {S("Maquina"), S("M001")}, {S("Nota"), S("FALTA PAPEL")}});
        try {
            DevicePosting(env.session()).post(S("003"));
            ADD_FAILURE() << "posted";
        } catch (const UserError &err) {
            EXPECT_EQ((DevicePosting::RowsRefused + S(c.refused) + S(": ") + c.why).toStdString(), err.message().toStdString());
        }
        EXPECT_EQ(before, scalar(env.db(), counts).toString());
        // Every staged row stays for the review, and no posting is left begun.
        EXPECT_EQ(S("2/1/0"), scalar(ax, S("SELECT ((SELECT COUNT(*) FROM RecPDA003) + (SELECT COUNT(*) FROM PrePDA003) "
                                           "+ (SELECT COUNT(*) FROM CarMaqPDA003)) || '/' || "
                                           "(SELECT COUNT(*) FROM AviPDA003) || '/' || (SELECT COUNT(*) FROM GrabPDA)"))
                                  .toString());
        DeviceReview review(env.session());
        review.chooseDevice(S("003"));
        EXPECT_EQ(QLatin1String(c.prefix) == QLatin1String("RecPDA") ? c.why : QString(), review.collectionFault());
    }
}

// A breakdown a device notes at a client before its hour and machine are known is one record by
// its key as any other: given twice by a file, or already here, the file is refused as one that
// gives a filled key twice is; stored after the import, the posting holds it for the user's
// decision as it would a filled key, also when its machine was staged as an empty text (by an
// earlier version), and posts the rest. Never two rows the program could not tell apart, which a
// copy of the database would not restore.
TEST_F(DeviceData, ABreakdownWithEmptyKeyPartsIsNeverStoredTwice)
{
    const QVariantList sparse{S("00001"), Day, QVariant(), QVariant(), S("NO ENCIENDE")};
    const struct {
        const char *name;
        bool twiceInTheFile;
        bool stagedAsEmptyText;
    } cases[] = {{"given twice by the file", true, false}, {"already here", false, false},
                 {"stored after the import, its machine staged as an empty text", false, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestEnv e;
        test::seedReviewWorld(e);
        execute(e.db(), S("UPDATE Perundal SET ID = 'X'"));
        const QString office = S("INSERT INTO Averias (Cliente, Fecha, Tipo) VALUES ('00001', '2026-12-01', 'LUCES')");
        if (!c.twiceInTheFile && !c.stagedAsEmptyText)
            execute(e.db(), office);
        DeviceFile f = answer();
        for (DeviceFileSection &sec : f.sections)
            if (sec.name == QLatin1String("AvePDA"))
                sec.rows << QList<QVariantList>(c.twiceInTheFile ? 2 : 1, sparse);
        const QByteArray file = writeDeviceFile(f, [&e](const QString &s) { return deviceSectionLayout(e.session(), s); });
        const int averias = count(e.db(), S("Averias"));
        QString refused, heldBack;
        try {
            DeviceImport(e.session(), FtpClient({})).stage(S("003"), DeviceType::Android, S("f.txt"), file);
            if (c.stagedAsEmptyText) {
                execute(stagingDatabase(e.session()), S("UPDATE AvePDA003 SET Maquina = '' WHERE Maquina IS NULL"));
                execute(e.db(), office);
            }
            DevicePosting posting(e.session());
            posting.post(S("003"));
            heldBack = posting.heldBack().join(S("\n"));
        } catch (const UserError &err) {
            refused = err.message();
        }
        // Twice in the file: refused naming its line and the line it repeats; already stored: named
        // by the breakdowns' own table.
        if (c.twiceInTheFile) {
            EXPECT_TRUE(refused.startsWith(S("Fichero f.txt no válido, línea 24: Avería del 01/12/2026, cliente 00001: su clave "
                                             "(Cliente «00001», Fecha «2026-12-01», Hora vacío, Maquina vacío) es la de la línea 23")))
                << refused.toStdString();
        } else if (!c.stagedAsEmptyText) {
            EXPECT_TRUE(refused.startsWith(S("Fichero f.txt no válido, línea 23: Avería del 01/12/2026, cliente 00001: su clave "
                                             "(Cliente «00001», Fecha «2026-12-01», Hora vacío, Maquina vacío) ya está grabada en Averias")))
                << refused.toStdString();
        } else {
            EXPECT_EQ(QString(), refused) << refused.toStdString();
            EXPECT_EQ(S("Avería del 01/12/2026, cliente 00001: su clave (Cliente «00001», Fecha «2026-12-01», Hora vacío, Maquina vacío) "
                        "ya está grabada en Averias"),
                      heldBack);
            EXPECT_EQ(1, count(stagingDatabase(e.session()), S("DudasPDA")));
        }
        // The office's breakdown stays the only one of its key.
        EXPECT_EQ(1 - int(c.twiceInTheFile),
                  scalar(e.db(), S("SELECT COUNT(*) FROM Averias WHERE Cliente = '00001' AND Fecha = '2026-12-01' AND Hora IS NULL")).toInt());
        EXPECT_EQ(count(e.db(), S("Averias")), averias + (c.stagedAsEmptyText ? 2 : 0));
        EXPECT_EQ(count(e.db(), S("Recauda")), c.stagedAsEmptyText ? 1 : 0);
        EXPECT_EQ(count(stagingDatabase(e.session()), S("AvePDA003")), 0);
    }
}

} // namespace

namespace {

// A posting stopped between the main database's commit and the staging's clean-up leaves the
// staged rows and the batch's mark behind; one stopped before its commit leaves the mark only.
TEST_F(DeviceData, AnInterruptedPostingIsRecognisedByTheNextPostingOrImport)
{
    struct Case {
        const char *name;
        bool mainCommitted;
        bool importFirst;
        int collectionsAfter;   // in Recauda once everything is done
        int valesAfter;
    } cases[] = {
        {"committed, then Grabar", true, false, 1, 2},
        {"committed, then an import", true, true, 2, 3},
        {"stopped before the commit", false, false, 1, 2},
    };
    for (const auto &c : cases) {
        TestEnv e;
        test::seedReviewWorld(e);
        execute(e.db(), S("UPDATE Perundal SET ID = 'X'"));
        execute(e.db(), S("UPDATE MAQUINAS SET Local = '00001'"));
        parties::appendMovement(e.db(), parties::LedgerKind::Vales, S("00001"), {Day.addDays(-5), S("VALE"), Money::fromInt(10), {}, {}});
        const auto layout = [&e](const QString &s) { return deviceSectionLayout(e.session(), s); };
        Database &ax = stagingDatabase(e.session());
        DeviceImport(e.session(), FtpClient({})).stage(S("003"), DeviceType::Android, S("a.txt"), writeDeviceFile(answer(), layout));

        QString lote = S("nunca-grabado");
        if (c.mainCommitted) {
            // What the posting left: its rows in the main tables, its batch recorded there, and
            // the staging as it was.
            QStringList tables;
            for (const char *p : kStagingPrefixes)
                tables << stagingTable(p, S("003"));
            tables << stagingTable(kNotesPrefix, S("003"));
            for (const QString &t : tables)
                execute(ax, S("CREATE TABLE bak_%1 AS SELECT * FROM %1").arg(t));
            ASSERT_EQ(1, DevicePosting(e.session()).post(S("003"))) << c.name;
            for (const QString &t : tables)
                execute(ax, S("INSERT INTO %1 SELECT * FROM bak_%1").arg(t));
            lote = scalar(e.db(), S("SELECT Lote FROM LotesPDA")).toString();
        }
        execute(ax, S("INSERT INTO GrabPDA (Dispositivo, Lote) VALUES ('003', :l)"), {{S(":l"), lote}});

        bool recovered = false;
        if (c.importFirst) {
            DeviceImport imp(e.session(), FtpClient({}));
            imp.stage(S("003"), DeviceType::Android, S("b.txt"), writeDeviceFile(answer(S("003"), Day.addDays(7)), layout));
            recovered = imp.recovered();
            // Only the new file's collection is staged.
            EXPECT_EQ(1, count(ax, S("RecPDA003"))) << c.name;
        }
        DevicePosting posting(e.session());
        const int posted = posting.post(S("003"));
        recovered = recovered || posting.recovered();
        if (c.importFirst)
            EXPECT_EQ(1, posted) << c.name;
        else
            EXPECT_EQ(c.mainCommitted ? 0 : 1, posted) << c.name;
        EXPECT_EQ(c.mainCommitted, recovered) << c.name;
        EXPECT_EQ(c.collectionsAfter, count(e.db(), S("Recauda"))) << c.name;
        EXPECT_EQ(c.valesAfter, count(e.db(), S("Vales"))) << c.name;
        for (const char *p : kStagingPrefixes)
            EXPECT_EQ(0, count(ax, stagingTable(p, S("003")))) << c.name << ' ' << p;
        EXPECT_EQ(0, count(ax, S("GrabPDA"))) << c.name;
        // The companions of the posted collections went with them.
        EXPECT_EQ(0, count(e.db(), S("AuxPlacaAux"))) << c.name;
    }
}

} // namespace

// The account typed in the configuration page is used when it is chosen, and when the
// installation has no other; with no server anywhere the refusal says where to set it.
TEST(DeviceFtpAccount, TheRecordsWhenChosenOrTheOnlyOneElseTheSettingAndNoneSaysWhere)
{
    struct Case {
        const char *name;
        int own;                 // FTPDISPOSITIVOS
        const char *record;      // DIRFTP
        const char *setting;     // FtpServidor in ravelmon.ini
        const char *used;        // empty: refused
    } cases[] = {
        {"chosen", 1, "ftp.propio", "ftp.ini", "ftp.propio"},
        {"not chosen, the setting", 0, "ftp.propio", "ftp.ini", "ftp.ini"},
        {"not chosen, the only one", 0, "ftp.propio", "", "ftp.propio"},
        {"chosen but empty", 1, "", "ftp.ini", ""},
        {"none", 0, "", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestEnv env;
        execute(env.db(), S("UPDATE Perundal SET FTPDISPOSITIVOS = :o, DIRFTP = :h, USUARIOFTP = 'dis', PASSFTP = 'clave'"),
                {{S(":o"), c.own}, {S(":h"), S(c.record)}});
        env.session().paths().setSetting(S("FtpServidor"), S(c.setting));
        env.session().paths().setSetting(S("FtpUsuario"), S("ini"));
        const FtpAccount a = deviceFtpAccount(env.session());
        EXPECT_EQ(a.host.toStdString(), c.used);
        if (*c.used) {
            EXPECT_EQ(a.user, S(c.used) == S("ftp.ini") ? S("ini") : S("dis"));
            EXPECT_EQ(deviceFtp(env.session()).where(), S("ftp://") + S(c.used));
        } else {
            try {
                deviceFtp(env.session());
                ADD_FAILURE() << "no refusal";
            } catch (const UserError &e) {
                EXPECT_EQ(e.message(), kNoDeviceFtp);
            }
        }
    }
    EXPECT_TRUE(kNoDeviceFtp.contains(S("\"FTP de Dispositivos\" de la página \"Configuración\"")));
}
