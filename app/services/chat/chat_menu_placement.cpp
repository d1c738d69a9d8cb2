/*
 * Works out where two chat menus open, purely from the sizes and positions passed in.
 */
#include "services/chat/chat_menu_placement.h"

#include <algorithm>

namespace vexo {

ChatModelMenuPlacement chatModelMenuPlacement(QSizeF overlay, const std::optional<QRectF> &anchor, bool rightToLeft,
    double topInset, double toolbarHeight, double bottomPadding)
{
    ChatModelMenuPlacement placement;
    const double w = overlay.width();
    const double h = overlay.height();
    // An overlay 320 wide gives 292; from 328 on the width stays 300.
    placement.width = w >= 328 ? 300 : w - 28;
    if (anchor)
        placement.start = rightToLeft ? w - (anchor->width() + anchor->left()) : anchor->left();
    placement.top = topInset + toolbarHeight + 4;
    // The upper bound is raised to 120 because std::clamp needs ordered bounds. An overlay 100
    // high therefore still yields 120.
    placement.maxHeight = std::clamp(h - placement.top - bottomPadding - 12, 120.0, std::max(120.0, h));
    return placement;
}

QPointF conversationTileMenuPosition(QPointF pointer, QSizeF room, QSizeF menu)
{
    double x = pointer.x();
    double y = pointer.y();
    if (x + menu.width() > room.width())
        x = room.width() - menu.width();
    if (y + menu.height() > room.height())
        y = room.height() - menu.height();
    // A menu wider than the room makes x negative, such as 200 - 250 = -50, and this pins it to 0.
    return { std::clamp(x, 0.0, std::max(0.0, room.width())), std::clamp(y, 0.0, std::max(0.0, room.height())) };
}

} // namespace vexo
