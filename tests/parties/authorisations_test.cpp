/*
 * Tests the authorisations logic against two clients, three machines and three authorisations.
 * Assigning runs its checks in a fixed order and, on confirmation, writes both sides: type and
 * model into the authorisation, number and expiry into the machine, with the machine reported
 * through machineStored. Withdrawing clears both sides for the authorisation's own machine.
 * Removing and posting are refused with an Abort and a message. A browse-only right on the
 * opener's process blocks both assigning and withdrawing. The two helpers read single columns and
 * turn NULL into a visible marker.
 */
#include <gtest/gtest.h>

#include "parties/authorisations.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "support/qt_print.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::parties;

inline namespace authorisations_test {

// A client "00001" of company "E1" with machines 0001 (free) and 0002 (holding "A-2"), and its
// authorisations "A-1" (free, active), "A-2" (on 0002), "A-3" (free, inactive).
struct World : ::testing::Test {
    test::TestEnv env;

    // Seeds each test afresh. The second client, with one free machine and no authorisations,
    // serves the test that opens from a machine of another company.
    void SetUp() override
    {
        env.addUser("ANA", 5);
        env.login("ANA");
        execute(env.db(), QStringLiteral("INSERT INTO Clientes (Codigo, Local, Empresa) VALUES ('00001', 'BAR UNO', 'E1'), "
                                         "('00002', 'BAR DOS', 'E2')"));
        execute(env.db(), QStringLiteral("INSERT INTO MAQUINAS (Codigo, Tipo, Local, Modelo, Empresa, Activo, Autorizacion, Vto) VALUES "
                                         "('0001', 'B', '00001', 'CIRSA', 'E1', 'SI', NULL, NULL), "
                                         "('0002', 'A', '00001', 'FRANCO', 'E1', 'SI', 'A-2', '2027-02-02'), "
                                         "('0003', 'B', '00002', 'RFRANCO', 'E2', 'SI', NULL, NULL)"));
        execute(env.db(), QStringLiteral("INSERT INTO Id (Id, Local, Tipo, Empresa, Activo, Fecha, Vto, Maquina, Modelo) VALUES "
                                         "('A-1', '00001', NULL, 'E1', 1, '2026-01-01', '2027-01-01', NULL, NULL), "
                                         "('A-2', '00001', 'A', 'E1', 1, '2026-01-01', '2027-02-02', '0002', 'FRANCO'), "
                                         "('A-3', '00001', NULL, 'E1', 0, '2026-01-01', '2027-03-03', NULL, NULL)"));
    }
    // Reads one column of a machine. NULL becomes <vacío>, and other values are cut to ten
    // characters so a stored date-time compares by its date part.
    QString machine(const QString &codigo, const char *field)
    {
        const QVariant v = scalar(env.db(), QStringLiteral("SELECT %1 FROM MAQUINAS WHERE Codigo = :c").arg(QString::fromLatin1(field)),
                                  {{":c", codigo}});
        return v.isNull() ? QStringLiteral("<vacío>") : v.toString().left(10);
    }
    // The same for an authorisation row, without the cut.
    QString authorisation(const QString &id, const char *field)
    {
        const QVariant v = scalar(env.db(), QStringLiteral("SELECT %1 FROM Id WHERE Id = :i").arg(QString::fromLatin1(field)),
                                  {{":i", id}});
        return v.isNull() ? QStringLiteral("<vacío>") : v.toString();
    }
};

} // namespace

TEST_F(World, AssigningChecksInOrderThenCopiesTheNumbersBothWays)
{
    // Cases in the order the checks run. An inactive authorisation fails first, even on a machine
    // that already holds one. A machine holding A-2 refuses another, and an authorisation held by
    // 0002 must first be withdrawn. Only the last case reaches the confirmation and assigns.
    struct Case {
        const char *name;
        const char *maquina;     // the machine the window is opened for
        const char *selected;    // the authorisation selected
        const char *message;     // the first message shown
        bool assigned;
    } cases[] = {
        // Inactive comes first, even for a machine that already holds one.
        {"inactive", "0002", "A-3", "Autorizacion A-3 no activa", false},
        {"machine holds one", "0002", "A-1", "La Máquina  0002 ya tiene asignada la Autorización  A-2", false},
        {"authorisation in use", "0001", "A-2", "Debe retirar la Autorización actual de la Máquina 0002", false},
        {"success", "0001", "A-1", "¿ Desea asignar la Autorización  A-1  a la Máquina  0001 ?", true},
    };
    for (const Case &c : cases) {
        env.msg().clear();
        // A new object per case, so only the database carries state from earlier cases.
        Authorisations a(env.session(), AuthorisationsMode::ClientMachine, "00001", c.maquina);
        QStringList stored;
        // Records every machine written, so each refused case must leave it empty.
        a.machineStored = [&](const QString &m, const QStringList &) { stored << m; };
        a.open();
        ASSERT_TRUE(a.TId().locate(QStringLiteral("Id"), QString::fromLatin1(c.selected))) << c.name;
        EXPECT_EQ(a.assign(), c.assigned) << c.name;
        ASSERT_FALSE(env.msg().texts().isEmpty()) << c.name;
        // Only the first message is compared; later ones go unchecked.
        EXPECT_EQ(env.msg().texts().first(), QString::fromUtf8(c.message)) << c.name;
        EXPECT_EQ(stored, c.assigned ? QStringList{QString::fromLatin1(c.maquina)} : QStringList{}) << c.name;
    }
    // The last case wrote both rows: the machine's type and model into the authorisation, its
    // number and expiry into the machine.
    EXPECT_EQ(authorisation("A-1", "Maquina"), "0001");
    EXPECT_EQ(authorisation("A-1", "Modelo"), "CIRSA");
    EXPECT_EQ(authorisation("A-1", "Tipo"), "B");
    EXPECT_EQ(machine("0001", "Autorizacion"), "A-1");
    EXPECT_EQ(machine("0001", "Vto"), "2027-01-01");
    // Nothing else moved.
    EXPECT_EQ(machine("0002", "Autorizacion"), "A-2");
    EXPECT_EQ(authorisation("A-3", "Maquina"), "<vacío>");
}

// A No to the confirmation returns false and leaves both rows untouched.
TEST_F(World, AnsweringNoToTheQuestionWritesNothing)
{
    Authorisations a(env.session(), AuthorisationsMode::Machine, "00001", "0001");
    a.open();
    a.TId().locate(QStringLiteral("Id"), QStringLiteral("A-1"));
    env.msg().answer(MsgResult::No);
    EXPECT_FALSE(a.assign());
    EXPECT_EQ(machine("0001", "Autorizacion"), "<vacío>");
    EXPECT_EQ(authorisation("A-1", "Maquina"), "<vacío>");
}

// A-1 has no machine, so withdrawing it is not allowed. A-2 can be withdrawn: that clears 0002's
// number and expiry and the authorisation's machine and model, while the type stays. Machine 0001,
// passed in as current, is not touched.
TEST_F(World, WithdrawingFreesTheAuthorisationsOwnMachineWhateverMachineIsCurrent)
{
    // Opened on the client while machine 0001 is the clients window's current one.
    Authorisations a(env.session(), AuthorisationsMode::Client, "00001", "0001");
    QStringList stored;
    a.machineStored = [&](const QString &m, const QStringList &) { stored << m; };
    a.open();
    a.TId().locate(QStringLiteral("Id"), QStringLiteral("A-1"));
    EXPECT_FALSE(a.withdrawAllowed());
    a.TId().locate(QStringLiteral("Id"), QStringLiteral("A-2"));
    ASSERT_TRUE(a.withdrawAllowed());
    EXPECT_TRUE(a.withdraw());
    EXPECT_EQ(env.msg().texts(), QStringList{"¿ Desea retirar la Autorización  A-2  de la Máquina  0002 ?"});
    EXPECT_EQ(stored, QStringList{"0002"});
    EXPECT_EQ(machine("0002", "Autorizacion"), "<vacío>");
    EXPECT_EQ(machine("0002", "Vto"), "<vacío>");
    EXPECT_EQ(authorisation("A-2", "Maquina"), "<vacío>");
    EXPECT_EQ(authorisation("A-2", "Modelo"), "<vacío>");
    EXPECT_EQ(authorisation("A-2", "Tipo"), "A");   // the type stays
    EXPECT_EQ(machine("0001", "Autorizacion"), "<vacío>");
    // Once withdrawn, A-2 is free and cannot be withdrawn again.
    EXPECT_FALSE(a.withdrawAllowed());
}

// Removing an authorisation still on a machine throws Abort after the withdraw message. After
// withdraw, the same removal asks its question and the row is deleted.
TEST_F(World, AnAssignedAuthorisationIsDeletedOnlyOnceWithdrawn)
{
    Authorisations a(env.session(), AuthorisationsMode::Client, "00001", "");
    a.open();
    a.TId().locate(QStringLiteral("Id"), QStringLiteral("A-2"));
    EXPECT_THROW(a.TId().remove(), Abort);
    EXPECT_EQ(env.msg().texts(), QStringList{"Debe retirar la actual Autorización de la Máquina 0002"});
    a.withdraw();
    env.msg().clear();
    a.TId().remove();
    EXPECT_EQ(env.msg().texts(), QStringList{"¿ Desea eliminar definitivamente esta Autorización ?"});
    EXPECT_EQ(authorisation("A-2", "Id"), "<vacío>");
}

TEST_F(World, ANewAuthorisationBelongsToTheListedClientAndNeedsANumber)
{
    // From the machine window the list is that of the machine's client: a new one joins it.
    Authorisations a(env.session(), AuthorisationsMode::Machine, "00002", "0003");
    a.open();
    // Client 00002 has no authorisations, so the list starts empty.
    EXPECT_EQ(a.TId().recordCount(), 0);
    EXPECT_EQ(a.title(), QStringLiteral("Asignar Autorización a Máquina  0003  RFRANCO"));
    a.TId().append();
    // A new row takes the listed client's code and company, not those of the opener's machine, and
    // starts active.
    EXPECT_EQ(a.TId().field(QStringLiteral("Local")).asString(), "00002");
    EXPECT_EQ(a.TId().field(QStringLiteral("Empresa")).asString(), "E2");
    EXPECT_TRUE(a.TId().field(QStringLiteral("Activo")).asBool());
    // Posting without a number aborts with the message and keeps the row in insert state, so it
    // can still be completed.
    EXPECT_THROW(a.TId().post(), Abort);
    EXPECT_EQ(env.msg().texts(), QStringList{"Debe indicar el número de la Autorización"});
    EXPECT_EQ(a.TId().state(), DsState::Insert);
    // Typed with blanks: the code rule.
    a.TId().setValue(QStringLiteral("Id"), QStringLiteral(" B 7 "));
    // The number is trimmed and its inner blanks become underscores: " B 7 " is stored as B_7.
    a.TId().post();
    EXPECT_EQ(authorisation("B_7", "Local"), "00002");
    EXPECT_EQ(a.TId().recordCount(), 1);
}

TEST_F(World, ABrowseOnlyUserOfTheOpenersRecordsAssignsAndWithdrawsNothing)
{
    // Each mode is paired with the process whose right the test sets to 9. That right makes the
    // user browse-only, so assign and withdraw both return false without any message. Granting 9
    // only on the other process leaves the user able to write.
    struct Case { int process; AuthorisationsMode mode; } cases[] = {
        {101, AuthorisationsMode::Client},
        {101, AuthorisationsMode::ClientMachine},
        {201, AuthorisationsMode::Machine},
    };
    for (const Case &c : cases) {
        env.setRight(c.process, 0, 9);
        Authorisations a(env.session(), c.mode, "00001", "0001");
        EXPECT_TRUE(a.browseOnly()) << c.process;
        a.open();
        a.TId().locate(QStringLiteral("Id"), QStringLiteral("A-1"));
        EXPECT_FALSE(a.assign());
        a.TId().locate(QStringLiteral("Id"), QStringLiteral("A-2"));
        EXPECT_FALSE(a.withdraw());
        // The other opener's right does not count.
        const int other = c.process == 101 ? 201 : 101;
        // Reset to 0 so the next case starts without that right.
        env.setRight(c.process, 0, 0);
        env.setRight(other, 0, 9);
        EXPECT_FALSE(Authorisations(env.session(), c.mode, "00001", "0001").browseOnly()) << c.process;
        env.setRight(other, 0, 0);
    }
    // No case showed a message, and neither machine's authorisation changed.
    EXPECT_EQ(env.msg().texts(), QStringList{});
    EXPECT_EQ(machine("0001", "Autorizacion"), "<vacío>");
    EXPECT_EQ(machine("0002", "Autorizacion"), "A-2");
}
