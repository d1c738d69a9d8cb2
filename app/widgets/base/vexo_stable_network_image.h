#pragma once

#include <QHashFunctions>
#include <QString>

namespace vexo {

// Names a network picture in the window's memory image cache by its stable key, so two signed
// URLs of one stored object are one entry while a processed variant (a thumbnail) is another.
class VexoStableNetworkImage
{
public:
    explicit VexoStableNetworkImage(QString url, double scale = 1.0);

    [[nodiscard]] const QString &url() const { return m_url; }
    [[nodiscard]] double scale() const { return m_scale; }
    [[nodiscard]] const QString &stableKey() const { return m_stableKey; }
    // The key the memory cache files the picture under: same URL, scale 1.0.
    [[nodiscard]] VexoStableNetworkImage cacheKey() const { return VexoStableNetworkImage(m_url, 1.0); }
    // VexoStableNetworkImage("<stable key>", scale: 1.0)
    [[nodiscard]] QString toString() const;

    friend bool operator==(const VexoStableNetworkImage &a, const VexoStableNetworkImage &b)
    {
        return a.m_stableKey == b.m_stableKey && a.m_scale == b.m_scale;
    }

private:
    QString m_url;
    double m_scale;
    QString m_stableKey;
};

[[nodiscard]] inline size_t qHash(const VexoStableNetworkImage &image, size_t seed = 0)
{
    return qHashMulti(seed, image.stableKey(), image.scale());
}

} // namespace vexo
