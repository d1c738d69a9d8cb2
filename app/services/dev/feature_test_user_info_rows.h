#pragma once

#include "app/app_environment.h"
#include "generated/l10n.h"
#include "network/http_types.h"
#include "services/auth/user_session.h"

#include <QList>
#include <QString>

#include <optional>

namespace vexo {

// What the user-information test page knows when it builds: read afresh (session, environment,
// zone, language) or gathered by its last reload (version, build, device ids, headers).
struct FeatureTestUserInfoSnapshot
{
    std::optional<UserSession> session;
    AppEnvironment environment = AppEnvironment::pro;
    QString timezone;
    QString acceptLanguage;
    QString appVersion;
    QString buildNumber;
    std::optional<QString> deviceToken;
    QString calendarDeviceId;
    HttpHeaders headers;
};

// What the page's reload gathers, one after the other: kept until the next reload that succeeds.
struct FeatureTestUserInfoGathered
{
    QString appVersion;
    QString buildNumber;
    std::optional<QString> deviceToken;
    QString calendarDeviceId;
    HttpHeaders headers;
};

struct FeatureTestUserInfoRow
{
    QString label;
    QString value; // blank shows the placeholder
    QString placeholder;
    std::optional<QString> copyText; // none: the row has no copy button
    QString emptyMessage;
};

struct FeatureTestUserInfoCard
{
    QString title;
    QList<FeatureTestUserInfoRow> rows;
};

// The page's cards in their order. Field names stay as the code names them; titles, placeholders
// and messages are the window's texts.
class FeatureTestUserInfoRows
{
public:
    [[nodiscard]] static QList<FeatureTestUserInfoCard> build(const FeatureTestUserInfoSnapshot &snapshot, const S &s);
    // The environment's name in the window's language.
    [[nodiscard]] static QString environmentLabel(AppEnvironment environment, const S &s);
    // The version and "build N", those that are not empty, joined by " / ".
    [[nodiscard]] static QString versionText(const QString &version, const QString &buildNumber);
};

} // namespace vexo
