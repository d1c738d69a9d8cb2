/*
 * Checks what the template note view shows for a note's status, text, error message and edit
 * permission. Each test builds its inputs around templateNoteWith, passes them to show, and then
 * looks up children by object name or reads the texts in the window. Every call of show replaces
 * the window, so content returned by an earlier call is gone by then.
 */
#include "widgets/minutes/meeting_template_note_content.h"

#include "tests/ui/minutes/minutes_test_window.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/window_texts.h"
#include "widgets/minutes/meeting_minutes_markdown_view.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

using namespace vexo;
using namespace vexo::test;

namespace {

// The id is fixed at 7 because the object names the tests look up contain it, as in
// "meeting-template-note-7-failed".
MeetingTemplateNote templateNoteWith(MeetingTemplateNoteStatus status, const char *markdown = "", const char *error = "")
{
    MeetingTemplateNote note;
    note.noteId = 7;
    note.status = status;
    note.markdownContent = QString::fromUtf8(markdown);
    note.errorMessage = QString::fromUtf8(error);
    return note;
}

class TemplateNoteContentFixture : public ::testing::Test
{
protected:
    MeetingTemplateNoteContent *show(MeetingTemplateNoteContentInputs inputs)
    {
        // Assigning the new window deletes the previous one together with the content it owned, so
        // pointers from an earlier call must not be used again.
        window = makeMinutesTestWindow();
        auto *content = new MeetingTemplateNoteContent(std::move(inputs), window.get());
        content->resize(700, 500);
        window->resize(700, 500);
        window->show();
        QApplication::processEvents();
        return content;
    }

    // Collects the text of every VexoText under the window, hidden ones included, since
    // findChildren does not look at visibility.
    [[nodiscard]] QStringList shownTexts() const
    {
        QStringList texts;
        for (VexoText *text : window->findChildren<VexoText *>())
            texts.append(text->text());
        return texts;
    }

    std::unique_ptr<QWidget> window;
};

} // namespace

TEST_F(TemplateNoteContentFixture, EachStatusHasItsView)
{
    struct StatusCase
    {
        MeetingTemplateNoteStatus status;
        const char *key;
    };
    // Seven statuses share four views: cancelled looks like failed, and submitting and pending
    // look like processing.
    for (const StatusCase c : { StatusCase { MeetingTemplateNoteStatus::failed, "meeting-template-note-7-failed" },
             StatusCase { MeetingTemplateNoteStatus::cancelled, "meeting-template-note-7-failed" },
             StatusCase { MeetingTemplateNoteStatus::submitting, "meeting-template-note-7-processing" },
             StatusCase { MeetingTemplateNoteStatus::pending, "meeting-template-note-7-processing" },
             StatusCase { MeetingTemplateNoteStatus::processing, "meeting-template-note-7-processing" },
             StatusCase { MeetingTemplateNoteStatus::noMatch, "meeting-template-note-7-no-match" },
             StatusCase { MeetingTemplateNoteStatus::succeeded, "meeting-template-note-7-ready" } }) {
        // The markdown is the same for each status, so the view that appears depends on the status
        // alone.
        MeetingTemplateNoteContent *content = show({ templateNoteWith(c.status, "# 标题") });
        EXPECT_NE(content->findChild<QWidget *>(QLatin1String(c.key)), nullptr) << c.key;
    }
}

TEST_F(TemplateNoteContentFixture, RetryIsOffWhileRetryingOrWithoutAnAction)
{
    int retries = 0;
    struct RetryCase
    {
        bool retrying;
        bool withAction;
        bool enabled;
    };
    // The button needs both an action and no retry under way: (false, true) enables it, (true,
    // true) and (false, false) do not. It is present in all three cases.
    for (const RetryCase c : { RetryCase { false, true, true }, RetryCase { true, true, false }, RetryCase { false, false, false } }) {
        MeetingTemplateNoteContentInputs inputs { templateNoteWith(MeetingTemplateNoteStatus::failed) };
        inputs.retrying = c.retrying;
        // Without an action onRetry stays an empty function, which is what the view has to notice.
        if (c.withAction)
            inputs.onRetry = [&retries] { ++retries; };
        MeetingTemplateNoteContent *content = show(inputs);
        auto *retry = content->findChild<VexoButton *>(QStringLiteral("meeting-artifact-regenerate"));
        ASSERT_NE(retry, nullptr);
        EXPECT_EQ(!retry->isDisabled(), c.enabled);
    }
}

TEST_F(TemplateNoteContentFixture, ABlankNoMatchMessageGetsTheFallback)
{
    // Three spaces count as no message and bring the fallback. The second note has a real message,
    // which is shown without the spaces around it.
    show({ templateNoteWith(MeetingTemplateNoteStatus::noMatch, "", "   ") });
    EXPECT_TRUE(shownTexts().contains(windowTexts(window.get()).meetingTemplateNoMatchFallback()));
    show({ templateNoteWith(MeetingTemplateNoteStatus::noMatch, "", " 模板不适用 ") });
    EXPECT_TRUE(shownTexts().contains(QStringLiteral("模板不适用")));
}

TEST_F(TemplateNoteContentFixture, TheLeadLineSharesItsRowWithEditAndGapsArePlaceheld)
{
    int edits = 0;
    // The blank first line is skipped, so "# 周会" is the lead line and the two items are the rest.
    // "- 负责人：" ends in a colon with nothing behind it and gets 暂无内容, while "- 结论" has no colon and
    // stays as it is.
    MeetingTemplateNoteContentInputs inputs { templateNoteWith(MeetingTemplateNoteStatus::succeeded, "\n# 周会\n\n- 负责人：\n- 结论") };
    inputs.canEdit = true;
    inputs.onEdit = [&edits] { ++edits; };
    MeetingTemplateNoteContent *content = show(inputs);
    const QList<MeetingMinutesMarkdownView *> views = content->findChildren<MeetingMinutesMarkdownView *>();
    // Exactly two views: one for the lead line beside the edit button, one for what follows it.
    ASSERT_EQ(views.size(), 2);
    EXPECT_EQ(views[0]->markdownText(), QStringLiteral("# 周会"));
    auto *rest = content->findChild<MeetingMinutesMarkdownView *>(QStringLiteral("meeting-template-note-rest"));
    ASSERT_NE(rest, nullptr);
    EXPECT_EQ(rest->markdownText(), QStringLiteral("- 负责人：暂无内容\n- 结论"));
    auto *edit = content->findChild<VexoButton *>(QStringLiteral("meeting-template-note-edit-7"));
    ASSERT_NE(edit, nullptr);
    QTest::mouseClick(edit, Qt::LeftButton);
    EXPECT_EQ(edits, 1);
}

TEST_F(TemplateNoteContentFixture, ABlankNoteShowsOnlyTheEmptyTextAndEditNeedsPermission)
{
    // A heading mark, an item mark, a rule and an HTML comment hold no words, so a note made of
    // them counts as blank although its text is not empty.
    MeetingTemplateNoteContentInputs inputs { templateNoteWith(MeetingTemplateNoteStatus::succeeded, "## \n- \n---\n<!-- x -->") };
    // The action is given on purpose: the missing edit button can then only come from canEdit.
    inputs.onEdit = [] {};
    MeetingTemplateNoteContent *content = show(inputs);
    EXPECT_TRUE(content->findChildren<MeetingMinutesMarkdownView *>().isEmpty());
    EXPECT_TRUE(shownTexts().contains(windowTexts(window.get()).commonEmpty()));
    EXPECT_EQ(content->findChild<VexoButton *>(QStringLiteral("meeting-template-note-edit-7")), nullptr); // canEdit is false
}
