/*
 * Checks how connector data in JSON becomes records, and how status words in those records drive
 * what the user is shown. Text goes through connectorTree into a wire tree, fromJson or
 * listFromJson reads its root, and the resulting words are mapped to enums for connections and
 * authorisation sessions. The connection enum then picks the labels and the tone. The tests share
 * no mutable state, so they can run in any order.
 */
#include "generated/l10n.h"
#include "models/chat_connector_status.h"
#include "models/connector_app.h"
#include "services/connector/connector_oauth_outcome.h"
#include "services/connector/connector_status_copy.h"

#include <gtest/gtest.h>

using namespace vexo;

namespace {

// Unwraps the parse result without checking it, so the text passed in has to be well-formed JSON.
json::WireTree connectorTree(const char *text)
{
    return json::WireTree::parse(QByteArray(text)).value();
}

} // namespace

// A status made of spaces counts as empty after trimming, so the word is taken from the nested
// connection object. "Action_Required" then matches without regard to case and makes
// needsAuthorization true. The icon asset is expected to be the bundled notion file even though
// the record also carries an icon URL.
TEST(ConnectorApp, ReadsEveryFieldTrimmedAndTheStatusFromTheConnectionWhenItsOwnIsEmpty)
{
    const json::WireTree tree = connectorTree(R"({"code":" notion ","provider":"notion","display_name":"Notion",
        "description":"  Notes ","icon_url":"https://cdn.example/notion.png","status":"  ",
        "connection":{"status":"Action_Required"}})");
    const ConnectorApp app = ConnectorApp::fromJson(tree.root());
    EXPECT_EQ(app.code, "notion");
    EXPECT_EQ(app.provider, "notion");
    EXPECT_EQ(app.displayName, "Notion");
    EXPECT_EQ(app.description, "Notes");
    EXPECT_EQ(app.iconUrl, "https://cdn.example/notion.png");
    EXPECT_EQ(app.connectionStatus(), ConnectorConnectionStatus::actionRequired);
    EXPECT_TRUE(app.needsAuthorization());
    EXPECT_EQ(app.brandIconAsset(), QStringLiteral("assets/icons/vexo/brand-notion.svg"));
}

// The two statuses disagree on purpose: "CONNECTED" on the app itself beats "partial" on its
// connection. A missing provider or display name stays empty and is not filled in from the code
// "gmail".
TEST(ConnectorApp, OwnStatusWinsOverTheConnectionsAndAbsentFieldsAreEmpty)
{
    const json::WireTree tree = connectorTree(R"({"code":"gmail","status":"CONNECTED","connection":{"status":"partial"}})");
    const ConnectorApp app = ConnectorApp::fromJson(tree.root());
    EXPECT_EQ(app.connectionStatus(), ConnectorConnectionStatus::connected);
    EXPECT_FALSE(app.needsAuthorization());
    EXPECT_TRUE(app.provider.isEmpty());
    EXPECT_TRUE(app.displayName.isEmpty());
    EXPECT_TRUE(app.iconUrl.isEmpty());
}

// Matching ignores case and outer spaces but not punctuation: "ACTION_REQUIRED" is recognised,
// while "action-required" ends up as disconnected, as do "expired" and the empty word. A connector
// therefore counts as connected only when the word says so.
TEST(ConnectorApp, StatusWordsMapToTheFourStatuses)
{
    const struct
    {
        const char *word;
        ConnectorConnectionStatus status;
    } cases[] = {
        {"connected", ConnectorConnectionStatus::connected},
        {" Connected ", ConnectorConnectionStatus::connected},
        {"partial", ConnectorConnectionStatus::partial},
        {"ACTION_REQUIRED", ConnectorConnectionStatus::actionRequired},
        {"action-required", ConnectorConnectionStatus::disconnected},
        {"disconnected", ConnectorConnectionStatus::disconnected},
        {"expired", ConnectorConnectionStatus::disconnected},
        {"", ConnectorConnectionStatus::disconnected},
    };
    for (const auto &c : cases) {
        ConnectorApp app;
        app.status = QString::fromUtf8(c.word);
        EXPECT_EQ(app.connectionStatus(), c.status) << c.word;
        // Authorisation is needed for anything short of connected, and that includes partial.
        EXPECT_EQ(app.needsAuthorization(), c.status != ConnectorConnectionStatus::connected) << c.word;
    }
}

TEST(ConnectorApp, ChatStatusItemsKeepTheirConnectedFlagFallback)
{
    // The chat block's own rule: an unknown word falls back to its "connected" flag, unlike the list.
    ChatConnectorStatusItem item;
    // "linked" is not one of the known words, so the result comes from the flag set on the next
    // line. ConnectorApp has no such flag and would report disconnected for an unknown word.
    item.status = QStringLiteral("linked");
    item.connected = true;
    EXPECT_EQ(item.connectionStatus(), ConnectorConnectionStatus::connected);
    // The flag is still true here, which shows that a recognised word takes precedence over it.
    item.status = QStringLiteral("Action_Required");
    EXPECT_EQ(item.connectionStatus(), ConnectorConnectionStatus::actionRequired);
}

TEST(ConnectorApp, ListReadsABareListOrAnAppsObjectAndSkipsEntriesWithoutCode)
{
    // Both shapes mix two good entries with ones to be dropped: a number or string in place of an
    // object, a blank code, and an object with no code. What remains is "a" then "b", in their
    // original order.
    for (const char *text : {R"([{"code":"a"},7,{"code":"  "},{"code":"b"}])",
                             R"({"apps":[{"code":"a"},"x",{"provider":"p"},{"code":"b"}]})"}) {
        const json::WireTree tree = connectorTree(text);
        const QList<ConnectorApp> apps = ConnectorApp::listFromJson(tree.root());
        // ASSERT rather than EXPECT, because the next lines index into the list and would read out
        // of range if it were shorter.
        ASSERT_EQ(apps.size(), 2) << text;
        EXPECT_EQ(apps[0].code, "a");
        EXPECT_EQ(apps[1].code, "b");
    }
    // An object without "apps" gives an empty list, not an error. The temporary tree lives until
    // the end of this full expression, which is long enough for its root to be read; keep the tree
    // in a variable, as above, when the root is needed for longer.
    EXPECT_TRUE(ConnectorApp::listFromJson(connectorTree(R"({"items":[{"code":"a"}]})").root()).isEmpty());
}

// withStatus returns a changed record and can be called on a const one. Neither a missing account
// nor a blank one erases the account already held: "acct-9" survives both nullopt and " ". A real
// new value is trimmed before it is stored.
TEST(ConnectorApp, WithStatusKeepsTheAccountUnlessANewOneIsGiven)
{
    ConnectorApp app;
    app.code = QStringLiteral("slack");
    const ConnectorApp linked = app.withStatus(QStringLiteral("connected"), QStringLiteral(" acct-9 "));
    EXPECT_EQ(linked.connectionStatus(), ConnectorConnectionStatus::connected);
    EXPECT_EQ(linked.accountId, QStringLiteral("acct-9"));
    EXPECT_EQ(linked.withStatus(QStringLiteral("partial"), std::nullopt).accountId, QStringLiteral("acct-9"));
    EXPECT_EQ(linked.withStatus(QStringLiteral("partial"), QStringLiteral(" ")).accountId, QStringLiteral("acct-9"));
}

TEST(ConversationConnectorStatusCopy, EachStatusHasItsLabelsAndTone)
{
    const S texts;
    const struct
    {
        ConnectorConnectionStatus status;
        // Empty means that no action is offered, which is the case for a connector that is already
        // connected.
        std::optional<QString> action;
        QString label;
        ConnectorStatusTone tone;
    } cases[] = {
        {ConnectorConnectionStatus::connected, std::nullopt, texts.connectorStatusConnected(), ConnectorStatusTone::secondary},
        {ConnectorConnectionStatus::partial, texts.connectorStatusConnect(), texts.connectorStatusConnect(), ConnectorStatusTone::accent},
        {ConnectorConnectionStatus::actionRequired, texts.connectorReauthorize(), texts.connectorStatusConnect(), ConnectorStatusTone::accent},
        {ConnectorConnectionStatus::disconnected, texts.connectorStatusConnect(), texts.connectorStatusConnect(), ConnectorStatusTone::accent},
    };
    for (const auto &c : cases) {
        const ConnectorStatusCopy copy = conversationConnectorStatusCopy(c.status, texts);
        EXPECT_EQ(copy.actionLabel, c.action) << int(c.status);
        EXPECT_EQ(copy.statusLabel, c.label) << int(c.status);
        EXPECT_EQ(copy.tone, c.tone) << int(c.status);
    }
    // The table takes its expected texts from the same object the function reads, so it can't
    // notice a changed wording. This literal pins the actual text of a default-constructed S.
    EXPECT_EQ(conversationConnectorStatusCopy(ConnectorConnectionStatus::actionRequired, texts).actionLabel,
              QStringLiteral("重新授权"));
}

// Each value may arrive under several keys, and an empty one does not stop the search: with
// "status" empty the word comes from "state", and with "account_id" empty the account comes from
// "providerAccountId". The status is lower-cased, so "PENDING" is stored as "pending". A missing
// account is nullopt, whereas a missing status or URL is an empty string.
TEST(ConnectorOAuthSessionStatus, ReadsTheFieldNamesTheServiceHasUsed)
{
    const struct
    {
        const char *text;
        const char *sessionId;
        const char *status;
        std::optional<QString> account;
        const char *url;
    } cases[] = {
        {R"({"session_id":"s1","status":"PENDING","authorize_url":"https://a/1"})", "s1", "pending", std::nullopt, "https://a/1"},
        {R"({"connect_session_id":"s2","state":"success","account_id":" u-2 "})", "s2", "success", QStringLiteral("u-2"), ""},
        {R"({"id":"s3","status":"","state":"partial","AccountId":"u-3","authorization_url":"https://a/3"})", "s3", "partial",
         QStringLiteral("u-3"), "https://a/3"},
        {R"({"id":"s4","provider_account_id":"u-4","auth_url":"https://a/4"})", "s4", "", QStringLiteral("u-4"), "https://a/4"},
        {R"({"id":"s5","account_id":"","providerAccountId":"u-5"})", "s5", "", QStringLiteral("u-5"), ""},
    };
    for (const auto &c : cases) {
        const ConnectorOAuthSessionStatus s = ConnectorOAuthSessionStatus::fromJson(connectorTree(c.text).root());
        EXPECT_EQ(s.sessionId, QString::fromUtf8(c.sessionId)) << c.text;
        EXPECT_EQ(s.status, QString::fromUtf8(c.status)) << c.text;
        EXPECT_EQ(s.accountId, c.account) << c.text;
        EXPECT_EQ(s.authorizeUrl, QString::fromUtf8(c.url)) << c.text;
    }
}

// A session with no status word yet is still pending, not failed, and so is "authorizing".
// "partial" and "incomplete_permissions" form a phase of their own, apart from both success and
// failure.
TEST(ConnectorOAuthSessionStatus, PhaseOfEachStatusWord)
{
    const struct
    {
        const char *word;
        ConnectorOAuthSessionPhase phase;
    } cases[] = {
        {"pending", ConnectorOAuthSessionPhase::pending},
        {"", ConnectorOAuthSessionPhase::pending},
        {"authorizing", ConnectorOAuthSessionPhase::pending},
        {"success", ConnectorOAuthSessionPhase::success},
        {"completed", ConnectorOAuthSessionPhase::success},
        {"partial", ConnectorOAuthSessionPhase::incompletePermissions},
        {"incomplete_permissions", ConnectorOAuthSessionPhase::incompletePermissions},
        {"failed", ConnectorOAuthSessionPhase::failed},
        {"expired", ConnectorOAuthSessionPhase::failed},
        {"denied", ConnectorOAuthSessionPhase::failed},
    };
    for (const auto &c : cases) {
        ConnectorOAuthSessionStatus s;
        // Sets the word directly, bypassing fromJson, so the table uses the lower-case form that
        // fromJson would have stored.
        s.status = QString::fromUtf8(c.word);
        EXPECT_EQ(s.phase(), c.phase) << c.word;
    }
}
