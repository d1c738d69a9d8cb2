#include "widgets/base/kept_scroll_offsets.h"

#include <QAbstractScrollArea>
#include <QPointer>
#include <QScrollBar>

#include <memory>

namespace vexo {

namespace {

QList<QScrollBar *> verticalBarsOf(const QWidget *view)
{
    QList<QScrollBar *> bars;
    if (!view)
        return bars;
    if (auto *self = qobject_cast<const QAbstractScrollArea *>(view))
        bars.append(self->verticalScrollBar());
    // Parts hidden for good (a rebuilt part waiting for its deletion) are not the reader's.
    for (const QAbstractScrollArea *area : view->findChildren<QAbstractScrollArea *>()) {
        if (area->isVisibleTo(view))
            bars.append(area->verticalScrollBar());
    }
    return bars;
}

// The bar takes the offset once its range reaches it (the new content is laid out after it is
// shown); the reader's own move cancels the wait.
void scrollWhenReachable(QScrollBar *bar, int offset)
{
    if (offset <= 0)
        return;
    if (bar->maximum() >= offset) {
        bar->setValue(offset);
        return;
    }
    auto connections = std::make_shared<QList<QMetaObject::Connection>>();
    const auto stop = [connections] {
        for (const QMetaObject::Connection &connection : std::as_const(*connections))
            QObject::disconnect(connection);
    };
    QPointer<QScrollBar> guarded(bar);
    connections->append(QObject::connect(bar, &QScrollBar::rangeChanged, bar, [guarded, offset, stop](int, int max) {
        if (!guarded || max < offset)
            return;
        stop();
        guarded->setValue(offset);
    }));
    connections->append(QObject::connect(bar, &QScrollBar::actionTriggered, bar, [stop](int) { stop(); }));
}

} // namespace

KeptScrollOffsets KeptScrollOffsets::of(const QWidget *view)
{
    KeptScrollOffsets kept;
    for (const QScrollBar *bar : verticalBarsOf(view))
        kept.m_offsets.append(bar->value());
    return kept;
}

void KeptScrollOffsets::applyTo(QWidget *view) const
{
    const QList<QScrollBar *> bars = verticalBarsOf(view);
    if (bars.size() != m_offsets.size())
        return;
    for (qsizetype i = 0; i < bars.size(); ++i)
        scrollWhenReachable(bars.at(i), m_offsets.at(i));
}

} // namespace vexo
