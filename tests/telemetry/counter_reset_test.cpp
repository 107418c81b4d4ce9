#include <gtest/gtest.h>

#include "platform/dates.h"
#include "platform/open_request.h"
#include "support/qt_print.h"
#include "telemetry/collection_check.h"
#include "telemetry/collection_data.h"
#include "telemetry/establishment_telemetry.h"
#include "telemetry/money_state.h"
#include "telemetry/route_preparation.h"
#include "telemetry/telemetry_aggregates.h"
#include "telemetry/telemetry_listings.h"
#include "telemetry/telemetry_reports.h"
#include "telemetry/time_control.h"
#include "telemetry_server_fixture.h"
#include "telemetry_world.h"

using namespace ravelmon;
using namespace ravelmon::telemetry;

inline namespace counter_reset_test {

// 28/11/2026 is a Saturday. Machine 0002 (steps of 0,20 in and out) was collected on 27/11 at
// 21:00 with its counters at 100000 / 70000; on 28/11 its board was reset and counted again
// from 0. The machine names its board "202", the server writes "000202". What it played,
// reading by reading:
//   27/11 20:00  100000 / 70000
//   28/11 10:00  100500 / 70300   +500 / +300
//   28/11 18:00       0 /     0   the reset
//   28/11 22:00     200 /   100   +200 / +100
//   29/11 12:00    7775 /  5231   +7575 / +5131  (the board's latest)
// 28/11: 140,00 in, 80,00 out, 60,00 gross; 29/11: 1.515,00 in, 1.026,20 out, 488,80 gross.
const QDate kSat(2026, 11, 28);
const QDate kSun(2026, 11, 29);

class CounterResetTest : public test::TelemetryServerTest {
protected:
    void SetUp() override
    {
        TelemetryServerTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        env_.clock().set(QDateTime(QDate(2026, 12, 1), QTime(10, 0)));
        env_.addUser(QStringLiteral("ANA"), 3);
        env_.login(QStringLiteral("ANA"));
        test::TelemetryWorld w{env_.db()};
        w.client(QStringLiteral("00001"), QStringLiteral("BAR UNO"));
        w.machine(QStringLiteral("0002"), QStringLiteral("00001"), QStringLiteral("202"));
        // M2: the 2 € coins the board had counted at the collection; 30 now, since the reset.
        execute(env_.db(), QStringLiteral("UPDATE MAQUINAS SET Paso = 0.2, LibN3 = 0.2, Entrada1 = 100000, Salida1 = 70000, "
                                          "Empresa = 'A', M2 = 1000"));
        w.collection(QStringLiteral("0002"), QStringLiteral("00001"), kSat.addDays(-1), QTime(21, 0));
        execute(env_.db(), QStringLiteral("UPDATE Recauda SET Entrada = 100000, Salida = 70000"));
        serverExec(QStringLiteral("INSERT INTO MAQUINAS (CODIGO, MODELO, PASOENT1, PASOSAL1, ENTRADA1, SALIDA1, LOCAL, IMEI) "
                                  "VALUES ('0002', 'CIRSA', 0.2, 0.2, 100000, 70000, '00001', '202')"));
        serverExec(QStringLiteral("INSERT INTO GPRS_ULTLECTURA (IMEI, CODMAQ, FECHA, HORA, FECHAULTCONEXION, HORAULTCONEXION, "
                                  "CONTENTRADA, CONTSALIDA, ENT2) VALUES ('000202', '0002', '2026-11-29', '12:00:00', '2026-11-29', "
                                  "'12:00:00', 7775, 5231, 30)"));
        reading(kSat.addDays(-1), "20:00:00", 100000, 70000);
        reading(kSat, "10:00:00", 100500, 70300);
        reading(kSat, "18:00:00", 0, 0);
        reading(kSat, "22:00:00", 200, 100);
        reading(kSun, "12:00:00", 7775, 5231);

        conexion_ = std::make_unique<TelemetryConnection>(env_.session(), QStringLiteral("ConexionMySQL"), true);
        conexion_->ConectarTelemetria();
        execute(conexion_->db(), QStringLiteral("SET SESSION sql_mode = CONCAT(@@sql_mode, ',ONLY_FULL_GROUP_BY')"));
    }

    void reading(const QDate &d, const char *hora, qlonglong entrada, qlonglong salida)
    {
        serverExec(QStringLiteral("INSERT INTO GPRS_HISTOLECTURAS (IMEI, CODMAQ, FECHA, HORA, CONTENTRADA, CONTSALIDA) "
                                  "VALUES ('000202', '0002', :f, :h, :e, :s)"),
                   {{QStringLiteral(":f"), isoDate(d)},
                    {QStringLiteral(":h"), QString::fromLatin1(hora)},
                    {QStringLiteral(":e"), entrada},
                    {QStringLiteral(":s"), salida}});
    }

    // A work table's rows, columns joined by blanks, amounts to the cent.
    QString table(const QString &sql)
    {
        SqlQuery q(env_.session().tempDb(), sql);
        q.exec();
        QStringList rows;
        while (q.next()) {
            QStringList cols;
            for (int i = 0; i < q.record().count(); ++i) {
                const QVariant v = q.value(i);
                cols << (v.typeId() == QMetaType::Double ? Money::fromDb(v).toString() : v.toString());
            }
            rows << cols.join(QLatin1Char(' '));
        }
        return rows.join(QStringLiteral("; "));
    }

    static QString amounts(std::initializer_list<Money> values)
    {
        QStringList out;
        for (const Money &m : values)
            out << m.toString();
        return out.join(QLatin1Char(' '));
    }

    QString telemetria(const CollectionTotals &t)
    {
        const TelemetriaRow r = CollectionData::rows(env_.session()).at(0);
        return QString::number(r.jugadas.value_or(-1)) + QLatin1Char(' ') + amounts({r.apostado, r.pagado, r.bruto, t.bruto});
    }

    EstablishmentTelemetry establishment()
    {
        EstablishmentTelemetry h(env_.session(), *conexion_);
        OpenRequest r;
        r.mode = 0;
        r.presets = presets({{preset::Client, QStringLiteral("00001")}, {preset::Machine, QStringLiteral("0002")}});
        h.setTarget(establishmentTarget(env_.session(), r));
        return h;
    }

    // "Estado de la Máquina" of machine 0002 from its collection (27/11 21:00) to the end of
    // `hasta`: general steps in and out, and the theoretical collection.
    QString machineState(const QDate &hasta, const QString &maquina = QStringLiteral("0002"), const QDate &desde = QDate(2026, 11, 27),
                         const QTime &desdeHora = QTime(21, 0))
    {
        const ListingReports none;
        TelemetryListings hub(env_.session(), *conexion_, none);
        hub.RTipoClick(EstadoMaquina);
        hub.cbUltRecaudacionClick(false);
        ListingChoice &choice = hub.choice();
        choice.maquina = maquina;
        choice.desdeFecha = desde;
        choice.desdeHora = desdeHora;
        choice.hastaFecha = hasta;
        ListingData data;
        if (!hub.PreparaQueryLecturas(data) || data.lecturas.empty() || data.ultLectura.empty())
            return QStringLiteral("no readings");
        const MoneyState st = moneyState(env_.session(), choice, data.lecturas.front(), data.ultLectura.front(), conexion_.get());
        return QStringLiteral("%1 %2 ").arg(st.genEntPasos).arg(st.genSalPasos) + st.recTeorica.toString();
    }

    // The server becomes one set up without the number of its readings (docs say such servers
    // are served); the connection is made again, as the program asks once per connection.
    void dropReadingNumber()
    {
        serverExec(QStringLiteral("ALTER TABLE GPRS_HISTOLECTURAS DROP COLUMN NUMLECTURA"));
        conexion_ = std::make_unique<TelemetryConnection>(env_.session(), QStringLiteral("ConexionMySQL"), true);
        conexion_->ConectarTelemetria();
    }

    std::unique_ptr<TelemetryConnection> conexion_;
};

// Every view that turns the counters into money finds the board by its machine and counts the
// reset from 0, never a negative day, whether it groups the readings, steps through them, or
// compares two of them.
TEST_F(CounterResetTest, EveryViewCountsTheResetFromZero)
{
    const CollectionFilter weekend{QString(), QString(), kSat, kSun};
    const CollectionFilter week{QString(), QString(), kSat.addDays(-5), kSun};
    const struct Case {
        const char *view;
        std::function<QString()> shown;
        const char *expected;
    } cases[] = {
        {"Datos por días: each day, then the totals",
         [&] {
             TelemetryAggregates hub(env_.session(), *conexion_);
             hub.porDia(weekend);
             return table(QStringLiteral("SELECT Entradas, Salidas, Bruto FROM TelemetriaDia ORDER BY Fecha")) + QStringLiteral(" = ")
                    + amounts({hub.totApostado(), hub.totPagado(), hub.totBruto()});
         },
         "140,00 80,00 60,00; 1.515,00 1.026,20 488,80 = 1.655,00 1.106,20 548,80"},
        {"De semana y máquina: Saturday, Sunday, total",
         [&] {
             TelemetryAggregates(env_.session(), *conexion_).semanaMaquina(week, AggregateAmount::Bruto);
             return table(QStringLiteral("SELECT Codigo, Sabado, Domingo, Total FROM TelemetriaSemMaq"));
         },
         "0002 60,00 488,80 548,80"},
        {"De semana y hora: the hours that moved",
         [&] {
             TelemetryAggregates(env_.session(), *conexion_).semanaHora(week, AggregateAmount::Apostado);
             return table(QStringLiteral("SELECT Hora, Sabado, Domingo FROM TelemetriaSemHora WHERE Total <> 0 ORDER BY Hora"));
         },
         "10 100,00 0,00; 12 0,00 1.515,00; 22 40,00 0,00"},
        {"Recaudación por periodo: plays, in, out, gross and the total gross",
         [&] { return telemetria(CollectionData(env_.session(), *conexion_).ActualizarGridPeriodo(weekend, true)); },
         "8275 1.655,00 1.106,20 548,80 548,80"},
        {"Recaudación actual: since the collection",
         [&] { return telemetria(CollectionData(env_.session(), *conexion_).ActualizarGridActual({}, true)); },
         "8275 1.655,00 1.106,20 548,80 548,80"},
        {"establishment window: the row since the collection",
         [&] {
             EstablishmentTelemetry h = establishment();
             h.connect();
             const RowFigures &f = h.rows().at(0).figures;
             return amounts({f.apostado.value_or(Money()), f.pagado.value_or(Money()), f.bruto.value_or(Money())});
         },
         "1.655,00 1.106,20 548,80"},
        {"establishment window: daily chart in euros (gross, played, paid)",
         [&] {
             EstablishmentTelemetry h = establishment();
             h.connect();
             QStringList days;
             for (const DaySlot &d : h.daily(QStringLiteral("0002"), kSat, kSun, true))
                 days << amounts({d.bruto, d.jugado, d.pagado});
             return days.join(QStringLiteral("; "));
         },
         "60,00 140,00 80,00; 488,80 1.515,00 1.026,20"},
        {"establishment window: Saturday's gross by hour",
         [&] {
             EstablishmentTelemetry h = establishment();
             h.connect();
             const HourSlots hours = h.hourly(QStringLiteral("0002"), kSat, ChartKind::Recaudacion);
             QStringList out;
             for (size_t i = 0; i < hours.bruto.size(); ++i)
                 if (!hours.bruto[i].isZero())
                     out << QString::number(i) + QLatin1Char(' ') + hours.bruto[i].toString();
             return out.join(QStringLiteral("; "));
         },
         "10 40,00; 22 20,00"},
        {"Estado de recaudación actual listing: gross and %",
         [&] {
             const ListingReports none;
             TelemetryListings hub(env_.session(), *conexion_, none);
             ListingData data;
             hub.PreparaQueryLecturas(data);
             const CollectionStateRow r = collectionStateRows(env_.session(), data, conexion_.get()).at(0);
             return r.bruto + QLatin1Char(' ') + r.porc;
         },
         "548,80 66,84"},
        {"route preparation: gross since the collection and the 2 € coins",
         [&] {
             PreparacionRuta hub(env_.session());
             hub.choice().empresa = QStringLiteral("A");
             hub.run();
             return table(QStringLiteral("SELECT ContGen, Rec2 FROM AuxPreparacion"));
         },
         "548,80 60,00"},
        // The machine state walks the readings between its two: the reset loses nothing.
        {"Estado de la máquina: general steps and theoretical collection", [&] { return machineState(kSun); }, "8275 5531 548,80"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.view);
        EXPECT_EQ(c.shown(), QString::fromUtf8(c.expected));
    }
    EXPECT_EQ(env_.msg().texts(), QStringList());
}

// Without a reading before the period, a machine counts from its first reading in it: a reset
// after that reading is still a reset.
TEST_F(CounterResetTest, AResetAfterTheFirstReadingOfThePeriod)
{
    serverExec(QStringLiteral("DELETE FROM GPRS_HISTOLECTURAS WHERE FECHA < '2026-11-28'"));
    const CollectionFilter weekend{QString(), QString(), kSat, kSun};
    TelemetryAggregates hub(env_.session(), *conexion_);
    hub.porDia(weekend);
    EXPECT_EQ(table(QStringLiteral("SELECT Entradas, Salidas, Bruto FROM TelemetriaDia ORDER BY Fecha")),
              QStringLiteral("40,00 20,00 20,00; 1.515,00 1.026,20 488,80"));
    CollectionData collection(env_.session(), *conexion_);
    EXPECT_EQ(telemetria(collection.ActualizarGridPeriodo(weekend, true)), QStringLiteral("7775 1.555,00 1.046,20 508,80 508,80"));
}

// A machine never collected counts from its first reading: a reset since is stepped through in
// the collection state as in route preparation.
TEST_F(CounterResetTest, AMachineNeverCollectedStepsThroughAResetSinceItsFirstReading)
{
    execute(env_.db(), QStringLiteral("DELETE FROM Recauda"));
    const ListingReports none;
    TelemetryListings hub(env_.session(), *conexion_, none);
    ListingData data;
    hub.PreparaQueryLecturas(data);
    EXPECT_EQ(collectionStateRows(env_.session(), data, conexion_.get()).at(0).bruto, QStringLiteral("548,80"));
    PreparacionRuta route(env_.session());
    route.choice().empresa = QStringLiteral("A");
    route.run();
    EXPECT_EQ(table(QStringLiteral("SELECT ContGen FROM AuxPreparacion")), QStringLiteral("548,80"));
}

// Sequences of readings, each in the order the server wrote them, after the collection of
// 27/11 21:00 at 100000 / 70000 (steps of 0,20), against the figures worked by hand. Every view
// steps through them by one rule: readings of one second in the order written; a reading below
// the level counted from is a late report (advancing nothing) when the reading after it is back
// at that level, else a reset counted from 0; the board written "000202" is machine 0202's
// everywhere, and the establishment's "%" is that of its own "Apostado" and "Pagado". Each
// sequence is shown on a server whose history numbers its readings and on one that does not.
TEST_F(CounterResetTest, EveryViewStepsThroughTheSameSequenceAlike)
{
    struct Reading {
        QDate fecha;
        const char *hora;
        qlonglong entrada, salida;
    };
    const struct Sequence {
        const char *name;
        std::vector<Reading> readings;
        // See `views` below, in that order.
        std::array<const char *, 12> shown;
    } sequences[] = {
        // The reset reported in the second of the reading before it, written after it:
        // Saturday 500 + 500 + 5 in, 300 + 200 + 2 out; Sunday 500 in, 200 out. Played on
        // Saturday: 500 steps 8 hours after the first reading, 3 s each.
        {"a reset in the same second",
         {{kSat, "10:00:00", 100500, 70300}, {kSat, "18:00:00", 101000, 70500}, {kSat, "18:00:00", 5, 2}, {kSun, "12:00:00", 505, 202}},
         {"301,00 140,40 160,60", "301,00 140,40 160,60 46,64", "100,60 201,00 100,40; 60,00 100,00 40,00",
          "201,00 100,40 100,60; 100,00 40,00 60,00", "201,00 100,40 100,60", "1505 301,00 140,40 160,60", "160,60 46,64", "160,60",
          "1505 702 160,60", "00:25", "00:25", "29/11/2026 12:00:00"}},
        // A late report in the second of the reading it is late for, written after it: nothing,
        // and Sunday counts from 101000 / 70500.
        {"a late report in the same second",
         {{kSat, "10:00:00", 100500, 70300}, {kSat, "18:00:00", 101000, 70500}, {kSat, "18:00:00", 100900, 70450},
          {kSun, "12:00:00", 101200, 70600}},
         {"240,00 120,00 120,00", "240,00 120,00 120,00 50,00", "100,00 200,00 100,00; 20,00 40,00 20,00",
          "200,00 100,00 100,00; 40,00 20,00 20,00", "200,00 100,00 100,00", "1200 240,00 120,00 120,00", "120,00 50,00", "120,00",
          "1200 600 120,00", "00:25", "00:25", "29/11/2026 12:00:00"}},
        // A late report a little below the one before: 22:00 is back above it, so nothing, and
        // 22:00 counts from 100500 (200 steps played on Saturday after it).
        {"a late report a little lower",
         {{kSat, "10:00:00", 100500, 70300}, {kSat, "10:30:00", 100400, 70250}, {kSat, "22:00:00", 100700, 70400},
          {kSun, "12:00:00", 101000, 70500}},
         {"200,00 100,00 100,00", "200,00 100,00 100,00 50,00", "60,00 140,00 80,00; 40,00 60,00 20,00",
          "140,00 80,00 60,00; 60,00 20,00 40,00", "140,00 80,00 60,00", "1000 200,00 100,00 100,00", "100,00 50,00", "100,00",
          "1000 500 100,00", "00:10", "00:10", "29/11/2026 12:00:00"}},
        // A reset, and more than half of the old count played before the next reading: the
        // readings after the fall stay below 100500 / 70300 until Sunday noon, so it was a reset.
        // Saturday 500 + 60000 + 10000 in, 300 + 40000 + 5000 out; Sunday 40000 in, 30000 out.
        // Played on Saturday: 70000 steps, 3 s each.
        {"a reset with more than half of the count played before the next reading",
         {{kSat, "10:00:00", 100500, 70300}, {kSat, "18:00:00", 60000, 40000}, {kSat, "20:00:00", 70000, 45000},
          {kSun, "10:00:00", 90000, 60000}, {kSun, "12:00:00", 110000, 75000}},
         {"22.100,00 15.060,00 7.040,00", "22.100,00 15.060,00 7.040,00 68,14", "5.040,00 14.100,00 9.060,00; 2.000,00 8.000,00 6.000,00",
          "14.100,00 9.060,00 5.040,00; 8.000,00 6.000,00 2.000,00", "14.100,00 9.060,00 5.040,00", "110500 22.100,00 15.060,00 7.040,00",
          "7.040,00 68,14", "7.040,00", "110500 75300 7.040,00", "58:20", "58:20", "29/11/2026 12:00:00"}},
        // Saturday's last reading far below the one before it, and Sunday's back above that: a
        // late report, even looked at from Saturday alone (Sunday's reading decides it).
        {"a deep fall the next reading climbs back over",
         {{kSat, "10:00:00", 100500, 70300}, {kSat, "22:00:00", 40000, 30000}, {kSun, "12:00:00", 101000, 70500}},
         {"200,00 100,00 100,00", "200,00 100,00 100,00 50,00", "40,00 100,00 60,00; 60,00 100,00 40,00",
          "100,00 60,00 40,00; 100,00 40,00 60,00", "100,00 60,00 40,00", "1000 200,00 100,00 100,00", "100,00 50,00", "100,00",
          "1000 500 100,00", "00:00", "00:00", "29/11/2026 12:00:00"}},
    };
    const CollectionFilter weekend{QStringLiteral("00001"), QStringLiteral("0002"), kSat, kSun};
    const CollectionFilter saturday{QStringLiteral("00001"), QStringLiteral("0002"), kSat, kSat};
    const auto perDay = [&](const CollectionFilter &f) {
        TelemetryAggregates(env_.session(), *conexion_).porDia(f);
        return table(QStringLiteral("SELECT Entradas, Salidas, Bruto FROM TelemetriaDia ORDER BY Fecha"));
    };
    const std::array<std::function<QString()>, 12> views{
        // Recaudación actual: in, out, gross.
        [&] {
            const TelemetriaRow r = (CollectionData(env_.session(), *conexion_).ActualizarGridActual({}, true),
                                     CollectionData::rows(env_.session()).at(0));
            return amounts({r.apostado, r.pagado, r.bruto});
        },
        // The establishment's row: in, out, gross and "%".
        [&] {
            EstablishmentTelemetry h = establishment();
            h.connect();
            const RowFigures &f = h.rows().at(0).figures;
            return amounts({f.apostado.value_or(Money()), f.pagado.value_or(Money()), f.bruto.value_or(Money())}) + QLatin1Char(' ')
                   + QString::number(f.porcPremio.value_or(-1), 'f', 2).replace(QLatin1Char('.'), QLatin1Char(','));
        },
        // The establishment's daily chart: gross, in, out each day.
        [&] {
            EstablishmentTelemetry h = establishment();
            h.connect();
            QStringList days;
            for (const DaySlot &d : h.daily(QStringLiteral("0002"), kSat, kSun, true))
                days << amounts({d.bruto, d.jugado, d.pagado});
            return days.join(QStringLiteral("; "));
        },
        // Datos por días: in, out, gross each day; then Saturday alone.
        [&] { return perDay(weekend); },
        [&] { return perDay(saturday); },
        // Recaudación por periodo: plays, in, out, gross.
        [&] {
            CollectionData(env_.session(), *conexion_).ActualizarGridPeriodo(weekend, true);
            const TelemetriaRow r = CollectionData::rows(env_.session()).at(0);
            return QString::number(r.jugadas.value_or(-1)) + QLatin1Char(' ') + amounts({r.apostado, r.pagado, r.bruto});
        },
        // The "Estado de recaudación actual" listing: gross and %.
        [&] {
            const ListingReports none;
            TelemetryListings hub(env_.session(), *conexion_, none);
            ListingData data;
            hub.PreparaQueryLecturas(data);
            const CollectionStateRow r = collectionStateRows(env_.session(), data, conexion_.get()).at(0);
            return r.bruto + QLatin1Char(' ') + r.porc;
        },
        // Route preparation: the gross since the collection.
        [&] {
            PreparacionRuta hub(env_.session());
            hub.choice().empresa = QStringLiteral("A");
            hub.run();
            return table(QStringLiteral("SELECT ContGen FROM AuxPreparacion"));
        },
        // "Estado de la Máquina" from the collection to Sunday: steps in, steps out, theoretical.
        [&] { return machineState(kSun); },
        // Control de tiempos: Saturday's play, over the weekend and over Saturday alone.
        [&] {
            ActualizarGridFunc(env_.session(), *conexion_, weekend);
            return timeControlRows(env_.session(), false).at(0).horasJuego;
        },
        [&] {
            ActualizarGridFunc(env_.session(), *conexion_, saturday);
            return timeControlRows(env_.session(), false).at(0).horasJuego;
        },
        // Estado de actividad: the last connection.
        [&] {
            return PreparaQueryKeepAlive(env_.session(), *conexion_, QStringLiteral("00001"), QString()).at(0).fechaUltConexion;
        },
    };
    for (const bool numbered : {true, false}) {
        SCOPED_TRACE(numbered ? "readings numbered by the server" : "a server without the readings' number");
        if (!numbered)
            dropReadingNumber();
        for (const Sequence &seq : sequences) {
            SCOPED_TRACE(seq.name);
            serverExec(QStringLiteral("DELETE FROM GPRS_HISTOLECTURAS WHERE FECHA >= '2026-11-28'"));
            for (const Reading &r : seq.readings)
                reading(r.fecha, r.hora, r.entrada, r.salida);
            const Reading &last = seq.readings.back();
            serverExec(QStringLiteral("UPDATE GPRS_ULTLECTURA SET CONTENTRADA = :e, CONTSALIDA = :s"),
                       {{QStringLiteral(":e"), last.entrada}, {QStringLiteral(":s"), last.salida}});
            for (size_t v = 0; v < views.size(); ++v) {
                SCOPED_TRACE(v);
                EXPECT_EQ(views[v](), QString::fromUtf8(seq.shown[v]));
            }
        }
    }
    EXPECT_EQ(env_.msg().texts(), QStringList());
}

// "Estado de la Máquina" and the collection check against board counters walk the readings
// between their two as every other view does: a reset, or a board replaced by another that
// counts from 0, between the two loses nothing played.
TEST_F(CounterResetTest, TheMachineStateAndTheCollectionCheckWalkTheReadingsBetween)
{
    struct Reading {
        const char *fecha, *hora, *imei;
        qlonglong entrada, salida;
    };
    const struct Case {
        const char *name, *codigo, *imei;
        double paso;
        std::vector<Reading> readings;   // the first at the collection before, the last at the collection
        const char *state, *check;       // steps in and out and the theoretical collection; ContGenTeorico
    } cases[] = {
        // 1000 / 500 to 1300 / 620, reset, then 100 / 30: 400 / 150 steps (the two alone: 14,00).
        {"a reset between the two", "0101", "301", 0.2,
         {{"2026-11-20", "10:00:00", "000301", 1000, 500},
          {"2026-11-22", "12:00:00", "000301", 1300, 620},
          {"2026-11-23", "09:00:00", "000301", 0, 0},
          {"2026-11-25", "10:00:00", "000301", 100, 30}},
         "400 150 50,00", "50,00"},
        // Board 7777 from 300 to 400, replaced by 5555, which counts from 0 to 250: 350 steps
        // of 0,12 (the two alone: 0 steps).
        {"a board replaced between the two", "0105", "5555", 0.12,
         {{"2026-11-20", "10:00:00", "7777", 300, 0},
          {"2026-11-22", "12:00:00", "7777", 400, 0},
          {"2026-11-23", "09:00:00", "5555", 0, 0},
          {"2026-11-25", "10:00:00", "5555", 250, 0}},
         "350 0 42,00", "42,00"},
    };
    test::TelemetryWorld w{env_.db()};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString code = QString::fromLatin1(c.codigo);
        w.machine(code, QStringLiteral("00001"), QString::fromLatin1(c.imei));
        execute(env_.db(), QStringLiteral("UPDATE MAQUINAS SET Paso = :p, LibN3 = :p WHERE Codigo = :c"),
                {{QStringLiteral(":p"), c.paso}, {QStringLiteral(":c"), code}});
        for (const Reading *r : {&c.readings.front(), &c.readings.back()})
            execute(env_.db(), QStringLiteral("INSERT INTO Recauda (Fecha, Hora, CodLocal, Maquina, Entrada, Salida) "
                                              "VALUES (:f, :h, '00001', :m, :e, :s)"),
                    {{QStringLiteral(":f"), QString::fromLatin1(r->fecha)},
                     {QStringLiteral(":h"), QString::fromLatin1(r->hora)},
                     {QStringLiteral(":m"), code},
                     {QStringLiteral(":e"), r->entrada},
                     {QStringLiteral(":s"), r->salida}});
        for (const Reading &r : c.readings)
            serverExec(QStringLiteral("INSERT INTO GPRS_HISTOLECTURAS (IMEI, CODMAQ, FECHA, HORA, CONTENTRADA, CONTSALIDA) "
                                      "VALUES (:i, :m, :f, :h, :e, :s)"),
                       {{QStringLiteral(":i"), QString::fromLatin1(r.imei)},
                        {QStringLiteral(":m"), code},
                        {QStringLiteral(":f"), QString::fromLatin1(r.fecha)},
                        {QStringLiteral(":h"), QString::fromLatin1(r.hora)},
                        {QStringLiteral(":e"), r.entrada},
                        {QStringLiteral(":s"), r.salida}});
        EXPECT_EQ(machineState(QDate(2026, 11, 25), code, QDate(2026, 11, 20), QTime(10, 0)), QString::fromLatin1(c.state));
    }
    ComprobacionRecaudaciones check(env_.session());
    check.choice().desde = QDate(2026, 11, 24);
    check.choice().hasta = QDate(2026, 11, 26);
    check.PreparaListado();
    EXPECT_EQ(table(QStringLiteral("SELECT CodMaq, ContGenTeorico FROM AuxComprobacion ORDER BY CodMaq")),
              QStringLiteral("0101 %1; 0105 %2").arg(QString::fromLatin1(cases[0].check), QString::fromLatin1(cases[1].check)));
    EXPECT_EQ(env_.msg().texts(), QStringList());
}

} // namespace counter_reset_test
