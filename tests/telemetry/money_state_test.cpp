/*
 * Checks the money-state figures of one machine and the listing built from them. The first test
 * puts a machine, its check, loads, coin changes and cash counts in a fresh test database, passes
 * start and end board counters to moneyState and reads the 2 € line. The second fills a MoneyState
 * by hand and searches the rendered listing's dump for the formatted percentage and amount.
 */
#include <gtest/gtest.h>

#include "support/expected_file.h"
#include "support/qt_print.h"
#include "support/test_env.h"
#include "telemetry/money_state.h"
#include "telemetry_world.h"

using namespace ravelmon;
using namespace ravelmon::telemetry;

namespace {

// The 2 € row of a machine checked on 01/12/2026 with 30,00 in that hopper; the board went from
// 100 to 150 in and 40 to 60 out over the period 02/12 10:00:00 - 10/12 18:00:00, with a load of
// 10,00 and coins put in 5,00 in it.
TEST(MoneyState, TwoEuroRowThroughTheOfficeOperations)
{
    // Only the cash counts differ between cases, so act stays 90,00: it comes from the check and
    // the counters alone, 30,00 + (150 − 100) × 2 − (60 − 40) × 2.
    struct Case {
        const char *name;
        std::vector<std::pair<const char *, double>> arqueos;   // date, 2 € counted
        const char *act, *rec, *neg, *tot;
    } cases[] = {
        {"no cash count", {}, "90,00", "0,00", "0,00", "105,00"},
        {"counted 50,00", {{"2026-12-05", 50}}, "90,00", "50,00", "0,00", "55,00"},
        {"counted on the start day: outside", {{"2026-12-02", 50}}, "90,00", "0,00", "0,00", "105,00"},
        {"counted on the end day: inside", {{"2026-12-10", 50}}, "90,00", "50,00", "0,00", "55,00"},
        {"a discharge of 8,00", {{"2026-12-05", -8}}, "90,00", "0,00", "-8,00", "97,00"},
    };
    for (const Case &c : cases) {
        // A new environment for each case keeps one case's cash counts out of the next.
        test::TestEnv env;
        test::TelemetryWorld{env.db()}.machine(QStringLiteral("0001"), QStringLiteral("00001"), QStringLiteral("101"));
        execute(env.db(), QStringLiteral("UPDATE MAQUINAS SET Paso = 0.2, LibN3 = 0.2"));
        execute(env.db(), QStringLiteral("INSERT INTO ContadoresGPRS (Fecha, Hora, CodMaq, Hopper2) VALUES ('2026-12-01', '09:00:00', '0001', 30)"));
        // The 99 load is one second before the period's 10:00:00 start, so carga holds only the
        // 10,00 load.
        execute(env.db(), QStringLiteral("INSERT INTO CargasMaq (Maquina, Fecha, Hora, E2) VALUES ('0001', '2026-12-03', '10:00:00', 10), "
                                         "('0001', '2026-12-02', '09:59:59', 99)"));
        execute(env.db(), QStringLiteral("INSERT INTO Cambios (CODMAQ, Fecha, Hora, IMP2C) VALUES ('0001', '2026-12-04', '10:00:00', 5)"));
        for (const auto &[fecha, importe] : c.arqueos)
            execute(env.db(), QStringLiteral("INSERT INTO Arqueos (CodMaquina, Fecha, \"2Euros\") VALUES ('0001', :f, :i)"),
                    {{QStringLiteral(":f"), QString::fromLatin1(fecha)}, {QStringLiteral(":i"), importe}});
        ListingChoice choice;
        choice.tipo = EstadoMaquina;
        choice.maquina = QStringLiteral("0001");
        choice.desdeFecha = QDate(2026, 12, 2);
        choice.desdeHora = QTime(10, 0);
        choice.hastaFecha = QDate(2026, 12, 10);
        choice.hastaHora = QTime(18, 0);
        const QVariantMap start{{QStringLiteral("ENT2"), 100}, {QStringLiteral("PAGADAS2"), 40},
                                {QStringLiteral("CONTENTRADA"), 1000}, {QStringLiteral("CONTSALIDA"), 800}};
        const QVariantMap end{{QStringLiteral("ENT2"), 150}, {QStringLiteral("PAGADAS2"), 60},
                              {QStringLiteral("CONTENTRADA"), 1000}, {QStringLiteral("CONTSALIDA"), 820}};
        const MoneyState st = moneyState(env.session(), choice, start, end);
        const MoneyStateLine &l = st.lines[4];
        EXPECT_EQ(l.ini.toString(), QStringLiteral("30,00")) << c.name;
        EXPECT_EQ(l.act.toString(), QString::fromLatin1(c.act)) << c.name;
        EXPECT_EQ(l.carga.toString(), QStringLiteral("10,00")) << c.name;
        EXPECT_EQ(l.cambio.toString(), QStringLiteral("5,00")) << c.name;
        EXPECT_EQ(l.rec.toString(), QString::fromLatin1(c.rec)) << c.name;
        EXPECT_EQ(l.neg.toString(), QString::fromLatin1(c.neg)) << c.name;
        // tot = act + carga + cambio − rec + neg, so 90 + 10 + 5 = 105 with nothing counted, 105 −
        // 50 = 55 with 50,00 counted and 105 − 8 = 97 with the discharge.
        EXPECT_EQ(l.tot.toString(), QString::fromLatin1(c.tot)) << c.name;
        // 60,00 matches the 2 € coins in less those paid out over the period: (150 − 100) × 2 −
        // (60 − 40) × 2.
        EXPECT_EQ(st.recaudaEstimada.toString(), QStringLiteral("60,00")) << c.name;
        // The general entry counter did not move: no prize percentage.
        EXPECT_EQ(st.porcPremio, 0.0) << c.name;
        // With both steps at 0.2 this matches (1000 − 1000) × 0.2 − (820 − 800) × 0.2 = −4,00, and
        // difPlay10 matches 60,00 − (−4,00) = 64,00.
        EXPECT_EQ(st.recTeorica.toString(), QStringLiteral("-4,00")) << c.name;
        EXPECT_EQ(st.difPlay10.toString(), QStringLiteral("64,00")) << c.name;
        // Only the discharge case is compared with the stored listing text.
        if (c.arqueos.size() == 1 && c.arqueos[0].second < 0) {
            ListingHeadings h;
            h.tit[0] = QStringLiteral("Máquina: 0001 CIRSA");
            TFLisRemotoEstadoDinero listing(env.session(), st, h);
            test::expectMatchesFile(RAVELMON_EXPECTED("telemetry_money_state.txt"), listing.render()->dump());
        }
    }
}

// "Porcentaje premio:" follows its "##0.00 %" (no grouping) beside the grouped "#,##0.00 €".
TEST(MoneyState, ThePrizePercentageIsNotGrouped)
{
    test::TestEnv env;
    const struct {
        double porcPremio;
        const char *shown;
    } cases[] = {{1234.5, "1234,50 %"}, {999.999, "1000,00 %"}, {0, "0,00 %"}};
    for (const auto &c : cases) {
        MoneyState st;
        st.porcPremio = c.porcPremio;
        st.recTeorica = Money::fromInt(1234);
        const QString dump = TFLisRemotoEstadoDinero(env.session(), st, {}).render()->dump();
        EXPECT_TRUE(dump.contains(QStringLiteral("\"%1\"").arg(QString::fromLatin1(c.shown)))) << c.shown;
        EXPECT_TRUE(dump.contains(QStringLiteral("\"1.234,00 €\""))) << c.shown;
    }
}

} // namespace
