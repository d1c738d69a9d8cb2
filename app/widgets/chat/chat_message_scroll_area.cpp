#include "widgets/chat/chat_message_scroll_area.h"

#include "widgets/base/vexo_canvas_under.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>

namespace vexo {

namespace {

// How long after the last wheel step the user counts as having let go.
constexpr int kWheelIdleMs = 180;

} // namespace

ChatMessageScrollArea::ChatMessageScrollArea(QWidget *parent)
    : QScrollArea(parent)
{
    setObjectName(QStringLiteral("chat-message-scroll"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    viewport()->setAutoFillBackground(false);
    m_content = new QWidget(this);
    m_row = new QHBoxLayout(m_content);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_inner = new QWidget(m_content);
    m_inner->setAttribute(Qt::WA_StaticContents); // paints nothing; its rows stand from its top
    m_column = new QVBoxLayout(m_inner);
    m_column->setContentsMargins(0, 0, 0, 16);
    m_column->setSpacing(0);
    m_column->setAlignment(Qt::AlignTop);
    m_row->addWidget(m_inner);
    setWidget(m_content);
    // setWidget turns the content's fill on, which would paint the light application palette
    // under the messages; the page's own background must show through in every style.
    m_content->setAutoFillBackground(false);
    m_content->installEventFilter(this);

    m_wheelIdle = new QTimer(this);
    m_wheelIdle->setSingleShot(true);
    m_wheelIdle->setInterval(kWheelIdleMs);
    connect(m_wheelIdle, &QTimer::timeout, this, [this] { emit userScrolled(true); });

    QScrollBar *bar = verticalScrollBar();
    connect(bar, &QScrollBar::rangeChanged, this, &ChatMessageScrollArea::onRangeChanged);
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) {
        m_pixels = bar->maximum() - value;
        // Keeping the distance while the content grows is no scroll of the reader's.
        if (!m_keepingDistance)
            emit offsetChanged();
    });
    connect(bar, &QScrollBar::sliderPressed, this, [this] {
        m_dragging = true;
        emit userScrolled(false);
    });
    connect(bar, &QScrollBar::sliderReleased, this, [this] {
        m_dragging = false;
        emit userScrolled(true);
    });
}

bool ChatMessageScrollArea::isAttached() const
{
    return isVisible();
}

double ChatMessageScrollArea::pixels() const
{
    const QScrollBar *bar = verticalScrollBar();
    return bar->maximum() - bar->value();
}

double ChatMessageScrollArea::maxExtent() const
{
    return verticalScrollBar()->maximum();
}

bool ChatMessageScrollArea::isUserScrolling() const
{
    return m_dragging || m_wheelIdle->isActive();
}

void ChatMessageScrollArea::jumpTo(double pixels)
{
    if (m_animation)
        m_animation->stop();
    QScrollBar *bar = verticalScrollBar();
    const int target = bar->maximum() - int(std::clamp(pixels, 0.0, double(bar->maximum())));
    m_pixels = bar->maximum() - target;
    bar->setValue(target);
}

void ChatMessageScrollArea::animateTo(double pixels, int durationMs, std::function<void()> done)
{
    if (m_animation)
        m_animation->stop();
    auto *animation = new QVariantAnimation(this); // deletes itself when it stops
    m_animation = animation;
    animation->setStartValue(this->pixels());
    animation->setEndValue(pixels);
    animation->setDuration(durationMs);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        QScrollBar *bar = verticalScrollBar();
        bar->setValue(bar->maximum() - int(value.toDouble()));
    });
    // Deleted whenever it stops, at its end or cut short by a jump.
    connect(animation, &QObject::destroyed, this, [done = std::move(done)] {
        if (done)
            done();
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void ChatMessageScrollArea::keepShownOver(double delta)
{
    m_pixels = std::max(0.0, m_pixels + delta);
}

void ChatMessageScrollArea::setPaintsCanvas(bool paints)
{
    if (m_paintsCanvas == paints)
        return;
    m_paintsCanvas = paints;
    syncCanvas();
}

void ChatMessageScrollArea::syncCanvas()
{
    vexoWatchCanvasSource(*this, m_canvasSource, m_paintsCanvas ? vexoCanvasSourceOf(*this) : nullptr);
    const QColor canvas = m_paintsCanvas ? vexoOpaqueCanvasUnder(*this) : QColor();
    if (canvas == m_canvas)
        return;
    m_canvas = canvas;
    const bool opaque = canvas.isValid();
    // An opaque content is moved by copying its pixels; static, a content that grows at its end
    // paints only what it added (its rows stand from its top and paint themselves when they move).
    // It paints the colour itself (below): a palette of its own is set back by the style's polish.
    m_content->setAttribute(Qt::WA_OpaquePaintEvent, opaque);
    m_content->setAttribute(Qt::WA_StaticContents, opaque);
    m_content->update();
}

bool ChatMessageScrollArea::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_canvasSource && (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange))
        syncCanvas();
    // What lies under the list may have changed without telling it (an ancestor that began or
    // stopped filling its background); the content then paints the right way from this frame on.
    if (watched == m_content && event->type() == QEvent::Paint) {
        if (m_paintsCanvas && vexoOpaqueCanvasUnder(*this) != m_canvas)
            syncCanvas();
        if (m_canvas.isValid())
            QPainter(m_content).fillRect(static_cast<QPaintEvent *>(event)->rect(), m_canvas);
    }
    return QScrollArea::eventFilter(watched, event);
}

void ChatMessageScrollArea::showEvent(QShowEvent *event)
{
    QScrollArea::showEvent(event);
    syncCanvas(); // the window it now stands in decides what lies under it
}

void ChatMessageScrollArea::wheelEvent(QWheelEvent *event)
{
    emit userScrolled(false);
    m_wheelIdle->start();
    QScrollArea::wheelEvent(event);
}

void ChatMessageScrollArea::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    // The column is centred, at most kContentMaxWidth wide; a short list starts at the top.
    const int side = std::max(0, (viewport()->width() - kContentMaxWidth) / 2);
    m_row->setContentsMargins(side, 0, side, 0);
    m_content->setMinimumHeight(viewport()->height());
}

void ChatMessageScrollArea::onRangeChanged(int min, int max)
{
    (void)min;
    // The distance from the newest end is what the reader keeps.
    QScrollBar *bar = verticalScrollBar();
    const int target = max - int(std::clamp(m_pixels, 0.0, double(max)));
    if (bar->value() != target) {
        // Moving the content copies its drawn pixels only where nothing waits to be painted: what
        // its growth left to paint (a reply's new lines) is painted first, else the move paints
        // the whole viewport again.
        if (m_canvas.isValid() && isVisible())
            QCoreApplication::sendPostedEvents(window(), QEvent::UpdateRequest);
        m_keepingDistance = true;
        bar->setValue(target);
        m_keepingDistance = false;
    } else
        m_pixels = max - bar->value();
}

} // namespace vexo
