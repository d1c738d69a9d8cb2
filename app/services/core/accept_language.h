#pragma once

#include <QLocale>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vexo {

class PreferenceStore;

// The one language tag of a window: the stored preference, else the system locale's. It goes out as
// "accept-language" and picks the UI locale. One per engine instance; the preference itself is shared.
class AcceptLanguage
{
public:
    static inline const QString kPrefKey = QStringLiteral("vexo.desktop.quarnLocale");
    static inline const QString kSystemId = QStringLiteral("system");
    // The locale the app's own texts are written in; stands in when the system names no language.
    static inline const QString kInterfaceTag = QStringLiteral("zh-CN");

    // systemLocale is read each time it is needed (tests give a fixed one).
    explicit AcceptLanguage(std::shared_ptr<PreferenceStore> prefs, std::function<QLocale()> systemLocale = {});

    // The cached preference tag, else the system's.
    [[nodiscard]] QString current() const;
    [[nodiscard]] QString fromSystem() const;
    [[nodiscard]] QString normalize(const QString &tag) const;

    void refreshFromPrefs();
    // Stores the normalised tag, or removes the preference when the text is absent or blank.
    void persist(const std::optional<QString> &tag);
    [[nodiscard]] bool hasUserPreference() const;
    // "system" without a stored preference, else the current tag.
    [[nodiscard]] QString selectedLanguageId();

    [[nodiscard]] QLocale toUiLocale(const std::optional<QString> &tag = std::nullopt) const;
    [[nodiscard]] QLocale resolveUiLocale(const std::optional<QString> &tag = std::nullopt) const;
    [[nodiscard]] static QString uiTagFromUiLocale(const QLocale &locale);
    [[nodiscard]] QString effectiveSystemUiTag() const;

    // The tag of a locale as the system reports it (language, script and country codes);
    // kInterfaceTag for the "C" locale.
    [[nodiscard]] static QString tagFromLocale(const QLocale &locale);
    // The table of known tags; anything else passes through (trimmed, "_" as "-"). Empty stays empty.
    [[nodiscard]] static QString normalizeKnown(const QString &tag);
    // Replaced language subtags (iw, in, ji, ...) by their current codes.
    [[nodiscard]] static QString currentLanguageCode(const QString &code);

private:
    std::shared_ptr<PreferenceStore> m_prefs;
    std::function<QLocale()> m_systemLocale;
    std::optional<QString> m_cached;
};

} // namespace vexo
