/*
 * Drives the meeting detail page, and in places its transcript tab, share picker or template note
 * view alone, through real widgets and sent input events. A test writes JSON into the fixture's
 * shared snapshot with answer(), opens the page with openPage(), acts on it, and reads back
 * widgets, scroll places, pixels or build counters. The open page reads the same snapshot object,
 * so a second answer() followed by loadDetail(true) plays the part of a server poll. Canvas,
 * player and player services have to be set before openPage(), which reads them while it builds
 * the page. Waits run the Qt event loop, because rebuilds, parsing and animations can finish after
 * the call that started them.
 */
#include "app/app_context.h"
#include "common/preference_store.h"
#include "generated/l10n.h"
#include "i18n/message_facility.h"
#include "i18n/messages_all.h"
#include "pages/meeting_detail/meeting_detail_page.h"
#include "repository/local_data_cache.h"
#include "services/meeting/meeting_detail_audio.h"
#include "services/meeting/meeting_detail_notifier.h"
#include "services/meeting/meeting_detail_page_state.h"
#include "services/meeting/meeting_window_services.h"
#include "tests/support/desktop_url_catcher.h"
#include "tests/support/fake_audio_player.h"
#include "tests/support/painted_frames.h"
#include "tests/support/private_app_data_folder.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_canvas_background.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_selection.h"
#include "widgets/base/vexo_status.h"
#include "widgets/base/vexo_text.h"
#include "widgets/meetings/recording_filter_bar_scrollbar.h"
#include "widgets/base/vexo_virtual_list.h"
#include "widgets/base/vexo_selection_area.h"
#include "widgets/base/window_texts.h"
#include "widgets/meeting_detail/meeting_detail_audio_card.h"
#include "widgets/meeting_detail/meeting_detail_tab_strip.h"
#include "widgets/meeting_detail/meeting_detail_tab_views.h"
#include "widgets/meeting_detail/meeting_feedback_prompt.h"
#include "widgets/minutes/meeting_minutes_task_checkbox.h"
#include "widgets/minutes/meeting_minutes_tab.h"
#include "widgets/minutes/meeting_todo_row.h"
#include "widgets/meeting_detail/meeting_detail_realtime_tab.h"
#include "services/meeting/meeting_server_markdown_blocks.h"
#include "widgets/meeting_detail/meeting_template_note_block_list.h"
#include "widgets/meeting_detail/meeting_share_picker.h"
#include "widgets/meeting_detail/meeting_detail_transcript_tab.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QPaintEvent>
#include <QPointer>
#include <QMap>
#include <QScreen>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScrollArea>
#include <QPointingDevice>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTextDocumentFragment>
#include <QTest>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

namespace vexo {
namespace {

using namespace std::chrono_literals;

// The page over a holder whose snapshots the test writes; no server and no player.
class MeetingDetailPageUiTest : public ::testing::Test
{
protected:
    // Gives the test a bare light window. The layout is installed through its parent argument,
    // which is what lets openPage() and the tests add widgets through window->layout(). Tests that
    // need another style replace the window before they open a page.
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        window->resize(900, 700);
        new QVBoxLayout(window.get());
        new VexoThemeScope(window.get(), VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
    }

    // Sets what the next load returns. It assigns through the shared pointer instead of replacing
    // it, so a page that is already open sees the new content on its next loadDetail(). Nothing on
    // screen changes until that load runs.
    void answer(const char *json)
    {
        // The JSON takes the detour through CBOR because the snapshot's document is built from a
        // CBOR map. Text that fails to parse gives a null document and so an empty map, without
        // any error: a typo in a test's JSON shows up later as missing tabs or widgets.
        const QCborMap raw = QCborValue::fromJsonValue(QJsonDocument::fromJson(json).object()).toMap();
        *next = MeetingDetailSnapshot { json::WireDocument::fromCbor(raw), std::nullopt, false };
    }

    // Builds a page for meeting m1 over the fixture's snapshot, shows it and returns once its
    // first load is over. The window owns the page. Calling it twice on one window without
    // deleting the first page leaves two pages in it.
    MeetingDetailPage *openPage()
    {
        auto loader = std::make_shared<MeetingDetailSnapshotLoader>();
        // The loader captures this copy of the pointer, not the snapshot's value. Capturing the
        // value would freeze the first answer, and a reload could then bring nothing new.
        std::shared_ptr<MeetingDetailSnapshot> snapshot = next;
        // The snapshot is copied at the moment of the call, so an answer() written between two
        // loads is picked up by the second one. The meeting id passed in is ignored.
        loader->load = [snapshot](QString) -> QCoro::Task<MeetingDetailSnapshot> { co_return *snapshot; };
        MeetingDetailNotifier::Sources sources;
        sources.meetingId = QStringLiteral("m1");
        sources.loader = loader;
        // The notifier and the page state keep only a pointer to the fixture's texts, so the texts
        // have to outlive the page.
        sources.texts = &texts;
        sources.cache = std::make_unique<LocalDataCache>(dir.path());
        sources.userId = [] { return QStringLiteral("u-1"); };
        sources.isOffline = [] { return false; };
        MeetingDetailPageState::Sources page { QStringLiteral("m1"), std::make_shared<MeetingDetailNotifier>(std::move(sources)),
                                              nullptr, &texts, nullptr };
        MeetingDetailPage::Parts parts;
        parts.state = std::make_unique<MeetingDetailPageState>(std::move(page));
        // Without a player the page gets no audio part at all. playerServices is looked at only
        // inside this branch, so a test that wants the services' player must set player as well.
        if (player) {
            std::unique_ptr<MeetingAudioPlayerController> controller =
                playerServices ? playerServices->createAudioPlayerController()
                               : std::make_unique<MeetingAudioPlayerController>(std::make_unique<test::FakeAudioPlayer>(player));
            parts.audio = std::make_unique<MeetingDetailAudio>(
                std::move(controller),
                [](QString path) -> QCoro::Task<AudioUrlResult> { co_return AudioUrlResult { QStringLiteral("https://oss.test/") + path, std::nullopt }; });
        }
        auto *detailPage = new MeetingDetailPage(std::move(parts), {}, window.get());
        // With a canvas the page becomes the canvas's child; otherwise it goes straight into the
        // window's layout. onCanvas() therefore has to run before this method.
        if (canvas)
            canvas->setChild(detailPage);
        else
            window->layout()->addWidget(detailPage);
        // The window is shown before the first load, so what the load builds is built inside a
        // visible window with a real size.
        window->show();
        detailPage->state().start();
        // An EXPECT and not an ASSERT: gtest's ASSERT macros return without a value, which does
        // not compile in a method returning a pointer. After a timeout the test goes on with a
        // page that is still loading.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !detailPage->state().loading(); }, 5000));
        // Gives the event loop a turn after the load has ended, so that queued layout, deletion
        // and repaint work can run before the test looks at the page.
        QTest::qWait(10);
        return detailPage;
    }

    // A window in the style that paints its canvas the way the app's windows do.
    void onCanvas(VexoBrightness style)
    {
        // Assigning the new window destroys the previous one with everything in it, so pointers
        // into the old window are dead from here on. canvas is set again a few lines below and
        // must not be used in between.
        window = std::make_unique<QWidget>();
        window->resize(900, 700);
        new QVBoxLayout(window.get());
        new VexoThemeScope(window.get(), VexoTheme::build(style, VexoThemeStyle::classic, nullptr));
        // Owned by the window. The raw pointer in the fixture is what openPage() checks to decide
        // where the page goes.
        canvas = new VexoCanvasBackground(window.get());
        window->layout()->addWidget(canvas);
    }

    // The page's audio card on screen (a rebuild replaces it), or none.
    MeetingDetailAudioCard *shownAudioCard(const MeetingDetailPage &page) const
    {
        // Searches the whole page by object name, because a replaced card can still be a child
        // until its deferred deletion runs. Visibility up to the window tells the current card
        // from such a leftover.
        for (MeetingDetailAudioCard *card : page.findChildren<MeetingDetailAudioCard *>(QStringLiteral("meeting-audio-card"))) {
            if (card->isVisibleTo(window.get()))
                return card;
        }
        return nullptr;
    }

    // Object names of the tab buttons in strip order. The tests use the index of a name in this
    // list as the argument of selectTab().
    QStringList tabNames(const MeetingDetailPage &page) const
    {
        QStringList names;
        for (const VexoButton *button : page.tabStrip()->buttons())
            names.append(button->objectName());
        return names;
    }

    // Declared before the window on purpose of order: members are destroyed from last to first, so
    // the window and its page go before the texts, the cache folder and the snapshot they use.
    MessageFacility texts;
    // The folder behind the page's local data cache. It is new for each test, so no test reads
    // what another one cached.
    QTemporaryDir dir;
    // Shared with the loader of every page this fixture opens. It exists from the start, as
    // answer() and the failure cases write into it without a null check.
    std::shared_ptr<MeetingDetailSnapshot> next = std::make_shared<MeetingDetailSnapshot>();
    // Owns the widgets a test puts in it, the page included. Resetting it is how a test closes one
    // page before it opens another in a new style.
    std::unique_ptr<QWidget> window;
    // Not owning: it points into the window and has to be set back to null whenever the window is
    // reset by hand.
    VexoCanvasBackground *canvas = nullptr; // the page's ground when set
    // The test keeps this half of the fake player, to set how it behaves and to read the calls it
    // received in order.
    std::shared_ptr<test::FakeAudioPlayer::Shared> player; // when set, the page plays through it
    MeetingWindowServices *playerServices = nullptr; // when set, the player comes from the window's services
};

// Each reason the meeting cannot be shown gets its own picture and text; none of them is the
// network's unless the network failed.
TEST_F(MeetingDetailPageUiTest, EachFailureShowsItsOwnPictureAndText)
{
    const S s = S::of(texts);
    // The message is what the snapshot carries, the view the object name of the widget expected
    // for it. Both error views share one name, so the failure property below is what tells their
    // causes apart.
    const struct
    {
        const char *name;
        MeetingDetailFailure failure;
        QString message;
        const char *view;
    } cases[] = {
        {"not found", MeetingDetailFailure::notFound, s.meetingDetailLoadFailed(), "meeting-detail-unavailable"},
        {"offline", MeetingDetailFailure::offline, s.meetingDetailNetworkError(), "meeting-detail-error"},
        {"signed out", MeetingDetailFailure::signedOut, s.meetingSessionExpired(), "meeting-detail-error"},
        {"server failure", MeetingDetailFailure::serverFailure, s.meetingDetailServiceError(), "meeting-detail-error"},
        {"refused", MeetingDetailFailure::refused, QStringLiteral("会议不存在"), "meeting-detail-error"},
    };
    // Holds one string of icon assets for each case. A set drops duplicates, so five entries at
    // the end mean that no two causes drew the same icons.
    QSet<QString> pictures;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        *next = MeetingDetailSnapshot { std::nullopt, c.message, c.failure == MeetingDetailFailure::notFound, c.failure };
        // A new page for each case, built after the snapshot was written: the failure is met on
        // the first load, with no earlier content to fall back on.
        MeetingDetailPage *page = openPage();
        auto *view = page->findChild<QWidget *>(QLatin1String(c.view));
        ASSERT_NE(view, nullptr);
        EXPECT_TRUE(view->isVisibleTo(window.get()));
        QStringList shown;
        for (const VexoText *text : view->findChildren<VexoText *>())
            shown.append(text->text());
        // A meeting that is not found shows a title of its own, so its case looks for that title
        // instead of the snapshot's message.
        if (c.failure == MeetingDetailFailure::notFound) {
            EXPECT_TRUE(shown.contains(s.meetingUnavailableTitle())) << shown.join('|').toStdString();
        } else {
            EXPECT_TRUE(shown.contains(c.message)) << shown.join('|').toStdString();
            // The general load failure text belongs to the case of a meeting that is not found.
            // Seeing it here would mean the specific cause was lost on the way to the screen.
            EXPECT_FALSE(shown.contains(s.meetingDetailLoadFailed()));
            // The view carries the failure as a dynamic property with the enum's number, which
            // pins the cause even where two texts happen to read alike.
            EXPECT_EQ(view->property("vexoFailure").toInt(), static_cast<int>(c.failure));
        }
        QStringList icons;
        for (const VexoIcon *icon : view->findChildren<VexoIcon *>())
            icons.append(icon->asset());
        // The icons are joined before they are stored, so a view with several icons still counts
        // as a single picture.
        pictures.insert(icons.join(','));
        // The next case opens its page in the same window. Sending the deferred deletions right
        // away takes this page out of the layout first, so the two do not share the space.
        page->deleteLater();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_EQ(pictures.size(), 5) << "each cause its own picture";
}

// A note still generating when the page's wait ran out says so and offers to look again,
// instead of an endless "generating".
TEST_F(MeetingDetailPageUiTest, AStalledTemplateNoteOffersToCheckAgain)
{
    const S s = S::of(texts);
    MeetingTemplateNote note;
    note.noteId = 7;
    note.status = MeetingTemplateNoteStatus::pending;
    // Counts the clicks that reach the callback. The first round offers no button, so one is the
    // right total for both rounds.
    int checks = 0;
    // The same pending note is drawn twice and only the flag differs, so whatever differs on
    // screen comes from the flag.
    for (const bool stalled : {false, true}) {
        SCOPED_TRACE(stalled);
        // Builds the note view without a page around it. The callback refers to the local counter,
        // and the view is deleted within the round, before the counter goes away.
        QWidget *view = createMeetingTemplateNoteView({ .note = note, .stalled = stalled, .onCheckAgain = [&checks] { ++checks; } },
                                                      window.get());
        window->layout()->addWidget(view);
        window->show();
        QStringList shown;
        for (const VexoText *text : view->findChildren<VexoText *>())
            shown.append(text->text());
        // The two texts exclude each other: in the first round the generating text is there and
        // the other is not, in the second round it is the reverse.
        EXPECT_EQ(shown.contains(s.meetingTemplateGenerating()), !stalled);
        EXPECT_EQ(shown.contains(s.meetingTemplateTakingLong()), stalled);
        // The button's name is built from the note's id, here 7, so that several notes would not
        // share one name.
        auto *again = view->findChild<VexoButton *>(QStringLiteral("meeting-template-note-7-check-again"));
        EXPECT_EQ(again != nullptr, stalled);
        if (again) {
            EXPECT_EQ(again->label(), s.meetingReload());
            QTest::mouseClick(again, Qt::LeftButton, {}, again->rect().center());
        }
        // Deleted at once and not later: a deleted widget leaves its layout, so the second round
        // has the window to itself.
        delete view;
    }
    EXPECT_EQ(checks, 1);
}

// Checks which tabs a meeting gets and in what order, and that the selection is kept by the tab's
// key. The real-time tab stands second and the template note follows the minutes; insight,
// knowledge and translation appear although this JSON has no content for them.
TEST_F(MeetingDetailPageUiTest, TabsFollowTheMeetingsContent)
{
    // One segment, one real-time block and one finished template note. The note's id, 7, comes
    // back in its button's name and in its selection key.
    answer(R"({"meetingId": "m1", "title": "Weekly", "summaryStatus": 1, "status": "Completed",
        "segments": [{"segmentId": "s1", "text": "Hi", "startTime": 0, "endTime": 500}],
        "realtimeInterpretBlocks": [{"offsetMs": 0, "content": "**x**"}],
        "templateNotes": [{"noteId": 7, "templateId": "t", "templateName": "Sales", "status": "SUCCEEDED", "markdownContent": "# A"}]})");
    MeetingDetailPage *page = openPage();
    ASSERT_NE(page->tabStrip(), nullptr);
    EXPECT_EQ(tabNames(*page), (QStringList { "meeting-tab-standard-transcript", "meeting-tab-standard-realtimeInterpret",
                                              "meeting-tab-standard-minutes", "meeting-tab-template-7",
                                              "meeting-tab-standard-insight", "meeting-tab-standard-knowledge",
                                              "meeting-tab-standard-translation" }));
    // Without template management there is no add button.
    EXPECT_EQ(page->tabStrip()->addButton(), nullptr);
    // Indexes count from zero: 0 is the transcript, 1 real-time, 2 the minutes and 3 the template
    // note.
    page->selectTab(3);
    EXPECT_EQ(page->selectedTabKey(), QStringLiteral("template-7"));

    // A reload with the same tabs keeps the selected one.
    QCoro::waitFor(page->state().loadDetail(true));
    // Lets a rebuild queued by the reload take place, so the check after it sees the settled
    // selection and not the one from before.
    QTest::qWait(10);
    EXPECT_EQ(page->selectedTabKey(), QStringLiteral("template-7"));
}

// The real-time tab of a long meeting opens as a painted list on the page: no block becomes a
// widget, a block's time seeks the recording there, and the vote stands after the last block.
TEST_F(MeetingDetailPageUiTest, TheRealtimeTabOfALongMeetingIsOnePaintedList)
{
    // Block i starts at i seconds. Block 2 therefore starts at 2000 ms, which is the seek expected
    // at the end of the test.
    QJsonArray blocks;
    for (int i = 0; i < 3000; ++i)
        blocks.append(QJsonObject { { "offsetMs", i * 1000 }, { "content", QStringLiteral("**Block %1** agreed").arg(i) } });
    QJsonObject detail = QJsonDocument::fromJson(R"({"meetingId": "m1", "title": "Weekly", "summaryStatus": 1,
        "status": "Completed", "totalDuration": 3000000, "ossUrl": "quarn/meeting/u-1/a.wav",
        "segments": [{"segmentId": "s1", "text": "Hi", "startTime": 0, "endTime": 500}]})").object();
    // The blocks are inserted as JSON values, which spares the test from escaping three thousand
    // texts inside one literal.
    detail.insert(QStringLiteral("realtimeInterpretBlocks"), blocks);
    // The byte array is a temporary that lives to the end of this statement. answer() parses it
    // before it returns, so the pointer into it stays valid for as long as it is used.
    answer(QJsonDocument(detail).toJson().constData());
    // Set before openPage(), which gives the page its audio part only when a player is there.
    player = std::make_shared<test::FakeAudioPlayer::Shared>();
    MeetingDetailPage *page = openPage();
    page->selectTab(1);
    ASSERT_EQ(page->selectedTabKey(), QStringLiteral("standard-realtimeInterpret"));
    auto *list = window->findChild<MeetingDetailRealtimeTab *>(QStringLiteral("meeting-realtime-interpret-list"));
    ASSERT_NE(list, nullptr);
    // A row that is not laid out yet has an empty time rectangle, and the click below would then
    // land on a meaningless point.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->isVisible() && !list->timeRect(2).isEmpty(); }, 2000));
    EXPECT_EQ(list->blocks().size(), 3000);
    // Searched from the window down, so a text browser anywhere on the page would be found, not
    // just one inside the list.
    EXPECT_TRUE(window->findChildren<QTextBrowser *>().isEmpty()) << "blocks were built as widgets";
    // A tenth of the 3000 blocks. The bound leaves room for the rows in view and some around them,
    // while a list that prepared all its blocks would go far past it.
    EXPECT_LT(list->documentsMade(), 300);
    EXPECT_NE(list->trailingWidget(), nullptr) << "no vote after the blocks";
    // The rows are painted and have no widgets of their own, so the click goes to the viewport, at
    // a point in the viewport's coordinates.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->timeRect(2).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->calls.contains(QStringLiteral("seek 2000")); }, 2000))
        << player->calls.join(", ").toStdString();
}

// A long template note opens as one painted list on the page: no block becomes a widget, only the
// blocks in view are laid out, the end is reached by scrolling, and a drag's copy runs across blocks.
TEST_F(MeetingDetailPageUiTest, ALongTemplateNoteIsOnePaintedListOfItsBlocks)
{
    QString markdown;
    // Each section yields three blocks, as its two list items stay together in one. 1500 sections
    // make 4500 blocks, numbered 0 to 4499.
    const int sections = 1500;
    for (int i = 0; i < sections; ++i)
        markdown += QStringLiteral("## Part %1\n\nThe client confirmed the budget of quarter %1.\n\n- demo\n- quote\n\n").arg(i);
    QJsonObject note { { "noteId", 7 }, { "templateId", "t" }, { "templateName", "Sales" }, { "status", "SUCCEEDED" },
                       { "markdownContent", markdown } };
    QJsonObject detail = QJsonDocument::fromJson(R"({"meetingId": "m1", "title": "Weekly", "summaryStatus": 1,
        "status": "Completed", "segments": [{"segmentId": "s1", "text": "Hi", "startTime": 0, "endTime": 500}]})").object();
    detail.insert(QStringLiteral("templateNotes"), QJsonArray { note });
    answer(QJsonDocument(detail).toJson().constData());
    MeetingDetailPage *page = openPage();
    // Looked up by name, because the index of a template tab depends on which tabs stand before
    // it.
    const int tab = tabNames(*page).indexOf(QStringLiteral("meeting-tab-template-7"));
    ASSERT_GE(tab, 0);
    page->selectTab(tab);
    auto *list = window->findChild<MeetingTemplateNoteBlockList *>(QStringLiteral("meeting-template-note-blocks"));
    ASSERT_NE(list, nullptr);
    // A long note may still be parsing when its tab opens. Waiting for the first block's text
    // makes sure that there are rows to count and to read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->isVisible() && !list->shownText(0).isEmpty(); }, 2000));
    EXPECT_EQ(list->blocks().size(), 3 * sections) << "a heading, a paragraph and a list each";
    EXPECT_TRUE(window->findChildren<QTextBrowser *>().isEmpty()) << "the note was built as a widget";
    // Far below the 4500 blocks: opening the note may lay out what is in view and a margin, not
    // the whole note.
    EXPECT_LT(list->layoutsMade(), 300);
    EXPECT_EQ(list->shownText(0), QStringLiteral("Part 0"));
    EXPECT_EQ(list->shownText(1), QStringLiteral("The client confirmed the budget of quarter 0."));

    const int last = 3 * sections - 1;
    // The bar is sent to its end again on every poll, since its maximum can move as rows near the
    // end are measured. Setting it once could stop short of the last row.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
        return list->viewport()->rect().contains(list->rowRect(last));
    }, 2000)) << "the note's end is out of reach";
    // The counter runs on from the opening, so 600 covers the first screen and the jump to the end
    // together. Laying out the rows skipped by the jump would break it.
    EXPECT_LT(list->layoutsMade(), 600);
    // The last block is a whole list: its items come back as one text with a line break between
    // them and without their bullets.
    EXPECT_EQ(list->shownText(last), QStringLiteral("demo\nquote"));

    // A place is given by the row's key and an offset into its text. Offset 10 in block 1 ends
    // after "The client", which is ten characters long, and the two blocks are joined by a line
    // break.
    list->selectText({ QStringLiteral("0"), 0, 0 }, { QStringLiteral("1"), 0, 10 });
    EXPECT_EQ(list->selectedText(), QStringLiteral("Part 0\nThe client"));
}

// A note that is one huge list opens with only its first pieces laid out; the pieces stand right
// under one another, and the last item is reached by scrolling.
TEST_F(MeetingDetailPageUiTest, ANoteThatIsOneHugeListOpensPieceByPiece)
{
    // The heading is block 0, so the pieces of the list start at block 1. That is why the waits
    // and the row checks below look at rows 1 and 2.
    QString markdown = QStringLiteral("## Actions\n\n");
    const int items = 3000;
    // The items count from 1 as the written numbers do, so the last item's text carries the number
    // 3000.
    for (int i = 1; i <= items; ++i)
        markdown += QStringLiteral("%1. Follow up point %1 with the client\n").arg(i);
    QJsonObject note { { "noteId", 7 }, { "templateId", "t" }, { "templateName", "Sales" }, { "status", "SUCCEEDED" },
                       { "markdownContent", markdown } };
    QJsonObject detail = QJsonDocument::fromJson(R"({"meetingId": "m1", "title": "Weekly", "summaryStatus": 1,
        "status": "Completed", "segments": [{"segmentId": "s1", "text": "Hi", "startTime": 0, "endTime": 500}]})").object();
    detail.insert(QStringLiteral("templateNotes"), QJsonArray { note });
    answer(QJsonDocument(detail).toJson().constData());
    MeetingDetailPage *page = openPage();
    page->selectTab(tabNames(*page).indexOf(QStringLiteral("meeting-tab-template-7")));
    auto *list = window->findChild<MeetingTemplateNoteBlockList *>(QStringLiteral("meeting-template-note-blocks"));
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->isVisible() && !list->shownText(1).isEmpty(); }, 2000));
    // Proves that the list was cut up. With a piece size of 100, say, 3000 items would give 30
    // pieces, and the heading makes 31 blocks, one more than the quotient.
    ASSERT_GT(list->blocks().size(), items / kMeetingServerMarkdownPieceSize);
    EXPECT_LT(list->layoutsMade(), 30) << "the list was laid out whole";
    // QRect::bottom() is the last pixel row inside the rectangle, top plus height minus one. Two
    // rows that touch therefore differ by exactly one.
    EXPECT_EQ(list->rowRect(2).top(), list->rowRect(1).bottom() + 1) << "a gap between two pieces of one list";
    const int last = int(list->blocks().size()) - 1;
    // A piece may be taller than the view: its end is what comes into view.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // Repeated on each poll for the same reason as in a note of many blocks: measuring pieces
        // on the way can move the end of the range.
        list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
        return list->viewport()->rect().contains(list->rowRect(last).bottomLeft());
    }, 4000)) << "the note's end is out of reach";
    // The last piece can hold many items, so just the end of its text is compared, with the number
    // of the last item.
    EXPECT_TRUE(list->shownText(last).endsWith(QStringLiteral("Follow up point %1 with the client").arg(items)));
}

// A note that changes (a poll while it is rewritten) builds its tab again; the reader stays where
// they were in it, not at its top.
// A note short enough to parse at once, and one long enough to be parsed off the UI thread, whose
// rebuilt list has no rows until its parse lands.
class MeetingDetailNotePlaceTest : public MeetingDetailPageUiTest, public ::testing::WithParamInterface<int>
{
};

// Opens a note, scrolls to the top of a row near its middle, reloads it with another last
// paragraph and expects the same row at the top of the new list. The parameter is the number of
// sections, which decides whether the note is parsed at once or aside.
TEST_P(MeetingDetailNotePlaceTest, ATemplateNoteBuiltAgainKeepsItsScrollPlace)
{
    const int parts = GetParam();
    // Two answers from this lambda differ in the last paragraph alone, so the rows before it keep
    // their numbers and row numbers can be compared across the rebuild.
    const auto detailWith = [parts](const QString &ending) {
        QString markdown;
        for (int i = 0; i < parts; ++i)
            markdown += QStringLiteral("## Part %1\n\nThe client confirmed the budget of quarter %1.\n\n").arg(i);
        markdown += ending;
        QJsonObject note { { "noteId", 7 }, { "templateId", "t" }, { "templateName", "Sales" }, { "status", "SUCCEEDED" },
                           { "markdownContent", markdown } };
        QJsonObject detail = QJsonDocument::fromJson(R"({"meetingId": "m1", "title": "Weekly", "summaryStatus": 1,
            "status": "Completed", "segments": [{"segmentId": "s1", "text": "Hi", "startTime": 0, "endTime": 500}]})").object();
        detail.insert(QStringLiteral("templateNotes"), QJsonArray { note });
        return QJsonDocument(detail).toJson();
    };
    answer(detailWith(QStringLiteral("The end.")).constData());
    MeetingDetailPage *page = openPage();
    const int tab = tabNames(*page).indexOf(QStringLiteral("meeting-tab-template-7"));
    ASSERT_GE(tab, 0);
    page->selectTab(tab);
    // A guarded pointer, because the reload below may delete this list; it then reads as null
    // instead of dangling.
    QPointer<MeetingTemplateNoteBlockList> list =
        window->findChild<MeetingTemplateNoteBlockList *>(QStringLiteral("meeting-template-note-blocks"));
    ASSERT_NE(list, nullptr);
    // Asked straight after the tab is selected, before the event loop has run, while a parse moved
    // aside cannot have been taken up yet. With 300 sections the note is ready at once, with 800
    // it is still being parsed.
    EXPECT_EQ(list->isParsing(), parts > 300);
    // A range above zero needs rows in the list, so this wait also covers the parse that runs
    // aside.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->isVisible() && list->verticalScrollBar()->maximum() > 0; }, 2000));
    // At a row's very top: its place is that row, none of it scrolled by.
    list->verticalScrollBar()->setValue(list->rowTop(list->rowAtContentY(list->verticalScrollBar()->maximum() / 2)));
    QTest::qWait(10);
    const int place = list->verticalScrollBar()->value();
    // A place of zero would make the test meaningless: a list that jumps back to its top would
    // then pass.
    ASSERT_GT(place, 0);
    const int topRow = list->rowAtContentY(place);
    // The place is kept as a row and a distance into it. For a row that starts at 5000 and a bar
    // at 5012, say, the distance is 12; here the bar was set to a row's top.
    const int intoRow = place - list->rowTop(topRow);
    // Read before the reload, so that the growth of the counter shows a rebuild really happened
    // and the place was not kept simply by leaving the old list alone.
    const int builds = page->tabBuildCount();

    answer(detailWith(QStringLiteral("The end, rewritten.")).constData());
    QCoro::waitFor(page->state().loadDetail(true));
    QTest::qWait(10);
    EXPECT_GT(page->tabBuildCount(), builds) << "the changed note was not built again";
    auto *rebuilt = window->findChild<MeetingTemplateNoteBlockList *>(QStringLiteral("meeting-template-note-blocks"));
    ASSERT_NE(rebuilt, nullptr);
    // blocksShown() is the sign that the new list has its rows. Before that its scroll place says
    // nothing about where the reader ends up.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rebuilt->isVisible() && rebuilt->blocksShown(); }, 2000));
    QTest::qWait(10);
    // The rebuilt list has not measured every row yet: the same row stands at its top, not the
    // same pixel.
    const int now = rebuilt->verticalScrollBar()->value();
    EXPECT_GT(now, 0) << "the note went back to its top";
    EXPECT_EQ(rebuilt->rowAtContentY(now), topRow);
    EXPECT_EQ(now - rebuilt->rowTop(rebuilt->rowAtContentY(now)), intoRow);
    // The last block shows the rewritten text, so the place was kept over the new content and not
    // over the old.
    EXPECT_EQ(rebuilt->shownText(rebuilt->blocks().size() - 1), QStringLiteral("The end, rewritten."));
}

// One value on either side of the limit the test checks with parts > 300: the first is parsed at
// once, the second aside.
INSTANTIATE_TEST_SUITE_P(ShortAndParsedAside, MeetingDetailNotePlaceTest, ::testing::Values(300, 800));

// The share link's e-mail opens a new mail with no recipient, as RFC 6068 writes it: the meeting's title
// as subject, the link as body, spaces as %20.
TEST_F(MeetingDetailPageUiTest, TheShareLinksEmailOpensANewMailWithTheTitleAndTheLink)
{
    // The title holds a space and characters outside ASCII, so the subject is right only if it was
    // percent-encoded as UTF-8.
    answer(R"({"meetingId": "m1", "title": "产品 周会", "summaryStatus": 1, "status": "Completed",
        "segments": [{"segmentId": "s1", "text": "Hi", "startTime": 0, "endTime": 500}]})");
    MeetingDetailPage *page = openPage();
    // Set up before the click, so that it is in place when the mail address is opened; the address
    // is then read from its list of urls.
    test::DesktopUrlCatcher mail(QStringLiteral("mailto"));
    // The link has a query of its own. Were its ampersand left as it is in the mail address, the
    // body would end before it and "x=1" would become a separate field.
    const QString link = QStringLiteral("https://share.vexo.test/s/a1?from=mail&x=1");
    // The state's signal is raised by hand, which leads straight to the share dialog without
    // asking a server for a link.
    emit page->state().shareLinkReady(link);
    VexoButton *email = nullptr;
    // The assignment inside the condition is intended: each poll looks the button up again, and
    // the pointer is set by the time the wait succeeds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (email = window->findChild<VexoButton *>(QStringLiteral("vexo-link-share-email"))); }, 2000));
    QTest::mouseClick(email, Qt::LeftButton, {}, email->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !mail.urls.isEmpty(); }, 2000)) << "no mail was opened";
    const QUrl url = mail.urls.first();
    // In a mailto address the path is the recipient, so an empty path leaves the choice to the
    // reader.
    EXPECT_TRUE(url.path().isEmpty()) << "no recipient";
    const QUrlQuery query(url);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded), QStringLiteral("产品 周会"));
    // Compared with the complete link, so a body cut off at the ampersand fails here.
    EXPECT_EQ(query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded), link);
    // QUrlQuery does not read a plus sign as a space. The encoded form is checked as well, since
    // mail programs may show a plus literally.
    EXPECT_TRUE(url.toString(QUrl::FullyEncoded).contains(QLatin1String("%20"))) << url.toString().toStdString();
}

// The speaker's name and the pencil after it are one link: a click on either edits the speaker. Clicks are
// sent where they land, to the widget under the point, as the window would.
TEST_F(MeetingDetailPageUiTest, ThePencilAfterASpeakerEditsItLikeTheName)
{
    int edits = 0;
    // The transcript tab is built on its own here; its inputs replace the page and the audio that
    // would otherwise feed it.
    MeetingDetailTranscriptTab::Inputs inputs;
    MeetingTranscriptSegment segment;
    segment.segmentId = QStringLiteral("s1");
    segment.text = QStringLiteral("Hi");
    segment.endTime = 500;
    inputs.segments = {segment};
    inputs.onEditSpeaker = [&](const MeetingTranscriptSegment &) { ++edits; };
    auto *view = new MeetingDetailTranscriptTab(std::move(inputs), window.get());
    window->layout()->addWidget(view);
    window->show();
    QTest::qWait(10);
    // Clicks the way the window would deliver it: childAt() names the widget under the point. It
    // has to be null, as a row has no child widgets, and so the click belongs to the viewport.
    const auto clickAt = [view](const QPoint &at) {
        QWidget *target = view->viewport()->childAt(at);
        EXPECT_EQ(target, nullptr) << "a row is painted, not a tree of widgets";
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    };
    const QRect pencil = view->pencilRect(0);
    // An empty rectangle would put its centre outside the pencil, and the click would then prove
    // nothing.
    ASSERT_FALSE(pencil.isEmpty());
    clickAt(pencil.center());
    EXPECT_EQ(edits, 1) << "the pencil did nothing";
    const QRect speaker = view->speakerRect(0);
    // The link's area includes the pencil. The second click therefore needs a point that is
    // clearly on the name.
    ASSERT_TRUE(speaker.contains(pencil));
    // Two pixels from the left edge, at the far end from the pencil, which comes after the name.
    clickAt(QPoint(speaker.left() + 2, speaker.center().y()));
    EXPECT_EQ(edits, 2);
    // The text beside them is text to select, not a link.
    const QRect row = view->rowRect(0);
    // Near the row's lower edge, where its text stands below the speaker line. The count has to
    // stay at 2.
    clickAt(QPoint(row.left() + 2, row.bottom() - 4));
    EXPECT_EQ(edits, 2);
}

// From the keyboard alone: the arrows move through the rows (bringing them into view), Enter plays
// the row in focus and F2 edits its speaker; the row in focus is what assistive technology reads.
TEST_F(MeetingDetailPageUiTest, TheKeyboardMovesThroughTheRowsPlaysThemAndEditsTheirSpeakers)
{
    // Row i runs from i seconds to 900 ms later and has its own speaker and text, so a callback or
    // a read-out names exactly one row.
    QList<MeetingTranscriptSegment> segments;
    for (int i = 0; i < 40; ++i) {
        MeetingTranscriptSegment segment;
        segment.segmentId = QStringLiteral("s%1").arg(i);
        segment.text = QStringLiteral("Sentence %1").arg(i);
        segment.speakerName = QStringLiteral("Speaker %1").arg(i);
        segment.startTime = i * 1000;
        segment.endTime = i * 1000 + 900;
        segments.append(segment);
    }
    QList<std::pair<qint64, qint64>> played;
    QStringList edited;
    // Built without a page. The callbacks record what they receive in local lists, which the
    // checks compare after each key.
    auto *view = new MeetingDetailTranscriptTab({ .segments = segments, .canPlay = true, .duration = 60s,
                                             .onTogglePlayback = [&](qint64 start, qint64 end) { played.append({start, end}); },
                                             .onEditSpeaker = [&](const MeetingTranscriptSegment &s) { edited.append(s.segmentId); } },
                                           window.get());
    window->layout()->addWidget(view);
    window->show();
    // Key handling depends on focus, so the window has to be on screen before the view asks for
    // it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    view->setFocus();
    // Nothing has the focus at first, so the first Down enters at row 0 and the second one moves
    // on to row 1.
    QTest::keyClick(view, Qt::Key_Down);
    EXPECT_EQ(view->focusedRow(), 0);
    QTest::keyClick(view, Qt::Key_Down);
    QTest::keyClick(view, Qt::Key_Return);
    ASSERT_EQ(played.size(), 1);
    // Row 1 starts at 1000 ms and ends at 1900 ms. The callback gets both ends of the sentence,
    // not just its start.
    EXPECT_EQ(played.first(), std::make_pair(qint64(1000), qint64(1900)));
    QTest::keyClick(view, Qt::Key_F2);
    // F2 passes on the segment of the focused row, the same one that Enter has just played.
    EXPECT_EQ(edited, QStringList { QStringLiteral("s1") });
    EXPECT_TRUE(view->accessibleName().contains(QStringLiteral("Speaker 1")));
    EXPECT_TRUE(view->accessibleName().contains(QStringLiteral("Sentence 1")));
    // Jumps over rows that were out of view; the next checks make sure that the view scrolled
    // along with the focus.
    QTest::keyClick(view, Qt::Key_End);
    EXPECT_EQ(view->focusedRow(), 39);
    EXPECT_TRUE(view->rowRect(39).intersects(view->viewport()->rect())) << "the row in focus is out of view";
    EXPECT_GT(view->verticalScrollBar()->value(), 0);
    // While playback cannot start, Enter plays nothing.
    view->setCanPlay(false);
    // The focus is still on row 39, so it is the switched-off playback that stops Enter. The list
    // keeps its single entry.
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_EQ(played.size(), 1);
}

// Checks two tabs that cannot show their content. The insight is reported as still being made and
// shows its processing view; the minutes hold a number where details belong and show their failure
// view. The transcript next to them still works.
TEST_F(MeetingDetailPageUiTest, ATabStillGeneratingShowsItsProcessingViewAndAMalformedMinutesTabFails)
{
    answer(R"({"meetingId": "m1", "summaryStatus": 1, "status": "Completed", "aiInsight": "Transcribing",
        "segments": [{"segmentId": "s1", "text": "Hi"}], "detailedSummary": {"detailedSummary": {"detailInfo": 5}}})");
    MeetingDetailPage *page = openPage();
    // There are no real-time blocks in this answer, so the minutes stand at index 1 and the
    // insight at index 2.
    page->selectTab(1);
    ASSERT_NE(page->tabContent(), nullptr);
    EXPECT_EQ(page->tabContent()->objectName(), QStringLiteral("meeting-minutes-failed"));
    page->selectTab(2);
    EXPECT_EQ(page->tabContent()->objectName(), QStringLiteral("meeting-insight-processing"));
    page->selectTab(0);
    // Coming back to a good tab after two broken ones shows that a failure stays within its own
    // tab.
    EXPECT_NE(page->transcriptView(), nullptr);
}

// Row i covers i*1000 to i*1000+900 ms, which leaves a gap of 100 ms before the next row. The text
// is repeated eight times to make the rows long, so that forty of them need scrolling.
MeetingTranscriptSegment followRow(int i)
{
    MeetingTranscriptSegment segment;
    segment.segmentId = QStringLiteral("s%1").arg(i);
    segment.text = QStringLiteral("Sentence %1 ").arg(i).repeated(8);
    segment.startTime = i * 1000;
    segment.endTime = i * 1000 + 900;
    return segment;
}

// A playing state at the given position. The length of 60'000 ms agrees with the 60 seconds the
// tabs in these tests are built with.
MeetingAudioState playingAt(qint64 ms)
{
    return { MeetingAudioPhase::playing, ms, 60'000, std::nullopt };
}

// Playback moves the highlight row by row and scrolls only when the active sentence changes.
TEST_F(MeetingDetailPageUiTest, TheTranscriptFollowsPlaybackWithoutPullingTheUserBack)
{
    QList<MeetingTranscriptSegment> segments;
    for (int i = 0; i < 40; ++i)
        segments.append(followRow(i));
    auto *view = new MeetingDetailTranscriptTab({ .segments = segments, .canPlay = true, .duration = 60s }, window.get());
    window->layout()->addWidget(view);
    window->show();
    QTest::qWait(20);
    QScrollBar *bar = view->verticalScrollBar();
    // Without a range to scroll in, the checks on following the playback would all compare zero
    // with zero.
    ASSERT_GT(bar->maximum(), 0);

    // 20'100 ms lies in row 20, which runs from 20'000 to 20'900 ms.
    view->setAudioState(playingAt(20'100));
    EXPECT_TRUE(view->isRowActive(20));
    EXPECT_FALSE(view->isRowActive(19));
    const int followed = bar->value();
    EXPECT_GT(followed, 0);
    // Row 5 is far from the playing rows. Its restyle count is the measure of whether a position
    // update touches rows it has no business with.
    const int restyles = view->rowRestyleCount(5);

    bar->setValue(0); // the user scrolls away while the same sentence plays
    // 20'500 ms is still within row 20. The active sentence is the same, so the view must leave
    // the bar where the user put it.
    view->setAudioState(playingAt(20'500));
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(view->rowRestyleCount(5), restyles); // rows whose look stays are not touched

    // Exactly the start of row 21: a sentence counts as active from its very first millisecond.
    view->setAudioState(playingAt(21'000)); // the next sentence scrolls again
    EXPECT_TRUE(view->isRowActive(21));
    EXPECT_GT(bar->value(), 0);

    // Pausing clears both the highlight and the remembered sentence. Clearing the latter is what
    // lets the same sentence scroll into view when playback goes on.
    view->setAudioState({ MeetingAudioPhase::paused, 21'000, 60'000, std::nullopt });
    EXPECT_FALSE(view->isRowActive(21));
    EXPECT_FALSE(view->followedSegmentId().has_value());
    bar->setValue(0);
    // Row 21 again, as before the pause. Were the followed sentence still remembered, this would
    // count as no change and the bar would stay at 0.
    view->setAudioState(playingAt(21'100)); // playing again scrolls to the same sentence
    EXPECT_GT(bar->value(), 0);
}

// The card sits at the foot of the body on screen, from the first build and after every rebuild, and its
// play button plays the meeting's recording.
TEST_F(MeetingDetailPageUiTest, TheAudioCardStandsUnderTheTabsAndPlaysTheRecording)
{
    answer(R"({"meetingId": "m1", "title": "Weekly", "summaryStatus": 1, "status": "Completed", "totalDuration": 20000,
        "ossUrl": "quarn/meeting/u-1/a.wav",
        "segments": [{"segmentId": "s1", "text": "Hi", "startTime": 0, "endTime": 500}]})");
    // Has to be there before the page is built; without it openPage() leaves the audio part out
    // and no card appears.
    player = std::make_shared<test::FakeAudioPlayer::Shared>();
    MeetingDetailPage *page = openPage();
    const auto shownCard = [&] { return shownAudioCard(*page); };
    MeetingDetailAudioCard *card = shownCard();
    ASSERT_NE(card, nullptr) << "no audio card on the first build";
    EXPECT_TRUE(card->controlsEnabled());
    EXPECT_EQ(card->totalMs(), 20'000);
    // Both positions are taken in the page's coordinates. The content's top plus its height minus
    // one is its last pixel row, and the card must not begin above that.
    EXPECT_GE(card->mapTo(page, QPoint()).y(), page->tabContent()->mapTo(page, QPoint()).y() + page->tabContent()->height() - 1);

    QCoro::waitFor(page->state().loadDetail(true));
    QTest::qWait(10);
    // Looked up again, since a reload may have put another card in the place of the first; the old
    // pointer must not be used for the click.
    card = shownCard();
    ASSERT_NE(card, nullptr) << "no audio card after a reload";

    auto *toggle = card->findChild<VexoIconButton *>(QStringLiteral("meeting-audio-toggle"));
    ASSERT_NE(toggle, nullptr);
    QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->calls.contains(QStringLiteral("play")); }, 2000)) << player->calls.join(", ").toStdString();
    // The first call shows the order: the path is turned into an address and loaded before
    // anything is played. The address is the one made by the resolver in openPage().
    EXPECT_EQ(player->calls.first(), QStringLiteral("load https://oss.test/quarn/meeting/u-1/a.wav"));
}

// Without any output device the card's failure banner says that there is none, in the window's
// catalogue text, with the player the window's services make.
// The refusal is worded by the window when shown, so a live switch of its language words it anew.
TEST_F(MeetingDetailPageUiTest, PlayingWithoutAnOutputDeviceSaysThereIsNoneInTheWindowsLanguage)
{
    // Comes before the context in the block, so it is in place when the context is built and is
    // taken down after it.
    test::PrivateAppDataFolder data;
    QTemporaryDir prefsDir;
    AppContext context(AppContext::Options{std::make_shared<PreferenceStore>(prefsDir.filePath(QStringLiteral("prefs.json"))),
                                           GatewaySettings{}, 2, {}});
    answer(R"({"meetingId": "m1", "title": "Weekly", "summaryStatus": 1, "status": "Completed", "totalDuration": 20000,
        "ossUrl": "quarn/meeting/u-1/a.wav",
        "segments": [{"segmentId": "s1", "text": "Hi", "startTime": 0, "endTime": 500}]})");
    player = std::make_shared<test::FakeAudioPlayer::Shared>();
    // The fake now reports no output device and refuses to play. The first is the cause the banner
    // should name, the second is what makes the attempt fail.
    player->outputDevice = false;
    player->playOk = false;
    // The factory has to be in place before openPage(), which asks the services for a controller.
    // It hands out players that share the fixture's state, so the test still sees their calls.
    MeetingWindowServices::ensure(context).setAudioBackendFactory(
        [shared = player] { return std::make_unique<test::FakeAudioPlayer>(shared); });
    playerServices = &MeetingWindowServices::ensure(context);
    // Puts the context's catalogue into the window, where texts shown by its widgets are looked
    // up. Kept in a variable because the language switch below has to be announced through it.
    auto *scope = new WindowTextsScope(window.get(), context.messages()); // owned by the window
    MeetingDetailPage *page = openPage();
    const auto shownCard = [&] { return shownAudioCard(*page); };
    MeetingDetailAudioCard *card = shownCard();
    ASSERT_NE(card, nullptr);
    auto *toggle = card->findChild<VexoIconButton *>(QStringLiteral("meeting-audio-toggle"));
    ASSERT_NE(toggle, nullptr);
    QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->rect().center());
    VexoBanner *banner = nullptr;
    // The card is looked up on each poll, since the failure can make the page build it again; a
    // banner found in a replaced card would be the wrong one.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        card = shownCard();
        banner = card ? card->findChild<VexoBanner *>(QStringLiteral("meeting-audio-error")) : nullptr;
        return banner != nullptr;
    }, 2000)) << player->calls.join(", ").toStdString();
    const S s = S::of(context.messages());
    // Makes sure the two texts differ. If they were equal, the check of the message could not tell
    // the missing device from a general playback failure.
    ASSERT_NE(s.meetingAudioNoOutputDevice(), s.meetingAudioPlaybackFailed());
    EXPECT_EQ(banner->titleText()->text(), s.meetingPlaybackFailedTitle());
    ASSERT_NE(banner->messageText(), nullptr);
    EXPECT_EQ(banner->messageText()->text(), s.meetingAudioNoOutputDevice());

    const QString before = s.meetingAudioNoOutputDevice(); // an S follows its facility's locale
    // The order matters: the Arabic catalogue is loaded first, then made current, and the window
    // is told last. Told earlier, its widgets would ask for their texts while the old language
    // still holds.
    ASSERT_TRUE(intl::initializeMessages(context.messages(), QStringLiteral("ar_AE")));
    context.messages().setCurrentLocaleName(QStringLiteral("ar_AE"));
    scope->notifyChanged();
    const S arabic = S::of(context.messages());
    // If both languages gave the same text, the wait below would succeed without the banner having
    // changed.
    ASSERT_NE(arabic.meetingAudioNoOutputDevice(), before);
    // Finds card and banner anew on each call, as the language switch may rebuild either. It gives
    // an empty text while there is no banner, so the poll simply goes on.
    const auto shownMessage = [&] {
        const MeetingDetailAudioCard *shown = shownCard();
        const VexoBanner *now = shown ? shown->findChild<VexoBanner *>(QStringLiteral("meeting-audio-error")) : nullptr;
        return now && now->messageText() ? now->messageText()->text() : QString();
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownMessage() == arabic.meetingAudioNoOutputDevice(); }, 2000))
        << shownMessage().toStdString();
}

// The time buttons need two things: playback allowed for the tab, and audio that is not being
// loaded at the moment. Each is taken away once here while the other holds.
TEST_F(MeetingDetailPageUiTest, TimeButtonsAreOffWhilePlaybackCannotStart)
{
    const QList<MeetingTranscriptSegment> segments { followRow(0), followRow(1) };
    auto *off = new MeetingDetailTranscriptTab({ .segments = segments, .canPlay = false, .duration = 60s }, window.get());
    EXPECT_FALSE(off->timeEnabled());
    auto *on = new MeetingDetailTranscriptTab({ .segments = segments, .canPlay = true, .duration = 60s }, window.get());
    EXPECT_TRUE(on->timeEnabled());
    // Playback is still allowed, so it is the loading phase alone that turns the buttons off.
    on->setAudioState({ MeetingAudioPhase::loading, 0, 0, std::nullopt });
    EXPECT_FALSE(on->timeEnabled());
}

// Ticking the translation also ticks the transcript, in the picker's model and in the checkbox on
// screen. The page has no part in this test; the picker stands alone with callbacks that do
// nothing.
TEST_F(MeetingDetailPageUiTest, ThePickerTicksTheTranscriptWithItsTranslation)
{
    auto *picker = new MeetingSharePicker(MeetingSharePickerModel(false, true, {}), [] {}, [](const MeetingShareSelection &) {},
                                          window.get());
    VexoCheckbox *translate = picker->checkbox(QStringLiteral("meeting-share-option-translate"));
    ASSERT_NE(translate, nullptr);
    // An option that this model does not offer stays visible but disabled, which is why its
    // checkbox can be looked up.
    EXPECT_FALSE(picker->checkbox(QStringLiteral("meeting-share-option-detailedSummary"))->options().enabled);
    translate->setFocus();
    QTest::mouseClick(translate, Qt::LeftButton);
    QTest::qWait(5);
    // The model and the checkbox are checked separately: a selection that changed without a redraw
    // would pass the first check and fail the second.
    EXPECT_TRUE(picker->model().isModuleSelected(MeetingShareModule::transcript));
    EXPECT_TRUE(picker->checkbox(QStringLiteral("meeting-share-option-transcript"))->options().value);
}

// Every tab's content lets the window's canvas show through, in both styles; none fills itself
// with the style's light window grey.
TEST_F(MeetingDetailPageUiTest, EveryTabStandsOnTheWindowsCanvasInBothStyles)
{
    // Has content for the real-time, minutes and template tabs too, so that their filled views are
    // looked at and not just their empty states.
    answer(R"({"meetingId": "m1", "title": "Weekly", "summaryStatus": 1, "status": "Completed",
        "segments": [{"segmentId": "s1", "text": "Hi", "startTime": 0, "endTime": 500}],
        "realtimeInterpretBlocks": [{"offsetMs": 0, "content": "**x**"}],
        "detailedSummary": {"detailedSummary": {"summaryInfo": {"content": "Overview"}}},
        "templateNotes": [{"noteId": 7, "templateId": "t", "templateName": "Sales", "status": "SUCCEEDED", "markdownContent": "# A"}]})");
    for (const VexoBrightness style : {VexoBrightness::light, VexoBrightness::dark}) {
        // Comes before openPage(), which places the page on the canvas it finds. Each style gets a
        // new window and a new page.
        onCanvas(style);
        MeetingDetailPage *page = openPage();
        const int tabs = int(page->tabStrip()->buttons().size());
        // Keeps the loop below honest: with only a few tabs it would pass while checking next to
        // nothing.
        ASSERT_GT(tabs, 5);
        for (int i = 0; i < tabs; ++i) {
            page->selectTab(i);
            QTest::qWait(5);
            QWidget *content = page->tabContent();
            ASSERT_NE(content, nullptr);
            // Taken anew for each tab, as the colours are compared as they are painted and not as
            // the widgets declare them.
            const QImage shot = window->grab().toImage();
            // A point in the page's corner gives the canvas colour to compare with, so no colour
            // value has to be written into the test.
            const QColor ground = shot.pixelColor(page->mapTo(window.get(), QPoint(2, 2)));
            // The content's own start edge lies in its padding: the canvas, or the minutes' full-bleed
            // card in the style's surface colour.
            const QColor corner = shot.pixelColor(content->mapTo(window.get(), QPoint(3, content->height() / 2)));
            // Two colours are accepted: the ground, and the surface colour of the minutes' card in
            // the current style. A light grey left over in the dark style matches neither.
            const QStringList themed { ground.name(), vexo(page).backgroundSurface.toQColor().name() };
            EXPECT_TRUE(themed.contains(corner.name()))
                << page->selectedTabKey().toStdString() << " style " << int(style) << " " << corner.name().toStdString();
            const QColor strip = shot.pixelColor(page->tabStrip()->mapTo(window.get(), QPoint(2, 2)));
            EXPECT_EQ(strip.name(), ground.name()) << "the tab strip, style " << int(style);
        }
        // Keeps a picture of the dark page in the temporary folder for a person to look at. No
        // check depends on it, and it shows the tab selected last.
        if (style == VexoBrightness::dark) {
            QDir().mkpath(QDir::tempPath() + QStringLiteral("/shots/list_detail"));
            window->grab().save(QDir::tempPath() + QStringLiteral("/shots/list_detail/detail_dark.png"));
        }
        // The canvas belongs to the window. Left set after the reset, the pointer would dangle.
        canvas = nullptr;
        window.reset();
    }
}

using test::PaintedRegions;
using test::detailDrawnAfresh;
using test::detailOnScreen;
using test::nextDetailFrame;

// The painted list of each tab (transcript, real-time interpretation, template note; the
// translation tab's is checked over the stand-in, which its service needs) lies on the window's
// canvas and paints it itself: in either style the window looks exactly as it does with the
// canvas showing through, and a row that changes repaints that row of the list alone.
TEST_F(MeetingDetailPageUiTest, EachTabsPaintedListPaintsTheWindowsCanvasItself)
{
    // Forty rows for the two long lists. The JSON is put together from text once and used for both
    // styles.
    QStringList segments;
    QStringList blocks;
    for (int i = 0; i < 40; ++i) {
        segments.append(QStringLiteral(R"({"segmentId": "s%1", "text": "Sentence %1 of the review", "startTime": %2, "endTime": %3})")
                            .arg(i).arg(i * 1000).arg(i * 1000 + 900));
        blocks.append(QStringLiteral(R"({"offsetMs": %1, "content": "**Point %2** was agreed"})").arg(i * 1000).arg(i));
    }
    // Both lists go in through a single arg() call, which fills the markers in one pass. Chained
    // calls would also look for markers inside the text already inserted.
    const QByteArray json = QStringLiteral(R"({"meetingId": "m1", "title": "Weekly", "summaryStatus": 1, "status": "Completed",
        "totalDuration": 40000, "segments": [%1], "realtimeInterpretBlocks": [%2],
        "templateNotes": [{"noteId": 7, "templateId": "t", "templateName": "Sales", "status": "SUCCEEDED",
                           "markdownContent": "## Next steps\n\n- Quote by Friday\n- Demo on Wednesday\n\n| A | B |\n|---|---|\n| 1 | 2 |"}]})")
                                .arg(segments.join(QLatin1Char(',')), blocks.join(QLatin1Char(',')))
                                .toUtf8();
    for (const VexoBrightness style : {VexoBrightness::light, VexoBrightness::dark}) {
        SCOPED_TRACE(int(style));
        // Built by hand and not with onCanvas(): here the window fills its own background, and the
        // page stands directly in its layout.
        window = std::make_unique<QWidget>();
        window->resize(900, 700);
        new QVBoxLayout(window.get());
        new VexoThemeScope(window.get(), VexoTheme::build(style, VexoThemeStyle::classic, nullptr));
        window->setAutoFillBackground(true); // as the app's window roots paint their canvas
        answer(json.constData());
        MeetingDetailPage *page = openPage();
        for (const QString &tab : {QStringLiteral("meeting-tab-standard-transcript"), QStringLiteral("meeting-tab-standard-realtimeInterpret"),
                                   QStringLiteral("meeting-tab-template-7")}) {
            SCOPED_TRACE(tab.toStdString());
            const int index = int(tabNames(*page).indexOf(tab));
            ASSERT_GE(index, 0) << tabNames(*page).join(u' ').toStdString();
            page->selectTab(index);
            // For some tabs the content is the list itself, for others the list lies inside it.
            // The test takes whichever it finds.
            auto *list = qobject_cast<VexoVirtualList *>(page->tabContent());
            if (!list && page->tabContent())
                list = page->tabContent()->findChild<VexoVirtualList *>();
            ASSERT_NE(list, nullptr);
            // A note's rows exist only after its markdown is parsed. Comparing pictures before
            // that would compare two empty lists.
            if (auto *note = qobject_cast<MeetingTemplateNoteBlockList *>(list)) {
                ASSERT_TRUE(QTest::qWaitFor([&] { return note->blocksShown(); }, 2000));
            }
            QTest::qWait(20);
            nextDetailFrame();
            EXPECT_TRUE(list->paintsOwnCanvas());
            // The reference picture, drawn from scratch while the list paints its own canvas. It
            // must equal what is on screen, and further down the drawing with the canvas showing
            // through.
            const QImage own = detailDrawnAfresh(window.get());
            EXPECT_EQ(detailOnScreen(window.get()), own);
            // Switches to the canvas showing through and draws again. Equal pictures mean the
            // list's own painting cannot be told from the window's.
            list->setPaintsCanvas(false);
            nextDetailFrame();
            EXPECT_EQ(detailDrawnAfresh(window.get()), own) << "the canvas differs from the window's";
            // Restored, because the next part relies on the list painting its canvas itself.
            list->setPaintsCanvas(true);
            nextDetailFrame();
        }
        // A sentence starting to play restyles its row: that row alone is painted, nothing under it.
        page->selectTab(int(tabNames(*page).indexOf(QStringLiteral("meeting-tab-standard-transcript"))));
        QTest::qWait(20);
        nextDetailFrame();
        MeetingDetailTranscriptTab *transcript = page->transcriptView();
        ASSERT_NE(transcript, nullptr);
        ASSERT_TRUE(transcript->paintsOwnCanvas());
        // On a loaded machine the tab's settling may still be drawing: watch from a frame that
        // draws nothing under the list.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            PaintedRegions quiet(window.get());
            nextDetailFrame();
            return quiet.painted.isEmpty();
        }, 3000));
        // Two recorders from the same moment: one for the window under the list, one for the
        // list's viewport. The change should show up in the second alone.
        PaintedRegions underneath(window.get());
        PaintedRegions rows(transcript->viewport());
        // 100 ms lies in row 0, which runs from 0 to 900 ms, so the first row becomes the active
        // one.
        transcript->setAudioState({ .phase = MeetingAudioPhase::playing, .positionMs = 100, .durationMs = 40000 });
        nextDetailFrame();
        ASSERT_TRUE(transcript->isRowActive(0));
        EXPECT_TRUE(underneath.painted.isEmpty()) << underneath.painted.boundingRect().height();
        // Without this, a view that repainted nothing at all would pass the check on the window
        // and the check on the height.
        EXPECT_FALSE(rows.painted.isEmpty());
        // The painted area may be one row high plus 16 pixels of allowance. A repaint of the whole
        // list would be many rows high.
        EXPECT_LE(rows.painted.boundingRect().height(), transcript->rowRect(0).height() + 16);
        // A partial repaint must leave the screen as a full drawing would, with no stale strip of
        // the earlier look around the row.
        EXPECT_EQ(detailOnScreen(window.get()), detailDrawnAfresh(window.get()));
        window.reset();
    }
}

// The vertical bar of the selected tab's scrolling content.
QScrollBar *tabScrollBar(const MeetingDetailPage &page)
{
    // Gives null when there is no tab content or nothing in it scrolls. The callers assert on that
    // before they use the bar.
    QWidget *content = page.tabContent();
    if (!content)
        return nullptr;
    // The content may itself be the scroll area, as the transcript is; otherwise the first one
    // found inside it is taken.
    auto *area = qobject_cast<QAbstractScrollArea *>(content);
    if (!area)
        area = content->findChild<QAbstractScrollArea *>();
    return area ? area->verticalScrollBar() : nullptr;
}

// A silent reload (the generating poll, or the one after a like, a speaker change or a ticked
// task) rebuilds the selected tab; the reader stays where they had scrolled to.
TEST_F(MeetingDetailPageUiTest, AReloadKeepsTheSelectedTabWhereTheReaderScrolledTo)
{
    // Sixty rows and sixty overview lines, so that the transcript and the minutes are both long
    // enough to scroll.
    QStringList segments;
    QStringList overview;
    for (int i = 0; i < 60; ++i) {
        segments.append(QStringLiteral(R"({"segmentId": "s%1", "text": "Sentence %1", "startTime": %2, "endTime": %3})")
                            .arg(i).arg(i * 1000).arg(i * 1000 + 900));
        overview.append(QStringLiteral("Line %1").arg(i));
    }
    // The lines are joined with backslash-n pairs as text. The JSON parser turns them into real
    // line breaks, and the blank lines make each one a paragraph.
    const QByteArray json = QStringLiteral(R"({"meetingId": "m1", "title": "Weekly", "summaryStatus": 1, "status": "Completed",
        "segments": [%1], "detailedSummary": {"detailedSummary": {"summaryInfo": {"content": "%2"}}}})")
                                .arg(segments.join(QLatin1Char(',')), overview.join(QStringLiteral("\\n\\n")))
                                .toUtf8();
    answer(json.constData());
    MeetingDetailPage *page = openPage();
    // Without real-time blocks index 0 is the transcript and index 1 the minutes.
    for (const int tab : {0, 1}) {
        page->selectTab(tab);
        QTest::qWait(10);
        const QString key = page->selectedTabKey();
        QScrollBar *bar = tabScrollBar(*page);
        ASSERT_NE(bar, nullptr) << key.toStdString();
        // Waits for a real range, as the content may still be laid out. With less than 200 pixels
        // to scroll, half of it would be too close to the top to tell apart.
        ASSERT_TRUE(QTest::qWaitFor([&] { return bar->maximum() > 200; }, 2000)) << key.toStdString();
        const int read = bar->maximum() / 2;
        bar->setValue(read);

        QCoro::waitFor(page->state().loadDetail(true));
        QTest::qWait(10);
        // Looked up again, since the reload may have put a new tab, and so a new bar, in place of
        // the old one.
        QScrollBar *rebuilt = tabScrollBar(*page);
        ASSERT_NE(rebuilt, nullptr) << key.toStdString();
        // Polled, because a place can be restored only once the content is tall enough to scroll
        // that far.
        EXPECT_TRUE(QTest::qWaitFor([&] { return rebuilt->value() == read; }, 2000))
            << key.toStdString() << " at " << rebuilt->value() << " instead of " << read;
    }
}

// Switching to another tab and back builds the first one again: it opens where the reader had left
// it, each tab at its own place, not at its top.
TEST_F(MeetingDetailPageUiTest, ATabTheReaderComesBackToOpensWhereTheyLeftIt)
{
    QStringList segments;
    QStringList overview;
    for (int i = 0; i < 60; ++i) {
        segments.append(QStringLiteral(R"({"segmentId": "s%1", "text": "Sentence %1", "startTime": %2, "endTime": %3})")
                            .arg(i).arg(i * 1000).arg(i * 1000 + 900));
        overview.append(QStringLiteral("Line %1").arg(i));
    }
    const QByteArray json = QStringLiteral(R"({"meetingId": "m1", "title": "Weekly", "summaryStatus": 1, "status": "Completed",
        "segments": [%1], "detailedSummary": {"detailedSummary": {"summaryInfo": {"content": "%2"}}}})")
                                .arg(segments.join(QLatin1Char(',')), overview.join(QStringLiteral("\\n\\n")))
                                .toUtf8();
    answer(json.constData());
    MeetingDetailPage *page = openPage();
    // Scroll place by tab index. It is filled in the first loop and stays fixed, so coming back
    // must not shift a place little by little.
    QMap<int, int> left;
    for (const int tab : {0, 1}) {
        page->selectTab(tab);
        QTest::qWait(10);
        QScrollBar *bar = tabScrollBar(*page);
        ASSERT_NE(bar, nullptr) << tab;
        ASSERT_TRUE(QTest::qWaitFor([&] { return bar->maximum() > 200; }, 2000)) << tab;
        // The first tab is left at half of its range, the second at a third. With different
        // fractions, one place kept for both tabs would be noticed.
        left[tab] = bar->maximum() / (tab + 2);
        bar->setValue(left[tab]);
    }
    // The first loop ended on tab 1. This order therefore leaves and enters each tab, and comes to
    // tab 0 a second time by way of tab 1.
    for (const int tab : {0, 1, 0}) {
        page->selectTab(tab);
        QTest::qWait(10);
        QScrollBar *back = tabScrollBar(*page);
        ASSERT_NE(back, nullptr) << tab;
        EXPECT_TRUE(QTest::qWaitFor([&] { return back->value() == left[tab]; }, 2000))
            << "tab " << tab << " at " << back->value() << " instead of " << left[tab];
    }
}

// Measures the first paint of a template note rebuilt after another showing it at its kept
// place, scrolled down: the row layouts that paint made.
struct KeptPlacePaint : QObject
{
    // Installed on the application, since the list to be measured does not exist yet and cannot be
    // given a filter itself.
    explicit KeptPlacePaint(const MeetingTemplateNoteBlockList *old) : old(old) { qApp->installEventFilter(this); }
    // Removed by hand so that the application stops asking an object that is on its way out.
    ~KeptPlacePaint() override { qApp->removeEventFilter(this); }
    // Sees the events of every object in the program and lets nearly all pass. For the first paint
    // of the rebuilt note below its top, it delivers the event itself and counts the row layouts
    // made meanwhile.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The flag stops a recursion: the paint sent further down comes through this filter again.
        // Once layouts has a value, the measurement is done and later paints pass untouched.
        if (inside || layouts >= 0 || event->type() != QEvent::Paint)
            return false;
        // A scroll area's viewport receives the paint, and the scroll area is its parent. For
        // other objects the cast gives null.
        auto *note = qobject_cast<MeetingTemplateNoteBlockList *>(watched->parent());
        // Left out are the note from before the reload, children that are not the viewport, and a
        // note whose blocks are not there yet.
        if (!note || note == old || watched != note->viewport() || !note->blocksShown())
            return false;
        // Noted once, at the first paint with blocks, even at the top. A note that flashed up at
        // its top first therefore leaves a 0 here, which the test rejects.
        if (shownFrom < 0)
            shownFrom = note->verticalScrollBar()->value();
        // A paint at the top is delivered as usual and not measured; the filter goes on waiting
        // for the note to stand at the reader's place.
        if (note->verticalScrollBar()->value() <= 0)
            return false;
        inside = true;
        // The event is delivered here, between two readings of the counter, so the difference is
        // what this one paint laid out.
        const int before = note->layoutsMade();
        QCoreApplication::sendEvent(watched, event);
        layouts = note->layoutsMade() - before;
        inside = false;
        // True ends the delivery. The widget has already had the event, and false would make it
        // paint a second time.
        return true;
    }
    // Used for comparison and not dereferenced, so the filter does not care whether the old note
    // still exists.
    const MeetingTemplateNoteBlockList *old;
    // True while the filter's own paint is under way.
    bool inside = false;
    int shownFrom = -1; // the scroll place of the rebuilt note's first paint
    // Stays at -1 until a paint was measured, which the test waits for. From then on it is a
    // count, and 0 is the result wanted.
    int layouts = -1;
};

// A rewritten note arriving in a poll while the reader is down the note: the rebuilt note lays out
// the blocks at the reader's place before it shows there, and the paint that shows them only draws.
TEST_F(MeetingDetailPageUiTest, ARewrittenNoteShowsAtTheReadersPlaceWithItsBlocksLaidOut)
{
    // Eighty fixed paragraphs and one that differs. The rows around the reader's place are the
    // same in both answers.
    const auto noteAnswer = [](const QString &last) {
        QStringList paragraphs;
        for (int i = 0; i < 80; ++i)
            paragraphs.append(QStringLiteral("Paragraph %1 of the agreed next steps with the client team.").arg(i));
        paragraphs.append(last);
        return QStringLiteral(R"({"meetingId": "m1", "title": "Weekly", "summaryStatus": 1, "status": "Completed",
            "templateNotes": [{"noteId": 7, "templateId": "t", "templateName": "Sales", "status": "SUCCEEDED",
                               "markdownContent": "%1"}]})")
            .arg(paragraphs.join(QStringLiteral("\\n\\n")))
            .toUtf8();
    };
    answer(noteAnswer(QStringLiteral("The end.")).constData());
    MeetingDetailPage *page = openPage();
    page->selectTab(int(tabNames(*page).indexOf(QStringLiteral("meeting-tab-template-7"))));
    QPointer<MeetingTemplateNoteBlockList> read = page->tabContent()->findChild<MeetingTemplateNoteBlockList *>();
    ASSERT_FALSE(read.isNull());
    // More than 1000 pixels to scroll, so the middle lies well away from the top and out of the
    // first screen.
    ASSERT_TRUE(QTest::qWaitFor([&] { return read->blocksShown() && read->verticalScrollBar()->maximum() > 1000; }, 2000));
    read->verticalScrollBar()->setValue(read->verticalScrollBar()->maximum() / 2);
    QTest::qWait(20);

    // Starts to watch after the old note has settled and before the new answer comes, so the first
    // paint of the rebuilt note cannot be missed.
    KeptPlacePaint paint(read);
    const int buildsBefore = page->tabBuildCount();
    answer(noteAnswer(QStringLiteral("The end, rewritten.")).constData());
    QCoro::waitFor(page->state().loadDetail(true));
    // Describes the state when the wait fails. arg() fills the lowest marker left, so the values
    // come in the order 1 to 6, and the build count is last although its text stands first.
    const auto where = [&] {
        auto *now = page->tabContent() ? page->tabContent()->findChild<MeetingTemplateNoteBlockList *>() : nullptr;
        return QStringLiteral("builds %6, rebuilt %1, shown %2, at %3 of %4, first paint at %5")
            .arg(now != read.data())
            .arg(now && now->blocksShown())
            .arg(now ? now->verticalScrollBar()->value() : -1)
            .arg(now ? now->verticalScrollBar()->maximum() : -1)
            .arg(paint.shownFrom)
            .arg(page->tabBuildCount() - buildsBefore)
            .toStdString();
    };
    // Until a rebuilt note was painted below its top, layouts stays negative. A note that remains
    // at the top runs into the timeout here.
    ASSERT_TRUE(QTest::qWaitFor([&] { return paint.layouts >= 0; }, 2000)) << where();
    EXPECT_GT(paint.shownFrom, 0) << "the rebuilt note showed at its top first";
    // Zero means the rows were laid out before the paint, so showing them cost drawing alone.
    EXPECT_EQ(paint.layouts, 0);
    auto *rebuilt = page->tabContent()->findChild<MeetingTemplateNoteBlockList *>();
    ASSERT_NE(rebuilt, nullptr);
    // The paint measured belonged to a new list and not to the old one, scrolled.
    EXPECT_NE(rebuilt, read.data());
    EXPECT_GT(rebuilt->verticalScrollBar()->value(), 0);
}

// A reload (every poll while the minutes are generated) whose answer changes nothing on screen
// changes nothing: neither the body nor the tab is built again, and the reader keeps their place.
TEST_F(MeetingDetailPageUiTest, AnAnswerThatChangesNothingBuildsNothing)
{
    QStringList segments;
    for (int i = 0; i < 80; ++i)
        segments.append(QStringLiteral(R"({"segmentId": "s%1", "text": "Sentence %1", "startTime": %2, "endTime": %3})")
                            .arg(i).arg(i * 1000).arg(i * 1000 + 900));
    const QByteArray json = QStringLiteral(R"({"meetingId": "m1", "title": "Weekly", "summaryStatus": 1, "status": "Completed",
        "segments": [%1]})").arg(segments.join(QLatin1Char(','))).toUtf8();
    answer(json.constData());
    MeetingDetailPage *page = openPage();
    // Guarded, so that a rebuild shows as a null or different pointer in the comparison below and
    // not as a read of freed memory.
    const QPointer<MeetingDetailTranscriptTab> transcript = page->transcriptView();
    ASSERT_NE(transcript, nullptr);
    QScrollBar *bar = transcript->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 200);
    bar->setValue(bar->maximum() / 2);
    const int read = bar->value();
    // From the start of row s40 to the fourth character of s41, which gives "Sent". Row 41 starts
    // at 41 seconds, hence the 00:41 in the copied text.
    transcript->selectText({QStringLiteral("s40"), 0, 0}, {QStringLiteral("s41"), 0, 4});
    // The body and the selected tab are counted apart; the reload must raise neither counter.
    const int bodies = page->bodyBuildCount();
    const int tabs = page->tabBuildCount();

    // The snapshot was not written again, so this load brings an answer equal to the first.
    QCoro::waitFor(page->state().loadDetail(true));
    QTest::qWait(10);
    EXPECT_EQ(page->bodyBuildCount(), bodies);
    EXPECT_EQ(page->tabBuildCount(), tabs);
    // The same widget, not just an equal one: this is why scroll place and selection survive
    // without being restored.
    EXPECT_EQ(page->transcriptView(), transcript.data());
    EXPECT_EQ(bar->value(), read);
    // The selection ends in s41's text, so it runs over that row's time and speaker.
    EXPECT_EQ(transcript->selectedText(), QStringLiteral("Sentence 40\n00:41 ") + transcript->speakerText(41) + QStringLiteral("\nSent"));
}

// A reload that changes the transcript's text builds the tab again: the rebuilt tab opens where
// the reader was, with the text they had selected still selected; a selection whose sentence went
// is not made again.
TEST_F(MeetingDetailPageUiTest, ARebuiltTranscriptKeepsTheReadersPlaceAndSelection)
{
    // Row 70 carries the changed text, far below the selection in rows 40 and 41. The flag leaves
    // out row 41, where the selection ends.
    const auto detailWith = [](const QString &changed, bool withFortyOne) {
        QStringList segments;
        for (int i = 0; i < 80; ++i) {
            if (i == 41 && !withFortyOne)
                continue;
            const QString text = i == 70 ? changed : QStringLiteral("Sentence %1").arg(i);
            // The text goes in last, as marker 4. The numbers are filled in before it, so a
            // percent sign in the text could not be taken for one of their markers.
            segments.append(QStringLiteral(R"({"segmentId": "s%1", "text": "%4", "startTime": %2, "endTime": %3})")
                                .arg(i).arg(i * 1000).arg(i * 1000 + 900).arg(text));
        }
        return QStringLiteral(R"({"meetingId": "m1", "title": "Weekly", "summaryStatus": 1, "status": "Completed",
            "segments": [%1]})").arg(segments.join(QLatin1Char(','))).toUtf8();
    };
    answer(detailWith(QStringLiteral("Sentence 70"), true).constData());
    MeetingDetailPage *page = openPage();
    const QPointer<MeetingDetailTranscriptTab> before = page->transcriptView();
    ASSERT_NE(before, nullptr);
    QScrollBar *bar = before->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 200);
    bar->setValue(bar->maximum() / 2);
    const int read = bar->value();
    before->selectText({QStringLiteral("s40"), 0, 0}, {QStringLiteral("s41"), 0, 4});
    // The base for both reloads below: the first must bring it to one more, the second to two
    // more.
    const int tabs = page->tabBuildCount();

    answer(detailWith(QStringLiteral("Sentence seventy"), true).constData());
    QCoro::waitFor(page->state().loadDetail(true));
    // Waits for exactly one more build. A reload that built the tab twice would move past the
    // value, and the check would fail.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->tabBuildCount() == tabs + 1; }, 2000));
    MeetingDetailTranscriptTab *rebuilt = page->transcriptView();
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_NE(rebuilt, before.data());
    // The same pixel is expected here: the changed row lies below the reader's place, so nothing
    // above it changed its height.
    EXPECT_TRUE(QTest::qWaitFor([&] { return rebuilt->verticalScrollBar()->value() == read; }, 2000))
        << "at " << rebuilt->verticalScrollBar()->value() << " instead of " << read;
    // The selection is made again from the row keys and offsets, and so covers the same text in a
    // widget that did not exist when the reader dragged.
    EXPECT_EQ(rebuilt->selectedText(), QStringLiteral("Sentence 40\n00:41 ") + rebuilt->speakerText(41) + QStringLiteral("\nSent"));

    // The text of row 70 changes once more and row s41 is gone, so the selection has lost the row
    // its end stood in.
    answer(detailWith(QStringLiteral("Sentence 70 again"), false).constData());
    QCoro::waitFor(page->state().loadDetail(true));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->tabBuildCount() == tabs + 2; }, 2000));
    MeetingDetailTranscriptTab *without = page->transcriptView();
    ASSERT_NE(without, nullptr);
    EXPECT_NE(without, rebuilt);
    // Dropped as a whole. Keeping half of it would select text the reader did not choose.
    EXPECT_FALSE(without->hasTextSelection());
}

// A changed title redraws the header; the body and the tab stay as they are.
TEST_F(MeetingDetailPageUiTest, ANewTitleRedrawsOnlyTheHeader)
{
    answer(R"({"meetingId": "m1", "title": "Weekly", "summaryStatus": 1, "status": "Completed",
        "segments": [{"segmentId": "s1", "text": "Hi", "startTime": 0, "endTime": 500}]})");
    MeetingDetailPage *page = openPage();
    // Taken after the page has settled, so the builds of the first load are not counted against
    // the reload.
    const int bodies = page->bodyBuildCount();
    const int tabs = page->tabBuildCount();
    // Equal to the first answer except for the title, so any build counted below would be caused
    // by the title.
    answer(R"({"meetingId": "m1", "title": "Weekly review", "summaryStatus": 1, "status": "Completed",
        "segments": [{"segmentId": "s1", "text": "Hi", "startTime": 0, "endTime": 500}]})");
    QCoro::waitFor(page->state().loadDetail(true));
    QTest::qWait(10);
    auto *title = page->findChild<VexoText *>(QStringLiteral("meeting-detail-title"));
    ASSERT_NE(title, nullptr);
    // The new title has to be on screen; without this check, a reload that did nothing would pass
    // the counters below.
    EXPECT_EQ(title->text(), QStringLiteral("Weekly review"));
    EXPECT_EQ(page->bodyBuildCount(), bodies);
    EXPECT_EQ(page->tabBuildCount(), tabs);
}

// A changed module rebuilds the selected tab only when the tab shows it; a vote on the transcript
// replaces its prompt and keeps the rows.
TEST_F(MeetingDetailPageUiTest, AChangeRedrawsOnlyWhatShowsIt)
{
    // Feedback is inserted as raw JSON between brackets, so an empty text gives an empty list and
    // an object gives a list of one vote.
    const auto detailWith = [](const char *minutes, const char *knowledge, const char *feedback) {
        return QStringLiteral(R"({"meetingId": "m1", "title": "Weekly", "summaryStatus": 1, "status": "Completed",
            "segments": [{"segmentId": "s1", "text": "Hi", "startTime": 0, "endTime": 500}],
            "detailedSummary": {"detailedSummary": {"summaryInfo": {"content": "%1"}}},
            "knowledge": ["%2"], "feedback": [%3]})").arg(QLatin1String(minutes), QLatin1String(knowledge), QLatin1String(feedback)).toUtf8();
    };
    answer(detailWith("Overview", "Fact", "").constData());
    MeetingDetailPage *page = openPage();
    struct Case
    {
        const char *name;
        QByteArray answer;
        int tab; // selected while the answer arrives
        // How many times the selected tab may be built again by this answer.
        int tabBuilds;
    };
    // The cases build on one another: each keeps the changes of those before it and alters one
    // module, so a build can be traced to that module.
    const Case cases[] = {
        {"the knowledge, on the transcript", detailWith("Overview", "Fact two", ""), 0, 0},
        {"a vote, on the transcript", detailWith("Overview", "Fact two", R"({"tab": "transcript", "status": "like"})"), 0, 0},
        {"the minutes, on the transcript", detailWith("Overview two", "Fact two", R"({"tab": "transcript", "status": "like"})"), 0, 0},
        {"the minutes, on the minutes", detailWith("Overview three", "Fact two", R"({"tab": "transcript", "status": "like"})"), 1, 1},
    };
    for (const Case &c : cases) {
        page->selectTab(c.tab);
        QTest::qWait(5);
        // Taken after the tab was selected. Selecting builds a tab as well, and that build must
        // stay out of the counts.
        const QPointer<QWidget> content = page->tabContent();
        const int bodies = page->bodyBuildCount();
        const int tabs = page->tabBuildCount();
        answer(c.answer.constData());
        QCoro::waitFor(page->state().loadDetail(true));
        QTest::qWait(10);
        // The body stays as it is in all four cases, also where the tab inside it is built again.
        EXPECT_EQ(page->bodyBuildCount(), bodies) << c.name;
        EXPECT_EQ(page->tabBuildCount() - tabs, c.tabBuilds) << c.name;
        // No build also means the same content widget. Where a build is expected, the old widget
        // may already be gone.
        if (c.tabBuilds == 0) {
            EXPECT_EQ(page->tabContent(), content.data()) << c.name;
        }
    }
    page->selectTab(0);
    QTest::qWait(5);
    MeetingDetailTranscriptTab *transcript = page->transcriptView();
    ASSERT_NE(transcript, nullptr);
    // The vote came while the transcript was shown and did not build it again, yet its prompt has
    // to be there.
    EXPECT_NE(transcript->trailingWidget(), nullptr) << "the vote's prompt is shown";
}

// In the minutes tab a task marked done, edited (text, assignee) and a new vote are taken by their
// own rows: the tab is not built again and keeps its place; a task added needs its rows built again.
TEST_F(MeetingDetailPageUiTest, ATickedTaskOrAVoteInTheMinutesRedrawsItsRow)
{
    // Two tasks, t1 and t2, of which the parameters change only t1, with t3 added on request. The
    // long overview above them gives the tab something to scroll.
    const auto detailWith = [](const char *firstTask, bool firstDone, const char *vote, const char *assignee = "",
                               bool third = false) {
        QString topics;
        for (int i = 0; i < 60; ++i)
            topics += QStringLiteral("Line %1 of the overview. ").arg(i);
        return QStringLiteral(R"({"meetingId": "m1", "title": "Weekly", "summaryStatus": 1, "status": "Completed",
            "segments": [{"segmentId": "s1", "text": "Hi", "startTime": 0, "endTime": 500}],
            "detailedSummary": {"detailedSummary": {"summaryInfo": {"content": "%1"}},
                "todo": [{"id": "t1", "event": "%2", "completed": %3, "assignee": "%5"}, {"id": "t2", "event": "Book the room"}%6]},
            "feedback": [{"tab": "summary", "status": "%4"}]})")
            .arg(topics, QLatin1String(firstTask), firstDone ? QStringLiteral("true") : QStringLiteral("false"), QLatin1String(vote),
                 QLatin1String(assignee), third ? QStringLiteral(R"(, {"id": "t3", "event": "Call the client"})") : QString())
            .toUtf8();
    };
    answer(detailWith("Send the notes", false, "like").constData());
    // A low window, so that the list of the minutes overflows and its scroll place can be checked.
    window->resize(900, 420);
    MeetingDetailPage *page = openPage();
    page->selectTab(1);
    ASSERT_EQ(page->selectedTabKey(), QStringLiteral("standard-minutes"));
    QTest::qWait(10);
    struct Case
    {
        const char *name;
        QByteArray answer;
        bool inPlace;
        bool firstDone;
    };
    // Cumulative again: each answer starts from the one before it. The third changes the task and
    // the vote together, and the last adds a row, which cannot be done by updating the rows there
    // are.
    const Case cases[] = {
        { "the first task done", detailWith("Send the notes", true, "like"), true, true },
        { "a new vote", detailWith("Send the notes", true, "dislike"), true, true },
        { "the first task open again with a new vote", detailWith("Send the notes", false, "like"), true, false },
        { "the first task's text", detailWith("Send the minutes", false, "like"), true, false },
        { "the first task's assignee", detailWith("Send the minutes", false, "like", "Ana"), true, false },
        { "a task added", detailWith("Send the minutes", false, "like", "Ana", true), false, false },
    };
    for (const Case &c : cases) {
        // Read anew in each round, so that a case is measured against the widgets shown at its
        // start.
        const QPointer<MeetingMinutesTab> minutes = qobject_cast<MeetingMinutesTab *>(page->tabContent());
        ASSERT_NE(minutes, nullptr) << c.name;
        const QPointer<QScrollArea> list = minutes->findChild<QScrollArea *>(QStringLiteral("meeting-minutes-list"));
        ASSERT_NE(list, nullptr) << c.name;
        list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum() / 2);
        const int place = list->verticalScrollBar()->value();
        // The second task is the same in all answers. Its widget is the witness: if it survives,
        // the rows were updated and not built again.
        const QPointer<MeetingTodoRow> second = minutes->findChild<MeetingTodoRow *>(QStringLiteral("meeting-todo-t2"));
        ASSERT_NE(second, nullptr) << c.name;
        const int tabs = page->tabBuildCount();
        // The tab counts its own builds besides the page's count, so a tab that stayed but rebuilt
        // its content inside is noticed too.
        const int builds = minutes->builds();
        answer(c.answer.constData());
        QCoro::waitFor(page->state().loadDetail(true));
        QTest::qWait(10);
        auto *first = page->tabContent()->findChild<MeetingTodoRow *>(QStringLiteral("meeting-todo-t1"));
        ASSERT_NE(first, nullptr) << c.name;
        EXPECT_EQ(first->checkbox()->done(), c.firstDone) << c.name;
        // The expected text and assignee are read back from the answer just given, so a new case
        // needs no second copy of them in the table.
        EXPECT_EQ(first->item().event, QJsonDocument::fromJson(c.answer)["detailedSummary"]["todo"][0]["event"].toString()) << c.name;
        EXPECT_EQ(first->metaText(), QJsonDocument::fromJson(c.answer)["detailedSummary"]["todo"][0]["assignee"].toString()) << c.name;
        if (c.inPlace) {
            EXPECT_EQ(page->tabBuildCount(), tabs) << c.name;
            // Comes before the pointers are used: with an ASSERT the test ends here instead of
            // reading through a null pointer.
            ASSERT_FALSE(minutes.isNull() || list.isNull()) << c.name << ": the tab was built again";
            EXPECT_EQ(minutes->builds(), builds) << c.name;
            EXPECT_EQ(second.data(), minutes->findChild<MeetingTodoRow *>(QStringLiteral("meeting-todo-t2"))) << c.name;
            EXPECT_EQ(list->verticalScrollBar()->value(), place) << c.name;
            // One prompt: a new vote takes the place of the old prompt and is not set beside it.
            EXPECT_EQ(minutes->findChildren<MeetingFeedbackPrompt *>().size(), 1) << c.name;
        } else {
            // The old row may be deleted already or still wait for its deletion while hidden; both
            // count as gone from the screen.
            EXPECT_TRUE(second.isNull() || !second->isVisible()) << c.name << ": the old rows stayed";
        }
    }
}

// A vote on the real-time tab takes the prompt after the blocks: the list keeps its rows and its
// place; a change of the blocks themselves builds the tab again.
TEST_F(MeetingDetailPageUiTest, AVoteOnTheRealtimeTabTakesOnlyItsPrompt)
{
    // 299 fixed blocks and a last one given by the caller, 300 together. The vote is filed under
    // the name "realtime_interpretation", which differs from the tab's selection key.
    const auto detailWith = [](const char *lastBlock, const char *vote) {
        QJsonArray blocks;
        for (int i = 0; i < 299; ++i)
            blocks.append(QJsonObject { { "offsetMs", i * 1000 }, { "content", QStringLiteral("**Block %1** agreed").arg(i) } });
        blocks.append(QJsonObject { { "offsetMs", 299'000 }, { "content", QString::fromLatin1(lastBlock) } });
        QJsonObject detail = QJsonDocument::fromJson(R"({"meetingId": "m1", "title": "Weekly", "summaryStatus": 1,
            "status": "Completed", "segments": [{"segmentId": "s1", "text": "Hi", "startTime": 0, "endTime": 500}]})").object();
        detail.insert(QStringLiteral("realtimeInterpretBlocks"), blocks);
        detail.insert(QStringLiteral("feedback"), QJsonArray { QJsonObject { { "tab", "realtime_interpretation" }, { "status", vote } } });
        return QJsonDocument(detail).toJson();
    };
    answer(detailWith("The end", "like").constData());
    MeetingDetailPage *page = openPage();
    page->selectTab(1);
    ASSERT_EQ(page->selectedTabKey(), QStringLiteral("standard-realtimeInterpret"));
    QTest::qWait(10);
    // Each answer is compared with the one before it: two change the vote and nothing else, the
    // third changes a block and keeps the vote.
    const struct
    {
        const char *name;
        QByteArray answer;
        bool inPlace;
    } cases[] = {
        { "a new vote", detailWith("The end", "dislike"), true },
        { "the vote taken back", detailWith("The end", "like"), true },
        { "the last block's text", detailWith("The real end", "like"), false },
    };
    for (const auto &c : cases) {
        const QPointer<MeetingDetailRealtimeTab> list = qobject_cast<MeetingDetailRealtimeTab *>(page->tabContent());
        ASSERT_NE(list, nullptr) << c.name;
        list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum() / 2);
        const int place = list->verticalScrollBar()->value();
        // Guarded, since the test later asks whether this very prompt was deleted.
        const QPointer<QWidget> prompt = list->trailingWidget();
        ASSERT_NE(prompt, nullptr) << c.name;
        const int tabs = page->tabBuildCount();
        answer(c.answer.constData());
        QCoro::waitFor(page->state().loadDetail(true));
        QTest::qWait(10);
        if (c.inPlace) {
            ASSERT_FALSE(list.isNull()) << c.name << ": the tab was built again";
            EXPECT_EQ(page->tabContent(), list.data()) << c.name;
            EXPECT_EQ(page->tabBuildCount(), tabs) << c.name;
            EXPECT_EQ(list->verticalScrollBar()->value(), place) << c.name;
            // The old prompt has to be destroyed and not hidden, or a prompt would be left behind
            // with every vote.
            EXPECT_TRUE(prompt.isNull()) << c.name << ": the old prompt stayed";
            ASSERT_NE(list->trailingWidget(), nullptr) << c.name;
            EXPECT_EQ(list->findChildren<MeetingFeedbackPrompt *>().size(), 1) << c.name;
        } else {
            // More than before and not an exact number: what matters is that the changed text was
            // not put into the old rows.
            EXPECT_GT(page->tabBuildCount(), tabs) << c.name;
            EXPECT_TRUE(list.isNull() || !list->isVisible()) << c.name << ": the old blocks stayed";
        }
    }
}

// A vote on the knowledge tab replaces its prompt in place: the tab and its place stay; new
// knowledge builds the tab again.
TEST_F(MeetingDetailPageUiTest, AVoteOnTheKnowledgeTabTakesOnlyItsPrompt)
{
    // 81 facts, the last one given by the caller. Votes carry the name "knowledge", so they belong
    // to this tab's prompt.
    const auto detailWith = [](const char *lastFact, const char *vote) {
        QJsonArray knowledge;
        for (int i = 0; i < 80; ++i)
            knowledge.append(QStringLiteral("Fact %1 the team agreed on").arg(i));
        knowledge.append(QString::fromLatin1(lastFact));
        QJsonObject detail = QJsonDocument::fromJson(R"({"meetingId": "m1", "title": "Weekly", "summaryStatus": 1,
            "status": "Completed", "segments": [{"segmentId": "s1", "text": "Hi", "startTime": 0, "endTime": 500}]})").object();
        detail.insert(QStringLiteral("knowledge"), knowledge);
        detail.insert(QStringLiteral("feedback"), QJsonArray { QJsonObject { { "tab", "knowledge" }, { "status", vote } } });
        return QJsonDocument(detail).toJson();
    };
    answer(detailWith("The last fact", "like").constData());
    // Low enough for the facts to overflow, as the place checked below has to be above zero.
    window->resize(900, 420);
    MeetingDetailPage *page = openPage();
    // Selects one tab after another until the knowledge tab is reached, so the test does not
    // depend on its index. Eight tries bound the loop, and the assertion after it reports a tab
    // that is missing.
    for (int i = 0; i < 8 && page->selectedTabKey() != QStringLiteral("standard-knowledge"); ++i)
        page->selectTab(i);
    ASSERT_EQ(page->selectedTabKey(), QStringLiteral("standard-knowledge"));
    QTest::qWait(10);
    const struct
    {
        const char *name;
        QByteArray answer;
        bool inPlace;
    } cases[] = {
        { "a new vote", detailWith("The last fact", "dislike"), true },
        { "the vote taken back", detailWith("The last fact", "like"), true },
        { "a new fact", detailWith("Another fact", "like"), false },
    };
    for (const auto &c : cases) {
        const QPointer<QWidget> content = page->tabContent();
        ASSERT_NE(content, nullptr) << c.name;
        // The tab holds its section list (it stands in the tab's place of the empty state).
        auto *area = content->findChild<QScrollArea *>(QStringLiteral("meeting-knowledge-section-list"));
        ASSERT_NE(area, nullptr) << c.name;
        // The scroll range is known only after a layout, so the event loop runs first; a bar set
        // before that would stay at 0.
        QTest::qWait(5);
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum() / 2);
        const int place = area->verticalScrollBar()->value();
        ASSERT_GT(place, 0) << c.name;
        const QList<MeetingFeedbackPrompt *> prompts = content->findChildren<MeetingFeedbackPrompt *>();
        // Exactly one at the start, so the single prompt found after the vote is a replacement.
        ASSERT_EQ(prompts.size(), 1) << c.name;
        const QPointer<MeetingFeedbackPrompt> prompt = prompts.front();
        const int tabs = page->tabBuildCount();
        answer(c.answer.constData());
        QCoro::waitFor(page->state().loadDetail(true));
        QTest::qWait(10);
        if (c.inPlace) {
            // Checked first, because area lies inside this content and is used a few lines further
            // down.
            ASSERT_FALSE(content.isNull()) << c.name << ": the tab was built again";
            EXPECT_EQ(page->tabContent(), content.data()) << c.name;
            EXPECT_EQ(page->tabBuildCount(), tabs) << c.name;
            EXPECT_EQ(area->verticalScrollBar()->value(), place) << c.name;
            EXPECT_TRUE(prompt.isNull()) << c.name << ": the old prompt stayed";
            const QList<MeetingFeedbackPrompt *> now = content->findChildren<MeetingFeedbackPrompt *>();
            ASSERT_EQ(now.size(), 1) << c.name;
            // A new prompt has to be shown as well: a child added to a parent already visible
            // stays hidden until it is shown.
            EXPECT_TRUE(now.front()->isVisible()) << c.name;
        } else {
            EXPECT_GT(page->tabBuildCount(), tabs) << c.name;
        }
    }
}

// Starting playback changes the audio card's look (preparing, then playing); the transcript's time
// buttons follow in place and the transcript is not built again.
TEST_F(MeetingDetailPageUiTest, PlaybackRestylesTheTranscriptInPlace)
{
    answer(R"({"meetingId": "m1", "title": "Weekly", "summaryStatus": 1, "status": "Completed", "totalDuration": 20000,
        "ossUrl": "quarn/meeting/u-1/a.wav",
        "segments": [{"segmentId": "s1", "text": "Hi", "startTime": 0, "endTime": 500}]})");
    player = std::make_shared<test::FakeAudioPlayer::Shared>();
    MeetingDetailPage *page = openPage();
    const QPointer<MeetingDetailTranscriptTab> transcript = page->transcriptView();
    ASSERT_NE(transcript, nullptr);
    EXPECT_TRUE(transcript->timeEnabled());
    // One entry for each change signal that came while the audio was being prepared, with the
    // state of the time buttons at that moment.
    QList<bool> enabledWhileBusy;
    // Qt calls directly connected slots in the order they were connected, so this one runs after
    // those connected to the signal before it and sees what they did.
    QObject::connect(page->audio(), &MeetingDetailAudio::changed, page, [&] {
        if (page->audio()->preparing() && page->transcriptView())
            enabledWhileBusy.append(page->transcriptView()->timeEnabled());
    });

    // Goes straight to the audio part instead of clicking the card, as just the effect on the
    // transcript is of interest.
    QCoro::waitFor(page->audio()->toggle());
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->calls.contains(QStringLiteral("play")); }, 2000));
    QTest::qWait(10);
    EXPECT_EQ(page->transcriptView(), transcript.data());
    // Without an entry the next check would pass without having seen anything.
    EXPECT_FALSE(enabledWhileBusy.isEmpty());
    EXPECT_FALSE(enabledWhileBusy.contains(true)) << "a time button stayed on while the audio was prepared";
    // On again once the player plays: the buttons are off for the preparation, not for the
    // playback.
    EXPECT_TRUE(transcript->timeEnabled());
}

// At the window's smallest width the tabs do not fit: the row scrolls sideways under a thin bar of
// its own that shows while the pointer is over the strip, and the buttons keep their whole height.
TEST_F(MeetingDetailPageUiTest, TabsWiderThanTheStripScrollUnderAThinBarWithoutCuttingTheButtons)
{
    // Two template notes add two more tabs, which makes the row too wide for 520 pixels.
    answer(R"({"meetingId": "m1", "title": "Weekly", "summaryStatus": 1, "status": "Completed",
        "segments": [{"segmentId": "s1", "text": "Hi", "startTime": 0, "endTime": 500}],
        "templateNotes": [{"noteId": 7, "templateId": "t", "templateName": "Sales review", "status": "SUCCEEDED", "markdownContent": "# A"},
                          {"noteId": 8, "templateId": "u", "templateName": "Hiring panel", "status": "SUCCEEDED", "markdownContent": "# B"}]})");
    MeetingDetailPage *page = openPage();
    // Narrowed after the page was opened, so the strip has to react to a resize and not just to
    // its first layout.
    window->resize(520, 700);
    QTest::qWait(20);
    MeetingDetailTabStrip *strip = page->tabStrip();
    QScrollArea *row = strip->scrollArea();
    // A button's last pixel row must lie within the viewport. A scroll bar that took its height
    // from the row would cut the buttons off here.
    for (const VexoButton *button : strip->buttons())
        EXPECT_LE(button->geometry().bottom(), row->viewport()->height() - 1) << button->objectName().toStdString();
    RecordingFilterBarScrollbar *bar = strip->scrollbar();
    ASSERT_NE(bar, nullptr);
    // The bar begins below the row's last pixel row, so the two do not overlap.
    EXPECT_GE(bar->geometry().top(), row->geometry().bottom());
    EXPECT_EQ(bar->thumbOpacity(), 0);

    // The pointer is imitated by an enter event sent to the strip, so the test does not depend on
    // where the real cursor is.
    QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
    QApplication::sendEvent(strip, &enter);
    // Waits for full opacity, since the bar may fade in over some frames.
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->thumbOpacity() == 1; }, 2000));
    // A press at the far end of the bar jumps there: the row goes to the end of its range with one
    // click.
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() - 1, bar->height() / 2));
    EXPECT_EQ(row->horizontalScrollBar()->value(), row->horizontalScrollBar()->maximum());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(strip, &leave);
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->thumbOpacity() == 0; }, 2000));

    // Now the tabs fit. The bar is gone altogether and not merely invisible, so it takes no clicks
    // and no space.
    window->resize(1600, 700);
    QTest::qWait(20);
    EXPECT_EQ(strip->scrollbar(), nullptr);
}

// Detail tabs that overflow, in a narrow window of either direction.
class MeetingDetailTabBarTest : public MeetingDetailPageUiTest
{
protected:
    // Opens a page whose tabs are too wide for the window and returns its strip once the bar
    // exists. The direction is set before the page is built, so the strip is laid out in it from
    // the start.
    MeetingDetailTabStrip *openOverflowing(Qt::LayoutDirection direction)
    {
        window->setLayoutDirection(direction);
        answer(R"({"meetingId": "m1", "title": "Weekly", "summaryStatus": 1, "status": "Completed",
            "segments": [{"segmentId": "s1", "text": "Hi", "startTime": 0, "endTime": 500}],
            "templateNotes": [{"noteId": 7, "templateId": "t", "templateName": "Sales review", "status": "SUCCEEDED", "markdownContent": "# A"},
                              {"noteId": 8, "templateId": "u", "templateName": "Hiring panel", "status": "SUCCEEDED", "markdownContent": "# B"}]})");
        MeetingDetailPage *page = openPage();
        window->resize(520, 700);
        // The bar appears as a result of the resize. The callers use it without a null check, so
        // the wait belongs here.
        EXPECT_TRUE(QTest::qWaitFor([page] { return page->tabStrip()->scrollbar() != nullptr; }, 2000));
        return page->tabStrip();
    }

    // Sends a press, six moves and a release straight to the widget, on behalf of the given
    // device. The steps are even and the sixth lands on the target: over 120 pixels each is 20
    // long.
    static void drag(QWidget *on, QPoint from, QPoint to, const QPointingDevice *device)
    {
        QMouseEvent press(QEvent::MouseButtonPress, from, on->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier, device);
        QCoreApplication::sendEvent(on, &press);
        for (int i = 1; i <= 6; ++i) {
            const QPoint at = from + (to - from) * i / 6;
            // A move has no button as its cause, while the left button is reported as held down.
            // Without the held button it would be a hover and not a drag.
            QMouseEvent move(QEvent::MouseMove, at, on->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier, device);
            QCoreApplication::sendEvent(on, &move);
        }
        QMouseEvent release(QEvent::MouseButtonRelease, to, on->mapToGlobal(to), Qt::LeftButton, Qt::NoButton, Qt::NoModifier, device);
        QCoreApplication::sendEvent(on, &release);
    }
};

// The bar is as high as the space token and its thumb as thick as the smaller one, proportional to
// what shows; dragging its thumb moves the strip by the same share of its extent.
TEST_F(MeetingDetailTabBarTest, TheBarIsDrawnFromTheSpaceTokensAndItsDragMovesTheStrip)
{
    MeetingDetailTabStrip *strip = openOverflowing(Qt::LeftToRight);
    RecordingFilterBarScrollbar *bar = strip->scrollbar();
    QScrollBar *controller = strip->scrollArea()->horizontalScrollBar();
    // The extent is the viewport plus this maximum, so a maximum of zero would mean that nothing
    // overflows.
    ASSERT_GT(controller->maximum(), 0);
    EXPECT_EQ(bar->height(), 8);
    const QRectF thumb = bar->thumbRect();
    EXPECT_DOUBLE_EQ(thumb.height(), 4);
    EXPECT_DOUBLE_EQ(thumb.left(), 0);
    const double viewport = controller->pageStep();
    // The thumb takes the share of the bar that the viewport takes of the whole row, but at least
    // 16 pixels. With a viewport and bar of 500 and a maximum of 300 it would be 500 / 800 * 500,
    // so 312.5 wide.
    EXPECT_NEAR(thumb.width(), std::max(16.0, viewport / (viewport + controller->maximum()) * bar->width()), 0.5);
    const QColor tertiary = vexo(window.get()).textTertiary.toQColor();
    // rgb() leaves the opacity out. Colour and opacity are therefore compared separately: the
    // tertiary text colour, drawn at 45 percent.
    EXPECT_EQ(bar->look().thumbColor.rgb(), tertiary.rgb());
    EXPECT_NEAR(bar->look().thumbColor.alphaF(), 0.45, 0.01);

    // How far the thumb can move. Over this distance the row goes through its whole range.
    const double travel = bar->width() - thumb.width();
    const QPoint grab = thumb.center().toPoint();
    QTest::mousePress(bar, Qt::LeftButton, {}, grab);
    controller->setValue(0); // the press jumped; the drag alone is measured from here
    QTest::mouseMove(bar, grab + QPoint(int(travel / 2), 0));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, grab + QPoint(int(travel / 2), 0));
    // The share of the travel is the share of the range. With a travel of 200 and a move of 100
    // the row stands at half of its maximum. The whole pixels sent are used, not the exact half.
    EXPECT_NEAR(controller->value(), controller->maximum() * (int(travel / 2) / travel), 2);
    // The thumb moved as far as the pointer did, so it stays under it during the drag.
    EXPECT_NEAR(bar->thumbRect().left(), int(travel / 2), 2);
}

// The mouse scrolls the tabs through the bar only: a mouse drag over the tabs leaves them where
// they are, while a finger drags them.
TEST_F(MeetingDetailTabBarTest, OnlyTouchStylusAndTrackpadDragTheTabs)
{
    MeetingDetailTabStrip *strip = openOverflowing(Qt::LeftToRight);
    QScrollArea *row = strip->scrollArea();
    QScrollBar *controller = row->horizontalScrollBar();
    // Starts near the right edge of the tabs, which leaves room for a drag of 120 pixels to the
    // left.
    const QPoint from(row->viewport()->width() - 20, row->viewport()->height() / 2);
    // The same drag is sent twice and only the device differs. The primary pointing device plays
    // the mouse and must leave the tabs at 0.
    drag(row->viewport(), from, from - QPoint(120, 0), QPointingDevice::primaryPointingDevice());
    EXPECT_EQ(controller->value(), 0);
    // A touch screen with one finger, made up for the test and not registered with the system. It
    // has to outlive the events sent with it.
    const QPointingDevice finger(QStringLiteral("finger"), 91, QInputDevice::DeviceType::TouchScreen,
                                 QPointingDevice::PointerType::Finger, QInputDevice::Capability::Position, 1, 0);
    drag(row->viewport(), from, from - QPoint(120, 0), &finger);
    // The row follows the finger pixel by pixel. If there is less than 120 to scroll, it stops at
    // its end.
    EXPECT_EQ(controller->value(), std::min(120, controller->maximum()));
}

// Right to left the tabs start at the right: so do the thumb, a press at the bar's right end and
// the direction a drag of the thumb moves them.
TEST_F(MeetingDetailTabBarTest, RightToLeftTheBarRunsFromTheRight)
{
    MeetingDetailTabStrip *strip = openOverflowing(Qt::RightToLeft);
    RecordingFilterBarScrollbar *bar = strip->scrollbar();
    QScrollBar *controller = strip->scrollArea()->horizontalScrollBar();
    ASSERT_GT(controller->maximum(), 0);
    // QRectF::right() is left plus width, so a thumb at the right end meets the bar's width.
    EXPECT_NEAR(bar->thumbRect().right(), bar->width(), 0.5) << "at the start the thumb stands at the right";
    // The left end is the far end in this direction. A click there gives the maximum, where left
    // to right it would give 0.
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(1, bar->height() / 2));
    EXPECT_EQ(controller->value(), controller->maximum());
    EXPECT_NEAR(bar->thumbRect().left(), 0, 0.5);
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() - 1, bar->height() / 2));
    EXPECT_EQ(controller->value(), 0);
}

// A drag from one text of a tab on into the next selects across both, Ctrl+C copies just that,
// one text a line, and Ctrl+A takes every text of the tab; choosing another tab drops it.
TEST_F(MeetingDetailPageUiTest, ASelectionRunsAcrossTheTextsOfATabAndCopiesWhatItCovers)
{
    // Two facts, each of which becomes a card with a title and a body, so there are four texts for
    // the selection to cross.
    answer(R"({"meetingId": "m1", "title": "Weekly", "summaryStatus": 1, "status": "Completed",
        "segments": [{"segmentId": "s1", "text": "Hi", "startTime": 0, "endTime": 500}],
        "knowledge": ["The team ships on Friday.", "Reviews move to Monday."]})");
    MeetingDetailPage *page = openPage();
    const QList<MeetingDetailPageTab> tabs = page->state().pageTabs();
    // Found by its selection key; the distance from the start of the list is the index that
    // selectTab() takes.
    const auto knowledge = std::find_if(tabs.cbegin(), tabs.cend(), [](const MeetingDetailPageTab &tab) {
        return tab.selectionKey() == QLatin1String("standard-knowledge");
    });
    ASSERT_NE(knowledge, tabs.cend());
    page->selectTab(int(knowledge - tabs.cbegin()));
    QTest::qWait(10);
    VexoSelectionArea *area = page->selectionArea();
    ASSERT_NE(area, nullptr);
    // The selection area is named after the tab it covers, which shows that it belongs to the tab
    // just opened.
    EXPECT_EQ(area->key(), QStringLiteral("standard-knowledge"));
    const QList<QLabel *> bodies = page->tabContent()->findChildren<QLabel *>(QStringLiteral("meeting-knowledge-card-body"));
    ASSERT_EQ(bodies.size(), 2);
    const QList<QLabel *> titles = page->tabContent()->findChildren<QLabel *>(QStringLiteral("meeting-knowledge-card-title"));
    ASSERT_EQ(titles.size(), 2);

    // Just after a prefix of a text's first line.
    const auto after = [](const QLabel *label, const QString &prefix) {
        // Measures the prefix in the label's own font and goes one pixel further, halfway down the
        // first line. The point then falls between two characters, whatever font is in use.
        const QFontMetrics metrics(label->font());
        const QRect box = label->contentsRect();
        return QPoint(box.left() + metrics.horizontalAdvance(prefix) + 1, box.top() + metrics.height() / 2);
    };
    const QPoint from = after(bodies[0], QStringLiteral("The team "));
    // Kept in global coordinates, because it lies in another label than the one where the drag
    // begins.
    const QPoint toGlobal = bodies[1]->mapToGlobal(after(bodies[1], QStringLiteral("Reviews move")));
    QTest::mousePress(bodies[0], Qt::LeftButton, {}, from);
    for (int i = 1; i <= 6; ++i) {
        const QPoint global = bodies[0]->mapToGlobal(from) + (toGlobal - bodies[0]->mapToGlobal(from)) * i / 6;
        // The moves go to the label that was pressed, though the pointer is over other texts by
        // then: Qt keeps sending mouse events to the widget where the button went down.
        QMouseEvent move(QEvent::MouseMove, bodies[0]->mapFromGlobal(QPointF(global)), global, Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(bodies[0], &move);
    }
    QTest::mouseRelease(bodies[0], Qt::LeftButton, {}, bodies[0]->mapFromGlobal(toGlobal));
    // The second card's title may or may not lie between the two bodies in reading order. The
    // expected text takes it in when it is selected.
    const QString between = titles[1]->hasSelectedText() ? titles[1]->text() + QLatin1Char('\n') : QString();
    const QString expected = QStringLiteral("ships on Friday.\n") + between + QStringLiteral("Reviews move");
    EXPECT_EQ(area->selectedText(), expected);
    // The first title stands before the point where the drag began, so the selection must not
    // reach back to it.
    EXPECT_FALSE(titles[0]->hasSelectedText()) << "a text before the drag's start is not in it";

    // A known text goes in first. If the shortcut did nothing, the clipboard would still hold it
    // and the comparison would fail.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    QTest::keyClick(bodies[0], Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), expected);

    QTest::keyClick(bodies[0], Qt::Key_A, Qt::ControlModifier);
    const QString all = area->selectedText();
    for (const QLabel *label : titles + bodies) {
        // A label's text may be markup, while the selection gives what is read. Both are brought
        // to plain text before they are compared.
        const QString plain = QTextDocumentFragment::fromHtml(label->text()).toPlainText();
        EXPECT_TRUE(all.contains(plain)) << plain.toStdString();
    }
    // The texts have to come in reading order, and not merely all be there.
    EXPECT_LT(all.indexOf(QStringLiteral("The team")), all.indexOf(QStringLiteral("Reviews")));

    // A press on text elsewhere starts over there.
    QTest::mouseClick(bodies[1], Qt::LeftButton, {}, after(bodies[1], QStringLiteral("Re")));
    // A click without a drag leaves an empty selection behind, which takes back the one over the
    // whole tab.
    EXPECT_FALSE(area->hasSelection());

    // Every text but the focused one, which drops its part as it loses the focus anyway.
    QTest::keyClick(bodies[1], Qt::Key_A, Qt::ControlModifier);
    const QPointer<QLabel> held = titles[0];
    ASSERT_TRUE(held->hasSelectedText());
    page->selectTab(0);
    // The label must still exist right after the switch, otherwise the next check would say
    // nothing about its selection.
    ASSERT_TRUE(held);
    EXPECT_FALSE(held->hasSelectedText()) << "leaving a tab drops its selection";
    ASSERT_NE(page->selectionArea(), nullptr);
    EXPECT_EQ(page->selectionArea()->key(), QStringLiteral("standard-transcript"));
    // The transcript's area starts out empty: a selection does not travel from one tab to another.
    EXPECT_FALSE(page->selectionArea()->hasSelection());
}

// The tab strip with its bar shown and a selection across a tab's texts, in both styles, both
// directions and at the largest and a small window size, written only when VEXO_DETAIL_SHOTS names
// a folder.
TEST_F(MeetingDetailPageUiTest, TheTabBarAndATabSelectionInEveryStyleDirectionAndSize)
{
    // An ordinary run has no such variable and skips the test, so the eight pictures are written
    // on request only.
    const QString folder = qEnvironmentVariable("VEXO_DETAIL_SHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "VEXO_DETAIL_SHOTS not set";
    QDir().mkpath(folder);
    for (const char *locale : {"en_US", "ar_AE"}) {
        for (const VexoBrightness style : {VexoBrightness::light, VexoBrightness::dark}) {
            for (const QSize size : {QSize(2560, 1440), QSize(1024, 880)}) {
                // Made anew in each round. The window that uses it is reset at the end of the
                // round, before these texts go out of scope.
                MessageFacility localized;
                ASSERT_TRUE(intl::initializeMessages(localized, QLatin1String(locale)));
                localized.setCurrentLocaleName(QLatin1String(locale));
                // Replaces the window, so the texts, direction and size have to be set after it
                // and before the page is opened.
                onCanvas(style);
                new WindowTextsScope(window.get(), localized); // owned by the window
                window->setLayoutDirection(QLatin1String(locale) == QLatin1String("ar_AE") ? Qt::RightToLeft : Qt::LeftToRight);
                window->resize(size);
                QString notes;
                // The wide window gets 26 template tabs and the narrow one 9, so that the strip
                // has more tabs than fit and shows its bar.
                for (int n = 0; n < (size.width() > 2000 ? 26 : 9); ++n)
                    notes += QStringLiteral(R"(%1{"noteId": %2, "templateId": "t%2", "templateName": "Review %2", "status": "SUCCEEDED", "markdownContent": "# A"})")
                                 .arg(n ? QStringLiteral(",") : QString()).arg(n + 1);
                const QByteArray json = QStringLiteral(R"({"meetingId": "m1", "title": "Weekly", "summaryStatus": 1, "status": "Completed",
                    "segments": [{"segmentId": "s1", "text": "Hi", "startTime": 0, "endTime": 500}],
                    "knowledge": ["The team ships on Friday.", "Reviews move to Monday.", "فريق العمل يطلق يوم الجمعة."],
                    "templateNotes": [%1]})").arg(notes).toUtf8();
                answer(json.constData());
                MeetingDetailPage *page = openPage();
                const QList<MeetingDetailPageTab> tabs = page->state().pageTabs();
                // Goes by the key, because the tab's index grows with the number of template notes
                // before it.
                for (int t = 0; t < tabs.size(); ++t) {
                    if (tabs.at(t).selectionKey() == QLatin1String("standard-knowledge"))
                        page->selectTab(t);
                }
                QTest::qWait(20);
                MeetingDetailTabStrip *strip = page->tabStrip();
                QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
                QApplication::sendEvent(strip, &enter);
                // The bar exists only when the tabs overflow. If it is there, the picture waits
                // until it has faded in fully.
                if (RecordingFilterBarScrollbar *bar = strip->scrollbar()) {
                    EXPECT_TRUE(QTest::qWaitFor([bar] { return bar->thumbOpacity() == 1; }, 2000));
                }
                const QList<QLabel *> bodies = page->tabContent()->findChildren<QLabel *>(QStringLiteral("meeting-knowledge-card-body"));
                ASSERT_EQ(bodies.size(), 3);
                // From within the first text into the second, as a reader would.
                const auto inText = [](const QLabel *label) {
                    const QRect box = label->contentsRect();
                    // 70 pixels in from the side where reading starts, so the point lies inside
                    // the words for either direction of text.
                    return QPoint(label->isRightToLeft() ? box.right() - 70 : box.left() + 70, box.center().y());
                };
                const QPoint from = inText(bodies[0]);
                const QPoint to = bodies[1]->mapToGlobal(inText(bodies[1]));
                QTest::mousePress(bodies[0], Qt::LeftButton, {}, from);
                // A single move is enough here: the selection is wanted for the picture, and its
                // exact extent is not checked.
                QMouseEvent move(QEvent::MouseMove, bodies[0]->mapFromGlobal(QPointF(to)), to, Qt::NoButton, Qt::LeftButton,
                                 Qt::NoModifier);
                QCoreApplication::sendEvent(bodies[0], &move);
                QTest::mouseRelease(bodies[0], Qt::LeftButton, {}, bodies[0]->mapFromGlobal(to));
                QTest::qWait(20);
                // Locale, style and size make up the name, as in detail_ar_AE_dark_1024x880.png,
                // so no round overwrites the picture of another.
                const QString name = QStringLiteral("%1/detail_%2_%3_%4x%5.png")
                                         .arg(folder, QLatin1String(locale), style == VexoBrightness::dark ? QStringLiteral("dark") : QStringLiteral("light"))
                                         .arg(size.width()).arg(size.height());
                EXPECT_TRUE(window->grab().save(name));
                // Both are cleared before the round ends, as the next one starts with a window of
                // its own.
                canvas = nullptr;
                window.reset();
            }
        }
    }
}

} // namespace
} // namespace vexo
