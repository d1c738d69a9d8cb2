/*
 * Checks how meeting template notes and the template catalogue are read, merged and turned into
 * display values. Small inline JSON values go through the fromJson readers, and the resulting
 * fields show which inputs are trimmed, which fall back to another field and which are dropped.
 * The submission test follows a server answer into the placeholder note shown for it, and the
 * catalogue test goes from raw groups to categories and then to the templates each category key
 * returns. The tests share no state, so their order does not matter.
 */
#include "models/meeting_template_catalog.h"
#include "generated/l10n.h"
#include "models/meeting_template_note.h"

#include "tests/core/models/json_fixture.h"

#include <gtest/gtest.h>

using namespace vexo;
using vexo::test::jsonObject;

TEST(MeetingTemplateNote, StatusWordsAreTrimmedAndCaseFolded)
{
    struct Case { const char *json; std::optional<MeetingTemplateNoteStatus> status; };
    const Case cases[] = {
        { R"(" processing ")", MeetingTemplateNoteStatus::processing }, { R"("no_match")", MeetingTemplateNoteStatus::noMatch },
        { R"("SUCCEEDED")", MeetingTemplateNoteStatus::succeeded }, { R"("DONE")", std::nullopt }, { "null", std::nullopt },
    };
    for (const Case &c : cases)
        EXPECT_EQ(tryParseMeetingTemplateNoteStatus(test::jsonValue(c.json)), c.status) << c.json;
    // The parser reports an unknown word as no value, and the note reader turns that into pending,
    // so a note always has a status.
    EXPECT_EQ(MeetingTemplateNote::fromJson(jsonObject(R"({"status": "DONE"})")).status, MeetingTemplateNoteStatus::pending);
    EXPECT_TRUE(isInFlight(MeetingTemplateNoteStatus::submitting));
    EXPECT_FALSE(isInFlight(MeetingTemplateNoteStatus::noMatch));
}

TEST(MeetingTemplateNote, NoteIdAndTemplateIdForms)
{
    // Integer text is accepted as an id, but a fraction is not cut down to 12: it reads as 0, the
    // same as no id.
    EXPECT_EQ(MeetingTemplateNote::fromJson(jsonObject(R"({"noteId": "12"})")).noteId, 12);
    EXPECT_EQ(MeetingTemplateNote::fromJson(jsonObject(R"({"noteId": 12.5})")).noteId, 0);
    // A whole real is still a real: its text "12.0" has no integer value.
    EXPECT_EQ(MeetingTemplateNote::fromJson(jsonObject(R"({"noteId": 12.0})")).noteId, 0);
    // The exponent makes this a real as well, although its value is exactly 12.
    EXPECT_EQ(MeetingTemplateNote::fromJson(jsonObject(R"({"noteId": 1.2e1})")).noteId, 0);

    // A numeric template id is held as text for comparing and showing, while
    // shareSummaryTemplateId() gives back the integer kind that was sent.
    const MeetingTemplateNote numeric = MeetingTemplateNote::fromJson(jsonObject(R"({"noteId": 4, "templateId": 301})"));
    EXPECT_EQ(numeric.templateId, "301");
    EXPECT_TRUE(numeric.shareSummaryTemplateId().isInteger());
    EXPECT_EQ(numeric.shareSummaryTemplateId().toInteger(), 301);

    // The blank id trims to nothing, so sharing falls back to the note's own id, 4.
    const MeetingTemplateNote blank = MeetingTemplateNote::fromJson(jsonObject(R"({"noteId": 4, "templateId": "  "})"));
    EXPECT_EQ(blank.templateIdValue.toString(), "");
    EXPECT_EQ(blank.shareSummaryTemplateId().toInteger(), 4);
    // With a blank name the tab shows the template id instead.
    EXPECT_EQ(MeetingTemplateNote::fromJson(jsonObject(R"({"templateId": "t", "templateName": " "})")).tabLabel(), "t");
}

TEST(MeetingTemplateNote, OptimisticNoteFromSubmission)
{
    // The blank templateId and null status are deliberate: the answer alone cannot describe the
    // note, so the request's own arguments have to fill in.
    const auto result = MeetingTemplateNoteSubmitResult::fromJson(
        jsonObject(R"({"noteId": 77, "requestId": "r", "templateId": " ", "status": null})"));
    EXPECT_EQ(result.noteId, 77);
    EXPECT_FALSE(result.errorMessage.has_value());
    // The id comes from the second argument because the answer's is blank, and the blank name then
    // falls back to that id.
    const MeetingTemplateNote note = MeetingTemplateNote::fromSubmitResult(result, "tpl-x", "  ");
    EXPECT_EQ(note.templateId, "tpl-x");
    EXPECT_EQ(note.templateName, "tpl-x");
    EXPECT_EQ(note.status, MeetingTemplateNoteStatus::pending);
    EXPECT_EQ(note.templateIdValue.toString(), "tpl-x");
    const auto failure = MeetingTemplateNoteSubmitResult::failure("quota");
    EXPECT_EQ(failure.errorMessage, QString("quota"));
    EXPECT_FALSE(failure.noteId.has_value());
}

TEST(MeetingTemplateNote, MergeReplacesInPlaceAndAppendsNew)
{
    const auto note = [](qint64 id, const char *name) {
        MeetingTemplateNote n;
        n.noteId = id;
        n.templateName = QString::fromUtf8(name);
        return n;
    };
    // The first list holds the updates, the second the notes already there. Id 2 replaces "b" at
    // index 1, and id 9 matches nothing and goes to the end at index 3, so 3 notes become 4.
    const auto merged = mergeMeetingTemplateNotes({ note(2, "optimistic"), note(9, "new") },
        { note(1, "a"), note(2, "b"), note(3, "c") });
    ASSERT_EQ(merged.size(), 4);
    EXPECT_EQ(merged[1].templateName, "optimistic");
    EXPECT_EQ(merged[3].noteId, 9);
}

TEST(MeetingTemplateCatalog, CategoriesAndTemplates)
{
    // Of these five entries the one without a templateType and the bare string are dropped, which
    // leaves 3 groups. Groups of the same type are not joined.
    const QCborArray json = test::parseJson(R"([
        {"templateType": "RECOMMEND", "templateName": "Recommended", "templates": [{"id": "r1"}, {"id": "r2", "name": " Two "}, {"name": "no id"}]},
        {"templateType": "SALES", "templates": [{"id": "s1"}, {"id": "s2"}, {"id": "s3"}]},
        {"templateType": "SALES", "templateName": "  ", "templates": [{"id": "s4", "description": " d "}]},
        {"templateName": "no type", "templates": [{"id": "x"}]},
        "junk"
    ])").toArray();
    const MeetingTemplateCatalog catalog = MeetingTemplateCatalog::fromJson(json);
    ASSERT_EQ(catalog.groups.size(), 3);
    EXPECT_TRUE(catalog.hasRecommendedTemplates());
    const auto categories = catalog.categories();
    // Recommended and All come first, then one entry for each of the two SALES groups; the
    // RECOMMEND group gets no second entry under its own name.
    ASSERT_EQ(categories.size(), 4);
    EXPECT_EQ(categories[0].key, "__recommended__");
    // The app's own category names come from the catalogue; the groups' names from the server.
    EXPECT_EQ(categories[0].label, ModelLabel::ofKey(MessageKey::meetingTemplateRecommended));
    EXPECT_EQ(categories[1].label, ModelLabel::ofKey(MessageKey::meetingTemplateCategoryAll));
    EXPECT_EQ(modelLabelText(categories[1].label, S {}), "全部");
    EXPECT_EQ(categories[2].label, ModelLabel::ofText("SALES"));
    EXPECT_EQ(categories[3].label, ModelLabel::ofText("SALES"));
    EXPECT_EQ(catalog.templatesForCategory("__recommended__").size(), 2);
    // All counts 3 + 1 sales templates and leaves out the 2 recommended ones.
    EXPECT_EQ(catalog.templatesForCategory("__all__").size(), 4);
    // Only the first SALES group answers for the key, so "s4" is reached through All.
    EXPECT_EQ(catalog.templatesForCategory("SALES").size(), 3);
    EXPECT_TRUE(catalog.templatesForCategory("OTHER").isEmpty());
    EXPECT_EQ(catalog.groups[0].templates[1].displayName(), "Two");
    EXPECT_EQ(catalog.groups[0].templates[0].displayName(), "r1");
    EXPECT_EQ(catalog.groups[2].templates[0].displayDescription(), "d");

    const auto emptyRecommend = MeetingTemplateCatalog::fromJson(
        test::parseJson(R"([{"templateType": "RECOMMEND", "templates": []}])").toArray());
    // An empty RECOMMEND group adds no recommended category, so a single category remains.
    EXPECT_FALSE(emptyRecommend.hasRecommendedTemplates());
    EXPECT_EQ(emptyRecommend.categories().size(), 1);
}
