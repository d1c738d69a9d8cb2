/*
 * Checks that calendar and meeting records come out the same from the light tree and from
 * QCborValue containers. Most tests parse one text into both trees, build a record from each and
 * turn both into plain text, one field per line, which is then compared. Some smaller records are
 * compared by their wire text or field by field instead. Fixture files supply ordinary input,
 * while inline texts supply wrong kinds, repeated keys and rows to skip. A field left out of the
 * written form is not compared, so a new model field needs a line there too.
 */
#include "common/json_wire.h"
#include "common/wire_tree.h"
#include "models/calendar_entry_draft.h"
#include "models/calendar_event_state.h"
#include "models/calendar_models.h"
#include "models/calendar_sync_models.h"
#include "models/meeting_detail.h"
#include "models/system_calendar_models.h"
#include "tests/core/models/wire_fixtures.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace vexo;

namespace {

// A record's fields written out one per line, so two readings can be compared and a difference named.
class Description
{
public:
    // The other overloads end up here after turning their value into text. Returning the object
    // lets calls be chained, and the order of the calls is the order of the lines.
    Description &operator()(const char *name, const QString &value)
    {
        m_lines << QLatin1String(name) + QLatin1String(" = ") + value;
        return *this;
    }
    // The quotes keep an absent value apart from a present one: no value gives none, an empty text
    // gives "" and the text none gives "none" in quotes.
    Description &operator()(const char *name, const std::optional<QString> &value)
    {
        return (*this)(name, value ? QLatin1Char('"') + *value + QLatin1Char('"') : QStringLiteral("none"));
    }
    // A plain int fits this overload and the bool one equally well, so the call would be
    // ambiguous. That is why callers below wrap int values in qint64 first.
    Description &operator()(const char *name, qint64 value) { return (*this)(name, QString::number(value)); }
    Description &operator()(const char *name, bool value)
    {
        // The words must be QString here. A bare character pointer converts to bool more readily
        // than to QString, so it would pick this same overload again and recurse without end.
        return (*this)(name, value ? QStringLiteral("true") : QStringLiteral("false"));
    }
    Description &operator()(const char *name, const QDateTime &value)
    {
        // Times are compared as milliseconds since the epoch, so two values for the same instant
        // match even if they are held in different time zones. An invalid time has no such number
        // and gets a word instead.
        return (*this)(name, value.isValid() ? QString::number(value.toMSecsSinceEpoch()) : QStringLiteral("invalid"));
    }
    Description &operator()(const char *name, const std::optional<QDateTime> &value)
    {
        // An absent time gives none, while a time that is present but invalid gives invalid, so
        // the two cases stay apart in the text.
        return value ? (*this)(name, *value) : (*this)(name, QStringLiteral("none"));
    }
    Description &operator()(const char *name, const QStringList &value)
    {
        // Joining keeps the order of the entries, so a and b give "a | b", and the same entries in
        // another order count as a difference.
        return (*this)(name, value.join(QLatin1String(" | ")));
    }
    Description &operator()(const char *name, const QCborValue &value)
    {
        // A nested value is written out whole as wire text, so a difference deep inside a map or
        // array still changes this line.
        return (*this)(name, QString::fromUtf8(json::writeWire(value)));
    }
    // Keeping one field per line lets gtest print a line-by-line difference when two descriptions
    // do not match.
    [[nodiscard]] std::string text() const { return m_lines.join(QLatin1Char('\n')).toStdString(); }

private:
    QStringList m_lines;
};

// Writes the plain fields first, then the lists row by row, then the optional parts. Rows of one
// list share a label and follow list order, so a missing, extra or moved row changes the text.
std::string describe(const CalendarSchedule &s)
{
    Description d;
    d("scheduleId", s.scheduleId)("scheduleRuleId", s.scheduleRuleId)("title", s.title)("type", s.type);
    d("startTime", s.startTime)("endTime", s.endTime)("status", s.status)("tag", s.tag)("icon", s.icon);
    d("auxiliaryInfo", s.auxiliaryInfo)("aiSuggestion", s.aiSuggestion)("aiType", s.aiDetail.aiType);
    d("aiTitle", s.aiDetail.title)("highLightList", s.aiDetail.highLightList)("isRemind", s.isRemind);
    d("hasConflict", s.hasConflict)("conflictSuggestion", s.conflictSuggestion)("isSysSync", s.isSysSync);
    d("isDaily", s.isDaily)("isReadOnly", s.isReadOnly)("isRepeat", s.isRepeat)("repeatTime", s.repeatTime);
    d("repeatUnit", s.repeatUnit)("remindTime", s.remindTime)("remindUnit", s.remindUnit);
    d("isCreateAiSuggestion", s.isCreateAiSuggestion)("participant", s.participant)("locationText", s.locationText);
    // The location is a record of its own, so it goes through its JSON form and is compared as one
    // piece of wire text.
    d("locationInfo", QCborValue(s.locationInfo.toJson()))("remark", s.remark)("meetingUrl", s.meetingUrl);
    d("data", QCborValue(s.data))("pendingSyncStatus", s.pendingSyncStatus)("rsvpStatus", s.rsvpStatus);
    d("isDeleted", s.isDeleted);
    for (const CalendarAttachment &a : s.fileList)
        d("file", QStringList{a.uid, a.name, QString::number(a.size), a.type, a.url, a.thumbUrl});
    // The end time gets its own line instead of a place in the string list, so the overload for
    // its type decides how it is written.
    for (const CalendarLinkedTask &t : s.relatedTaskList)
        d("task", QStringList{t.taskId, t.title, QString::number(t.status)})("taskEnd", t.endTime);
    for (const CalendarAttendee &a : s.attendeeList)
        d("attendee", QStringList{a.name, a.email});
    // An absent part writes no line at all, so a part found by one reader and missed by the other
    // shows as extra lines.
    if (s.meetingSync)
        d("meetingSync", QStringList{s.meetingSync->meetingId, s.meetingSync->meetingTitle, s.meetingSync->meetingTodoId});
    if (s.meetingBrief) {
        d("briefStatus", s.meetingBrief->meetingBriefStatus)("briefSummary", s.meetingBrief->summary);
        for (const CalendarMeetingBriefItem &item : s.meetingBrief->items)
            d("briefItem", item.text)("completed", item.completed);
    }
    return d.text();
}

// The bracketed tag before each record names the list it came from. A schedule that one reader
// puts among the daily ones and the other does not therefore fails the comparison, even when its
// fields agree.
std::string describe(const CalendarAgenda &agenda)
{
    std::string out;
    for (const CalendarSchedule &s : agenda.scheduleList)
        out += "[schedule]\n" + describe(s) + "\n";
    for (const CalendarSchedule &s : agenda.dailyScheduleList)
        out += "[daily]\n" + describe(s) + "\n";
    for (const CalendarTask &t : agenda.taskList) {
        Description d;
        d("taskId", t.taskId)("title", t.title)("endTime", t.endTime)("status", t.status)("isRemind", t.isRemind);
        d("remindTime", t.remindTime)("remindUnit", t.remindUnit)("isCreateAiSuggestion", t.isCreateAiSuggestion);
        d("aiSuggestion", t.aiSuggestion)("participant", t.participant)("remark", t.remark);
        out += "[task]\n" + d.text() + "\n";
    }
    if (agenda.briefing) {
        Description d;
        QStringList loads;
        // The default number format keeps six significant digits, so 0.5 is written as 0.5.
        // Collecting the loads in a list puts them on one line, in their original order.
        for (double load : agenda.briefing->loadValList)
            loads << QString::number(load);
        d("tips", agenda.briefing->tips)("summaryText", agenda.briefing->summaryText)("title", agenda.briefing->title);
        d("description", agenda.briefing->description)("loads", loads);
        out += "[briefing]\n" + d.text() + "\n";
    }
    return out;
}

// Flattens the meeting together with its minutes, insight, knowledge, segments, feedback and
// notes. Each sub-record writes its own labelled lines, so a failure names the part that differs.
std::string describe(const MeetingDetail &m)
{
    Description d;
    d("meetingId", m.meetingId)("title", m.title)("meetingType", m.meetingType)("createdAt", m.createdAt);
    d("totalDuration", m.totalDuration)("summaryStatus", m.summaryStatus)("status", m.status);
    d("translateLanguage", m.translateLanguage)("transcriptLanguage", m.transcriptLanguage)("ossUrl", m.ossUrl);
    d("attendees", m.attendees)("counterparty", m.counterparty)("projectId", m.projectId);
    d("summary", m.minutes.summary)("summaryTitle", m.minutes.summaryTitle)("mindMap", m.minutes.mindMap);
    // The detail groups are compared by their number alone; their contents are not written out.
    d("topicsMarkdown", m.minutes.topicsMarkdown)("groups", qint64(m.minutes.detailGroups.size()));
    // The status is an optional enum, written as its number, with -1 for no status. The outer cast
    // picks the integer overload.
    d("relatedMaterials", m.minutes.relatedMaterials)("minutesStatus", qint64(m.minutes.status ? int(*m.minutes.status) : -1));
    for (const MeetingTodoItem &t : m.minutes.todos)
        d("todo", QStringList{t.id, t.event, t.assignee, t.datetime, QString::number(t.status)})("done", t.completed)("recorder", t.isRecorderTodo);
    for (const MeetingTopic &t : m.minutes.coreTopics)
        d("topic", QStringList{t.topic, t.content});
    const MeetingInsight &i = m.insight;
    d("insightType", i.meetingType)("insightSummary", i.summary)("interpretation", i.interpretation);
    d("insightStatus", qint64(i.status ? int(*i.status) : -1))("judgmentEdited", i.identityJudgmentEdited);
    for (const MeetingChapter &c : i.chapters)
        d("chapter", QStringList{QString::number(c.timestamp), c.content, c.vibe, c.interpretation});
    for (const MeetingAttendeeInsight &a : i.attendeeInsights)
        d("attendeeInsight", QStringList{a.name, a.engagement, a.role, a.subtext, a.meVs});
    for (const MeetingAdvice &a : i.deductions)
        d("deduction", QStringList{a.title, a.content});
    for (const MeetingAdvice &a : i.credits)
        d("credit", QStringList{a.title, a.content});
    for (const MeetingTextBlock &b : i.textBlocks)
        d("block", b.key)("lines", b.lines);
    if (i.identityJudgment)
        d("judgment", QStringList{i.identityJudgment->role, i.identityJudgment->company, i.identityJudgment->stance});
    // The three layers are joined into one run, facts first, then opinions, then principles, so
    // the order of the groups within and across layers is part of the text.
    for (const MeetingKnowledgeGroup &g : m.knowledge.factLayer + m.knowledge.opinionLayer + m.knowledge.principleLayer)
        d("knowledge", g.groupTitle)("details", g.detailList);
    d("knowledgeLines", m.knowledge.lines)("knowledgeStatus", qint64(m.knowledge.status ? int(*m.knowledge.status) : -1));
    for (const MeetingTranscriptSegment &s : m.segments)
        d("segment", QStringList{s.segmentId, s.text, s.speakerId, s.speakerName, QString::number(s.startTime),
                                 QString::number(s.endTime)})("marked", s.marked);
    for (const MeetingRealtimeInterpretationBlock &b : m.realtimeInterpretBlocks)
        d("interpretBlock", QStringList{QString::number(b.offsetMs), b.segmentStartTime, b.content});
    // Walking by iterator gives both the key and the value, and both are turned back into their
    // wire words before they are written.
    for (auto it = m.feedback.begin(); it != m.feedback.end(); ++it)
        d("feedback", QStringList{wireWord(it.key()), wireWord(it.value())});
    // The template id appears twice, once as text inside the list and once through templateIdValue
    // on a line of its own, so a difference in either field is seen.
    for (const MeetingTemplateNote &n : m.templateNotes)
        d("note", QStringList{QString::number(n.noteId), n.templateId, n.templateName, n.markdownContent,
                              n.errorMessage, QString::number(int(n.status))})("noteIdValue", n.templateIdValue);
    return d.text();
}

} // namespace

TEST(WireRecordReaders, CalendarAgendaReadsAlikeFromBothTrees)
{
    const test::BothTrees agenda(test::modelFixtureText("calendar_agenda.json"));
    const CalendarAgenda fromCbor = CalendarAgenda::fromJson(agenda.map());
    // Two agendas that both came out empty would also match, so the test first makes sure the
    // fixture yields schedules and, below, a briefing.
    ASSERT_FALSE(fromCbor.scheduleList.isEmpty());
    ASSERT_TRUE(fromCbor.briefing.has_value());
    EXPECT_EQ(describe(CalendarAgenda::fromJson(agenda.wire())), describe(fromCbor));
}

// Schedules and tasks with values of every wrong kind, a repeated key, and rows that must be skipped.
TEST(WireRecordReaders, OddCalendarRowsReadAlikeFromBothTrees)
{
    // The first schedule mixes kinds on purpose: a start with a fraction, an end given as text,
    // and flags written as "TRUE", 0 and "1". Keys repeat inside data and as startTime of s-9, so
    // both readers must settle on the same one of the two values. In the task list, 17174e8 is
    // 1717400000000 written with an exponent.
    const test::BothTrees agenda(R"({
        "scheduleList": [
            {"scheduleId": 77, "title": ["x"], "type": 2.9, "startTime": 1717400000000.7, "endTime": "1717403600000",
             "isRemind": "TRUE", "isDaily": 0, "hasConflict": "1", "remindTime": " 15 ", "repeatTime": "Mon",
             "location": {"name": "  ", "location": "Room 3", "longitude": "121.5"}, "remark": null,
             "description": "fallback", "data": {"k": [1, 2.0, "v"], "k": {"z": null}}, "participant": "null",
             "participants": " Lin ", "attendeeList": [{"name": "A", "rsvpStatus": " "}, 5, {"rsvpStatus": "declined"}],
             "meetingBriefData": {"meetingBriefStatus": "2", "meetingBriefVal": {"goal": "Decide",
                 "todoList": [{"title": "Prep", "status": 2}, "Prep", " Bring slides "], "yourFocus": {"item": [{"kernel": "Risk"}]}}},
             "relatedTaskList": [{"id": 9, "endTime": "2024-06-03 10:00:00"}, {"title": "no id"}],
             "fileList": [{"uid": "", "name": ""}, {"uid": "f-1", "size": "12"}], "isDeleted": "true"},
            {"scheduleId": " ", "title": "skipped"},
            "not a row",
            {"scheduleId": "s-9", "isDaily": true, "startTime": "2024-06-04T00:00:00Z", "locationInfo": "Hall",
             "aiDetail": {"highLightList": ["  ", "first"]}, "startTime": "9999999999999999"}
        ],
        "taskList": [{"taskId": 3, "endTime": 17174e8, "remindUnit": "null"}, {"taskId": null}],
        "weeklyBriefing": [], "dailyBriefing": {"tips": " t ", "loadValList": [0.5, "2", true, null]}
    })");
    const CalendarAgenda fromCbor = CalendarAgenda::fromJson(agenda.map());
    // Of the four rows, 77 and s-9 survive, while the blank id and the bare string are skipped.
    // The two lists are added up because isDaily is set on s-9, and this check does not depend on
    // which list a row lands in.
    ASSERT_EQ(fromCbor.scheduleList.size() + fromCbor.dailyScheduleList.size(), 2);
    EXPECT_EQ(describe(CalendarAgenda::fromJson(agenda.wire())), describe(fromCbor));
}

TEST(WireRecordReaders, MeetingDetailReadsAlikeFromBothTrees)
{
    const test::BothTrees detail(test::modelFixtureText("meeting_detail.json"));
    const MeetingDetail fromCbor = MeetingDetail::fromJson(detail.map());
    ASSERT_FALSE(fromCbor.segments.isEmpty());
    ASSERT_FALSE(fromCbor.minutes.todos.isEmpty());
    EXPECT_EQ(describe(MeetingDetail::fromJson(detail.wire())), describe(fromCbor));
}

// Module status words in every place the server puts them, and lists that fall back from module to root.
TEST(WireRecordReaders, OddMeetingDetailReadsAlikeFromBothTrees)
{
    const test::BothTrees detail(R"({
        "meetingId": 900, "totalDuration": "3723000", "summaryStatus": 1.9, "attendees": "Lin",
        "detailedSummary": {"status": "  ", "x": "PROCESSING", "detailedSummary": {"mindMap": 5, "summaryInfo": []},
                            "todo": [], "relatedMaterials": [" a ", 3, null]},
        "todo": [{"id": 1, "event": " Ship ", "completed": "1", "status": "2"}, {"event": ""}, "x"],
        "aiInsight": {"status": "FAILED", "summary": "PROCESSING", "chapterSkim": [{"timestamp": 61000.5, "bexVibe": "calm"}],
                      "pitfallAnalysis": {"bexAdvice": {}}, "identityJudgment": {"role": " PM "},
                      "wonderfulQuote": {"b": [" q1 ", {"c": 2}], "a": "q0"}, "identityJudgmentEdited": 1},
        "bexAdvice": {"deductions": [{"keyPoint": "Late", "content": "5 min"}], "credits": "none"},
        "knowledge": [["fact"], {"x": " y "}],
        "segments": [{"id": "b", "text": "two", "startTime": 5}, {"segmentId": "a", "text": "one", "startTime": 5, "endTime": 9},
                     {"text": "", "startTime": 1}],
        "realtimeInterpretBlocks": [{"offsetMs": "7", "content": 12}, {"offsetMs": 3, "content": {"no": 1}}],
        "feedback": [{"tab": " summary ", "status": "like"}, {"tab": "nope", "status": "like"}],
        "templateNotes": [{"noteId": 4, "templateId": 12, "status": "processing"}, {"noteId": "5", "templateId": "t"},
                          {"noteId": 6, "templateId": " t-6 ", "status": "NO_MATCH"}],
        "counterparty": "  ", "projectId": 31
    })");
    // No outcome is fixed here: the test asks for the same result from both trees, whatever the
    // readers make of the odd values.
    EXPECT_EQ(describe(MeetingDetail::fromJson(detail.wire())), describe(MeetingDetail::fromJson(detail.map())));
}

TEST(WireRecordReaders, CalendarSideRecordsReadAlikeFromBothTrees)
{
    const test::BothTrees connections(test::modelFixtureText("calendar_connections.json"));
    const CalendarConnectionsSnapshot fromCbor = CalendarConnectionsSnapshot::fromJson(connections.map());
    const CalendarConnectionsSnapshot fromWire = CalendarConnectionsSnapshot::fromJson(connections.wire());
    ASSERT_GT(fromCbor.connections.size(), 1);
    // Equal sizes are required before the loop, because it uses one index for both lists.
    ASSERT_EQ(fromWire.connections.size(), fromCbor.connections.size());
    for (qsizetype i = 0; i < fromCbor.connections.size(); ++i) {
        const CalendarConnectionItem &a = fromWire.connections[i];
        const CalendarConnectionItem &b = fromCbor.connections[i];
        // Each chain starts from a temporary that lives until the end of the full expression, and
        // text() returns a separate string, so nothing refers to the temporary afterwards.
        EXPECT_EQ(Description()("provider", a.provider)("status", a.status)("connected", a.connected)("email", a.accountEmail)(
                      "count", a.selectedCalendarCount)("subtitle", a.subtitle).text(),
                  Description()("provider", b.provider)("status", b.status)("connected", b.connected)("email", b.accountEmail)(
                      "count", b.selectedCalendarCount)("subtitle", b.subtitle).text())
            << i;
    }

    const test::BothTrees system(test::modelFixtureText("system_calendar_val.json"));
    // This record can write itself back as JSON, so the wire texts are compared and no description
    // is needed.
    EXPECT_EQ(json::writeWire(SystemCalendarVal::fromJson(system.wire()).toJson()),
              json::writeWire(SystemCalendarVal::fromJson(system.map()).toJson()));

    const test::BothTrees month(R"({"date": "2024-06-03", "items": [{"scheduleId": 5, "title": " a "}, 3, {"title": "null"}],
                              "totalCount": "9", "busy": {"2024-06-03": "1", "2024-06-04": 0, "2024-06-05": true}})");
    const CalendarMonthDaySummary a = CalendarMonthDaySummary::fromJson(month.wire());
    const CalendarMonthDaySummary b = CalendarMonthDaySummary::fromJson(month.map());
    EXPECT_EQ(a.date, b.date);
    EXPECT_EQ(a.totalCount, b.totalCount);
    ASSERT_EQ(a.items.size(), b.items.size());
    EXPECT_EQ(a.items[0].scheduleId, b.items[0].scheduleId);
    const QSet<QString> busy = CalendarYearBusyMap::fromJson(month.wire()[QLatin1String("busy")]).busyDays;
    // The light tree is indexed by key while the map is asked for its value, so both calls hand
    // the reader just the busy part and not the whole month.
    EXPECT_EQ(busy, CalendarYearBusyMap::fromJson(month.map().value(QLatin1String("busy"))).busyDays);
    // Here the result itself is fixed, not just the agreement: "1" and true mark a busy day, and 0
    // does not, so June 3 and 5 remain and June 4 is left out.
    EXPECT_EQ(busy, (QSet<QString>{QStringLiteral("2024-06-03"), QStringLiteral("2024-06-05")}));

    // The agenda list mixes a padded text, an object with content, a number and an object without
    // content, so both readers must keep and drop the same entries.
    const test::BothTrees focus(R"({"focusInfo": {"title": " Focus "}, "meetingTarget": {"desc": "Goal"},
        "meetingFocus": {"agendaList": [" one ", {"content": "two"}, 3, {"x": 1}]},
        "riskActionList": [{"risk": "Late", "desc": "Start"}, {"title": ""}],
        "materialList": {"meetingList": [{"meetingId": 4, "title": "Old"}], "fileList": [{"uid": "f"}]},
        "relatedTaskList": [{"taskId": "t"}]})");
    const CalendarFocusDeep c = CalendarFocusDeep::fromJson(focus.wire());
    const CalendarFocusDeep e = CalendarFocusDeep::fromJson(focus.map());
    EXPECT_EQ(c.title, e.title);
    EXPECT_EQ(c.summary, e.summary);
    EXPECT_EQ(c.agendaList, e.agendaList);
    ASSERT_EQ(c.riskActionList.size(), e.riskActionList.size());
    // One meeting must have been read before its title is looked at, since the next line indexes
    // the list.
    ASSERT_EQ(c.meetingList.size(), 1);
    EXPECT_EQ(c.meetingList[0].meetingTitle, e.meetingList[0].meetingTitle);
    // The files, and the tasks below, are compared by count alone, not by their fields.
    EXPECT_EQ(c.fileList.size(), e.fileList.size());
    EXPECT_EQ(c.relatedTaskList.size(), e.relatedTaskList.size());
}
