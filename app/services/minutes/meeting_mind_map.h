#pragma once

#include <QList>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <functional>
#include <optional>

namespace vexo {

// One node of a meeting's mind map; the label may hold several lines separated by "\n".
struct MeetingMindMapNode
{
    QString label;
    QList<MeetingMindMapNode> children; // in source order

    bool operator==(const MeetingMindMapNode &) const = default;
};

// The tree of a mind-map outline: headings and list items share one level scale, the first
// usable line is the root, prose lines extend the label of the node above them. Nothing when
// no line yields a label.
[[nodiscard]] std::optional<MeetingMindMapNode> parseMeetingMindMap(const QString &markdown);
// A label without link targets and emphasis marks, trimmed.
[[nodiscard]] QString cleanMeetingMindMapLabel(const QString &text);

// One laid-out node. Boxes are listed parent before children, depth first, so the edges
// (parent to box) and the nodes can be painted in list order.
struct MeetingMindMapBox
{
    int depth = 0;
    int parent = -1; // index into the boxes; -1 for the root
    QString label;
    QRectF rect;
};

struct MeetingMindMapLayout
{
    QSizeF size; // logical pixels
    QList<MeetingMindMapBox> boxes;
};

// The size a label takes when laid out for its depth, wrapped at meetingMindMapLabelWidth.
using MeetingMindMapMeasure = std::function<QSizeF(const QString &label, int depth)>;

inline constexpr double meetingMindMapLabelWidth = 180;

// Left to right: one column per depth as wide as its widest node, each node centred on the band
// of its subtree, the whole tree centred in a picture at least 240 high.
[[nodiscard]] MeetingMindMapLayout layoutMeetingMindMap(const MeetingMindMapNode &root, const MeetingMindMapMeasure &measure);

struct MeetingMindMapRaster
{
    double scale = 2; // bitmap pixels per logical pixel
    QSize bitmap;
};

// Two bitmap pixels per logical pixel, fewer for pictures so large that a bitmap at twice their
// size would pass the side or pixel cap (a long outline would otherwise ask for gigabytes).
[[nodiscard]] MeetingMindMapRaster meetingMindMapRaster(QSizeF logicalSize);
inline constexpr int meetingMindMapMaxBitmapSide = 8192;
inline constexpr qint64 meetingMindMapMaxBitmapPixels = 16LL * 1024 * 1024;

} // namespace vexo
