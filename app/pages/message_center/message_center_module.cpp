#include "pages/message_center/message_center_module.h"

#include "pages/message_center/message_center_page.h"
#include "pages/message_center/notification_panel.h"
#include "pages/shell/desktop_shell_page.h"
#include "pages/shell/shell_sidebar.h"
#include "generated/l10n.h"
#include "services/message_center/message_center_feed.h"
#include "services/push/push_landing_target.h"
#include "services/push/silent_push_router.h"
#include "widgets/base/vexo_common.h"
#include "widgets/base/window_texts.h"

#include <QDebug>

namespace vexo {

MessageCenterModule::MessageCenterModule(ProviderContainer &providers, DesktopShellPage &shell,
                                         SilentPushRouter &router, QObject *parent)
    : QObject(parent), m_shell(&shell), m_router(&router), m_feed(std::make_unique<MessageCenterFeed>(providers))
{
    router.consumers().messageCenterUpdate = [this](const SilentPushEvent &event) { m_feed->applyPush(event); };
    shell.setNotificationPanelFactory([this](QWidget *) { return createPanel(); });
    shell.setMessageCenterPageFactory([this](QWidget *parent, std::function<void()> onBack) -> QWidget * {
        MessageCenterPage::Callbacks callbacks;
        callbacks.onBack = std::move(onBack);
        callbacks.onOpen = [this](const MessageCenterItem &item) { openItem(item); };
        m_feed->ensureLoaded();
        return new MessageCenterPage(*m_feed, std::move(callbacks), parent);
    });
    connect(m_feed.get(), &MessageCenterFeed::changed, this, &MessageCenterModule::updateSidebar);
    // Reads and pushes move the badge at once; the shell's loader covers its own reload moments.
    connect(m_feed.get(), &MessageCenterFeed::meetingUnreadChanged, this, [this](int count) {
        if (m_shell)
            m_shell->setMeetingBadge(count);
    });
    // The entry's description reads the window's language; the link dies with the sidebar.
    followWindowTexts(shell.sidebar(), [self = QPointer<MessageCenterModule>(this)] {
        if (self)
            self->updateSidebar();
    });
    m_feed->load();
    shell.setMeetingUnreadLoader([this] { return loadMeetingUnread(); });
}

MessageCenterModule::~MessageCenterModule()
{
    if (m_router)
        m_router->consumers().messageCenterUpdate = {};
    if (m_shell) {
        m_shell->setNotificationPanelFactory({});
        m_shell->setMessageCenterPageFactory({});
        m_shell->setMeetingUnreadLoader({});
    }
    if (m_panel)
        delete m_panel.data();
}

NotificationPanel *MessageCenterModule::panel() const
{
    return m_panel;
}

QCoro::Task<std::optional<int>> MessageCenterModule::loadMeetingUnread()
{
    QPointer<MessageCenterModule> alive(this);
    QCoro::Task<> refreshing = m_feed->refresh();
    co_await refreshing;
    if (!alive || m_feed->state().status != MessageCenterFeedState::Status::ready)
        co_return std::nullopt;
    co_return m_feed->meetingUnreadCount();
}

QWidget *MessageCenterModule::createPanel()
{
    if (!m_shell)
        return nullptr;
    // Dialogs and toasts go on the same root, so the panel shares the window's theme with them.
    QWidget *root = VexoOverlayRoot::of(m_shell);
    ShellSidebar *sidebar = m_shell->sidebar();
    QWidget *entry = sidebar->notificationsEntry();
    // Beside the sidebar's inner edge (its left one in right-to-left), level with the entry's foot.
    const QPoint anchor(sidebar->mapTo(root, QPoint(sidebar->isRightToLeft() ? 0 : sidebar->width(), 0)).x(),
                        entry->mapTo(root, QPoint(0, entry->height())).y());
    NotificationPanel::Callbacks callbacks;
    callbacks.onOpen = [this](const MessageCenterItem &item) { openItem(item); };
    callbacks.onViewAll = [this] {
        if (m_shell)
            m_shell->openMessageCenter();
    };
    m_panel = new NotificationPanel(*m_feed, std::move(callbacks), root, anchor);
    connect(m_panel, &QObject::destroyed, this, &MessageCenterModule::updateSidebar);
    connect(m_panel, &NotificationPanel::dismissed, this, &MessageCenterModule::updateSidebar);
    m_feed->ensureLoaded();
    updateSidebar();
    qInfo() << "[MessageCenter] panel opened";
    return m_panel;
}

void MessageCenterModule::updateSidebar()
{
    if (!m_shell)
        return;
    auto *entry = qobject_cast<ShellNavItem *>(m_shell->sidebar()->notificationsEntry());
    if (!entry)
        return;
    const QString badge = ShellSidebar::badgeText(m_feed->state().unreadCount());
    entry->setBadge(badge);
    entry->setAccessibleDescription(windowTexts(entry).shellNotifications() + (badge.isEmpty() ? QString() : QStringLiteral(" ") + badge));
    m_shell->setNotificationPanelOpen(m_panel && !m_panel->isClosing());
}

void MessageCenterModule::openItem(const MessageCenterItem &item)
{
    const auto target = item.landingPage ? PushLandingTarget::parse(*item.landingPage) : std::nullopt;
    if (!target || !m_router || !m_router->openLanding(*target))
        qInfo() << "[MessageCenter] message opened without a landing";
}

} // namespace vexo
