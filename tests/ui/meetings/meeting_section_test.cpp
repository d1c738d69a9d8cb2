// The shell's recordings section over a signed-in window: a meeting the record window saved and a
// meeting a push landing named both reach its list.

#include "app/app_context.h"
#include "common/preference_store.h"
#include "network/api_service.h"
#include "pages/meetings/meeting_audio_upload_rows.h"
#include "pages/meetings/meeting_section.h"
#include "platform/engine/method_channel.h"
#include "providers/app_providers.h"
#include "providers/provider_container.h"
#include "providers/shell_providers.h"
#include "services/auth/auth_service.h"
#include "services/auth/auth_session_runtime.h"
#include "services/auth/session_auth_state_notifier.h"
#include "services/recording/meeting_record_exit_bridge.h"
#include "services/upload/meeting_audio_upload_controller.h"
#include "services/upload/meeting_audio_upload_provider.h"
#include "services/upload/meeting_recording_upload_lock.h"
#include "services/upload/window_upload_services.h"
#include "generated/l10n.h"
#include "tests/support/gateway_fixture.h"
#include "theme/vexo_theme_scope.h"
#include "tools/gateway/account_state.h"
#include "tools/gateway/meeting_processing_state.h"
#include "tools/gateway/meeting_state.h"
#include "tools/gateway/private_cloud_group_state.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/meetings/recording_list_view.h"
#include "widgets/record/meeting_recording_compliance_dialog.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

using namespace vexo;
using vexo::test::waitUntil;

namespace {

class MeetingSectionTest : public vexo::test::GatewayFixture
{
protected:
    void SetUp() override
    {
        GatewayFixture::SetUp();
        GatewaySettings settings;
        settings.gateways.fill(baseUrl().toString());
        context = std::make_unique<AppContext>(AppContext::Options{prefs, settings, 1, {}});
        auto &runtime =
            AuthSessionRuntime::install(*context, std::make_unique<FileSecretStore>(dir.filePath("s.json")), {});
        context->http().init();
        auth = runtime.createAuthService(
            std::make_shared<ApiService>(context->http(), context->constants().currentEnvironment()));
        context->providers().overrideWith(authServiceProvider, auth);
        auto *state = static_cast<SessionAuthStateNotifier *>(context->providers().read(authStateProvider).get());
        ASSERT_TRUE(QCoro::waitFor(auth->sendPhoneCode(phone)).ok);
        const QString code = gateway().areaState<gateway::AccountState>().pendingCaptcha(phone).value_or(QString());
        ASSERT_TRUE(QCoro::waitFor(auth->signInWithPhoneCode(phone, code)).ok);
        state->markSignedIn();
        userId = signedInUserId(context->providers()).value_or(QString());
        ASSERT_FALSE(userId.isEmpty());
    }

    void TearDown() override
    {
        imports.reset();
        window.reset();
        context.reset();
        GatewayFixture::TearDown();
    }

    void addRecording(const QString &id, int minutesAgo, int summaryStatus = 1)
    {
        gateway::MeetingState::Meeting meeting;
        meeting.meetingId = id;
        meeting.userId = userId;
        meeting.title = QStringLiteral("Meeting ") + id;
        meeting.summaryStatus = summaryStatus;
        meeting.status = summaryStatus == 1 ? QStringLiteral("Completed") : QStringLiteral("Transcribing");
        meeting.createdAt = QDateTime::currentDateTime().addSecs(-60 * minutesAgo).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        gateway().areaState<gateway::MeetingState>().add(std::move(meeting));
    }

    MeetingSection *showSection(MeetingSection::Hooks hooks = {})
    {
        window = std::make_unique<QWidget>();
        window->resize(1000, 640);
        auto *layout = new QVBoxLayout(window.get());
        new VexoThemeScope(window.get(), VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
        auto *section = new MeetingSection(*context, std::move(hooks), window.get());
        layout->addWidget(section);
        window->show();
        waitUntil([section] {
            const RecordingPageState &st = section->page()->state();
            return !st.initialLoading() && st.processingProbed();
        });
        return section;
    }

    // The window's audio imports behind the section, with a file dialog that hands back the
    // queued paths in turn (none once they are used up).
    RecordingUploadTaskSource *scriptedImports()
    {
        controller = context->providers().read(meetingAudioUploadControllerProvider);
        EXPECT_NE(controller, nullptr);
        imports = std::make_unique<MeetingAudioUploadRows>(
            controller, WindowUploadServices::ensure(*context).uploadLock(),
            [this](QWidget *) -> MeetingAudioUploadController::Picker {
                return [this]() -> QCoro::Task<std::optional<MeetingAudioPickedFile>> {
                    ++pickerOpened;
                    if (picks.isEmpty())
                        co_return std::nullopt;
                    const QString path = picks.takeFirst();
                    co_return MeetingAudioPickedFile{path, QFileInfo(path).fileName(), 0};
                };
            });
        return imports.get();
    }
    QString writeAudio(const QString &relative, qint64 size = 4096)
    {
        const QString path = dir.filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(int(size), 'm'));
        return path;
    }
    [[nodiscard]] static QStringList panelTexts(const QWidget *panel)
    {
        QStringList texts;
        for (const QLabel *label : panel->findChildren<QLabel *>())
            texts << label->text();
        return texts;
    }
    [[nodiscard]] bool showsPanelTitled(const QString &title) const
    {
        const VexoDesktopDialogPanel *panel = topPanel();
        return panel && panelTexts(panel).contains(title);
    }
    static void press(QWidget *button)
    {
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }

    static bool lists(MeetingSection *section, const QString &id)
    {
        const RecordingPageState &st = section->page()->state();
        const auto has = [&id](const QList<MeetingListItem> &rows) {
            return std::any_of(rows.begin(), rows.end(), [&id](const MeetingListItem &row) { return row.meetingId == id; });
        };
        return has(st.meetings()) || has(st.processingMeetings());
    }

    // The dialogs open over the window, newest last.
    [[nodiscard]] QList<VexoDialogRoute *> openRoutes() const
    {
        QList<VexoDialogRoute *> open;
        for (VexoDialogRoute *route : window->findChildren<VexoDialogRoute *>())
            if (!route->isClosed())
                open << route;
        return open;
    }
    [[nodiscard]] VexoDesktopDialogPanel *topPanel() const
    {
        const QList<VexoDialogRoute *> open = openRoutes();
        return open.isEmpty() ? nullptr : open.last()->findChild<VexoDesktopDialogPanel *>();
    }
    int requestsTo(const QString &path) { return int(gateway().requestsTo(path).size()); }
    void setPoints(bool allowed, const QString &level)
    {
        auto &meetings = gateway().areaState<gateway::MeetingState>();
        meetings.precheckAllowed = allowed;
        meetings.accountLevel = level;
    }
    void setCapacity(const QJsonObject &content)
    {
        const HttpResult set = QCoro::waitFor(context->http().post(
            QStringLiteral("/__control/private-cloud/capacity"),
            {.data = QJsonObject{{"userId", userId}, {"resContent", content}}}));
        ASSERT_TRUE(set.ok());
    }

    QTemporaryDir dir;
    std::shared_ptr<PreferenceStore> prefs = std::make_shared<PreferenceStore>(dir.filePath("prefs.json"));
    std::unique_ptr<AppContext> context;
    std::shared_ptr<AuthService> auth;
    std::unique_ptr<QWidget> window;
    std::shared_ptr<MeetingAudioUploadController> controller;
    std::unique_ptr<MeetingAudioUploadRows> imports; // goes before the window and the context
    QStringList picks;
    int pickerOpened = 0;
    QString userId;
    const QString phone = QStringLiteral("13800138000");
};

// What the record window sends on "vexo/meeting_window" when it has saved its meeting.
void deliverMeetingSaved(AppContext &context)
{
    auto result = std::make_shared<engine::MethodResult>([](const QByteArray &, bool) {});
    MeetingRecordExitBridge::ensure(context).handleCall({MeetingRecordExitBridge::kMeetingSaved, {}}, result);
}

} // namespace

TEST_F(MeetingSectionTest, AMeetingTheRecordWindowSavedAppearsWithoutTakingOverTheDetail)
{
    addRecording(QStringLiteral("old"), 120);
    MeetingSection *section = showSection();
    ASSERT_TRUE(lists(section, QStringLiteral("old")));
    section->page()->state().clearActiveMeeting();

    addRecording(QStringLiteral("saved"), 1, 0);
    deliverMeetingSaved(*context);
    EXPECT_TRUE(waitUntil([section] { return lists(section, QStringLiteral("saved")); }));
    EXPECT_FALSE(section->page()->state().activeMeeting()) << "the refresh opens nothing by itself";

    // A section that is gone no longer listens.
    window.reset();
    deliverMeetingSaved(*context);
    QCoreApplication::processEvents();
}

TEST_F(MeetingSectionTest, APushLandingOpensItsMeetingAndIsThenCleared)
{
    addRecording(QStringLiteral("first"), 5);
    addRecording(QStringLiteral("asked"), 60);
    auto pending = context->providers().read(pendingPushMeetingIdProvider);
    // Named before the section exists: opened once the list has loaded.
    pending->setState(QStringLiteral("asked"));
    MeetingSection *section = showSection();
    ASSERT_TRUE(waitUntil([section] {
        const auto &active = section->page()->state().activeMeeting();
        return active && active->meetingId == QLatin1String("asked");
    }));
    EXPECT_FALSE(pending->state());

    // Named while the section is on show.
    pending->setState(QStringLiteral("first"));
    EXPECT_TRUE(waitUntil([section] {
        const auto &active = section->page()->state().activeMeeting();
        return active && active->meetingId == QLatin1String("first");
    }));
    EXPECT_FALSE(pending->state());
}

// The points check of an import goes first: a refusal stops before the cloud is asked.
TEST_F(MeetingSectionTest, AnImportChecksTheRecordingPointsBeforeTheCloud)
{
    const QString pointsPath = QStringLiteral("/quarnasst-admin/points/tasks/precheck");
    const QString capacityPath = QStringLiteral("/quarnasst-management/api/v0/private-cloud/space/capacity/info");
    addRecording(QStringLiteral("a"), 5);
    setPoints(false, QStringLiteral("free"));
    MeetingSection *section = showSection();
    RecordingPage *page = section->page();
    page->uploadRecording();
    // A free account is offered the plans instead.
    ASSERT_TRUE(waitUntil([this] { return topPanel() != nullptr; }));
    EXPECT_EQ(requestsTo(pointsPath), 1);
    EXPECT_EQ(requestsTo(capacityPath), 0);
    EXPECT_TRUE(page->uploadBusy());
    VexoIconButton *close = topPanel()->closeButton();
    ASSERT_NE(close, nullptr);
    QTest::mouseClick(close, Qt::LeftButton, {}, close->rect().center());
    ASSERT_TRUE(waitUntil([page] { return !page->uploadBusy(); }));
    QTest::qWait(20);
    EXPECT_EQ(requestsTo(capacityPath), 0);
    EXPECT_TRUE(openRoutes().isEmpty());
}

// A full cloud is told by a notice whose one button, like its close control, only closes it.
TEST_F(MeetingSectionTest, AFullCloudStopsAnImportWithAOneButtonNotice)
{
    addRecording(QStringLiteral("a"), 5);
    setCapacity(QJsonObject{{"allowUpload", false}});
    MeetingSection *section = showSection();
    RecordingPage *page = section->page();
    page->uploadRecording();
    ASSERT_TRUE(waitUntil([this] { return topPanel() != nullptr; }));
    VexoDesktopDialogPanel *panel = topPanel();
    EXPECT_EQ(panel->secondaryButton(), nullptr);
    ASSERT_NE(panel->primaryButton(), nullptr);
    ASSERT_NE(panel->closeButton(), nullptr);
    EXPECT_EQ(panel->findChildren<VexoButton *>().size(), 1);
    VexoButton *confirm = panel->primaryButton();
    QTest::mouseClick(confirm, Qt::LeftButton, {}, confirm->rect().center());
    ASSERT_TRUE(waitUntil([this, page] { return openRoutes().isEmpty() && !page->uploadBusy(); }));
    QTest::qWait(20);
    EXPECT_TRUE(openRoutes().isEmpty()) << "no file dialog follows a full cloud";
}

// A new recording asks for consent first; "Not now" opens no record window.
TEST_F(MeetingSectionTest, ANewRecordingAsksForConsentAndARefusalOpensNothing)
{
    addRecording(QStringLiteral("a"), 5);
    int launches = 0;
    MeetingSection::Hooks hooks;
    hooks.recordLauncher = [&launches]() -> QCoro::Task<std::optional<bool>> {
        ++launches;
        co_return true;
    };
    MeetingSection *section = showSection(std::move(hooks));
    RecordingPage *page = section->page();
    page->startRecording();
    ASSERT_TRUE(waitUntil([this] { return window->findChild<MeetingRecordingComplianceDialog *>() != nullptr; }));
    auto *notNow = window->findChild<VexoButton *>(QStringLiteral("meeting-record-compliance-cancel"));
    ASSERT_NE(notNow, nullptr);
    QTest::mouseClick(notNow, Qt::LeftButton, {}, notNow->rect().center());
    ASSERT_TRUE(waitUntil([this] { return openRoutes().isEmpty(); }));
    QTest::qWait(20);
    EXPECT_EQ(launches, 0);

    page->startRecording();
    ASSERT_TRUE(waitUntil([this] {
        return !openRoutes().isEmpty() && openRoutes().last()->findChild<MeetingRecordingComplianceDialog *>();
    }));
    openRoutes().last()->findChild<MeetingRecordingComplianceDialog *>()->setTicked(true);
    auto *start = openRoutes().last()->findChild<VexoButton *>(QStringLiteral("meeting-record-compliance-start"));
    ASSERT_NE(start, nullptr);
    QTest::mouseClick(start, Qt::LeftButton, {}, start->rect().center());
    EXPECT_TRUE(waitUntil([&launches] { return launches == 1; }));
}

namespace {

const QString kSectionPreAllocatePath = QStringLiteral("/quarnasst-management/api/v0/private-cloud/group/pre-allocate");
const QString kSectionPointsPath = QStringLiteral("/quarnasst-admin/points/tasks/precheck");

// An import already under way that finds no room when it reserves its space fails with the
// full-cloud text and shows the one-button notice on the page; the hook set before still runs,
// and once the page is gone the notice stays away while the earlier hook still hears of it.
TEST_F(MeetingSectionTest, ARunningImportThatFindsTheCloudFullShowsTheNoticeWhileThePageLives)
{
    MeetingSection::Hooks hooks;
    hooks.uploads = scriptedImports();
    int earlierHook = 0;
    controller->onCloudFull = [&earlierHook] { ++earlierHook; };
    MeetingSection *section = showSection(std::move(hooks));
    RecordingPage *page = section->page();
    const S s = S::of(context->messages());
    gateway().areaState<gateway::PrivateCloudGroupState>().nextAnswer = QStringLiteral("space");
    const QString path = writeAudio(QStringLiteral("季度复盘.mp3"));
    picks = {path};

    page->uploadRecording();
    ASSERT_TRUE(waitUntil([&] { return showsPanelTitled(s.settingsCloudFullTitle()); }));
    ASSERT_EQ(controller->tasks().size(), 1);
    EXPECT_EQ(controller->tasks().first().phase, MeetingAudioUploadPhase::failed);
    EXPECT_EQ(controller->tasks().first().errorMessage, s.settingsCloudFullTitle());
    EXPECT_FALSE(WindowUploadServices::ensure(*context).uploadLock().isLocked(path));
    EXPECT_EQ(earlierHook, 1);
    press(topPanel()->primaryButton());
    ASSERT_TRUE(waitUntil([this] { return openRoutes().isEmpty(); }));

    // The page goes; a later full cloud reaches only the earlier hook.
    controller->cancel(controller->tasks().first().id);
    delete section;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    gateway().areaState<gateway::PrivateCloudGroupState>().nextAnswer = QStringLiteral("space");
    ASSERT_TRUE(std::holds_alternative<MeetingAudioUploadPickStarted>(
        controller->startUpload(MeetingAudioPickedFile{writeAudio(QStringLiteral("later.mp3")), {}, 0})));
    ASSERT_TRUE(waitUntil([&earlierHook] { return earlierHook == 2; }));
    QTest::qWait(20);
    EXPECT_TRUE(openRoutes().isEmpty());
}

// Picking a file that is already being imported (the same path, or a copy with the same name,
// size and time) starts nothing and shows the duplicate notice once per pick; "choose a file"
// runs the checks again and opens the file dialog again, "cancel" ends the flow.
TEST_F(MeetingSectionTest, PickingAFileAlreadyBeingImportedShowsTheNoticeAndStartsNoSecondTask)
{
    MeetingSection::Hooks hooks;
    hooks.uploads = scriptedImports();
    MeetingSection *section = showSection(std::move(hooks));
    RecordingPage *page = section->page();
    const S s = S::of(context->messages());
    // The first import waits on its reservation, so it is still listed when the same file comes again.
    gateway::GatewayFault hold;
    hold.path = kSectionPreAllocatePath;
    hold.delayMs = 4000;
    gateway().addFault(hold);
    const QString original = writeAudio(QStringLiteral("周会.mp3"));
    const QString copy = writeAudio(QStringLiteral("copies/周会.mp3"));
    {
        QFile stamped(copy);
        ASSERT_TRUE(stamped.open(QIODevice::ReadWrite));
        ASSERT_TRUE(stamped.setFileTime(QFileInfo(original).lastModified(), QFileDevice::FileModificationTime));
    }
    picks = {original};
    page->uploadRecording();
    ASSERT_TRUE(waitUntil([this] { return controller->tasks().size() == 1; }));

    picks = {original, copy};
    page->uploadRecording();
    ASSERT_TRUE(waitUntil([&] { return showsPanelTitled(s.meetingRecordingUploadFailedTitle()); }));
    EXPECT_TRUE(panelTexts(topPanel()).contains(s.meetingRecordingUploadDuplicateMessage()));
    EXPECT_EQ(openRoutes().size(), 1);
    EXPECT_EQ(controller->tasks().size(), 1);
    EXPECT_EQ(pickerOpened, 2);

    // Another file: the points are checked again before the dialog opens on the copy.
    const int pointChecks = requestsTo(kSectionPointsPath);
    ASSERT_NE(topPanel()->primaryButton(), nullptr);
    EXPECT_EQ(topPanel()->primaryButton()->label(), s.meetingRecordingChooseAudioFile());
    press(topPanel()->primaryButton());
    ASSERT_TRUE(waitUntil([this] { return pickerOpened == 3; }));
    EXPECT_EQ(requestsTo(kSectionPointsPath), pointChecks + 1);
    ASSERT_TRUE(waitUntil([&] { return showsPanelTitled(s.meetingRecordingUploadFailedTitle()); }));
    EXPECT_EQ(openRoutes().size(), 1);
    EXPECT_EQ(controller->tasks().size(), 1);

    ASSERT_NE(topPanel()->secondaryButton(), nullptr);
    EXPECT_EQ(topPanel()->secondaryButton()->label(), s.commonCancel());
    press(topPanel()->secondaryButton());
    ASSERT_TRUE(waitUntil([this] { return openRoutes().isEmpty(); }));
    QTest::qWait(50);
    EXPECT_EQ(pickerOpened, 3) << "cancel opens no further file dialog";
    ASSERT_EQ(controller->tasks().size(), 1);
    EXPECT_EQ(controller->tasks().first().filePath, original);
    EXPECT_FALSE(page->uploadBusy());
}

// An imported file stays locked while its meeting is processed (a second pick is a duplicate) and
// is free again once the meeting has left processing: the page's processing refresh releases it.
TEST_F(MeetingSectionTest, AFileIsFreeToImportAgainOnceItsMeetingHasLeftProcessing)
{
    MeetingSection::Hooks hooks;
    hooks.uploads = scriptedImports();
    MeetingSection *section = showSection(std::move(hooks));
    RecordingPage *page = section->page();
    const S s = S::of(context->messages());
    MeetingRecordingUploadLock &lock = WindowUploadServices::ensure(*context).uploadLock();
    auto &server = gateway().areaState<gateway::MeetingState>();
    // The server's processing of the import moves on only when the test says so.
    auto &processing = gateway().areaState<gateway::MeetingProcessingState>();
    processing.importStageMs = 3'600'000;
    const auto imported = [&] {
        QList<gateway::MeetingState::Meeting *> found;
        for (const gateway::MeetingState::Meeting *meeting : server.meetingsOf(userId)) {
            if (meeting->title == QStringLiteral("复盘.mp3"))
                found << server.find(userId, meeting->meetingId);
        }
        return found;
    };
    // The cloud holds the file already, so the import goes straight to its registration.
    gateway().areaState<gateway::PrivateCloudGroupState>().existingStorageUrl =
        baseUrl().toString() + QStringLiteral("/quarnasst/quarn/meeting/10001/fupan.mp3");
    const QString path = writeAudio(QStringLiteral("复盘.mp3"));
    picks = {path};
    page->uploadRecording();
    // Registered, then shown in the processing section at once, which binds the file to its meeting.
    ASSERT_TRUE(waitUntil([&] { return imported().size() == 1 && controller->tasks().isEmpty(); }));
    ASSERT_TRUE(waitUntil([&] { return lock.boundMeetingId(path).has_value(); }));
    EXPECT_EQ(*lock.boundMeetingId(path), imported().first()->meetingId);
    EXPECT_TRUE(lists(section, imported().first()->meetingId));

    picks = {path};
    page->uploadRecording();
    ASSERT_TRUE(waitUntil([&] { return showsPanelTitled(s.meetingRecordingUploadFailedTitle()); }));
    press(topPanel()->closeButton());
    ASSERT_TRUE(waitUntil([this] { return openRoutes().isEmpty(); }));

    // Transcribed and analysed: the meeting is finished.
    gateway::MeetingProcessingState::Run *run = processing.run(imported().first()->meetingId);
    ASSERT_NE(run, nullptr);
    run->jumpedStages += 2;
    QCoro::waitFor(page->state().refreshUnfinishedProcessing());
    EXPECT_FALSE(lock.isLocked(path));
    picks = {path};
    page->uploadRecording();
    ASSERT_TRUE(waitUntil([&] { return imported().size() == 2; }));
    EXPECT_TRUE(openRoutes().isEmpty());
}

} // namespace
