#include "widgets/desktop_url_launcher.h"

#include <QDesktopServices>

namespace vexo {

ExternalUrlLauncher desktopUrlLauncher()
{
    return [](const QUrl &url) { return QDesktopServices::openUrl(url); };
}

bool openExternalUrlOnDesktop(const std::optional<QString> &text, ExternalUrlKind kind)
{
    return openExternalUrl(desktopUrlLauncher(), text, kind);
}

} // namespace vexo
