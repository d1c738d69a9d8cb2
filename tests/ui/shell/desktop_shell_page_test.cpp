/*
 * Builds a desktop shell in a plain themed window and checks how its sidebar and the hosted page
 * answer to provider state, clicks, focus moves and push payloads. The window and the test share
 * one ProviderContainer: a test writes a value such as the nav id, or clicks an entry, and reads
 * the outcome from the shell. Tests plant their own widgets through page factories and hold them
 * by QPointer, which turns null once the shell deletes them. Where a check follows a state write
 * directly, the change has to happen within that write; layout, showing and deferred deletion get
 * a turn of the event loop first.
 */
#include "generated/l10n.h"
#include "pages/shell/desktop_shell_home.h"
#include "pages/shell/desktop_shell_page.h"
#include "services/push/silent_push_bus.h"
#include "services/push/silent_push_router.h"
#include "providers/shell_providers.h"
#include "pages/shell/shell_geometry.h"
#include "pages/shell/shell_sidebar.h"
#include "providers/app_providers.h"
#include "providers/provider_container.h"
#include "theme/vexo_theme_scope.h"
#include "tests/support/gateway_fixture.h"
#include "widgets/base/vexo_icon.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

using namespace vexo;

namespace {

class DesktopShellPageTest : public ::testing::Test
{
protected:
    // Each test calls this before it touches shell, which is null until then. A provider written
    // beforehand would already be seen by the shell's constructor.
    void build(VexoBrightness brightness = VexoBrightness::light)
    {
        root = std::make_unique<QWidget>();
        root->resize(1280, 800);
        auto *layout = new QVBoxLayout(root.get());
        layout->setContentsMargins(0, 0, 0, 0);
        // Parented to root, the scope lives as long as the window, and it is in place before the
        // shell's constructor runs.
        new VexoThemeScope(root.get(), VexoTheme::build(brightness, VexoThemeStyle::classic, nullptr));
        shell = new DesktopShellPage(providers, root.get());
        layout->addWidget(shell);
        root->show();
        // Lets the pending layout and show events through, so that sizes and visibility read
        // afterwards are the settled ones.
        QCoreApplication::processEvents();
    }
    // Set VEXO_SHELL_SNAPSHOT to a folder to keep renders of the shell for a look.
    void snapshot(const QString &name)
    {
        // An unset variable reads as empty, and then nothing is rendered. The folder has to exist
        // already: saving does not create it, and a failed save goes unnoticed.
        const QByteArray dir = qgetenv("VEXO_SHELL_SNAPSHOT");
        if (!dir.isEmpty())
            root->grab().save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + name + QStringLiteral(".png"));
    }
    StateHolder<QString> &nav() { return *providers.read(shellNavIdProvider); }

    // Declared before root so that it is destroyed after it: members go in reverse order, and the
    // shell holds on to this container until root deletes it.
    ProviderContainer providers;
    std::unique_ptr<QWidget> root;
    // Owned by root through Qt's parent relation, so a test must not delete it.
    DesktopShellPage *shell = nullptr;
};

} // namespace

TEST_F(DesktopShellPageTest, OpensHomeWithTheSidebarAtFullWidth)
{
    build();
    EXPECT_EQ(shell->currentNavId(), QStringLiteral("home"));
    EXPECT_EQ(shell->sidebar()->width(), ShellGeometry::sidebarWidth);
    auto *placeholder = shell->currentPage()->findChild<QLabel *>();
    ASSERT_TRUE(placeholder);
    EXPECT_EQ(placeholder->text(), S{}.navHome());
    snapshot(QStringLiteral("shell_light"));
}

TEST_F(DesktopShellPageTest, CollapsingNarrowsTheSidebarAndBack)
{
    build(VexoBrightness::dark);
    providers.read(sidebarCollapsedProvider)->setState(true);
    // Read with no event loop turn after the write, so the new width has to be applied within
    // setState.
    EXPECT_EQ(shell->sidebar()->width(), ShellGeometry::sidebarCollapsedWidth);
    shell->sidebar()->setMeetingBadge(3);
    snapshot(QStringLiteral("shell_dark_collapsed"));
    providers.read(sidebarCollapsedProvider)->setState(false);
    EXPECT_EQ(shell->sidebar()->width(), ShellGeometry::sidebarWidth);
    snapshot(QStringLiteral("shell_dark"));
}

// The recent conversations fill the room between the entries and the foot; collapsed, the rail hides them
// and must keep its entries together at the top rather than spread over the height.
TEST_F(DesktopShellPageTest, TheCollapsedRailKeepsItsEntriesTogetherWhenItHidesTheRecentConversations)
{
    build();
    ShellSidebar *sidebar = shell->sidebar();
    auto *recent = new QWidget;
    sidebar->setRecentConversations(recent);
    // Direct children come in the order they were added, which the gaps below take as top to
    // bottom. The first is the collapse toggle.
    const QList<ShellNavItem *> entries = sidebar->findChildren<ShellNavItem *>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_GE(entries.size(), 5);
    // Five entries give four gaps. QRect's bottom is top + height - 1, so touching entries measure
    // 1, not 0: an entry at 10 with height 40 ends at 49, and the next one at 50 gives 50 - 49 =
    // 1.
    const auto gaps = [&] {
        QList<int> out;
        for (qsizetype i = 1; i < 5; ++i)
            out << entries[i]->geometry().top() - entries[i - 1]->geometry().bottom();
        return out;
    };
    QCoreApplication::processEvents();
    const QList<int> open = gaps();
    EXPECT_GT(recent->height(), root->height() / 2) << "the list takes the free room";

    providers.read(sidebarCollapsedProvider)->setState(true);
    QCoreApplication::processEvents();
    EXPECT_FALSE(recent->isVisible());
    for (qsizetype i = 1; i < 4; ++i) // after the toggle's own gap
        EXPECT_EQ(gaps()[i], open[i]) << "entry " << i;
    // With the window 800 high, the account entry has to start below 600. Without something to
    // take up the hidden list's room, it would move up behind the other entries.
    EXPECT_GT(sidebar->accountEntry()->geometry().top(), root->height() * 3 / 4) << "the foot stays at the bottom";

    providers.read(sidebarCollapsedProvider)->setState(false);
    QCoreApplication::processEvents();
    EXPECT_TRUE(recent->isVisible());
    EXPECT_GT(recent->height(), root->height() / 2);
}

// A button that goes disabled when clicked (mark all read, say) hands its focus on as if Tab had been
// pressed, onto the sidebar's first entry. The sidebar shows no ring for it and does not keep it, so a
// Space later collapses nothing; Tab itself still brings the ring.
TEST_F(DesktopShellPageTest, AFocusHandedOnAfterAClickNeitherRingsNorStaysInTheSidebar)
{
    build();
    QPointer<QPushButton> once;
    shell->setPageFactory(QStringLiteral("meeting"), [&](QWidget *parent) {
        auto *page = new QWidget(parent);
        once = new QPushButton(QStringLiteral("once"), page);
        // Disabling the button from its own click handler is what makes Qt move the focus while
        // the click is still being handled.
        QObject::connect(once, &QPushButton::clicked, once, [&] { once->setEnabled(false); });
        (new QVBoxLayout(page))->addWidget(once);
        return page;
    });
    nav().setState(QStringLiteral("meeting"));
    // Qt gives the keyboard focus only to widgets of the active window, so without this the focus
    // checks would have nothing to look at.
    QApplication::setActiveWindow(root.get());
    QCoreApplication::processEvents();
    ASSERT_TRUE(once && once->isVisible());

    bool rang = false;
    const QMetaObject::Connection watch = QObject::connect(qApp, &QApplication::focusChanged, [&](QWidget *, QWidget *now) {
        // Once true, rang stays true, so a ring that shows only for a moment is caught even if the
        // focus has moved on by the time of the check.
        if (auto *entry = qobject_cast<ShellNavItem *>(now))
            rang = rang || entry->showsFocusRing();
    });
    QTest::mouseClick(once, Qt::LeftButton);
    ASSERT_FALSE(once->isEnabled());
    EXPECT_FALSE(rang);
    // Giving the focus up may take a later turn of the event loop, hence the wait. No focus at all
    // is as good as a focus outside the sidebar.
    EXPECT_TRUE(vexo::test::waitUntil([&] {
        QWidget *focused = QApplication::focusWidget();
        return !focused || !shell->sidebar()->isAncestorOf(focused);
    })) << "the sidebar kept the focus";
    // The lambda refers to the local rang, while qApp lives on after the test, so the connection
    // has to end here.
    QObject::disconnect(watch);

    // Tab from the start of the window reaches the first entry, with its ring.
    if (QApplication::focusWidget())
        QApplication::focusWidget()->clearFocus();
    QTest::keyClick(root.get(), Qt::Key_Tab);
    auto *entry = qobject_cast<ShellNavItem *>(QApplication::focusWidget());
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->showsFocusRing());
    // Gives a delayed handing back of the focus the chance to run, so that the check below cannot
    // pass merely by coming too early.
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), entry) << "a focus Tab brought stays";
}

TEST_F(DesktopShellPageTest, SwitchingModulesDisposesThePreviousPage)
{
    build();
    int built = 0;
    shell->setPageFactory(QStringLiteral("meeting"), [&](QWidget *parent) {
        ++built;
        auto *page = new QWidget(parent);
        page->setObjectName(QStringLiteral("meetingPage"));
        return page;
    });
    QPointer<QWidget> home = shell->currentPage();
    nav().setState(QStringLiteral("meeting"));
    // Null straight after the write: the old page is deleted during the switch, not left for the
    // event loop.
    EXPECT_TRUE(home.isNull());
    EXPECT_EQ(shell->currentPage()->objectName(), QStringLiteral("meetingPage"));
    // Setting the factory while home was shown built nothing; the one build came from the switch.
    EXPECT_EQ(built, 1);
    QPointer<QWidget> meeting = shell->currentPage();
    nav().setState(QStringLiteral("calendar"));
    EXPECT_TRUE(meeting.isNull());
    EXPECT_EQ(shell->currentNavId(), QStringLiteral("calendar"));
}

TEST_F(DesktopShellPageTest, UnknownIdsShowHomeAndSidebarClicksWriteTheNavId)
{
    build();
    // The provider takes any string, so it is the shell that has to fall back to home for an id it
    // does not know.
    nav().setState(QStringLiteral("nowhere"));
    EXPECT_EQ(shell->currentNavId(), QStringLiteral("home"));
    for (ShellNavItem *item : shell->sidebar()->items()) {
        if (item->navId() != QLatin1String("connectors"))
            continue;
        QTest::mouseClick(item, Qt::LeftButton);
        break;
    }
    // The click writes the provider and the shell follows it, so both have to agree.
    EXPECT_EQ(nav().state(), QStringLiteral("connectors"));
    EXPECT_EQ(shell->currentNavId(), QStringLiteral("connectors"));
}

namespace {

// Whether the pixmap draws anything, and in this colour where it does.
bool drawsIn(const QPixmap &pixmap, const QColor &colour)
{
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    // Stays false when no pixel is solid enough, so an icon that came out blank does not pass as
    // rightly tinted.
    bool drawn = false;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor px = image.pixelColor(x, y);
            if (px.alpha() < 120)
                continue; // edges blend with the clear background
            drawn = true;
            // Each channel may be off by 8, which leaves room for rounding: for a red of 100, 92
            // to 108 passes. One solid pixel outside that fails the whole pixmap.
            if (std::abs(px.red() - colour.red()) > 8 || std::abs(px.green() - colour.green()) > 8 ||
                std::abs(px.blue() - colour.blue()) > 8)
                return false;
        }
    }
    return drawn;
}

} // namespace

TEST_F(DesktopShellPageTest, EveryEntryDrawsItsIconFromTheSetTintedByItsState)
{
    build();
    ShellSidebar *sidebar = shell->sidebar();
    sidebar->setNotificationsAvailable(true);
    QCoreApplication::processEvents();
    const VexoColors &c = vexo::vexo(sidebar);
    // An ASSERT in here leaves only the lambda, so the entries after a failing one are still
    // checked; the trace names the icon in each failure.
    const auto expectIcon = [&](ShellNavItem *item, const char *name) {
        SCOPED_TRACE(name);
        ASSERT_NE(item->icon(), nullptr);
        EXPECT_EQ(item->icon()->asset(), QStringLiteral("assets/icons/vexo/%1.svg").arg(QLatin1String(name)));
        EXPECT_TRUE(item->icon()->isVisibleTo(sidebar));
        EXPECT_TRUE(item->rect().contains(item->icon()->geometry()));
        const QPixmap pixmap = item->icon()->renderedPixmap();
        ASSERT_FALSE(pixmap.isNull());
        // The expected tint follows the selection at the time of the call, so the same helper
        // serves before and after a switch.
        const VexoColor &tint = item->isSelected() ? c.textPrimary : c.textSecondary;
        EXPECT_TRUE(drawsIn(pixmap, tint.toQColor())) << "drawn in the state's colour";
    };
    expectIcon(sidebar->collapseToggle(), "sidebar-collapse");
    // A new sidebar module needs a row here: the size check fails without it, and at() throws for
    // an id that is not in the map.
    const std::map<QString, const char *> modules{
        {"home", "nav-home"}, {"meeting", "nav-waveform"}, {"calendar", "nav-calendar"}, {"translation", "live-translate"},
        {"connectors", "connector"}};
    ASSERT_EQ(sidebar->items().size(), qsizetype(modules.size()));
    for (ShellNavItem *item : sidebar->items())
        expectIcon(item, modules.at(item->navId()));
    expectIcon(qobject_cast<ShellNavItem *>(sidebar->notificationsEntry()), "bell");
    expectIcon(qobject_cast<ShellNavItem *>(sidebar->accountEntry()), "user");

    // The selected entry's icon is primary, the others secondary; selection moves the tint.
    const auto itemFor = [&](const QString &id) {
        for (ShellNavItem *item : sidebar->items()) {
            if (item->navId() == id)
                return item;
        }
        // The cast gives both returns the same type, which the lambda's deduced return type
        // requires. Callers use the result unchecked, so they may ask only for ids the sidebar
        // has.
        return static_cast<ShellNavItem *>(nullptr);
    };
    EXPECT_TRUE(itemFor("home")->isSelected());
    EXPECT_EQ(itemFor("home")->icon()->effectiveTint()->toQColor(), c.textPrimary.toQColor());
    EXPECT_EQ(itemFor("meeting")->icon()->effectiveTint()->toQColor(), c.textSecondary.toQColor());
    nav().setState(QStringLiteral("meeting"));
    EXPECT_EQ(itemFor("home")->icon()->effectiveTint()->toQColor(), c.textSecondary.toQColor());
    expectIcon(itemFor("meeting"), "nav-waveform");

    // Collapsed, the toggle's arrow points the other way and every icon stays inside its entry.
    EXPECT_FALSE(sidebar->collapseToggle()->icon()->isMirrored());
    providers.read(sidebarCollapsedProvider)->setState(true);
    QCoreApplication::processEvents();
    EXPECT_TRUE(sidebar->collapseToggle()->icon()->isMirrored());
    for (ShellNavItem *item : sidebar->items()) {
        const QRect icon = item->icon()->geometry();
        EXPECT_TRUE(item->rect().contains(icon));
        // QRect's centre is rounded to whole pixels, so one pixel of difference is allowed: a 20
        // wide icon at 12 has its centre at 21, that of a 45 wide entry is 22.
        EXPECT_LE(std::abs(icon.center().x() - item->rect().center().x()), 1) << "centred when collapsed";
    }
    snapshot(QStringLiteral("shell_icons_collapsed"));
}

// Checks both sides of each limit: 0 and below give no text, 1 is the first number shown, 99 the
// last, and 100 turns into "99+".
TEST(ShellSidebarBadge, CountsUpTo99)
{
    EXPECT_EQ(ShellSidebar::badgeText(0), QString());
    EXPECT_EQ(ShellSidebar::badgeText(-3), QString());
    EXPECT_EQ(ShellSidebar::badgeText(1), QStringLiteral("1"));
    EXPECT_EQ(ShellSidebar::badgeText(99), QStringLiteral("99"));
    EXPECT_EQ(ShellSidebar::badgeText(100), QStringLiteral("99+"));
}

TEST_F(DesktopShellPageTest, APushWithAMeetingTargetNeverReplacesTheOpenPage)
{
    build();
    // A home page with unsaved input in it.
    shell->setPageFactory(QStringLiteral("home"), [](QWidget *parent) -> QWidget * {
        auto *page = new QLabel(QStringLiteral("draft"), parent);
        page->setObjectName(QStringLiteral("draftPage"));
        return page;
    });
    ASSERT_EQ(shell->currentNavId(), QStringLiteral("home"));
    const QPointer<QWidget> draft = shell->currentPage();
    SilentPushBus bus;
    SilentPushDispatcher dispatcher(bus);
    SilentPushRouter router(providers, {});
    router.attach(bus);

    // The two payloads carry the landing page in different places: inside the item of a message,
    // and at the top level of a meeting push. Neither may navigate.
    dispatcher.dispatchPayload(QStringLiteral(
        R"({"messageId":"p1","kind":"message","item":{"messageId":"p1","type":"meeting","title":"T",)"
        R"("landingPage":"meeting:m-7","createdAt":"2026-01-01T10:00:00"}})"));
    dispatcher.dispatchPayload(QStringLiteral(R"({"messageId":"p2","kind":"meeting","landingPage":"meeting:m-8"})"));
    // Runs the event loop for a while, so that a navigation queued by the pushes would have
    // happened before the checks that nothing moved.
    QTest::qWait(50);
    EXPECT_EQ(shell->currentNavId(), QStringLiteral("home"));
    EXPECT_FALSE(draft.isNull());
    EXPECT_EQ(shell->currentPage(), draft.data());
    EXPECT_FALSE(providers.read(pendingPushMeetingIdProvider)->state().has_value());

    // The user opens it: now the shell moves.
    ASSERT_TRUE(router.openLanding(*PushLandingTarget::parse(QStringLiteral("meeting:m-7"))));
    EXPECT_EQ(shell->currentNavId(), QStringLiteral("meeting"));
    EXPECT_EQ(providers.read(pendingPushMeetingIdProvider)->state(), QStringLiteral("m-7"));
}

TEST_F(DesktopShellPageTest, MeetingBadgeFollowsTheLatestReload)
{
    build();
    std::optional<int> answer = 4;
    int loads = 0;
    // The coroutine never suspends, so a load is complete when the call that started it returns,
    // and the badge can be read on the next line.
    shell->setMeetingUnreadLoader([&]() -> QCoro::Task<std::optional<int>> {
        ++loads;
        co_return answer;
    });
    EXPECT_EQ(shell->sidebar()->meetingBadgeText(), QStringLiteral("4"));
    answer = std::nullopt; // a failed load keeps what is shown
    shell->reloadMeetingBadge();
    EXPECT_EQ(shell->sidebar()->meetingBadgeText(), QStringLiteral("4"));
    answer = 120;
    shell->reloadMeetingBadge();
    EXPECT_EQ(shell->sidebar()->meetingBadgeText(), QStringLiteral("99+"));
    // Opening details three times in a row asks for one reload a second later.
    shell->scheduleMeetingUnreadRefreshAfterDetail();
    shell->scheduleMeetingUnreadRefreshAfterDetail();
    EXPECT_TRUE(shell->meetingUnreadTimer().isActive());
    EXPECT_EQ(shell->meetingUnreadTimer().interval(), 1000);
    EXPECT_TRUE(shell->meetingUnreadTimer().isSingleShot());
    // Setting the loader ran it once and the two explicit reloads once each. The timer has only
    // been started: no event loop runs here to fire it.
    EXPECT_EQ(loads, 3);
}

TEST_F(DesktopShellPageTest, MessageCenterPageGoesOverTheModuleAndBack)
{
    build();
    EXPECT_FALSE(shell->openMessageCenter()); // nothing hosted yet
    std::function<void()> back;
    // Keeps the shell's callback, so that the test can go back as the page's own back button
    // would.
    shell->setMessageCenterPageFactory([&](QWidget *parent, std::function<void()> onBack) {
        back = std::move(onBack);
        return new QWidget(parent);
    });
    QPointer<QWidget> module = shell->currentPage();
    ASSERT_TRUE(shell->openMessageCenter());
    QPointer<QWidget> page = shell->messageCenterPage();
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->isVisible());
    EXPECT_FALSE(module->isVisible());
    back();
    // Going back is called from the page itself, so its deletion may come a turn later and is
    // waited for. The module switch below has to remove the page at once.
    EXPECT_TRUE(vexo::test::waitUntil([&] { return page.isNull(); }));
    EXPECT_TRUE(module->isVisible());
    // A module switch also takes it away.
    ASSERT_TRUE(shell->openMessageCenter());
    page = shell->messageCenterPage();
    nav().setState(QStringLiteral("meeting"));
    EXPECT_TRUE(page.isNull());
    EXPECT_EQ(shell->currentNavId(), QStringLiteral("meeting"));
}

TEST_F(DesktopShellPageTest, NotificationsEntryShowsOnceAPanelIsHosted)
{
    build();
    QWidget *entry = shell->sidebar()->notificationsEntry();
    EXPECT_FALSE(entry->isVisible());
    int opened = 0;
    shell->setNotificationPanelFactory([&](QWidget *parent) {
        ++opened;
        auto *panel = new QWidget(parent);
        panel->show();
        return panel;
    });
    // Setting the factory is enough to show the entry, with no event loop turn in between.
    EXPECT_TRUE(entry->isVisible());
    QTest::mouseClick(entry, Qt::LeftButton);
    EXPECT_EQ(opened, 1);
    QTest::mouseClick(entry, Qt::LeftButton); // a second click closes the open panel
    EXPECT_EQ(opened, 1);
    QTest::mouseClick(entry, Qt::LeftButton);
    // A closed panel is not kept for reuse: opening again calls the factory a second time.
    EXPECT_EQ(opened, 2);
}

// Hiding a focused page makes Qt pass the focus on as if Tab had been pressed, onto the sidebar's first
// entry: a ring nobody asked for, and a Space that collapses the sidebar.
TEST_F(DesktopShellPageTest, TheMessageCenterTakesTheFocusOverAndGivesItBackPastTheSidebar)
{
    build();
    QPointer<QLineEdit> field;
    shell->setPageFactory(QStringLiteral("meeting"), [&](QWidget *parent) {
        auto *page = new QWidget(parent);
        field = new QLineEdit(page);
        (new QVBoxLayout(page))->addWidget(field);
        return page;
    });
    QPointer<QLineEdit> search;
    shell->setMessageCenterPageFactory([&](QWidget *parent, std::function<void()>) {
        auto *page = new QWidget(parent);
        search = new QLineEdit(page);
        (new QVBoxLayout(page))->addWidget(search);
        return page;
    });
    nav().setState(QStringLiteral("meeting"));
    QApplication::setActiveWindow(root.get());
    QCoreApplication::processEvents(); // a page added to a shown layout shows at the next turn
    ASSERT_TRUE(field);
    ASSERT_TRUE(field->isVisible());
    field->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(field->hasFocus());

    QList<QWidget *> sidebarFocus;
    // Watching every focus change also catches a stop in the sidebar on the way, which a look at
    // the final focus alone would miss.
    const QMetaObject::Connection watch = QObject::connect(qApp, &QApplication::focusChanged, [&](QWidget *, QWidget *now) {
        if (now && shell->sidebar()->isAncestorOf(now))
            sidebarFocus.append(now);
    });
    ASSERT_TRUE(shell->openMessageCenter());
    QWidget *route = shell->messageCenterPage();
    ASSERT_TRUE(route);
    // The new page's children may not be shown yet at this point, so the focus may rest on the
    // page itself as well as on something inside it.
    EXPECT_TRUE(QApplication::focusWidget() == route || route->isAncestorOf(QApplication::focusWidget()));

    QCoreApplication::processEvents();
    ASSERT_TRUE(search->isVisible());
    // Puts the focus inside the page about to close, so that closing has to move it, and it must
    // land on the field that had it before.
    search->setFocus(Qt::MouseFocusReason);
    shell->closeMessageCenter();
    EXPECT_EQ(QApplication::focusWidget(), field.data());
    QObject::disconnect(watch);
    EXPECT_TRUE(sidebarFocus.isEmpty()) << "the focus passed through the sidebar";
}
