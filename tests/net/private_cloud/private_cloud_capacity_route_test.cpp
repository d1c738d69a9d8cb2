/*
 * Tests the capacity request and the notifier that holds its result, against a local test gateway.
 * The fixture builds a repository on the base fixture's client, and setCapacity decides what the
 * gateway answers for a user. The notifier tests draw the line between build(), whose failure
 * becomes the error state, and refreshSilently(), whose failure leaves the shown value in place.
 * The last test follows an error message from the gateway into the log file and checks that the
 * user's token is masked there.
 */
#include "services/core/desktop_log_session.h"
#include "services/private_cloud/private_cloud_capacity_notifier.h"
#include "tests/net/network/http_test_support.h"

#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>

using vexo::PrivateCloudCapacityNotifier;
using vexo::PrivateCloudRepository;
using vexo::gateway::GatewayFault;

namespace {

class PrivateCloudCapacityTest : public vexo::test::HttpManagerFixture
{
protected:
    void SetUp() override
    {
        HttpManagerFixture::SetUp();
        repository = std::make_unique<PrivateCloudRepository>(http());
    }

    // Uses a client of its own without header hooks, so the repository's client is not involved.
    // Content set for a user holds for later requests of that user until it is set again.
    void setCapacity(const QString &forUser, const QJsonValue &content)
    {
        QJsonObject body{{"userId", forUser}, {"resContent", content}};
        // Straight through the control route, as a test client would.
        vexo::HttpManager control([this] { return config(); }, {});
        const auto result = run(control.post(QStringLiteral("/__control/private-cloud/capacity"), {.data = body}));
        ASSERT_TRUE(result.ok());
    }

    std::unique_ptr<PrivateCloudRepository> repository;
};

} // namespace

TEST_F(PrivateCloudCapacityTest, FetchSendsTheUserIdOnlyWhenThereIsOne)
{
    // The percent is sent as 0 although half the space is used; the label is then worked out from
    // the amounts, 512 of 1024 being 50%.
    setCapacity("u7", QJsonObject{{"usedPercent", 0}, {"usedBytes", 512}, {"totalQuotaBytes", 1024}});
    signIn("u7");
    const auto mine = run(repository->fetchSpaceCapacity(QStringLiteral("u7")));
    ASSERT_TRUE(mine.ok()) << mine.describe().toStdString();
    EXPECT_EQ(mine.capacity->usedPercentLabel(), "50%");

    const auto anonymous = run(repository->fetchSpaceCapacity(std::nullopt));
    ASSERT_TRUE(anonymous.ok());
    // An empty id is treated like an absent one: the request has no query at all, not an empty
    // userId.
    const auto empty = run(repository->fetchSpaceCapacity(QString()));
    ASSERT_TRUE(empty.ok());
    const auto seen = gateway().requestsTo(PrivateCloudRepository::kCapacityPath);
    ASSERT_EQ(seen.size(), 3);
    EXPECT_EQ(seen[0].url().query(), "userId=u7");
    EXPECT_FALSE(seen[1].url().hasQuery());
    EXPECT_FALSE(seen[2].url().hasQuery());
}

TEST_F(PrivateCloudCapacityTest, FailedBuildIsAnErrorAndFailedRefreshKeepsTheShownValue)
{
    signIn("u8");
    setCapacity("u8", QJsonObject{{"usedPercent", 42}});
    PrivateCloudCapacityNotifier notifier(*repository, [] { return std::optional<QString>("u8"); });
    run(notifier.build());
    ASSERT_EQ(notifier.state().status, PrivateCloudCapacityNotifier::State::Status::data);
    EXPECT_EQ(notifier.state().value->usedPercentLabel(), "42%");

    GatewayFault fault;
    fault.path = PrivateCloudRepository::kCapacityPath;
    fault.resCode = "SERVER_BUSY";
    gateway().addFault(fault);
    // This refresh meets the error code, and both the status and the 42% from the first build must
    // come through unchanged.
    run(notifier.refreshSilently());
    EXPECT_EQ(notifier.state().status, PrivateCloudCapacityNotifier::State::Status::data);
    EXPECT_EQ(notifier.state().value->usedPercentLabel(), "42%");

    // The fault no longer applies at this point, so the refresh succeeds and shows 43.5 rounded up
    // to 44%.
    setCapacity("u8", QJsonObject{{"usedPercent", 43.5}});
    run(notifier.refreshSilently());
    EXPECT_EQ(notifier.state().value->usedPercentLabel(), "44%");

    // The same fault is reused, now with an HTTP status as well. A failed build() ends in the
    // error state even though a value was shown before.
    fault.status = 500;
    gateway().addFault(fault);
    run(notifier.build());
    EXPECT_EQ(notifier.state().status, PrivateCloudCapacityNotifier::State::Status::error);
}

TEST_F(PrivateCloudCapacityTest, ATokenEchoedThroughTheHttpLayerIsMaskedInTheLogFile)
{
    const QString token = signIn("u9");
    QTemporaryDir support;
    vexo::DesktopLogFileSinkOptions options;
    options.supportFolder = support.path();
    options.documentsFolder = support.path() + QStringLiteral("/documents");
    // The log session has to be running before the refresh, whose failure message is the line the
    // test looks for.
    vexo::DesktopLogSession logs(0, std::move(options));
    ASSERT_TRUE(run(logs.start()));

    GatewayFault fault;
    fault.path = PrivateCloudRepository::kCapacityPath;
    fault.resCode = "TOKEN_EXPIRED";
    // The server's message repeats the real token of the signed-in user, so the text that gets
    // logged would contain it if it were written as received.
    fault.resMessage = "x-user-token: " + token + " has expired";
    gateway().addFault(fault);
    PrivateCloudCapacityNotifier notifier(*repository, [] { return std::optional<QString>("u9"); });
    run(notifier.refreshSilently());
    // The flush has to finish before the file is read, or the line might not have reached the disk
    // yet.
    run(logs.sink().flush());

    QFile file(logs.sink().currentFilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains("[PrivateCloud] capacity refresh failed: PrivateCloudApiException(TOKEN_EXPIRED, "
                              "x-user-token: *** has expired)"))
        << text.toStdString();
    // The first check covers the one expected line; this one covers the whole file, so the token
    // may not appear in other entries either.
    EXPECT_FALSE(text.contains(token));
}
