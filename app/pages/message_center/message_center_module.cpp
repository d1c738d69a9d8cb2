#include "pages/message_center/message_center_module.h"

#include "generated/l10n.h"
#include "pages/message_center/message_center_page.h"
#include "pages/message_center/notification_panel.h"
#include "pages/shell/desktop_shell_home.h"
#include "pages/shell/desktop_shell_page.h"
#include "pages/shell/shell_sidebar.h"
#include "providers/app_providers.h"
#include "providers/provider_container.h"
#include "services/message_center/message_center_feed.h"
#include "services/push/silent_push_event.h"
#include "theme/vexo_theme_scope.h"

#include <QDebug>

namespace vexo {

MessageCenterModule::MessageCenterModule(ProviderContainer &providers, DesktopShellPage &shell, QObject *parent)
    : QObject(parent), m_providers(providers), m_shell(&shell),
      m_feed(std::make_unique<MessageCenterFeed>(providers))
{
    const S s;
    m_entry = shell.sidebar()->addFooterItem(s.shellNotifications(), QChar(u'\u2709'));
    m_entry->setAccessibleDescription(s.shellNotifications());
    connect(m_entry, &ShellNavItem::clicked, this, [this] { m_panel ? closePanel() : openPanel(); });

    const auto nav = m_providers.read(shellNavIdProvider);
    connect(nav.get(), &StateHolderBase::changed, this, [this, nav] {
        if (nav->state() != kNavId)
            m_returnNavId = nav->state();
        updateSidebar();
    });
    shell.setPageFactory(kNavId, [this, nav](QWidget *parent) -> QWidget * {
        MessageCenterPage::Callbacks callbacks;
        callbacks.onBack = [this, nav] { nav->setState(m_returnNavId); };
        callbacks.onOpen = [this](const MessageCenterItem &item) { openItem(item); };
        m_feed->ensureLoaded();
        return new MessageCenterPage(*m_feed, std::move(callbacks), parent);
    });

    connect(m_feed.get(), &MessageCenterFeed::changed, this, &MessageCenterModule::updateSidebar);
    connect(m_feed.get(), &MessageCenterFeed::meetingUnreadChanged, this, &MessageCenterModule::meetingUnreadChanged);
    m_feed->load();
}

MessageCenterModule::~MessageCenterModule()
{
    if (m_panel)
        delete m_panel.data();
}

NotificationPanel *MessageCenterModule::panel() const
{
    return m_panel;
}

ShellNavItem *MessageCenterModule::sidebarEntry() const
{
    return m_entry;
}

void MessageCenterModule::listenTo(SilentPushBus &bus)
{
    m_feed->listenTo(bus);
}

int MessageCenterModule::meetingUnreadCount() const
{
    return m_feed->meetingUnreadCount();
}

void MessageCenterModule::reloadMeetingBadge()
{
    m_feed->refresh();
}

void MessageCenterModule::updateSidebar()
{
    if (!m_shell)
        return;
    const int unread = m_feed->state().unreadCount();
    const QString badge = ShellSidebar::badgeText(unread);
    if (m_entry) {
        // The entry stands for the page and the panel alike.
        m_entry->setSelected(m_panel || m_providers.read(shellNavIdProvider)->state() == kNavId);
        m_entry->setBadge(badge);
        m_entry->setAccessibleDescription(S{}.shellNotifications() + (badge.isEmpty() ? QString() : QStringLiteral(" ") + badge));
    }
    m_shell->sidebar()->setMeetingBadge(m_feed->meetingUnreadCount());
}

void MessageCenterModule::openPanel()
{
    if (m_panel || !m_shell || !m_entry)
        return;
    QWidget *window = VexoThemeScope::overlayHost(m_shell);
    NotificationPanel::Callbacks callbacks;
    callbacks.onOpen = [this](const MessageCenterItem &item) { openItem(item); };
    callbacks.onViewAll = [this] { m_providers.read(shellNavIdProvider)->setState(kNavId); };
    // Beside the sidebar, level with the entry's foot.
    ShellSidebar *sidebar = m_shell->sidebar();
    const QPoint anchor(sidebar->mapTo(window, QPoint(sidebar->width(), 0)).x(),
                        m_entry->mapTo(window, QPoint(0, m_entry->height())).y());
    m_panel = new NotificationPanel(*m_feed, std::move(callbacks), window, anchor);
    connect(m_panel, &NotificationPanel::dismissed, this, [this] {
        m_panel = nullptr; // closing: a click on the entry opens a new one
        updateSidebar();
    });
    updateSidebar();
    m_feed->ensureLoaded();
    qInfo() << "[MessageCenter] panel opened";
}

void MessageCenterModule::closePanel()
{
    if (m_panel)
        m_panel->dismiss();
}

void MessageCenterModule::openItem(const MessageCenterItem &item)
{
    SilentPushEvent event;
    event.kind = QStringLiteral("message");
    event.item = item;
    if (!applySilentPushLanding(m_providers, event))
        qInfo() << "[MessageCenter] message opened without a landing";
}

} // namespace vexo
