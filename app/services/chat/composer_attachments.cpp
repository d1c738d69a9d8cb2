#include "services/chat/composer_attachments.h"

#include "services/chat/chat_composer_limits.h"

#include <QPointer>
#include <QtDebug>

namespace vexo {

namespace {

constexpr qint64 kMiB = 1'048'576;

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

ChatPickNotice ComposerAttachments::addPicked(const QList<PickedFile> &files, const ChatImagePreparer &prepareImage)
{
    bool formatUnsupported = false;
    bool conversionFailed = false;
    bool imagesFull = false;
    bool filesFull = false;
    std::optional<ChatPickNotice> sizeNotice;
    const auto noteSize = [&sizeNotice](const QString &name, const QString &mime) {
        if (!sizeNotice)
            sizeNotice = ChatPickNotice{ChatPickNotice::Kind::sizeExceeded, name,
                                        int(ChatComposerLimits::maxBytesForFile(name, mime) / kMiB)};
    };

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
        if (overLimit(record.size, record.name, record.mimeType)) {
            noteSize(record.name, record.mimeType);
            continue;
        }
        if (isImage && imageCount() >= ChatComposerLimits::maxImages) {
            imagesFull = true;
            continue;
        }
        if (!isImage && fileCount() >= ChatComposerLimits::maxFiles) {
            filesFull = true;
            continue;
        }
        if (isImage) {
            QString error;
            const std::optional<PreparedImage> prepared =
                prepareImage ? prepareImage(file.name, file.path, &error) : std::nullopt;
            if (!prepared) {
                qWarning().noquote() << QStringLiteral("Chat image normalize failed: ") + error;
                conversionFailed = true;
                continue;
            }
            record.localPath = prepared->path;
            record.name = prepared->name;
            record.mimeType = prepared->mimeType;
            record.size = prepared->size;
            if (overLimit(record.size, record.name, record.mimeType)) {
                noteSize(record.name, record.mimeType);
                continue;
            }
        }
        add(std::move(record));
    }

    using Kind = ChatPickNotice::Kind;
    if (formatUnsupported)
        return {Kind::formatUnsupported};
    if (conversionFailed)
        return {Kind::conversionFailed};
    if (sizeNotice)
        return *sizeNotice;
    if (imagesFull)
        return {Kind::imagesFull};
    if (filesFull)
        return {Kind::filesFull};
    return {};
}

void ComposerAttachments::add(ComposerAttachment record)
{
    auto entry = std::make_unique<Entry>();
    entry->record = std::move(record);
    Entry &added = *entry;
    m_entries.push_back(std::move(entry));
    emit changed();
    startUpload(added);
}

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
    request.stableUploadKey = entry.record.localPath;
    Entry *target = &entry;
    // The entry owns the handle, so neither callback outlives it.
    entry.upload.reset();
    entry.upload = m_uploader->startUpload(
        request,
        [this, target](double fraction) {
            target->record.progress = qBound(0.0, fraction, 1.0);
            emit changed();
        },
        [this, target](std::optional<ChatUploadResult> result) {
            if (!result) {
                target->record.uploadStatus = ComposerUploadStatus::error;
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
            target->record.thumbUrl =
                target->record.type == ComposerAttachmentType::image ? result->thumbUrl : std::nullopt;
            emit changed();
        });
}

void ComposerAttachments::replaceAll(const QList<ComposerAttachment> &records)
{
    m_entries.clear();
    for (const ComposerAttachment &record : records) {
        auto entry = std::make_unique<Entry>();
        entry->record = record;
        m_entries.push_back(std::move(entry));
    }
    emit changed();
}

void ComposerAttachments::remove(int index)
{
    if (index < 0 || index >= size())
        return;
    std::unique_ptr<Entry> removed = std::move(m_entries[size_t(index)]);
    m_entries.erase(m_entries.begin() + index);
    if (removed->upload)
        removed->upload->cancel();
    emit changed();
}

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
    std::vector<std::unique_ptr<Entry>> dropped = std::exchange(m_entries, {});
    for (const auto &entry : dropped) {
        if (entry->upload)
            entry->upload->cancel();
    }
    emit changed();
}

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

int ComposerAttachments::fileCount() const
{
    return size() - imageCount();
}

bool ComposerAttachments::hasUploading() const
{
    return std::any_of(m_entries.begin(), m_entries.end(), [](const auto &e) { return e->record.isBusy(); });
}

bool ComposerAttachments::hasFailed() const
{
    return std::any_of(m_entries.begin(), m_entries.end(),
                       [](const auto &e) { return e->record.uploadStatus == ComposerUploadStatus::error; });
}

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
