/*
 * Reads connector apps from a server answer and derives their link state and brand glyph. The
 * status is kept as the server's word and turned into an enum value only when connectionStatus is
 * asked, so withStatus can put in a new word without touching anything else.
 */
#include "models/connector_app.h"

#include "common/json_read.h"
#include "models/chat_connector_status.h"

namespace vexo {

using namespace json;

ConnectorApp ConnectorApp::fromJson(const WireValue &json)
{
    ConnectorApp app;
    app.code = trimmedText(json.value(QLatin1String("code")));
    app.provider = trimmedText(json.value(QLatin1String("provider")));
    app.displayName = trimmedText(json.value(QLatin1String("display_name")));
    app.description = trimmedText(json.value(QLatin1String("description")));
    app.iconUrl = trimmedText(json.value(QLatin1String("icon_url")));
    app.status = trimmedText(json.value(QLatin1String("status")));
    // A blank own status counts as missing too, since the test follows the trimming.
    if (app.status.isEmpty())
        app.status = trimmedText(objectAt(json, "connection").value(QLatin1String("status")));
    return app;
}

QList<ConnectorApp> ConnectorApp::listFromJson(const WireValue &json)
{
    const WireValue list = json.isMap() ? json.value(QLatin1String("apps")) : json;
    QList<ConnectorApp> apps;
    for (const WireValue &element : arrayOrEmpty(list)) {
        if (!element.isMap())
            continue;
        ConnectorApp app = fromJson(element);
        if (!app.code.isEmpty())
            apps.append(std::move(app));
    }
    return apps;
}

ConnectorConnectionStatus ConnectorApp::connectionStatus() const
{
    // An unknown or empty word reads as disconnected, so needsAuthorization is then true.
    return connectorConnectionStatusOfWord(status).value_or(ConnectorConnectionStatus::disconnected);
}

ConnectorApp ConnectorApp::withStatus(const QString &statusWord, const std::optional<QString> &account) const
{
    ConnectorApp changed = *this;
    changed.status = statusWord;
    // A blank account counts as none, so it cannot wipe one already known.
    if (account && !account->trimmed().isEmpty())
        changed.accountId = account->trimmed();
    return changed;
}

std::optional<QString> ConnectorApp::brandIconAsset() const
{
    // Borrows the chat status item's lookup, so both places choose the same glyph.
    ChatConnectorStatusItem item;
    item.app = code;
    item.provider = provider;
    return item.brandIconAsset();
}

} // namespace vexo
