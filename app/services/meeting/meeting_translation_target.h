#pragma once

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace vexo {

class PreferenceStore;

// The ten languages a meeting's transcript can be translated into.
enum class MeetingTranslationTarget { zhCN, enUS, jaJP, koKR, thTH, viVN, filPH, idID, esMX, arAE };

// All targets in their listed order.
[[nodiscard]] const QList<MeetingTranslationTarget> &meetingTranslationTargets();
// The code sent as "targetLanguage" and stored in the preferences ("zh-CN", "fil-PH", ...).
[[nodiscard]] QString apiCode(MeetingTranslationTarget target);
// Any spelling of a target: codes in any case, "_" for "-", surrounding spaces, bare language codes
// and the usual aliases; Traditional Chinese and unknown languages give none.
[[nodiscard]] std::optional<MeetingTranslationTarget> tryParseMeetingTranslationTarget(const std::optional<QString> &text);
// The bare language code ("zh", "fil", ...), compared exactly.
[[nodiscard]] std::optional<MeetingTranslationTarget> meetingTranslationTargetFromLegacyName(const QString &name);

// The target chosen for live recording, kept in the shared preferences store. UI thread.
class MeetingTranslationLanguagePrefs
{
public:
    static inline const QString kKey = QStringLiteral("meeting_recording_translation_target");
    static inline const QString kLegacyKey = QStringLiteral("meeting_translation_target");

    explicit MeetingTranslationLanguagePrefs(std::shared_ptr<PreferenceStore> prefs) : m_prefs(std::move(prefs)) {}

    // The stored target (the legacy key only when the current one holds no text), else the
    // default of the locale's language code. Never writes.
    [[nodiscard]] MeetingTranslationTarget load(const QString &localeLanguageCode) const;
    void save(MeetingTranslationTarget target) const;
    // English for a Chinese interface, Chinese for any other.
    [[nodiscard]] static MeetingTranslationTarget defaultsForLocale(const QString &locale);

private:
    std::shared_ptr<PreferenceStore> m_prefs;
};

} // namespace vexo
