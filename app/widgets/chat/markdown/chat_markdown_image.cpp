/*
 * Paints one picture of a reply, or puts an error box in its place. The constructor settles the
 * source: a refused address gets the box at once, a bundled picture is read on the spot, and a
 * network one waits for the first show event. From there the loader's states and a single-shot
 * timer lead to showPicture or showError, which stop the timer and lift the zero height held until
 * then. The size methods and the painting share one scaling function, so the height asked for
 * matches what is drawn.
 */
#include "widgets/chat/markdown/chat_markdown_image.h"

#include "theme/vexo_theme_resources.h"
#include "widgets/base/image_preview.h"
#include "widgets/base/vexo_image_cache.h"
#include "widgets/base/vexo_media_image.h"
#include "widgets/base/window_texts.h"
#include "widgets/chat/markdown/chat_markdown_styles.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace vexo {

QWidget *createChatMarkdownImageError(const ChatMarkdownConfig &config, QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("chat-markdown-image-error"));
    // A plain child widget does not paint its Window colour unless this is on, so the palette
    // below would have no effect without it.
    box->setAutoFillBackground(true);
    QPalette palette = box->palette();
    palette.setColor(QPalette::Window, config.imageErrorBackground.toQColor());
    box->setPalette(palette);
    auto *layout = new QVBoxLayout(box);
    const int padding = int(config.imageErrorPadding);
    layout->setContentsMargins(padding, padding, padding, padding);
    auto *label = new QLabel(box);
    label->setTextFormat(Qt::PlainText);
    label->setFont(config.imageErrorText.toFont());
    QPalette textPalette = label->palette();
    if (config.imageErrorText.color)
        textPalette.setColor(QPalette::WindowText, config.imageErrorText.color->toQColor());
    label->setPalette(textPalette);
    bindWindowTexts(label, [label](const S &s) { label->setText(s.imageLoadFailed()); });
    layout->addWidget(label);
    return box;
}

// The comma expression makes sure the theme resources are there before the address is resolved.
// With no parent layout to help, every later change of height has to be announced through
// updateGeometry.
ChatMarkdownImage::ChatMarkdownImage(const QString &url, const ChatMarkdownConfig &config, QWidget *parent)
    : QWidget(parent)
    , m_source((ensureVexoThemeResources(), resolveChatMarkdownImageSource(url)))
    , m_maxHeight(config.imageMaxHeight)
    , m_radius(config.imageRadius)
    , m_gap(config.imageGap)
{
    // Fixed together with height-for-width makes the parent layout take heightForWidth as the
    // exact height, neither stretching nor squeezing the picture.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // No layout of its own: the block list asks a widget with a layout for that layout's height,
    // which knows nothing of the picture, and laid the image out at 0 px.
    switch (m_source.kind) {
    case ChatMarkdownImageSource::Kind::none:
        setFixedHeight(0);
        break;
    case ChatMarkdownImageSource::Kind::refused:
        qInfo("[ChatMarkdown] image address refused");
        m_error = createChatMarkdownImageError(config, this);
        break;
    case ChatMarkdownImageSource::Kind::asset: {
        const QImage picture = bundledVexoPicture(m_source.address);
        if (picture.isNull()) {
            m_error = createChatMarkdownImageError(config, this);
        } else {
            showPicture(picture);
        }
        break;
    }
    case ChatMarkdownImageSource::Kind::network:
        // Loaded once shown: a block is built before it joins its window, whose image loader
        // and caches it needs.
        m_timeout.setSingleShot(true);
        m_timeout.setInterval(kLoadTimeoutMs);
        connect(&m_timeout, &QTimer::timeout, this, [this] {
            qInfo("[ChatMarkdown] image load timed out");
            showError();
        });
        setCursor(Qt::PointingHandCursor);
        break;
    }
    // Until a picture or the error box is there, the image takes no room.
    if (!m_error && m_picture.isNull())
        setFixedHeight(0);
}

// Runs its body once, however often the widget is shown again, and only for network sources.
void ChatMarkdownImage::startLoading()
{
    if (m_loadStarted || m_source.kind != ChatMarkdownImageSource::Kind::network)
        return;
    m_loadStarted = true;
    m_loader = new VexoMediaImage(this);
    m_loader->hide();
    m_loader->setSource({.url = m_source.address,
                         .fallbackUrl = std::nullopt,
                         .localPath = std::nullopt,
                         .mimeType = std::nullopt,
                         .fileName = fileNameFromChatMarkdownImageUrl(m_source.address)});
    connect(m_loader, &VexoMediaImage::stateChanged, this, &ChatMarkdownImage::onRemoteState);
    // Started before the state is read: a picture that is already there stops the timer in
    // showPicture. In the other order the timer would still fire and replace that picture with the
    // error box.
    m_timeout.start();
    // The loader may have reached its state inside setSource, before the signal was connected, so
    // the current state is taken in by hand.
    onRemoteState();
}

void ChatMarkdownImage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    startLoading();
}

void ChatMarkdownImage::onRemoteState()
{
    if (!m_loader)
        return;
    switch (m_loader->state()) {
    case VexoMediaImage::State::network:
    case VexoMediaImage::State::networkFallback:
    case VexoMediaImage::State::disk:
    case VexoMediaImage::State::localFile:
        // A state can name a source before its image is there; the widget then goes on waiting,
        // with the timer still running.
        if (!m_loader->shownImage().isNull())
            showPicture(m_loader->shownImage());
        break;
    case VexoMediaImage::State::failed:
    case VexoMediaImage::State::defaultError:
        showError();
        break;
    default:
        break;
    }
}

void ChatMarkdownImage::showPicture(const QImage &picture)
{
    m_timeout.stop();
    // The product is taken in 64 bits because two int sides can overflow: 50000 by 50000 is 2.5
    // billion. Exactly 40 million pixels, such as 8000 by 5000, still pass.
    if (qint64(picture.width()) * picture.height() > kMaxPixels) {
        showError();
        return;
    }
    m_picture = picture;
    // Deleted later rather than now, since this can run inside the loader's own stateChanged
    // signal.
    if (m_loader)
        m_loader->deleteLater();
    // These two lines undo setFixedHeight(0); without them the layout would keep the widget at no
    // height.
    setMinimumHeight(0);
    setMaximumHeight(QWIDGETSIZE_MAX);
    updateGeometry();
    update();
}

void ChatMarkdownImage::showError()
{
    m_timeout.stop();
    // A second failure, such as a failed state after the timeout, keeps the box already made.
    if (m_error)
        return;
    if (m_loader)
        m_loader->deleteLater();
    m_picture = QImage();
    m_error = createChatMarkdownImageError(ChatMarkdownConfig::of(this), this);
    // A child added to a widget that is already visible stays hidden until it is shown explicitly.
    m_error->show();
    placeError();
    setMinimumHeight(0);
    setMaximumHeight(QWIDGETSIZE_MAX);
    setCursor(Qt::ArrowCursor);
    updateGeometry();
}

// Limits the height first, then the width, keeping the proportions and never enlarging. With a
// height limit of 300, a 1200 by 600 picture becomes 600 by 300, and in a width of 400 it becomes
// 400 by 200. A width of zero or less means no width limit.
QSizeF ChatMarkdownImage::pictureSizeFor(int width) const
{
    if (m_picture.isNull())
        return {};
    QSizeF size = m_picture.deviceIndependentSize();
    if (size.height() > m_maxHeight)
        size *= m_maxHeight / size.height();
    if (width > 0 && size.width() > width)
        size *= double(width) / size.width();
    return size;
}

int ChatMarkdownImage::heightForWidth(int width) const
{
    // The box reports a height for a width only if its layout has one; otherwise its size hint
    // counts. Both get the gap above and below.
    if (m_error)
        return m_error->heightForWidth(width) > 0 ? m_error->heightForWidth(width) + int(2 * m_gap)
                                                   : m_error->sizeHint().height() + int(2 * m_gap);
    if (m_picture.isNull())
        return 0;
    // Rounded up so that a fractional height is not cut off at the bottom.
    return int(std::ceil(pictureSizeFor(width).height() + 2 * m_gap));
}

QSize ChatMarkdownImage::sizeHint() const
{
    if (m_error)
        return m_error->sizeHint() + QSize(0, int(2 * m_gap));
    const QSizeF size = pictureSizeFor(-1);
    return {int(std::ceil(size.width())), int(std::ceil(size.height() + 2 * m_gap))};
}

void ChatMarkdownImage::placeError()
{
    // The box has no layout around it to place it, so it is set here on creation and on each
    // resize, inside the same gaps that heightForWidth added.
    if (m_error)
        m_error->setGeometry(0, int(m_gap), width(), std::max(0, height() - int(2 * m_gap)));
}

void ChatMarkdownImage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeError();
}

void ChatMarkdownImage::paintEvent(QPaintEvent *)
{
    if (m_picture.isNull() || m_error)
        return;
    const QSizeF size = pictureSizeFor(width());
    const QRectF target(0, (height() - size.height()) / 2.0, size.width(), size.height());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(target, m_radius, m_radius);
    painter.setClipPath(clip);
    painter.drawImage(target, m_picture);
}

void ChatMarkdownImage::mouseReleaseEvent(QMouseEvent *event)
{
    // Only network pictures open the preview, and only once one is shown; the click still goes on
    // to QWidget.
    if (event->button() == Qt::LeftButton && m_source.kind == ChatMarkdownImageSource::Kind::network
        && !m_picture.isNull())
        ImagePreview::show(this, m_source.address, fileNameFromChatMarkdownImageUrl(m_source.address));
    QWidget::mouseReleaseEvent(event);
}

} // namespace vexo
