#include "pages/message_center/message_center_item_row.h"
#include "pages/message_center/message_center_list.h"
#include "theme/vexo_theme_scope.h"

#include <QAccessible>
#include <QApplication>
#include <QPaintEvent>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace vexo;

namespace {

const QDateTime kListTestNow = QDateTime::fromString(QStringLiteral("2026-12-15T10:00:00"), Qt::ISODate);

MessageCenterItem centerMessage(const QString &id, const QString &createdAt, bool read)
{
    MessageCenterItem item;
    item.messageId = id;
    item.type = QStringLiteral("meeting");
    item.title = QStringLiteral("Title ") + id;
    item.body = QStringLiteral("Body ") + id;
    item.createdAt = createdAt;
    if (read)
        item.readAt = createdAt;
    return item;
}

// The list alone in a shown, themed window: an unread message today, a read one yesterday, then
// `earlier` read ones from last month.
class MessageCenterListFixture : public ::testing::Test
{
protected:
    void show(Qt::LayoutDirection direction, int earlier = 2)
    {
        window = std::make_unique<QWidget>();
        window->setLayoutDirection(direction);
        window->resize(700, 500);
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        new VexoThemeScope(window.get(), VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
        list = new MessageCenterList(window.get());
        list->setPadding(24, 24, 24);
        layout->addWidget(list);
        items = {centerMessage("a", "2026-12-15 09:30:00", false), centerMessage("b", "2026-12-14 18:00:00", true)};
        for (int i = 0; i < earlier; ++i)
            items << centerMessage(QStringLiteral("e%1").arg(i), QStringLiteral("2026-11-%1 10:00:00").arg(28 - i % 27, 2, 10, QLatin1Char('0')), true);
        list->setItems(items, kListTestNow);
        window->show();
        QApplication::processEvents();
    }

    [[nodiscard]] QColor colour(const char *token) const
    {
        const VexoColors &c = vexo::vexo(list);
        return (QByteArray(token) == "mark" ? c.actionAccentMist : c.backgroundInactive).toQColor();
    }

    // The list's pixels as drawn, in viewport coordinates.
    [[nodiscard]] QImage drawn() const { return list->viewport()->grab().toImage(); }

    std::unique_ptr<QWidget> window;
    MessageCenterList *list = nullptr;
    QList<MessageCenterItem> items;
};

bool nearColour(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) <= 6 && std::abs(a.green() - b.green()) <= 6 && std::abs(a.blue() - b.blue()) <= 6;
}

struct ListDirectionCase
{
    const char *name;
    Qt::LayoutDirection direction;
};

class MessageCenterListDirection : public MessageCenterListFixture, public ::testing::WithParamInterface<ListDirectionCase>
{
};

// The type mark stands at the start edge of the row: left in left-to-right, right in right-to-left.
TEST_P(MessageCenterListDirection, TheRowsMarkStandsAtTheStartEdge)
{
    show(GetParam().direction);
    const std::optional<QRect> row = list->messageRect(QStringLiteral("a"));
    ASSERT_TRUE(row.has_value());
    const QImage image = drawn();
    // The mark's circle: 32 px after a 14 px dot column, 14 px below the row's top (after the list's 12).
    const int y = row->top() + 12 + 14 + 16;
    const int startX = row->left() + 14 + 16;
    const int endX = row->right() - 14 - 16;
    const int markX = GetParam().direction == Qt::RightToLeft ? endX : startX;
    const int otherX = GetParam().direction == Qt::RightToLeft ? startX : endX;
    EXPECT_TRUE(nearColour(image.pixelColor(markX - 10, y), colour("mark"))) << image.pixelColor(markX - 10, y).name().toStdString();
    EXPECT_FALSE(nearColour(image.pixelColor(otherX - 10, y), colour("mark")));
}

// The panel's rows too: the unread dot stands in the start margin, beside the type mark.
TEST_P(MessageCenterListDirection, ThePanelRowsUnreadDotStandsAtTheStartEdge)
{
    QWidget window;
    window.setLayoutDirection(GetParam().direction);
    new VexoThemeScope(&window, VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
    auto *row = new MessageCenterItemRow(centerMessage("a", "2026-12-15 09:30:00", false), QStringLiteral("09:30"), true,
                                         &window);
    row->setGeometry(0, 0, 360, 64);
    window.resize(360, 64);
    window.show();
    QApplication::processEvents();
    const QImage image = row->grab().toImage();
    const QColor dot = vexo::vexo(row).statusDanger.toQColor();
    const auto hasDot = [&](int fromX, int toX) {
        for (int x = fromX; x < toX; ++x)
            for (int y = 0; y < image.height(); ++y)
                if (nearColour(image.pixelColor(x, y), dot))
                    return true;
        return false;
    };
    const bool rtl = GetParam().direction == Qt::RightToLeft;
    EXPECT_TRUE(rtl ? hasDot(image.width() - 14, image.width()) : hasDot(0, 14));
    EXPECT_FALSE(rtl ? hasDot(0, 14) : hasDot(image.width() - 14, image.width()));
}

INSTANTIATE_TEST_SUITE_P(Directions, MessageCenterListDirection,
                         ::testing::Values(ListDirectionCase{"LeftToRight", Qt::LeftToRight},
                                           ListDirectionCase{"RightToLeft", Qt::RightToLeft}),
                         [](const ::testing::TestParamInfo<ListDirectionCase> &info) { return std::string(info.param.name); });

TEST_F(MessageCenterListFixture, TheKeyboardWalksTheMessagesPastTheHeadingsAndOpensOne)
{
    show(Qt::LeftToRight);
    QSignalSpy opened(list, &MessageCenterList::activated);
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(list->focusedMessage(), QStringLiteral("a"));
    EXPECT_EQ(list->accessibleName(), QStringLiteral("Title a"));
    // The next message is under yesterday's heading, which the keyboard passes over.
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(list->focusedMessage(), QStringLiteral("b"));
    EXPECT_EQ(list->accessibleName(), QStringLiteral("Title b"));
    EXPECT_TRUE(list->accessibleDescription().contains(QStringLiteral("Body b")));
    QTest::keyClick(list, Qt::Key_End);
    EXPECT_EQ(list->focusedMessage(), QStringLiteral("e1"));
    QTest::keyClick(list, Qt::Key_Home);
    EXPECT_EQ(list->focusedMessage(), QStringLiteral("a"));
    QTest::keyClick(list, Qt::Key_Up);
    EXPECT_EQ(list->focusedMessage(), QStringLiteral("a"));
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().first().toString(), QStringLiteral("a"));
    // The keyboard's row keeps its message when a new one comes in above it.
    items.prepend(centerMessage("n", "2026-12-15 09:59:00", false));
    list->setItems(items, kListTestNow);
    EXPECT_EQ(list->focusedMessage(), QStringLiteral("a"));
}

TEST_F(MessageCenterListFixture, TheRowUnderThePointerIsHighlightedAndAClickOpensIt)
{
    show(Qt::LeftToRight);
    QSignalSpy opened(list, &MessageCenterList::activated);
    const QRect row = *list->messageRect(QStringLiteral("b"));
    const QPoint corner(row.left() + 12, row.bottom() - 4);
    EXPECT_FALSE(nearColour(drawn().pixelColor(corner), colour("hover")));
    QTest::mouseMove(list->viewport(), row.center());
    QApplication::processEvents();
    EXPECT_TRUE(nearColour(drawn().pixelColor(corner), colour("hover"))) << drawn().pixelColor(corner).name().toStdString();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().first().toString(), QStringLiteral("b"));
}

// A reader down a long list stays with what they read while a message arrives at the top.
TEST_F(MessageCenterListFixture, ANewMessageAboveKeepsTheReadersPlace)
{
    show(Qt::LeftToRight, 200);
    QScrollBar *bar = list->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 2000);
    bar->setValue(1500);
    const int before = list->messageRect(QStringLiteral("e40"))->top();
    items.prepend(centerMessage("n", "2026-12-15 09:59:00", false));
    list->setItems(items, kListTestNow);
    EXPECT_EQ(list->messageRect(QStringLiteral("e40"))->top(), before);
}

// Paint events the list's viewport gets, in viewport coordinates.
class PaintRegions : public QObject
{
public:
    explicit PaintRegions(QWidget *viewport) { viewport->installEventFilter(this); }
    QRegion painted;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent *>(event)->region();
        return false;
    }
};

// Lets what is posted run, then draws what it left to draw onto the screen, as the next frame would.
void nextFrame()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
}

QImage onScreen(QWidget *window)
{
    return window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

QImage drawnAfresh(QWidget *window)
{
    return window->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The list paints the window's canvas under its rows itself: with the pointer on a row, an unread
// mark and in either brightness, the window looks exactly as it does with the canvas showing through.
TEST_F(MessageCenterListFixture, ItsOwnCanvasLooksExactlyLikeTheWindowUnderIt)
{
    for (const VexoBrightness brightness : {VexoBrightness::light, VexoBrightness::dark}) {
        QImage shots[2];
        for (const bool own : {false, true}) {
            show(Qt::LeftToRight);
            VexoThemeScope::of(window.get())->setTheme(VexoTheme::build(brightness, VexoThemeStyle::classic, nullptr));
            list->setPaintsCanvas(own);
            QTest::mouseMove(list->viewport(), QPoint(1, 1));
            QTest::mouseMove(list->viewport(), list->messageRect(QStringLiteral("b"))->center());
            nextFrame();
            ASSERT_EQ(list->paintsOwnCanvas(), own);
            shots[own] = drawnAfresh(window.get());
            EXPECT_EQ(onScreen(window.get()), shots[own]) << int(brightness) << own;
        }
        EXPECT_EQ(shots[1], shots[0]) << int(brightness);
    }
}

// A new message at the top of the list moves the rows below it on screen: only its own row is
// painted, and the screen shows what a fresh drawing shows.
TEST_F(MessageCenterListFixture, ANewMessageAtTheTopPaintsOnlyItsRow)
{
    show(Qt::LeftToRight, 20);
    list->setPaintsCanvas(true); // as the page lays it on the window's canvas
    nextFrame();
    ASSERT_TRUE(list->paintsOwnCanvas());
    nextFrame();
    PaintRegions regions(list->viewport());
    items.prepend(centerMessage("n", "2026-12-15 09:59:00", false));
    list->setItems(items, kListTestNow);
    nextFrame();
    const QRect row = *list->messageRect(QStringLiteral("n"));
    EXPECT_FALSE(regions.painted.isEmpty());
    EXPECT_LE(regions.painted.boundingRect().height(), row.height() + 2) << regions.painted.boundingRect().height();
    EXPECT_EQ(onScreen(window.get()), drawnAfresh(window.get()));

    // Read: the row is painted again in place and nothing else moves.
    regions.painted = QRegion();
    items.first().readAt = QStringLiteral("2026-12-15 10:00:00");
    list->setItems(items, kListTestNow);
    nextFrame();
    EXPECT_LE(regions.painted.boundingRect().height(), row.height() + 2);
    EXPECT_EQ(onScreen(window.get()), drawnAfresh(window.get()));
}

} // namespace
