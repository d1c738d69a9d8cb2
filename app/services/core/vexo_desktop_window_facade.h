#pragma once

#include <QPoint>
#include <QRect>
#include <QSizeF>
#include <QString>

#include <functional>
#include <optional>

namespace vexo::engine {
class WindowManager;
}

namespace vexo {

// What fitting produced, consumed when the window is ready to show.
struct VexoDesktopWindowDisplayOptions
{
    QSizeF size;
    QSizeF minimumSize;
    std::optional<QSizeF> maximumSize; // only when the maximum is locked
    QString title;
    std::optional<quint32> backgroundColor; // 0xAARRGGBB; widget-free code holds no QColor
};

struct VexoDesktopWindowSizes
{
    QSizeF maximum;
    QSizeF minimum;
    QSizeF size;
};

// Scales the maximum (and with it the size) down when it does not fit `fitFactor` of the screen; the
// minimum only shrinks to the scaled maximum. The factor is clamped to [0.5, 1.0].
[[nodiscard]] VexoDesktopWindowSizes resolveWindowSizesForScreen(const QSizeF &maximum, const QSizeF &minimum,
                                                                 const QSizeF &size, const QSizeF &screen,
                                                                 double fitFactor);

// Where a window must move to lie inside the work area, without resizing; none when it is already
// there (within half a pixel) or the area is unusable.
[[nodiscard]] std::optional<QPointF> positionInsideWorkArea(const QRectF &workArea, const QRectF &bounds);

// The current window's operations over the engine's window manager. Everything acts on the window of
// the engine the manager was handed to.
class VexoDesktopWindowFacade
{
public:
    explicit VexoDesktopWindowFacade(engine::WindowManager &windows) : m_windows(windows) {}

    struct FitRequest
    {
        QSizeF maximumSize;
        QSizeF minimumSize;
        QSizeF size;
        QString title;
        std::optional<quint32> backgroundColor; // 0xAARRGGBB
        bool lockMaximumSize = true;
        double workAreaFitFactor = 1.0;
    };

    // The primary display's work area size when usable, else its full size.
    [[nodiscard]] QSizeF primaryWorkAreaSize() const;
    [[nodiscard]] VexoDesktopWindowDisplayOptions fitDisplayOptionsToPrimaryScreen(const FitRequest &request) const;
    // Applies the options (size centred on the work area, limits, title) and then runs onReady.
    void waitUntilReadyToShow(const VexoDesktopWindowDisplayOptions &options, const std::function<void()> &onReady);

    void ensureCurrentWindowInPrimaryWorkArea();
    bool showCurrentWindow();
    bool focusCurrentWindow();
    bool closeCurrentWindow();
    bool setPreventClose(bool prevent);
    bool setCurrentWindowTitle(const QString &title);
    // Restore, show, focus, briefly on top; failures are logged, never passed on.
    void bringCurrentWindowToFront();
    // The window's close-button listener while close is prevented; an empty listener removes it.
    bool setCloseListener(std::function<void()> listener);

private:
    [[nodiscard]] qint64 current() const;

    engine::WindowManager &m_windows;
};

} // namespace vexo
