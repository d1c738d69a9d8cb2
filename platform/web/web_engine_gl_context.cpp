#include "platform/web/web_engine_gl_context.h"

#include <QGuiApplication>
#include <QOpenGLContext>

#include <QtDebug>

// Declared in Qt's private headers, which are not installed; QtGui exports it. The web engine
// looks up the context it sets as the one to share its GL resources with.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);

namespace vexo {

void ensureGlobalShareContext()
{
    if (QOpenGLContext::globalShareContext())
        return;
    auto *context = new QOpenGLContext(QGuiApplication::instance()); // owned by the application
    context->setFormat(QSurfaceFormat::defaultFormat());
    if (!context->create())
        qWarning("[WebEngine] no GL context for the web engine; it draws in software");
    qt_gl_set_global_share_context(context);
}

} // namespace vexo
