/*
 * Drives a model catalogue notifier against a test gateway, checking both the catalogue it
 * publishes and the states it passes through. By default the catalogue is derived from a settings
 * notifier shared with it; given a loader, it takes the catalogue from there instead. build() does
 * the first load and may end in an error, while refreshSilently() replaces the value without a
 * loading state and keeps the old one when a reload yields nothing. Each task is driven to its end
 * with run() before its result is read.
 */
#include "network/http_json.h"
#include "services/chat/chat_model_catalog_notifier.h"
#include "services/settings/model_settings_notifier.h"
#include "tests/net/network/http_test_support.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace vexo::test {
namespace {

class ModelCatalogGatewayTest : public HttpManagerFixture
{
protected:
    // The base fixture comes first because http() and signIn() belong to it. The settings notifier
    // must exist before the catalogue that is built on it.
    void SetUp() override
    {
        HttpManagerFixture::SetUp();
        signIn(QStringLiteral("20031"));
        settings = std::make_shared<ModelSettingsNotifier>(http());
        catalog = std::make_unique<ChatModelCatalogNotifier>(settings);
    }

    // Posts the choice straight through HTTP instead of through the settings notifier, so the
    // client still holds the old selection until it refreshes.
    void chooseOnServer(const QString &modelId)
    {
        HttpJson::PostArgs args;
        args.data = QJsonValue(QJsonObject{{"scenario", "chat"}, {"modelId", modelId}});
        const HttpResult result = run(HttpJson::post(http(), ModelSettingsNotifier::kPath, std::move(args)));
        ASSERT_TRUE(HttpJson::wireEnvelope(result).isOk());
    }

    // Changing userToken is followed by a header cache refresh so that the next request carries
    // the rejected token.
    void signOutHeaders()
    {
        userToken = QStringLiteral("revoked-token");
        http().refreshHeaderCache();
    }

    static QStringList modelIds(const ChatModelCatalog &catalog)
    {
        QStringList ids;
        for (const ChatModelOption &option : catalog.modelList)
            ids.append(option.model);
        return ids;
    }

    std::shared_ptr<ModelSettingsNotifier> settings;
    std::unique_ptr<ChatModelCatalogNotifier> catalog;
};

TEST_F(ModelCatalogGatewayTest, BuildsTheCatalogueFromTheChatScenarioOfTheSettings)
{
    run(catalog->build());

    ASSERT_EQ(catalog->state().status, AsyncState<ChatModelCatalog>::Status::data);
    const ChatModelCatalog offered = *catalog->catalog();
    EXPECT_EQ(modelIds(offered), (QStringList{"vexo-lite", "vexo-pro", "vexo-max"}));
    EXPECT_EQ(offered.modelToUse, "vexo-lite");
    // The Max model is listed first without texts and again with them: one option, the texts filled.
    EXPECT_EQ(offered.modelList[2].label, "Vexo Max");
    EXPECT_FALSE(offered.modelList[2].unlocked);
    // Building the catalogue also loaded the shared settings, so both name the same selected
    // model.
    EXPECT_EQ(settings->value()->chatSelectedModelId(), "vexo-lite");
}

TEST_F(ModelCatalogGatewayTest, SilentRefreshFollowsASelectionMadeElsewhereWithoutLoading)
{
    run(catalog->build());
    chooseOnServer(QStringLiteral("vexo-pro"));
    // Recording starts after build(), so the list holds the refresh's changes alone. A single data
    // entry shows that no loading state was announced in between.
    QList<AsyncState<ChatModelCatalog>::Status> seen;
    QObject::connect(catalog.get(), &ChatModelCatalogNotifier::changed, [&] { seen.append(catalog->state().status); });

    run(catalog->refreshSilently());

    EXPECT_EQ(seen, (QList{AsyncState<ChatModelCatalog>::Status::data}));
    EXPECT_EQ(catalog->catalog()->modelToUse, "vexo-pro");
}

TEST_F(ModelCatalogGatewayTest, AnUnchangedRefreshReportsNoChange)
{
    run(catalog->build());
    QSignalSpy changes(catalog.get(), &ChatModelCatalogNotifier::changed);

    run(catalog->refreshSilently());

    EXPECT_EQ(changes.count(), 0);
}

TEST_F(ModelCatalogGatewayTest, ARejectedSessionFailsTheFirstLoadAndKeepsALaterCatalogue)
{
    signOutHeaders();
    run(catalog->build());
    EXPECT_EQ(catalog->state().status, AsyncState<ChatModelCatalog>::Status::error);
    EXPECT_EQ(catalog->state().error, "模型设置加载失败");

    // Recovery goes through the silent refresh, which can therefore supply a first catalogue after
    // a failed build.
    signIn(QStringLiteral("20031"));
    run(catalog->refreshSilently());
    ASSERT_TRUE(catalog->catalog());

    signOutHeaders();
    run(catalog->refreshSilently());
    EXPECT_EQ(catalog->state().status, AsyncState<ChatModelCatalog>::Status::data);
    EXPECT_EQ(modelIds(*catalog->catalog()).size(), 3);
}

TEST_F(ModelCatalogGatewayTest, ALoaderStandsInForTheSettings)
{
    std::optional<ChatModelCatalog> answer;
    int calls = 0;
    // The loader captures by reference, so later changes to answer decide what the next load
    // returns. It starts empty, which makes build() fail.
    ChatModelCatalogNotifier loaded(settings, [&]() -> QCoro::Task<std::optional<ChatModelCatalog>> {
        ++calls;
        co_return answer;
    });

    run(loaded.build());
    EXPECT_EQ(loaded.state().status, AsyncState<ChatModelCatalog>::Status::error);
    EXPECT_EQ(loaded.state().error, "model catalog unavailable");

    answer = ChatModelCatalog{QStringLiteral("local"), {ChatModelOption{QStringLiteral("local")}}};
    run(loaded.refreshSilently());
    ASSERT_TRUE(loaded.catalog());
    EXPECT_EQ(loaded.catalog()->modelToUse, "local");

    // A reload giving nothing keeps the catalogue; the settings were never asked.
    answer.reset();
    run(loaded.refreshSilently());
    EXPECT_EQ(loaded.catalog()->modelToUse, "local");
    // One build and two refreshes make three loader calls, including the one that returned
    // nothing.
    EXPECT_EQ(calls, 3);
    EXPECT_FALSE(settings->value());
}

} // namespace
} // namespace vexo::test
