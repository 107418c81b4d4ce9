/*
 * Tests two selection windows. TFSelTasas checks its year and its Importe baja temporal amount
 * before listing, and it still yields a parsed request afterwards. TFSelMancha2 needs a company
 * and a machine range before it shows its lists or prints, and one button shows and hides the
 * lists.
 */
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTableWidget>
#include <gtest/gtest.h>

#include "invoicing/ui/tax_windows.h"
#include "platform/database.h"
#include "support/qt_print.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::invoicing;

TEST(TaxWindows, TheTaxSelectionSaysWhatIsMissingAndWhenNothingOwes)
{
    test::TestEnv env;
    TFSelTasas w(env.session(), nullptr);
    EXPECT_EQ(w.EditEjercicio->value(), 2026);
    EXPECT_EQ(w.EditTrimestre->currentText(), QStringLiteral("1T"));
    // A year of 0 gives the period message, a word in the amount field gives the not-a-number
    // message, and valid input with no machines in the database gives the no-data message.
    w.EditEjercicio->setValue(0);
    w.run(0);
    w.EditEjercicio->setValue(2026);
    w.EditImporteSemestreBaja->setText(QStringLiteral("doscientos"));
    w.run(0);
    w.EditImporteSemestreBaja->setText(QStringLiteral("200"));
    w.run(0);
    EXPECT_EQ(env.msg().texts(), (QStringList{" Debe especificar el periodo de devengos ", "Importe baja temporal: 'doscientos' no es un número.",
                                              "No existen datos para Listado"}));
    // request() still returns the parsed values after run found nothing to list; the amount typed
    // as 200 comes back as 200.
    const auto r = w.request();
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->trimestreNormal, Money::fromInt(925));
    EXPECT_EQ(r->semestreBaja, Money::fromInt(200));
}

TEST(TaxWindows, TheModel045ListsNeedCompanyAndMachinesAndShowAndHideByTheirButton)
{
    test::TestEnv env;
    execute(env.db(), QStringLiteral("INSERT INTO Empresa (Control, Empresa) VALUES ('A', 'ALFA')"));
    execute(env.db(), QStringLiteral("INSERT INTO Clientes (Codigo, Local, Titular2) VALUES ('00001', 'BAR UNO', 'PEDRO')"));
    execute(env.db(), QStringLiteral("INSERT INTO MAQUINAS (Codigo, Empresa, Tipo, Local, Guia) VALUES "
                                     "('0100', 'A', 'B', '00001', 'G1'), ('0101', 'A', 'B', '00001', 'G2')"));
    TFSelMancha2 w(env.session());
    EXPECT_EQ(w.Ejercicio->text(), QStringLiteral(" 2026"));
    EXPECT_EQ(w.MesPie->text(), QStringLiteral(" diciembre"));
    // Without a company and a machine range, both actions refuse with the same message, once each.
    w.verListas();
    w.imprimir();
    EXPECT_EQ(env.msg().texts(), (QStringList{"CAMPOS EMPRESA Y MAQUINAS OBLIGATORIOS PARA ESTE DOCUMENTO",
                                              "CAMPOS EMPRESA Y MAQUINAS OBLIGATORIOS PARA ESTE DOCUMENTO"}));
    w.EditEmpresa->setCurrentIndex(0);
    w.DesdeMaquina->setText(QStringLiteral("0100"));
    w.HastaMaquina->setText(QStringLiteral("0199"));
    // The first press shows the lists, whatever the window's size; the second hides them.
    w.verListas();
    EXPECT_TRUE(w.listsShown());
    EXPECT_FALSE(w.Listas->isHidden());
    // Both machines fall in the range 0100 to 0199; column 1 of the second row holds its Guia.
    ASSERT_EQ(w.GridMaquinas->rowCount(), 2);
    EXPECT_EQ(w.GridMaquinas->item(1, 1)->text(), QStringLiteral("G2"));
    EXPECT_EQ(w.Titular->text(), QStringLiteral("PEDRO"));
    EXPECT_EQ(w.Local->text(), QStringLiteral("BAR UNO"));
    w.verListas();
    EXPECT_FALSE(w.listsShown());
    EXPECT_TRUE(w.Listas->isHidden());
    // The form renders two pages for the window's current selection.
    EXPECT_EQ(w.form()->render()->pageCount(), 2);
}
