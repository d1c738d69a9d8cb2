// The recordings header's "+" menu and the list's pull-to-refresh.

#include "common/one_shot_signal.h"
#include "i18n/message_facility.h"
#include "i18n/messages_all.h"
#include "tests/ui/meetings/recording_page_fixture.h"
#include "widgets/meetings/recording_list_view.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/base/vexo_popover.h"
#include "widgets/base/vexo_popover_item.h"
#include "widgets/base/vexo_toast.h"
#include "widgets/meetings/recording_add_menu.h"
#include "widgets/meetings/recording_filter_popover_panel.h"

#include <QApplication>
#include <QPointingDevice>
#include <QDir>
#include <QScrollBar>
#include <QSignalSpy>
#include <QWheelEvent>

#include <qcoro/qcorosignal.h>

using namespace vexo;
using vexo::test::kPageNow;
using vexo::test::RecordingPageUiTest;
using vexo::test::waitUntil;

namespace {

// An import whose check before the file dialog answers only when the test says so.
class GatedUploads final : public RecordingUploadTaskSource
{
public:
    OneShotSignal answer;
    bool allow = true;
    int prechecks = 0;
    int started = 0;

    QList<RecordingUploadTask> tasks() const override { return {}; }
    void cancel(const QString &) override {}
    void retry(const QString &) override {}
    QCoro::Task<bool> precheckUpload(QWidget *) override
    {
        ++prechecks;
        if (!answer.done())
            co_await qCoro(&answer, &OneShotSignal::fired);
        co_return allow;
    }
    QCoro::Task<RecordingUploadPick> pickAndStartUpload(QWidget *) override
    {
        ++started;
        co_return RecordingUploadPick {};
    }
};

// Imports that keep a hold on the page, as the window's do, until they are dropped.
class PageHoldingUploads final : public RecordingUploadTaskSource
{
public:
    QList<QPointer<QWidget>> held;

    QList<RecordingUploadTask> tasks() const override { return {}; }
    void cancel(const QString &) override {}
    void retry(const QString &) override {}
    QCoro::Task<bool> precheckUpload(QWidget *) override { co_return true; }
    QCoro::Task<RecordingUploadPick> pickAndStartUpload(QWidget *) override { co_return RecordingUploadPick {}; }
    void bindPageHooks(QWidget *page, std::function<void()>) override { held << QPointer<QWidget>(page); }
};

QList<VexoPopoverItem *> addMenuRows(RecordingPage *page)
{
    QWidget *panel = page->addMenu()->panel();
    return panel ? panel->findChildren<VexoPopoverItem *>() : QList<VexoPopoverItem *>();
}

void openAddMenu(RecordingPage *page)
{
    QWidget *trigger = page->addMenu()->trigger();
    QTest::mouseClick(trigger, Qt::LeftButton, {}, trigger->rect().center());
    waitUntil([page] { return addMenuRows(page).size() == 2; });
}

void sendWheel(QWidget *viewport, int degreesTimesEight)
{
    const QPointF at(viewport->width() / 2.0, 40);
    QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, degreesTimesEight), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(viewport, &wheel);
}

class RecordingAddMenuTest : public RecordingPageUiTest
{
protected:
    RecordingPage *showListed(RecordingUploadTaskSource *uploads = nullptr)
    {
        addRecording(QStringLiteral("a"), kPageNow.addSecs(-3600));
        addRecording(QStringLiteral("b"), kPageNow.addSecs(-7200));
        return showPage(QSize(900, 640), uploads);
    }

    int listRequests() { return int(gateway().requestsTo(QStringLiteral("/quarnasst-meeting/v0/meeting/list")).size()); }
};

} // namespace

TEST_F(RecordingAddMenuTest, OffersANewRecordingAndAnUploadAndANewRecordingClosesTheMenu)
{
    RecordingPage *page = showListed();
    openAddMenu(page);
    const QList<VexoPopoverItem *> rows = addMenuRows(page);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.at(0)->action().label, QStringLiteral("新录音"));
    EXPECT_EQ(rows.at(0)->action().iconAsset, QStringLiteral("assets/icons/vexo/mic.svg"));
    EXPECT_EQ(rows.at(1)->action().label, QStringLiteral("上传录音"));
    EXPECT_GE(page->addMenu()->panel()->width(), RecordingAddMenu::kMinWidth);

    QSignalSpy asked(page, &RecordingPage::startRecordingRequested);
    QTest::mouseClick(rows.at(0), Qt::LeftButton, {}, rows.at(0)->rect().center());
    EXPECT_EQ(asked.size(), 1);
    EXPECT_TRUE(waitUntil([page] { return !page->addMenu()->isOpen(); }));
}

// The header's menus hang below their buttons from the buttons' end edge: they open toward the
// list's middle in either direction, never out over the detail beside it.
TEST_F(RecordingAddMenuTest, TheHeadersMenusHangFromTheirButtonsEndEdgeInEitherDirection)
{
    struct Case
    {
        const char *where;
        Qt::LayoutDirection direction;
    };
    for (const Case &c : {Case{"left to right", Qt::LeftToRight}, Case{"right to left", Qt::RightToLeft}}) {
        SCOPED_TRACE(c.where);
        RecordingPage *page = showListed();
        window->setLayoutDirection(c.direction);
        QCoreApplication::processEvents();
        const bool rtl = c.direction == Qt::RightToLeft;
        // The end edge of a trigger and the panel's edge on that side, in global coordinates.
        const auto endEdge = [rtl](const QRect &r) { return rtl ? r.left() : r.right(); };
        const auto globalRect = [](const QWidget *w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); };

        openAddMenu(page);
        QWidget *menu = page->addMenu()->panel();
        ASSERT_NE(menu, nullptr);
        const QRect plus = globalRect(page->addMenu()->trigger());
        const QRect shownMenu = globalRect(menu);
        EXPECT_NEAR(endEdge(shownMenu), endEdge(plus), 16) << "menu " << shownMenu.left() << ".." << shownMenu.right()
                                                           << ", button " << plus.left() << ".." << plus.right();
        EXPECT_EQ(shownMenu.center().x() > plus.center().x(), rtl) << "the menu opens toward the button's start";
        page->addMenu()->close();
        ASSERT_TRUE(waitUntil([page] { return !page->addMenu()->isOpen(); }));

        auto *filter = page->findChild<QWidget *>(QStringLiteral("meeting-filter-trigger"));
        ASSERT_NE(filter, nullptr);
        QTest::mouseClick(filter, Qt::LeftButton, {}, filter->rect().center());
        RecordingFilterPopoverPanel *filterMenu = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            filterMenu = window->findChild<RecordingFilterPopoverPanel *>();
            return filterMenu && filterMenu->isVisible();
        }));
        const QRect filterButton = globalRect(filter);
        const QRect shownFilter = globalRect(filterMenu);
        EXPECT_NEAR(endEdge(shownFilter), endEdge(filterButton), 16)
            << "filter " << shownFilter.left() << ".." << shownFilter.right() << ", button " << filterButton.left()
            << ".." << filterButton.right();
        EXPECT_EQ(shownFilter.center().x() > filterButton.center().x(), rtl);
        filterMenu->choose(RecordingListFilter::allRecordings);
        ASSERT_TRUE(waitUntil([page] { return !page->filterMenu()->isOpen(); }));
        window.reset();
    }
}

// The filter menu is drawn inside the page's window, as the add menu is: as a translucent popup
// window of its own its rounded corners showed black wherever no compositor blended them.
TEST_F(RecordingAddMenuTest, TheFilterMenuOpensInsideThePagesWindowAndAChoiceFiltersAndClosesIt)
{
    RecordingPage *page = showListed();
    auto *filter = page->findChild<QWidget *>(QStringLiteral("meeting-filter-trigger"));
    ASSERT_NE(filter, nullptr);
    QTest::mouseClick(filter, Qt::LeftButton, {}, filter->rect().center());
    RecordingFilterPopoverPanel *menu = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        menu = window->findChild<RecordingFilterPopoverPanel *>();
        return menu && menu->isVisible();
    }));
    EXPECT_FALSE(menu->isWindow());
    EXPECT_EQ(menu->window(), page->window());
    EXPECT_TRUE(page->filterMenu()->isOpen());

    menu->choose(RecordingListFilter::processing);
    EXPECT_EQ(page->state().filter(), RecordingListFilter::processing);
    EXPECT_TRUE(waitUntil([page] { return !page->filterMenu()->isOpen(); }));
}

TEST_F(RecordingAddMenuTest, UploadKeepsTheMenuOpenAndBusyWhileItsCheckRunsThenOpensTheFileDialog)
{
    GatedUploads uploads;
    RecordingPage *page = showListed(&uploads);
    openAddMenu(page);
    QList<VexoPopoverItem *> rows = addMenuRows(page);
    ASSERT_EQ(rows.size(), 2);
    QTest::mouseClick(rows.at(1), Qt::LeftButton, {}, rows.at(1)->rect().center());
    // A row that keeps the menu open runs its handler once the press has unwound.
    ASSERT_TRUE(waitUntil([&uploads] { return uploads.prechecks == 1; }));
    EXPECT_TRUE(page->uploadBusy());
    // The menu is rebuilt with both rows disabled and the upload row busy; it stays open.
    ASSERT_TRUE(waitUntil([page] {
        const auto now = addMenuRows(page);
        return now.size() == 2 && now.at(1)->action().loading;
    }));
    rows = addMenuRows(page);
    EXPECT_FALSE(rows.at(0)->action().enabled);
    EXPECT_FALSE(rows.at(1)->action().enabled);
    EXPECT_TRUE(page->addMenu()->isOpen());
    // A second tap while the check runs starts nothing more.
    page->uploadRecording();
    EXPECT_EQ(uploads.prechecks, 1);

    uploads.answer.fire();
    EXPECT_TRUE(waitUntil([&uploads] { return uploads.started == 1; }));
    EXPECT_FALSE(page->addMenu()->isOpen());
    EXPECT_FALSE(page->uploadBusy());
}

TEST_F(RecordingAddMenuTest, ARefusedUploadCheckOpensNoFileDialogAndFreesTheMenu)
{
    GatedUploads uploads;
    uploads.allow = false;
    uploads.answer.fire();
    RecordingPage *page = showListed(&uploads);
    page->uploadRecording();
    EXPECT_TRUE(waitUntil([page] { return !page->uploadBusy(); }));
    QTest::qWait(20);
    EXPECT_EQ(uploads.prechecks, 1);
    EXPECT_EQ(uploads.started, 0);
}

TEST_F(RecordingAddMenuTest, TheAddMenuRendersInBothStyles)
{
    addRecording(QStringLiteral("a"), kPageNow.addSecs(-3600));
    addRecording(QStringLiteral("b"), kPageNow.addDays(-9));
    addRecording(QStringLiteral("run"), kPageNow.addSecs(-600), 0, QStringLiteral("Transcribing"));
    for (const VexoBrightness style : {VexoBrightness::light, VexoBrightness::dark}) {
        brightness = style;
        RecordingPage *page = showPage();
        openAddMenu(page);
        QCoreApplication::processEvents();
        const QString dir = QDir::tempPath() + QStringLiteral("/shots/pw_list");
        QDir().mkpath(dir);
        const QString name = style == VexoBrightness::light ? QStringLiteral("light") : QStringLiteral("dark");
        EXPECT_TRUE(window->grab().save(dir + QStringLiteral("/recordings_add_menu_") + name + QStringLiteral(".png")));
        EXPECT_EQ(addMenuRows(page).size(), 2);
        window.reset();
    }
}

TEST_F(RecordingAddMenuTest, PullingPastTheTopWithTheWheelRefreshesTheFirstPage)
{
    RecordingPage *page = showListed();
    RecordingListView *list = page->listView();
    const int before = listRequests();
    // One notch is no pull yet; the second completes it.
    sendWheel(list->viewport(), 120);
    EXPECT_GT(list->pullDistance(), 0);
    EXPECT_EQ(listRequests(), before);
    meetings().find(userId, QStringLiteral("a"))->title = QStringLiteral("Renamed");
    sendWheel(list->viewport(), 120);
    EXPECT_TRUE(list->isRefreshing());
    ASSERT_TRUE(waitUntil([list] { return !list->isRefreshing(); }));
    EXPECT_GT(listRequests(), before);
    EXPECT_EQ(page->state().meetings().first().title, QStringLiteral("Renamed"));
}

TEST_F(RecordingAddMenuTest, APullThatTurnsBackOrStartsBelowTheTopRefreshesNothing)
{
    for (int i = 0; i < 30; ++i)
        addRecording(QStringLiteral("m%1").arg(i), kPageNow.addDays(-3).addSecs(-60 * i));
    RecordingPage *page = showPage(QSize(900, 400));
    RecordingListView *list = page->listView();
    const int before = listRequests();
    sendWheel(list->viewport(), 120);
    sendWheel(list->viewport(), -120); // back down: the pull is over
    EXPECT_EQ(list->pullDistance(), 0);
    sendWheel(list->viewport(), 120);
    EXPECT_FALSE(list->isRefreshing());

    // Away from the top the wheel scrolls the list instead.
    list->verticalScrollBar()->setValue(400);
    sendWheel(list->viewport(), 120);
    sendWheel(list->viewport(), 120);
    EXPECT_FALSE(list->isRefreshing());
    EXPECT_EQ(list->pullDistance(), 0);
    EXPECT_LT(list->verticalScrollBar()->value(), 400);
    QTest::qWait(20);
    EXPECT_EQ(listRequests(), before);
}

TEST_F(RecordingAddMenuTest, DraggingTheListDownFromItsTopRefreshesIt)
{
    RecordingPage *page = showListed();
    RecordingListView *list = page->listView();
    QWidget *viewport = list->viewport();
    const int before = listRequests();
    const QPoint start(viewport->width() / 2, viewport->height() - 20); // below the cards
    QTest::mousePress(viewport, Qt::LeftButton, {}, start);
    QMouseEvent move(QEvent::MouseMove, start + QPoint(0, 200), viewport->mapToGlobal(start + QPoint(0, 200)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &move);
    EXPECT_GE(list->pullDistance(), RecordingPullGesture::kThreshold);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, start + QPoint(0, 200));
    ASSERT_TRUE(waitUntil([this, before] { return listRequests() > before; }));
    EXPECT_TRUE(waitUntil([list] { return !list->isRefreshing(); }));
}

TEST_F(RecordingAddMenuTest, ADragThatStartsOnACardRefreshesWithoutOpeningTheCardAndATapStillOpensIt)
{
    RecordingPage *page = showListed();
    RecordingListView *list = page->listView();
    QWidget *viewport = list->viewport();
    page->state().clearActiveMeeting();
    QSignalSpy opened(page, &RecordingPage::openMeetingDetail);
    const auto card = list->keyRect(QStringLiteral("meeting-card-b"));
    ASSERT_TRUE(card);
    const int before = listRequests();
    const QPoint start = card->center();
    QTest::mousePress(viewport, Qt::LeftButton, {}, start);
    for (int dy = 20; dy <= 200; dy += 20) {
        QMouseEvent move(QEvent::MouseMove, start + QPoint(0, dy), viewport->mapToGlobal(start + QPoint(0, dy)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &move);
    }
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, start + QPoint(0, 200));
    ASSERT_TRUE(waitUntil([this, before] { return listRequests() > before; }));
    EXPECT_TRUE(waitUntil([list] { return !list->isRefreshing(); }));
    const auto opensB = [page] {
        const auto &active = page->state().activeMeeting();
        return active && active->meetingId == QLatin1String("b");
    };
    EXPECT_FALSE(opensB());
    EXPECT_TRUE(opened.isEmpty());

    // A press that slides off its card and comes back is still a drag; a still tap opens it.
    QTest::mousePress(viewport, Qt::LeftButton, {}, start);
    QMouseEvent away(QEvent::MouseMove, start + QPoint(0, 40), viewport->mapToGlobal(start + QPoint(0, 40)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &away);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, start);
    EXPECT_FALSE(opensB());
    EXPECT_TRUE(opened.isEmpty());
    click(page, QStringLiteral("meeting-card-b"));
    EXPECT_TRUE(opensB());
    EXPECT_EQ(opened.size(), 1);
}

// A drag with the mouse, press to release, in steps as a hand moves it.
static void dragOn(QWidget *viewport, QPoint start, QPoint by, const QPointingDevice *device = QPointingDevice::primaryPointingDevice())
{
    QMouseEvent press(QEvent::MouseButtonPress, start, viewport->mapToGlobal(start), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier, device);
    QCoreApplication::sendEvent(viewport, &press);
    constexpr int kSteps = 8;
    for (int i = 1; i <= kSteps; ++i) {
        const QPoint at = start + by * i / kSteps;
        QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier, device);
        QCoreApplication::sendEvent(viewport, &move);
    }
    QMouseEvent release(QEvent::MouseButtonRelease, start + by, viewport->mapToGlobal(start + by), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier, device);
    QCoreApplication::sendEvent(viewport, &release);
}

// The list follows a mouse drag like a hand on paper; the card the drag began on does not open,
// and a press that stays within the drag distance is still a tap that opens its card.
TEST_F(RecordingAddMenuTest, AMouseDragScrollsTheListAndAStillPressStillOpensACard)
{
    for (int i = 0; i < 30; ++i)
        addRecording(QStringLiteral("m%1").arg(i), kPageNow.addDays(-3).addSecs(-60 * i));
    RecordingPage *page = showPage(QSize(900, 420));
    page->state().clearActiveMeeting();
    RecordingListView *list = page->listView();
    QWidget *viewport = list->viewport();
    QScrollBar *bar = list->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 300);
    QSignalSpy opened(page, &RecordingPage::openMeetingDetail);
    const int before = listRequests();

    const auto card = list->keyRect(QStringLiteral("meeting-card-m2"));
    ASSERT_TRUE(card);
    dragOn(viewport, card->center(), QPoint(0, -160));
    EXPECT_EQ(bar->value(), 160) << "the content moves with the pointer";
    EXPECT_TRUE(opened.isEmpty()) << "a drag is no tap";
    EXPECT_EQ(list->pullDistance(), 0);

    // Back down past the top: the list stops at its top, and a drag that began below it pulls nothing.
    dragOn(viewport, QPoint(viewport->width() / 2, 60), QPoint(0, 300));
    EXPECT_EQ(bar->value(), 0);
    EXPECT_FALSE(list->isRefreshing());
    EXPECT_TRUE(opened.isEmpty());

    // Under the drag distance the press stays a tap.
    bar->setValue(100);
    const auto target = list->keyRect(QStringLiteral("meeting-card-m5"));
    ASSERT_TRUE(target);
    const int nudge = std::max(1, QApplication::startDragDistance() / 2 - 1);
    dragOn(viewport, target->center(), QPoint(0, -nudge));
    EXPECT_EQ(bar->value(), 100);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().first().toString(), QStringLiteral("m5"));
    QTest::qWait(20);
    EXPECT_EQ(listRequests(), before);
}

// Every kind of pointer drags the list: touch, stylus and its eraser, trackpad, unknown, mouse.
TEST_F(RecordingAddMenuTest, EveryKindOfPointerDragsTheList)
{
    for (int i = 0; i < 30; ++i)
        addRecording(QStringLiteral("m%1").arg(i), kPageNow.addDays(-3).addSecs(-60 * i));
    RecordingPage *page = showPage(QSize(900, 420));
    RecordingListView *list = page->listView();
    const struct
    {
        QInputDevice::DeviceType type;
        QPointingDevice::PointerType pointer;
    } kinds[] = {
        {QInputDevice::DeviceType::TouchScreen, QPointingDevice::PointerType::Finger},
        {QInputDevice::DeviceType::Stylus, QPointingDevice::PointerType::Pen},
        {QInputDevice::DeviceType::Stylus, QPointingDevice::PointerType::Eraser},
        {QInputDevice::DeviceType::TouchPad, QPointingDevice::PointerType::Finger},
        {QInputDevice::DeviceType::Unknown, QPointingDevice::PointerType::Unknown},
        {QInputDevice::DeviceType::Mouse, QPointingDevice::PointerType::Generic},
    };
    for (const auto &kind : kinds) {
        const QPointingDevice device(QStringLiteral("test pointer"), 90, kind.type, kind.pointer,
                                     QInputDevice::Capability::Position, 1, 3);
        list->verticalScrollBar()->setValue(0);
        dragOn(list->viewport(), QPoint(list->viewport()->width() / 2, 200), QPoint(0, -120), &device);
        EXPECT_EQ(list->verticalScrollBar()->value(), 120) << int(kind.type) << " " << int(kind.pointer);
    }
}

// The list after a mouse drag, in both styles and directions, at the largest and a small window
// size, written only when VEXO_RECORDINGS_SHOTS names a folder.
TEST_F(RecordingAddMenuTest, TheDraggedListInEveryStyleDirectionAndSize)
{
    const QString folder = qEnvironmentVariable("VEXO_RECORDINGS_SHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "VEXO_RECORDINGS_SHOTS not set";
    QDir().mkpath(folder);
    for (int i = 0; i < 60; ++i)
        addRecording(QStringLiteral("m%1").arg(i), kPageNow.addDays(-i / 3).addSecs(-600 * i));
    onCanvas = true;
    for (const char *locale : {"en_US", "ar_AE"}) {
        MessageFacility texts;
        ASSERT_TRUE(intl::initializeMessages(texts, QLatin1String(locale)));
        texts.setCurrentLocaleName(QLatin1String(locale));
        messages = &texts;
        for (const VexoBrightness style : {VexoBrightness::light, VexoBrightness::dark}) {
            brightness = style;
            for (const QSize size : {QSize(2560, 1440), QSize(1024, 880)}) {
                RecordingPage *page = showPage(size);
                if (QLatin1String(locale) == QLatin1String("ar_AE"))
                    window->setLayoutDirection(Qt::RightToLeft);
                QCoreApplication::processEvents();
                RecordingListView *list = page->listView();
                dragOn(list->viewport(), QPoint(list->viewport()->width() / 2, list->viewport()->height() - 40), QPoint(0, -500));
                QTest::qWait(20);
                EXPECT_GT(list->verticalScrollBar()->value(), 0);
                const QString name = QStringLiteral("%1/recordings_%2_%3_%4x%5.png")
                                         .arg(folder, QLatin1String(locale), style == VexoBrightness::dark ? QStringLiteral("dark") : QStringLiteral("light"))
                                         .arg(size.width()).arg(size.height());
                EXPECT_TRUE(window->grab().save(name));
                window.reset();
            }
        }
        messages = nullptr;
    }
}

// The header's texts are drawn in the style's own text colour: dark on light, light on dark.
TEST_F(RecordingAddMenuTest, TheListTitleReadsInBothStyles)
{
    addRecording(QStringLiteral("a"), kPageNow.addSecs(-3600));
    addRecording(QStringLiteral("b"), kPageNow.addDays(-9));
    addRecording(QStringLiteral("run"), kPageNow.addSecs(-600), 0, QStringLiteral("Transcribing"));
    onCanvas = true;
    for (const VexoBrightness style : {VexoBrightness::light, VexoBrightness::dark}) {
        brightness = style;
        RecordingPage *page = showPage();
        auto *title = page->findChild<QWidget *>(QStringLiteral("meeting-records-title"));
        ASSERT_NE(title, nullptr);
        // The title as the window shows it; its corner pixel is the page behind it.
        const QImage behind = window->grab(QRect(title->mapTo(window.get(), QPoint(0, 0)), title->size())).toImage();
        const QColor ground = behind.pixelColor(1, 1);
        double inkLightness = ground.lightnessF();
        double farthest = 0;
        for (int y = 0; y < behind.height(); ++y) {
            for (int x = 0; x < behind.width(); ++x) {
                const QColor pixel = behind.pixelColor(x, y);
                const double distance = std::abs(pixel.lightnessF() - ground.lightnessF());
                if (distance > farthest) {
                    farthest = distance;
                    inkLightness = pixel.lightnessF();
                }
            }
        }
        const QString dir = QDir::tempPath() + QStringLiteral("/shots/list_detail");
        QDir().mkpath(dir);
        window->grab().save(dir + (style == VexoBrightness::dark ? QStringLiteral("/recordings_dark.png") : QStringLiteral("/recordings_light.png")));
        EXPECT_GT(farthest, 0.35) << "the title's text stands out from the page in style " << int(style);
        if (style == VexoBrightness::dark)
            EXPECT_GT(inkLightness, ground.lightnessF());
        else
            EXPECT_LT(inkLightness, ground.lightnessF());
        window.reset();
    }
}

TEST_F(RecordingAddMenuTest, ARecordWindowThatCannotOpenIsToldAndReloadsNothing)
{
    int launches = 0;
    adjustOptions = [&launches](RecordingPage::Options &options) {
        options.recordLauncher = [&launches]() -> QCoro::Task<std::optional<bool>> {
            ++launches;
            co_return false;
        };
    };
    RecordingPage *page = showListed();
    const int before = listRequests();
    page->startRecording();
    ASSERT_TRUE(waitUntil([this] {
        const QList<VexoToast *> toasts = window->findChildren<VexoToast *>();
        return std::any_of(toasts.begin(), toasts.end(), [](VexoToast *toast) {
            return toast->messageLabel()->text() == QStringLiteral("无法打开录音窗口，请重试");
        });
    }));
    EXPECT_EQ(launches, 1);
    EXPECT_EQ(listRequests(), before);
}

// The consent comes before the record window; a refusal asks for nothing more.
TEST_F(RecordingAddMenuTest, ANewRecordingWaitsForConsentAndARefusalLaunchesNothing)
{
    int launches = 0;
    bool agree = false;
    adjustOptions = [&](RecordingPage::Options &options) {
        options.recordingConsent = [&agree](QWidget *) -> QCoro::Task<bool> { co_return agree; };
        options.recordLauncher = [&launches]() -> QCoro::Task<std::optional<bool>> {
            ++launches;
            co_return true;
        };
    };
    RecordingPage *page = showListed();
    QSignalSpy asked(page, &RecordingPage::startRecordingRequested);
    const int before = listRequests();
    page->startRecording();
    QTest::qWait(20);
    EXPECT_EQ(launches, 0);
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(listRequests(), before);

    agree = true;
    page->startRecording();
    ASSERT_TRUE(waitUntil([this, before] { return listRequests() > before; })); // reloaded once it closed
    EXPECT_EQ(launches, 1);
    EXPECT_EQ(asked.size(), 1);
}

// The points check runs before the import's own check, and a refusal stops there.
TEST_F(RecordingAddMenuTest, AnImportRefusedByThePointsCheckRunsNoOtherCheck)
{
    GatedUploads uploads;
    uploads.answer.fire();
    int pointChecks = 0;
    bool points = false;
    adjustOptions = [&](RecordingPage::Options &options) {
        options.recordingPoints = [&](QWidget *) -> QCoro::Task<bool> {
            ++pointChecks;
            co_return points;
        };
    };
    RecordingPage *page = showListed(&uploads);
    page->uploadRecording();
    ASSERT_TRUE(waitUntil([page] { return !page->uploadBusy(); }));
    QTest::qWait(20);
    EXPECT_EQ(pointChecks, 1);
    EXPECT_EQ(uploads.prechecks, 0);
    EXPECT_EQ(uploads.started, 0);

    points = true;
    page->uploadRecording();
    ASSERT_TRUE(waitUntil([&uploads] { return uploads.started == 1; }));
    EXPECT_EQ(pointChecks, 2);
    EXPECT_EQ(uploads.prechecks, 1);
}

// Deleting goes through a confirmation that holds the page weakly across its wait. Compiled by g++ 12, a
// temporary of an awaited call is destroyed twice: the confirmation's copy of that hold was dropped twice,
// and whoever held the page last then freed its count under another holder (seen under AddressSanitizer
// when signing out after a delete).
TEST_F(RecordingAddMenuTest, DeletingTheSelectionLeavesTheOtherHoldsOnThePageIntact)
{
    auto uploads = std::make_unique<PageHoldingUploads>();
    RecordingPage *page = showListed(uploads.get());
    ASSERT_TRUE(waitUntil([&] { return !uploads->held.isEmpty() && page->state().meetings().size() == 2; }));
    page->state().toggleSelectionMode();
    page->state().toggleSelectAll();
    auto *remove = page->findChild<VexoButton *>(QStringLiteral("meeting-delete-selected"));
    ASSERT_NE(remove, nullptr);
    ASSERT_TRUE(waitUntil([&] { return remove->isVisible() && remove->isEnabled(); }));
    QTest::mouseClick(remove, Qt::LeftButton, {}, remove->rect().center());
    VexoDesktopDialogPanel *panel = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget *w : QApplication::allWidgets()) {
            if (auto *open = qobject_cast<VexoDesktopDialogPanel *>(w); open && open->isVisible() && open->primaryButton())
                panel = open;
        }
        return panel != nullptr;
    })) << "no confirmation";
    QTest::mouseClick(panel->primaryButton(), Qt::LeftButton, {}, panel->primaryButton()->rect().center());
    ASSERT_TRUE(waitUntil([&] { return meetings().meetingsOf(userId).isEmpty(); })) << "the recordings were not deleted";
    ASSERT_TRUE(waitUntil([&] { return page->state().meetings().isEmpty() && !page->state().deleting(); }));

    // The page goes, then the imports let go of it: each hold is dropped once, as the page's count says.
    window.reset();
    EXPECT_TRUE(uploads->held.first().isNull());
    uploads.reset();
}

// The caption line of an upload card: the status ("Uploading · 33%") and then the file's source,
// which must never be painted over the status, in either reading direction.
namespace {

QImage paintUploadCard(Qt::LayoutDirection direction, const QString &source)
{
    RecordingListView view;
    view.setLayoutDirection(direction);
    RecordingRowTexts texts;
    texts.uploading = QStringLiteral("Uploading");
    texts.uploadFailed = QStringLiteral("Upload failed");
    texts.uploadSource = source;
    texts.retry = QStringLiteral("Retry");
    texts.cancel = QStringLiteral("Cancel");
    view.setTexts(texts);
    RecordingListEntry entry;
    entry.kind = RecordingListEntry::Kind::upload;
    entry.task.fileName = QStringLiteral("weekly-sync.wav");
    entry.task.progress = 0.33;
    entry.task.phase = RecordingUploadPhase::uploading;
    entry.dateText = QStringLiteral("Today 14:35");
    view.setEntries({entry});
    view.resize(260, 200);
    return view.viewport()->grab().toImage();
}

TEST(RecordingUploadRowPaint, TheSourceNeverCoversTheStatusInEitherDirection)
{
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        const char *where = direction == Qt::RightToLeft ? "right to left" : "left to right";
        const QImage bare = paintUploadCard(direction, QString());
        const QImage withSource = paintUploadCard(direction, QStringLiteral("Uploaded file"));
        ASSERT_EQ(bare.size(), withSource.size());
        ASSERT_NE(bare, withSource) << where << ": the source is drawn";
        // The status sits at the reading start of the line; a 40 px band there must be untouched.
        const int band = 40;
        const int from = direction == Qt::RightToLeft ? bare.width() - 24 - band : 24;
        int changed = 0;
        for (int y = 0; y < bare.height(); ++y)
            for (int x = from; x < from + band; ++x)
                changed += bare.pixel(x, y) != withSource.pixel(x, y);
        EXPECT_EQ(changed, 0) << where;
    }
}


// A meeting card: its mark at the window's reading start, and a title cut short on its second line
// with the ellipsis at the title's own end, the right for a Latin title and the left for an Arabic
// one, in either window direction.
QImage paintMeetingCard(Qt::LayoutDirection direction, const QString &title)
{
    RecordingListView view;
    view.setLayoutDirection(direction);
    view.setTexts({});
    RecordingListEntry entry;
    entry.kind = RecordingListEntry::Kind::meeting;
    entry.item.meetingId = QStringLiteral("m1");
    entry.item.title = title;
    view.setEntries({entry});
    view.resize(300, 200);
    // What the list leaves unpainted (the scrollbar's gutter) shows the window's white, not black.
    const QImage grabbed = view.viewport()->grab().toImage();
    QImage onWhite(grabbed.size(), QImage::Format_RGB32);
    onWhite.setDevicePixelRatio(grabbed.devicePixelRatio());
    onWhite.fill(Qt::white);
    QPainter(&onWhite).drawImage(0, 0, grabbed);
    return onWhite;
}

// A title too long for two lines keeps its words as written up to the ellipsis: the last line
// runs on into the rest with its break space ("Platform Teams", never "PlatformTeams").
TEST(RecordingMeetingRowPaint, ACutTitleKeepsItsWordsApart)
{
    const QString title = QStringLiteral("Weekly Product Sync With The Design And Platform Teams About The Roadmap");
    RecordingListView view;
    view.setTexts({});
    RecordingListEntry entry;
    entry.kind = RecordingListEntry::Kind::meeting;
    entry.item.meetingId = QStringLiteral("m1");
    entry.item.title = title;
    view.setEntries({entry});
    int cut = 0;
    for (int width = 200; width <= 420; width += 11) {
        view.resize(width, 300);
        (void)view.viewport()->grab(); // lays the list out at its new width
        const QStringList lines = view.titleLinesOf(0);
        ASSERT_FALSE(lines.isEmpty()) << width;
        for (QString line : lines) {
            if (line.endsWith(QChar(0x2026))) {
                ++cut;
                line.chop(1);
            }
            EXPECT_TRUE(title.contains(line.trimmed())) << width << ": " << line.toStdString();
        }
    }
    EXPECT_GT(cut, 0) << "no width cut the title";
}

TEST(RecordingMeetingRowPaint, TheMarkLeadsAndACutTitleEndsInItsEllipsisAtItsOwnEnd)
{
    const QString latin = QStringLiteral("Weekly Product Sync With The Design And Platform Teams About The Roadmap "
                                         "For Next Quarter And The Launch");
    const QString arabic = QStringLiteral("الاجتماع الأسبوعي الأول الأخير الأكبر الأصغر الأوسط الأعلى الأدنى الأقرب "
                                          "الأبعد الأحدث الأقدم الأطول");
    const struct
    {
        Qt::LayoutDirection window;
        QString title;
        bool ellipsisAtRight;
    } cases[] = {
        {Qt::LeftToRight, latin, true},
        {Qt::RightToLeft, latin, true},
        {Qt::RightToLeft, arabic, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.window == Qt::RightToLeft ? "right to left, " : "left to right, ")
                     + (c.ellipsisAtRight ? "Latin" : "Arabic"));
        const QImage img = paintMeetingCard(c.window, c.title);
        // The title is the darkest ink on the card: its rows, and the last of its two lines.
        const auto dark = [&](int x, int y) { return qGray(img.pixel(x, y)) < 110; };
        QList<std::pair<int, int>> lines;
        for (int y = 0; y < img.height(); ++y) {
            bool any = false;
            for (int x = 0; x < img.width() && !any; ++x)
                any = dark(x, y);
            if (!any)
                continue;
            if (!lines.isEmpty() && lines.last().second == y - 1)
                lines.last().second = y;
            else
                lines.append({y, y});
        }
        // Tight lines can touch (a descender over the next line's capitals): the two lines then
        // part at the row with the least ink in the run's middle.
        if (lines.size() == 1) {
            const auto [from, to] = lines[0];
            const auto inkOf = [&](int y) {
                int ink = 0;
                for (int x = 0; x < img.width(); ++x)
                    ink += dark(x, y) ? 1 : 0;
                return ink;
            };
            int split = -1;
            for (int y = from + (to - from) * 3 / 10; y <= from + (to - from) * 7 / 10; ++y) {
                if (split < 0 || inkOf(y) < inkOf(split))
                    split = y;
            }
            lines = {{from, split}, {split + 1, to}};
        }
        ASSERT_GE(lines.size(), 2) << "the title is not cut onto two lines";
        const auto [top, bottom] = lines[1];
        int first = img.width();
        int last = -1;
        for (int y = top; y <= bottom; ++y)
            for (int x = 0; x < img.width(); ++x)
                if (dark(x, y)) {
                    first = std::min(first, x);
                    last = std::max(last, x);
                }
        ASSERT_LT(first, last);
        // An ellipsis is dots on the baseline; a word's first letter is tall.
        const auto reachesUp = [&](int from, int to) {
            for (int x = from; x <= to; ++x)
                for (int y = top; y <= top + (bottom - top) * 4 / 10; ++y)
                    if (dark(x, y))
                        return true;
            return false;
        };
        // The card's mark, and a short title beside it, stand at the reading start: the left, or the
        // right in a right-to-left window; the card's other third stays bare.
        const QImage bare = paintMeetingCard(c.window, QStringLiteral("Sync"));
        const auto inkIn = [&](int from, int to) {
            int ink = 0;
            for (int y = 0; y < std::min(bare.height(), 60); ++y)
                for (int x = from; x < to; ++x)
                    ink += qGray(bare.pixel(x, y)) < 200 ? 1 : 0;
            return ink;
        };
        const int leftInk = inkIn(0, bare.width() / 3);
        const int rightInk = inkIn(bare.width() * 2 / 3, bare.width());
        if (c.window == Qt::RightToLeft) {
            EXPECT_GT(rightInk, 0) << "no mark at the right";
            EXPECT_EQ(leftInk, 0) << "a mark at the left";
        } else {
            EXPECT_GT(leftInk, 0) << "no mark at the left";
            EXPECT_EQ(rightInk, 0) << "a mark at the right";
        }
        const bool leftTall = reachesUp(first, first + 4);
        const bool rightTall = reachesUp(last - 4, last);
        EXPECT_EQ(rightTall, !c.ellipsisAtRight) << "the right end of the cut line";
        EXPECT_EQ(leftTall, c.ellipsisAtRight) << "the left end of the cut line";
    }
}

} // namespace
