#include "bootstrap/window_appearance.h"

#include "app/app_context.h"
#include "theme/appearance_controller.h"
#include "theme/system_appearance.h"
#include "theme/vexo_theme_scope.h"
#include "theme/vexo_type_scale.h"
#include "theme/vexo_window_theme.h"

#include <QApplication>
#include <QWidget>

namespace vexo {

WindowAppearance::WindowAppearance(AppContext &context)
    : QObject(&context)
    , m_system(new SystemAppearance(this))
{
    setObjectName(QStringLiteral("vexoWindowAppearance"));
    m_controller = VexoAppearanceController::load(context.sharedPrefs(), m_catalog, m_system);
}

WindowAppearance::~WindowAppearance() = default;

WindowAppearance &WindowAppearance::of(AppContext &context)
{
    if (auto *existing = context.findChild<WindowAppearance *>(QStringLiteral("vexoWindowAppearance"),
                                                               Qt::FindDirectChildrenOnly))
        return *existing;
    return *new WindowAppearance(context); // owned by the context
}

void WindowAppearance::attachTo(QWidget *root)
{
    installVexoFontSubstitutions();
    new VexoWindowTheme(root, m_controller.get(), &m_catalog); // owned by root
    // Whatever takes the application's font (a style sheet that names none, a field's first layout)
    // then sets in the body type, not the system's face: one family fewer to open. Set only when it
    // differs: each change makes every widget of every window take its font again.
    const QFont body = vexoType(root).bodyDefault().toFont();
    if (qApp && QApplication::font() != body)
        QApplication::setFont(body);
    // The scope sets the palette; the root paints its window colour behind every page.
    root->setAutoFillBackground(true);
}

} // namespace vexo
