/*
 * Checks which letter and tone stand for a speaker without a picture. The table case calls
 * meetingSpeakerAvatarLook directly with an id and a name; the other builds the avatar widget and
 * checks that it follows the same rules when the caller sets a tone or gives a picture address.
 */
#include "widgets/meeting_detail/meeting_speaker_avatar.h"

#include <gtest/gtest.h>

namespace vexo {
namespace {

// The id is judged before the name: with blanks trimmed, " UserId-7 " is a placeholder and gives a
// soft "?" although the name is Bob. Otherwise the trimmed name's first whole character is used,
// upper-cased where it has a case, so "  ann  " gives a neutral "A". A blank name gives the soft
// "?" again.
TEST(MeetingSpeakerAvatarLook, PlaceholdersBlankNamesAndInitials)
{
    const struct
    {
        const char *why;
        QString speakerId;
        QString speakerName;
        MeetingSpeakerAvatarLook look;
    } cases[] = {
        {"placeholder id, even with a name", QStringLiteral("UserId-12"), QStringLiteral("Bob"), {QStringLiteral("?"), VexoAvatarTone::soft}},
        {"placeholder id with blanks around it", QStringLiteral(" UserId-7 "), QStringLiteral("Bob"), {QStringLiteral("?"), VexoAvatarTone::soft}},
        {"no digits: no placeholder", QStringLiteral("UserId-"), QStringLiteral("Bob"), {QStringLiteral("B"), VexoAvatarTone::neutral}},
        {"lower case: no placeholder", QStringLiteral("userid-12"), QStringLiteral("bob"), {QStringLiteral("B"), VexoAvatarTone::neutral}},
        {"trailing text: no placeholder", QStringLiteral("UserId-12x"), QStringLiteral("Bob"), {QStringLiteral("B"), VexoAvatarTone::neutral}},
        {"lower-case Latin initial", QStringLiteral("spk-1"), QStringLiteral("  ann  "), {QStringLiteral("A"), VexoAvatarTone::neutral}},
        {"Chinese initial", QStringLiteral("spk-2"), QStringLiteral("张总"), {QStringLiteral("张"), VexoAvatarTone::neutral}},
        {"an emoji of several code points stays whole", QStringLiteral("spk-3"),
         QStringLiteral("\U0001F469\u200D\U0001F4BB Eve"), {QStringLiteral("\U0001F469\u200D\U0001F4BB"), VexoAvatarTone::neutral}},
        {"a letter with a combining accent stays whole", QStringLiteral("spk-4"), QStringLiteral("e\u0301lise"),
         {QStringLiteral("E\u0301"), VexoAvatarTone::neutral}},
        {"blank name", QStringLiteral("spk-5"), QStringLiteral("   "), {QStringLiteral("?"), VexoAvatarTone::soft}},
        {"no id, no name", QString(), QString(), {QStringLiteral("?"), VexoAvatarTone::soft}},
    };
    for (const auto &c : cases) {
        // Adds the row's reason to a failure message, since all rows share the same two checks.
        SCOPED_TRACE(c.why);
        const MeetingSpeakerAvatarLook look = meetingSpeakerAvatarLook(c.speakerId, c.speakerName);
        EXPECT_EQ(look.initial, c.look.initial);
        EXPECT_EQ(look.tone, c.look.tone);
    }
}

// A brand tone holds for a named speaker, but the id UserId-3 overrides both the name and the
// tone.
TEST(MeetingSpeakerAvatarLook, ACallersToneGivesWayToAPlaceholder)
{
    const MeetingSpeakerAvatar named({.speakerId = QStringLiteral("me"), .speakerName = QStringLiteral("我"),
                                      .tone = VexoAvatarTone::brand});
    EXPECT_EQ(named.look().tone, VexoAvatarTone::brand);
    const MeetingSpeakerAvatar placeholder({.speakerId = QStringLiteral("UserId-3"), .speakerName = QStringLiteral("我"),
                                            .tone = VexoAvatarTone::brand});
    // Compares the whole look, so the letter must be replaced along with the tone.
    EXPECT_EQ(placeholder.look(), (MeetingSpeakerAvatarLook{QStringLiteral("?"), VexoAvatarTone::soft}));
    // Without a window's image cache the address is kept for later and the letter shows.
    const MeetingSpeakerAvatar unloaded({.avatarUrl = QStringLiteral("https://h/a.png"), .speakerId = QStringLiteral("s"),
                                         .speakerName = QStringLiteral("ann")});
    EXPECT_FALSE(unloaded.showsPicture());
    EXPECT_EQ(unloaded.letterAvatar()->initialsText()->text(), QStringLiteral("A"));
}

} // namespace
} // namespace vexo
