#include "repository/cached_data_controller.h"
#include "tests/net/message_center/message_center_test_support.h"

#include <QFile>

using namespace vexo;
using vexo::test::waitUntil;

namespace {

const QString kKey = QStringLiteral("messages/list_p1");

// A controller over the real message-center list whose cache follows a user id the test switches.
class CachedDataUserSwitchTest : public vexo::test::MessageCenterFixture
{
protected:
    void SetUp() override
    {
        MessageCenterFixture::SetUp();
        fillInbox(3);
        first = userId;
        current = first;
        controller = std::make_unique<CachedDataController<MessageCenterListPage>>(
            CachedDataContext{&cache, [this] { return current; }, {}}, kKey,
            [](const QCborMap &payload) { return MessageCenterListPage::fromJson(payload); },
            [](const MessageCenterListPage &page) { return page.toJson(); },
            [](const std::optional<MessageCenterListPage> &, const MessageCenterListPage &) { return false; },
            [this]() -> QCoro::Task<CacheFetchResult<MessageCenterListPage>> {
                // The signed-in user's inbox: the gateway refuses another user's id.
                const MessageCenterListResult result = co_await service->list(current, 1);
                if (!result.ok())
                    co_return CacheFetchResult<MessageCenterListPage>::failure({result.error->describe(), false});
                co_return CacheFetchResult<MessageCenterListPage>::success(*result.page);
            });
        // The answer is held back long enough for the user to change while it is out.
        gateway::GatewayFault slow;
        slow.path = MessageCenterService::kBasePath + QStringLiteral("list");
        slow.delayMs = 400;
        gateway().addFault(slow);
    }

    void switchUserWhileTheFetchIsOut()
    {
        ASSERT_TRUE(waitUntil([this] {
            return gateway().requestsTo(MessageCenterService::kBasePath + QStringLiteral("list")).size() == 1;
        }));
        signIn(QStringLiteral("10002"));
        current = userId;
    }

    [[nodiscard]] bool anyCacheFile() const
    {
        return QFile::exists(cache.filePath(first, kKey)) || QFile::exists(cache.filePath(current, kKey));
    }

    LocalDataCache cache{cacheDir.path()};
    QString first;
    QString current;
    std::unique_ptr<CachedDataController<MessageCenterListPage>> controller;
};

} // namespace

TEST_F(CachedDataUserSwitchTest, ASilentRefreshAnsweredAfterAUserSwitchIsDropped)
{
    bool delivered = false;
    QCoro::Task<std::optional<CacheFetchError>> refreshing = controller->refreshSilently(
        [&](const MessageCenterListPage &) { delivered = true; }, [] { return std::optional<MessageCenterListPage>(); });
    switchUserWhileTheFetchIsOut();
    EXPECT_FALSE(run(std::move(refreshing)).has_value());
    EXPECT_FALSE(delivered);
    EXPECT_FALSE(anyCacheFile());

    // The next refresh, made for the new user, is written for them.
    run(controller->refreshSilently([&](const MessageCenterListPage &) { delivered = true; },
                                    [] { return std::optional<MessageCenterListPage>(); }));
    EXPECT_TRUE(delivered);
    EXPECT_TRUE(QFile::exists(cache.filePath(current, kKey)));
}

TEST_F(CachedDataUserSwitchTest, AFirstLoadAnsweredAfterAUserSwitchWritesNoCache)
{
    QCoro::Task<CacheFetchResult<MessageCenterListPage>> loading = controller->hydrateAndFetch({});
    switchUserWhileTheFetchIsOut();
    run(std::move(loading));
    // The first user may have signed out meanwhile: their inbox must not come back to disk.
    EXPECT_FALSE(anyCacheFile());
}
