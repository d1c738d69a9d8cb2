/*
 * Feeds server-shaped Markdown through the read-only view and the editor dialog, and checks both
 * what a reader sees and what a save writes back. shownOf flattens a QTextDocument into its plain
 * text and the bold part of it, which serves the view and the editor alike. In the dialog tests
 * saveAfter builds a fresh dialog, runs one edit passed in as a callback, clicks Save and returns
 * the document that onSave received. Because onSave appends to a shared list, a test that saves
 * repeatedly has to clear it between calls.
 */
#include "services/minutes/meeting_minutes_editor_bridge.h"
#include "tests/core/minutes/server_minutes_markdown_cases.h"
#include "tests/support/manual_minutes_clock.h"
#include "tests/ui/minutes/minutes_test_window.h"
#include "widgets/minutes/meeting_minutes_editor_dialog.h"
#include "widgets/minutes/meeting_minutes_markdown_view.h"
#include "widgets/minutes/meeting_minutes_section_editor.h"
#include "widgets/minutes/meeting_minutes_task_editor.h"
#include "widgets/minutes/minutes_rich_text_edit.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

using namespace vexo;
using namespace vexo::test;
using Bridge = MeetingMinutesEditorBridge;

namespace {

// The text of a document with the weight of each character's font: what a reader sees.
struct Shown
{
    QString text;
    QString bold;
};

// Walks the blocks and their fragments, runs of characters with one format, and adds nothing
// between blocks: two paragraphs "a" and "b" give "ab". Weights below QFont::Bold, such as
// DemiBold, are not counted as bold.
Shown shownOf(const QTextDocument &document)
{
    Shown shown;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            shown.text += fragment.text();
            if (fragment.charFormat().fontWeight() >= QFont::Bold)
                shown.bold += fragment.text();
        }
    }
    return shown;
}

// In the first and third cases the closing asterisks follow a full-width colon and touch a letter.
// By CommonMark's flanking rule such a run cannot close emphasis, so a strict parser would leave
// the asterisks visible. The second case has the colon outside and closes under the plain rule.
const struct
{
    const char *markdown;
    const char *text;
    const char *bold;
} cjkCases[] = {
    { "**重要：**内容", "重要：内容", "重要：" },
    { "**结论**：通过", "结论：通过", "结论" },
    { "- **负责人：**王伟", "负责人：王伟", "负责人：" },
};

TEST(MinutesServerMarkdownUi, TheMinutesViewShowsChineseEmphasisWithoutAsterisks)
{
    auto window = makeMinutesTestWindow();
    for (const auto &c : cjkCases) {
        SCOPED_TRACE(c.markdown);
        auto *view = new MeetingMinutesMarkdownView(QString::fromUtf8(c.markdown), window.get());
        Shown shown = shownOf(*view->document());
        // remove() changes shown.text in place, which is why shown is not const. Separators are
        // dropped because the expected strings hold visible characters only.
        EXPECT_EQ(shown.text.remove(QChar::LineSeparator).remove(QChar::ParagraphSeparator), QString::fromUtf8(c.text));
        EXPECT_EQ(shown.bold, QString::fromUtf8(c.bold));
    }
}

// The editor dialog on server-shaped minutes; what it saves after one edit.
class ServerMinutesDialog : public ::testing::Test
{
protected:
    // The callback runs after the window is shown and active, so it can use dialog and its
    // sections. Assigning window first destroys the dialog of the previous call, and pointers into
    // it with it.
    MeetingMinutesEditableDocument saveAfter(const QString &overview, const QString &topics, const std::function<void()> &edit)
    {
        window = makeMinutesTestWindow();
        MeetingMinutesEditorDialog::Options options;
        options.document.overviewMarkdown = overview;
        options.document.topicsMarkdown = topics;
        MeetingMinutesEditableTask task;
        task.id = QStringLiteral("t1");
        task.event = QStringLiteral("发纪要");
        options.document.tasks = { task };
        options.clock = &clock;
        // Stores the document and reports success; captures this, so the fixture must outlive the
        // dialog, which it does by owning the window.
        options.onSave = [this](MeetingMinutesEditableDocument document) -> QCoro::Task<bool> {
            saved.append(document);
            co_return true;
        };
        dialog = new MeetingMinutesEditorDialog(std::move(options), [](bool) {}, window.get());
        dialog->resize(980, 680);
        window->resize(1000, 720);
        window->show();
        // Keyboard focus needs an active window; the wait lets activation and layout finish before
        // the edit types anything.
        QApplication::setActiveWindow(window.get());
        QTest::qWait(30);
        edit();
        QWidget *save = dialog->findChild<QWidget *>(QStringLiteral("minutes-editor-save"));
        EXPECT_NE(save, nullptr);
        if (save)
            QTest::mouseClick(save, Qt::LeftButton, {}, save->rect().center());
        QTest::qWait(30);
        // Counts over the whole list, so a leftover from an earlier call would make this 2.
        EXPECT_EQ(saved.size(), 1);
        return saved.isEmpty() ? MeetingMinutesEditableDocument() : saved.back();
    }

    void typeInto(MinutesRichTextEdit *edit, const QString &text)
    {
        edit->setFocus();
        // textCursor() returns a copy, so moving it has no effect on the editor until it is set
        // back. Typing then lands before the existing text.
        QTextCursor cursor = edit->textCursor();
        cursor.movePosition(QTextCursor::Start);
        edit->setTextCursor(cursor);
        QTest::keyClicks(edit, text);
    }

    void editTask()
    {
        auto *event = dialog->taskEditor()->findChild<QLineEdit *>(QStringLiteral("minutes-task-event"));
        ASSERT_NE(event, nullptr);
        event->setFocus();
        // Puts the cursor at the end without selecting, so the typed text is appended instead of
        // replacing the event.
        event->end(false);
        QTest::keyClicks(event, QStringLiteral(" all"));
    }

    // Declared before window and therefore destroyed after it: the dialog holds a pointer to this
    // clock.
    ManualMinutesClock clock;
    std::unique_ptr<QWidget> window;
    MeetingMinutesEditorDialog *dialog = nullptr;
    QList<MeetingMinutesEditableDocument> saved;
};

TEST_F(ServerMinutesDialog, WhatTheEditorCannotHoldSurvivesASaveWithAndWithoutEditsBesideIt)
{
    const QString topics = QStringLiteral("## 议题\n\n* 要点");
    for (const KeptMarkdownCase &c : keptMarkdownCases) {
        SCOPED_TRACE(c.name);
        // The leading paragraph gives the third pass a place to type that lies outside the kept
        // Markdown.
        const QString overview = QStringLiteral("开头\n\n") + QString::fromUtf8(c.markdown);
        const QString kept = QString::fromUtf8(c.kept);

        // Only a task edited: the overview written back keeps it.
        MeetingMinutesEditableDocument after = saveAfter(overview, topics, [this] { editTask(); });
        EXPECT_TRUE(after.overviewMarkdown.contains(kept)) << after.overviewMarkdown.toStdString();
        // A section nobody typed in is still written in the editor's normal form, so it is
        // compared with the normalized text and not with the raw input.
        EXPECT_EQ(after.overviewMarkdown, Bridge::normalizedThroughEditor(overview));
        saved.clear();

        // The other section edited.
        after = saveAfter(overview, topics, [this] { typeInto(dialog->topicsSection()->edit(), QStringLiteral("New")); });
        EXPECT_TRUE(after.overviewMarkdown.contains(kept)) << after.overviewMarkdown.toStdString();
        EXPECT_TRUE(after.topicsMarkdown.contains(QStringLiteral("New"))) << after.topicsMarkdown.toStdString();
        saved.clear();

        // The same section edited elsewhere.
        after = saveAfter(overview, topics, [this] { typeInto(dialog->overviewSection()->edit(), QStringLiteral("Edit")); });
        EXPECT_TRUE(after.overviewMarkdown.startsWith(QStringLiteral("Edit开头"))) << after.overviewMarkdown.toStdString();
        EXPECT_TRUE(after.overviewMarkdown.contains(kept)) << after.overviewMarkdown.toStdString();
        saved.clear();
    }
}

TEST_F(ServerMinutesDialog, TheEditorShowsChineseEmphasisAsBold)
{
    // The checks sit inside the edit callback because only there is the dialog filled and not yet
    // saved. A task edit follows, as saveAfter goes on to click Save and expects one document.
    saveAfter(QStringLiteral("**重要：**内容"), QString(), [this] {
        const Shown shown = shownOf(*dialog->overviewSection()->edit()->document());
        EXPECT_FALSE(shown.text.contains(QLatin1Char('*'))) << shown.text.toStdString();
        EXPECT_EQ(shown.bold, QStringLiteral("重要："));
        editTask();
    });
}

} // namespace
