#include <gtest/gtest.h>

#include "platform/rights.h"
#include "support/test_env.h"

using namespace ravelmon;

TEST(Rights, AccessTestAndWindowMasks)
{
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
        test::TestEnv env;
        env.addUser(QStringLiteral("Ana"), c.nivel);
        env.login(QStringLiteral("Ana"));
        if (c.ex1)
            env.setRight(101, c.ex1, c.ex2);
        Rights &r = env.session().rights();
        EXPECT_EQ(r.access(101), c.access) << c.nivel;
        EXPECT_EQ(r.navigatorMask(101), c.mask511);
        EXPECT_EQ(r.navigatorMask(101, 463), c.mask463);
        EXPECT_EQ(r.navigatorMask(101, 415), c.mask415);
        EXPECT_EQ(r.ComprobarProceso(101), c.allowed);
        if (c.allowed)
            EXPECT_TRUE(env.msg().shown().empty());
        else
            EXPECT_EQ(env.msg().last(), QStringLiteral("Usuario no autorizado para este proceso"));
    }
}
