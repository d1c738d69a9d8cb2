// The shell's recordings section over a signed-in window: a meeting the record window saved and a
// meeting a push landing named both reach its list.

#include "app/app_context.h"
#include "common/preference_store.h"
#include "network/api_service.h"
#include "pages/meetings/meeting_section.h"
#include "platform/engine/method_channel.h"
#include "providers/app_providers.h"
#include "providers/provider_container.h"
#include "providers/shell_providers.h"
#include "services/auth/auth_service.h"
#include "services/auth/auth_session_runtime.h"
#include "services/auth/session_auth_state_notifier.h"
#include "services/recording/meeting_record_exit_bridge.h"
#include "tests/support/gateway_fixture.h"
#include "theme/vexo_theme_scope.h"
#include "tools/gateway/account_state.h"
#include "tools/gateway/meeting_state.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/meetings/recording_list_view.h"
#include "widgets/record/meeting_recording_compliance_dialog.h"

#include <QJsonObject>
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
