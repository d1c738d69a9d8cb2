#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace vexo::gateway {

// One import job of a user: what the stand-in recognised and how many status polls it still
// answers as running.
struct MemoryImportJob
{
    QString sessionId;
    QString source;
    QList<QJsonObject> items; // "id", "filter", "title" (given when answered), "description", "memoryFieldName", "sensitive", "selected", "body"
    int pollsLeft = 0;
    bool fails = false;
    bool confirmed = false;
};

// How the next jobs run; a test sets it through the control prefix.
struct MemoryImportScript
{
    int polls = 1; // status answers that still say running before the final one
    bool fails = false;
};

// Splits the material into memory items the way a recogniser might: one per sentence of pasted text,
// a fixed demo set for a file or a recording. An item equal to a memory the user has is a duplicate;
// one holding a long run of digits or a password is sensitive.
[[nodiscard]] QList<QJsonObject> recogniseMemoryItems(const QString &source, const QString &text,
                                                      const QList<QJsonObject> &memories, int &nextId);

// The language a request's texts are answered in, from its "accept-language" tag: one of the
// interface languages ("zh-CN", "zh-HK", "en", "ar", "es", "fil", "id", "ja", "ko", "th", "vi"),
// "zh-CN" for a tag naming none of them.
[[nodiscard]] QString memoryTextLanguage(const QByteArray &acceptLanguage);

// The dimension a sentence most likely speaks of ("habit", "goal", …) and its label in a language.
[[nodiscard]] QString memoryDimensionOf(const QString &content);
[[nodiscard]] QString memoryDimensionLabel(const QString &dimension, const QString &language);

// The label of where a memory came from ("chat", "meeting", "schedule", "knowledge", "voice",
// "file", "paste") in a language; any other text is a label already and stays as it is.
[[nodiscard]] QString memorySourceLabel(const QString &source, const QString &language);

// The job map of the import routes: finished jobs carry their items (titled in the language) and
// counts.
[[nodiscard]] QJsonObject memoryImportJobMap(const MemoryImportJob &job, const QString &status, const QString &language);

} // namespace vexo::gateway
