/*
 * Tests two invoicing parts against a test database: AccountingLinks, which opens one client's
 * accounting-link rows, and the model 045 form. For the form, the Model045Test fixture seeds a
 * company, two clients and machines covering each selection rule. machines() selects company A's
 * machines coded 0100 to 0199. render() feeds them to TFMancha6 with default boxes for the clock's
 * current time and the given print settings. texts() reduces a rendered page to its non-empty text
 * items for the assertions.
 */
#include <QDir>
#include <gtest/gtest.h>

#include "invoicing/accounting_links.h"
#include "invoicing/model045.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "support/qt_print.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::invoicing;

TEST(AccountingLinks, AClientsRowsOnlyAndANewOneTakesItsCode)
{
    test::TestEnv env;
    // A row belonging to client 00002, which the links for 00001 must not show.
    execute(env.db(), QStringLiteral("INSERT INTO EnlaceContable (CodLocal, CtaIngresosA) VALUES ('00002', '7000002')"));
    AccountingLinks links(env.session(), QStringLiteral("00001"));
    links.open();
    Dataset &d = links.TEnlace();
    EXPECT_TRUE(d.isEmpty()) << "another client's row is not this one's";
    for (const char *cta : {"7000001", "7000011"}) {
        // Appended without a CodLocal; the read-back shows each row took 00001.
        d.append();
        d.setValue(QStringLiteral("CtaIngresosA"), QString::fromLatin1(cta));
        d.post();
    }
    // Both rows reachable, both the client's.
    ASSERT_EQ(d.recordCount(), 2);
    QStringList seen;
    for (d.first(); !d.eof(); d.next())
        seen << d.value(QStringLiteral("CodLocal")).toString() + QLatin1Char(' ') + d.value(QStringLiteral("CtaIngresosA")).toString();
    EXPECT_EQ(seen, (QStringList{"00001 7000001", "00001 7000011"}));
    // Three rows in all: the other client's row is still stored.
    EXPECT_EQ(scalar(env.db(), QStringLiteral("SELECT COUNT(*) FROM EnlaceContable")).toInt(), 3);
}

inline namespace tax_documents_test {

struct Model045Test : ::testing::Test {
    test::TestEnv env;

    void SetUp() override
    {
        execute(env.db(), QStringLiteral("INSERT INTO Empresa (Control, Empresa, CIF, Domicilio, CodPostal, Poblacion, Provincia, EO) "
                                         "VALUES ('A', 'RECREATIVOS ALFA, S.L.', 'B45000001', 'C/ ANCHA 3', '45001', 'TOLEDO', "
                                         "'TOLEDO', 'EO-45-12')"));
        execute(env.db(), QStringLiteral("INSERT INTO Clientes (Codigo, Local, Titular2, Nif2, Direccion, Poblacion) VALUES "
                                         "('00001', 'BAR UNO', 'PEDRO RUIZ', '1111A', 'C/ UNO 1', 'TOLEDO'), "
                                         "('00002', 'BAR DOS', 'LUISA GIL', '2222B', 'C/ DOS 2', 'OCAÑA')"));
        // Each machine's comment says whether the form takes it and why.
        const struct {
            const char *codigo, *empresa, *tipo, *local, *sustituye, *sustituida;
        } machines[] = {
            {"0100", "A", "B", "00001", nullptr, nullptr},   // in
            {"0110", "A", "A", "00001", nullptr, nullptr},   // type A: out
            {"0120", "A", "B", "00001", "0090", nullptr},    // replaced another: out
            {"0130", "A", "B", "99998", nullptr, nullptr},   // scrapped, never replaced: out
            {"0140", "A", "B", "99998", nullptr, "0300"},    // scrapped and replaced: in
            {"0150", "B", "B", "00001", nullptr, nullptr},   // another company: out
            {"0200", "A", "B", "00001", nullptr, nullptr},   // past the range: out
            {"0300", "A", "B", "00002", "0140", nullptr},    // the replacement, out of the range
        };
        // Model, series, guide and permit are derived from the code, so each printed value names
        // its machine.
        for (const auto &m : machines)
            execute(env.db(),
                    QStringLiteral("INSERT INTO MAQUINAS (Codigo, Empresa, Tipo, Local, Sustituye, Sustituida, Modelo, Serie, Guia, "
                                   "Permiso, FGuia) VALUES (:c, :e, :t, :l, :s1, :s2, :m, :se, :g, :p, '2024-03-05')"),
                    {{":c", QString::fromLatin1(m.codigo)}, {":e", QString::fromLatin1(m.empresa)},
                     {":t", QString::fromLatin1(m.tipo)}, {":l", QString::fromLatin1(m.local)},
                     {":s1", m.sustituye ? QVariant(QString::fromLatin1(m.sustituye)) : QVariant()},
                     {":s2", m.sustituida ? QVariant(QString::fromLatin1(m.sustituida)) : QVariant()},
                     {":m", QStringLiteral("MOD-") + QString::fromLatin1(m.codigo)},
                     {":se", QStringLiteral("SER-") + QString::fromLatin1(m.codigo)},
                     {":g", QStringLiteral("G-") + QString::fromLatin1(m.codigo)},
                     {":p", QStringLiteral("P-") + QString::fromLatin1(m.codigo)}});
        // A machine whose replacement is stored empty counts as never replaced.
        execute(env.db(), QStringLiteral("INSERT INTO MAQUINAS (Codigo, Empresa, Tipo, Local, Sustituye, Sustituida) VALUES "
                                         "('0160', 'A', 'B', '99998', '', '')"));
    }

    std::vector<Model045Machine> machines()
    {
        // The range is inclusive of 0100 and 0199. This leaves out 0200, and 0300, the replacement
        // of 0140.
        return model045Machines(env.session(), QStringLiteral("A"), QStringLiteral("0100"), QStringLiteral("0199"));
    }

    std::shared_ptr<report::Document> render(const Model045Print &print)
    {
        // The boxes are defaults built from the environment clock's current time.
        TFMancha6 form(env.session(), QStringLiteral("A"), machines(), defaultModel045Boxes(env.clock().now()), print);
        return form.render();
    }
};

// Empty text items are skipped.
QStringList texts(const report::Page &p)
{
    QStringList out;
    for (const report::PageItem &i : p.items)
        if (i.kind == report::PageItem::Kind::Text && !i.text.isEmpty())
            out << i.text;
    return out;
}

} // namespace

TEST_F(Model045Test, TheFormTakesTheCompanysTypeBMachinesNotReplacingOthersAndScrappedOnlyWhenReplaced)
{
    QStringList codes;
    for (const Model045Machine &m : machines())
        codes << m.codigo();
    // Only 0100 and 0140 pass every rule, listed in code order.
    EXPECT_EQ(codes, (QStringList{"0100", "0140"}));
}

TEST_F(Model045Test, AReplacedMachinePrintsItsReplacementsDataAndEstablishment)
{
    const auto doc = render({});
    // One page per selected machine with the default settings.
    ASSERT_EQ(doc->pageCount(), 2);
    const QStringList first = texts(doc->pages[0]);
    const QStringList replaced = texts(doc->pages[1]);
    // The company, the boxes with the day's date line, on every page.
    for (const char *t : {"RECREATIVOS ALFA, S.L.", "B45000001", "EO-45-12", "X", "T", " 2026", "0,20", " 13", " diciembre"}) {
        EXPECT_TRUE(first.contains(QString::fromUtf8(t))) << t;
        EXPECT_TRUE(replaced.contains(QString::fromUtf8(t))) << t;
    }
    // Unreplaced: its own data and establishment; no replacement.
    for (const char *t : {"MOD-0100", "G-0100", "SER-0100", "P-0100", "05/03/2024", "BAR UNO", "PEDRO RUIZ", "1111A"})
        EXPECT_TRUE(first.contains(QString::fromUtf8(t))) << t;
    // Replaced: its own model and guide, the replacement's series, guide, permit, date and place.
    for (const char *t : {"MOD-0140", "G-0140", "SER-0300", "G-0300", "P-0300", "BAR DOS", "LUISA GIL", "2222B", "OCAÑA"})
        EXPECT_TRUE(replaced.contains(QString::fromUtf8(t))) << t;
    // Machine 0140 is scrapped but replaced, and its page does not carry the DESGUACE text.
    EXPECT_FALSE(replaced.contains(QStringLiteral("DESGUACE")));
}

TEST_F(Model045Test, CopiesMarginsNameAndPictureFollowThePrintSettings)
{
    Model045Print print;
    // These settings ask for 3 copies, set margins, and hide the establishment's name.
    print.copias = 3;
    print.margenTop = 100;
    print.margenLeft = 150;
    print.nombreLocal = false;
    const auto doc = render(print);
    // 2 machines × 3 copies gives 6 pages. Each machine's copies are consecutive, so 0100 fills
    // pages 0–2.
    ASSERT_EQ(doc->pageCount(), 6);
    for (int p = 0; p < 6; ++p) {
        const QStringList t = texts(doc->pages[size_t(p)]);
        EXPECT_EQ(t.contains(QStringLiteral("MOD-0100")), p < 3) << p;
        // Without the establishment's name, the holder's name still prints.
        EXPECT_FALSE(t.contains(QStringLiteral("BAR UNO")) || t.contains(QStringLiteral("BAR DOS"))) << p;
        EXPECT_TRUE(t.contains(QStringLiteral("PEDRO RUIZ")) || t.contains(QStringLiteral("LUISA GIL"))) << p;
    }
    // No picture: the fields alone, the form 8 mm from the top and 15 from the left.
    const report::PageItem &mark = doc->pages[0].items.front();
    EXPECT_EQ(mark.kind, report::PageItem::Kind::Text);
    const auto x = std::find_if(doc->pages[0].items.begin(), doc->pages[0].items.end(),
                                [](const report::PageItem &i) { return i.text == QLatin1String("X"); });
    ASSERT_NE(x, doc->pages[0].items.end());
    // The "X" box sits 24 mm right and 30 mm down from the form's origin at (15, 8).
    EXPECT_EQ(x->rect.topLeft(), QPointF(15 + 24, 8 + 30));

    // The setting names the form's picture in the program's folder.
    EXPECT_TRUE(model045Picture(env.session()).isNull());
    const QString file = QDir(env.session().paths().programDir()).filePath(QStringLiteral("modelo045.png"));
    QDir().mkpath(env.session().paths().programDir());
    ASSERT_TRUE(QImage(20, 30, QImage::Format_RGB32).save(file));
    // The setting names the file relative to the program's folder.
    env.session().paths().setSetting(QStringLiteral("ImpresoModelo045"), QStringLiteral("modelo045.png"));
    print.picture = model045Picture(env.session());
    EXPECT_EQ(print.picture.size(), QSize(20, 30));
    const auto pictured = render(print);
    EXPECT_EQ(pictured->pages[5].items.front().kind, report::PageItem::Kind::Picture);
    // The picture is the page's first item, spanning an A4 sheet in millimetres from the margin
    // origin.
    EXPECT_EQ(pictured->pages[5].items.front().rect, QRectF(15, 8, 210, 297));
}
