#include <gtest/gtest.h>

#include "platform/dates.h"
#include "platform/open_request.h"
#include "support/qt_print.h"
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
        // The machine state compares its two readings only: the end counts from 0.
        {"Estado de la máquina: general steps and theoretical collection",
         [&] {
             const ListingReports none;
             TelemetryListings hub(env_.session(), *conexion_, none);
             hub.RTipoClick(EstadoMaquina);
             hub.cbUltRecaudacionClick(false);
             ListingChoice &choice = hub.choice();
             choice.maquina = QStringLiteral("0002");
             choice.desdeFecha = kSat.addDays(-1);
             choice.desdeHora = QTime(21, 0);
             choice.hastaFecha = kSun;
             ListingData data;
             if (!hub.PreparaQueryLecturas(data) || data.lecturas.empty() || data.ultLectura.empty())
                 return QStringLiteral("no readings");
             const MoneyState st = moneyState(env_.session(), choice, data.lecturas.front(), data.ultLectura.front());
             return QStringLiteral("%1 %2 ").arg(st.genEntPasos).arg(st.genSalPasos) + st.recTeorica.toString();
         },
         "7775 5231 508,80"},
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
// steps through them by one rule: readings of one second in the order written, a reading near
// 0 a reset, one a little lower a late report that advances nothing; the board written
// "000202" is machine 0202's everywhere, and the establishment's "%" is that of its own
// "Apostado" and "Pagado".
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
        // Recaudación actual; the establishment's row and "%"; its daily chart (gross, in,
        // out); Datos por días (in, out, gross each day); Control de tiempos, Saturday's play;
        // Estado de actividad, the last connection.
        std::array<const char *, 6> shown;
    } sequences[] = {
        // The reset reported in the second of the reading before it, written after it:
        // Saturday 500 + 500 + 5 in, 300 + 200 + 2 out; Sunday 500 in, 200 out. Played on
        // Saturday: 500 steps 8 hours after the first reading, 3 s each.
        {"a reset in the same second",
         {{kSat, "10:00:00", 100500, 70300}, {kSat, "18:00:00", 101000, 70500}, {kSat, "18:00:00", 5, 2}, {kSun, "12:00:00", 505, 202}},
         {"301,00 140,40 160,60", "301,00 140,40 160,60 46,64", "100,60 201,00 100,40; 60,00 100,00 40,00",
          "201,00 100,40 100,60; 100,00 40,00 60,00", "00:25", "29/11/2026 12:00:00"}},
        // A late report a little below the one before: nothing, and 22:00 counts from 100500
        // (200 steps played on Saturday after it).
        {"a late report a little lower",
         {{kSat, "10:00:00", 100500, 70300}, {kSat, "10:30:00", 100400, 70250}, {kSat, "22:00:00", 100700, 70400},
          {kSun, "12:00:00", 101000, 70500}},
         {"200,00 100,00 100,00", "200,00 100,00 100,00 50,00", "60,00 140,00 80,00; 40,00 60,00 20,00",
          "140,00 80,00 60,00; 60,00 20,00 40,00", "00:10", "29/11/2026 12:00:00"}},
    };
    const CollectionFilter weekend{QStringLiteral("00001"), QStringLiteral("0002"), kSat, kSun};
    const std::array<std::function<QString()>, 6> views{
        [&] {
            const TelemetriaRow r = (CollectionData(env_.session(), *conexion_).ActualizarGridActual({}, true),
                                     CollectionData::rows(env_.session()).at(0));
            return amounts({r.apostado, r.pagado, r.bruto});
        },
        [&] {
            EstablishmentTelemetry h = establishment();
            h.connect();
            const RowFigures &f = h.rows().at(0).figures;
            return amounts({f.apostado.value_or(Money()), f.pagado.value_or(Money()), f.bruto.value_or(Money())}) + QLatin1Char(' ')
                   + QString::number(f.porcPremio.value_or(-1), 'f', 2).replace(QLatin1Char('.'), QLatin1Char(','));
        },
        [&] {
            EstablishmentTelemetry h = establishment();
            h.connect();
            QStringList days;
            for (const DaySlot &d : h.daily(QStringLiteral("0002"), kSat, kSun, true))
                days << amounts({d.bruto, d.jugado, d.pagado});
            return days.join(QStringLiteral("; "));
        },
        [&] {
            TelemetryAggregates(env_.session(), *conexion_).porDia(weekend);
            return table(QStringLiteral("SELECT Entradas, Salidas, Bruto FROM TelemetriaDia ORDER BY Fecha"));
        },
        [&] {
            ActualizarGridFunc(env_.session(), *conexion_, weekend);
            return timeControlRows(env_.session(), false).at(0).horasJuego;
        },
        [&] {
            return PreparaQueryKeepAlive(env_.session(), *conexion_, QStringLiteral("00001"), QString()).at(0).fechaUltConexion;
        },
    };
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
    EXPECT_EQ(env_.msg().texts(), QStringList());
}

} // namespace counter_reset_test
