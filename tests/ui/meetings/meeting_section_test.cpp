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
#include "widgets/meetings/recording_list_view.h"

#include <QTemporaryDir>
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

    MeetingSection *showSection()
    {
        window = std::make_unique<QWidget>();
        window->resize(1000, 640);
        auto *layout = new QVBoxLayout(window.get());
        new VexoThemeScope(window.get(), VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
        auto *section = new MeetingSection(*context, {}, window.get());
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
