#include "common/remote_image_url.h"

#include <QUrl>

namespace vexo {

std::optional<QString> secureRemoteImageUrl(const QString &url)
{
    const QString trimmed = url.trimmed();
    if (!trimmed.startsWith(QLatin1StringView("https://"), Qt::CaseInsensitive))
        return std::nullopt;
    const QUrl parsed(trimmed, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty())
        return std::nullopt;
    return trimmed;
}

} // namespace vexo
