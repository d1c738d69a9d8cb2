#pragma once

#include <QObject>
#include <QPointer>

class QKeyEvent;
class QWidget;

namespace vexo {

// Keeps one window's keyboard state in step with its focused field: remembers whether an editable
// text has focus, re-reads the keyboard state from the platform after focus moves, and reports
// plain key presses outside text fields as handled so they never travel past the window's root.
// UI thread only.
class DesktopKeyboardFocus : public QObject
{
    Q_OBJECT

public:
    // Widgets that edit text without being one of Qt's text widgets (the minutes editor) set this
    // property to true.
    static constexpr const char *kEditableTextProperty = "vexoEditableText";

    explicit DesktopKeyboardFocus(QWidget *root, QObject *parent = nullptr);
    ~DesktopKeyboardFocus() override;

    // The installed keyboard state of the window that holds this widget, or none.
    [[nodiscard]] static DesktopKeyboardFocus *of(const QWidget *widget);

    // Once; a second call does nothing.
    void install();
    void uninstall();
    [[nodiscard]] bool isInstalled() const { return m_installed; }

    // Whether an editable text inside the root has focus; false when `except` has it.
    [[nodiscard]] bool hasEditableTextFocus(const QWidget *except = nullptr) const;
    // A key press or repeat while no editable text has focus and neither Meta, Control nor Alt is
    // held counts as handled; everything else does not.
    [[nodiscard]] bool absorbUnfocusedDesktopKeyEvent(const QKeyEvent &event) const;
    // After the next frame: re-read the keyboard state, so no key stays marked as held after focus
    // moved away. One sync pending at a time; only while installed.
    void scheduleKeyboardStateSync();

    // Whether this widget edits text now (it has focus and takes text input).
    [[nodiscard]] static bool probeEditable(const QWidget *widget);

signals:
    void keyboardStateSynced();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    [[nodiscard]] QWidget *primaryFocus() const;
    void refreshCache();
    void onFocusChanged();

    QPointer<QWidget> m_root;
    bool m_installed = false;
    QPointer<QWidget> m_lastEditable;
    bool m_syncPending = false;
    QMetaObject::Connection m_focusConnection;
    QMetaObject::Connection m_stateConnection;
};

} // namespace vexo
