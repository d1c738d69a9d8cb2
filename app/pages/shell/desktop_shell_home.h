#pragma once

#include "models/account_menu_key.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace vexo {

class AppContext;
class ChatPageController;
class Clock;
class DesktopShellPage;
class SettingsPage;
class SilentPushBus;
class SilentPushChannel;
class SilentPushDispatcher;
class SilentPushRouter;

// The signed-in home of the main window: the shell page plus the silent-push channel that lives as
// long as the session's home does. Pushes go to their modules by kind through the router; a landing
// target switches the shell's module only when the user opens the push.
class DesktopShellHome : public QWidget
{
    Q_OBJECT

public:
    DesktopShellHome(AppContext &context, QWidget *parent = nullptr);
    ~DesktopShellHome() override;

    [[nodiscard]] DesktopShellPage *shell() const { return m_shell; }
    [[nodiscard]] SilentPushBus &bus() { return *m_bus; }
    [[nodiscard]] SilentPushDispatcher &dispatcher() { return *m_dispatcher; }
    // Where modules hook in as they arrive (message center, calendar, billing, settings).
    [[nodiscard]] SilentPushRouter &router() { return *m_router; }
    [[nodiscard]] SilentPushChannel &channel() { return *m_channel; }
    // The shell's one handle on its chat page.
    [[nodiscard]] ChatPageController &chatController() { return *m_chatController; }
    // The settings page while settings are open, laid over the shell (which stays built but hidden).
    [[nodiscard]] SettingsPage *settingsPage() const;
    void openSettings(std::optional<AccountMenuKey> key);
    void closeSettings();
    // Shows the recordings with that meeting's detail open.
    void openMeeting(const QString &meetingId);

private:
    AppContext &m_context;
    std::unique_ptr<Clock> m_clock;
    std::shared_ptr<SilentPushBus> m_bus;
    std::unique_ptr<SilentPushDispatcher> m_dispatcher;
    std::unique_ptr<SilentPushChannel> m_channel;
    // Shared with the chat page, which may outlive this object's members while its widget goes.
    std::shared_ptr<ChatPageController> m_chatController;
    DesktopShellPage *m_shell = nullptr;
    SilentPushRouter *m_router = nullptr;
    QPointer<SettingsPage> m_settings;
};

} // namespace vexo
