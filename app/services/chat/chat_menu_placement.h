#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace vexo {

// Where the chat model menu opens under the app bar's model title.
struct ChatModelMenuPlacement
{
    double start = 20; // from the leading edge
    double top = 0;
    double width = 300;
    double maxHeight = 120;

    bool operator==(const ChatModelMenuPlacement &) const = default;
};

// overlay: the window's size; anchor: the title's box in the overlay, none while not laid out.
[[nodiscard]] ChatModelMenuPlacement chatModelMenuPlacement(QSizeF overlay, const std::optional<QRectF> &anchor,
    bool rightToLeft, double topInset, double toolbarHeight, double bottomPadding);

// The top-left corner of a conversation row's context menu of the given size, opened at the pointer
// and kept inside the room.
[[nodiscard]] QPointF conversationTileMenuPosition(QPointF pointer, QSizeF room, QSizeF menu);

} // namespace vexo
