#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

namespace vexo {

class DesktopShellPage;
class MessageCenterFeed;
class NotificationPanel;
class ProviderContainer;
class ShellNavItem;
class SilentPushBus;
struct MessageCenterItem;

// The message center inside the desktop shell: the page behind nav id "messages", the sidebar's
// notification entry with its unread count and panel, and the recordings badge (unread meeting
// messages of the first page). Lives as long as the shell page it was installed into.
class MessageCenterModule : public QObject
{
    Q_OBJECT

public:
    static inline const QString kNavId = QStringLiteral("messages");

    // Adds the page factory and the sidebar entry, and loads the first page.
    MessageCenterModule(ProviderContainer &providers, DesktopShellPage &shell, QObject *parent = nullptr);
    ~MessageCenterModule() override;

    // "message" pushes prepend to (or refresh) the list from now on.
    void listenTo(SilentPushBus &bus);

    [[nodiscard]] MessageCenterFeed &feed() { return *m_feed; }
    // The recordings badge's count; meetingUnreadChanged follows it.
    [[nodiscard]] int meetingUnreadCount() const;
    // Fetches the first page again (after a meeting's detail was opened, or a meeting push).
    void reloadMeetingBadge();

    void openPanel();
    void closePanel();
    [[nodiscard]] NotificationPanel *panel() const;
    [[nodiscard]] ShellNavItem *sidebarEntry() const;

    // Follows the message's landing target through the shell's push landing.
    void openItem(const MessageCenterItem &item);

signals:
    void meetingUnreadChanged(int count);

private:
    void updateSidebar();

    ProviderContainer &m_providers;
    QPointer<DesktopShellPage> m_shell;
    std::unique_ptr<MessageCenterFeed> m_feed;
    QPointer<NotificationPanel> m_panel;
    QPointer<ShellNavItem> m_entry;
    QString m_returnNavId = QStringLiteral("home"); // where the page's back button goes
};

} // namespace vexo
