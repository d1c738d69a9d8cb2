#pragma once

#include <QSize>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QObject;
class QWidget;

namespace vexo {

class ApiService;
class AppContext;
class AuthService;
class VexoAppearanceController;

// The window's display options the start-up asks the window facade to fit and apply.
struct WindowDisplayOptions
{
    QSize maximumSize{1440, 900};
    QSize minimumSize{1024, 880};
    QSize initialSize{1440, 900};
    QString title = QStringLiteral("Vexo");
    bool lockMaximumSize = false;
    double workAreaFitFactor = 0.96;
};

// A start-up step's outcome: none on success, else what went wrong (for the log and the error page).
using StepResult = std::optional<QString>;

// The start-up's hooks into subsystems built in their own modules. Every hook may be left empty; the
// step is then skipped (logged once). The integrator fills this in app_entry.cpp.
struct AppModules
{
    using Step = std::function<QCoro::Task<StepResult>(AppContext &)>;

    // As the start-up begins: has the system proxy asked of the host, so that its answer is in by
    // installSystemProxyHttpOverrides; not awaited.
    std::function<void(AppContext &)> askSystemProxyAhead;
    Step initMediaBackend;                 // media back end of the audio players
    Step ensureWindowInitialized;          // VexoDesktopWindowFacade.ensureInitialized
    std::function<WindowDisplayOptions(const WindowDisplayOptions &)> fitDisplayOptionsToPrimaryScreen;
    // Applies the options and shows and focuses the window when ready, without holding up start-up.
    std::function<QCoro::Task<StepResult>(AppContext &, WindowDisplayOptions)> waitUntilReadyToShow;
    Step initDesktopLogFileSink;           // the main window's log file and debug-print bridge
    // Secondary windows, before anything of their start-up logs: the window's log session, which
    // holds what the window logs until initDesktopLogFileSink opens its file.
    std::function<void(AppContext &, QObject *root)> holdWindowLog;
    std::function<void(AppContext &)> startRuntimeDiagnostics; // not awaited
    Step timezoneInit;                     // TimezoneService.init
    Step calendarDateFormattingInit;       // CalendarDateFormattingInit.ensureInitialized
    Step installSystemProxyHttpOverrides;  // before the HTTP client exists
    std::function<void(AppContext &)> protocolBridgeEnsureBound;
    Step registerMeetingRecordExitBridge;  // main window, once per engine instance
    Step registerAuthSessionBridge;        // main window, once per engine instance
    std::function<QCoro::Task<std::shared_ptr<VexoAppearanceController>>(AppContext &)> loadAppearanceController;
    std::function<std::shared_ptr<AuthService>(AppContext &, std::shared_ptr<ApiService>)> createAuthService;
    // Puts the window's theme scope on its root once start-up is through, before the first page.
    std::function<void(AppContext &, QWidget *root)> attachWindowTheme;

    // Main window, when the network returns while a user is signed in: uploads the meeting audio
    // stored while offline (OfflineAudioBackfillService.flushAllPending); not awaited.
    std::function<void(AppContext &, std::shared_ptr<AuthService>)> startOfflineAudioBackfill;

    // Secondary windows: the meeting-record window's own start-up (it builds its root in `root`, the
    // window's content area inside its connectivity overlay).
    std::function<QCoro::Task<StepResult>(AppContext &, QString rawArguments, QWidget *root)> runMeetingRecordWindow;

    // The root component's pages: sign-in while signed out; signed in, the shell (createSignedInHome) or,
    // while needsFirstOnboardingProvider says so, the first onboarding (a placeholder when empty).
    std::function<QWidget *(AppContext &, QWidget *parent)> createLoginPage;
    std::function<QWidget *(AppContext &, QWidget *parent)> createSignedInHome;
    std::function<QWidget *(AppContext &, QWidget *parent)> createOnboardingPage;
    // Main window, before the stored session is restored: has what the signed-in home reads first
    // asked beside the session's check, for use only if the check lets the session in. Empty: it
    // is asked once the home is built.
    std::function<void(AppContext &)> askBesideSessionCheck;
    // Main window, before the first signed-in home: makes needsFirstOnboardingProvider ask the
    // server. Empty: nobody needs the first onboarding and the shell shows.
    std::function<void(AppContext &)> useFirstOnboardingCheck;
    // Main window, when the user asks to close it: brings an open meeting-record window forward and
    // asks it to stop (MeetingRecordWindowManager.focusAndRequestStopIfOpen); true when there was
    // one, and the main window then stays open. Empty: no meeting-record window can be open.
    std::function<QCoro::Task<bool>(AppContext &)> focusMeetingRecordWindowAndRequestStop;
    // Wraps the root component's routes (the update gate); returns the widget that holds them.
    std::function<QWidget *(AppContext &, QWidget *routes, QWidget *parent)> wrapRoutes;
};

} // namespace vexo
