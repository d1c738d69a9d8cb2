#pragma once

#include "services/chat/composer_attachment.h"

#include <QList>
#include <QScrollArea>

#include <functional>

class QHBoxLayout;

namespace vexo {

class S;
class VexoPressable;

// How a tile shows its record's upload.
enum class ChatAttachmentTileState
{
    uploading,
    complete,
    failed,
};

// A 184 by 64 file tile: its mark (a spinner while uploading, retry once failed), the name and a
// second line. Taps are the caller's.
[[nodiscard]] VexoPressable *createChatAttachmentFileTile(
    const QString &name, const QString &secondLine, ChatAttachmentTileState state, double progress, QWidget *parent);

[[nodiscard]] ChatAttachmentTileState tileStateOf(ComposerUploadStatus status);
// The second line of a file tile: "PDF · 1.2 MB", either part alone, or the file fallback text.
[[nodiscard]] QString composerAttachmentMeta(const S &s, const ComposerAttachment &attachment);

// The horizontal strip of attachment tiles above the composer's field: image tiles 64 wide,
// file tiles 184 wide, each with a remove button; a failed tile retries on click, a finished
// one opens its preview. Scrolls to
// its end when a tile is added.
class ChatAttachmentStrip : public QScrollArea
{
    Q_OBJECT

public:
    struct Actions
    {
        std::function<void(int index)> onRemove;
        std::function<void(int index)> onRetry;
        // A finished image or a file with a source: its preview.
        std::function<void(int index)> onOpen;
    };

    ChatAttachmentStrip(Actions actions, QWidget *parent = nullptr);

    void setAttachments(const QList<ComposerAttachment> &attachments);
    [[nodiscard]] int tileCount() const { return int(m_tiles.size()); }
    [[nodiscard]] QWidget *tile(int index) const { return m_tiles.value(index); }

private:
    QWidget *buildTile(const ComposerAttachment &attachment, int index, const S &s);

    Actions m_actions;
    QWidget *m_row = nullptr;
    QHBoxLayout *m_layout = nullptr;
    QList<QWidget *> m_tiles;
};

} // namespace vexo
