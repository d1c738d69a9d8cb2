// "Open linked meeting" on a calendar entry in the main window as the app builds it: the meeting's
// own page goes over the calendar, and its back returns to the calendar as it was left.

#include "tests/ui/shell/signed_in_window_fixture.h"

#include "pages/calendar/calendar_entry_page.h"
#include "pages/calendar/calendar_page.h"
#include "pages/meeting_detail/meeting_detail_page.h"
#include "tools/gateway/calendar_state.h"
#include "tools/gateway/meeting_state.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/window_texts.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace {

class CalendarLinkedMeetingTest : public SignedInWindowFixture
{
protected:
    // Today's one schedule at the stand-in, linked to a recorded meeting of the signed-in user.
    void seed(const QString &scheduleId, const QString &meetingId, const QString &meetingTitle)
    {
        const QString userId = auth->session()->userId;
        gateway::MeetingState::Meeting meeting;
        meeting.meetingId = meetingId;
        meeting.userId = userId;
        meeting.title = meetingTitle;
        meeting.summaryStatus = 1;
        meeting.status = QStringLiteral("Completed");
        meeting.createdAt = QDateTime::currentDateTime().addSecs(-3600).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        gateway().areaState<gateway::MeetingState>().add(std::move(meeting));
        const QDateTime start(QDate::currentDate(), QTime(12, 0));
        auto &data = gateway().areaState<gateway::CalendarState>().of(userId, false);
        data.schedules = {QJsonObject{{"scheduleId", scheduleId},
                                      {"scheduleRuleId", QStringLiteral("rule-") + scheduleId},
                                      {"title", QStringLiteral("Weekly sync")},
                                      {"type", 1},
                                      {"startTime", double(start.toMSecsSinceEpoch())},
                                      {"endTime", double(start.addSecs(1800).toMSecsSinceEpoch())},
                                      {"status", 0},
                                      {"meetingSyncVal", QJsonObject{{"meetingId", meetingId}, {"meetingTitle", meetingTitle}}}}};
    }
    template<typename T = QWidget>
    T *visible(const QString &name = QString()) const
    {
        for (T *w : window->findChildren<T *>(name))
            if (w->isVisibleTo(window.get()))
                return w;
        return nullptr;
    }
    // The resources row of the linked meeting on the entry page shown.
    QWidget *linkedMeetingRow(const QString &title) const
    {
        for (QWidget *row : window->findChildren<QWidget *>(QStringLiteral("calendar-schedule-info-row"))) {
            if (!row->isVisibleTo(window.get()))
                continue;
            for (QLabel *label : row->findChildren<QLabel *>())
                if (label->text() == title)
                    return row;
        }
        return nullptr;
    }
    // The calendar on the schedule's entry page, with its linked meeting's row.
    QWidget *openEntry(const QString &scheduleId, const QString &meetingTitle)
    {
        context->providers().read(shellNavIdProvider)->setState(QStringLiteral("calendar"));
        const bool shown = waitUntil([&] {
            auto *entry = visible<CalendarEntryPage>();
            return entry && !entry->isLoading() && entry->schedule().scheduleId == scheduleId &&
                   linkedMeetingRow(meetingTitle);
        }, 8000);
        if (!shown) {
            ADD_FAILURE() << "the entry page of " << scheduleId.toStdString() << " shows no linked meeting";
            return nullptr;
        }
        return linkedMeetingRow(meetingTitle);
    }
};

} // namespace

namespace {

// Which way a chevron in picture points: the half of its ink's box that holds the arms' ends is
// taller than the half that holds the tip. Ink is what differs clearly from the corner's colour.
enum class Pointing { left, right, unknown };
Pointing chevronPointing(const QImage &picture)
{
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    const QColor ground = image.pixelColor(0, 0);
    const auto ink = [&](int x, int y) {
        const QColor c = image.pixelColor(x, y);
        return std::abs(c.lightness() - ground.lightness()) > 60;
    };
    int left = image.width(), right = -1;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (ink(x, y)) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    if (right - left < 4)
        return Pointing::unknown;
    const auto heightOf = [&](int from, int to) {
        int top = image.height(), bottom = -1;
        for (int x = from; x < to; ++x)
            for (int y = 0; y < image.height(); ++y)
                if (ink(x, y)) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        return bottom < 0 ? 0 : bottom - top + 1;
    };
    const int middle = (left + right + 1) / 2;
    const int leftHeight = heightOf(left, middle);
    const int rightHeight = heightOf(middle, right + 1);
    if (leftHeight == rightHeight)
        return Pointing::unknown;
    return leftHeight < rightHeight ? Pointing::left : Pointing::right;
}

// The icon of a back button as the window shows it.
Pointing shownPointing(QWidget *window, QWidget *button)
{
    auto *icon = button ? button->findChild<VexoIcon *>() : nullptr;
    if (!icon)
        return Pointing::unknown;
    const QRect box(icon->mapTo(window, QPoint(0, 0)), icon->size());
    return chevronPointing(window->grab(box).toImage());
}

const char *nameOf(Pointing pointing)
{
    return pointing == Pointing::left ? "left" : pointing == Pointing::right ? "right" : "nowhere";
}

} // namespace

TEST_F(CalendarLinkedMeetingTest, TheMeetingsPageGoesOverTheCalendarAndItsBackReturnsToIt)
{
    seed(QStringLiteral("sync-1"), QStringLiteral("m-linked"), QStringLiteral("Sprint planning"));
    QWidget *row = openEntry(QStringLiteral("sync-1"), QStringLiteral("Sprint planning"));
    ASSERT_TRUE(row);
    const QPointer<CalendarPage> calendar = visible<CalendarPage>();
    const QPointer<CalendarEntryPage> entry = visible<CalendarEntryPage>();
    ASSERT_TRUE(calendar && entry);
    click(row);

    ASSERT_TRUE(waitUntil([&] { return visible<MeetingDetailPage>() != nullptr; }));
    const QPointer<MeetingDetailPage> detail = visible<MeetingDetailPage>();
    EXPECT_EQ(detail->state().meetingId(), QStringLiteral("m-linked"));
    EXPECT_EQ(shell()->modulePage(), detail.data());
    // Over the calendar, not instead of it: the module stays what it was, built and hidden under it.
    EXPECT_EQ(context->providers().read(shellNavIdProvider)->state(), QStringLiteral("calendar"));
    EXPECT_EQ(shell()->currentNavId(), QStringLiteral("calendar"));
    ASSERT_TRUE(calendar);
    EXPECT_FALSE(calendar->isVisibleTo(window.get()));
    EXPECT_EQ(shell()->messageCenterPage(), nullptr);
    // The page of its own carries its title bar in the window's language, and loads the meeting.
    auto *title = visible<QLabel>(QStringLiteral("meeting-detail-title"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), windowTexts(window.get()).meetingDetailTitle());
    EXPECT_TRUE(waitUntil([&] { return detail && detail->state().detail().has_value(); }, 8000));
    const Pointing shown = shownPointing(window.get(), visible(QStringLiteral("meeting-detail-back")));
    EXPECT_EQ(shown, Pointing::left) << "the chevron points " << nameOf(shown);

    click(visible(QStringLiteral("meeting-detail-back")));
    ASSERT_TRUE(waitUntil([&] { return !detail; }));
    EXPECT_EQ(shell()->modulePage(), nullptr);
    // The same calendar is back with the same schedule open.
    ASSERT_TRUE(calendar);
    EXPECT_TRUE(calendar->isVisibleTo(window.get()));
    ASSERT_TRUE(entry);
    EXPECT_TRUE(entry->isVisibleTo(window.get()));
    EXPECT_EQ(entry->schedule().scheduleId, QStringLiteral("sync-1"));
    EXPECT_EQ(visible<CalendarPage>(), calendar.data());
}

// Another module taken from the sidebar takes the meeting's page away with the calendar.
TEST_F(CalendarLinkedMeetingTest, SwitchingModulesTakesTheMeetingsPageAway)
{
    seed(QStringLiteral("sync-2"), QStringLiteral("m-away"), QStringLiteral("Retro"));
    QWidget *row = openEntry(QStringLiteral("sync-2"), QStringLiteral("Retro"));
    ASSERT_TRUE(row);
    click(row);
    ASSERT_TRUE(waitUntil([&] { return visible<MeetingDetailPage>() != nullptr; }));
    const QPointer<MeetingDetailPage> detail = visible<MeetingDetailPage>();

    context->providers().read(shellNavIdProvider)->setState(QStringLiteral("translation"));
    EXPECT_TRUE(waitUntil([&] { return !detail; }));
    EXPECT_EQ(shell()->modulePage(), nullptr);
    EXPECT_EQ(shell()->currentNavId(), QStringLiteral("translation"));
}

// A linked meeting the server no longer has: its page says so, and its back returns to the calendar.
TEST_F(CalendarLinkedMeetingTest, AGoneMeetingsBackReturnsToTheCalendar)
{
    seed(QStringLiteral("sync-3"), QStringLiteral("m-kept"), QStringLiteral("Kickoff"));
    gateway().areaState<gateway::MeetingState>().remove(auth->session()->userId, QStringLiteral("m-kept"));
    QWidget *row = openEntry(QStringLiteral("sync-3"), QStringLiteral("Kickoff"));
    ASSERT_TRUE(row);
    const QPointer<CalendarPage> calendar = visible<CalendarPage>();
    click(row);
    ASSERT_TRUE(waitUntil([&] { return visible(QStringLiteral("meeting-detail-unavailable")) != nullptr; }, 8000));
    const QPointer<MeetingDetailPage> detail = visible<MeetingDetailPage>();
    QWidget *back = nullptr;
    for (VexoButton *button : visible(QStringLiteral("meeting-detail-unavailable"))->findChildren<VexoButton *>())
        if (button->label() == windowTexts(window.get()).meetingBackToRecords())
            back = button;
    ASSERT_TRUE(back);
    click(back);
    ASSERT_TRUE(waitUntil([&] { return !detail; }));
    ASSERT_TRUE(calendar);
    EXPECT_TRUE(calendar->isVisibleTo(window.get()));
}

// Right to left, the meeting page's back sits at the right edge and points right, off the page.
TEST_F(CalendarLinkedMeetingTest, RightToLeftTheMeetingPagesBackPointsToTheRightEdge)
{
    window->setLayoutDirection(Qt::RightToLeft);
    seed(QStringLiteral("sync-4"), QStringLiteral("m-rtl"), QStringLiteral("Design review"));
    QWidget *row = openEntry(QStringLiteral("sync-4"), QStringLiteral("Design review"));
    ASSERT_TRUE(row);
    click(row);
    ASSERT_TRUE(waitUntil([&] { return visible<MeetingDetailPage>() != nullptr; }));
    QWidget *back = visible(QStringLiteral("meeting-detail-back"));
    ASSERT_TRUE(back);
    QCoreApplication::processEvents();
    EXPECT_GT(back->mapTo(window.get(), back->rect().center()).x(), window->width() / 2);
    const Pointing shown = shownPointing(window.get(), back);
    EXPECT_EQ(shown, Pointing::right) << "the chevron points " << nameOf(shown);
}

// The other pages with a back of their own point it the same way right to left: the message center
// and the settings' way back home.
TEST_F(CalendarLinkedMeetingTest, RightToLeftEveryPagesBackPointsToTheRightEdge)
{
    window->setLayoutDirection(Qt::RightToLeft);
    const auto backIn = [](QWidget *page) -> QWidget * {
        if (!page)
            return nullptr;
        for (VexoIcon *icon : page->findChildren<VexoIcon *>())
            if (icon->asset() == VexoIcons::assetPath(QStringLiteral("back")) && icon->isVisible())
                return icon->parentWidget();
        return nullptr;
    };
    ASSERT_TRUE(shell()->openMessageCenter());
    ASSERT_TRUE(waitUntil([&] { return backIn(shell()->messageCenterPage()) != nullptr; }));
    QCoreApplication::processEvents();
    QWidget *back = backIn(shell()->messageCenterPage());
    EXPECT_GT(back->mapTo(window.get(), back->rect().center()).x(), window->width() / 2);
    Pointing shown = shownPointing(window.get(), back);
    EXPECT_EQ(shown, Pointing::right) << "the message center's back points " << nameOf(shown);
    shell()->closeRoute();

    home()->openSettings(AccountMenuKey::about);
    ASSERT_TRUE(waitUntil([&] { return home()->settingsPage() && home()->settingsPage()->isVisible(); }));
    auto *toHome = home()->settingsPage()->findChild<QWidget *>(QStringLiteral("settingsBackToHome"));
    ASSERT_TRUE(toHome);
    QCoreApplication::processEvents();
    EXPECT_GT(toHome->mapTo(window.get(), toHome->rect().center()).x(), window->width() / 2);
    shown = shownPointing(window.get(), toHome);
    EXPECT_EQ(shown, Pointing::right) << "the settings' way home points " << nameOf(shown);
}
