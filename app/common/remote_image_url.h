#pragma once

#include <QString>

#include <optional>

namespace vexo {

// A remote picture's address when it may be fetched: https with a host, trimmed; else none.
[[nodiscard]] std::optional<QString> secureRemoteImageUrl(const QString &url);

} // namespace vexo
