/*
 * Maps translation targets to and from their text codes and keeps the chosen target in the
 * preferences. One constant table feeds the listed order, the codes and the lookup by word, which
 * is built on first use with aliases added. Loading runs the stored text through the parser and
 * falls back to a default by locale. Saving writes the code from the same table, so a saved target
 * reads back as the same target.
 */
#include "services/meeting/meeting_translation_target.h"

#include "common/preference_store.h"

#include <QDebug>
#include <QHash>

namespace vexo {

namespace {

struct TargetWords
{
    MeetingTranslationTarget target;
    const char *apiCode;
    const char *legacyName;
};

// A row's position is its place in the listed order, which also decides the replacement when
// source and target are equal. A new enum value needs a row here, or it has no code and is not
// listed.
constexpr TargetWords kTargets[] = {
    {MeetingTranslationTarget::zhCN, "zh-CN", "zh"},   {MeetingTranslationTarget::enUS, "en-US", "en"},
    {MeetingTranslationTarget::jaJP, "ja-JP", "ja"},   {MeetingTranslationTarget::koKR, "ko-KR", "ko"},
    {MeetingTranslationTarget::thTH, "th-TH", "th"},   {MeetingTranslationTarget::viVN, "vi-VN", "vi"},
    {MeetingTranslationTarget::filPH, "fil-PH", "fil"}, {MeetingTranslationTarget::idID, "id-ID", "id"},
    {MeetingTranslationTarget::esMX, "es-MX", "es"},   {MeetingTranslationTarget::arAE, "ar-AE", "ar"},
};

const QHash<QString, MeetingTranslationTarget> &byNormalisedWord()
{
    static const QHash<QString, MeetingTranslationTarget> words = [] {
        QHash<QString, MeetingTranslationTarget> map;
        for (const TargetWords &t : kTargets)
            map.insert(QString::fromLatin1(t.apiCode).toLower(), t.target);
        using T = MeetingTranslationTarget;
        // These words go in as written, unlike the codes above, so they must already be lower case
        // with hyphens or no lookup finds them.
        const std::pair<const char *, T> aliases[] = {
            {"zh-hans", T::zhCN}, {"cn", T::zhCN}, {"zh", T::zhCN}, {"en", T::enUS}, {"en-gb", T::enUS},
            {"ja", T::jaJP},      {"jp", T::jaJP}, {"ko", T::koKR}, {"kr", T::koKR}, {"th", T::thTH},
            {"vi", T::viVN},      {"fil", T::filPH}, {"id", T::idID}, {"es", T::esMX}, {"ar", T::arAE},
        };
        for (const auto &[word, target] : aliases)
            map.insert(QString::fromLatin1(word), target);
        return map;
    }();
    return words;
}

} // namespace

const QList<MeetingTranslationTarget> &meetingTranslationTargets()
{
    // Built once and kept for the life of the program, so callers may hold on to the returned
    // reference.
    static const QList<MeetingTranslationTarget> all = [] {
        QList<MeetingTranslationTarget> list;
        for (const TargetWords &t : kTargets)
            list.append(t.target);
        return list;
    }();
    return all;
}

QString apiCode(MeetingTranslationTarget target)
{
    for (const TargetWords &t : kTargets) {
        if (t.target == target)
            return QString::fromLatin1(t.apiCode);
    }
    return {};
}

std::optional<MeetingTranslationTarget> meetingTranslationTargetFromLegacyName(const QString &name)
{
    for (const TargetWords &t : kTargets) {
        if (name == QLatin1String(t.legacyName))
            return t.target;
    }
    return std::nullopt;
}

std::optional<MeetingTranslationTarget> tryParseMeetingTranslationTarget(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    // " ZH_cn " becomes "zh-cn" here, the form in which the lookup keeps its keys.
    const QString word = text->trimmed().toLower().replace(QLatin1Char('_'), QLatin1Char('-'));
    if (word.isEmpty())
        return std::nullopt;
    // Traditional Chinese is not a target.
    static const QStringList traditional{QStringLiteral("zh-hk"), QStringLiteral("zh-hant"), QStringLiteral("zh-tw"),
                                         QStringLiteral("zh-hant-hk")};
    if (traditional.contains(word))
        return std::nullopt;
    // Whole words are matched, not prefixes: "en-gb" is an alias and gives enUS, while "en-au" is
    // not listed and gives none.
    if (const auto it = byNormalisedWord().constFind(word); it != byNormalisedWord().constEnd())
        return *it;
    return meetingTranslationTargetFromLegacyName(word);
}

MeetingTranslationTarget MeetingTranslationLanguagePrefs::defaultsForLocale(const QString &locale)
{
    // Only the prefix counts, so "zh", "zh_CN" and "ZH-TW" all give enUS; an empty locale gives
    // zhCN.
    return locale.toLower().startsWith(QLatin1String("zh")) ? MeetingTranslationTarget::enUS
                                                           : MeetingTranslationTarget::zhCN;
}

MeetingTranslationTarget MeetingTranslationLanguagePrefs::load(const QString &localeLanguageCode) const
{
    std::optional<QString> stored = m_prefs->getString(kKey);
    if (!stored)
        stored = m_prefs->getString(kLegacyKey);
    // A current value that cannot be parsed does not bring the legacy key into play; it ends at
    // the locale default.
    if (stored) {
        if (const auto parsed = tryParseMeetingTranslationTarget(stored))
            return *parsed;
        if (const auto legacy = meetingTranslationTargetFromLegacyName(*stored))
            return *legacy;
    }
    return defaultsForLocale(localeLanguageCode);
}

void MeetingTranslationLanguagePrefs::save(MeetingTranslationTarget target) const
{
    // Only the current key is written. Since load asks for it first, an older value left under the
    // legacy key no longer counts. A failed write is logged and not reported to the caller.
    if (!m_prefs->setString(kKey, apiCode(target)))
        qWarning().noquote() << "[MEETING][TRANSLATE] could not store the translation target";
}

} // namespace vexo
