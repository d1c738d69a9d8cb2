#pragma once

#include <QString>

namespace vexo {

// Code points, a surrogate pair counting once.
[[nodiscard]] qsizetype meetingSpeakerNameLength(const QString &name);
// Any code point of the Korean, Japanese or CJK ideograph blocks (Basic Multilingual Plane only).
[[nodiscard]] bool meetingSpeakerNameUsesEastAsianScript(const QString &name);
// 7 for a name with East Asian script, 17 otherwise.
[[nodiscard]] qsizetype meetingSpeakerNameMaxLength(const QString &name);
[[nodiscard]] bool isMeetingSpeakerNameWithinLimit(const QString &name);

// What a name field shows after an edit: the limit of the new text holds once no input-method
// composition runs; while one runs the text may pass it.
struct MeetingSpeakerNameEdit
{
    QString text;
    int selectionStart = 0;
    int selectionEnd = 0;
    bool composing = false;
};

class MeetingSpeakerNameInputFormatter
{
public:
    [[nodiscard]] static MeetingSpeakerNameEdit formatEditUpdate(const MeetingSpeakerNameEdit &oldValue,
                                                                 const MeetingSpeakerNameEdit &newValue);
};

} // namespace vexo
