#pragma once

#include "theme/vexo_colors.h"

#include <QImage>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QSize>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vexo {

class VexoImageCache;
struct VexoImageResult;
class VexoSpinner;
class ImagePreviewCloseButton;

// One picture of the viewer.
struct ImagePreviewItem
{
    std::optional<QString> url;
    std::optional<QString> localPath;
    std::optional<QString> mimeType;
    std::optional<QString> fileName;
    std::optional<qint64> size; // expected bytes, for the disk cache's room

    [[nodiscard]] bool isSvg() const;
};

// A page's zoom range; scale 1.0 shows one image pixel per logical pixel.
struct ImagePreviewScales
{
    double initial = 1.0;
    double minimum = 1.0;
    double maximum = 3.0;

    bool operator==(const ImagePreviewScales &) const = default;
};

// Fits a picture larger than the view, shows a smaller one at its own size, never enlarges.
[[nodiscard]] double previewInitialScale(QSizeF view, QSize pixelSize);
// A raster page: from its pixel size when known, else from the contained fit of childSize.
[[nodiscard]] ImagePreviewScales resolveRasterPreviewScales(QSizeF view, std::optional<QSize> pixelSize,
                                                            QSizeF childSize);
// A page holding a child of childSize (SVG drawing, spinner, fallback); minimumIsContained for the
// spinner and fallback pages, which are never shrunk.
[[nodiscard]] ImagePreviewScales resolveChildPreviewScales(QSizeF view, QSizeF childSize, bool minimumIsContained);
[[nodiscard]] int clampPreviewIndex(int index, int count);

// The full-window viewer for one picture or a row of them: pages horizontally, zooms with the
// wheel, a pinch or the keyboard (+, -, 0), pans by dragging, closes with Esc or its close
// button. An overlay child of the window, drawn in the dark colours of the current style.
// UI thread only.
class ImagePreview : public QWidget
{
    Q_OBJECT

public:
    enum class PageKind { spinner, picture, svg, fallback };
    Q_ENUM(PageKind)

    static constexpr int kFadeInMs = 250;
    static constexpr int kFadeOutMs = 200;
    static constexpr QSize kSvgChildSize{800, 800};

    // Opens over context's window; the preview deletes itself once closed.
    static ImagePreview *show(QWidget *context, std::optional<QString> url, std::optional<QString> fileName = {},
                              std::optional<QString> localPath = {}, std::optional<QString> mimeType = {});
    // items must not be empty; initialIndex is clamped into range.
    static ImagePreview *showList(QWidget *context, QList<ImagePreviewItem> items, int initialIndex = 0);

    ~ImagePreview() override;

    [[nodiscard]] int count() const { return int(m_items.size()); }
    [[nodiscard]] int currentIndex() const { return m_current; }
    [[nodiscard]] const ImagePreviewItem &item(int index) const { return m_items[index]; }
    [[nodiscard]] PageKind pageKind(int index) const;
    [[nodiscard]] std::optional<QSize> pixelSize(int index) const;
    [[nodiscard]] bool hasProvider(int index) const;
    // The counter text ("2 / 5"); empty for a single picture.
    [[nodiscard]] QString counterText() const;

    [[nodiscard]] ImagePreviewScales scales(int index) const;
    [[nodiscard]] double scale() const;
    [[nodiscard]] QPointF panOffset() const;
    // Zoom of the current page, clamped to its range, keeping anchor (a point of the view) still.
    void setScale(double scale, std::optional<QPointF> anchor = std::nullopt);
    void zoomBy(double factor, std::optional<QPointF> anchor = std::nullopt);
    void panBy(QPointF delta);
    void goToPage(int index);
    void nextPage() { goToPage(m_current + 1); }
    void previousPage() { goToPage(m_current - 1); }

    // Fades out, then emits closed() and deletes itself.
    void dismiss();
    [[nodiscard]] bool isClosing() const { return m_closing; }
    [[nodiscard]] const VexoColors &colors() const { return m_colors; }

signals:
    void currentIndexChanged(int index);
    void closed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Tab moves between the viewer and its close button, never to the page underneath.
    bool focusNextPrevChild(bool next) override;

private:
    struct Page;

    ImagePreview(QWidget *window, QList<ImagePreviewItem> items, int initialIndex);

    [[nodiscard]] VexoImageCache *cache() const;
    [[nodiscard]] QSizeF viewSize() const { return QSizeF(size()); }
    [[nodiscard]] QSizeF childSize(int index) const;
    void resolveAllRasterProviders(int from);
    void resolveRasterProvider(int index, std::function<void()> done);
    void setFileProvider(int index, const QString &path);
    void setNetworkProvider(int index, const QString &url, std::function<void()> done);
    void takeImage(int index, const VexoImageResult &result);
    void ensurePageContent(int index);
    void ensureSvg(int index);
    void resetZoom(int index);
    void clampPan(int index);
    void syncChrome();
    void startFade(double to, int durationMs);
    void paintPage(QPainter &p, int index, double shiftX);
    void paintFallback(QPainter &p, const QRectF &view);
    [[nodiscard]] QRectF contentRect(int index) const;

    QList<ImagePreviewItem> m_items;
    std::vector<std::unique_ptr<Page>> m_pages;
    int m_current = 0;
    VexoColors m_colors;
    QVariantAnimation m_fade;
    double m_opacity = 0.0;
    bool m_closing = false;
    bool m_providersRequested = false;
    ImagePreviewCloseButton *m_closeButton;
    QPointer<QWidget> m_previousFocus; // gets the focus back once the viewer closes
    VexoSpinner *m_spinner;
    // Dragging: panning a zoomed picture, or swiping between pages.
    std::optional<QPointF> m_dragStart;
    QPointF m_dragLast;
    bool m_swiping = false;
    double m_swipeShift = 0.0;
};

} // namespace vexo
