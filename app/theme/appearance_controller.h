#pragma once

#include "theme/design_style/vexo_design_style_id.h"
#include "theme/vexo_colors.h"

#include <QList>
#include <QObject>

#include <memory>
#include <optional>

class QWidget;

namespace vexo {

class PreferenceStore;
class SystemAppearance;
class VexoDesignStyleCatalog;

enum class VexoThemeMode { system, light, dark };

[[nodiscard]] QString themeModeName(VexoThemeMode mode);
[[nodiscard]] VexoThemeMode themeModeFromName(const std::optional<QString> &name);

// The user's theme style and mode for one window engine, kept in the preference store.
// Listeners hear changed() before the store is written. UI thread only.
class VexoAppearanceController : public QObject
{
    Q_OBJECT

public:
    static inline const QString kStyleKey = QStringLiteral("vexo.appearance.style");
    static inline const QString kModeKey = QStringLiteral("vexo.appearance.mode");
    static inline const QString kLegacyStyleKey = QStringLiteral("vexo.appearance.designStyle");

    VexoAppearanceController(std::shared_ptr<PreferenceStore> prefs, const VexoDesignStyleCatalog *catalog,
                             SystemAppearance *system, QObject *parent = nullptr);

    // Loads the catalog (all packages present before the first theme), then restores the saved
    // choice, migrating the older key.
    [[nodiscard]] static std::unique_ptr<VexoAppearanceController> load(std::shared_ptr<PreferenceStore> prefs,
                                                                      VexoDesignStyleCatalog &catalog,
                                                                      SystemAppearance *system);

    [[nodiscard]] VexoThemeStyle style() const { return m_style; }
    // The design styles the themes are built from; none while only the built-in tables exist.
    [[nodiscard]] const VexoDesignStyleCatalog *catalog() const { return m_catalog; }
    [[nodiscard]] VexoThemeMode mode() const { return m_mode; }
    // Whether animations should be still (the desktop asks for reduced motion).
    [[nodiscard]] bool reduceMotion() const;

    // Each returns false when the store could not be written; the choice stays in effect.
    bool setStyle(VexoThemeStyle style);
    bool setMode(VexoThemeMode mode);

    // Production ("pro") offers the first five styles; every other environment all ten.
    [[nodiscard]] static QList<VexoThemeStyle> selectableStylesFor(const QString &environment);

    // dark/light modes force it; system follows the given (or the desktop's current) brightness.
    [[nodiscard]] VexoBrightness resolveBrightness(std::optional<VexoBrightness> platform = std::nullopt) const;
    [[nodiscard]] VexoColors resolveColors(VexoBrightness platform) const;

signals:
    void changed();
    // The desktop's brightness or motion setting changed (matters only in system mode).
    void systemChanged();

private:
    void restore();

    std::shared_ptr<PreferenceStore> m_prefs;
    const VexoDesignStyleCatalog *m_catalog;
    SystemAppearance *m_system;
    VexoThemeStyle m_style = VexoThemeStyle::classic;
    VexoThemeMode m_mode = VexoThemeMode::system;
};

// Puts a controller above a widget subtree; widgets below find it with maybeOf.
struct VexoAppearanceScope
{
    static void attach(QWidget *root, VexoAppearanceController *controller);
    [[nodiscard]] static VexoAppearanceController *maybeOf(const QWidget *widget);
};

} // namespace vexo
