#include "platform/engine/engine_api.h"

#include <QWidget>

// The engine calls this once per window with that window's engine instance.
extern "C" Q_DECL_EXPORT bool vexo_app_entry(vexo::engine::EngineInstance *engine)
{
    if (!engine)
        return false;
    auto *root = new QWidget;
    root->setObjectName(QStringLiteral("vexoAppRoot"));
    engine->setRootWidget(root);
    return true;
}
