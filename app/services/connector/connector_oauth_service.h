#pragma once

#include "providers/provider.h"
#include "services/connector/connector_oauth_outcome.h"
#include "utils/external_url.h"

#include <QObject>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <memory>

namespace vexo {

class Clock;
class ClockTimer;
class DesktopProtocolBridge;
class HttpManager;

// Links a connector app through the system browser: opens an authorisation session at the
// connector service, sends the browser to its page and checks the session until it settles.
// One authorisation at a time; a new one cancels the running one. UI thread only.
class ConnectorOAuthService : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 kPollIntervalMs = 2000;
    static constexpr qint64 kTimeoutMs = 900'000;

    struct Deps
    {
        HttpManager *http = nullptr;
        Clock *clock = nullptr;
        // Opens the browser; tests hand in their own.
        ExternalUrlLauncher launcher;
        // The app's callback address, sent as "return_uri".
        QString returnUri;
        // Its callbacks wake the poll; null: no callbacks (the 2 s checks still run).
        DesktopProtocolBridge *bridge = nullptr;
    };

    explicit ConnectorOAuthService(Deps deps, QObject *parent = nullptr);
    ~ConnectorOAuthService() override;

    // Never fails towards its caller: every problem is a failure outcome.
    QCoro::Task<ConnectorOAuthOutcome> authorize(QString appCode, QString provider);
    // Ends a running authorisation, which then gives canceled; harmless when none runs.
    void cancel();
    [[nodiscard]] bool isRunning() const { return m_running; }
    // The running session's id, empty before the session exists.
    [[nodiscard]] const QString &sessionId() const { return m_sessionId; }
    // The running session's page when no browser could be opened for it, for the user to open by
    // hand; empty otherwise.
    [[nodiscard]] const QString &addressToCopy() const { return m_addressToCopy; }

public slots:
    // The app coming back to the foreground checks the session at once.
    void onAppLifecycleChanged(Qt::ApplicationState state);
    // A callback URL of the app: wakes the poll unless it names another session.
    void handleCallbackUrl(const QUrl &url);

signals:
    // No browser could be opened for the running session's page; the session keeps being checked.
    void browserUnavailable(const QString &address);
    // Internal: the next status check is due (interval, nudge or cancel).
    void pollDue();

private:
    QCoro::Task<> waitForNextCheck();
    void nudge();

    Deps m_deps;
    std::unique_ptr<Clock> m_ownClock;
    std::unique_ptr<ClockTimer> m_timer;
    QString m_sessionId;
    QString m_addressToCopy;
    quint64 m_generation = 0;
    bool m_running = false;
    bool m_nudged = false;
};

// The window's connector sign-in on its HTTP client and protocol bridge, opening the desktop's
// browser. The launcher comes from the screens (this layer knows no desktop services): set it with
// setConnectorOAuthLauncher before the first read.
extern const Provider<ConnectorOAuthService> connectorOAuthServiceProvider;
extern const Provider<ExternalUrlLauncher> connectorOAuthLauncherProvider;

} // namespace vexo
