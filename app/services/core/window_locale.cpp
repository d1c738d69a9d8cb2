/*
 * Keeps a window's interface language in step with the stored preference. The poll and the message
 * from another window both lead to the DesktopLocaleController, which works through two hooks set
 * here: one turns a preference into a supported locale, the other applies a locale to texts,
 * language tag and HTTP headers. For the opposite direction, a static method has LocaleBridge tell
 * the open meeting windows about a change.
 */
#include "services/core/window_locale.h"

#include "app/app_context.h"
#include "common/standard_value_text.h"
#include "generated/l10n.h"
#include "services/core/accept_language.h"
#include "services/core/vexo_desktop_window_controller.h"
#include "services/core/window_core_services.h"
#include "services/recording/meeting_window_arguments.h"

#include <QDebug>

namespace vexo {

bool isMeetingRecordWindowArguments(const QString &rawArguments)
{
    return MeetingWindowArguments::fromArguments(rawArguments).isMeetingRecord;
}

WindowLocale &WindowLocale::install(AppContext &context, int pollIntervalMs)
{
    // A repeated call returns the first instance and ignores its own pollIntervalMs.
    if (auto *existing = of(context))
        return *existing;
    return *new WindowLocale(context, pollIntervalMs); // a child of the context
}

WindowLocale *WindowLocale::of(AppContext &context)
{
    // The context's child list serves as the registry, so the result is null until install has
    // run.
    return context.findChild<WindowLocale *>(QString(), Qt::FindDirectChildrenOnly);
}

WindowLocale::WindowLocale(AppContext &context, int pollIntervalMs) : QObject(&context), m_context(context)
{
    DesktopLocaleController::Hooks hooks;
    hooks.resolveUiLocale = [&context](const QString &preference) {
        AcceptLanguage &language = WindowCoreServices::ensure(context).language();
        // An empty preference is passed on as no preference at all, not as an empty locale name.
        const QLocale ui = language.resolveUiLocale(preference.isEmpty() ? std::nullopt : std::optional(preference));
        const QString country = ui.territory() == QLocale::AnyTerritory ? QString() : QLocale::territoryToCode(ui.territory());
        return resolveDesktopSupportedLocale(InterfaceLocale::fromSubtags(
            QLocale::languageToCode(ui.language()), country.isEmpty() ? std::nullopt : std::optional(country)));
    };
    // The order matters: the language header takes its tag from the AcceptLanguage object, so that
    // must be refreshed before the header cache is rebuilt, or the old tag could be cached again.
    hooks.applyLocale = [&context](const InterfaceLocale &locale) {
        S::load(context.messages(), locale);
        WindowCoreServices::ensure(context).language().refreshFromPrefs();
        context.http().refreshHeaderCache();
    };
    m_controller = DesktopLocaleController::load(context.sharedPrefs(), std::move(hooks));
    // Having both a parent and a unique_ptr does not delete it twice: the member goes first, and a
    // destroyed child removes itself from its parent.
    m_controller->setParent(this);
    m_controller->startWatching(pollIntervalMs);

    // Without a window manager there is no channel to serve, and the poll alone picks up changes.
    if (engine::WindowManager *windows = context.windows()) {
        VexoDesktopWindowController::setWindowMethodHandler(
            *windows, [this](const engine::MethodCall &call, engine::MethodResultPtr result) {
                // handleWindowMethod answers only the calls it accepts, so each call gets a single
                // reply.
                if (!handleWindowMethod(call, result))
                    result->notImplemented();
            });
    }
}

bool WindowLocale::handleWindowMethod(const engine::MethodCall &call, const std::shared_ptr<engine::MethodResult> &result)
{
    if (call.method != kLocaleChangedMethod)
        return false;
    if (call.arguments.asMap()) {
        QString preference;
        // Anything but a scalar leaves the preference empty.
        if (const engine::StandardValue *value = call.arguments.find(QStringLiteral("quarnLocale")))
            preference = standardValueText(*value).value_or(QString());
        // A map without the key still comes here, with an empty string; the refresh without an
        // argument is for calls whose arguments are no map.
        m_controller->refreshFromPrefs(preference);
    } else {
        m_controller->refreshFromPrefs();
    }
    result->success();
    return true;
}

void WindowLocale::notifyOpenMeetingWindows(AppContext &mainContext, std::function<void()> done)
{
    engine::WindowManager *windows = mainContext.windows();
    if (!windows) {
        // With no window manager there is nobody to tell, but the callback still runs so that the
        // caller can go on.
        if (done)
            done();
        return;
    }
    LocaleBridge::notifyOpenMeetingWindows(*windows, mainContext.prefs(), &isMeetingRecordWindowArguments,
                                           std::move(done));
}

} // namespace vexo
