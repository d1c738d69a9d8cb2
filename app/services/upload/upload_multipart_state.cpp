/*
 * Turns the resume state of a multipart upload into compact JSON and back, and keeps that text in
 * the shared preferences. Saving goes from state to JSON to a queued preference write; loading
 * goes the other way and treats unusable text like an absent entry, so the caller just gets none.
 * Both directions trim the resume key first, so a key with stray spaces reaches the same entry.
 */
#include "services/upload/upload_multipart_state.h"

#include "common/json_read.h"
#include "common/preference_store.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace vexo {

QByteArray OssMultipartPersistedState::toJsonText() const
{
    QJsonArray list;
    for (const auto &part : parts)
        list.append(QJsonObject{{QStringLiteral("n"), part.number}, {QStringLiteral("e"), part.etag}});
    // fromJsonText looks up these exact names, and "n" and "e" inside each part; renaming one here
    // alone makes states already saved unreadable.
    const QJsonObject object{{QStringLiteral("uploadId"), uploadId},       {QStringLiteral("objectKey"), objectKey},
                             {QStringLiteral("partSize"), partSize},       {QStringLiteral("parts"), list},
                             {QStringLiteral("fileSize"), fileSize},       {QStringLiteral("fileModifiedMs"), fileModifiedMs}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<OssMultipartPersistedState> OssMultipartPersistedState::fromJsonText(const QByteArray &text)
{
    const std::optional<json::WireTree> tree = json::WireTree::parse(text);
    if (!tree || !tree->root().isMap())
        return std::nullopt;
    const json::WireValue root = tree->root();
    OssMultipartPersistedState state;
    state.uploadId = json::textOrEmpty(json::at(root, "uploadId"));
    state.objectKey = json::textOrEmpty(json::at(root, "objectKey"));
    state.partSize = json::exactInteger(json::at(root, "partSize"));
    state.fileSize = json::exactInteger(json::at(root, "fileSize"));
    state.fileModifiedMs = json::exactInteger(json::at(root, "fileModifiedMs"));
    // The file size and time are not judged here: matchesFile compares them with the file.
    if (state.uploadId.isEmpty() || state.objectKey.isEmpty() || state.partSize < 1)
        return std::nullopt;
    for (const json::WireValue part : json::arrayOrEmpty(json::at(root, "parts"))) {
        if (!part.isMap())
            continue;
        const QString etag = json::textOrEmpty(json::at(part, "e"));
        const qint64 number = json::exactInteger(json::at(part, "n"));
        // A bad part costs only itself, not the state. The upper bound keeps the int cast below
        // exact: 2147483648 would not fit, so that part is skipped.
        if (etag.isEmpty() || number < 1 || number > std::numeric_limits<int>::max())
            continue;
        state.parts.append({int(number), etag});
    }
    // Gives the order the parts field promises whatever order the text had: 3, 1, 2 becomes 1, 2,
    // 3. Entries with equal numbers both stay, in text order.
    std::stable_sort(state.parts.begin(), state.parts.end(),
                     [](const OssMultipartPart &a, const OssMultipartPart &b) { return a.number < b.number; });
    return state;
}

std::optional<OssMultipartPersistedState> UploadMultipartStateStore::load(const QString &resumeKey) const
{
    const QString key = resumeKey.trimmed();
    if (key.isEmpty())
        return std::nullopt;
    const std::optional<QString> text = m_prefs.getString(kKeyPrefix + key);
    if (!text || text->isEmpty())
        return std::nullopt;
    return OssMultipartPersistedState::fromJsonText(text->toUtf8());
}

void UploadMultipartStateStore::save(const QString &resumeKey, const std::optional<OssMultipartPersistedState> &state)
{
    const QString key = resumeKey.trimmed();
    if (key.isEmpty())
        return;
    // Rewritten after every part while the next one goes out, and dropped once the upload ends:
    // a sync to disk (hundreds of milliseconds on a busy disk, and after the last part's own
    // write) must hold up neither the transfer nor the window.
    if (!state) {
        m_prefs.removeSoon(kKeyPrefix + key);
        return;
    }
    m_prefs.setValueSoon(kKeyPrefix + key, QString::fromUtf8(state->toJsonText()));
}

} // namespace vexo
