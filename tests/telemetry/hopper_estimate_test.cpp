#include <gtest/gtest.h>

#include "support/qt_print.h"
#include "support/test_env.h"
#include "telemetry/hopper_estimate.h"
#include "telemetry_server_fixture.h"
#include "telemetry_world.h"

using namespace ravelmon;
using namespace ravelmon::telemetry;

namespace {

Money euros(const char *text)
{
    return *Money::parse(QString::fromLatin1(text));
}

TEST(HopperEstimate, MoneyHeldPerDenomination)
{
    struct Case {
        size_t d;
        const char *hopper;
        qlonglong contEnt, ent, contSal, pagadas;
        const char *arqueos, *cargas, *in, *out;
        const char *held;
    } cases[] = {
        {3, "100,00", 500, 560, 300, 330, "10,00", "20,00", "5,00", "2,00", "143,00"},   // 1 €
        {0, "1,00", 0, 30, 0, 5, "0", "0", "0", "0", "3,50"},                            // 0,10 €: counts times its face
        {8, "0", 10, 12, 0, 0, "150,00", "0", "0", "0", "-50,00"},                       // 50 €: counted out more than came in
    };
    for (const Case &c : cases) {
        HeldInputs in;
        in.hopper[c.d] = euros(c.hopper);
        in.contEnt[c.d] = c.contEnt;
        in.ent[c.d] = c.ent;
        in.contSal[c.d] = c.contSal;
        in.pagadas[c.d] = c.pagadas;
        in.arqueos[c.d] = euros(c.arqueos);
        in.cargas[c.d] = euros(c.cargas);
        in.cambiosIn[c.d] = euros(c.in);
        in.cambiosOut[c.d] = euros(c.out);
        EXPECT_EQ(moneyHeld(in, c.d).toString(), euros(c.held).toString()) << c.d;
    }
}

class TelemetryHopperEstimateTest : public test::TelemetryServerTest {
protected:
    // A machine checked on 01/12/2026 with 100,00 in its 1 € hopper, the board at 500 in and 300
    // out then, 560 and 330 now; a cash count of 10,00 after the check and one on its day; a
    // load of 20,00 on the check day and one the day before; coins put in 5,00, taken out 2,00.
    void machine(const QString &code, const QString &aviso1, bool checked = true)
    {
        test::TelemetryWorld w{env_.db()};
        w.machine(code, QStringLiteral("00001"), code.right(3), QStringLiteral("CIRSA"), QDate(2026, 12, 1));
        execute(env_.db(), QStringLiteral("UPDATE MAQUINAS SET ImpAviso1 = :a WHERE Codigo = :c"),
                {{QStringLiteral(":a"), aviso1.isEmpty() ? QVariant(0) : QVariant(euros(aviso1.toLatin1().constData()).toDouble())}, {QStringLiteral(":c"), code}});
        const QVariantMap m{{QStringLiteral(":m"), code}};
        if (checked)
            execute(env_.db(), QStringLiteral("INSERT INTO ContadoresGPRS (Fecha, CodMaq, Hopper1, ContEnt1, ContSal1) VALUES ('2026-12-01', :m, 100, 500, 300)"), m);
        execute(env_.db(), QStringLiteral("INSERT INTO Arqueos (CodMaquina, Fecha, \"1Euro\") VALUES (:m, '2026-12-01', 99), (:m, '2026-12-05', 10)"), m);
        execute(env_.db(), QStringLiteral("INSERT INTO CargasMaq (Maquina, Fecha, E1) VALUES (:m, '2026-11-30', 50), (:m, '2026-12-01', 20)"), m);
        execute(env_.db(), QStringLiteral("INSERT INTO Cambios (CODMAQ, Fecha, IMP1C, IMP1R) VALUES (:m, '2026-12-01', 5, 2)"), m);
        serverExec(QStringLiteral("INSERT INTO GPRS_ULTLECTURA (IMEI, CODMAQ, ENT1, PAGADAS1, ENT2) VALUES (:i, :m, 560, 330, 7)"),
                   {{QStringLiteral(":i"), code.right(3)}, {QStringLiteral(":m"), code}});
    }
};

TEST_F(TelemetryHopperEstimateTest, EstimateAndAlarmsOfEachMachine)
{
    test::TelemetryWorld{env_.db()}.client(QStringLiteral("00001"), QStringLiteral("BAR UNO"));
    machine(QStringLiteral("0001"), QStringLiteral("143,00"));          // equal: no alarm
    machine(QStringLiteral("0002"), QStringLiteral("143,01"));          // a cent below: alarm
    machine(QStringLiteral("0003"), QStringLiteral("143,01"), false);   // no check record: zeros
    machine(QStringLiteral("0004"), QString());                         // no warnings
    const QDate today(2026, 12, 13);

    struct Case {
        bool all;
        std::vector<const char *> held1;   // the 1 € estimate of 0001..0004
        std::vector<bool> alarm;
    } cases[] = {
        {false, {"143,00", "143,00", "0,00", "0,00"}, {false, true, true, false}},
        {true, {"143,00", "143,00", "0,00", "143,00"}, {false, true, true, false}},
    };
    for (const Case &c : cases) {
        const auto rows = PreparaQueryAlertas(env_.session(), *server_, QString(), QString(), false, c.all, today);
        ASSERT_EQ(rows.size(), 4u);
        for (size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].codigo, QStringLiteral("000%1").arg(i + 1));
            EXPECT_EQ(rows[i].hopAct[3].toString(), QString::fromLatin1(c.held1[i])) << i << " all " << c.all;
            EXPECT_EQ(rows[i].inAlarm(), c.alarm[i]) << i;
            // 2 € has no warning: worked out only for the cash count (7 coins in, nothing else).
            EXPECT_EQ(rows[i].hopAct[4].toString(), QString::fromLatin1(c.all && rows[i].hasCheck ? "14,00" : "0,00")) << i;
        }
    }
    // Only machines with active alarms when asked for alarms.
    execute(env_.db(), QStringLiteral("UPDATE MAQUINAS SET DesactivarAlarmas = 1 WHERE Codigo = '0002'"));
    const auto alarms = PreparaQueryAlertas(env_.session(), *server_, QString(), QString(), true, false, today);
    QStringList codes;
    for (const HopperRow &r : alarms)
        codes << r.codigo;
    EXPECT_EQ(codes, (QStringList{"0001", "0003", "0004"}));
}

} // namespace
