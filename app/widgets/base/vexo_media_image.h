#pragma once

#include "widgets/base/vexo_image_cache.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include "services/media/chat_media_kind.h"

#include <memory>
#include <optional>


namespace vexo {

struct VexoChatImageUrls
{
    std::optional<QString> name;
    std::optional<QString> mimeType;
    std::optional<QString> url;
    std::optional<QString> thumbUrl;
    std::optional<QString> localPath;
};
// The URL the image preview opens: the full picture first. None for an SVG without a plain URL.
[[nodiscard]] std::optional<QString> resolveChatImagePreviewUrl(const VexoChatImageUrls &picture);
// The URL shown inline: the thumbnail first. None for an SVG without a plain URL.
[[nodiscard]] std::optional<QString> resolveChatImageNetworkUrl(const VexoChatImageUrls &picture);

enum class VexoBoxFit { contain, cover, fill, fitWidth, fitHeight, none, scaleDown };
// Where a picture of imageSize lands in box for fit and alignment (it may overflow the box).
[[nodiscard]] QRectF vexoFittedRect(QSizeF imageSize, const QRectF &box, VexoBoxFit fit,
                                    Qt::Alignment alignment = Qt::AlignCenter);

// The box shown for a raster picture without any source: backgroundSubtle with the album icon.
[[nodiscard]] QWidget *createVexoMediaImageErrorBox(QWidget *parent);
// A token-painted placeholder for the loading builder: backgroundSubtle with a spinner.
[[nodiscard]] QWidget *createVexoMediaImageLoadingBox(QWidget *parent);

// One picture of a chat message, an attachment or an AI reply, from a local file, a network URL
// with an optional second URL, or an SVG drawing. Network pictures come through the window's
// memory image cache and the chat image disk cache (copied there after the first frame); when the
// first URL fails the component switches once to the second. UI thread only.
class VexoMediaImage : public QWidget
{
    Q_OBJECT

public:
    using ErrorBuilder = std::function<QWidget *(QWidget *parent, const QString &error)>;
    using LoadingBuilder = std::function<QWidget *(QWidget *parent)>;

    struct Source
    {
        std::optional<QString> url;
        std::optional<QString> fallbackUrl;
        std::optional<QString> localPath;
        std::optional<QString> mimeType;
        std::optional<QString> fileName;
    };

    enum class State {
        none,           // nothing set yet
        defaultError,   // a raster picture without local path and URL
        loading,        // waiting for the first picture
        localFile,
        network,        // from the first URL
        networkFallback,
        disk,           // from the chat image disk cache
        svg,
        failed,         // the caller's error view
    };
    Q_ENUM(State)

    explicit VexoMediaImage(QWidget *parent = nullptr);
    ~VexoMediaImage() override;

    // Options compared as given: a change of url or fallbackUrl starts over.
    void setSource(Source source);
    void setFit(VexoBoxFit fit);
    void setAlignment(Qt::Alignment alignment);
    // Called with the error when a source fails and nothing else is left; the default error box
    // when none is set.
    void setErrorBuilder(ErrorBuilder builder);
    // Shown while a network picture has no frame yet; nothing when none is set.
    void setLoadingBuilder(LoadingBuilder builder);

    [[nodiscard]] const Source &source() const { return m_source; }
    [[nodiscard]] State state() const { return m_state; }
    [[nodiscard]] bool usesFallback() const { return m_useFallback; }
    [[nodiscard]] const std::optional<QString> &cachedPath() const { return m_cachedPath; }
    // The URL the network picture comes from now.
    [[nodiscard]] QString activeUrl() const;
    [[nodiscard]] std::optional<QString> usableFallbackUrl() const;
    [[nodiscard]] const QImage &shownImage() const { return m_image; }
    [[nodiscard]] QString lastError() const { return m_error; }
    [[nodiscard]] bool isSvg() const;

    [[nodiscard]] QSize sizeHint() const override;

signals:
    void stateChanged(vexo::VexoMediaImage::State state);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    [[nodiscard]] QString fileNameHint() const;
    [[nodiscard]] VexoImageCache *cache() const;
    void rebuild(bool sourcesChanged);
    void setState(State state);
    void showChild(QWidget *child);
    void fail(const QString &error);

    void startLocalFile();
    void startNetworkImage();
    void startDiskLookup();
    // A shown local picture that also has an address becomes that address's cached copy.
    void keepLocalCopyForUrl();
    void showDiskFile();
    void onNetworkImage(quint64 generation, const QString &url, const QImage &image, const QString &error);
    void warmDiskCache();
    void scheduleFallback();

    void startSvg();

    Source m_source;
    VexoBoxFit m_fit = VexoBoxFit::contain;
    Qt::Alignment m_alignment = Qt::AlignCenter;
    ErrorBuilder m_errorBuilder;
    LoadingBuilder m_loadingBuilder;

    State m_state = State::none;
    std::optional<QString> m_cachedPath;
    quint64 m_lookupGeneration = 0;
    quint64 m_loadGeneration = 0; // raised whenever what is shown must start over
    bool m_useFallback = false;
    bool m_fallbackScheduled = false;
    QString m_warmedUrl;
    QImage m_image;
    VexoScaledImage m_scaled;
    std::unique_ptr<VexoSvgDrawing> m_svg;
    QString m_error;
    QPointer<QWidget> m_child;
};

} // namespace vexo
