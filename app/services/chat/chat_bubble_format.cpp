/*
 * Turns message data into the short texts and yes/no answers a chat bubble needs, such as time
 * labels, durations, sizes, status lines, sources and link targets. The functions work from what
 * they are passed, with the current time handed in by the caller, and keep no changing state. For
 * a time label, formatChatMessageTime asks chatMessageTimeShown first and only then runs
 * formatChatTimestamp, which picks a weekday or a date pattern for older days. Numbers from
 * message values mostly pass through integerOrText, and each caller decides what an unreadable one
 * becomes.
 */
#include "services/chat/chat_bubble_format.h"

#include "common/wire_tree.h"
#include "generated/l10n.h"

#include <QLocale>

#include <cmath>

namespace vexo {

namespace {

// QDate counts Monday as 1 up to Sunday as 7, while the catalogue's Sunday text is number 0, so 7
// is meant to land in the default branch.
QString weekdayLabel(const S &s, int weekday)
{
    switch (weekday) {
    case 1:
        return s.chatMessageWeekday1();
    case 2:
        return s.chatMessageWeekday2();
    case 3:
        return s.chatMessageWeekday3();
    case 4:
        return s.chatMessageWeekday4();
    case 5:
        return s.chatMessageWeekday5();
    case 6:
        return s.chatMessageWeekday6();
    default:
        return s.chatMessageWeekday0();
    }
}

// A whole number from an integer or an integer text; none otherwise (a bad text included).
std::optional<qint64> integerOrText(const QCborValue &value)
{
    if (value.isInteger())
        return value.toInteger();
    if (value.isString()) {
        bool ok = false;
        // Spaces around the digits are accepted; a fraction such as "12.5" or a number beyond 64
        // bits leaves ok false.
        const qint64 parsed = value.toString().trimmed().toLongLong(&ok);
        if (ok)
            return parsed;
    }
    return std::nullopt;
}

// Text that is not JSON, a root that is not a map and a name that is not a string all give an
// empty name, so a comparison with a card name simply fails.
QString replyCardName(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    const std::optional<json::WireTree> tree = json::WireTree::parse(bytes);
    if (!tree)
        return {};
    const json::WireValue root = tree->root();
    if (!root.isMap())
        return {};
    const json::WireValue name = root[QLatin1String("name")];
    return name.isString() ? name.toString() : QString();
}

} // namespace

QString formatChatDatePattern(const QDate &date, const QString &pattern, const QString &localeName)
{
    // CLDR's lone "y" is the year in full; Qt wants "yyyy" for that.
    QString qtPattern;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('y')) {
            qsizetype run = 1;
            while (i + run < pattern.size() && pattern.at(i + run) == QLatin1Char('y'))
                ++run;
            // A run of exactly two stays a two-digit year and any other length becomes the full
            // year, so "y年M月d日" turns into "yyyy年M月d日".
            qtPattern += run == 2 ? QStringLiteral("yy") : QStringLiteral("yyyy");
            // Stops on the last y of the run, because the loop's own ++i then steps past it.
            i += run - 1;
        } else {
            qtPattern += c;
        }
    }
    return QLocale(localeName).toString(date, qtPattern);
}

QString formatChatTimestamp(const S &s, const QDateTime &time, const QString &localeName, const QDateTime &now)
{
    const QDateTime local = time.toLocalTime();
    const QString hm = QLocale(localeName).toString(local.time(), QStringLiteral("HH:mm"));
    const QDate day = local.date();
    const QDate today = now.toLocalTime().date();
    const QDate yesterday = today.addDays(-1);
    // Weeks start on Monday: on a Wednesday, dayOfWeek() is 3 and two days are taken off.
    const QDate weekStart = today.addDays(-(today.dayOfWeek() - 1));
    const QDate yearStart(today.year(), 1, 1);
    // The checks run from the newest day to the oldest, so each needs only a lower bound.
    // Yesterday must be tested before the week start, or on a Monday the Sunday before would get a
    // date instead of the yesterday label. A day after today also takes the today label.
    if (day >= today)
        return s.shellTodayTime(hm);
    if (day >= yesterday)
        return s.shellYesterdayTime(hm);
    if (day < weekStart) {
        // The year is tested only for days before this week. On Friday 2 January the week starts
        // on 29 December, so 30 December still shows as a weekday without a year.
        const QString pattern = day < yearStart ? s.chatMessageFullDatePattern() : s.chatMessageMonthDayPattern();
        return s.chatMessageDateWithTime(formatChatDatePattern(day, pattern, localeName), hm);
    }
    return s.chatMessageDateWithTime(weekdayLabel(s, day.dayOfWeek()), hm);
}

bool chatMessageTimeShown(const QDateTime &time, bool forceShow, const std::optional<QDateTime> &previousTime)
{
    if (forceShow)
        return true;
    if (!previousTime)
        return false;
    // Whole minutes, truncated toward zero.
    const qint64 minutes = previousTime->msecsTo(time) / 60000;
    // Truncation makes a gap of 5 min 59 s count as 5 and stay hidden, while 6 min shows. The
    // negative bound treats a message older than the one above it the same way.
    return minutes < -5 || minutes > 5;
}

ChatMessageTimeInfo formatChatMessageTime(const S &s, const QDateTime &time, bool forceShow, const QString &localeName,
    const std::optional<QDateTime> &previousTime, const QDateTime &now)
{
    if (!chatMessageTimeShown(time, forceShow, previousTime))
        return {};
    // Only a label that shows is formatted: it reads the time zone, which costs a file check.
    return { true, formatChatTimestamp(s, time, localeName, now) };
}

QString formatThoughtDurationMs(std::optional<qint64> startMs, qint64 endMs)
{
    const qint64 d = endMs - startMs.value_or(endMs);
    if (d < 1)
        return QStringLiteral("0s");
    const double x = double(d) / 1000.0;
    // Seconds as shown, to one decimal, decide the form: 60.04 s is still "60s".
    const QString oneDecimal = QString::number(x, 'f', 1);
    // Compares the rounded text, not x. 60,040 ms reads "60.0" and stays "60s", while 65,000 ms
    // reads "65.0" and becomes "1min 5s".
    if (oneDecimal.toDouble() > 60) {
        const qint64 s = qint64(std::llround(x));
        return QStringLiteral("%1min %2s").arg(s / 60).arg(s % 60);
    }
    if (oneDecimal.endsWith(QLatin1String(".0")))
        return QString::number(std::llround(x)) + QLatin1Char('s');
    return oneDecimal + QLatin1Char('s');
}

std::optional<qint64> readThoughtTimestampMs(const QCborValue &value)
{
    if (value.isDouble()) {
        const double d = value.toDouble();
        // NaN and infinity have no integer value, and converting them to qint64 would be
        // undefined, so they count as no timestamp.
        if (!std::isfinite(d))
            return std::nullopt;
        return qint64(std::trunc(d));
    }
    return integerOrText(value);
}

QString chatFileSizeLabel(const QCborValue &value)
{
    // Tested before parsing so that a missing size gives an empty label; without it the fallback
    // below would show "0 B".
    if (!value.isInteger() && !value.isString())
        return {};
    const qint64 bytes = integerOrText(value).value_or(0);
    constexpr double kb = 1024.0;
    // The unit is chosen from the exact byte count, not the rounded figure: 1536 gives "1.5 KB",
    // and 1,048,575 is still below the MB limit and reads "1024.0 KB".
    if (bytes < 1024)
        return QStringLiteral("%1 B").arg(bytes);
    if (bytes < 1048576)
        return QString::number(double(bytes) / kb, 'f', 1) + QStringLiteral(" KB");
    if (bytes < 1073741824)
        return QString::number(double(bytes) / (kb * kb), 'f', 1) + QStringLiteral(" MB");
    return QString::number(double(bytes) / (kb * kb * kb), 'f', 1) + QStringLiteral(" GB");
}

QString chatAudioDurationLabel(const QCborValue &durationMs)
{
    const qint64 ms = integerOrText(durationMs).value_or(0);
    if (ms < 1)
        return {};
    // Rounding comes before the split into minutes and seconds, so 59,600 ms carries over to
    // "01:00". Minutes are not folded into hours: 6,000,000 ms gives "100:00".
    const qint64 seconds = qint64(std::llround(double(ms) / 1000.0));
    return QStringLiteral("%1:%2")
        .arg(seconds / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString cleanChatDiagramText(const QString &text)
{
    QString cleaned = text.trimmed();
    // The longer fence has to be tried first, since removing the bare one would leave the word
    // "mermaid" in the diagram. The count 10 is the length of that prefix and must change with it.
    if (cleaned.startsWith(QLatin1String("```mermaid")))
        cleaned.remove(0, 10);
    if (cleaned.startsWith(QLatin1String("```")))
        cleaned.remove(0, 3);
    if (cleaned.endsWith(QLatin1String("```")))
        cleaned.chop(3);
    return cleaned.trimmed();
}

QString chatModeBadgeLabel(const S &s, const QString &mode)
{
    if (mode == QLatin1String("Thinking"))
        return s.chatModeDeepThinking();
    if (mode == QLatin1String("Research"))
        return s.chatModeResearch();
    return s.chatModeFast();
}

bool isInsufficientPointsNotice(const ChatContentBlock &block)
{
    static const QString kNotice = QStringLiteral("InsufficientPointsNotice");
    // The business type is the cheap test; the card's JSON is parsed only when it does not match.
    if (block.businessType() == kNotice)
        return true;
    return block.isCard() && !block.text.isEmpty() && replyCardName(block.text) == kNotice;
}

std::optional<QString> chatReplyStatusText(
    const ChatMessage &message, bool isStreaming, const std::optional<QString> &statusText)
{
    // A given status text wins even when the reply is no longer streaming; the progress blocks are
    // only a fallback.
    const QString given = statusText.value_or(QString()).trimmed();
    if (!given.isEmpty())
        return given;
    if (!isStreaming)
        return std::nullopt;
    // Walks from the last block back, so the first hit is the newest progress text.
    for (auto it = message.blocks.crbegin(); it != message.blocks.crend(); ++it) {
        if (it->hasSubType(QLatin1String("progress")) && !it->text.trimmed().isEmpty())
            return it->text.trimmed();
    }
    return std::nullopt;
}

bool shouldShowChatResponseActions(const ChatMessage &message, bool isStreaming)
{
    if (isStreaming)
        return false;
    for (const ChatContentBlock &block : message.blocks) {
        if (block.isHardError() || isInsufficientPointsNotice(block))
            return false;
    }
    // The text judged here is the message's own, not its blocks, and a bare "..." counts as no
    // reply.
    const QString reply = message.text.trimmed();
    return !reply.isEmpty() && reply != QLatin1String("...");
}

ChatReplySources chatReplySources(const QList<ChatContentBlock> &blocks)
{
    for (const ChatContentBlock &block : blocks) {
        if (!block.isSources())
            continue;
        ChatReplySources sources;
        const QCborValue list = block.extraValue(QLatin1String("sources"));
        if (list.isArray())
            sources.items = ChatSourceItem::fromJsonList(list);
        // The first sources block settles the answer even when its list is missing: items stay
        // empty and later blocks are not looked at.
        sources.isKnowledgeBase = block.isKbSources();
        return sources;
    }
    return {};
}

} // namespace vexo

namespace vexo {

std::optional<QUrl> chatFileRowTarget(const ChatContentBlock &block)
{
    const QCborValue url = block.extraValue(QLatin1String("url"));
    if (!url.isString())
        return std::nullopt;
    // Strict mode refuses a malformed address instead of repairing it as QUrl's default mode
    // would. The host check then drops relative paths, which can be valid URLs.
    const QUrl parsed(url.toString().trimmed(), QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty())
        return std::nullopt;
    const QString scheme = parsed.scheme().toLower();
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http"))
        return std::nullopt;
    return parsed;
}

std::optional<QString> chatReplyFailureDetail(const ChatContentBlock &block)
{
    if (!block.isError() || !block.text.startsWith(QLatin1String("Parse error")))
        return std::nullopt;
    // Line breaks and runs of spaces are folded before measuring, so the limit applies to the
    // single line that is shown.
    const QString flat = block.text.simplified();
    if (flat.size() <= kChatFailureDetailMaxChars)
        return flat;
    // An emoji at the cut goes whole or not at all, never as half a surrogate pair.
    const qsizetype cut = flat.at(kChatFailureDetailMaxChars - 1).isHighSurrogate() ? kChatFailureDetailMaxChars - 1
                                                                                    : kChatFailureDetailMaxChars;
    // The ellipsis comes on top of the cut, so the result can be one character longer than the
    // limit.
    return flat.left(cut) + QChar(0x2026);
}

} // namespace vexo
