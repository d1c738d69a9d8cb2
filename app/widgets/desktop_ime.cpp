/*
 * Tells the host whether an editable text has focus, so that it can turn its input method on or
 * off. Each application focus change leads to syncFocus, which asks DesktopKeyboardFocus and hands
 * the answer to setEnabled, where repeats are dropped. The focus object is held by reference and
 * has to outlive the installed sync.
 */
#include "widgets/desktop_ime.h"

#include "platform/engine/method_channel.h"
#include "widgets/desktop_keyboard_focus.h"

#include <QApplication>
#include <QDebug>
#include <QPointer>
#include <QWidget>

namespace vexo {

DesktopIme::DesktopIme(engine::BinaryMessenger *messenger, DesktopKeyboardFocus &focus, QObject *parent)
    : QObject(parent), m_messenger(messenger), m_focus(focus)
{
}

DesktopIme::~DesktopIme()
{
    uninstallFocusSync();
}

void DesktopIme::installFocusSync()
{
    if (m_installed)
        return;
    m_installed = true;
    m_connection = connect(qApp, &QApplication::focusChanged, this, &DesktopIme::syncFocus);
    syncFocus();
}

void DesktopIme::uninstallFocusSync()
{
    if (!m_installed)
        return;
    m_installed = false;
    disconnect(m_connection);
}

void DesktopIme::syncFocus()
{
    setEnabled(m_focus.hasEditableTextFocus());
}

void DesktopIme::setEnabled(bool enabled)
{
    // m_lastSent starts empty and an empty optional equals neither true nor false, so the first
    // call goes through even for false.
    if (m_lastSent == enabled)
        return;
    m_lastSent = enabled;
    if (!m_messenger)
        return;
    // The reply may arrive after this object is gone; the QPointer then reads null and the failure
    // is only logged.
    QPointer<DesktopIme> self(this);
    const auto failed = [self, enabled](const QString &why) {
        qWarning().noquote() << QStringLiteral("DesktopIme.setEnabled(%1) failed: %2\n")
                                    .arg(enabled ? QStringLiteral("true") : QStringLiteral("false"), why);
        if (self)
            self->m_lastSent.reset(); // the next focus change sends again
    };
    engine::MethodChannel channel(*m_messenger, kChannel);
    channel.invokeMethod(QStringLiteral("setEnabled"), engine::StandardValue(enabled),
                         {{},
                          [failed](const engine::MethodError &error) { failed(error.code + QStringLiteral(": ") + error.message); },
                          [failed] { failed(QStringLiteral("not implemented")); }});
}

} // namespace vexo
