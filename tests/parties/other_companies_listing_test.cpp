/*
 * Tests the listing of other companies. readListinRows filters stored firms by type, town,
 * province and postcode. listinExportText turns columns and rows into tab-separated Windows-1252
 * lines, and writeListinExport saves them in the program folder under a name taken from the
 * session clock. TFLisListin builds printed pages whose title and labels come from ConfigAge. The
 * hub's delete questions, the numbering of fields and the case-blind type index are covered at the
 * end.
 */
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include "parties/other_companies.h"
#include "parties/other_companies_listing.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/errors.h"
#include "support/expected_file.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::parties;

inline namespace other_companies_listing_test {

struct ListinTest : ::testing::Test {
    test::TestEnv env;

    void SetUp() override
    {
        // Town names are picked so that "sebast" hits ALFA and BETA, even though one is stored in
        // capitals and the other in small letters.
        const char *firms[][5] = {
            // Empresa, Poblacion, Provincia, CP, Tipo
            {"ALFA", "SAN SEBASTIAN DE LOS REYES", "MADRID", "28700", "PROVEEDOR"},
            {"BETA", "Sebastopol", "Cádiz", "11001", "CLIENTE"},
            {"GAMMA", "MADRID", "MADRID", "28001", "PROVEEDOR"},
        };
        for (const auto &f : firms)
            execute(env.db(), QStringLiteral("INSERT INTO EmpresasVarias (Empresa, Poblacion, Provincia, CP, Tipo) "
                                             "VALUES (:e, :p, :v, :c, :t)"),
                    {{":e", QString::fromUtf8(f[0])}, {":p", QString::fromUtf8(f[1])}, {":v", QString::fromUtf8(f[2])},
                     {":c", QString::fromUtf8(f[3])}, {":t", QString::fromUtf8(f[4])}});
    }
    // Returns the Empresa values in the order readListinRows gives them.
    QStringList firms(const ListinFilter &filter)
    {
        const ListinRows rows = readListinRows(env.session(), filter);
        // The column is found by name, because readListinRows decides the column order.
        const int col = int(rows.columns.indexOf(QStringLiteral("Empresa")));
        QStringList out;
        for (const auto &r : rows.rows)
            out << r.value(col).toString();
        return out;
    }
};

} // namespace

TEST_F(ListinTest, FiltersMatchTheirFieldsAndTownsIgnoreCase)
{
    // The filter fields run in the order tipo, poblacion, provincia, cp, and an empty one filters
    // nothing, as the first case shows. "287" matches only the 28700 postcode.
    struct Case {
        ListinFilter filter;
        QStringList expected;
    } cases[] = {
        {{}, {"ALFA", "BETA", "GAMMA"}},
        {{"PROVEEDOR", {}, {}, {}}, {"ALFA", "GAMMA"}},
        // Small letters inside a longer name, in either case as stored.
        {{{}, "sebast", {}, {}}, {"ALFA", "BETA"}},
        {{{}, "de los", {}, {}}, {"ALFA"}},
        {{{}, {}, "cád", {}}, {"BETA"}},
        {{{}, {}, {}, "287"}, {"ALFA"}},
        {{"PROVEEDOR", "madrid", {}, {}}, {"GAMMA"}},
        // What a pattern would read as a wildcard is typed text here.
        {{{}, "%", {}, {}}, {}},
        {{{}, "o'", {}, {}}, {}},
    };
    for (const Case &c : cases) {
        // The trace joins the four filter fields, so a failing case shows which filter it used.
        SCOPED_TRACE((c.filter.tipo + "|" + c.filter.poblacion + "|" + c.filter.provincia + "|" + c.filter.cp).toStdString());
        EXPECT_EQ(firms(c.filter), c.expected);
    }
}

TEST_F(ListinTest, ExportBytesAreTabbedLinesInWindows1252WhateverTheValuesHold)
{
    // The seeded firms are removed so that exactly one row is exported.
    execute(env.db(), QStringLiteral("DELETE FROM EmpresasVarias"));
    // The notes hold a tab and CR LF, which would break a cell and a line if they were written as
    // they are.
    execute(env.db(), QStringLiteral("INSERT INTO EmpresasVarias (Empresa, CIF, Notas, Fecha, Poblacion) "
                                     "VALUES (:e, 'B1', :n, '2026-03-09', 'Logroño')"),
            {{":e", QStringLiteral("PEÑA € S.L.")}, {":n", QStringLiteral("una\tdos\r\ntres")}});
    const ListinRows rows = readListinRows(env.session(), {});
    ASSERT_EQ(rows.columns.size(), 26);
    ASSERT_EQ(rows.rows.size(), 1u);
    const QByteArray bytes = listinExportText(rows.columns, rows.rows);
    const QList<QByteArray> lines = bytes.split('\n');
    // Splitting on LF leaves an empty piece after the final CR LF.
    ASSERT_EQ(lines.size(), 3);   // two lines, each ended by CR LF
    EXPECT_EQ(lines[2], QByteArray());
    EXPECT_EQ(lines[0], "CIF\tEmpresa\tPropietario\tDomicilio\tPoblacion\tTel1\tTel2\tTel3\tTel4\tTel5\tFax\tWeb\t"
                        "NombreContacto\tAntPropietario\tNotas\tTipo\tCP\tProvincia\tPersCon1\tPersCon2\tPersCon3\t"
                        "PersCon4\tPersCon5\tEMail\tReferencia\tFecha\t\r");
    const QList<QByteArray> cells = lines[1].split('\t');
    // 26 values, each followed by a tab, leave a 27th piece that holds only the CR.
    ASSERT_EQ(cells.size(), 27);   // a tab after every value
    EXPECT_EQ(cells[0], "B1");
    // The expected bytes are the Windows-1252 forms of the accented letter and the euro sign.
    EXPECT_EQ(cells[1], QByteArray("PE\xD1" "A \x80 S.L."));
    // Propietario was never set, so its cell is empty.
    EXPECT_EQ(cells[2], QByteArray());
    EXPECT_EQ(cells[4], QByteArray("Logro\xF1o"));
    // The tab, the CR and the LF each become one space, which is why two spaces come before
    // "tres".
    EXPECT_EQ(cells[14], "una dos  tres");
    // Dates are written as dd/MM/yyyy.
    EXPECT_EQ(cells[25], "09/03/2026");
    EXPECT_EQ(cells[26], "\r");

    const QVariantList numbers{QVariant(1234.5), QVariant(7), QVariant()};
    // Numbers take a decimal comma and no thousands separator, and a null value gives an empty
    // cell.
    EXPECT_EQ(listinExportText({"a", "b", "c"}, {numbers}), QByteArray("a\tb\tc\t\r\n1234,5\t7\t\t\r\n"));
}

TEST_F(ListinTest, TheExportGoesToTheProgramsFolderNamedByTheSecond)
{
    const ListinRows rows = readListinRows(env.session(), {});
    const QString path = writeListinExport(env.session(), rows);
    EXPECT_EQ(path, QDir(env.session().paths().programDir()).filePath(QStringLiteral("Exportacion13122026_100000.xls")));
    // The name is "Exportacion" followed by ddMMyyyy_HHmmss and ".xls", for example 2 Jan 2027
    // 08:05:09 gives 02012027_080509.
    EXPECT_EQ(listinExportName(QDateTime(QDate(2027, 1, 2), QTime(8, 5, 9))), QStringLiteral("Exportacion02012027_080509.xls"));

    // A second export in the same second replaces the first.
    const ListinRows one = readListinRows(env.session(), {"CLIENTE", {}, {}, {}});
    EXPECT_EQ(writeListinExport(env.session(), one), path);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // A header and one CLIENTE firm make two lines, which shows the second write replaced the file
    // and did not add to it.
    EXPECT_EQ(f.readAll().count('\n'), 2);
}

TEST_F(ListinTest, AnExportFolderThatCannotBeWrittenIsReportedByName)
{
    const QString folder = env.session().paths().programDir();
    QDir(folder).removeRecursively();
    // The parent is rebuilt so that only the folder itself is missing.
    QDir().mkpath(QFileInfo(folder).absolutePath());
    // A file where the folder should be.
    QFile blocker(folder);
    // A file in the folder's place makes the export write fail.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    try {
        writeListinExport(env.session(), readListinRows(env.session(), {}));
        ADD_FAILURE() << "no error";
    } catch (const UserError &e) {
        // The error names the file it could not write.
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("No se puede escribir el fichero "))) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("Exportacion13122026_100000.xls"))) << e.message().toStdString();
    }
}

TEST_F(ListinTest, ListingPagesCarryTheUsersLabelsAndTitle)
{
    // Record 2 of ConfigAge holds the user's field labels and, in T31, the title word.
    execute(env.db(), QStringLiteral("UPDATE ConfigAge SET T31 = 'PROVEEDORES', T2 = 'Razón social', T5 = 'Localidad', "
                                     "T4 = 'Dirección', T6 = 'Teléfono', T7 = 'Móvil', T16 = 'Clase', T3 = 'Dueño' "
                                     "WHERE Registro = 2"));
    TFLisListin listing(env.session(), readListinRows(env.session(), {}));
    // The title is "Listado de " followed by T31.
    EXPECT_EQ(listing.layout().title, QStringLiteral("Listado de PROVEEDORES"));
    test::expectMatchesFile(RAVELMON_EXPECTED("other_companies_listing.txt"), listing.render()->dump());
}

TEST(OtherCompanies, LabelsNameTheFieldsAndDeletingAsksFirst)
{
    test::TestEnv env;
    // Field numbers start at 1 and follow the export's column order, so CIF is 1, Notas is 15 and
    // Fecha is 26.
    EXPECT_EQ(otherCompanyField(1), QStringLiteral("CIF"));
    EXPECT_EQ(otherCompanyField(15), QStringLiteral("Notas"));
    EXPECT_EQ(otherCompanyField(19), QStringLiteral("PersCon1"));
    EXPECT_EQ(otherCompanyField(26), QStringLiteral("Fecha"));
    execute(env.db(), QStringLiteral("INSERT INTO TiposEmpreVarias (Tipo) VALUES ('PROVEEDOR')"));
    execute(env.db(), QStringLiteral("INSERT INTO EmpresasVarias (Empresa, Tipo) VALUES ('ALFA', 'PROVEEDOR')"));

    OtherCompaniesHub hub(env.session());
    hub.begin();
    env.msg().answer(MsgResult::No);
    // The No answer aborts the removal and the firm stays.
    EXPECT_THROW(hub.TEmpresasVarias().remove(), Abort);
    EXPECT_EQ(env.msg().last(), QStringLiteral("¿DESEA BORRAR ESTA EMPRESA DE SU AGENDA?"));
    EXPECT_EQ(hub.TEmpresasVarias().recordCount(), 1);

    // A deleted type stays on the firms that had it.
    auto tipos = otherCompanyTypes(env.session());
    tipos->open();
    env.msg().answer(MsgResult::Yes);
    // After Yes the type row is removed, but the firms keep their Tipo text.
    tipos->remove();
    EXPECT_EQ(env.msg().last(), QStringLiteral("¿DESEA BORRAR EL TIPO?"));
    EXPECT_EQ(scalar(env.db(), QStringLiteral("SELECT Tipo FROM EmpresasVarias")).toString(), QStringLiteral("PROVEEDOR"));
}

TEST(OtherCompanies, TheTypeOrderIgnoresTheCaseOfLetters)
{
    test::TestEnv env;
    execute(env.db(), QStringLiteral("INSERT INTO EmpresasVarias (Empresa, Tipo, CIF) VALUES "
                                     "('UNO', 'bar', 'b2'), ('DOS', 'Almacen', 'A1'), ('TRES', 'CAFE', 'c3')"));
    // Both indexes are expected to give DOS, UNO, TRES. By type, a case-sensitive order would have
    // put CAFE before bar.
    for (const char *index : {"iTipo", "iCif"}) {
        Dataset ds(env.db(), QStringLiteral("EmpresasVarias"));
        ds.setIndexName(QString::fromLatin1(index));
        ds.open();
        QStringList order;
        for (ds.first(); !ds.eof(); ds.next())
            order << ds.field("Empresa").asString();
        EXPECT_EQ(order, (QStringList{"DOS", "UNO", "TRES"})) << index;
    }
}
