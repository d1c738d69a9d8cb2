/*
 * Loads pictures for one window, decodes them on the thread pool and keeps the decoded images in
 * memory. load() and loadFile() share one path: answer from m_images when the key is there,
 * otherwise queue a waiter in m_waiting and start work if nobody was waiting for that key yet.
 * Decoding ends by storing a good image and calling finish(), which removes the waiters and
 * answers them; a failed download goes straight to finish(). loadBytes() and loadVexoSvg() stay
 * outside this path, so SVG data is neither cached nor shared between callers.
 */
#include "widgets/base/vexo_image_cache.h"

#include "network/http_manager.h"
#include "services/media/chat_image_cache.h"
#include "widgets/base/window_service_lookup.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QImageReader>
#include <QPainter>
#include <QWidget>
#include <QtConcurrent>

namespace vexo {

namespace {

// The constructor names the cache with this and of() searches with it, so both must use the same
// string.
const QString kObjectName = QStringLiteral("vexoImageCache");

VexoImageResult decodeFrom(QImageReader &reader)
{
    // Must be set before read(), which applies the orientation stored in the file.
    reader.setAutoTransform(true);
    VexoImageResult result;
    result.image = reader.read();
    if (result.image.isNull())
        result.error = reader.errorString();
    else if (result.image.depth() == 1)
        // Qt's smooth scaling turns a 1-bit picture's colours into black; scale it as true colour.
        result.image.convertTo(result.image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                              : QImage::Format_RGB32);
    return result;
}

// Size and modification time are part of the key, so an edited file misses the old entry and is
// decoded again; the stale image stays until the cache pushes it out. Example:
// "file:/tmp/a.png:2048:1700000000000".
QString fileKey(const QFileInfo &info)
{
    return QStringLiteral("file:%1:%2:%3")
        .arg(info.absoluteFilePath())
        .arg(info.size())
        .arg(info.lastModified().toMSecsSinceEpoch());
}

} // namespace

QString trimmedOrEmpty(const std::optional<QString> &text)
{
    return text ? text->trimmed() : QString();
}

// The second pattern is the same parameter with its equals sign percent-encoded. Lowering the URL
// first lets "%3D" match as well as "%3d".
bool isOssImageProcessUrl(const QString &url)
{
    if (url.isEmpty())
        return false;
    const QString lower = url.toLower();
    return lower.contains(QLatin1String("x-oss-process=image")) || lower.contains(QLatin1String("x-oss-process%3dimage"));
}

VexoImageResult decodeVexoImageBytes(const QByteArray &bytes)
{
    // The reader does not own its device, so the buffer is declared first and outlives it.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return decodeFrom(reader);
}

VexoImageResult decodeVexoImageFile(const QString &path)
{
    QImageReader reader(path);
    return decodeFrom(reader);
}

QImage bundledVexoPicture(const QString &resourcePath)
{
    if (!resourcePath.endsWith(QLatin1StringView(".svg"), Qt::CaseInsensitive))
        return QImage(resourcePath);
    const std::unique_ptr<VexoSvgDrawing> renderer = vexoSvgFromFile(resourcePath);
    if (!renderer || renderer->defaultSize().isEmpty())
        return {};
    QImage picture(renderer->defaultSize(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage of a given size holds undefined pixels; without the fill they would show
    // through wherever the SVG draws nothing.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    renderer->render(&painter);
    return picture;
}

// Scales down only when both sides shrink. A 200x100 picture at 40x40 logical and dpr 2 has target
// 80x80 and is scaled; a 200x80 one is returned as it is, because 80 is not below 80. The aspect
// ratio is ignored, so logicalSize must already have the wanted proportions.
QImage VexoScaledImage::at(const QImage &image, QSizeF logicalSize, double dpr)
{
    const QSize target = (logicalSize * dpr).toSize();
    if (image.isNull() || target.isEmpty() || target.width() >= image.width() || target.height() >= image.height())
        return image;
    if (m_sourceKey != image.cacheKey() || m_size != target) {
        m_sourceKey = image.cacheKey();
        m_size = target;
        m_scaled = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        m_scaled.setDevicePixelRatio(dpr);
    }
    return m_scaled;
}

// The budget is turned from bytes into kibibytes, at least 1: the default 96 MiB gives a maximum
// cost of 98304.
VexoImageCache::VexoImageCache(QWidget *root, HttpManager *http, std::shared_ptr<ChatImageCache> disk, Options options)
    : QObject(root)
    , m_http(http)
    , m_disk(std::move(disk))
    , m_options(options)
{
    setObjectName(kObjectName);
    // Costs are kibibytes of decoded pixels.
    m_images.setMaxCost(qMax<qint64>(1, m_options.memoryBytes / 1024));
}

VexoImageCache::~VexoImageCache() = default;

VexoImageCache *VexoImageCache::of(const QWidget *widget)
{
    return findWindowService<VexoImageCache>(widget, kObjectName);
}

// Never starts a load. A hit also counts as a use, which keeps the picture longer in the QCache,
// and the returned copy shares its pixels.
std::optional<QImage> VexoImageCache::find(const VexoStableNetworkImage &image) const
{
    if (const QImage *found = m_images.object(image.cacheKey().stableKey()))
        return *found;
    return std::nullopt;
}

// A load already under way is not cancelled and will store the picture again when it ends.
bool VexoImageCache::evict(const VexoStableNetworkImage &image)
{
    return m_images.remove(image.cacheKey().stableKey());
}

// True through both download and decoding, since the entry leaves m_waiting in finish().
bool VexoImageCache::isLoading(const VexoStableNetworkImage &image) const
{
    return m_waiting.contains(image.cacheKey().stableKey());
}

void VexoImageCache::store(const QString &key, const QImage &image)
{
    // The lower bound keeps tiny pictures from costing nothing: 400 bytes would round to 0. A
    // 1000x1000 picture at 4 bytes a pixel costs 3906. One that exceeds the whole budget is not
    // kept, but its waiters still receive it.
    const qint64 cost = qMax<qint64>(1, image.sizeInBytes() / 1024);
    if (cost <= m_images.maxCost())
        m_images.insert(key, new QImage(image), int(std::min<qint64>(cost, INT_MAX)));
}

void VexoImageCache::addWaiter(const QString &key, QObject *receiver, VexoImageCallback done)
{
    m_waiting[key].append(Waiter{receiver, std::move(done)});
}

// An empty key or a picture in memory is answered before load() returns, so done must be ready to
// run inside the call.
void VexoImageCache::load(const VexoStableNetworkImage &image, QObject *receiver, VexoImageCallback done)
{
    const QString key = image.cacheKey().stableKey();
    if (key.isEmpty()) {
        done(VexoImageResult{{}, QStringLiteral("empty url")});
        return;
    }
    if (const QImage *found = m_images.object(key)) {
        done(VexoImageResult{*found, {}});
        return;
    }
    // Read before addWaiter(), which creates the entry and would make every load look started. The
    // waiter must in turn be queued before fetch(), because without an HTTP client fetch() calls
    // finish() at once.
    const bool started = m_waiting.contains(key);
    addWaiter(key, receiver, std::move(done));
    if (!started)
        fetch(key, image.url().trimmed());
}

void VexoImageCache::loadFile(const QString &path, QObject *receiver, VexoImageCallback done)
{
    const QFileInfo info(path);
    // Also false for a directory, which is answered like a missing file.
    if (!info.isFile()) {
        done(VexoImageResult{{}, QStringLiteral("file not found")});
        return;
    }
    const QString key = fileKey(info);
    if (const QImage *found = m_images.object(key)) {
        done(VexoImageResult{*found, {}});
        return;
    }
    const bool started = m_waiting.contains(key);
    addWaiter(key, receiver, std::move(done));
    if (!started)
        decodeInBackground(key, [path] { return decodeVexoImageFile(path); });
}

// Each call makes its own GET, even for a URL already being fetched. Without an HTTP client the
// answer is nullopt, given at once.
void VexoImageCache::loadBytes(const QString &url, QObject *receiver,
                               std::function<void(std::optional<QByteArray>)> done)
{
    if (!m_http) {
        done(std::nullopt);
        return;
    }
    QCoro::connect(plainGet(url.trimmed()), receiver, [done = std::move(done)](HttpResult result) {
        if (result.ok())
            done(result.response->rawBody);
        else
            done(std::nullopt);
    });
}

// Sources are tried in order, and the local error is kept for when no download can follow. An
// unreadable "/tmp/a.svg" without a URL fails with "cannot draw a.svg"; with neither source the
// error is "empty". A processed-variant URL is cleared and so counts as no URL.
void loadVexoSvg(VexoImageCache *cache, QObject *receiver, VexoSvgRequest request)
{
    const QString local = trimmedOrEmpty(request.localPath);
    QString url = trimmedOrEmpty(request.url);
    if (isOssImageProcessUrl(url))
        url.clear();
    QString error;
    if (!local.isEmpty()) {
        QFile file(local);
        if (file.open(QIODevice::ReadOnly)) {
            if (std::unique_ptr<VexoSvgDrawing> renderer = vexoSvgFromData(file.readAll())) {
                request.done(std::move(renderer));
                return;
            }
        }
        error = QStringLiteral("cannot draw ") + QFileInfo(local).fileName();
    }
    if (url.isEmpty()) {
        request.failed(error.isEmpty() ? QStringLiteral("empty") : error);
        return;
    }
    if (!cache) {
        request.failed(error.isEmpty() ? QStringLiteral("no image cache in this window") : error);
        return;
    }
    // Has to run before request is moved into the callback below; url is a separate string and
    // survives that move.
    if (request.downloading)
        request.downloading();
    cache->loadBytes(url, receiver, [request = std::move(request)](const std::optional<QByteArray> &bytes) {
        // A download nobody wants any more ends silently: neither done nor failed runs.
        if (request.stillWanted && !request.stillWanted())
            return;
        if (bytes) {
            if (std::unique_ptr<VexoSvgDrawing> renderer = vexoSvgFromData(*bytes)) {
                request.done(std::move(renderer));
                return;
            }
        }
        request.failed(QStringLiteral("cannot draw the picture"));
    });
}

// Dereferences m_http, so callers check it first. The counter covers loadBytes() as well as
// fetch().
QCoro::Task<HttpResult> VexoImageCache::plainGet(const QString &url)
{
    // A plain GET: no common headers, no session check, the body as bytes under the size cap.
    HttpGetArgs args;
    args.skipCommonHeaders = true;
    HttpOptions options;
    options.responseType = HttpResponseType::bytes;
    options.maxBodyBytes = m_options.maxDownloadBytes;
    args.options = options;
    ++m_networkRequests;
    return m_http->get(url, std::move(args));
}

// key and url are taken by value because the coroutine outlives the caller's strings once it
// suspends.
QCoro::Task<void> VexoImageCache::fetch(QString key, QString url)
{
    QPointer<VexoImageCache> self(this);
    if (!m_http) {
        finish(key, VexoImageResult{{}, QStringLiteral("no HTTP client")});
        co_return;
    }
    const HttpResult result = co_await plainGet(url);
    // The window may have closed during the download; no member may be touched before this check.
    if (!self)
        co_return;
    if (!result.ok()) {
        finish(key, VexoImageResult{{}, result.error ? result.error->describe() : QStringLiteral("download failed")});
        co_return;
    }
    const QByteArray bytes = result.response->rawBody;
    decodeInBackground(key, [bytes] { return decodeVexoImageBytes(bytes); });
}

// decode runs on a pool thread and must not touch the cache. The finished handler runs on the
// cache's own thread, so m_images and m_waiting need no lock.
void VexoImageCache::decodeInBackground(QString key, std::function<VexoImageResult()> decode)
{
    auto *watcher = new QFutureWatcher<VexoImageResult>(this); // deleted once it reported
    connect(watcher, &QFutureWatcher<VexoImageResult>::finished, this, [this, watcher, key] {
        const VexoImageResult result = watcher->result();
        watcher->deleteLater();
        // Failures are not stored, so the next load of the same key tries again. Storing comes
        // before finish() so that a waiter asking again can already hit memory.
        if (result.ok())
            store(key, result.image);
        finish(key, result);
    });
    // Set after connecting, so that a quick decode cannot finish unnoticed.
    watcher->setFuture(QtConcurrent::run(std::move(decode)));
}

void VexoImageCache::finish(const QString &key, const VexoImageResult &result)
{
    // The list is taken out first: a callback may call load() for the same key and change
    // m_waiting without disturbing this loop.
    const QList<Waiter> waiters = m_waiting.take(key);
    for (const Waiter &waiter : waiters) {
        // Tested per waiter, since an earlier callback may have destroyed a later receiver. A null
        // receiver is never answered here.
        if (waiter.receiver)
            waiter.done(result);
    }
}

} // namespace vexo
