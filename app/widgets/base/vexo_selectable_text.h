#pragma once

#include <QPointF>
#include <QString>
#include <QVariant>
#include <QWidget>

namespace vexo {

// A painted text that a VexoSelectionArea takes as one part of its reading order, as it takes a
// selectable label. The widget selects by its own drag (a press, a move, a double-click on a
// word); the area carries a drag that leaves it on to the texts around it through these calls.
// UI thread.
class VexoSelectableText
{
public:
    virtual ~VexoSelectableText() = default;

    // Whether the text takes part now.
    [[nodiscard]] virtual bool selectsText() const { return true; }
    // Selects from the text's start (fromStart) or its end up to the position nearest a point of
    // the widget: a point above the text stands for its start, one below it for its end.
    virtual void selectTextUpTo(bool fromStart, QPointF at) = 0;
    virtual void selectWholeText() = 0;
    virtual void clearSelectedText() = 0;
    // Some text selected: a press that has not moved yet selects nothing.
    [[nodiscard]] virtual bool hasSelectedText() const = 0;
    // What is selected, a paragraph (or a table's row) a line.
    [[nodiscard]] virtual QString selectedText() const = 0;
    // Where the selection stands, for the same text built again (in another theme) to take it
    // back through restoreSelection; null when nothing is selected or the text cannot give it.
    [[nodiscard]] virtual QVariant selectionState() const { return {}; }
    virtual void restoreSelection(const QVariant &state) { (void)state; }

protected:
    VexoSelectableText() = default;
    VexoSelectableText(const VexoSelectableText &) = default;
    VexoSelectableText &operator=(const VexoSelectableText &) = default;
};

// The selectable text a widget paints, if it paints one that takes part now.
[[nodiscard]] inline VexoSelectableText *selectableTextOf(QWidget *widget)
{
    auto *text = dynamic_cast<VexoSelectableText *>(widget);
    return text && text->selectsText() ? text : nullptr;
}

} // namespace vexo
