// The record page's transcript list after each kind of change of the live timeline: the list
// takes only the rows that changed, and still shows exactly what a whole rebuild would, with the
// same row heights and places. Offscreen, against the stand-in meeting service.

#include "pages/record/meeting_record_page.h"
#include "tests/core/recording/transcript_rows_text.h"
#include "tests/support/speaker_rename_session_fixture.h"
#include "tests/ui/record/record_dialog_support.h"
#include "widgets/base/window_texts.h"
#include "widgets/record/meeting_record_status_banners.h"

#include <QDir>
#include <QScrollBar>

#include <algorithm>
#include <cctype>
#include <functional>
#include <ostream>
#include <variant>

namespace vexo {
namespace {

using test::RecordDialogWindow;
using test::waitUntil;

// Feeds a recording session through its callbacks and checks the record page's transcript list
// against a second list filled in one go from the timeline's full model. The base fixture supplies
// the session, clock and texts, and this class sets a page over them in a window. One suite
// applies a table of changes, another saves pictures in both brightnesses, and a last test checks
// that stream notices scroll the list to its end. A change on the session is compared only after a
// redraw, or after the clock and the event loop have run.
class TranscriptRowsOverSessionTest : public test::SpeakerRenameSessionFixture
{
protected:
    void SetUp() override
    {
        test::SpeakerRenameSessionFixture::SetUp();
        window = std::make_unique<RecordDialogWindow>(brightness);
        new WindowTextsScope(window->window.get(), texts); // owned by the window
        window->window->resize(1180, 760);
        MeetingRecordPage::Environment environment;
        environment.session = session.get();
        environment.clock = &clock;
        // The tests start the recording themselves through startRecording(), so showing the page
        // must not do it.
        environment.startOnShow = false;
        page = new MeetingRecordPage(std::move(environment), window->window.get());
        window->fill(page);
    }
    void TearDown() override
    {
        // The page holds plain pointers to the session and the clock, so the window goes before
        // the base fixture takes its own things down.
        window.reset();
        test::SpeakerRenameSessionFixture::TearDown();
    }

    [[nodiscard]] const QList<MeetingSegment> &segments() const { return session->transcript().segments; }
    [[nodiscard]] QString segmentIdAt(int i) const { return segments().at(i).segmentId; }
    // Sends a partial: fixed text and a tail that may still change, with no end flag. An id
    // already in the transcript updates that sentence, a new one adds a sentence.
    void asr(const QString &id, const QString &fixed, const QString &tail = {}, std::optional<QString> speaker = std::nullopt)
    {
        BackMeetingAsrTextData p;
        p.segmentId = id;
        p.fixedText = fixed;
        p.tmpText = tail;
        p.speakerName = std::move(speaker);
        session->onAsrText(p);
    }
    // An end without any text, which takes the sentence out of the transcript instead of finishing
    // it.
    void blankEnd(const QString &id)
    {
        BackMeetingAsrTextData p;
        p.segmentId = id;
        p.isEnd = true;
        session->onAsrText(p);
    }
    // Names a speaker by default, unlike asr(), so completing a sentence opened by asr() also
    // brings it a speaker name.
    void complete(const QString &id, const QString &text, std::optional<QString> speaker = QStringLiteral("Cy"))
    {
        BackMeetingSegmentCompleteData p;
        p.segmentId = id;
        p.text = text;
        p.speakerName = std::move(speaker);
        session->onSegmentComplete(p);
    }
    // Two sentences from the stand-in and one still being spoken, shown once.
    bool startWithTranscript()
    {
        if (!startRecording() || !recordSegments(2))
            return false;
        asr(QStringLiteral("live-1"), QStringLiteral("Still"), QStringLiteral(" speaking"));
        redraw();
        // The changes below rely on this order: indexes 0 and 1 are the recorded sentences and the
        // last one is the open "live-1".
        return segments().size() == 3;
    }
    void redraw()
    {
        page->rebuild();
        RecordDialogWindow::settle();
    }
    // Works out the footer from the session's present state. The expected rows and the check for
    // leftover changes both need the footer the page used, or they would differ without any fault
    // in the list.
    [[nodiscard]] std::optional<TranscriptFooterNotice> footer() const
    {
        MeetingRecordSurfaceState state;
        state.transientFooterNotice = session->transientFooter();
        state.networkOffline = session->networkOffline();
        state.serviceUnavailable = session->serviceUnavailable();
        state.asrDegraded = session->asrDegraded();
        return meetingResolveTranscriptFooter(S::of(texts), state);
    }

    // Redraws, then compares the page's list with a list given the whole row list at once.
    void expectWholeRebuild(const char *step)
    {
        SCOPED_TRACE(step);
        redraw();
        MeetingTranscriptListView *list = page->transcriptList();
        const QList<TranscriptRow> whole = session->timeline().buildListModel(footer(), session->networkOffline(), segments());
        EXPECT_EQ(test::transcriptRowsText(list->rows()), test::transcriptRowsText(whole));
        // The page took every change through the session: nothing is left over.
        EXPECT_FALSE(session->takeTranscriptRows(footer(), session->networkOffline()));

        MeetingTranscriptListView fresh(window->window.get());
        // Row heights depend on the width the text wraps in, so the fresh list takes over the
        // padding and size. The end padding is what the row leaves free: a list 800 wide with
        // rowLeft 20 and rowWidth 760 gives 20.
        fresh.setPadding(list->rowLeft(), list->width() - list->rowLeft() - list->rowWidth(), 0);
        fresh.resize(list->size());
        fresh.setRows(whole, std::nullopt);
        // The loop below indexes both lists by row, so unequal sizes have to stop here. A fatal
        // failure leaves only this helper; the calling test goes on.
        ASSERT_EQ(list->rows().size(), whole.size());
        for (int row = 0; row < whole.size(); ++row) {
            EXPECT_EQ(list->rowHeight(row), fresh.rowHeight(row)) << "row " << row;
            EXPECT_EQ(list->rowTop(row), fresh.rowTop(row)) << "row " << row;
        }
        // segmentRect() of the page's list moves with its scroll position, while the fresh list
        // stands at the top. With a scroll of 120, a sentence shown at y 30 has to match y 150 in
        // the fresh list.
        const int scrolled = list->verticalScrollBar()->value();
        for (const MeetingSegment &segment : segments()) {
            const std::optional<QRect> shown = list->segmentRect(segment.segmentId);
            ASSERT_TRUE(shown) << segment.segmentId.toStdString();
            EXPECT_EQ(shown->translated(0, scrolled), fresh.segmentRect(segment.segmentId)) << segment.segmentId.toStdString();
        }
    }

    // Pictures of the list when VEXO_SHOT_DIR names a folder.
    void shot(const QString &name)
    {
        const QString folder = qEnvironmentVariable("VEXO_SHOT_DIR");
        if (folder.isEmpty())
            return;
        QDir().mkpath(folder);
        RecordDialogWindow::settle();
        // The suffix keeps the runs of the two brightnesses from overwriting each other's files,
        // as in "transcript-rows-offline-dark.png".
        const QString suffix = brightness == VexoBrightness::dark ? QStringLiteral("dark") : QStringLiteral("light");
        EXPECT_TRUE(page->grab().save(QDir(folder).filePath(name + QLatin1Char('-') + suffix + QStringLiteral(".png"))));
    }

    // Read once, when SetUp() builds the window, so a derived fixture has to set it in its
    // constructor.
    VexoBrightness brightness = VexoBrightness::light;
    std::unique_ptr<RecordDialogWindow> window;
    MeetingRecordPage *page = nullptr;
};

// The change table's functions take the test class, and the test class takes the change as its
// parameter. A reference needs no more than this declaration, which breaks the circle.
class TranscriptRowsChangeTest;

struct TranscriptRowsChange
{
    const char *name;
    std::function<void(TranscriptRowsChangeTest &)> apply;
};

// GoogleTest finds this by argument lookup and prints the name in its messages; without it a
// failure would show the struct's raw bytes.
void PrintTo(const TranscriptRowsChange &change, std::ostream *out)
{
    *out << change.name;
}

// The table's lambdas are not members, so the protected helpers they call are made public here and
// the session and page are reached through accessors.
class TranscriptRowsChangeTest : public TranscriptRowsOverSessionTest, public ::testing::WithParamInterface<TranscriptRowsChange>
{
public:
    // The fixture's helpers, for the table below.
    using TranscriptRowsOverSessionTest::asr;
    using TranscriptRowsOverSessionTest::blankEnd;
    using TranscriptRowsOverSessionTest::complete;
    using TranscriptRowsOverSessionTest::expectWholeRebuild;
    using TranscriptRowsOverSessionTest::segmentIdAt;
    using TranscriptRowsOverSessionTest::segments;
    MeetingRecordSession &liveSession() { return *session; }
    MeetingRecordPage &recordPage() { return *page; }
    bool waitFor(const std::function<bool()> &condition) { return waitUntil(condition); }
    void advanceMs(int ms) { advance(ms); }
};

// Each entry starts from the three sentences of startWithTranscript(), already compared once. An
// entry with several steps may compare between them, and the test compares again after the entry
// returns. An ASSERT inside a lambda ends that lambda only.
const TranscriptRowsChange kTranscriptRowsChanges[] = {
    {"a new sentence at the end", [](TranscriptRowsChangeTest &t) { t.asr(QStringLiteral("live-2"), QStringLiteral("Next one")); }},
    {"the streaming tail grows",
     [](TranscriptRowsChangeTest &t) {
         // The fixed text is the same as before, so only the tail changes.
         t.asr(QStringLiteral("live-1"), QStringLiteral("Still"), QStringLiteral(" speaking, and speaking on at length"));
     }},
    {"the last sentence completes",
     [](TranscriptRowsChangeTest &t) { t.complete(QStringLiteral("live-1"), QStringLiteral("Still speaking.")); }},
    {"a completion rewrites an older sentence",
     [](TranscriptRowsChangeTest &t) {
         t.complete(t.segmentIdAt(0), QStringLiteral("Rewritten by the server into a much longer sentence that has to wrap "
                                                    "over more than one line of the transcript column to show all of it."));
     }},
    {"a partial reopens an older sentence",
     [](TranscriptRowsChangeTest &t) { t.asr(t.segmentIdAt(0), t.segments().at(0).fixedText, QStringLiteral(" more")); }},
    {"a blank end removes a sentence in the middle", [](TranscriptRowsChangeTest &t) { t.blankEnd(t.segmentIdAt(1)); }},
    {"the last sentence is marked",
     [](TranscriptRowsChangeTest &t) {
         t.liveSession().markMoment();
         // Marking does not finish within the call, so the flag on the sentence is read only once
         // nothing is in flight.
         ASSERT_TRUE(t.waitFor([&] { return !t.liveSession().markInFlight(); }));
         ASSERT_TRUE(t.segments().last().isMark);
     }},
    {"the last sentence's speaker is renamed",
     [](TranscriptRowsChangeTest &t) {
         // The stand-in renames only sentences it transcribed itself.
         t.blankEnd(QStringLiteral("live-1"));
         // Comparing here makes the list take the removal first, so the rename reaches it as a
         // change of its own.
         t.expectWholeRebuild("the open sentence went");
         (void)t.liveSession().speakerRename().applyManualNameToLastSegment(QStringLiteral("Alice"));
         ASSERT_TRUE(t.waitFor([&] { return t.segments().last().speakerName == QStringLiteral("Alice"); }));
     }},
    {"the network drops",
     [](TranscriptRowsChangeTest &t) {
         t.liveSession().onConnectivityChanged(false);
         ASSERT_TRUE(t.liveSession().networkOffline());
     }},
    {"sentences arrive through a drop and its recovery",
     [](TranscriptRowsChangeTest &t) {
         t.liveSession().onConnectivityChanged(false);
         // Each comparison redraws, so the list takes the drop, the new sentence and the later
         // recovery in separate updates. Without these steps they would arrive as one.
         t.expectWholeRebuild("offline");
         t.asr(QStringLiteral("live-2"), QStringLiteral("Said while offline"));
         t.expectWholeRebuild("a sentence below the paused footer");
         t.asr(QStringLiteral("live-1"), QStringLiteral("Still speaking"), QStringLiteral(" on"));
         // Puts two seconds between the drop and the recovery on the fixture's clock.
         t.advanceMs(2'000);
         t.liveSession().onConnectivityChanged(true);
         ASSERT_TRUE(t.waitFor([&] { return !t.liveSession().networkOffline(); }));
         ASSERT_EQ(t.liveSession().timeline().notices().size(), 2);
     }},
    {"sentences arrive while the translation tab shows",
     [](TranscriptRowsChangeTest &t) {
         t.recordPage().selectTab(MeetingArtifactTab::translation);
         t.asr(QStringLiteral("live-2"), QStringLiteral("Heard on the other tab"));
         t.complete(t.segmentIdAt(0), QStringLiteral("Changed on the other tab"));
         // This rebuild runs while the other tab is selected. After the switch back, the
         // transcript list has to show both the added sentence and the rewritten one.
         t.recordPage().rebuild();
         t.recordPage().selectTab(MeetingArtifactTab::transcript);
     }},
    {"a transient footer comes and a sentence follows",
     [](TranscriptRowsChangeTest &t) {
         t.liveSession().showTransientFooter({QStringLiteral("Back again"), QStringLiteral("assets/icons/vexo/check.svg"), true});
         // The footer is in the list before the next sentence arrives, so that sentence is added
         // to a list that already ends in a footer row.
         t.expectWholeRebuild("the footer");
         t.asr(QStringLiteral("live-2"), QStringLiteral("After the footer"));
     }},
};

// A drop, sentences through it and the recovery, as the user sees the list afterwards.
class TranscriptRowsPicturesTest : public TranscriptRowsOverSessionTest, public ::testing::WithParamInterface<VexoBrightness>
{
protected:
    // GoogleTest sets the parameter before it constructs the fixture, so GetParam() already works
    // here, ahead of SetUp().
    TranscriptRowsPicturesTest() { brightness = GetParam(); }
};

TEST_P(TranscriptRowsPicturesTest, AfterADropAndItsRecovery)
{
    ASSERT_TRUE(startWithTranscript());
    session->onConnectivityChanged(false);
    asr(QStringLiteral("live-2"), QStringLiteral("Said while offline, shown below the paused notice"), {}, QStringLiteral("Cy"));
    expectWholeRebuild("offline");
    shot(QStringLiteral("transcript-rows-offline"));
    // "live-1" stands before "live-2", so this grows a sentence above the newest one while the
    // session is still offline.
    asr(QStringLiteral("live-1"), QStringLiteral("Still speaking"), QStringLiteral(" and going on after the drop"));
    advance(2'000);
    session->onConnectivityChanged(true);
    ASSERT_TRUE(waitUntil([&] { return !session->networkOffline(); }));
    asr(QStringLiteral("live-3"), QStringLiteral("The first sentence after the recovery"), {}, QStringLiteral("Cy"));
    expectWholeRebuild("recovered");
    shot(QStringLiteral("transcript-rows-recovered"));
}

INSTANTIATE_TEST_SUITE_P(Styles, TranscriptRowsPicturesTest, ::testing::Values(VexoBrightness::light, VexoBrightness::dark),
                         [](const ::testing::TestParamInfo<VexoBrightness> &info) {
                             return std::string(info.param == VexoBrightness::dark ? "dark" : "light");
                         });

TEST_P(TranscriptRowsChangeTest, TheListShowsWhatAWholeRebuildShows)
{
    ASSERT_TRUE(startWithTranscript());
    // Besides checking the start, this redraw takes all pending changes, so the second comparison
    // covers what the entry did after it.
    expectWholeRebuild("before the change");
    GetParam().apply(*this);
    expectWholeRebuild(GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(TimelineChanges, TranscriptRowsChangeTest, ::testing::ValuesIn(kTranscriptRowsChanges),
                         [](const ::testing::TestParamInfo<TranscriptRowsChange> &info) {
                             // GoogleTest does not accept spaces or punctuation in a parameter's
                             // name, so "the network drops" becomes "thenetworkdrops". Two entries
                             // that differ only in the dropped characters would clash.
                             std::string name;
                             for (const char *c = info.param.name; *c; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c)))
                                     name += *c;
                             return name;
                         });

// A drop, a recovery or a failed retry puts a notice into the transcript: the list goes to its end
// so that the notice shows whole, also when the reader had scrolled up.
TEST_F(TranscriptRowsOverSessionTest, ANoticeOfTheLiveStreamBringsTheTranscriptToItsEnd)
{
    ASSERT_TRUE(startRecording());
    // Enough sentences to overflow the viewport; the check on the scroll bar's maximum below
    // confirms it, since otherwise the list would always be at its end.
    for (int i = 0; i < 40; ++i) {
        const QString id = QStringLiteral("many-%1").arg(i);
        asr(id, QStringLiteral("Sentence %1 of a long meeting").arg(i));
        complete(id, QStringLiteral("Sentence %1 of a long meeting.").arg(i));
    }
    redraw();
    advance(400); // the sentences' own follow requests are done with
    RecordDialogWindow::settle();
    MeetingTranscriptListView *list = page->transcriptList();
    QScrollBar *bar = list->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum());
    ASSERT_TRUE(list->pinnedToBottom());
    // The last row's bottom edge in viewport coordinates: top 2000 plus height 60 less a scroll of
    // 1500 gives 560, which fits a viewport 600 high.
    const auto lastRowShowsWhole = [&] {
        const int last = int(list->rows().size()) - 1;
        return list->rowTop(last) + list->rowHeight(last) - bar->value() <= list->viewport()->height();
    };
    const auto notices = [&] {
        return std::count_if(list->rows().cbegin(), list->rows().cend(),
                             [](const TranscriptRow &row) { return std::holds_alternative<TranscriptFooterNotice>(row); });
    };
    // Each poll moves the fixture's clock by 20 ms, so that work timed on it can come due while
    // waiting. The scroll maximum is read afresh each time, because new rows change it.
    const auto atTheEnd = [&] {
        advance(20);
        RecordDialogWindow::settle();
        return bar->value() == bar->maximum() && lastRowShowsWhole();
    };

    session->onConnectivityChanged(false);
    ASSERT_TRUE(session->networkOffline());
    // The comma moves the clock first and then yields the comparison, so the wait ends as soon as
    // the list holds one notice row.
    ASSERT_TRUE(waitUntil([&] { return advance(20), notices() == 1; }, 3000));
    ASSERT_TRUE(std::holds_alternative<TranscriptFooterNotice>(list->rows().last()));
    EXPECT_TRUE(waitUntil(atTheEnd, 3000)) << "the paused footer after a drop";

    bar->setValue(0); // the reader scrolls back to the start of the meeting
    // If the list still counted as pinned, reaching the end later would say nothing about a reader
    // who had scrolled away.
    ASSERT_FALSE(list->pinnedToBottom());
    session->onConnectivityChanged(true);
    ASSERT_TRUE(waitUntil([&] { return !session->networkOffline(); }));
    ASSERT_TRUE(waitUntil([&] { return advance(20), notices() == 2; }, 3000)); // lost and restored, at the drop
    EXPECT_TRUE(waitUntil(atTheEnd, 3000)) << "the recovery notices";
    // Being at the end is not enough: the list must also count as pinned again after the reader's
    // scroll had released it.
    EXPECT_TRUE(list->pinnedToBottom());
}

} // namespace
} // namespace vexo
