#include "app/app_context.h"
#include "common/app_folders.h"
#include "common/preference_store.h"
#include "mock/manual_clock.h"
#include "network/api_service.h"
#include "network/auth_session_requirement.h"
#include "providers/app_providers.h"
#include "providers/onboarding_providers.h"
#include "providers/provider_container.h"
#include "providers/shell_providers.h"
#include "services/message_center/message_center_first_page_notifier.h"
#include "services/auth/auth_service.h"
#include "services/auth/auth_session_runtime.h"
#include "services/auth/session_auth_state_notifier.h"
#include "services/auth/session_resume_watcher.h"
#include "services/connector/connector_apps_notifier.h"
#include "services/core/desktop_locale_controller.h"
#include "services/core/window_locale.h"
#include "services/meeting/meeting_gate_auth_session.h"
#include "services/onboarding/onboarding_service.h"
#include "tests/support/gateway_fixture.h"
#include "tests/support/quit_application.h"
#include "tools/gateway/account_state.h"
#include "tools/gateway/gateway_envelope.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QPromise>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotimer.h>

using namespace vexo;
using vexo::gateway::AccountState;
using vexo::gateway::GatewayFault;

namespace {

template<class T>
T run(QCoro::Task<T> &&task)
{
    return QCoro::waitFor(std::move(task));
}
void run(QCoro::Task<void> &&task)
{
    QCoro::waitFor(std::move(task));
}

const QString kPhone = QStringLiteral("13800001111");

// The private file, answering only when the test lets it, as a slow secret service would.
class HeldSecretStore : public SecretStore
{
public:
    HeldSecretStore(QString path, QFuture<void> release, int *reads)
        : m_path(std::move(path))
        , m_release(std::move(release))
        , m_reads(reads)
    {
    }

    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        // Only frame locals after the wait: the store may be gone by then.
        const QString path = m_path;
        const QFuture<void> release = m_release;
        ++*m_reads;
        co_await release;
        co_return FileSecretStore(path).readNow(key);
    }
    QCoro::Task<bool> write(QString key, QString value) override { co_return FileSecretStore(m_path).writeNow(key, value); }
    QCoro::Task<bool> remove(QString key) override { co_return FileSecretStore(m_path).writeNow(key, std::nullopt); }

private:
    QString m_path;
    QFuture<void> m_release;
    int *m_reads;
};

} // namespace

// One window's context over the in-process gateway, with its sign-in pieces and a private token file.
class AuthSessionFixture : public vexo::test::GatewayFixture
{
protected:
    struct Window
    {
        std::unique_ptr<AppContext> context;
        AuthSessionRuntime *runtime = nullptr;
        std::shared_ptr<AuthService> auth;

        SessionAuthStateNotifier &state()
        {
            return static_cast<SessionAuthStateNotifier &>(*context->providers().read(authStateProvider));
        }
    };

    Window open(const QString &arguments = {}, std::unique_ptr<SecretStore> secrets = nullptr)
    {
        GatewaySettings settings;
        settings.gateways.fill(baseUrl().toString());
        Window window;
        window.context = std::make_unique<AppContext>(
            AppContext::Options{prefs, settings, arguments.isEmpty() ? 1 : 2, arguments});
        if (!secrets)
            secrets = std::make_unique<FileSecretStore>(secretPath());
        window.runtime = &AuthSessionRuntime::install(*window.context, std::move(secrets),
                                                      hub.channelFor(window.context->windowId()));
        window.context->http().init();
        window.auth = window.runtime->createAuthService(
            std::make_shared<ApiService>(window.context->http(), window.context->constants().currentEnvironment()));
        return window;
    }

    AccountState &accounts() { return gateway().areaState<AccountState>(); }
    [[nodiscard]] QString secretPath() const { return dir.filePath("secrets.json"); }
    [[nodiscard]] QString prefsText() const
    {
        QFile file(dir.filePath("prefs.json"));
        file.open(QIODevice::ReadOnly);
        return QString::fromUtf8(file.readAll());
    }

    void signIn(Window &window, const QString &phone = kPhone)
    {
        ASSERT_TRUE(run(window.auth->sendPhoneCode(phone)).ok);
        const auto code = accounts().pendingCaptcha(phone);
        ASSERT_TRUE(code.has_value());
        ASSERT_TRUE(run(window.auth->signInWithPhoneCode(phone, *code)).ok);
        window.state().markSignedIn();
    }

    // The inbox is fetched through the real first-page holder, which writes it to the disk cache.
    void fillTheDiskCache(Window &window)
    {
        const QString userId = window.auth->session()->userId;
        const HttpResult seeded = run(window.context->http().post(
            QStringLiteral("/__control/message-center/items"), {.data = QJsonObject{{"userId", userId}, {"count", 3}}}));
        ASSERT_TRUE(seeded.ok());
        const auto inbox = window.context->providers().read(messageCenterFirstPageProvider);
        ASSERT_TRUE(inbox);
        run(inbox->build());
        ASSERT_EQ(inbox->state().status, AsyncState<MessageCenterListPage>::Status::data);
        ASSERT_FALSE(cachedFiles().isEmpty());
    }

    // Every file anywhere under the disk cache.
    [[nodiscard]] static QStringList cachedFiles()
    {
        QStringList files;
        QDirIterator it(QDir(AppFolders::support()).filePath(QStringLiteral("data_cache")), QDir::Files | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        return files;
    }

    // A window restored from an earlier start's sign-in signs out through its state holder, kept by the
    // sign-out as the shell keeps it, while the server holds its answer for delayMs.
    void startSignOutTheServerHolds(int delayMs)
    {
        {
            Window first = open();
            signIn(first);
        }
        closing = std::make_unique<Window>(open());
        run(closing->state().restore());
        ASSERT_EQ(closing->state().state().status, AuthStatus::signedIn);
        const QString tokens = QStringLiteral("/quarnasst-account/tokens");
        gateway().addFault(GatewayFault{.method = QStringLiteral("DELETE"), .path = tokens, .delayMs = delayMs});
        const qsizetype asked = gateway().requestsTo(tokens).size();
        signingOut = [](std::shared_ptr<AuthStateNotifier> holder) -> QCoro::Task<std::optional<QString>> {
            co_return co_await holder->signOut();
        }(closing->context->providers().read(authStateProvider));
        ASSERT_TRUE(vexo::test::waitUntil([&] { return gateway().requestsTo(tokens).size() > asked; }));
    }

    QTemporaryDir dir;
    std::shared_ptr<PreferenceStore> prefs = std::make_shared<PreferenceStore>(dir.filePath("prefs.json"));
    InProcessAuthSessionHub hub;
    std::unique_ptr<Window> closing;
    std::optional<QCoro::Task<std::optional<QString>>> signingOut;
};

TEST(AuthSessionRequirementTable, PathsThatNeedASignedInUser)
{
    const struct
    {
        const char *path;
        bool required;
    } cases[] = {
        {"/quarnasst-account/mobile-captchas", false},
        {"/quarnasst-account/tokens?userId=1", false},
        {"/quarnasst-account/auth/google/web/status", false},
        {"/quarnasst-account/users/me", true},
        {"/quarnasst-meeting/meetings?x=/quarnasst-account/tokens", true},
        {"/api/grpc-central-provider/api/sse/subscribe", true},
        {"/connector/v1/list", false},
        {"https://other.example.com/quarnasst-x", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AuthSessionRequirement::requiresUserSession(QString::fromLatin1(c.path)), c.required) << c.path;
}

TEST(UserSessionJson, KeyOrderAndOptionalStrings)
{
    UserSession session{QStringLiteral("42"), 1, 5, QStringLiteral("tok"), QStringLiteral("Ann")};
    EXPECT_EQ(session.toJson(),
              QStringLiteral(R"({"userId":"42","businessType":1,"platformType":5,"userToken":"tok","userNickname":"Ann"})"));
    const auto optionalString = [](const QByteArray &text) {
        const std::optional<json::WireTree> tree = json::WireTree::parse(text);
        EXPECT_TRUE(tree) << text.constData();
        return tree ? UserSession::_optionalString(tree->root()) : std::nullopt;
    };
    EXPECT_EQ(optionalString(R"("  x ")"), QStringLiteral("x"));
    EXPECT_FALSE(optionalString(R"("  ")").has_value());
    EXPECT_FALSE(optionalString("null").has_value());
    EXPECT_EQ(optionalString("42"), QStringLiteral("42"));
}

// The sign-in answer as the account service may send it: ids as numbers or padded text, counts as
// text or reals, a nickname cut inside an emoji.
TEST(UserSessionJson, ReadsTheSignInAnswerTolerantly)
{
    const struct
    {
        const char *name;
        const char *json;
        std::optional<UserSession> session;
    } cases[] = {
        {"plain", R"({"userId":"42","userToken":"tok","businessType":2,"platformType":5,"userNickname":"Ann"})",
         UserSession{QStringLiteral("42"), 2, 5, QStringLiteral("tok"), QStringLiteral("Ann")}},
        {"id beyond a double's integers", R"({"userId":9007199254740993,"userToken":"tok"})",
         UserSession{QStringLiteral("9007199254740993"), 1, 5, QStringLiteral("tok"), std::nullopt}},
        {"padded text and text counts", R"({"userId":" 7 ","userToken":" t ","businessType":"3","platformType":" 6 "})",
         UserSession{QStringLiteral("7"), 3, 6, QStringLiteral("t"), std::nullopt}},
        {"real counts truncate", R"({"userId":"7","userToken":"t","businessType":2.9,"platformType":-1.5})",
         UserSession{QStringLiteral("7"), 2, -1, QStringLiteral("t"), std::nullopt}},
        {"null counts fall back", R"({"userId":"7","userToken":"t","businessType":null,"userNickname":null})",
         UserSession{QStringLiteral("7"), 1, 5, QStringLiteral("t"), std::nullopt}},
        {"lone surrogate in the nickname", R"({"userId":"7","userToken":"t","userNickname":"Ann\ud83d"})",
         UserSession{QStringLiteral("7"), 1, 5, QStringLiteral("t"), QStringLiteral("Ann") + QChar(0xFFFD)}},
        {"empty id", R"({"userId":"","userToken":"t"})", std::nullopt},
        {"blank token", R"({"userId":"7","userToken":"  "})", std::nullopt},
        {"token of the wrong kind is its text", R"({"userId":"7","userToken":12})",
         UserSession{QStringLiteral("7"), 1, 5, QStringLiteral("12"), std::nullopt}},
        {"not an object", R"(["7","t"])", std::nullopt},
    };
    for (const auto &c : cases) {
        const std::optional<json::WireTree> tree = json::WireTree::parse(c.json);
        ASSERT_TRUE(tree) << c.name;
        EXPECT_EQ(UserSession::fromJson(tree->root()), c.session) << c.name;
    }
}

TEST_F(AuthSessionFixture, SignInStoresTheTokenOnlyInThePrivateFileAndRequestsCarryIt)
{
    Window window = open();
    signIn(window);
    const QString userId = window.auth->session()->userId;
    const QString token = window.auth->session()->userToken;
    EXPECT_EQ(window.state().state().status, AuthStatus::signedIn);

    EXPECT_FALSE(prefsText().contains(token));
    EXPECT_TRUE(prefsText().contains(userId));
    EXPECT_EQ(QFile::permissions(secretPath()) & 0x00ff, QFileDevice::Permissions{}); // nobody but the owner
    EXPECT_EQ(FileSecretStore(secretPath()).readNow(AuthSessionStore::kTokenKey), token);

    run(window.context->http().get(QStringLiteral("/quarnasst-account/users/me")));
    const auto request = gateway().requestLog().constLast();
    EXPECT_EQ(QString::fromUtf8(request.value("x-user-id")), userId);
    EXPECT_EQ(QString::fromUtf8(request.value("x-user-token")), token);
}

// The token file as earlier builds wrote it: one compact object, other keys beside the token, escapes
// as Qt's writer puts them. Anything else reads as no token rather than a wrong one.
TEST(FileSecretStoreFile, ReadsFilesWrittenByEarlierBuilds)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("secrets.json"));
    const struct
    {
        const char *name;
        QByteArray file;
        std::optional<QString> token;
    } cases[] = {
        {"compact with another key", R"({"other":"x","vexo.desktop.userToken":"tok\"en\u00e9"})", QStringLiteral("tok\"en\u00e9")},
        {"token not a string", R"({"vexo.desktop.userToken":42})", std::nullopt},
        {"not JSON", "vexo.desktop.userToken=tok", std::nullopt},
        {"an array", R"(["vexo.desktop.userToken"])", std::nullopt},
    };
    for (const auto &c : cases) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.file);
        file.close();
        EXPECT_EQ(FileSecretStore(path).readNow(AuthSessionStore::kTokenKey), c.token) << c.name;
    }
    // A write over a file it cannot read starts afresh, and the next read finds the new token.
    ASSERT_TRUE(FileSecretStore(path).writeNow(AuthSessionStore::kTokenKey, QStringLiteral("t2")));
    EXPECT_EQ(FileSecretStore(path).readNow(AuthSessionStore::kTokenKey), QStringLiteral("t2"));
}

TEST_F(AuthSessionFixture, RestartRestoresTheVerifiedSession)
{
    {
        Window first = open();
        signIn(first);
    }
    Window again = open();
    run(again.state().restore());
    EXPECT_EQ(again.state().state().status, AuthStatus::signedIn);
    EXPECT_TRUE(again.auth->session().has_value());
}

TEST_F(AuthSessionFixture, AWindowClosedWhileRestoringIsNotTouchedByTheLateAnswer)
{
    {
        Window first = open();
        signIn(first);
    }
    gateway().addFault(GatewayFault{.path = QStringLiteral("/quarnasst-account/tokens"), .delayMs = 300});
    auto closing = std::make_unique<Window>(open());
    auto restoring = closing->state().restore();
    closing.reset();
    // The verify answer arrives after the window is gone; the restore must end without touching it.
    QTest::qWait(900);
    Window again = open();
    run(again.state().restore());
    EXPECT_EQ(again.state().state().status, AuthStatus::signedIn);
}

// Closing the window during a slow sign-out quits the application, and the ending sign-out request
// answers after the window is gone. The shell keeps the state holder for the sign-out (and the holder
// its service); what follows the answer must reach nothing of the closed window.
TEST_F(AuthSessionFixture, ASignOutAnsweredAfterItsWindowClosedLeavesTheClosedWindowAlone)
{
    ASSERT_NO_FATAL_FAILURE(startSignOutTheServerHolds(200));
    closing.reset();
    EXPECT_FALSE(run(std::move(*signingOut)).has_value());
    // The server revoked the token: the next start finds it refused and ends signed out.
    Window again = open();
    run(again.state().restore());
    EXPECT_EQ(again.state().state().status, AuthStatus::signedOut);
}

// Closing the main window during a slow sign-out quits the application, which ends the sign-out
// request unanswered; the server may never have heard it. The user chose to sign out, so the next
// start must not find the stored session, whatever became of the request.
TEST_F(AuthSessionFixture, ASignOutCutShortByClosingTheWindowLeavesNoStoredSession)
{
    // Far longer than the test: the request is still unanswered when the application quits.
    ASSERT_NO_FATAL_FAILURE(startSignOutTheServerHolds(60000));
    const UserSession session = *closing->auth->session();

    // As the host ends: the loop quits (ending the request), the window goes, then the ends are delivered.
    vexo::test::quitApplication([&] { closing.reset(); });
    run(std::move(*signingOut));
    // The server still honours the token: only the local sign-out can keep the user out.
    ASSERT_TRUE(accounts().verifyToken(session.userId, session.platformType, session.userToken));

    EXPECT_FALSE(prefs->getString(AppContext::kUserIdKey).has_value());
    EXPECT_FALSE(FileSecretStore(secretPath()).readNow(AuthSessionStore::kTokenKey).has_value());
    Window again = open();
    run(again.state().restore());
    EXPECT_EQ(again.state().state().status, AuthStatus::signedOut);
}

TEST_F(AuthSessionFixture, RestoreWithoutVerifyingNeverClearsStoredCredentials)
{
    Window window = open();
    signIn(window);
    const QString userId = window.auth->session()->userId;
    accounts().revokeTokens(userId, 5);

    Window sub = open(QStringLiteral(R"({"businessId":"meeting_record"})"));
    EXPECT_TRUE(run(sub.auth->tryRestoreSession(false, false)));
    EXPECT_TRUE(sub.auth->hasPersistedSession());
    EXPECT_FALSE(run(sub.auth->tryRestoreSession(true, false)));
    EXPECT_TRUE(FileSecretStore(secretPath()).readNow(AuthSessionStore::kTokenKey).has_value());
    EXPECT_EQ(prefs->getString(AppContext::kUserIdKey), userId);

    // With clearing allowed, a refused token goes.
    EXPECT_FALSE(run(sub.auth->tryRestoreSession(true, true)));
    EXPECT_FALSE(FileSecretStore(secretPath()).readNow(AuthSessionStore::kTokenKey).has_value());
}

TEST_F(AuthSessionFixture, NetworkFailureDuringRestoreKeepsTheSession)
{
    Window window = open();
    signIn(window);
    gateway().addFault(GatewayFault{.path = QStringLiteral("/quarnasst-account/tokens"), .status = 500});
    EXPECT_TRUE(run(window.auth->tryRestoreSession(true, true)));
    EXPECT_TRUE(window.auth->hasPersistedSession());
}

TEST_F(AuthSessionFixture, WrongCodeFailsWithTheServersCode)
{
    Window window = open();
    ASSERT_TRUE(run(window.auth->sendPhoneCode(kPhone)).ok);
    const AuthStepResult result = run(window.auth->signInWithPhoneCode(kPhone, QStringLiteral("000000x")));
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.code, QStringLiteral("CAPTCHA_INVALID"));
    EXPECT_FALSE(window.auth->session().has_value());
}

TEST_F(AuthSessionFixture, SignOutEndsSignedOutEvenWhenTheServerFailsAndClearsTheDiskCache)
{
    Window window = open();
    signIn(window);
    fillTheDiskCache(window);
    window.context->providers().read(shellNavIdProvider)->setState(QStringLiteral("settings"));
    window.context->providers().read(pendingPushMeetingIdProvider)->setState(QStringLiteral("m-1"));
    auto bus = window.context->providers().read(silentPushBusProvider);
    bus->publish(SilentPushEvent{.messageId = QStringLiteral("x"), .kind = QStringLiteral("meeting")});

    gateway().addFault(GatewayFault{.path = QStringLiteral("/quarnasst-account/tokens"), .status = 500});
    const auto failure = run(window.state().signOut());
    EXPECT_TRUE(failure.has_value());
    EXPECT_EQ(window.state().state().status, AuthStatus::signedOut);
    EXPECT_TRUE(cachedFiles().isEmpty()) << cachedFiles().join(' ').toStdString();
    EXPECT_FALSE(window.auth->hasPersistedSession());
    EXPECT_FALSE(prefs->getString(AppContext::kUserIdKey).has_value());
    EXPECT_EQ(window.context->providers().read(shellNavIdProvider)->state(), QStringLiteral("home"));
    EXPECT_FALSE(window.context->providers().read(pendingPushMeetingIdProvider)->state().has_value());
    EXPECT_FALSE(bus->last().has_value());
    EXPECT_EQ(bus->sequence(), 1u); // still counting: nothing is replayed to later listeners
}

// The user counts as signed in until the server has answered the sign-out: a list fetched in that time
// writes its disk copy after the sign-out's first clear, and that copy must not outlive the sign-out.
TEST_F(AuthSessionFixture, ADiskCopyWrittenWhileTheServerAnswersTheSignOutDoesNotStay)
{
    ASSERT_NO_FATAL_FAILURE(startSignOutTheServerHolds(1500));
    ASSERT_NO_FATAL_FAILURE(fillTheDiskCache(*closing));
    ASSERT_FALSE(signingOut->isReady()) << "the copy was written after the sign-out ended";
    run(std::move(*signingOut));
    EXPECT_EQ(closing->state().state().status, AuthStatus::signedOut);
    EXPECT_TRUE(cachedFiles().isEmpty()) << cachedFiles().join(' ').toStdString();
}

// The stored session goes before the server is asked, but the user is signed in until it answers: a
// language switch then rebuilds the header cache, and a signed-in request made at that moment must
// still carry the credentials instead of finding the session lost.
TEST_F(AuthSessionFixture, AHeaderRebuildWhileTheServerAnswersTheSignOutKeepsTheCredentials)
{
    ASSERT_NO_FATAL_FAILURE(startSignOutTheServerHolds(1500));
    HttpManager &http = closing->context->http();
    // A signed-in route on which the gateway checks the token it issued.
    const QString capacity = QStringLiteral("/quarnasst-management/api/v0/private-cloud/space/capacity/info");
    const UserSession session = *closing->auth->session();
    WindowLocale &locale = WindowLocale::install(*closing->context, 60 * 1000);
    ASSERT_TRUE(prefs->setString(DesktopLocaleController::kPreferenceKey, QStringLiteral("en-US")));
    locale.controller().refreshFromPrefs();
    ASSERT_TRUE(http.syncHeaders().contains({QStringLiteral("accept-language"), QStringLiteral("en-US")}))
        << "the switch rebuilt the cache";

    const HttpResult answer = run(http.get(capacity));
    ASSERT_FALSE(signingOut->isReady()) << "the request came after the sign-out ended";
    EXPECT_TRUE(answer.ok()) << (answer.error ? answer.error->describe().toStdString() : std::string());
    const auto sent = gateway().requestsTo(capacity);
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_EQ(QString::fromUtf8(sent.constLast().value("x-user-id")), session.userId);
    EXPECT_EQ(QString::fromUtf8(sent.constLast().value("x-user-token")), session.userToken);
    EXPECT_EQ(closing->state().state().status, AuthStatus::signedIn);
    EXPECT_FALSE(closing->state().state().sessionExpired);

    EXPECT_FALSE(run(std::move(*signingOut)).has_value());
    EXPECT_EQ(closing->state().state().status, AuthStatus::signedOut);
    EXPECT_FALSE(closing->state().state().sessionExpired) << "the user chose to sign out";
    EXPECT_FALSE(AuthSessionRequirement::hasUserCredentials(http.syncHeaders()));
    EXPECT_FALSE(prefs->getString(AppContext::kUserIdKey).has_value());
    EXPECT_FALSE(FileSecretStore(secretPath()).readNow(AuthSessionStore::kTokenKey).has_value());
    // Another rebuild brings nothing back.
    locale.controller().refreshFromPrefs(QStringLiteral("ja-JP"));
    EXPECT_FALSE(AuthSessionRequirement::hasUserCredentials(http.syncHeaders()));
    const qsizetype before = gateway().requestLog().size();
    const HttpResult refused = run(http.get(capacity));
    ASSERT_TRUE(refused.error.has_value());
    EXPECT_EQ(refused.error->message, QStringLiteral("Missing user session"));
    EXPECT_EQ(gateway().requestLog().size(), before) << "nothing is sent without credentials";
}

TEST_F(AuthSessionFixture, ALostSessionLeavesNothingOfTheUserInTheDiskCache)
{
    Window window = open();
    signIn(window);
    fillTheDiskCache(window);
    run(window.state().handleSessionLost(true));
    EXPECT_EQ(window.state().state().status, AuthStatus::signedOut);
    EXPECT_TRUE(cachedFiles().isEmpty()) << cachedFiles().join(' ').toStdString();
}

TEST_F(AuthSessionFixture, AScheduledCheckThatFindsTheTokenRevokedClearsTheDiskCache)
{
    Window window = open();
    signIn(window);
    fillTheDiskCache(window);
    accounts().revokeTokens(window.auth->session()->userId, 5);
    run(window.state().refreshSession());
    EXPECT_EQ(window.state().state().status, AuthStatus::signedOut);
    EXPECT_TRUE(cachedFiles().isEmpty()) << cachedFiles().join(' ').toStdString();
}

// One user signs out and another signs in on the same window: the inbox holder that served the
// first user (or one some screen built while signed out) never reaches the second.
TEST_F(AuthSessionFixture, AfterASignOutAndAnotherSignInTheListsOfThePreviousUserAreGone)
{
    Window window = open();
    signIn(window);
    fillTheDiskCache(window);
    const QString first = window.auth->session()->userId;
    ProviderContainer &providers = window.context->providers();
    const auto firstInbox = providers.read(messageCenterFirstPageProvider);
    providers.read(connectorFocusAppCodeProvider)->setState(QStringLiteral("gmail"));

    run(window.state().signOut());
    EXPECT_FALSE(providers.exists(messageCenterFirstPageProvider));
    const auto signedOutInbox = providers.read(messageCenterFirstPageProvider);
    ASSERT_TRUE(signedOutInbox);

    signIn(window, QStringLiteral("13800002222"));
    ASSERT_NE(window.auth->session()->userId, first);
    EXPECT_FALSE(providers.exists(messageCenterFirstPageProvider));
    const auto secondInbox = providers.read(messageCenterFirstPageProvider);
    EXPECT_NE(secondInbox.get(), firstInbox.get());
    EXPECT_NE(secondInbox.get(), signedOutInbox.get());
    EXPECT_NE(secondInbox->state().status, AsyncState<MessageCenterListPage>::Status::data);
    EXPECT_FALSE(providers.read(connectorFocusAppCodeProvider)->state().has_value());
}

// Another window signed in a different account: the scheduled check takes it over, and the lists
// of the account it replaced go with it.
TEST_F(AuthSessionFixture, AScheduledCheckThatFindsAnotherAccountDropsTheListsOfThePreviousOne)
{
    Window window = open();
    signIn(window);
    fillTheDiskCache(window);
    const QString first = window.auth->session()->userId;
    const auto firstInbox = window.context->providers().read(messageCenterFirstPageProvider);

    Window other = open();
    signIn(other, QStringLiteral("13800003333"));
    const QString second = other.auth->session()->userId;
    ASSERT_NE(second, first);

    run(window.state().refreshSession());
    ASSERT_EQ(window.state().state().status, AuthStatus::signedIn);
    ASSERT_EQ(window.state().state().userId, second);
    EXPECT_FALSE(window.context->providers().exists(messageCenterFirstPageProvider));
}

TEST_F(AuthSessionFixture, SignOutRevokesTheTokenOnTheServer)
{
    Window window = open();
    signIn(window);
    const UserSession session = *window.auth->session();
    EXPECT_FALSE(run(window.state().signOut()).has_value());
    EXPECT_FALSE(accounts().verifyToken(session.userId, 5, session.userToken));
}

TEST_F(AuthSessionFixture, GuardRunsOneRecoveryAtATime)
{
    Window window = open();
    run(window.state().restore());
    int handled = 0;
    window.runtime->guard().setSessionLostHandler([&]() -> QCoro::Task<void> {
        ++handled;
        co_await QCoro::sleepFor(std::chrono::milliseconds(50));
    });
    auto first = window.runtime->guard().handleMissingUserSession(QStringLiteral("/quarnasst-meeting/x"));
    auto second = window.runtime->guard().handleMissingUserSession(QStringLiteral("/quarnasst-meeting/y"));
    run(std::move(second));
    run(std::move(first));
    EXPECT_EQ(handled, 1);
    EXPECT_FALSE(window.runtime->guard().isHandling());
    // Paths that need no session never reach the handler.
    run(window.runtime->guard().handleMissingUserSession(QStringLiteral("/quarnasst-account/tokens")));
    EXPECT_EQ(handled, 1);
}

TEST_F(AuthSessionFixture, GuardRecoversCredentialsAnotherWindowStored)
{
    Window sub = open(QStringLiteral(R"({"businessId":"meeting_record"})"));
    Window main = open();
    signIn(main);
    // The sub-window has not read the store since: the guard re-reads it.
    EXPECT_TRUE(run(sub.runtime->guard().tryRecoverHeadersFromPrefs()));
    EXPECT_TRUE(AuthSessionRequirement::hasUserCredentials(sub.context->http().syncHeaders()));
}

TEST_F(AuthSessionFixture, ASubWindowClosedWhileItsRequestRereadsTheSecretIsNotTouchedByTheAnswer)
{
    QPromise<void> answer;
    answer.start();
    int reads = 0;
    auto sub = std::make_unique<Window>(open(QStringLiteral(R"({"businessId":"meeting_record"})"),
                                             std::make_unique<HeldSecretStore>(secretPath(), answer.future(), &reads)));
    Window main = open();
    signIn(main);
    // The sub-window's header cache is empty: its request re-reads the stored sign-in and waits there.
    auto pending = sub->context->http().get(QStringLiteral("/quarnasst-meeting/list"));
    ASSERT_TRUE(vexo::test::waitUntil([&] { return reads == 1; }));
    sub.reset();
    answer.finish();
    const HttpResult result = run(std::move(pending));
    ASSERT_TRUE(result.error.has_value());
    EXPECT_EQ(result.error->kind, HttpErrorKind::cancelled);
    // The main window is untouched by the closed window's late answer.
    EXPECT_TRUE(AuthSessionRequirement::hasUserCredentials(main.context->http().syncHeaders()));
}

TEST_F(AuthSessionFixture, LostSessionInTheSubWindowReachesTheMainWindow)
{
    Window main = open();
    signIn(main);
    main.runtime->bridge().registerMainWindow();
    Window sub = open(QStringLiteral(R"({"businessId":"meeting_record"})"));
    run(main.state().signOut()); // credentials gone everywhere
    main.state().setState(AuthState{AuthStatus::signedIn, QStringLiteral("1"), AppEnvironment::pro});

    run(sub.runtime->guard().handleMissingUserSession(QStringLiteral("/quarnasst-meeting/list")));
    EXPECT_TRUE(vexo::test::waitUntil([&] { return main.state().state().status == AuthStatus::signedOut; }));
}

TEST_F(AuthSessionFixture, RequestWithoutCredentialsIsRefusedAndReportsTheLoss)
{
    Window window = open();
    signIn(window);
    // Another window signed out: the stored credentials are gone.
    QFile::remove(secretPath());
    prefs->remove(AppContext::kUserIdKey);
    window.runtime->store().load();
    window.context->http().refreshHeaderCache();
    const HttpResult result = run(window.context->http().get(QStringLiteral("/quarnasst-meeting/list")));
    EXPECT_TRUE(result.error.has_value());
    EXPECT_TRUE(vexo::test::waitUntil([&] { return window.state().state().status == AuthStatus::signedOut; }));
}

TEST_F(AuthSessionFixture, HourlyRefreshSignsOutWhenTheServerRevokedTheToken)
{
    Window window = open();
    signIn(window);
    EXPECT_TRUE(window.state().refreshTimer().isActive());
    EXPECT_EQ(window.state().refreshTimer().interval(), 60 * 60 * 1000);
    accounts().revokeTokens(window.auth->session()->userId, 5);
    run(window.state().refreshSession());
    EXPECT_EQ(window.state().state().status, AuthStatus::signedOut);
    EXPECT_FALSE(window.state().refreshTimer().isActive());
}

// Answers to the session check that say nothing about the token.
TEST_F(AuthSessionFixture, ABusyOrSilentServerNeverSignsTheUserOut)
{
    Window window = open();
    signIn(window);
    const QString tokens = QStringLiteral("/quarnasst-account/tokens");
    const struct
    {
        const char *name;
        GatewayFault fault;
    } cases[] = {
        {"busy", GatewayFault{.method = "GET", .path = tokens, .resCode = "SYSTEM_BUSY"}},
        {"maintenance", GatewayFault{.method = "GET", .path = tokens, .resCode = "SYSTEM_MAINTENANCE"}},
        {"other code", GatewayFault{.method = "GET", .path = tokens, .resCode = "PARAM_INVALID"}},
        {"server error", GatewayFault{.method = "GET", .path = tokens, .status = 503}},
        // Two: the network layer retries a GET cut off on a reused connection once.
        {"dropped", GatewayFault{.method = "GET", .path = tokens, .count = 2, .drop = true}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        gateway().addFault(c.fault);
        run(window.state().refreshSession());
        EXPECT_EQ(window.state().state().status, AuthStatus::signedIn);
        EXPECT_TRUE(window.auth->session().has_value());
        EXPECT_TRUE(FileSecretStore(secretPath()).readNow(AuthSessionStore::kTokenKey).has_value());
        // Checked again soon rather than in an hour.
        EXPECT_EQ(window.state().refreshTimer().interval(), 5 * 60 * 1000);
        EXPECT_TRUE(window.state().refreshTimer().isActive());
    }
    run(window.state().refreshSession());
    EXPECT_EQ(window.state().refreshTimer().interval(), 60 * 60 * 1000);

    // A busy answer at start keeps the stored session too.
    gateway().addFault(cases[0].fault);
    Window again = open();
    run(again.state().restore());
    EXPECT_EQ(again.state().state().status, AuthStatus::signedIn);
}

TEST_F(AuthSessionFixture, OnlyAnswersThatRefuseTheTokenSignOutAndSayTheSessionExpired)
{
    for (const char *code : {"TOKEN_INVALID", "TOKEN_EXPIRED", "UNAUTHORIZED"}) {
        SCOPED_TRACE(code);
        Window window = open();
        signIn(window);
        gateway().addFault(GatewayFault{.method = "GET", .path = QStringLiteral("/quarnasst-account/tokens"), .resCode = code});
        run(window.state().refreshSession());
        EXPECT_EQ(window.state().state().status, AuthStatus::signedOut);
        EXPECT_TRUE(window.state().state().sessionExpired);
        EXPECT_FALSE(FileSecretStore(secretPath()).readNow(AuthSessionStore::kTokenKey).has_value());
    }
}

TEST_F(AuthSessionFixture, TheSignedOutStateTellsAnExpiredSessionFromTheUsersChoice)
{
    Window fresh = open();
    run(fresh.state().restore());
    EXPECT_EQ(fresh.state().state().status, AuthStatus::signedOut);
    EXPECT_FALSE(fresh.state().state().sessionExpired) << "nothing was stored";

    signIn(fresh);
    run(fresh.state().signOut());
    EXPECT_FALSE(fresh.state().state().sessionExpired) << "the user signed out";

    // Refused at start.
    signIn(fresh);
    accounts().revokeTokens(fresh.auth->session()->userId, 5);
    Window restarted = open();
    run(restarted.state().restore());
    EXPECT_EQ(restarted.state().state().status, AuthStatus::signedOut);
    EXPECT_TRUE(restarted.state().state().sessionExpired);

    // Lost while running: another window signed out and no credentials are left.
    Window running = open();
    signIn(running);
    QFile::remove(secretPath());
    prefs->remove(AppContext::kUserIdKey);
    run(running.state().handleSessionLost());
    EXPECT_EQ(running.state().state().status, AuthStatus::signedOut);
    EXPECT_TRUE(running.state().state().sessionExpired);
}

// Waking from sleep: the watcher's clock check stands in for the desktop's resume signal.
class ResumeWatcherFixture : public AuthSessionFixture
{
protected:
    int tokenChecks()
    {
        int count = 0;
        for (const auto &request : gateway().requestLog())
            count += request.methodName() == QLatin1String("GET") && request.path() == "/quarnasst-account/tokens";
        return count;
    }
    ManualClock clock;
};

TEST_F(ResumeWatcherFixture, AClockJumpReportsOneWakeUpAndOrdinaryTicksNone)
{
    SessionResumeWatcher watcher(clock);
    int wakeUps = 0;
    QObject::connect(&watcher, &SessionResumeWatcher::resumed, [&] { ++wakeUps; });
    watcher.start();
    clock.advanceBy(10 * SessionResumeWatcher::kTickMs); // a busy but awake machine
    EXPECT_EQ(wakeUps, 0);
    clock.suspendFor(SessionResumeWatcher::kJumpSlackMs); // up to the slack is no sleep
    clock.advanceBy(SessionResumeWatcher::kTickMs);
    EXPECT_EQ(wakeUps, 0);
    clock.suspendFor(20 * 60 * 1000);
    clock.advanceBy(SessionResumeWatcher::kTickMs);
    EXPECT_EQ(wakeUps, 1);
    clock.advanceBy(3 * SessionResumeWatcher::kTickMs);
    EXPECT_EQ(wakeUps, 1);
    // The desktop's signal first: the clock check after it does not count the same wake-up.
    clock.suspendFor(20 * 60 * 1000);
    watcher.reportResume();
    clock.advanceBy(SessionResumeWatcher::kTickMs);
    EXPECT_EQ(wakeUps, 2);
    watcher.stop();
    watcher.reportResume();
    EXPECT_EQ(wakeUps, 2);
}

TEST_F(ResumeWatcherFixture, WakingChecksTheSessionAndSignsOutARevokedOne)
{
    Window window = open();
    auto *watcher = new SessionResumeWatcher(clock);
    window.state().setResumeWatcher(watcher);
    EXPECT_FALSE(watcher->isRunning()); // signed out: nothing to check
    signIn(window);
    EXPECT_TRUE(watcher->isRunning());
    const int before = tokenChecks();
    clock.advanceBy(SessionResumeWatcher::kTickMs);
    EXPECT_EQ(tokenChecks(), before);

    // Still valid after the first sleep: one check, still signed in.
    clock.suspendFor(2 * 60 * 60 * 1000);
    clock.advanceBy(SessionResumeWatcher::kTickMs);
    ASSERT_TRUE(vexo::test::waitUntil([&] { return tokenChecks() == before + 1; }));
    EXPECT_EQ(window.state().state().status, AuthStatus::signedIn);

    // Revoked while asleep: the check signs the window out and the watcher stops.
    accounts().revokeTokens(window.auth->session()->userId, 5);
    clock.suspendFor(2 * 60 * 60 * 1000);
    clock.advanceBy(SessionResumeWatcher::kTickMs);
    ASSERT_TRUE(vexo::test::waitUntil([&] { return window.state().state().status == AuthStatus::signedOut; }));
    EXPECT_FALSE(watcher->isRunning());
}

// The record window's gate before the points pre-check: a window whose memory holds no session
// takes the one the main window stored, without asking the server.
TEST_F(AuthSessionFixture, MeetingGateRestoresTheStoredSessionIntoAnEmptyRecordWindow)
{
    Window sub = open(QStringLiteral(R"({"businessId":"meeting_record"})"));
    MeetingGateAuthSession gate(*sub.auth, sub.context->http(), sub.runtime->guard(), *prefs);
    EXPECT_FALSE(run(gate.ensureReady()));
    EXPECT_FALSE(run(gate.recoverFromPrefs()));

    Window main = open();
    signIn(main);
    const QString userId = main.auth->session()->userId;
    ASSERT_FALSE(sub.auth->session());
    EXPECT_TRUE(run(gate.ensureReady()));
    ASSERT_TRUE(sub.auth->session());
    EXPECT_EQ(sub.auth->session()->userId, userId);
    EXPECT_TRUE(AuthSessionRequirement::hasUserCredentials(sub.context->http().syncHeaders()));
    // Restored as stored: a token the server has revoked meanwhile is not cleared by the gate.
    accounts().revokeTokens(userId, 5);
    Window later = open(QStringLiteral(R"({"businessId":"meeting_record"})"));
    MeetingGateAuthSession laterGate(*later.auth, later.context->http(), later.runtime->guard(), *prefs);
    EXPECT_TRUE(run(laterGate.recoverFromPrefs()));
    EXPECT_TRUE(FileSecretStore(secretPath()).readNow(AuthSessionStore::kTokenKey).has_value());
}

// The onboarding context is asked as soon as the start's check of the stored session is out, and
// only the session that check lets in reads the answer: a refused one drops it, so the same user
// signing in again by phone gets the server's context anew.
TEST_F(AuthSessionFixture, TheContextAskedBesideTheStartsCheckServesOnlyTheSessionTheCheckLetsIn)
{
    const struct
    {
        const char *name;
        bool refused;
    } cases[] = {{"accepted", false}, {"refused", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        gateway().clearRequestLog();
        {
            Window first = open();
            signIn(first);
            if (c.refused)
                accounts().revokeTokens(first.auth->session()->userId, 5);
        }
        Window window = open();
        window.context->providers().overrideWith(authServiceProvider, window.auth);
        askOnboardingContextBesideSessionCheck(window.context->providers());
        const QString contextPath = OnboardingService::kContextPath;
        run(window.state().restore());
        ASSERT_EQ(window.state().state().status, c.refused ? AuthStatus::signedOut : AuthStatus::signedIn);
        // Asked beside the check, before the signed-in home reads anything (a refused check can be
        // answered before the question reaches the server).
        EXPECT_TRUE(vexo::test::waitUntil([&] { return gateway().requestsTo(contextPath).size() == 1; }, 5000));
        const auto early = window.context->providers().read(earlyOnboardingContextProvider);
        ASSERT_TRUE(early);
        EXPECT_EQ(early->isAsked(), !c.refused);
        if (c.refused)
            signIn(window);

        const auto context = window.context->providers().read(profileOnboardingContextProvider);
        ASSERT_TRUE(context);
        ASSERT_TRUE(vexo::test::waitUntil(
            [&] { return context->state().status != ProfileOnboardingContextNotifier::Status::loading; }));
        EXPECT_EQ(context->state().status, ProfileOnboardingContextNotifier::Status::data);
        ASSERT_TRUE(context->state().context.has_value());
        EXPECT_FALSE(context->state().context->completed);
        // The accepted session read the early answer; the refused one's answer was never read.
        EXPECT_EQ(gateway().requestsTo(contextPath).size(), c.refused ? 2 : 1);
        EXPECT_FALSE(early->isAsked());
    }
}
