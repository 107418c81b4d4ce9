/*
 * Checks how a rights row in Descri for a process, holding Ex1 and Ex2, combines with the user's
 * level into an access kind, navigator masks and the process check. A second test changes rights
 * and levels through another connection to a shared SQLite file. Work checked with requireProcess
 * reads the stored values at once, while the session's access view only changes after a new login.
 */
#include <gtest/gtest.h>

#include "platform/database.h"
#include "platform/errors.h"
#include "platform/rights.h"
#include "platform/session.h"
#include "platform/utility_run.h"
#include "support/shared_database.h"
#include "support/test_env.h"

using namespace ravelmon;

TEST(Rights, AccessTestAndWindowMasks)
{
    // Each case gives an optional rights row, the user's level, and the results expected from the
    // process check, access() and navigatorMask. The three mask fields are for the one-argument
    // call and for the masks 463 and 415 passed in.
    struct Case {
        std::optional<int> ex1, ex2;
        int nivel;
        bool allowed;
        Access access;
        int mask511, mask463, mask415;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, 0, true, Access::Full, 511, 463, 415},  // absent: open to everybody
        {2, 3, 2, true, Access::BrowseOnly, 15, 15, 15},
        {2, 2, 2, true, Access::Full, 511, 463, 415},                      // equal levels allow
        {3, 3, 2, false, Access::Hidden, 511, 463, 415},
        {1, std::nullopt, 1, true, Access::Full, 511, 463, 415},           // empty Ex2: full rights
        {3, 2, 3, true, Access::Full, 511, 463, 415},                      // Ex2 below Ex1: Ex1 decides
    };
    for (const auto &c : cases) {
        // A fresh environment per case, so no rights row or user carries over.
        test::TestEnv env;
        env.addUser(QStringLiteral("Ana"), c.nivel);
        env.login(QStringLiteral("Ana"));
        // When ex1 is absent no row is written: the "absent" case.
        if (c.ex1)
            env.setRight(101, c.ex1, c.ex2);
        Rights &r = env.session().rights();
        // Traced for Ex1 2, Ex2 3 and level 2: the level reaches Ex1 but not Ex2, so access is
        // BrowseOnly and every mask comes back as 15. With Ex1 3 the same level is Hidden, yet the
        // masks keep their inputs.
        EXPECT_EQ(r.access(101), c.access) << c.nivel;
        EXPECT_EQ(r.navigatorMask(101), c.mask511);
        EXPECT_EQ(r.navigatorMask(101, 463), c.mask463);
        EXPECT_EQ(r.navigatorMask(101, 415), c.mask415);
        // Only a refusal shows a message; an allowed check shows nothing.
        EXPECT_EQ(r.ComprobarProceso(101), c.allowed);
        if (c.allowed)
            EXPECT_TRUE(env.msg().shown().empty());
        else
            EXPECT_EQ(env.msg().last(), QStringLiteral("Usuario no autorizado para este proceso"));
    }
}

// Rights changed at another workstation: the work itself reads them as stored when it runs, and
// the menus and windows read them again at the next login.
TEST(Rights, ChangedAtAnotherWorkstationTheyHoldForTheWorkAtOnceAndForTheWindowsAtTheNextLogin)
{
    test::TestEnv env;
    // The session opens the shared file as its main database. The second connection below plays
    // the other workstation.
    test::SharedDatabase shared(test::SharedDatabase::Kind::SqliteFile, env.session().schema());
    Session &s = env.session();
    s.useMainDatabase(shared.config());
    s.openMain();
    env.addUser(QStringLiteral("Pepe"), 3);
    env.login(QStringLiteral("Pepe"));
    s.procesos().open();
    const auto elsewhere = shared.connect();
    const auto change = [&](const char *sql) { execute(*elsewhere, QString::fromUtf8(sql)); };
    // Checks process 915 in modifying or reading mode; a UserError refusal becomes false.
    const auto works = [&](bool modifies) {
        try {
            requireProcess(s, 915, modifies);
            return true;
        } catch (const UserError &) {
            return false;
        }
    };
    // No Descri row for 915 yet, so modifying is allowed and access is Full.
    EXPECT_TRUE(works(true));
    EXPECT_EQ(s.rights().access(915), Access::Full);

    // Ex1 0 admits any level, while Ex2 5 is above the user's level 3, so only reading still
    // passes.
    change("INSERT INTO Descri (PR, Ex1, Ex2) VALUES (915, 0, 5)");   // modifying reserved to level 5
    EXPECT_FALSE(works(true));
    EXPECT_TRUE(works(false));
    env.login(QStringLiteral("Pepe"));   // again, on this workstation
    // Only after the new login does access show the row as BrowseOnly.
    EXPECT_EQ(s.rights().access(915), Access::BrowseOnly);

    // Ex1 2 still admits level 3.
    change("UPDATE Descri SET Ex1 = 2 WHERE PR = 915");
    EXPECT_TRUE(works(false));
    // Without a new login the lowered level already refuses the work: level 1 is below Ex1 2.
    change("UPDATE Usuarios SET Nivel = 1 WHERE Usuario = 'Pepe'");   // Pepe's level lowered
    EXPECT_FALSE(works(false));
    change("UPDATE Usuarios SET Nivel = 3 WHERE Usuario = 'Pepe'");
    EXPECT_TRUE(works(false));
    // Deleting the user refuses the work, although the session still holds the login.
    change("DELETE FROM Usuarios WHERE Usuario = 'Pepe'");   // Pepe removed
    EXPECT_FALSE(works(false));
}
