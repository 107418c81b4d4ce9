/*
 * Exercises the zone records: pushing a zone's collector and technician into its clients, refusing
 * the push to browse-only users, the rules for zone codes on insert and delete, and the employee
 * list offered for the staff fields. The fixture seeds three zones and four clients. Client 00004
 * belongs to a zone that is not in the zone table, so every case can show that clients outside the
 * chosen zone keep their old staff.
 */
#include <gtest/gtest.h>

#include "parties/zones.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "support/qt_print.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::parties;

inline namespace zones_test {

struct ZonesTest : ::testing::Test {
    test::TestEnv env;

    void SetUp() override
    {
        env.addUser("ANA", 5);
        env.login("ANA");
        // SUR has no collector, and VACIA has no clients.
        execute(env.db(), QStringLiteral("INSERT INTO Zonas (Zona, Recaudador, Tecnico) VALUES "
                                         "('NORTE', 'REC1', 'TEC1'), ('SUR', NULL, 'TEC2'), ('VACIA', 'REC3', 'TEC3')"));
        // 00002 is inactive: it follows its zone all the same.
        execute(env.db(), QStringLiteral("INSERT INTO Clientes (Codigo, Local, Zona, Recaudador, Tecnico, Marca) VALUES "
                                         "('00001', 'UNO', 'NORTE', 'VIEJO', 'VIEJO', 'A'), "
                                         "('00002', 'DOS', 'NORTE', 'VIEJO', 'VIEJO', 'I'), "
                                         "('00003', 'TRES', 'SUR', 'VIEJO', 'VIEJO', 'A'), "
                                         "('00004', 'CUATRO', 'OESTE', 'VIEJO', 'VIEJO', 'A')"));
    }
    // Lists each client as code, collector and technician, sorted by code, so a whole table state
    // can be compared in one expectation.
    QStringList staff()
    {
        QStringList out;
        // Only codes sorting before '9' are read; this takes in all four seeded clients.
        SqlQuery q(env.db(), QStringLiteral("SELECT Codigo, Recaudador, Tecnico FROM Clientes WHERE Codigo < '9' ORDER BY Codigo"));
        q.exec();
        while (q.next())
            out << QStringLiteral("%1 %2 %3").arg(q.value(0).toString(), q.value(1).isNull() ? QStringLiteral("<vacío>") : q.value(1).toString(),
                                                  q.value(2).toString());
        return out;
    }
};

} // namespace

TEST_F(ZonesTest, UpdatingClientsPushesTheZonesStaffIntoItsClientsOnly)
{
    Zones z(env.session());
    z.open();
    // The cases run in order against the same table, so each expected list includes the changes of
    // the cases before it.
    struct Case { const char *zona; QStringList after; } cases[] = {
        // An inactive client of the zone follows too.
        {"NORTE", {"00001 REC1 TEC1", "00002 REC1 TEC1", "00003 VIEJO VIEJO", "00004 VIEJO VIEJO"}},
        // An empty collector empties the clients' collector.
        {"SUR", {"00001 REC1 TEC1", "00002 REC1 TEC1", "00003 <vacío> TEC2", "00004 VIEJO VIEJO"}},
        // A zone without clients changes nothing and still reports success.
        {"VACIA", {"00001 REC1 TEC1", "00002 REC1 TEC1", "00003 <vacío> TEC2", "00004 VIEJO VIEJO"}},
    };
    for (const Case &c : cases) {
        env.msg().clear();
        ASSERT_TRUE(z.locate(QString::fromLatin1(c.zona)));
        EXPECT_TRUE(z.updateClients()) << c.zona;
        // Each update asks for confirmation first and then reports success, so exactly these two
        // messages are expected.
        EXPECT_EQ(env.msg().texts(), (QStringList{"¿ ACTUALIZAR todos los Clientes de la ZONA  con Técnico y Recaudador actuales ?",
                                                  "Todos los Clientes de la Zona se han actualizado con éxito"}))
            << c.zona;
        EXPECT_EQ(staff(), c.after) << c.zona;
    }
    // Anything but Yes stops before writing.
    env.msg().clear();
    execute(env.db(), QStringLiteral("UPDATE Zonas SET Recaudador = 'OTRO' WHERE Zona = 'NORTE'"));
    // The zone was changed behind the dataset's back, so it is refreshed and located again before
    // the next update reads its staff.
    z.TZonas().refresh();
    z.locate(QStringLiteral("NORTE"));
    // With the answer No, nothing is written and only the question is shown; 00001 still has REC1,
    // not OTRO.
    env.msg().answer(MsgResult::No);
    EXPECT_FALSE(z.updateClients());
    EXPECT_EQ(env.msg().texts().size(), 1);
    EXPECT_EQ(staff().first(), "00001 REC1 TEC1");
}

TEST_F(ZonesTest, ABrowseOnlyUserUpdatesNoClient)
{
    // With the right set this way, the zone module reports browse-only, and updateClients returns
    // false before asking anything.
    env.setRight(320, 0, 9);
    Zones z(env.session());
    EXPECT_TRUE(z.browseOnly());
    z.open();
    EXPECT_FALSE(z.updateClients());
    EXPECT_EQ(env.msg().texts(), QStringList{});
    EXPECT_EQ(staff().first(), "00001 VIEJO VIEJO");
}

TEST_F(ZonesTest, AZoneNeedsAnUnusedCodeWrittenByTheCodeRule)
{
    Zones z(env.session());
    z.open();
    Dataset &d = z.TZonas();
    d.append();
    // Posting a zone with no code throws Abort after showing the message.
    EXPECT_THROW(d.post(), Abort);
    EXPECT_EQ(env.msg().texts(), QStringList{"CÓDIGO DE ZONA OBLIGATORIO"});
    d.setValue(QStringLiteral("Zona"), QStringLiteral("NORTE"));
    // A code already used throws DuplicateKeyError and leaves the record in insert state, so it
    // can be corrected and posted again.
    EXPECT_THROW(d.post(), DuplicateKeyError);
    // The record stays for correction.
    EXPECT_EQ(d.state(), DsState::Insert);
    d.setValue(QStringLiteral("Zona"), QStringLiteral("NOR ESTE"));
    d.post();
    // The code rule stores "NOR ESTE" as NOR_ESTE, and zonas() lists the codes in sorted order.
    EXPECT_EQ(z.zonas(), (QStringList{"NORTE", "NOR_ESTE", "SUR", "VACIA"}));

    env.msg().clear();
    // Declining the delete question throws Abort and keeps all four zones.
    env.msg().answer(MsgResult::No);
    EXPECT_THROW(d.remove(), Abort);
    EXPECT_EQ(env.msg().texts(), QStringList{"¿ESTA SEGURO QUE DESEA BORRAR LA ZONA ACTUAL?"});
    EXPECT_EQ(z.zonas().size(), 4);
}

TEST_F(ZonesTest, TheStaffListsOfferInactiveEmployeesToo)
{
    execute(env.db(), QStringLiteral("INSERT INTO Empleados (Codigo, INACTIVO) VALUES ('ACTIVO', 0), ('BAJA', 1)"));
    // BAJA is marked inactive and is still offered.
    EXPECT_EQ(Zones(env.session()).empleados(), (QStringList{"ACTIVO", "BAJA"}));
}
