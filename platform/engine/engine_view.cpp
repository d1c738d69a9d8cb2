/*
 * Holds one root widget and runs waiting callbacks after it has painted. An event filter on the
 * root notices the paint, and a requested redraw reaches that same filter through a normal update
 * when visible or an off-screen grab when hidden.
 */
#include "platform/engine/engine_view.h"

#include <QEvent>
#include <QPixmap>
#include <QTimer>
#include <QVBoxLayout>

namespace vexo::engine {

EngineView::EngineView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("vexoEngineView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

void EngineView::setRoot(QWidget *root)
{
    if (m_root == root)
        return;
    if (m_root) {
        m_root->removeEventFilter(this);
        // Deferred, so a root can be replaced from within its own event handler.
        m_root->deleteLater();
    }
    m_root = root;
    if (!root)
        return;
    layout()->addWidget(root);
    root->installEventFilter(this);
    // Callbacks may have been waiting since before there was a root to paint.
    if (!m_frameCallbacks.empty())
        forceRedraw();
}

void EngineView::onNextFrame(std::function<void()> callback)
{
    m_frameCallbacks.push_back(std::move(callback));
}

void EngineView::forceRedraw()
{
    // Several requests in one turn of the event loop share one redraw.
    if (m_redrawQueued)
        return;
    m_redrawQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_redrawQueued = false;
        if (!m_root)
            return;
        if (isVisible()) {
            m_root->update();
            return;
        }
        // A hidden window paints nothing by itself, so render the frame off-screen.
        layout()->activate();
        if (m_root->size().isEmpty())
            m_root->resize(size());
        (void)m_root->grab();
    });
}

bool EngineView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_root && event->type() == QEvent::Paint && !m_frameCallbacks.empty())
        QTimer::singleShot(0, this, [this] { framePainted(); }); // after the paint has finished
    return QWidget::eventFilter(watched, event);
}

void EngineView::framePainted()
{
    std::vector<std::function<void()>> callbacks;
    // Swapped out first, so a callback that registers another waits for the next frame and does
    // not disturb this loop.
    callbacks.swap(m_frameCallbacks);
    for (const auto &callback : callbacks)
        callback();
}

} // namespace vexo::engine
