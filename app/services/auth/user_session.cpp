/*
 * Converts a session to and from JSON. Writing goes through the ordered list of jsonFields(), and
 * fromJson() reads the same keys, fills gaps with defaults and refuses a result that could not
 * identify or authenticate a user.
 */
#include "services/auth/user_session.h"

#include "app/app_constant.h"
#include "common/json_read.h"
#include "network/api_service.h"

namespace vexo {

QString UserSession::displayName() const
{
    return AppConstant::resolveDisplayNickname(userNickname);
}

QList<QPair<QString, QJsonValue>> UserSession::jsonFields() const
{
    // A missing nickname is written as null, so the key is present either way.
    return {{QStringLiteral("userId"), userId},
            {QStringLiteral("businessType"), businessType},
            {QStringLiteral("platformType"), platformType},
            {QStringLiteral("userToken"), userToken},
            {QStringLiteral("userNickname"), userNickname ? QJsonValue(*userNickname) : QJsonValue(QJsonValue::Null)}};
}

QString UserSession::toJson() const
{
    return orderedJsonObject(jsonFields());
}

std::optional<QString> UserSession::_optionalString(const json::WireValue &value)
{
    return json::trimmedTextOrNone(value);
}

std::optional<UserSession> UserSession::fromJson(const json::WireValue &json)
{
    UserSession session;
    session.userId = _optionalString(json::at(json, "userId")).value_or(QString());
    session.userToken = _optionalString(json::at(json, "userToken")).value_or(QString());
    const auto intOf = [&](const char *key, int fallback) {
        const json::WireValue value = json::at(json, key);
        // Only an absent value takes the fallback; a present one is cut to a whole number, even
        // when that gives 0.
        return json::isAbsent(value) ? fallback : int(json::truncatedInteger(value));
    };
    session.businessType = intOf("businessType", 1);
    session.platformType = intOf("platformType", 5);
    session.userNickname = _optionalString(json::at(json, "userNickname"));
    // The texts were trimmed above, so a token of blanks is empty here and yields no session.
    if (!session.isValid() || session.userToken.isEmpty())
        return std::nullopt;
    return session;
}

} // namespace vexo
