/*
 * Finds the desktop background picture of a style and works out where it is loaded from.
 * resolveVexoStyleMedia reads source, fit and opacity from the style's package in the catalog; the
 * member functions then tell a web address from a bundled file and derive an asset path or a cache
 * name from it. Without a catalog or package the result is a default VexoStyleMedia, which has no
 * background.
 */
#include "theme/design_style/vexo_style_media.h"

#include "common/json_read.h"
#include "common/json_text_form.h"
#include "theme/design_style/vexo_design_style_loader.h"

#include <QUrl>

namespace vexo {

bool VexoStyleMedia::hasDesktopBackground() const { return desktopSource && !desktopSource->trimmed().isEmpty(); }

bool VexoStyleMedia::isNetworkSource() const
{
    if (!desktopSource)
        return false;
    const QString s = desktopSource->trimmed().toLower();
    return s.startsWith(u"http://") || s.startsWith(u"https://");
}

std::optional<QString> VexoStyleMedia::assetPath() const
{
    if (!hasDesktopBackground() || isNetworkSource() || packId.isEmpty())
        return std::nullopt;
    return QStringLiteral("assets/theme_backgrounds/") + packId + u'/' + desktopSource->trimmed();
}

QString VexoStyleMedia::suggestedCacheName() const
{
    if (!hasDesktopBackground())
        return QStringLiteral("background.jpg");
    const QString source = desktopSource->trimmed();
    if (isNetworkSource()) {
        const QString last = QUrl(source).path().section(u'/', -1);
        if (!last.isEmpty())
            return last;
    }
    return source;
}

VexoStyleMedia resolveVexoStyleMedia(VexoBrightness brightness, VexoThemeStyle style,
                                     const VexoDesignStyleCatalog *catalog)
{
    const VexoDesignStylePackage *package = catalog ? catalog->peek(styleDesignPack(style)) : nullptr;
    if (!package)
        return {};
    const BrightnessScheme scheme = schemeFor(brightness);
    VexoStyleMedia media;
    media.packId = package->stylePackId();
    if (const auto asset = package->semanticAt(QStringLiteral("media.backgroundAsset"), scheme);
        asset && asset->isMap()) {
        const json::WireValue desktop = json::at(*asset, "desktop");
        if (!json::isAbsent(desktop)) {
            const QString text = json::trimmedText(desktop);
            if (!text.isEmpty())
                media.desktopSource = text;
        }
    }
    // A missing key keeps the default, and a value other than exactly "contain" means cover.
    if (const auto fit = package->semanticAt(QStringLiteral("media.fitCover"), scheme))
        media.fit = json::textForm(*fit) == u"contain" ? VexoMediaFit::contain : VexoMediaFit::cover;
    media.opacity = package->resolveDouble(QStringLiteral("compositing.contentStrong"), scheme).value_or(1.0);
    return media;
}

} // namespace vexo
