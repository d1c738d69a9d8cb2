/*
 * Loads one picture from a local file, the disk cache, the network or an SVG source and paints it,
 * with a child widget on top for loading and error views. Setting a source calls rebuild(), which
 * picks the path; the loaders answer later through callbacks that end in a new image and state, in
 * another loader or in fail(). Callbacks carry the load generation they were started under and
 * drop out when it has moved on. The free functions choose chat picture URLs, compute the target
 * rectangle and build the default placeholder boxes.
 */
#include "widgets/base/vexo_media_image.h"

#include "services/media/chat_image_cache.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_image_cache.h"
#include "widgets/base/vexo_spinner.h"

#include <QFileInfo>
#include <QPainter>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <cmath>

namespace vexo {

namespace {

// A box of one token colour with one child centred in it.
class TokenBox : public QWidget
{
public:
    // Mouse events pass through to the widget beneath, so a placeholder does not swallow clicks
    // meant for the picture.
    explicit TokenBox(QWidget *parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

    void setContent(QWidget *content)
    {
        m_content = content;
        // The handler never reads its event, so calling it with null simply centres the new
        // content at once instead of at the next resize.
        resizeEvent(nullptr);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), vexo::vexo(this).backgroundSubtle.toQColor());
    }
    void resizeEvent(QResizeEvent *) override
    {
        if (!m_content)
            return;
        const QSize s = m_content->sizeHint();
        m_content->setGeometry((width() - s.width()) / 2, (height() - s.height()) / 2, s.width(), s.height());
    }

private:
    QWidget *m_content = nullptr;
};

bool isSvgChatImage(const VexoChatImageUrls &p)
{
    const std::optional<QString> url = p.url ? p.url : p.thumbUrl;
    return isSvgMediaSource(p.name, p.mimeType, p.localPath, url);
}

// An SVG is offered only under its own address: an image-processing URL counts as none, and the
// thumbnail URL is not tried in its place.
std::optional<QString> plainSvgUrl(const VexoChatImageUrls &p)
{
    const QString url = trimmedOrEmpty(p.url);
    if (url.isEmpty() || isOssImageProcessUrl(url))
        return std::nullopt;
    return url;
}

// Values are trimmed first, so one made only of spaces counts as missing and the second is tried.
std::optional<QString> firstNonEmpty(const std::optional<QString> &a, const std::optional<QString> &b)
{
    if (const QString t = trimmedOrEmpty(a); !t.isEmpty())
        return t;
    if (const QString t = trimmedOrEmpty(b); !t.isEmpty())
        return t;
    return std::nullopt;
}

} // namespace

std::optional<QString> resolveChatImagePreviewUrl(const VexoChatImageUrls &picture)
{
    if (isSvgChatImage(picture))
        return plainSvgUrl(picture);
    return firstNonEmpty(picture.url, picture.thumbUrl);
}

std::optional<QString> resolveChatImageNetworkUrl(const VexoChatImageUrls &picture)
{
    if (isSvgChatImage(picture))
        return plainSvgUrl(picture);
    return firstNonEmpty(picture.thumbUrl, picture.url);
}

// Scales the size for the fit, then places it. A 200x100 picture in a 100x100 box has sx 0.5 and
// sy 1: contain gives 100x50 at y 25, while cover gives 200x100 at x -50, overflowing both sides.
// An empty picture or box yields an empty rectangle, which also keeps the divisions from meeting
// zero.
QRectF vexoFittedRect(QSizeF imageSize, const QRectF &box, VexoBoxFit fit, Qt::Alignment alignment)
{
    if (imageSize.isEmpty() || box.isEmpty())
        return {};
    const double sx = box.width() / imageSize.width();
    const double sy = box.height() / imageSize.height();
    QSizeF out;
    switch (fit) {
    case VexoBoxFit::fill: out = box.size(); break;
    case VexoBoxFit::contain: out = imageSize * std::min(sx, sy); break;
    case VexoBoxFit::cover: out = imageSize * std::max(sx, sy); break;
    case VexoBoxFit::fitWidth: out = imageSize * sx; break;
    case VexoBoxFit::fitHeight: out = imageSize * sy; break;
    case VexoBoxFit::none: out = imageSize; break;
    case VexoBoxFit::scaleDown: out = imageSize * std::min({1.0, sx, sy}); break;
    }
    // The share of the spare room put before the picture: 0 at left or top, 1 at right or bottom,
    // a half otherwise. With cover the spare room is negative, so the same formula decides which
    // part is cut off.
    const double ax = alignment & Qt::AlignLeft ? 0.0 : alignment & Qt::AlignRight ? 1.0 : 0.5;
    const double ay = alignment & Qt::AlignTop ? 0.0 : alignment & Qt::AlignBottom ? 1.0 : 0.5;
    return QRectF(box.x() + (box.width() - out.width()) * ax, box.y() + (box.height() - out.height()) * ay,
                  out.width(), out.height());
}

QWidget *createVexoMediaImageErrorBox(QWidget *parent)
{
    auto *box = new TokenBox(parent); // owned by parent
    auto *icon = new VexoIcon(VexoIcons::assetPath(QStringLiteral("album")), box);
    const auto retint = [box, icon] {
        icon->setSize(vexoIconSize(box).control());
        icon->setColor(vexo::vexo(box).textSecondary);
        box->update();
    };
    // Runs before setContent() so that the icon has its themed size when the box reads its size
    // hint to centre it.
    retint();
    box->setContent(icon);
    VexoThemeScope::follow(box, retint);
    return box;
}

QWidget *createVexoMediaImageLoadingBox(QWidget *parent)
{
    auto *box = new TokenBox(parent); // owned by parent
    auto *spinner = new VexoSpinner(box);
    const auto retint = [box, spinner] {
        spinner->setSize(vexoIconSize(box).control());
        spinner->setColor(vexo::vexo(box).textSecondary);
        box->update();
    };
    retint();
    box->setContent(spinner);
    VexoThemeScope::follow(box, retint);
    return box;
}

VexoMediaImage::VexoMediaImage(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

VexoMediaImage::~VexoMediaImage() = default;

void VexoMediaImage::setSource(Source source)
{
    // Compared before the move below, which overwrites the old source. Other fields, such as
    // localPath, do not count as a change here, yet rebuild() still runs and loads again; it just
    // keeps the known disk path and the fallback choice.
    const bool changed = m_state == State::none || source.url != m_source.url
                         || source.fallbackUrl != m_source.fallbackUrl;
    m_source = std::move(source);
    if (auto name = m_source.fileName)
        setAccessibleName(*name);
    rebuild(changed);
}

void VexoMediaImage::setFit(VexoBoxFit fit)
{
    m_fit = fit;
    update();
}

void VexoMediaImage::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

void VexoMediaImage::setErrorBuilder(ErrorBuilder builder)
{
    m_errorBuilder = std::move(builder);
}

void VexoMediaImage::setLoadingBuilder(LoadingBuilder builder)
{
    m_loadingBuilder = std::move(builder);
}

bool VexoMediaImage::isSvg() const
{
    return isSvgMediaSource(m_source.fileName, m_source.mimeType, m_source.localPath, m_source.url);
}

QString VexoMediaImage::fileNameHint() const
{
    return m_source.fileName.value_or(QStringLiteral("image.jpg"));
}

// A fallback equal to the first URL after trimming is no fallback, since trying it would only
// repeat the failed load.
std::optional<QString> VexoMediaImage::usableFallbackUrl() const
{
    const QString fallback = trimmedOrEmpty(m_source.fallbackUrl);
    if (fallback.isEmpty() || fallback == trimmedOrEmpty(m_source.url))
        return std::nullopt;
    return fallback;
}

QString VexoMediaImage::activeUrl() const
{
    const QString fallback = trimmedOrEmpty(m_source.fallbackUrl);
    if (m_useFallback && !fallback.isEmpty())
        return fallback;
    return trimmedOrEmpty(m_source.url);
}

VexoImageCache *VexoMediaImage::cache() const
{
    return VexoImageCache::of(this);
}

// 160x120 stands in until a raster picture is held. SVGs keep that size too, because rebuild()
// clears the raster image for them.
QSize VexoMediaImage::sizeHint() const
{
    return m_image.isNull() ? QSize(160, 120) : m_image.size();
}

// Repainting and the signal happen only on a real change of state, so a listener is not told twice
// in a row about the same one.
void VexoMediaImage::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    update();
    emit stateChanged(state);
}

// Replaces the overlay covering the whole widget; null just removes it. The new child is
// reparented here, so a builder's widget ends up owned by this one whatever parent it was made
// with.
void VexoMediaImage::showChild(QWidget *child)
{
    if (m_child) {
        // Hidden now: a deferred delete alone would leave it on screen until the event loop runs.
        m_child->hide();
        m_child->deleteLater();
    }
    m_child = child;
    if (child) {
        child->setParent(this);
        child->setGeometry(rect());
        // A child added to a parent that is already visible stays hidden until it is shown
        // explicitly.
        child->show();
    }
}

// The end of the line once no source is left. Both the raster image and the drawing are dropped,
// so nothing old is painted beneath the error view.
void VexoMediaImage::fail(const QString &error)
{
    m_error = error;
    m_image = QImage();
    m_svg.reset();
    setState(State::failed);
    showChild(m_errorBuilder ? m_errorBuilder(this, error) : createVexoMediaImageErrorBox(this));
}

// The generation is raised first, so answers still on their way for the previous load are ignored.
// The order of choice is SVG, local file, then URL. The raster image is deliberately left alone on
// the local and network paths, so the old picture stays up until the new one arrives.
void VexoMediaImage::rebuild(bool sourcesChanged)
{
    ++m_loadGeneration;
    m_error.clear();
    m_svg.reset();
    if (sourcesChanged) {
        m_cachedPath.reset();
        m_useFallback = false;
        m_warmedUrl.clear();
    }
    if (isSvg()) {
        m_image = QImage();
        startSvg();
        return;
    }
    if (!trimmedOrEmpty(m_source.localPath).isEmpty()) {
        startLocalFile();
        return;
    }
    if (trimmedOrEmpty(m_source.url).isEmpty()) {
        m_image = QImage();
        setState(State::defaultError);
        showChild(createVexoMediaImageErrorBox(this));
        return;
    }
    startDiskLookup();
    // A path can be known already when the URLs did not change since the last rebuild; the file is
    // then shown without asking the network first.
    if (m_cachedPath)
        showDiskFile();
    else
        startNetworkImage();
}

// A local file that cannot be decoded is not yet a failure: with a URL present, the disk cache and
// the network are tried next, and only without one does the error view appear.
void VexoMediaImage::startLocalFile()
{
    const QString path = trimmedOrEmpty(m_source.localPath);
    const quint64 generation = m_loadGeneration;
    auto onResult = [this, generation](const VexoImageResult &result) {
        if (generation != m_loadGeneration)
            return;
        if (result.ok()) {
            m_image = result.image;
            showChild(nullptr);
            setState(State::localFile);
            keepLocalCopyForUrl();
            return;
        }
        if (!trimmedOrEmpty(m_source.url).isEmpty()) {
            startDiskLookup();
            startNetworkImage();
            return;
        }
        fail(result.error);
    };
    if (auto *images = cache())
        images->loadFile(path, this, onResult);
    else
        onResult(decodeVexoImageFile(path));
}

void VexoMediaImage::keepLocalCopyForUrl()
{
    VexoImageCache *images = cache();
    const QString url = trimmedOrEmpty(m_source.url);
    const QString path = trimmedOrEmpty(m_source.localPath);
    if (!images || !images->disk() || url.isEmpty() || path.isEmpty())
        return;
    // The same picture under the fallback address shares the file: the cache keys ignore the query.
    QCoro::connect(images->disk()->storeLocalCopy(url, fileNameHint(), path), this, [](const std::optional<QString> &) {});
}

void VexoMediaImage::startDiskLookup()
{
    VexoImageCache *images = cache();
    if (!images || !images->disk())
        return;
    // Two counters guard the answer. The load generation changes with the sources, while the
    // lookup generation also changes when the fallback starts a second lookup under the same
    // sources.
    const quint64 lookup = ++m_lookupGeneration;
    const quint64 generation = m_loadGeneration;
    QStringList candidates{trimmedOrEmpty(m_source.url)};
    if (const auto fallback = usableFallbackUrl())
        candidates.append(*fallback);
    // Candidates in order; only the newest lookup of the current sources may change anything.
    auto step = std::make_shared<std::function<void(int)>>();
    *step = [this, images = QPointer(images), lookup, generation, candidates, weakStep = std::weak_ptr(step)](int index) {
        if (index >= candidates.size() || !images || !images->disk())
            return;
        auto next = weakStep.lock();
        QCoro::connect(images->disk()->cachedPathForUrl(candidates[index], fileNameHint()), this,
                       [this, lookup, generation, index, next](const std::optional<QString> &path) {
                           if (lookup != m_lookupGeneration || generation != m_loadGeneration)
                               return;
                           // The cache's answer is checked against the file system, as the file
                           // may be gone. A miss moves on to the next candidate, and running past
                           // the last one ends the search quietly while the network load goes on.
                           if (path && QFileInfo::exists(*path)) {
                               m_cachedPath = path;
                               showDiskFile();
                               return;
                           }
                           if (next)
                               (*next)(index + 1);
                       });
    };
    (*step)(0);
}

// Loads the file named by m_cachedPath. That path must be reset before turning to the network,
// because onNetworkImage() ignores results while it is set.
void VexoMediaImage::showDiskFile()
{
    const QString path = m_cachedPath.value_or(QString());
    VexoImageCache *images = cache();
    if (!images || !QFileInfo::exists(path)) {
        m_cachedPath.reset();
        startNetworkImage();
        return;
    }
    const quint64 generation = m_loadGeneration;
    images->loadFile(path, this, [this, generation, path](const VexoImageResult &result) {
        // The path is compared as well as the generation, since a fallback switch clears it
        // without raising the generation.
        if (generation != m_loadGeneration || m_cachedPath != path)
            return;
        if (!result.ok()) {
            // A vanished or broken disk copy gives way to the network.
            m_cachedPath.reset();
            startNetworkImage();
            return;
        }
        m_image = result.image;
        showChild(nullptr);
        setState(State::disk);
    });
}

void VexoMediaImage::startNetworkImage()
{
    VexoImageCache *images = cache();
    if (!images) {
        fail(QStringLiteral("no image cache in this window"));
        return;
    }
    // When the state is already loading, for example on the switch to the fallback URL, the
    // overlay is left as it is and only the new request is made.
    if (m_state != State::loading) {
        setState(State::loading);
        // Gapless: a picture already shown stays until the next one is decoded.
        if (m_image.isNull())
            showChild(m_loadingBuilder ? m_loadingBuilder(this) : nullptr);
    }
    const quint64 generation = m_loadGeneration;
    // The URL is captured with the request so that a late answer from the first URL can be told
    // apart once the fallback is active.
    const QString url = activeUrl();
    images->load(VexoStableNetworkImage(url, 1.0), this, [this, generation, url](const VexoImageResult &result) {
        onNetworkImage(generation, url, result.image, result.error);
    });
}

void VexoMediaImage::onNetworkImage(quint64 generation, const QString &url, const QImage &image, const QString &error)
{
    // A disk copy of the current sources, once found, wins over the network.
    if (generation != m_loadGeneration || url != activeUrl() || m_cachedPath)
        return;
    if (!image.isNull()) {
        m_image = image;
        showChild(nullptr);
        setState(m_useFallback ? State::networkFallback : State::network);
        warmDiskCache();
        return;
    }
    // The first URL's failure is not reported to the error builder if a second one remains;
    // m_useFallback limits this to a single switch.
    if (!m_useFallback && usableFallbackUrl()) {
        scheduleFallback();
        return;
    }
    fail(error);
}

// Stores the network picture on disk, then shows it again from there, so the state moves on from
// network to disk. m_warmedUrl keeps this to one request per URL until the sources change.
void VexoMediaImage::warmDiskCache()
{
    VexoImageCache *images = cache();
    const QString url = activeUrl();
    if (!images || !images->disk() || m_warmedUrl == url)
        return;
    m_warmedUrl = url;
    const quint64 generation = m_loadGeneration;
    QCoro::connect(images->disk()->ensureCached(fileNameHint(), url), this,
                   [this, generation](const std::optional<QString> &path) {
                       if (generation != m_loadGeneration || m_cachedPath || !path || !QFileInfo::exists(*path))
                           return;
                       m_cachedPath = path;
                       showDiskFile();
                   });
}

void VexoMediaImage::scheduleFallback()
{
    // m_fallbackScheduled keeps repeated failures from queuing a second timer before the first has
    // run.
    if (m_useFallback || !usableFallbackUrl() || m_fallbackScheduled)
        return;
    m_fallbackScheduled = true;
    showChild(nullptr);
    const quint64 generation = m_loadGeneration;
    // After the current event, never from inside the failing load's report.
    QTimer::singleShot(0, this, [this, generation] {
        m_fallbackScheduled = false;
        // Checked again because the sources may have been replaced between scheduling and this
        // call.
        if (generation != m_loadGeneration || m_useFallback || !usableFallbackUrl())
            return;
        // The key must match the one the first load used: trimmed URL and scale 1.0.
        if (auto *images = cache())
            images->evict(VexoStableNetworkImage(trimmedOrEmpty(m_source.url), 1.0));
        m_useFallback = true;
        // Cleared so that the fallback's network answer is accepted. The new lookup then replaces
        // any older one still running, and both race again as they did for the first URL.
        m_cachedPath.reset();
        startDiskLookup();
        startNetworkImage();
    });
}

void VexoMediaImage::startSvg()
{
    VexoSvgRequest request{.localPath = m_source.localPath, .url = m_source.url};
    request.downloading = [this] {
        setState(State::loading);
        showChild(nullptr);
    };
    // The generation is copied when the request is built, so this turns false as soon as rebuild()
    // runs again.
    request.stillWanted = [this, generation = m_loadGeneration] { return generation == m_loadGeneration; };
    request.done = [this](std::unique_ptr<VexoSvgDrawing> renderer) {
        m_svg = std::move(renderer);
        showChild(nullptr);
        setState(State::svg);
    };
    request.failed = [this](const QString &error) { fail(error); };
    loadVexoSvg(cache(), this, std::move(request));
}

void VexoMediaImage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_child)
        m_child->setGeometry(rect());
}

void VexoMediaImage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::Antialiasing);
    p.setClipRect(rect());
    // SVGs ignore the caller's fit and alignment: they are always contained and centred inside a
    // small padding. While loading, only the white ground is drawn.
    if (isSvg() && (m_state == State::svg || m_state == State::loading)) {
        // Drawings sit on white in every theme: most are made for a white page.
        p.fillRect(rect(), Qt::white);
        if (m_svg) {
            const double pad = vexoSpace(this).inlineTight();
            const QRectF box = QRectF(rect()).adjusted(pad, pad, -pad, -pad);
            m_svg->render(&p, vexoFittedRect(m_svg->defaultSize(), box, VexoBoxFit::contain, Qt::AlignCenter));
        }
        return;
    }
    if (!m_image.isNull()) {
        const QRectF target = vexoFittedRect(m_image.size(), rect(), m_fit, m_alignment);
        // The picture is scaled for the target size and the screen's pixel ratio before drawing,
        // so it stays sharp on high-density displays.
        p.drawImage(target, m_scaled.at(m_image, target.size(), devicePixelRatioF()));
    }
}

} // namespace vexo
