#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <functional>
#include <utility>

#include "platform/database.h"
#include "platform/errors.h"
#include "platform/password.h"
#include "platform/rights.h"
#include "platform/session.h"
#include "shell/ui/main_window.h"
#include "shell/ui/shell_windows.h"
#include "shell/ui/users_window.h"
#include "shell/user_admin.h"
#include "platform/ui/input_edits.h"
#include "platform/ui/window_registry.h"
#include "support/test_env.h"
#include "support/ui/close_question.h"

using namespace ravelmon;
using namespace ravelmon::shell;

inline namespace user_admin_test {

// Ana (9) is logged in; Luis (9) is her equal, Pepe (2) below.
struct Users : ::testing::Test {
    test::TestEnv env;
    UserAdmin admin{env.session()};

    void SetUp() override
    {
        env.addUser(QStringLiteral("Ana"), 9, QStringLiteral("ana"));
        env.addUser(QStringLiteral("Luis"), 9, QStringLiteral("luis"));
        env.addUser(QStringLiteral("Pepe"), 2, QStringLiteral("pepe"));
        env.login(QStringLiteral("Ana"));
    }
    QVariant col(const char *user, const char *field)
    {
        return scalar(env.db(), QStringLiteral("SELECT %1 FROM Usuarios WHERE Usuario = :u").arg(QString::fromUtf8(field)),
                      {{QStringLiteral(":u"), QString::fromUtf8(user)}});
    }
};

} // namespace

TEST_F(Users, OnlyTheHighestLevelPresentMayOpen)
{
    EXPECT_TRUE(UserAdmin::mayOpen(env.session()));   // equal to the highest
    env.login(QStringLiteral("Pepe"));
    EXPECT_FALSE(UserAdmin::mayOpen(env.session()));
    execute(env.db(), QStringLiteral("DELETE FROM Usuarios WHERE Nivel = 9"));
    EXPECT_TRUE(UserAdmin::mayOpen(env.session()));   // now Pepe is the highest there is
    env.session().logOut();
    EXPECT_FALSE(UserAdmin::mayOpen(env.session()));

    // The menu entry has no process code: the window itself refuses.
    env.login(QStringLiteral("Pepe"));
    execute(env.db(), QStringLiteral("UPDATE Usuarios SET Nivel = 1 WHERE Usuario = 'Pepe'"));
    env.addUser(QStringLiteral("Jefa"), 5);
    ShellWindows shell(env.session());
    WindowRegistry registry;
    shell.registerWindows(registry);
    EXPECT_TRUE(registry.open(QStringLiteral("TFUsuarios")));
    EXPECT_EQ(env.msg().last(), QStringLiteral("Usuario no autorizado para este proceso"));
}

TEST_F(Users, GuardsOnOnesOwnRecord)
{
    // Both of the top level, 8: only a user of the top level changes users.
    execute(env.db(), QStringLiteral("UPDATE Usuarios SET Nivel = 8 WHERE Usuario IN ('Ana', 'Luis')"));
    UserData me = admin.load(QStringLiteral("Ana"));
    me.nivel = 7;
    EXPECT_THROW(admin.update(me), UserError);
    EXPECT_EQ(col("Ana", "Nivel").toInt(), 8);
    me.nivel = 10;   // past the highest level there is
    EXPECT_THROW(admin.update(me), UserError);
    me.nivel = 9;    // raising is fine
    admin.update(me);
    EXPECT_EQ(col("Ana", "Nivel").toInt(), 9);
    EXPECT_THROW(admin.remove(QStringLiteral("Ana")), UserError);
    EXPECT_EQ(col("Ana", "Usuario").toString(), QStringLiteral("Ana"));

    // Another user's level may go down, and they may be deleted once confirmed.
    UserData luis = admin.load(QStringLiteral("Luis"));
    luis.nivel = 1;
    admin.update(luis);
    EXPECT_EQ(col("Luis", "Nivel").toInt(), 1);
    env.msg().answer(MsgResult::No);
    EXPECT_FALSE(admin.remove(QStringLiteral("Luis")));
    EXPECT_EQ(admin.userNames().size(), 3);
    EXPECT_TRUE(admin.remove(QStringLiteral("Luis")));
    EXPECT_EQ(admin.userNames(), (QStringList{QStringLiteral("Ana"), QStringLiteral("Pepe")}));
    // The session still has Ana as its user.
    EXPECT_EQ(env.session().usuarioActual(), QStringLiteral("Ana"));
    EXPECT_EQ(env.session().nivel(), 9);
}

TEST_F(Users, PasswordsTwiceAndHashedQuickAccessStored)
{
    UserData u;
    u.usuario = QStringLiteral("Nuevo");
    u.nivel = 3;
    u.password = QStringLiteral("uno");
    u.repeated = QStringLiteral("dos");
    EXPECT_THROW(admin.add(u), UserError);
    u.repeated = QStringLiteral("uno");
    u.mostrarAccesosRapidos = true;
    u.botones[0] = QStringLiteral("Mant. Facturas");
    u.botones[10] = QStringLiteral("Telemetría");
    admin.add(u);
    EXPECT_TRUE(verifyPassword(col("Nuevo", "Pass").toString(), QStringLiteral("uno")));
    EXPECT_NE(col("Nuevo", "Pass").toString(), QStringLiteral("uno"));
    EXPECT_EQ(col("Nuevo", "MostrarAccesosRapidos").toInt(), 1);
    EXPECT_EQ(col("Nuevo", "Boton1").toString(), QStringLiteral("Mant. Facturas"));
    EXPECT_TRUE(col("Nuevo", "Boton2").isNull());
    EXPECT_EQ(col("Nuevo", "Boton11").toString(), QStringLiteral("Telemetría"));
    EXPECT_THROW(admin.add(u), UserError);   // the name is taken

    // Editing with the passwords left blank keeps the stored one; a new one needs both the same.
    UserData e = admin.load(QStringLiteral("Nuevo"));
    e.botones[0].clear();
    admin.update(e);
    EXPECT_TRUE(verifyPassword(col("Nuevo", "Pass").toString(), QStringLiteral("uno")));
    EXPECT_TRUE(col("Nuevo", "Boton1").isNull());
    e.password = QStringLiteral("tres");
    EXPECT_THROW(admin.update(e), UserError);
    e.repeated = QStringLiteral("tres");
    admin.update(e);
    EXPECT_TRUE(verifyPassword(col("Nuevo", "Pass").toString(), QStringLiteral("tres")));
}

TEST_F(Users, RightsKeepEx2NotBelowEx1)
{
    struct Case { int pr; std::optional<int> ex1, ex2; bool ok; };
    const Case cases[] = {
        {101, 2, 3, true},
        {101, 3, 3, true},
        {101, 4, 3, false},
        {201, 1, std::nullopt, true},
        {202, std::nullopt, 3, false},
        {0, 1, 1, false},
        {203, -1, std::nullopt, false},
        {204, 10, std::nullopt, false},   // levels go to 9
        {205, 1, 10, false},
    };
    for (const Case &c : cases) {
        if (c.ok)
            EXPECT_NO_THROW(admin.saveRight({c.pr, c.ex1, c.ex2})) << c.pr;
        else
            EXPECT_THROW(admin.saveRight({c.pr, c.ex1, c.ex2}), UserError) << c.pr;
    }
    const auto rows = admin.rights();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].pr, 101);
    EXPECT_EQ(rows[0].ex1, 3);
    EXPECT_EQ(rows[0].ex2, 3);
    EXPECT_EQ(rows[1].ex2, std::nullopt);
    // The access test sees the change at once.
    env.login(QStringLiteral("Pepe"));
    EXPECT_FALSE(env.session().rights().allowed(101));
    env.login(QStringLiteral("Ana"));
    EXPECT_TRUE(admin.removeRight(101));
    env.login(QStringLiteral("Pepe"));
    EXPECT_TRUE(env.session().rights().allowed(101));
}

// Luis, at another workstation, lowers Ana to 0 while her "Usuarios" window stands open: every
// write she then tries is refused at its save, her level read there as stored, and nothing
// changes; she can neither delete Luis, now the last user of the top level, nor raise herself.
TEST_F(Users, EveryWriteChecksTheActingUsersLevelAsStoredAtTheSave)
{
    ASSERT_TRUE(UserAdmin::mayOpen(env.session()));
    execute(env.db(), QStringLiteral("UPDATE Usuarios SET Nivel = 0 WHERE Usuario = 'Ana'"));
    const auto table = [this] {
        return columnTexts(env.db(), QStringLiteral("SELECT Usuario || ' ' || Nivel FROM Usuarios ORDER BY Usuario"))
               + columnTexts(env.db(), QStringLiteral("SELECT PR || ' ' || COALESCE(Ex1, '') FROM Descri ORDER BY PR"));
    };
    const QStringList before = table();
    UserData ana = admin.load(QStringLiteral("Ana"));
    ana.nivel = 9;
    UserData pepe = admin.load(QStringLiteral("Pepe"));
    pepe.nivel = 9;
    UserData nuevo{QStringLiteral("Nuevo"), 9, QStringLiteral("n"), QStringLiteral("n")};
    const std::pair<const char *, std::function<void()>> writes[] = {
        {"raise herself", [&] { admin.update(ana); }},
        {"raise another", [&] { admin.update(pepe); }},
        {"add a user", [&] { admin.add(nuevo); }},
        {"delete the last of the top level", [&] { admin.remove(QStringLiteral("Luis")); }},
        {"save a right", [&] { admin.saveRight({101, 0, 0}); }},
        {"delete a right", [&] { admin.removeRight(35); }},
    };
    env.setRight(35, 9, 9);
    const QStringList withRight = table();
    for (const auto &[name, write] : writes) {
        try {
            write();
            ADD_FAILURE() << name << " was stored";
        } catch (const UserError &e) {
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("Usuario no autorizado para este proceso"))) << name;
        }
        EXPECT_EQ(table(), withRight) << name;
    }
    EXPECT_NE(withRight, before);
    EXPECT_EQ(col("Luis", "Nivel").toInt(), 9);
}

// The top level is always held: Ana may lower and delete her equal, never herself, so she is
// then its last user and stays so.
TEST_F(Users, TheLastUserOfTheTopLevelIsNeverDeletedNorLowered)
{
    UserData luis = admin.load(QStringLiteral("Luis"));
    luis.nivel = 3;
    admin.update(luis);
    UserData ana = admin.load(QStringLiteral("Ana"));
    ana.nivel = 8;
    EXPECT_THROW(admin.update(ana), UserError);
    EXPECT_THROW(admin.remove(QStringLiteral("Ana")), UserError);
    EXPECT_EQ(col("Ana", "Nivel").toInt(), 9);
    // A level stored beyond 9 (a copy edited by hand) counts as 9: it outranks nobody.
    execute(env.db(), QStringLiteral("UPDATE Usuarios SET Nivel = 99 WHERE Usuario = 'Luis'"));
    EXPECT_TRUE(UserAdmin::mayOpen(env.session()));
    env.login(QStringLiteral("Luis"));
    EXPECT_EQ(env.session().nivel(), 9);
}

// Closing the users window with a user being typed asks; Cancelar keeps the window, No drops
// what was typed, Sí stores it. A user only looked at closes without a question.
TEST_F(Users, ClosingWithAUserBeingTypedAsksWhetherToSaveIt)
{
    const struct {
        MsgResult answer;
        bool staysOpen;
        int stored;
    } cases[] = {{MsgResult::Cancel, true, 0}, {MsgResult::No, false, 0}, {MsgResult::Yes, false, 1}};
    auto owned = std::make_unique<TFUsuarios>(env.session());
    TFUsuarios &w = *owned;
    w.setAttribute(Qt::WA_DeleteOnClose, false);   // kept for the next case
    for (const auto &c : cases) {
        w.show();
        if (w.EditUsuario->text() != QLatin1String("Rosa")) {
            w.BotonNuevo->click();
            QTest::keyClicks(w.EditUsuario, "Rosa");
            w.EditNivel->setValue(3);
            QTest::keyClicks(w.EditPass, "rosa");
            QTest::keyClicks(w.EditPass2, "rosa");
        }
        env.msg().answer(c.answer);
        w.close();
        EXPECT_EQ(env.msg().last(), QStringLiteral("¿Desea guardar los cambios?"));
        EXPECT_EQ(w.isVisible(), c.staysOpen) << int(c.answer);
        EXPECT_EQ(col("Rosa", "Nivel").isNull() ? 0 : 1, c.stored) << int(c.answer);
    }
    EXPECT_EQ(col("Rosa", "Nivel").toInt(), 3);
    // Looked at, not changed: no question.
    const size_t asked = env.msg().shown().size();
    w.show();
    w.close();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(env.msg().shown().size(), asked);
}

// Return while typing a new user (its name, level, password twice) or a right goes on typing:
// it presses no button, so the form keeps all that was typed, for "Grabar" to store.
TEST_F(Users, ReturnWhileTypingKeepsWhatIsTyped)
{
    TFUsuarios w(env.session());
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w.BotonNuevo->click();
    env.msg().clear();
    QTest::keyClicks(w.EditUsuario, "Rosa");
    QTest::keyClick(w.EditUsuario, Qt::Key_Return);
    w.EditNivel->setFocus();
    QTest::keyClick(w.EditNivel, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(w.EditNivel, "3");
    QTest::keyClick(w.EditNivel, Qt::Key_Return);
    for (QLineEdit *pass : {w.EditPass, w.EditPass2}) {
        QTest::keyClicks(pass, "rosa");
        QTest::keyClick(pass, Qt::Key_Return);
    }
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.EditUsuario->text(), QStringLiteral("Rosa"));
    EXPECT_EQ(w.EditNivel->value(), 3);
    EXPECT_EQ(w.EditPass->text(), QStringLiteral("rosa"));
    EXPECT_EQ(w.EditPass2->text(), QStringLiteral("rosa"));
    EXPECT_EQ(env.msg().texts(), QStringList{});
    EXPECT_TRUE(col("Rosa", "Nivel").isNull());
    w.BotonGrabar->click();
    EXPECT_EQ(col("Rosa", "Nivel").toInt(), 3);

    // A right typed: kept too.
    QTest::keyClicks(w.EditEx2, "4");
    QTest::keyClick(w.EditEx2, Qt::Key_Return);
    EXPECT_EQ(w.EditEx2->text(), QStringLiteral("4"));
    EXPECT_TRUE(w.isVisible());
}

// A level typed with a dot is refused by "Grabar", once, naming its box, and nothing is stored;
// put right, it is.
TEST_F(Users, ALevelTypedWithADotIsRefusedAndNothingStored)
{
    TFUsuarios w(env.session());
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w.BotonNuevo->click();
    QTest::keyClicks(w.EditUsuario, "Rosa");
    for (QLineEdit *pass : {w.EditPass, w.EditPass2})
        QTest::keyClicks(pass, "rosa");
    env.msg().clear();
    w.EditNivel->setFocus();
    QTest::keyClick(w.EditNivel, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(w.EditNivel, "3.5");
    QTest::mouseClick(w.BotonGrabar, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(env.msg().texts(), QStringList{QStringLiteral("Nivel: '3,5' no es un número entero.")});
    EXPECT_TRUE(col("Rosa", "Nivel").isNull());
    EXPECT_EQ(QApplication::focusWidget(), w.EditNivel);
    QTest::keyClick(w.EditNivel, Qt::Key_End);
    QTest::keyClick(w.EditNivel, Qt::Key_Backspace);
    QTest::keyClick(w.EditNivel, Qt::Key_Backspace);
    QTest::mouseClick(w.BotonGrabar, Qt::LeftButton);
    EXPECT_EQ(col("Rosa", "Nivel").toInt(), 3);
    EXPECT_EQ(env.msg().texts().size(), 1);
}

// The rights half too: a process right typed and not stored is asked about on close.
TEST_F(Users, ClosingWithARightBeingTypedAsksWhetherToSaveIt)
{
    const struct {
        MsgResult answer;
        bool staysOpen;
        int stored;
    } cases[] = {{MsgResult::Cancel, true, 0}, {MsgResult::No, false, 0}, {MsgResult::Yes, false, 1}};
    for (const auto &c : cases) {
        TFUsuarios w(env.session());
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        w.show();
        w.EditPR->setValue(150);
        w.EditEx1->setValue(3);
        env.msg().clear();
        env.msg().answer(c.answer);
        w.close();
        EXPECT_EQ(env.msg().last(), QStringLiteral("¿Desea guardar los cambios?")) << int(c.answer);
        EXPECT_EQ(w.isVisible(), c.staysOpen) << int(c.answer);
        EXPECT_EQ(scalar(env.db(), QStringLiteral("SELECT COUNT(*) FROM Descri WHERE PR = 150")).toInt(), c.stored);
    }
    // Stored, then only looked at: no question.
    TFUsuarios w(env.session());
    EXPECT_TRUE(test::closesWithoutAsking(w, env.msg()));
}
