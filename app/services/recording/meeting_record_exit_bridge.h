#pragma once

#include "platform/engine/method_channel.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace vexo {

class AppContext;
class MeetingRecordWindowManager;

// "vexo/meeting_window": the recording window tells the main window that a meeting was saved
// and that it exits; the main window runs its listeners (the recordings list reloads, the
// launcher's wait ends) and the billing dialogs the recording window asked for.
class MeetingRecordExitBridge : public QObject
{
    Q_OBJECT

public:
    static inline const QString kMeetingSaved = QStringLiteral("meeting_saved");
    static inline const QString kMeetingExit = QStringLiteral("meeting_exit");

    // The window's bridge, created on first use.
    static MeetingRecordExitBridge &ensure(AppContext &context);
    explicit MeetingRecordExitBridge(AppContext &context);

    // Recording window side.
    void notifyMeetingSaved(const std::optional<QString> &meetingId);
    void notifyMeetingExit(int needSave, bool openPaywall, bool openRecordingPack, const QString &windowId,
                           engine::MethodResponse response = {});

    // Main window side; later calls do nothing.
    void registerMainWindow();
    [[nodiscard]] bool isMainWindowRegistered() const { return m_registered; }
    int addSavedListener(std::function<void()> listener);
    int addClosedListener(std::function<void()> listener);
    void removeListener(int token);
    // The recording window has gone (window list): the closed listeners run.
    void notifyWindowClosedFromLifecycle();

    // The main side's handler of the channel, also for tests that deliver calls themselves.
    void handleCall(const engine::MethodCall &call, engine::MethodResultPtr result);

signals:
    // The recording window asked for the plans dialog (paywall) or the recording-pack dialog.
    void billingRequested(bool openPaywall, bool openRecordingPack);

private:
    // A listener that throws is logged as failure + its error; the rest still run.
    void runListeners(const QList<QPair<int, std::function<void()>>> &listeners, const char *failure);
    // Uploads what the recording window stored and did not upload itself; not awaited.
    void flushStoredAudio();

    AppContext &m_context;
    bool m_registered = false;
    int m_nextToken = 1;
    QList<QPair<int, std::function<void()>>> m_saved;
    QList<QPair<int, std::function<void()>>> m_closed;
};

// The flag rule of "meeting_exit": true, 1, "true" and "1" count as set.
[[nodiscard]] bool meetingExitFlag(const engine::StandardValue *value);

} // namespace vexo
