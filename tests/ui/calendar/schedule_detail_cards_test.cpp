/*
 * Checks the cards that show a schedule's resources, linked tasks and meeting brief, and the plain
 * functions that choose a file's size label and icon. The functions run over tables of inputs and
 * expected texts. The card tests share a fixture whose shown window carries zh-CN texts and a
 * light theme: they fill a data struct, add a card built from it to the window, then find child
 * widgets by object name to check what appears. Clicked links and meetings end in lambdas, so
 * nothing really opens.
 */
#include "i18n/app_localization_delegate.h"
#include "i18n/interface_locale.h"
#include "i18n/message_facility.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/window_texts.h"
#include "widgets/calendar/schedule_info_list_card.h"
#include "widgets/calendar/schedule_meeting_brief_card.h"
#include "widgets/calendar/schedule_resources_card.h"

#include <QCoreApplication>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

using namespace vexo;

namespace {

// Members are destroyed in reverse order, so the window and its cards go before the messages they
// were set up with.
class ScheduleDetailCardsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppLocalizationDelegate().load(messages, InterfaceLocale::fromSubtags(QStringLiteral("zh"), QStringLiteral("CN")));
        window = std::make_unique<QWidget>();
        window->resize(400, 800);
        new WindowTextsScope(window.get(), messages); // owned by window
        new VexoThemeScope(window.get(), VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
        new QVBoxLayout(window.get());
        // A child counts as visible only while its window is shown; without this, the check that
        // an empty task card is hidden would pass for any card.
        window->show();
    }
    // The layout makes the card a child of the window, which deletes it at the end. Running the
    // event loop once lets posted layout work happen before the test reads or clicks the card.
    template <typename T> T *add(T *widget)
    {
        window->layout()->addWidget(widget);
        QCoreApplication::processEvents();
        return widget;
    }
    [[nodiscard]] QStringList rowTitles(QWidget *card) const
    {
        QStringList titles;
        for (VexoText *text : card->findChildren<VexoText *>(QStringLiteral("calendar-schedule-info-title")))
            titles << text->text();
        return titles;
    }

    MessageFacility messages;
    std::unique_ptr<QWidget> window;
};

CalendarAttachment attachment(const QString &name, const QString &url, qint64 size = 0, const QString &type = {})
{
    CalendarAttachment file;
    file.name = name;
    file.url = url;
    file.size = size;
    file.type = type;
    return file;
}

} // namespace

TEST(ScheduleResources, FileSizesTakeOneDecimalAndNoUnitAboveMegabytes)
{
    // The unit is chosen before rounding: 1048575 is one byte short of a megabyte, so it stays in
    // KB and 1023.999 becomes 1024.0. 5000000 / 1048576 is about 4.77, shown as 4.8 MB. Zero and
    // negative sizes give an empty label.
    const std::pair<qint64, const char *> cases[] = {
        {0, ""},          {-5, ""},           {512, "512 B"},      {1023, "1023 B"}, {1024, "1.0 KB"},
        {1536, "1.5 KB"}, {1048575, "1024.0 KB"}, {1048576, "1.0 MB"}, {5000000, "4.8 MB"},
    };
    for (const auto &[bytes, label] : cases)
        EXPECT_EQ(fileSizeLabel(bytes), QString::fromLatin1(label)) << bytes;
}

TEST(ScheduleResources, AttachmentIconsFollowTheMediaTypeAsStored)
{
    // The part before the slash decides and case counts: image/pdf gets the album icon, while
    // IMAGE/PNG falls back to the file icon, as an empty type does.
    const std::pair<const char *, const char *> cases[] = {
        {"application/pdf", "filetype-file"}, {"image/png", "album"},        {"audio/mpeg", "filetype-recording"},
        {"video/mp4", "video-meet"},          {"text/plain", "filetype-file"}, {"", "filetype-file"},
        {"IMAGE/PNG", "filetype-file"},       {"image/pdf", "album"},
    };
    for (const auto &[type, icon] : cases)
        EXPECT_EQ(scheduleAttachmentIcon(QString::fromLatin1(type)),
                  QStringLiteral("assets/icons/vexo/%1.svg").arg(QString::fromLatin1(icon)))
            << type;
}

TEST_F(ScheduleDetailCardsTest, ResourcesListTheFirstThreeRowsInOrder)
{
    CalendarSchedule schedule;
    schedule.fileList = {attachment("agenda.pdf", "https://files.example.com/a.pdf", 1536), attachment("", "")};
    schedule.meetingSync = CalendarMeetingSync{.meetingId = "m1"};
    schedule.meetingUrl = "https://meet.example.com/x";
    auto *card = add(new ScheduleResourcesCard({.schedule = schedule}, window.get()));
    // Two files, the meeting records and the meeting link make four rows; the titles below are the
    // first three, so the meeting link is left out.
    EXPECT_EQ(card->collectedRows(), 4);
    const S zh = S::of(messages);
    EXPECT_EQ(rowTitles(card), (QStringList{"agenda.pdf", zh.calendarUntitledAttachment(), zh.calendarLinkMeetingRecords()}));
}

TEST_F(ScheduleDetailCardsTest, OnlyWebLinksLeaveAndMeetingsOpenThroughTheHost)
{
    struct Case
    {
        const char *url;
        bool opens;
    };
    const Case cases[] = {{"https://files.example.com/a.pdf", true},
                          {"http://files.example.com/a.pdf", true},
                          {"file:///etc/passwd", false},
                          {"javascript:alert(1)", false},
                          {"smb://server/share", false}};
    for (const Case &c : cases) {
        QList<QUrl> launched;
        QStringList meetings;
        CalendarSchedule schedule;
        schedule.fileList = {attachment("doc", QString::fromLatin1(c.url))};
        // The same in every case: its row must still reach the host after a click on a refused
        // link.
        schedule.meetingSync = CalendarMeetingSync{.meetingId = "m1", .meetingTitle = ""};
        auto *card = add(new ScheduleResourcesCard(
            {.schedule = schedule,
             .onOpenMeeting = [&](const QString &id, const QString &) { meetings << id; },
             .launcher = [&](const QUrl &url) {
                 launched << url;
                 return true;
             }},
            window.get()));
        const auto rows = card->findChildren<QWidget *>(QStringLiteral("calendar-schedule-info-row"));
        ASSERT_EQ(rows.size(), 2) << c.url;
        QTest::mouseClick(rows[0], Qt::LeftButton, {}, rows[0]->rect().center());
        QTest::mouseClick(rows[1], Qt::LeftButton, {}, rows[1]->rect().center());
        EXPECT_EQ(launched.size(), c.opens ? 1 : 0) << c.url;
        EXPECT_EQ(meetings, QStringList{"m1"}) << c.url;
        // The card's callbacks refer to launched and meetings, which end with this turn of the
        // loop, so the card has to go first.
        delete card;
    }
}

TEST_F(ScheduleDetailCardsTest, RelatedTasksShowThreeAndTickTheDoneOnes)
{
    QList<CalendarLinkedTask> tasks;
    // Task 1 has no title and takes the fallback text, task 2 has status 2 and gets the primary
    // tone of a done task, and task 3 is past the limit of three rows.
    for (int i = 0; i < 4; ++i) {
        CalendarLinkedTask task;
        task.taskId = QString::number(i);
        task.title = i == 1 ? QString() : QStringLiteral("Task %1").arg(i);
        task.status = i == 2 ? 2 : 0;
        tasks << task;
    }
    auto *card = add(new ScheduleRelatedTasksCard(tasks, window.get()));
    EXPECT_EQ(rowTitles(card), (QStringList{"Task 0", S::of(messages).calendarLinkedTaskFallback(), "Task 2"}));
    const auto titles = card->findChildren<VexoText *>(QStringLiteral("calendar-schedule-info-title"));
    ASSERT_EQ(titles.size(), 3);
    EXPECT_EQ(titles[2]->options().tone, VexoTextTone::primary);
    EXPECT_EQ(titles[0]->options().tone, VexoTextTone::secondary);
    auto *empty = add(new ScheduleRelatedTasksCard({}, window.get()));
    EXPECT_FALSE(empty->isVisible());
}

TEST_F(ScheduleDetailCardsTest, TheBriefShowsItsChecklistAloneOrNothingWithoutContent)
{
    CalendarMeetingBrief ready;
    ready.meetingBriefStatus = 2;
    auto *nothing = add(new ScheduleMeetingBriefCard({.brief = ready}, window.get()));
    EXPECT_TRUE(nothing->rendersNothing());
    auto *loading = add(new ScheduleMeetingBriefCard({.brief = ready, .loading = true}, window.get()));
    EXPECT_FALSE(loading->rendersNothing());
    EXPECT_TRUE(loading->findChild<QWidget *>(QStringLiteral("calendar-schedule-loading-bar")));

    CalendarMeetingBrief checklist;
    checklist.meetingBriefStatus = 1;
    checklist.items = {{"Read the notes", true}, {"Book the room", false}};
    CalendarFocusDeep deep;
    deep.summary = "Align on the plan";
    deep.riskActionList = {{"No time", ""}, {"No room", "Book early"}};
    // Given both a checklist and deep content, the card shows the two items and none of the risks.
    auto *list = add(new ScheduleMeetingBriefCard({.brief = checklist, .focusDeep = deep}, window.get()));
    EXPECT_EQ(list->findChildren<QWidget *>(QStringLiteral("calendar-schedule-brief-item")).size(), 2);
    EXPECT_TRUE(list->findChildren<QWidget *>(QStringLiteral("calendar-schedule-deep-risk")).isEmpty());

    // With no brief, the same deep content does appear. A risk with an empty action stands alone;
    // otherwise risk and action are joined by a dash.
    auto *withDeep = add(new ScheduleMeetingBriefCard({.focusDeep = deep}, window.get()));
    QStringList risks;
    for (VexoText *text : withDeep->findChildren<VexoText *>(QStringLiteral("calendar-schedule-deep-risk")))
        risks << text->text();
    EXPECT_EQ(risks, (QStringList{"No time", "No room — Book early"}));
}
