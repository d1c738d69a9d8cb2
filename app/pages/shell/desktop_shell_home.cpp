/*
 * Builds the signed-in home: a shell page whose modules come from factories set up here, a
 * settings page that takes the shell's place while open, and the road silent pushes take to both.
 * A push comes from the channel or the host's push strategy into one dispatcher, passes over the
 * bus to the router, and ends in one of the consumer functions filled in here. Those consumers and
 * the page callbacks act through the shell, the shared chat controller or the provider states. The
 * order of construction matters: the factories come before the shell, the shell before the router
 * and message center, and the channel starts after them.
 */
#include "pages/shell/desktop_shell_home.h"

#include "app/app_context.h"
#include "common/clock.h"
#include "pages/billing/subscription_payment.h"
#include "pages/calendar/calendar_page.h"
#include "pages/chat/chat_page.h"
#include "pages/connector/connector_page.h"
#include "pages/meeting_detail/meeting_detail_page.h"
#include "pages/meetings/meeting_section.h"
#include "pages/settings/m16_first_pay_cashier_dialog.h"
#include "pages/settings/settings_page.h"
#include "pages/message_center/message_center_module.h"
#include "pages/shell/desktop_shell_page.h"
#include "pages/shell/shell_recent_conversations.h"
#include "pages/shell/shell_sidebar.h"
#include "pages/translation/face_to_face_window_deps.h"
#include "providers/app_providers.h"
#include "providers/billing_push.h"
#include "providers/calendar_providers.h"
#include "providers/cloud_storage_providers.h"
#include "providers/provider_container.h"
#include "providers/shell_providers.h"
#include "services/auth/auth_session_runtime.h"
#include "services/core/timezone_service.h"
#include "services/calendar/calendar_sync_notifier.h"
#include "services/core/window_core_services.h"
#include "services/push/silent_push_bus.h"
#include "services/push/silent_push_channel.h"
#include "services/push/silent_push_router.h"
#include "services/push/windows_wns_push_strategy.h"
#include "services/recording/meeting_record_launcher.h"
#include "services/upload/window_upload_services.h"
#include "utils/display_format.h"
#include "widgets/base/vexo_toast.h"
#include "widgets/base/window_texts.h"
#include "widgets/desktop_file_picker.h"

#include <QPointer>
#include <QVBoxLayout>

namespace vexo {

namespace {

// Completes when the record window it opened has closed again.
QCoro::Task<std::optional<bool>> launchMeetingRecordWindow(AppContext &context)
{
    // The two empty arguments stand where startScheduleRecording passes a schedule id and a title,
    // so this recording is tied to no schedule.
    auto opening = openMeetingRecordWindow(context, std::nullopt, std::nullopt, true);
    co_return co_await opening;
}

// A recording linked to a schedule: the consent first, then the record window with its id and title.
QCoro::Task<void> startScheduleRecording(AppContext &context, QPointer<QWidget> page, CalendarSchedule schedule)
{
    // The schedule is a by-value parameter, so the coroutine keeps its own copy across both waits.
    // The context is only a reference and must outlive them.
    auto consenting = meetingRecordingConsent(context)(page);
    const bool agreed = co_await consenting;
    // The page may have been destroyed during the wait; the QPointer then reads null, and the
    // texts below need a live widget. A refusal ends here without a message.
    if (!page || !agreed)
        co_return;
    const QString title = calendarScheduleDisplayTitle(windowTexts(page), schedule.title);
    auto opening = openMeetingRecordWindow(context, schedule.scheduleId, title);
    const bool opened = co_await opening;
    // Checked again because the second wait can also outlast the page.
    if (page && !opened)
        showVexoToast(page, windowTexts(page).meetingRecordOpenWindowFailed());
}

} // namespace

namespace {

// Cloud pushes reach the cloud holders only while the cloud storage panel is on screen.
void wireCloudStoragePushes(ProviderContainer &providers, SilentPushConsumers &consumers)
{
    // The consumers keep these lambdas after this function returns, so they capture a plain
    // pointer by value. The container must outlive them.
    ProviderContainer *container = &providers;
    // Read at each push, not once at wiring, so opening or closing the panel takes effect from the
    // next push.
    const auto active = [container] { return container->read(cloudStoragePanelActiveProvider)->state(); };
    // Going through QVariant accepts a number as well as a string: 42 and " 42 " both give "42". A
    // missing or blank value gives nullopt, never an empty id.
    const auto id = [](const QJsonObject &params, const char *key) -> std::optional<QString> {
        const QString text = params.value(QLatin1String(key)).toVariant().toString().trimmed();
        return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
    };
    // A QCoro task starts when it is called and runs on after its handle is dropped, so nobody
    // waits for this refresh.
    const auto refresh = [container] {
        QCoro::Task<> refreshing = container->read(cloudStorageOverviewProvider)->refreshSilently();
        Q_UNUSED(refreshing);
    };
    consumers.cloudStoragePanelActive = active;
    consumers.cloudFileUpsert = [container, active, refresh](const QJsonObject &params) {
        if (!active())
            return;
        // The file list takes the change from the push itself; the overview has to be fetched
        // again, which is what the refresh does.
        container->read(cloudStorageFilesProvider)->applySilentFileUpsert(params);
        refresh();
    };
    consumers.cloudFileDeleted = [container, active, id, refresh](const QJsonObject &params) {
        if (!active())
            return;
        container->read(cloudStorageFilesProvider)->applySilentFileDeleted(id(params, "groupId"), id(params, "resourceId"));
        refresh();
    };
    // This push carries the capacity in its own parameters, so the overview needs no fetch.
    consumers.cloudCapacity = [container, active](const QJsonObject &params) {
        if (active())
            container->read(cloudStorageOverviewProvider)->applySilentCapacityFromParams(params);
    };
}

} // namespace

DesktopShellHome::DesktopShellHome(AppContext &context, QWidget *parent)
    : QWidget(parent), m_context(context), m_clock(std::make_unique<SystemClock>()),
      m_bus(context.providers().read(silentPushBusProvider)),
      m_dispatcher(std::make_unique<SilentPushDispatcher>(*m_bus)),
      m_channel(std::make_unique<SilentPushChannel>(context.http(), *m_dispatcher, *m_clock)),
      m_chatController(std::make_shared<ChatPageController>())
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    TimezoneService *zones = &WindowCoreServices::ensure(context).timezone();
    // Made before the shell because the chat factory needs it and can already run inside the
    // shell's constructor.
    auto *recent = new ShellRecentConversations(
        context.providers(), m_chatController,
        {[] { return QDateTime::currentDateTimeUtc(); },
         [zones] {
             // The zone is looked up at each call, so a change in the service is followed. An id
             // Qt does not know gives an invalid zone, and the system's zone stands in.
             const QTimeZone zone(zones->current().toUtf8());
             return zone.isValid() ? zone : QTimeZone::systemTimeZone();
         }},
        this); // moved into the sidebar below
    const QPointer<ShellRecentConversations> history(recent);
    // The modules, built on their first visit; the selected one is built with the shell.
    DesktopShellPage::PageFactories pages;
    // The chat destination; a conversation chosen while it is not on show waits in the controller.
    pages[QStringLiteral("home")] = [this, &context, history](QWidget *parent) -> QWidget * {
        ChatPageCallbacks callbacks;
        // Through the shell rather than this class's own openSettings: the shell first emits
        // settingsOpening, which ends the chat's selection and voice input.
        callbacks.onOpenSettings = [this](AccountMenuKey key) { m_shell->openSettings(key); };
        callbacks.onFirstNewConversationReplyCompleted = [history](const QString &id) {
            if (history)
                history->onFirstNewConversationReplyCompleted(id);
        };
        callbacks.onAssistantReplyFinished = [history](const QString &id) {
            if (history)
                history->markReadLocally(id);
        };
        callbacks.onConversationSilentDeleted = [history](const QString &id) {
            if (history)
                history->onConversationDeletedElsewhere(id);
        };
        // The shell deletes a module's page when another replaces it and runs the factory again on
        // return. The controller is shared so that it lasts from one chat page to the next.
        return new ChatPage(context, m_chatController, std::move(callbacks), parent);
    };
    // The recordings: the detail page and the record window plug in through the section's hooks.
    pages[QStringLiteral("meeting")] = [this, &context](QWidget *parent) -> QWidget * {
        MeetingSection::Hooks hooks;
        // The shell waits one second on a single-shot timer that each call restarts: details
        // opened at 0 and 600 ms cause one reload, at 1600 ms.
        hooks.onMeetingDetailOpened = [this] { m_shell->scheduleMeetingUnreadRefreshAfterDetail(); };
        hooks.onTranscribedMeetingsChanged = [this](bool) { m_shell->reloadMeetingBadge(); };
        hooks.recordLauncher = [&context] { return launchMeetingRecordWindow(context); };
        hooks.detailFactory = [&context](const MeetingListItem &meeting, QWidget *pane) -> QWidget * {
            return MeetingDetailPage::open(context, meeting.meetingId, {.title = meeting.title, .embedded = true}, pane);
        };
        return new MeetingSection(context, std::move(hooks), parent);
    };
    pages[QStringLiteral("calendar")] = [this, &context](QWidget *parent) -> QWidget * {
        CalendarPage::Options options;
        // The parent is the shell page the factory was given, not the calendar page. Switching
        // modules during the consent therefore does not stop the recording from starting; only the
        // end of the shell does.
        options.onStartRecording = [&context, parent](const CalendarSchedule &schedule) {
            startScheduleRecording(context, parent, schedule);
        };
        // The meeting's own page goes over the calendar, which waits under it as it was.
        options.onOpenRelatedMeeting = [this, &context](const QString &meetingId, const QString &title) {
            if (meetingId.isEmpty())
                return;
            // The shell holds one pushed page at a time and closes an earlier one first. Its
            // onBack closes on a later event-loop turn, so the detail page may call it from its
            // own button handler.
            m_shell->pushModulePage([&context, meetingId, title](QWidget *parent, std::function<void()> onBack) -> QWidget * {
                return MeetingDetailPage::open(context, meetingId,
                                               {.title = title, .embedded = false, .onClose = std::move(onBack)}, parent);
            });
        };
        options.uploads = &WindowUploadServices::ensure(context).uploads();
        options.pickFiles = [prefs = context.sharedPrefs()](
                                QWidget *from, std::function<void(std::optional<QList<DesktopPickedFile>>)> done) {
            DesktopFilePicker::pickFiles(from, prefs, {.allowMultiple = true}, std::move(done));
        };
        return new CalendarPage(context.providers(), std::move(options), parent);
    };
    pages[QStringLiteral("translation")] = [&context](QWidget *parent) -> QWidget * {
        return new FaceToFaceTranslationPage(faceToFaceTranslationDeps(context), TranslationConversationType::faceToFace, parent);
    };
    pages[QStringLiteral("connectors")] = [&context](QWidget *parent) -> QWidget * {
        return new ConnectorPage(windowComposerConnectors(context.providers()), parent);
    };
    // The constructor shows the first module, so a factory runs while m_shell is still null.
    // Factories must not use m_shell directly; their callbacks read it through this when they fire
    // later.
    m_shell = new DesktopShellPage(context.providers(), this, std::move(pages));
    layout->addWidget(m_shell);
    m_shell->sidebar()->setRecentConversations(recent);
    // The home may already be the module under the message center page: the page has to go.
    connect(recent, &ShellRecentConversations::conversationOpened, m_shell, &DesktopShellPage::closeMessageCenter);
    SilentPushConsumers consumers;
    consumers.openSettings = [this](AccountMenuKey key) { m_shell->openSettings(key); };
    consumers.reloadMeetingBadge = [this] { m_shell->reloadMeetingBadge(); };
    consumers.showUpgrade = [this, &context] { openFirstPayCashierOrUpgradeDialog(m_shell, context.providers()); };
    consumers.subscriptionStatus = [&context](const SilentPushEvent &event) {
        applySubscriptionPush(context.providers(), event.params);
    };
    consumers.pointsBalance = [&context](const SilentPushEvent &event) {
        applyPointsPush(context.providers(), event.params);
    };
    consumers.calendarSilentResync = [&context](const QString &provider) {
        context.providers().read(calendarSyncProvider)->silentResyncFromPush(provider);
    };
    // Has to come before the consumers are moved into the router.
    wireCloudStoragePushes(context.providers(), consumers);
    m_router = new SilentPushRouter(context.providers(), std::move(consumers), this); // owned by this
    m_router->attach(*m_bus);
    new MessageCenterModule(context.providers(), *m_shell, *m_router, this); // owned by this
    // Leaving the chat, for settings or another page: its selection and voice input end first.
    const auto leaveChat = [this] {
        m_chatController->clearTextSelection();
        m_chatController->cancelActiveVoiceInput();
    };
    // Both signals come before the change itself, while the old page still exists. They fire
    // whichever module is leaving, so the controller also gets these calls when no chat is on
    // show.
    connect(m_shell, &DesktopShellPage::settingsOpening, this, leaveChat);
    connect(m_shell, &DesktopShellPage::moduleLeaving, this, leaveChat);
    connect(m_shell, &DesktopShellPage::newChatRequested, this, [this] {
        // The sidebar's home entry emits this before it switches the module, so coming from the
        // calendar, say, the controller is called before a chat page is built.
        if (const auto selected = m_context.providers().read(selectedConversationIdProvider))
            selected->setState(std::nullopt);
        m_chatController->startNewChat();
    });
    m_shell->setSettingsOpener([this](std::optional<AccountMenuKey> key) { openSettings(key); });
    m_channel->setProbe(SilentPushChannel::gatewayProbe(context.http()));
    // Started only now that the router is attached and the settings opener is set, so the first
    // push finds its receivers.
    m_channel->start();
    // The host's push channel is the second road for the same pushes: both hand them to one
    // dispatcher, which lets each message through once.
    if (AuthSessionRuntime *runtime = AuthSessionRuntime::of(context); runtime && runtime->pushStrategy()) {
        connect(runtime->pushStrategy(), &WindowsWnsPushStrategy::notificationReceived, this,
                [this](const QVariantMap &event) {
                    if (const std::optional<QString> payload = WindowsWnsPushStrategy::notificationPayload(event))
                        m_dispatcher->dispatchPayload(*payload);
                });
    }
}

SettingsPage *DesktopShellHome::settingsPage() const
{
    return m_settings;
}

void DesktopShellHome::openMeeting(const QString &meetingId)
{
    if (meetingId.isEmpty())
        return;
    // The switch happens inside setState, so the meeting module is normally up before the id is
    // published. If it is already showing, the id alone makes the change.
    m_context.providers().read(shellNavIdProvider)->setState(QStringLiteral("meeting"));
    if (const auto pending = m_context.providers().read(pendingPushMeetingIdProvider))
        pending->setState(meetingId);
}

void DesktopShellHome::openSettings(std::optional<AccountMenuKey> key)
{
    const AccountMenuKey at = key.value_or(AccountMenuKey::accountSecurity);
    // Settings already open: the same page moves to the asked entry, and no second one is laid
    // over it.
    if (m_settings) {
        m_settings->setInitialKey(at);
        return;
    }
    SettingsPageCallbacks callbacks;
    callbacks.onClose = [this] { closeSettings(); };
    callbacks.onOpenMeeting = [this](const QString &meetingId) {
        // The shell has to be visible again before its module changes. The settings page is
        // deleted later, so an id it owns stays valid for the next call.
        closeSettings();
        openMeeting(meetingId);
    };
    // Signs out at once; the shell's confirmation dialog belongs to the account menu's path.
    callbacks.signOut = [this] { m_shell->signOut(); };
    m_settings = new SettingsPage(m_context, at, std::move(callbacks), this); // owned by this
    layout()->addWidget(m_settings);
    // Both widgets share one vertical layout, so the shell must be hidden or they would split the
    // height.
    m_shell->hide();
    m_settings->show();
    m_settings->setFocus();
}

void DesktopShellHome::closeSettings()
{
    // Done even when no settings page is open. From here on the cloud storage consumers drop their
    // pushes.
    if (const auto flag = m_context.providers().read(cloudStoragePanelActiveProvider))
        flag->setState(false);
    if (!m_settings)
        return;
    // Later, not now: the close may come from a tap inside the page.
    QWidget *page = m_settings;
    // Cleared by hand because the QPointer would hold the old page until its deferred deletion,
    // and an openSettings in between would reuse a page about to go.
    m_settings = nullptr;
    page->hide();
    layout()->removeWidget(page);
    page->deleteLater();
    m_shell->show();
}

// Members go after this body, in reverse order of declaration, and the child widgets after them,
// in the QWidget destructor.
DesktopShellHome::~DesktopShellHome()
{
    // Stop reading before the dispatcher goes.
    m_channel->stop();
}

} // namespace vexo
