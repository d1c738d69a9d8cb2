#pragma once

#include "theme/design_style/vexo_style_media.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace vexo {

// Fetches a network background into the disk cache: done gets the local path, or none on failure.
// The app hands in the theme background cache service; without one the picture is not shown.
using VexoBackgroundFetcher = std::function<void(const QString &suggestedName, const QString &url, QObject *context,
                                                 std::function<void(std::optional<QString>)> done)>;

// Lays a page over the canvas colour and, where the style has one, its background picture at the
// style's opacity. Pages inside use vexoCanvasBackgroundOverlayColor so the picture shows through.
class VexoCanvasBackground : public QWidget
{
    Q_OBJECT

public:
    explicit VexoCanvasBackground(QWidget *parent = nullptr, VexoBackgroundFetcher fetcher = {});

    // Takes ownership of child and stretches it over the whole area.
    void setChild(QWidget *child);
    [[nodiscard]] QWidget *child() const { return m_child; }

    // The picture currently shown (null while none is, or a download is pending).
    [[nodiscard]] const QImage &picture() const { return m_picture; }
    [[nodiscard]] const VexoStyleMedia &media() const { return m_media; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void syncMedia();
    void showFile(const QString &path);

    VexoBackgroundFetcher m_fetcher;
    QPointer<QWidget> m_child;
    VexoStyleMedia m_media;
    QImage m_picture;
    QPixmap m_scaled; // the picture fitted to the current size, made once per size
    quint64 m_generation = 0;
};

} // namespace vexo
