#pragma once

#include "models/chat_message.h"
#include "widgets/base/image_preview.h"
#include "widgets/base/vexo_common.h"
#include "widgets/base/vexo_media_image.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace vexo {

// One picture of a chat message: the address shown inline, the one the viewer opens (both https
// only), and what the viewer and the disk cache want to know of it.
struct ChatImageItem
{
    std::optional<QString> displayUrl;
    std::optional<QString> previewUrl;
    std::optional<QString> localPath;
    QString name;
    QString mimeType;
    std::optional<qint64> size;

    [[nodiscard]] ImagePreviewItem previewItem() const;
};

// An image block of a reply as a picture; none when it has no https address to open.
[[nodiscard]] std::optional<ChatImageItem> chatReplyImageItem(const ChatContentBlock &block);

// A rounded picture of a fixed size that opens the viewer on every picture of its row, at its own
// place. Shows nothing until its first frame; a failed one shows the album glyph.
class ChatImageTile : public VexoPressable
{
    Q_OBJECT

public:
    ChatImageTile(QList<ChatImageItem> row, int index, QSize size, VexoBoxFit fit, QWidget *parent = nullptr);

    [[nodiscard]] VexoMediaImage *image() const { return m_image; }
    // Takes no room until the first frame, then the picture's own size scaled down into bounds;
    // a picture that fails shows its album glyph at the whole of bounds.
    void fitPictureWithin(QSize bounds);

private:
    void resizeTo(QSize size);

    VexoMediaImage *m_image = nullptr;
};

// A run of reply images: one picture at most 300 high (contained), or a strip of 150 by 200 tiles.
// A lone picture that fails to load gives its place to textInstead's widget, when it makes one.
[[nodiscard]] QWidget *createChatReplyImageRun(const QList<ChatImageItem> &images, QWidget *parent,
                                               const std::function<QWidget *(QWidget *)> &textInstead = {});
// The images of a user message: 64 px tiles in a row at the trailing edge; a row wider than
// maxWidth scrolls, showing its last tiles first.
[[nodiscard]] QWidget *createChatUserImageRow(const QList<ChatImageItem> &images, int maxWidth, QWidget *parent);

} // namespace vexo
