#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>

#include "invoicing/invoice_layouts.h"
#include "invoicing/invoice_world.h"
#include "platform/database.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::invoicing;

namespace {

const QDate Day(2021, 11, 30);

struct InvoiceLayoutsTest : ::testing::Test {
    test::TestEnv env;
    InvoicePrintSettings st;

    void SetUp() override
    {
        execute(env.db(), QStringLiteral("INSERT INTO Empresa (Control, Empresa, EO, CIF, Domicilio, CodPostal, Poblacion, Provincia, "
                                         "Tel1, Tel2, Mail1, IvaS, IvaR, NomImpto, Pie1, Pie8) VALUES ('A', 'RECREATIVOS ALFA', "
                                         "'EO-1', 'B4500', 'C/ ANCHA 3', '45001', 'TOLEDO', 'TOLEDO', '925000001', '', "
                                         "'alfa@alfa.es', 21, 10, 'I.V.A.', 'Pie primero', 'Pie octavo')"));
        execute(env.db(), QStringLiteral("INSERT INTO Clientes (Codigo, Local, Direccion, CPostal, Poblacion, Provincia) VALUES "
                                         "('00001', 'BAR UNO', 'C/ UNO 1', '45002', 'OCAÑA', 'TOLEDO')"));
        execute(env.db(), QStringLiteral("INSERT INTO Titulares (Dni, Titular, Domicilio, CPostal, Poblacion) VALUES "
                                         "('1111A', 'PEDRO RUIZ', 'C/ PEDRO 2', '45003', 'YEPES')"));
        st.concepto = QStringLiteral("Servicios de noviembre");
        st.verIva = st.verFdo = true;
    }
    // Invoice 01/2021/15 of client 00001 with the given amounts.
    InvoiceKey invoice(const QString &amounts)
    {
        test::addInvoice(env.db(), QStringLiteral("01/2021/15"), Day, QStringLiteral("00001"),
                         QStringLiteral("FacturaEmp='E-15',Nif='1111A',Titular='PEDRO RUIZ',") + amounts);
        return {QStringLiteral("01/2021/15"), QStringLiteral("00001"), QStringLiteral("BAR 00001"), Day};
    }
    void line(const QString &maquina, const QString &tipo, const QString &bruto, const QString &local, double tipoIva = 21)
    {
        test::addLine(env.db(), QStringLiteral("01/2021/15"), Day, maquina, tipo, bruto, local);
        execute(env.db(), QStringLiteral("UPDATE Lineas SET Modelo = :mo, Permiso = :p, Guia = :g, SERIE = :s, TipoIva = :t, Neto = Bruto - Local "
                                         "WHERE Maquina = :m"),
                {{":mo", QStringLiteral("MOD-") + maquina}, {":p", QStringLiteral("P-") + maquina}, {":g", QStringLiteral("G-") + maquina},
                 {":s", QStringLiteral("S-") + maquina}, {":t", tipoIva}, {":m", maquina}});
    }
    QStringList texts(InvoiceDocument &d)
    {
        QStringList out;
        const auto doc = d.render(QDateTime(Day, QTime(9, 0)));
        for (const auto &p : doc->pages)
            for (const auto &i : p.items)
                if (i.kind == report::PageItem::Kind::Text && !i.text.isEmpty())
                    out << i.text;
        return out;
    }
    std::unique_ptr<InvoiceDocument> document(InvoiceDocumentKind kind, const InvoiceKey &key, bool rec = false)
    {
        return invoiceDocument(env.session(), kind, rec, QStringLiteral("A"), st, {key});
    }
};

} // namespace

TEST_F(InvoiceLayoutsTest, SummaryWithOnlyBMachinesPrintsTheBBlockAloneAndItsTotalAsReceived)
{
    auto d = document(InvoiceDocumentKind::Summary,
                      invoice(QStringLiteral("RecaudaB=500,CantiMaqB=2,ServicioB=100,IvaB=21,TotalB=121")));
    const QStringList t = texts(*d);
    EXPECT_TRUE(t.contains(QStringLiteral("Máquinas Tipo - B -")));
    EXPECT_FALSE(t.contains(QStringLiteral("Máquinas Tipo - A -")));
    EXPECT_FALSE(t.contains(QStringLiteral("Máquinas Deportivas")));
    const int at = int(t.indexOf(QStringLiteral("Total importe recibido")));
    ASSERT_GE(at, 0);
    EXPECT_EQ(t.value(at + 1), QStringLiteral("121,00 €"));
    // The company's telephone and no fax label; the holder; the footer lines.
    for (const char *s : {"TLF: 925000001", "Datos fiscales:", "PEDRO RUIZ", "C/ PEDRO 2", "45003 YEPES", "I.V.A. 21 %",
                          "Servicios de noviembre", "Pie primero", "Pie octavo", "Fdo. El Establecimiento"})
        EXPECT_TRUE(t.contains(QString::fromUtf8(s))) << s;
    EXPECT_FALSE(t.join('|').contains(QStringLiteral("FAX: ")));
    EXPECT_EQ(d->name(), QStringLiteral("TFFacturas2"));
    EXPECT_EQ(d->copies(), 2);
}

TEST(InvoiceLayouts, DocumentsOfEachFormatAndMode)
{
    test::TestEnv env;
    struct Case {
        int formato, color;
        bool rec;
        int copiasGas, copiasIng;
        InvoiceOutputMode mode;
        QStringList names;
        QList<int> copies;
    } cases[] = {
        {0, 0, false, 2, 1, InvoiceOutputMode::Print, {"TFFacturas2"}, {2}},
        {0, 1, false, 3, 1, InvoiceOutputMode::Send, {"TFFacturas2BN"}, {3}},
        {0, 0, false, 0, 1, InvoiceOutputMode::Print, {}, {}},
        {1, 0, false, 2, 1, InvoiceOutputMode::Preview, {"TFFacturas2Gasto", "TFFacturas2Ingreso"}, {2, 1}},
        {1, 1, true, 2, 4, InvoiceOutputMode::Print, {"TFFacturas2GastoRecBN", "TFFacturas2IngresoRecBN"}, {2, 4}},
        {1, 0, true, 2, 1, InvoiceOutputMode::Send, {"TFFacturas2GastoRec"}, {2}},
        {1, 0, false, 0, 1, InvoiceOutputMode::Print, {"TFFacturas2Ingreso"}, {1}},
        {1, 0, false, 0, 1, InvoiceOutputMode::Send, {}, {}},
        {2, 1, false, 0, 1, InvoiceOutputMode::Send, {"TFFacturasLiqui2"}, {1}},
        {3, 0, false, 2, 1, InvoiceOutputMode::Print, {"TFFacturasRecibo2"}, {2}},
        {3, 0, false, 0, 1, InvoiceOutputMode::Print, {}, {}},
    };
    for (const Case &c : cases) {
        InvoicePrintSettings st;
        st.formato = c.formato;
        st.color = c.color;
        st.detalleRec = c.rec;
        st.copiasGastos = c.copiasGas;
        st.copiasIngresos = c.copiasIng;
        QStringList names;
        QList<int> copies;
        for (const auto &d : invoiceDocuments(env.session(), QStringLiteral("A"), st, {}, c.mode)) {
            names << d->name();
            copies << d->copies();
        }
        EXPECT_EQ(names, c.names) << c.formato << " " << int(c.mode);
        EXPECT_EQ(copies, c.copies) << c.formato << " " << int(c.mode);
    }
}
