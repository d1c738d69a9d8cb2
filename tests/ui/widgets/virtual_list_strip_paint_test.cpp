#include "overlay_test_support.h"

#include "widgets/base/vexo_virtual_list.h"

#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QVBoxLayout>

using namespace vexo;

namespace {

constexpr int kColouredRowCount = 60;
constexpr int kColouredRowHeight = 40;

// Rows of one colour each, a line of text and a rule, remembering which rows were painted.
class ColouredRows : public VexoVirtualList
{
public:
    explicit ColouredRows(QWidget *parent) : VexoVirtualList(parent)
    {
        for (int i = 0; i < kColouredRowCount; ++i)
            hues.append((i * 37) % 360);
        invalidateAllRows();
    }

    void setHue(int row, int hue)
    {
        hues[row] = hue;
        invalidateRow(row);
    }

    QList<int> hues;
    QSet<int> painted;

protected:
    int rowCount() const override { return int(hues.size()); }
    int measureRow(int, int) override { return kColouredRowHeight; }
    void paintRow(QPainter &p, int row, const QRect &rect) override
    {
        painted.insert(row);
        p.fillRect(rect.adjusted(0, 0, 0, -1), QColor::fromHsv(hues[row], 160, 230));
        p.setPen(Qt::black);
        p.drawText(rect.adjusted(8, 0, 0, 0), Qt::AlignVCenter, QStringLiteral("row %1").arg(row));
    }
};

class VirtualListScrollTest : public test::OverlayWindowTest
{
protected:
    VirtualListScrollTest() : OverlayWindowTest({400, 300})
    {
        auto *layout = new QVBoxLayout(&window); // owned by the window
        layout->setContentsMargins(0, 0, 0, 0);
        list = new ColouredRows(&window); // owned by the window
        list->setPaintsCanvas(true);
        layout->addWidget(list);
        settle();
        list->verticalScrollBar()->setValue(400);
        settle();
    }

    // The viewport as the window shows it: the pixels on the screen, not a fresh paint.
    QImage shown() const
    {
        const QPoint at = list->viewport()->mapTo(&window, QPoint(0, 0));
        const QImage screen = window.screen()->grabWindow(window.winId()).toImage();
        return screen.copy(QRect(at, list->viewport()->size())).convertToFormat(QImage::Format_RGB32);
    }
    // The same viewport painted whole.
    QImage paintedWhole() const
    {
        list->viewport()->repaint();
        return shown();
    }

    ColouredRows *list = nullptr;
};

TEST_F(VirtualListScrollTest, AScrollPaintsOnlyWhatComesIntoViewAndShowsWhatAWholePaintShows)
{
    struct Case
    {
        const char *name;
        int by;
        std::optional<int> changedRow; // a row that changes in the same turn as the scroll
        std::optional<int> mostRowsPainted; // a changed row repaints itself and every row below it anyway
    };
    const Case cases[] = {
        {"down a little", 10, std::nullopt, 1},
        {"up a little", -10, std::nullopt, 1},
        {"down past a row's edge", 13, std::nullopt, 2},
        {"a row changes, then the list moves", 12, 13, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        settle();
        list->painted.clear();
        if (c.changedRow)
            list->setHue(*c.changedRow, (list->hues[*c.changedRow] + 180) % 360);
        QScrollBar *bar = list->verticalScrollBar();
        bar->setValue(bar->value() + c.by);
        settle();
        const QImage afterScroll = shown();
        // About seven rows are shown; a moved list paints only the strip it brings in (and the row that changed).
        if (c.mostRowsPainted) {
            EXPECT_LE(list->painted.size(), *c.mostRowsPainted) << QStringList([&] {
                                                                       QStringList rows;
                                                                       for (int row : std::as_const(list->painted))
                                                                           rows << QString::number(row);
                                                                       return rows;
                                                                   }()).join(',').toStdString();
        }
        EXPECT_TRUE(afterScroll == paintedWhole()) << "the moved pixels differ from the list painted whole";
    }
}

TEST_F(VirtualListScrollTest, AJumpFartherThanTheViewportPaintsTheWholeView)
{
    settle();
    list->painted.clear();
    QScrollBar *bar = list->verticalScrollBar();
    bar->setValue(bar->value() + 2 * list->viewport()->height());
    settle();
    EXPECT_GE(list->painted.size(), list->viewport()->height() / kColouredRowHeight);
    EXPECT_TRUE(shown() == paintedWhole());
}

} // namespace
