#pragma once

#include "network/http_types.h"
#include "services/private_cloud/private_cloud_capacity.h"

#include <qcoro/qcorotask.h>

#include <optional>
#include <variant>

namespace vexo {

class HttpManager;

// The capacity, the server's refusal, or the HTTP client's own failure.
struct PrivateCloudCapacityResult
{
    std::optional<PrivateCloudCapacity> capacity;
    std::optional<PrivateCloudApiError> apiError;
    std::optional<HttpError> httpError;

    [[nodiscard]] bool ok() const { return capacity.has_value(); }
    [[nodiscard]] QString describe() const;
};

// The user's cloud-storage figures from the gateway. UI thread (the HTTP client's).
class PrivateCloudRepository
{
public:
    static inline const QString kCapacityPath =
        QStringLiteral("/quarnasst-management/api/v0/private-cloud/space/capacity/info");

    explicit PrivateCloudRepository(HttpManager &http) : m_http(http) {}

    // "userId" goes out only when present and not empty.
    QCoro::Task<PrivateCloudCapacityResult> fetchSpaceCapacity(std::optional<QString> userId);

    // "0", "OK" or "200" after trimming and upper-casing; a missing code is no success.
    [[nodiscard]] static bool isSuccess(const json::WireValue &envelope);
    // The answer's envelope; anything but an object reads as one without a code.
    [[nodiscard]] static PrivateCloudCapacityResult readAnswer(const json::WireValue &envelope);

private:
    HttpManager &m_http;
};

} // namespace vexo
