/*
 * Tracks whether an editable text below one root widget has focus, and swallows plain key presses
 * that reach the root while none has. install hooks into the application's focus and state signals
 * and the root's events, and uninstall undoes all of it. Focus changes update a remembered
 * editable widget and, like the application becoming active, queue one deferred keyboard sync.
 */
#include "widgets/desktop_keyboard_focus.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

namespace vexo {

namespace {

// The root widget names its installed keyboard state, so content below it can find it.
constexpr const char *kInstalledProperty = "vexoKeyboardFocus";

} // namespace

// The nearest installed ancestor wins. The walk follows parentWidget across window borders, so a
// dialog parented below the root finds it too.
DesktopKeyboardFocus *DesktopKeyboardFocus::of(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *focus = qobject_cast<DesktopKeyboardFocus *>(w->property(kInstalledProperty).value<QObject *>()))
            return focus;
    }
    return nullptr;
}

DesktopKeyboardFocus::DesktopKeyboardFocus(QWidget *root, QObject *parent) : QObject(parent), m_root(root) {}

DesktopKeyboardFocus::~DesktopKeyboardFocus()
{
    uninstall();
}

void DesktopKeyboardFocus::install()
{
    if (m_installed || !m_root)
        return;
    m_installed = true;
    // Focus may already sit in an editor at this point, and no focusChanged would report it.
    refreshCache();
    m_focusConnection = connect(qApp, &QApplication::focusChanged, this, &DesktopKeyboardFocus::onFocusChanged);
    m_stateConnection = connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
        if (s == Qt::ApplicationActive)
            scheduleKeyboardStateSync();
    });
    // Key events nobody below the root accepted propagate up to it.
    m_root->installEventFilter(this);
    m_root->setProperty(kInstalledProperty, QVariant::fromValue(static_cast<QObject *>(this)));
}

void DesktopKeyboardFocus::uninstall()
{
    if (!m_installed)
        return;
    m_installed = false;
    disconnect(m_focusConnection);
    disconnect(m_stateConnection);
    if (m_root) {
        m_root->removeEventFilter(this);
        // Clearing the property matters for the destructor as well: of() would otherwise read a
        // pointer to a deleted object.
        m_root->setProperty(kInstalledProperty, QVariant());
    }
    m_lastEditable = nullptr;
    m_syncPending = false;
}

bool DesktopKeyboardFocus::probeEditable(const QWidget *widget)
{
    if (!widget || !widget->hasFocus())
        return false;
    if (widget->property(kEditableTextProperty).toBool())
        return true;
    // Qt's text widgets take input-method input exactly while they are editable (read-only ones
    // switch the attribute off).
    return widget->testAttribute(Qt::WA_InputMethodEnabled) && widget->inputMethodQuery(Qt::ImEnabled).toBool();
}

// isAncestorOf holds only within one window, so focus in a dialog opened from below the root
// counts as none.
QWidget *DesktopKeyboardFocus::primaryFocus() const
{
    QWidget *focus = QApplication::focusWidget();
    if (!focus || !m_root || (focus != m_root && !m_root->isAncestorOf(focus)))
        return nullptr;
    return focus;
}

void DesktopKeyboardFocus::refreshCache()
{
    // probeEditable is false without a focused widget.
    QWidget *focus = primaryFocus();
    if (probeEditable(focus))
        m_lastEditable = focus; // a later non-editable answer does not forget it
}

void DesktopKeyboardFocus::onFocusChanged()
{
    refreshCache();
    scheduleKeyboardStateSync();
}

// A remembered widget counts only while it still has the focus. An editor that turns read-only
// while focused therefore stays editable here until the focus moves on. When except itself has
// focus the answer is false.
bool DesktopKeyboardFocus::hasEditableTextFocus(const QWidget *except) const
{
    if (except && except->hasFocus())
        return false;
    QWidget *focus = primaryFocus();
    if (!focus || !focus->hasFocus())
        return false;
    return probeEditable(focus) || (m_lastEditable && m_lastEditable == focus);
}

bool DesktopKeyboardFocus::absorbUnfocusedDesktopKeyEvent(const QKeyEvent &event) const
{
    if (event.type() != QEvent::KeyPress) // presses and their auto-repeats; releases pass
        return false;
    // Shortcuts with Ctrl, Alt or Meta pass through. Shift is not in the mask, so Shift+A is
    // absorbed like a plain A.
    if (event.modifiers() & (Qt::MetaModifier | Qt::ControlModifier | Qt::AltModifier))
        return false;
    return !hasEditableTextFocus();
}

// Requests made before the timer fires share one sync: a focus change and an activation in the
// same event loop pass emit keyboardStateSynced once.
void DesktopKeyboardFocus::scheduleKeyboardStateSync()
{
    if (!m_installed || m_syncPending)
        return;
    m_syncPending = true;
    QTimer::singleShot(0, this, [this] {
        if (!m_syncPending)
            return; // uninstalled meanwhile
        m_syncPending = false;
        QGuiApplication::queryKeyboardModifiers();
        emit keyboardStateSynced();
    });
}

bool DesktopKeyboardFocus::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true ends delivery, so the root's own key handler does not see an absorbed press.
    if (watched == m_root && event->type() == QEvent::KeyPress
        && absorbUnfocusedDesktopKeyEvent(*static_cast<QKeyEvent *>(event))) {
        event->accept();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace vexo
