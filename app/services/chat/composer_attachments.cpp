/*
 * Holds the composer's attachments and takes them from pick to finished upload. A picked file
 * passes kind, size and count checks, then either starts uploading or waits in the list while a
 * worker thread converts it. Entries sit on the heap behind unique_ptr, so the pointer an upload
 * callback holds survives growth of the list, while code that resumes after a wait looks its entry
 * up again by id. Changes are announced through changed(), whose directly connected handlers run
 * inside the call and may alter the list or delete this object.
 */
#include "services/chat/composer_attachments.h"

#include "services/chat/chat_composer_limits.h"

#include <QFile>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <QtDebug>

#include <qcoro/qcorofuture.h>

#include <algorithm>

namespace vexo {

namespace {

constexpr qint64 kMiB = 1'048'576;

// A file exactly at its limit passes, and a size of zero or less is not counted as over.
bool overLimit(qint64 size, const QString &name, const QString &mime)
{
    return size > 0 && size > ChatComposerLimits::maxBytesForFile(name, mime);
}

} // namespace

ComposerAttachments::ComposerAttachments(ChatAttachmentUploader *uploader, QObject *parent)
    : QObject(parent), m_uploader(uploader)
{
}

ComposerAttachments::~ComposerAttachments() = default;

// Works in two passes. The first runs without suspending: it sorts out what cannot be taken,
// starts the uploads that are ready and queues pictures to convert. The second awaits those
// conversions one after another, so the list may change between any two of them.
QCoro::Task<ChatPickNotice> ComposerAttachments::addPicked(QList<PickedFile> files, ChatImagePreparer prepareImage)
{
    bool formatUnsupported = false;
    bool conversionFailed = false;
    bool imagesFull = false;
    bool filesFull = false;
    std::optional<ChatPickNotice> sizeNotice;
    // Keeps the first oversized file, so later ones do not replace its name and limit. A limit of
    // 10,485,760 bytes is reported as 10 MiB.
    const auto noteSize = [&sizeNotice](const QString &name, const QString &mime) {
        if (!sizeNotice)
            sizeNotice = ChatPickNotice{ChatPickNotice::Kind::sizeExceeded, name,
                                        int(ChatComposerLimits::maxBytesForFile(name, mime) / kMiB)};
    };
    // A prepared image in its record; false when it no longer fits the limit.
    const auto applyPrepared = [&noteSize](ComposerAttachment &record, const PreparedImage &prepared) {
        // The record is overwritten before the limit is checked, so a caller that gets false has
        // to drop it. The check is repeated here because preparing can change the name, type and
        // size that decide the outcome.
        record.localPath = prepared.path;
        record.name = prepared.name;
        record.mimeType = prepared.mimeType;
        record.size = prepared.size;
        if (!overLimit(record.size, record.name, record.mimeType))
            return true;
        noteSize(record.name, record.mimeType);
        return false;
    };
    const auto noteFailed = [&conversionFailed](const QString &error) {
        qWarning().noquote() << QStringLiteral("Chat image normalize failed: ") + error;
        conversionFailed = true;
    };

    // Ids rather than references: an entry may be gone by the time its turn comes.
    std::vector<quint64> toConvert;
    for (const PickedFile &file : files) {
        const std::optional<QString> extension = ChatComposerLimits::extensionOf(file.name);
        const bool isImage = extension && ChatComposerLimits::imageExtensions().contains(*extension);
        if (!extension
            || (!isImage && !ChatComposerLimits::documentExtensions().contains(*extension)
                && !ChatComposerLimits::audioExtensions().contains(*extension))) {
            formatUnsupported = true;
            continue;
        }
        ComposerAttachment record;
        record.localPath = file.path;
        record.name = file.name;
        record.size = file.size;
        record.mimeType = composerAttachmentMime(file.name);
        record.type = isImage ? ComposerAttachmentType::image : ComposerAttachmentType::file;
        // Checked before the counts, so an oversized picture is reported as too big even when
        // there is no place left for it.
        if (overLimit(record.size, record.name, record.mimeType)) {
            noteSize(record.name, record.mimeType);
            continue;
        }
        // The count covers entries already in the list and those added earlier in this pick,
        // including pictures still waiting for conversion.
        if (isImage && imageCount() >= ChatComposerLimits::maxImages) {
            imagesFull = true;
            continue;
        }
        if (!isImage && fileCount() >= ChatComposerLimits::maxFiles) {
            filesFull = true;
            continue;
        }
        // Without a preparer the picture is not queued; it falls through to the next step and
        // counts there as a failed conversion.
        if (isImage && ChatComposerLimits::needsModelImageNormalization(file.name) && prepareImage) {
            // Holds its place (and its count) while the conversion runs.
            toConvert.push_back(add(std::move(record)).id);
            continue;
        }
        if (isImage) {
            // Pictures the model takes are only measured again: cheap enough for this thread.
            QString error;
            const std::optional<PreparedImage> prepared =
                prepareImage ? prepareImage(file.name, file.path, &error) : std::nullopt;
            if (!prepared) {
                noteFailed(error);
                continue;
            }
            if (!applyPrepared(record, *prepared))
                continue;
        }
        startUpload(add(std::move(record)));
    }

    // The coroutine can outlive this object, so members may be touched after a wait only once this
    // pointer has been tested.
    QPointer<ComposerAttachments> self(this);
    for (const quint64 id : toConvert) {
        const Entry *waiting = entryWithId(id);
        if (!waiting)
            continue; // removed before its turn: never converted
        struct Converted
        {
            std::optional<PreparedImage> image;
            QString error;
        };
        // Copied because the entry may be destroyed during the wait. It later tells a converted
        // copy from the file the user picked.
        const QString pickedPath = waiting->record.localPath;
        // The worker gets its own copies of the preparer, name and path, and touches neither this
        // object nor the entry.
        QFuture<Converted> converting =
            QtConcurrent::run([prepareImage, name = waiting->record.name, path = pickedPath] {
                Converted converted;
                converted.image = prepareImage(name, path, &converted.error);
                return converted;
            });
        const Converted converted = co_await converting;
        // The pointer is tested first, since the lookup itself reads members.
        Entry *entry = self ? entryWithId(id) : nullptr;
        if (!entry) {
            // Removed, cleared or closed meanwhile: the copy nobody will upload goes too.
            if (converted.image && converted.image->path != pickedPath)
                QFile::remove(converted.image->path);
            if (!self)
                co_return ChatPickNotice{};
            continue;
        }
        if (!converted.image) {
            noteFailed(converted.error);
            erase(id);
            continue;
        }
        if (!applyPrepared(entry->record, *converted.image)) {
            erase(id);
            continue;
        }
        // Shows the converted name and size before the upload begins. A handler may remove the
        // entry or delete this object, hence the new lookup below.
        emit changed();
        if (Entry *ready = self ? entryWithId(id) : nullptr)
            startUpload(*ready);
    }

    using Kind = ChatPickNotice::Kind;
    // One notice stands for the whole pick: a failed conversion together with an oversized file
    // reports the failed conversion.
    if (formatUnsupported)
        co_return ChatPickNotice{Kind::formatUnsupported};
    if (conversionFailed)
        co_return ChatPickNotice{Kind::conversionFailed};
    if (sizeNotice)
        co_return *sizeNotice;
    if (imagesFull)
        co_return ChatPickNotice{Kind::imagesFull};
    if (filesFull)
        co_return ChatPickNotice{Kind::filesFull};
    co_return ChatPickNotice{};
}

// The returned reference holds until the entry leaves the list, because the vector moves pointers
// and not entries.
ComposerAttachments::Entry &ComposerAttachments::add(ComposerAttachment record)
{
    auto entry = std::make_unique<Entry>();
    entry->record = std::move(record);
    // Ids are not reused, so an old one finds nothing instead of a newer entry.
    entry->id = m_nextId++;
    Entry &added = *entry;
    m_entries.push_back(std::move(entry));
    emit changed();
    return added;
}

ComposerAttachments::Entry *ComposerAttachments::entryWithId(quint64 id)
{
    const auto it = std::find_if(m_entries.begin(), m_entries.end(), [id](const auto &e) { return e->id == id; });
    return it == m_entries.end() ? nullptr : it->get();
}

// Drops a picture whose conversion failed or came out too large. Its upload has not begun at that
// point, so there is none to cancel.
void ComposerAttachments::erase(quint64 id)
{
    const auto it = std::find_if(m_entries.begin(), m_entries.end(), [id](const auto &e) { return e->id == id; });
    if (it == m_entries.end())
        return;
    m_entries.erase(it);
    emit changed();
}

// Serves both the first try and a retry. Without an uploader it returns before touching the
// record, which then keeps its status.
void ComposerAttachments::startUpload(Entry &entry)
{
    if (!m_uploader)
        return;
    entry.record.uploadStatus = ComposerUploadStatus::uploading;
    entry.record.progress = 0.0;
    emit changed();
    ChatUploadRequest request;
    request.localPath = entry.record.localPath;
    request.fileName = entry.record.name;
    request.contentType = entry.record.mimeType;
    // The path does not change between tries, so a retry sends the same key.
    request.stableUploadKey = entry.record.localPath;
    Entry *target = &entry;
    // The entry owns the handle, so neither callback outlives it.
    entry.upload.reset();
    entry.upload = m_uploader->startUpload(
        request,
        [this, target](double fraction) {
            // Clamped, so a reported 1.2 is stored as 1.0.
            target->record.progress = qBound(0.0, fraction, 1.0);
            emit changed();
        },
        [this, target](std::optional<ChatUploadResult> result) {
            if (!result) {
                target->record.uploadStatus = ComposerUploadStatus::error;
                // Copied before changed(), whose handler may remove the entry the name belongs to;
                // the pointer guards against this object going the same way.
                const QString name = target->record.name;
                QPointer<ComposerAttachments> self(this);
                emit changed();
                if (self)
                    emit uploadFailed(name);
                return;
            }
            target->record.uploadStatus = ComposerUploadStatus::success;
            target->record.progress = 1.0;
            target->record.url = result->url;
            // A file record gets no thumbnail, even if the result carries one.
            target->record.thumbUrl =
                target->record.type == ComposerAttachmentType::image ? result->thumbUrl : std::nullopt;
            emit changed();
        });
}

// Takes the records as they are, status included, and starts no upload. The new ids make a
// conversion still running for an old entry find nothing and discard its result.
void ComposerAttachments::replaceAll(const QList<ComposerAttachment> &records)
{
    m_entries.clear();
    for (const ComposerAttachment &record : records) {
        auto entry = std::make_unique<Entry>();
        entry->record = record;
        entry->id = m_nextId++;
        m_entries.push_back(std::move(entry));
    }
    emit changed();
}

void ComposerAttachments::remove(int index)
{
    if (index < 0 || index >= size())
        return;
    // Moved out of the list before the cancel and kept alive until the end, so a callback made
    // from within cancel() would meet a list without this entry and a record that still exists.
    std::unique_ptr<Entry> removed = std::move(m_entries[size_t(index)]);
    m_entries.erase(m_entries.begin() + index);
    if (removed->upload)
        removed->upload->cancel();
    emit changed();
}

// Acts on failed records alone, so a second click while the retry is uploading does nothing.
void ComposerAttachments::retry(int index)
{
    if (index < 0 || index >= size() || m_entries[size_t(index)]->record.uploadStatus != ComposerUploadStatus::error)
        return;
    startUpload(*m_entries[size_t(index)]);
}

void ComposerAttachments::clear()
{
    if (m_entries.empty())
        return;
    // The list is emptied first and the old entries live until the function returns, for the same
    // reason as in remove(). Clearing an empty list announces nothing.
    std::vector<std::unique_ptr<Entry>> dropped = std::exchange(m_entries, {});
    for (const auto &entry : dropped) {
        if (entry->upload)
            entry->upload->cancel();
    }
    emit changed();
}

// A copy, so later progress does not show in it.
QList<ComposerAttachment> ComposerAttachments::items() const
{
    QList<ComposerAttachment> list;
    list.reserve(size());
    for (const auto &entry : m_entries)
        list.append(entry->record);
    return list;
}

int ComposerAttachments::imageCount() const
{
    return int(std::count_if(m_entries.begin(), m_entries.end(),
                             [](const auto &e) { return e->record.type == ComposerAttachmentType::image; }));
}

// What is not an image counts as a file, so the two counts add up to size().
int ComposerAttachments::fileCount() const
{
    return size() - imageCount();
}

// Pending records count too, so this is true while a picture still waits for its conversion.
bool ComposerAttachments::hasUploading() const
{
    return std::any_of(m_entries.begin(), m_entries.end(), [](const auto &e) { return e->record.isBusy(); });
}

bool ComposerAttachments::hasFailed() const
{
    return std::any_of(m_entries.begin(), m_entries.end(),
                       [](const auto &e) { return e->record.uploadStatus == ComposerUploadStatus::error; });
}

// Leaves out unfinished and failed records without reporting them: two finished and one failed
// give a list of two.
std::optional<QList<ComposerAttachment>> ComposerAttachments::uploaded() const
{
    QList<ComposerAttachment> list;
    for (const auto &entry : m_entries) {
        if (entry->record.uploadStatus == ComposerUploadStatus::success)
            list.append(entry->record);
    }
    if (list.isEmpty())
        return std::nullopt;
    return list;
}

} // namespace vexo
