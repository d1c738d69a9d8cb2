#pragma once

#include <QSslConfiguration>

#include <optional>

namespace vexo {

// Environment setting naming a PEM file of certificates the app trusts besides the system's (the
// loopback certificate of a local stand-in). Nothing else is ever trusted extra.
inline constexpr char kExtraCaFileVariable[] = "VEXO_EXTRA_CA_FILE";

// The TLS settings of the app's requests when the setting names a readable file of certificates:
// the default ones with those added as authorities. None otherwise, so requests keep the default.
// Reads the file; call once per client, not per request.
[[nodiscard]] std::optional<QSslConfiguration> extraTrustConfiguration();

} // namespace vexo
