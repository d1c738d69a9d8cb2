#pragma once

#include "providers/auth_state.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>
#include <memory>

class QStackedLayout;
class QTimer;

namespace vexo {

class AppContext;
class DesktopIme;
class DevToolsEntry;
class DesktopKeyboardFocus;
struct AppModules;

// The main window's root component: a progress page until the stored session is restored, then the
// sign-in page or the signed-in home. A change of user or environment builds a fresh signed-in home.
class VexoDesktopApp : public QWidget
{
    Q_OBJECT

public:
    VexoDesktopApp(AppContext &context, const AppModules &modules, QWidget *parent = nullptr);
    ~VexoDesktopApp() override;

    // The key of the signed-in home on screen; empty while none is shown.
    [[nodiscard]] QString signedInHomeKey() const { return m_homeKey; }
    [[nodiscard]] QWidget *currentPage() const;
    [[nodiscard]] DevToolsEntry &devToolsEntry() const { return *m_devTools; }

private:
    void onAuthChanged();
    void showHomeForState();
    void show(QWidget *page);
    // Toasts and dialogs of the previous root go; again after the next frame for late ones.
    void resetOverlays();
    // The close guard's callback: a meeting-record window open keeps the main window, else it closes.
    QCoro::Task<void> onCloseRequested();
    // The recording window left for a plan or a recording pack; the billing dialogs are not part
    // of this app yet, so the user is told so instead of being left with nothing.
    void onBillingRequested(bool openPaywall, bool openRecordingPack);

    AppContext &m_context;
    const AppModules &m_modules;
    QWidget *m_routes;
    QStackedLayout *m_stack;
    QWidget *m_progress;
    // Returns the sign-in page's start pages to the system once it has shown for a while.
    QTimer *m_settledTimer = nullptr;
    QPointer<QWidget> m_login;
    QPointer<QWidget> m_home;
    DevToolsEntry *m_devTools = nullptr;
    QString m_homeKey;
    bool m_onboardingCheckInstalled = false;
    AuthStatus m_lastStatus = AuthStatus::unknown;
    std::optional<AppEnvironment> m_lastEnvironment;
    std::unique_ptr<DesktopKeyboardFocus> m_keyboard;
    std::unique_ptr<DesktopIme> m_ime;
};

// A page with a centred busy indicator.
[[nodiscard]] QWidget *createProgressPage(QWidget *parent);
// Adds the page to the stack when new and brings it to the front.
void showPage(QStackedLayout &stack, QWidget *page);
// A page with one centred text.
[[nodiscard]] QWidget *createMessagePage(const QString &text, QWidget *parent);

} // namespace vexo
