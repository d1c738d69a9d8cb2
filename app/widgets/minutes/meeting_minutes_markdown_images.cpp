/*
 * Draws the pictures of a minutes document as inline text objects. placeInto gives each image
 * block one object character that carries the picture's address; the layout then asks
 * intrinsicSize for its room and drawObject for its pixels. All three go through pictureFor, which
 * keeps one entry per address and starts the load when an address is first met. A network picture
 * ends in settle, which has the document laid out again and tells the view through resized.
 */
#include "widgets/minutes/meeting_minutes_markdown_images.h"

#include "services/chat/render/chat_markdown_image_source.h"
#include "services/minutes/minutes_node.h"
#include "theme/vexo_theme_resources.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_image_cache.h"
#include "widgets/base/window_texts.h"
#include "widgets/minutes/minutes_text_document_adapter.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <cmath>

namespace vexo {

namespace {

// A picture this large is refused rather than decoded into the document.
constexpr qint64 kMaxPixels = 40'000'000;

// The room a line of text takes in a document at a position: its width less the block's margins.
double availableWidth(QTextDocument *document, int position)
{
    if (document->textWidth() <= 0)
        return 1e6; // not laid out to a width yet: the picture's own size

    const QTextBlock block = document->findBlock(position);
    const QTextBlockFormat format = block.blockFormat();
    const double indent = format.indent() * document->indentWidth();
    // With a text width of 600, a left margin of 20 and one indent step of 40, 540 is left. The
    // floor of 1 keeps deep indents in a narrow view from giving a zero or negative width to scale
    // by.
    return std::max(1.0, document->textWidth() - format.leftMargin() - format.rightMargin() - indent);
}

} // namespace

MeetingMinutesMarkdownImages::MeetingMinutesMarkdownImages(QTextEdit *view) : QObject(view), m_view(view)
{
    ensureVexoThemeResources();
}

void MeetingMinutesMarkdownImages::placeInto(QTextDocument &document)
{
    // The layout hands objects of this type to the registered handler only, so it must be known
    // before the characters go in.
    document.documentLayout()->registerHandler(kObjectType, this);
    QTextCursor cursor(&document);
    // Each insertion adds one character to an existing block and no new block, so the walk can go
    // on from the block just changed.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat format = block.blockFormat();
        if (format.property(MinutesTextDocumentAdapter::kindProperty).toString() != minutes_node::image)
            continue;
        const QString url = format.property(MinutesTextDocumentAdapter::attributesProperty)
                                .toMap()
                                .value(QString(minutes_attr::url))
                                .toString();
        QTextCharFormat object;
        object.setObjectType(kObjectType);
        // The address in the character's format is the only link between the object and its entry
        // in m_pictures; sizing, drawing and settle all read it back from there.
        object.setProperty(kUrlProperty, url);
        cursor.setPosition(block.position());
        // A picture has no direction of its own: it stands at the window's start edge.
        QTextBlockFormat placed = format;
        placed.setLayoutDirection(m_view ? m_view->layoutDirection() : Qt::LeftToRight);
        cursor.setBlockFormat(placed);
        // Qt treats a custom object type as an object only on this character.
        cursor.insertText(QString(QChar::ObjectReplacementCharacter), object);
        (void)pictureFor(url);
    }
}

// Finds the entry of an address, or makes it and decides its state. A bundled asset is shown or
// failed on return, a refused or missing source fails, and a network picture stays loading until
// settle. The reference points into the hash, so don't keep it across a lookup that may insert
// another address.
MeetingMinutesMarkdownImages::Picture &MeetingMinutesMarkdownImages::pictureFor(const QString &url)
{
    auto it = m_pictures.find(url);
    if (it != m_pictures.end())
        return *it;
    // The entry goes in before the load starts, because settle drops a result whose address has no
    // entry.
    it = m_pictures.insert(url, Picture{});
    const ChatMarkdownImageSource source = resolveChatMarkdownImageSource(url);
    switch (source.kind) {
    case ChatMarkdownImageSource::Kind::asset: {
        const QImage picture = bundledVexoPicture(source.address);
        it->state = picture.isNull() ? Picture::State::failed : Picture::State::shown;
        it->image = picture;
        break;
    }
    case ChatMarkdownImageSource::Kind::network:
        if (VexoImageCache *cache = m_view ? VexoImageCache::of(m_view) : nullptr) {
            cache->load(VexoStableNetworkImage(source.address), this,
                        [this, url](const VexoImageResult &result) { settle(url, result.image); });
        } else {
            // Without a view or a cache no result would ever come, and the picture would stay in
            // loading, where it takes no room and shows nothing.
            it->state = Picture::State::failed;
        }
        break;
    case ChatMarkdownImageSource::Kind::none:
    case ChatMarkdownImageSource::Kind::refused:
        qInfo("[MinutesView] image address refused");
        it->state = Picture::State::failed;
        break;
    }
    // The product is taken in 64 bits so that large sides cannot overflow it. 8000 by 5000 is
    // exactly the limit and passes; 8001 by 5000 fails. settle holds network pictures to the same
    // limit.
    if (it->state == Picture::State::shown && qint64(it->image.width()) * it->image.height() > kMaxPixels) {
        it->state = Picture::State::failed;
        it->image = QImage();
    }
    return *it;
}

// Ends the loading of a network picture once: a second result finds the state changed and is
// dropped. The entry is updated before the document is marked dirty, because the new layout reads
// its size through intrinsicSize.
void MeetingMinutesMarkdownImages::settle(const QString &url, const QImage &image)
{
    auto it = m_pictures.find(url);
    if (it == m_pictures.end() || it->state != Picture::State::loading)
        return;
    const bool fits = !image.isNull() && qint64(image.width()) * image.height() <= kMaxPixels;
    it->state = fits ? Picture::State::shown : Picture::State::failed;
    it->image = fits ? image : QImage();
    if (!m_view)
        return;
    // The objects showing this picture take their new size.
    QTextDocument *document = m_view->document();
    // The same address can stand in several blocks, so the walk goes through the whole document
    // instead of stopping at the first match.
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            const QTextFragment part = fragment.fragment();
            if (part.charFormat().objectType() == kObjectType && part.charFormat().property(kUrlProperty).toString() == url)
                document->markContentsDirty(part.position(), part.length());
        }
    }
    // Sent last, so that whoever measures the document on this signal gets the new sizes.
    emit resized();
}

// The room depends on the picture's state, and the height includes a gap above and below.
// drawObject takes the same gap off again, so a change to one needs the same change in the other.
QSizeF MeetingMinutesMarkdownImages::intrinsicSize(QTextDocument *document, int position, const QTextFormat &format)
{
    const Picture &picture = pictureFor(format.property(kUrlProperty).toString());
    const double width = availableWidth(document, position);
    const double gap = m_view ? vexoSpace(m_view).inlineTight() : 4;
    switch (picture.state) {
    case Picture::State::loading:
        return {0, 0};
    case Picture::State::failed: {
        const double padding = m_view ? vexoSpace(m_view).insetControl() : 12;
        const QFont font = m_view ? vexoText(m_view).bodySmall.toFont() : QFont();
        // With a padding of 12, a line height of 16 and a gap of 4 this is 24 + 16 + 8 = 48, of
        // which drawObject fills 40.
        return {width, 2 * padding + QFontMetricsF(font).height() + 2 * gap};
    }
    case Picture::State::shown:
        break;
    }
    QSizeF size = picture.image.deviceIndependentSize();
    // Height first, then width: 1200 by 600 in a text 500 wide becomes 600 by 300, then 500 by
    // 250. Both steps only shrink, so the second cannot break the height limit and a small picture
    // keeps its size.
    if (size.height() > kMaxHeight)
        size *= kMaxHeight / size.height();
    if (size.width() > width)
        size *= width / size.width();
    return {size.width(), size.height() + 2 * gap};
}

void MeetingMinutesMarkdownImages::drawObject(QPainter *painter, const QRectF &rect, QTextDocument *, int,
                                              const QTextFormat &format)
{
    const Picture &picture = pictureFor(format.property(kUrlProperty).toString());
    if (picture.state == Picture::State::loading || !m_view)
        return;
    const double gap = vexoSpace(m_view).inlineTight();
    const QRectF box = rect.adjusted(0, gap, 0, -gap);
    // The document goes on drawing with this painter, so the clip, pen and font set here must not
    // reach the text after the object.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    if (picture.state == Picture::State::failed) {
        const VexoColors &c = vexo(m_view);
        painter->fillRect(box, c.backgroundSubtle.toQColor());
        const double padding = vexoSpace(m_view).insetControl();
        const QFont font = vexoText(m_view).bodySmall.toFont();
        painter->setFont(font);
        // AlignLeading below follows the painter's direction, so in a right-to-left window the
        // message starts at the right.
        painter->setLayoutDirection(m_view->layoutDirection());
        painter->setPen(c.textTertiary.toQColor());
        const QRectF textBox = box.adjusted(padding, padding, -padding, -padding);
        // Cut to one line, since intrinsicSize reserved the height of a single line.
        const QString text = QFontMetricsF(font).elidedText(windowTexts(m_view).imageLoadFailed(), Qt::ElideRight,
                                                            textBox.width());
        painter->drawText(textBox, int(Qt::AlignVCenter | Qt::AlignLeading) | Qt::TextSingleLine, text);
    } else {
        QPainterPath clip;
        const double radius = vexoShape(m_view).containerCard();
        clip.addRoundedRect(box, radius, radius);
        painter->setClipPath(clip);
        painter->drawImage(box, picture.image);
    }
    painter->restore();
}

} // namespace vexo
