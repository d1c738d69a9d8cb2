/*
 * Runs a window's start-up as an ordered list of named coroutine steps. The constructor builds the
 * list, and run() awaits the steps one by one until one returns a failure text or the list ends.
 * Steps take much of their work from the installed modules and leave results in the context, in
 * m_displayOptions and in m_apiService. The position is kept in m_next, so a run after a failure
 * starts again at the failed step.
 */
#include "bootstrap/app_bootstrap.h"

#include "app/app_context.h"
#include "mock/mock_flags.h"
#include "network/api_service.h"
#include "providers/app_providers.h"

#include <QDebug>
#include <QPointer>

namespace vexo {

namespace {
// For steps whose work is finished before this is called: no text in a StepResult means success.
QCoro::Task<StepResult> done()
{
    co_return std::nullopt;
}
} // namespace

AppBootstrap::AppBootstrap(AppContext &context, const AppModules &modules, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_modules(modules)
{
    buildSteps();
}

AppBootstrap::~AppBootstrap() = default;

QStringList AppBootstrap::stepNames() const
{
    QStringList names;
    for (const Step &step : m_steps)
        names << step.name;
    return names;
}

void AppBootstrap::addModuleStep(const QString &name, const AppModules::Step &step)
{
    // The step is copied when the list is built, while the inline steps look up m_modules when
    // they run. The lambda is a coroutine whose captures live in the closure held by m_steps, so
    // the list must not change while a step waits.
    m_steps.append({name, [this, name, step]() -> QCoro::Task<StepResult> {
                        if (!step) {
                            qInfo().noquote() << "[AppBootstrap] step" << name << "not installed, skipped";
                            co_return std::nullopt;
                        }
                        co_return co_await step(m_context);
                    }});
}

// The order carries dependencies: window options are fitted before the wait that uses them, and
// the environment is loaded before the services made for it.
void AppBootstrap::buildSteps()
{
    const AppModules &m = m_modules;
    m_steps.append({QStringLiteral("askSystemProxyAhead"), [this] {
                        if (m_modules.askSystemProxyAhead)
                            m_modules.askSystemProxyAhead(m_context);
                        return done();
                    }});
    addModuleStep(QStringLiteral("initMediaBackend"), m.initMediaBackend);
    addModuleStep(QStringLiteral("ensureWindowInitialized"), m.ensureWindowInitialized);
    m_steps.append({QStringLiteral("fitDisplayOptionsToPrimaryScreen"), [this] {
                        // Without this hook m_displayOptions keeps its initial value, and
                        // waitUntilReadyToShow is given that.
                        if (m_modules.fitDisplayOptionsToPrimaryScreen)
                            m_displayOptions = m_modules.fitDisplayOptionsToPrimaryScreen(WindowDisplayOptions{});
                        return done();
                    }});
    m_steps.append({QStringLiteral("waitUntilReadyToShow"), [this]() -> QCoro::Task<StepResult> {
                        if (!m_modules.waitUntilReadyToShow)
                            co_return std::nullopt;
                        co_return co_await m_modules.waitUntilReadyToShow(m_context, m_displayOptions);
                    }});
    addModuleStep(QStringLiteral("initDesktopLogFileSink"), m.initDesktopLogFileSink);
    m_steps.append({QStringLiteral("startRuntimeDiagnostics"), [this] {
                        if (m_modules.startRuntimeDiagnostics)
                            m_modules.startRuntimeDiagnostics(m_context);
                        return done();
                    }});
    addModuleStep(QStringLiteral("timezoneInit"), m.timezoneInit);
    addModuleStep(QStringLiteral("calendarDateFormattingInit"), m.calendarDateFormattingInit);
    m_steps.append({QStringLiteral("loadPersistedEnv"), [this]() -> QCoro::Task<StepResult> {
                        // Until this call the name is the initial "dev", so createAuthService
                        // further down would otherwise build its service for dev. A failed write
                        // ends start-up here.
                        if (!m_context.constants().loadPersistedEnv())
                            co_return QStringLiteral("the preference store could not be written");
                        co_return std::nullopt;
                    }});
    m_steps.append({QStringLiteral("loadMockFlags"), [this] {
                        m_context.setMockEnabled(MockFlags::load(m_context.prefs()));
                        return done();
                    }});
    addModuleStep(QStringLiteral("installSystemProxyHttpOverrides"), m.installSystemProxyHttpOverrides);
    m_steps.append({QStringLiteral("initHttpManager"), [this]() -> QCoro::Task<StepResult> {
                        m_context.http().init();
                        // A missing gateway is only logged: the step still succeeds and start-up
                        // goes on.
                        if (m_context.http().config().baseUrl.isEmpty())
                            qWarning("[AppBootstrap] no gateway configured (gateways.json or VEXO_GATEWAY_URL)");
                        else
                            qInfo().noquote() << "[AppBootstrap] gateway" << m_context.http().config().baseUrl;
                        co_return std::nullopt;
                    }});
    m_steps.append({QStringLiteral("protocolBridgeEnsureBound"), [this] {
                        if (m_modules.protocolBridgeEnsureBound)
                            m_modules.protocolBridgeEnsureBound(m_context);
                        return done();
                    }});
    m_steps.append({QStringLiteral("refreshHeaderCache"), [this] {
                        m_context.http().refreshHeaderCache();
                        return done();
                    }});
    addModuleStep(QStringLiteral("registerAuthSessionBridge"), m.registerAuthSessionBridge);
    m_steps.append({QStringLiteral("loadAppearanceController"), [this]() -> QCoro::Task<StepResult> {
                        if (!m_modules.loadAppearanceController)
                            co_return std::nullopt;
                        // Kept in the coroutine frame, so it can still be tested after the wait,
                        // when the object and the lambda's captures may be gone.
                        const QPointer<AppBootstrap> self(this);
                        auto controller = co_await m_modules.loadAppearanceController(m_context);
                        if (!self)
                            co_return std::nullopt; // the window went; run() ends there
                        // A missing loader is accepted above, but a loader that returns nothing is
                        // a failure.
                        if (!controller)
                            co_return QStringLiteral("no appearance controller");
                        m_context.providers().overrideWith(appearanceControllerProvider, std::move(controller));
                        co_return std::nullopt;
                    }});
    m_steps.append({QStringLiteral("createAuthService"), [this] {
                        // At start-up the name is always "pro": the developer tools start locked.
                        const AppEnvironment environment = m_context.constants().currentEnvironment();
                        m_apiService = std::make_shared<ApiService>(m_context.http(), environment);
                        if (m_modules.createAuthService) {
                            // The override goes in before authStateProvider is read below; a null
                            // service leaves the provider as it was.
                            if (auto service = m_modules.createAuthService(m_context, m_apiService))
                                m_context.providers().overrideWith(authServiceProvider, std::move(service));
                        }
                        if (auto auth = m_context.providers().read(authStateProvider))
                            auth->setEnvironment(environment);
                        return done();
                    }});
    m_steps.append({QStringLiteral("handRootToEngine"), [this] {
                        // Last, so whoever builds the root on this signal finds the provider
                        // overrides in place.
                        emit readyForRoot();
                        return done();
                    }});
}

QCoro::Task<bool> AppBootstrap::run()
{
    // A second call during a run is turned away and leaves the current run's state alone.
    if (m_running)
        co_return false;
    m_running = true;
    m_failedStep.clear();
    m_failure.clear();
    // The window can close while a step waits: then nothing of it is touched, and no later step runs.
    const QPointer<AppBootstrap> self(this);
    // m_next moves on only after success. If loadPersistedEnv at index 9 fails, the next run()
    // starts at 9 and the nine steps before it are not repeated; after a full run the loop has
    // nothing left and run() returns true at once.
    for (; m_next < m_steps.size(); ++m_next) {
        const Step &step = m_steps[m_next];
        const StepResult result = co_await step.run();
        // step refers into m_steps, so this test must come before any further use of it.
        if (!self)
            co_return false;
        if (result) {
            m_failedStep = step.name;
            m_failure = *result;
            qWarning().noquote() << "[AppBootstrap] start-up step failed:" << step.name + QStringLiteral(":") << *result;
            // Cleared before the signal: a slot that calls run() while it is set would only get
            // false.
            m_running = false;
            emit stepFailed(m_failedStep, m_failure);
            co_return false;
        }
    }
    m_running = false;
    co_return true;
}

} // namespace vexo
