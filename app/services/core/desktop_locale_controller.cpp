/*
 * Keeps a window's interface language in step with a stored preference and passes that preference
 * on to open meeting windows. Timer polls and bridge messages both go through refreshFromPrefs,
 * which settles the stored text, resolves it to a locale, and applies and announces the result
 * only on a change. LocaleBridge works from the sending side, calling one window at a time through
 * a chain of callbacks.
 */
#include "services/core/desktop_locale_controller.h"

#include "common/preference_store.h"
#include "services/core/vexo_desktop_window_controller.h"

#include <QDebug>

namespace vexo {

const QList<InterfaceLocale> &desktopSupportedLocales()
{
    static const QList<InterfaceLocale> locales = [] {
        QList<InterfaceLocale> out;
        // Order matters: the first entry answers when no locale is requested, and the first entry
        // of a language answers for its unlisted countries, so zh_TW resolves to zh_CN and not
        // zh_HK. Each name needs both parts, as parts[1] is read unchecked.
        for (const char *name : {"zh_CN", "ar_AE", "en_US", "es_MX", "fil_PH", "id_ID", "ja_JP", "ko_KR", "th_TH",
                                 "vi_VN", "zh_HK"}) {
            const QStringList parts = QString::fromLatin1(name).split(QLatin1Char('_'));
            out.append(InterfaceLocale::fromSubtags(parts[0], parts[1]));
        }
        return out;
    }();
    return locales;
}

namespace {

// A missing country equals only a missing one; an empty country counts as missing.
std::optional<QString> countryOf(const InterfaceLocale &locale)
{
    if (!locale.countryCode || locale.countryCode->isEmpty())
        return std::nullopt;
    return locale.countryCode;
}

} // namespace

InterfaceLocale resolveDesktopSupportedLocale(const std::optional<InterfaceLocale> &requested, const QList<InterfaceLocale> &supported)
{
    if (!requested)
        return supported.isEmpty() ? InterfaceLocale::fromSubtags(QStringLiteral("en")) : supported.first();
    const InterfaceLocale wanted = InterfaceLocale::fromSubtags(requested->languageCode, countryOf(*requested), requested->scriptCode);
    for (const InterfaceLocale &candidate : supported) {
        // The script is not compared, only language and country.
        if (candidate.languageCode == wanted.languageCode && countryOf(candidate) == countryOf(wanted))
            return candidate;
    }
    for (const InterfaceLocale &candidate : supported) {
        if (candidate.languageCode == wanted.languageCode)
            return candidate;
    }
    return InterfaceLocale::fromSubtags(QStringLiteral("en"));
}

DesktopLocaleController::DesktopLocaleController(std::shared_ptr<PreferenceStore> prefs, Hooks hooks, QObject *parent)
    : QObject(parent), m_prefs(std::move(prefs)), m_hooks(std::move(hooks))
{
    // Resolves a locale but neither applies it nor sets m_lastPreference, so the first refresh
    // still counts as a change. resolveUiLocale must be set, as it is called without a check;
    // applyLocale may be empty.
    m_locale = m_hooks.resolveUiLocale(m_prefs->getString(kPreferenceKey).value_or(QString()).trimmed());
    connect(&m_timer, &QTimer::timeout, this, [this] { refreshFromPrefs(); });
}

std::unique_ptr<DesktopLocaleController> DesktopLocaleController::load(std::shared_ptr<PreferenceStore> prefs,
                                                                       Hooks hooks)
{
    auto controller = std::make_unique<DesktopLocaleController>(std::move(prefs), std::move(hooks));
    // Runs before the caller holds the controller, so nobody can be connected to localeChanged
    // yet. The applyLocale hook does run, and the caller reads the result from locale().
    controller->refreshFromPrefs();
    return controller;
}

void DesktopLocaleController::startWatching(int intervalMs)
{
    m_timer.stop();
    m_timer.start(intervalMs);
}

void DesktopLocaleController::refreshFromPrefs(const std::optional<QString> &bridgeQuarnLocale)
{
    const bool fromBridge = bridgeQuarnLocale.has_value();
    if (!fromBridge) {
        // A failed reload is only logged; the refresh goes on with what the store returns.
        if (!m_prefs->reload())
            qWarning().noquote() << "[DesktopLocale] prefs.reload failed: " + m_prefs->filePath();
    } else {
        // A bridge value is written to the store instead of reloading it, and is then read back
        // below like a polled one. A present but empty value removes the key, unlike nullopt,
        // which means no message came.
        const QString value = bridgeQuarnLocale->trimmed();
        if (value.isEmpty())
            m_prefs->remove(kPreferenceKey);
        else
            m_prefs->setString(kPreferenceKey, value);
    }
    const QString preference = m_prefs->getString(kPreferenceKey).value_or(QString()).trimmed();
    const InterfaceLocale next = m_hooks.resolveUiLocale(preference);
    // The locale is compared as well as the text, because the same preference can resolve
    // differently later, for instance an empty one that follows the system. A new text counts even
    // when it resolves to the same locale.
    const bool changed = !m_lastPreference || *m_lastPreference != preference || !(next == m_locale);
    m_lastPreference = preference;
    if (!changed)
        return;
    // Both remembered values are set before the hook and the signal run, so a refresh started from
    // either sees no change unless something really moved.
    m_locale = next;
    if (m_hooks.applyLocale)
        m_hooks.applyLocale(next);
    qInfo().noquote() << QStringLiteral("[DesktopLocale] locale -> %1 pref=\"%2\" bridge=%3")
                             .arg(next.name(), preference, fromBridge ? QStringLiteral("true") : QStringLiteral("false"));
    emit localeChanged(next);
}

namespace {

// Sends to the target at index and moves on from its reply. With two targets, indexes 0 and 1 send
// and index 2 calls done. The shared list and the copied captures keep the chain's data alive
// after the first call returns.
void notifyFrom(std::shared_ptr<QList<VexoDesktopWindowController>> targets, int index, QString preference,
                std::function<void()> done)
{
    if (index >= targets->size()) {
        if (done)
            done();
        return;
    }
    VexoDesktopWindowController target = targets->at(index);
    engine::ValueMap args;
    args[engine::StandardValue("quarnLocale")] = engine::StandardValue(preference);
    const auto next = [=] { notifyFrom(targets, index + 1, preference, done); };
    const qint64 id = target.windowId();
    // All three outcomes call next exactly once, so a window that fails or lacks the method
    // doesn't keep the rest from being told.
    target.invokeMethod(QStringLiteral("locale_changed"), engine::StandardValue(std::move(args)),
                        {[next](const engine::StandardValue &) { next(); },
                         [next, id](const engine::MethodError &error) {
                             qWarning().noquote() << QStringLiteral("[LocaleBridge] notify %1 failed: %2 %3\n")
                                                         .arg(id)
                                                         .arg(error.code, error.message);
                             next();
                         },
                         [next, id] {
                             qWarning().noquote()
                                 << QStringLiteral("[LocaleBridge] notify %1 failed: not implemented\n").arg(id);
                             next();
                         }});
}

} // namespace

void LocaleBridge::notifyOpenMeetingWindows(engine::WindowManager &windows, const PreferenceStore &prefs,
                                            const IsMeetingWindow &isMeetingWindow, std::function<void()> done)
{
    // Read once, so every window in this round gets the same text. A missing preference goes out
    // as empty text, which refreshFromPrefs takes as removing the key.
    const QString preference = prefs.getString(DesktopLocaleController::kPreferenceKey).value_or(QString());
    auto targets = std::make_shared<QList<VexoDesktopWindowController>>();
    for (const auto &window : VexoDesktopWindowController::getAll(windows)) {
        // Without a predicate no window is chosen, and done runs at once, before this function
        // returns.
        if (isMeetingWindow && isMeetingWindow(window.arguments()))
            targets->append(window);
    }
    notifyFrom(targets, 0, preference, std::move(done));
}

} // namespace vexo
