#pragma once

#include "theme/vexo_theme_scope.h"

#include <QWidget>

#include <memory>

namespace vexo::test {

// A top-level window in the light classic theme, as the minutes widgets find it in the app.
inline std::unique_ptr<QWidget> makeMinutesTestWindow()
{
    auto window = std::make_unique<QWidget>();
    new VexoThemeScope(window.get(), VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr)); // owned by window
    return window;
}

} // namespace vexo::test
