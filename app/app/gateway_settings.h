#pragma once

#include "app/app_environment.h"

#include <QString>

#include <array>
#include <optional>

namespace vexo {

// The gateway base URLs and web front-end URLs of the four environments. They are settings, read
// from "gateways.json" in the config folder; VEXO_GATEWAY_URL replaces all four gateway URLs and
// VEXO_FRONTEND_URL all four front-end URLs:
//   {"gateways": {"pro": "https://...", "canal": ..., "pre": ..., "dev": ...},
//    "frontends": {"pro": "https://host/path", ...},
//    "geocode": {"baseUrl": "https://...", "key": "..."},
//    "support": {"email": "..."}}
struct GatewaySettings
{
    static inline const char *kOverrideVariable = "VEXO_GATEWAY_URL";
    static inline const char *kFrontendOverrideVariable = "VEXO_FRONTEND_URL";

    std::array<QString, 4> gateways;  // by environment; empty when not configured
    std::array<QString, 4> frontends; // by environment; empty when not configured
    // The reverse-geocoding web service and its key; empty when not configured.
    QString geocodeBaseUrl;
    QString geocodeKey;
    // The support address the feedback page shows when the server names none; empty when not configured.
    QString supportEmail;

    [[nodiscard]] QString gateway(AppEnvironment environment) const { return gateways[size_t(environment)]; }
    [[nodiscard]] QString frontend(AppEnvironment environment) const { return frontends[size_t(environment)]; }
    // The host of the environment's web front-end.
    [[nodiscard]] QString shareHost(AppEnvironment environment) const;
    // Scheme, host and port of the environment's web front-end ("https://web.example",
    // "http://127.0.0.1:5000"); empty when not configured.
    [[nodiscard]] QString shareOrigin(AppEnvironment environment) const;

    // The settings file (when present) with the environment overrides applied. Invalid entries are
    // logged and left empty.
    [[nodiscard]] static GatewaySettings load(const QString &filePath, const std::optional<QString> &overrideUrl,
                                              const std::optional<QString> &frontendOverrideUrl = std::nullopt);
    // load() of the config folder's file and the process environment.
    [[nodiscard]] static GatewaySettings loadForProcess();
    [[nodiscard]] static QString defaultFilePath();
    // A gateway base URL as stored: http(s), a host, no path, no trailing slash; empty when unusable.
    [[nodiscard]] static QString normaliseGatewayUrl(const QString &text);
};

} // namespace vexo
