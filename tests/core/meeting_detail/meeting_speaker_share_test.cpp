/*
 * Checks the rules for naming a speaker, for choosing what to share from a meeting and for turning
 * the server's Markdown into HTML. Names pass through a length limit that depends on the script,
 * and through a formatter that applies the limit while the user types. The share picker keeps
 * state: toggles change the chosen modules and minutes templates, and selection reads both out, so
 * the order of calls within its tests matters. The Markdown tests look for pieces of the resulting
 * HTML and do not compare it as a whole.
 */
#include "services/meeting/meeting_server_markdown.h"
#include "services/meeting/meeting_share_picker.h"
#include "services/meeting/meeting_speaker_name.h"

#include <gtest/gtest.h>

namespace vexo {
namespace {

// A name is trimmed and then counted in code points. One East Asian character lowers the limit for
// the whole name from 17 to 7, so 张 with six letters (7) passes and with seven (8) fails. A name
// that is empty or blank is not within the limit either.
TEST(MeetingSpeakerNameLimit, SevenForEastAsianNamesSeventeenOtherwise)
{
    struct LimitCase
    {
        QString name;
        bool within;
    } const cases[] = {
        { QStringLiteral("张小明"), true },
        { QString(17, QLatin1Char('a')), true },
        { QString(18, QLatin1Char('a')), false },
        { QStringLiteral("张") + QString(7, QLatin1Char('a')), false }, // 8 code points, East Asian
        { QStringLiteral("张") + QString(6, QLatin1Char('a')), true },
        { QStringLiteral("   "), false },
        { QString(), false },
        { QStringLiteral("  ") + QString(17, QLatin1Char('b')) + QStringLiteral("  "), true }, // trimmed first
        { QStringLiteral("한국어이름테스트"), false },
        { QStringLiteral("カタカナ"), true },
    };
    for (const LimitCase &c : cases)
        EXPECT_EQ(isMeetingSpeakerNameWithinLimit(c.name), c.within) << c.name.toStdString();

    // A single code point outside the Basic Multilingual Plane counts once and never as East Asian.
    const QString emoji = QString::fromUcs4(U"\U0001F600");
    // The emoji takes two UTF-16 units in a QString, so size() would give 2 here.
    EXPECT_EQ(meetingSpeakerNameLength(emoji), 1);
    // U+20000 is a Chinese character, but as it lies outside the Basic Multilingual Plane it does
    // not lower the limit.
    EXPECT_FALSE(meetingSpeakerNameUsesEastAsianScript(emoji + QString::fromUcs4(U"\U00020000")));
    // 16 letters and one emoji make 17 code points, exactly the limit, although the string is 18
    // units long.
    EXPECT_TRUE(isMeetingSpeakerNameWithinLimit(QString(16, QLatin1Char('a')) + emoji));
}

// Puts the cursor, as an empty selection, at the end of the text. Positions are in UTF-16 units,
// so an emoji moves them by two.
MeetingSpeakerNameEdit nameEdit(const QString &text, bool composing = false)
{
    return { text, int(text.size()), int(text.size()), composing };
}

TEST(MeetingSpeakerNameLimit, TheFormatterCutsCommittedTextAndWaitsForCompositions)
{
    using F = MeetingSpeakerNameInputFormatter;
    // One committed Chinese character after ten letters lowers the limit to 7: the character is lost.
    const MeetingSpeakerNameEdit cut = F::formatEditUpdate(nameEdit(QString(10, QLatin1Char('a'))),
                                                           nameEdit(QString(10, QLatin1Char('a')) + QStringLiteral("张")));
    // The limit is taken from the text before the cut: ten letters and one character make 11, over
    // 7. The seven letters left would allow 17, but the three cut off do not come back.
    EXPECT_EQ(cut.text, QString(7, QLatin1Char('a')));
    // The cursor stood at 11 and has to move back with the cut, or it would point past the end of
    // the text.
    EXPECT_EQ(cut.selectionStart, 7);
    EXPECT_FALSE(cut.composing);
    // Pasting 20 letters into an empty field keeps the first 17.
    EXPECT_EQ(F::formatEditUpdate(nameEdit(QString()), nameEdit(QString(20, QLatin1Char('x')))).text,
              QString(17, QLatin1Char('x')));
    // At the limit a further key press is refused.
    const MeetingSpeakerNameEdit full = nameEdit(QString(17, QLatin1Char('x')));
    EXPECT_EQ(F::formatEditUpdate(full, nameEdit(QString(18, QLatin1Char('x')))).text, full.text);
    // During a composition the text may run over.
    const MeetingSpeakerNameEdit composing = nameEdit(QString(18, QLatin1Char('x')), true);
    // These 18 letters are over the limit but not yet committed. Cutting them now would disturb
    // the input method, so the text passes unchanged.
    EXPECT_EQ(F::formatEditUpdate(nameEdit(QString(16, QLatin1Char('x'))), composing).text, composing.text);
    // A surrogate pair is never split by the cut.
    const QString emoji = QString::fromUcs4(U"\U0001F600");
    // 16 letters and two emojis are 18 code points, one too many, so the last emoji goes as a
    // whole. Cutting at 17 UTF-16 units would leave half of the first one.
    const MeetingSpeakerNameEdit emojis = F::formatEditUpdate(nameEdit(QString()), nameEdit(QString(16, QLatin1Char('a')) + emoji + emoji));
    EXPECT_EQ(emojis.text, QString(16, QLatin1Char('a')) + emoji);
}

// Sets the template id both as text and as a CBOR value. The selection lists templates as CBOR
// values, so the two must name the same template.
MeetingTemplateNote shareNote(qint64 id, const char *templateId, MeetingTemplateNoteStatus status)
{
    MeetingTemplateNote note;
    note.noteId = id;
    note.templateId = QString::fromLatin1(templateId);
    note.templateIdValue = QCborValue(note.templateId);
    note.status = status;
    return note;
}

TEST(MeetingSharePicker, ConfirmingAtOnceSharesTheMinutesWithTheDefaultTemplate)
{
    // No toggle is called before selection, so this checks the picker's starting state. With no
    // notes there is no choice of template to show.
    const MeetingSharePickerModel picker(false, false, {});
    const MeetingShareSelection selection = picker.selection();
    EXPECT_EQ(selection.modules, QList<MeetingShareModule> { MeetingShareModule::detailedSummary });
    EXPECT_EQ(selection.summaryTemplates, QList<QCborValue> { QCborValue(QStringLiteral("default")) });
    EXPECT_FALSE(picker.showsTemplateMinutes());
}

TEST(MeetingSharePicker, OptionsDependOnTheMeetingAndTheMinutesStayLocked)
{
    QList<MeetingShareModule> shown;
    for (const MeetingShareOption &option : meetingShareOptions(true, true))
        shown.append(option.module);
    EXPECT_EQ(shown, (QList<MeetingShareModule> { MeetingShareModule::detailedSummary, MeetingShareModule::recording,
                                                  MeetingShareModule::aiInsight, MeetingShareModule::realtimeInterpretation,
                                                  MeetingShareModule::transcript, MeetingShareModule::translate }));
    // Two of the six options depend on the meeting, so four remain when both arguments are false.
    EXPECT_EQ(meetingShareOptions(false, false).size(), 4);
    EXPECT_TRUE(meetingShareOptions(false, false).first().locked);

    MeetingSharePickerModel picker(false, false, {});
    // Toggling a locked module has no effect, so the minutes stay selected.
    picker.toggleModule(MeetingShareModule::detailedSummary);
    EXPECT_TRUE(picker.isModuleSelected(MeetingShareModule::detailedSummary));
}

TEST(MeetingSharePicker, TranslationTravelsWithItsTranscript)
{
    MeetingSharePickerModel picker(false, true, {});
    picker.toggleModule(MeetingShareModule::translate);
    EXPECT_TRUE(picker.isModuleSelected(MeetingShareModule::transcript));
    picker.toggleModule(MeetingShareModule::translate); // unticking translate leaves the transcript
    EXPECT_TRUE(picker.isModuleSelected(MeetingShareModule::transcript));
    EXPECT_FALSE(picker.isModuleSelected(MeetingShareModule::translate));
    picker.toggleModule(MeetingShareModule::translate);
    picker.toggleModule(MeetingShareModule::transcript); // unticking the transcript takes the translation along
    EXPECT_FALSE(picker.isModuleSelected(MeetingShareModule::translate));
    picker.toggleModule(MeetingShareModule::recording);
    // Both modules were unticked by now, so ticking translate has to bring the transcript back as
    // well; it is in the selection below without being ticked itself.
    picker.toggleModule(MeetingShareModule::translate);
    // In option order, not in the order ticked.
    EXPECT_EQ(picker.selection().modules,
              (QList<MeetingShareModule> { MeetingShareModule::detailedSummary, MeetingShareModule::recording,
                                           MeetingShareModule::transcript, MeetingShareModule::translate }));
}

TEST(MeetingSharePicker, AtLeastOneMinutesEntryStaysAndUnfinishedNotesCannotBeTicked)
{
    const MeetingTemplateNote done = shareNote(3, "tpl-a", MeetingTemplateNoteStatus::succeeded);
    const MeetingTemplateNote generating = shareNote(4, "tpl-b", MeetingTemplateNoteStatus::processing);
    MeetingSharePickerModel picker(false, false, { done, generating });
    const QCborValue def = MeetingSharePickerModel::kDefaultMinutes;
    EXPECT_TRUE(picker.showsTemplateMinutes());
    // Enabled means that the entry may be toggled. The default is selected and the only one, so it
    // is disabled until a second entry is ticked.
    EXPECT_FALSE(picker.isMinutesEnabled(def));
    picker.toggleMinutes(def); // the only entry cannot be unticked
    EXPECT_TRUE(picker.isMinutesSelected(def));

    picker.toggleNote(done);
    EXPECT_TRUE(picker.isMinutesEnabled(def));
    picker.toggleMinutes(def);
    EXPECT_FALSE(picker.isMinutesSelected(def));
    // The lock moves with the selection: the note is now the last entry left, so it is the one
    // that cannot be unticked.
    EXPECT_FALSE(picker.isMinutesEnabled(done.shareSummaryTemplateId()));

    // The note is still processing, so this toggle does nothing and tpl-a remains the only
    // template in the selection.
    picker.toggleNote(generating);
    EXPECT_FALSE(picker.isNoteSelectable(generating));
    EXPECT_EQ(picker.selection().summaryTemplates, QList<QCborValue> { QCborValue(QStringLiteral("tpl-a")) });

    // Unlike modules, which come out in option order, templates keep the order of ticking. The
    // default lost its first place when it was unticked.
    picker.toggleMinutes(def); // ticked again: after the note, in the order ticked
    EXPECT_EQ(picker.selection().summaryTemplates,
              (QList<QCborValue> { QCborValue(QStringLiteral("tpl-a")), QCborValue(QStringLiteral("default")) }));
}

// Markdown written by the server is shown, never trusted.
TEST(MeetingServerMarkdown, RawHtmlPicturesAndForeignLinksNeverPassThrough)
{
    const QString html = meetingServerMarkdownHtml(QStringLiteral(
        "**Bold** <script>alert(1)</script> <img src=\"http://evil.test/x.png\">\n\n"
        "<div onclick=\"x()\">block</div>\n\n"
        "![remote](https://evil.test/track.png) ![local](file:///etc/passwd) ![plain](x.png)\n\n"
        "[ok](https://vexo.test/a) [bad](javascript:alert(1)) [disk](file:///etc/hosts)"));
    // Shows that ordinary Markdown is still rendered, since empty output would pass the checks for
    // banned text below.
    EXPECT_TRUE(html.contains(QStringLiteral("<strong>Bold</strong>")));
    // "onclick" and "evil.test" are banned without an angle bracket, so raw HTML has to be
    // dropped; escaping it would leave these words in the text. "x.png" covers a picture with a
    // relative path.
    for (const char *banned : { "<script", "<img", "<div", "onclick", "evil.test", "file:", "javascript:", "x.png" })
        EXPECT_FALSE(html.contains(QLatin1String(banned), Qt::CaseInsensitive)) << banned << "\n" << html.toStdString();
    // A picture leaves its alternative text.
    EXPECT_TRUE(html.contains(QStringLiteral("remote")));
    // An https link keeps its target, so links are filtered by their scheme and not removed
    // altogether.
    EXPECT_TRUE(html.contains(QStringLiteral("href=\"https://vexo.test/a\"")));
}

TEST(MeetingServerMarkdown, ASingleLineBreakStaysSoft)
{
    // By default a single line break in the source does not become a break in the HTML; passing
    // true asks for one.
    EXPECT_FALSE(meetingServerMarkdownHtml(QStringLiteral("one\ntwo")).contains(QStringLiteral("<br")));
    EXPECT_TRUE(meetingServerMarkdownHtml(QStringLiteral("one\ntwo"), true).contains(QStringLiteral("<br")));
}

} // namespace
} // namespace vexo
