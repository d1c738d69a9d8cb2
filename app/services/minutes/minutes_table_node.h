#pragma once

#include "services/minutes/minutes_node.h"

namespace vexo {

// The header flags of a table node: the flag when it holds a bool, else the older marking by a
// background colour on the cell at row 0, column 0.
[[nodiscard]] bool minutesTableHeaderRowEnabled(const MinutesNode &table);
[[nodiscard]] bool minutesTableHeaderColumnEnabled(const MinutesNode &table);

// The first cell child at the position, or null.
[[nodiscard]] const MinutesNode *minutesTableCellAt(const MinutesNode &table, qint64 column, qint64 row);

// Older tables marked their header by cell colours: the colours become the two flags and leave
// the cells. A table with neither a flag nor a colour stays as it is.
void migrateLegacyTableHeaders(MinutesNode &table);

} // namespace vexo
