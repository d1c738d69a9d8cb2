#pragma once

#include "services/minutes/minutes_text.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>
#include <vector>

namespace vexo {

// Child indexes from the document root down to a node.
using MinutesPath = QList<int>;

// Node types of the minutes document.
namespace minutes_node {
inline constexpr QLatin1StringView page { "page" };
inline constexpr QLatin1StringView paragraph { "paragraph" };
inline constexpr QLatin1StringView heading { "heading" };
inline constexpr QLatin1StringView bulletedList { "bulleted_list" };
inline constexpr QLatin1StringView numberedList { "numbered_list" };
inline constexpr QLatin1StringView todoList { "todo_list" };
inline constexpr QLatin1StringView quote { "quote" };
inline constexpr QLatin1StringView divider { "divider" };
inline constexpr QLatin1StringView image { "image" };
inline constexpr QLatin1StringView table { "table" };
inline constexpr QLatin1StringView tableCell { "table/cell" };
// Markdown the editor cannot edit as blocks (code, HTML, footnotes, a quote holding a table): its
// text is the source, written back unchanged.
inline constexpr QLatin1StringView raw { "raw" };
} // namespace minutes_node

// Attribute keys the minutes read or write.
namespace minutes_attr {
inline constexpr QLatin1StringView align { "align" };
inline constexpr QLatin1StringView level { "level" };
inline constexpr QLatin1StringView number { "number" };
inline constexpr QLatin1StringView checked { "checked" };
inline constexpr QLatin1StringView url { "url" };
inline constexpr QLatin1StringView rowsLen { "rowsLen" };
inline constexpr QLatin1StringView colsLen { "colsLen" };
inline constexpr QLatin1StringView headerRow { "m08HeaderRow" };
inline constexpr QLatin1StringView headerColumn { "m08HeaderColumn" };
inline constexpr QLatin1StringView rowPosition { "rowPosition" };
inline constexpr QLatin1StringView colPosition { "colPosition" };
inline constexpr QLatin1StringView rowBackgroundColor { "rowBackgroundColor" };
inline constexpr QLatin1StringView colBackgroundColor { "colBackgroundColor" };
inline constexpr QLatin1StringView bgColor { "bgColor" };
inline constexpr QLatin1StringView textDirection { "textDirection" };
} // namespace minutes_attr

// One block of the minutes document: its type, attributes, inline text (text blocks only) and
// child blocks. A plain value: copies are deep.
struct MinutesNode
{
    QString type;
    QVariantMap attributes;
    MinutesText text;
    std::vector<MinutesNode> children;

    [[nodiscard]] static MinutesNode make(QLatin1StringView type, QVariantMap attributes = {}, MinutesText text = {});

    // Blocks that carry inline text (everything but page, table, cell, divider and image).
    [[nodiscard]] bool hasText() const;
    // Paragraphs, headings and bulleted or numbered items: the blocks a style command changes.
    [[nodiscard]] bool isFormattable() const;
    [[nodiscard]] bool isNestableList() const;
    [[nodiscard]] bool is(QLatin1StringView t) const { return type == t; }

    [[nodiscard]] std::optional<qint64> intAttribute(QLatin1StringView key) const;
    [[nodiscard]] std::optional<bool> boolAttribute(QLatin1StringView key) const;
    [[nodiscard]] QString textAttribute(QLatin1StringView key) const;

    bool operator==(const MinutesNode &) const = default;
};

} // namespace vexo
