#include "services/auth/user_session.h"

#include "app/app_constant.h"
#include "common/json_read.h"
#include "network/api_service.h"

namespace vexo {

QString UserSession::displayName() const
{
    return AppConstant::resolveDisplayNickname(userNickname);
}

QString UserSession::toJson() const
{
    return orderedJsonObject({{QStringLiteral("userId"), userId},
                              {QStringLiteral("businessType"), businessType},
                              {QStringLiteral("platformType"), platformType},
                              {QStringLiteral("userToken"), userToken},
                              {QStringLiteral("userNickname"),
                               userNickname ? QJsonValue(*userNickname) : QJsonValue(QJsonValue::Null)}});
}

std::optional<QString> UserSession::_optionalString(const QJsonValue &value)
{
    return json::trimmedTextOrNone(QCborValue::fromJsonValue(value));
}

std::optional<UserSession> UserSession::fromJson(const QJsonObject &json)
{
    UserSession session;
    session.userId = _optionalString(json.value(QStringLiteral("userId"))).value_or(QString());
    session.userToken = _optionalString(json.value(QStringLiteral("userToken"))).value_or(QString());
    const auto intOf = [&](const char *key, int fallback) {
        const QCborValue value = QCborValue::fromJsonValue(json.value(QLatin1String(key)));
        return json::isAbsent(value) ? fallback : int(json::truncatedInteger(value));
    };
    session.businessType = intOf("businessType", 1);
    session.platformType = intOf("platformType", 5);
    session.userNickname = _optionalString(json.value(QStringLiteral("userNickname")));
    if (!session.isValid() || session.userToken.isEmpty())
        return std::nullopt;
    return session;
}

} // namespace vexo
