/*
 * Tests the update check without a window: how the repository turns an answer into a release or an
 * error text, what the controller keeps between checks, and which addresses the launcher opens.
 * The gateway tests call answer() before each check whose reply should change, because the gateway
 * goes on giving the body it was last set to. The launcher test needs no gateway and uses a
 * function that records the addresses.
 */
#include "services/core/app_update.h"
#include "tests/net/network/http_test_support.h"

#include <QJsonObject>

using namespace vexo;

namespace {

class AppUpdateTest : public vexo::test::HttpManagerFixture
{
protected:
    void SetUp() override
    {
        HttpManagerFixture::SetUp();
        signIn(QStringLiteral("u1"));
    }

    // Replaces the whole body and not just its content, so a test can also send an answer without
    // a code.
    void answer(const QJsonObject &body)
    {
        HttpManager control([this] { return config(); }, {});
        ASSERT_TRUE(run(control.post(QStringLiteral("/__control/app/version"), {.data = QJsonObject{{"answer", body}}})).ok());
    }

    // A null message, the default, leaves resMessage out. Blank text is still sent, which lets the
    // table test a message that is present but says nothing.
    static QJsonObject envelope(const QJsonValue &code, const QJsonValue &content, const QJsonValue &message = {})
    {
        QJsonObject out{{"resCode", code}, {"resContent", content}};
        if (!message.isNull())
            out.insert("resMessage", message);
        return out;
    }
};

} // namespace

TEST_F(AppUpdateTest, ReadsReleasesAndErrorTextsFromTheGateway)
{
    // Capitals, a trailing blank and a blank title must not fail the answer. The table checks just
    // that a release comes back, not how these fields were read.
    const QJsonObject forced{{"hasUpdate", "TRUE"}, {"updateType", "Force "}, {"title", "  "},
                             {"downloadUrl", "https://dl.example/vexo"}};
    // A refused code shows the message if there is one: "busy" is used, while a blank one falls
    // back to "Request failed: E42". With no code the text says UNKNOWN. An update without an
    // address is an error, but hasUpdate false needs none.
    const struct
    {
        const char *name;
        QJsonObject body;
        bool ok;
        QString error;
    } cases[] = {
        {"up to date with code 0", envelope("0", QJsonObject{{"hasUpdate", false}}), true, {}},
        {"lower-case ok", envelope("ok", forced), true, {}},
        {"no address", envelope("OK", QJsonObject{{"hasUpdate", 1}}), false, "AppUpdateException: Update URL is missing"},
        {"blank message", envelope("E42", QJsonValue::Null, "  "), false, "AppUpdateException: Request failed: E42"},
        {"message", envelope("E42", QJsonValue::Null, "busy"), false, "AppUpdateException: busy"},
        {"no code", QJsonObject{{"resContent", QJsonObject{}}}, false, "AppUpdateException: Request failed: UNKNOWN"},
        {"content not an object", envelope("200", "x"), false, "AppUpdateException: Missing resContent"},
    };
    AppUpdateRepository repository(http());
    for (const auto &c : cases) {
        answer(c.body);
        const AppUpdateFetch fetch = run(repository.checkForUpdate());
        EXPECT_EQ(fetch.release.has_value(), c.ok) << c.name;
        EXPECT_EQ(fetch.error.toStdString(), c.error.toStdString()) << c.name;
    }
    const auto seen = gateway().requestsTo(AppUpdateRepository::kVersionCheckPath);
    ASSERT_FALSE(seen.isEmpty());
    // Compared as an object, so key order does not matter, but an extra or missing field would
    // fail.
    EXPECT_EQ(seen.last().bodyObject(), (QJsonObject{{"targetMarket", "official"}}));
}

TEST_F(AppUpdateTest, ControllerKeepsAForcedReleaseThroughFailuresAndSharesTheCheck)
{
    AppUpdateRepository repository(http());
    AppUpdateController controller(repository);
    // A backup address alone is enough for a valid release; the missing-URL error does not apply.
    answer(envelope("OK", QJsonObject{{"hasUpdate", true}, {"updateType", "force"}, {"backupUrl", "https://b.example"}}));
    const auto first = run(controller.checkForUpdate());
    ASSERT_EQ(first.outcome, AppUpdateCheckOutcome::updateAvailable);
    EXPECT_TRUE(controller.state().release->isForced());
    // A missing title stays unset here. The default title is put in where the panel is shown.
    EXPECT_EQ(controller.state().release->title, std::nullopt);

    // A failed check keeps the block and records the error.
    answer(envelope("E1", QJsonValue::Null, "down"));
    EXPECT_EQ(run(controller.checkForUpdate()).outcome, AppUpdateCheckOutcome::failed);
    ASSERT_TRUE(controller.state().release);
    EXPECT_EQ(controller.state().lastError, QStringLiteral("AppUpdateException: down"));

    // Two callers at once make one request.
    answer(envelope("OK", QJsonObject{{"hasUpdate", false}}));
    const qsizetype before = gateway().requestsTo(AppUpdateRepository::kVersionCheckPath).size();
    // Both calls are started before either is awaited, so the second joins the check already under
    // way. Awaiting the first one before starting the second would make two requests.
    auto a = controller.checkForUpdate();
    auto b = controller.checkForUpdate();
    EXPECT_EQ(run(std::move(a)).outcome, AppUpdateCheckOutcome::upToDate);
    EXPECT_EQ(run(std::move(b)).outcome, AppUpdateCheckOutcome::upToDate);
    EXPECT_EQ(gateway().requestsTo(AppUpdateRepository::kVersionCheckPath).size(), before + 1);
    // An up-to-date answer removes the forced release that the failure had left in place, and it
    // clears that failure's error too.
    EXPECT_FALSE(controller.state().release);
    EXPECT_FALSE(controller.state().lastError);
}

TEST(AppUpdateLauncherTest, FallsBackToTheBackupAndRefusesOtherSchemes)
{
    QList<QUrl> opened;
    // Notes the address before it decides, so failed attempts count as well. It refuses one host,
    // which makes the first address fail and the backup succeed: two entries.
    const ExternalUrlLauncher launcher = [&](const QUrl &url) {
        opened.append(url);
        return url.host() != QLatin1String("broken.example");
    };
    AppUpdateRelease release;
    release.hasUpdate = true;
    release.downloadUrl = QStringLiteral("https://broken.example/a");
    release.backupUrl = QStringLiteral("https://b.example/b");
    EXPECT_TRUE(AppUpdateLauncher::open(launcher, release));
    EXPECT_EQ(opened.size(), 2);
    release.downloadUrl = QStringLiteral("file:///etc/passwd");
    // With no backup left to try, the refused address makes open() return false.
    release.backupUrl = std::nullopt;
    EXPECT_FALSE(AppUpdateLauncher::open(launcher, release));
    EXPECT_EQ(opened.size(), 2) << "a file: address never reaches the desktop";
}
