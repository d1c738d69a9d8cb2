#pragma once

#include "i18n/ui_locale.h"

#include <QList>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace vexo::engine {
class WindowManager;
}

namespace vexo {

class PreferenceStore;

// The locales both window roots support, in the order the resolution rule relies on.
[[nodiscard]] const QList<UiLocale> &desktopSupportedLocales();

// Exact language and country first, then the language alone, then English without a country.
[[nodiscard]] UiLocale resolveDesktopSupportedLocale(const std::optional<UiLocale> &requested,
                                                     const QList<UiLocale> &supported = desktopSupportedLocales());

// A meeting window's interface language: follows the stored preference through a 1 s poll and the
// "locale_changed" message of the main window.
class DesktopLocaleController : public QObject
{
    Q_OBJECT

public:
    static inline const QString kPreferenceKey = QStringLiteral("vexo.desktop.quarnLocale");

    struct Hooks
    {
        // The UI locale for a preference text (empty: follow the system).
        std::function<UiLocale(const QString &preference)> resolveUiLocale;
        // Loads the catalogue for the locale and rebuilds the common headers.
        std::function<void(const UiLocale &)> applyLocale;
    };

    DesktopLocaleController(std::shared_ptr<PreferenceStore> prefs, Hooks hooks, QObject *parent = nullptr);

    // Creates the controller and runs its first refresh, which always counts as a change.
    [[nodiscard]] static std::unique_ptr<DesktopLocaleController> load(std::shared_ptr<PreferenceStore> prefs,
                                                                       Hooks hooks);

    void startWatching(int intervalMs = 1000);
    void dispose() { m_timer.stop(); }
    void refreshFromPrefs(const std::optional<QString> &bridgeQuarnLocale = std::nullopt);

    [[nodiscard]] const UiLocale &locale() const { return m_locale; }

signals:
    void localeChanged(const vexo::UiLocale &locale);

private:
    std::shared_ptr<PreferenceStore> m_prefs;
    Hooks m_hooks;
    std::optional<QString> m_lastPreference;
    UiLocale m_locale;
    QTimer m_timer;
};

// Tells every open meeting window the stored preference, one window after the other.
class LocaleBridge
{
public:
    using IsMeetingWindow = std::function<bool(const QString &arguments)>;

    static void notifyOpenMeetingWindows(engine::WindowManager &windows, const PreferenceStore &prefs,
                                         const IsMeetingWindow &isMeetingWindow, std::function<void()> done = {});
};

} // namespace vexo
