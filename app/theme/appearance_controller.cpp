/*
 * Holds the chosen style and mode, saves them as text and turns them into a brightness and a set
 * of colours. The load function fills the catalog, builds the controller and restores the saved
 * choice; from then on the setters update the field, emit the change and write the store, in that
 * order. Desktop brightness and motion are not copied but read from the system object when asked
 * for, and its signals are passed on as one. Widgets find the controller through a dynamic
 * property on themselves or an ancestor.
 */
#include "theme/appearance_controller.h"

#include "common/preference_store.h"
#include "theme/design_style/vexo_design_style_loader.h"
#include "theme/design_style/vexo_style_resolver.h"
#include "theme/system_appearance.h"

#include <QDebug>
#include <QPointer>
#include <QVariant>
#include <QWidget>

namespace vexo {

namespace {

constexpr char kScopeProperty[] = "vexoAppearanceController";

} // namespace

QString themeModeName(VexoThemeMode mode)
{
    switch (mode) {
    case VexoThemeMode::light:
        return QStringLiteral("light");
    case VexoThemeMode::dark:
        return QStringLiteral("dark");
    case VexoThemeMode::system:
        break;
    }
    return QStringLiteral("system");
}

// Compares with the text that themeModeName writes, so the two stay inverses of each other. An
// empty optional equals no string and ends as system, like unknown text.
VexoThemeMode themeModeFromName(const std::optional<QString> &name)
{
    for (const VexoThemeMode m : {VexoThemeMode::system, VexoThemeMode::light, VexoThemeMode::dark}) {
        if (name == themeModeName(m))
            return m;
    }
    return VexoThemeMode::system;
}

// The catalog and the system object are held as plain pointers and must outlive the controller. A
// null system object is allowed: brightness then defaults to light and motion is not reduced.
VexoAppearanceController::VexoAppearanceController(std::shared_ptr<PreferenceStore> prefs,
                                                   const VexoDesignStyleCatalog *catalog, SystemAppearance *system,
                                                   QObject *parent)
    : QObject(parent), m_prefs(std::move(prefs)), m_catalog(catalog), m_system(system)
{
    if (m_system) {
        connect(m_system, &SystemAppearance::brightnessChanged, this, &VexoAppearanceController::systemChanged);
        connect(m_system, &SystemAppearance::reduceMotionChanged, this, &VexoAppearanceController::systemChanged);
    }
}

std::unique_ptr<VexoAppearanceController> VexoAppearanceController::load(std::shared_ptr<PreferenceStore> prefs,
                                                                         VexoDesignStyleCatalog &catalog,
                                                                         SystemAppearance *system)
{
    catalog.ensureLoaded();
    auto controller = std::make_unique<VexoAppearanceController>(std::move(prefs), &catalog, system);
    controller->restore();
    return controller;
}

void VexoAppearanceController::restore()
{
    if (!m_prefs)
        return;
    m_style = styleFromName(m_prefs->getString(kStyleKey));
    // A known pack id under the older key wins over the current key and is saved again by name:
    // "golden-liquid-glass" becomes "goldenLiquidGlass". The older key is removed even when its
    // text names no style, so it is not considered again at the next start.
    if (const auto legacy = m_prefs->getString(kLegacyStyleKey)) {
        if (const auto migrated = styleFromDesignPackId(*legacy)) {
            m_style = *migrated;
            m_prefs->setString(kStyleKey, styleName(*migrated));
        }
        m_prefs->remove(kLegacyStyleKey);
    } else if (m_prefs->contains(kLegacyStyleKey)) {
        m_prefs->remove(kLegacyStyleKey); // a non-text leftover names no style
    }
    m_mode = themeModeFromName(m_prefs->getString(kModeKey));
}

bool VexoAppearanceController::reduceMotion() const { return m_system && m_system->reduceMotion(); }

bool VexoAppearanceController::setStyle(VexoThemeStyle style)
{
    if (style == m_style)
        return true;
    // Set before the signal, so that a listener calling style() already gets the new value.
    m_style = style;
    emit changed();
    if (!m_prefs)
        return true;
    const bool wrote = m_prefs->setString(kStyleKey, styleName(style));
    // While the older key exists, restore() prefers it to the style just written. The removal is a
    // statement of its own so that it is tried even when the write failed.
    const bool removed = m_prefs->remove(kLegacyStyleKey);
    if (!wrote || !removed)
        qWarning() << "[Appearance] saving the style failed";
    return wrote && removed;
}

bool VexoAppearanceController::setMode(VexoThemeMode mode)
{
    if (mode == m_mode)
        return true;
    m_mode = mode;
    emit changed();
    if (!m_prefs)
        return true;
    const bool wrote = m_prefs->setString(kModeKey, themeModeName(mode));
    if (!wrote)
        qWarning() << "[Appearance] saving the mode failed";
    return wrote;
}

QList<VexoThemeStyle> VexoAppearanceController::selectableStylesFor(const QString &environment)
{
    const auto &all = allVexoThemeStyles();
    // The offer is a prefix of the enumeration order, so moving or inserting a style among the
    // first five changes what "pro" shows.
    const int count = environment == u"pro" ? 5 : kVexoStyleCount;
    return QList<VexoThemeStyle>(all.begin(), all.begin() + count);
}

VexoBrightness VexoAppearanceController::resolveBrightness(std::optional<VexoBrightness> platform) const
{
    switch (m_mode) {
    case VexoThemeMode::dark:
        return VexoBrightness::dark;
    case VexoThemeMode::light:
        return VexoBrightness::light;
    case VexoThemeMode::system:
        break;
    }
    // In system mode the caller's brightness comes first, then the desktop's, then light when
    // there is no system object.
    if (platform)
        return *platform;
    return m_system ? m_system->brightness() : VexoBrightness::light;
}

VexoColors VexoAppearanceController::resolveColors(VexoBrightness platform) const
{
    // The given platform brightness counts only in system mode; in dark mode a light platform
    // still gets dark colours.
    return VexoStyleResolver(m_catalog).resolve(resolveBrightness(platform), m_style);
}

void VexoAppearanceScope::attach(QWidget *root, VexoAppearanceController *controller)
{
    // The QPointer turns null when the controller is destroyed, so the property cannot leave a
    // dangling pointer on the widget.
    root->setProperty(kScopeProperty, QVariant::fromValue(QPointer<QObject>(controller)));
}

VexoAppearanceController *VexoAppearanceScope::maybeOf(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        const QVariant v = w->property(kScopeProperty);
        // The nearest widget carrying the property decides. If its controller is already gone the
        // search stops with nullptr and does not go on to an outer scope.
        if (v.isValid())
            return qobject_cast<VexoAppearanceController *>(v.value<QPointer<QObject>>().data());
    }
    return nullptr;
}

} // namespace vexo
