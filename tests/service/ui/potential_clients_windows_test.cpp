/*
 * Drives the prospects windows through their own controls and checks what reaches the database and
 * the collected messages. The selection dialog reads typed dates, a representative combo, a town
 * box and a grouping radio group into a selection value, and each refused run shows one message.
 * The edit window is worked with clicks on its two navigators, one for prospects and one for their
 * visits, and a visit can be typed before its prospect is posted. Each test builds its own TestEnv
 * and session.
 */
#include <QButtonGroup>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/ui/db_navigator.h"
#include "platform/ui/input_edits.h"
#include "service/ui/potential_clients_windows.h"
#include "support/qt_print.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::service;

TEST(ProspectsWindows, TheSelectionReadsItsControlsAndRefusesWhatCannotBeListed)
{
    test::TestEnv env;
    // Two representatives, one of them inactive. A combo count of 2 shows that the inactive one is
    // left out and that an empty choice is added.
    execute(env.db(), QStringLiteral("INSERT INTO Empleados (Codigo, INACTIVO) VALUES ('ANA', 0), ('VIEJO', 1)"));
    TFSelClientesPotenciales sel(env.session());
    EXPECT_EQ(sel.EditComercial->count(), 2) << "an empty choice and the active representative";

    // Dates are typed as eight bare digits, day first: "01022027" reads back as 1 February 2027.
    QTest::keyClicks(sel.EditContratoDesde, QStringLiteral("01022027"));
    QTest::keyClicks(sel.EditContratoHasta, QStringLiteral("31122027"));
    sel.EditComercial->setCurrentText(QStringLiteral("ANA"));
    // Spaces around the town are trimmed: " toledo " comes back as "toledo".
    sel.EditPoblacion->setText(QStringLiteral(" toledo "));
    // The button with id 4 in the grouping group gives ProspectGrouping::ProximaVisita, as the
    // check below shows.
    sel.RadioAgrupar->button(4)->click();
    const auto s = sel.selection();
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->vtoContrato.from, QDate(2027, 2, 1));
    EXPECT_EQ(s->vtoContrato.to, QDate(2027, 12, 31));
    // Visit dates left untouched stay invalid instead of taking a default.
    EXPECT_FALSE(s->visita.from.isValid());
    EXPECT_EQ(s->comercial, QStringLiteral("ANA"));
    EXPECT_EQ(s->poblacion, QStringLiteral("toledo"));
    EXPECT_EQ(s->grouping, ProspectGrouping::ProximaVisita);

    // Nothing to list, then a range the wrong way round, then a day that does not exist.
    sel.run(0);
    // keyClicks appends to the box, so it is cleared first. The new end date, 1 January 2027,
    // falls before the start date, 1 February 2027, and both appear in the message as dd/MM/yyyy.
    sel.EditContratoHasta->clear();
    QTest::keyClicks(sel.EditContratoHasta, QStringLiteral("01012027"));
    sel.run(0);
    // The contract range is still reversed here, yet only the impossible day is reported. The bad
    // date is refused ahead of the reversed range and is quoted with slashes added.
    QTest::keyClicks(sel.EditVisitaDesde, QStringLiteral("31022026"));
    sel.run(0);
    EXPECT_EQ(env.msg().texts(), (QStringList{"No existen datos para Listado",
                                              "LA FECHA DESDE (01/02/2027) ES POSTERIOR A LA FECHA HASTA (01/01/2027)",
                                              "Fecha visita desde: '31/02/2026' no es una fecha válida"}));
}

TEST(ProspectsWindows, AProspectWithoutItsNameIsNotWritten)
{
    test::TestEnv env;
    TFClientesPotenciales w(env.session());
    // Only the town is filled in, through the box found by its object name.
    w.Navega->click(DbNavigator::Insert);
    QTest::keyClicks(w.findChild<QLineEdit *>(QStringLiteral("EditPoblacion")), QStringLiteral("TOLEDO"));
    // The refused post leaves no row, as the count of 0 shows.
    w.Navega->click(DbNavigator::Post);
    EXPECT_EQ(env.msg().texts(), QStringList{"EL NOMBRE DEL LOCAL ES OBLIGATORIO"});
    EXPECT_EQ(scalar(env.db(), QStringLiteral("SELECT COUNT(*) FROM ClientesPotenciales")).toInt(), 0);
    // After the refusal the record is still being edited: the town typed earlier is kept, and the
    // second post writes both fields.
    QTest::keyClicks(w.EditLocal, QStringLiteral("BAR NUEVO"));
    w.Navega->click(DbNavigator::Post);
    EXPECT_EQ(scalar(env.db(), QStringLiteral("SELECT Local || ' ' || Poblacion FROM ClientesPotenciales")).toString(),
              QStringLiteral("BAR NUEVO TOLEDO"));
}

// A visit begun for a new prospect, before the prospect is saved: the prospect's save keeps the
// visit being typed, which is then stored under it; never a save refused for a field no box
// shows ("Debe rellenar el campo Cliente"). Dropped with the prospect, it goes without a word.
TEST(ProspectsWindows, AVisitBegunForANewProspectIsStoredUnderItOnceItIsSaved)
{
    test::TestEnv env;
    TFClientesPotenciales w(env.session());
    // Starts a new prospect and types its name, then starts a visit in the visits navigator and
    // types its notes, all before the prospect is posted.
    const auto begin = [&](const char *local, const char *notes) {
        w.Navega->click(DbNavigator::Insert);
        QTest::keyClicks(w.EditLocal, QString::fromLatin1(local));
        w.NavegaVisitas->click(DbNavigator::Insert);
        QTest::keyClicks(w.findChild<QLineEdit *>(QStringLiteral("EditNotasVisita")), QString::fromLatin1(notes));
    };
    begin("BAR SUELTO", "NO VA");
    w.Navega->click(DbNavigator::Cancel);
    begin("BAR NUEVO", "PRIMERA VISITA");
    w.Navega->click(DbNavigator::Post);
    EXPECT_EQ(env.msg().texts(), QStringList{});
    // One row only: the cancelled draft left nothing behind.
    EXPECT_EQ(scalar(env.db(), QStringLiteral("SELECT COUNT(*) FROM ClientesPotenciales")).toInt(), 1);
    // The visit is posted only after its prospect. The join below checks that the visit's Cliente
    // holds the new prospect's Id.
    w.NavegaVisitas->click(DbNavigator::Post);
    EXPECT_EQ(env.msg().texts(), QStringList{});
    EXPECT_EQ(scalar(env.db(), QStringLiteral("SELECT p.Local || ': ' || v.Notas FROM VisitasPotenciales v JOIN ClientesPotenciales p ON p.Id = v.Cliente"))
                  .toString(),
              QStringLiteral("BAR NUEVO: PRIMERA VISITA"));
    // Exactly one visit: the one typed under the cancelled prospect was not stored.
    EXPECT_EQ(scalar(env.db(), QStringLiteral("SELECT COUNT(*) FROM VisitasPotenciales")).toInt(), 1);
}
