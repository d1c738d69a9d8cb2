/*
 * Hands links and mail drafts to the desktop, both through one launcher lambda around
 * QDesktopServices::openUrl.
 */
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

bool openMailDraftOnDesktop(const QString &subject, const QString &body)
{
    // The two-argument arg() fills both markers in one pass, so percent codes in the encoded
    // subject, such as %20, are not read as markers.
    const QString mail = QStringLiteral("mailto:?subject=%1&body=%2")
                             .arg(QString::fromLatin1(QUrl::toPercentEncoding(subject)),
                                  QString::fromLatin1(QUrl::toPercentEncoding(body)));
    return desktopUrlLauncher()(QUrl(mail, QUrl::StrictMode));
}

} // namespace vexo
