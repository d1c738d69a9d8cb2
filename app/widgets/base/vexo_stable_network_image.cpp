/*
 * Gives a picture URL and scale an identity built on a stable key.
 */
#include "widgets/base/vexo_stable_network_image.h"

#include "utils/media_url_cache_keys.h"

namespace vexo {

// The key reads m_url, initialized first, because url is already moved from.
VexoStableNetworkImage::VexoStableNetworkImage(QString url, double scale)
    : m_url(std::move(url))
    , m_scale(scale)
    , m_stableKey(mediaUrlImageCacheKey(m_url))
{
}

QString VexoStableNetworkImage::toString() const
{
    return QStringLiteral("VexoStableNetworkImage(\"%1\", scale: %2)").arg(m_stableKey).arg(m_scale, 0, 'f', 1);
}

} // namespace vexo
