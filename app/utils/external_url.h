#pragma once

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace vexo {

// Hands a URL to the desktop (default browser or mail client). Returns the desktop's answer.
using ExternalUrlLauncher = std::function<bool(const QUrl &url)>;

// Which schemes may leave the app. Outside input only ever reaches the shell as http or https,
// and as mailto where a mail link is meant.
enum class ExternalUrlKind
{
    Web,
    WebOrMail,
    // A sign-in or consent page: https only, plain http only on this machine (a local gateway).
    SignIn,
};

[[nodiscard]] bool isOpenableExternalUrl(const QUrl &url, ExternalUrlKind kind = ExternalUrlKind::Web);

// False for none, blank, unparseable, scheme-less or disallowed addresses (logged, never opened);
// otherwise the launcher's answer.
bool openExternalUrl(const ExternalUrlLauncher &launcher, const std::optional<QString> &text,
                     ExternalUrlKind kind = ExternalUrlKind::Web);

} // namespace vexo
