#include "platform/engine/engine_api.h"

#include "services/core/desktop_log_session.h"

#include <QWidget>

// The engine calls this once per window with that window's engine instance.
extern "C" Q_DECL_EXPORT bool vexo_app_entry(vexo::engine::EngineInstance *engine)
{
    if (!engine)
        return false;
    auto *root = new QWidget;
    root->setObjectName(QStringLiteral("vexoAppRoot"));
    // The window's log session lives as long as its root widget.
    auto *logs = new vexo::DesktopLogSession(engine->windowId(), {}, root);
    logs->start();
    engine->setRootWidget(root);
    return true;
}
