#pragma once

#include <QString>

#include <optional>

namespace vexo::offline_audio_names {

// Gaps whose meeting id is not known yet; "~" followed by letters that are no hex digits is a
// name no meeting id maps to.
inline constexpr auto kUnassignedFolder = "~unassigned";

[[nodiscard]] bool isPlainIdChar(QChar c);
// "~" and the hex of the id's UTF-8 bytes; a digest for ids too long for a file name.
[[nodiscard]] QString hexFolderName(const QString &id);
// The name older builds gave a meeting's folder; distinct ids could share it.
[[nodiscard]] QString legacyFolderName(const QString &id);
// The meeting id a folder name stands for, when the name alone tells it.
[[nodiscard]] std::optional<QString> meetingIdOfFolderName(const QString &name);

struct GapFileName
{
    qint64 start = 0;
    qint64 end = 0;
    qint64 written = 0;
};

// "<start>_<end>_<written>.pcm", as the store names gap files.
[[nodiscard]] std::optional<GapFileName> parseGapFileName(const QString &name);

} // namespace vexo::offline_audio_names
