/*
 * Tests the clients listing selection window against a test environment. The fixture logs in a
 * user and seeds one zone and two staff rows, one active and one inactive. Each test builds the
 * window on the session and calls prepare() before using its controls. One test checks how the
 * boxes and order buttons enable, show and clear each other, and which collectors are offered. The
 * other checks what run() reports and what choice() collects.
 */
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "parties/clients_listing.h"
#include "parties/ui/clients_listing_window.h"
#include "platform/database.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::parties;

inline namespace clients_listing_window_test {

struct ClientsListingWindow : ::testing::Test {
    test::TestEnv env;
    void SetUp() override
    {
        env.addUser(QStringLiteral("Ana"), 5);
        env.login(QStringLiteral("Ana"));
        execute(env.db(), QStringLiteral("INSERT INTO Zonas (Zona) VALUES ('Z1')"));
        // R9 is marked inactive, so only R1 should reach the collectors box.
        execute(env.db(), QStringLiteral("INSERT INTO Empleados (Codigo, INACTIVO) VALUES ('R1', 0), ('R9', 1)"));
    }
};

} // namespace

TEST_F(ClientsListingWindow, TheBoxesFollowEachOther)
{
    TFSelClientes w(env.session());
    w.prepare();
    // One inactive box at a time.
    w.CheckInactivos->click();
    w.CheckSoloInactivos->click();
    EXPECT_EQ(std::make_pair(w.CheckInactivos->isChecked(), w.CheckSoloInactivos->isChecked()), std::make_pair(false, true));
    // Clicking the first box again clears the other one, so the two never stay ticked together.
    w.CheckInactivos->click();
    EXPECT_EQ(std::make_pair(w.CheckInactivos->isChecked(), w.CheckSoloInactivos->isChecked()), std::make_pair(true, false));

    // A machine type only with the machines; a page per client only with them in name order.
    EXPECT_FALSE(w.EditTipo->isEnabled());
    EXPECT_FALSE(w.CheckPagina->isVisibleTo(&w));
    w.CheckMaquinas->click();
    EXPECT_TRUE(w.EditTipo->isEnabled());
    EXPECT_FALSE(w.CheckPagina->isVisibleTo(&w));
    w.RadioOrden->button(ClientsListingChoice::Alfabetico)->click();
    ASSERT_TRUE(w.CheckPagina->isVisibleTo(&w));
    w.CheckPagina->click();
    w.RadioOrden->button(ClientsListingChoice::Zonas)->click();
    EXPECT_FALSE(w.CheckPagina->isVisibleTo(&w));
    // Leaving name order hides the page box and also unticks it, so no hidden tick reaches the
    // listing.
    EXPECT_FALSE(w.CheckPagina->isChecked());
    w.RadioOrden->button(ClientsListingChoice::Alfabetico)->click();
    w.CheckPagina->click();
    w.CheckMaquinas->click();
    // Unticking the machines box clears the page box too, even in name order.
    EXPECT_FALSE(w.CheckPagina->isChecked());

    // The collectors offered are the active staff.
    QStringList staff;
    for (int i = 0; i < w.EditRecador->count(); ++i)
        staff << w.EditRecador->itemText(i);
    // The list opens with an empty entry, followed only by the active code.
    EXPECT_EQ(staff, (QStringList{"", "R1"}));
}

TEST_F(ClientsListingWindow, AnEmptyResultOrABadDateSaysSoAndPrintsNothing)
{
    TFSelClientes w(env.session());
    w.prepare();
    w.EditZona->setCurrentText(QStringLiteral("Z1"));
    // Zone Z1 has no clients seeded, so run() finds nothing to print.
    w.run(0);
    EXPECT_EQ(env.msg().last(), QStringLiteral("No existen datos para Listado"));
    w.HastaFecha->setText(QStringLiteral("31/1"));
    w.run(0);
    // "31/1" has no year, so run() rejects the date before listing.
    EXPECT_EQ(env.msg().last(), QStringLiteral("Hasta fecha: '31/1' no es una fecha válida"));
    // What the window hands its listing.
    QTest::keyClicks(w.EditPoblacion, QStringLiteral("L'HOSPITALET"));
    const ClientsListingChoice c = w.choice();
    // The dates come back as the edits' masked text, with blanks wherever nothing was typed.
    EXPECT_EQ(std::make_tuple(c.zona, c.poblacion, c.hastaFecha, c.desdeFecha),
              std::make_tuple(QStringLiteral("Z1"), QStringLiteral("L'HOSPITALET"), QStringLiteral("31/1 /    "), QStringLiteral("  /  /    ")));
}
