#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_virtual_list.h"

#include <QApplication>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <vector>

using namespace vexo;

namespace {

constexpr int kRowHeight = 40;

std::vector<int> startingSerials()
{
    std::vector<int> serials(400);
    for (std::size_t i = 0; i < serials.size(); ++i)
        serials[i] = int(i);
    return serials;
}

// Rows of one height, each drawn with a fill and text of its own so that a row painted at the wrong
// place shows; remembers which rows it painted.
class CountingList : public VexoVirtualList
{
public:
    using VexoVirtualList::VexoVirtualList;

    std::vector<int> serials = startingSerials(); // what each row shows, in order
    std::set<int> painted;

    void insertAtTop(int count)
    {
        for (int i = 0; i < count; ++i)
            serials.insert(serials.begin(), serials.front() - 1);
        replaceRows(0, 0, count);
    }
    void removeAt(int row)
    {
        serials.erase(serials.begin() + row);
        replaceRows(row, 1, 0);
    }

protected:
    [[nodiscard]] int rowCount() const override { return int(serials.size()); }
    [[nodiscard]] int measureRow(int, int) override { return kRowHeight; }
    void paintRow(QPainter &p, int row, const QRect &rect) override
    {
        painted.insert(row);
        const int serial = serials[std::size_t(row)];
        // Translucent, as the kit's hover and mark fills are: they must look the same over the canvas.
        p.fillRect(rect.adjusted(4, 2, -4, -2), QColor::fromHsv(((serial * 37) % 360 + 360) % 360, 120, 200, 90));
        p.setPen(Qt::black);
        p.drawText(rect.adjusted(12, 0, 0, 0), Qt::AlignVCenter, QString::number(serial));
    }
};

struct ShownList
{
    explicit ShownList(bool paintsCanvas, VexoBrightness brightness = VexoBrightness::light)
    {
        window = std::make_unique<QWidget>();
        window->resize(600, 400);
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        new VexoThemeScope(window.get(), VexoTheme::build(brightness, VexoThemeStyle::classic, nullptr));
        list = new CountingList(window.get());
        list->setPadding(16, 16, 16);
        list->setFollowsEnd(false);
        list->setPaintsCanvas(paintsCanvas);
        layout->addWidget(list);
        window->show();
        flush();
    }

    // Runs what is posted, then draws what it left to draw onto the screen, as the next frame would.
    void flush()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    }

    // What the screen shows of the window, and the window drawn afresh.
    [[nodiscard]] QImage onScreen() const
    {
        return window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    }
    [[nodiscard]] QImage drawnAfresh() const { return window->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    void wheel(int notches)
    {
        const QPoint at = list->viewport()->rect().center();
        QWheelEvent event(at, list->viewport()->mapToGlobal(at), {}, QPoint(0, -120 * notches), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(list->viewport(), &event);
    }

    std::unique_ptr<QWidget> window;
    CountingList *list = nullptr;
};

// The rows whose boxes meet viewport rows [top, bottom).
int rowsMeeting(int offset, int top, int bottom)
{
    return (offset + bottom - 1) / kRowHeight - (offset + top) / kRowHeight + 1;
}

// A round button with a soft edge floating over a corner of what lies under it, as the record
// page's mark button floats over the transcript.
class FloatingDisc : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(20, 90, 200, 160));
        p.drawEllipse(rect().adjusted(4, 4, -4, -4));
    }
};

// Each step of the scroll bar or the wheel moves what the list has drawn and paints only the rows
// it uncovers, and those under floating, the rows that the widget over the list covers (the screen
// showing what a fresh drawing shows).
void expectScrollsPaintOnlyWhatTheyUncover(ShownList &shown, const QRect &floating)
{
    CountingList &list = *shown.list;
    ASSERT_TRUE(list.paintsOwnCanvas());
    const int viewportHeight = list.viewport()->height();
    ASSERT_GT(viewportHeight / kRowHeight, 6);

    struct Step
    {
        const char *name;
        std::function<void()> move;
    };
    QScrollBar *bar = list.verticalScrollBar();
    const QList<Step> steps = {
        {"bar down 24", [&] { bar->setValue(bar->value() + 24); }},
        {"bar down 100", [&] { bar->setValue(bar->value() + 100); }},
        {"bar up 60", [&] { bar->setValue(bar->value() - 60); }},
        {"wheel down", [&] { shown.wheel(1); }},
        {"wheel up twice", [&] { shown.wheel(-2); }},
        {"dragged far", [&] { bar->setValue(bar->value() + 3 * viewportHeight); }},
    };
    for (const Step &step : steps) {
        const int before = bar->value();
        list.painted.clear();
        step.move();
        shown.flush();
        const int moved = std::abs(bar->value() - before);
        ASSERT_GT(moved, 0) << step.name;
        const int uncovered = std::min(moved, viewportHeight);
        // Scrolling down uncovers the bottom strip, up the top one.
        const int strip = bar->value() > before ? rowsMeeting(bar->value(), viewportHeight - uncovered, viewportHeight)
                                                : rowsMeeting(bar->value(), 0, uncovered);
        const int under = floating.isEmpty() ? 0 : rowsMeeting(bar->value(), floating.top(), floating.bottom() + 1);
        EXPECT_LE(int(list.painted.size()), strip + under) << step.name;
        EXPECT_GE(int(list.painted.size()), 1) << step.name;
        EXPECT_EQ(shown.onScreen(), shown.drawnAfresh()) << step.name;
    }
}

TEST(VirtualListScroll, AScrollBarStepOrWheelMovesTheDrawnPixelsAndPaintsOnlyTheUncoveredRows)
{
    ShownList shown(true);
    expectScrollsPaintOnlyWhatTheyUncover(shown, {});
}

// A widget above the list (the window's child, raised over the list's bottom corner) keeps the
// drawn pixels beside it moving: only the strip uncovered and the rows under the widget are painted.
TEST(VirtualListScroll, AWidgetFloatingOverTheListStillLetsAScrollMoveTheDrawnPixels)
{
    ShownList shown(true);
    auto *disc = new FloatingDisc(shown.window.get()); // owned by the window
    const QRect viewport(shown.list->viewport()->mapTo(shown.window.get(), QPoint()), shown.list->viewport()->size());
    disc->setGeometry(viewport.right() - 90, viewport.bottom() - 90, 72, 72);
    disc->show();
    disc->raise();
    shown.flush();
    const QRect floating(shown.list->viewport()->mapFrom(shown.window.get(), disc->geometry().topLeft()), disc->size());
    ASSERT_TRUE(shown.list->viewport()->rect().contains(floating));
    expectScrollsPaintOnlyWhatTheyUncover(shown, floating);
}

// A row put in at the top moves the rows below it down; one taken out moves them up. Only the rows
// that changed or came into view are painted, and the screen shows what a fresh drawing shows.
TEST(VirtualListScroll, ARowPutInOrTakenOutMovesTheRowsBelowIt)
{
    ShownList shown(true);
    CountingList &list = *shown.list;
    const int viewportHeight = list.viewport()->height();

    list.painted.clear();
    list.insertAtTop(1);
    shown.flush();
    EXPECT_EQ(list.painted, (std::set<int>{0}));
    EXPECT_EQ(shown.onScreen(), shown.drawnAfresh());

    list.painted.clear();
    list.removeAt(2);
    shown.flush();
    // The removed row's place is taken by the rows below; the bottom row comes into view.
    EXPECT_LE(int(list.painted.size()), 2);
    EXPECT_TRUE(list.painted.count((viewportHeight - 1) / kRowHeight)) << "the row uncovered at the bottom";
    EXPECT_EQ(shown.onScreen(), shown.drawnAfresh());

    // Down the list, a row put in above the view moves everything shown.
    list.verticalScrollBar()->setValue(10 * kRowHeight + 7);
    shown.flush();
    list.painted.clear();
    list.insertAtTop(2);
    shown.flush();
    EXPECT_EQ(shown.onScreen(), shown.drawnAfresh());

    // Two changes before one layout: painted again, still right.
    list.insertAtTop(1);
    list.removeAt(5);
    shown.flush();
    EXPECT_EQ(shown.onScreen(), shown.drawnAfresh());
}

// The list's own canvas is the colour the window showed under it: the window looks the same, pixel
// for pixel, whether the list paints its canvas or lets the window's show through.
TEST(VirtualListScroll, TheOwnCanvasLooksLikeTheWindowUnderIt)
{
    for (const VexoBrightness brightness : {VexoBrightness::light, VexoBrightness::dark}) {
        ShownList seeThrough(false, brightness);
        ShownList opaque(true, brightness);
        ASSERT_FALSE(seeThrough.list->paintsOwnCanvas());
        ASSERT_TRUE(opaque.list->paintsOwnCanvas());
        EXPECT_EQ(opaque.drawnAfresh(), seeThrough.drawnAfresh()) << int(brightness);
        EXPECT_EQ(opaque.onScreen(), seeThrough.onScreen()) << int(brightness);
    }
}

// Where the window shows no single opaque colour under the list, the list stays see-through and a
// scroll repaints it whole, still right on screen.
TEST(VirtualListScroll, OverNoSingleOpaqueColourTheListStaysSeeThrough)
{
    ShownList shown(true);
    QPalette palette = shown.window->palette();
    QLinearGradient gradient(0, 0, 600, 400);
    gradient.setColorAt(0, Qt::white);
    gradient.setColorAt(1, Qt::darkCyan);
    palette.setBrush(QPalette::Window, gradient);
    shown.window->setPalette(palette);
    shown.flush();
    EXPECT_FALSE(shown.list->paintsOwnCanvas());
    shown.list->verticalScrollBar()->setValue(50);
    shown.flush();
    EXPECT_EQ(shown.onScreen(), shown.drawnAfresh());

    // A solid colour again: the list paints it itself.
    palette.setColor(QPalette::Window, QColor(0xF0, 0xEE, 0xE8));
    shown.window->setPalette(palette);
    shown.flush();
    EXPECT_TRUE(shown.list->paintsOwnCanvas());
    shown.list->verticalScrollBar()->setValue(90);
    shown.flush();
    EXPECT_EQ(shown.onScreen(), shown.drawnAfresh());
}

} // namespace
