/*
 * Exercises the message center's page, its notification panel and the module that ties both to the
 * shell, against a test gateway. Most tests seed the gateway's inbox, build a window, load a feed
 * and then act through clicks, scrolling or pushes, checking both the widgets and what the server
 * stored. Page and panel read from a feed that must outlive them, so the fixture takes down
 * module, window and feed in that order. Answers arrive through the event loop, so results are
 * waited for rather than read at once.
 */
#include "generated/l10n.h"
#include "i18n/app_localization_delegate.h"
#include "i18n/interface_locale.h"
#include "i18n/message_facility.h"
#include "pages/message_center/message_center_item_row.h"
#include "pages/message_center/message_center_list.h"
#include "pages/message_center/message_center_module.h"
#include "pages/message_center/message_center_page.h"
#include "pages/message_center/notification_panel.h"
#include "pages/shell/desktop_shell_page.h"
#include "pages/shell/shell_sidebar.h"
#include "services/message_center/message_center_feed.h"
#include "services/push/silent_push_bus.h"
#include "services/push/silent_push_router.h"
#include "tests/net/message_center/message_center_test_support.h"
#include "tests/support/test_catalogue.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/qt_dialog_translations.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_common.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/base/vexo_empty_state.h"
#include "widgets/base/vexo_toast.h"
#include "widgets/base/window_texts.h"

#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

using namespace vexo;
using vexo::test::waitUntil;

namespace {

// Sends a real press and release, so the widget's own mouse handling is tested and not only the
// method behind it.
void click(QWidget *w)
{
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

// Clicks a message's painted row.
void clickMessage(MessageCenterList *list, const QString &id)
{
    // The list's rows are painted, not widgets, so the click goes to the viewport, whose
    // coordinates messageRect uses. A failed assertion here leaves only this helper; the caller
    // carries on and fails at its next wait.
    const std::optional<QRect> rect = list->messageRect(id);
    ASSERT_TRUE(rect.has_value()) << id.toStdString();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect->center());
}

// An id that is not in the list gives false, just like a read message, so a test expecting false
// should also check that the row exists.
bool isUnread(MessageCenterList *list, const QString &id)
{
    const MessageCenterItem *item = list->item(id);
    return item && !item->isRead();
}

// Fixed clock for page and panel. Against it 09:58 is two minutes ago, 2026-12-14 is yesterday and
// 2025-12-30 lies in another year.
const QDateTime kNow = QDateTime::fromString(QStringLiteral("2026-12-15T10:00:00"), Qt::ISODate);

// A themed window against the stand-in gateway, with the message list of user 10001.
class MessageCenterUiTest : public vexo::test::MessageCenterFixture
{
protected:
    // The module works on the shell inside the window, and the pages and panels in the window were
    // given the feed by reference, so each goes before what it uses.
    void TearDown() override
    {
        module.reset();
        window.reset();
        feed.reset();
        MessageCenterFixture::TearDown();
    }

    // Replaces any window made before, along with everything in it. A module still attached to a
    // shell in the old window has to be reset first.
    void makeWindow(VexoBrightness brightness = VexoBrightness::light, QSize size = QSize(1100, 720))
    {
        window = std::make_unique<QWidget>();
        window->resize(size);
        new QVBoxLayout(window.get());
        // Without margins the page or shell fills the window exactly, so the size passed in is the
        // size it gets.
        window->layout()->setContentsMargins(0, 0, 0, 0);
        new VexoThemeScope(window.get(), VexoTheme::build(brightness, VexoThemeStyle::classic, nullptr));
    }

    // The shell in a window of its own, as the app shows it once signed in.
    DesktopShellPage *showShell(Qt::LayoutDirection direction = Qt::LeftToRight)
    {
        makeWindow();
        // Set before the shell is built, so that its children take the direction from the start.
        window->setLayoutDirection(direction);
        auto *shell = new DesktopShellPage(providers, window.get());
        window->layout()->addWidget(shell);
        window->show();
        return shell;
    }

    // The feed is made but not loaded, so a test can seed the inbox, inject a fault or look at the
    // loading state before it calls load.
    MessageCenterPage *makePage(VexoBrightness brightness = VexoBrightness::light, QSize size = QSize(1100, 720))
    {
        makeWindow(brightness, size);
        return addPage();
    }

    // The page in the window made last.
    MessageCenterPage *addPage()
    {
        // Replaces the feed, so a page added earlier to the same window would be left with a
        // reference to a destroyed one. Make a new window before calling this again.
        feed = std::make_unique<MessageCenterFeed>(providers);
        MessageCenterPage::Callbacks callbacks;
        // What the page reports is recorded in the fixture: backs counts the requests to go back,
        // and opened keeps the ids in the order they were opened.
        callbacks.onBack = [this] { ++backs; };
        callbacks.onOpen = [this](const MessageCenterItem &item) { opened << item.messageId; };
        callbacks.now = [] { return kNow; };
        auto *page = new MessageCenterPage(*feed, std::move(callbacks), window.get());
        window->layout()->addWidget(page);
        window->show();
        QCoreApplication::processEvents();
        return page;
    }

    // Three today (two unread meetings), one yesterday, two earlier (one last year).
    void seedRealisticInbox()
    {
        // Other tests rely on these values. The unread messages a and c are both meetings, which
        // gives the meeting badge its 2, and the dates reach each form of time text: minutes ago,
        // today, yesterday, this year and an earlier year.
        setInbox(QJsonArray{
            QJsonObject{{"messageId", "a"}, {"type", "meeting"}, {"title", "会议纪要已生成"},
                        {"body", "「产品周会」的纪要、待办和要点已整理完成。"}, {"landingPage", "meeting:m-1"},
                        {"createdAt", "2026-12-15 09:58:00"}},
            QJsonObject{{"messageId", "b"}, {"type", "translation"}, {"title", "翻译已完成"},
                        {"body", "「客户访谈」的全文翻译已就绪。"}, {"createdAt", "2026-12-15 08:30:00"},
                        {"readAt", "2026-12-15 08:40:00"}},
            QJsonObject{{"messageId", "c"}, {"type", "meeting"}, {"title", "录音转写完成"},
                        {"relatedTitle", "设计评审"}, {"createdAt", "2026-12-15 07:10:00"}},
            QJsonObject{{"messageId", "d"}, {"type", "system"}, {"title", "云空间即将用完"},
                        {"body", "你的云空间已使用 86%。"}, {"createdAt", "2026-12-14 18:00:00"},
                        {"readAt", "2026-12-14 19:00:00"}},
            QJsonObject{{"messageId", "e"}, {"type", "other"}, {"title", "欢迎使用 Vexo"},
                        {"createdAt", "2026-11-02 10:00:00"}, {"readAt", "2026-11-02 11:00:00"}},
            QJsonObject{{"messageId", "f"}, {"type", "system"}, {"title", "服务条款更新"},
                        {"createdAt", "2025-12-30 10:00:00"}, {"readAt", "2025-12-31 10:00:00"}},
        });
    }

    // The realistic inbox loaded into a feed beside a shown light window.
    void showLoadedInbox()
    {
        // The feed is loaded before a panel exists, so a panel opened afterwards has its messages
        // from the start.
        seedRealisticInbox();
        makeWindow();
        window->show();
        feed = std::make_unique<MessageCenterFeed>(providers);
        run(feed->load());
    }

    // The pause happens on every run, while the picture is saved only when the environment
    // variable names a directory. An ordinary run therefore leaves no files behind but keeps the
    // same timing.
    void snapshot(QWidget *what, const QString &name)
    {
        settle();
        const QByteArray dir = qgetenv("VEXO_MESSAGE_CENTER_SNAPSHOT");
        if (!dir.isEmpty())
            what->grab().save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

    // The condition is never true, so the event loop runs for the whole time limit. That lets
    // layouts, animations and posted work move on.
    static void settle() { waitUntil([] { return false; }, 50); }
    // The panel goes with deleteLater, which a nested processEvents never runs.
    static bool gone(const QPointer<NotificationPanel> &panel)
    {
        // Delivers the pending deletions of every object, not just the panel's. The QPointer then
        // turns null by itself if the panel was among them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return panel.isNull();
    }
    // The newest dialog still open, once it is laid out.
    VexoDesktopDialogPanel *openDialog()
    {
        settle();
        VexoDialogRoute *open = nullptr;
        // A closed route can still be a child of the window, so being found is not enough. Of
        // several open ones the last found wins.
        for (auto *route : window->findChildren<VexoDialogRoute *>())
            if (!route->isClosed())
                open = route;
        // Null when no dialog is open or its content is of another type, so callers check the
        // result before clicking in it.
        return open ? qobject_cast<VexoDesktopDialogPanel *>(open->content()) : nullptr;
    }

    // The shell shown in the given direction with its notification panel open on the six rows of
    // the realistic inbox; none when it does not open.
    NotificationPanel *openPanelOnShell(Qt::LayoutDirection direction)
    {
        // The module from an earlier call works on the shell in the old window, which showShell
        // destroys, and listens to the old router, which is replaced below. It has to go before
        // both.
        module.reset();
        DesktopShellPage *shell = showShell(direction);
        panelRouter = std::make_unique<SilentPushRouter>(providers, SilentPushConsumers{});
        module = std::make_unique<MessageCenterModule>(providers, *shell, *panelRouter);
        click(shell->sidebar()->notificationsEntry());
        QPointer<NotificationPanel> panel = module->panel();
        // The rows arrive after a load, so the panel may open before it has them. The condition
        // looks at the pointer again each time because the panel could go while the loop runs.
        if (!panel || !waitUntil([&] { return panel && panel->rows().size() == 6; }))
            return nullptr;
        settle();
        return panel;
    }

    std::unique_ptr<QWidget> window;
    // Left to the destructor, members would go in reverse order, the feed before the window that
    // uses it. TearDown resets them explicitly for that reason.
    std::unique_ptr<MessageCenterFeed> feed;
    std::unique_ptr<SilentPushRouter> panelRouter; // outlives the module that listens to it
    std::unique_ptr<MessageCenterModule> module;
    QStringList opened;
    int backs = 0;
};

} // namespace

TEST_F(MessageCenterUiTest, ShowsLoadingThenTheGroupedListWithUnreadMarks)
{
    seedRealisticInbox();
    MessageCenterPage *page = makePage();
    // No load has been asked for yet, and the page shows this as loading rather than as an empty
    // inbox.
    EXPECT_EQ(page->view(), MessageCenterPage::View::loading);
    run(feed->load());
    ASSERT_EQ(page->view(), MessageCenterPage::View::list);
    MessageCenterList *list = page->list();
    ASSERT_EQ(list->messageIds(), (QStringList{"a", "b", "c", "d", "e", "f"}));
    EXPECT_TRUE(isUnread(list, "a"));
    EXPECT_FALSE(isUnread(list, "b"));
    // The page shows the clock time alone for today, month and day for an earlier date this year,
    // and adds the year only for f, which is from 2025.
    EXPECT_EQ(list->timeText("a"), "09:58");
    EXPECT_EQ(list->timeText("e"), "11月2日");
    EXPECT_EQ(list->timeText("f"), "2025年12月30日");
    EXPECT_EQ(list->sectionTexts(), (QStringList{S{}.shellToday(), S{}.shellYesterday(), S{}.messageCenterEarlier()}));
    EXPECT_FALSE(page->markAllReadButton()->isDisabled());
    // It lies on the window's canvas and paints that itself, so a new message moves the rows below.
    EXPECT_TRUE(list->paintsOwnCanvas());
    snapshot(window.get(), "page_light");
}

TEST_F(MessageCenterUiTest, EmptyAndErrorStatesAndRetry)
{
    MessageCenterPage *page = makePage();
    // Only the next list request fails. The retry below reaches the same gateway, finds the inbox
    // that was never filled, and so ends in the empty state.
    failNext(QStringLiteral("list"), 500);
    run(feed->load());
    EXPECT_EQ(page->view(), MessageCenterPage::View::error);
    EXPECT_TRUE(page->errorState()->isVisible());
    snapshot(window.get(), "page_error");

    page->retry();
    // Retry is not handed to run as the load was, so its result is waited for.
    ASSERT_TRUE(waitUntil([&] { return page->view() == MessageCenterPage::View::empty; }));
    EXPECT_TRUE(page->emptyState()->isVisible());
    EXPECT_TRUE(page->markAllReadButton()->isDisabled());
    EXPECT_TRUE(page->clearButton()->isDisabled());
    // The empty state lets the page's canvas show through.
    auto *emptyScroll = page->emptyState()->findChild<QScrollArea *>();
    ASSERT_NE(emptyScroll, nullptr);
    EXPECT_FALSE(emptyScroll->widget()->autoFillBackground());
    settle();
    auto *t = static_cast<VexoEmptyState *>(page->emptyState())->titleText();
    // The whole title fits on its line (text without spaces must not wrap into a clipped line).
    EXPECT_GE(t->width(), QFontMetrics(t->font()).horizontalAdvance(t->text()));
    snapshot(window.get(), "page_empty");
}

TEST_F(MessageCenterUiTest, OpeningAMessageMarksItReadAndFollowsIt)
{
    seedRealisticInbox();
    MessageCenterPage *page = makePage();
    run(feed->load());
    settle();
    clickMessage(page->list(), "a");
    // Both results are awaited together, because marking as read and opening need not finish in a
    // fixed order.
    ASSERT_TRUE(waitUntil([&] { return !isUnread(page->list(), "a") && opened.size() == 1; }));
    EXPECT_EQ(opened, QStringList{"a"});
    // The mark must have reached the server as well; the list alone could show it without having
    // sent anything.
    EXPECT_TRUE(storedItems()[0].toObject().contains("readAt"));

    // A refused read leaves the mark and tells the user; the message still opens.
    failNext(QStringLiteral("read"), 500);
    // Calls the page directly, since the click was covered above. The refused mark and the opening
    // are checked separately: the first must fail visibly and the second must still happen.
    page->openMessage(QStringLiteral("c"));
    ASSERT_TRUE(waitUntil([&] { return VexoToastRegistry::of(window.get()).activeCount() == 1; }));
    EXPECT_TRUE(isUnread(page->list(), "c"));
    ASSERT_TRUE(waitUntil([&] { return opened.size() == 2; }));
}

// With 45 messages and pages of 20 the list grows from 20 to 40 to 45, and the short last page
// ends it.
TEST_F(MessageCenterUiTest, ScrollingToTheEndLoadsTheNextPage)
{
    fillInbox(45);
    // The window is kept small so that the first 20 rows do not fit. Without a scroll range there
    // would be no end to scroll to.
    MessageCenterPage *page = makePage(VexoBrightness::light, QSize(900, 600));
    run(feed->load());
    ASSERT_EQ(page->list()->messageIds().size(), 20);
    settle();
    QScrollBar *bar = page->scrollArea()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << page->list()->contentHeight() << " " << page->scrollArea()->viewport()->height();
    bar->setValue(bar->maximum());
    ASSERT_TRUE(waitUntil([&] { return page->list()->messageIds().size() == 40; }));
    // Lets the new rows be laid out, so that the bar's maximum covers all 40 of them before it is
    // used again.
    settle();
    bar->setValue(bar->maximum());
    ASSERT_TRUE(waitUntil([&] { return page->list()->messageIds().size() == 45; }));
    EXPECT_FALSE(feed->state().hasMore());
}

// Standing at the end of the list is what asks for the next page. After a failure the reader still
// stands there, and that must not start the same request over and over.
TEST_F(MessageCenterUiTest, AFailedNextPageWaitsForRetryInsteadOfAskingAgainAndAgain)
{
    fillInbox(45);
    MessageCenterPage *page = makePage(VexoBrightness::light, QSize(900, 600));
    run(feed->load());
    ASSERT_EQ(page->list()->messageIds().size(), 20);
    settle();
    gateway::GatewayFault down;
    down.path = MessageCenterService::kBasePath + QStringLiteral("list");
    down.status = 500;
    // High enough that any repeated request would fail too, so a loop would show in the log
    // instead of ending with a lucky success.
    down.count = 1000;
    gateway().addFault(down);
    // Cleared after the first page has loaded, so the log counts only the requests made from here
    // on.
    gateway().clearRequestLog();
    QScrollBar *bar = page->scrollArea()->verticalScrollBar();
    bar->setValue(bar->maximum());
    ASSERT_TRUE(waitUntil([&] { return feed->state().loadMoreFailed; }));
    // Waits well past the failure to give an unwanted second request time to appear.
    waitUntil([] { return false; }, 500);
    EXPECT_EQ(gateway().requestsTo(down.path).size(), 1);
    EXPECT_TRUE(feed->state().loadMoreFailed);

    // The row's retry asks once more, and with the server back the page arrives.
    gateway().clearFaults();
    VexoTextLink *retry = nullptr;
    // Links that belong to other states may exist hidden, so only a visible one can be the retry.
    for (auto *link : page->scrollArea()->findChildren<VexoTextLink *>())
        if (link->isVisible())
            retry = link;
    ASSERT_NE(retry, nullptr);
    click(retry);
    ASSERT_TRUE(waitUntil([&] { return page->list()->messageIds().size() == 40; }));
    // The log was not cleared in between: the failed request and the one retry make two.
    EXPECT_EQ(gateway().requestsTo(down.path).size(), 2);
}

TEST_F(MessageCenterUiTest, MarkAllReadKeepsTheReaderWhereTheyWereInALongList)
{
    // Two whole pages, so nothing more loads once both are in.
    fillInbox(40);
    MessageCenterPage *page = makePage(VexoBrightness::light, QSize(900, 600));
    run(feed->load());
    settle();
    QScrollBar *bar = page->scrollArea()->verticalScrollBar();
    bar->setValue(bar->maximum());
    ASSERT_TRUE(waitUntil([&] { return page->list()->messageIds().size() == 40; }));
    ASSERT_FALSE(feed->state().hasMore());
    settle();
    // Halfway down, a jump to the top or to the end would both change the value. The position is
    // read back because the bar may hold another value than the one set.
    bar->setValue(bar->maximum() / 2);
    const int readingAt = bar->value();
    ASSERT_GT(readingAt, 0);

    click(page->markAllReadButton());
    ASSERT_TRUE(waitUntil([&] { return feed->state().unreadCount() == 0; }));
    settle();
    // Every row's mark may change here, yet the list must not be rebuilt in a way that moves the
    // scroll position.
    EXPECT_EQ(bar->value(), readingAt);
}

// Every text a person reads on the page: labels (rows and section labels among them) and buttons.
QStringList shownTexts(const QWidget *root)
{
    // Visibility is judged relative to the root, so this also works on a state that is not on show
    // itself. Buttons are taken whether visible or not. The message list paints its own rows, so
    // callers add its section texts separately.
    QStringList texts;
    for (const QLabel *label : root->findChildren<QLabel *>())
        if (label->isVisibleTo(root))
            texts << label->text();
    for (const VexoButton *button : root->findChildren<VexoButton *>())
        texts << button->label();
    return texts;
}

// Switches a window through Chinese, English, Arabic and back to English while page and panel
// exist, checking that texts already made are rewritten and that new widgets start in the current
// language.
TEST_F(MessageCenterUiTest, ThePageOnShowFollowsTheWindowsLanguage)
{
    const TestCatalogue english(QStringLiteral("en_US"),
                                {{MessageKey::messageCenterTitle, QStringLiteral("Notifications")},
                                 {MessageKey::messageCenterMarkAllRead, QStringLiteral("Mark all read")},
                                 {MessageKey::shellClearMessages, QStringLiteral("Clear messages")},
                                 {MessageKey::shellToday, QStringLiteral("Today")},
                                 {MessageKey::messageCenterEarlier, QStringLiteral("Earlier")},
                                 {MessageKey::messageCenterMonthDay, QStringLiteral("{0}/{1}")},
                                 {MessageKey::messageCenterEmpty, QStringLiteral("No notifications")},
                                 {MessageKey::messageCenterLoadFailed, QStringLiteral("Couldn't load notifications")},
                                 {MessageKey::commonRetry, QStringLiteral("Retry")},
                                 {MessageKey::shellNotifications, QStringLiteral("Inbox")},
                                 {MessageKey::commonMore, QStringLiteral("More")},
                                 {MessageKey::shellTodayTime, QStringLiteral("Today {0}")}});
    MessageFacility messages;
    english.registerIn(messages);
    messages.setCurrentLocaleName(QStringLiteral("zh_CN"));
    seedRealisticInbox();
    makeWindow();
    // Placed on the window before page and panel are made, so that both take their texts from this
    // facility and not from the defaults.
    auto *scope = new WindowTextsScope(window.get(), messages); // owned by the window
    MessageCenterPage *page = addPage();
    run(feed->load());
    NotificationPanel::Callbacks callbacks;
    callbacks.now = [] { return kNow; };
    auto *panel = new NotificationPanel(*feed, callbacks, window.get(), QPoint(236, 700)); // owned by the window
    QCoreApplication::processEvents();
    const S zh;
    ASSERT_TRUE(shownTexts(page).contains(zh.messageCenterTitle()));
    ASSERT_EQ(page->list()->timeText("e"), QStringLiteral("11月2日"));
    ASSERT_TRUE(shownTexts(panel).contains(zh.shellNotifications()));

    messages.setCurrentLocaleName(QStringLiteral("en_US"));
    // Choosing the locale alone tells the window nothing; this call makes the widgets in it fetch
    // their texts again.
    scope->notifyChanged();
    // The panel open over the page follows as well.
    const QStringList panelTexts = shownTexts(panel);
    for (const char *text : {"Inbox", "Clear messages", "More"})
        EXPECT_TRUE(panelTexts.contains(QLatin1String(text))) << text << ": " << panelTexts.join('|').toStdString();
    // Row 2 is message c, created today at 07:10, so the pattern "Today {0}" gives "Today 07:10".
    EXPECT_EQ(panel->rows()[2]->timeText()->text(), QStringLiteral("Today 07:10"));
    panel->dismiss();
    QStringList texts = shownTexts(page) + page->list()->sectionTexts();
    for (const char *text : {"Notifications", "Mark all read", "Clear messages", "Today", "Earlier"})
        EXPECT_TRUE(texts.contains(QLatin1String(text))) << text << ": " << texts.join('|').toStdString();
    // Looks for leftovers too, since a text added beside the old one would pass the check above.
    for (const QString &text : {zh.messageCenterTitle(), zh.messageCenterMarkAllRead(), zh.shellToday()})
        EXPECT_FALSE(texts.contains(text)) << text.toStdString();
    EXPECT_EQ(page->list()->timeText("e"), QStringLiteral("11/2"));

    // Arabic, with the app's own catalogue: the day and the month's name, the year where it is
    // not this year's, on the page and in a panel opened now.
    AppLocalizationDelegate().load(messages, InterfaceLocale::fromSubtags(QStringLiteral("ar"), QStringLiteral("AE")));
    scope->notifyChanged();
    EXPECT_EQ(page->list()->timeText("e"), QStringLiteral("2 نوفمبر"));
    EXPECT_EQ(page->list()->timeText("f"), QStringLiteral("30 ديسمبر 2025"));
    // Opened after the switch, so it tests texts made in Arabic, where the page tests texts
    // rewritten into it. Rows 4 and 5 are messages e and f.
    auto *arabicPanel = new NotificationPanel(*feed, callbacks, window.get(), QPoint(236, 700)); // owned by the window
    QCoreApplication::processEvents();
    ASSERT_GE(arabicPanel->rows().size(), 6);
    EXPECT_EQ(arabicPanel->rows()[4]->timeText()->text(), QStringLiteral("2 نوفمبر"));
    EXPECT_EQ(arabicPanel->rows()[5]->timeText()->text(), QStringLiteral("30 ديسمبر 2025"));
    arabicPanel->dismiss();
    messages.setCurrentLocaleName(QStringLiteral("en_US"));
    scope->notifyChanged();

    // The empty and failed looks, made before the switch, speak it too.
    setInbox({});
    run(feed->load());
    ASSERT_EQ(page->view(), MessageCenterPage::View::empty);
    EXPECT_EQ(static_cast<VexoEmptyState *>(page->emptyState())->titleText()->text(),
              QStringLiteral("No notifications"));
    // The page is in its empty view, so the error state is hidden here. Its texts are still read,
    // because a failure later on must not appear in the old language.
    auto *failed = static_cast<VexoEmptyState *>(page->errorState());
    EXPECT_EQ(failed->titleText()->text(), QStringLiteral("Couldn't load notifications"));
    const QStringList failedTexts = shownTexts(failed);
    EXPECT_TRUE(failedTexts.contains(QStringLiteral("Retry"))) << failedTexts.join('|').toStdString();
}

TEST_F(MessageCenterUiTest, MarkAllReadAndClearAfterConfirming)
{
    seedRealisticInbox();
    MessageCenterPage *page = makePage(VexoBrightness::dark);
    run(feed->load());
    click(page->markAllReadButton());
    // The fixture's unread count comes from a and c. Once it reaches zero there is nothing left to
    // mark, and the button must switch itself off.
    ASSERT_TRUE(waitUntil([&] { return feed->state().unreadCount() == 0; }));
    EXPECT_TRUE(page->markAllReadButton()->isDisabled());
    snapshot(window.get(), "page_dark_all_read");

    click(page->clearButton());
    VexoDesktopDialogPanel *dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    snapshot(window.get(), "page_clear_confirm");
    // Cancelling has to leave all six messages in place, so the list is checked before the dialog
    // is opened a second time.
    click(dialog->secondaryButton()); // cancel
    settle();
    EXPECT_EQ(page->list()->messageIds().size(), 6);

    click(page->clearButton());
    // Looked up again because each click on the clear button opens a new dialog; the one found
    // before was closed by the cancel.
    dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    click(dialog->primaryButton());
    ASSERT_TRUE(waitUntil([&] { return page->view() == MessageCenterPage::View::empty; }));
    // The view alone could be emptied locally, so the server's list is checked as well.
    EXPECT_TRUE(storedItems().isEmpty());
}

TEST_F(MessageCenterUiTest, PanelShowsTheFirstPageAndClosesOnOpenAndOnTheBarrier)
{
    showLoadedInbox();
    NotificationPanel::Callbacks callbacks;
    callbacks.onOpen = [this](const MessageCenterItem &item) { opened << item.messageId; };
    callbacks.now = [] { return kNow; };
    // Held through a QPointer because the panel deletes itself after closing, and the test has to
    // see that happen.
    QPointer<NotificationPanel> panel = new NotificationPanel(*feed, callbacks, window.get(), QPoint(236, 700));
    QCoreApplication::processEvents();
    ASSERT_EQ(panel->view(), NotificationPanel::View::list);
    ASSERT_EQ(panel->rows().size(), 6);
    // Created at 09:58 and read at 10:00, hence two minutes ago. Row 2 is from 07:10 and shows the
    // time of day instead.
    EXPECT_EQ(panel->rows()[0]->timeText()->text(), S{}.shellMinutesAgo(2));
    EXPECT_EQ(panel->rows()[2]->timeText()->text(), S{}.shellTodayTime("07:10"));
    EXPECT_EQ(panel->rows()[3]->timeText()->text(), S{}.shellYesterdayTime("18:00"));
    // Older days read as on the message center page: one date form, closed up.
    EXPECT_EQ(panel->rows()[4]->timeText()->text(), "11月2日");
    EXPECT_EQ(panel->rows()[5]->timeText()->text(), "2025年12月30日");
    // The panel widget itself is the barrier around the card, so what it is called for a screen
    // reader is the action that a click on it performs.
    EXPECT_EQ(panel->accessibleName(), S{}.shellCloseNotifications());
    EXPECT_TRUE(window->rect().contains(panel->card()->geometry()));
    snapshot(window.get(), "panel_light");

    click(panel->rows()[0]);
    // The row closes the panel and opens the message. The read mark is awaited separately below,
    // as it may come later than both.
    ASSERT_TRUE(waitUntil([&] { return gone(panel) && opened == QStringList{"a"}; }));
    ASSERT_TRUE(waitUntil([&] { return feed->state().items[0].isRead(); }));

    panel = new NotificationPanel(*feed, callbacks, window.get(), QPoint(236, 700));
    // Near the top right corner, at (1095, 5) in a window 1100 wide, which lies on the barrier and
    // off the card.
    QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(window->width() - 5, 5));
    // Closing is flagged at once, while the widget itself goes later. Code that holds a panel has
    // to allow for that time in between.
    EXPECT_TRUE(panel->isClosing());
    ASSERT_TRUE(waitUntil([&] { return gone(panel); }));
}

// While the panel is open a new message, a read mark and a refresh that drops a message build
// only what they bring: the rows of the messages still shown stay, in their new order and state.
TEST_F(MessageCenterUiTest, ThePanelKeepsTheRowsOfTheMessagesItStillShows)
{
    showLoadedInbox();
    NotificationPanel::Callbacks callbacks;
    callbacks.now = [] { return kNow; };
    auto *panel = new NotificationPanel(*feed, callbacks, window.get(), QPoint(236, 700)); // owned by the window
    QCoreApplication::processEvents();
    ASSERT_EQ(panel->rows().size(), 6);
    // Kept to compare identity: equal pointers mean that the same row widgets are still in use and
    // were not rebuilt.
    const QList<MessageCenterItemRow *> first = panel->rows();
    // Guarded pointers to the same rows. A plain pointer cannot tell whether its row still exists,
    // so any row that might be gone is looked at through these.
    std::vector<QPointer<MessageCenterItemRow>> alive(first.cbegin(), first.cend());
    const auto ids = [&] {
        QStringList shown;
        for (MessageCenterItemRow *row : panel->rows())
            shown << row->messageId();
        return shown;
    };

    SilentPushEvent push;
    push.messageId = "p-new";
    push.kind = "message";
    push.item = MessageCenterItem::fromJson({{"messageId", "new"}, {"type", "meeting"}, {"title", "纪要已生成"},
                                             {"createdAt", "2026-12-15 09:59:00"}});
    // The server gets the message too. Otherwise the refresh further down would drop it and the
    // expected order would be wrong.
    control(QStringLiteral("push"), {{"userId", userId}, {"item", push.item->toJson().toJsonObject()}});
    feed->applyPush(push);
    QCoreApplication::processEvents();
    ASSERT_EQ(ids(), (QStringList{"new", "a", "b", "c", "d", "e", "f"}));
    EXPECT_EQ(panel->rows().first()->titleText()->text(), "纪要已生成");
    // The new message takes index 0, so the six earlier rows must follow it unchanged from index
    // 1.
    EXPECT_EQ(panel->rows().mid(1), first) << "the rows it had were built again";

    ASSERT_TRUE(first.at(2)->isUnread());
    // Message c is at index 2 of the rows kept from the start, whatever place it has in the panel
    // now.
    ASSERT_TRUE(run(feed->markRead("c")));
    QCoreApplication::processEvents();
    EXPECT_EQ(panel->rows().mid(1), first);
    ASSERT_FALSE(alive.at(2).isNull());
    EXPECT_FALSE(alive.at(2)->isUnread()) << "the kept row shows the read mark";

    QJsonArray withoutB;
    // Built from what the server holds by now, so the pushed message and the read mark on c stay
    // and b is the only difference.
    for (const QJsonValue &item : storedItems()) {
        if (item.toObject().value("messageId").toString() != "b")
            withoutB.append(item);
    }
    setInbox(withoutB);
    run(feed->refresh());
    QCoreApplication::processEvents();
    ASSERT_EQ(ids(), (QStringList{"new", "a", "c", "d", "e", "f"}));
    EXPECT_EQ(panel->rows().mid(1), (QList<MessageCenterItemRow *>{first.at(0), first.at(2), first.at(3), first.at(4), first.at(5)}));
    // The removed row is deleted later and not on the spot, so it needs a turn of the event loop
    // before its pointer turns null.
    settle();
    EXPECT_TRUE(alive.at(1).isNull()) << "the row of the message that went is let go";
    for (const size_t kept : {0, 2, 3, 4, 5})
        EXPECT_FALSE(alive.at(kept).isNull());
}

TEST_F(MessageCenterUiTest, PanelClearsAfterConfirmingAndShowsTheEmptyState)
{
    seedRealisticInbox();
    makeWindow(VexoBrightness::dark);
    window->show();
    feed = std::make_unique<MessageCenterFeed>(providers);
    run(feed->load());
    auto *panel = new NotificationPanel(*feed, {}, window.get(), QPoint(236, 700));
    QCoreApplication::processEvents();
    snapshot(window.get(), "panel_dark");
    failNext(QStringLiteral("clear"), 500);
    // Opens the confirmation directly. The server's refusal must then produce a toast and leave
    // the list standing, since nothing was cleared.
    panel->askToClear();
    click(openDialog()->primaryButton());
    ASSERT_TRUE(waitUntil([&] { return VexoToastRegistry::of(window.get()).activeCount() == 1; }));
    EXPECT_EQ(panel->view(), NotificationPanel::View::list);

    // Gives the first dialog time to close, so that openDialog finds the new one.
    settle();
    panel->askToClear();
    VexoDesktopDialogPanel *dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    click(dialog->primaryButton());
    ASSERT_TRUE(waitUntil([&] { return panel->view() == NotificationPanel::View::empty; }));
    snapshot(window.get(), "panel_empty");
}

TEST_F(MessageCenterUiTest, InTheShellPushesReachTheBadgesAndThePageHasABackButton)
{
    seedRealisticInbox();
    DesktopShellPage *shell = showShell();
    SilentPushBus bus;
    SilentPushConsumers consumers;
    consumers.reloadMeetingBadge = [shell] { shell->reloadMeetingBadge(); };
    SilentPushRouter router(providers, consumers);
    // From here on a push published on the bus reaches the router, and through it the feed and the
    // badge.
    router.attach(bus);
    module = std::make_unique<MessageCenterModule>(providers, *shell, router);
    // The unread meeting messages are a and c. The count is loaded from the server, so it appears
    // after a wait.
    ASSERT_TRUE(waitUntil([&] { return shell->sidebar()->meetingBadgeText() == "2"; }));
    auto *entry = qobject_cast<ShellNavItem *>(shell->sidebar()->notificationsEntry());
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->isVisibleTo(window.get()));
    EXPECT_EQ(entry->accessibleDescription(), S{}.shellNotifications() + " 2");

    SilentPushEvent push;
    push.messageId = "p-1";
    push.kind = "message";
    push.item = MessageCenterItem::fromJson({{"messageId", "new"}, {"type", "meeting"}, {"title", "纪要已生成"},
                                             {"createdAt", "2026-12-15 09:59:00"}});
    // The push makes the badge reload its count from the server, so without this the badge would
    // stay at 2 and never reach 3.
    control(QStringLiteral("push"), {{"userId", userId}, {"item", push.item->toJson().toJsonObject()}}); // the server has it too
    bus.publish(push);
    // Read without waiting: publishing runs through to the feed before it returns. Only the badge
    // needs a request of its own.
    EXPECT_EQ(module->feed().state().items[0].messageId, "new");
    ASSERT_TRUE(waitUntil([&] { return shell->sidebar()->meetingBadgeText() == "3"; }));

    // The sidebar entry opens the panel; "more" opens the page over the module.
    click(entry);
    ASSERT_NE(module->panel(), nullptr);
    EXPECT_EQ(module->panel()->rows().size(), 7);
    snapshot(window.get(), "shell_panel");
    ASSERT_TRUE(shell->openMessageCenter());
    auto *page = qobject_cast<MessageCenterPage *>(shell->messageCenterPage());
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(waitUntil([&] { return page->list()->messageIds().size() == 7; }));
    snapshot(window.get(), "shell_page");

    // Opening a meeting message marks it read and lands on the recordings.
    page->openMessage("a");
    auto nav = providers.read(shellNavIdProvider);
    ASSERT_TRUE(waitUntil([&] { return nav->state() == "meeting"; }));
    // The pushed message had raised the badge to 3. Reading message a brings it back to 2, leaving
    // c and the new one.
    ASSERT_TRUE(waitUntil([&] { return shell->sidebar()->meetingBadgeText() == "2"; }));

    ASSERT_TRUE(shell->openMessageCenter());
    // Fetched again because following the message left the earlier page, and the old pointer must
    // not be used for this one.
    page = qobject_cast<MessageCenterPage *>(shell->messageCenterPage());
    auto *back = page->findChild<VexoIconButton *>();
    ASSERT_NE(back, nullptr);
    click(back);
    ASSERT_TRUE(waitUntil([&] { return shell->messageCenterPage() == nullptr; }));
}

TEST_F(MessageCenterUiTest, ThePanelOpensBesideTheSidebarOnItsInnerSideInEitherDirection)
{
    seedRealisticInbox();
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(direction == Qt::LeftToRight ? "left-to-right" : "right-to-left");
        QPointer<NotificationPanel> panel = openPanelOnShell(direction);
        ASSERT_TRUE(panel);
        const ShellSidebar *bar = window->findChild<ShellSidebar *>();
        ASSERT_TRUE(bar);
        // Sidebar and rows sit in different parents, so both are mapped to the window before their
        // rectangles are compared.
        const QRect sidebar(bar->mapTo(window.get(), QPoint(0, 0)), bar->size());
        for (MessageCenterItemRow *row : panel->rows()) {
            const QRect shown(row->mapTo(window.get(), QPoint(0, 0)), row->size());
            EXPECT_FALSE(shown.intersects(sidebar)) << "row at " << shown.x() << " over the sidebar at " << sidebar.x()
                                                    << ".." << sidebar.right();
            // Beside it, not across the window.
            const int gap = direction == Qt::LeftToRight ? shown.left() - sidebar.right() : sidebar.left() - shown.right();
            EXPECT_LT(gap, 60);
        }
        panel->dismiss();
        // The module goes before the window with its shell, so the next direction starts with
        // nothing left over from this one.
        module.reset();
        window.reset();
    }
}

TEST_F(MessageCenterUiTest, TheSidebarHighlightFollowsWhatIsOnShowBackIncluded)
{
    seedRealisticInbox();
    DesktopShellPage *shell = showShell();
    SilentPushBus bus;
    SilentPushRouter router(providers, {});
    router.attach(bus);
    module = std::make_unique<MessageCenterModule>(providers, *shell, router);
    auto *entry = qobject_cast<ShellNavItem *>(shell->sidebar()->notificationsEntry());
    ASSERT_NE(entry, nullptr);
    // Lists every highlighted entry, the modules in sidebar order and the notifications entry
    // last, so a comparison also catches a highlight that should have gone.
    const auto selected = [&] {
        QStringList ids;
        for (ShellNavItem *item : shell->sidebar()->items()) {
            if (item->isSelected())
                ids << item->navId();
        }
        if (entry->isSelected())
            ids << QStringLiteral("notifications");
        return ids;
    };
    ASSERT_EQ(selected(), QStringList{"home"});

    // The panel is open over home: both show as they are.
    click(entry);
    QPointer<NotificationPanel> panel = module->panel();
    ASSERT_TRUE(panel);
    ASSERT_TRUE(waitUntil([&] { return panel->view() == NotificationPanel::View::list; }));
    EXPECT_EQ(selected(), (QStringList{"home", "notifications"}));

    // "More" closes the panel and puts the page over the module.
    VexoTextLink *more = nullptr;
    // The panel holds more than one kind of link, so the right one is found by its text in the
    // window's language.
    for (auto *link : panel->findChildren<VexoTextLink *>()) {
        if (link->text()->text() == S{}.commonMore())
            more = link;
    }
    ASSERT_NE(more, nullptr);
    click(more);
    // Both conditions belong together: the page must be there and the panel must really be gone,
    // not merely closing.
    ASSERT_TRUE(waitUntil([&] { return gone(panel) && shell->messageCenterPage() != nullptr; }));
    EXPECT_EQ(selected(), QStringList{"notifications"});

    // Back: the highlight returns to the module on show.
    auto *page = qobject_cast<MessageCenterPage *>(shell->messageCenterPage());
    ASSERT_NE(page, nullptr);
    auto *back = page->findChild<VexoIconButton *>();
    ASSERT_NE(back, nullptr);
    click(back);
    ASSERT_TRUE(waitUntil([&] { return shell->messageCenterPage() == nullptr; }));
    EXPECT_EQ(selected(), QStringList{"home"});

    // Leaving the page through another module's entry highlights that module alone.
    ASSERT_TRUE(shell->openMessageCenter());
    EXPECT_EQ(selected(), QStringList{"notifications"});
    // Only the click on the calendar entry is made. The page must close within that click, as the
    // next line checks it without waiting.
    for (ShellNavItem *item : shell->sidebar()->items()) {
        if (item->navId() == QLatin1String("calendar"))
            click(item);
    }
    EXPECT_EQ(shell->messageCenterPage(), nullptr);
    EXPECT_EQ(selected(), QStringList{"calendar"});
}

// Uses no gateway: only where the panel is placed and which theme it takes matter, so the inbox
// does not have to load.
TEST(MessageCenterOverlays, ThePanelGoesOnTheOverlayRootAndTakesItsTheme)
{
    // As in the app: the theme scope and the overlay root sit inside the host's window.
    QWidget window;
    window.resize(900, 600);
    auto *root = new QWidget(&window);
    root->setGeometry(window.rect());
    new VexoThemeScope(root, VexoTheme::build(VexoBrightness::dark, VexoThemeStyle::classic, nullptr));
    // Marks the inner widget as the place for overlays. Without it a panel might attach to the
    // window, which lies outside the dark theme scope.
    VexoOverlayRoot::mark(root);
    auto *layout = new QVBoxLayout(root);
    ProviderContainer providers;
    auto *shell = new DesktopShellPage(providers, root);
    layout->addWidget(shell);
    window.show();
    SilentPushRouter router(providers, {});
    MessageCenterModule module(providers, *shell, router);
    click(shell->sidebar()->notificationsEntry());
    ASSERT_NE(module.panel(), nullptr);
    // The parent decides both what the panel covers and where it finds its theme, so the dark
    // brightness checked next follows from it.
    EXPECT_EQ(module.panel()->parentWidget(), root);
    EXPECT_EQ(vexo::vexo(module.panel()->card()).brightness, VexoBrightness::dark);
}

// In a right-to-left window a Chinese or Latin message still reads left to right: its quotes and
// closing stop stay where its own words put them, as the same text set apart in its own
// direction draws.
TEST_F(MessageCenterUiTest, AMessagesTextReadsInItsOwnDirectionInARightToLeftPage)
{
    // Starts with a bracket and ends with a full stop, characters without a direction of their
    // own. In a right-to-left paragraph they would move to the other end, which makes a wrong
    // direction visible.
    const QString body = QStringLiteral("「产品周会」的纪要已整理完成。");
    const QString title = QStringLiteral("(Q4) 会议纪要");
    const QString isolated = QChar(0x2066) + body + QChar(0x2069); // a left-to-right isolate: drawn as written
    const QString isolatedTitle = QChar(0x2066) + title + QChar(0x2069);
    // The two messages share type, time and read state, so their rows may differ only in how title
    // and body are laid out.
    setInbox(QJsonArray{
        QJsonObject{{"messageId", "plain"}, {"type", "meeting"}, {"title", title}, {"body", body},
                    {"createdAt", "2026-12-15 09:00:00"}, {"readAt", "2026-12-15 09:10:00"}},
        QJsonObject{{"messageId", "isolated"}, {"type", "meeting"}, {"title", isolatedTitle}, {"body", isolated},
                    {"createdAt", "2026-12-15 09:00:00"}, {"readAt", "2026-12-15 09:10:00"}},
    });
    // An Arabic window loads Qt's own Arabic texts, which turn the application's direction, and so
    // every painter's first guess, to right to left.
    struct QtTextsOf
    {
        // The destructor puts the Chinese texts back even if an assertion leaves the test early.
        // The application's direction is global, so later tests would otherwise run right to left.
        explicit QtTextsOf(const QString &locale) { followQtTranslations(locale); }
        ~QtTextsOf() { followQtTranslations(QStringLiteral("zh_CN")); }
    } arabic(QStringLiteral("ar_AE"));
    QCoreApplication::processEvents();
    ASSERT_EQ(QGuiApplication::layoutDirection(), Qt::RightToLeft);
    makeWindow();
    window->setLayoutDirection(Qt::RightToLeft);
    MessageCenterPage *page = addPage();
    run(feed->load());
    ASSERT_EQ(page->view(), MessageCenterPage::View::list);
    MessageCenterList *list = page->list();
    ASSERT_TRUE(list->messageRect(QStringLiteral("isolated")).has_value());
    settle();
    const QRect plain = *list->messageRect(QStringLiteral("plain"));
    const QRect reference = *list->messageRect(QStringLiteral("isolated"));
    // Equal sizes come first, because pictures of different size would never be equal and the
    // comparison below would fail for the wrong reason.
    ASSERT_EQ(plain.size(), reference.size());
    // As the screen shows it: a grab into a picture draws left to right whatever the window's direction.
    list->viewport()->repaint();
    const QImage drawn = window->screen()->grabWindow(window->winId()).toImage();
    const qreal ratio = drawn.devicePixelRatio();
    const auto rowImage = [&](const QRect &r) {
        // The row's place is in viewport coordinates and the picture covers the window, so it is
        // mapped first. The picture is in device pixels: at a ratio of 2, a row at y 100 starts at
        // y 200.
        const QRect inWindow(list->viewport()->mapTo(window.get(), r.topLeft()), r.size());
        return drawn.copy(QRect(inWindow.topLeft() * ratio, inWindow.size() * ratio));
    };
    EXPECT_TRUE(rowImage(plain) == rowImage(reference))
        << "the message's title or text is drawn in the window's direction, not its own";
}

// The panel's heading keeps the same room from the start edge in either direction.
TEST_F(MessageCenterUiTest, ThePanelsHeadingKeepsItsStartMarginInEitherDirection)
{
    seedRealisticInbox();
    // Empty until the first pass, which measures left to right and sets the value the second pass
    // is compared with.
    std::optional<int> leftToRightGap;
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(direction == Qt::LeftToRight ? "left-to-right" : "right-to-left");
        QPointer<NotificationPanel> panel = openPanelOnShell(direction);
        ASSERT_TRUE(panel);
        VexoText *heading = nullptr;
        // Found by its text in the panel's current language, as the panel holds several texts of
        // the same type.
        for (VexoText *text : panel->findChildren<VexoText *>())
            if (text->text() == windowTexts(panel).shellNotifications())
                heading = text;
        ASSERT_TRUE(heading);
        QWidget *header = heading->parentWidget();
        // QRect::right() is the last column inside the rectangle, hence the extra 1. In a header
        // 300 wide, a heading at x 200 and 84 wide has its right at 283, which leaves a gap of 16.
        const int gap = direction == Qt::LeftToRight ? heading->x() : header->width() - heading->geometry().right() - 1;
        if (!leftToRightGap)
            leftToRightGap = gap;
        else
            EXPECT_EQ(gap, *leftToRightGap) << "the heading stands " << gap << " px from its start edge";
        panel->dismiss();
        module.reset();
        window.reset();
    }
}
