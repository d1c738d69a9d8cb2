/*
 * Turns text composition on and off for one view, driven by a single bool call. The state lives in
 * two places that change together: the view's own widget attribute and an application-wide event
 * filter that answers for the widgets inside it. Construction applies the off state, so the view
 * takes no composition until the app asks.
 */
#include "host/desktop_ime_channel.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodQueryEvent>

namespace vexo::host {

// Answers "no" to Qt's input-method-enabled question for every widget inside the view while the
// app has not switched the input method on; all other questions keep the widget's own answers.
class DesktopImeChannel::QueryGate final : public QObject
{
public:
    explicit QueryGate(QWidget *view) : m_view(view)
    {
        if (QCoreApplication *app = QCoreApplication::instance())
            app->installEventFilter(this);
    }

    void setAllowed(bool allowed) { m_allowed = allowed; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (m_allowed || event->type() != QEvent::InputMethodQuery || !m_view)
            return false;
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget || (widget != m_view && !m_view->isAncestorOf(widget)))
            return false;
        auto *query = static_cast<QInputMethodQueryEvent *>(event);
        if (!(query->queries() & Qt::ImEnabled))
            return false;
        // The widget answers first, so its cursor, font and other replies stay its own; the
        // enabled flag is then overwritten. Returning true stops normal delivery, which would let
        // the widget answer again and undo this.
        watched->event(event);
        query->setValue(Qt::ImEnabled, false);
        return true;
    }

private:
    QPointer<QWidget> m_view;
    bool m_allowed = false;
};

DesktopImeChannel::DesktopImeChannel(engine::BinaryMessenger &messenger, QWidget *view)
    : m_channel(messenger, QString::fromLatin1(kDesktopImeChannel))
    , m_gate(std::make_unique<QueryGate>(view))
    , m_view(view)
    , m_hadView(view != nullptr)
{
    m_channel.setMethodCallHandler(
        [this](const engine::MethodCall &call, engine::MethodResultPtr result) { handle(call, result); });
    // The state is still empty here, so this first call does the work and is not taken for a
    // repeat of off.
    setImeEnabled(false);
}

DesktopImeChannel::~DesktopImeChannel() = default;

bool DesktopImeChannel::setImeEnabled(bool enabled)
{
    // m_view empties itself when the widget is destroyed, so calls after that fail too.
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
    m_gate->setAllowed(enabled);
    // Qt is told to ask again only after the attribute and the gate have changed, or it would get
    // the old answer.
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
