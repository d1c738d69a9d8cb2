#include "services/dev/feature_test_user_info_rows.h"

#include "services/dev/feature_test_secrets.h"

namespace vexo {

namespace {

const QString kEmpty = QStringLiteral("（空）");

FeatureTestUserInfoRow copied(const QString &label, const QString &value, const QString &emptyName)
{
    return {label, value, kEmpty, value, emptyName + QStringLiteral(" 为空")};
}

FeatureTestUserInfoRow plain(const QString &label, const QString &value)
{
    return {label, value, kEmpty, std::nullopt, {}};
}

} // namespace

QString FeatureTestUserInfoRows::versionText(const QString &version, const QString &buildNumber)
{
    QStringList parts;
    if (!version.trimmed().isEmpty())
        parts << version.trimmed();
    if (!buildNumber.trimmed().isEmpty())
        parts << QStringLiteral("build ") + buildNumber.trimmed();
    return parts.join(QStringLiteral(" / "));
}

QList<FeatureTestUserInfoCard> FeatureTestUserInfoRows::build(const FeatureTestUserInfoSnapshot &snapshot)
{
    using Layout = FeatureTestSecrets::Layout;
    const QString version = versionText(snapshot.appVersion, snapshot.buildNumber);
    const QString description = appEnvironmentSecondLine(snapshot.environment);
    FeatureTestUserInfoRow environment{QStringLiteral("environment"),
                                       appEnvironmentLabel(snapshot.environment) + QStringLiteral(" · ") + description,
                                       kEmpty, description, QStringLiteral("environment 为空")};
    QList<FeatureTestUserInfoCard> cards{
        {QStringLiteral("运行环境"),
         {copied(QStringLiteral("currentMarket"), QStringLiteral("domestic"), QStringLiteral("currentMarket")),
          environment, plain(QStringLiteral("platform"), QStringLiteral("windows · platformType=5")),
          copied(QStringLiteral("appVersion"), version, QStringLiteral("appVersion")),
          copied(QStringLiteral("timezone"), snapshot.timezone, QStringLiteral("timezone")),
          copied(QStringLiteral("accept-language"), snapshot.acceptLanguage, QStringLiteral("accept-language"))}}};

    const std::optional<UserSession> &session = snapshot.session;
    const QString token = session ? FeatureTestSecrets::maskSecret(session->userToken) : QString();
    cards.append({QStringLiteral("登录会话"),
                  {plain(QStringLiteral("signedIn"), session ? QStringLiteral("true") : QStringLiteral("false")),
                   copied(QStringLiteral("userId"), session ? session->userId : QString(), QStringLiteral("userId")),
                   copied(QStringLiteral("userNickname"), session ? session->userNickname.value_or(QString()) : QString(),
                          QStringLiteral("userNickname")),
                   copied(QStringLiteral("userToken（脱敏）"), token, QStringLiteral("userToken")),
                   plain(QStringLiteral("businessType"), session ? QString::number(session->businessType) : QString()),
                   plain(QStringLiteral("platformType"), session ? QString::number(session->platformType) : QString())}});

    cards.append({QStringLiteral("设备 / 推送"),
                  {{QStringLiteral("calendarDeviceId"), snapshot.calendarDeviceId,
                    QStringLiteral("（未获取到，Windows 可能为空）"), snapshot.calendarDeviceId,
                    QStringLiteral("calendarDeviceId 为空")},
                   {QStringLiteral("deviceToken（推送）"), snapshot.deviceToken.value_or(QString()),
                    QStringLiteral("（Windows 当前为 noop）"), snapshot.deviceToken.value_or(QString()),
                    QStringLiteral("deviceToken 为空")}}});

    cards.append({QStringLiteral("公共请求头（HttpManager.syncHeaders）"),
                  {{QStringLiteral("headers.json"), FeatureTestSecrets::headersJson(snapshot.headers, Layout::indented),
                    kEmpty, FeatureTestSecrets::headersJson(snapshot.headers, Layout::compact),
                    QStringLiteral("headers 为空")}}});

    if (session)
        cards.append({QStringLiteral("session.json"),
                      {{QStringLiteral("raw"), FeatureTestSecrets::sessionJson(*session, Layout::indented), kEmpty,
                        FeatureTestSecrets::sessionJson(*session, Layout::compact), QStringLiteral("session 为空")}}});
    return cards;
}

} // namespace vexo
