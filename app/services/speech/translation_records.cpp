/*
 * Turns decoded message data into typed records and finds the text that belongs to a language.
 * Each fromJson checks the types of the fields it knows before it copies anything, so one mistyped
 * field refuses the whole record, while a missing one becomes a default. AsrTextData keeps its
 * translations as an ordered list, and its lookups derive source and target from that order and
 * currLang. TranslationLanguage maps codes and locale tags to four constants and picks their
 * localized strings.
 */
#include "services/speech/translation_records.h"

#include "common/json_read.h"
#include "common/wire_tree.h"
#include "generated/l10n.h"

namespace vexo {

using json::WireValue;

namespace {

enum class Kind { text, integer, boolean, object };

// A present field must have its JSON type; absent (or null) is always fine.
bool typed(const WireValue &pdata, const char *key, Kind kind, QString *error)
{
    // Writes the error on a mismatch and leaves it untouched otherwise, so callers can chain
    // checks with || and keep the message of the first field that failed.
    const WireValue value = pdata.value(QLatin1String(key));
    if (json::isAbsent(value))
        return true;
    const bool ok = kind == Kind::text ? value.isString()
        : kind == Kind::integer       ? value.isInteger()
        : kind == Kind::boolean       ? value.isBool()
                                      : value.isMap();
    if (!ok && error)
        *error = QStringLiteral("field \"%1\" has the wrong type").arg(QLatin1String(key));
    return ok;
}

// Gives empty text for an absent field, so callers cannot tell that apart from an empty string
// that was sent.
QString text(const WireValue &pdata, const char *key)
{
    const WireValue value = pdata.value(QLatin1String(key));
    return value.isString() ? value.toString() : QString();
}

} // namespace

const TranslationLanguage TranslationLanguage::chinese { QStringLiteral("chinese") };
const TranslationLanguage TranslationLanguage::english { QStringLiteral("english") };
const TranslationLanguage TranslationLanguage::japanese { QStringLiteral("japanese") };
const TranslationLanguage TranslationLanguage::korean { QStringLiteral("korean") };

const QList<TranslationLanguage> &TranslationLanguage::all()
{
    // The order matters: fromCode pairs each locale tag with the entry at the same position, so a
    // new language needs its tag at the matching place.
    static const QList<TranslationLanguage> table { chinese, english, japanese, korean };
    return table;
}

std::optional<TranslationLanguage> TranslationLanguage::fromCode(const QString &code)
{
    // Both forms are compared exactly: "english" and "en-US" give the same language, while "en" or
    // "EN-US" give none.
    for (const TranslationLanguage &language : all()) {
        if (language.code() == code)
            return language;
    }
    static const char *const tags[] = { "zh-CN", "en-US", "ja-JP", "ko-KR" };
    for (int i = 0; i < 4; ++i) {
        if (code == QLatin1String(tags[i]))
            return all()[i];
    }
    return std::nullopt;
}

QString TranslationLanguage::localizedLabel(const S &s) const
{
    if (*this == chinese)
        return s.translationLangChinese();
    if (*this == english)
        return s.translationLangEnglish();
    if (*this == japanese)
        return s.translationLangJapanese();
    if (*this == korean)
        return s.translationLangKorean();
    // A language outside the four is shown by its raw code; localizedMe and localizedYou give
    // empty text for it instead.
    return m_code;
}

QString TranslationLanguage::localizedMe(const S &s) const
{
    if (*this == chinese)
        return s.translationMeChinese();
    if (*this == english)
        return s.translationMeEnglish();
    if (*this == japanese)
        return s.translationMeJapanese();
    if (*this == korean)
        return s.translationMeKorean();
    return {};
}

QString TranslationLanguage::localizedYou(const S &s) const
{
    if (*this == chinese)
        return s.translationYouChinese();
    if (*this == english)
        return s.translationYouEnglish();
    if (*this == japanese)
        return s.translationYouJapanese();
    if (*this == korean)
        return s.translationYouKorean();
    return {};
}

std::optional<ChatIdData> ChatIdData::fromJson(const WireValue &pdata, QString *error)
{
    // Covers serverTs too, although it is not stored: a mistyped value there still refuses the
    // record.
    if (!typed(pdata, "chatId", Kind::text, error) || !typed(pdata, "rtcInfo", Kind::object, error)
        || !typed(pdata, "conversationType", Kind::text, error) || !typed(pdata, "serverTs", Kind::integer, error))
        return std::nullopt;
    ChatIdData data;
    data.chatId = text(pdata, "chatId");
    const WireValue rtc = pdata.value(QLatin1String("rtcInfo"));
    // Without an rtcInfo map the member keeps its default. With one, each of the three texts may
    // still be empty, and expireTs is checked but not kept.
    if (rtc.isMap()) {
        if (!typed(rtc, "channelId", Kind::text, error) || !typed(rtc, "userId", Kind::text, error)
            || !typed(rtc, "rtcToken", Kind::text, error) || !typed(rtc, "expireTs", Kind::integer, error))
            return std::nullopt;
        data.rtcInfo = RtcInfo { text(rtc, "channelId"), text(rtc, "userId"), text(rtc, "rtcToken") };
    }
    return data;
}

std::optional<AsrTextData> AsrTextData::fromJson(const WireValue &pdata, QString *error)
{
    if (!typed(pdata, "chatId", Kind::text, error) || !typed(pdata, "isEnd", Kind::integer, error)
        || !typed(pdata, "currLang", Kind::text, error) || !typed(pdata, "sequenceNo", Kind::integer, error)
        || !typed(pdata, "serverTs", Kind::integer, error) || !typed(pdata, "translations", Kind::object, error))
        return std::nullopt;
    AsrTextData data;
    data.chatId = text(pdata, "chatId");
    const WireValue isEnd = pdata.value(QLatin1String("isEnd"));
    // A message without isEnd reads the same as one that carries 1.
    data.isEnd = isEnd.isInteger() ? isEnd.toInteger() : 1;
    data.currLang = text(pdata, "currLang");
    // The order of the fields is kept because targetLang takes the first match. An entry whose
    // value is not text is left out rather than refusing the record.
    for (const WireValue::Fields::Field &field : pdata.value(QLatin1String("translations")).fields()) {
        if (field.value.isString())
            data.translations.append({ field.key.toString(), field.value.toString() });
    }
    return data;
}

QString AsrTextData::textFor(const QString &code) const
{
    for (const auto &[key, value] : translations) {
        if (key == code)
            return value;
    }
    return {};
}

std::optional<QString> AsrTextData::targetLang() const
{
    // The target is the first entry under a key other than currLang: with currLang "chinese" and
    // entries "chinese", "english", it is "english". A lone "chinese" entry gives no target.
    for (const auto &entry : translations) {
        if (entry.first != currLang)
            return entry.first;
    }
    return std::nullopt;
}

QString AsrTextData::sourceText() const
{
    return textFor(currLang);
}

QString AsrTextData::targetText() const
{
    const std::optional<QString> target = targetLang();
    return target ? textFor(*target) : QString();
}

QString AsrTextData::textForRow(const QString &code) const
{
    // The source row is settled here even when currLang has no entry; it is then empty and does
    // not borrow another language's text.
    if (code == currLang)
        return sourceText();
    if (const std::optional<QString> target = targetLang(); target && *target == code)
        return targetText();
    // Reached when the code is neither the source nor the target. With currLang "chinese" and a
    // lone "chinese" entry, the row for "english" gets the Chinese text instead of staying empty.
    for (const auto &entry : translations) {
        if (entry.first != code)
            return entry.second;
    }
    return {};
}

std::optional<StopAckData> StopAckData::fromJson(const WireValue &pdata, QString *error)
{
    // The duration, the summary status and the timestamp are checked for type, but chatId alone is
    // kept.
    if (!typed(pdata, "chatId", Kind::text, error) || !typed(pdata, "serverTs", Kind::integer, error)
        || !typed(pdata, "durationMs", Kind::integer, error) || !typed(pdata, "summaryStatus", Kind::text, error))
        return std::nullopt;
    return StopAckData { text(pdata, "chatId") };
}

std::optional<ErrorData> ErrorData::fromJson(const WireValue &pdata, QString *error)
{
    if (!typed(pdata, "chatId", Kind::text, error) || !typed(pdata, "errorCode", Kind::text, error)
        || !typed(pdata, "errorMessage", Kind::text, error) || !typed(pdata, "retryable", Kind::boolean, error)
        || !typed(pdata, "serverTs", Kind::integer, error))
        return std::nullopt;
    // A missing retryable reads as false. chatId and errorCode are checked above but not carried
    // into the record.
    return ErrorData { text(pdata, "errorMessage"), pdata.value(QLatin1String("retryable")).isTrue() };
}

} // namespace vexo
