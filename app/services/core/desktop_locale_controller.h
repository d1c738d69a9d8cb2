#pragma once

#include "i18n/interface_locale.h"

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
[[nodiscard]] const QList<InterfaceLocale> &desktopSupportedLocales();

// Exact language and country first, then the language alone, then English without a country.
[[nodiscard]] InterfaceLocale resolveDesktopSupportedLocale(const std::optional<InterfaceLocale> &requested,
                                                     const QList<InterfaceLocale> &supported = desktopSupportedLocales());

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
        std::function<InterfaceLocale(const QString &preference)> resolveUiLocale;
        // Loads the catalogue for the locale and rebuilds the common headers.
        std::function<void(const InterfaceLocale &)> applyLocale;
    };

    DesktopLocaleController(std::shared_ptr<PreferenceStore> prefs, Hooks hooks, QObject *parent = nullptr);

    // Creates the controller and runs its first refresh, which always counts as a change.
    [[nodiscard]] static std::unique_ptr<DesktopLocaleController> load(std::shared_ptr<PreferenceStore> prefs,
                                                                       Hooks hooks);

    void startWatching(int intervalMs = 1000);
    void dispose() { m_timer.stop(); }
    void refreshFromPrefs(const std::optional<QString> &bridgeQuarnLocale = std::nullopt);

    [[nodiscard]] const InterfaceLocale &locale() const { return m_locale; }

signals:
    void localeChanged(const vexo::InterfaceLocale &locale);

private:
    std::shared_ptr<PreferenceStore> m_prefs;
    Hooks m_hooks;
    std::optional<QString> m_lastPreference;
    InterfaceLocale m_locale;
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
