/*
 * Picks the card a reply's JSON block is drawn as, and shapes the short texts and row lists that
 * cards show. The choice runs through the names in a fixed order: a weather card whose data parses
 * is taken before the fallbacks that look at the name alone, and an object that matches nothing
 * ends as generic. The other functions keep no state and answer missing or unusable input with an
 * empty string or list.
 */
#include "services/chat/render/chat_reply_card_rules.h"

#include "common/json_read.h"
#include "common/json_text_form.h"
#include "models/chat_message.h"
#include "models/chat_schedule_card.h"
#include "models/meeting_points.h"
#include "models/weather_card_data.h"

#include <QStringList>

#include <cmath>

namespace vexo {

ChatReplyCardKind chatReplyCardKind(const ChatContentBlock &block)
{
    const auto tree = json::WireTree::parse(block.text.toUtf8());
    if (!tree || !tree->root().isMap())
        return ChatReplyCardKind::none;
    const json::WireValue card = tree->root();
    // A name that is not a string counts as empty, so such a card can still be routed by its
    // "type" below.
    QString name = card.value(QLatin1StringView("name")).isString() ? card.value(QLatin1StringView("name")).toString()
                                                                      : QString();
    if (name == QLatin1StringView("InsufficientPointsNotice"))
        return ChatReplyCardKind::insufficientPoints;
    // A failed parse returns at once; falling through would let the card reach the generic kind.
    if (name == QLatin1StringView("PointsConsumptionCard"))
        return PointsConsumptionCardData::fromCard(card) ? ChatReplyCardKind::pointsConsumption
                                                         : ChatReplyCardKind::nothing;
    // There is no return when the data does not parse: the card goes on through the checks below
    // and can still end as generic.
    if (name == QLatin1StringView("FocusCard") || name == QLatin1StringView("ScheduleCreateCard")) {
        if (ChatScheduleCardData::tryParse(block.text, block.extra ? QCborValue(*block.extra) : QCborValue()))
            return ChatReplyCardKind::schedule;
    }
    // "type" stands in only for an empty name and only for the weather test, so a card with just a
    // type that fails that test becomes generic.
    QString routed = name;
    if (routed.isEmpty() && card.value(QLatin1StringView("type")).isString())
        routed = card.value(QLatin1StringView("type")).toString();
    if (WeatherCardData::isWeatherCard(routed) && WeatherCardData::fromCard(card))
        return ChatReplyCardKind::weather;
    // The fallbacks look at the name alone.
    if (name == QLatin1StringView("PodcastRecommendationList"))
        return ChatReplyCardKind::podcastList;
    if (name == QLatin1StringView("MusicCard"))
        return ChatReplyCardKind::music;
    if (name == QLatin1StringView("WeatherDailyFallback") || name == QLatin1StringView("WeatherOverview"))
        return ChatReplyCardKind::weatherDailyFallback;
    if (name == QLatin1StringView("WeatherInfoMultiDay"))
        return ChatReplyCardKind::weatherMultiDayFallback;
    if (name == QLatin1StringView("WeatherBehaviorAdvice"))
        return ChatReplyCardKind::weatherAdviceFallback;
    return ChatReplyCardKind::generic;
}

QList<ChatPodcastItem> chatPodcastListItems(const json::WireValue &list)
{
    QList<ChatPodcastItem> items;
    if (!list.isArray())
        return items;
    for (const json::WireValue &entry : list.elements()) {
        // The cap counts kept items, not entries read: seven entries of which two lack a song id
        // still give five.
        if (items.size() == 5)
            break;
        if (!entry.isMap())
            continue;
        if (ChatPodcastItem item = ChatPodcastItem::fromJson(entry); !item.songId.isEmpty())
            items.append(std::move(item));
    }
    return items;
}

QString formatChatPodcastDuration(qint64 seconds)
{
    if (seconds < 1)
        return {};
    // Rounding comes before the split into hours, so "60m" cannot appear: 3570 s is 59.5 min,
    // rounds to 60 and gives "1h". 90 s gives "2m" and 20 s gives "0m".
    const qint64 minutes = qint64(std::lround(double(seconds) / 60.0));
    if (minutes < 60)
        return QString::number(minutes) + u'm';
    const qint64 hours = minutes / 60;
    const qint64 rest = minutes % 60;
    if (rest == 0)
        return QString::number(hours) + u'h';
    return QStringLiteral("%1h %2m").arg(hours).arg(rest);
}

QString chatPodcastMetaLine(const ChatPodcastItem &item)
{
    QStringList parts;
    if (const QString duration = formatChatPodcastDuration(item.duration); !duration.isEmpty())
        parts.append(duration);
    if (!item.artistName.isEmpty())
        parts.append(item.artistName);
    return parts.join(QStringLiteral(" · "));
}

QString chatPointsConsumptionLine(const QString &text, const QString &amount, const QString &defaultPrefix)
{
    // Text of blanks alone counts as missing. The default prefix is used as passed, without
    // trimming.
    const QString prefix = text.trimmed().isEmpty() ? defaultPrefix : text.trimmed();
    const QString trimmedAmount = amount.trimmed();
    if (prefix.isEmpty() && trimmedAmount.isEmpty())
        return {};
    // At most one side has text here, so joining them yields that side without a stray space.
    if (prefix.isEmpty() || trimmedAmount.isEmpty())
        return prefix + trimmedAmount;
    return prefix + u' ' + trimmedAmount;
}

QList<ChatGenericCardRow> chatGenericCardRows(const json::WireValue &data)
{
    QList<ChatGenericCardRow> rows;
    if (!data.isMap())
        return rows;
    for (const auto &field : data.fields()) {
        if (rows.size() == 3)
            break;
        // Strings are taken as they are; other values, nested ones included, go through
        // json::textForm.
        const QString value = field.value.isString() ? field.value.toString() : json::textForm(field.value);
        rows.append({field.key.toString(), value});
    }
    return rows;
}

} // namespace vexo
