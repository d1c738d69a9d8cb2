/*
 * Measures and limits speaker names in code points, with the limit picked from the script of the
 * text at hand. The formatter applies it to the text as typed, the within-limit check to the
 * trimmed name.
 */
#include "services/meeting/meeting_speaker_name.h"

#include <algorithm>

namespace vexo {

namespace {

// Half-width katakana lies outside these ranges, so a name of only such letters gets the limit of
// 17.
bool isEastAsianCodePoint(char32_t c)
{
    return (c >= 0x1100 && c <= 0x11FF) || (c >= 0x3040 && c <= 0x309F) || (c >= 0x30A0 && c <= 0x30FF)
        || (c >= 0x3130 && c <= 0x318F) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF)
        || (c >= 0xAC00 && c <= 0xD7AF);
}

// The first n code points of the text.
QString firstCodePoints(const QString &text, qsizetype n)
{
    qsizetype units = 0;
    // A surrogate pair is taken whole, so the cut cannot split it: n = 2 on "a", an emoji pair and
    // "b" gives 3 units.
    for (qsizetype taken = 0; taken < n && units < text.size(); ++taken)
        units += text.at(units).isHighSurrogate() && units + 1 < text.size() && text.at(units + 1).isLowSurrogate() ? 2 : 1;
    return text.left(units);
}

} // namespace

qsizetype meetingSpeakerNameLength(const QString &name)
{
    return name.toUcs4().size();
}

bool meetingSpeakerNameUsesEastAsianScript(const QString &name)
{
    const QList<uint> codePoints = name.toUcs4();
    return std::any_of(codePoints.cbegin(), codePoints.cend(), [](uint c) { return isEastAsianCodePoint(char32_t(c)); });
}

qsizetype meetingSpeakerNameMaxLength(const QString &name)
{
    return meetingSpeakerNameUsesEastAsianScript(name) ? 7 : 17;
}

bool isMeetingSpeakerNameWithinLimit(const QString &name)
{
    const QString trimmed = name.trimmed();
    return !trimmed.isEmpty() && meetingSpeakerNameLength(trimmed) <= meetingSpeakerNameMaxLength(trimmed);
}

MeetingSpeakerNameEdit MeetingSpeakerNameInputFormatter::formatEditUpdate(const MeetingSpeakerNameEdit &oldValue,
                                                                          const MeetingSpeakerNameEdit &newValue)
{
    const qsizetype max = meetingSpeakerNameMaxLength(newValue.text);
    if (meetingSpeakerNameLength(newValue.text) <= max)
        return newValue;
    // A field already full by the new text's limit refuses the edit, even one that starts a
    // composition, because this test comes first.
    if (meetingSpeakerNameLength(oldValue.text) == max && !oldValue.composing)
        return oldValue;
    if (newValue.composing)
        return newValue;
    // Ten Latin letters plus one Hangul syllable drop the limit to 7: the first seven letters stay
    // and a caret at 11 moves to 7.
    MeetingSpeakerNameEdit cut;
    cut.text = firstCodePoints(newValue.text, max);
    const int size = int(cut.text.size());
    cut.selectionStart = std::clamp(newValue.selectionStart, 0, size);
    cut.selectionEnd = std::clamp(newValue.selectionEnd, 0, size);
    return cut;
}

} // namespace vexo
