/*
 * Shows a list of pictures over a window, with fading, zooming, panning and paging by swipe, key
 * or wheel. Each item has a page whose fields go from no source to a file or network source and on
 * to a decoded picture, a drawing or a failure; pageKind derives what to paint from them. Sources
 * are resolved one after another, while file pictures are decoded only for the current page and
 * its neighbours. syncChrome then brings spinner, close button and neighbouring decodes into line.
 * Closing sets a flag that pending callbacks check, fades out and ends in self-deletion.
 */
#include "widgets/base/image_preview.h"

#include "generated/l10n.h"
#include "services/media/chat_image_cache.h"
#include "theme/design_style/vexo_style_resolver.h"
#include "theme/vexo_icon_cache.h"
#include "theme/vexo_theme_scope.h"
#include "theme/vexo_window_theme.h"
#include "widgets/base/vexo_common.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_image_cache.h"
#include "widgets/base/vexo_media_image.h"
#include "widgets/base/vexo_spinner.h"
#include "widgets/base/window_texts.h"

#include <QApplication>
#include <QFileInfo>
#include <QGestureEvent>
#include <QImageReader>
#include <QKeyEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPinchGesture>

#include <qcoro/qcorotask.h>

#include <cmath>

namespace vexo {

namespace {

constexpr double kChromeOpacity = 0.72;
constexpr double kSwipeThreshold = 0.18; // of the view's width
constexpr double kKeyZoomStep = 1.25;

// Asks the reader for the size without decoding the pixels; a file it can't size gives none.
std::optional<QSize> headerPixelSize(const QString &path)
{
    QImageReader reader(path);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return std::nullopt;
    return size;
}

// A tinted icon of the app's set from the scope's cache, so a repaint never re-renders the SVG.
QPixmap iconPixmap(const QWidget *widget, const QString &name, double size, const VexoColor &color)
{
    const QString asset = VexoIcons::assetPath(name);
    if (VexoThemeScope *scope = VexoThemeScope::of(widget))
        return scope->iconCache().pixmap(asset, size, color.toQColor(), widget->devicePixelRatioF(), false);
    // Outside a theme scope a temporary cache serves this one call.
    VexoIconCache local;
    return local.pixmap(asset, size, color.toQColor(), widget->devicePixelRatioF(), false);
}

// The dark scheme of the window's style, whatever the window's own brightness.
VexoColors darkColorsFor(QWidget *host)
{
    // The window's theme object sits beside the scope on the scope's host, above the overlay root.
    const VexoThemeScope *scope = VexoThemeScope::of(host);
    // First choice is the window theme's own dark theme, then the scope's theme if that is dark
    // already, and last a dark scheme resolved for the scope's style, or for the classic style
    // without a scope.
    if (QWidget *scopeHost = scope ? scope->host() : nullptr) {
        if (auto *windowTheme = scopeHost->findChild<VexoWindowTheme *>(QString(), Qt::FindDirectChildrenOnly))
            return windowTheme->darkTheme().colors;
    }
    if (scope && scope->theme().brightness == VexoBrightness::dark)
        return scope->theme().colors;
    const VexoThemeStyle style = scope ? scope->theme().style : VexoThemeStyle::classic;
    return VexoStyleResolver(nullptr).resolve(VexoBrightness::dark, style);
}

} // namespace

// The round close control at the top right.
class ImagePreviewCloseButton : public VexoPressable
{
public:
    explicit ImagePreviewCloseButton(QWidget *parent) : VexoPressable(parent)
    {
        setFocusPolicy(Qt::StrongFocus);
        setSemanticLabel(windowTexts(this).commonClose());
        setCursor(Qt::PointingHandCursor);
    }

    // The parent's painter opacity doesn't reach child widgets, so the preview passes its fade on
    // here at every animation step.
    void setFade(double fade)
    {
        m_fade = fade;
        update();
    }

    [[nodiscard]] QSize sizeHint() const override
    {
        const int side = int(std::lround(vexoIconSize(this).prominent() + 2 * vexoSpace(this).stackRelated()));
        return {side, side};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Fade and feedback multiply, so a pressed button still fades out with the rest; pressed
        // wins over hovered.
        p.setOpacity(m_fade * (pressed() ? kVexoOpacityPressed : hovered() ? kVexoOpacityHovered : 1.0));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgbF(0, 0, 0, kChromeOpacity));
        p.drawEllipse(QRectF(rect()));
        if (hasFocus()) {
            p.setPen(QPen(QColor(255, 255, 255, 200), vexoStroke(this).boundaryDefault()));
            p.setBrush(Qt::NoBrush);
            // The focus ring is drawn 1 px inside the edge, so the widget's bounds don't cut its
            // stroke.
            p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        }
        const double iconSize = vexoIconSize(this).prominent();
        const QSizeF s(iconSize, iconSize);
        const QRectF target(QPointF((width() - s.width()) / 2, (height() - s.height()) / 2), s);
        p.drawPixmap(target, iconPixmap(this, QStringLiteral("close"), iconSize, VexoColor::fromArgb(0xFFFFFFFF)),
                     QRectF());
    }

private:
    double m_fade = 1.0;
};

// The state of one item, held at the item's index for as long as the preview lives. At most one of
// filePath and networkUrl is set, as setting either clears the other. The requested flags mark
// loads already started.
struct ImagePreview::Page
{
    // Where the picture comes from once resolved.
    std::optional<QString> filePath;
    std::optional<QString> networkUrl;
    bool unavailable = false;
    bool resolving = false;
    // The size from the file's header, or that of the decoded picture when it came from the
    // network; it sets the zoom range.
    std::optional<QSize> pixelSize;
    QImage image;
    VexoScaledImage scaled;
    bool imageRequested = false;
    bool imageFailed = false;
    std::unique_ptr<VexoSvgDrawing> svg;
    bool svgRequested = false;
    bool svgFailed = false;
    double scale = 1.0;
    // How far the picture's centre lies from the view's centre, in view pixels; zero is centred.
    QPointF offset;
    bool zoomed = false; // the user changed the zoom; resizes keep it
};

bool ImagePreviewItem::isSvg() const
{
    return isSvgMediaSource(fileName, mimeType, localPath, url);
}

double previewInitialScale(QSizeF view, QSize pixelSize)
{
    if (pixelSize.isEmpty() || view.isEmpty())
        return 1.0;
    // A 4000×2000 picture in a 1000×800 view gets min(0.25, 0.4, 1) = 0.25; a 100×100 one stays at
    // 1 instead of being enlarged.
    return std::min({view.width() / pixelSize.width(), view.height() / pixelSize.height(), 1.0});
}

namespace {

// The largest scale at which the whole child fits. Unlike previewInitialScale it may exceed 1.
double contained(QSizeF view, QSizeF child)
{
    if (child.isEmpty() || view.isEmpty())
        return 1.0;
    return std::min(view.width() / child.width(), view.height() / child.height());
}

// The smallest scale at which the child fills the view both ways. It is never below contained for
// the same sizes, which keeps the minimum under the maximum in the ranges below.
double covered(QSizeF view, QSizeF child)
{
    if (child.isEmpty() || view.isEmpty())
        return 1.0;
    return std::max(view.width() / child.width(), view.height() / child.height());
}

} // namespace

ImagePreviewScales resolveRasterPreviewScales(QSizeF view, std::optional<QSize> pixelSize, QSizeF childSize)
{
    if (pixelSize && !pixelSize->isEmpty()) {
        const double initial = previewInitialScale(view, *pixelSize);
        // For 4000×2000 in 1000×800 the start is 0.25, the minimum 0.2 and the maximum 3 ×
        // max(0.25, 0.4) = 1.2.
        return {initial, 0.8 * initial, 3.0 * covered(view, QSizeF(*pixelSize))};
    }
    const double c = contained(view, childSize);
    return {c, 0.8 * c, 3.0 * covered(view, childSize)};
}

ImagePreviewScales resolveChildPreviewScales(QSizeF view, QSizeF childSize, bool minimumIsContained)
{
    const double c = contained(view, childSize);
    // With minimumIsContained the child can't be shrunk below its fit; otherwise it may go to 80 %
    // of it.
    return {c, minimumIsContained ? c : 0.8 * c, 3.0 * covered(view, childSize)};
}

int clampPreviewIndex(int index, int count)
{
    // The inner max keeps the bounds valid for a count of 0, which gives index 0.
    return std::clamp(index, 0, std::max(0, count - 1));
}

ImagePreview *ImagePreview::show(QWidget *context, std::optional<QString> url, std::optional<QString> fileName,
                                 std::optional<QString> localPath, std::optional<QString> mimeType)
{
    ImagePreviewItem item;
    item.url = std::move(url);
    item.fileName = std::move(fileName);
    item.localPath = std::move(localPath);
    item.mimeType = std::move(mimeType);
    return showList(context, {item}, 0);
}

ImagePreview *ImagePreview::showList(QWidget *context, QList<ImagePreviewItem> items, int initialIndex)
{
    if (!context || items.isEmpty())
        return nullptr;
    // Inside the window's overlay root: its theme scope, below its toasts.
    QWidget *window = VexoOverlayRoot::of(context);
    const int index = clampPreviewIndex(initialIndex, int(items.size()));
    // Read before the preview takes the focus, to hand it back after closing. The guarded pointer
    // covers that widget being destroyed in the meantime.
    QPointer<QWidget> previousFocus = QApplication::focusWidget();
    auto *preview = new ImagePreview(window, std::move(items), index); // owned by the overlay root
    preview->m_previousFocus = previousFocus;
    // Qualified because the static show of this class hides QWidget's.
    preview->QWidget::show();
    preview->raise();
    preview->setFocus(Qt::OtherFocusReason);
    return preview;
}

ImagePreview::ImagePreview(QWidget *window, QList<ImagePreviewItem> items, int initialIndex)
    : QWidget(window)
    , m_items(std::move(items))
    , m_current(initialIndex)
    , m_colors(darkColorsFor(window))
    , m_closeButton(new ImagePreviewCloseButton(this))
    , m_spinner(new VexoSpinner(this))
{
    setObjectName(QStringLiteral("vexoImagePreview"));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setAccessibleName(windowTexts(this).commonPreview());
    grabGesture(Qt::PinchGesture);
    // One page per item, index for index, made before the calls below that look pages up.
    for (int i = 0; i < m_items.size(); ++i)
        m_pages.push_back(std::make_unique<Page>());
    setGeometry(window->rect());
    // The parent's resize events are what keeps the preview as large as the window; eventFilter
    // acts on them.
    window->installEventFilter(this);

    m_closeButton->setOnTap([this] { dismiss(); });
    m_spinner->setSize(vexoSpace(this).regionDefault());
    m_spinner->setColor(m_colors.textPrimary.withAlpha(m_colors.textPrimary.a * 0.7));

    connect(&m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_opacity = value.toDouble();
        m_closeButton->setFade(m_opacity);
        update();
    });
    // The fade-in ends here too, so without the flag check the preview would close as soon as it
    // had appeared. Focus goes back before closed is emitted. Deletion is deferred because the
    // emitting animation is a member of this object.
    connect(&m_fade, &QVariantAnimation::finished, this, [this] {
        if (!m_closing)
            return;
        hide();
        if (m_previousFocus)
            m_previousFocus->setFocus(Qt::OtherFocusReason);
        emit closed();
        deleteLater();
    });
    startFade(1.0, kFadeInMs);

    for (int i = 0; i < count(); ++i)
        resetZoom(i);
    syncChrome();
    // Every picture is resolved once, in order, each waiting for the one before.
    m_providersRequested = true;
    resolveAllRasterProviders(0);
}

// Defined here because destroying the pages needs the complete Page type, which the header doesn't
// have to know.
ImagePreview::~ImagePreview() = default;

VexoImageCache *ImagePreview::cache() const
{
    return VexoImageCache::of(this);
}

void ImagePreview::startFade(double to, int durationMs)
{
    m_fade.stop();
    // Starting from the current opacity lets a close during the fade-in turn back without a jump.
    m_fade.setStartValue(m_opacity);
    m_fade.setEndValue(to);
    m_fade.setDuration(durationMs);
    m_fade.start();
}

void ImagePreview::dismiss()
{
    if (m_closing)
        return;
    // Set before the fade starts: further calls return early, and late load results are dropped
    // while the preview fades. The finished handler reads the same flag to know that this fade is
    // the last.
    m_closing = true;
    // From here on the preview keeps its size even if the window is resized during the fade.
    parentWidget()->removeEventFilter(this);
    startFade(0.0, kFadeOutMs);
}

QString ImagePreview::counterText() const
{
    if (count() < 2)
        return {};
    // The index counts from 0, so index 2 of 5 reads "3 / 5".
    return QStringLiteral("%1 / %2").arg(m_current + 1).arg(count());
}

// The order of the tests matters. An SVG page counts as svg even before its drawing has arrived,
// so it shows no spinner. For other pictures a failure comes before the test for a source, since a
// failed network page still has its URL and no image and would spin forever.
ImagePreview::PageKind ImagePreview::pageKind(int index) const
{
    const Page &page = *m_pages[index];
    if (m_items[index].isSvg())
        return page.svgFailed ? PageKind::fallback : PageKind::svg;
    if (page.unavailable || page.imageFailed)
        return PageKind::fallback;
    if (!page.filePath && !page.networkUrl)
        return PageKind::spinner;
    if (page.image.isNull())
        return PageKind::spinner;
    return PageKind::picture;
}

std::optional<QSize> ImagePreview::pixelSize(int index) const
{
    return m_pages[index]->pixelSize;
}

bool ImagePreview::hasProvider(int index) const
{
    const Page &page = *m_pages[index];
    return page.filePath || page.networkUrl;
}

// The unscaled size that the page's scale multiplies. Spinner and fallback pages count as large as
// the view, so their fitting scale is 1.
QSizeF ImagePreview::childSize(int index) const
{
    switch (pageKind(index)) {
    case PageKind::svg: return QSizeF(kSvgChildSize);
    case PageKind::picture: return QSizeF(m_pages[index]->image.size());
    case PageKind::spinner:
    case PageKind::fallback: break;
    }
    return viewSize();
}

ImagePreviewScales ImagePreview::scales(int index) const
{
    switch (pageKind(index)) {
    case PageKind::svg: return resolveChildPreviewScales(viewSize(), QSizeF(kSvgChildSize), false);
    case PageKind::picture:
        return resolveRasterPreviewScales(viewSize(), m_pages[index]->pixelSize, childSize(index));
    case PageKind::spinner:
    case PageKind::fallback: break;
    }
    return resolveChildPreviewScales(viewSize(), viewSize(), true);
}

double ImagePreview::scale() const
{
    return m_pages[m_current]->scale;
}

QPointF ImagePreview::panOffset() const
{
    return m_pages[m_current]->offset;
}

// Clearing zoomed hands the page back to automatic fitting: a later resize or a newly decoded
// picture may set its scale again.
void ImagePreview::resetZoom(int index)
{
    Page &page = *m_pages[index];
    page.scale = scales(index).initial;
    page.offset = {};
    page.zoomed = false;
}

void ImagePreview::setScale(double scale, std::optional<QPointF> anchor)
{
    Page &page = *m_pages[m_current];
    const ImagePreviewScales range = scales(m_current);
    const double next = std::clamp(scale, range.minimum, range.maximum);
    // Pushing against a limit leaves the page untouched, so it isn't marked as zoomed by the user.
    if (next == page.scale)
        return;
    // Keep the anchored point of the picture under the anchor.
    const QPointF centre = QPointF(width() / 2.0, height() / 2.0);
    const QPointF a = anchor.value_or(centre) - centre;
    // Both points are measured from the view's centre. With the anchor at 100, no offset and scale
    // going from 1 to 2, the offset becomes 100 - 100 × 2 = -100; the point once at 100 is now at
    // 200 - 100 = 100, as before.
    page.offset = a - (a - page.offset) * (next / page.scale);
    page.scale = next;
    page.zoomed = true;
    // Runs last, so near an edge the pan limits win over the anchor.
    clampPan(m_current);
    update();
}

void ImagePreview::zoomBy(double factor, std::optional<QPointF> anchor)
{
    setScale(scale() * factor, anchor);
}

void ImagePreview::clampPan(int index)
{
    Page &page = *m_pages[index];
    const QSizeF shown = childSize(index) * page.scale;
    // Half of what overhangs may be panned either way: a picture shown 1400 wide in a 1000 view
    // moves by up to 200. One that fits has a limit of 0 and stays centred.
    const double maxX = std::max(0.0, (shown.width() - width()) / 2.0);
    const double maxY = std::max(0.0, (shown.height() - height()) / 2.0);
    page.offset = QPointF(std::clamp(page.offset.x(), -maxX, maxX), std::clamp(page.offset.y(), -maxY, maxY));
}

void ImagePreview::panBy(QPointF delta)
{
    Page &page = *m_pages[m_current];
    page.offset += delta;
    clampPan(m_current);
    update();
}

void ImagePreview::goToPage(int index)
{
    index = clampPreviewIndex(index, count());
    m_swipeShift = 0.0;
    // Paging past either end is clamped back to the current page; the repaint then returns a
    // half-swiped picture to its place.
    if (index == m_current) {
        update();
        return;
    }
    m_current = index;
    // A page opens at its start scale, even if it was zoomed on an earlier visit.
    resetZoom(index);
    syncChrome();
    update();
    emit currentIndexChanged(index);
    // Lets the visited page start before the sequential chain gets to it. The empty callback keeps
    // this call from advancing that chain.
    resolveRasterProvider(index, {});
    ensurePageContent(index);
}

void ImagePreview::resolveAllRasterProviders(int from)
{
    if (from >= count())
        return;
    QPointer<ImagePreview> self(this);
    // The next index starts only from the callback of this one, which keeps a single chain going.
    // The callback may be held by a pending load, hence the guarded pointer, and closing ends the
    // chain.
    resolveRasterProvider(from, [self, from] {
        if (self && !self->m_closing)
            self->resolveAllRasterProviders(from + 1);
    });
}

// Tries the local file, then the disk cache, then the network. The callback runs when the source
// is settled: within this call for local, SVG and unavailable items, later for the others, and not
// after closing has begun.
void ImagePreview::resolveRasterProvider(int index, std::function<void()> done)
{
    // Borrows done by reference, so it serves only the paths that finish inside this call; the
    // waiting paths move done into their own callbacks.
    const auto finish = [&done] {
        if (done)
            done();
    };
    const ImagePreviewItem &item = m_items[index];
    Page &page = *m_pages[index];
    if (item.isSvg()) {
        // The chain doesn't wait for a drawing to load; ensureSvg ignores repeated requests.
        ensureSvg(index);
        finish();
        return;
    }
    if (page.filePath || page.networkUrl || page.unavailable) {
        finish();
        return;
    }
    const QString local = trimmedOrEmpty(item.localPath);
    // A path that isn't an existing regular file falls through to the URL.
    if (!local.isEmpty() && QFileInfo(local).isFile()) {
        setFileProvider(index, local);
        finish();
        return;
    }
    const QString url = trimmedOrEmpty(item.url);
    if (url.isEmpty()) {
        // With neither a file nor a URL the page turns into the fallback, and the flag stops later
        // visits from trying again.
        page.unavailable = true;
        syncChrome();
        update();
        finish();
        return;
    }
    VexoImageCache *images = cache();
    if (!images || !images->disk()) {
        setNetworkProvider(index, url, std::move(done));
        return;
    }
    page.resolving = true;
    // The picture is copied into the disk cache before it is shown, so it opens from disk next time.
    QCoro::connect(images->disk()->resolveForPreview(item.fileName, item.size, url), this,
                   [this, index, url, done = std::move(done)](const std::optional<QString> &path) {
                       if (m_closing)
                           return;
                       m_pages[index]->resolving = false;
                       // The cache may give no path, or one whose file is gone; both cases go on
                       // to the network.
                       if (path && QFileInfo(*path).isFile()) {
                           setFileProvider(index, *path);
                           if (done)
                               done();
                           return;
                       }
                       setNetworkProvider(index, url, done);
                   });
}

void ImagePreview::setFileProvider(int index, const QString &path)
{
    Page &page = *m_pages[index];
    page.filePath = path;
    page.networkUrl.reset();
    page.pixelSize = headerPixelSize(path);
    // Until the picture is decoded the page still counts as a spinner, so this gives scale 1;
    // takeImage computes the real fit.
    if (!page.zoomed)
        resetZoom(index);
    ensurePageContent(index);
    syncChrome();
    update();
}

void ImagePreview::setNetworkProvider(int index, const QString &url, std::function<void()> done)
{
    Page &page = *m_pages[index];
    page.networkUrl = url;
    page.filePath.reset();
    VexoImageCache *images = cache();
    if (!images) {
        // Without an image cache there is nothing to load with, so the page fails at once and the
        // chain moves on.
        page.imageFailed = true;
        syncChrome();
        update();
        if (done)
            done();
        return;
    }
    // The load starts at once however far the page is from the current one, unlike file pictures,
    // which wait in ensurePageContent.
    page.imageRequested = true;
    // The network picture's size is known once it is decoded; the next picture waits for that.
    images->load(VexoStableNetworkImage(url, 1.0), this, [this, index, done = std::move(done)](const VexoImageResult &r) {
        if (m_closing)
            return;
        m_pages[index]->pixelSize.reset(); // the decoded picture's own size counts
        takeImage(index, r);
        if (done)
            done();
    });
}

void ImagePreview::takeImage(int index, const VexoImageResult &result)
{
    Page &page = *m_pages[index];
    if (result.ok()) {
        page.image = result.image;
        // A size already read from the file's header stays; otherwise the decoded picture supplies
        // it.
        if (!page.pixelSize)
            page.pixelSize = result.image.size();
    } else {
        page.imageFailed = true;
    }
    // With the image stored, pageKind now says picture, so this is where the start scale becomes
    // the picture's own. A zoom the user has already made is left alone.
    if (!page.zoomed)
        resetZoom(index);
    syncChrome();
    update();
}

void ImagePreview::ensurePageContent(int index)
{
    // syncChrome asks for the pages on both sides without checking, so -1 and count() arrive here.
    // The distance test keeps far pages of a long list undecoded until the user comes near.
    if (index < 0 || index >= count() || std::abs(index - m_current) > 1)
        return;
    Page &page = *m_pages[index];
    if (m_items[index].isSvg()) {
        ensureSvg(index);
        return;
    }
    if (!page.filePath || page.imageRequested)
        return;
    // Set before loading, because takeImage ends in syncChrome, which calls this method again; the
    // flag stops a second decode.
    page.imageRequested = true;
    const QString path = *page.filePath;
    auto onImage = [this, index, path](const VexoImageResult &r) {
        // A result is used only while the page still points at the file it was requested for.
        if (!m_closing && m_pages[index]->filePath == path)
            takeImage(index, r);
    };
    if (VexoImageCache *images = cache())
        images->loadFile(path, this, onImage);
    else
        onImage(decodeVexoImageFile(path));
}

void ImagePreview::ensureSvg(int index)
{
    Page &page = *m_pages[index];
    if (page.svgRequested)
        return;
    // Both the resolving chain and the neighbour preload come here; whichever is first starts the
    // load.
    page.svgRequested = true;
    const ImagePreviewItem &item = m_items[index];
    VexoSvgRequest request{.localPath = item.localPath, .url = item.url};
    request.stillWanted = [this] { return !m_closing; };
    request.done = [this, index](std::unique_ptr<VexoSvgDrawing> renderer) {
        m_pages[index]->svg = std::move(renderer);
        // The page goes back to its start scale when the drawing arrives, even if the user zoomed
        // the empty page.
        resetZoom(index);
        update();
    };
    request.failed = [this, index](const QString &) {
        m_pages[index]->svgFailed = true;
        syncChrome();
        update();
    };
    loadVexoSvg(cache(), this, std::move(request));
}

// Places the close button and spinner by hand, as the preview has no layout, and so must run after
// a change of size, page or source. It also starts decoding the pages next to the current one, so
// a swipe has something to show.
void ImagePreview::syncChrome()
{
    const double pad = vexoSpace(this).stackRelated();
    const QSize buttonSize = m_closeButton->sizeHint();
    m_closeButton->setGeometry(int(width() - pad - buttonSize.width()), int(pad), buttonSize.width(),
                               buttonSize.height());
    m_closeButton->raise();
    const bool spinning = pageKind(m_current) == PageKind::spinner;
    const QSize s = m_spinner->sizeHint();
    m_spinner->setGeometry((width() - s.width()) / 2, (height() - s.height()) / 2, s.width(), s.height());
    m_spinner->setVisible(spinning);
    setAccessibleDescription(counterText());
    for (int i = m_current - 1; i <= m_current + 1; ++i)
        ensurePageContent(i);
}

QRectF ImagePreview::contentRect(int index) const
{
    const Page &page = *m_pages[index];
    const QSizeF shown = childSize(index) * page.scale;
    const QPointF centre = QPointF(width() / 2.0, height() / 2.0) + page.offset;
    // An 800×600 child at scale 0.5 in a 1000×800 view without offset is 400×300 with its corner
    // at (300, 250).
    return QRectF(centre - QPointF(shown.width() / 2, shown.height() / 2), shown);
}

void ImagePreview::paintFallback(QPainter &p, const QRectF &view)
{
    const auto space = vexoSpace(this);
    const double iconSize = space.regionDefault();
    QFont font = vexoType(this).bodyDefault().toFont();
    const QString text = windowTexts(this).imageLoadFailed();
    const QFontMetricsF metrics(font);
    const double gap = space.insetControl();
    const double blockHeight = iconSize + gap + metrics.height();
    // Icon, gap and text line are centred as one block, so the icon sits above the middle.
    const double top = view.center().y() - blockHeight / 2;

    p.drawPixmap(QRectF(view.center().x() - iconSize / 2, top, iconSize, iconSize),
                 iconPixmap(this, QStringLiteral("album"), iconSize,
                            m_colors.textPrimary.withAlpha(m_colors.textPrimary.a * 0.38)),
                 QRectF());

    p.setFont(font);
    p.setPen(m_colors.textPrimary.withAlpha(m_colors.textPrimary.a * 0.6).toQColor());
    p.drawText(QRectF(view.left(), top + iconSize + gap, view.width(), metrics.height()), Qt::AlignCenter, text);
}

void ImagePreview::paintPage(QPainter &p, int index, double shiftX)
{
    p.save();
    p.translate(shiftX, 0);
    Page &page = *m_pages[index];
    switch (pageKind(index)) {
    case PageKind::picture: {
        const QRectF target = contentRect(index);
        // At scale 1 no smoothing is needed.
        p.setRenderHint(QPainter::SmoothPixmapTransform, page.scale != 1.0);
        p.drawImage(target, page.scaled.at(page.image, target.size(), devicePixelRatioF()));
        break;
    }
    case PageKind::svg: {
        const QRectF box = contentRect(index);
        if (page.svg) {
            // The padding is multiplied by the scale so that margin and drawing grow together.
            const double pad = vexoSpace(this).sectionSpacious() * page.scale;
            const QRectF inner = box.adjusted(pad, pad, -pad, -pad);
            page.svg->render(&p, vexoFittedRect(page.svg->defaultSize(), inner, VexoBoxFit::contain));
        }
        break;
    }
    case PageKind::fallback: {
        const QPointF centre = QPointF(width() / 2.0, height() / 2.0) + page.offset;
        // Moving the centre to the origin, scaling and moving back makes the fallback zoom about
        // its own centre.
        p.translate(centre);
        p.scale(page.scale, page.scale);
        p.translate(-centre);
        paintFallback(p, QRectF(rect()).translated(page.offset));
        break;
    }
    case PageKind::spinner: break; // the spinner widget shows on the current page
    }
    p.restore();
}

void ImagePreview::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // One opacity covers background, pictures and counter, so they fade together.
    p.setOpacity(m_opacity);
    p.fillRect(rect(), m_colors.backgroundCanvas.toQColor());
    p.setClipRect(rect());
    paintPage(p, m_current, m_swipeShift);
    // Only the neighbour being pulled in is painted. In a 1000 wide view a shift of -200 puts the
    // next page at 800, edge to edge with the current one.
    if (m_swipeShift < 0 && m_current + 1 < count())
        paintPage(p, m_current + 1, m_swipeShift + width());
    if (m_swipeShift > 0 && m_current > 0)
        paintPage(p, m_current - 1, m_swipeShift - width());

    const QString counter = counterText();
    if (counter.isEmpty())
        return;
    const auto space = vexoSpace(this);
    QFont font = vexoType(this).supportingCaption().toFont();
    font.setWeight(QFont::DemiBold);
    p.setFont(font);
    const QFontMetricsF metrics(font);
    const double textHeight = metrics.height();
    const QSizeF chip(metrics.horizontalAdvance(counter) + 2 * space.stackRelated(),
                      textHeight + 2 * space.inlineTight());
    const double pad = space.stackRelated();
    // Vertically centred on the close button beside it.
    const double top = pad + (m_closeButton->height() - chip.height()) / 2;
    const QRectF chipRect(QPointF(pad, top), chip);
    QPainterPath path;
    // Capped at half the height, where the chip's ends are full half circles.
    const double radius = std::min(vexoShape(this).containerCard(), chip.height() / 2);
    path.addRoundedRect(chipRect, radius, radius);
    p.fillPath(path, QColor::fromRgbF(0, 0, 0, kChromeOpacity));
    p.setPen(Qt::white);
    p.drawText(chipRect, Qt::AlignCenter, counter);
}

void ImagePreview::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    for (int i = 0; i < count(); ++i) {
        // Untouched pages are fitted anew; zoomed ones keep their scale and only have their pan
        // brought within the new limits.
        if (!m_pages[i]->zoomed)
            resetZoom(i);
        else
            clampPan(i);
    }
    syncChrome();
}

// Tab and Shift+Tab both switch between the preview and its close button. Returning true keeps the
// focus from moving to widgets underneath.
bool ImagePreview::focusNextPrevChild(bool)
{
    if (m_closeButton->hasFocus())
        setFocus(Qt::TabFocusReason);
    else
        m_closeButton->setFocus(Qt::TabFocusReason);
    return true;
}

bool ImagePreview::eventFilter(QObject *watched, QEvent *event)
{
    // The event is only observed, not consumed, so the window still handles its own resize.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void ImagePreview::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape: dismiss(); return;
    case Qt::Key_Left:
    case Qt::Key_PageUp: previousPage(); return;
    case Qt::Key_Right:
    case Qt::Key_PageDown: nextPage(); return;
    case Qt::Key_Plus:
    // Equal is accepted beside Plus because the two share a key on many layouts, where plus needs
    // Shift. One step in and one step out cancel, as the factors are 1.25 and 1 / 1.25.
    case Qt::Key_Equal: zoomBy(kKeyZoomStep); return;
    case Qt::Key_Minus: zoomBy(1.0 / kKeyZoomStep); return;
    case Qt::Key_0:
        resetZoom(m_current);
        update();
        return;
    default: break;
    }
    QWidget::keyPressEvent(event);
}

void ImagePreview::wheelEvent(QWheelEvent *event)
{
    const QPoint delta = event->angleDelta();
    if (std::abs(delta.x()) > std::abs(delta.y())) {
        // A sideways scroll pages, one page per notch.
        if (std::abs(delta.x()) >= 120)
            delta.x() < 0 ? nextPage() : previousPage();
        event->accept();
        return;
    }
    // A notch is 120 units and zooms by 1.1. The power makes part steps add up: two events of 60
    // zoom as far as one of 120.
    if (delta.y() != 0)
        zoomBy(std::pow(1.1, delta.y() / 120.0), event->position());
    event->accept();
}

void ImagePreview::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_dragStart = event->position();
    m_dragLast = event->position();
    // A picture wider than the view pans; otherwise a drag swipes between pages.
    m_swiping = contentRect(m_current).width() <= width() + 0.5;
    // Takes the focus back from the close button, so the keys reach the preview again.
    setFocus(Qt::MouseFocusReason);
}

void ImagePreview::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragStart)
        return;
    const QPointF delta = event->position() - m_dragLast;
    m_dragLast = event->position();
    if (m_swiping) {
        // A swipe is measured from where the press began, a pan from the previous event; hence the
        // two stored points.
        m_swipeShift = event->position().x() - m_dragStart->x();
        update();
        return;
    }
    panBy(delta);
}

void ImagePreview::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_dragStart || event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    m_dragStart.reset();
    if (!m_swiping)
        return;
    m_swiping = false;
    const double shift = m_swipeShift;
    // Cleared before paging, so the new page is painted in place. In a 1000 wide view the drag
    // must exceed 180 px to turn the page; a shorter one snaps back.
    m_swipeShift = 0.0;
    if (shift < -kSwipeThreshold * width())
        nextPage();
    else if (shift > kSwipeThreshold * width())
        previousPage();
    else
        update();
}

void ImagePreview::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Toggles between the start scale and a close look at the clicked point.
    const ImagePreviewScales range = scales(m_current);
    // The small tolerance absorbs rounding in the computed scales.
    if (std::abs(scale() - range.initial) > 1e-6) {
        resetZoom(m_current);
        update();
    } else {
        setScale(std::min(range.maximum, range.initial * 2.0), event->position());
    }
}

bool ImagePreview::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::NativeGesture: {
        auto *gesture = static_cast<QNativeGestureEvent *>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            // The gesture's value is an increment: 0.1 means a factor of 1.1.
            zoomBy(1.0 + gesture->value(), gesture->position());
            return true;
        }
        break;
    }
    case QEvent::Gesture: {
        auto *gestureEvent = static_cast<QGestureEvent *>(event);
        if (auto *pinch = static_cast<QPinchGesture *>(gestureEvent->gesture(Qt::PinchGesture))) {
            // The pinch's scaleFactor is relative to its previous step, so the steps can be
            // multiplied on. Its centre is in screen coordinates and has to be mapped into the
            // widget.
            if (pinch->changeFlags() & QPinchGesture::ScaleFactorChanged)
                zoomBy(pinch->scaleFactor(), mapFromGlobal(pinch->centerPoint().toPoint()));
            return true;
        }
        break;
    }
    default: break;
    }
    return QWidget::event(event);
}

} // namespace vexo
