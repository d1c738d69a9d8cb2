#pragma once

#include "network/http_types.h"

#include <functional>

namespace vexo {

// The eight common headers of every gateway request, and the rule that keeps callers from replacing them.
// One per HTTP client owner (engine instance); UI thread only.
class CommonRequestHeaders
{
public:
    // Where the header values come from; each may be empty (then its value counts as empty).
    struct Sources
    {
        std::function<QString()> languageTag;     // AcceptLanguage.current
        std::function<QString()> timeZone;        // the device's time-zone id
        std::function<QString()> userId;          // stored signed-in user id
        std::function<QString()> userToken;       // stored signed-in user token
        std::function<QString()> appVersion;      // the platform's application version
    };

    static inline const QString kPlatformType = QStringLiteral("x-platform-type");
    static inline const QString kClientType = QStringLiteral("x-client-type");
    static inline const QString kClientVer = QStringLiteral("x-client-ver");
    static inline const QString kAcceptLanguage = QStringLiteral("accept-language");
    static inline const QString kUserId = QStringLiteral("x-user-id");
    static inline const QString kUserToken = QStringLiteral("x-user-token");
    static inline const QString kUserTimezone = QStringLiteral("x-user-timezone");
    static inline const QString kEnvironmentRegion = QStringLiteral("X-Environment-Region");

    explicit CommonRequestHeaders(Sources sources = {});

    [[nodiscard]] QString clientVer() const { return m_clientVer; }
    // Asks the platform again; an empty or failing answer keeps the previous version.
    void refreshClientVersionCache();
    // The header map from the current sources.
    [[nodiscard]] HttpHeaders build() const;

    // The header map of the table, in its order; empty ids, tokens and time zones are left out.
    [[nodiscard]] static HttpHeaders buildSync(const QString &languageTag, const QString &clientVer,
                                               const QString &timeZone, const QString &userId,
                                               const QString &userToken);
    // A copy of the common headers plus each extra header, in order, unless it names a protected header.
    [[nodiscard]] static HttpHeaders mergeExtra(const HttpHeaders &common, const HttpHeaders &extra);
    [[nodiscard]] static bool isProtected(const QString &name);
    // Replaces or appends one header, compared without regard to case.
    static void set(HttpHeaders &headers, const QString &name, const QString &value);
    static void remove(HttpHeaders &headers, const QString &name);

private:
    Sources m_sources;
    QString m_clientVer = QStringLiteral("0.0.0");
};

} // namespace vexo
