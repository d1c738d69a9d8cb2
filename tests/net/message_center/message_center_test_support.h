/*
 * Signs in one user for each test and lets the test steer the gateway from two sides: control
 * posts fill or read the inbox directly, while faults make a chosen service path fail. The service
 * sends through the fixture's http(), and the container hands out that same service, so calls made
 * directly and calls made through providers meet the same gateway state.
 */
#pragma once

#include "network/http_json.h"
#include "providers/app_providers.h"
#include "providers/provider_container.h"
#include "repository/local_data_cache.h"
#include "services/message_center/message_center_first_page_notifier.h"
#include "tests/net/network/http_test_support.h"
#include "tools/gateway/account_state.h"

#include <QJsonArray>
#include <QTemporaryDir>

namespace vexo::test {

// A signed-in user, the message-center calls against the stand-in gateway and a container whose
// first-page holder caches in a private folder.
class MessageCenterFixture : public HttpManagerFixture
{
protected:
    void SetUp() override
    {
        // signIn below needs gateway() and http() from the base fixture, so the base setup runs
        // first.
        HttpManagerFixture::SetUp();
        signIn(QStringLiteral("10001"));
        service = std::make_shared<MessageCenterService>(http());
        providers.overrideWith(messageCenterServiceProvider, service);
        // The holder asks the container for the user id whenever the callback runs, so a later
        // signIn is noticed. It keeps a reference to the container, which must therefore outlive
        // it.
        providers.overrideFactory(messageCenterFirstPageProvider, [this](ProviderContainer &c) {
            return std::make_shared<MessageCenterFirstPageNotifier>(
                service, std::make_unique<LocalDataCache>(cacheDir.path()), [&c] { return messageCenterUserId(c); });
        });
    }

    // Can be called again to change users. Id and token come first, then the cached headers, then
    // the auth state, so that whoever reacts to the new state already sends requests as the new
    // user.
    void signIn(const QString &id)
    {
        userId = id;
        userToken = gateway().areaState<gateway::AccountState>().issueToken(id, 5);
        http().refreshHeaderCache();
        providers.read(authStateProvider)->setState({AuthStatus::signedIn, id, std::nullopt});
    }

    QJsonObject control(const QString &name, QJsonObject body)
    {
        // A separate client for each control call, so these posts do not go through the client
        // under test.
        HttpManager client([this] { return config(); }, {});
        const HttpResult result = run(client.post(QStringLiteral("/__control/message-center/") + name,
                                                  {.data = QJsonValue(body)}));
        // EXPECT rather than ASSERT, because ASSERT can only be used in a function that returns
        // void.
        EXPECT_TRUE(result.ok());
        return HttpJson::asMap(result).value(QStringLiteral("resContent")).toObject();
    }
    // The same control call takes either a count or, as in setInbox, the items themselves.
    void fillInbox(int count) { control(QStringLiteral("items"), {{"userId", userId}, {"count", count}}); }
    void setInbox(const QJsonArray &items) { control(QStringLiteral("items"), {{"userId", userId}, {"items", items}}); }
    QJsonArray storedItems()
    {
        return control(QStringLiteral("state"), {{"userId", userId}}).value(QStringLiteral("items")).toArray();
    }
    void failNext(const QString &name, int status, const QString &resCode = {})
    {
        gateway::GatewayFault fault;
        fault.path = MessageCenterService::kBasePath + name;
        fault.status = status;
        fault.resCode = resCode;
        gateway().addFault(fault);
    }

    // Members are destroyed in reverse order, so the folder declared first is removed only after
    // the container whose holder caches in it.
    QTemporaryDir cacheDir;
    ProviderContainer providers;
    std::shared_ptr<MessageCenterService> service;
};

} // namespace vexo::test
