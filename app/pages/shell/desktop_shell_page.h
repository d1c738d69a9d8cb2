#pragma once

#include "common/freed_memory.h"
#include "models/account_menu_key.h"
#include "pages/shell/shell_account_menu.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <optional>

class QStackedLayout;
class QTimer;
class QVBoxLayout;

namespace vexo {

class ProviderContainer;
class S;
class ShellSidebar;

// What the signed-in user sees: the sidebar and the module it selects. The module page is built on
// entry and disposed on leaving, so only one lives at a time.
class DesktopShellPage : public QWidget
{
    Q_OBJECT

public:
    // Builds the page for a nav id; an empty function means the module is not built yet.
    using PageFactory = std::function<QWidget *(QWidget *parent)>;

    using PageFactories = std::map<QString, PageFactory>;

    // Shows the selected module at once, built by its factory when one is given here.
    DesktopShellPage(ProviderContainer &providers, QWidget *parent = nullptr, PageFactories factories = {});

    void setPageFactory(const QString &navId, PageFactory factory);
    // Opens settings at a menu entry (or its first page). Empty until the settings module exists:
    // the request is then only logged.
    void setSettingsOpener(std::function<void(std::optional<AccountMenuKey>)> opener);
    void openSettings(std::optional<AccountMenuKey> key);
    // The notification panel of the message center, opened from the sidebar; its entry shows only
    // once a factory is set.
    void setNotificationPanelFactory(PageFactory factory);
    // The message center's full page, pushed over the module; onBack takes it away again. Switching
    // modules takes it away too.
    using RoutePageFactory = std::function<QWidget *(QWidget *parent, std::function<void()> onBack)>;
    void setMessageCenterPageFactory(RoutePageFactory factory);
    bool openMessageCenter();
    void closeMessageCenter();
    [[nodiscard]] QWidget *messageCenterPage() const { return m_routeIsMessageCenter ? m_route.data() : nullptr; }
    // A page of the module's own pushed over it (the module stays built under it and its entry
    // stays selected); onBack takes it away again, and so does switching modules. It takes the
    // place of a page pushed before.
    QWidget *pushModulePage(const RoutePageFactory &factory);
    [[nodiscard]] QWidget *modulePage() const { return m_routeIsMessageCenter ? nullptr : m_route.data(); }
    // Takes away the page pushed over the module, whichever it is.
    void closeRoute();
    // The notification panel's owner tells whether it is open; its entry is highlighted meanwhile.
    void setNotificationPanelOpen(bool open);
    void setMeetingBadge(int unread);
    // Where the recordings entry's unread count comes from (the message center); none: no badge.
    using UnreadLoader = std::function<QCoro::Task<std::optional<int>>()>;
    void setMeetingUnreadLoader(UnreadLoader loader);
    void reloadMeetingBadge();
    // After a meeting detail opened: one reload a second later, however often it is asked for.
    void scheduleMeetingUnreadRefreshAfterDetail();
    [[nodiscard]] QTimer &meetingUnreadTimer() { return *m_unreadTimer; }
    // How long a module shows unchanged before the pages its start read are let go.
    static constexpr int kSettledAfterMs = kScreenSettledAfterMs;

    // The account menu, opened from the sidebar's account entry (tests call it too).
    ShellAccountMenu *openAccountMenu();
    [[nodiscard]] ShellAccountMenu *accountMenu() const { return m_accountMenu; }
    // Asks, then signs out; a failure shows as a danger toast once the sign-in page is up.
    void confirmSignOut();
    // Signs out at once; a failure shows as a danger toast once the sign-in page is up.
    void signOut();
    [[nodiscard]] QString currentNavId() const { return m_navId; }
    [[nodiscard]] QWidget *currentPage() const { return m_page; }
    [[nodiscard]] ShellSidebar *sidebar() const { return m_sidebar; }

    // The ids the shell knows; anything else shows home.
    [[nodiscard]] static QString normalizedNavId(const QString &navId);
    [[nodiscard]] static QString moduleName(const S &s, const QString &navId);

signals:
    void pageChanged(const QString &navId);
    // Just before the settings open: what runs on the page (voice input) stops first.
    void settingsOpening();
    // Just before the module's page leaves the screen: another module replaces it, or a page (the
    // message center) is pushed over it.
    void moduleLeaving();
    // The sidebar's new-chat entry was chosen; the home page shows next.
    void newChatRequested();

private:
    void showModule(const QString &navId);
    // The switch a page held, once its user agreed: shown without asking the page again.
    void leaveTo(const QString &navId);
    void applyCollapsed();
    void refreshAccountMenu();
    [[nodiscard]] QString accountNickname() const;
    // The sidebar highlights the entry of what is on show, after every navigation.
    void syncSidebarHighlight();
    QWidget *pushRoute(const RoutePageFactory &factory, bool messageCenter);

    ProviderContainer &m_providers;
    ShellSidebar *m_sidebar = nullptr;
    QStackedLayout *m_contentStack = nullptr;
    QWidget *m_moduleHost = nullptr;
    QVBoxLayout *m_contentLayout = nullptr;
    RoutePageFactory m_messageCenterPage;
    QPointer<QWidget> m_route;
    bool m_routeIsMessageCenter = false;
    // Where the focus was in the module when the message center went over it.
    QPointer<QWidget> m_moduleFocus;
    QPointer<QWidget> m_page;
    QString m_navId;
    bool m_leaving = false;
    PageFactories m_factories;
    std::function<void(std::optional<AccountMenuKey>)> m_openSettings;
    PageFactory m_notificationPanel;
    QPointer<QWidget> m_openPanel;
    bool m_notificationPanelOpen = false;
    QPointer<ShellAccountMenu> m_accountMenu;
    UnreadLoader m_unreadLoader;
    QTimer *m_unreadTimer = nullptr;
    quint64 m_unreadGeneration = 0;
    // Restarted by each module shown; when it runs out, the screen has settled.
    QTimer *m_settledTimer = nullptr;
};

// The empty state of a module that is not available yet: its name in the middle, in the window's
// language.
class ShellModulePlaceholder : public QWidget
{
    Q_OBJECT

public:
    ShellModulePlaceholder(const QString &navId, QWidget *parent = nullptr);
};

} // namespace vexo
