#pragma once

#include "network/api_response.h"
#include "services/auth/auth_service.h"
#include "utils/external_url.h"

#include <QObject>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace vexo {

class Clock;
class ClockTimer;
class DesktopProtocolBridge;

// How a sign-in that finishes outside the app (an e-mail link, a browser page) ended.
enum class WebSignInPhase
{
    verified,       // signed in: the session is the current one
    expired,        // the link or the browser sign-in ran out before it was used
    consumed,       // it was already used for a session
    failed,         // the server refused the sign-in (its code in failureCode)
    startFailed,    // no link was sent or no browser sign-in was opened
    browserFailed,  // the browser could not be sent to the sign-in page
    timedOut,       // nobody finished it in time
    canceled,
};

struct WebSignInOutcome
{
    WebSignInPhase phase = WebSignInPhase::failed;
    // The server's code, lower-cased ("expired", "consumed", another status or a refusal's resCode).
    QString failureCode;
    QString message;
};

// The shared part of the e-mail link and browser sign-ins: asks the server for a login token,
// then the status of that token every 2 s until it settles. A callback URL of the flow only wakes
// the check; the session always comes from the server's status answer. One attempt at a time;
// UI thread only.
class DesktopWebSignIn : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 kPollIntervalMs = 2000;
    static constexpr qint64 kTimeoutMs = 600'000;

    struct Deps
    {
        std::shared_ptr<AuthService> auth;
        Clock *clock = nullptr;  // the system clock when null
        ExternalUrlLauncher launcher; // opens the browser (browser sign-ins only)
        DesktopProtocolBridge *bridge = nullptr; // null: no callbacks, the checks still run
    };

    ~DesktopWebSignIn() override;

    // Ends a running attempt, which then gives canceled; harmless when none runs.
    void cancel();
    [[nodiscard]] bool isRunning() const { return m_running; }
    // The running attempt's login token, empty before the server gave one.
    [[nodiscard]] const QString &loginToken() const { return m_loginToken; }
    // True once a callback of the running attempt came back from the browser.
    [[nodiscard]] bool browserReturned() const { return m_browserReturned; }

public slots:
    // A callback URL of the app: wakes the check when it belongs to this flow and names no other
    // attempt. Nothing but the token's presence is read from it.
    void handleCallbackUrl(const QUrl &url);
    void onAppLifecycleChanged(Qt::ApplicationState state);

signals:
    // The server has the attempt: the link was sent, or the browser was sent to the page.
    void waiting();
    // Internal: the next status check is due (interval, nudge or cancel).
    void pollDue();

protected:
    explicit DesktopWebSignIn(Deps deps, QObject *parent = nullptr);

    // The attempt: `start` answers the server's start call, whose content carries "loginToken"
    // (and, for a browser sign-in, the page's address under "authUrl"); `status` asks for the token.
    QCoro::Task<WebSignInOutcome> run(std::function<QCoro::Task<ApiResponse>()> start,
                                      std::function<QCoro::Task<ApiResponse>(QString)> status, bool opensBrowser);
    // Whether a callback URL belongs to this flow.
    [[nodiscard]] virtual bool recognises(const QUrl &url) const = 0;
    [[nodiscard]] AuthService &auth() { return *m_deps.auth; }

private:
    QCoro::Task<> waitForNextCheck();
    void nudge();

    Deps m_deps;
    std::unique_ptr<Clock> m_ownClock;
    std::unique_ptr<ClockTimer> m_timer;
    QString m_loginToken;
    quint64 m_generation = 0;
    bool m_running = false;
    bool m_nudged = false;
    bool m_browserReturned = false;
};

// The status word of a status answer, lower-cased; empty when it names none.
[[nodiscard]] QString webSignInStatusOf(const ApiResponse &answer);

} // namespace vexo
