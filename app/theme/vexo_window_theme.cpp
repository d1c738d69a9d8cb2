/*
 * Keeps a light and a dark theme built for one style and hands the wanted one to the root's scope.
 * The constructor builds both, then makes the scope, and connects the controller's signals last,
 * because select() reads m_scope. A changed signal goes through rebuild() and then select(); a
 * systemChanged signal goes straight to select(), which builds nothing.
 */
#include "theme/vexo_window_theme.h"

#include "theme/appearance_controller.h"
#include "theme/vexo_theme_scope.h"

#include <QWidget>

namespace vexo {

VexoWindowTheme::VexoWindowTheme(QWidget *root, VexoAppearanceController *controller,
                                 const VexoDesignStyleCatalog *catalog)
    : QObject(root), m_controller(controller), m_catalog(catalog)
{
    m_builtStyle = m_controller->style();
    m_light = VexoTheme::build(VexoBrightness::light, m_builtStyle, m_catalog);
    m_dark = VexoTheme::build(VexoBrightness::dark, m_builtStyle, m_catalog);
    const bool dark = m_controller->resolveBrightness() == VexoBrightness::dark;
    m_scope = new VexoThemeScope(root, dark ? m_dark : m_light); // owned by root
    VexoAppearanceScope::attach(root, controller);
    connect(m_controller, &VexoAppearanceController::changed, this, &VexoWindowTheme::rebuild);
    connect(m_controller, &VexoAppearanceController::systemChanged, this, &VexoWindowTheme::select);
}

void VexoWindowTheme::rebuild()
{
    if (m_controller->style() != m_builtStyle) {
        m_builtStyle = m_controller->style();
        m_light = VexoTheme::build(VexoBrightness::light, m_builtStyle, m_catalog);
        m_dark = VexoTheme::build(VexoBrightness::dark, m_builtStyle, m_catalog);
    }
    select();
}

void VexoWindowTheme::select()
{
    const VexoThemeData &wanted = m_controller->resolveBrightness() == VexoBrightness::dark ? m_dark : m_light;
    const VexoThemeData &current = m_scope->theme();
    // Style and brightness together identify a built theme, so a signal that alters neither leaves
    // the scope untouched. After a style change the scope still holds the old style, so the new
    // theme passes this test.
    if (current.style == wanted.style && current.brightness == wanted.brightness)
        return;
    m_scope->setTheme(wanted);
}

} // namespace vexo
