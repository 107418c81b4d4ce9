#include <gtest/gtest.h>

#include <algorithm>

#include "collection_reports/collection_listings.h"
#include "platform/database.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::collection_reports;

inline namespace listing_filters_test {

// The condition with each bound value written where it goes, to read a case at a glance.
QString shown(const SqlCondition &c)
{
    QString t = c.text();
    const QVariantMap binds = c.binds();
    QStringList names = binds.keys();
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) { return a.size() > b.size() || (a.size() == b.size() && a > b); });
    for (const QString &n : names) {
        const QVariant v = binds.value(n);
        const bool text = v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QDate;
        const QString s = v.typeId() == QMetaType::QDate ? v.toDate().toString(Qt::ISODate) : v.toString();
        t.replace(n, text ? QLatin1Char('\'') + s + QLatin1Char('\'') : s);
    }
    return t;
}

struct Filters : ::testing::Test {
    test::TestEnv env;
    CollectionListings hub{env.session()};
};

} // namespace

TEST_F(Filters, EachLineInItsOrderWithItsValueBound)
{
    execute(env.db(), QStringLiteral("INSERT INTO ModelAux (Codigo) VALUES ('A'), ('B')"));
    struct Case {
        const char *name;
        int type;
        std::function<void(ListingFilterInput &)> set;
        QString expected;
    };
    const Case cases[] = {
        {"nothing chosen, both dates empty", ClientesDetalle, [](ListingFilterInput &) {}, ""},
        {"one date", ClientesDetalle, [](ListingFilterInput &i) { i.hastaFecha = "28/02/2026"; }, "(Rec.Fecha <= '2026-02-28')"},
        {"accesses 0 add nothing", ClientesDetalle, [](ListingFilterInput &i) { i.accesos = 0; }, ""},
        {"accesses compared as a number", ClientesDetalle, [](ListingFilterInput &i) { i.accesos = 10; }, "(Rec.CtrAcc1 >= 10)"},
        {"the standard lines in order", ClientesDetalle,
         [](ListingFilterInput &i) {
             i.desdeFecha = "01/02/2026";
             i.grupo = "RODILLOS";
             i.zona = "NORTE";
             i.recaudador = "R1";
             i.comercial = "C1";
             i.tipo = "B";
             i.empresa = "E1";
         },
         "((Rec.Fecha >= '2026-02-01') AND (Rec.GrupoModelo = 'RODILLOS') AND (Rec.Zona = 'NORTE') AND (Rec.Recaudador = 'R1') "
         "AND (Rec.Comercial = 'C1') AND (Rec.Tipo = 'B') AND (Rec.Empresa = 'E1'))"},
        {"the machine edit only for the machine listing", ClientesDetalle, [](ListingFilterInput &i) { i.maquina = "0001"; }, ""},
        {"one client over the picked list", ClientesDetalle,
         [](ListingFilterInput &i) {
             i.local = "00001";
             i.variosClientes = QStringList{"00002", "00003"};
         },
         "(Rec.CodLocal = '00001')"},
        {"the picked clients", ClientesDetalle, [](ListingFilterInput &i) { i.variosClientes = QStringList{"00002", "00003"}; },
         "((Rec.CodLocal = '00002') OR (Rec.CodLocal = '00003'))"},
        {"a company over the picked ones", ClientesDetalle,
         [](ListingFilterInput &i) {
             i.empresa = "E1";
             i.variasEmpresas = QStringList{"E2"};
         },
         "(Rec.Empresa = 'E1')"},
        {"amounts bound as numbers", ClientesDetalle,
         [](ListingFilterInput &i) {
             i.desdeImporte = Money::fromCents(10050);
             i.hastaImporte = Money::fromInt(500);
         },
         "((Rec.EurBruto >= 100.5) AND (Rec.EurBruto <= 500))"},
        {"device, client type, machines per client", ClientesDetalle,
         [](ListingFilterInput &i) {
             i.dispositivo = "003";
             i.tipoCliente = "BAR";
             i.numMaquinas = 2;
         },
         "((Rec.Dispositivo = '003') AND (Cli.TipoCliente = 'BAR') AND (Rec.CodLocal IN (SELECT Local FROM MAQUINAS GROUP BY "
         "Local HAVING COUNT(Codigo) = 2)))"},
        {"machine listing: machine, average, picked models", MaquinasDetalle,
         [](ListingFilterInput &i) {
             i.maquina = "0001";
             i.machineListing = true;
             i.desdeMedia = Money::fromInt(20);
             i.numMaquinas = 2;   // not a line of this listing
         },
         "((Rec.Maquina = '0001') AND (((Rec.EurEmpresa + Rec.EurTasas) / Rec.DiasMedias) >= 20) AND "
         "((Rec.Modelo = 'A') OR (Rec.Modelo = 'B')))"},
        {"the model edit over the picked list", MaquinasDetalle, [](ListingFilterInput &i) { i.modelo = "M1"; },
         "(Rec.Modelo = 'M1')"},
    };
    for (const Case &c : cases) {
        ListingFilterInput in;
        c.set(in);
        EXPECT_EQ(shown(hub.filters(c.type, in)), c.expected) << c.name;
    }
}

TEST_F(Filters, AnImpossibleDateStopsWithItsMessage)
{
    // Named by its box and quoted: the listing does not run on a period with no end.
    for (const char *bad : {"31/02/2026", "45/13/2026", "1/2", "01/01/2100"}) {
        ListingFilterInput in;
        in.hastaFecha = QString::fromLatin1(bad);
        try {
            hub.filters(ClientesDetalle, in);
            ADD_FAILURE() << bad;
        } catch (const FilterError &e) {
            EXPECT_EQ(e.message, QStringLiteral("Error en los filtros de fechas\nHasta fecha: ") + notADate(QString::fromLatin1(bad)))
                << bad;
        }
    }
}

// A code is only ever a value: a quote in it, or a code that reads like a column name, selects
// the rows that carry that code and no others.
TEST_F(Filters, CodesAreOnlyValues)
{
    execute(env.db(), QStringLiteral("INSERT INTO Recauda (Fecha, CodLocal, Maquina, DiasMedias) VALUES "
                                     "('2026-02-01', 'O''1', '0001', 7), ('2026-02-01', '00002', '0002', 7)"));
    struct Case {
        QString local;
        QStringList picked;
        int rows;
    } cases[] = {
        {QStringLiteral("O'1"), {}, 1},
        {QString(), {QStringLiteral("\"CodLocal\"")}, 0},
        {QString(), {QStringLiteral("CodLocal")}, 0},
        {QString(), {QStringLiteral("O'1"), QStringLiteral("00002")}, 2},
    };
    for (const Case &c : cases) {
        ListingFilterInput in;
        in.local = c.local;
        in.variosClientes = c.picked;
        const SqlCondition where = hub.filters(ClientesDetalle, in);
        const QString sql = QStringLiteral("SELECT COUNT(*) FROM Recauda AS Rec LEFT JOIN Clientes AS Cli ON Rec.CodLocal = Cli.Codigo")
                            + (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where.text());
        EXPECT_EQ(scalar(env.db(), sql, where.binds()).toInt(), c.rows) << c.local.toStdString() << c.picked.join(',').toStdString();
    }
}
