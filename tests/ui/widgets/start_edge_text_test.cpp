// Texts start at the window's start edge: the left one in a left-to-right window, the right one
// in a right-to-left (Arabic) window, whatever script the text itself is in, and they move
// across when the window's direction changes while it is open. Each text reads in its own
// direction meanwhile: a Latin sentence keeps its full stop at its end in an Arabic window.

#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_popover_item.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/vexo_text_area.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>

namespace vexo {
namespace {

// The columns of a widget's picture that differ from its fill (taken at a given point).
struct StartEdgeInk
{
    int left = -1;
    int right = -1;
    int width = 0;
};

StartEdgeInk inkOf(QWidget &widget, QPoint fillAt, int rows)
{
    const QImage image = widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    StartEdgeInk ink;
    ink.width = image.width();
    const QRgb fill = image.pixel(fillAt);
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < std::min(rows, image.height()); ++y) {
            if (std::abs(qGray(image.pixel(x, y)) - qGray(fill)) > 40) {
                ink.left = ink.left < 0 ? x : ink.left;
                ink.right = x;
                break;
            }
        }
    }
    return ink;
}

// Whether the ink keeps to the start half of the picture for the given direction.
::testing::AssertionResult atStartEdge(const StartEdgeInk &ink, Qt::LayoutDirection direction)
{
    if (ink.left < 0)
        return ::testing::AssertionFailure() << "nothing painted";
    const bool ok = direction == Qt::RightToLeft ? ink.left > ink.width / 2 : ink.right < ink.width / 2;
    if (ok)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "ink " << ink.left << ".." << ink.right << " of " << ink.width;
}

// A themed window in one direction holding the widget under test.
class StartEdgeWindow
{
public:
    explicit StartEdgeWindow(Qt::LayoutDirection direction)
    {
        new VexoThemeScope(&window, VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
        window.setLayoutDirection(direction);
        layout = new QVBoxLayout(&window);
        window.resize(640, 300);
    }
    void show()
    {
        layout->addStretch(1);
        window.show();
        QApplication::processEvents();
    }

    QWidget window;
    QVBoxLayout *layout = nullptr;
};

// One kind of text: how to put it in a window, and the part of it whose ink is measured.
struct StartEdgeCase
{
    const char *name;
    std::function<QWidget *(QVBoxLayout *layout, const QString &text)> build;
};

QList<StartEdgeCase> startEdgeCases()
{
    return {
        {"menu row",
         [](QVBoxLayout *layout, const QString &text) {
             auto *row = new VexoPopoverItem({.label = text, .iconAsset = QStringLiteral("assets/icons/vexo/mic.svg")},
                                             [] {}, layout->parentWidget());
             layout->addWidget(row);
             return row->labelWidget();
         }},
        {"selectable title",
         [](QVBoxLayout *layout, const QString &text) {
             auto *title = new VexoText(text, {.variant = VexoTextVariant::title}, layout->parentWidget());
             title->setTextInteractionFlags(Qt::TextSelectableByMouse);
             layout->addWidget(title);
             return title;
         }},
        {"plain label",
         [](QVBoxLayout *layout, const QString &text) {
             auto *label = new VexoText(text, {}, layout->parentWidget());
             layout->addWidget(label);
             return label;
         }},
    };
}

TEST(StartEdgeText, LabelsStartAtTheWindowsStartEdgeInEveryScript)
{
    for (const StartEdgeCase &c : startEdgeCases()) {
        for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
            for (const QString &text : {QStringLiteral("New recording"), QStringLiteral("\u4ea7\u54c1\u5468\u4f1a"),
                                        QStringLiteral("\u062a\u0633\u062c\u064a\u0644 \u062c\u062f\u064a\u062f")}) {
                StartEdgeWindow window(direction);
                QWidget *measured = c.build(window.layout, text);
                window.show();
                const StartEdgeInk ink = inkOf(*measured, QPoint(measured->width() / 2, 0), measured->height());
                EXPECT_TRUE(atStartEdge(ink, direction))
                    << c.name << (direction == Qt::RightToLeft ? " right to left: " : " left to right: ")
                    << text.toStdString();
            }
        }
    }
}

// A window with a three-row text area holding a short hint.
class TextAreaStartEdgeWindow : public StartEdgeWindow
{
public:
    explicit TextAreaStartEdgeWindow(Qt::LayoutDirection direction) : StartEdgeWindow(direction)
    {
        area = new VexoTextArea({.label = QStringLiteral("Label"), .hintText = QStringLiteral("Hint"), .rows = 3},
                                &window);
        layout->addWidget(area);
        show();
    }

    [[nodiscard]] QPlainTextEdit &edit() const { return *qobject_cast<QPlainTextEdit *>(area->editor()); }
    // The first line of the viewport, against the fill of its empty last row.
    [[nodiscard]] StartEdgeInk firstLineInk() const
    {
        QWidget &viewport = *edit().viewport();
        return inkOf(viewport, QPoint(viewport.width() / 2, viewport.height() - 2), edit().fontMetrics().lineSpacing() * 2);
    }

    VexoTextArea *area = nullptr;
};

TEST(StartEdgeText, TextAreaHintAndTypedTextStartAtTheWindowsStartEdge)
{
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        TextAreaStartEdgeWindow window(direction);
        const char *name = direction == Qt::RightToLeft ? "right to left" : "left to right";
        ASSERT_NE(qobject_cast<QPlainTextEdit *>(window.area->editor()), nullptr) << name;
        EXPECT_TRUE(atStartEdge(window.firstLineInk(), direction)) << name << ": hint";
        // Latin text, which the plain-text layout would otherwise put at the left in either window.
        window.area->setText(QStringLiteral("hello"));
        QApplication::processEvents();
        EXPECT_TRUE(atStartEdge(window.firstLineInk(), direction)) << name << ": typed text";
    }
}

TEST(StartEdgeText, TextAreaHintMovesAcrossWhenTheWindowTurnsRightToLeft)
{
    TextAreaStartEdgeWindow window(Qt::LeftToRight);
    ASSERT_TRUE(atStartEdge(window.firstLineInk(), Qt::LeftToRight));
    window.window.setLayoutDirection(Qt::RightToLeft);
    QApplication::processEvents();
    EXPECT_TRUE(atStartEdge(window.firstLineInk(), Qt::RightToLeft));
    window.window.setLayoutDirection(Qt::LeftToRight);
    QApplication::processEvents();
    EXPECT_TRUE(atStartEdge(window.firstLineInk(), Qt::LeftToRight));
}

// Per column of a widget's picture, how many pixels hold ink (darker than its middle gray).
QList<int> inkHeights(QWidget &widget)
{
    const QImage image = widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    QList<int> heights(image.width(), 0);
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y)
            heights[x] += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
    }
    return heights;
}

// The inked columns at the line's two ends: how tall the glyph standing there is.
struct LineEnds
{
    int left = -1;
    int right = -1;
    int leftHeight = 0;
    int rightHeight = 0;
};

LineEnds lineEnds(const QList<int> &heights)
{
    LineEnds ends;
    for (int x = 0; x < heights.size(); ++x) {
        if (heights[x] > 0) {
            ends.left = ends.left < 0 ? x : ends.left;
            ends.right = x;
        }
    }
    if (ends.left >= 0) {
        // The tallest column of the two pixels at each end: a stem or a dot.
        for (int x = ends.left; x <= std::min(ends.left + 1, ends.right); ++x)
            ends.leftHeight = std::max(ends.leftHeight, heights[x]);
        for (int x = std::max(ends.right - 1, ends.left); x <= ends.right; ++x)
            ends.rightHeight = std::max(ends.rightHeight, heights[x]);
    }
    return ends;
}

// A sentence starting with a tall letter and ending in a full stop: where it reads from, the tall
// letter stands; the small dot stands at the far end.
struct ReadingCase
{
    const char *name;
    QString text;
    Qt::LayoutDirection reads;
};

QList<ReadingCase> readingCases()
{
    return {{"Latin", QStringLiteral("Hello."), Qt::LeftToRight},
            {"Arabic", QStringLiteral("\u0627\u0644\u0623\u0645\u0644."), Qt::RightToLeft}};
}

// The application's direction for the test's length: an Arabic app's Qt translations turn the
// whole application right to left, which painters start from.
class ApplicationDirection
{
public:
    explicit ApplicationDirection(Qt::LayoutDirection direction) : m_before(QGuiApplication::layoutDirection())
    {
        QGuiApplication::setLayoutDirection(direction);
    }
    ~ApplicationDirection() { QGuiApplication::setLayoutDirection(m_before); }

private:
    Qt::LayoutDirection m_before;
};

TEST(StartEdgeText, APlainLabelReadsInItsTextsOwnDirectionAtTheWindowsStartEdge)
{
    for (const Qt::LayoutDirection window : {Qt::LeftToRight, Qt::RightToLeft}) {
        const ApplicationDirection application(window);
        for (const ReadingCase &c : readingCases()) {
            StartEdgeWindow shown(window);
            auto *label = new VexoText(c.text, {.variant = VexoTextVariant::display, .color = VexoColor::fromArgb(0xff000000)},
                                       &shown.window);
            shown.layout->addWidget(label);
            shown.show();
            const std::string name = std::string(c.name) + (window == Qt::RightToLeft ? " in right to left" : " in left to right");
            const QList<int> heights = inkHeights(*label);
            const LineEnds ends = lineEnds(heights);
            ASSERT_GE(ends.left, 0) << name << ": nothing painted";
            // The line stands at the window's start edge.
            if (window == Qt::RightToLeft)
                EXPECT_GT(ends.right, label->width() - 8) << name;
            else
                EXPECT_LT(ends.left, 8) << name;
            // The full stop is at the end of the sentence's own reading.
            const int startHeight = c.reads == Qt::LeftToRight ? ends.leftHeight : ends.rightHeight;
            const int endHeight = c.reads == Qt::LeftToRight ? ends.rightHeight : ends.leftHeight;
            EXPECT_GT(startHeight, 2 * endHeight) << name << ": the full stop moved to the start of the line ("
                                                  << ends.leftHeight << " at the left, " << ends.rightHeight
                                                  << " at the right)";
        }
    }
}

// A window with a text area in one direction, its editor's caret and hit-testing at hand.
class ReadingTextArea : public StartEdgeWindow
{
public:
    explicit ReadingTextArea(Qt::LayoutDirection direction) : StartEdgeWindow(direction)
    {
        area = new VexoTextArea({.label = QStringLiteral("Label"), .rows = 3}, &window);
        layout->addWidget(area);
        show();
    }
    [[nodiscard]] QPlainTextEdit &edit() const { return *qobject_cast<QPlainTextEdit *>(area->editor()); }
    // Where the caret stands at a position of the text.
    [[nodiscard]] int caretX(int position) const
    {
        QTextCursor cursor(edit().document());
        cursor.setPosition(position);
        return edit().cursorRect(cursor).center().x();
    }

    VexoTextArea *area = nullptr;
};

TEST(StartEdgeText, ATextAreasCaretAndHitTestingFollowTheTypedTextsDirection)
{
    for (const Qt::LayoutDirection window : {Qt::LeftToRight, Qt::RightToLeft}) {
        const ApplicationDirection application(window);
        for (const ReadingCase &c : readingCases()) {
            ReadingTextArea shown(window);
            const std::string name = std::string(c.name) + (window == Qt::RightToLeft ? " in right to left" : " in left to right");
            shown.area->setText(c.text);
            QApplication::processEvents();
            const int length = int(c.text.size());
            const int start = shown.caretX(0);
            const int end = shown.caretX(length);
            // The caret at the text's end stands past its last letter in the reading direction.
            if (c.reads == Qt::LeftToRight)
                EXPECT_GT(end, start) << name;
            else
                EXPECT_LT(end, start) << name;
            // A click just past the end of the reading lands at the end of the text.
            const int pastEnd = c.reads == Qt::LeftToRight ? end + 3 : end - 3;
            const QTextCursor hit = shown.edit().cursorForPosition(QPoint(pastEnd, shown.edit().cursorRect().center().y()));
            EXPECT_EQ(hit.position(), length) << name;
            // And the line still stands at the window's start edge.
            const int viewportWidth = shown.edit().viewport()->width();
            if (window == Qt::RightToLeft)
                EXPECT_GT(std::max(start, end), viewportWidth / 2) << name;
            else
                EXPECT_LT(std::min(start, end), viewportWidth / 2) << name;
        }
    }
}

TEST(StartEdgeText, AnEmptyTextAreaWaitsAtTheStartEdgeAndTypingTurnsItToTheTypedDirection)
{
    const ApplicationDirection application(Qt::RightToLeft);
    ReadingTextArea shown(Qt::RightToLeft);
    shown.edit().setFocus();
    const int viewportWidth = shown.edit().viewport()->width();
    EXPECT_GT(shown.edit().cursorRect().center().x(), viewportWidth / 2) << "an empty field's caret at the right";
    QTest::keyClicks(&shown.edit(), QStringLiteral("Hi."));
    QApplication::processEvents();
    EXPECT_EQ(shown.area->text(), QStringLiteral("Hi."));
    EXPECT_GT(shown.caretX(3), shown.caretX(0)) << "typed Latin reads left to right";
    EXPECT_EQ(shown.edit().cursorRect().center().x(), shown.caretX(3)) << "the caret follows the typing";
    // Emptied again, the caret goes back to the window's start edge.
    shown.area->setText(QString());
    QApplication::processEvents();
    EXPECT_GT(shown.edit().cursorRect().center().x(), viewportWidth / 2);
}

} // namespace
} // namespace vexo
