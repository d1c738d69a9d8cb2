#pragma once

#include "services/chat/render/chat_reply_card_rules.h"

#include <QPointer>

#include <functional>
#include <QWidget>

namespace vexo {

class ChatPodcastPlaybackController;
class VexoIcon;

// A podcast recommendation list: header, up to five episode rows with a play button over each
// cover (a pause sign while that episode plays), and "加入播单" when there are episodes. Both go to
// the window's podcast player; without one they do nothing.
class ChatPodcastListCard : public QWidget
{
    Q_OBJECT

public:
    ChatPodcastListCard(QList<ChatPodcastItem> items, std::function<ChatPodcastPlaybackController *()> podcasts,
                        QWidget *parent = nullptr);

    [[nodiscard]] const QList<ChatPodcastItem> &items() const { return m_items; }

private:
    QWidget *buildRow(const ChatPodcastItem &item);
    void play(const ChatPodcastItem &item);
    void addToPlaylist();
    // The window's player, made and followed from the first tap on.
    ChatPodcastPlaybackController *controller();
    // Shows the pause sign on the episode that plays, the play sign on the others.
    void showPlayback();

    QList<ChatPodcastItem> m_items;
    std::function<ChatPodcastPlaybackController *()> m_podcasts;
    QPointer<ChatPodcastPlaybackController> m_controller;
    QList<QPair<ChatPodcastItem, VexoIcon *>> m_playIcons;
};

} // namespace vexo
