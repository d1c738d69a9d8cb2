/*
 * Reads connector entries from a chat block and works out their display name, connection state and
 * brand icon. A fixed table of known apps supplies names and icons where the entry's own fields do
 * not. listFromExtra runs each entry of the "connectors" array through fromJson and then keeps
 * those whose connectionStatus is not connected. The QCborMap and WireValue overloads share the
 * same generic readers.
 */
#include "models/chat_connector_status.h"

#include "common/json_read.h"

#include <QCborArray>

namespace vexo {

using namespace json;

namespace {

struct KnownApp
{
    const char *key;
    const char *displayName;
    const char *icon;
};

// Keys must be lower case with hyphens, because knownApp brings its input to that form before
// comparing. "lark" shares the name and icon of "feishu".
constexpr KnownApp knownApps[] = {
    { "gmail", "Gmail", "gmail" }, { "notion", "Notion", "notion" },
    { "google-calendar", "Google Calendar", "google-calendar" }, { "google-drive", "Google Drive", "google-drive" },
    { "google-docs", "Google Docs", "google-docs" }, { "google-sheets", "Google Sheets", "google-sheets" },
    { "google-slides", "Google Slides", "google-slides" }, { "google-forms", "Google Forms", "google-forms" },
    { "google-contacts", "Google Contacts", "google-contacts" }, { "slack", "Slack", "slack" },
    { "github", "GitHub", "github" }, { "jira", "Jira", "jira" }, { "zoom", "Zoom", "zoom" },
    { "feishu", "Feishu", "feishu" }, { "lark", "Feishu", "feishu" }, { "outlook", "Outlook", "outlook" },
    { "teams", "Teams", "teams" }, { "salesforce", "Salesforce", "salesforce" }, { "figma", "Figma", "figma" },
    { "dropbox", "Dropbox", "dropbox" }, { "dingtalk", "DingTalk", "dingtalk" }, { "wecom", "WeCom", "wecom" },
    { "wechat", "WeChat", "wechat" },
};

// Ignores case, surrounding blanks and the choice of underscore or hyphen: " Google_Drive " finds
// "google-drive". The result points into the static table and needs no freeing; it is null for an
// unknown app.
const KnownApp *knownApp(const QString &app)
{
    const QString key = app.trimmed().toLower().replace(QLatin1Char('_'), QLatin1Char('-'));
    for (const KnownApp &known : knownApps) {
        if (key == QLatin1String(known.key))
            return &known;
    }
    return nullptr;
}

// An absent field and a field that is not a string both end up as an empty text.
QString trimmedString(const auto &json, const char *key)
{
    return stringOrNone(json.value(QLatin1String(key))).value_or(QString()).trimmed();
}

ChatConnectorStatusItem readStatusItem(const auto &json)
{
    ChatConnectorStatusItem item;
    item.app = trimmedString(json, "app");
    item.provider = trimmedString(json, "provider");
    const auto displayName = stringOrNone(json.value(QLatin1String("displayName")));
    // "display_name" is read only when "displayName" is not a string. A blank "displayName" skips
    // it and goes on to the table name, then to the raw app text. With app "google_docs" and no
    // name sent, the result is "Google Docs".
    item.displayName = displayName ? displayName->trimmed() : trimmedString(json, "display_name");
    if (item.displayName.isEmpty()) {
        const KnownApp *known = knownApp(item.app);
        item.displayName = known ? QString::fromUtf8(known->displayName) : item.app;
    }
    const bool connectedFlag = isJsonTrue(json.value(QLatin1String("connected")));
    item.status = trimmedString(json, "status");
    // Fills a missing status from the flag, so status is never empty after reading.
    if (item.status.isEmpty())
        item.status = connectedFlag ? QStringLiteral("connected") : QStringLiteral("disconnected");
    // Either sign is enough: the flag, or the word "connected" in any case. A true flag therefore
    // stays true beside a different status word, and connectionStatus settles which one counts.
    item.connected = connectedFlag || item.status.toLower() == QLatin1String("connected");
    return item;
}

// Takes an optional of either object type, so one body serves both overloads. Without an object
// the list is empty.
QList<ChatConnectorStatusItem> readAuthorizationList(const auto &extra)
{
    QList<ChatConnectorStatusItem> result;
    if (!extra)
        return result;
    for (const auto &element : arrayOrEmpty(extra->value(QLatin1String("connectors")))) {
        if (!element.isMap())
            continue;
        const ChatConnectorStatusItem item = ChatConnectorStatusItem::fromJson(objectOrEmpty(element));
        // An empty display name has already fallen back to the app, so this drops entries that
        // have nothing to show.
        if (item.app.isEmpty() && item.displayName.isEmpty())
            continue;
        if (item.needsAuthorization())
            result.append(item);
    }
    return result;
}

} // namespace

ChatConnectorStatusItem ChatConnectorStatusItem::fromJson(const QCborMap &json)
{
    return readStatusItem(json);
}

ChatConnectorStatusItem ChatConnectorStatusItem::fromJson(const json::WireValue &json)
{
    return readStatusItem(json);
}

QList<ChatConnectorStatusItem> ChatConnectorStatusItem::listFromExtra(const std::optional<QCborMap> &extra)
{
    return readAuthorizationList(extra);
}

QList<ChatConnectorStatusItem> ChatConnectorStatusItem::listFromExtra(const json::WireValue &extra)
{
    // Anything but an object becomes an empty optional, which the shared reader answers with an
    // empty list.
    return readAuthorizationList(extra.isMap() ? std::optional(extra) : std::nullopt);
}

ConnectorConnectionStatus ChatConnectorStatusItem::connectionStatus() const
{
    // The status word comes first; the flag decides only when the word is not recognised.
    if (const std::optional<ConnectorConnectionStatus> known = connectorConnectionStatusOfWord(status))
        return *known;
    return connected ? ConnectorConnectionStatus::connected : ConnectorConnectionStatus::disconnected;
}

std::optional<QString> ChatConnectorStatusItem::brandIconAsset() const
{
    QString icon;
    if (const KnownApp *known = knownApp(app)) {
        icon = QString::fromUtf8(known->icon);
    } else {
        // The provider is consulted only when the app is not in the table. App "google-chat" with
        // provider "Google" gives "assets/icons/vexo/brand-google.svg".
        const QString p = provider.trimmed().toLower();
        if (p == QLatin1String("google"))
            icon = QStringLiteral("google");
        else if (p == QLatin1String("notion"))
            icon = QStringLiteral("notion");
        else if (p == QLatin1String("microsoft") || p == QLatin1String("outlook"))
            icon = QStringLiteral("outlook");
        else if (p == QLatin1String("slack"))
            icon = QStringLiteral("slack");
        else if (p == QLatin1String("github"))
            icon = QStringLiteral("github");
    }
    if (icon.isEmpty())
        return std::nullopt;
    return QStringLiteral("assets/icons/vexo/brand-") + icon + QStringLiteral(".svg");
}

} // namespace vexo
