#pragma once

#include "generated/l10n.h"
#include "network/http_types.h"
#include "services/auth/user_session.h"
#include "services/dev/feature_test_user_info_rows.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace vexo {

// What the push diagnostics page shows: the host's last diagnostics, the outcome of the last
// channel request, and the context the app reports to its own server.
struct FeatureTestWnsState
{
    QVariantMap diagnostics;
    std::optional<QString> resultUri;
    std::optional<QString> resultError;
    std::optional<QDateTime> requestedAt;
    bool busy = false;
    std::optional<UserSession> session;
    HttpHeaders headers;
};

// The page's cards in their order. Row labels that are field names stay as the code names them.
class FeatureTestWnsRows
{
public:
    [[nodiscard]] static QList<FeatureTestUserInfoCard> build(const FeatureTestWnsState &state, const S &s);
    // A diagnostics value as text: none empty, booleans "true"/"false", the rest in their plain form.
    [[nodiscard]] static QString valueText(const QVariant &value);
    // Local date and time with milliseconds, microseconds only when there are any, no zone.
    [[nodiscard]] static QString requestedAtText(const QDateTime &at);
};

} // namespace vexo
