/*
 * Checks the collection figures for machines in two layers. First come the plain calculations: the
 * amounts of one machine, the establishment mean, the date warning each view raises, and the
 * status shown for a board's connection and reading. Then, against a seeded telemetry server, come
 * the current and per-period grids by machine and by establishment. The server tests set up local
 * clients, machines and collections, plus server boards and history readings, and open a
 * TelemetryConnection in strict grouping mode. They then call one of CollectionData's
 * ActualizarGrid methods and read the result back with CollectionData::rows, which returns
 * whatever the last grid left in the session.
 */
#include <gtest/gtest.h>

#include "platform/database.h"
#include "platform/session.h"
#include "support/qt_print.h"
#include "telemetry/collection_data.h"
#include "telemetry/telemetry_connection.h"
#include "telemetry/telemetry_server_fixture.h"
#include "telemetry/telemetry_world.h"

using namespace ravelmon;
using namespace ravelmon::telemetry;

namespace {

// Parses comma-decimal text such as "0,025" into Money and dereferences the result, so every
// literal passed here must be one Money::parse accepts.
Money eur(const char *text) { return *Money::parse(QString::fromLatin1(text)); }

// Each case starts from counters 1000 in and 500 out, adds its deltas, and uses one step for both
// in and out. Amounts are steps times step, rounded half to even: 5 × 0,025 = 0,125 gives 0,12,
// and 7 × 0,025 = 0,175 gives 0,18. The percentage is paid over played (2 / 3 gives 66,67, and 0
// when nothing went in). The mean is gross over days, or the gross itself on day 0 (20 / 4 = 5,
// -0,60 / 2 = -0,30, and 0,05 / 2 = 0,025 gives 0,02).
TEST(CollectionDataFigures, MachineAmountsRoundEachAmountToTheEvenCent)
{
    const struct {
        const char *name;
        // Increments added to the base counters 1000 and 500; dEntrada is also the expected number
        // of plays.
        qlonglong dEntrada, dSalida;
        const char *paso;
        qint64 days;
        // Expected amounts as text for eur(), in the order of the MachineAmounts fields checked
        // below.
        const char *apostado, *pagado, *bruto, *porcen, *media;
    } cases[] = {
        {"five steps of 0,025 go down to the even cent", 5, 0, "0,025", 0, "0,12", "0", "0,12", "0", "0,12"},
        {"seven steps of 0,025 go up to the even cent", 7, 0, "0,025", 0, "0,18", "0", "0,18", "0", "0,18"},
        {"collected four days ago", 200, 100, "0,20", 4, "40", "20", "20", "50", "5"},
        {"collected today: the mean is the gross", 200, 100, "0,20", 0, "40", "20", "20", "50", "20"},
        {"nothing in: no percentage", 0, 3, "0,20", 2, "0", "0,60", "-0,60", "0", "-0,30"},
        {"a third of a cent per day, halfway cents to even", 1, 0, "0,05", 2, "0,05", "0", "0,05", "0", "0,02"},
        {"prizes of two thirds", 3, 2, "1", 0, "3", "2", "1", "66,67", "1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Arguments are the counters at the collection, the counters now, the in and out step, and
        // then the days.
        const MachineAmounts a = machineAmounts(1000, 500, 1000 + c.dEntrada, 500 + c.dSalida, eur(c.paso), eur(c.paso), c.days);
        EXPECT_EQ(a.jugadas, c.dEntrada);
        EXPECT_EQ(a.apostado, eur(c.apostado));
        EXPECT_EQ(a.pagado, eur(c.pagado));
        EXPECT_EQ(a.bruto, eur(c.bruto));
        EXPECT_EQ(a.porcen, eur(c.porcen));
        EXPECT_EQ(a.media, eur(c.media));
    }
    // The establishment's mean: the machines' means over their number, one rounding only.
    EXPECT_EQ(establishmentMean({eur("0,01"), eur("0,04")}), eur("0,02"));
    // 0,03 / 2 = 0,015 is a tie and goes to the even 0,02, just as 0,05 / 2 = 0,025 above goes
    // down to 0,02. Below, 5,12 / 3 = 1,7067 gives 1,71.
    EXPECT_EQ(establishmentMean({eur("0,01"), eur("0,02")}), eur("0,02"));
    EXPECT_EQ(establishmentMean({eur("5"), eur("0,12"), eur("0")}), eur("1,71"));
}

// Periodo, PorDia and both week views need both dates, while Actual needs none. The week views
// refuse spans over seven days counted inclusively, whichever date comes first: 1 to 8 March is
// refused, and so is 8 back to 1, but 1 to 7 is accepted. PorDia accepts 1 to 8. A missing date
// gives the date warning even in a week view.
TEST(CollectionDataFigures, MostrarRefusesMissingDatesAndWeeksOverSevenDays)
{
    const QString falta = QStringLiteral("Debe introducir un periodo de fechas.");
    const QString semana = QStringLiteral("El periodo no puede ser superior a 7 días.");
    const QDate d1(2026, 3, 1), d7(2026, 3, 7), d8(2026, 3, 8), none;
    const struct {
        CollectionView view;
        QDate desde, hasta;
        QString warning;
    } cases[] = {
        {CollectionView::Actual, none, none, {}},
        {CollectionView::Periodo, d1, none, falta},
        {CollectionView::PorDia, none, d7, falta},
        {CollectionView::PorDia, d1, d8, {}},
        {CollectionView::SemanaHora, d1, d8, semana},
        {CollectionView::SemanaHora, d1, d7, {}},
        {CollectionView::SemanaMaquina, d8, d1, semana},
        {CollectionView::SemanaMaquina, d7, d1, {}},
        {CollectionView::SemanaMaquina, none, none, falta},
    };
    // The streamed view number and dates identify the failing case, since this loop has no
    // SCOPED_TRACE.
    for (const auto &c : cases)
        EXPECT_EQ(mostrarDateWarning(c.view, c.desde, c.hasta), c.warning) << int(c.view) << " " << c.desde.toString().toStdString() << " " << c.hasta.toString().toStdString();
}

// At 10:00 a board counts as off when it has no last connection or one more than nine minutes old:
// 09:50:59 is off, 09:51:00 is not. A board that is on shows as reading while its last reading is
// at most 40 seconds old (09:59:20 reads, 09:59:19 does not). A missing reading time leaves it
// connected.
TEST(CollectionDataFigures, StatusPictureByConnectionAndReading)
{
    const QDateTime now(QDate(2026, 12, 13), QTime(10, 0));
    // Today's date in the form the grid writes; each ultConex joins it to a connection time.
    const QString hoy = QStringLiteral("13/12/2026");
    const struct {
        QString ultConex, hora;
        int status;
    } cases[] = {
        {QString(), QStringLiteral("09:59:50"), StatusOff},
        {hoy + QStringLiteral(" 09:50:59"), QStringLiteral("09:59:50"), StatusOff},
        {hoy + QStringLiteral(" 09:51:00"), QStringLiteral("09:59:20"), StatusReading},
        {hoy + QStringLiteral(" 09:52:00"), QStringLiteral("09:59:19"), StatusConnected},
        {hoy + QStringLiteral(" 09:52:00"), QString(), StatusConnected},
    };
    for (const auto &c : cases)
        EXPECT_EQ(collectionStatus(c.ultConex, hoy, c.hora, now), c.status) << c.ultConex.toStdString() << " " << c.hora.toStdString();
}

// Today is 13/12/2026. Two establishments; the one named first has the larger code.
class CollectionDataServerTest : public test::TelemetryServerTest {
protected:
    // Returning early when the base fixture skipped or failed means no world is seeded and no
    // connection is opened.
    void SetUp() override
    {
        TelemetryServerTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        test::TelemetryWorld w{env_.db()};
        w.client(QStringLiteral("00001"), QStringLiteral("ZETA BAR"));
        w.client(QStringLiteral("00002"), QStringLiteral("ALFA BAR"));
        // 0001 holds board "000123", which the server knows as "123".
        machine("0001", "00001", "000123", 1000, 500, "0,20");
        machine("0002", "00001", "RF0456", 100, 0, "0,025");
        machine("0003", "00002", "999", 0, 0, "0,20");   // no row on the server
        machine("0004", "00002", "", 0, 0, "0,20");      // no board
        // Machine 0001 has two collections, and the grid takes the later one, 09/12, four days
        // before today.
        w.collection(QStringLiteral("0001"), QStringLiteral("00001"), QDate(2026, 12, 9), QTime(12, 0));
        w.collection(QStringLiteral("0001"), QStringLiteral("00001"), QDate(2026, 11, 1), QTime(12, 0));
        // Machine 0002 is collected today, so its mean equals its gross.
        w.collection(QStringLiteral("0002"), QStringLiteral("00001"), QDate(2026, 12, 13), QTime(8, 0));
        // Board 123 is 200 / 100 steps past 0001's collection counters at 0,20, giving 40 in and
        // 20 out. RF0456 below moves 5 steps of 0,025, which is 0,125 and rounds to 0,12.
        board("123", "0001", "0,20", 1200, 600);
        board("RF0456", "0002", "0,025", 105, 0);

        conexion_ = std::make_unique<TelemetryConnection>(env_.session(), QStringLiteral("ConexionMySQL"), true);
        conexion_->ConectarTelemetria();
        // Every statement must stand under the strict grouping rule.
        execute(conexion_->db(), QStringLiteral("SET SESSION sql_mode = CONCAT(@@sql_mode, ',ONLY_FULL_GROUP_BY')"));
    }

    // Creates a local machine for a client and board, and sets its counters at the collection;
    // Paso and LibN3 both receive the step.
    void machine(const char *code, const char *client, const char *imei, double entrada1, double salida1, const char *paso)
    {
        test::TelemetryWorld{env_.db()}.machine(QString::fromLatin1(code), QString::fromLatin1(client), QString::fromLatin1(imei));
        execute(env_.db(), QStringLiteral("UPDATE MAQUINAS SET Entrada1 = :e, Salida1 = :s, Paso = :p, LibN3 = :p WHERE Codigo = :c"),
                {{QStringLiteral(":e"), entrada1},
                 {QStringLiteral(":s"), salida1},
                 {QStringLiteral(":p"), eur(paso).toDouble()},
                 {QStringLiteral(":c"), QString::fromLatin1(code)}});
    }

    // Seeds one server board: its latest reading in GPRS_ULTLECTURA (connected today at 09:55:00,
    // read at 09:59:45), and a server MAQUINAS row with the same step in and out, zeroed counters
    // and an empty LOCAL.
    void board(const char *imei, const char *code, const char *paso, qlonglong entrada, qlonglong salida)
    {
        serverExec(QStringLiteral("INSERT INTO GPRS_ULTLECTURA (IMEI, CODMAQ, FECHAULTCONEXION, HORAULTCONEXION, FECHA, HORA, "
                                  "CONTENTRADA, CONTSALIDA) VALUES (:i, :c, '2026-12-13', '09:55:00', '2026-12-13', '09:59:45', :e, :s)"),
                   {{QStringLiteral(":i"), QString::fromLatin1(imei)},
                    {QStringLiteral(":c"), QString::fromLatin1(code)},
                    {QStringLiteral(":e"), entrada},
                    {QStringLiteral(":s"), salida}});
        serverExec(QStringLiteral("INSERT INTO MAQUINAS (CODIGO, MODELO, PASOENT1, PASOSAL1, ENTRADA1, SALIDA1, LOCAL, IMEI) "
                                  "VALUES (:c, 'CIRSA', :p, :p, 0, 0, '', :i)"),
                   {{QStringLiteral(":c"), QString::fromLatin1(code)},
                    {QStringLiteral(":p"), eur(paso).toDouble()},
                    {QStringLiteral(":i"), QString::fromLatin1(imei)}});
    }

    // Adds one history reading at noon of the given date; these are the rows the period grid
    // counts from.
    void reading(const char *imei, const char *code, const char *fecha, qlonglong entrada, qlonglong salida)
    {
        serverExec(QStringLiteral("INSERT INTO GPRS_HISTOLECTURAS (IMEI, CODMAQ, FECHA, HORA, CONTENTRADA, CONTSALIDA) "
                                  "VALUES (:i, :c, :f, '12:00:00', :e, :s)"),
                   {{QStringLiteral(":i"), QString::fromLatin1(imei)},
                    {QStringLiteral(":c"), QString::fromLatin1(code)},
                    {QStringLiteral(":f"), QString::fromLatin1(fecha)},
                    {QStringLiteral(":e"), entrada},
                    {QStringLiteral(":s"), salida}});
    }

    // Owned by the fixture and built in SetUp, so it outlives every CollectionData a test builds
    // on it.
    std::unique_ptr<TelemetryConnection> conexion_;
};

// Played totals are 40 + 0,12 and paid totals 20. Machine 0004, which has no board, gives no row,
// while 0003 keeps a row of zeroes.
TEST_F(CollectionDataServerTest, SinceLastCollectionByMachineAndByEstablishment)
{
    CollectionData hub(env_.session(), *conexion_);
    // true builds one row per machine and false one per establishment; an empty filter takes every
    // machine.
    const CollectionTotals t = hub.ActualizarGridActual({}, true);
    EXPECT_EQ(t.apostado, eur("40,12"));
    EXPECT_EQ(t.pagado, eur("20"));
    EXPECT_EQ(t.bruto, eur("20,12"));

    // rows returns what the last ActualizarGrid call left in the session, so each read must follow
    // its call.
    const std::vector<TelemetriaRow> rows = CollectionData::rows(env_.session());
    ASSERT_EQ(rows.size(), 3u);
    // By the establishment's name, then code.
    EXPECT_EQ(rows[0].codMaq, QStringLiteral("0003"));
    EXPECT_EQ(rows[1].codMaq, QStringLiteral("0001"));
    EXPECT_EQ(rows[2].codMaq, QStringLiteral("0002"));

    // Matched through the normalised IMEI, collected four days ago.
    const TelemetriaRow &a = rows[1];
    EXPECT_EQ(a.nLocal, QStringLiteral("ZETA BAR"));
    EXPECT_EQ(a.codCli, QStringLiteral("00001"));
    EXPECT_EQ(a.entrada1, 1000);
    EXPECT_EQ(a.jugadas, 200);
    EXPECT_EQ(a.entradaAct, 1200);
    EXPECT_EQ(a.salidaAct, 600);
    EXPECT_EQ(a.apostado, eur("40"));
    EXPECT_EQ(a.pagado, eur("20"));
    EXPECT_EQ(a.bruto, eur("20"));
    EXPECT_EQ(a.porcen, eur("50"));
    EXPECT_EQ(a.media, eur("5"));
    EXPECT_EQ(a.fechaUltRecauda, QStringLiteral("09/12/2026"));
    EXPECT_EQ(a.horaUltRecauda, QStringLiteral("12:00:00"));
    EXPECT_EQ(a.fUltRecauda, QStringLiteral("09/12/2026"));
    EXPECT_EQ(a.ultConex, QStringLiteral("13/12/2026 09:55:00"));
    // The current view copies the last connection here as well; the period view leaves this field
    // empty.
    EXPECT_EQ(a.fhUltConexion, a.ultConex);
    EXPECT_EQ(a.fecha, QStringLiteral("13/12/2026"));
    EXPECT_EQ(a.hora, QStringLiteral("09:59:45"));

    // Collected today: the mean is the gross.
    EXPECT_EQ(rows[2].apostado, eur("0,12"));
    EXPECT_EQ(rows[2].media, eur("0,12"));

    // No row on the server: zero amounts, empty reading; never collected.
    const TelemetriaRow &n = rows[0];
    EXPECT_EQ(n.apostado, Money());
    // With no reading there are no plays and no percentage at all, rather than zeroes.
    EXPECT_EQ(n.jugadas, std::nullopt);
    EXPECT_EQ(n.porcen, std::nullopt);
    EXPECT_EQ(n.ultConex, QString());
    EXPECT_EQ(n.fUltRecauda, QString());
    // A machine never collected carries 01/01/1901 here, while fUltRecauda stays empty.
    EXPECT_EQ(n.fechaUltRecauda, QStringLiteral("01/01/1901"));

    // By establishment: the same totals, one row each, machine columns empty.
    const CollectionTotals te = hub.ActualizarGridActual({}, false);
    EXPECT_EQ(te.apostado, t.apostado);
    EXPECT_EQ(te.pagado, t.pagado);
    EXPECT_EQ(te.bruto, t.bruto);
    const std::vector<TelemetriaRow> est = CollectionData::rows(env_.session());
    ASSERT_EQ(est.size(), 2u);
    EXPECT_EQ(est[0].codCli, QStringLiteral("00002"));
    // ALFA BAR's row counts only 0003, since 0004 has no board.
    EXPECT_EQ(est[0].numMaquinas, 1);
    const TelemetriaRow &z = est[1];
    EXPECT_EQ(z.codCli, QStringLiteral("00001"));
    EXPECT_EQ(z.numMaquinas, 2);
    EXPECT_EQ(z.apostado, eur("40,12"));
    EXPECT_EQ(z.bruto, eur("20,12"));
    EXPECT_EQ(z.mediaLocal, eur("2,56"));   // (5,00 + 0,12) / 2
    // In an establishment row the machine-level columns are empty or nullopt.
    EXPECT_EQ(z.codMaq, QString());
    EXPECT_EQ(z.codigo, QString());
    EXPECT_EQ(z.jugadas, std::nullopt);
    EXPECT_EQ(z.entradaAct, std::nullopt);
    EXPECT_EQ(z.porcen, std::nullopt);
    EXPECT_EQ(z.fechaUltRecauda, QString());

    // A filter reads only its machines.
    hub.ActualizarGridActual({QStringLiteral("00001"), QStringLiteral("0002"), {}, {}}, true);
    const std::vector<TelemetriaRow> one = CollectionData::rows(env_.session());
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].apostado, eur("0,12"));
}

// A board the server names with zeros in front ("000123" for the machine's "0123", its machine
// copy naming it "123" as the machine window writes it) is the machine's in both views, as in
// the activity grid: its counters and money, by the machine code it carries (and not the board
// "123" of machine 0001).
TEST_F(CollectionDataServerTest, ABoardWrittenWithLeadingZerosIsTheMachines)
{
    // Machine 0005 names its board "0123". The server writes that board as "000123" with code
    // 0005, and after the update its MAQUINAS IMEI is "123", the same text as 0001's board.
    machine("0005", "00002", "0123", 1000, 500, "0,20");
    board("000123", "0005", "0,20", 1300, 650);
    serverExec(QStringLiteral("UPDATE MAQUINAS SET IMEI = '123' WHERE CODIGO = '0005'"));
    // The period counts from its first reading, 1000 / 500 on 1/12, and the current view counts
    // from the collection counters 1000 / 500. Either way that is 300 / 150 steps of 0,20, so 60
    // in and 30 out.
    reading("000123", "0005", "2026-12-01", 1000, 500);
    reading("000123", "0005", "2026-12-07", 1300, 650);

    CollectionData hub(env_.session(), *conexion_);
    const CollectionFilter f{{}, QStringLiteral("0005"), QDate(2026, 12, 1), QDate(2026, 12, 7)};
    for (const bool periodo : {false, true}) {
        SCOPED_TRACE(periodo ? "Recaudación por periodo" : "Recaudación actual");
        // Both views must resolve the board by the machine code it carries, not by the "123" that
        // also names 0001's board.
        const CollectionTotals t = periodo ? hub.ActualizarGridPeriodo(f, true) : hub.ActualizarGridActual(f, true);
        const std::vector<TelemetriaRow> rows = CollectionData::rows(env_.session());
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].entradaAct, 1300);
        EXPECT_EQ(rows[0].salidaAct, 650);
        EXPECT_EQ(rows[0].jugadas, 300);
        EXPECT_EQ(rows[0].apostado, eur("60"));
        EXPECT_EQ(rows[0].pagado, eur("30"));
        EXPECT_EQ(t.bruto, eur("30"));
    }
}

// Machine 0001 counts from its 30/11 reading before the period, 1000 to 1200: 200 steps, 40 in, 20
// gross, and a mean of 20 / 7 = 2,857, which gives 2,86. Its 8/12 reading falls after the period
// and is left out. Machine 0002 has nothing before the period, so it counts from 2/12: 40 steps of
// 0,025 give 1 in and a mean of 1 / 7, which gives 0,14. Totals are 41 in and 21 gross.
TEST_F(CollectionDataServerTest, PeriodCountsFromBeforeItOrFromItsFirstReading)
{
    reading("123", "0001", "2026-11-30", 1000, 500);
    reading("123", "0001", "2026-12-03", 1100, 550);
    reading("123", "0001", "2026-12-07", 1200, 600);
    reading("123", "0001", "2026-12-08", 5000, 600);    // after the period
    reading("RF0456", "0002", "2026-12-02", 100, 0);    // nothing before the period
    reading("RF0456", "0002", "2026-12-05", 140, 0);

    CollectionData hub(env_.session(), *conexion_);
    // The period runs from 1 to 7 December inclusive, seven days, which is the divisor of every
    // mean below.
    const CollectionFilter f{{}, {}, QDate(2026, 12, 1), QDate(2026, 12, 7)};
    const CollectionTotals t = hub.ActualizarGridPeriodo(f, true);
    EXPECT_EQ(t.apostado, eur("41"));
    EXPECT_EQ(t.bruto, eur("21"));
    const std::vector<TelemetriaRow> rows = CollectionData::rows(env_.session());
    ASSERT_EQ(rows.size(), 3u);
    const TelemetriaRow &a = rows[1];
    EXPECT_EQ(a.entrada1, 1000);
    EXPECT_EQ(a.salida1, 500);
    EXPECT_EQ(a.entradaAct, 1200);
    EXPECT_EQ(a.apostado, eur("40"));
    EXPECT_EQ(a.bruto, eur("20"));
    EXPECT_EQ(a.media, eur("2,86"));   // over the period's seven days
    // The period view leaves fhUltConexion empty but still fills ultConex with the last
    // connection.
    EXPECT_EQ(a.fhUltConexion, QString());
    EXPECT_EQ(a.ultConex, QStringLiteral("13/12/2026 09:55:00"));
    const TelemetriaRow &b = rows[2];
    EXPECT_EQ(b.entrada1, 100);
    EXPECT_EQ(b.jugadas, 40);
    EXPECT_EQ(b.apostado, eur("1"));
    EXPECT_EQ(b.media, eur("0,14"));
    EXPECT_EQ(rows[0].apostado, Money());

    // The readings are reached through the board's index.
    SqlQuery q(conexion_->db(), QStringLiteral("EXPLAIN ") + CollectionData::periodCountersSql({}));
    for (const char *name : {":desde1", ":desde2", ":desde3", ":desde4"})
        q.bind(QLatin1String(name), QStringLiteral("2026-12-01"));
    for (const char *name : {":despues1", ":despues2", ":despues3", ":despues4"})
        q.bind(QLatin1String(name), QStringLiteral("2026-12-08"));
    q.exec();
    int readings = 0;
    while (q.next()) {
        // Only plan rows for the history alias h count here. Each must use a key, and six is the
        // number of times the statement reads that table.
        if (q.value(QStringLiteral("table")).toString() != QStringLiteral("h"))
            continue;
        ++readings;
        EXPECT_FALSE(q.value(QStringLiteral("key")).isNull()) << q.value(QStringLiteral("possible_keys")).toString().toStdString();
    }
    EXPECT_EQ(readings, 6);
}

} // namespace
