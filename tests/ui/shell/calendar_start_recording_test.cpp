// "Start recording" on a calendar entry in the main window as the app builds it: the consent, then a
// recording window opened with the schedule's id and its title as the window shows it.

#include "tests/ui/shell/signed_in_window_fixture.h"

#include "bootstrap/app_window_root.h"
#include "pages/calendar/calendar_entry_page.h"
#include "pages/calendar/calendar_page.h"
#include "services/recording/meeting_window_arguments.h"
#include "tests/support/in_memory_windows.h"
#include "tests/support/private_app_data_folder.h"
#include "tools/gateway/calendar_state.h"
#include "widgets/base/window_texts.h"

#include <gtest/gtest.h>

namespace {

class CalendarStartRecordingTest : public SignedInWindowFixture
{
protected:
    vexo::engine::WindowManager *windowManager() override
    {
        mainWindows = windows.manager(0);
        return mainWindows.get();
    }

    // Today's one schedule at the stand-in, for the signed-in user.
    void seedSchedule(const QString &id, const QString &title)
    {
        const QDateTime start(QDate::currentDate(), QTime(12, 0));
        auto &data = gateway().areaState<gateway::CalendarState>().of(auth->session()->userId, false);
        data.schedules = {QJsonObject{{"scheduleId", id},
                                      {"scheduleRuleId", QStringLiteral("rule-") + id},
                                      {"title", title},
                                      {"type", 1},
                                      {"startTime", double(start.toMSecsSinceEpoch())},
                                      {"endTime", double(start.addSecs(1800).toMSecsSinceEpoch())},
                                      {"status", 0}}};
    }
    QList<qint64> recordWindows() const
    {
        QList<qint64> found;
        for (const qint64 id : mainWindows->windowIds())
            if (windowKindOf(mainWindows->windowArguments(id)) == WindowKind::meetingRecord)
                found.append(id);
        return found;
    }
    template<typename T = QWidget>
    T *visible(const QString &name) const
    {
        for (T *w : window->findChildren<T *>(name))
            if (w->isVisibleTo(window.get()))
                return w;
        return nullptr;
    }

    // Opens the calendar on today's schedule, starts recording from its entry page and agrees to
    // the consent; the arguments the recording window was opened with.
    std::optional<MeetingWindowArguments> startRecordingFromTheCalendar(const QString &id)
    {
        context->providers().read(shellNavIdProvider)->setState(QStringLiteral("calendar"));
        EXPECT_TRUE(waitUntil([&] { return visible<CalendarPage>(QString()) != nullptr; }));
        const auto entryShown = [&] {
            auto *entry = visible<CalendarEntryPage>(QString());
            return entry && !entry->isLoading() && entry->schedule().scheduleId == id &&
                   visible(QStringLiteral("calendar-entry-start-recording"));
        };
        if (!waitUntil(entryShown, 8000)) {
            auto *entry = visible<CalendarEntryPage>(QString());
            ADD_FAILURE() << "the calendar's inspector shows no entry page for " << id.toStdString() << "; shown: "
                          << (entry ? entry->schedule().scheduleId.toStdString() : std::string("none"));
            return std::nullopt;
        }
        click(visible(QStringLiteral("calendar-entry-start-recording")));
        if (!waitUntil([&] { return visible(QStringLiteral("meeting-record-compliance-start")) != nullptr; })) {
            ADD_FAILURE() << "no consent was asked";
            return std::nullopt;
        }
        EXPECT_TRUE(recordWindows().isEmpty()) << "no window before the consent";
        click(visible(QStringLiteral("meeting-record-compliance-checkbox")));
        click(visible(QStringLiteral("meeting-record-compliance-start")));
        if (!waitUntil([&] { return !recordWindows().isEmpty(); })) {
            ADD_FAILURE() << "no recording window opened";
            return std::nullopt;
        }
        EXPECT_EQ(recordWindows().size(), 1);
        return MeetingWindowArguments::fromArguments(mainWindows->windowArguments(recordWindows().first()));
    }

    // Each case's calendar starts without the copy another case left on disk.
    test::PrivateAppDataFolder dataFolder;
    test::InMemoryWindows windows;
    std::unique_ptr<engine::WindowManager> mainWindows;
};

} // namespace

TEST_F(CalendarStartRecordingTest, TheRecordingWindowOpensWithTheSchedulesIdAndTitle)
{
    seedSchedule(QStringLiteral("rec-titled"), QStringLiteral("Design review"));
    const std::optional<MeetingWindowArguments> arguments = startRecordingFromTheCalendar(QStringLiteral("rec-titled"));
    ASSERT_TRUE(arguments);
    EXPECT_TRUE(arguments->isMeetingRecord);
    EXPECT_EQ(arguments->scheduleId, QStringLiteral("rec-titled"));
    EXPECT_EQ(arguments->scheduleTitle, QStringLiteral("Design review"));
}

// An untitled schedule's recording is titled as the calendar shows it, in the window's language.
TEST_F(CalendarStartRecordingTest, AnUntitledSchedulesRecordingTakesTheWindowsUntitledText)
{
    seedSchedule(QStringLiteral("rec-untitled"), QString());
    const std::optional<MeetingWindowArguments> arguments = startRecordingFromTheCalendar(QStringLiteral("rec-untitled"));
    ASSERT_TRUE(arguments);
    EXPECT_EQ(arguments->scheduleId, QStringLiteral("rec-untitled"));
    EXPECT_EQ(arguments->scheduleTitle, windowTexts(window.get()).calendarUntitledSchedule());
}
