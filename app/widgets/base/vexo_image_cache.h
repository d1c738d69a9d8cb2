#pragma once

#include "theme/vexo_svg_drawing.h"
#include "widgets/base/vexo_stable_network_image.h"

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace vexo {

class ChatImageCache;
class HttpManager;
struct HttpResult;

struct VexoImageResult
{
    QImage image;
    QString error; // why there is no image

    [[nodiscard]] bool ok() const { return !image.isNull(); }
};
using VexoImageCallback = std::function<void(const VexoImageResult &)>;

// A picture's path or URL without surrounding blanks; empty when there is none.
[[nodiscard]] QString trimmedOrEmpty(const std::optional<QString> &text);
// True when the URL asks the object store for a processed (raster) variant.
[[nodiscard]] bool isOssImageProcessUrl(const QString &url);

// Decodes a picture with Qt's image codecs (orientation applied). Safe on any thread.
[[nodiscard]] VexoImageResult decodeVexoImageBytes(const QByteArray &bytes);
[[nodiscard]] VexoImageResult decodeVexoImageFile(const QString &path);
// One of the app's bundled pictures (a resource path), an SVG drawn at its own size; null when it
// cannot be read. UI thread (SVG drawing).
[[nodiscard]] QImage bundledVexoPicture(const QString &resourcePath);

// The last downscaled copy of one picture, so repaints at an unchanged size do not resample it.
class VexoScaledImage
{
public:
    // The picture at logicalSize (device pixels from dpr), smoothly downscaled when that is smaller
    // than the picture; the picture itself otherwise.
    [[nodiscard]] QImage at(const QImage &image, QSizeF logicalSize, double dpr);

private:
    qint64 m_sourceKey = 0;
    QSize m_size;
    QImage m_scaled;
};

// A window's decoded pictures and the services its image components load through: the window's
// HTTP client and the chat image disk cache. It hangs off the window's root widget; components
// find it through their parents. Network pictures are filed by VexoStableNetworkImage, local files
// by path, size and modification time. UI thread only; decoding runs on the thread pool.
class VexoImageCache : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        qint64 memoryBytes = 96LL << 20;       // decoded pixels kept
        qint64 maxDownloadBytes = 50LL << 20;  // a network picture larger than this is cut off
    };

    // root owns the cache; http must outlive it.
    VexoImageCache(QWidget *root, HttpManager *http, std::shared_ptr<ChatImageCache> disk, Options options);
    VexoImageCache(QWidget *root, HttpManager *http, std::shared_ptr<ChatImageCache> disk)
        : VexoImageCache(root, http, std::move(disk), Options{})
    {
    }
    ~VexoImageCache() override;

    // The cache at or above widget; none when no ancestor carries one.
    [[nodiscard]] static VexoImageCache *of(const QWidget *widget);

    [[nodiscard]] HttpManager *http() const { return m_http; }
    [[nodiscard]] const std::shared_ptr<ChatImageCache> &disk() const { return m_disk; }

    [[nodiscard]] std::optional<QImage> find(const VexoStableNetworkImage &image) const;
    // Drops the decoded picture; true when there was one.
    bool evict(const VexoStableNetworkImage &image);
    [[nodiscard]] bool isLoading(const VexoStableNetworkImage &image) const;

    // The picture: from memory at once, else by one plain GET shared by every caller of the same
    // key. done runs on the UI thread, and only while receiver lives.
    void load(const VexoStableNetworkImage &image, QObject *receiver, VexoImageCallback done);
    // A local file, decoded off the UI thread and kept like a network picture.
    void loadFile(const QString &path, QObject *receiver, VexoImageCallback done);
    // The raw bytes of a URL (SVG drawings), by a plain GET.
    void loadBytes(const QString &url, QObject *receiver, std::function<void(std::optional<QByteArray>)> done);

    // Network requests started so far (each shared by its waiters).
    [[nodiscard]] int networkRequests() const { return m_networkRequests; }

private:
    struct Waiter
    {
        QPointer<QObject> receiver;
        VexoImageCallback done;
    };

    void addWaiter(const QString &key, QObject *receiver, VexoImageCallback done);
    QCoro::Task<HttpResult> plainGet(const QString &url);
    QCoro::Task<void> fetch(QString key, QString url);
    void decodeInBackground(QString key, std::function<VexoImageResult()> decode);
    void finish(const QString &key, const VexoImageResult &result);
    void store(const QString &key, const QImage &image);

    HttpManager *m_http;
    std::shared_ptr<ChatImageCache> m_disk;
    Options m_options;
    QCache<QString, QImage> m_images;
    QHash<QString, QList<Waiter>> m_waiting;
    int m_networkRequests = 0;
};

// One SVG drawing to load: the local file first, then the URL by the cache's plain GET. A URL asking
// for a processed variant is never fetched (that variant is a raster, not the drawing).
struct VexoSvgRequest
{
    std::optional<QString> localPath;
    std::optional<QString> url;
    std::function<void()> downloading;  // just before the GET starts; may be empty
    std::function<bool()> stillWanted;  // asked before a download's result is reported; may be empty
    std::function<void(std::unique_ptr<VexoSvgDrawing>)> done; // a valid drawing
    std::function<void(const QString &error)> failed;
};
// A local file or a missing source is answered at once; a download later, only while receiver lives.
// cache may be null: then only the local file is tried.
void loadVexoSvg(VexoImageCache *cache, QObject *receiver, VexoSvgRequest request);

} // namespace vexo
