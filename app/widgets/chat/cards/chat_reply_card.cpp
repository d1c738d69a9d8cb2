/*
 * Turns a reply block into its card widget, and can also work out the text that card would copy.
 * The block is classified first and that kind picks the builder, with the generic card as the last
 * resort. Callers depend on the difference between nullptr, which means the block is no card, and
 * an empty widget, which means a card with nothing to show. Copying goes through the same builder,
 * so it follows what the card displays.
 */
#include "widgets/chat/cards/chat_reply_card.h"

#include "models/meeting_points.h"
#include "models/weather_card_data.h"
#include "services/chat/render/chat_reply_card_rules.h"
#include "widgets/base/vexo_selection_area.h"
#include "widgets/chat/cards/chat_info_cards.h"
#include "widgets/chat/cards/chat_podcast_list_card.h"
#include "widgets/chat/cards/weather_cards.h"

#include <memory>

namespace vexo {

namespace {

// A real widget of zero size, because returning nullptr would make the caller render the block as
// Markdown.
QWidget *emptyReplyCard(QWidget *parent)
{
    auto *empty = new QWidget(parent);
    empty->setFixedSize(0, 0);
    return empty;
}

} // namespace

QWidget *createChatReplyCard(const ChatContentBlock &block, QWidget *parent, const ChatReplyCardOptions &options)
{
    const ChatReplyCardKind kind = chatReplyCardKind(block);
    if (kind == ChatReplyCardKind::none)
        return nullptr;
    // The tree is used without a check, relying on chatReplyCardKind() having already accepted
    // this text as a card object.
    const auto tree = json::WireTree::parse(block.text.toUtf8());
    const json::WireValue card = tree->root();
    const json::WireValue data = card.value(QLatin1StringView("data"));
    const json::WireValue nameValue = card.value(QLatin1StringView("name"));
    const QString name = nameValue.isString() ? nameValue.toString() : QString();
    switch (kind) {
    case ChatReplyCardKind::none:
    case ChatReplyCardKind::insufficientPoints:
    case ChatReplyCardKind::nothing:
        return emptyReplyCard(parent);
    case ChatReplyCardKind::pointsConsumption: {
        // Dereferencing the data relies on the kind in the same way; a nullptr line becomes the
        // empty widget.
        QWidget *line = createPointsConsumptionCard(*PointsConsumptionCardData::fromCard(card), parent);
        return line ? line : emptyReplyCard(parent);
    }
    case ChatReplyCardKind::schedule: {
        // The schedule data is parsed from the block's raw text, not from the tree above, together
        // with the block's extra value, or an undefined one when there is none.
        auto parsed = ChatScheduleCardData::tryParse(block.text, block.extra ? QCborValue(*block.extra) : QCborValue());
        return new ChatScheduleCard(std::move(*parsed), options.onConfirmScheduleCard, options.scheduleCardsActive,
                                    parent);
    }
    case ChatReplyCardKind::weather: {
        const auto record = WeatherCardData::fromCard(card);
        QWidget *weather = record ? buildWeatherCard(*record, options.weatherAssets, parent) : nullptr;
        // A weather record that cannot be read, or gives no widget, still appears as a generic
        // card.
        return weather ? weather : createGenericCard(name, data, parent);
    }
    case ChatReplyCardKind::podcastList:
        return new ChatPodcastListCard(chatPodcastListItems(data.value(QLatin1StringView("list"))), options.podcasts,
                                       parent);
    case ChatReplyCardKind::music:
        return createMusicCard(data, parent);
    case ChatReplyCardKind::weatherDailyFallback:
        return createWeatherDailyFallbackCard(data, parent);
    case ChatReplyCardKind::weatherMultiDayFallback:
        return createWeatherMultiDayFallbackCard(data, parent);
    case ChatReplyCardKind::weatherAdviceFallback:
        return createWeatherAdviceFallbackCard(data, parent);
    case ChatReplyCardKind::generic:
        break;
    }
    return createGenericCard(name, data, parent);
}

std::optional<QString> chatReplyCardCopiedText(const ChatContentBlock &block, QWidget *parent)
{
    const ChatReplyCardKind kind = chatReplyCardKind(block);
    if (kind == ChatReplyCardKind::none)
        return std::nullopt;
    if (kind == ChatReplyCardKind::weather) {
        // The weather card's texts are pictures' captions, none selectable; building it would
        // start loading its pictures.
        const auto tree = json::WireTree::parse(block.text.toUtf8());
        if (WeatherCardData::fromCard(tree->root()))
            return QString();
    }
    // Built with default options, so it has no confirm callback and no podcast player. The text is
    // read before the unique_ptr deletes the card, which also takes it out of parent.
    const std::unique_ptr<QWidget> card(createChatReplyCard(block, parent));
    return card ? wholeTextOf(card.get()) : QString();
}

} // namespace vexo
