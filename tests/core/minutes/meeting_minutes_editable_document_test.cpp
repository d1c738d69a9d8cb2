/*
 * Checks the editable copy of meeting minutes: how it is made from stored minutes, compared with a
 * base version, turned into a request body and applied back. Most tests change one thing in a
 * fresh baseline and look at the JSON that results, where unchanged parts must be absent. Because
 * the editor rewrites Markdown in its own form, the comparison after an editing session needs a
 * base that has been through the editor too.
 */
#include "services/minutes/meeting_minutes_editable_document.h"
#include "services/minutes/meeting_minutes_editor_bridge.h"

#include <QJsonArray>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace vexo;

namespace {

// Tasks made here are unfinished, have status 3 and use "Li" as both name and id, so a test sees
// just the field it alters.
MeetingMinutesEditableTask task(const QString &id, const QString &event)
{
    return MeetingMinutesEditableTask { id, event, QStringLiteral("Li"), QStringLiteral("Li"), QStringLiteral("2026-01-02"), false, 3, true };
}

MeetingMinutesEditableDocument baseline()
{
    return MeetingMinutesEditableDocument { QStringLiteral("Weekly"), QStringLiteral("overview"), QStringLiteral("## topic"),
        { task(QStringLiteral("t1"), QStringLiteral("ship it")) } };
}

// Compares the edited document with the base and returns nothing when they match. The four strings
// are the topics title, the meeting id, the overview title and the user id; they share a type, so
// a swap would compile. The ids carry spaces to show that the body holds them trimmed.
std::optional<QJsonObject> bodyOf(const MeetingMinutesEditableDocument &edited, const MeetingMinutesEditableDocument &base = baseline())
{
    return edited.buildEditApiBody(base, QStringLiteral("主要议题"), QStringLiteral(" m1 "), QStringLiteral("会议概况"), QStringLiteral(" u1 "));
}

} // namespace

TEST(MeetingMinutesEditableDocument, NothingChangedGivesNoBody)
{
    MeetingMinutesEditableDocument edited = baseline();
    // Whitespace around the overview, after the topics and around a task's event does not count as
    // an edit.
    edited.overviewMarkdown = QStringLiteral("  overview\n\n");
    edited.topicsMarkdown += QStringLiteral("   \n\n");
    edited.tasks[0].event = QStringLiteral(" ship it ");
    // A different assigneeId alone is not an edit either, as the display name is unchanged.
    edited.tasks[0].assigneeId = QStringLiteral("someone else");
    EXPECT_FALSE(bodyOf(edited).has_value());
}

TEST(MeetingMinutesEditableDocument, OnlyChangedPartsAreSent)
{
    MeetingMinutesEditableDocument overview = baseline();
    overview.overviewMarkdown = QStringLiteral("new overview");
    const QJsonObject a = *bodyOf(overview);
    EXPECT_EQ(a.value("meetingId"), "m1");
    EXPECT_EQ(a.value("userId"), "u1");
    // The whole object is compared, which also proves that no detailInfo is sent when only the
    // overview changed.
    EXPECT_EQ(a.value("detailedSummary").toObject(),
        (QJsonObject { { "summaryInfo", QJsonObject { { "title", "会议概况" }, { "content", "new overview" } } } }));
    EXPECT_FALSE(a.contains("todo"));

    MeetingMinutesEditableDocument topics = baseline();
    // The trailing spaces and newline are ignored when looking for changes, but once the topics do
    // differ the text is sent exactly as typed.
    topics.topicsMarkdown = QStringLiteral("## other  \n");
    const QJsonObject b = *bodyOf(topics);
    EXPECT_EQ(b.value("detailedSummary").toObject(),
        (QJsonObject { { "detailInfo", QJsonObject { { "type", "markdown" }, { "title", "主要议题" }, { "content", "## other  \n" } } } }));
}

TEST(MeetingMinutesEditableDocument, TaskEdits)
{
    MeetingMinutesEditableDocument added = baseline();
    // This task has no event, so it is left out: four tasks go in and three come out.
    added.tasks.append(task(QStringLiteral(" draft-1700000000000000 "), QString()));
    added.tasks.append(task(QStringLiteral("draft-1700000000000001"), QStringLiteral("new")));
    added.tasks.append(task(QString(), QStringLiteral("no id")));
    // The padded id still has to reach the body as "t1", or the stored task would not be
    // recognised by its id.
    added.tasks[0].id = QStringLiteral(" t1 ");
    const QJsonArray todo = bodyOf(added)->value("todo").toArray();
    ASSERT_EQ(todo.size(), 3);
    EXPECT_EQ(todo[0].toObject().value("id"), "t1");
    // Draft ids exist only locally, so a new task is sent without an id, just like the one whose
    // id is empty.
    EXPECT_FALSE(todo[1].toObject().contains("id"));
    EXPECT_FALSE(todo[2].toObject().contains("id"));
    EXPECT_EQ(todo[0].toObject().value("event"), "ship it");
    EXPECT_EQ(todo[0].toObject().value("datetime"), "2026-01-02");

    MeetingMinutesEditableDocument removed = baseline();
    // Removing the last task is an edit in itself, so a body exists and its list is empty.
    removed.tasks.clear();
    EXPECT_EQ(bodyOf(removed)->value("todo").toArray(), QJsonArray());
}

TEST(MeetingMinutesEditableDocument, DoneFlagIsAnEditLikeTheOthers)
{
    MeetingMinutesEditableDocument toggled = baseline();
    // Only the named field is set; the ones left unset in the patch keep their values.
    toggled.tasks[0] = toggled.tasks[0].copyWith({ .completed = true });
    // This check and the building of the body have to agree, otherwise an edit could be noticed
    // and then not sent.
    ASSERT_TRUE(toggled.hasEditsAgainst(baseline()));
    const std::optional<QJsonObject> body = bodyOf(toggled);
    ASSERT_TRUE(body.has_value());
    EXPECT_EQ(body->value("todo").toArray().at(0).toObject().value("completed"), true);
}

TEST(MeetingMinutesEditableDocument, UneditedEditorRoundTripChangesNothing)
{
    MeetingMinutesEditableDocument stored = baseline();
    // Star bullets, text directly after a list and a tight table are input that the editor writes
    // back differently.
    stored.overviewMarkdown = QStringLiteral("* one\n* two\ntext after\n|a|b|\n|-|-|");
    stored.topicsMarkdown = QStringLiteral("## 议题\n正文\n<!-- align:center -->\n对齐");
    // What the editor hands back when the user only opened and closed it.
    const MeetingMinutesEditableDocument reopened = stored.copyWith({
        MeetingMinutesEditorBridge::markdownFromEditorState(*MeetingMinutesEditorBridge::createEditorStateFromMarkdown(stored.overviewMarkdown)),
        MeetingMinutesEditorBridge::markdownFromEditorState(*MeetingMinutesEditorBridge::createEditorStateFromMarkdown(stored.topicsMarkdown)),
        std::nullopt,
    });
    ASSERT_TRUE(reopened.overviewDiffers(stored)); // the stored text was not in the editor's form
    // The base goes through the editor as well, so its reformatting is on both sides and cancels
    // out. Against the plain stored text, the line above shows that the overview would look
    // edited.
    EXPECT_FALSE(bodyOf(reopened, stored.throughEditor()).has_value());
    EXPECT_FALSE(reopened.hasEditsAgainst(stored.throughEditor()));
}

TEST(MeetingMinutesEditableDocument, FromMinutesAndBack)
{
    MeetingMinutes minutes;
    minutes.summary = QStringLiteral("overview");
    minutes.summaryTitle = QStringLiteral("stored title");
    minutes.detailGroups = { MeetingMinutesGroup { QStringLiteral("Group"), { MeetingMinutesItem { QStringLiteral("Point"), QStringLiteral("text"), QString() } } } };
    minutes.todos = { MeetingTodoItem { QStringLiteral("t1"), QStringLiteral("do"), QStringLiteral("Wang"), QString(), true, 2, false } };

    const MeetingMinutesEditableDocument document = MeetingMinutesEditableDocument::fromMeetingMinutes(minutes, QStringLiteral("  "));
    // A title of spaces only becomes empty.
    EXPECT_EQ(document.title, "");
    // A group title turns into a level-2 heading and an item title into a level-3 heading, with
    // blank lines between the parts.
    EXPECT_EQ(document.topicsMarkdown, "## Group\n\n### Point\n\ntext");
    ASSERT_EQ(document.tasks.size(), 1);
    // The id is filled from the assignee's name, the only person the stored item gives.
    EXPECT_EQ(document.tasks[0].assigneeId, "Wang");
    EXPECT_TRUE(document.tasks[0].completed);

    minutes.detailGroups.clear();
    EXPECT_EQ(MeetingMinutesEditableDocument::fromMeetingMinutes(minutes, QString()).topicsMarkdown, "");

    // The groups were cleared above, so the one found afterwards must have been parsed from the
    // new topics text. The summary title comes from the minutes passed in, since the edit does not
    // touch it.
    const MeetingMinutes applied = document.copyWith({ .topicsMarkdown = QStringLiteral("  ## New\n\nbody  ") }).applyTo(minutes);
    EXPECT_EQ(applied.summaryTitle, "stored title");
    EXPECT_EQ(applied.topicsMarkdown, "## New\n\nbody");
    ASSERT_EQ(applied.detailGroups.size(), 1);
    EXPECT_EQ(applied.detailGroups[0].title, "New");
}

TEST(MeetingMinutesEditableDocument, TaskValues)
{
    const MeetingMinutesEditableTask t = task(QStringLiteral("t1"), QStringLiteral("e"));
    const MeetingMinutesEditableTask changed = t.copyWith({ .assignee = QStringLiteral("Zhao"), .assigneeId = QStringLiteral("Zhao") });
    EXPECT_EQ(changed.assignee, "Zhao");
    EXPECT_EQ(changed.id, "t1");
    EXPECT_EQ(changed.status, 3);
    EXPECT_EQ(changed.event, "e");
    // One key for each of the eight values a task is built from.
    EXPECT_EQ(t.toJson().keys().size(), 8);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^draft-\\d{16,}$")).match(MeetingMinutesEditableTask::nextLocalDraftId()).hasMatch());
    // Surrounding spaces are tolerated and a short number is enough, but the prefix has to come
    // first, as the next check shows.
    EXPECT_TRUE(MeetingMinutesEditableTask::isLocalDraftId(QStringLiteral("  draft-12")));
    EXPECT_FALSE(MeetingMinutesEditableTask::isLocalDraftId(QStringLiteral("x-draft-12")));
    const MeetingMinutesEditableDocument original = baseline();
    MeetingMinutesEditableDocument clone = original.deepClone();
    // Changing a task in the clone must not reach the list of the original.
    clone.tasks[0].event = QStringLiteral("edited");
    EXPECT_EQ(original.tasks[0].event, "ship it");
}
