/*
 * Runs one sign-in attempt that the user completes elsewhere: run() starts it at the server, may
 * open the browser, then alternates waitForNextCheck() with a status call until an answer settles
 * it. The timer, a matching callback URL, the app becoming active and cancel() wake the wait
 * through the same pollDue signal. m_generation ties a coroutine to its attempt: cancel() and each
 * new run() raise it, and run() compares its own number after each wait before it goes on.
 */
#include "services/auth/desktop_web_sign_in.h"

#include "common/clock.h"
#include "common/json_read.h"
#include "common/next_signal.h"
#include "network/api_service.h"
#include "services/core/desktop_custom_protocol.h"
#include "services/core/desktop_protocol_bridge.h"

#include <QCoreApplication>
#include <QMetaMethod>
#include <QPointer>
#include <QtDebug>

namespace vexo {

namespace {

constexpr auto kWebSignInTag = "[WebSignIn]";

// Missing content and a key without text both come out as an empty string, so callers need a
// single test.
QString webSignInContentText(const ApiResponse &answer, const char *key)
{
    if (!answer.resContent)
        return {};
    return json::trimmedTextOrNone(answer.resContent->value(QLatin1String(key))).value_or(QString());
}

} // namespace

QString webSignInStatusOf(const ApiResponse &answer)
{
    return webSignInContentText(answer, "status").toLower();
}

DesktopWebSignIn::DesktopWebSignIn(Deps deps, QObject *parent) : QObject(parent), m_deps(std::move(deps))
{
    // m_deps.clock is the pointer used everywhere below; m_ownClock only owns the substitute and
    // must be set before the timer is created.
    if (!m_deps.clock) {
        m_ownClock = std::make_unique<SystemClock>();
        m_deps.clock = m_ownClock.get();
    }
    m_timer = m_deps.clock->createTimer();
    if (m_deps.bridge)
        connect(m_deps.bridge, &DesktopProtocolBridge::urlOpened, this, &DesktopWebSignIn::handleCallbackUrl);
    // The foreground state is a QGuiApplication signal, found by name so this stays free of GUI code.
    if (QObject *app = QCoreApplication::instance()) {
        // Both lookups need the exact normalized signature. Under a plain QCoreApplication the
        // signal index is -1 and no connection is made, which leaves the timer and callbacks as
        // wake-ups.
        const int signal = app->metaObject()->indexOfSignal("applicationStateChanged(Qt::ApplicationState)");
        const int slot = metaObject()->indexOfSlot("onAppLifecycleChanged(Qt::ApplicationState)");
        if (signal >= 0 && slot >= 0)
            connect(app, app->metaObject()->method(signal), this, metaObject()->method(slot));
    }
}

DesktopWebSignIn::~DesktopWebSignIn() = default;

void DesktopWebSignIn::cancel()
{
    if (!m_running)
        return;
    // Raised before pollDue is emitted, so a run() woken by the signal already finds itself
    // outdated and gives canceled.
    ++m_generation;
    m_running = false;
    m_loginToken.clear();
    m_timer->stop();
    emit pollDue();
}

void DesktopWebSignIn::onAppLifecycleChanged(Qt::ApplicationState state)
{
    if (state == Qt::ApplicationActive)
        nudge();
}

void DesktopWebSignIn::handleCallbackUrl(const QUrl &url)
{
    if (!m_running || !recognises(url))
        return;
    if (!callbackTokenMatches(callbackQueryValue(url, QStringLiteral("loginToken")), m_loginToken))
        return;
    m_browserReturned = true;
    nudge();
}

void DesktopWebSignIn::nudge()
{
    if (!m_running)
        return;
    // The flag covers a nudge that comes while a status call is in flight, when nothing waits for
    // pollDue: the next waitForNextCheck() then returns without pausing.
    m_nudged = true;
    emit pollDue();
}

QCoro::Task<> DesktopWebSignIn::waitForNextCheck()
{
    if (!m_nudged) {
        m_timer->start(kPollIntervalMs, false, [this] { emit pollDue(); });
        co_await nextSignal(this, &DesktopWebSignIn::pollDue);
        // A nudge or cancel() can end the wait before the interval is over, so the timer may still
        // be running here.
        m_timer->stop();
    }
    // Several nudges between two checks collapse into one early check.
    m_nudged = false;
}

QCoro::Task<WebSignInOutcome> DesktopWebSignIn::run(std::function<QCoro::Task<ApiResponse>()> start,
                                                    std::function<QCoro::Task<ApiResponse>(QString)> status,
                                                    bool opensBrowser)
{
    cancel();
    QPointer<DesktopWebSignIn> alive(this);
    // With attempt 1 still running, cancel() raises the number to 2 and this line to 3, so the old
    // coroutine compares 1 with 3 and stops.
    const quint64 generation = ++m_generation;
    m_running = true;
    m_nudged = false;
    m_browserReturned = false;
    // The pointer is tested first, since m_generation cannot be read once the object is gone.
    const auto current = [&] { return alive && generation == m_generation; };
    // Shared state is reset only by the attempt that still owns it; an outdated one must not clear
    // the token or timer of its successor.
    const auto finish = [&](WebSignInPhase phase, QString code = {}, QString message = {}) {
        if (current()) {
            m_running = false;
            m_loginToken.clear();
            m_timer->stop();
        }
        return WebSignInOutcome{phase, std::move(code), std::move(message)};
    };

    QCoro::Task<ApiResponse> starting = start();
    const ApiResponse started = co_await starting;
    if (!current())
        co_return WebSignInOutcome{WebSignInPhase::canceled, {}, {}};
    const QString loginToken = webSignInContentText(started, "loginToken");
    // A successful answer without a token is refused as well, as there would be nothing to ask the
    // status of.
    if (!started.isSuccess() || loginToken.isEmpty()) {
        qWarning().noquote() << kWebSignInTag << "start refused:" << started.resCode;
        co_return finish(WebSignInPhase::startFailed, started.resCode.toLower(), started.resMessage);
    }
    m_loginToken = loginToken;
    if (opensBrowser) {
        // The page's address comes from the server; only a secure page (or this machine's own
        // gateway) is handed to the browser.
        if (!openExternalUrl(m_deps.launcher, webSignInContentText(started, "authUrl"), ExternalUrlKind::SignIn)) {
            qWarning().noquote() << kWebSignInTag << "the sign-in page could not be opened";
            co_return finish(WebSignInPhase::browserFailed);
        }
    }
    emit waiting();
    // A slot connected to waiting() may call cancel() or start another attempt before emit
    // returns.
    if (!current())
        co_return WebSignInOutcome{WebSignInPhase::canceled, {}, {}};

    // The limit counts from here, so the time taken by the start call is not part of it.
    const qint64 startedMs = m_deps.clock->nowMs();
    for (;;) {
        QCoro::Task<> pause = waitForNextCheck();
        co_await pause;
        if (!current())
            co_return WebSignInOutcome{WebSignInPhase::canceled, {}, {}};
        // Tested after each pause and before asking: at 600,000 ms the attempt ends without
        // another status call, after roughly 300 pauses of 2,000 ms if nothing nudges it. Nudges
        // do not extend the limit.
        if (m_deps.clock->nowMs() - startedMs >= kTimeoutMs) {
            qInfo().noquote() << kWebSignInTag << "nobody finished the sign-in in time";
            co_return finish(WebSignInPhase::timedOut);
        }
        QCoro::Task<ApiResponse> asking = status(loginToken);
        ApiResponse answer = co_await asking;
        if (!current())
            co_return WebSignInOutcome{WebSignInPhase::canceled, {}, {}};
        // A dropped connection is asked again on the next round; a refusal settles the attempt.
        if (answer.resCode == ApiService::kNetworkError)
            continue;
        if (!answer.isSuccess())
            co_return finish(WebSignInPhase::failed, answer.resCode.toLower(), answer.resMessage);
        const QString word = webSignInStatusOf(answer);
        // An answer that names no status counts as pending, so polling goes on until a word
        // arrives or time runs out.
        if (word.isEmpty() || word == QLatin1String("pending") || word == QLatin1String("waiting"))
            continue;
        if (word == QLatin1String("expired"))
            co_return finish(WebSignInPhase::expired, word);
        if (word == QLatin1String("consumed"))
            co_return finish(WebSignInPhase::consumed, word);
        // A word outside the known set ends the attempt and becomes the failure code.
        if (word != QLatin1String("success") && word != QLatin1String("verified"))
            co_return finish(WebSignInPhase::failed, word, answer.resMessage);
        // The status answer itself carries the session, so it is handed over whole; answer must
        // not be read after the move.
        QCoro::Task<AuthStepResult> adopting = auth().adoptSignIn(std::move(answer));
        const AuthStepResult adopted = co_await adopting;
        if (!current())
            co_return WebSignInOutcome{WebSignInPhase::canceled, {}, {}};
        if (!adopted.ok)
            co_return finish(WebSignInPhase::failed, adopted.code.toLower(), adopted.message);
        co_return finish(WebSignInPhase::verified);
    }
}

} // namespace vexo
