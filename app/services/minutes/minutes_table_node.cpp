/*
 * Finds table cells by their position attributes and settles whether a table has a header row or
 * column. An explicit flag wins over the older colour marking, and migration turns that marking
 * into flags, after which the colours no longer matter.
 */
#include "services/minutes/minutes_table_node.h"

namespace vexo {

namespace {

bool flagOrLegacy(const MinutesNode &table, QLatin1StringView flag, QLatin1StringView colour)
{
    // A stored false is an answer too: it turns the header off even if the first cell still has a
    // colour.
    if (const std::optional<bool> value = table.boolAttribute(flag))
        return *value;
    const MinutesNode *first = minutesTableCellAt(table, 0, 0);
    return first && !first->textAttribute(colour).isEmpty();
}

} // namespace

bool minutesTableHeaderRowEnabled(const MinutesNode &table)
{
    return flagOrLegacy(table, minutes_attr::headerRow, minutes_attr::rowBackgroundColor);
}

bool minutesTableHeaderColumnEnabled(const MinutesNode &table)
{
    return flagOrLegacy(table, minutes_attr::headerColumn, minutes_attr::colBackgroundColor);
}

const MinutesNode *minutesTableCellAt(const MinutesNode &table, qint64 column, qint64 row)
{
    for (const MinutesNode &cell : table.children) {
        // A child that lacks either position compares unequal to any number and is never matched.
        if (cell.intAttribute(minutes_attr::colPosition) == column && cell.intAttribute(minutes_attr::rowPosition) == row)
            return &cell;
    }
    return nullptr;
}

void migrateLegacyTableHeaders(MinutesNode &table)
{
    const MinutesNode *first = minutesTableCellAt(table, 0, 0);
    std::optional<bool> row = table.boolAttribute(minutes_attr::headerRow);
    std::optional<bool> column = table.boolAttribute(minutes_attr::headerColumn);
    // The colour only fills in a flag that is not there, so an explicit false stays false.
    if (!row && first && first->attributes.value(minutes_attr::rowBackgroundColor).isValid())
        row = true;
    if (!column && first && first->attributes.value(minutes_attr::colBackgroundColor).isValid())
        column = true;
    if (!row && !column)
        return;
    if (row)
        table.attributes.insert(minutes_attr::headerRow, *row);
    if (column)
        table.attributes.insert(minutes_attr::headerColumn, *column);
    for (MinutesNode &cell : table.children) {
        if (!cell.is(minutes_node::tableCell))
            continue;
        // Both colours go from every cell, even when only one flag was set.
        cell.attributes.remove(minutes_attr::rowBackgroundColor);
        cell.attributes.remove(minutes_attr::colBackgroundColor);
    }
}

} // namespace vexo
