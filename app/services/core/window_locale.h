#pragma once

#include "services/core/desktop_locale_controller.h"

#include <QObject>

#include <functional>
#include <memory>

namespace vexo::engine {
struct MethodCall;
class MethodResult;
} // namespace vexo::engine

namespace vexo {

class AppContext;

// Whether a window's argument text names a meeting-record window (a JSON object whose "businessId"
// is "meeting_record").
[[nodiscard]] bool isMeetingRecordWindowArguments(const QString &rawArguments);

// A secondary window's interface language: its DesktopLocaleController, polling the stored
// preference every second, and the "locale_changed" message of the main window on the window's
// controller channel. A child of the window's context.
class WindowLocale : public QObject
{
    Q_OBJECT

public:
    static inline const QString kLocaleChangedMethod = QStringLiteral("locale_changed");

    // Creates the controller (its first refresh loads the texts and headers), starts the poll and
    // serves "locale_changed" on the window's controller channel. Once per context.
    static WindowLocale &install(AppContext &context, int pollIntervalMs = 1000);
    [[nodiscard]] static WindowLocale *of(AppContext &context);

    [[nodiscard]] DesktopLocaleController &controller() { return *m_controller; }

    // The controller channel's calls: "locale_changed" refreshes (with the carried preference when
    // the arguments are a map); true when the call was this one's. The channel has one handler per
    // window: a window that serves more methods on it sends each call here first.
    bool handleWindowMethod(const engine::MethodCall &call, const std::shared_ptr<engine::MethodResult> &result);

    // Main window, after the language setting changed: every open meeting window is told the stored
    // preference, one after the other. Failures are logged per window, never passed on.
    static void notifyOpenMeetingWindows(AppContext &mainContext, std::function<void()> done = {});

private:
    WindowLocale(AppContext &context, int pollIntervalMs);

    AppContext &m_context;
    std::unique_ptr<DesktopLocaleController> m_controller;
};

} // namespace vexo
