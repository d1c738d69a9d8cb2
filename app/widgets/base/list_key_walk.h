#pragma once

#include <QKeyEvent>

#include <optional>

namespace vexo {

// What the keys of a painted list ask of it. Where a step lands (headings passed over, the row a
// first key starts from) stays each list's own rule.
enum class ListWalkKey { next, previous, first, last, activate, edit };

// The walk an unmodified Down, Up, Home, End, Return, Enter, Space or F2 asks for; none for any
// other key or one held with Shift, Control, Alt or Meta.
[[nodiscard]] inline std::optional<ListWalkKey> listWalkKeyOf(const QKeyEvent &event)
{
    if (event.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return std::nullopt;
    switch (event.key()) {
    case Qt::Key_Down: return ListWalkKey::next;
    case Qt::Key_Up: return ListWalkKey::previous;
    case Qt::Key_Home: return ListWalkKey::first;
    case Qt::Key_End: return ListWalkKey::last;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space: return ListWalkKey::activate;
    case Qt::Key_F2: return ListWalkKey::edit;
    default: return std::nullopt;
    }
}

} // namespace vexo
