#include "widgets/base/kept_scroll_offsets.h"

#include "widgets/base/vexo_virtual_list.h"

#include <QAbstractScrollArea>
#include <QPointer>
#include <QScrollBar>

#include <functional>
#include <memory>

namespace vexo {

namespace {

QList<QAbstractScrollArea *> scrollAreasOf(QWidget *view)
{
    QList<QAbstractScrollArea *> areas;
    if (!view)
        return areas;
    if (auto *self = qobject_cast<QAbstractScrollArea *>(view))
        areas.append(self);
    // Parts hidden for good (a rebuilt part waiting for its deletion) are not the reader's.
    for (QAbstractScrollArea *area : view->findChildren<QAbstractScrollArea *>()) {
        if (area->isVisibleTo(view))
            areas.append(area);
    }
    return areas;
}

// The bar takes the offset once its range reaches it (the new content is laid out after it is
// shown); the reader's own move cancels the wait. offset is asked again each time: a painted
// list's row tops settle as it is laid out at its width, and a list whose rows are still being
// made (a long note parsed aside) has no row tops yet. Nothing to keep when the reader was at the
// top (kept pixels 0).
void scrollWhenReachable(QScrollBar *bar, int keptPixels, std::function<int()> offset)
{
    if (keptPixels <= 0)
        return;
    if (const int now = offset(); now > 0 && bar->maximum() >= now) {
        bar->setValue(now);
        return;
    }
    auto connections = std::make_shared<QList<QMetaObject::Connection>>();
    const auto stop = [connections] {
        for (const QMetaObject::Connection &connection : std::as_const(*connections))
            QObject::disconnect(connection);
    };
    QPointer<QScrollBar> guarded(bar);
    connections->append(QObject::connect(bar, &QScrollBar::rangeChanged, bar, [guarded, offset, stop](int, int max) {
        const int now = offset();
        if (!guarded || now <= 0 || max < now)
            return;
        stop();
        guarded->setValue(now);
    }));
    connections->append(QObject::connect(bar, &QScrollBar::actionTriggered, bar, [stop](int) { stop(); }));
}

} // namespace

KeptScrollOffsets KeptScrollOffsets::of(const QWidget *view)
{
    KeptScrollOffsets kept;
    for (QAbstractScrollArea *area : scrollAreasOf(const_cast<QWidget *>(view))) {
        Offset offset{.pixels = area->verticalScrollBar()->value()};
        if (auto *list = qobject_cast<VexoVirtualList *>(area)) {
            if (offset.pixels > 0) {
                offset.row = list->rowAtContentY(offset.pixels);
                offset.intoRow = offset.pixels - list->rowTop(offset.row);
            }
            offset.selection = list->textSelection();
        }
        kept.m_offsets.append(offset);
    }
    return kept;
}

void KeptScrollOffsets::prepare(QWidget *view) const
{
    const QList<QAbstractScrollArea *> areas = scrollAreasOf(view);
    if (areas.size() != m_offsets.size())
        return;
    for (qsizetype i = 0; i < areas.size(); ++i) {
        if (auto *list = qobject_cast<VexoVirtualList *>(areas.at(i)); list && m_offsets.at(i).row >= 0)
            list->willLandAt(m_offsets.at(i).row, m_offsets.at(i).intoRow);
    }
}

void KeptScrollOffsets::applyTo(QWidget *view) const
{
    const QList<QAbstractScrollArea *> areas = scrollAreasOf(view);
    if (areas.size() != m_offsets.size())
        return;
    for (qsizetype i = 0; i < areas.size(); ++i) {
        const Offset kept = m_offsets.at(i);
        QScrollBar *bar = areas.at(i)->verticalScrollBar();
        const QPointer<VexoVirtualList> list = qobject_cast<VexoVirtualList *>(areas.at(i));
        if (list && kept.selection)
            list->selectText(kept.selection->anchor, kept.selection->cursor);
        if (list && kept.row >= 0) {
            scrollWhenReachable(bar, kept.pixels, [list, kept] {
                return list ? list->rowTop(kept.row) + kept.intoRow : kept.pixels;
            });
        } else {
            scrollWhenReachable(bar, kept.pixels, [kept] { return kept.pixels; });
        }
    }
}

} // namespace vexo
