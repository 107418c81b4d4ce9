#include <gtest/gtest.h>

#include "platform/password.h"
#include "platform/session.h"
#include "support/test_env.h"

using namespace ravelmon;

// The guarded deletions and the login share this check: the stored hash of the named user,
// never another user's, and nothing for nobody.
TEST(TypedPassword, IsCheckedAgainstTheLoggedInUsersOwnHash)
{
    test::TestEnv env;
    env.addUser(QStringLiteral("Ana"), 5, QStringLiteral("secreta"));
    env.addUser(QStringLiteral("Luis"), 1, QStringLiteral("suya"));
    env.addUser(QStringLiteral("O'Brien"), 1, QStringLiteral("clave"));
    Session &s = env.session();

    EXPECT_FALSE(typedPasswordIsCurrentUsers(s, QStringLiteral("secreta")));   // nobody logged in
    env.login(QStringLiteral("Ana"));
    const struct {
        const char *typed;
        bool accepted;
    } cases[] = {
        {"secreta", true}, {"Secreta", false}, {"secreta ", false}, {"suya", false}, {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(typedPasswordIsCurrentUsers(s, QString::fromUtf8(c.typed)), c.accepted) << c.typed;

    EXPECT_TRUE(typedPasswordIsUsers(env.db(), QStringLiteral("O'Brien"), QStringLiteral("clave")));
    EXPECT_FALSE(typedPasswordIsUsers(env.db(), QStringLiteral("ana"), QStringLiteral("secreta")));   // names match exactly
    EXPECT_FALSE(typedPasswordIsUsers(env.db(), QStringLiteral("Nadie"), QStringLiteral("secreta")));
    EXPECT_FALSE(typedPasswordIsUsers(env.db(), QString(), QString()));
}
