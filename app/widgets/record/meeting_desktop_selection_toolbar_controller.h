#pragma once

#include <QObject>
#include <QPointF>
#include <QString>

#include <optional>

namespace vexo {

// What the selection toolbar shows: a selected span of one sentence and where the toolbar sits.
struct MeetingDesktopSelectionToolbarState
{
    QString segmentId;
    QString selectedText;
    qint64 segmentStartMs = 0;
    QPointF globalAnchor; // window coordinates
    // Window y of the top of the selection's first line: the toolbar stands above it when the
    // place at the anchor would cover the selection or the text after it.
    double selectionTop = 0;
    // The selection ends its sentence on a single line, so nothing of the sentence is drawn at the anchor.
    bool endIsClear = true;

    // The same selection moved as a whole (scrolling): its first line moves with the anchor.
    [[nodiscard]] MeetingDesktopSelectionToolbarState copyWithOffset(QPointF anchor) const
    {
        MeetingDesktopSelectionToolbarState copy = *this;
        copy.selectionTop += anchor.y() - globalAnchor.y();
        copy.globalAnchor = anchor;
        return copy;
    }
};

// One selection report of a transcript row. A cleared report carries no anchor and generation -1.
struct DesktopTranscriptSelectionChange
{
    QString segmentId;
    QString selectedText; // the selected substring, not trimmed
    qint64 segmentStartMs = 0;
    std::optional<QPointF> toolbarAnchor;
    int selectionGeneration = -1;
    // As in MeetingDesktopSelectionToolbarState.
    double selectionTop = 0;
    bool endIsClear = true;

    [[nodiscard]] bool isCleared() const { return !toolbarAnchor || selectedText.trimmed().isEmpty(); }
    [[nodiscard]] static DesktopTranscriptSelectionChange cleared(const QString &segmentId)
    {
        DesktopTranscriptSelectionChange change;
        change.segmentId = segmentId;
        return change;
    }
};

// Whether two anchors are close enough that moving the toolbar would not show.
[[nodiscard]] bool meetingSelectionAnchorUnmoved(QPointF a, QPointF b);

// The shown selection toolbar's state; listeners hear changed() only for visible differences.
// UI thread.
class MeetingDesktopSelectionToolbarController : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    [[nodiscard]] const std::optional<MeetingDesktopSelectionToolbarState> &state() const { return m_state; }
    void show(const MeetingDesktopSelectionToolbarState &state);
    void updateOffset(QPointF anchor);
    void clear();

signals:
    void changed();

private:
    std::optional<MeetingDesktopSelectionToolbarState> m_state;
};

} // namespace vexo
