#include "theme/vexo_theme_resources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace.
static void initVexoThemeResourceBundle()
{
    Q_INIT_RESOURCE(theme_assets);
}

namespace vexo {

void ensureVexoThemeResources()
{
    static const bool done = [] {
        initVexoThemeResourceBundle();
        return true;
    }();
    (void)done;
}

} // namespace vexo
