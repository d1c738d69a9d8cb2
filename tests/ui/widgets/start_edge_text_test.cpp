// Texts start at the window's start edge: the left one in a left-to-right window, the right one
// in a right-to-left (Arabic) window, whatever script the text itself is in, and they move
// across when the window's direction changes while it is open.

#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_popover_item.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/vexo_text_area.h"

#include <QApplication>
#include <QImage>
#include <QPlainTextEdit>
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

} // namespace
} // namespace vexo
