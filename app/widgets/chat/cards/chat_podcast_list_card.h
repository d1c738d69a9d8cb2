#pragma once

#include "services/chat/render/chat_reply_card_rules.h"

#include <QWidget>

namespace vexo {

// A podcast recommendation list: header, up to five episode rows with a play button over each
// cover, and "加入播单" when there are episodes. This build has no in-app podcast player, so play
// and add-to-playlist only log what they would hand to it.
class ChatPodcastListCard : public QWidget
{
    Q_OBJECT

public:
    ChatPodcastListCard(QList<ChatPodcastItem> items, QWidget *parent = nullptr);

    [[nodiscard]] const QList<ChatPodcastItem> &items() const { return m_items; }

private:
    QWidget *buildRow(const ChatPodcastItem &item);
    void play(const ChatPodcastItem &item);
    void addToPlaylist();

    QList<ChatPodcastItem> m_items;
};

} // namespace vexo
