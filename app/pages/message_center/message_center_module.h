#pragma once

#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QWidget;

namespace vexo {

class DesktopShellPage;
class MessageCenterFeed;
class NotificationPanel;
class ProviderContainer;
class SilentPushRouter;
struct MessageCenterItem;

// The message center inside the desktop shell: the notification panel behind the sidebar's
// entry (with the unread count on it), the full page the shell pushes over the module, the
// recordings badge (unread meeting messages of the first page) and the "message" pushes the
// router forwards. Lives as long as the shell page it was installed into.
class MessageCenterModule : public QObject
{
    Q_OBJECT

public:
    // Sets the shell's panel and page factories and its badge loader, takes the router's
    // message-center hook, and loads the first page.
    MessageCenterModule(ProviderContainer &providers, DesktopShellPage &shell, SilentPushRouter &router,
                        QObject *parent = nullptr);
    ~MessageCenterModule() override;

    [[nodiscard]] MessageCenterFeed &feed() { return *m_feed; }
    [[nodiscard]] NotificationPanel *panel() const;

    // Follows the message's landing target through the router (known targets only).
    void openItem(const MessageCenterItem &item);
    // The shell's badge loader: the first page again, then its unread meeting messages.
    QCoro::Task<std::optional<int>> loadMeetingUnread();

private:
    QWidget *createPanel();
    void updateSidebar();

    QPointer<DesktopShellPage> m_shell;
    QPointer<SilentPushRouter> m_router;
    std::unique_ptr<MessageCenterFeed> m_feed;
    QPointer<NotificationPanel> m_panel;
};

} // namespace vexo
