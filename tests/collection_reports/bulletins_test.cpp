/*
 * Checks the bulletins' helpers against a fixed clock of 11/03/2026 10:00. It covers bulletinDays,
 * estimatedTax, the rows bulletinsSql selects under each filter, bulletinCompanyName per layout,
 * and the four layouts rendered against expected files. world() seeds companies, clients, machines
 * and balances. rows() runs bulletinsSql with its binds and returns each row as client/machine
 * codes, so a filter check reads as a list.
 */
#include <gtest/gtest.h>

#include "collection_reports/bulletins.h"
#include "platform/database.h"
#include "platform/report/report.h"
#include "platform/session.h"
#include "support/expected_file.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::collection_reports;

inline namespace bulletins_test {

// Also passed as today to bulletinDays, so the counted days and the clock agree.
const QDate Today(2026, 3, 11);

struct Bulletins : ::testing::Test {
    test::TestEnv env;

    void SetUp() override { env.clock().set(QDateTime(Today, QTime(10, 0))); }

    // The gross is a QVariant so a null gross can be stored as well as 0.
    void collection(const char *fecha, const char *local, const char *maquina, QVariant bruto)
    {
        execute(env.db(), QStringLiteral("INSERT INTO Recauda (Fecha, Hora, CodLocal, Maquina, EurBruto) VALUES (:f, '10:00:00', :l, :m, :b)"),
                {{":f", fecha}, {":l", local}, {":m", maquina}, {":b", bruto}});
    }
    // Two clients of two companies; the first has a machine of each company and the second one
    // of the first company; an inactive client and the warehouse hold machines too.
    void world()
    {
        execute(env.db(), QStringLiteral("INSERT INTO Empresa (Control, Empresa, EmpresaPredeterminada) VALUES "
                                         "('E1', 'RECREATIVOS DEL NORTE', 1), ('E2', 'AZAR DEL SUR', 0)"));
        execute(env.db(), QStringLiteral(
            "INSERT INTO Clientes (Codigo, Local, Direccion, Poblacion, Recaudador, Zona, Titular2, Nif2, Telefono, Nt1, Nt2, "
            "Margen, Empresa, Marca) VALUES "
            "('00001', 'BAR ALFA', 'C/ MAYOR 1', 'LEON', 'PEPE', 'NORTE', 'ANA RUIZ', '12345678Z', '987000000', 'LLAVE EN BARRA', "
            "'CERRADO LUNES', 50, 'E1', 'A'), "
            "('00002', 'BAR BETA', 'C/ REAL 2', 'ASTORGA', 'LUIS', 'SUR', 'LUIS GIL', '87654321X', '987111111', NULL, NULL, 40, 'E2', NULL), "
            "('00003', 'BAR CERRADO', 'C/ BAJA 3', 'LEON', 'PEPE', 'NORTE', NULL, NULL, NULL, NULL, NULL, 50, 'E1', 'I')"));
        // 0004 sits at the inactive client 00003 (Marca 'I') and 0005 at the code 99999.
        execute(env.db(), QStringLiteral(
            "INSERT INTO MAQUINAS (Codigo, Local, Empresa, Modelo, Permiso, Tipo, Margen, Entrada1, Salida1, Paso, LibN3, "
            "HopperStandar, FechaInsta, TasaPdte, TipoTasa, ImporteTasa) VALUES "
            "('0001', '00001', 'E1', 'CIRSA MEGA', 'LE-1', 'B', 45, 1000, 800, 0.2, 0.2, 100, '2025-01-10', 1.5, 'Semanal', 3), "
            "('0002', '00001', 'E2', 'FRANCO SUPER', 'LE-2', 'A', 50, 500, 0, 0.2, 0, 0, '2026-03-01', NULL, 'Diaria', 1), "
            "('0003', '00002', 'E1', 'GIGA', 'LE-3', 'E', 40, 10, 5, 0.1, 0.1, 50, NULL, 0, 'Fija', 0), "
            "('0004', '00003', 'E1', 'GIGA', 'LE-4', 'B', 40, 0, 0, 0.1, 0.1, 50, NULL, 0, 'Fija', 0), "
            "('0005', '99999', 'E1', 'GIGA', 'LE-5', 'B', 40, 0, 0, 0.1, 0.1, 50, NULL, 0, 'Fija', 0)"));
        collection("2026-03-01", "00001", "0001", 100);
        execute(env.db(), QStringLiteral("INSERT INTO Vales (Cliente, Fecha, Hora, Debe, Haber, Saldo) VALUES "
                                         "('00001', '2026-01-01', '09:00:00', 40, 0, 40), ('00001', '2026-02-01', '09:00:00', 0, 15, 25)"));
        execute(env.db(), QStringLiteral("INSERT INTO PrestamosRec (Cliente, Fecha, Debe, Haber, Saldo) VALUES ('00001', '2026-01-01', 100, 40, 60)"));
        execute(env.db(), QStringLiteral("INSERT INTO CargasMaq (Maquina, Fecha, Hora, Debe, Haber, Saldo) VALUES "
                                         "('0001', '2026-01-05', '10:00:00', 50, 20, 30)"));
    }
    QStringList rows(const BulletinFilter &f)
    {
        QVariantMap binds;
        SqlQuery q(env.db(), bulletinsSql(f, binds));
        q.bindAll(binds).exec();
        QStringList out;
        while (q.next())
            out << q.value(QStringLiteral("Codigo")).toString() + QLatin1Char('/') + q.value(QStringLiteral("Codigo_1")).toString();
        return out;
    }
};

} // namespace

// Machine 0009 at client 00009, today 11/03/2026.
TEST_F(Bulletins, DaysSinceTheLastCollection)
{
    struct Case {
        const char *name;
        std::vector<std::tuple<const char *, const char *, QVariant>> collections;   // date, client, gross
        QDate fechaInsta;
        int days;
    } cases[] = {
        {"collected here", {{"2026-03-01", "00009", 100}}, QDate(2025, 1, 1), 10},
        {"installed today, never collected", {}, Today, 1},
        {"no installation date, never collected", {}, QDate(), 1},
        {"moved from another client", {{"2026-03-01", "00008", 100}}, QDate(2026, 3, 5), 6},
        {"collected today here", {{"2026-03-11", "00009", 100}}, QDate(2026, 2, 11), 28},
        {"two empty grosses", {{"2026-03-01", "00009", 100}, {"2026-03-08", "00009", QVariant()}, {"2026-03-09", "00009", 0}},
         QDate(2025, 1, 1), 10},
        {"three empty grosses: two steps at most", {{"2026-03-01", "00009", 100}, {"2026-03-07", "00009", 0},
                                                     {"2026-03-08", "00009", 0}, {"2026-03-09", "00009", 0}},
         QDate(2025, 1, 1), 4},
        {"an empty first collection stays", {{"2026-03-04", "00009", 0}}, QDate(2025, 1, 1), 7},
    };
    // Days run from this machine's last collection at this client before today: 01/03 gives 10. A
    // collection at another client or on today itself is ignored in favour of the installation
    // date (05/03 gives 6, 11/02 gives 28). With neither, the result is 1.
    for (const Case &c : cases) {
        // Each case starts from no collections.
        execute(env.db(), QStringLiteral("DELETE FROM Recauda"));
        // Null or 0 grosses at the end are stepped over, two at most: with 07, 08 and 09 March
        // empty the count stops at 07/03 and gives 4. A lone empty collection is kept, so 04/03
        // gives 7.
        for (const auto &[fecha, local, bruto] : c.collections)
            collection(fecha, local, "0009", bruto);
        EXPECT_EQ(bulletinDays(env.db(), QStringLiteral("0009"), QStringLiteral("00009"), c.fechaInsta, Today), c.days) << c.name;
    }
}

TEST(BulletinTax, EstimatedByTypeAndDays)
{
    struct Case {
        const char *tipo;
        double importe;
        int days;
        std::optional<double> tax;
    } cases[] = {
        {"Semanal", 3, 10, 3}, {"Semanal", 3, 11, 6}, {"Semanal", 3, 3, 0}, {"Diaria", 3, 11, 33}, {"Fija", 5, 11, 5},
        {"Fija", 0, 11, std::nullopt}, {"", 3, 11, std::nullopt},
    };
    // The weekly expectations follow whole weeks rounded to the nearest: 10 days is 1.43 weeks →
    // 3, 11 days is 1.57 → 6, 3 days → 0. Daily multiplies by the days (3 × 11 = 33). Fixed is the
    // amount itself, and a zero fixed amount or an unknown type gives no estimate.
    for (const Case &c : cases) {
        const auto tax = estimatedTax(QString::fromLatin1(c.tipo), Money::fromDouble(c.importe), c.days);
        EXPECT_EQ(tax ? std::optional<double>(tax->toDouble()) : std::nullopt, c.tax) << c.tipo << " " << c.days;
    }
}

// The company filter reads the client's company or the machine's; inactive clients and the
// warehouse never get a bulletin.
TEST_F(Bulletins, ChoosingClientsAndMachines)
{
    world();
    BulletinFilter f;
    // Neither 0004 at the inactive client nor 0005 at 99999 appears.
    EXPECT_EQ(rows(f), QStringList({"00001/0001", "00001/0002", "00002/0003"}));
    f.empresa = QStringLiteral("E1");
    // By the client's company, 00001 (E1) brings both its machines, including 0002 of E2.
    EXPECT_EQ(rows(f), QStringList({"00001/0001", "00001/0002"}));
    f.empresaDeMaquina = true;
    // By the machine's company, 0002 drops out and 0003 of E1, at the E2 client 00002, comes in.
    EXPECT_EQ(rows(f), QStringList({"00001/0001", "00002/0003"}));
    f = {};
    f.zona = QStringLiteral("SUR");
    EXPECT_EQ(rows(f), QStringList({"00002/0003"}));
    f = {};
    f.recaudador = QStringLiteral("PEPE");
    f.cliente = QStringLiteral("00001");
    EXPECT_EQ(rows(f), QStringList({"00001/0001", "00001/0002"}));
    // A quote in the code is taken as a value and simply matches nothing.
    f.cliente = QStringLiteral("0'1");
    EXPECT_EQ(rows(f), QStringList());

    // A5Tipo1 gives the default company whatever is asked, A4Tipo1 the asked company, A4Tipo2 the
    // default when none is asked, and A5Tipo2 no name.
    EXPECT_EQ(bulletinCompanyName(env.session(), BulletinLayout::A5Tipo1, QStringLiteral("E2")), QStringLiteral("RECREATIVOS DEL NORTE"));
    EXPECT_EQ(bulletinCompanyName(env.session(), BulletinLayout::A4Tipo1, QStringLiteral("E2")), QStringLiteral("AZAR DEL SUR"));
    EXPECT_EQ(bulletinCompanyName(env.session(), BulletinLayout::A4Tipo2, QString()), QStringLiteral("RECREATIVOS DEL NORTE"));
    EXPECT_EQ(bulletinCompanyName(env.session(), BulletinLayout::A5Tipo2, QStringLiteral("E1")), QString());
}

TEST_F(Bulletins, TheFourLayouts)
{
    world();
    const struct {
        BulletinLayout kind;
        const char *file;
    } layouts[] = {{BulletinLayout::A5Tipo1, "bulletin_a5_tipo1.txt"}, {BulletinLayout::A5Tipo2, "bulletin_a5_tipo2.txt"},
                   {BulletinLayout::A4Tipo1, "bulletin_a4_tipo1.txt"}, {BulletinLayout::A4Tipo2, "bulletin_a4_tipo2.txt"}};
    for (const auto &l : layouts) {
        QVariantMap binds;
        SqlQuery q(env.db(), bulletinsSql({}, binds));
        q.bindAll(binds);
        report::QuerySource rows(q);
        report::Layout lay;
        // The last argument sets the copies, checked below through lay.copies.
        buildBulletinLayout(lay, l.kind, env.session(), rows, bulletinCompanyName(env.session(), l.kind, {}), 2);
        report::RenderOptions opt;
        // A fixed print time keeps the dump comparable with the expected file.
        opt.printedAt = QDateTime(Today, QTime(10, 0));
        const auto doc = report::render(lay, opt);
        EXPECT_EQ(lay.copies, 2);
        EXPECT_EQ(doc->pageCount(), 2) << l.file;   // one page per client
        test::expectMatchesFile(test::sourceFolder(__FILE__) + QStringLiteral("/expected/") + QString::fromLatin1(l.file), doc->dump());
    }
}
