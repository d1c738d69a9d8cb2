/*
 * Builds a meeting's full record from the server's JSON and answers simple questions about it.
 * Both fromJson forms go to readDetail, which hands the root object to one reader each for
 * minutes, insight, knowledge, transcript, live interpretation and feedback. They need the root
 * because several fields may stand either inside their module or beside it, the module's coming
 * first. A module's place may also hold a bare status word, so its status is read from the raw
 * value and its content from an object that is empty when the value is none. Entries without
 * usable content are dropped along the way.
 */
#include "models/meeting_detail.h"

#include "common/json_date_time.h"
#include "common/json_element_count.h"
#include "common/json_read.h"
#include "common/json_text_form.h"
#include "models/meeting_list_item.h"

#include <algorithm>

namespace vexo {

using namespace json;

namespace {

QString trimmedField(const auto &object, Key key)
{
    return trimmedText(at(object, key));
}

// A module field the server fills with its status word while producing it reads as empty.
QString moduleContent(const auto &value)
{
    const QString content = trimmedText(value);
    if (isMeetingProcessingInProgress(content) || isMeetingProcessingFailed(content))
        return QString();
    return content;
}

std::optional<MeetingModuleStatus> statusToken(const auto &value)
{
    // Absence is checked before the text form is taken, so a missing field cannot pass for a word.
    const QString word = isAbsent(value) ? QString() : textForm(value).trimmed();
    if (word.isEmpty())
        return std::nullopt;
    // Failure is tested first, so a word that both tests accept would count as an error. Any other
    // word, such as ordinary content, gives none.
    if (isMeetingProcessingFailed(word))
        return MeetingModuleStatus::error;
    if (isMeetingProcessingInProgress(word))
        return MeetingModuleStatus::transcribing;
    return std::nullopt;
}

// The elements of the first candidate that is an array with elements.
auto nestedElseRoot(const auto &nested, const auto &root)
{
    auto elements = arrayOrEmpty(nested);
    // An empty array in the module counts like a missing one, so the root's list still gets its
    // turn.
    return elements.begin() == elements.end() ? arrayOrEmpty(root) : elements;
}

// A present minutes field of a shape the reader cannot use (text allowed where a status word may stand).
bool minutesFieldMalformed(const auto &value, bool textAllowed, bool arrayAllowed = false)
{
    // Objects and absent fields are fine everywhere. Beyond them, with only text allowed, "abc"
    // passes while 5 or an array is malformed.
    if (isAbsent(value) || value.isMap())
        return false;
    return !((textAllowed && value.isString()) || (arrayAllowed && value.isArray()));
}

MeetingMinutes readMinutes(const auto &root)
{
    // The summary sits at detailedSummary.detailedSummary.summaryInfo. Each level falls back to an
    // empty object, so a gap at any depth reads as empty fields further down instead of needing a
    // check.
    const auto summaryModule = objectOrEmpty(at(root, "detailedSummary"));
    const auto inner = objectOrEmpty(at(summaryModule, "detailedSummary"));
    const auto summaryInfo = objectOrEmpty(at(inner, "summaryInfo"));

    MeetingMinutes minutes;
    minutes.summary = firstNonEmpty({ trimmedField(summaryInfo, "content"), trimmedField(root, "summary") });
    minutes.summaryTitle = trimmedField(summaryInfo, "title");
    minutes.mindMap = trimmedField(inner, "mindMap");
    const auto detailMarkdown = at(inner, "detailMarkdown");
    // detailMarkdown is used only as an object; when it is a text or missing, detailInfo is read
    // instead. The value is converted once because both calls below take it in CBOR form.
    const QCborValue detailInfo = cborValue(detailMarkdown.isMap() ? detailMarkdown : at(inner, "detailInfo"));
    minutes.topicsMarkdown = detailInfoToTopicsMarkdown(detailInfo);
    // The groups are parsed only when the same data gave markdown, so they are not filled while
    // topicsMarkdown is empty.
    if (!minutes.topicsMarkdown.isEmpty())
        minutes.detailGroups = parseMeetingMinutesGroups(detailInfo);

    for (const auto &element : nestedElseRoot(at(summaryModule, "todo"), at(root, "todo"))) {
        const auto o = objectOrEmpty(element);
        // The values go in by position, so a change in the order of the struct's fields must be
        // repeated here.
        MeetingTodoItem todo { trimmedField(o, "id"), trimmedField(o, "event"), trimmedField(o, "assignee"), trimmedField(o, "datetime"),
            looseTruth(at(o, "completed")), truncatedInteger(at(o, "status")), looseTruth(at(o, "isRecorderTodo")) };
        // An element that is not an object was read as an empty one above, so it has no event and
        // drops out here.
        if (!todo.event.isEmpty())
            minutes.todos.append(todo);
    }
    minutes.relatedMaterials = trimmedTextList(at(summaryModule, "relatedMaterials"));
    // Decided on the list as read, not on the raw array as nestedElseRoot does.
    if (minutes.relatedMaterials.isEmpty())
        minutes.relatedMaterials = trimmedTextList(at(root, "relatedMaterials"));
    for (const auto &element : arrayOrEmpty(at(root, "coreTopics"))) {
        const auto o = objectOrEmpty(element);
        MeetingTopic topic { trimmedField(o, "topic"), trimmedField(o, "content") };
        if (!topic.topic.isEmpty() || !topic.content.isEmpty())
            minutes.coreTopics.append(topic);
    }
    // Takes the raw value, since summaryModule is already empty when the server sent a bare status
    // word.
    minutes.status = meetingModuleStatusOf(at(root, "detailedSummary"));
    const auto todoValue = at(summaryModule, "todo");
    minutes.malformed = minutesFieldMalformed(at(root, "detailedSummary"), true)
        || minutesFieldMalformed(at(summaryModule, "detailedSummary"), true)
        || minutesFieldMalformed(at(inner, "summaryInfo"), false)
        || minutesFieldMalformed(at(inner, "detailInfo"), true, true)
        || minutesFieldMalformed(detailMarkdown, true)
        || !(isAbsent(todoValue) || todoValue.isArray());
    return minutes;
}

QList<MeetingAdvice> readAdvice(const auto &value)
{
    QList<MeetingAdvice> result;
    for (const auto &element : arrayOrEmpty(value)) {
        const auto o = objectOrEmpty(element);
        MeetingAdvice advice { firstNonEmpty({ trimmedField(o, "keyPoint"), trimmedField(o, "title") }),
            firstNonEmpty({ trimmedField(o, "keyContent"), trimmedField(o, "content") }) };
        // One of the two parts is enough, so an advice with a title but no content is kept.
        if (!advice.title.isEmpty() || !advice.content.isEmpty())
            result.append(advice);
    }
    return result;
}

MeetingInsight readInsight(const auto &root)
{
    const auto module = objectOrEmpty(at(root, "aiInsight"));
    MeetingInsight insight;
    insight.meetingType = moduleContent(at(module, "meetingType"));
    insight.summary = moduleContent(at(module, "summary"));
    // Each candidate loses its status word before the choice, so a module still in progress does
    // not hide a finished text at the root.
    insight.interpretation
        = firstNonEmpty({ moduleContent(at(module, "bexInterpretation")), moduleContent(at(root, "bexInterpretation")) });

    for (const auto &element : nestedElseRoot(at(module, "chapterSkim"), at(root, "chapterSkim"))) {
        const auto o = objectOrEmpty(element);
        // Two spellings of the vibe and interpretation keys are accepted; the capitalised one wins
        // unless it is empty.
        MeetingChapter chapter { truncatedInteger(at(o, "timestamp")), trimmedField(o, "content"),
            firstNonEmpty({ trimmedField(o, "BexVibe"), trimmedField(o, "bexVibe") }),
            firstNonEmpty({ trimmedField(o, "BexInterpretation"), trimmedField(o, "bexInterpretation") }) };
        // A timestamp alone does not make a chapter.
        if (!chapter.content.isEmpty() || !chapter.vibe.isEmpty() || !chapter.interpretation.isEmpty())
            insight.chapters.append(chapter);
    }
    for (const auto &element : nestedElseRoot(at(module, "attendeeBexAnalysis"), at(root, "attendeeBexAnalysis"))) {
        const auto o = objectOrEmpty(element);
        MeetingAttendeeInsight attendee { trimmedField(o, "name"), trimmedField(o, "engagement"), trimmedField(o, "role"), trimmedField(o, "subtext"),
            trimmedField(o, "meVs") };
        if (attendee.hasContent())
            insight.attendeeInsights.append(attendee);
    }

    auto advice = objectOrEmpty(at(objectOrEmpty(at(module, "pitfallAnalysis")), "bexAdvice"));
    // The root's object steps in only when the module's has no fields at all. Deductions and
    // credits therefore come from the same object and are not mixed from both.
    if (advice.size() == 0)
        advice = objectOrEmpty(at(root, "bexAdvice"));
    insight.deductions = readAdvice(at(advice, "deductions"));
    insight.credits = readAdvice(at(advice, "credits"));

    // The order of the keys here is the order of the text blocks, and each block keeps its key
    // beside its lines.
    for (const char *key : { "wonderfulQuote", "criticalThinking", "actionableSteps" }) {
        const QStringList lines = flattenTexts(at(module, key));
        if (!lines.isEmpty())
            insight.textBlocks.append(MeetingTextBlock { QLatin1String(key), lines });
    }
    const auto judgment = objectOrEmpty(at(module, "identityJudgment"));
    if (judgment.size() != 0) {
        MeetingIdentityJudgment j { trimmedField(judgment, "role"), trimmedField(judgment, "company"), trimmedField(judgment, "stance") };
        // With all three texts blank the judgment stays none, even though the server sent an
        // object.
        if (!j.role.isEmpty() || !j.company.isEmpty() || !j.stance.isEmpty())
            insight.identityJudgment = j;
    }
    insight.identityJudgmentEdited = looseTruth(at(module, "identityJudgmentEdited"));
    insight.status = meetingModuleStatusOf(at(root, "aiInsight"));
    return insight;
}

QList<MeetingKnowledgeGroup> readKnowledgeLayer(const auto &value)
{
    QList<MeetingKnowledgeGroup> groups;
    for (const auto &element : arrayOrEmpty(value)) {
        const auto o = objectOrEmpty(element);
        MeetingKnowledgeGroup group { trimmedField(o, "groupTitle"), trimmedTextList(at(o, "detailList")) };
        if (!group.groupTitle.isEmpty() || !group.detailList.isEmpty())
            groups.append(group);
    }
    return groups;
}

MeetingKnowledge readKnowledge(const auto &root)
{
    const auto value = at(root, "knowledge");
    const auto object = objectOrEmpty(value);
    MeetingKnowledge knowledge;
    knowledge.factLayer = readKnowledgeLayer(at(object, "factLayer"));
    knowledge.opinionLayer = readKnowledgeLayer(at(object, "opinionLayer"));
    knowledge.principleLayer = readKnowledgeLayer(at(object, "principleLayer"));
    // The layers need an object and the lines an array, so one answer fills at most one of the two
    // forms.
    if (value.isArray())
        knowledge.lines = flattenTexts(value);
    knowledge.status = meetingModuleStatusOf(value);
    return knowledge;
}

QList<MeetingTranscriptSegment> readSegments(const auto &root)
{
    QList<MeetingTranscriptSegment> segments;
    const auto list = at(root, "segments");
    // Room for every element up front, though blank segments are dropped below, so the list may
    // end up shorter.
    segments.reserve(elementCount(list));
    for (const auto &element : arrayOrEmpty(list)) {
        const auto o = objectOrEmpty(element);
        MeetingTranscriptSegment segment { firstNonEmpty({ trimmedField(o, "segmentId"), trimmedField(o, "id") }), trimmedField(o, "text"),
            trimmedField(o, "speakerId"), trimmedField(o, "speakerName"), truncatedInteger(at(o, "startTime")),
            truncatedInteger(at(o, "endTime")), looseTruth(at(o, "marked")) };
        if (!segment.text.isEmpty())
            segments.append(std::move(segment));
    }
    const auto before = [](const MeetingTranscriptSegment &a, const MeetingTranscriptSegment &b) {
        if (a.startTime != b.startTime)
            return a.startTime < b.startTime;
        // An end at or before the start counts as open. With equal starts of 5000, an end of 0
        // comes first, then 6000, then 7000.
        const bool aOpen = a.endTime <= a.startTime;
        const bool bOpen = b.endTime <= b.startTime;
        if (aOpen != bOpen)
            return aOpen;
        if (a.endTime != b.endTime)
            return a.endTime < b.endTime;
        // The last tie-break compares text, not numbers, so "s10" comes before "s2".
        return a.segmentId < b.segmentId; // QString compares UTF-16 code units
    };
    // Servers send the transcript in order: checking that costs one pass, sorting a buffer and a move of each.
    if (!std::is_sorted(segments.cbegin(), segments.cend(), before))
        std::stable_sort(segments.begin(), segments.end(), before);
    return segments;
}

QList<MeetingRealtimeInterpretationBlock> readInterpretationBlocks(const auto &root)
{
    QList<MeetingRealtimeInterpretationBlock> blocks;
    for (const auto &element : arrayOrEmpty(at(root, "realtimeInterpretBlocks"))) {
        const auto o = objectOrEmpty(element);
        MeetingRealtimeInterpretationBlock block { truncatedInteger(at(o, "offsetMs")), trimmedField(o, "segmentStartTime"),
            scalarText(at(o, "content")) };
        if (!block.content.isEmpty())
            blocks.append(block);
    }
    // Blocks with the same offset keep the order they arrived in, which a plain sort would not
    // promise.
    std::stable_sort(blocks.begin(), blocks.end(), [](const auto &a, const auto &b) { return a.offsetMs < b.offsetMs; });
    return blocks;
}

QMap<MeetingFeedbackTab, MeetingFeedbackStatus> readFeedback(const auto &root)
{
    // Words are matched through wireWord, so their spelling stands in one place. A new tab or
    // status must be added to these arrays too, or its feedback is dropped.
    static const MeetingFeedbackTab tabs[] = { MeetingFeedbackTab::transcript, MeetingFeedbackTab::summary,
        MeetingFeedbackTab::interpretation, MeetingFeedbackTab::knowledge, MeetingFeedbackTab::realtimeInterpretation,
        MeetingFeedbackTab::translate };
    static const MeetingFeedbackStatus statuses[]
        = { MeetingFeedbackStatus::like, MeetingFeedbackStatus::dislike, MeetingFeedbackStatus::cancel };
    QMap<MeetingFeedbackTab, MeetingFeedbackStatus> feedback;
    for (const auto &element : arrayOrEmpty(at(root, "feedback"))) {
        const auto o = objectOrEmpty(element);
        const QString tabWord = textOrEmpty(at(o, "tab")).trimmed();
        const QString statusWord = textOrEmpty(at(o, "status")).trimmed();
        const auto tab = std::find_if(std::begin(tabs), std::end(tabs), [&](auto t) { return wireWord(t) == tabWord; });
        const auto status = std::find_if(
            std::begin(statuses), std::end(statuses), [&](auto s) { return wireWord(s) == statusWord; });
        // An entry with an unknown tab or status is skipped. For a tab that appears twice, the
        // later entry replaces the earlier one.
        if (tab != std::end(tabs) && status != std::end(statuses))
            feedback.insert(*tab, *status);
    }
    return feedback;
}

std::optional<MeetingModuleStatus> moduleStatusOf(const auto &moduleValue)
{
    if (moduleValue.isMap() || moduleValue.isArray()) {
        // An array is content without a status of its own.
        if (!moduleValue.isMap())
            return std::nullopt;
        const auto object = objectOrEmpty(moduleValue);
        // A recognised "status" field settles it; with any other word there, the remaining fields
        // are searched.
        if (auto status = statusToken(object.value(QLatin1String("status"))))
            return status;
        bool transcribing = false;
        bool failed = false;
        visitFieldValues(object, [&](const auto &value) {
            // Nested objects and arrays are passed over, so only the module's direct values can
            // carry a status word.
            if (value.isMap() || value.isArray())
                return true;
            const auto token = statusToken(value);
            // Set afresh for each field, so it relies on the visit ending once false is returned;
            // otherwise a later field would clear the failure.
            failed = token == MeetingModuleStatus::error;
            transcribing = transcribing || token == MeetingModuleStatus::transcribing;
            return !failed;
        });
        // A failure outranks progress: one field in progress and another failed give error.
        if (failed)
            return MeetingModuleStatus::error;
        return transcribing ? std::optional(MeetingModuleStatus::transcribing) : std::nullopt;
    }
    return statusToken(moduleValue);
}

MeetingDetail readDetail(const auto &json)
{
    const auto insightModule = objectOrEmpty(at(json, "aiInsight"));
    MeetingDetail detail;
    detail.meetingId = trimmedField(json, "meetingId");
    detail.title = trimmedField(json, "title");
    // The insight module's type fills in only when the root has none.
    detail.meetingType = firstNonEmpty({ trimmedField(json, "meetingType"), trimmedField(insightModule, "meetingType") });
    detail.createdAt = trimmedField(json, "createdAt");
    detail.totalDuration = truncatedInteger(at(json, "totalDuration"));
    detail.summaryStatus = truncatedInteger(at(json, "summaryStatus"));
    detail.status = trimmedField(json, "status");
    detail.translateLanguage = trimmedTextOrNone(at(json, "translateLanguage"));
    detail.transcriptLanguage = trimmedTextOrNone(at(json, "transcriptLanguage"));
    detail.ossUrl = trimmedField(json, "ossUrl");
    detail.attendees = trimmedTextList(at(json, "attendees"));
    detail.minutes = readMinutes(json);
    detail.insight = readInsight(json);
    detail.knowledge = readKnowledge(json);
    detail.segments = readSegments(json);
    detail.realtimeInterpretBlocks = readInterpretationBlocks(json);
    detail.feedback = readFeedback(json);
    for (const auto &element : arrayOrEmpty(at(json, "templateNotes"))) {
        const MeetingTemplateNote note = MeetingTemplateNote::fromJson(objectOrEmpty(element));
        // A note needs both a positive id and a template id to be kept.
        if (note.noteId > 0 && !note.templateId.isEmpty())
            detail.templateNotes.append(note);
    }
    detail.counterparty = trimmedTextOrNone(at(json, "counterparty"));
    detail.projectId = trimmedTextOrNone(at(json, "projectId"));
    return detail;
}

} // namespace

std::optional<MeetingModuleStatus> meetingModuleStatusOf(const QCborValue &moduleValue)
{
    return moduleStatusOf(moduleValue);
}

std::optional<MeetingModuleStatus> meetingModuleStatusOf(const json::WireValue &moduleValue)
{
    return moduleStatusOf(moduleValue);
}

QString meetingTimeLabel(qint64 offsetMs)
{
    // Negative offsets count as 0, and part seconds are cut rather than rounded: 59999 gives
    // "00:59".
    const qint64 seconds = std::max<qint64>(offsetMs, 0) / 1000;
    const qint64 hours = seconds / 3600;
    const auto two = [](qint64 n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    if (hours == 0)
        return two(seconds / 60) + QLatin1Char(':') + two(seconds % 60);
    // 3725000 ms is 3725 s and gives "01:02:05". Two digits are a minimum, so 100 hours show as
    // "100".
    return two(hours) + QLatin1Char(':') + two(seconds / 60 % 60) + QLatin1Char(':') + two(seconds % 60);
}

QString wireWord(MeetingFeedbackTab tab)
{
    switch (tab) {
    case MeetingFeedbackTab::transcript: return QStringLiteral("transcript");
    case MeetingFeedbackTab::summary: return QStringLiteral("summary");
    case MeetingFeedbackTab::interpretation: return QStringLiteral("interpretation");
    case MeetingFeedbackTab::knowledge: return QStringLiteral("knowledge");
    case MeetingFeedbackTab::realtimeInterpretation: return QStringLiteral("realtime_interpretation");
    case MeetingFeedbackTab::translate: return QStringLiteral("translate");
    }
    // Reached only by a value outside the enum. The switch has no default, so a compiler can warn
    // when a new tab lacks its word.
    return QString();
}

QString wireWord(MeetingFeedbackStatus status)
{
    switch (status) {
    case MeetingFeedbackStatus::like: return QStringLiteral("like");
    case MeetingFeedbackStatus::dislike: return QStringLiteral("dislike");
    case MeetingFeedbackStatus::cancel: return QStringLiteral("cancel");
    }
    return QString();
}

bool MeetingMinutes::hasContent() const
{
    // A summary title alone does not count. detailGroups needs no test, since readMinutes fills it
    // only along with topicsMarkdown.
    return !summary.isEmpty() || !mindMap.isEmpty() || !topicsMarkdown.isEmpty() || !todos.isEmpty()
        || !relatedMaterials.isEmpty() || !coreTopics.isEmpty();
}

bool MeetingAttendeeInsight::hasContent() const
{
    return !name.isEmpty() || !engagement.isEmpty() || !role.isEmpty() || !subtext.isEmpty() || !meVs.isEmpty();
}

bool MeetingInsight::hasAiContent() const
{
    if (!meetingType.isEmpty() || !summary.isEmpty() || !interpretation.isEmpty())
        return true;
    if (!chapters.isEmpty() || !attendeeInsights.isEmpty() || !deductions.isEmpty() || !credits.isEmpty()
        || !textBlocks.isEmpty())
        return true;
    // Looks into the judgment as well, so one set with three empty texts does not count as
    // content.
    return identityJudgment
        && (!identityJudgment->role.isEmpty() || !identityJudgment->company.isEmpty()
            || !identityJudgment->stance.isEmpty());
}

bool MeetingKnowledge::hasContent() const
{
    return !factLayer.isEmpty() || !opinionLayer.isEmpty() || !principleLayer.isEmpty() || !lines.isEmpty();
}

QString MeetingTranscriptSegment::speakerLabel() const
{
    // The name comes before the id, and a fixed label for an unknown speaker stands in when both
    // are empty.
    if (!speakerName.isEmpty())
        return speakerName;
    if (!speakerId.isEmpty())
        return speakerId;
    return QStringLiteral("未知发言人");
}

MeetingDetail MeetingDetail::fromJson(const QCborMap &json)
{
    return readDetail(json);
}

MeetingDetail MeetingDetail::fromJson(const json::WireValue &json)
{
    return readDetail(json);
}

MeetingDetail MeetingDetail::copyWithTemplateNotes(const QList<MeetingTemplateNote> &notes) const
{
    MeetingDetail copy = *this;
    // The new list replaces the old one whole; notes missing from it are gone from the copy.
    copy.templateNotes = notes;
    return copy;
}

bool MeetingDetail::hasInFlightTemplateNotes() const
{
    // False when there are no notes at all.
    return std::any_of(templateNotes.begin(), templateNotes.end(),
        [](const MeetingTemplateNote &note) { return isInFlight(note.status); });
}

std::optional<QDateTime> MeetingDetail::createdDate() const
{
    // Parsed on each call, as the record keeps only the server's text; none when that does not
    // read as a time.
    return parseServerTime(createdAt);
}

} // namespace vexo
