/*
 * Sizes, places, shows and raises the window whose id the window manager reports as current. The
 * free functions work out the geometry in floating point and touch no window; the facade's methods
 * feed them screen areas and window bounds, and round the results for the manager. A fit request
 * first becomes display options, which affect the window only once they are passed to
 * waitUntilReadyToShow. The facade holds nothing but the manager reference and asks for the
 * current id again on each call.
 */
#include "services/core/vexo_desktop_window_facade.h"

#include "platform/engine/engine_api.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace vexo {

namespace {

QSizeF clampSize(const QSizeF &size, const QSizeF &lo, const QSizeF &hi)
{
    // std::clamp is undefined when its lower bound exceeds its upper one, so the upper bound is
    // raised to the lower: with lo 800 and hi 600 the width becomes 800, and the minimum wins.
    return {std::clamp(size.width(), lo.width(), std::max(lo.width(), hi.width())),
            std::clamp(size.height(), lo.height(), std::max(lo.height(), hi.height()))};
}

double clampAxis(double value, double lo, double length, double extent)
{
    // A window longer than the area is pinned to the area's start. Clamping it would give crossed
    // bounds: an extent of 1200 in a length of 1000 from 0 puts the upper bound at -200.
    if (extent > length)
        return lo;
    // The upper bound is the last start at which the whole extent fits: 800 wide in 0 to 1920
    // allows at most 1120, so a left edge of 1500 moves to 1120.
    return std::clamp(value, lo, lo + length - extent);
}

QSize rounded(const QSizeF &size)
{
    return {static_cast<int>(std::lround(size.width())), static_cast<int>(std::lround(size.height()))};
}

} // namespace

VexoDesktopWindowSizes resolveWindowSizesForScreen(const QSizeF &maximum, const QSizeF &minimum, const QSizeF &size,
                                                   const QSizeF &screen, double fitFactor)
{
    const double f = std::clamp(fitFactor, 0.5, 1.0);
    const double w = screen.width() * f;
    const double h = screen.height() * f;
    // The negated comparisons also catch NaN. With no usable screen, or when the maximum already
    // fits, both limits stay as given and only the size is clamped between them.
    if (!(w > 0) || !(h > 0) || (maximum.width() <= w && maximum.height() <= h))
        return {maximum, minimum, clampSize(size, minimum, maximum)};
    // Taking the smaller ratio makes both axes fit and keeps the proportions: a 1200x900 maximum
    // on 1000x600 has ratios 0.83 and 0.67, so it becomes 800x600.
    const double s = std::min(w / maximum.width(), h / maximum.height());
    const QSizeF newMax = maximum * s;
    const QSizeF newMin(std::min(minimum.width(), newMax.width()), std::min(minimum.height(), newMax.height()));
    // In the same example a 1000x700 size scales to about 667x467; a 900x500 minimum, cut to
    // 800x500, then lifts it to 800x500.
    return {newMax, newMin, clampSize(size * s, newMin, newMax)};
}

std::optional<QPointF> positionInsideWorkArea(const QRectF &workArea, const QRectF &bounds)
{
    if (!(workArea.width() > 0) || !(workArea.height() > 0))
        return std::nullopt;
    const double left = clampAxis(bounds.left(), workArea.left(), workArea.width(), bounds.width());
    const double top = clampAxis(bounds.top(), workArea.top(), workArea.height(), bounds.height());
    if (std::abs(left - bounds.left()) <= 0.5 && std::abs(top - bounds.top()) <= 0.5)
        return std::nullopt;
    return QPointF(left, top);
}

qint64 VexoDesktopWindowFacade::current() const
{
    return m_windows.currentWindowId();
}

QSizeF VexoDesktopWindowFacade::primaryWorkAreaSize() const
{
    const QRect work = m_windows.primaryWorkArea();
    if (work.width() > 0 && work.height() > 0)
        return work.size();
    return m_windows.primaryScreenGeometry().size();
}

VexoDesktopWindowDisplayOptions VexoDesktopWindowFacade::fitDisplayOptionsToPrimaryScreen(const FitRequest &r) const
{
    const auto sizes =
        resolveWindowSizesForScreen(r.maximumSize, r.minimumSize, r.size, primaryWorkAreaSize(), r.workAreaFitFactor);
    VexoDesktopWindowDisplayOptions options;
    options.size = sizes.size;
    options.minimumSize = sizes.minimum;
    // Without the lock the maximum still shapes the size above, but the window gets no upper limit
    // from it.
    if (r.lockMaximumSize)
        options.maximumSize = sizes.maximum;
    options.title = r.title;
    options.backgroundColor = r.backgroundColor;
    return options;
}

void VexoDesktopWindowFacade::waitUntilReadyToShow(const VexoDesktopWindowDisplayOptions &options,
                                                   const std::function<void()> &onReady)
{
    const qint64 id = current();
    const QSize size = rounded(options.size);
    // The limits are set before the bounds, so the new size is applied under the new limits and
    // not under earlier ones.
    m_windows.setMinimumSize(id, rounded(options.minimumSize));
    // QSize() is the invalid size, -1 by -1, and stands here for options that carry no maximum.
    m_windows.setMaximumSize(id, options.maximumSize ? rounded(*options.maximumSize) : QSize());
    // The whole rectangle is needed here, not just its size, because a work area need not start at
    // 0,0, for example beside a docked taskbar.
    QRect area = m_windows.primaryWorkArea();
    if (area.width() <= 0 || area.height() <= 0)
        area = m_windows.primaryScreenGeometry();
    QRect bounds(QPoint(), size);
    // Moves the rectangle without resizing it: 800x600 in a 1920x1040 area at 0,0 ends up at
    // 560,220.
    bounds.moveCenter(area.center());
    m_windows.setBounds(id, bounds);
    if (!options.title.isEmpty())
        m_windows.setTitle(id, options.title);
    // Runs before this method returns. Nothing above shows the window, so that is left to the
    // callback.
    if (onReady)
        onReady();
}

void VexoDesktopWindowFacade::ensureCurrentWindowInPrimaryWorkArea()
{
    const qint64 id = current();
    const QRect bounds = m_windows.bounds(id);
    // A null rectangle has zero width and height, so there is no window extent to place.
    if (bounds.isNull())
        return;
    // Unlike the sizing above, this does not fall back to the full screen: an unusable work area
    // leaves the window where it is.
    if (const auto target = positionInsideWorkArea(m_windows.primaryWorkArea(), bounds))
        m_windows.setPosition(id, target->toPoint());
}

bool VexoDesktopWindowFacade::showCurrentWindow()
{
    return m_windows.show(current());
}

bool VexoDesktopWindowFacade::focusCurrentWindow()
{
    return m_windows.focus(current());
}

bool VexoDesktopWindowFacade::closeCurrentWindow()
{
    return m_windows.close(current());
}

bool VexoDesktopWindowFacade::setPreventClose(bool prevent)
{
    return m_windows.setPreventClose(current(), prevent);
}

bool VexoDesktopWindowFacade::setCurrentWindowTitle(const QString &title)
{
    return m_windows.setTitle(current(), title);
}

bool VexoDesktopWindowFacade::setCloseListener(std::function<void()> listener)
{
    return m_windows.setCloseListener(current(), std::move(listener));
}

void VexoDesktopWindowFacade::bringCurrentWindowToFront()
{
    // The id is read once, so the delayed call below acts on this same window.
    const qint64 id = current();
    try {
        if (m_windows.isMinimized(id))
            m_windows.restore(id);
        m_windows.show(id);
        m_windows.focus(id);
        m_windows.setAlwaysOnTop(id, true);
        m_windows.focus(id);
        // The manager outlives its engine's event loop; the id stays valid or the call does nothing.
        engine::WindowManager *windows = &m_windows;
        // The window stays on top for about 80 ms and then returns to normal stacking. The lambda
        // copies the manager pointer and the id instead of capturing this, so the facade may be
        // destroyed before it fires.
        QTimer::singleShot(80, [windows, id] { windows->setAlwaysOnTop(id, false); });
    } catch (const std::exception &e) {
        qWarning("[VexoDesktopWindowFacade] bringCurrentWindowToFront failed: %s\n", e.what());
    }
}

} // namespace vexo
