#include "tests/ui/meetings/recording_page_fixture.h"
#include "i18n/message_facility.h"
#include "i18n/messages_all.h"
#include "widgets/base/vexo_empty_state.h"
#include "widgets/base/vexo_text.h"

#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

using namespace vexo;
using vexo::test::kPageNow;
using vexo::test::kPageZone;
using vexo::test::RecordingPageUiTest;

TEST_F(RecordingPageUiTest, ShowsTheProcessingSectionThenTheTimeGroups)
{
    addRecording(QStringLiteral("old"), kPageNow.addDays(-60));
    addRecording(QStringLiteral("monday"), QDateTime(QDate(2026, 12, 14), QTime(9, 5), kPageZone));
    addRecording(QStringLiteral("run"), kPageNow.addSecs(-600), 0, QStringLiteral("TranscriptFailed"));
    RecordingPage *page = showPage();
    EXPECT_EQ(page->pageView(), QStringLiteral("master-detail"));
    QStringList shown;
    for (const RecordingListEntry &entry : page->listView()->entries()) {
        if (entry.kind == RecordingListEntry::Kind::label)
            shown << entry.label;
        else if (entry.kind == RecordingListEntry::Kind::meeting)
            shown << entry.item.meetingId + QLatin1Char(' ') + entry.dateText;
    }
    EXPECT_EQ(shown, (QStringList{QStringLiteral("正在处理"), QStringLiteral("run 今天 09:50"), QStringLiteral("本周"),
                                  QStringLiteral("monday 本周一 09:05"), QStringLiteral("更早"),
                                  QStringLiteral("old 10月18日 10:00")}));
    // The failed processing row offers its retry; the newest transcribed meeting is open.
    EXPECT_TRUE(page->listView()->keyRect(QStringLiteral("meeting-processing-action-run")));
    ASSERT_TRUE(page->state().activeMeeting());
    EXPECT_EQ(page->state().activeMeeting()->meetingId, QStringLiteral("monday"));
    EXPECT_TRUE(page->detailPane()->findChild<QWidget *>(QStringLiteral("meeting-detail-monday")));
}

TEST_F(RecordingPageUiTest, TappingARowOpensItsDetailButAProcessingRowDoesNot)
{
    addRecording(QStringLiteral("a"), kPageNow.addSecs(-3600));
    addRecording(QStringLiteral("b"), kPageNow.addSecs(-7200));
    addRecording(QStringLiteral("run"), kPageNow.addSecs(-60), 0, QStringLiteral("Transcribing"));
    RecordingPage *page = showPage();
    QSignalSpy opened(page, &RecordingPage::openMeetingDetail);
    click(page, QStringLiteral("meeting-card-b"));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().first().toString(), QStringLiteral("b"));
    click(page, QStringLiteral("meeting-card-b"));
    EXPECT_EQ(opened.size(), 1) << "the same meeting again is no new opening";
    click(page, QStringLiteral("meeting-card-run"));
    EXPECT_EQ(opened.size(), 1);
    EXPECT_EQ(page->state().activeMeeting()->meetingId, QStringLiteral("b"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(page->detailPane()->findChild<QWidget *>(QStringLiteral("meeting-detail-b")));
}

TEST_F(RecordingPageUiTest, ASilentFirstPageRefreshKeepsFurtherPagesAndTheScrollPosition)
{
    for (int i = 0; i < 35; ++i)
        addRecording(QStringLiteral("m%1").arg(i), kPageNow.addDays(-40).addSecs(3600 * i));
    RecordingPage *page = showPage(QSize(900, 500));
    // Scrolling to the end loads the second page.
    QScrollBar *bar = page->listView()->verticalScrollBar();
    bar->setValue(bar->maximum());
    vexo::test::waitUntil([page] { return page->state().pageId() == 2 && !page->state().loadingMore(); });
    ASSERT_EQ(page->state().meetings().size(), 35);
    QCoreApplication::processEvents();
    bar->setValue(bar->maximum() - 100);
    const int offset = bar->value();

    // A push makes the first page refresh silently, and one meeting of it was renamed meanwhile.
    meetings().find(userId, QStringLiteral("m30"))->title = QStringLiteral("Renamed");
    run(firstPage->refreshSilently());
    QCoreApplication::processEvents();
    EXPECT_EQ(page->state().meetings().size(), 35);
    EXPECT_EQ(page->state().pageId(), 2);
    EXPECT_EQ(bar->value(), offset);
    const qsizetype renamed = std::find_if(page->state().meetings().begin(), page->state().meetings().end(),
                                           [](const MeetingListItem &row) { return row.meetingId == QLatin1String("m30"); })
                              - page->state().meetings().begin();
    EXPECT_EQ(page->state().meetings().at(renamed).title, QStringLiteral("Renamed"));
}

// Each line of the empty state reads whole: the title on one line, the message wrapped at the
// state's text width, never one word a line.
TEST_F(RecordingPageUiTest, TheEmptyStatesTextsKeepTheirWidth)
{
    // In English the message is longer than a line of the state.
    MessageFacility english;
    ASSERT_TRUE(intl::initializeMessages(english, QStringLiteral("en_US")));
    english.setCurrentLocaleName(QStringLiteral("en_US"));
    messages = &english;
    RecordingPage *page = showPage();
    ASSERT_EQ(page->pageView(), QStringLiteral("meeting-records-empty"));
    auto *empty = page->findChild<VexoEmptyState *>(QStringLiteral("meeting-records-empty"));
    ASSERT_TRUE(empty);
    QCoreApplication::processEvents();
    for (VexoText *text : {empty->titleText(), empty->descriptionText()}) {
        ASSERT_TRUE(text);
        ASSERT_FALSE(text->text().isEmpty());
        const QFontMetrics metrics(text->font());
        const int natural = metrics.horizontalAdvance(text->text());
        // The state's lines are at most 360 wide; a label that kept its empty width is one word wide.
        EXPECT_GE(text->width(), std::min(natural, 300)) << text->text().toStdString();
        // And a text that wraps has every line on show.
        if (natural > text->width()) {
            EXPECT_GE(text->height(), text->heightForWidth(text->width())) << text->text().toStdString();
        }
    }
}

// The list's title shares its row with the add, filter and selection controls: in every language,
// in and out of the selection, it stays one line beside them, whole or cut with an ellipsis.
TEST_F(RecordingPageUiTest, TheListTitleStaysOneLineAndIsCutWithAnEllipsis)
{
    addRecording(QStringLiteral("a"), kPageNow.addSecs(-3600));
    for (const QString &locale : intl::deferredLibraries()) {
        SCOPED_TRACE(locale.toStdString());
        MessageFacility texts;
        ASSERT_TRUE(intl::initializeMessages(texts, locale));
        texts.setCurrentLocaleName(locale);
        messages = &texts;
        RecordingPage *page = showPage();
        ASSERT_EQ(page->pageView(), QStringLiteral("master-detail"));
        auto *title = page->findChild<VexoText *>(QStringLiteral("meeting-records-title"));
        ASSERT_TRUE(title);
        // A long title, as a catalogue of a wordier language could have it.
        const QString longTitle = title->text() + QLatin1Char(' ') + title->text() + QLatin1Char(' ') + title->text();
        for (const QString &text : {title->text(), longTitle}) {
            title->setText(text);
            for (const bool selecting : {false, true}) {
                if (page->state().selectionMode() != selecting)
                    page->state().toggleSelectionMode();
                QCoreApplication::processEvents();
                const QRect area = title->contentsRect();
                const QStringList drawn = title->drawnLines(area.size());
                ASSERT_EQ(drawn.size(), 1) << drawn.join(QLatin1Char('|')).toStdString();
                const QString line = drawn.first();
                EXPECT_LE(QFontMetricsF(title->font()).horizontalAdvance(line), area.width() + 0.5);
                if (line != text) {
                    EXPECT_TRUE(line.endsWith(QChar(0x2026))) << line.toStdString();
                }
                EXPECT_LT(title->height(), 2 * title->lineHeight()) << "room for one line only";
                // Nothing of the row lies under the title.
                const QRect titleRect(title->mapTo(window.get(), QPoint(0, 0)), title->size());
                for (const char *name : {"meeting-filter-trigger", "meeting-selection-toggle", "meeting-selection-done"}) {
                    for (QWidget *control : page->findChildren<QWidget *>(QString::fromLatin1(name))) {
                        if (control->isVisible()) {
                            const QRect r(control->mapTo(window.get(), QPoint(0, 0)), control->size());
                            EXPECT_FALSE(r.intersects(titleRect)) << name;
                        }
                    }
                }
            }
        }
        window.reset();
        messages = nullptr;
    }
}

// The selection is entered through the list icon and left through "Done", each pressed with the
// mouse where the user sees it; each control has a name of its own, so automation presses the one shown.
TEST_F(RecordingPageUiTest, DoneLeavesTheBatchSelectionItsTogglePressedWhereItShows)
{
    addRecording(QStringLiteral("a"), kPageNow.addSecs(-3600));
    addRecording(QStringLiteral("b"), kPageNow.addDays(-2));
    RecordingPage *page = showPage();
    ASSERT_EQ(page->pageView(), QStringLiteral("master-detail"));
    const auto only = [page](const char *name) {
        const QList<QWidget *> found = page->findChildren<QWidget *>(QString::fromLatin1(name));
        EXPECT_EQ(found.size(), 1) << name;
        return found.value(0);
    };
    QWidget *toggle = only("meeting-selection-toggle");
    QWidget *done = only("meeting-selection-done");
    ASSERT_TRUE(toggle && done);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(toggle->isVisible());
        EXPECT_FALSE(done->isVisible());
        QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->rect().center());
        ASSERT_TRUE(page->state().selectionMode());
        ASSERT_TRUE(done->isVisible());
        EXPECT_FALSE(toggle->isVisible());
        page->state().toggleSelectAll();
        ASSERT_FALSE(page->state().selectedMeetingIds().isEmpty());
        // The press lands where the window shows the button: no sibling lies over it.
        const QPoint centre = done->mapTo(window.get(), done->rect().center());
        EXPECT_EQ(window->childAt(centre), done) << window->childAt(centre)->metaObject()->className();
        QTest::mouseClick(done, Qt::LeftButton, {}, done->rect().center());
        EXPECT_FALSE(page->state().selectionMode());
        EXPECT_TRUE(page->state().selectedMeetingIds().isEmpty());
        EXPECT_TRUE(toggle->isVisible());
    }
}

TEST_F(RecordingPageUiTest, WithoutAnyRecordingTheEmptyStateOffersToRecord)
{
    RecordingPage *page = showPage();
    EXPECT_EQ(page->pageView(), QStringLiteral("meeting-records-empty"));
    QSignalSpy asked(page, &RecordingPage::startRecordingRequested);
    auto *record = page->findChild<QWidget *>(QStringLiteral("meeting-empty-start-recording"));
    ASSERT_TRUE(record);
    QTest::mouseClick(record, Qt::LeftButton, {}, record->rect().center());
    EXPECT_EQ(asked.size(), 1);

    // A meeting created elsewhere arrives by push and shows in the processing section.
    SilentPushEvent event;
    event.kind = QStringLiteral("meeting");
    event.action = QStringLiteral("created");
    event.params = {{"meetingId", "fresh"}, {"title", "Fresh"}, {"pipelineStatus", "Transcribing"}};
    bus.publish(event);
    QCoreApplication::processEvents();
    EXPECT_EQ(page->pageView(), QStringLiteral("master-detail"));
    EXPECT_TRUE(page->listView()->keyRect(QStringLiteral("meeting-card-fresh")));
}

namespace {

// Running imports as the audio import reports them.
class ListedUploads final : public RecordingUploadTaskSource
{
public:
    QList<RecordingUploadTask> list;
    QStringList calls;

    QList<RecordingUploadTask> tasks() const override { return list; }
    void cancel(const QString &id) override { calls << QStringLiteral("cancel ") + id; }
    void retry(const QString &id) override { calls << QStringLiteral("retry ") + id; }
};

} // namespace

TEST_F(RecordingPageUiTest, UploadRowsLeadTheProcessingSectionWithTheirActions)
{
    addRecording(QStringLiteral("t1"), kPageNow.addSecs(-3600));
    ListedUploads uploads;
    uploads.list = {{.id = QStringLiteral("u1"), .fileName = QStringLiteral("interview.m4a"), .createdAt = kPageNow,
                     .progress = 0.42, .phase = RecordingUploadPhase::uploading},
                    {.id = QStringLiteral("u2"), .fileName = QStringLiteral("call.mp3"), .createdAt = kPageNow,
                     .progress = 0, .phase = RecordingUploadPhase::failed}};
    RecordingPage *page = showPage(QSize(900, 640), &uploads);
    EXPECT_EQ(page->listView()->entries().first().label, QStringLiteral("正在处理"));
    EXPECT_TRUE(page->listView()->keyRect(QStringLiteral("meeting-upload-row-u1")));
    click(page, QStringLiteral("meeting-upload-cancel-u1"));
    click(page, QStringLiteral("meeting-upload-retry-u2"));
    click(page, QStringLiteral("meeting-upload-cancel-u2"));
    EXPECT_EQ(uploads.calls, (QStringList{"cancel u1", "retry u2", "cancel u2"}));
    // Another filter than every recording or processing shows no upload rows.
    run(page->state().selectFilter(RecordingListFilter::meeting));
    QCoreApplication::processEvents();
    EXPECT_FALSE(page->listView()->keyRect(QStringLiteral("meeting-upload-row-u1")));
}
