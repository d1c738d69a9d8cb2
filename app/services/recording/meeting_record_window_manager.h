#pragma once

#include <QObject>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace vexo {

class AppContext;

namespace engine {
class WindowManager;
}

// The main window's view of its recording window: at most one is open; asking for a recording
// while one is open brings it to the front and has it re-run its entry gate instead of opening
// another. Windows that announced their exit are never focused again. Main window only; UI thread.
class MeetingRecordWindowManager : public QObject
{
    Q_OBJECT

public:
    static inline const QString kRerunEntryGate = QStringLiteral("meeting_rerun_entry_gate");
    static inline const QString kRequestStop = QStringLiteral("meeting_request_stop");

    // The window's manager, created on first use.
    static MeetingRecordWindowManager &ensure(AppContext &context);
    explicit MeetingRecordWindowManager(engine::WindowManager &windows, QObject *parent = nullptr);

    // True when a recording window was opened or focused.
    bool openMeetingRecord(std::optional<QString> scheduleId, std::optional<QString> scheduleTitle);
    // The main window's close guard: true keeps the main window open (a recording window was asked to stop).
    bool focusAndRequestStopIfOpen();
    // Follows the window list: forgets windows that are gone and reports a vanished recording window.
    void syncMeetingWindowState();
    void markSubWindowClosing(const QString &windowId);
    // The window list reports no changes by itself: while a recording window is believed open,
    // a light poll notices when it has gone (also without its exit message, as after a crash).
    void followWindowList(int intervalMs = 1000);
    // Runs when the recording window has gone from the window list.
    void setWindowClosedHook(std::function<void()> hook) { m_windowClosedHook = std::move(hook); }

    [[nodiscard]] std::optional<qint64> openWindowId() const { return m_openWindowId; }

private:
    [[nodiscard]] std::optional<qint64> findOpenRecordWindow() const;

    engine::WindowManager &m_windows;
    std::optional<qint64> m_openWindowId;
    QSet<QString> m_closingWindowIds;
    std::function<void()> m_windowClosedHook;
};

// The main window's close: an open recording window is brought forward and asked to stop, and
// the main window stays (true); none open, the main window may close (false).
QCoro::Task<bool> focusMeetingRecordWindowAndRequestStop(AppContext &context);

} // namespace vexo
