/*
 * Turns a list of composer attachments into a scrolling row of tiles and reports clicks by list
 * position. setAttachments discards the old tiles and calls buildTile for each record, which
 * derives the tile's state, picture or text, and click action from that record. The actions are
 * set once in the constructor and read when a click happens. Since the handlers hold an index, the
 * caller must pass the list again whenever it changes, or clicks would refer to the wrong record.
 */
#include "widgets/chat/chat_attachment_strip.h"

#include "generated/l10n.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_common.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_spinner.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/window_texts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace vexo {

namespace {

constexpr int kTileHeight = 64;
constexpr int kImageTileWidth = 64;
constexpr int kFileTileWidth = 184;
// How far the remove button reaches past the tile at the top and right; buildTile makes its frame
// larger by this much in both directions.
constexpr int kRemoveOverhang = 6;

QString iconPath(const char *name)
{
    return VexoIcons::assetPath(QLatin1String(name));
}

// The tile's box: rounded, bordered, painted from the theme.
class TileBox : public VexoPressable
{
public:
    TileBox(bool failed, bool image, QWidget *parent) : VexoPressable(parent), m_failed(failed), m_image(image) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        const VexoColors &c = vexo(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double radius = vexoShape(this).containerCard();
        p.setPen(QPen((m_failed ? c.statusDanger : c.borderDefault).toQColor(), 1));
        QColor fill = (m_image ? c.backgroundSubtle : c.backgroundSurface).toQColor();
        // A failed image is filled with translucent danger colour behind its retry icon. A failed
        // file keeps the normal surface fill, so its name stays readable, and shows the failure
        // through border, icon and text.
        if (m_failed && m_image) {
            fill = c.statusDanger.toQColor();
            fill.setAlphaF(0.42);
        }
        p.setBrush(fill);
        // A one-pixel pen is centred on the outline, so the half-pixel inset keeps the border
        // inside the widget and on whole pixels.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    }
    void onPressableStateChanged() override
    {
        setDrawOpacity(pressed() ? 0.68 : 1.0);
        update();
    }

private:
    bool m_failed;
    bool m_image;
};

// The round remove button over a tile's top-right corner.
class RemoveButton : public VexoPressable
{
public:
    explicit RemoveButton(QWidget *parent) : VexoPressable(parent)
    {
        setObjectName(QStringLiteral("chat-attachment-remove"));
        // The diameter comes from the theme, so buildTile positions the button by its actual width
        // rather than by a constant.
        const int d = int(vexoSpace(this).pageGutter());
        setFixedSize(d, d);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const VexoColors &c = vexo(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(c.backgroundSurface.toQColor(), 2));
        p.setBrush(c.textPrimary.toQColor());
        // Half of the two-pixel ring lies outside the ellipse; insetting by 1 keeps it from being
        // cut at the widget's edge.
        p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        p.setPen(QPen(c.textInverse.toQColor(), 1.6, Qt::SolidLine, Qt::RoundCap));
        const QPointF m = QRectF(rect()).center();
        // Half the extent of the cross on each axis: a spacing of 8 gives about 2.9 pixels each
        // way from the centre.
        const double r = vexoSpace(this).stackRelated() / 2.8;
        p.drawLine(m + QPointF(-r, -r), m + QPointF(r, r));
        p.drawLine(m + QPointF(-r, r), m + QPointF(r, -r));
    }
    void onPressableStateChanged() override
    {
        setDrawOpacity(pressed() ? 0.68 : 1.0);
        update();
    }
};

// Progress is a fraction and is cut, not rounded, for the tooltip: 0.456 reads 45%. Zero or less
// leaves the tooltip empty. The spinner is not updated afterwards; new progress appears when the
// strip builds its tiles again.
VexoSpinner *uploadSpinner(QWidget *box, double progress)
{
    auto *ring = new VexoSpinner(box);
    ring->setColor(vexo(box).actionAccent);
    ring->setSize(vexoIconSize(box).inlineSize());
    ring->setToolTip(progress > 0 ? QStringLiteral("%1%").arg(int(progress * 100)) : QString());
    return ring;
}

} // namespace

// Builds the tile without a click handler or remove button, so a caller can place it and add its
// own. The state picks the leading mark: a spinner while uploading, otherwise an icon. Both texts
// are limited to one line with an ellipsis because the tile has a fixed size.
VexoPressable *createChatAttachmentFileTile(
    const QString &name, const QString &secondLine, ChatAttachmentTileState state, double progress, QWidget *parent)
{
    const bool failed = state == ChatAttachmentTileState::failed;
    auto *box = new TileBox(failed, false, parent);
    box->setFixedSize(kFileTileWidth, kTileHeight);
    box->setSemanticLabel(name + QLatin1Char(' ') + secondLine);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(8);
    QWidget *lead = nullptr;
    if (state == ChatAttachmentTileState::uploading) {
        lead = uploadSpinner(box, progress);
    } else {
        // The glyph's own stroke is dark: it takes the theme's colour so it shows on a dark surface.
        auto *icon = new VexoIcon(iconPath(failed ? "refresh" : "doc"), box);
        icon->setColor(failed ? vexo(box).statusDanger : vexo(box).textSecondary);
        lead = icon;
    }
    row->addWidget(lead, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new VexoText(name, {.variant = VexoTextVariant::label, .weight = VexoTextWeight::semibold,
                                         .maxLines = 1, .ellipsis = true}, box));
    texts->addWidget(new VexoText(secondLine, {.variant = VexoTextVariant::caption,
                                               .tone = failed ? VexoTextTone::danger : VexoTextTone::tertiary,
                                               .maxLines = 1, .ellipsis = true}, box));
    row->addLayout(texts, 1);
    return box;
}

// Pending counts as uploading, so a queued file already shows a spinner. The switch has no default
// label, which lets compilers warn when a status is added; the last return covers values outside
// the enumeration.
ChatAttachmentTileState tileStateOf(ComposerUploadStatus status)
{
    switch (status) {
    case ComposerUploadStatus::error: return ChatAttachmentTileState::failed;
    case ComposerUploadStatus::success: return ChatAttachmentTileState::complete;
    case ComposerUploadStatus::pending:
    case ComposerUploadStatus::uploading: return ChatAttachmentTileState::uploading;
    }
    return ChatAttachmentTileState::uploading;
}

QString composerAttachmentMeta(const S &s, const ComposerAttachment &attachment)
{
    const qsizetype dot = attachment.name.lastIndexOf(QLatin1Char('.'));
    // The dot must have characters on both sides: "archive.tar.gz" gives GZ, while ".env" and
    // "notes." give no extension. A size of zero or less is treated as unknown and left out.
    const QString extension = dot > 0 && dot < attachment.name.size() - 1 ? attachment.name.mid(dot + 1).toUpper() : QString();
    const QString size = attachment.size > 0 ? composerAttachmentSizeLabel(attachment.size) : QString();
    if (!extension.isEmpty() && !size.isEmpty())
        return extension + QStringLiteral(" · ") + size;
    if (!extension.isEmpty())
        return extension;
    if (!size.isEmpty())
        return size;
    return s.chatFileFallback();
}

ChatAttachmentStrip::ChatAttachmentStrip(Actions actions, QWidget *parent)
    : QScrollArea(parent), m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("chat-input-attachments"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The strip lies on the composer's surface: nothing of its own is filled.
    setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; }"));
    viewport()->setAutoFillBackground(false);
    m_row = new QWidget(this);
    m_row->setAutoFillBackground(false);
    m_row->setStyleSheet(QStringLiteral("background: transparent;"));
    m_layout = new QHBoxLayout(m_row);
    const int related = int(vexoSpace(this).stackRelated());
    m_layout->setContentsMargins(0, related, related, int(vexoSpace(this).inlineTight()));
    m_layout->setSpacing(int(vexoSpace(this).insetControl()));
    // This stretch stays the last item and keeps a short row of tiles to the left. Tiles are
    // inserted by index ahead of it.
    m_layout->addStretch(1);
    setWidget(m_row);
    // The extra 8 covers the tile frame's 6-pixel overhang with 2 pixels to spare; margins and
    // tile height are counted separately.
    setFixedHeight(kTileHeight + related + int(vexoSpace(this).inlineTight()) + 8);
}

// Replaces every tile, even for a change to one record, because each tile's handlers capture its
// position. The earlier count is taken before the list is cleared so that growth can be told from
// removal or a mere state change.
void ChatAttachmentStrip::setAttachments(const QList<ComposerAttachment> &attachments)
{
    const int before = int(m_tiles.size());
    for (QWidget *tile : std::as_const(m_tiles)) {
        // A tile's own click may have led here: it goes once the click is over.
        m_layout->removeWidget(tile);
        tile->hide();
        tile->deleteLater();
    }
    m_tiles.clear();
    const S s = windowTexts(this);
    for (int i = 0; i < attachments.size(); ++i) {
        QWidget *tile = buildTile(attachments[i], i, s);
        m_layout->insertWidget(i, tile);
        m_tiles.append(tile);
    }
    if (attachments.size() > before) {
        // Adding goes to the end once the new tiles are laid out; removing does not scroll.
        QTimer::singleShot(0, this, [this] { horizontalScrollBar()->setValue(horizontalScrollBar()->maximum()); });
    }
}

// Returns a frame holding the tile box and, above its corner, the remove button. Index must be the
// record's position in the list given to setAttachments, as it is what the callbacks receive.
QWidget *ChatAttachmentStrip::buildTile(const ComposerAttachment &attachment, int index, const S &s)
{
    const bool image = attachment.type == ComposerAttachmentType::image;
    const ChatAttachmentTileState state = tileStateOf(attachment.uploadStatus);
    const bool failed = state == ChatAttachmentTileState::failed;
    const int width = image ? kImageTileWidth : kFileTileWidth;

    // The frame leaves room for the remove button's overhang.
    auto *frame = new QWidget(m_row);
    frame->setObjectName(QStringLiteral("chat-attachment-tile"));
    frame->setFixedSize(width + kRemoveOverhang, kTileHeight + kRemoveOverhang);
    const QString shownName = attachment.name.isEmpty() ? (image ? s.msgImageFallback() : s.msgUnnamedFile()) : attachment.name;
    VexoPressable *box = nullptr;
    if (image) {
        box = new TileBox(failed, true, frame);
        // Placed by hand, lowered by the overhang; the free strips at the top and right belong to
        // the remove button.
        box->setGeometry(0, kRemoveOverhang, width, kTileHeight);
        box->setSemanticLabel(shownName);
        auto *row = new QHBoxLayout(box);
        row->setContentsMargins(0, 0, 0, 0);
        if (failed) {
            auto *icon = new VexoIcon(iconPath("refresh"), box);
            icon->setColor(vexo(box).textInverse);
            row->addWidget(icon, 0, Qt::AlignCenter);
        } else if (state == ChatAttachmentTileState::uploading) {
            row->addWidget(uploadSpinner(box, attachment.progress), 0, Qt::AlignCenter);
        } else {
            // The picture is read from disk each time the tile is built, so this also runs when
            // another attachment changes.
            const QPixmap pixmap(attachment.localPath);
            if (pixmap.isNull()) {
                // Without a readable picture the tile shows the album mark.
                auto *album = new VexoIcon(iconPath("album"), box);
                album->setColor(vexo(box).textTertiary);
                row->addWidget(album, 0, Qt::AlignCenter);
            } else {
                auto *preview = new QLabel(box);
                // Scales until both sides cover the tile, then crops from the top left. A 4000 by
                // 3000 picture becomes 85 by 64, and its left 64 columns are kept.
                preview->setPixmap(pixmap.scaled(kImageTileWidth, kTileHeight, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)
                                       .copy(0, 0, kImageTileWidth, kTileHeight));
                row->addWidget(preview, 1);
            }
        }
    } else {
        const QString meta = composerAttachmentMeta(s, attachment);
        box = createChatAttachmentFileTile(
            shownName, failed ? s.chatUploadFailedRetry() : meta, state, attachment.progress, frame);
        // Replaces the label set by the factory, so a failed file is described by its type and
        // size even though the visible line asks for a retry.
        box->setSemanticLabel(shownName + QLatin1Char(' ') + meta);
        box->move(0, kRemoveOverhang);
    }
    const ComposerAttachmentTap tap = composerAttachmentTapOf(attachment);
    // A record that allows no click gets neither handler nor hand cursor; its remove button works
    // all the same.
    if (tap != ComposerAttachmentTap::none) {
        const bool retry = tap == ComposerAttachmentTap::retryUpload;
        box->setOnTap([this, index, retry] {
            // The callback is looked up at the moment of the click, and an empty one is ignored.
            const auto &action = retry ? m_actions.onRetry : m_actions.onOpen;
            if (action)
                action(index);
        });
        box->setCursor(Qt::PointingHandCursor);
    }

    auto *remove = new RemoveButton(frame);
    remove->setSemanticLabel(s.commonDelete());
    // Aligns the button with the frame's right edge: an 18-pixel button on a 64-pixel image starts
    // at x 52 and ends at 70.
    remove->move(width + kRemoveOverhang - remove->width(), 0);
    remove->setOnTap([this, index] {
        if (m_actions.onRemove)
            m_actions.onRemove(index);
    });
    // The button overlaps the box, so it must be on top to be seen whole and to receive clicks on
    // the shared corner.
    remove->raise();
    return frame;
}

} // namespace vexo
