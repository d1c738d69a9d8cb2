#pragma once

#include "services/minutes/minutes_document.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QList>
#include <QTextFormat>

#include <optional>

class QTextBlock;
class QTextDocument;

namespace vexo {

// How the minutes blocks look inside a QTextDocument.
struct MinutesTextDocumentStyle
{
    QFont body;
    QColor text;
    QColor link;
    QColor codeFill;
    QColor tableBorder;
    QColor tableHeaderFill;
    QColor quoteBar;
    double cellPadding = 8;
    // Room on each side of a table for the row and column handles.
    double tableGutter = 20;
    // Space in front of a quote's text, where its bar is painted.
    double quoteIndent = 16;
};

// Where a QTextDocument block sits in the minutes document: the path of its text node and the
// offset of its first character in that node's text.
struct MinutesBlockPlace
{
    MinutesPath path;
    qsizetype offsetBase = 0;
};

// A QTextDocument read back as minutes blocks, with the place of every QTextDocument block.
// Blocks that only keep a table apart from its neighbours have no place.
struct MinutesTextDocumentReading
{
    MinutesDocument document;
    QHash<int, MinutesBlockPlace> placeByBlock;
};

// Translates between the minutes document and the QTextDocument a QTextEdit edits: text blocks
// become blocks (nested list items as indent levels, what a quote holds behind its margin),
// tables become QTextTables. Each block and cell carries its node's type and attributes as format
// properties, and each block the list items and quotes that hold it, so reading back gives the
// same nodes. Main thread only.
class MinutesTextDocumentAdapter
{
public:
    // Format properties used on blocks, characters, tables and cells.
    enum Property {
        kindProperty = 0x100000 + 1,
        attributesProperty,
        runFormatsProperty,
        tableAttributesProperty,
        cellAttributesProperty,
        // On a block that list items or quotes hold: its holders from the outermost, one letter
        // each, holderItem for a list item and holderQuote for a quote ("qi": in an item of a
        // list that a quote holds).
        holdersProperty,
    };
    static constexpr QChar holderItem = u'i';
    static constexpr QChar holderQuote = u'q';

    static void render(const MinutesDocument &document, QTextDocument &target, const MinutesTextDocumentStyle &style);
    [[nodiscard]] static MinutesTextDocumentReading read(const QTextDocument &source);

    // A QTextDocument position as a minutes position, by a reading of that document.
    [[nodiscard]] static std::optional<MinutesPosition> minutesPosition(
        const QTextDocument &document, const MinutesTextDocumentReading &reading, int position);
    // A minutes position in the QTextDocument; a table path stands for the table's first cell.
    [[nodiscard]] static std::optional<int> documentPosition(
        const QTextDocument &document, const MinutesTextDocumentReading &reading, const MinutesPosition &position);

    // Where the bars of the quotes that hold a block, or that it is, stand: their distances from
    // the left of the block's frame, from the outermost.
    [[nodiscard]] static QList<double> quoteBarOffsets(const QTextBlock &block, const MinutesTextDocumentStyle &style);
    // A format for a block that starts after a block of the given format (neither a list item
    // nor a quote), held as that block is: its holders, indent and margin, the rest from next.
    [[nodiscard]] static QTextBlockFormat heldAs(const QTextBlockFormat &format, QTextBlockFormat next);
};

} // namespace vexo
