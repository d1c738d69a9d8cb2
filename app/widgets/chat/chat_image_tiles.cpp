/*
 * Builds the picture rows of a chat, from content blocks to clickable rounded tiles.
 * chatReplyImageItem() reads a block into a ChatImageItem, and the two create functions lay out
 * tiles for a reply or for the user's message. Each tile holds the whole row, so a tap opens the
 * preview on all its pictures at the tapped one. A single reply picture follows its image's state
 * and takes the picture's proportions, while pictures in a strip have fixed tiles.
 */
#include "widgets/chat/chat_image_tiles.h"

#include "common/remote_image_url.h"
#include "theme/vexo_theme_scope.h"

#include <QHBoxLayout>
#include <QPainterPath>
#include <QRegion>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace vexo {

namespace {

constexpr int kReplySingleMaxHeight = 300;
constexpr int kReplySingleMaxWidth = 480;
constexpr QSize kReplyStripTile{150, 200};
constexpr int kUserTile = 64;
constexpr int kTileRadius = 10;

// A missing key, a value that is not a string and a blank string all give null, so callers can
// fall back to another key with one test.
std::optional<QString> blockText(const ChatContentBlock &block, const char *key)
{
    const QCborValue value = block.extraValue(QLatin1String(key));
    const QString text = value.isString() ? value.toString().trimmed() : QString();
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

std::optional<QString> secureOrNone(const std::optional<QString> &url)
{
    return url ? secureRemoteImageUrl(*url) : std::nullopt;
}

// A horizontal strip on the bubble's own background.
QScrollArea *transparentImageStrip(const QString &name, QWidget *parent)
{
    auto *scroll = new QScrollArea(parent); // owned by parent
    scroll->setObjectName(name);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; }"));
    scroll->viewport()->setAutoFillBackground(false);
    return scroll;
}

// The mask is cut for one size only, so it has to be set again whenever the widget is resized, as
// resizeTo() does.
void clipRounded(QWidget *widget, QSize size)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), kTileRadius, kTileRadius);
    widget->setMask(QRegion(path.toFillPolygon().toPolygon()));
}

} // namespace

ImagePreviewItem ChatImageItem::previewItem() const
{
    ImagePreviewItem item;
    item.url = previewUrl;
    item.localPath = localPath;
    // Empty strings become null, so the preview can tell an unknown type or name from a known one.
    item.mimeType = mimeType.isEmpty() ? std::nullopt : std::optional<QString>(mimeType);
    item.fileName = name.isEmpty() ? std::nullopt : std::optional<QString>(name);
    item.size = size;
    return item;
}

std::optional<ChatImageItem> chatReplyImageItem(const ChatContentBlock &block)
{
    VexoChatImageUrls urls;
    urls.url = blockText(block, "url");
    urls.thumbUrl = blockText(block, "thumbUrl");
    urls.name = blockText(block, "name");
    if (!urls.name)
        urls.name = blockText(block, "fileName");
    urls.mimeType = blockText(block, "type");
    if (!urls.mimeType)
        urls.mimeType = blockText(block, "mimeType");
    ChatImageItem item;
    item.previewUrl = secureOrNone(resolveChatImagePreviewUrl(urls));
    // The preview address decides whether the block counts as a picture at all. The display
    // address may be missing, and the tile then shows the preview address.
    if (!item.previewUrl)
        return std::nullopt;
    item.displayUrl = secureOrNone(resolveChatImageNetworkUrl(urls));
    item.name = urls.name.value_or(QString());
    item.mimeType = urls.mimeType.value_or(QString());
    const QCborValue size = block.extraValue(QLatin1String("size"));
    // A size that is not an integer is ignored and leaves the item's default.
    if (size.isInteger())
        item.size = size.toInteger();
    return item;
}

ChatImageTile::ChatImageTile(QList<ChatImageItem> row, int index, QSize size, VexoBoxFit fit, QWidget *parent)
    : VexoPressable(parent)
{
    setObjectName(QStringLiteral("chat-image-tile"));
    setCursor(Qt::PointingHandCursor);
    // index must lie within row. The reference points into row, so the item is read in full before
    // row moves into the tap handler below.
    const ChatImageItem &item = row.at(index);
    setSemanticLabel(item.name);
    m_image = new VexoMediaImage(this);
    m_image->setFit(fit);
    resizeTo(size);
    VexoMediaImage::Source source;
    source.url = item.displayUrl ? item.displayUrl : item.previewUrl;
    // A fallback is set only when it differs from the first address, as trying the same one twice
    // gains nothing.
    if (item.previewUrl && item.previewUrl != source.url)
        source.fallbackUrl = item.previewUrl;
    source.localPath = item.localPath;
    source.mimeType = item.mimeType.isEmpty() ? std::nullopt : std::optional<QString>(item.mimeType);
    source.fileName = item.name.isEmpty() ? std::nullopt : std::optional<QString>(item.name);
    m_image->setSource(std::move(source));
    setOnTap([this, row = std::move(row), index] {
        QList<ImagePreviewItem> items;
        // The list keeps the order of the row, so index names the same picture in the preview.
        for (const ChatImageItem &each : row)
            items.append(each.previewItem());
        ImagePreview::showList(this, std::move(items), index);
    });
}

void ChatImageTile::resizeTo(QSize size)
{
    setFixedSize(size);
    m_image->setGeometry(QRect(QPoint(0, 0), size));
    // An empty size keeps the old mask. Nothing shows at that size, and the next real size sets a
    // new one.
    if (!size.isEmpty())
        clipRounded(m_image, size);
}

void ChatImageTile::fitPictureWithin(QSize bounds)
{
    const auto fit = [this, bounds] {
        using State = VexoMediaImage::State;
        switch (m_image->state()) {
        case State::failed:
        case State::defaultError: resizeTo(bounds); return;
        case State::none:
        // The tile takes no room until the outcome is known, then grows to the picture's size; a
        // failure takes the full bounds.
        case State::loading: resizeTo(QSize(0, 0)); return;
        default: break;
        }
        // A drawing has no pixels of its own: it fills the bounds it is contained in.
        const QSize picture = m_image->shownImage().isNull() ? bounds : m_image->shownImage().size();
        // The 1.0 stops small pictures from being enlarged. Within 480 × 300, a 1200 × 600 picture
        // gets min(1, 0.4, 0.5) = 0.4 and shows at 480 × 240, while 100 × 80 stays as it is.
        const double scale = std::min({1.0, double(bounds.width()) / std::max(1, picture.width()),
                                       double(bounds.height()) / std::max(1, picture.height())});
        // At least 1 px per side: a 2 × 3000 picture scales by 0.1, and its width of 0.2 would
        // round to 0.
        resizeTo(QSize(std::max(1, int(std::lround(picture.width() * scale))),
                       std::max(1, int(std::lround(picture.height() * scale)))));
    };
    connect(m_image, &VexoMediaImage::stateChanged, this, fit);
    // The constructor has already set the source, so the state may have changed before the
    // connection existed; this call catches up with it.
    fit();
}

QWidget *createChatReplyImageRun(const QList<ChatImageItem> &images, QWidget *parent,
                                 const std::function<QWidget *(QWidget *)> &textInstead)
{
    if (images.size() == 1) {
        auto *holder = new QWidget(parent); // owned by parent
        auto *row = new QHBoxLayout(holder);
        row->setContentsMargins(0, 0, 0, 0);
        auto *tile = new ChatImageTile(images, 0, QSize(kReplySingleMaxWidth, kReplySingleMaxHeight),
                                       VexoBoxFit::contain, holder);
        tile->fitPictureWithin(QSize(kReplySingleMaxWidth, kReplySingleMaxHeight));
        row->addWidget(tile);
        row->addStretch(1);
        if (textInstead) {
            const auto showTextOnFailure = [tile, holder, row, textInstead] {
                using State = VexoMediaImage::State;
                const State state = tile->image()->state();
                // The hidden tile marks that the text is already in place, so a later state change
                // does not insert a second one.
                if (tile->isHidden() || (state != State::failed && state != State::defaultError))
                    return;
                // A picture with no text to show keeps its glyph rather than leaving nothing.
                QWidget *text = textInstead(holder);
                if (!text)
                    return;
                tile->hide();
                row->insertWidget(0, text, 1);
            };
            // With the tile as context, the connection ends when the tile is destroyed, so the
            // captured pointers are not used after it.
            QObject::connect(tile->image(), &VexoMediaImage::stateChanged, tile, showTextOnFailure);
            // Covers an image that had already failed before the connection was made.
            showTextOnFailure();
        }
        return holder;
    }
    QScrollArea *scroll = transparentImageStrip(QStringLiteral("chat-reply-image-strip"), parent);
    auto *strip = new QWidget(scroll);
    strip->setAutoFillBackground(false);
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(int(vexoSpace(parent).insetControl()));
    for (int i = 0; i < images.size(); ++i)
        row->addWidget(new ChatImageTile(images, i, kReplyStripTile, VexoBoxFit::cover, strip));
    row->addStretch(1);
    scroll->setWidget(strip);
    // The strip fills the viewport when its tiles are narrower, and the trailing stretch then
    // keeps them at the leading edge.
    scroll->setWidgetResizable(true);
    scroll->setFixedHeight(kReplyStripTile.height() + 12);
    return scroll;
}

QWidget *createChatUserImageRow(const QList<ChatImageItem> &images, int maxWidth, QWidget *parent)
{
    const int gap = int(vexoSpace(parent).insetControl());
    // There is one gap fewer than pictures: with a gap of 8, five of them need 5 × 64 + 4 × 8 =
    // 352 px. Without pictures the sum is not positive, and an empty strip is returned for any
    // maxWidth from 0 up.
    const int needed = int(images.size()) * kUserTile + int(images.size() - 1) * gap;
    auto *strip = new QWidget(parent); // owned by parent, or by the scroll area below
    strip->setObjectName(QStringLiteral("user-message-images"));
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(gap);
    for (int i = 0; i < images.size(); ++i)
        row->addWidget(new ChatImageTile(images, i, QSize(kUserTile, kUserTile), VexoBoxFit::cover, strip));
    if (needed <= maxWidth)
        return strip;
    QScrollArea *scroll = transparentImageStrip(QStringLiteral("user-message-image-strip"), parent);
    // The tiles are added first because this area does not resize its widget: the strip takes its
    // size from its layout here. The call also moves the strip from parent to the scroll area.
    scroll->setWidget(strip);
    scroll->setFixedSize(maxWidth, kUserTile + 12);
    // The newest pictures sit at the trailing edge: the strip opens at its end.
    QTimer::singleShot(0, scroll, [scroll] { scroll->horizontalScrollBar()->setValue(scroll->horizontalScrollBar()->maximum()); });
    return scroll;
}

} // namespace vexo
