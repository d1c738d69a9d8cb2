#pragma once

#include "app/app_market.h"

#include <QString>
#include <QStringList>
#include <QUrl>

namespace vexo {

// The app's own URL scheme and the callback URLs handed to the server for browser flows.
class DesktopCustomProtocol
{
public:
    [[nodiscard]] static QString resolveScheme(AppMarket market = resolveAppMarket());
    [[nodiscard]] static QString connectorOAuthReturnUri(AppMarket market = resolveAppMarket());
    // Sent with its placeholders unexpanded; the server fills them in.
    [[nodiscard]] static QString calendarOAuthSchemeTemplate(AppMarket market = resolveAppMarket());
    [[nodiscard]] static QString googleLoginCallbackScheme(AppMarket market = resolveAppMarket());
    [[nodiscard]] static QString appleLoginCallbackScheme(AppMarket market = resolveAppMarket());
};

// The hosts the app's callbacks use: the sign-in, connector and calendar flows.
[[nodiscard]] const QStringList &knownCallbackHosts();
// A URL the app may act on: the market's own scheme and one of the known callback hosts. Anything else
// that reaches the app (another scheme, another host) wakes no flow.
[[nodiscard]] bool isAppCallbackUrl(const QUrl &url, AppMarket market = resolveAppMarket());

// Which flow a callback URL belongs to; each listener asks only its own question.
[[nodiscard]] bool isGoogleLoginCallback(const QUrl &url);
[[nodiscard]] bool isAppleLoginCallback(const QUrl &url);
[[nodiscard]] bool isConnectorOAuthCallback(const QUrl &url);
[[nodiscard]] bool isCalendarOAuthCallback(const QUrl &url);

// The flows whose listeners take a callback URL ("google-login", "apple-login", "connector",
// "calendar"), in that order; empty when none does. For diagnostics: no part of the URL is kept.
[[nodiscard]] QStringList callbackFlowsOf(const QUrl &url);

// The trimmed query parameter, empty when absent.
[[nodiscard]] QString callbackQueryValue(const QUrl &url, const QString &name);

// Whether a callback carrying `urlToken` may settle an attempt that knows `pendingToken`: a token-less
// callback or an attempt without a token always may; two different tokens never.
[[nodiscard]] bool callbackTokenMatches(const QString &urlToken, const QString &pendingToken);

} // namespace vexo
