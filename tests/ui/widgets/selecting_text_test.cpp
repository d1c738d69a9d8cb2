// A painted text that selects by its own drag when asked to, and joins a selection area then;
// without it the text takes no part, and its presses go on to what holds it.

#include "tests/support/left_button_drag.h"
#include "widgets/base/vexo_selection_area.h"
#include "widgets/base/vexo_text.h"

#include <QApplication>
#include <QClipboard>
#include <QMouseEvent>
#include <QTextLayout>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace vexo {
namespace {

// Counts the left presses and releases that reach it.
class PressCounter : public QWidget
{
public:
    int presses = 0;
    int releases = 0;

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        presses += event->button() == Qt::LeftButton ? 1 : 0;
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        releases += event->button() == Qt::LeftButton ? 1 : 0;
        event->accept();
    }
};

// Three texts in a column under one area; the middle one selects only when told.
struct Column
{
    std::unique_ptr<QWidget> root = std::make_unique<QWidget>();
    PressCounter *holder = nullptr;
    VexoText *first = nullptr;
    VexoText *middle = nullptr;
    VexoText *last = nullptr;
    VexoSelectionArea *area = nullptr;

    explicit Column(bool middleSelects, Qt::LayoutDirection direction = Qt::LeftToRight)
    {
        root->setLayoutDirection(direction);
        root->resize(320, 200);
        auto *column = new QVBoxLayout(root.get());
        holder = new PressCounter;
        auto *inner = new QVBoxLayout(holder);
        inner->setContentsMargins(0, 0, 0, 0);
        first = new VexoText(QStringLiteral("First line here"), {}, holder);
        middle = new VexoText(QStringLiteral("Middle words"), {}, holder);
        last = new VexoText(QStringLiteral("Last words end"), {}, holder);
        for (VexoText *text : {first, middle, last})
            inner->addWidget(text);
        column->addWidget(holder);
        column->addStretch(1);
        first->setSelectsText(true);
        middle->setSelectsText(middleSelects);
        last->setSelectsText(true);
        area = new VexoSelectionArea(root.get(), QStringLiteral("column"));
        root->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(root.get()));
    }
};

// The point before a character of a left-to-right one-line text, half way down it.
QPoint before(VexoText *text, int offset)
{
    const QFontMetricsF fm(text->font());
    const QRect area = text->contentsRect();
    return QPointF(area.left() + fm.horizontalAdvance(text->text().left(offset)), area.center().y()).toPoint();
}

TEST(SelectingText, ATextIsNoPartUntilItIsToldToSelect)
{
    VexoText plain(QStringLiteral("Plain"), {});
    EXPECT_FALSE(plain.selectsText());
    EXPECT_EQ(selectableTextOf(&plain), nullptr);
    plain.setSelectsText(true);
    EXPECT_EQ(selectableTextOf(&plain), &plain);
    plain.setSelectsText(false);
    EXPECT_EQ(selectableTextOf(&plain), nullptr);
}

// Texts built out of their order (a long text builds its far blocks later, the ones nearest
// the screen first) read in the order their layout places them: everything selected copies them
// so, and so does a drag over them, and the copy of the widget that holds them.
TEST(SelectingText, TextsBuiltOutOfTheirOrderReadInTheOrderTheyAreLaidOut)
{
    QWidget root;
    root.resize(320, 200);
    auto *column = new QVBoxLayout(&root);
    auto *holder = new QWidget;
    auto *inner = new QVBoxLayout(holder);
    column->addWidget(holder);
    column->addStretch(1);
    QList<VexoText *> texts;
    for (const char *word : {"Third", "First", "Second"}) {
        auto *text = new VexoText(QString::fromUtf8(word), {}, holder);
        text->setSelectsText(true);
        texts.append(text);
    }
    inner->addWidget(texts[0]);
    inner->insertWidget(0, texts[1]);
    inner->insertWidget(1, texts[2]);
    auto *area = new VexoSelectionArea(&root, QStringLiteral("column"));
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    const QString inOrder = QStringLiteral("First\nSecond\nThird");
    area->selectAll();
    EXPECT_EQ(area->selectedText(), inOrder);
    area->clearSelection();
    test::dragWithLeftButton(texts[1], before(texts[1], 0), texts[1]->mapFrom(&root, texts[0]->mapTo(&root, before(texts[0], 5))));
    EXPECT_EQ(area->selectedText(), inOrder);
    EXPECT_EQ(wholeTextOf(holder), inOrder);
}

// A drag over three texts copies the selecting ones only; a text that does not select neither
// highlights nor copies, and its press goes to the widget that holds it.
TEST(SelectingText, ADragOverATextThatDoesNotSelectLeavesItOut)
{
    struct Case
    {
        bool middleSelects;
        QString copied;
    };
    for (const Case &c : {Case{false, QStringLiteral("line here\nLast")}, Case{true, QStringLiteral("line here\nMiddle words\nLast")}}) {
        SCOPED_TRACE(c.middleSelects);
        Column column(c.middleSelects);
        const QPoint into = column.first->mapFromGlobal(column.last->mapToGlobal(before(column.last, 4)));
        vexo::test::dragWithLeftButton(column.first, before(column.first, 6), into);
        EXPECT_EQ(column.area->selectedText(), c.copied);
        EXPECT_EQ(column.middle->hasSelectedText(), c.middleSelects);
        QApplication::clipboard()->clear();
        QTest::keyClick(column.first, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QApplication::clipboard()->text(), c.copied);
        EXPECT_EQ(column.holder->presses, 0) << "a drag reached the holder";
        // A click selects nothing and reaches the holder, through a selecting text or not.
        QTest::mouseClick(column.middle, Qt::LeftButton, {}, before(column.middle, 2));
        EXPECT_EQ(column.holder->presses, 1);
        EXPECT_EQ(column.holder->releases, 1);
        EXPECT_FALSE(column.area->hasSelection());
    }
}

// A cut line stands for the whole text: dragged over to its end, or selected whole, it copies
// all of it; a double-click takes a word; the height never changes with the selection.
TEST(SelectingText, AnElidedLineCopiesItsWholeText)
{
    const QString whole = QStringLiteral("A title far too long to show on the one line it has");
    QWidget root;
    auto *text = new VexoText(whole, {.ellipsis = true}, &root);
    text->setSelectsText(true);
    text->setGeometry(0, 0, 120, text->sizeHint().height());
    root.resize(200, 60);
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    const int height = text->height();
    const QString shown = text->drawnLines(text->contentsRect().size()).value(0);
    ASSERT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    vexo::test::dragWithLeftButton(text, before(text, 2), QPoint(text->width() - 1, text->height() / 2));
    EXPECT_EQ(text->selectedText(), whole.mid(2));
    vexo::test::dragWithLeftButton(text, before(text, 2), before(text, 7));
    EXPECT_EQ(text->selectedText(), whole.mid(2, 5));
    text->selectWholeText();
    EXPECT_EQ(text->selectedText(), whole);
    text->selectTextUpTo(true, QPointF(text->width() / 2.0, text->height() + 20.0));
    EXPECT_EQ(text->selectedText(), whole) << "a point below the text stands for its end";
    QTest::mouseDClick(text, Qt::LeftButton, {}, before(text, 4));
    EXPECT_EQ(text->selectedText(), QStringLiteral("title"));
    text->clearSelectedText();
    EXPECT_FALSE(text->hasSelectedText());
    EXPECT_EQ(text->height(), height);
}

// A text cut at its last allowed line copies all that follows when the drag ends on the ellipsis.
TEST(SelectingText, ADragOntoTheEllipsisOfACappedTextTakesTheRestOfIt)
{
    const QString whole = QStringLiteral("One two three four five six seven eight nine ten eleven twelve thirteen");
    QWidget root;
    auto *text = new VexoText(whole, {.maxLines = 2, .ellipsis = true}, &root);
    text->setWordWrap(true);
    text->setSelectsText(true);
    text->setGeometry(0, 0, 110, text->heightForWidth(110));
    root.resize(200, 80);
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    const QStringList shown = text->drawnLines(text->contentsRect().size());
    ASSERT_EQ(shown.size(), 2);
    ASSERT_TRUE(shown.last().contains(QChar(0x2026))) << shown.last().toStdString();
    const QFontMetricsF fm(text->font());
    const QPoint onTheEllipsis(int(fm.horizontalAdvance(shown.last())) - 2, int(text->lineHeight() * 1.5));
    vexo::test::dragWithLeftButton(text, before(text, 0), onTheEllipsis);
    EXPECT_EQ(text->selectedText(), whole);
    vexo::test::dragWithLeftButton(text, before(text, 4), QPoint(2, int(text->lineHeight() * 1.5)));
    // Up to the second line's start: the first line with the space it broke at.
    EXPECT_EQ(text->selectedText(), whole.mid(4, shown.first().size() + 1 - 4));
}

// In a right-to-left window an Arabic text selects the characters under the drag, from its right.
TEST(SelectingText, ADragOverAnArabicTextSelectsTheCharactersUnderIt)
{
    const QString words = QStringLiteral("مرحبا بالعالم كله");
    QWidget root;
    root.setLayoutDirection(Qt::RightToLeft);
    auto *text = new VexoText(words, {}, &root);
    text->setSelectsText(true);
    text->setGeometry(0, 0, 300, text->sizeHint().height());
    root.resize(300, 60);
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    QTextLayout layout(words, text->font());
    QTextOption option;
    option.setTextDirection(Qt::RightToLeft);
    option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(1e6);
    layout.endLayout();
    const double left = text->contentsRect().right() + 1 - line.naturalTextWidth();
    const auto at = [&](int offset) { return QPointF(left + line.cursorToX(offset), text->height() / 2.0).toPoint(); };
    const int from = int(words.indexOf(u"بالعالم"));
    vexo::test::dragWithLeftButton(text, at(from), at(from + 7));
    EXPECT_EQ(text->selectedText(), QStringLiteral("بالعالم"));
}

} // namespace
} // namespace vexo
