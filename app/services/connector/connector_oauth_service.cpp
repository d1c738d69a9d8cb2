/*
 * Takes one authorisation from creating a session to its outcome. authorize posts for a session,
 * opens its address in the browser and then asks the server for the status until it settles or
 * time runs out. The callback address and the app's return to the foreground merely hasten the
 * next check; success is taken from the server's answer. The timer, a nudge and cancel all wake
 * the waiting loop through pollDue. One authorisation runs at a time: cancel or a new authorize
 * raises m_generation, and the older coroutine sees that after its next wait and ends as canceled.
 */
#include "services/connector/connector_oauth_service.h"

#include "app/app_context.h"
#include "common/clock.h"
#include "common/next_signal.h"
#include "network/http_json.h"
#include "providers/provider_container.h"
#include "services/connector/connector_endpoints.h"
#include "services/core/desktop_custom_protocol.h"
#include "services/core/desktop_protocol_bridge.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QMetaMethod>
#include <QPointer>
#include <QtDebug>


namespace vexo {

const Provider<ExternalUrlLauncher> connectorOAuthLauncherProvider{QStringLiteral("connectorOAuthLauncherProvider")};

const Provider<ConnectorOAuthService> connectorOAuthServiceProvider{
    QStringLiteral("connectorOAuthServiceProvider"),
    [](ProviderContainer &container) -> std::shared_ptr<ConnectorOAuthService> {
        AppContext *context = container.context();
        if (!context)
            return nullptr;
        const std::shared_ptr<ExternalUrlLauncher> launcher = container.read(connectorOAuthLauncherProvider);
        ConnectorOAuthService::Deps deps;
        deps.http = &context->http();
        // Without a launcher an empty function is passed on, and the service is still created.
        deps.launcher = launcher ? *launcher : ExternalUrlLauncher{};
        deps.returnUri = DesktopCustomProtocol::connectorOAuthReturnUri();
        deps.bridge = &DesktopProtocolBridge::of(*context);
        return std::make_shared<ConnectorOAuthService>(std::move(deps));
    },
    ProviderScope::app,
    {&connectorOAuthLauncherProvider}};

namespace {

constexpr auto kTag = "[ConnectorOAuth]";

// Path segments come from the server's lists; they never reach the path unencoded.
QString pathSegment(const QString &text)
{
    // A slash inside an id must not split the path: "a/b" becomes "a%2Fb" and stays one segment.
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

} // namespace

ConnectorOAuthService::ConnectorOAuthService(Deps deps, QObject *parent)
    : QObject(parent), m_deps(std::move(deps))
{
    // The fallback clock has to exist before the timer is created from it on the next step.
    if (!m_deps.clock) {
        m_ownClock = std::make_unique<SystemClock>();
        m_deps.clock = m_ownClock.get();
    }
    m_timer = m_deps.clock->createTimer();
    if (m_deps.bridge)
        connect(m_deps.bridge, &DesktopProtocolBridge::urlOpened, this, &ConnectorOAuthService::handleCallbackUrl);
    // The foreground state is a QGuiApplication signal, found by name so this stays free of GUI code.
    if (QObject *app = QCoreApplication::instance()) {
        const int signal = app->metaObject()->indexOfSignal("applicationStateChanged(Qt::ApplicationState)");
        const int slot = metaObject()->indexOfSlot("onAppLifecycleChanged(Qt::ApplicationState)");
        // Under a plain QCoreApplication the signal index is -1; the connection is skipped, and
        // checks then depend on the timer and callbacks.
        if (signal >= 0 && slot >= 0)
            connect(app, app->metaObject()->method(signal), this, metaObject()->method(slot));
    }
}

ConnectorOAuthService::~ConnectorOAuthService() = default;

void ConnectorOAuthService::cancel()
{
    if (!m_running)
        return;
    // Raised before pollDue is emitted, so a coroutine woken by it already finds itself outdated.
    // One waiting for a network answer does not hear the signal and ends at its check after the
    // answer.
    ++m_generation;
    m_running = false;
    m_sessionId.clear();
    m_addressToCopy.clear();
    m_timer->stop();
    emit pollDue();
}

void ConnectorOAuthService::onAppLifecycleChanged(Qt::ApplicationState state)
{
    // Coming back to the app often means the user has finished in the browser, so the status is
    // asked for at once.
    if (state == Qt::ApplicationActive)
        nudge();
}

void ConnectorOAuthService::handleCallbackUrl(const QUrl &url)
{
    if (!m_running || !isConnectorOAuthCallback(url))
        return;
    // A callback for another session is ignored, for instance one left over from an earlier
    // attempt.
    if (!callbackTokenMatches(callbackQueryValue(url, QStringLiteral("connect_session_id")), m_sessionId))
        return;
    nudge();
}

void ConnectorOAuthService::nudge()
{
    if (!m_running)
        return;
    // The flag covers a nudge that comes while a request is in flight, when nothing listens to
    // pollDue: the next wait is then skipped.
    m_nudged = true;
    emit pollDue();
}

QCoro::Task<> ConnectorOAuthService::waitForNextCheck()
{
    if (!m_nudged) {
        m_timer->start(kPollIntervalMs, false, [this] { emit pollDue(); });
        // Resumes on whichever comes first: the interval, a nudge or cancel. The caller has to
        // find out which by testing its generation.
        co_await nextSignal(this, &ConnectorOAuthService::pollDue);
        m_timer->stop();
    }
    // A nudge during the wait sets the flag as well as waking it; clearing it here makes that one
    // check, not two.
    m_nudged = false;
}

QCoro::Task<ConnectorOAuthOutcome> ConnectorOAuthService::authorize(QString appCode, QString provider)
{
    // Ends an authorisation still running, which will report canceled to its own caller.
    cancel();
    QPointer<ConnectorOAuthService> alive(this);
    // A first run takes 1. A second call while it runs raises the number to 2 in cancel and takes
    // 3 here, so the first finds 1 != 3.
    const quint64 generation = ++m_generation;
    m_running = true;
    m_nudged = false;
    // The order matters: m_generation may be read only while the service still exists.
    const auto current = [&] { return alive && generation == m_generation; };
    const auto finish = [&](ConnectorOAuthOutcome outcome) {
        // An outdated run must not clear the session id or stop the timer of the run that replaced
        // it; it just passes its outcome through.
        if (current()) {
            m_running = false;
            m_sessionId.clear();
            m_addressToCopy.clear();
            m_timer->stop();
        }
        return outcome;
    };

    HttpJson::PostArgs args;
    args.data = QJsonValue(QJsonObject{{QStringLiteral("return_uri"), m_deps.returnUri}, {QStringLiteral("app"), appCode}});
    QCoro::Task<HttpResult> creating =
        HttpJson::post(*m_deps.http, ConnectorEndpoints::appSessions(pathSegment(provider.trimmed())), std::move(args));
    const HttpResult created = co_await creating;
    if (!current())
        co_return ConnectorOAuthOutcome::canceled();
    const std::optional<json::WireValue> content = created.error ? std::nullopt : HttpJson::wireEnvelope(created).content();
    const ConnectorOAuthSessionStatus session =
        content ? ConnectorOAuthSessionStatus::fromJson(*content) : ConnectorOAuthSessionStatus{};
    // Both are needed, the id for the checks and the address for the browser. A failed request
    // leaves both empty and ends here too.
    if (session.sessionId.isEmpty() || session.authorizeUrl.isEmpty()) {
        qWarning().noquote() << kTag << "session could not be created for app" << appCode;
        co_return finish(ConnectorOAuthOutcome::failure(QStringLiteral("session could not be created")));
    }
    // Stored before the browser opens, so that a callback can be matched from the first moment.
    m_sessionId = session.sessionId;
    if (!openExternalUrl(m_deps.launcher, session.authorizeUrl)) {
        // The session stays open: the user can take its address to a browser by hand, and the
        // checks below notice when it settles there.
        qWarning().noquote() << kTag << "browser could not be opened for app" << appCode;
        m_addressToCopy = session.authorizeUrl;
        emit browserUnavailable(session.authorizeUrl);
        // A slot on browserUnavailable may have cancelled or restarted the authorisation.
        if (!current())
            co_return ConnectorOAuthOutcome::canceled();
    }

    // The time limit runs from here, so the time spent creating the session does not count.
    const qint64 startedMs = m_deps.clock->nowMs();
    for (;;) {
        // Each round starts with the wait, the first included, so the first check comes after one
        // interval unless a nudge hastens it.
        QCoro::Task<> waiting = waitForNextCheck();
        co_await waiting;
        if (!current())
            co_return ConnectorOAuthOutcome::canceled();
        // Tested after the wait and before the request: once the limit is reached, no further
        // check is sent. Nudges do not extend it.
        if (m_deps.clock->nowMs() - startedMs >= kTimeoutMs) {
            qInfo().noquote() << kTag << "authorisation timed out for app" << appCode;
            co_return finish(ConnectorOAuthOutcome::failure(QStringLiteral("authorisation timed out")));
        }
        QCoro::Task<HttpResult> checking =
            HttpJson::get(*m_deps.http, ConnectorEndpoints::appSessionStatus(pathSegment(session.sessionId)));
        const HttpResult answer = co_await checking;
        if (!current())
            co_return ConnectorOAuthOutcome::canceled();
        // A dropped connection is checked again on the next round; a refusal settles the session.
        if (answer.error && !answer.error->response)
            continue;
        const HttpWireEnvelope envelope = HttpJson::wireEnvelope(answer);
        // An error that carries a response yields no status and ends as refused, the same as
        // content that is not a map.
        const std::optional<json::WireValue> status = answer.error ? std::nullopt : envelope.content();
        if (!status || !status->isMap()) {
            qWarning().noquote() << kTag << "session status refused:" << envelope.resCode();
            co_return finish(ConnectorOAuthOutcome::failure(QStringLiteral("session status refused")));
        }
        ConnectorOAuthSessionStatus reported = ConnectorOAuthSessionStatus::fromJson(*status);
        // The answer may leave out the id; the outcome then carries the one known from creation.
        if (reported.sessionId.isEmpty())
            reported.sessionId = session.sessionId;
        switch (reported.phase()) {
        case ConnectorOAuthSessionPhase::pending:
            // This continues the outer loop, which waits again before the next request.
            continue;
        case ConnectorOAuthSessionPhase::success:
            co_return finish({ConnectorOAuthOutcomeKind::success, std::move(reported), {}});
        case ConnectorOAuthSessionPhase::incompletePermissions:
            co_return finish({ConnectorOAuthOutcomeKind::incompletePermissions, std::move(reported), {}});
        case ConnectorOAuthSessionPhase::failed:
            qInfo().noquote() << kTag << "session ended as" << reported.status << "for app" << appCode;
            co_return finish({ConnectorOAuthOutcomeKind::failure, std::move(reported),
                              QStringLiteral("session ") + reported.status});
        }
    }
}

} // namespace vexo
