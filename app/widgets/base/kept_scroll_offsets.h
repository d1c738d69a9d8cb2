#pragma once

#include "widgets/base/vexo_list_text_selection.h"

#include <QList>

#include <optional>

class QWidget;

namespace vexo {

// Where a view's scroll areas stood (the view itself first when it scrolls, then the areas inside
// it that it shows, in the order findChildren lists them), so that a copy of the view built again from new data
// opens where the reader was instead of at the top. A painted list keeps the row at its top and
// how far into it: its rebuilt copy estimates the rows it has not measured, so the same pixel
// offset would stand elsewhere. A painted list's text selection is kept too, by its rows' keys.
class KeptScrollOffsets
{
public:
    [[nodiscard]] static KeptScrollOffsets of(const QWidget *view);

    // Moves the matching areas of the rebuilt view to the kept offsets as soon as their content is
    // tall enough; an area the reader scrolls first stays where they put it. A kept selection is
    // made again where the rebuilt list still has both its rows. A view whose areas differ in
    // number is left alone.
    void applyTo(QWidget *view) const;
    // Before the rebuilt view shows: its painted lists lay out the rows at the kept places ahead,
    // not those at their tops, so the paint that shows them there only draws.
    void prepare(QWidget *view) const;

private:
    struct Offset
    {
        int pixels = 0;
        int row = -1; // a painted list's top row
        int intoRow = 0;
        std::optional<VexoListTextSelection> selection; // a painted list's
    };
    QList<Offset> m_offsets;
};

} // namespace vexo
