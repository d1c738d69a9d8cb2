/*
 * Turns a snapshot of the app's state into the cards and rows of a test page, with labels and
 * placeholder texts from the localised strings. Each row pairs the text to show with an optional
 * text to copy, and the two can differ. The session token passes through FeatureTestSecrets before
 * it enters a row, so neither text holds it in full.
 */
#include "services/dev/feature_test_user_info_rows.h"

#include "services/dev/feature_test_secrets.h"

namespace vexo {

namespace {

// Shows and copies the same value. emptyName goes into the message for an empty copy text, and can
// differ from the label when that is localised, as in the token row.
FeatureTestUserInfoRow copied(const S &s, const QString &label, const QString &value, const QString &emptyName)
{
    return {label, value, s.devUserInfoEmpty(), value, s.devUserInfoValueEmpty(emptyName)};
}

// The missing copy text marks a row with nothing to copy, which is not the same as a copy text
// that happens to be empty.
FeatureTestUserInfoRow plain(const S &s, const QString &label, const QString &value)
{
    return {label, value, s.devUserInfoEmpty(), std::nullopt, {}};
}

} // namespace

QString FeatureTestUserInfoRows::environmentLabel(AppEnvironment environment, const S &s)
{
    // Having no default label lets the compiler warn when an enumerator is not handled; a value
    // outside the enum falls through to an empty label.
    switch (environment) {
    case AppEnvironment::pro: return s.devEnvironmentPro();
    case AppEnvironment::canal: return s.devEnvironmentCanal();
    case AppEnvironment::pre: return s.devEnvironmentPre();
    case AppEnvironment::dev: return s.devEnvironmentDev();
    }
    return {};
}

QString FeatureTestUserInfoRows::versionText(const QString &version, const QString &buildNumber)
{
    // Blank parts are left out together with their separator: 1.2.0 and 45 give "1.2.0 / build
    // 45", a blank version gives "build 45", and two blanks give an empty text, for which the row
    // has its placeholder.
    QStringList parts;
    if (!version.trimmed().isEmpty())
        parts << version.trimmed();
    if (!buildNumber.trimmed().isEmpty())
        parts << QStringLiteral("build ") + buildNumber.trimmed();
    return parts.join(QStringLiteral(" / "));
}

QList<FeatureTestUserInfoCard> FeatureTestUserInfoRows::build(const FeatureTestUserInfoSnapshot &snapshot, const S &s)
{
    using Layout = FeatureTestSecrets::Layout;
    const QString version = versionText(snapshot.appVersion, snapshot.buildNumber);
    const QString description = appEnvironmentSecondLine(snapshot.environment);
    // Built by hand because the two texts differ: the row shows the label and the description, but
    // copies the description alone.
    FeatureTestUserInfoRow environment{QStringLiteral("environment"),
                                       environmentLabel(snapshot.environment, s) + QStringLiteral(" · ") + description,
                                       s.devUserInfoEmpty(), description,
                                       s.devUserInfoValueEmpty(QStringLiteral("environment"))};
    // The market and platform rows hold fixed texts; the other rows of this card come from the
    // snapshot.
    QList<FeatureTestUserInfoCard> cards{
        {s.devUserInfoRuntimeCard(),
         {copied(s, QStringLiteral("currentMarket"), QStringLiteral("domestic"), QStringLiteral("currentMarket")),
          environment, plain(s, QStringLiteral("platform"), QStringLiteral("windows · platformType=5")),
          copied(s, QStringLiteral("appVersion"), version, QStringLiteral("appVersion")),
          copied(s, QStringLiteral("timezone"), snapshot.timezone, QStringLiteral("timezone")),
          copied(s, QStringLiteral("accept-language"), snapshot.acceptLanguage, QStringLiteral("accept-language"))}}};

    const std::optional<UserSession> &session = snapshot.session;
    // Masked here, before the row is built, because copied() uses one value for both showing and
    // copying. Signed out, it stays empty.
    const QString token = session ? FeatureTestSecrets::maskSecret(session->userToken) : QString();
    // This card is present when signed out too: signedIn then reads false and the other values are
    // empty, so the two type numbers are not mistaken for a real 0.
    cards.append({s.devUserInfoSessionCard(),
                  {plain(s, QStringLiteral("signedIn"), session ? QStringLiteral("true") : QStringLiteral("false")),
                   copied(s, QStringLiteral("userId"), session ? session->userId : QString(), QStringLiteral("userId")),
                   copied(s, QStringLiteral("userNickname"), session ? session->userNickname.value_or(QString()) : QString(),
                          QStringLiteral("userNickname")),
                   copied(s, s.devUserInfoTokenLabel(), token, QStringLiteral("userToken")),
                   plain(s, QStringLiteral("businessType"), session ? QString::number(session->businessType) : QString()),
                   plain(s, QStringLiteral("platformType"), session ? QString::number(session->platformType) : QString())}});

    // These rows skip copied() because each has its own placeholder for a missing value. A missing
    // device token becomes an empty copy text, not an absent one, so the row keeps its message for
    // an empty copy.
    cards.append({s.devUserInfoDeviceCard(),
                  {{QStringLiteral("calendarDeviceId"), snapshot.calendarDeviceId, s.devUserInfoCalendarDeviceMissing(),
                    snapshot.calendarDeviceId, s.devUserInfoValueEmpty(QStringLiteral("calendarDeviceId"))},
                   {s.devUserInfoDeviceTokenLabel(), snapshot.deviceToken.value_or(QString()),
                    s.devUserInfoDeviceTokenNoop(), snapshot.deviceToken.value_or(QString()),
                    s.devUserInfoValueEmpty(QStringLiteral("deviceToken"))}}});

    // The page shows the indented layout while the copy gets the compact one; both come from the
    // same headers with the token masked.
    cards.append({s.devUserInfoHeadersCard(),
                  {{QStringLiteral("headers.json"), FeatureTestSecrets::headersJson(snapshot.headers, Layout::indented),
                    s.devUserInfoEmpty(), FeatureTestSecrets::headersJson(snapshot.headers, Layout::compact),
                    s.devUserInfoValueEmpty(QStringLiteral("headers"))}}});

    // The raw session card exists only when signed in, so the list has five cards then and four
    // otherwise.
    if (session)
        cards.append({QStringLiteral("session.json"),
                      {{QStringLiteral("raw"), FeatureTestSecrets::sessionJson(*session, Layout::indented),
                        s.devUserInfoEmpty(), FeatureTestSecrets::sessionJson(*session, Layout::compact),
                        s.devUserInfoValueEmpty(QStringLiteral("session"))}}});
    return cards;
}

} // namespace vexo
