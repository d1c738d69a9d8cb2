#pragma once

#include <QString>

#include <optional>

namespace vexo {

// One sentence beside its translation, for the live and the after-the-fact translation columns.
struct MeetingTranslationTurnItem
{
    QString segmentId;
    QString speakerLabel;
    QString sourceText;
    QString translatedText; // empty while none is known
    std::optional<QString> targetLanguage; // the target's code
    bool isError = false;   // stands for a failed live translation

    bool operator==(const MeetingTranslationTurnItem &) const = default;
};

} // namespace vexo
