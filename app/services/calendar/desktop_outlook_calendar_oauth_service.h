#pragma once

#include "models/calendar_sync_models.h"
#include "utils/external_url.h"

#include <QObject>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <memory>

namespace vexo {

class CalendarSyncRepository;
class Clock;
class ClockTimer;

// Connects an Outlook calendar through the user's browser: asks the server for an authorisation
// address, opens it, and asks the server every 2 s (for at most 900 s after the browser opened)
// until the authorisation settled. The client never sees a token. Only an https address leaves
// the app (plain http only to a loopback host, which is where the stand-in gateway runs). UI thread.
class DesktopOutlookCalendarOAuthService : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 kPollIntervalMs = 2000;
    static constexpr qint64 kTimeoutMs = 900'000;

    static inline const QString kAuthUrlFailed = QStringLiteral("获取授权链接失败");
    static inline const QString kBrowserFailed = QStringLiteral("无法打开浏览器，请重试");
    static inline const QString kCancelled = QStringLiteral("已取消授权");
    static inline const QString kTimedOut = QStringLiteral("Outlook 授权超时，请重试");
    static inline const QString kExpired = QStringLiteral("授权已过期，请重新连接");
    static inline const QString kFailed = QStringLiteral("连接失败，请重新授权。");

    // clock null: the system clock. schemeTemplate: the callback address the server fills in.
    DesktopOutlookCalendarOAuthService(CalendarSyncRepository &repository, ExternalUrlLauncher launcher,
                                       QString schemeTemplate, Clock *clock = nullptr, QObject *parent = nullptr);
    ~DesktopOutlookCalendarOAuthService() override;

    // Success: the settled result, when the server gave one. Failure: why, with the result when the
    // server settled it as expired or failed. Never throws.
    QCoro::Task<CalendarSyncActionResult> authorize();
    // The poll ends at its next wake-up, at most one interval later.
    void cancel();
    // The next check runs at once.
    void nudge();
    void onAppLifecycleChanged(Qt::ApplicationState state);
    // A callback address of the app: only its request id is read, and one naming another
    // authorisation wakes nothing.
    void handleCallbackUrl(const QUrl &url);
    // The running authorisation's id; empty when none runs.
    [[nodiscard]] const QString &requestId() const { return m_requestId; }

    // https, or http to a loopback host.
    [[nodiscard]] static bool isAuthorisationAddress(const QUrl &url);

signals:
    void wakeUp();

private:
    QCoro::Task<std::optional<CalendarSyncActionResult>> checkSettled(QString requestId);
    QCoro::Task<bool> isOutlookConnected();

    CalendarSyncRepository &m_repository;
    ExternalUrlLauncher m_launcher;
    QString m_schemeTemplate;
    std::unique_ptr<Clock> m_ownClock;
    Clock *m_clock = nullptr;
    std::unique_ptr<ClockTimer> m_timer;
    QString m_requestId;
    bool m_cancelled = false;
    bool m_checkNow = false;
    bool m_waiting = false;
};

} // namespace vexo
