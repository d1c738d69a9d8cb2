/*
 * Tells a Tab focus that follows a key press from one that follows a click or touch. An
 * application-wide event filter remembers the latest kind of input, and the query combines it with
 * the focus event's reason.
 */
#include "widgets/base/keyboard_focus_origin.h"

#include <QApplication>
#include <QEvent>
#include <QObject>

namespace vexo {

namespace {

class InputWatcher final : public QObject
{
public:
    using QObject::QObject;
    bool keyboard = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress: keyboard = true; break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::TouchBegin:
        case QEvent::TabletPress: keyboard = false; break;
        default: break;
        }
        return QObject::eventFilter(watched, event);
    }
};

InputWatcher *s_watcher = nullptr;

} // namespace

void KeyboardFocusOrigin::install()
{
    // Without an application this does nothing, so a later call can still install the watcher.
    if (s_watcher || !qApp)
        return;
    s_watcher = new InputWatcher(qApp); // lives with the application
    qApp->installEventFilter(s_watcher);
    // Keeps the pointer from dangling once the application deletes its child; queries then go by
    // the focus reason alone.
    QObject::connect(s_watcher, &QObject::destroyed, [] { s_watcher = nullptr; });
}

bool KeyboardFocusOrigin::cameFromKeyboard(const QFocusEvent &event)
{
    const bool tab = event.reason() == Qt::TabFocusReason || event.reason() == Qt::BacktabFocusReason;
    // Not watching: every Tab focus counts as the keyboard's, as Qt reports it.
    return tab && (!s_watcher || s_watcher->keyboard);
}

} // namespace vexo
