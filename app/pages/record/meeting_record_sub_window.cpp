#include "pages/record/meeting_record_sub_window.h"

#include "app/app_context.h"
#include "common/clock.h"
#include "generated/l10n.h"
#include "network/api_service.h"
#include "pages/record/meeting_record_page.h"
#include "pages/record/meeting_record_window_session.h"
#include "platform/engine/engine_api.h"
#include "providers/app_providers.h"
#include "providers/provider_container.h"
#include "services/auth/auth_service.h"
#include "services/auth/auth_session_runtime.h"
#include "network/auth_session_requirement.h"
#include "services/media/vexo_system_audio_capture.h"
#include "services/core/desktop_log_session.h"
#include "services/core/vexo_desktop_window_facade.h"
#include "services/recording/meeting_record_exit_coordinator.h"
#include "services/recording/meeting_sub_window_log_bridge.h"
#include "services/recording/meeting_window_arguments.h"
#include "widgets/record/meeting_record_dialog_prompts.h"

#include <QDebug>
#include <QLoggingCategory>
#include <QPointer>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace vexo {

void claimMeetingRecordWindowLogs(DesktopLogFileSink &sink, AppContext &context, QWidget *root)
{
    DesktopLogBridge::claimObjectTree(sink, &context);
    DesktopLogBridge::claimObjectTree(sink, root ? root->window() : nullptr);
    // Replies of the window's requests belong to its network manager, outside the window's trees.
    DesktopLogBridge::claimHttpReplies(sink, context.http());
    // So are the answers of this window's plug-ins, delivered through its engine's channels.
    if (engine::BinaryMessenger *messenger = context.messenger())
        DesktopLogBridge::claimObjectTree(sink, messenger->deliveryContext());
}

QCoro::Task<StepResult> runMeetingRecordSubWindow(AppContext &context, QString rawArguments, QWidget *root,
                                                  MeetingRecordSubWindowHooks hooks)
{
    const MeetingWindowArguments arguments = MeetingWindowArguments::fromArguments(rawArguments);
    // The window may close while a step is under way; its context goes with it.
    const QPointer<AppContext> alive(&context);
    // Each awaited task is named first: g++ 12 destroys temporaries of a co_await twice.
    if (hooks.initLogSink) {
        auto sinkStarting = hooks.initLogSink(context);
        const StepResult failed = co_await sinkStarting;
        if (!alive)
            co_return QStringLiteral("window closed");
        if (failed)
            qWarning().noquote() << "[MeetingSubWin] log sink:" << *failed;
    }
    // What this window logs goes to its own files and, through the shared file, to the main
    // window's console.
    if (auto *logs = context.findChild<DesktopLogSession *>(QString(), Qt::FindDirectChildrenOnly)) {
        DesktopLogBridge::claimObjectTree(logs->sink(), &context);
        // The whole native window: its close and show events run this window's code as well.
        DesktopLogBridge::claimObjectTree(logs->sink(), root ? root->window() : nullptr);
        MeetingSubWindowLogBridge::ensure(context).installWriter(logs->sink(), QString::number(context.windowId()));
    }
    // The start-up's own lines name the window's category: whatever resumes it after a wait (a
    // file read, a plug-in's answer), they stay in its log.
    const auto own = [&context]() -> const QLoggingCategory & {
        if (auto *logs = context.findChild<DesktopLogSession *>(QString(), Qt::FindDirectChildrenOnly))
            return logs->category();
        return *QLoggingCategory::defaultCategory();
    };
    if (!context.constants().loadPersistedEnv())
        qCWarning(own()).noquote() << "[MeetingSubWin] persisted environment could not be read";
    context.http().init();
    context.http().refreshHeaderCache();
    if (auto *logs = context.findChild<DesktopLogSession *>(QString(), Qt::FindDirectChildrenOnly))
        claimMeetingRecordWindowLogs(logs->sink(), context, root);

    // The main window's stored session, activated as it is: no server check, nothing cleared.
    const AppEnvironment environment = context.constants().currentEnvironment();
    auto api = std::make_shared<ApiService>(context.http(), environment);
    std::shared_ptr<AuthService> auth = hooks.createAuthService ? hooks.createAuthService(context, api) : nullptr;
    bool restored = false;
    if (auth) {
        context.providers().overrideWith(authServiceProvider, auth);
        auto restoring = auth->tryRestoreSession(false, false);
        restored = co_await restoring;
        if (!alive)
            co_return QStringLiteral("window closed");
    }
    context.http().refreshHeaderCache();
    qCInfo(own()).noquote() << QStringLiteral("[MeetingSubWin] bootstrap auth restored=%1 userId=%2 hasSyncHeaders=%3 windowId=%4")
                             .arg(restored ? "true" : "false")
                             .arg(auth && auth->session() ? auth->session()->userId : QStringLiteral("null"))
                             .arg(AuthSessionRequirement::hasUserCredentials(context.http().syncHeaders()) ? "true" : "false")
                             .arg(context.windowId());

    // Whether this window's system-audio plug-in answers; the recording decides later what to do
    // without it, so the start-up goes on either way.
    {
        SystemClock probeClock;
        VexoSystemAudioCapture probe(context.messenger(), probeClock);
        AudioTask<bool> probing = probe.ensureNativeReady();
        const Result<bool> ready = co_await std::move(probing);
        if (!alive)
            co_return QStringLiteral("window closed");
        if (ready.ok())
            qCInfo(own()).noquote().nospace() << "[MeetingSubWin] system_audio native ready=" << (ready.value() ? "true" : "false");
        else
            qCWarning(own()).noquote() << "[MeetingSubWin] system_audio ready probe error: " << ready.error().text();
    }

    auto *exit = new MeetingRecordSubWindowExitCoordinator(context); // a child of the context
    exit->install();
    // The window's own reaction to a request the server refused for want of a session, after the
    // guard found neither headers to recover nor a stored session: the main window signs in again
    // and this window ends. No "meeting_exit": the main window sees the window leave its list.
    if (AuthSessionRuntime *runtime = AuthSessionRuntime::of(context)) {
        const QPointer<MeetingRecordSubWindowExitCoordinator> exiting(exit);
        runtime->guard().setSessionLostHandler([alive, exiting]() -> QCoro::Task<void> {
            qInfo("[MeetingSubWin] onSessionLost begin");
            if (!alive || !exiting)
                co_return;
            qInfo("[MeetingSubWin] onSessionLost: notify main + close");
            notifyMeetingRecordSessionLost(*alive);
            // Audio held only in memory is stored, sent or given up by the user before the window goes.
            auto ending = exiting->endForLostSession();
            co_await std::move(ending);
        });
    }

    const S texts = S::of(context.messages());
    WindowDisplayOptions display;
    display.maximumSize = {1280, 800};
    display.minimumSize = {960, 720};
    display.initialSize = {1280, 800};
    display.title = texts.meetingRecordingTitle();
    display.lockMaximumSize = true;
    display.workAreaFitFactor = 1.0;
    if (hooks.fitDisplayOptions)
        display = hooks.fitDisplayOptions(display);
    if (hooks.waitUntilReadyToShow)
        (void)hooks.waitUntilReadyToShow(context, display); // not awaited: shows once ready

    // The window's body is the record page over the window's own live meeting, which lives as
    // long as the body.
    auto *body = new QWidget(root); // owned by the root
    body->setObjectName(QStringLiteral("meetingRecordBody"));
    auto *layout = new QVBoxLayout(body); // owned by body
    layout->setContentsMargins(0, 0, 0, 0);
    auto *live = new MeetingRecordWindowSession(context, *exit, arguments.scheduleId, arguments.scheduleTitle,
                                                std::make_unique<MeetingRecordDialogPrompts>(body), body); // owned by body
    MeetingRecordPage::Environment pageEnvironment;
    pageEnvironment.session = &live->session();
    pageEnvironment.clock = &live->clock();
    pageEnvironment.word = live->wordInterpret();
    pageEnvironment.translation = live->liveTranslation();
    pageEnvironment.interpret = live->interpret();
    pageEnvironment.scheduleTitle = arguments.scheduleTitle;
    engine::WindowManager *windows = context.windows();
    pageEnvironment.setWindowTitle = [windows](const QString &title) {
        if (windows)
            (void)VexoDesktopWindowFacade(*windows).setCurrentWindowTitle(title);
    };
    pageEnvironment.systemAudioUnavailable = [live] { return live->desktopSystemAudioUnavailable(); };
    pageEnvironment.openSystemAudioSettings = [live] { live->openSystemAudioSettings(); };
    pageEnvironment.openPrivacySettings = [live] { live->openMicrophonePrivacySettings(); };
    pageEnvironment.devices = live->inputDevices();
    pageEnvironment.follower = live->micFollower();
    auto *page = new MeetingRecordPage(std::move(pageEnvironment), body); // owned by body
    layout->addWidget(page);
    if (auto *stack = qobject_cast<QStackedLayout *>(root->layout())) {
        stack->addWidget(body);
        stack->setCurrentWidget(body);
    } else if (auto *rootLayout = root->layout()) {
        rootLayout->addWidget(body);
    } else {
        (new QVBoxLayout(root))->addWidget(body); // owned by root
    }
    co_return std::nullopt;
}

} // namespace vexo
