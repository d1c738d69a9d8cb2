#pragma once

#include <QObject>

#include <optional>

namespace vexo::engine {
class BinaryMessenger;
}

namespace vexo {

class DesktopKeyboardFocus;

// Switches the host's input method for this window on while an editable text has focus and off
// otherwise, over "vexo.desktop/ime". Only changes are sent; a failed call makes the next one send
// again. UI thread only.
class DesktopIme : public QObject
{
    Q_OBJECT

public:
    static inline const QString kChannel = QStringLiteral("vexo.desktop/ime");

    // No channel when the messenger is null (nothing is sent, nothing fails).
    DesktopIme(engine::BinaryMessenger *messenger, DesktopKeyboardFocus &focus, QObject *parent = nullptr);
    ~DesktopIme() override;

    // Once: follows focus changes and syncs at once.
    void installFocusSync();
    // Stops following; the last value sent stays remembered.
    void uninstallFocusSync();
    void setEnabled(bool enabled);

    [[nodiscard]] std::optional<bool> lastSent() const { return m_lastSent; }

private:
    void syncFocus();

    engine::BinaryMessenger *m_messenger;
    DesktopKeyboardFocus &m_focus;
    bool m_installed = false;
    std::optional<bool> m_lastSent;
    QMetaObject::Connection m_connection;
};

} // namespace vexo
