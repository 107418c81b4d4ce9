/*
 * Checks TFSelFacturas: which options each listing type enables, clears or hides; which machine
 * filter its request carries; and the messages its preview button gives for a missing date and for
 * an empty listing.
 */
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QToolButton>
#include <gtest/gtest.h>

#include "invoicing/ui/invoice_listings_window.h"
#include "platform/database.h"
#include "platform/ui/input_edits.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::invoicing;

TEST(InvoiceListingsWindow, TheTypeEnablesItsOptionsAndTheLinesListingDropsCompanyAndClient)
{
    test::TestEnv env;
    execute(env.db(), QStringLiteral("INSERT INTO Empresa (Control, Empresa) VALUES ('A', 'ALFA')"));
    TFSelFacturas w(env.session(), nullptr);
    EXPECT_EQ(w.DesdeFecha->dateText(), QStringLiteral("13/12/2026"));
    EXPECT_EQ(w.RadioTipo->checkedId(), 0);
    EXPECT_TRUE(w.GrupoMaq->isHidden());
    EXPECT_FALSE(w.Tresmil->isEnabled());

    w.EditEmpresa->setCurrentIndex(1);
    w.EditLocal->setText(QStringLiteral("00001"));
    // The machine-lines listing disables and clears both the company and the client, and disables
    // the ordering group.
    w.RadioTipo->button(LineasMaquinas)->click();
    EXPECT_FALSE(w.EditEmpresa->isEnabled());
    EXPECT_FALSE(w.EditLocal->isEnabled());
    EXPECT_EQ(w.EditEmpresa->currentText(), QString());
    EXPECT_EQ(w.EditLocal->text(), QString());
    EXPECT_FALSE(w.GrupoOrden->isEnabled());

    // Modelo347 brings the client box back and checks and enables Tresmil, showing its panel.
    w.RadioTipo->button(Modelo347)->click();
    EXPECT_TRUE(w.EditLocal->isEnabled());
    EXPECT_TRUE(w.Tresmil->isEnabled());
    EXPECT_TRUE(w.Tresmil->isChecked());
    EXPECT_FALSE(w.Panel347->isHidden());
    // With the from-date cleared, this preview is refused, since the year of that date gives the
    // quarters.
    w.DesdeFecha->setDate({});
    w.Pantalla->click();

    w.RadioTipo->button(FacturasImpuestos)->click();
    EXPECT_FALSE(w.GrupoMaq->isHidden());
    EXPECT_TRUE(w.CheckMaquinas->isEnabled());
    w.RadioMaq->button(MaqB)->click();
    // request() carries the chosen machine type only for FacturasImpuestos; under FacturasMaquinas
    // it goes back to MaqTodas.
    EXPECT_EQ(w.request().maquinas, int(MaqB));
    w.RadioTipo->button(FacturasMaquinas)->click();
    EXPECT_EQ(w.request().maquinas, int(MaqTodas)) << "the machine types count for the tax detail only";
    w.Pantalla->click();
    EXPECT_EQ(env.msg().texts(), (QStringList{"Debe indicar Desde fecha: su año da los trimestres", "No existen datos para Listado"}));
}
