#pragma once

#include "models/chat_message.h"
#include "services/chat/render/weather_card_rules.h"
#include "widgets/chat/cards/chat_schedule_card.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace vexo {

class ChatPodcastPlaybackController;

// What the bubble hands the cards: the schedule confirmation (absent: no confirm buttons work),
// whether schedule cards accept it now, and where the weather pictures live.
struct ChatReplyCardOptions
{
    ChatScheduleConfirm onConfirmScheduleCard;
    bool scheduleCardsActive = false;
    WeatherAssetBases weatherAssets;
    // The window's podcast player, made on first use; absent: the podcast cards' buttons do nothing.
    std::function<ChatPodcastPlaybackController *()> podcasts;
};

// The card a reply's card block selects by its name; nullptr when the block's text is not a
// card object, so the caller renders the block text as Markdown instead. An insufficient-points
// notice is the bubble's own quota card and a points card without data shows nothing: both give
// an empty widget.
[[nodiscard]] QWidget *createChatReplyCard(const ChatContentBlock &block, QWidget *parent,
                                           const ChatReplyCardOptions &options = {});

// What the card of a block copies when all of it is selected, worked out from the card built
// aside under parent (never shown, gone before this returns); nullopt when the block is not a card
// object (its text is Markdown then).
[[nodiscard]] std::optional<QString> chatReplyCardCopiedText(const ChatContentBlock &block, QWidget *parent);

} // namespace vexo
