/*
 * Drives a message center page through its feed and checks that the list redoes only what a change
 * touched. The fixture loads a fixed inbox into the feed. Its helpers then push a message, mark
 * one read or refresh from a changed server list, and let the event loop run so that the page
 * passes the change on. The parameterised test compares the order, unread marks and number of rows
 * measured with each case's expectation. The last two tests follow the section headings and a
 * change of language.
 */
#include "i18n/message_facility.h"
#include "pages/message_center/message_center_list.h"
#include "pages/message_center/message_center_page.h"
#include "services/message_center/message_center_feed.h"
#include "services/push/silent_push_bus.h"
#include "tests/net/message_center/message_center_test_support.h"
#include "tests/support/test_catalogue.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/window_texts.h"

#include <QScrollBar>
#include <QVBoxLayout>

#include <functional>
#include <ostream>

using namespace vexo;

namespace {

// Fixed clock for the page, so that 2026-12-15 is today, 2026-12-14 yesterday and 2026-11-02
// earlier, whenever the test runs.
const QDateTime kListNow = QDateTime::fromString(QStringLiteral("2026-12-15T10:00:00"), Qt::ISODate);

// An unread message has no readAt key at all. A read one counts as read at the moment it was
// created.
QJsonObject inboxMessage(const QString &id, const QString &createdAt, bool read = false)
{
    QJsonObject item{{"messageId", id}, {"type", "meeting"}, {"title", QStringLiteral("Title ") + id},
                     {"body", QStringLiteral("Body ") + id}, {"createdAt", createdAt}};
    if (read)
        item.insert("readAt", createdAt);
    return item;
}

// The message center page in a shown window, its feed loaded with two messages today, one
// yesterday and one earlier.
class MessageCenterListUpdateTest : public vexo::test::MessageCenterFixture
{
protected:
    // The page is built while the feed is still empty, so the rows arrive through the feed's
    // change as they do in use. The theme and text scopes are on the window before the page is
    // made in it.
    void SetUp() override
    {
        MessageCenterFixture::SetUp();
        setInbox(QJsonArray{inboxMessage("a", "2026-12-15 09:30:00"), inboxMessage("b", "2026-12-15 08:00:00", true),
                            inboxMessage("c", "2026-12-14 18:00:00"), inboxMessage("d", "2026-11-02 10:00:00", true)});
        window = std::make_unique<QWidget>();
        window->resize(1100, 720);
        new QVBoxLayout(window.get());
        new VexoThemeScope(window.get(), VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
        // The locale is chosen before the scope is made, so the first texts the page shows are
        // Chinese.
        facility.setCurrentLocaleName(QStringLiteral("zh_CN"));
        english.registerIn(facility);
        scope = new WindowTextsScope(window.get(), facility); // owned by the window
        feed = std::make_unique<MessageCenterFeed>(providers);
        MessageCenterPage::Callbacks callbacks;
        callbacks.now = [] { return kListNow; };
        page = new MessageCenterPage(*feed, std::move(callbacks), window.get());
        window->layout()->addWidget(page);
        window->show();
        run(feed->load());
        QCoreApplication::processEvents();
    }

    void TearDown() override
    {
        // The window goes first because its page was given a reference to the feed. The base
        // fixture, whose providers the feed was built on, comes last.
        window.reset();
        feed.reset();
        MessageCenterFixture::TearDown();
    }

    [[nodiscard]] MessageCenterList *list() const { return page->list(); }
    [[nodiscard]] QStringList shownIds() const { return list()->messageIds(); }
    // The section headings in the order shown.
    [[nodiscard]] QStringList shownSections() const { return list()->sectionTexts(); }
    // Rows measured to lay out what is shown now.
    [[nodiscard]] int measuredNow() const
    {
        (void)list()->contentHeight();
        // Asking for the height first brings the layout up to date, so the counter covers the
        // latest change. Callers compare two readings, since only the difference tells what one
        // change cost.
        return list()->rowsMeasured();
    }

public:
    // Public, like the two helpers below, because the lambdas in the list of cases call them from
    // outside the class.
    void markRead(const QString &id)
    {
        ASSERT_TRUE(run(feed->markRead(id)));
        QCoreApplication::processEvents();
    }

    // The server's list becomes items, and the page refreshes from it.
    void refreshFrom(const QJsonArray &items)
    {
        setInbox(items);
        run(feed->refresh());
        QCoreApplication::processEvents();
    }

    // Hands the event straight to the feed. The server's inbox is left as it was, so a refresh
    // afterwards brings back the server's list without the pushed change.
    void push(const QJsonObject &json)
    {
        SilentPushEvent event;
        event.kind = QStringLiteral("message");
        event.messageId = QStringLiteral("push-") + json.value("messageId").toString();
        event.item = MessageCenterItem::fromJson(QCborMap::fromJsonObject(json));
        feed->applyPush(event);
        QCoreApplication::processEvents();
    }

    // The month-day pattern puts the month first: 2 November becomes 11/2.
    const TestCatalogue english{QStringLiteral("en_US"),
                                            {{MessageKey::shellToday, QStringLiteral("Today")},
                                             {MessageKey::shellYesterday, QStringLiteral("Yesterday")},
                                             {MessageKey::messageCenterEarlier, QStringLiteral("Earlier")},
                                             {MessageKey::messageCenterMonthDay, QStringLiteral("{0}/{1}")}}};
    // Members are destroyed in reverse order, so the facility outlives the window whose scope was
    // given it, and the catalogue registered in it outlives the facility.
    MessageFacility facility;
    WindowTextsScope *scope = nullptr;
    std::unique_ptr<QWidget> window;
    std::unique_ptr<MessageCenterFeed> feed;
    MessageCenterPage *page = nullptr;
};

// One change to the loaded list a, b, c, d, and what must be shown after it.
struct ListChange
{
    const char *name;
    std::function<void(MessageCenterListUpdateTest &)> apply;
    QStringList order;  // the rows shown afterwards, top to bottom
    QStringList unread; // of those, the ones marked unread
    int measured;       // rows measured again: the new and changed ones, never the kept ones
};

// GoogleTest finds this by its name when it prints a parameter. Without it a failure would show
// the struct as raw bytes.
void PrintTo(const ListChange &change, std::ostream *os)
{
    *os << change.name;
}

class MessageCenterListChangeTest : public MessageCenterListUpdateTest,
                                    public ::testing::WithParamInterface<ListChange>
{
};

TEST_P(MessageCenterListChangeTest, KeepsTheRowsItDidNotChange)
{
    const ListChange &change = GetParam();
    ASSERT_EQ(shownIds(), (QStringList{"a", "b", "c", "d"}));
    // Taken after the first layout, so the rows measured for the initial list do not count against
    // the change.
    const int before = measuredNow();
    change.apply(*this);
    ASSERT_EQ(shownIds(), change.order);
    EXPECT_EQ(measuredNow() - before, change.measured);
    QStringList unread;
    for (const QString &id : shownIds()) {
        const MessageCenterItem *shown = list()->item(id);
        ASSERT_NE(shown, nullptr);
        if (!shown->isRead())
            unread << id;
        // Catches a row that was kept although its message changed, such as the renamed one still
        // showing its old title.
        EXPECT_EQ(shown->title, feed->item(id)->title);
        // Rows of a changed list are laid out at once, never left at no height.
        const std::optional<QRect> rect = list()->messageRect(id);
        ASSERT_TRUE(rect.has_value());
        EXPECT_GT(rect->height(), 0) << id.toStdString();
    }
    EXPECT_EQ(unread, change.unread);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, MessageCenterListChangeTest,
    ::testing::Values(
        ListChange{"NewMessageAtTheTop",
                   [](MessageCenterListUpdateTest &t) { t.push(inboxMessage("n", "2026-12-15 09:59:00")); },
                   {"n", "a", "b", "c", "d"}, {"n", "a", "c"}, 1},
        ListChange{"MarkedRead",
                   [](MessageCenterListUpdateTest &t) { t.markRead(QStringLiteral("c")); },
                   {"a", "b", "c", "d"}, {"a"}, 1},
        ListChange{"AnswerThatChangesNothing",
                   [](MessageCenterListUpdateTest &t) { t.push(inboxMessage("a", "2026-12-15 09:30:00")); },
                   {"a", "b", "c", "d"}, {"a", "c"}, 0},
        // It and its heading are new at the top; the heading it pushed down takes a row's top
        // padding instead of the list's; the messages it passes are not measured again.
        ListChange{"ChangedMessageMovesToTheTop",
                   [](MessageCenterListUpdateTest &t) {
                       // The date stays yesterday's, so it is the push and not createdAt that
                       // brings the message to the top. The three rows measured are the message,
                       // its heading and today's heading, which is no longer first.
                       QJsonObject renamed = inboxMessage("c", "2026-12-14 18:00:00");
                       renamed.insert("title", "Renamed");
                       t.push(renamed);
                   },
                   {"c", "a", "b", "d"}, {"c", "a"}, 3},
        ListChange{"RemovedOnTheServer",
                   [](MessageCenterListUpdateTest &t) {
                       // Today's section loses b but keeps a, so no heading comes, goes or changes
                       // place, and nothing is measured.
                       t.refreshFrom(QJsonArray{inboxMessage("a", "2026-12-15 09:30:00"),
                                                inboxMessage("c", "2026-12-14 18:00:00"),
                                                inboxMessage("d", "2026-11-02 10:00:00", true)});
                   },
                   {"a", "c", "d"}, {"a", "c"}, 0}),
    [](const ::testing::TestParamInfo<ListChange> &info) { return std::string(info.param.name); });

TEST_F(MessageCenterListUpdateTest, SectionsFollowTheRowsTheyHead)
{
    const S zh;
    ASSERT_EQ(shownSections(), (QStringList{zh.shellToday(), zh.shellYesterday(), zh.messageCenterEarlier()}));
    // Yesterday's only message moves to the top: its section goes, today's stays first.
    QJsonObject renamed = inboxMessage("c", "2026-12-15 09:45:00");
    // The new time moves c from yesterday into today, so it joins a and b under the heading
    // already there.
    push(renamed);
    EXPECT_EQ(shownIds(), (QStringList{"c", "a", "b", "d"}));
    EXPECT_EQ(shownSections(), (QStringList{zh.shellToday(), zh.messageCenterEarlier()}));
    // Everything from today goes: earlier becomes the first section.
    refreshFrom(QJsonArray{inboxMessage("d", "2026-11-02 10:00:00", true)});
    EXPECT_EQ(shownIds(), (QStringList{"d"}));
    EXPECT_EQ(shownSections(), (QStringList{zh.messageCenterEarlier()}));
}

TEST_F(MessageCenterListUpdateTest, ALanguageSwitchRewritesTheTextsOfTheRowsItKeeps)
{
    ASSERT_EQ(list()->timeText("d"), QStringLiteral("11月2日"));
    const int before = measuredNow();
    facility.setCurrentLocaleName(QStringLiteral("en_US"));
    scope->notifyChanged();
    QCoreApplication::processEvents();
    // The headings and dates change their words, but no row may be measured for it.
    EXPECT_EQ(measuredNow(), before) << "rows were laid out again for a change of words alone";
    EXPECT_EQ(list()->timeText("d"), QStringLiteral("11/2"));
    EXPECT_EQ(shownSections(), (QStringList{"Today", "Yesterday", "Earlier"}));
    // A change after the switch keeps the new language.
    push(inboxMessage("n", "2026-12-15 09:59:00"));
    // Today gains a message here, so the list is updated again after the switch. Texts cached in
    // the old language would come back at this point.
    EXPECT_EQ(shownSections(), (QStringList{"Today", "Yesterday", "Earlier"}));
    EXPECT_EQ(list()->timeText("d"), QStringLiteral("11/2"));
}

} // namespace
