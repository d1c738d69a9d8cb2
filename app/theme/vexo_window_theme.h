#pragma once

#include "theme/vexo_theme.h"

#include <QObject>

class QWidget;

namespace vexo {

class VexoAppearanceController;
class VexoDesignStyleCatalog;
class VexoThemeScope;

// What a window root does with the appearance: builds the light and dark theme of the chosen
// style, shows the one the mode picks in the root's theme scope, rebuilds both when the style
// changes and only switches when the mode or the desktop's brightness changes.
class VexoWindowTheme : public QObject
{
    Q_OBJECT

public:
    // root owns this object and the scope; controller and catalog must outlive root.
    VexoWindowTheme(QWidget *root, VexoAppearanceController *controller, const VexoDesignStyleCatalog *catalog);

    [[nodiscard]] VexoThemeScope *scope() const { return m_scope; }
    [[nodiscard]] const VexoThemeData &lightTheme() const { return m_light; }
    [[nodiscard]] const VexoThemeData &darkTheme() const { return m_dark; }

private:
    void rebuild();
    void select();

    VexoAppearanceController *m_controller;
    const VexoDesignStyleCatalog *m_catalog;
    VexoThemeScope *m_scope;
    VexoThemeStyle m_builtStyle = VexoThemeStyle::classic;
    VexoThemeData m_light;
    VexoThemeData m_dark;
};

} // namespace vexo
