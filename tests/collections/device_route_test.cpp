#include <gtest/gtest.h>

#include "collections/device_route.h"
#include "collections/device_world.h"
#include "platform/errors.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::collections;
using ravelmon::test::TestEnv;

namespace {

QString S(const char *s) { return QString::fromUtf8(s); }
const QDate Today(2026, 12, 13);

class Route : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::seedReviewWorld(env);
        execute(env.db(), S("UPDATE Perundal SET ID = 'X', FTPDISPOSITIVOS = 1, DIRFTP = 'ftp.example', USUARIOFTP = 'dis', "
                            "PASSFTP = 'clave-ftp', PassBDTelemetria = 'clave-telemetria'"));
        execute(env.db(), S("UPDATE Clientes SET Zona = 'NORTE', Recaudador = 'JUAN' WHERE Codigo = '00001'"));
        client(S("00002"), S("SUR"), S("JUAN"));
        client(S("00003"), S("O'NEIL"), S("PEPE"));
        client(S("00004"), S("NORTE"), S("PEPE"), S("I"));   // inactive
        execute(env.db(), S("UPDATE MAQUINAS SET Local = '00001', IMEI = '356000', Clave = 'clave-placa'"));
    }
    void client(const QString &code, const QString &zona, const QString &recaudador, const QString &marca = {})
    {
        test::addClient(env.db(), code, code, S("E1"));
        execute(env.db(), S("UPDATE Clientes SET Zona = :z, Recaudador = :r, Marca = :m WHERE Codigo = :c"),
                {{S(":z"), zona}, {S(":r"), recaudador}, {S(":m"), marca.isEmpty() ? QVariant() : marca}, {S(":c"), code}});
    }
    void event(const QString &client, const QString &tipo, const QDate &fecha)
    {
        execute(env.db(), S("INSERT INTO Even (Fecha, Tipo, Local, Breve) VALUES (:f, :t, :c, :t)"),
                {{S(":f"), fecha}, {S(":t"), tipo}, {S(":c"), client}});
    }
    TestEnv env;
};

TEST_F(Route, ChoicesSelectTheClients)
{
    event(S("00002"), S("RECAUDACION"), Today.addDays(1));
    event(S("00001"), S("DESCANSO"), Today);
    const RouteChoices::Planning plan{0, Today, Today.addDays(7)};
    struct Case {
        const char *name;
        RouteChoices c;
        QStringList expected;
    } cases[] = {
        {"no filter: the active clients", {}, {S("00001"), S("00002"), S("00003")}},
        {"a list of zones, one with a quote", {.zonas = {S("SUR"), S("O'NEIL")}}, {S("00002"), S("00003")}},
        {"one zone wins over the list", {.zona = S("NORTE"), .zonas = {S("SUR")}}, {S("00001")}},
        {"collector", {.recaudador = S("PEPE")}, {S("00003")}},
        {"rest day", {.restDay = Today}, {S("00002"), S("00003")}},
        {"planning added to the filter", {.recaudador = S("PEPE"), .planning = plan}, {S("00002"), S("00003")}},
        {"planning within the filter", {.recaudador = S("PEPE"), .planning = RouteChoices::Planning{1, Today, Today.addDays(7)}}, {S("00003")}},
        {"planning only", {.recaudador = S("PEPE"), .planning = RouteChoices::Planning{2, Today, Today.addDays(7)}}, {S("00002")}},
        {"planning passing the filter", {.recaudador = S("PEPE"), .planning = RouteChoices::Planning{3, Today, Today.addDays(7)}}, {}},
        {"planning outside its dates", {.planning = RouteChoices::Planning{2, Today.addDays(2), Today.addDays(7)}}, {}},
    };
    RouteExport r(env.session());
    for (const auto &c : cases)
        EXPECT_EQ(c.expected, r.clients(c.c)) << c.name;
}

TEST_F(Route, AFullRouteCarriesNoSecretAndTheFtpChoiceOnlyTheAccount)
{
    RouteExport r(env.session());
    const auto layout = [this](const QString &s) { return routeSectionLayout(env.session(), s); };
    RouteChoices c{.device = S("030"), .zona = S("NORTE")};
    const QByteArray full = writeDeviceFile(r.build(c), layout);
    const DeviceFile back = readDeviceFile(full, S("XDIS030.txt"), layout);
    ASSERT_NE(nullptr, back.section(S("MAQUINAS")));
    EXPECT_EQ(1, back.section(S("MAQUINAS"))->rows.size());
    EXPECT_EQ(1, back.section(S("Clientes"))->rows.size());
    for (const char *secret : {"IMEI", "clave-placa", "356000", "clave-ftp", "clave-telemetria"})
        EXPECT_FALSE(full.contains(secret)) << secret;

    c.kind = RouteChoices::Kind::ConfFtp;
    const DeviceFile ftp = r.build(c);
    ASSERT_EQ(1, ftp.sections.size());
    const QByteArray text = writeDeviceFile(ftp, layout);
    EXPECT_TRUE(text.contains("ftp.example*dis*clave-ftp")) << text.toStdString();
    EXPECT_FALSE(text.contains("clave-telemetria"));

    // Only planning: the operator's events, nothing of the clients; without a planning chosen, refused.
    execute(env.db(), S("INSERT INTO Even (Fecha, Operario, Breve) VALUES (:f, 'PEPE', 'REVISAR')"), {{S(":f"), Today}});
    c.kind = RouteChoices::Kind::SoloPlaning;
    EXPECT_THROW(r.build(c), UserError);
    c.operatorPlanning = RouteChoices::OperatorPlanning{S("PEPE"), Today, Today};
    const DeviceFile planning = r.build(c);
    EXPECT_EQ(nullptr, planning.section(S("Clientes")));
    ASSERT_NE(nullptr, planning.section(S("Even")));
    EXPECT_EQ(1, planning.section(S("Even"))->rows.size());

    c.device = S("031");
    EXPECT_THROW(r.build(c), UserError);
}

} // namespace
