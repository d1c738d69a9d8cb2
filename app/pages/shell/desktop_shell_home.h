#pragma once

#include <QWidget>

#include <memory>

namespace vexo {

class AppContext;
class Clock;
class DesktopShellPage;
class MessageCenterModule;
class SilentPushBus;
class SilentPushChannel;
class SilentPushDispatcher;
struct SilentPushEvent;
class ProviderContainer;

// Follows a push's landing target, if it names a known one; true when the shell moved.
bool applySilentPushLanding(ProviderContainer &providers, const SilentPushEvent &event);

// The signed-in home of the main window: the shell page plus the silent-push channel that lives as
// long as the session's home does. Pushes with a landing target switch the shell's module.
class DesktopShellHome : public QWidget
{
    Q_OBJECT

public:
    DesktopShellHome(AppContext &context, QWidget *parent = nullptr);
    ~DesktopShellHome() override;

    [[nodiscard]] DesktopShellPage *shell() const { return m_shell; }
    [[nodiscard]] SilentPushBus &bus() { return *m_bus; }
    [[nodiscard]] MessageCenterModule *messageCenter() const { return m_messageCenter; }

private:
    AppContext &m_context;
    std::unique_ptr<Clock> m_clock;
    std::unique_ptr<SilentPushBus> m_bus;
    std::unique_ptr<SilentPushDispatcher> m_dispatcher;
    std::unique_ptr<SilentPushChannel> m_channel;
    DesktopShellPage *m_shell = nullptr;
    MessageCenterModule *m_messageCenter = nullptr;
};

} // namespace vexo
