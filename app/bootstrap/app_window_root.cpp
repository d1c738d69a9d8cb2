#include "bootstrap/app_window_root.h"

#include "app/app_context.h"
#include "bootstrap/app_bootstrap.h"
#include "bootstrap/bootstrap_texts.h"
#include "bootstrap/vexo_desktop_app.h"
#include "i18n/layout_direction.h"
#include "providers/app_providers.h"
#include "services/auth/auth_service.h"
#include "services/core/window_core_services.h"
#include "services/core/window_locale.h"
#include "widgets/base/vexo_connectivity_overlay.h"
#include "widgets/base/window_texts.h"

#include <QPointer>
#include <QDebug>
#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace vexo {

WindowKind windowKindOf(const QString &rawArguments)
{
    if (rawArguments.isEmpty())
        return WindowKind::main;
    return isMeetingRecordWindowArguments(rawArguments) ? WindowKind::meetingRecord : WindowKind::unknown;
}

AppWindowRoot::AppWindowRoot(std::unique_ptr<AppContext> context, AppModules modules, QWidget *parent)
    : QWidget(parent)
    , m_context(std::move(context))
    , m_modules(std::move(modules))
    , m_texts(new WindowTextsScope(this, m_context->messages()))
    , m_overlay(new VexoConnectivityOverlay({windowKindOf(m_context->windowArguments()) != WindowKind::main}, this))
    , m_content(new QWidget())
    , m_stack(new QStackedLayout(m_content))
{
    setObjectName(QStringLiteral("vexoAppRoot"));
    auto *fill = new QVBoxLayout(this); // owned by this
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(m_overlay);
    m_content->setObjectName(QStringLiteral("vexoAppContent"));
    m_overlay->setChild(m_content); // owned by the overlay
    show(createProgressPage(m_content));
}

AppWindowRoot::~AppWindowRoot()
{
    // Widgets and the bootstrap reach into the context: they go before it.
    qDeleteAll(findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
    m_bootstrap.reset();
}

QWidget *AppWindowRoot::currentPage() const
{
    return m_stack->currentWidget();
}

void AppWindowRoot::show(QWidget *page)
{
    showPage(*m_stack, page);
}

void AppWindowRoot::holdLog()
{
    if (windowKindOf(m_context->windowArguments()) == WindowKind::meetingRecord && m_modules.holdWindowLog)
        m_modules.holdWindowLog(*m_context, this);
}

QCoro::Task<bool> AppWindowRoot::start()
{
    const QString raw = m_context->windowArguments();
    qInfo().noquote() << "[DesktopMultiWindowEntry] rawArguments=" + raw;
    const WindowKind kind = windowKindOf(raw);
    // Secondary windows load the stored language first and then follow the main window's changes
    // (the 1 s poll and "locale_changed"); the main window does so once its bootstrap is through.
    if (kind != WindowKind::main)
        followLocale();
    switch (kind) {
    case WindowKind::main: {
        // The window can be closed while its start-up runs; nothing of it is touched then.
        const QPointer<AppWindowRoot> self(this);
        if (!m_mainBridgesRegistered) {
            m_mainBridgesRegistered = true;
            for (const auto &step : {m_modules.registerMeetingRecordExitBridge, m_modules.registerAuthSessionBridge}) {
                if (step)
                    co_await step(*m_context);
                if (!self)
                    co_return false;
            }
        }
        const bool ok = co_await runMainWindow();
        if (!self)
            co_return false;
        emit started(ok);
        co_return ok;
    }
    case WindowKind::meetingRecord:
        // The stored appearance (light, dark or the system's), before the page is built under it.
        if (m_modules.attachWindowTheme)
            m_modules.attachWindowTheme(*m_context, this);
        attachConnectivity(false);
        if (m_modules.runMeetingRecordWindow) {
            // The window can be closed while its start-up runs; nothing of it is touched then.
            const QPointer<AppWindowRoot> self(this);
            auto running = m_modules.runMeetingRecordWindow(*m_context, raw, m_content);
            const StepResult result = co_await running;
            if (!self)
                co_return false;
            if (!result) {
                emit started(true);
                co_return true;
            }
            qWarning().noquote() << "[DesktopMultiWindowEntry] meeting window failed:" << *result;
        } else {
            qWarning("[DesktopMultiWindowEntry] no meeting-record window installed");
        }
        break;
    case WindowKind::unknown:
        break;
    }
    // Never a blank window: unknown arguments show the launch-failed text.
    show(createMessagePage(bootstrap_texts::meetingWindowLaunchFailed(), m_content));
    emit started(true);
    co_return true;
}

QCoro::Task<bool> AppWindowRoot::runMainWindow()
{
    if (!m_bootstrap) {
        m_bootstrap = std::make_unique<AppBootstrap>(*m_context, m_modules);
        connect(m_bootstrap.get(), &AppBootstrap::readyForRoot, this, [this] {
            if (!m_app) {
                // The stored language, before the first screen of the root shows.
                followLocale();
                if (m_modules.attachWindowTheme)
                    m_modules.attachWindowTheme(*m_context, this);
                attachConnectivity(true);
                m_app = new VexoDesktopApp(*m_context, m_modules, m_content);
            }
            show(m_app);
        });
    }
    const QPointer<AppWindowRoot> self(this);
    const bool ok = co_await m_bootstrap->run();
    if (!self)
        co_return false;
    if (!ok)
        showStartupError(m_bootstrap->failedStep());
    co_return ok;
}

void AppWindowRoot::followLocale()
{
    const bool first = !WindowLocale::of(*m_context);
    WindowLocale &locale = WindowLocale::install(*m_context);
    if (first) {
        // The direction goes first, so the texts of the new language are laid out in it.
        connect(&locale.controller(), &DesktopLocaleController::localeChanged, this,
                [this](const InterfaceLocale &next) { setLayoutDirection(layoutDirectionOf(next)); });
        connect(&locale.controller(), &DesktopLocaleController::localeChanged, m_texts,
                &WindowTextsScope::notifyChanged);
        setLayoutDirection(layoutDirectionOf(locale.controller().locale()));
        m_texts->notifyChanged(); // the first load happened during install
    }
}

void AppWindowRoot::attachConnectivity(bool mainWindow)
{
    m_overlay->setMonitor(&WindowCoreServices::ensure(*m_context).connectivity());
    m_overlay->setSuppression(m_context->providers().read(suppressGlobalOfflineBannerProvider));
    if (mainWindow)
        m_overlay->setOnNetworkRestored([this] { onNetworkRestored(); });
}

void AppWindowRoot::onNetworkRestored()
{
    const auto auth = m_context->providers().read(authServiceProvider);
    if (!auth || !auth->session())
        return; // nobody signed in: nothing of theirs to upload
    if (!m_modules.startOfflineAudioBackfill) {
        qInfo("[Connectivity] network is back; offline audio upload is not installed");
        return;
    }
    m_modules.startOfflineAudioBackfill(*m_context, auth);
}

void AppWindowRoot::showStartupError(const QString &step)
{
    if (m_error)
        m_error->deleteLater();
    m_error = new QWidget(m_content);
    m_error->setObjectName(QStringLiteral("vexoStartupError"));
    auto *layout = new QVBoxLayout(m_error);
    layout->addStretch();
    auto *title = new QLabel(bootstrap_texts::startupFailedTitle(), m_error);
    auto *detail = new QLabel(bootstrap_texts::startupFailedStep(step), m_error);
    for (QLabel *label : {title, detail}) {
        label->setTextFormat(Qt::PlainText);
        layout->addWidget(label, 0, Qt::AlignHCenter);
    }
    auto *retry = new QPushButton(bootstrap_texts::retry(), m_error);
    retry->setObjectName(QStringLiteral("vexoStartupRetry"));
    layout->addWidget(retry, 0, Qt::AlignHCenter);
    layout->addStretch();
    connect(retry, &QPushButton::clicked, this, [this] {
        show(m_stack->widget(0));
        runMainWindow();
    });
    show(m_error);
}

} // namespace vexo
