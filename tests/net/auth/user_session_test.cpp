#include "services/auth/user_session.h"

#include <gtest/gtest.h>

using namespace vexo;

// The name the shell shows for the user: their nickname, else the product's fallback name. The
// user id is an account number, never a name.
TEST(UserSessionDisplayName, NicknameElseTheFallbackNameNeverTheUserId)
{
    const struct
    {
        std::optional<QString> nickname;
        QString shown;
    } cases[] = {
        {QStringLiteral(" Ann "), QStringLiteral("Ann")},
        {std::nullopt, QStringLiteral("Vexo_User")},
        {QString(), QStringLiteral("Vexo_User")},
        {QStringLiteral("   "), QStringLiteral("Vexo_User")},
    };
    for (const auto &c : cases) {
        UserSession session;
        session.userId = QStringLiteral("10001");
        session.userNickname = c.nickname;
        EXPECT_EQ(session.displayName(), c.shown) << c.nickname.value_or(QStringLiteral("<none>")).toStdString();
    }
}
