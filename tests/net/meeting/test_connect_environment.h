/*
 * Gives the connect step its headers, its session rule and its credential rule, all steered by
 * public fields that a test may change between connects. The header list is built anew on each
 * call from userId and userToken, so clearing either one makes the next connect look signed out,
 * and missingSessionCalls counts how often that was reported.
 */
#pragma once

#include "network/http_interceptors.h"
#include "network/websocket_connector.h"

#include <optional>

namespace vexo::test {

// Common headers of a signed-in (or signed-out) user; paths under "/quarnasst-" need a session.
class TestConnectEnvironment : public WebSocketConnectEnvironment
{
public:
    QString userId = QStringLiteral("u-42");
    QString userToken = QStringLiteral("token-42");
    int missingSessionCalls = 0;

    HeaderList handshakeHeaders(const HeaderList &extra) override
    {
        HeaderList headers{{QStringLiteral("x-platform-type"), QStringLiteral("5")},
                           {QStringLiteral("x-client-type"), QStringLiteral("windows")}};
        if (!userId.isEmpty())
            headers.append({QStringLiteral("x-user-id"), userId});
        if (!userToken.isEmpty())
            headers.append({QStringLiteral("x-user-token"), userToken});
        for (const auto &header : extra) {
            // A caller's x-user-id is dropped in whatever case it is written, even when userId is
            // empty. Other extras are appended as they are, so a repeated name stays in the list
            // twice.
            if (header.first.compare(QStringLiteral("x-user-id"), Qt::CaseInsensitive) != 0)
                headers.append(header);
        }
        return headers;
    }
    bool requiresUserSession(const QString &path) const override { return path.startsWith(QStringLiteral("/quarnasst-")); }
    bool hasUserCredentials(const HeaderList &headers) const override
    {
        bool id = false;
        bool token = false;
        for (const auto &[name, value] : headers) {
            // Both flags only ever turn true, so a later blank duplicate cannot undo a filled
            // header. A value of spaces alone counts as absent.
            id = id || (name.compare(QStringLiteral("x-user-id"), Qt::CaseInsensitive) == 0 && !value.trimmed().isEmpty());
            token = token || (name.compare(QStringLiteral("x-user-token"), Qt::CaseInsensitive) == 0 && !value.trimmed().isEmpty());
        }
        return id && token;
    }
    void handleMissingUserSession(const QString &) override { ++missingSessionCalls; }
    // Where credentials may go; unset, every URL counts as the gateway's.
    std::optional<QUrl> origin;
    bool mayCarryCredentials(const QUrl &url) const override { return !origin || isSameOrigin(url, *origin); }
};

} // namespace vexo::test
