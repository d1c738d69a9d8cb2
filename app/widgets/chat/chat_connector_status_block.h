#pragma once

#include "models/chat_connector_status.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace vexo {

// The services a reply needs connected first, one row each with its connect or re-authorise
// button; the row of the connector being signed in shows its button busy.
class ChatConnectorStatusBlock : public QWidget
{
    Q_OBJECT

public:
    ChatConnectorStatusBlock(const QList<ChatConnectorStatusItem> &items,
        std::function<void(const ChatConnectorStatusItem &)> onAuthorize, const std::optional<QString> &authorizingApp,
        QWidget *parent = nullptr);
};

} // namespace vexo
