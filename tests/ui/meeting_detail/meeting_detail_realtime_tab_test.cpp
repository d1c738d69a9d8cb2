#include "theme/vexo_theme_scope.h"
#include "widgets/meeting_detail/meeting_detail_realtime_tab.h"

#include <QDir>
#include <QImage>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace vexo {
namespace {

QList<MeetingRealtimeInterpretationBlock> realtimeBlocks(int count)
{
    QList<MeetingRealtimeInterpretationBlock> blocks;
    for (int i = 0; i < count; ++i) {
        MeetingRealtimeInterpretationBlock block;
        block.offsetMs = i * 30'000;
        block.content = i % 2 ? QStringLiteral("- **Price** stays at the old level\n- the release moves to March")
                              : QStringLiteral("The team agreed on *three* steps for the next quarter.");
        blocks.append(block);
    }
    return blocks;
}

struct ShownList
{
    std::unique_ptr<QWidget> window;
    MeetingDetailRealtimeTab *list = nullptr;
};

ShownList showList(QList<MeetingRealtimeInterpretationBlock> blocks, bool canSeek, std::function<void(qint64)> onSeek,
                   Qt::LayoutDirection direction = Qt::LeftToRight, VexoBrightness style = VexoBrightness::light)
{
    ShownList shown;
    shown.window = std::make_unique<QWidget>();
    shown.window->resize(900, 600);
    shown.window->setLayoutDirection(direction);
    auto *column = new QVBoxLayout(shown.window.get());
    column->setContentsMargins(0, 0, 0, 0);
    new VexoThemeScope(shown.window.get(), VexoTheme::build(style, VexoThemeStyle::classic, nullptr));
    shown.list = new MeetingDetailRealtimeTab(std::move(blocks), canSeek, std::move(onSeek), shown.window.get());
    column->addWidget(shown.list);
    shown.window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(shown.window.get()));
    return shown;
}

// Thousands of blocks lay out only what is on screen (and a few more while idle); the end of the
// list is reached by scrolling, and every row stands below the one before it.
TEST(MeetingDetailRealtimeTab, ThousandsOfBlocksLayOutOnlyWhatIsShown)
{
    ShownList shown = showList(realtimeBlocks(3000), false, {});
    QTest::qWait(1);
    EXPECT_LT(shown.list->documentsMade(), 300) << "every block was laid out at open";
    shown.list->scrollRowTo(2999, 0);
    QTest::qWait(5);
    const QRect last = shown.list->cardRect(2999);
    ASSERT_FALSE(last.isEmpty());
    EXPECT_TRUE(shown.list->viewport()->rect().intersects(last));
    EXPECT_GT(shown.list->cardRect(2999).top(), shown.list->cardRect(2998).bottom());
    EXPECT_LT(shown.list->documentsMade(), 1500);
}

// A time seeks to its block's offset and plays, only while the audio can play; a press on the card
// seeks nowhere.
TEST(MeetingDetailRealtimeTab, ATimeSeeksToItsBlockOnlyWhileTheAudioCanPlay)
{
    const struct
    {
        bool canSeek;
        Qt::LayoutDirection direction;
        QList<qint64> seeks;
    } cases[] = {
        { true, Qt::LeftToRight, { 30'000 } },
        { true, Qt::RightToLeft, { 30'000 } },
        { false, Qt::LeftToRight, {} },
    };
    for (const auto &c : cases) {
        QList<qint64> seeks;
        ShownList shown = showList(realtimeBlocks(4), c.canSeek, [&seeks](qint64 at) { seeks.append(at); }, c.direction);
        QTest::qWait(5);
        const QRect time = shown.list->timeRect(1);
        const QRect row = shown.list->rowRect(1);
        ASSERT_FALSE(time.isEmpty());
        if (c.direction == Qt::LeftToRight)
            EXPECT_LE(time.left() - row.left(), 1);
        else
            EXPECT_LE(row.right() - time.right(), 1);
        QTest::mouseClick(shown.list->viewport(), Qt::LeftButton, {}, time.center());
        QTest::mouseClick(shown.list->viewport(), Qt::LeftButton, {}, shown.list->cardRect(1).center());
        EXPECT_EQ(seeks, c.seeks) << c.canSeek << int(c.direction);
    }
}

// From the keyboard the blocks are walked with Up, Down, Home and End; Enter or Space on one plays
// from its time while the audio can play; the block in focus is named for assistive technology by
// its time and its text without the Markdown's marks.
TEST(MeetingDetailRealtimeTab, TheKeyboardWalksTheBlocksPlaysOneAndNamesIt)
{
    const struct
    {
        bool canSeek;
        Qt::LayoutDirection direction;
        QList<qint64> seeks;
    } cases[] = {
        { true, Qt::LeftToRight, { 30'000, 0, 90'000 } },
        { true, Qt::RightToLeft, { 30'000, 0, 90'000 } },
        { false, Qt::LeftToRight, {} },
    };
    for (const auto &c : cases) {
        QList<qint64> seeks;
        ShownList shown = showList(realtimeBlocks(4), c.canSeek, [&seeks](qint64 at) { seeks.append(at); }, c.direction);
        shown.list->setFocus();
        QTest::qWait(5);
        EXPECT_EQ(shown.list->focusedRow(), -1);
        QTest::keyClick(shown.list, Qt::Key_Down);
        QTest::keyClick(shown.list, Qt::Key_Down);
        EXPECT_EQ(shown.list->focusedRow(), 1);
        const QString name = shown.list->accessibleName();
        EXPECT_TRUE(name.startsWith(shown.list->blocks().at(1).timeLabel() + QLatin1Char(' '))) << name.toStdString();
        EXPECT_TRUE(name.contains(QStringLiteral("Price stays at the old level"))) << name.toStdString();
        EXPECT_FALSE(name.contains(QLatin1Char('*'))) << name.toStdString();
        QTest::keyClick(shown.list, Qt::Key_Return);
        QTest::keyClick(shown.list, Qt::Key_Up);
        QTest::keyClick(shown.list, Qt::Key_Space);
        QTest::keyClick(shown.list, Qt::Key_End);
        EXPECT_EQ(shown.list->focusedRow(), 3);
        QTest::keyClick(shown.list, Qt::Key_Enter);
        QTest::keyClick(shown.list, Qt::Key_Home);
        EXPECT_EQ(shown.list->focusedRow(), 0);
        QTest::keyClick(shown.list, Qt::Key_F2);
        EXPECT_EQ(seeks, c.seeks) << c.canSeek << int(c.direction);
    }
}

// A selection through the cards copies their text without the Markdown's marks, one block a line,
// and shows where the text was drawn.
TEST(MeetingDetailRealtimeTab, ASelectionThroughTheCardsCopiesTheirTextWithoutMarks)
{
    ShownList shown = showList(realtimeBlocks(3), false, {});
    QTest::qWait(5);
    const QString first = QStringLiteral("The team agreed on three steps for the next quarter.");
    shown.list->selectText({ QStringLiteral("0"), 0, 4 }, { QStringLiteral("1"), 0, 5 });
    EXPECT_EQ(shown.list->selectedText().toStdString(), (first.mid(4) + QStringLiteral("\nPrice")).toStdString());
    const auto caret = shown.list->textPoint({ QStringLiteral("1"), 0, 0 });
    ASSERT_TRUE(caret.has_value());
    EXPECT_TRUE(shown.list->cardRect(1).contains(*caret));
    EXPECT_GT(caret->y(), shown.list->timeRect(1).bottom());
}

// The cards are drawn in the style's surface colour with their text in its primary colour, in
// both directions. Screens are saved under the temporary folder's shots/realtime_rows for a look.
TEST(MeetingDetailRealtimeTab, TheCardsTakeTheStylesColoursInBothDirections)
{
    for (const Qt::LayoutDirection direction : { Qt::LeftToRight, Qt::RightToLeft }) {
        for (const VexoBrightness style : { VexoBrightness::light, VexoBrightness::dark }) {
            ShownList shown = showList(realtimeBlocks(6), true, {}, direction, style);
            QTest::qWait(10);
            const QString name = QStringLiteral("%1_%2").arg(direction == Qt::RightToLeft ? "rtl" : "ltr",
                                                              style == VexoBrightness::dark ? "dark" : "light");
            const QImage shot = shown.list->viewport()->grab().toImage();
            const QString folder = QDir::temp().filePath(QStringLiteral("shots/realtime_rows"));
            QDir().mkpath(folder);
            shot.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
            const QColor surface = vexo(shown.list).backgroundSurface.toQColor();
            const QColor primary = vexo(shown.list).textPrimary.toQColor();
            const auto near = [](const QColor &a, const QColor &b) {
                return std::abs(a.red() - b.red()) < 24 && std::abs(a.green() - b.green()) < 24 && std::abs(a.blue() - b.blue()) < 24;
            };
            const QRect card = shown.list->cardRect(0).adjusted(4, 4, -4, -4);
            EXPECT_TRUE(near(shot.pixelColor(card.left() + 2, card.center().y()), surface)) << name.toStdString();
            bool inked = false;
            for (int y = card.top(); y < card.bottom() && !inked; ++y) {
                for (int x = card.left(); x < card.right() && !inked; ++x)
                    inked = near(shot.pixelColor(x, y), primary);
            }
            EXPECT_TRUE(inked) << "no text in the primary colour: " << name.toStdString();
            // An English sentence reads left to right in either window, from the window's start edge.
            const auto start = shown.list->textPoint({ QStringLiteral("0"), 0, 0 });
            const auto later = shown.list->textPoint({ QStringLiteral("0"), 0, 10 });
            const int length = int(QStringLiteral("The team agreed on three steps for the next quarter.").size());
            const auto end = shown.list->textPoint({ QStringLiteral("0"), 0, length });
            ASSERT_TRUE(start && later && end) << name.toStdString();
            EXPECT_LT(start->x(), later->x()) << name.toStdString();
            EXPECT_GT(end->x(), later->x()) << "the full stop stands before the sentence: " << name.toStdString();
            const QRect whole = shown.list->cardRect(0);
            if (direction == Qt::LeftToRight)
                EXPECT_LT(start->x() - whole.left(), 40) << name.toStdString();
            else
                EXPECT_LT(whole.right() - later->x(), whole.width() / 2) << name.toStdString();
        }
    }
}

} // namespace
} // namespace vexo
