#include "i18n/message_facility.h"
#include "i18n/messages_all.h"
#include "tests/support/painted_frames.h"
#include "tests/ui/meetings/recording_page_fixture.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_popover_item.h"
#include "widgets/base/vexo_spinner.h"
#include "widgets/meetings/recording_filter_popover_panel.h"
#include "widgets/base/window_texts.h"

#include <QAccessible>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using namespace vexo;
using vexo::test::kPageNow;
using vexo::test::kPageZone;
using vexo::test::RecordingPageUiTest;

namespace {

const QString kListPath = QStringLiteral("/quarnasst-meeting/v0/meeting/list");

// Runs frames until one paints nothing in the window (a loaded machine may still be settling).
bool quietFrame(QWidget *window)
{
    return QTest::qWaitFor([window] {
        test::PaintedRegions painted(window);
        for (QWidget *child : window->findChildren<QWidget *>())
            child->installEventFilter(&painted);
        test::nextDetailFrame();
        return painted.painted.isEmpty();
    }, 5000);
}

QAccessible::State accessibleState(QWidget *widget)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget);
    return iface ? iface->state() : QAccessible::State();
}

} // namespace

// A silent refresh of the first page hands the list all its entries again: rows that draw the
// same are neither laid out nor painted again, a renamed meeting is laid out and painted alone,
// and a new meeting is laid out alone while the rows below it move with their pixels.
TEST_F(RecordingPageUiTest, ARefreshLaysOutAndPaintsOnlyTheRowsItChanged)
{
    for (int i = 0; i < 30; ++i)
        addRecording(QStringLiteral("m%1").arg(i), kPageNow.addDays(-40).addSecs(3600 * i));
    onCanvas = true;
    RecordingPage *page = showPage(QSize(900, 640));
    RecordingListView *list = page->listView();
    // Both pages: the first refresh merges into the loaded list.
    QScrollBar *bar = list->verticalScrollBar();
    bar->setValue(bar->maximum());
    ASSERT_TRUE(vexo::test::waitUntil([page] { return page->state().meetings().size() == 30 && !page->state().loadingMore(); }));
    bar->setValue(0);
    ASSERT_TRUE(list->paintsOwnCanvas());
    ASSERT_TRUE(quietFrame(window.get()));

    struct Step
    {
        const char *what;
        std::function<void()> change;
        int laidOut;        // rows laid out anew
        QString paintedKey; // the only card painted; empty for none
    };
    const std::vector<Step> steps = {
        {"nothing changed", [] {}, 0, QString()},
        {"one meeting renamed", [this] { meetings().find(userId, QStringLiteral("m27"))->title = QStringLiteral("Renamed"); }, 1,
         QStringLiteral("meeting-card-m27")},
        {"a new meeting", [this] { addRecording(QStringLiteral("fresh"), kPageNow.addDays(-40).addSecs(3600 * 40)); }, 1,
         QStringLiteral("meeting-card-fresh")},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        const int before = list->rowsLaidOut();
        test::PaintedRegions rows(list->viewport());
        test::PaintedRegions underneath(window.get());
        run(firstPage->refreshSilently());
        test::nextDetailFrame();
        EXPECT_EQ(list->rowsLaidOut() - before, step.laidOut);
        EXPECT_TRUE(underneath.painted.isEmpty());
        if (step.paintedKey.isEmpty()) {
            EXPECT_TRUE(rows.painted.isEmpty()) << rows.painted.boundingRect().height();
        } else {
            const auto card = list->keyRect(step.paintedKey);
            ASSERT_TRUE(card);
            ASSERT_FALSE(rows.painted.isEmpty());
            const QRect painted = rows.painted.boundingRect();
            EXPECT_GE(painted.top(), card->top() - 1);
            EXPECT_LE(painted.bottom(), card->bottom() + kRecordingCardGap + 1);
        }
        // The pixels moved or kept are those the list draws afresh.
        EXPECT_EQ(test::detailOnScreen(window.get()), test::detailDrawnAfresh(window.get()));
    }
    EXPECT_EQ(page->state().meetings().size(), 31);
}

// The list keeps each card as it last drew it; what it shows after a change must be what a page
// opened afresh on the same meetings, texts and theme shows: a renamed card its new title and a new
// card among the others its own date, the cards below it theirs (and no other card laid out again), a
// language or theme switch every card on screen in its new words and colours.
TEST_F(RecordingPageUiTest, AfterAChangeTheListShowsWhatAPageOpenedAfreshShows)
{
    for (int i = 0; i < 12; ++i)
        addRecording(QStringLiteral("m%1").arg(i), kPageNow.addDays(-40).addSecs(3600 * i));
    MessageFacility texts;
    onCanvas = true;
    messages = &texts;
    const auto useLanguage = [&texts](const char *locale) {
        ASSERT_TRUE(intl::initializeMessages(texts, QString::fromLatin1(locale)));
        texts.setCurrentLocaleName(QString::fromLatin1(locale));
    };
    const struct
    {
        const char *what;
        std::function<void()> change;
        int laidOut; // cards laid out anew by the change; -1: at least every card on screen
    } cases[] = {
        {"one meeting renamed",
         [this] {
             meetings().find(userId, QStringLiteral("m9"))->title = QStringLiteral("Quarterly numbers, renamed");
             run(firstPage->refreshSilently());
         },
         1},
        {"a new meeting among the others",
         [this] {
             // Between m9 and m8: the cards below it move down a place, the open one stays on top.
             addRecording(QStringLiteral("fresh"), kPageNow.addDays(-40).addSecs(3600 * 8 + 1800));
             run(firstPage->refreshSilently());
         },
         1},
        {"a language switch",
         [&] {
             useLanguage("en_US");
             WindowTextsScope::of(window.get())->notifyChanged();
         },
         -1},
        {"a theme switch",
         [this] {
             brightness = VexoBrightness::dark;
             VexoThemeScope::of(window.get())->setTheme(VexoTheme::build(brightness, VexoThemeStyle::classic, nullptr));
         },
         -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        brightness = VexoBrightness::light;
        useLanguage("zh_CN");
        RecordingPage *page = showPage(QSize(900, 640));
        RecordingListView *list = page->listView();
        ASSERT_TRUE(list->paintsOwnCanvas());
        ASSERT_TRUE(quietFrame(window.get()));
        const QRect rows(list->viewport()->mapTo(window.get(), QPoint(0, 0)), list->viewport()->size());
        const QImage before = test::detailOnScreen(window.get()).copy(rows);
        const int laidOutBefore = list->rowsLaidOut();
        c.change();
        ASSERT_TRUE(quietFrame(window.get()));
        const QImage changed = test::detailOnScreen(window.get()).copy(rows);
        const int laidOut = list->rowsLaidOut() - laidOutBefore;
        int cardsShown = 0;
        for (int row = 0; row < list->entries().size(); ++row)
            cardsShown += list->entries().at(row).kind == RecordingListEntry::Kind::meeting
                          && list->rowRect(row).intersects(list->viewport()->rect());
        if (c.laidOut < 0)
            EXPECT_GE(laidOut, cardsShown);
        else
            EXPECT_EQ(laidOut, c.laidOut);
        EXPECT_NE(changed, before) << "the change never reached the screen";

        // A page that never drew before, on the same meetings, texts and theme, beside it.
        const std::unique_ptr<QWidget> shown = std::move(window);
        const std::shared_ptr<MeetingListFirstPageNotifier> shownFirstPage = firstPage;
        RecordingPage *fresh = showPage(QSize(900, 640));
        ASSERT_TRUE(quietFrame(window.get()));
        ASSERT_EQ(fresh->listView()->entries().size(), list->entries().size());
        const QImage afresh = test::detailOnScreen(window.get()).copy(rows);
        EXPECT_EQ(changed, afresh);
        window.reset();
    }
}

// A language or theme switch on a long list lays out the cards on screen, not every card: the rest
// keep their heights until they come into view, and then show the new language.
TEST_F(RecordingPageUiTest, ARestyleLaysOutOnlyTheCardsOnScreenAndTheRestAsTheyComeIntoView)
{
    constexpr int kMeetings = 120;
    for (int i = 0; i < kMeetings; ++i)
        addRecording(QStringLiteral("m%1").arg(i), kPageNow.addDays(-40).addSecs(3600 * i));
    // The oldest, at the list's end, reads the catalogue's "untitled".
    meetings().find(userId, QStringLiteral("m0"))->title = QString();
    MessageFacility texts;
    ASSERT_TRUE(intl::initializeMessages(texts, QStringLiteral("zh_CN")));
    texts.setCurrentLocaleName(QStringLiteral("zh_CN"));
    messages = &texts;
    RecordingPage *page = showPage(QSize(900, 640));
    RecordingListView *list = page->listView();
    QScrollBar *bar = list->verticalScrollBar();
    ASSERT_TRUE(vexo::test::waitUntil([&] {
        bar->setValue(bar->maximum());
        return page->state().meetings().size() == kMeetings && !page->state().loadingMore();
    }));
    const int oldest = int(list->entries().size()) - 1 - (list->entries().last().kind == RecordingListEntry::Kind::footer);
    ASSERT_EQ(list->entries().at(oldest).item.meetingId, QStringLiteral("m0"));
    const QString untitledBefore = windowTexts(list).calendarUntitledMeeting();
    bar->setValue(0);
    ASSERT_TRUE(quietFrame(window.get()));

    const struct
    {
        const char *what;
        std::function<void()> change;
    } cases[] = {
        {"a language switch",
         [&] {
             ASSERT_TRUE(intl::initializeMessages(texts, QStringLiteral("en_US")));
             texts.setCurrentLocaleName(QStringLiteral("en_US"));
             WindowTextsScope::of(window.get())->notifyChanged();
         }},
        {"a theme switch",
         [&] { VexoThemeScope::of(window.get())->setTheme(VexoTheme::build(VexoBrightness::dark, VexoThemeStyle::classic, nullptr)); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        bar->setValue(0);
        ASSERT_TRUE(quietFrame(window.get()));
        const int before = list->rowsLaidOut();
        const int shown = list->rowAtContentY(bar->value() + list->viewport()->height()) + 1;
        c.change();
        ASSERT_TRUE(quietFrame(window.get()));
        const int laidOut = list->rowsLaidOut() - before;
        EXPECT_GT(laidOut, 0);
        EXPECT_LE(laidOut, shown + 2) << "of " << list->entries().size() << " rows";
        // The top card stands where it stood and reads whole.
        EXPECT_EQ(bar->value(), 0);
        EXPECT_FALSE(list->titleLinesOf(1).isEmpty());
        EXPECT_TRUE(list->titleLinesOf(oldest).isEmpty()) << "the list's end was laid out again unseen";
    }
    // Scrolled to later, the oldest card is laid out in the language of the moment.
    bar->setValue(bar->maximum());
    ASSERT_TRUE(quietFrame(window.get()));
    const QString untitledNow = windowTexts(list).calendarUntitledMeeting();
    ASSERT_NE(untitledNow, untitledBefore);
    EXPECT_EQ(list->titleLinesOf(oldest).join(QString()), untitledNow);
}

// Up, Down, Home and End walk the cards (section labels passed over), each read out with its
// states; Enter opens the card the keyboard is on, or runs the retry of a failed processing card
// that opens nothing; in selection mode Space ticks and unticks it.
TEST_F(RecordingPageUiTest, TheKeyboardWalksTheCardsOpensRetriesAndTicksThem)
{
    addRecording(QStringLiteral("a"), kPageNow.addSecs(-3600));
    addRecording(QStringLiteral("b"), kPageNow.addSecs(-7200));
    addRecording(QStringLiteral("run"), kPageNow.addSecs(-60), 0, QStringLiteral("TranscriptFailed"));
    RecordingPage *page = showPage();
    RecordingListView *list = page->listView();
    list->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()) || list->hasFocus());
    QSignalSpy opened(page, &RecordingPage::openMeetingDetail);
    QSignalSpy retried(list, &RecordingListView::meetingActionTapped);

    const auto press = [list](Qt::Key key) { QTest::keyClick(list, key); };
    press(Qt::Key_Home);
    EXPECT_EQ(list->focusedKey(), QStringLiteral("meeting-card-run")) << "the processing label is passed over";
    EXPECT_EQ(list->accessibleName(), QStringLiteral("Meeting run"));
    press(Qt::Key_Up);
    EXPECT_EQ(list->focusedKey(), QStringLiteral("meeting-card-run")) << "the top holds";
    press(Qt::Key_Return);
    ASSERT_EQ(retried.size(), 1);
    EXPECT_EQ(retried.first().first().toString(), QStringLiteral("run"));
    EXPECT_TRUE(opened.isEmpty());

    press(Qt::Key_Down);
    EXPECT_EQ(list->focusedKey(), QStringLiteral("meeting-card-a")) << "the group label is passed over";
    EXPECT_TRUE(accessibleState(list).selected) << "a is the open meeting";
    press(Qt::Key_End);
    EXPECT_EQ(list->focusedKey(), QStringLiteral("meeting-card-b")) << "the footer without its button is passed over";
    EXPECT_EQ(list->accessibleName(), QStringLiteral("Meeting b"));
    EXPECT_FALSE(accessibleState(list).selected);
    press(Qt::Key_Enter);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().first().toString(), QStringLiteral("b"));
    ASSERT_TRUE(page->state().activeMeeting());
    EXPECT_EQ(page->state().activeMeeting()->meetingId, QStringLiteral("b"));
    EXPECT_TRUE(accessibleState(list).selected);

    // The keyboard stays on its card while the page hands the list new entries.
    page->state().toggleSelectionMode();
    QCoreApplication::processEvents();
    ASSERT_EQ(list->focusedKey(), QStringLiteral("meeting-card-b"));
    EXPECT_TRUE(accessibleState(list).checkable);
    press(Qt::Key_Space);
    EXPECT_EQ(page->state().selectedMeetingIds(), QStringList{QStringLiteral("b")});
    EXPECT_TRUE(accessibleState(list).checked);
    press(Qt::Key_Space);
    EXPECT_TRUE(page->state().selectedMeetingIds().isEmpty());
    EXPECT_FALSE(accessibleState(list).checked);
    EXPECT_EQ(opened.size(), 1);
}

// A next page that fails leaves the footer's retry with the error, and nothing asks for the page
// again until it is pressed; it loads the page again, with the footer's spinner turning meanwhile.
TEST_F(RecordingPageUiTest, AFailedNextPageOffersItsRetryInTheFooter)
{
    for (int i = 0; i < 35; ++i)
        addRecording(QStringLiteral("m%1").arg(i), kPageNow.addDays(-40).addSecs(3600 * i));
    RecordingPage *page = showPage(QSize(900, 500));
    RecordingListView *list = page->listView();
    auto *spinner = list->findChild<VexoSpinner *>(QStringLiteral("meeting-list-loading-more"));
    ASSERT_TRUE(spinner);
    EXPECT_FALSE(list->keyRect(QStringLiteral("meeting-list-load-more-retry")));
    const qsizetype asked = gateway().requestsTo(kListPath).size();
    failNext(kListPath, 503);
    QScrollBar *bar = list->verticalScrollBar();
    bar->setValue(bar->maximum());
    ASSERT_TRUE(vexo::test::waitUntil([page] { return page->state().loadMoreError().has_value(); }));
    // The failed page is not asked for again until the retry is pressed, however long the list
    // stays at its end.
    for (int turn = 0; turn < 5; ++turn)
        test::nextDetailFrame();
    EXPECT_FALSE(page->state().loadingMore());
    EXPECT_EQ(gateway().requestsTo(kListPath).size(), asked + 1);
    EXPECT_EQ(page->state().meetings().size(), 20);
    EXPECT_TRUE(page->state().loadMoreError());
    EXPECT_FALSE(spinner->isVisible());
    ASSERT_TRUE(list->entries().last().loadMoreError);
    // The retry is drawn in the footer, at the end of the list.
    bar->setValue(bar->maximum());
    const auto retry = list->keyRect(QStringLiteral("meeting-list-load-more-retry"));
    ASSERT_TRUE(retry);
    EXPECT_TRUE(list->viewport()->rect().contains(*retry));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, retry->center());
    ASSERT_TRUE(page->state().loadingMore());
    QCoreApplication::processEvents();
    EXPECT_TRUE(spinner->isVisible());
    EXPECT_FALSE(list->keyRect(QStringLiteral("meeting-list-load-more-retry")));
    ASSERT_TRUE(vexo::test::waitUntil([page] { return !page->state().loadingMore(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(page->state().meetings().size(), 35);
    EXPECT_FALSE(spinner->isVisible());
    EXPECT_FALSE(list->keyRect(QStringLiteral("meeting-list-load-more-retry")));
}

namespace {

TEST(RecordingFilterMenu, OptionsReadAsMenuRowsWithTheChosenOneTickedAndFilled)
{
    // Each option is a row in the primary text colour starting at the reading edge; only the
    // chosen one carries the tick and the accent's soft fill. Buttons drew centred accent labels.
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        QWidget window;
        window.setLayoutDirection(direction);
        new VexoThemeScope(&window, VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
        auto *column = new QVBoxLayout(&window); // owned by window
        int closed = 0;
        auto *panel = new RecordingFilterPopoverPanel(RecordingListFilter::processing, [&closed] { ++closed; }, &window);
        column->addWidget(panel);
        QList<RecordingListFilter> chosen;
        QObject::connect(panel, &RecordingFilterPopoverPanel::selected, [&chosen](RecordingListFilter f) { chosen.append(f); });
        window.show();
        QApplication::processEvents();
        const VexoColors &c = vexo::vexo(&window);
        for (const RecordingListFilter filter : {RecordingListFilter::allRecordings, RecordingListFilter::transcribed,
                                                 RecordingListFilter::processing, RecordingListFilter::meeting,
                                                 RecordingListFilter::device}) {
            const bool on = filter == RecordingListFilter::processing;
            auto *option = panel->findChild<VexoPopoverItem *>(QStringLiteral("meeting-filter-") + recordingListFilterName(filter));
            ASSERT_NE(option, nullptr) << recordingListFilterName(filter).toStdString();
            EXPECT_EQ(option->textColor(), c.textPrimary);
            EXPECT_EQ(option->backgroundColor(), on ? c.actionAccentSoft : c.backgroundTransparent);
            ASSERT_NE(option->tickBox(), nullptr);
            EXPECT_EQ(option->tickBox()->findChild<VexoIcon *>() != nullptr, on);
            const QRect label = option->labelWidget()->geometry();
            if (direction == Qt::LeftToRight)
                EXPECT_LT(label.left(), option->width() / 4) << "the label starts at the left";
            else
                EXPECT_GT(label.right(), option->width() * 3 / 4) << "the label starts at the right";
        }
        auto *meeting = panel->findChild<VexoPopoverItem *>(QStringLiteral("meeting-filter-meeting"));
        QTest::mouseClick(meeting, Qt::LeftButton, {}, meeting->rect().center());
        ASSERT_EQ(chosen.size(), 1);
        EXPECT_EQ(chosen.first(), RecordingListFilter::meeting);
        EXPECT_EQ(closed, 1);
    }
}

} // namespace
