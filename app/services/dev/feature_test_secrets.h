#pragma once

#include "network/http_types.h"
#include "services/auth/user_session.h"

#include <QString>

namespace vexo {

// What the user-information test page shows of the session and the common headers, and what its
// copy buttons put on the clipboard. The token is a live credential: it leaves this page masked
// whether shown or copied, since the clipboard is readable by every other program.
class FeatureTestSecrets
{
public:
    enum class Layout { compact, indented };

    // Trimmed; empty stays empty; up to 12 code units become eight bullets; longer keeps the
    // first 6 and the last 4 around "…".
    [[nodiscard]] static QString maskSecret(const QString &value);
    // UserSession::toJson with "userToken" masked.
    [[nodiscard]] static QString sessionJson(const UserSession &session, Layout layout);
    // The headers in their order, with the value of "x-user-token" masked; none gives "{}".
    [[nodiscard]] static QString headersJson(const HttpHeaders &headers, Layout layout);
};

} // namespace vexo
