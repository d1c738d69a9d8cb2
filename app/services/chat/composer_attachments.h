#pragma once

#include "services/chat/chat_attachment_uploader.h"
#include "services/chat/composer_attachment.h"

#include <QList>
#include <QObject>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vexo {

// A file as the picker returns it.
struct PickedFile
{
    QString name;
    QString path;
    qint64 size = 0;
};

// An image made ready for the model: unchanged apart from a measured size, or a converted copy.
struct PreparedImage
{
    QString path;
    QString name;
    QString mimeType;
    qint64 size = 0;
};

// Prepares one picked image; none (with the cause in error) when it cannot. Conversions call it on
// a worker thread, so it must touch no shared state.
using ChatImagePreparer = std::function<std::optional<PreparedImage>(const QString &name, const QString &path, QString *error)>;

// The one notice a pick gives, the first that applies in this order.
struct ChatPickNotice
{
    enum class Kind
    {
        none,
        formatUnsupported,
        conversionFailed,
        sizeExceeded, // fileName and limitMiB say which
        imagesFull,
        filesFull,
    };
    Kind kind = Kind::none;
    QString fileName;
    int limitMiB = 0;
};

// The composer's attachments in the order they were picked, each uploaded as soon as it is ready.
// Pictures that need converting take their place at once and are converted one at a time on a
// worker thread; removing or clearing one drops its conversion and stops its upload. Main thread
// only.
class ComposerAttachments : public QObject
{
    Q_OBJECT

public:
    // uploader may be null (nothing uploads, every record stays pending) and must outlive this.
    explicit ComposerAttachments(ChatAttachmentUploader *uploader, QObject *parent = nullptr);
    ~ComposerAttachments() override;

    // Checks each file against the kinds, sizes and counts, prepares images, adds and uploads
    // what passes. Completes when every conversion of the pick has ended; a notice of none when
    // this object went away meanwhile.
    QCoro::Task<ChatPickNotice> addPicked(QList<PickedFile> files, ChatImagePreparer prepareImage);
    // Puts already uploaded records in place of the current ones (editing a sent message).
    void replaceAll(const QList<ComposerAttachment> &records);
    void remove(int index);
    void retry(int index);
    void clear();

    [[nodiscard]] QList<ComposerAttachment> items() const;
    [[nodiscard]] int size() const { return int(m_entries.size()); }
    [[nodiscard]] bool isEmpty() const { return m_entries.empty(); }
    [[nodiscard]] int imageCount() const;
    [[nodiscard]] int fileCount() const;
    [[nodiscard]] bool hasUploading() const;
    [[nodiscard]] bool hasFailed() const;
    // The uploaded records in order; none when there are none.
    [[nodiscard]] std::optional<QList<ComposerAttachment>> uploaded() const;

signals:
    void changed();
    // A kept record's upload gave no result.
    void uploadFailed(const QString &fileName);

private:
    struct Entry
    {
        ComposerAttachment record;
        std::unique_ptr<ChatUploadHandle> upload;
        quint64 id = 0;
    };

    Entry &add(ComposerAttachment record);
    [[nodiscard]] Entry *entryWithId(quint64 id);
    void erase(quint64 id);
    void startUpload(Entry &entry);

    ChatAttachmentUploader *m_uploader = nullptr;
    std::vector<std::unique_ptr<Entry>> m_entries;
    quint64 m_nextId = 1;
};

} // namespace vexo
