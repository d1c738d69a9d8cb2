#include "theme/vexo_theme_scope.h"

#include "theme/nearest_scope_follower.h"
#include "theme/vexo_popup_owner_follower.h"
#include "theme/vexo_icon_cache.h"
#include "theme/vexo_style.h"
#include "theme/window_scope_lookup.h"

#include <QWidget>

namespace vexo {

namespace {

const VexoThemeData &builtInTheme()
{
    // Immutable built-in values for widgets outside any scope (tests, early start-up).
    static const VexoThemeData theme = VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr);
    return theme;
}

const VexoThemeData &themeOf(const QWidget *widget)
{
    const VexoThemeScope *scope = VexoThemeScope::of(widget);
    return scope ? scope->theme() : builtInTheme();
}

} // namespace

VexoThemeScope::VexoThemeScope(QWidget *host, VexoThemeData theme)
    : QObject(host), m_host(host), m_theme(std::move(theme)), m_iconCache(std::make_unique<VexoIconCache>())
{
    setObjectName(QStringLiteral("vexoThemeScope"));
    liveWindowScopes<VexoThemeScope>().append(this);
    // Stock widgets draw through our style, which reads the theme of each one's own window.
    VexoStyle::install();
    // Its menus, tooltips and dialogs are windows of their own; they follow this theme.
    VexoPopupOwnerFollower::ensureInstalled();
    apply();
}

VexoThemeScope::~VexoThemeScope()
{
    liveWindowScopes<VexoThemeScope>().removeOne(this);
}

QWidget *VexoThemeScope::host() const { return m_host.data(); }

void VexoThemeScope::setTheme(const VexoThemeData &theme)
{
    m_theme = theme;
    // Tinted icons depend on colours only through their keys, but old entries are dead weight.
    m_iconCache->clear();
    apply();
    // Menus and tips take their type from the theme, not from the window's palette and font.
    if (m_host)
        VexoPopupOwnerFollower::followFrom(m_host);
    emit changed();
}

void VexoThemeScope::apply()
{
    if (!m_host)
        return;
    // Palette and font only: no style sheet over the window, so a switch repaints and re-polishes nothing.
    m_host->setPalette(m_theme.palette());
    m_host->setFont(m_theme.type.bodyDefault().toFont());
}

VexoThemeScope *VexoThemeScope::of(const QWidget *widget)
{
    return nearestWindowScope<VexoThemeScope>(widget);
}

const VexoColors &vexo(const QWidget *widget) { return themeOf(widget).colors; }
const VexoTextTheme &vexoText(const QWidget *widget) { return themeOf(widget).textTheme; }
const VexoFoundation &vexoFoundation(const QWidget *widget) { return themeOf(widget).foundation; }
const VexoTypeScale &vexoType(const QWidget *widget) { return themeOf(widget).type; }
const VexoEffects &vexoEffects(const QWidget *widget) { return themeOf(widget).effects; }
const VexoStyleMedia &vexoMedia(const QWidget *widget) { return themeOf(widget).media; }

VexoColor vexoCanvasBackgroundOverlayColor(const QWidget *widget)
{
    return vexoMedia(widget).hasDesktopBackground() ? VexoColor{} : vexo(widget).backgroundCanvas;
}

void VexoThemeScope::follow(QWidget *widget, std::function<void()> onChange)
{
    new NearestScopeFollower<VexoThemeScope>(widget, std::move(onChange)); // owned by widget
}

void VexoThemeScope::applyAndFollow(QWidget *widget, const std::function<void()> &apply)
{
    apply();
    follow(widget, apply);
}

} // namespace vexo
