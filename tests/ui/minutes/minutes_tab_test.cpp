/*
 * Builds the minutes tab from plain input structs and checks which widgets appear, where they
 * stand and which callbacks a click triggers. Each test fills a MeetingMinutesTabInputs, passes it
 * to open, and finds widgets by object name or type. The callbacks write into lists local to the
 * test, so the lists hold what was asked for and in what order. Geometry is read only after events
 * have been processed, since layouts are applied from the event loop.
 */
#include "widgets/minutes/meeting_minutes_tab.h"

#include "tests/ui/minutes/minutes_test_window.h"
#include "widgets/minutes/meeting_minutes_markdown_view.h"
#include "widgets/minutes/meeting_minutes_task_checkbox.h"
#include "widgets/minutes/meeting_todo_row.h"

#include <QApplication>
#include <QScrollBar>
#include <QTextDocument>
#include <QTest>

#include <gtest/gtest.h>

using namespace vexo;
using namespace vexo::test;

namespace {

class MinutesTabFixture : public ::testing::Test
{
protected:
    // Gives tab and window the same size by hand, as no layout joins them. A second call destroys
    // the earlier window and its tab, so a tab pointer is good only until the next open. Taking
    // the inputs by value lets callers pass a temporary or keep their own copy.
    MeetingMinutesTab *open(MeetingMinutesTabInputs inputs)
    {
        window = makeMinutesTestWindow();
        auto *tab = new MeetingMinutesTab(std::move(inputs), window.get());
        tab->resize(800, 900);
        window->resize(800, 900);
        window->show();
        QApplication::processEvents();
        return tab;
    }

    std::unique_ptr<QWidget> window;
};

MeetingTodoItem tabTodo(const char *id, const char *assignee, const char *due)
{
    MeetingTodoItem item;
    item.id = QString::fromUtf8(id);
    item.event = QStringLiteral("Do it");
    item.assignee = QString::fromUtf8(assignee);
    item.datetime = QString::fromUtf8(due);
    return item;
}

} // namespace

TEST_F(MinutesTabFixture, NothingToShowAndNoEditingGivesTheEmptyState)
{
    // Default inputs: no content and no edit callback. Both names are checked so that the empty
    // state replaces the list and does not just join it.
    MeetingMinutesTab *tab = open({});
    EXPECT_NE(tab->findChild<QWidget *>(QStringLiteral("meeting-minutes-empty")), nullptr);
    EXPECT_EQ(tab->findChild<QWidget *>(QStringLiteral("meeting-minutes-list")), nullptr);
}

// The card keeps the page's side margin on both sides, in either direction: it never runs to the
// tab's edge.
TEST_F(MinutesTabFixture, TheCardStandsInThePagesMarginsInEitherDirection)
{
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(direction == Qt::RightToLeft ? "right to left" : "left to right");
        MeetingMinutesTabInputs inputs;
        inputs.minutes.summary = QStringLiteral("Overview");
        MeetingMinutesTab *tab = open(inputs);
        // Changed after the tab is built, so this also covers mirroring a layout that already
        // exists; child widgets inherit the direction.
        window->setLayoutDirection(direction);
        QApplication::processEvents();
        QWidget *card = tab->findChild<QWidget *>(QStringLiteral("meeting-minutes-outer-card"));
        ASSERT_NE(card, nullptr);
        ASSERT_TRUE(card->isVisible());
        const QRect inTab(card->mapTo(tab, QPoint(0, 0)), card->size());
        EXPECT_GE(inTab.left(), 24) << "left gap " << inTab.left();
        // QRect::right() is left + width - 1, so the last column of an 800 wide tab is 799. A card
        // from 24 to 775 leaves 799 - 775 = 24 on the right.
        EXPECT_GE(tab->width() - 1 - inTab.right(), 24) << "right gap " << tab->width() - 1 - inTab.right();
        // The two margins alone would also hold for a card shrunk to nothing; it has to fill more
        // than half of the tab.
        EXPECT_GT(inTab.width(), tab->width() / 2);
    }
}

TEST_F(MinutesTabFixture, EditingOffersTheThreeSectionsEvenWhenEmpty)
{
    QList<MeetingMinutesSectionId> asked;
    MeetingMinutesTabInputs inputs;
    inputs.canEdit = true;
    inputs.onEditSection = [&](MeetingMinutesSectionId id) { asked.append(id); };
    MeetingMinutesTab *tab = open(inputs);
    for (const char *key : { "meeting-minutes-edit-overview", "meeting-minutes-edit-topics", "meeting-minutes-edit-tasks" }) {
        QWidget *button = tab->findChild<QWidget *>(QLatin1String(key));
        ASSERT_NE(button, nullptr) << key;
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }
    // Comparing the whole list checks three things at once: one call per click, the right section
    // for each button, and the order of the clicks.
    EXPECT_EQ(asked, (QList { MeetingMinutesSectionId::overview, MeetingMinutesSectionId::topics, MeetingMinutesSectionId::tasks }));
}

TEST_F(MinutesTabFixture, NoEditCallbackMeansNoEditButtons)
{
    MeetingMinutesTabInputs inputs;
    // Permission alone is not enough: canEdit is true while onEditSection stays empty. The summary
    // gives the tab something to show, so the missing button is not due to the empty state.
    inputs.canEdit = true;
    inputs.minutes.summary = QStringLiteral("Overview");
    MeetingMinutesTab *tab = open(inputs);
    EXPECT_EQ(tab->findChild<QWidget *>(QStringLiteral("meeting-minutes-edit-overview")), nullptr);
}

TEST_F(MinutesTabFixture, CoreTopicsOnlyWithoutATopicsOutline)
{
    MeetingMinutesTabInputs inputs;
    inputs.minutes.coreTopics = { { QStringLiteral("Budget"), QStringLiteral("- cut") } };
    inputs.minutes.topicsMarkdown = QStringLiteral("   ");
    MeetingMinutesTab *tab = open(inputs);
    // Spaces are still an outline for the fallback test, so the core topics stay hidden.
    const auto views = tab->findChildren<MeetingMinutesMarkdownView *>();
    EXPECT_TRUE(std::none_of(views.begin(), views.end(), [](auto *v) { return v->markdownText() == QStringLiteral("- cut"); }));
}

TEST_F(MinutesTabFixture, TodoRowsShowTheirMetaAndBusyRowsCannotToggle)
{
    QList<QString> toggled;
    MeetingMinutesTabInputs inputs;
    inputs.actionItems = { tabTodo("a", "Li", ""), tabTodo("b", "", ""), tabTodo("c", "Wu", "2024-03-05T10:00") };
    inputs.pendingTodoIds = { QStringLiteral("b") };
    inputs.onToggleTodo = [&](const MeetingTodoItem &item) { toggled.append(item.id); };
    MeetingMinutesTab *tab = open(inputs);
    const auto row = [&](const char *id) { return tab->findChild<MeetingTodoRow *>(QStringLiteral("meeting-todo-") + QLatin1String(id)); };
    EXPECT_EQ(row("a")->metaText(), QStringLiteral("Li"));
    EXPECT_EQ(row("b")->metaText(), QString());
    // Assignee and date are joined by a middle dot, and the date loses its time and leading zeros:
    // 2024-03-05T10:00 reads 2024年3月5日. A missing part leaves no separator, as row a shows.
    EXPECT_EQ(row("c")->metaText(), QStringLiteral("Wu · 2024年3月5日"));
    for (const char *id : { "a", "b" }) {
        MeetingMinutesTaskCheckbox *check = row(id)->checkbox();
        QTest::mouseClick(check, Qt::LeftButton, {}, check->rect().center());
    }
    // Both boxes were clicked, but b is in pendingTodoIds, so only a reaches the callback.
    EXPECT_EQ(toggled, QList<QString> { QStringLiteral("a") });
}

TEST_F(MinutesTabFixture, TheOverviewShowsEveryLineOfItsText)
{
    // A single sentence, a long paragraph that has to wrap, and separate paragraphs with a list:
    // three ways for the height to be worked out.
    const QList<QString> summaries {
        QStringLiteral("本周完成客户端 3.2 的发布准备。"),
        QStringLiteral("本周完成客户端 3.2 的发布准备，服务端迁移到新集群，灰度 20%，测试人手不足需要协调。").repeated(6),
        QStringLiteral("第一段\n\n第二段\n\n- 要点一\n- 要点二"),
    };
    for (const QString &summary : summaries) {
        MeetingMinutesTabInputs inputs;
        inputs.minutes.summary = summary;
        inputs.minutes.mindMap = QStringLiteral("# 周会\n## 进度");
        inputs.canEdit = true;
        inputs.onEditSection = [](MeetingMinutesSectionId) {};
        MeetingMinutesTab *tab = open(inputs);
        for (int i = 0; i < 5; ++i) {
            QApplication::processEvents();
            QTest::qWait(10);
        }
        MeetingMinutesMarkdownView *overview = nullptr;
        // Other Markdown views may exist in the tab, so the overview is picked by its exact source
        // text and by being visible within the tab.
        for (MeetingMinutesMarkdownView *view : tab->findChildren<MeetingMinutesMarkdownView *>())
            if (view->markdownText() == summary && view->isVisibleTo(tab))
                overview = view;
        ASSERT_NE(overview, nullptr);
        QTextDocument *document = overview->document();
        EXPECT_EQ(int(document->textWidth()), overview->viewport()->width()) << "laid out for the width it is shown at";
        // The document height is fractional and the viewport height whole: 100.4 in a viewport of
        // 100 is accepted, while a missing line is far more than half a pixel.
        EXPECT_GE(overview->viewport()->height() + 0.5, document->size().height()) << summary.left(8).toStdString();
        // A maximum of 0 means there is nothing left to scroll to, so no line is hidden below.
        EXPECT_EQ(overview->verticalScrollBar()->maximum(), 0);
        EXPECT_EQ(overview->verticalScrollBar()->value(), 0);
    }
}
