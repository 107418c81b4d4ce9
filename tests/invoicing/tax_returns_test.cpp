/*
 * Checks how a quarterly gaming-tax return is built and written out. regionOfProvince and
 * taxDocument map provinces and document names to regions, and quarterAccrualDate gives the day a
 * quarter falls due. buildTaxReturn places each machine where it stood on that day and prices it
 * from TarifasTasas, and model045Xml, model045Magnetic and the printed form render the result. The
 * TaxReturnTest fixture fills companies, clients, machines, installations and rates in SetUp. Most
 * tests then change rows, call build() and compare the return as text through lines(), so any
 * change must be made before build() is called.
 */
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "invoicing/model045_files.h"
#include "invoicing/tax_returns.h"
#include "platform/database.h"
#include "platform/errors.h"
#include "support/expected_file.h"
#include "support/qt_print.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::invoicing;

inline namespace tax_returns_test {

// Default region for build(); it must equal, character for character, the name regionOfProvince
// gives for Toledo, since both requests and expected messages use it.
const QString Mancha = QStringLiteral("Comunidad de Castilla - La Mancha");

// Two companies, establishments in Toledo, Cuenca and Madrid, and machines in each situation
// a return meets; the first quarter of 2024 falls due on 1 January 2024.
struct TaxReturnTest : ::testing::Test {
    // gtest constructs the fixture, and with it this environment, anew for every test.
    test::TestEnv env;

    void SetUp() override
    {
        // Company A's province, Toledo, is where the warehouse and temporary-withdrawal lines are
        // placed, and its Ñ is what the Latin-1 checks look for; company B lets machine 0007 show
        // that another company's machine in a Mancha bar is left out.
        execute(env.db(), QStringLiteral("INSERT INTO Empresa (Control, Empresa, CIF, Domicilio, CodPostal, Poblacion, Provincia, EO) "
                                         "VALUES ('A', 'RECREATIVOS PEÑA, S.L.', 'B45000001', 'C/ Ancha, 3', '45001', 'Toledo', "
                                         "'Toledo', 'EO-45-12'), ('B', 'AZAR BETA, S.A.', 'A28000002', '', '', '', 'Madrid', '')"));
        // Poblacion is stored in capitals while Provincia keeps the text as typed, so 00002's
        // "cuenca" tests a lower-case lookup and comes back unchanged in the return line.
        const char *clients[][6] = {
            {"00001", "BAR TOLEDO", "JUAN PÉREZ", "1111A", "C/ Uno 1", "Toledo"},
            {"00002", "BAR CUENCA", "LUISA GIL", "2222B", "C/ Dos 2", "cuenca"},   // any case, any accents
            {"00003", "BAR MADRID", "ANA RUIZ", "3333C", "C/ Tres 3", "Madrid"},
            {"99997", "BAJA TEMPORAL", "", "", "", ""},                              // stands in the company's province
        };
        for (const auto &c : clients)
            execute(env.db(), QStringLiteral("INSERT INTO Clientes (Codigo, Local, Titular2, Nif2, Direccion, Poblacion, Provincia) "
                                             "VALUES (:c, :l, :t, :n, :d, :p, :v)"),
                    {{":c", QString::fromUtf8(c[0])}, {":l", QString::fromUtf8(c[1])}, {":t", QString::fromUtf8(c[2])},
                     {":n", QString::fromUtf8(c[3])}, {":d", QString::fromUtf8(c[4])},
                     {":p", QString::fromUtf8(c[5]).toUpper()}, {":v", QString::fromUtf8(c[5])}});
        // Empty strings mean no replacement; Sustituye names the machine replaced and Sustituida
        // the one that replaced it, from FSustituida.
        const struct {
            const char *codigo, *empresa, *tipo, *sustituye, *sustituida, *fsustituida;
        } machines[] = {
            {"0001", "A", "B", "", "", ""},   {"0002", "A", "B", "", "", ""},   {"0003", "A", "B", "", "", ""},
            {"0004", "A", "B", "", "", ""},   {"0005", "A", "B", "", "", ""},   {"0006", "A", "B", "", "", ""},
            {"0007", "B", "B", "", "", ""},   {"0008", "A", "A", "", "", ""},
            {"0009", "A", "B", "", "0010", "2023-12-01"}, {"0010", "A", "B", "0009", "", ""},
            {"0011", "A", "B", "", "0012", "2024-02-01"}, {"0012", "A", "B", "0011", "", ""},
            {"0013", "A", "B", "", "", ""},   {"0014", "A", "C", "", "", ""},
            {"0015", "A", "B", "0999", "", ""},   // names a replaced machine that is not there
        };
        // FSustituida is NULL when its string is empty (only the first character is tested).
        // Modelo, Serie, Permiso, Autorizacion and Guia carry the code with a prefix, so a line's
        // papers show which machine supplied them, as with SER-0010 on the 0009/0010 line.
        for (const auto &m : machines)
            execute(env.db(),
                    QStringLiteral("INSERT INTO MAQUINAS (Codigo, Empresa, Tipo, Sustituye, Sustituida, FSustituida, Modelo, Serie, "
                                   "Permiso, Autorizacion, Guia, FGuia) VALUES (:c, :e, :t, :s1, :s2, :fs, :m, :se, :p, :a, :g, '2023-03-05')"),
                    {{":c", QString::fromLatin1(m.codigo)}, {":e", QString::fromLatin1(m.empresa)},
                     {":t", QString::fromLatin1(m.tipo)}, {":s1", QString::fromLatin1(m.sustituye)},
                     {":s2", QString::fromLatin1(m.sustituida)},
                     {":fs", *m.fsustituida ? QVariant(QString::fromLatin1(m.fsustituida)) : QVariant()},
                     {":m", QStringLiteral("MOD-") + QString::fromLatin1(m.codigo)},
                     {":se", QStringLiteral("SER-") + QString::fromLatin1(m.codigo)},
                     {":p", QStringLiteral("P-") + QString::fromLatin1(m.codigo)},
                     {":a", QStringLiteral("AUT-") + QString::fromLatin1(m.codigo)},
                     {":g", QStringLiteral("G-") + QString::fromLatin1(m.codigo)}});
        // Each row is a move; a machine counts at the last place it reached on or before the
        // accrual day. 0003 moves on that very day and counts at Cuenca, while 0002 arrives a day
        // late and is left out. 99998 and 99999 have no client row here.
        const char *installs[][3] = {
            {"0001", "2023-05-01", "00001"},
            {"0002", "2024-01-02", "00001"},
            {"0003", "2023-02-01", "00001"}, {"0003", "2024-01-01", "00002"},
            {"0004", "2023-03-01", "00001"}, {"0004", "2023-10-01", "99998"},
            {"0005", "2023-03-01", "00001"}, {"0005", "2023-11-01", "99997"},
            {"0006", "2023-06-01", "00003"},
            {"0007", "2023-06-01", "00001"},
            {"0008", "2023-06-01", "00001"},
            {"0009", "2023-01-01", "00001"}, {"0009", "2023-12-01", "99998"}, {"0010", "2023-12-01", "00002"},
            {"0011", "2023-01-01", "00001"}, {"0012", "2024-02-01", "00001"},
            {"0013", "2023-01-01", "99999"},
            {"0014", "2023-01-01", "00001"},
            {"0015", "2023-01-01", "00002"},
        };
        for (const auto &i : installs)
            execute(env.db(), QStringLiteral("INSERT INTO Instala (Maquina, Fecha, CodLocal) VALUES (:m, :f, :c)"),
                    {{":m", QString::fromUtf8(i[0])}, {":f", QString::fromUtf8(i[1])}, {":c", QString::fromUtf8(i[2])}});
        // The normal and reduced amounts are whole units, shown as 925,00 and 100,00; type C has
        // no 2023 rate, and Madrid has only type B.
        rate(Mancha, "B", 2024, 925, 100, 0);
        rate(Mancha, "C", 2024, 1200, 0, 2);
        rate(Mancha, "B", 2023, 900, 90, 0);
        rate(QStringLiteral("Comunidad de Madrid"), "B", 2024, 1000, 0, 0);
    }

    // Inserts one TarifasTasas row; the last argument is the players count a return line copies
    // from its rate.
    void rate(const QString &region, const char *tipo, int year, int cuota, int baja, int jugadores)
    {
        execute(env.db(), QStringLiteral("INSERT INTO TarifasTasas (Comunidad, Tipo, Ejercicio, Cuota, CuotaBaja, Jugadores) "
                                         "VALUES (:r, :t, :y, :c, :b, :j)"),
                {{":r", region}, {":t", QString::fromLatin1(tipo)}, {":y", year}, {":c", cuota}, {":b", baja}, {":j", jugadores}});
    }

    // TaxReturnRequest takes region, company, quarter and year in that order, unlike these
    // parameters.
    TaxReturn build(const QString &region = Mancha, int trimestre = 1, int year = 2024, const QString &empresa = QStringLiteral("A"))
    {
        return buildTaxReturn(env.session(), {region, empresa, trimestre, year});
    }
};

// "code[/replacement] establishment situation amount" per line.
QStringList lines(const TaxReturn &r)
{
    QStringList out;
    // Lines keep the return's order, so comparing whole lists also checks that order; the amount
    // uses Money::toString, which gives 1200 as 1.200,00.
    for (const TaxReturnLine &l : r.lines)
        out << QStringLiteral("%1%2 %3 %4 %5")
                   .arg(l.codigo, l.sustituta.isEmpty() ? QString() : QLatin1Char('/') + l.sustituta, l.local,
                        l.bajaTemporal ? QStringLiteral("baja") : QStringLiteral("normal"), l.cuota.toString());
    return out;
}

} // namespace

TEST(TaxRegions, AProvinceFindsItsRegionInAnyCaseWithOrWithoutAccents)
{
    const struct {
        const char *province;
        // The two sides are compared as strings, with "(ninguna)" standing for no region on each,
        // so a mismatch prints both names.
        const char *region;   // null: none
    } cases[] = {
        {"Toledo", "Comunidad de Castilla - La Mancha"}, {"CIUDAD REAL", "Comunidad de Castilla - La Mancha"},
        {"Ávila", "Comunidad de Castilla y León"},       {"avila", "Comunidad de Castilla y León"},
        {"A Coruña", "Comunidad de Galicia"},            {"La Coruña", "Comunidad de Galicia"},
        {"Provincia de Jaén", "Comunidad de Andalucía"}, {"Lérida", "Comunidad de Cataluña"},
        {"Castellón", "Comunidad Valenciana"},           {"  cáceres ", "Junta de Extremadura"},
        {"Santander", "Comunidad de Cantabria"},         {"Murcia", "Comunidad de Murcia"},
        {"Madrid", "Comunidad de Madrid"},               {"Zaragoza", nullptr},
        {"", nullptr},
    };
    for (const auto &c : cases) {
        const TaxRegion *r = regionOfProvince(QString::fromUtf8(c.province));
        EXPECT_EQ(r ? r->name : QStringLiteral("(ninguna)"), c.region ? QString::fromUtf8(c.region) : QStringLiteral("(ninguna)"))
            << c.province;
    }
    // Every region is a document, and so are the two files; the printed model 045 is not.
    for (const TaxRegion &r : taxRegions())
        EXPECT_EQ(taxDocument(r.name).value().kind, TaxDocumentKind::Printed) << r.name.toStdString();
    // The XML file is found by its own name and kind.
    EXPECT_EQ(taxDocument(QStringLiteral("Mod. 045 xml")).value().kind, TaxDocumentKind::Model045Xml);
    // The magnetic file is tied to Castilla - La Mancha, the region whose returns it carries.
    EXPECT_EQ(taxDocument(QStringLiteral("Mod. 045 Soporte magnético")).value().region, Mancha);
    // An unknown name gives an empty result, which converts to false.
    EXPECT_FALSE(taxDocument(QStringLiteral("Mod. 045 Impreso")));
}

TEST(TaxReturns, TheQuarterFallsDueOnItsFirstDay)
{
    // Quarter n falls due on the first day of month 3n - 2: quarter 2 gives April, quarter 4 gives
    // October.
    EXPECT_EQ(quarterAccrualDate(1, 2024), QDate(2024, 1, 1));
    EXPECT_EQ(quarterAccrualDate(2, 2024), QDate(2024, 4, 1));
    EXPECT_EQ(quarterAccrualDate(3, 2024), QDate(2024, 7, 1));
    EXPECT_EQ(quarterAccrualDate(4, 2024), QDate(2024, 10, 1));
    // A quarter outside 1 to 4, or year 0, gives no date at all rather than a clamped one.
    EXPECT_EQ(quarterAccrualDate(0, 2024), std::nullopt);
    EXPECT_EQ(quarterAccrualDate(5, 2024), std::nullopt);
    EXPECT_EQ(quarterAccrualDate(1, 0), std::nullopt);
}

TEST_F(TaxReturnTest, EachMachineCountsWhereItStoodOnTheAccrualDate)
{
    const TaxReturn r = build();
    const QStringList got = lines(r);
    // Cases are in machine-code order; those with a line must match the return exactly and in that
    // order.
    const struct {
        const char *name;
        const char *line;   // null: not in the return
    } cases[] = {
        {"installed before", "0001 BAR TOLEDO normal 925,00"},
        {"installed after", nullptr},
        {"moved on the accrual day, to another province of the region", "0003 BAR CUENCA normal 925,00"},
        {"withdrawn to the scrapyard", nullptr},
        {"temporarily withdrawn", "0005 BAJA TEMPORAL baja 100,00"},
        {"in another region", nullptr},
        {"of another company", nullptr},
        {"recreational", nullptr},
        {"replaced before: once, as the replacement stands", "0009/0010 BAR CUENCA normal 925,00"},
        {"the replacement on its own", nullptr},
        {"replaced after: still itself", "0011 BAR TOLEDO normal 925,00"},
        {"in the warehouse, in the company's province", "0013 ALMACEN normal 925,00"},
        {"type C at its own rate", "0014 BAR TOLEDO normal 1.200,00"},
        {"replacing a machine that is not there: itself", "0015 BAR CUENCA normal 925,00"},
    };
    // Built from the non-null cases in turn, so the next check covers both which lines appear and
    // their order.
    QStringList expected;
    for (const auto &c : cases)
        if (c.line)
            expected << QString::fromUtf8(c.line);
    EXPECT_EQ(got, expected);
    // Repeats the check case by case so a missing line is reported with its case name.
    for (const auto &c : cases) {
        if (c.line) {
            EXPECT_TRUE(got.contains(QString::fromUtf8(c.line))) << c.name;
        }
    }

    // What a line carries: the standing machine's papers, the establishment, the rate's players.
    const TaxReturnLine &replaced = r.lines[3];
    // lines[3] is 0009/0010, after 0001, 0003 and 0005; its code is the replaced machine's while
    // its papers are those of 0010, the machine standing on the day.
    EXPECT_EQ(replaced.serie, QStringLiteral("SER-0010"));
    EXPECT_EQ(replaced.permiso, QStringLiteral("P-0010"));
    EXPECT_EQ(replaced.guia, QStringLiteral("G-0010"));
    // Holder and province come from client 00002, where 0010 stood, with the province exactly as
    // stored.
    EXPECT_EQ(replaced.titular, QStringLiteral("LUISA GIL"));
    EXPECT_EQ(replaced.provincia, QStringLiteral("cuenca"));
    // lines[6] is 0014, type C, whose rate carries 2 players; 0001 at the type B rate carries 0.
    EXPECT_EQ(r.lines[6].jugadores, 2);
    EXPECT_EQ(r.lines.front().jugadores, 0);
    // empresa holds the company's row, read by column name.
    EXPECT_EQ(r.empresa.value(QStringLiteral("CIF")).toString(), QStringLiteral("B45000001"));
    EXPECT_EQ(r.devengo, QDate(2024, 1, 1));
}

TEST_F(TaxReturnTest, TheAmountsComeFromTheRatesOfTheRegionAndYear)
{
    // Six lines at 925 (0001, 0003, 0009, 0011, 0013, 0015), 0005 at the reduced 100 and 0014 at
    // 1200 give 6850.
    EXPECT_EQ(build().total(), Money::fromInt(925 * 6 + 100 + 1200));
    // The same machines a year before, at that year's rates (and no type C rate then: refused).
    execute(env.db(), QStringLiteral("UPDATE MAQUINAS SET Tipo = 'B' WHERE Codigo = '0014'"));
    // In the third quarter of 2023, 0003 has not yet moved and 0009 not yet been replaced, so both
    // stand in BAR TOLEDO; 0004 and 0005 have not yet left, so both pay the full 900.
    const TaxReturn before = build(Mancha, 3, 2023);
    EXPECT_EQ(lines(before), (QStringList{"0001 BAR TOLEDO normal 900,00", "0003 BAR TOLEDO normal 900,00",
                                          "0004 BAR TOLEDO normal 900,00", "0005 BAR TOLEDO normal 900,00",
                                          "0009 BAR TOLEDO normal 900,00", "0011 BAR TOLEDO normal 900,00",
                                          "0013 ALMACEN normal 900,00", "0014 BAR TOLEDO normal 900,00",
                                          "0015 BAR CUENCA normal 900,00"}));
    // Madrid: its own machine at its own rate.
    EXPECT_EQ(lines(build(QStringLiteral("Comunidad de Madrid"))), QStringList{"0006 BAR MADRID normal 1.000,00"});
    // A changed rate is read at once.
    execute(env.db(), QStringLiteral("UPDATE TarifasTasas SET CuotaBaja = 150 WHERE Tipo = 'B' AND Ejercicio = 2024"));
    // 0014 is type B since the update above, so seven lines at 925 plus 0005 at 150 give 6625.
    EXPECT_EQ(build().total(), Money::fromInt(925 * 7 + 150));
}

TEST_F(TaxReturnTest, AMachineWithNoRateOrNoPermitRefusesTheReturnByName)
{
    // Leaves 0014 with no rate.
    execute(env.db(), QStringLiteral("DELETE FROM TarifasTasas WHERE Tipo = 'C'"));
    // 0003 is listed in Mancha, 0010 stands in place of 0009, and 0006 belongs to Madrid, so 0006
    // is not named in the message.
    execute(env.db(), QStringLiteral("UPDATE MAQUINAS SET Permiso = '' WHERE Codigo IN ('0003', '0010', '0006')"));
    try {
        build();
        // Reached only when build() did not throw.
        ADD_FAILURE() << "the return was made";
    } catch (const UserError &e) {
        // Every problem is gathered under one heading, in machine order, rather than stopping at
        // the first; a replaced machine is named with the machine that replaced it.
        EXPECT_EQ(e.message(), QStringLiteral("No se puede hacer la declaración de Comunidad de Castilla - La Mancha:\n"
                                              "Máquina 0003: sin permiso de explotación\n"
                                              "Máquina 0009 (sustituida por 0010): sin permiso de explotación\n"
                                              "Máquina 0014: sin tarifa para el tipo C en 2024"));
    }
    // A year with no rates at all names every machine; a missing period or company says so.
    EXPECT_THROW(build(Mancha, 1, 2025), UserError);
    // Each request lacks one thing: a valid quarter, a company, a region with a return, or a
    // company that exists.
    for (const TaxReturnRequest &q : {TaxReturnRequest{Mancha, QStringLiteral("A"), 0, 2024},
                                      TaxReturnRequest{Mancha, QString(), 1, 2024},
                                      TaxReturnRequest{QStringLiteral("Aragón"), QStringLiteral("A"), 1, 2024},
                                      TaxReturnRequest{Mancha, QStringLiteral("Z"), 1, 2024}})
        EXPECT_THROW(buildTaxReturn(env.session(), q), UserError) << q.region.toStdString() << " " << q.empresa.toStdString();
}

// "99997" and "99999" mean a temporary withdrawal and the warehouse whether or not the
// database holds a client row for them (a new one has only 99999 and 99998).
TEST_F(TaxReturnTest, TheReservedCodesCountWithOrWithoutTheirClientRow)
{
    for (const bool withRows : {true, false}) {
        SCOPED_TRACE(withRows ? "with client rows" : "without client rows");
        // Only 99997's row exists to delete; SetUp inserts none for 99999.
        if (!withRows)
            execute(env.db(), QStringLiteral("DELETE FROM Clientes WHERE Codigo IN ('99997', '99999')"));
        const TaxReturn r = build();
        const QStringList got = lines(r);
        // Both names appear whether or not the client row is there.
        EXPECT_TRUE(got.contains(QStringLiteral("0005 BAJA TEMPORAL baja 100,00"))) << got.join(" | ").toStdString();
        EXPECT_TRUE(got.contains(QStringLiteral("0013 ALMACEN normal 925,00"))) << got.join(" | ").toStdString();
        EXPECT_EQ(r.total(), Money::fromInt(925 * 6 + 100 + 1200));
        for (const TaxReturnLine &l : r.lines) {
            if (l.codLocal == QLatin1String("99997")) {
                // The temporarily withdrawn machine takes company A's province, not the client's
                // empty one.
                EXPECT_EQ(l.provincia, QStringLiteral("Toledo"));
            }
        }
    }
}

// A machine whose region the rules cannot tell stops the return, named; one standing in a
// province of a region without a return of ours is simply another region's.
TEST_F(TaxReturnTest, AMachineThatCannotBePlacedStopsTheReturnNamingIt)
{
    const QString refused = QStringLiteral("No se puede hacer la declaración de Comunidad de Castilla - La Mancha:\n");
    const struct {
        const char *name;
        const char *client;     // code installed at; null: a client code with no row
        const char *province;
        const char *message;    // null: the return is made
        bool listed;
    } cases[] = {
        {"a client that does not exist", nullptr, "", "Máquina 0016: instalada en el cliente 00042, que no existe", false},
        {"an establishment without province", "00008", "", "Máquina 0016: sin provincia (cliente 00008)", false},
        {"a province of no region", "00008", "Toldo",
         "Máquina 0016: la provincia \"Toldo\" (cliente 00008) no es de ninguna comunidad conocida", false},
        {"a province of a region without a return", "00008", "Zaragoza", nullptr, false},
        {"a province in two languages", "00008", "Bizkaia/Vizcaya", nullptr, false},
        {"one of this region in two languages", "00008", "Ciudad Real/Ciudad Real", nullptr, true},
    };
    // 0016 has a type B rate and a permit, so only its placement can refuse the return.
    execute(env.db(), QStringLiteral("INSERT INTO MAQUINAS (Codigo, Empresa, Tipo, Permiso) VALUES ('0016', 'A', 'B', 'P-0016')"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared before each case so 0016 has exactly one installation and client 00008 is as the
        // case sets it.
        execute(env.db(), QStringLiteral("DELETE FROM Instala WHERE Maquina = '0016'"));
        execute(env.db(), QStringLiteral("DELETE FROM Clientes WHERE Codigo = '00008'"));
        // 00042 is never inserted, so the first case installs at a client with no row.
        const QString at = c.client ? QString::fromLatin1(c.client) : QStringLiteral("00042");
        if (c.client)
            execute(env.db(), QStringLiteral("INSERT INTO Clientes (Codigo, Local, Provincia) VALUES (:c, 'BAR OCHO', :p)"),
                    {{":c", at}, {":p", QString::fromUtf8(c.province)}});
        execute(env.db(), QStringLiteral("INSERT INTO Instala (Maquina, Fecha, CodLocal) VALUES ('0016', '2023-06-01', :c)"), {{":c", at}});
        // If the return is made, no message may be expected. If it throws, the message is compared
        // with the expected one or with "(made)", which no real message equals, so an unexpected
        // refusal fails and shows its text.
        try {
            const QStringList got = lines(build());
            EXPECT_EQ(c.message, nullptr) << "made: " << got.join(" | ").toStdString();
            // Only "Ciudad Real/Ciudad Real" places 0016 in this region; Zaragoza and
            // Bizkaia/Vizcaya give a return without it.
            EXPECT_EQ(got.contains(QStringLiteral("0016 BAR OCHO normal 925,00")), c.listed) << got.join(" | ").toStdString();
        } catch (const UserError &e) {
            EXPECT_EQ(e.message(), c.message ? refused + QString::fromUtf8(c.message) : QStringLiteral("(made)"));
        }
    }
}

TEST_F(TaxReturnTest, ThePrintedReturnMatchesExpectedPages)
{
    const TaxReturn r = build();
    // The last argument is the title; the rendered pages are dumped as text and compared with the
    // expected file.
    TFLisDeclaracionTasas form(env.session(), r, QStringLiteral("Tasa Fiscal sobre el Juego - ") + Mancha);
    test::expectMatchesFile(RAVELMON_EXPECTED("tax_return_mancha.txt"), form.render()->dump());
}

TEST_F(TaxReturnTest, TheModel045FilesMatchExpectedFiles)
{
    const TaxReturn r = build();
    // The XML is compared as UTF-8 text, the magnetic file byte for byte, since it is Latin-1.
    test::expectMatchesFile(RAVELMON_EXPECTED("model045.xml"), QString::fromUtf8(model045Xml(r)));
    const QByteArray magnetic = model045Magnetic(r);
    test::expectMatchesBytes(RAVELMON_EXPECTED("model045_soporte.txt"), magnetic);
    // Every record is 250 characters and CR LF, in Latin-1 (the company's Ñ is one byte).
    const QList<QByteArray> records = magnetic.split('\n');
    // Splitting on LF gives one record more than the return has lines, the first holding the
    // company, plus an empty piece after the final LF.
    ASSERT_EQ(records.size(), int(r.lines.size()) + 2);
    EXPECT_TRUE(records.back().isEmpty());
    for (int i = 0; i + 1 < records.size(); ++i) {
        // 251 bytes is the 250 characters plus the CR.
        EXPECT_EQ(records[i].size(), 251) << i;
        EXPECT_TRUE(records[i].endsWith('\r')) << i;
    }
    // 0xD1 is Ñ in Latin-1, a single byte, so the record keeps its width.
    EXPECT_TRUE(records[0].contains("RECREATIVOS PE\xD1" "A, S.L."));
    // The name comes from year and quarter; true asks for the XML name.
    EXPECT_EQ(model045FileName(r, true), QStringLiteral("Modelo045_2024_1T.xml"));
    EXPECT_EQ(model045FileName(r, false), QStringLiteral("Modelo045_2024_1T.txt"));
}

// Names stored with line ends, tabs or other control characters (pasted, or from another
// program) still give records of 250 characters, one a line.
TEST_F(TaxReturnTest, ControlCharactersInNamesNeverSplitOrShiftAModel045Record)
{
    execute(env.db(), QStringLiteral("UPDATE Empresa SET Empresa = :e WHERE Control = 'A'"),
            {{":e", QStringLiteral("RECREATIVOS\r\nPE\u00D1A,\tS.L.\x1b")}});
    execute(env.db(), QStringLiteral("UPDATE Clientes SET Local = :l, Direccion = :d WHERE Codigo = '00001'"),
            {{":l", QStringLiteral("BAR\x7fTOLEDO\r\n")}, {":d", QStringLiteral("C/\u2028Uno\x01 1")}});
    const TaxReturn r = build();
    const QByteArray magnetic = model045Magnetic(r);
    QList<QByteArray> records = magnetic.split('\n');
    EXPECT_TRUE(records.takeLast().isEmpty());
    EXPECT_EQ(records.size(), qsizetype(r.lines.size()) + 1);
    for (const QByteArray &rec : records) {
        EXPECT_EQ(rec.size(), 251) << rec.left(60).toStdString();
        EXPECT_TRUE(rec.endsWith('\r')) << rec.left(60).toStdString();
        // end() - 1 skips the record's final CR, the only control byte allowed.
        EXPECT_FALSE(std::any_of(rec.begin(), rec.end() - 1, [](char c) { return uchar(c) < 0x20 || uchar(c) == 0x7f; }))
            << rec.left(60).toStdString();
    }
    // The CR LF and the tab became spaces, the DEL in the bar's name a space, and the line
    // separator and 0x01 before a space one space; the address is written in capitals.
    EXPECT_TRUE(magnetic.contains("RECREATIVOS PE\xD1" "A, S.L. ")) << magnetic.left(120).toStdString();
    EXPECT_TRUE(magnetic.contains("BAR TOLEDO ")) << magnetic.toStdString();
    EXPECT_TRUE(magnetic.contains("C/ UNO 1 ")) << magnetic.toStdString();
}

TEST_F(TaxReturnTest, ANumberOrACodeWiderThanItsFieldIsRefusedAndAFileIsWrittenWholeOrNotAtAll)
{
    // Every one named with its company, the machine for the machine's own fields, the value and
    // the field: cut, the NIF or the registration would name someone else ("ESB45000001"
    // written "ESB450000").
    execute(env.db(), QStringLiteral("UPDATE Empresa SET CIF = 'ESB45000001', EO = 'EO-45-000012-CASTILLA' WHERE Control = 'A'"));
    // Written in cents, 1000000000000 becomes 100000000000000, 15 digits for a field of 13;
    // build() accepts it, and only writing the file refuses.
    execute(env.db(), QStringLiteral("UPDATE TarifasTasas SET Cuota = 1000000000000 WHERE Tipo = 'C' AND Ejercicio = 2024"));
    const TaxReturn r = build();
    try {
        model045Magnetic(r);
        ADD_FAILURE() << "written";
    } catch (const UserError &e) {
        // All three overflows are listed together, each named by its company and, for the amount,
        // by its machine.
        EXPECT_EQ(e.message(), QStringLiteral("No se ha generado el fichero del modelo 045:\n"
                                              "Empresa A: ESB45000001 no cabe en el campo NIF del sujeto pasivo (9 caracteres)\n"
                                              "Empresa A: EO-45-000012-CASTILLA no cabe en el campo Empresa operadora (15 caracteres)\n"
                                              "Empresa A, máquina 0014: 100000000000000 no cabe en el campo Cuota (13 caracteres)"));
    }

    QTemporaryDir dir;
    // The "sub" folder does not exist yet; the first write must create it.
    const QString path = QDir(dir.path()).filePath(QStringLiteral("sub/Modelo045.txt"));
    writeTaxFile(path, "primero");
    writeTaxFile(path, "segundo");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The second write replaced the first whole.
    EXPECT_EQ(f.readAll(), QByteArray("segundo"));
    // A folder in the way of the file: refused naming the file, nothing left behind.
    EXPECT_THROW(writeTaxFile(dir.path(), "x"), UserError);
}

TEST(TaxRates, ADatabaseWithoutTheRatesTableGetsItWhenOpened)
{
    test::TestEnv env;
    // The environment's database has the table; dropping it shows ensureSchema creates it.
    execute(env.db(), QStringLiteral("DROP TABLE TarifasTasas"));
    ASSERT_FALSE(env.db().tableExists(QStringLiteral("TarifasTasas")));
    env.db().ensureSchema();
    EXPECT_TRUE(env.db().tableExists(QStringLiteral("TarifasTasas")));
    // It is created empty; no rates are filled in.
    EXPECT_EQ(scalar(env.db(), QStringLiteral("SELECT COUNT(*) FROM TarifasTasas")).toInt(), 0);
}
