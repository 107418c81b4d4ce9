/*
 * Tests TelemetryAggregates against a private telemetry server. SetUp opens a connection in
 * ONLY_FULL_GROUP_BY mode and registers three machines with their counter steps. Each test seeds
 * counter readings on the server and runs porDia, semanaMaquina or semanaHora. Those calls fill a
 * working table in the session's temporary database and keep totals, and the tests read both back
 * as text with four decimals. Further tests check that a failing statement throws DbError and
 * leaves the previous table in place, and that EXPLAIN shows an index on the readings table for
 * each statement built from a filter.
 */
#include <gtest/gtest.h>

#include "platform/errors.h"
#include "support/qt_print.h"
#include "telemetry/telemetry_aggregates.h"
#include "telemetry/telemetry_connection.h"
#include "telemetry_server_fixture.h"

using namespace ravelmon;
using namespace ravelmon::telemetry;

namespace {

// 1 March 2026 is a Sunday, 2 March a Monday.
const QDate kSun(2026, 3, 1);
const QDate kMon(2026, 3, 2);

// One counter reading on the server. Amounts are differences of these counters times the machine's
// step: 100 counts in at a step of 0,20 make 20,0000.
struct Reading {
    const char *maquina;
    QDate fecha;
    const char *hora;
    qint64 entrada, salida;
};

// The views on the private server, their statements checked under ONLY_FULL_GROUP_BY: every
// test's connection runs in that mode, so a grouping the server would refuse fails them all.
class AggregatesTest : public test::TelemetryServerTest {
protected:
    // When the base fixture has skipped (no server) or failed, nothing else is prepared.
    void SetUp() override
    {
        TelemetryServerTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        conexion_ = std::make_unique<TelemetryConnection>(env_.session(), QStringLiteral("ConexionMySQL"), true);
        conexion_->ConectarTelemetria();
        conexion_->open();
        // Appended to the existing session mode, so the server rejects any selected column that is
        // neither grouped nor aggregated.
        execute(conexion_->db(), QStringLiteral("SET SESSION sql_mode = CONCAT(@@sql_mode, ',ONLY_FULL_GROUP_BY')"));
        // Steps of 0,20 in and out; machine 0003 is another establishment's.
        machine(QStringLiteral("0001"), QStringLiteral("00001"), QStringLiteral("0.2000"), QStringLiteral("0.2000"));
        machine(QStringLiteral("0002"), QStringLiteral("00001"), QStringLiteral("0.2000"), QStringLiteral("0.2000"));
        machine(QStringLiteral("0003"), QStringLiteral("00002"), QStringLiteral("0.0250"), QStringLiteral("0.0250"));
    }

    // Registers a machine with counters starting at zero. Its model and IMEI are built from the
    // code, the same way seed builds a reading's IMEI.
    void machine(const QString &code, const QString &local, const QString &pasoEnt, const QString &pasoSal)
    {
        serverExec(QStringLiteral("INSERT INTO MAQUINAS (CODIGO, MODELO, PASOENT1, PASOSAL1, ENTRADA1, SALIDA1, LOCAL, IMEI) "
                                  "VALUES (:c, :m, :pe, :ps, 0, 0, :l, :i)"),
                   {{QStringLiteral(":c"), code},
                    {QStringLiteral(":m"), QStringLiteral("MODELO ") + code},
                    {QStringLiteral(":pe"), pasoEnt},
                    {QStringLiteral(":ps"), pasoSal},
                    {QStringLiteral(":l"), local},
                    {QStringLiteral(":i"), QStringLiteral("IMEI") + code}});
    }

    // Each reading's IMEI is rebuilt as "IMEI" plus the machine code, so it matches the IMEI given
    // to that machine in machine().
    void seed(const std::vector<Reading> &readings)
    {
        for (const Reading &r : readings)
            serverExec(QStringLiteral("INSERT INTO GPRS_HISTOLECTURAS (IMEI, CODMAQ, FECHA, HORA, CONTENTRADA, CONTSALIDA) "
                                      "VALUES (:i, :c, :f, :h, :e, :s)"),
                       {{QStringLiteral(":i"), QStringLiteral("IMEI") + QString::fromLatin1(r.maquina)},
                        {QStringLiteral(":c"), QString::fromLatin1(r.maquina)},
                        {QStringLiteral(":f"), r.fecha},
                        {QStringLiteral(":h"), QString::fromLatin1(r.hora)},
                        {QStringLiteral(":e"), r.entrada},
                        {QStringLiteral(":s"), r.salida}});
    }

    // A working table's rows, one text each: its columns joined by blanks, amounts with four decimals.
    QStringList rows(const QString &sql)
    {
        // Reads from the session's temporary database, where the views write their working tables,
        // not from the server.
        SqlQuery q(env_.session().tempDb(), sql);
        q.exec();
        QStringList out;
        while (q.next()) {
            QStringList cols;
            for (int i = 0; i < q.record().count(); ++i) {
                const QVariant v = q.value(i);
                // Doubles go through Money with four decimals. Everything else uses toString, so
                // dates read as yyyy-MM-dd.
                cols << (v.typeId() == QMetaType::Double ? Money::fromDb(v).toString(false, 4) : v.toString());
            }
            out << cols.join(QLatin1Char(' '));
        }
        return out;
    }

    // The seven weekday totals, then " = " and their sum from total().
    static QString texts(const WeekdayTotals &t)
    {
        QStringList out;
        for (const Money &m : t.dia)
            out << m.toString(false, 4);
        return out.join(QLatin1Char(' ')) + QStringLiteral(" = ") + t.total().toString(false, 4);
    }

    // Created in SetUp and shared by every aggregate object a test builds.
    std::unique_ptr<TelemetryConnection> conexion_;
};

TEST_F(AggregatesTest, PerDay)
{
    struct Case {
        const char *name;
        std::vector<Reading> readings;
        QDate desde, hasta;
        QStringList expected;   // Fecha Entradas Salidas Bruto
        const char *totals;
    } cases[] = {
        {"a first day from the counters before the period, the second from the first",
         {{"0001", kSun.addDays(-1), "23:00:00", 1000, 800},
          {"0001", kSun, "10:00:00", 1050, 820},
          {"0001", kSun, "20:00:00", 1100, 850},
          {"0001", kMon, "12:00:00", 1150, 900}},
         kSun, kMon,
         {"2026-03-01 20,0000 10,0000 10,0000", "2026-03-02 10,0000 10,0000 0,0000"},
         "30,0000 20,0000 10,0000"},
        // 0002 has no reading before the period: it counts from its first one, not from the
        // counters of 0001 nor from 0.
        {"no reading before: from its first reading in the period",
         {{"0001", kSun.addDays(-3), "23:00:00", 5000, 4000},
          {"0001", kSun, "10:00:00", 5000, 4000},
          {"0002", kSun, "09:00:00", 1000, 800},
          {"0002", kSun, "20:00:00", 1100, 850},
          {"0002", kMon, "12:00:00", 1150, 900}},
         kSun, kMon,
         {"2026-03-01 20,0000 10,0000 10,0000", "2026-03-02 10,0000 10,0000 0,0000"},
         "30,0000 20,0000 10,0000"},
        // Four decimals, not cents: 5 × 0,025 is 0,125.
        {"amounts to the fourth decimal",
         {{"0003", kSun.addDays(-1), "10:00:00", 100, 100}, {"0003", kMon, "10:00:00", 105, 107}},
         kMon, kMon,
         {"2026-03-02 0,1250 0,1750 -0,0500"},
         "0,1250 0,1750 -0,0500"},
        {"every day of 1 to 3 March, with readings or not",
         {{"0001", kSun.addDays(-1), "23:00:00", 1000, 800}, {"0001", kMon, "12:00:00", 1100, 850}},
         kSun, kSun.addDays(2),
         {"2026-03-01 0,0000 0,0000 0,0000", "2026-03-02 20,0000 10,0000 10,0000", "2026-03-03 0,0000 0,0000 0,0000"},
         "20,0000 10,0000 10,0000"},
        {"start after end: no rows",
         {{"0001", kMon, "12:00:00", 1100, 850}},
         kSun.addDays(2), kSun,
         {},
         "0,0000 0,0000 0,0000"},
    };
    // Readings are cleared before each case; the machines from SetUp stay.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        serverExec(QStringLiteral("DELETE FROM GPRS_HISTOLECTURAS"));
        seed(c.readings);
        // A fresh aggregate object per case, so no totals carry over.
        TelemetryAggregates hub(env_.session(), *conexion_);
        // The filter is cliente, maquina, desde and hasta; here there is no establishment or
        // machine restriction.
        hub.porDia({QString(), QString(), c.desde, c.hasta});
        // First case: Sunday runs from Saturday's 1000/800 to 1100/850, giving 20 in, 10 out and
        // 10 gross. Monday runs 1100/850 to 1150/900, giving 10, 10 and 0. Third case: 0003 at
        // 0,025 gives 5×0,025=0,125 in and 7×0,025=0,175 out.
        EXPECT_EQ(rows(QStringLiteral("SELECT Fecha, Entradas, Salidas, Bruto FROM TelemetriaDia ORDER BY Fecha")), c.expected);
        // The totals sum the rows and stay zero when the dates are reversed.
        EXPECT_EQ(hub.totApostado().toString(false, 4) + ' ' + hub.totPagado().toString(false, 4) + ' ' + hub.totBruto().toString(false, 4),
                  QString::fromLatin1(c.totals));
    }
}

// A week of two machines: 0001 plays on Sunday and Monday, 0002 (no reading before) on Wednesday.
const std::vector<Reading> kWeek = {
    {"0001", kSun.addDays(-1), "23:00:00", 1000, 800},
    {"0001", kSun, "20:00:00", 1100, 850},
    {"0001", kMon, "10:15:00", 1120, 860},
    {"0001", kMon, "10:45:00", 1140, 870},
    {"0001", kMon, "11:30:00", 1200, 900},
    {"0002", kSun.addDays(3), "10:05:00", 500, 400},
    {"0002", kSun.addDays(3), "10:55:00", 550, 410},
    {"0003", kMon, "10:00:00", 9000, 9000},   // another establishment's
};

// For 0001, Sunday is 1000/800 to 1100/850 (20 in, 10 out) and Monday is 1100/850 to 1200/900 (20,
// 10). For 0002, Wednesday runs from its first reading, 500/400 to 550/410, giving 10 in, 2 out
// and 8 gross. 0003 belongs to establishment 00002 and stays out.
TEST_F(AggregatesTest, WeekByMachine)
{
    seed(kWeek);
    struct Case {
        AggregateAmount importe;
        QStringList expected;   // Codigo Modelo Imei Lunes..Domingo Total
        const char *totals;     // weekday totals = their sum
    } cases[] = {
        {AggregateAmount::Pagado,
         {"0001 MODELO 0001 IMEI0001 10,0000 0,0000 0,0000 0,0000 0,0000 0,0000 10,0000 20,0000",
          "0002 MODELO 0002 IMEI0002 0,0000 0,0000 2,0000 0,0000 0,0000 0,0000 0,0000 2,0000"},
         "10,0000 0,0000 2,0000 0,0000 0,0000 0,0000 10,0000 = 22,0000"},
        {AggregateAmount::Apostado,
         {"0001 MODELO 0001 IMEI0001 20,0000 0,0000 0,0000 0,0000 0,0000 0,0000 20,0000 40,0000",
          "0002 MODELO 0002 IMEI0002 0,0000 0,0000 10,0000 0,0000 0,0000 0,0000 0,0000 10,0000"},
         "20,0000 0,0000 10,0000 0,0000 0,0000 0,0000 20,0000 = 50,0000"},
        {AggregateAmount::Bruto,
         {"0001 MODELO 0001 IMEI0001 10,0000 0,0000 0,0000 0,0000 0,0000 0,0000 10,0000 20,0000",
          "0002 MODELO 0002 IMEI0002 0,0000 0,0000 8,0000 0,0000 0,0000 0,0000 0,0000 8,0000"},
         "10,0000 0,0000 8,0000 0,0000 0,0000 0,0000 10,0000 = 28,0000"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(amountWord(c.importe).toStdString());
        TelemetryAggregates hub(env_.session(), *conexion_);
        // Establishment 00001 from Sunday through the following Saturday.
        hub.semanaMaquina({QStringLiteral("00001"), QString(), kSun, kSun.addDays(6)}, c.importe);
        EXPECT_EQ(rows(QStringLiteral("SELECT Codigo, Modelo, Imei, Lunes, Martes, Miercoles, Jueves, Viernes, Sabado, Domingo, Total "
                                      "FROM TelemetriaSemMaq ORDER BY Codigo")),
                  c.expected);
        EXPECT_EQ(texts(hub.semana()), QString::fromLatin1(c.totals));
    }

    // One machine; then a start after the end finds nothing and shows zeros.
    TelemetryAggregates hub(env_.session(), *conexion_);
    // A machine filter alone picks 0002 and its Apostado of 10.
    hub.semanaMaquina({QString(), QStringLiteral("0002"), kSun, kSun.addDays(6)}, AggregateAmount::Apostado);
    EXPECT_EQ(rows(QStringLiteral("SELECT Codigo, Total FROM TelemetriaSemMaq")), QStringList{QStringLiteral("0002 10,0000")});
    // Reversed dates replace the previous rows with none and reset the weekday totals to zero.
    hub.semanaMaquina({QString(), QString(), kSun.addDays(6), kSun}, AggregateAmount::Apostado);
    EXPECT_EQ(rows(QStringLiteral("SELECT Codigo FROM TelemetriaSemMaq")), QStringList());
    EXPECT_EQ(texts(hub.semana()), QStringLiteral("0,0000 0,0000 0,0000 0,0000 0,0000 0,0000 0,0000 = 0,0000"));
}

TEST_F(AggregatesTest, WeekByHour)
{
    seed(kWeek);
    TelemetryAggregates hub(env_.session(), *conexion_);
    hub.semanaHora({QStringLiteral("00001"), QString(), kSun, kSun.addDays(6)}, AggregateAmount::Bruto);
    // For Bruto by hour, Monday 10h for 0001 runs 1100/850 to 1140/870: 8 in minus 4 out gives 4.
    // Monday 11h runs 1140/870 to 1200/900: 12-6=6. 0002's Wednesday 10h gives 10-2=8, so the 10h
    // total is 4+8=12.
    const QStringList all = rows(QStringLiteral("SELECT Hora, Lunes, Miercoles, Domingo, Total FROM TelemetriaSemHora ORDER BY Hora"));
    // There is one row per hour whether or not it has readings.
    ASSERT_EQ(all.size(), 24);
    EXPECT_EQ(all.first(), QStringLiteral("00 0,0000 0,0000 0,0000 0,0000"));
    // Monday 10h counts from Sunday's last hour (1100/850), 11h from 10h's highest counters;
    // 0002's Wednesday 10h from its first reading.
    EXPECT_EQ(all.mid(10, 2), (QStringList{QStringLiteral("10 4,0000 8,0000 0,0000 12,0000"), QStringLiteral("11 6,0000 0,0000 0,0000 6,0000")}));
    // Sunday 20h for 0001 runs from Saturday's 1000/800 to 1100/850: 20-10=10.
    EXPECT_EQ(all.at(20), QStringLiteral("20 0,0000 0,0000 10,0000 10,0000"));
    EXPECT_EQ(texts(hub.semana()), QStringLiteral("10,0000 0,0000 8,0000 0,0000 0,0000 0,0000 10,0000 = 28,0000"));

    hub.semanaHora({QString(), QString(), kSun.addDays(6), kSun}, AggregateAmount::Bruto);
    EXPECT_EQ(rows(QStringLiteral("SELECT Hora FROM TelemetriaSemHora WHERE Total <> 0")), QStringList());
    // Even with no readings in range, all 24 hour rows remain, each at zero.
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM TelemetriaSemHora")), QStringList{QStringLiteral("24")});
}

TEST_F(AggregatesTest, FailedStatementStopsAndKeepsTheFormerTable)
{
    seed(kWeek);
    TelemetryAggregates hub(env_.session(), *conexion_);
    // The first run leaves two day rows, Sunday and Monday.
    hub.porDia({QString(), QString(), kSun, kMon});
    // With the machines table gone, the next run's statement fails on the server.
    serverExec(QStringLiteral("DROP TABLE MAQUINAS"));
    EXPECT_THROW(hub.porDia({QString(), QString(), kSun, kSun.addDays(6)}), DbError);
    // The failed run for seven days keeps the former two rows rather than emptying or partly
    // filling the table.
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM TelemetriaDia")), QStringList{QStringLiteral("2")});
}

// The readings statements find their rows through an index, with and without filters.
TEST_F(AggregatesTest, StatementsUseAnIndex)
{
    // 20000 readings for 50 machine codes padded to four digits, 50 readings a day from 1 January
    // 2025, taken from the sequence table.
    serverExec(QStringLiteral("INSERT INTO GPRS_HISTOLECTURAS (IMEI, CODMAQ, FECHA, HORA, CONTENTRADA, CONTSALIDA) "
                              "SELECT s.seq % 50, LPAD(s.seq % 50, 4, '0'), DATE('2025-01-01') + INTERVAL (s.seq DIV 50) DAY, "
                              "'12:00:00', s.seq, s.seq FROM seq_1_to_20000 s"));
    // Refreshes the table statistics so that EXPLAIN plans against the new rows.
    serverExec(QStringLiteral("ANALYZE TABLE GPRS_HISTOLECTURAS, MAQUINAS"));
    const CollectionFilter filters[] = {
        {QString(), QString(), QDate(2025, 12, 1), QDate(2025, 12, 7)},
        {QStringLiteral("00001"), QString(), QDate(2025, 12, 1), QDate(2025, 12, 7)},
        {QString(), QStringLiteral("0001"), QDate(2025, 12, 1), QDate(2025, 12, 7)},
    };
    for (const CollectionFilter &f : filters) {
        // Each statement is built from the filter as SQL plus binds. The binds are applied to the
        // EXPLAIN unchanged.
        const ServerStatement statements[] = {countersBeforeStatement(f), firstReadingsStatement(f), aggregateMachinesStatement(f),
                                              aggregateReadingsStatement(AggregateView::PorDia, f),
                                              aggregateReadingsStatement(AggregateView::SemanaHora, f)};
        for (const ServerStatement &st : statements) {
            SqlQuery q(conexion_->db(), QStringLiteral("EXPLAIN ") + st.sql);
            q.bindAll(st.binds).exec();
            while (q.next()) {
                const QString table = q.value(QStringLiteral("table")).toString();
                // The readings table can appear under the alias histo or under its own name. A
                // null key there means it is read without an index.
                if (table == QLatin1String("histo") || table.compare(QLatin1String("GPRS_HISTOLECTURAS"), Qt::CaseInsensitive) == 0) {
                    EXPECT_FALSE(q.value(QStringLiteral("key")).isNull()) << (st.sql + " / " + f.cliente + f.maquina).toStdString();
                }
            }
        }
    }
}

} // namespace
