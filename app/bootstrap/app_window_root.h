#pragma once

#include "bootstrap/app_modules.h"

#include <QWidget>

#include <memory>

class QStackedLayout;

namespace vexo {

class AppBootstrap;
class AppContext;
class VexoConnectivityOverlay;
class VexoDesktopApp;
class WindowTextsScope;

// The root widget the engine shows for one window. Owns the window's AppContext and runs its start-up:
// the window dispatch, then (main window) the bootstrap, an error page with a retry when a step fails,
// and finally the root component. All of it sits inside the window's connectivity overlay, which
// also carries the window's toasts and dialogs.
class AppWindowRoot : public QWidget
{
    Q_OBJECT

public:
    AppWindowRoot(std::unique_ptr<AppContext> context, AppModules modules, QWidget *parent = nullptr);
    ~AppWindowRoot() override;

    [[nodiscard]] AppContext &context() { return *m_context; }
    [[nodiscard]] AppBootstrap *bootstrap() const { return m_bootstrap.get(); }
    [[nodiscard]] VexoDesktopApp *desktopApp() const { return m_app; }
    [[nodiscard]] QWidget *currentPage() const;
    [[nodiscard]] VexoConnectivityOverlay *overlay() const { return m_overlay; }

    // A meeting-record window's log session, before anything of its start-up logs: what the
    // window logs is held until its own file opens.
    void holdLog();
    // The window dispatch: main window start-up, meeting-record window, or the launch-failed page.
    // True when the window runs (also the launch-failed page); false when the start-up stopped.
    QCoro::Task<bool> start();

signals:
    void started(bool ok);

private:
    QCoro::Task<bool> runMainWindow();
    void showStartupError(const QString &step);
    void show(QWidget *page);
    // Loads the stored language into the window's texts and follows its changes.
    void followLocale();
    // Hooks the overlay to the window's connectivity monitor (started on first use).
    void attachConnectivity(bool mainWindow);
    void onNetworkRestored();

    std::unique_ptr<AppContext> m_context;
    AppModules m_modules;
    WindowTextsScope *m_texts;
    VexoConnectivityOverlay *m_overlay;
    QWidget *m_content;
    QStackedLayout *m_stack;
    std::unique_ptr<AppBootstrap> m_bootstrap;
    VexoDesktopApp *m_app = nullptr;
    QWidget *m_error = nullptr;
    bool m_mainBridgesRegistered = false;
};

// What a window's argument text asks for.
enum class WindowKind { main, meetingRecord, unknown };
// Empty: main; a JSON object whose "businessId" is "meeting_record": meeting record; anything else unknown.
[[nodiscard]] WindowKind windowKindOf(const QString &rawArguments);

} // namespace vexo
