#pragma once

#include "network/http_types.h"

namespace vexo {

// Which requests need a signed-in user, and whether a header set carries one.
struct AuthSessionRequirement
{
    // Looks only at the part before the first "?": account sign-in paths never need a user;
    // other gateway service paths ("/quarnasst-...", ".../grpc-central-provider/...") do.
    [[nodiscard]] static bool requiresUserSession(const QString &path);
    // "x-user-id" and "x-user-token" (names without regard to case, values trimmed) both present and not empty.
    [[nodiscard]] static bool hasUserCredentials(const HttpHeaders &headers);
};

} // namespace vexo
