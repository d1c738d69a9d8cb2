/*
 * Decides from the path alone whether a request needs a signed-in user, and from the headers
 * whether it carries one.
 */
#include "network/auth_session_requirement.h"

namespace vexo {

bool AuthSessionRequirement::requiresUserSession(const QString &path)
{
    // Without a "?" indexOf gives -1, and left(-1) keeps the whole path.
    const QStringView head = QStringView(path).left(path.indexOf(QLatin1Char('?')));
    static const QString open[] = {QStringLiteral("/quarnasst-account/mobile-captchas"),
                                   QStringLiteral("/quarnasst-account/auth/"),
                                   QStringLiteral("/quarnasst-account/tokens")};
    // The open paths go first, since they also begin with "/quarnasst-" and would otherwise match
    // the rule below.
    for (const QString &prefix : open) {
        if (head.contains(prefix))
            return false;
    }
    return head.startsWith(QLatin1String("/quarnasst-")) || head.contains(QLatin1String("/grpc-central-provider/"));
}

bool AuthSessionRequirement::hasUserCredentials(const HttpHeaders &headers)
{
    const auto present = [&](const QString &name) {
        const auto value = headerValue(headers, name);
        return value && !value->trimmed().isEmpty();
    };
    return present(QStringLiteral("x-user-id")) && present(QStringLiteral("x-user-token"));
}

} // namespace vexo
