#include "host/desktop_ime_channel.h"

#include <QGuiApplication>
#include <QInputMethod>

namespace vexo::host {

DesktopImeChannel::DesktopImeChannel(engine::BinaryMessenger &messenger, QWidget *view)
    : m_channel(messenger, QString::fromLatin1(kDesktopImeChannel))
    , m_view(view)
    , m_hadView(view != nullptr)
{
    m_channel.setMethodCallHandler(
        [this](const engine::MethodCall &call, engine::MethodResultPtr result) { handle(call, result); });
    setImeEnabled(false);
}

bool DesktopImeChannel::setImeEnabled(bool enabled)
{
    if (!m_hadView || !m_view)
        return false;
    if (m_state == enabled)
        return true;
    if (!enabled) {
        // Drop an open composition and its candidates before the view loses the input method.
        if (QInputMethod *im = QGuiApplication::inputMethod()) {
            im->reset();
            im->hide();
        }
    }
    m_view->setAttribute(Qt::WA_InputMethodEnabled, enabled);
    if (QInputMethod *im = QGuiApplication::inputMethod())
        im->update(Qt::ImEnabled);
    m_state = enabled;
    return true;
}

void DesktopImeChannel::handle(const engine::MethodCall &call, const engine::MethodResultPtr &result)
{
    if (call.method != QLatin1String("setEnabled")) {
        result->notImplemented();
        return;
    }
    const bool *enabled = call.arguments.asBool();
    if (!enabled) {
        result->error(QStringLiteral("bad_args"), QStringLiteral("setEnabled expects a bool"));
        return;
    }
    if (setImeEnabled(*enabled))
        result->success(engine::StandardValue(true));
    else
        result->error(QStringLiteral("no_hwnd"), QStringLiteral("The view's window handle is not ready."));
}

} // namespace vexo::host
