#pragma once

#include "models/chat_message.h"

#include <QList>
#include <QString>

#include <optional>

namespace vexo {

struct UserVoiceItem
{
    QString url;
    QString text;
    qint64 duration = 0;
};

enum class UserAttachmentKind { image, file };

struct UserAttachmentItem
{
    UserAttachmentKind kind = UserAttachmentKind::file;
    QString name;
    QString url;
    QString thumbUrl;
    QString localPath;
    std::optional<qint64> size;
    QString mimeType;

    // The extension of the name, else the part of the MIME type after its last "/", upper-cased.
    [[nodiscard]] QString typeLabel() const;
    // Type label and size joined by " · ", either alone, or "-".
    [[nodiscard]] QString subtitle() const;
    // B, KB, MB or GB with one decimal.
    [[nodiscard]] static QString formatSize(qint64 bytes);
    // The viewer's picture: the image's own address, else its thumbnail; https only, else none.
    [[nodiscard]] std::optional<QString> previewUrl() const;
    // The tile's picture: the thumbnail first (an SVG shows its own address); https only.
    [[nodiscard]] std::optional<QString> displayUrl() const;
};

// What the chat screen shows of a sent user message.
struct UserMessageContent
{
    QString text;
    QList<UserVoiceItem> voiceItems;
    QList<UserAttachmentItem> attachmentItems;

    [[nodiscard]] static UserMessageContent fromMessage(const ChatMessage &message);
    [[nodiscard]] bool isEmpty() const { return text.isEmpty() && voiceItems.isEmpty() && attachmentItems.isEmpty(); }
    // The voice texts and the message text, trimmed, joined by "\n".
    [[nodiscard]] QString editableText() const;
    // Items with an address or a path, as uploaded attachments again.
    [[nodiscard]] QList<Attachment> editableAttachments(const QString &fallbackName) const;
};

} // namespace vexo
